/*
 * Tests how cfg::Configuracao::Carrega turns a "key = value" file into settings. With no file the
 * built-in defaults stand, and each line of a file replaces one default. Listagem must not show
 * the values of secret keys. Bad files raise cfg::Erro_Configuracao, whose text names the file,
 * the line and the key. Account and password values come back upper-cased, and a file readable by
 * others only adds a warning to avisos. Each test writes into its own teste::Pasta_Temporaria, so
 * no file is shared between tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>

#include <fstream>

#include "banco_teste.h"
#include "configuracao.h"

TEST(Configuracao, PadroesSemArquivo) {
  teste::Pasta_Temporaria p;
  // The path names a file that is never created, so Carrega must fall back to the defaults instead
  // of throwing.
  auto c = cfg::Configuracao::Carrega((p.caminho() / "nao-existe.conf").string());
  EXPECT_EQ(c.Valor(cfg::kSenhaSysdba), "pinecrest");
  EXPECT_EQ(c.Valor(cfg::kFraseChave), "LUPA_VERNOTA");
  EXPECT_EQ(c.Valor(cfg::kContaPadrao), "MESTRE");
  // Only the length of the default account's password is pinned, at one character.
  EXPECT_EQ(c.Valor(cfg::kSenhaContaPadrao).size(), 1u);
}

TEST(Configuracao, ArquivoSubstituiPadroesEListagemEscondeSegredos) {
  teste::Pasta_Temporaria p;
  auto arq = p.caminho() / "talmir.conf";
  // The text mixes a comment line, spaces around '=', a blank line and a pair with no spaces, so
  // all of these forms must parse; keys not written keep their defaults.
  std::ofstream(arq) << "# comentario\nsenha_sysdba = outra\n\nconta_padrao=CHEFE\n";
  auto c = cfg::Configuracao::Carrega(arq.string());
  EXPECT_EQ(c.Valor(cfg::kSenhaSysdba), "outra");
  EXPECT_EQ(c.Valor(cfg::kContaPadrao), "CHEFE");
  // Neither the overridden sysdba password nor the default key phrase may appear as any listed
  // value, whichever key it is listed under.
  for (const auto& [chave, valor] : c.Listagem()) {
    EXPECT_NE(valor, "outra") << chave;
    EXPECT_NE(valor, "LUPA_VERNOTA") << chave;
  }
}

TEST(Configuracao, ArquivoRuimDaErroClaro) {
  teste::Pasta_Temporaria p;
  struct Caso { std::string conteudo; std::string trecho; };
  // A line with no '=' must be reported by its line number, and an unknown key by that wording.
  for (const Caso& caso : {Caso{"senha_sysdba\n", "linha 1"}, Caso{"x = 1\n", "Chave desconhecida"}}) {
    auto arq = p.caminho() / "talmir.conf";
    // trunc rewrites the same file for each case, so the previous case's text cannot linger.
    std::ofstream(arq, std::ios::trunc) << caso.conteudo;
    try {
      cfg::Configuracao::Carrega(arq.string());
      ADD_FAILURE() << caso.conteudo;
    } catch (const cfg::Erro_Configuracao& e) {
      EXPECT_NE(std::string(e.what()).find(caso.trecho), std::string::npos) << e.what();
    }
  }
  // A folder where the file should be cannot be read as one.
  std::filesystem::create_directory(p.caminho() / "pasta.conf");
  EXPECT_THROW(cfg::Configuracao::Carrega((p.caminho() / "pasta.conf").string()), cfg::Erro_Configuracao);
}

// Every value is checked when the file is read; the message names the file,
// the line and the key, and nothing half-understood is kept.
TEST(Configuracao, ValoresCheckadosNaLeituraComArquivoLinhaEChave) {
  teste::Pasta_Temporaria p;
  auto arq = p.caminho() / "talmir.conf";
  // Each line is a refused value for a known key: a non-number, a zero divisor, pairs that
  // overflow or fall out of range, a pair with one number, an empty phrase, refused account names
  // and refused or empty passwords.
  const char* ruins[] = {
      "faixa_multiplicador = abc",
      "faixa_divisor = 0",
      "faixa_desloc_par = 5,99999999999999999999",
      "faixa_desloc_par = 0,2147483647",
      "faixa_desloc_impar = 80,1",
      "faixa_desloc_par = 3",
      "frase_chave =",
      "conta_padrao = CONTA_COM_17_LETRA",
      "conta_padrao = ze ninguem",
      "senha_conta_padrao = segredo123",
      "senha_conta_padrao =",
  };
  for (const char* linha : ruins) {
    std::ofstream(arq, std::ios::trunc) << "# instalacao\n" << linha << "\n";
    try {
      cfg::Configuracao::Carrega(arq.string());
      ADD_FAILURE() << linha;
    } catch (const cfg::Erro_Configuracao& e) {
      std::string m = e.what();
      // The key is the text before the first space; for example "faixa_divisor = 0" gives
      // "faixa_divisor", so the message must contain "chave faixa_divisor".
      std::string chave = std::string(linha).substr(0, std::string(linha).find(' '));
      EXPECT_NE(m.find(arq.string() + ", linha 2"), std::string::npos) << m;
      EXPECT_NE(m.find("chave " + chave), std::string::npos) << m;
    }
  }
}

TEST(Configuracao, ContaPadraoNormalizadaComoAsCaixasDeEntrada) {
  teste::Pasta_Temporaria p;
  auto arq = p.caminho() / "talmir.conf";
  std::ofstream(arq) << "conta_padrao = chefe\nsenha_conta_padrao = abc\nfaixa_desloc_impar = 5, 2\n";
  auto c = cfg::Configuracao::Carrega(arq.string());
  EXPECT_EQ(c.Valor(cfg::kContaPadrao), "CHEFE");
  EXPECT_EQ(c.Valor(cfg::kSenhaContaPadrao), "ABC");
  // Par reads "5, 2" as the pair (5, 2), so a space after the comma is accepted.
  EXPECT_EQ(c.Par(cfg::kFaixaDeslocImpar), std::make_pair(5, 2));
}

// A file others can read holds the administrator's and the key's secrets:
// said when read, not refused.
TEST(Configuracao, ArquivoLegivelPorOutrosGeraAviso) {
  teste::Pasta_Temporaria p;
  auto arq = p.caminho() / "talmir.conf";
  std::ofstream(arq) << "senha_sysdba = outra\n";
  ::chmod(arq.c_str(), 0644);
  auto c = cfg::Configuracao::Carrega(arq.string());
  ASSERT_EQ(c.avisos.size(), 1u);
  EXPECT_NE(c.avisos[0].find("chmod 600"), std::string::npos);
  ::chmod(arq.c_str(), 0600);
  // After chmod 0600 the same content loads with no warnings, so the warning depends only on the
  // file mode.
  EXPECT_TRUE(cfg::Configuracao::Carrega(arq.string()).avisos.empty());
}

TEST(Configuracao, InteiroEstrito) {
  struct Caso { const char* texto; long long min, max; bool ok; long long valor; };
  // Each case gives the text, the inclusive range min..max, whether parsing must succeed and the
  // value expected. The cases cover a plus sign, an in-range negative, a value above max, empty
  // text, trailing letters, a leading space, a lone sign, a number past LLONG_MAX, and exactly
  // LLONG_MIN, which must parse without overflow.
  const Caso casos[] = {{"7", 1, 10, true, 7},     {"+7", 1, 10, true, 7},   {"-3", -5, 5, true, -3},
                        {"11", 1, 10, false, 0},   {"", 0, 9, false, 0},     {"7a", 0, 9, false, 0},
                        {" 7", 0, 9, false, 0},    {"-", 0, 9, false, 0},
                        {"99999999999999999999", 0, LLONG_MAX, false, 0},
                        {"-9223372036854775808", LLONG_MIN, LLONG_MAX, true, LLONG_MIN}};
  for (const auto& c : casos) {
    long long v = 0;
    EXPECT_EQ(cfg::Le_Inteiro(c.texto, c.min, c.max, v), c.ok) << c.texto;
    // v is compared only on success; its value after a failure is not checked.
    if (c.ok) {
      EXPECT_EQ(v, c.valor) << c.texto;
    }
  }
}
