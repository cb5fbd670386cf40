// The individual production checks (BPA-I, APAC, RAAS) on a kit built from
// generated reference files and a generated month loaded through the load
// driver: each rule on a month changed to break it, the generator's faults,
// the lookups, and the rules that need no database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "amostra.h"
#include "apoio_carga.h"
#include "banco_teste.h"
#include "carga_juv.h"
#include "estado.h"
#include "fase_04.h"
#include "rotinas.h"
#include "texto.h"
#include "verificacao.h"

namespace fs = std::filesystem;

namespace {

using teste::Linhas;
using teste::Casa;

using talmir::Carga_DBF_JUV;
using talmir::Resultado_Carga;
using talmir::Verificacao;

// Identification and description next to each other, then every error line
// of the list inside that record's block, and none of fora in it.
bool Tem_Bloco(const std::vector<std::string>& r, const std::vector<std::string>& bloco,
               const std::vector<std::string>& fora = {}) {
  // Each pair of adjacent lines matching bloco[0] and bloco[1] opens a candidate block, read until
  // a line equal to two spaces or the end of the report. The remaining patterns must be found in
  // the listed order, because k advances only on a match, and other lines may come between them. A
  // match of any fora pattern inside the block spoils it. A failed candidate does not stop the
  // search. bloco needs at least two entries.
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    if (!Casa(r[i], bloco[0]) || !Casa(r[i + 1], bloco[1])) continue;
    // Worked example: bloco {id, desc, A, B} on the lines id, desc, X, A, B, "  " moves k from 2
    // to 2, 3, 4. That equals the size, so the result is true.
    std::size_t k = 2;
    bool limpo = true;
    for (std::size_t j = i + 2; j < r.size() && r[j] != "  "; ++j) {
      if (k < bloco.size() && Casa(r[j], bloco[k])) ++k;
      for (const auto& f : fora) limpo = limpo && !Casa(r[j], f);
    }
    if (k == bloco.size() && limpo) return true;
  }
  return false;
}

// True when some line of r matches the pattern l under Casa.
bool Tem_Linha(const std::vector<std::string>& r, const std::string& l) {
  for (const auto& x : r)
    if (Casa(x, l)) return true;
  return false;
}

// ------------------------------------------------------------ rules without a database

TEST(Fase04Regras, CartaoNacionalDeSaude) {
  // 7 + thirteen digits + the check digit that makes the weighted sum a multiple of 11.
  auto valido = [](std::string s) {
    // Weights run from 15 down to 2 over the fourteen digits, and the appended check digit is (11
    // - sum mod 11) mod 11.
    int soma = 0;
    for (int i = 0; i < 14; ++i) soma += (s[static_cast<std::size_t>(i)] - '0') * (15 - i);
    return s + static_cast<char>('0' + (11 - soma % 11) % 11);
  };
  // Worked example: 107 mod 11 is 8, and 11 - 8 is 3.
  const std::string bom = valido("70000000000001");  // sum 105 + 2 = 107, digit 3
  ASSERT_EQ(bom, "700000000000013");
  // Blanks around a valid card are accepted. Length, series, check digit and letters are each
  // refused.
  const struct { std::string cartao; bool ok; } casos[] = {
      {bom, true},
      {"  " + bom + " ", true},
      {"700000000000014", false},                // check digit wrong
      {"300000000000013", false},                // series 3 does not exist
      {"70000000000001", false},                 // 14 digits
      {"7000000000000130", false},               // 16 digits
      {"70000000000001A", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(talmir::CNS_Valido(c.cartao), c.ok) << c.cartao;
  // A letter among fifteen characters is invalid because of the letter,
  // even where the digits would check.
  EXPECT_TRUE(talmir::Cartao_Com_Caracter_Invalido("7000000000A0013"));
  EXPECT_TRUE(talmir::Cartao_Com_Caracter_Invalido("70000000000-013"));
  EXPECT_TRUE(talmir::Cartao_Com_Caracter_Invalido("7000000000\xC7" "0013"));  // Windows-1252 Ç
  EXPECT_FALSE(talmir::Cartao_Com_Caracter_Invalido(bom));
  // Fifteen blanks are not flagged as invalid characters.
  EXPECT_FALSE(talmir::Cartao_Com_Caracter_Invalido("               "));
}

TEST(Fase04Regras, CepSexoEDatas) {
  // A CEP is exactly eight digits once trimmed. Seven or nine digits, and hyphens, are refused.
  EXPECT_TRUE(talmir::CEP_Valido("60000000"));
  EXPECT_TRUE(talmir::CEP_Valido(" 60000000 "));
  EXPECT_FALSE(talmir::CEP_Valido("6000000"));
  EXPECT_FALSE(talmir::CEP_Valido("60000-00"));
  EXPECT_FALSE(talmir::CEP_Valido("6000-000"));
  EXPECT_FALSE(talmir::CEP_Valido("600000000"));
  EXPECT_FALSE(talmir::CEP_Valido(""));
  // F or M, with a trailing blank allowed.
  EXPECT_TRUE(talmir::Sexo_Valido("F"));
  EXPECT_TRUE(talmir::Sexo_Valido("M "));
  EXPECT_FALSE(talmir::Sexo_Valido("I"));
  EXPECT_FALSE(talmir::Sexo_Valido(""));

  // Datas_BPI codes as these cases show them: 0 accepted, 1 for a blank competence, 2 for a
  // missing, impossible or later birth date, and 3 for a care date that is invalid or after the
  // competence.
  const struct { const char *cmp, *nasc, *aten; int r; } datas[] = {
      {"201512", "19800101", "20151210", 0},
      {"", "19800101", "20151210", 1},
      {"201512", "19800230", "20151210", 2},   // no 30 February
      {"201512", "20151211", "20151210", 2},   // born after the care
      {"201512", "", "20151210", 2},
      {"201512", "19800101", "20160105", 3},   // care in a later month
      {"201512", "19800101", "20151232", 3},
      {"201512", "19800101", "", 0},           // a blank care date is not compared
      {"201602", "20000229", "20160229", 0},   // leap days
      {"201602", "19000229", "20160210", 2},
  };
  for (const auto& d : datas)
    EXPECT_EQ(talmir::Datas_BPI(d.cmp, d.nasc, d.aten), d.r) << d.cmp << " " << d.nasc << " " << d.aten;

  // Nascimento_Compativel accepts a birth on the start date and refuses one a day later. A start
  // of 20160101 against competence 201511 is also refused.
  EXPECT_TRUE(talmir::Nascimento_Compativel("20151201", "20151201", "201512"));
  EXPECT_FALSE(talmir::Nascimento_Compativel("20151202", "20151201", "201512"));
  EXPECT_FALSE(talmir::Nascimento_Compativel("20151201", "20160101", "201511"));
}

TEST(Fase04Regras, MotivoDeCobrancaEValidadeDe12Competencias) {
  // Motivo_Cobranca returns the text to append to a reason error, or empty when the reason is
  // accepted. Type 3 refuses reason 21, reason 11 needs an exit date, reason 51 with a blank date
  // counts as missing, and reason 99 passes.
  EXPECT_EQ(talmir::Motivo_Cobranca("3", "21", ""), " invalido para APAC unica");
  EXPECT_EQ(talmir::Motivo_Cobranca("1", "21", ""), "");
  EXPECT_EQ(talmir::Motivo_Cobranca("1", "11", ""), " exige data de saida");
  EXPECT_EQ(talmir::Motivo_Cobranca("1", "11", "20151210"), "");
  EXPECT_EQ(talmir::Motivo_Cobranca("3", "51", "  "), " exige data de saida");
  EXPECT_EQ(talmir::Motivo_Cobranca("2", "99", ""), "");
  // The start is the first of the twelve competences.
  EXPECT_EQ(talmir::Fim_Validade_12("201607"), "201706");
  EXPECT_EQ(talmir::Fim_Validade_12("201601"), "201612");
  EXPECT_EQ(talmir::Fim_Validade_12("201612"), "201711");
}

// Calls Critica_Laudo with a CID callback that returns true for every code except C500 and N180.
// The cases show that a true answer yields a CID error, so Q999 is flagged and C500 is not. The
// care type defaults to 03 and the competence to 201512.
std::vector<std::string> Laudo(const std::string& laudo, const std::string& varia, const std::string& tpaten = "03",
                               const std::string& cmp = "201512") {
  return talmir::Critica_Laudo(laudo, varia, cmp, tpaten, [](const std::string& c) {
    return texto::Trim(c) != "C500" && texto::Trim(c) != "N180";
  });
}

// Positions from 1: the text with the given characters put at their places.
std::string Monta(std::initializer_list<std::pair<int, const char*>> itens, std::size_t tamanho = 70) {
  // A text of tamanho blanks, 70 unless given, with each string written from its 1-based position.
  // For {2, "C500"} the C goes to index 1.
  std::string s(tamanho, ' ');
  for (const auto& [pos, v] : itens) s.replace(static_cast<std::size_t>(pos - 1), std::string(v).size(), v);
  return s;
}

TEST(Fase04Regras, LaudosDaAPAC) {
  // Report 12: CID at 2, seven items at 10 to 16, the route at 25 and S at 26. It gives no errors.
  const std::string l12 = Monta({{2, "C500"}, {10, "SNSNSSN"}, {25, "2"}, {26, "S"}});
  EXPECT_TRUE(Laudo("12", l12).empty()) << testing::PrintToString(Laudo("12", l12));
  // "X" at 14 is the one bad item.
  std::string x = l12;
  // Index 13 is position 14, the fifth of the seven items, which is set to X.
  x[13] = 'X';
  EXPECT_EQ(Laudo("12", x), std::vector<std::string>{"Hematomas (X) inválido"});
  // Two bad values give two errors in report order: the CID first, then the route.
  EXPECT_EQ(Laudo("12", Monta({{2, "Q999"}, {10, "SNSNSSN"}, {25, "5"}, {26, "S"}})),
            (std::vector<std::string>{"CID Principal (Q999) inválido", "trajeto da FAV  (5) inválido"}));
  // Before 201406 only the report "02" is read.
  EXPECT_TRUE(Laudo("12", x, "03", "201405").empty());
  // In 201001, report 02 reads its CID at position 40.
  EXPECT_EQ(Laudo("02", Monta({{40, "Q999"}}), "03", "201001"), std::vector<std::string>{"CID Principal (Q999) inválido"});
  EXPECT_TRUE(Laudo("02", Monta({{40, "N180"}})).empty());
  // Report 00 with empty text gives no errors.
  EXPECT_TRUE(Laudo("00", "").empty());

  // Report "11": the HBS item only after a vaccination "R"; blanks allowed in the exams.
  const std::string l11 = Monta({{2, "N180"}, {19, "SN"}, {27, "N"}, {28, "Z"}, {29, "SNI"}, {51, "IS"}});
  EXPECT_TRUE(Laudo("11", l11).empty()) << testing::PrintToString(Laudo("11", l11));
  std::string r = l11;
  // Index 26 is position 27. With R there, the Z at 28 is read and refused.
  r[26] = 'R';
  EXPECT_EQ(Laudo("11", r), std::vector<std::string>{"Anti HBS   (Z) inválido"});
  std::string t = l11;
  // Index 19 is position 20, the second of the SN pair. Index 47 is position 48, a blank in l11,
  // where Q is refused although a blank passes. The first expected text starts with a tab.
  t[19] = 'X';
  t[47] = 'Q';
  EXPECT_EQ(Laudo("11", t), (std::vector<std::string>{"\tEncaminhado para implante de cateter  (X) inválido",
                                                      "anti-corpos de HIV (Q) inválido"}));

  // Care type 10: the nephrology history items (7 and 9) are read only when
  // the item before each is "1"; "Apto" only when the transplant situation is "1".
  const std::string l10 = Monta({{2, "N180"}, {6, "1S1A"}, {30, "2"}, {59, "SN"}});
  EXPECT_TRUE(Laudo("11", l10, "10").empty()) << testing::PrintToString(Laudo("11", l10, "10"));
  // The X after each 1 is refused, and situation 1 at 30 makes the 9 at 31 be read as the Apto
  // item.
  EXPECT_EQ(Laudo("11", Monta({{2, "N180"}, {6, "1X1X"}, {30, "19"}, {59, "SN"}}), "10"),
            (std::vector<std::string>{"Mais de um ano com nefrologia (X) inválido", "Situação iniciou (X) inválido",
                                      "Apto a transplante (9) inválido"}));
  // With 0 before them the X items are skipped, and situation 4 does not read the following
  // position.
  EXPECT_TRUE(Laudo("12", Monta({{2, "N180"}, {6, "0X0X"}, {30, "4"}, {59, "IS"}}), "10").empty());
  // The type-10 report replaces the layouts of "11" and "12".
  EXPECT_EQ(Laudo("12", Monta({{2, "N180"}, {30, "5"}, {59, "SN"}}), "10"),
            std::vector<std::string>{"Situação de transplante (5) inválido"});
}

// ------------------------------------------------------------ on a loaded month

class Fase4 : public teste::Base_Com_Kit {
 protected:
  // Fresh folder, 60 records with the given faults, a new driver, the folder checks, and a load
  // answered yes; both the checks and the load must succeed. An ASSERT inside a void helper only
  // returns from the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Carrega(std::set<std::string> falhas = {}) {
    fs::remove_all(juv);
    amostra::Opcoes o;
    o.registros = 60;
    o.falhas = std::move(falhas);
    amostra::Gera_Processado(juv, o);
    carga = std::make_unique<Carga_DBF_JUV>(*dm, painel);
    carga->DirectoryListBox1Click(juv);
    ASSERT_TRUE(carga->confirmar) << testing::PrintToString(carga->falhas);
    mensagens.respostas = {true};
    ASSERT_EQ(carga->sb_carregaClick(), Resultado_Carga::Carregada) << testing::PrintToString(mensagens.Textos());
  }
  // Kept for the whole test because each Verificacao is built on it; Carrega replaces it.
  std::unique_ptr<Carga_DBF_JUV> carga;
};

// The statements in sql run inside a transaction that the test rolls back after the case.
struct Caso {
  const char* nome;
  std::vector<std::string> sql;
  std::vector<std::string> bloco;          // identification, description, error lines; one line: must appear
  std::vector<std::string> ausentes = {};  // lines that must not appear anywhere
  std::vector<std::string> fora = {};      // lines that must not appear in the block
};

// The first BPA-I (sheet 001, line 01), the first APAC and the RAAS of the first unit.
const std::string kBpi = " where BPI_UID = '2400017' and BPI_FLH = '001' and BPI_SEQ = '01'";
// Most BPA-I cases start with this, so the description matches kDescBpi's procedure and CBO.
const std::string kFixaBpi = "update S_BPI set BPI_PA = '0211020017', BPI_CBO = '223505'" + kBpi;
// '*' marks the parts of a line that the test leaves open.
const std::string kIdBpi = "Tabela: S_BPI - Registro: *";
const std::string kDescBpi = "Competencia: 201512 - CNES: 2400017 - CNS MED: * - CBO: 223505 - Proc: 0211020017 - "
                             "Folha: 001 - SEQ: 01";
// Selects the first APAC by number; kFixaApa sets its principal procedure to match kDescApa.
const std::string kApa = " where APA_NUM = '2315000000012'";
const std::string kFixaApa = "update S_APA set APA_PRIPAL = '030402001'" + kApa;
const std::string kIdApa = "Tabela: S_APA - Registro: *";
const std::string kDescApa =
    "Movimento: 201512 - Competencia: 201512 - CNES: 2400017 - APAC: 2315000000012 - Procedimento Principal: 030402001";
const std::string kDescRas = "Competencia: 201512 - CNES: 2400017 - Instrumento de RG: PSI - Paciente: *";
// The clean sample has 18 BPA-I records. A case whose bloco is only this line expects no error
// block.
const std::string kTotalBpi = "        TOTAL REGISTROS PRODUÇÃO (BPI) VERIFICADOS:18";

const std::vector<Caso>& Casos() {
  // Built once, on the first call. Each name starts with its rule's number, and a one-line bloco
  // means the phase must pass.
  static const std::vector<Caso> v = {
      // ---------------------------------------------------------------- BPA-I
      {"1 CNS do profissional em branco", {kFixaBpi, "update S_BPI set BPI_CNSMED = '               '" + kBpi},
       {kIdBpi, "Competencia: 201512 - CNES: 2400017 - CNS MED:                 - CBO: 223505 - Proc: 0211020017 - "
                "Folha: 001 - SEQ: 01",
        "CNS do Profissional (               ) inválido"}},
      {"2 0204030030 em 201505 pelo BPA: liberado",
       {"update S_BPI set BPI_PA = '0204030030', BPI_CMP = '201505', BPI_ORG = 'BPA'" + kBpi},
       {kIdBpi, "*", "Procedimento não encontrado na tabela de procedimentos"}, {"Este procedimento (*"}},
      {"2 0204030030 em 201701 pelo BPA: exclusivo",
       {"update S_BPI set BPI_PA = '0204030030', BPI_CMP = '201701', BPI_ORG = 'BPA'" + kBpi},
       {kIdBpi, "Competencia: 201701 - CNES: 2400017 - CNS MED: * - Proc: 0204030030 - Folha: 001 - SEQ: 01",
        "Este procedimento (0204030030) é exclusivo de BRUVEST / TELVAR"}},
      {"2 0204030030 pela origem QTR",
       {"update S_BPI set BPI_PA = '0204030030', BPI_CMP = '201701', BPI_ORG = 'QTR'" + kBpi},
       {kIdBpi, "*", "Procedimento não encontrado na tabela de procedimentos"}, {"Este procedimento (*"}},
      {"2 VORPEL", {"update S_BPI set BPI_PA = '080101001', BPI_ORG = 'BPA'" + kBpi},
       {kIdBpi, "* - Proc: 080101001 - Folha: 001 - SEQ: 01", "Este procedimento (080101001) é exclusivo de VORPEL"}},
      {"3 unidade nao cadastrada", {kFixaBpi, "update S_BPI set BPI_UID = '9999999'" + kBpi},
       {kIdBpi, "Competencia: 201512 - CNES: 9999999 - *", "Estabelecimento não Cadastrado"}},
      {"5 servico exigido", {kFixaBpi, "delete from S_SRV where SRV_UID = '2400017'"},
       {kIdBpi, kDescBpi, "Procedimento exige serviço/classificação não cadastrado no estabelecimento"}},
      {"6 competencia em branco", {kFixaBpi, "update S_BPI set BPI_CMP = ''" + kBpi},
       {kIdBpi, "Competencia:  - CNES: 2400017 - *", "Competencia invalida:  - CNES: 2400017 - CNS MED: *"}},
      {"6 atendimento depois da competencia", {kFixaBpi, "update S_BPI set BPI_DTATEN = '20160105'" + kBpi},
       {kIdBpi, kDescBpi, "Competencia : 201512Data de atendimento invalida : 20160105 - CNES: 2400017 - CNS MED: *"}},
      {"6 CNS do profissional em branco nao confere datas",
       {kFixaBpi, "update S_BPI set BPI_CNSMED = '', BPI_DTATEN = '20160105'" + kBpi},
       {kIdBpi, "*", "CNS do Profissional () inválido"}, {"Competencia : *"}},
      {"7 bits 1 e 2",
       {kFixaBpi, "delete from S_PASRV where PASRV_PA = '021102001'", "delete from S_EMU where EMU_UID = '2400017'",
        "insert into S_EMU (EMU_UID, EMU_CMP, EMU_EMA) values ('2400017', '201512', '999999')"},
       {kIdBpi, kDescBpi, "Procedimento exige CBO não cadastrado no estabelecimento",
        "CBO não cadastrado no estabelecimento"}},
      {"9 etnia de raca 05", {kFixaBpi, "update S_BPI set BPI_RACA = '05', BPI_ETNIA = '1234'" + kBpi},
       {kIdBpi, kDescBpi, "Codigo de etnia (1234) invalida"}},
      {"10 nacionalidade antes de 201101 nao conta",
       {"update S_BPI set BPI_NACIO = '999', BPI_CMP = '201012'" + kBpi},
       {kIdBpi, "*", "Procedimento não encontrado na tabela de procedimentos"}, {"Codigo de nacionalidade (*"}},
      {"11 atendimento 2 com cartao em branco", {kFixaBpi, "update S_BPI set BPI_CATEN = '02', BPI_CNSPAC = ''" + kBpi},
       {kTotalBpi}, {"CNS do Paciente (*", "Procedimento exige CNS do Paciente (*"}},
      {"11 atendimento 1 com cartao em branco", {kFixaBpi, "update S_BPI set BPI_CATEN = '01', BPI_CNSPAC = ''" + kBpi},
       {kIdBpi, kDescBpi, "Procedimento exige CNS do Paciente (0211020017)."}},
      {"11 atendimento 2 com cartao invalido",
       {kFixaBpi, "update S_BPI set BPI_CATEN = '2', BPI_CNSPAC = '700000000000000'" + kBpi},
       {kIdBpi, kDescBpi, "CNS do Paciente (700000000000000) Invalida"}},
      {"12 tipo de prestador",
       {kFixaBpi, "insert into S_PATP (PATP_CMP, PATP_PA, PATP_TP) values ('201512', '021102001', '99')"},
       {kIdBpi, kDescBpi, "Procedimento Incompativel com Tipo de Prestador"}},
      {"15 sexo do procedimento",
       {kFixaBpi, "update S_BPI set BPI_SEXO = 'M'" + kBpi, "update S_PA set PA_SEXO = 'F' where PA_ID = '021102001'"},
       {kIdBpi, kDescBpi, "Sexo do Paciente (M) incompativel com procedimento (exige sexo F"}},
      {"16 so a linha de um registro nao aceito",
       {kFixaBpi, "update S_BPI set BPI_FLQT = '1', BPI_UID = '9999999', BPI_RMS = '~'" + kBpi},
       {kIdBpi, "Competencia: 201512 - CNES: 9999999 - *",
        "Linha de Cobrança (9999999201512*~*) com caracter diferente de número ou letra"},
       {}, {"Estabelecimento não Cadastrado"}},
      // ---------------------------------------------------------------- APAC
      {"1 tipo 4 so o procedimento",
       {kFixaApa, "update S_APA set APA_TPAPAC = '4', APA_SEXPCN = 'X', APA_CEPPCN = '1'" + kApa},
       {kIdApa,
        "Movimento: 201512 - Competencia: 201512 - CNES: 2400017 - TIPO DE APAC: 4 - APAC: 2315000000012 - "
        "Procedimento Principal: 030402001",
        "Procedimento (030402001) não encontrado na tabela de procedimentos"},
       {}, {"Sexo Invalido*", "CEP do Paciente*"}},
      {"2 APAC rejeitada nao e conferida", {kFixaApa, "update S_APA set APA_INERPP = 'S', APA_SEXPCN = 'X'" + kApa},
       {"        TOTAL REGISTROS PRODUÇÃO (APA) COM ERRO   :0"}},
      {"0 procedimentos fora das regras desde 201106", {"update S_APA set APA_PRIPAL = '030403015', APA_SEXPCN = 'X'" + kApa},
       {"        TOTAL REGISTROS PRODUÇÃO (APA) COM ERRO   :0"}},
      {"2.2 validade de 12 competencias excedida",
       {"update S_APA set APA_PRIPAL = '030113006', APA_CMP = '201607', APA_DTINIC = '20160701', "
        "APA_DTFIM = '20170701', APA_DTNASC = '19800101'" + kApa},
       {kIdApa, "* - Competencia: 201607 - *",
        "APAC com validade fixa de 12 competências. (20160701 até 20170701)"}},
      {"2.2 a decima segunda competencia vale",
       {"update S_APA set APA_PRIPAL = '030113006', APA_CMP = '201607', APA_DTINIC = '20160701', "
        "APA_DTFIM = '20170630', APA_DTNASC = '19800101'" + kApa},
       {kIdApa, "* - Competencia: 201607 - *", "Procedimento (030113006) não encontrado na tabela de procedimentos"},
       {"APAC com validade fixa*"}},
      {"2.4 0601 em APAC inicial", {"update S_APA set APA_PRIPAL = '060100001'" + kApa},
       {kIdApa, "* - Procedimento Principal: 060100001",
        "Erro:2130 - O Procedimento utilizado é invalido para APAC Inicial ou Única. (060100001)",
        "Procedimento (060100001) não encontrado na tabela de procedimentos"}},
      {"2.5 cartao em branco de procedimento que exige",
       {kFixaApa, "update S_APA set APA_CNSPCT = ''" + kApa,
        "update S_PA set PA_CNSPCN = 'S' where PA_ID = '030402001'"},
       {kIdApa, kDescApa, "Procedimento exige CNS do Paciente ()."}},
      {"2.7 etnia", {kFixaApa, "update S_APA set APA_RACA = '05', APA_ETNIA = '1234'" + kApa},
       {kIdApa, kDescApa, "Codigo de etnia (1234) Invalida"}},
      {"2.8 regra 0009 com valor no secundario",
       {kFixaApa, "insert into S_PAREGR (REG_CMP, REG_PA, REG_REGRA) values ('201512', '030402001', '0009')",
        "update S_PRD set PRD_PA = '0304020990' where PRD_APANUM = '2315000000012'"},
       {kIdApa, kDescApa + " - Valor Produzido para procedimento secundario.",
        "Erro, Regra condicionada 0009, APAC (2315000000012) Valor Produzido diferente de zero."}},
      {"2.8 regra 0009 so com o principal",
       {kFixaApa, "insert into S_PAREGR (REG_CMP, REG_PA, REG_REGRA) values ('201512', '030402001', '0009')",
        "update S_PRD set PRD_PA = '0304020010' where PRD_APANUM = '2315000000012'"},
       {"        TOTAL REGISTROS PRODUÇÃO (APA) COM ERRO   :0"}},
      {"2.10 numeros usados em APAC e RAAS",
       {kFixaApa, "insert into S_FXAPAC (FX_INI, FX_FIM) values ('231500000001', '231500000001')",
        "insert into S_FXRAAS (FX_INI, FX_FIM) values ('231500000001', '231500000001')"},
       {kIdApa, kDescApa, "Número de APAC já utilizado em outra competência",
        "Número de Autorização já utilizado em outra competência Intrumento RAAS"}},
      {"2.10 continuidade nunca confere as faixas",
       {kFixaApa, "update S_APA set APA_TPAPAC = '2'" + kApa,
        "insert into S_FXAPAC (FX_INI, FX_FIM) values ('231500000001', '231500000001')",
        "insert into S_FXRAAS (FX_INI, FX_FIM) values ('231500000001', '231500000001')"},
       {"        TOTAL REGISTROS PRODUÇÃO (APA) COM ERRO   :0"}},
      {"2.14 CEP de 7 digitos com hifen e nomes em branco",
       {kFixaApa, "update S_APA set APA_CEPPCN = '6000-000', APA_NMRES = '', APA_MAEPCN = '', APA_NMPCN = ''" + kApa},
       {kIdApa, kDescApa, "CEP do Paciente (6000-000) invalido", "Nome do Responsavel () invalido",
        "Nome da Mae do Paciente () invalido", "Nome do Paciente () invalido"}},
      {"2.16 CID de causas exigido", {kFixaApa, "update S_APA set APA_CIDCA = ''" + kApa,
        "update S_PA set PA_EXIGCAS = 's' where PA_ID = '030402001'"},
       {kIdApa, kDescApa, "Procedimento (030402001) exiger CID DE CAUSAS"}},
      {"2.16 inicial de procedimento so de APAC unica",
       {kFixaApa, "update S_PA set PA_APACONT = 'N' where PA_ID = '030402001'"},
       {kIdApa, kDescApa, "Procedimento Principal (030402001) permitido somente para APAC unica."}},
      {"2.16 e 2.17 unica de procedimento continuo",
       {kFixaApa, "update S_APA set APA_TPAPAC = '3'" + kApa},
       {kIdApa, kDescApa, "Procedimento Principal (030402001) nao permitido para APAC unica.",
        "APAC  Unica ( 2315000000012)  motivo de cobranca (21)  invalido para APAC unica"}},
      {"2.18 laudo 12 com X na posicao 14",
       {kFixaApa, "update S_PA set PA_LAUDO = '12' where PA_ID = '030402001'",
        "update S_APA set APA_VARIA = ' C500    SNSNXSN        2S'" + kApa},
       {kIdApa, kDescApa, "Hematomas (X) inválido"}, {}, {"CID Principal*", "Flebites*", "Duplex*", "trajeto*"}},
      {"2.19 sexo do procedimento",
       {kFixaApa, "update S_APA set APA_SEXPCN = 'M'" + kApa, "update S_PA set PA_SEXO = 'F' where PA_ID = '030402001'"},
       {kIdApa, kDescApa, "Sexo do Paciente (M) incompativel com procedimento (exige sexo F)"}},
      {"2.20 quinto digito 6",
       {kFixaApa, "update S_APA set APA_NUM = '2315600000012'" + kApa},
       {kIdApa, "* - APAC: 2315600000012 - *", "Numero da APAC com quinto digito 6 exclusivo para procedimentos de "
                                                 "Cirurgia Eletiva",
        "APAC (2315600000012) não encontrada na tabela TB_PRD"}},
      {"2.21 CID diferente do primeiro procedimento",
       {kFixaApa,
        "insert into S_PRD (PRD_UID, PRD_CMP, PRD_MVM, PRD_APANUM, PRD_FLH, PRD_SEQ, PRD_PA, PRD_CIDPRI, PRD_FLQT) "
        "values ('2400017', '201512', '201512', '2315000000012', '601', '02', '0304020990', 'Z000', '1')"},
       {kIdApa, kDescApa,
        "Erro:2129 - Cid Principal, esta diferente do Cid Principal do primeiro procedimento da APAC: (2315000000012)"}},
      {"2.21 CID em branco num procedimento seguinte nao difere",
       {kFixaApa,
        "insert into S_PRD (PRD_UID, PRD_CMP, PRD_MVM, PRD_APANUM, PRD_FLH, PRD_SEQ, PRD_PA, PRD_CIDPRI, PRD_FLQT) "
        "values ('2400017', '201512', '201512', '2315000000012', '601', '02', '0304020990', '', '1')"},
       {"        TOTAL REGISTROS PRODUÇÃO (APA) COM ERRO   :0"}},
      // ---------------------------------------------------------------- RAAS
      {"1 numero de autorizacao usado",
       {"insert into S_FXRAAS (FX_INI, FX_FIM) values ('231699000000', '231699999999')",
        "update S_RAS set RA_NAUTO = '2316990000011'"},
       {"Tabela: S_RAAS - Registro: *", kDescRas + "Num. Autorizacão:2316990000011",
        "Número de Autorização já utilizado em outra competência Intrumento RAAS"}},
      {"1 numero de autorizacao de APAC; outros erros no mesmo bloco",
       {"insert into S_FXAPAC (FX_INI, FX_FIM) values ('231699000000', '231699999999')",
        "update S_RAS set RA_NAUTO = '2316990000011', RA_SEXPCN = 'X'"},
       {"Tabela: S_RAAS - Registro: *", kDescRas + "Num. Autorizacão:2316990000011",
        "Número de Autorização já utilizado em APAC em outra competência", "Sexo Invalido (X) Tem que ser M ou F"},
       {"Tabela: S_RAS - *"}},
      {"1 validade de outro mes nao confere o numero",
       {"insert into S_FXRAAS (FX_INI, FX_FIM) values ('231699000000', '231699999999')",
        "update S_RAS set RA_NAUTO = '2316990000011', RA_DTINIC = '20151101'", "update S_PRD set PRD_DTINI = '20151101' "
        "where PRD_INSRG = 'PSI'"},
       {"        TOTAL REGISTROS PRODUÇÃO (RAAS) COM ERRO   :0"}},
      {"2 paciente", {"update S_RAS set RA_RACA = '05', RA_ETNIA = '1234', RA_DTNASC = '20151215', RA_CIDCA = 'X999', "
                      "RA_LOGPCN = '', RA_NOMERE = ''"},
       {"Tabela: S_RAS - Registro: *", kDescRas, "Codigo de etnia (1234) Invalida",
        "Data de Nascimento(20151215) Incompativel com Inicio de validade (20151201) e com competencia(201512)",
        "Codigo CID (X999) inexistente", "Logradouro do Paciente () invalido", "Nome do Responsavel () invalido"}},
  };
  return v;
}

// One loaded month: phase 4 on it is clean; each case changes it, runs the
// phase and undoes the change.
TEST_F(Fase4, CadaRegraEscreveSeuBlocoEAAmostraLimpaNenhum) {
  // ASSERT_NO_FATAL_FAILURE stops the test if an assertion inside Carrega failed.
  ASSERT_NO_FATAL_FAILURE(Carrega());
  auto& tr = dm->JUV_IBTransaction;
  // The same report file is written again with Grava_Relatorio(..., true) before each run. The
  // cases that expect no "Tabela:" line rely on it not holding an earlier case's blocks.
  const std::string r = "T4.TXT";
  {
    Verificacao v(*dm, painel, *carga);
    talmir::Grava_Relatorio(" ", r, true);
    // The unchanged month passes, and no record block is written.
    EXPECT_TRUE(v.Critica_Fase_04(r));
    auto l = Linhas(talmir::Estado().pasta + r);
    EXPECT_FALSE(Tem_Linha(l, "Tabela: *")) << testing::PrintToString(l);
    const std::vector<std::string> esperadas = {
        "FASE 4: VERIFICANDO PRODUCAO AMBULATORIAL (BPA-I/APAC)", " ",
        "        VERIFICANDO PRODUCAO AMBULATORIAL (BPA-I)", " ", kTotalBpi,
        "        TOTAL REGISTROS PRODUÇÃO (BPI) COM ERRO   :0", " ", " ",
        "        VERIFICANDO PRODUCAO AMBULATORIAL (APAC)", " ",
        "        TOTAL REGISTROS PRODUÇÃO (APA) VERIFICADOS:3", "        TOTAL REGISTROS PRODUÇÃO (APA) COM ERRO   :0",
        " ", " ", "        VERIFICANDO PRODUCAO AMBULATORIAL (RAAS)", " ",
        "        TOTAL REGISTROS PRODUÇÃO (RAAS) VERIFICADOS:1", "        TOTAL REGISTROS PRODUÇÃO (RAAS) COM ERRO   :0",
        " ", " "};
    ASSERT_GE(l.size(), esperadas.size());
    // Only the report's tail is compared: the phase headers, counts and blank lines. Lines before
    // it are not checked.
    EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<long>(esperadas.size()), l.end()), esperadas);
    EXPECT_EQ(painel.textos["Edit4"], "3/3: 1/1/0");
  }
  for (const auto& c : Casos()) {
    SCOPED_TRACE(c.nome);
    // Each case opens the transaction, changes the month inside it, runs the phase on a new
    // Verificacao, and rolls back after reading the report, so the next case sees the clean month
    // again.
    tr.Inicia_Se_Inativa();
    // Run on tr, so the rollback below undoes it.
    for (const auto& s : c.sql) dm->Juv_Local_IBDatabase.Executa(s, tr);
    Verificacao v(*dm, painel, *carga);
    talmir::Grava_Relatorio(" ", r, true);
    const bool ok = v.Critica_Fase_04(r);
    auto l = Linhas(talmir::Estado().pasta + r);
    // A one-line bloco expects a pass, with that line present and no record block. A longer one
    // expects a failure, phase 4 marked as having errors, and the block found.
    if (c.bloco.size() == 1) {
      EXPECT_TRUE(Tem_Linha(l, c.bloco[0])) << testing::PrintToString(l);
      EXPECT_FALSE(Tem_Linha(l, "Tabela: *")) << testing::PrintToString(l);
      EXPECT_TRUE(ok);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(v.Fase_Com_Erro(4));
      EXPECT_TRUE(Tem_Bloco(l, c.bloco, c.fora)) << testing::PrintToString(l);
    }
    for (const auto& a : c.ausentes) EXPECT_FALSE(Tem_Linha(l, a)) << a << testing::PrintToString(l);
    tr.Rollback();
  }
}

TEST_F(Fase4, Consultas) {
  ASSERT_NO_FATAL_FAILURE(Carrega());
  Verificacao v(*dm, painel, *carga);
  // Issuing bodies: kind, state, and the kind's own digits.
  const struct { const char* codigo; bool ok; } orgaos[] = {
      {"M230440001", true},  {"M230440000", false}, {"M231234001", false},  // no such manager
      {"M99044000A", false}, {"E230000001", true},  {"E230000000", false}, {"E231000001", false},
      {"S230000001", true},  {"U230000010", true},  {"S230000000", false}, {"U990000001", false},
      {"X230440001", false}, {"", false},           {"S23000001", false},
  };
  for (const auto& o : orgaos) EXPECT_EQ(v.Orgao_Emissor_Valido(o.codigo), o.ok) << o.codigo;

  // Cartao_Paciente results as shown: 9 for a blank card on a procedure that asks for one; 0 when
  // the procedure does not ask, is unknown, or the card checks; 1 for a wrong check digit or a
  // letter.
  EXPECT_EQ(v.Cartao_Paciente("", "0211020017", "201512"), 9);  // BPA-I procedures ask for the card
  EXPECT_EQ(v.Cartao_Paciente("  ", "0301010016", "201512"), 0);  // BPA-C ones do not
  EXPECT_EQ(v.Cartao_Paciente("", "0399999999", "201512"), 0);
  EXPECT_EQ(v.Cartao_Paciente("700000000000013", "0211020017", "201512"), 0);
  EXPECT_EQ(v.Cartao_Paciente("700000000000014", "0211020017", "201512"), 1);
  EXPECT_EQ(v.Cartao_Paciente("7000000000000A3", "0211020017", "201512"), 1);

  // A twelve-digit range. The thirteen-digit numbers 2315000000050 and 2315000000000 count as
  // used, 2315000000100 does not, and the RAAS ranges hold no such number.
  Sql("insert into S_FXAPAC (FX_INI, FX_FIM) values ('231500000000', '231500000009')");
  EXPECT_TRUE(v.Numero_Usado(Verificacao::Faixa_Numero::APAC, "2315000000050"));
  EXPECT_TRUE(v.Numero_Usado(Verificacao::Faixa_Numero::APAC, "2315000000000"));
  EXPECT_FALSE(v.Numero_Usado(Verificacao::Faixa_Numero::APAC, "2315000000100"));
  EXPECT_FALSE(v.Numero_Usado(Verificacao::Faixa_Numero::RAAS, "2315000000050"));

  // A code that is not found returns a fixed text rather than an empty string.
  EXPECT_EQ(v.Descricao_CDN_Cache("54", "01"), "BRANCA");
  EXPECT_EQ(v.Descricao_CDN_Cache("30", "99"), "Não Encontrado na tabela S_CDN");

  // Starts true to show that the call sets it false. The same APAC under competence 201511 is not
  // found.
  bool diferente = true;
  EXPECT_TRUE(v.APAC_na_Producao("2400017", "201512", "201512", "2315000000012", diferente));
  EXPECT_FALSE(diferente);
  EXPECT_FALSE(v.APAC_na_Producao("2400017", "201512", "201511", "2315000000012", diferente));
  // Count of secondary procedures with value for the APAC: 1 for 2315000000012 and 0 for an
  // unknown number.
  EXPECT_EQ(v.Secundario_Com_Valor("2400017", "201512", "030402999", "2315000000012"), 1);
  EXPECT_EQ(v.Secundario_Com_Valor("2400017", "201512", "030402999", "2315000000099"), 0);

  // The ten-digit procedure 0304020010 is matched through the nine-digit S_PAHA row 030402001 with
  // code 1705, which the insert adds.
  EXPECT_FALSE(v.Habilitacao_1705("201512", "0304020010", "2400017"));
  Sql("insert into S_PAHA (PAHA_CMP, PAHA_PA, PAHA_GRP, PAHA_HA) values ('201512', '030402001', '0001', '1705')");
  EXPECT_TRUE(v.Habilitacao_1705("201512", "0304020010", "2400017"));
  EXPECT_EQ(v.Nome_Gestor_Cache("230440"), "FORTALEZA");
  // An unknown manager gets a fixed text.
  EXPECT_EQ(v.Nome_Gestor_Cache("231234"), "Gestor não identificado");
}

// A database error in the lookups with their own messages is shown with
// its number and the lookup counts as failed.
TEST_F(Fase4, ErroDoBancoNasConsultasComMensagem) {
  ASSERT_NO_FATAL_FAILURE(Carrega());
  // Dropping the table and two columns makes the queries of the three lookups fail.
  Sql("drop table S_PAHA");
  Sql("alter table S_PRD drop PRD_DTINI");
  Sql("alter table S_PRD drop PRD_CIDPRI");
  Verificacao v(*dm, painel, *carga);
  mensagens.itens.clear();
  EXPECT_FALSE(v.Habilitacao_1705("201512", "0304020010", "2400017"));
  EXPECT_FALSE(v.RAAS_na_Producao("2400017", "201512", "PSI", "700000000000013", "20151201"));
  bool diferente = true;
  EXPECT_FALSE(v.APAC_na_Producao("2400017", "201512", "201512", "2315000000012", diferente));
  // On the error, diferente is set false as well.
  EXPECT_FALSE(diferente);
  const auto m = mensagens.Textos();
  ASSERT_EQ(m.size(), 3u) << testing::PrintToString(m);
  // The messages are compared by prefix, using rfind at position 0, since the database's own text
  // follows.
  EXPECT_EQ(m[0].rfind("Erro:2043 - Erro ao verificar habilitação 1705 para o CNES: 2400017 e procedimento 0304020010", 0),
            0u)
      << m[0];
  EXPECT_EQ(m[1].rfind("Erro:2198 - Erro ao verificar se RAAS CNES:2400017,CNSPCN:700000000000013, DT_INI:20151201,  "
                       "existe na S_PRD ",
                       0),
            0u)
      << m[1];
  EXPECT_EQ(m[2].rfind("Erro:2128 - Erro ao verificar se a APAC 2315000000012 existe na S_PRD ", 0), 0u) << m[2];
}

// Every phase-4 fault of the generator at once: the lines each promises, and
// the first three phases still clean (the faults touch only their tables).
TEST_F(Fase4, FalhasDoGerador) {
  // Every generator fault of family fase4, at least 20 of them, is planted in one month.
  std::set<std::string> falhas;
  for (const auto& f : amostra::Falhas())
    if (f.familia == "fase4") falhas.insert(f.nome);
  ASSERT_GE(falhas.size(), 20u);
  ASSERT_NO_FATAL_FAILURE(Carrega(falhas));
  const std::string r = "F4.TXT";
  Verificacao v(*dm, painel, *carga);
  talmir::Grava_Relatorio(" ", r, true);
  EXPECT_TRUE(v.Critica_Fase_01(r));
  EXPECT_TRUE(v.Critica_Fase_02(r));
  EXPECT_TRUE(v.Critica_Fase_03(r));
  // Phase 4 fails, and each fault's block is searched for in the report below.
  EXPECT_FALSE(v.Critica_Fase_04(r));
  const auto l = Linhas(talmir::Estado().pasta + r);
  for (const auto& f : amostra::Falhas()) {
    if (!falhas.count(f.nome)) continue;
    SCOPED_TRACE(f.nome);
    // The expected block: any Tabela line, any description, then each quoted piece of f.relato in
    // order.
    std::vector<std::string> linhas = {"Tabela: *", "*"};
    const std::string& texto = f.relato;
    // Walks the double-quoted pieces. i is an opening quote and fim its closing one; i jumps to
    // fim, so the next search starts after the pair.
    for (std::size_t i = texto.find('"'); i != std::string::npos; i = texto.find('"', i + 1)) {
      const std::size_t fim = texto.find('"', i + 1);
      std::string x = texto.substr(i + 1, fim - i - 1);
      // Each <...> placeholder becomes *. For example, a piece "CEP (<cep>) invalido" becomes "CEP
      // (*) invalido".
      for (auto a = x.find('<'); a != std::string::npos; a = x.find('<')) x.replace(a, x.find('>', a) - a + 1, "*");
      linhas.push_back(x);
      i = fim;
    }
    // At least one quoted piece must have been found.
    ASSERT_GT(linhas.size(), 2u);
    EXPECT_TRUE(Tem_Bloco(l, linhas)) << testing::PrintToString(linhas);
  }
}

// Other sizes and seeds of the clean sample pass phase 4 too.
TEST_F(Fase4, AmostrasLimpasDeOutrosTamanhos) {
  // Each round regenerates the folder and builds a new driver, replacing carga.
  for (auto [registros, semente] : {std::pair{200LL, 1ULL}, std::pair{700LL, 1ULL}}) {
    SCOPED_TRACE(registros);
    fs::remove_all(juv);
    amostra::Opcoes o;
    o.registros = registros;
    o.semente = semente;  // the kit's salts are the first seed's
    amostra::Gera_Processado(juv, o);
    carga = std::make_unique<Carga_DBF_JUV>(*dm, painel);
    carga->DirectoryListBox1Click(juv);
    // ASSERT ends the round if the folder checks refuse the month.
    ASSERT_TRUE(carga->confirmar);
    mensagens.respostas = {true};
    ASSERT_EQ(carga->sb_carregaClick(), Resultado_Carga::Carregada) << testing::PrintToString(mensagens.Textos());
    Verificacao v(*dm, painel, *carga);
    talmir::Grava_Relatorio(" ", "L4.TXT", true);
    EXPECT_TRUE(v.Critica_Fase_04("L4.TXT"));
    auto l = Linhas(talmir::Estado().pasta + "L4.TXT");
    // The larger months also write no record block.
    EXPECT_FALSE(Tem_Linha(l, "Tabela: *")) << testing::PrintToString(l);
  }
}

}  // namespace
