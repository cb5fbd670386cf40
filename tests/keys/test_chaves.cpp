// Row key texts, table classes and range keys, without a database.
#include <gtest/gtest.h>

#include "chaves.h"
#include "configuracao.h"

using namespace talmir;

// Digits, ASCII letters and the listed Windows-1252 letters are kept as they stand, with no case
// or accent folding. Spaces, dots, commas, signs, slashes and control characters are dropped:
// "12.5" becomes "125" and "-3\t\r\n+" becomes "3".
TEST(Texto_Chave, GuardaSoOsCaracteresDeChave) {
  const std::pair<std::string, std::string> casos[] = {
      {"12.5", "125"},
      {"12,5", "125"},
      {" 00000001 - A/B_c;d ", "00000001ABcd"},
      {"S\xC3O JO\xC3O \xC7" "A\xC7" "A\xD1\xF1\xFF\x9F", "S\xC3OJO\xC3O\xC7" "A\xC7" "A\xD1\xF1\xFF\x9F"},
      {"\xE1\xE0\xE3\xE2\xE4\xE5\xE9\xE8\xEA\xEB\xED\xEC\xEE\xEF\xF3\xF2\xF5\xF4\xF6\xFA\xF9\xFB\xFC",
       "\xE1\xE0\xE3\xE2\xE4\xE5\xE9\xE8\xEA\xEB\xED\xEC\xEE\xEF\xF3\xF2\xF5\xF4\xF6\xFA\xF9\xFB\xFC"},
      // Other Windows-1252 letters and signs are not key characters.
      {"\xE6\xC6\xDF\xF8\xD8\xFD\xDD\xF0\xBA\xAA\x80\x8A\x9A", ""},
      {"-3\t\r\n+", "3"},
  };
  for (const auto& [entrada, saida] : casos) EXPECT_EQ(Texto_Chave(entrada), saida) << entrada;
}

// The class is decided by whole known names, not by prefix. Lower case (s_prd), an unknown member
// of a known prefix (CNS_RAS, TB_PRDREP) and the empty name all give ERR.
TEST(Tipo_Tabela, Classes) {
  const std::pair<const char*, const char*> casos[] = {
      {"S_CDN", "NAC"},   {"S_UPSAUT", "NAC"}, {"S_RAS", "MOV"},     {"S_FXAPAC", "MOV"}, {"S_UPSVAL", "MOV"},
      {"CNS_APA", "CNS"}, {"CNS_VEPE", "CNS"}, {"TB_CNS", "EXP"},    {"TB_CBO", "EXP"},   {"S_FXRAAS", "ERR"},
      {"s_prd", "ERR"},   {"CNS_RAS", "ERR"},  {"TB_PRDREP", "ERR"}, {"", "ERR"}};
  for (const auto& [nome, classe] : casos) EXPECT_EQ(Tipo_Tabela(nome), classe) << nome;
}

// A table without a key list gets nullptr, not an empty list.
TEST(Colunas_Chave, ListasPorFamilia) {
  EXPECT_EQ(*Colunas_Chave("CNS_EMU"),
            (std::vector<std::string>{"EMU_UID", "EMU_CMP", "EMU_EMA", "EMU_QT_PR", "EMU_QT_HR", "EMU_LOCNAC"}));
  EXPECT_EQ(Colunas_Chave("S_EMU")->size(), 5u);
  // The key list of TB_UPSHA ends with the table's own checksum column.
  EXPECT_EQ(Colunas_Chave("TB_UPSHA")->back(), "UPSHA_CHKSM");
  EXPECT_EQ(Colunas_Chave("TB_PRD")->size(), 18u);
  EXPECT_EQ(Colunas_Chave("S_UPSVAL"), nullptr);
  // Every table of a class that re-keying or verification walks has a list.
  for (const char* t : {"CNS_APA", "CNS_BPI", "CNS_CFA", "CNS_CRD", "CNS_DPG", "CNS_EMU", "CNS_FORNEC", "CNS_IPU",
                        "CNS_MNT", "CNS_PRD", "CNS_SRV", "CNS_SS", "CNS_UPS", "CNS_UPSHA", "CNS_VPA", "CNS_VEPE",
                        "TB_APA", "TB_BPI", "TB_CBO", "TB_CFA", "TB_CNS", "TB_CRD", "TB_DPG", "TB_FORNEC", "TB_IPU",
                        "TB_MNT", "TB_PRD", "TB_SRV", "TB_SS", "TB_UPS", "TB_UPSHA", "TB_VPA", "TB_VEPE"})
    EXPECT_NE(Colunas_Chave(t), nullptr) << t;
}

// The ordinal is padded with zeros to 8 digits, and a wider ordinal is kept whole. Each column is
// then reduced to its key characters and appended, and the salt is appended last as given. Trace:
// 1 gives "00000001", then "1234567", "2009.04" gives "200904", the empty column adds nothing and
// "12.5" gives "125".
TEST(Compoe_Chave, OrdinalColunasESal) {
  EXPECT_EQ(Compoe_Chave(1, {"1234567", "2009.04", "", "12.5"}), "000000011234567200904125");
  EXPECT_EQ(Compoe_Chave(123456789, {"A"}), "123456789A");
  EXPECT_EQ(Compoe_Chave(99999999, {}), "99999999");
  EXPECT_EQ(Compoe_Chave(100000000, {}), "100000000");
  EXPECT_EQ(Compoe_Chave(7, {"X Y"}, "SAL9"), "00000007XYSAL9");
}

// 0.1 + 0.2 prints as "0.3", the shortest form that reads back to the same double, and -0.0 prints
// as "0". Texto_Decimal drops trailing zeros and a bare decimal point.
TEST(Texto_Numero, FormaDecimalMaisCurta) {
  const std::pair<double, const char*> reais[] = {{12.5, "12.5"}, {3.0, "3"}, {0.0, "0"},        {-0.0, "0"},
                                                  {123.45, "123.45"}, {100, "100"}, {0.1 + 0.2, "0.3"}};
  for (const auto& [v, t] : reais) EXPECT_EQ(Texto_Numero(v), t) << v;
  const std::pair<const char*, const char*> decimais[] = {
      {"12.50", "12.5"}, {"3.00", "3"}, {"0.00", "0"}, {"-1.20", "-1.2"}, {"100", "100"}, {"0.05", "0.05"}};
  for (const auto& [d, t] : decimais) EXPECT_EQ(Texto_Decimal(d), t) << d;
}

// For the PRD tables only the first 50 characters are compared, so keys that differ from the 51st
// character on still match. Other tables compare the whole key.
TEST(Chaves_Conferem, RegraDos50CaracteresDaProducao) {
  std::string base(50, 'A');
  for (const char* t : {"S_PRD", "CNS_PRD", "TB_PRD"}) EXPECT_TRUE(Chaves_Conferem(t, base + "1", base + "2")) << t;
  EXPECT_FALSE(Chaves_Conferem("TB_APA", base + "1", base + "2"));
  // A difference at position 49, inside the first 50, is still a mismatch.
  EXPECT_FALSE(Chaves_Conferem("TB_PRD", base.substr(0, 49) + "B1", base + "1"));
  EXPECT_FALSE(Chaves_Conferem("TB_PRD", "abc", "ABC"));  // case matters
  EXPECT_TRUE(Chaves_Conferem("TB_SS", "X", "X"));
}

TEST(Faixa, ChaveNumericaEEmbaralhamento) {
  cfg::Atual() = cfg::Configuracao();
  Regra_Faixa r = Regra_Faixa::Da_Configuracao();
  // (1000 + 2000 + 1 + 200904 + 'A' + 12.5) x 7 / 3 = 475959.1667
  std::string codigo = Calcula_Faixa("1000", "2000", 1, "200001A", "200904", "12.5", r);
  // The fraction is dropped and the integer is padded with zeros to 15 digits.
  EXPECT_EQ(codigo, "000000000475959");
  EXPECT_EQ(Faixa_Armazenada(codigo), "A7G;M?SCYKH<P@V");
  EXPECT_EQ(Faixa_Decodificada("A7G;M?SCYKH<P@V"), codigo);
  EXPECT_EQ(Desembaralha(Embaralha("0123456789")), "0123456789");
  // The ordinal and the seventh character of the version enter the key.
  EXPECT_NE(Calcula_Faixa("1000", "2000", 2, "200001A", "200904", "12.5", r), codigo);
  EXPECT_NE(Calcula_Faixa("1000", "2000", 1, "200001B", "200904", "12.5", r), codigo);
  // Limits that are not plain digits throw, as does the empty text and a decimal comma. A version
  // shorter than seven characters also throws, and so does a value that is not a number.
  for (const char* ruim : {"12A", "", "1,5"})
    EXPECT_THROW(Calcula_Faixa(ruim, "2000", 1, "200001A", "200904", "0", r), std::invalid_argument) << ruim;
  EXPECT_THROW(Calcula_Faixa("1", "2", 1, "2000", "200904", "0", r), std::invalid_argument);
  EXPECT_THROW(Calcula_Faixa("1", "2", 1, "200001A", "200904", "N\xE3o Encontrado na tabela S_CDN", r),
               std::invalid_argument);
}

TEST(Faixa, RegrasDaConfiguracao) {
  cfg::Atual() = cfg::Configuracao();
  cfg::Atual().Define(cfg::kFaixaMultiplicador, "11");
  cfg::Atual().Define(cfg::kFaixaDivisor, "4");
  cfg::Atual().Define(cfg::kFaixaDeslocPar, "1,1");
  cfg::Atual().Define(cfg::kFaixaDeslocImpar, "2, 0");
  Regra_Faixa r = Regra_Faixa::Da_Configuracao();
  EXPECT_EQ(r.multiplicador, 11);
  // The configured offsets feed Embaralha, so the same four zeros no longer come back unchanged.
  EXPECT_EQ(Embaralha("0000", r), "1232");
  // 3004 x 11 / 4 = 8261
  EXPECT_EQ(Calcula_Faixa("1000", "2000", 1, "200001\x03", "0", "0", r), "000000000008261");
  const std::pair<const char*, const char*> ruins[] = {
      {cfg::kFaixaDivisor, "0"}, {cfg::kFaixaDeslocPar, "80,1"}, {cfg::kFaixaDeslocImpar, "-20,0"},
      {cfg::kFaixaDeslocPar, "3"}, {cfg::kFaixaMultiplicador, "x"}};
  // A value that would make a bad rule is refused as soon as it is set.
  for (const auto& [chave, valor] : ruins) {
    cfg::Atual() = cfg::Configuracao();
    // Both Define and Da_Configuracao sit inside the checked block, so the case passes whichever
    // of the two throws.
    EXPECT_THROW(
        {
          cfg::Atual().Define(chave, valor);
          Regra_Faixa::Da_Configuracao();
        },
        cfg::Erro_Configuracao)
        << chave << "=" << valor;
  }
  // Defaults are restored so that later tests do not inherit the last value.
  cfg::Atual() = cfg::Configuracao();
}
