// Phase 5 on a generated month loaded through the load driver: the payee of
// every credit and the FAEC local values, each rule on a month changed to
// break it (or to sit just beside it), the totals and the closing line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "amostra.h"
#include "apoio_carga.h"
#include "carga_juv.h"
#include "estado.h"
#include "rotinas.h"
#include "verificacao.h"

namespace fs = std::filesystem;

namespace {

using teste::Linhas;
using teste::Casa;

using talmir::Carga_DBF_JUV;
using talmir::Resultado_Carga;
using talmir::Verificacao;

// The block's lines in a row, followed by the record's closing "  ".
bool Tem_Bloco(const std::vector<std::string>& r, const std::vector<std::string>& bloco) {
  for (std::size_t i = 0; i + bloco.size() < r.size(); ++i) {
    bool ok = true;
    // Each block line is compared with Casa, and the && ok in the loop condition stops the
    // comparison at the first mismatch; the closing "  " line, by contrast, must match exactly.
    for (std::size_t k = 0; k < bloco.size() && ok; ++k) ok = Casa(r[i + k], bloco[k]);
    if (ok && r[i + bloco.size()] == "  ") return true;
  }
  return false;
}

// Counts the lines that Casa matches against l, so the same helper counts both exact lines and
// patterns with "*" such as "Tabela: *".
long long Quantas(const std::vector<std::string>& r, const std::string& l) {
  long long n = 0;
  for (const auto& x : r) n += Casa(x, l) ? 1 : 0;
  return n;
}

// Each test calls Carrega before Fase, because Fase dereferences carga; both use the dm, painel
// and mensagens of Base_Com_Kit.
class Fase5 : public teste::Base_Com_Kit {
 protected:
  void Carrega(std::set<std::string> falhas = {}) {
    // Clears the previous month's directory so files from an earlier generation cannot mix into
    // this load.
    fs::remove_all(juv);
    amostra::Opcoes o;
    o.registros = 60;
    o.falhas = std::move(falhas);
    amostra::Gera_Processado(juv, o);
    // A fresh load over the kit's data module and panel, replacing any earlier one.
    carga = std::make_unique<Carga_DBF_JUV>(*dm, painel);
    carga->DirectoryListBox1Click(juv);
    // Selecting the directory must leave confirmar set; on failure the message prints the load's
    // list of faults.
    ASSERT_TRUE(carga->confirmar) << testing::PrintToString(carga->falhas);
    // Queues one true answer for the message box the load may show; on failure the texts shown are
    // printed.
    mensagens.respostas = {true};
    // A fatal assertion here only returns from Carrega, which is why every caller wraps it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(carga->sb_carregaClick(), Resultado_Carga::Carregada) << testing::PrintToString(mensagens.Textos());
  }
  // Runs phase 5 alone into a fresh report; answers its lines.
  std::vector<std::string> Fase(bool* ok = nullptr, Verificacao** fora = nullptr) {
    const std::string r = "F5.TXT";
    // Starts the report afresh with a single " " line, which is why the phase header sits at index
    // 1 in the first test.
    talmir::Grava_Linha(" ", r, true);
    // The Verificacao is built over *carga and replaced on each call, so a pointer handed out
    // through fora is only good until the next Fase or TearDown.
    v = std::make_unique<Verificacao>(*dm, painel, *carga);
    const bool resultado = v->Critica_Fase_05(r);
    // Both outputs are optional: a null pointer simply skips that result.
    if (ok) *ok = resultado;
    if (fora) *fora = v.get();
    return Linhas(talmir::Estado().pasta + r);
  }
  // The run's statements belong to the data module: they go before it does.
  void TearDown() override {
    // v goes first because it was built over *carga.
    v.reset();
    carga.reset();
    Base_Com_Kit::TearDown();
  }
  std::unique_ptr<Carga_DBF_JUV> carga;
  std::unique_ptr<Verificacao> v;
};

// The maintainer of the first unit, as the sample writes it (root, branch, check digits).
const std::string kMantenedora = "20000000000100";
// Narrows an update to the credits paid to the first unit's maintainer, so only those records
// change.
const std::string kCrdMnt = " where CRD_CGCCPF = '" + kMantenedora + "'";
// Local values of the sample's FAEC procedure in a competence before 2015-09,
// with a national value and production in that competence.
std::vector<std::string> Faec(const std::string& cmp, const std::string& ctf = "04", const std::string& tipo = "2",
                              const std::string& sa = "5.25", bool producao = true) {
  // National unit value 12.5 in S_PA, and local VPA_TOTAL 20 plus VPA_SA sa in S_VPA; from 201208
  // the report shows 20 + 5.25 = 25.25, and before that only 20.
  std::vector<std::string> v = {
      "insert into S_PA (PA_CMP, PA_ID, PA_CTF, PA_TOTAL, PA_DC) values ('" + cmp + "', '030101020', '" + ctf +
          "', 12.5, 'X')",
      "insert into S_VPA (VPA_PA, VPA_CMP, VPA_TOTAL, VPA_SP, VPA_SA, VPA_MUN, VPA_TIPO) values ('030101020', '" +
          cmp + "', 20, 0, " + sa + ", '230440', '" + tipo + "')"};
  // Leaving production out drops the S_PRD row, which the "sem producao" case uses to sit just
  // beside the rule.
  if (producao)
    v.push_back("insert into S_PRD (PRD_UID, PRD_CMP, PRD_PA, PRD_FLH, PRD_SEQ) values ('2400017', '" + cmp +
                "', '0301010207', '999', '01')");
  return v;
}

// One change applied to the clean sample, with the block and the two error totals it should
// produce; the defaults are the zero-error totals, so cases that find nothing give only a name,
// SQL and {}.
struct Caso {
  const char* nome;
  std::vector<std::string> sql;
  std::vector<std::string> bloco;  // empty: the phase finds nothing
  std::string total_crd = "        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :0";
  std::string total_vpa = "        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) COM ERRO   :0";
};

const std::vector<Caso>& Casos() {
  // The first four cases break the payee rule, the next four the FAEC rule, and the rest sit just
  // beside it; the last keeps only elements 1 and 2 of Faec, the S_VPA and S_PRD inserts, so no
  // S_PA row exists.
  static const std::vector<Caso> v = {
      {"credito sem cadastro", {"update S_CRD set CRD_CGCCPF = '99999999000199'" + kCrdMnt},
       {"Tabela: S_CRD - Registro: 00000004", "Competencia: 201512 - CNPJ: 99999999000199",
        "Estabelecimento não Cadastrado"},
       "        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :1"},
      {"mantenedora sem unidade: outra filial nao vale", {"update S_MNT set MNT_CGCFI = '0002'"},
       {"Tabela: S_CRD - Registro: 00000004", "Competencia: 201512 - CNPJ: " + kMantenedora,
        "Estabelecimento não Cadastrado"},
       "        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :1"},
      {"mantenedora sem unidade: outro digito nao vale", {"update S_MNT set MNT_CGCDV = '01'"},
       {"Tabela: S_CRD - Registro: 00000004", "Competencia: 201512 - CNPJ: " + kMantenedora,
        "Estabelecimento não Cadastrado"},
       "        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :1"},
      {"sem mantenedoras as unidades ainda pagam pelo UPS_CGCCPF", {"delete from S_MNT"},
       {"Tabela: S_CRD - Registro: 00000004", "Competencia: 201512 - CNPJ: " + kMantenedora,
        "Estabelecimento não Cadastrado"},
       "        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :1"},
      {"FAEC alterado antes de 201509", Faec("201508"),
       {"Tabela: S_VPA - Registro: ", "Competencia: 201508 - Procedimento: 030101020 - Valor Unitario (VPA): 25.25",
        "Valor unitário (PA) 12.5 de Procedimento FAEC não pode ser alterado"},
       "        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :0",
       "        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) COM ERRO   :1"},
      {"classificacao 02 tambem", Faec("201508", "02"),
       {"Tabela: S_VPA - Registro: ", "Competencia: 201508 - Procedimento: 030101020 - Valor Unitario (VPA): 25.25",
        "Valor unitário (PA) 12.5 de Procedimento FAEC não pode ser alterado"},
       "        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :0",
       "        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) COM ERRO   :1"},
      {"antes de 201208 o valor local e so VPA_TOTAL", Faec("201207"),
       {"Tabela: S_VPA - Registro: ", "Competencia: 201207 - Procedimento: 030101020 - Valor Unitario (VPA): 20",
        "Valor unitário (PA) 12.5 de Procedimento FAEC não pode ser alterado"},
       "        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :0",
       "        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) COM ERRO   :1"},
      {"201208 ja soma VPA_SA", Faec("201208"),
       {"Tabela: S_VPA - Registro: ", "Competencia: 201208 - Procedimento: 030101020 - Valor Unitario (VPA): 25.25",
        "Valor unitário (PA) 12.5 de Procedimento FAEC não pode ser alterado"},
       "        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :0",
       "        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) COM ERRO   :1"},
      {"FAEC de 201509 nunca", Faec("201509"), {}},
      {"VPA_SA zero nunca", Faec("201508", "04", "2", "0"), {}},
      {"tipo 1 nunca", Faec("201508", "04", "1"), {}},
      {"sem producao na competencia nunca", Faec("201508", "04", "2", "5.25", false), {}},
      {"classificacao 06 nunca", Faec("201508", "06"), {}},
      {"procedimento ausente nunca", {Faec("201508")[1], Faec("201508")[2]}, {}},
  };
  return v;
}

TEST_F(Fase5, CadaRegraEscreveSeuBlocoEAAmostraLimpaNenhum) {
  ASSERT_NO_FATAL_FAILURE(Carrega());
  // The clean sample holds 4 credits and 3 local values, and every credit total of 4 below depends
  // on this.
  ASSERT_EQ(carga->qtd_crd, 4);
  ASSERT_EQ(carga->qtd_vpa, 3);
  {
    bool ok = false;
    auto l = Fase(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Quantas(l, "Tabela: *"), 0) << testing::PrintToString(l);
    // Twelve lines: index 0 is the " " that Fase writes, and index 11 is the trailing blank after
    // the closing line.
    ASSERT_EQ(l.size(), 12u);
    EXPECT_EQ(l[1], "FASE 5: VERIFICANDO REGISTROS DE CREDITO E TABELA LOCAL DE VALORES");
    EXPECT_EQ(l[2], " ");
    EXPECT_EQ(l[3], "        TOTAL REGISTROS CRÉDITO (CRD) VERIFICADOS:4");
    EXPECT_EQ(l[4], "        TOTAL REGISTROS CRÉDITO (CRD) COM ERRO   :0");
    EXPECT_EQ(l[7], "        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) VERIFICADOS:3");
    EXPECT_EQ(l[8], "        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) COM ERRO   :0");
    EXPECT_EQ(l[9], " ");
    EXPECT_TRUE(Casa(l[10], "*/*/* *:*:* - FIM DA VERIFICAÇÃO --------------------------------------------------"))
        << l[10];
    EXPECT_EQ(l[11], " ");
    EXPECT_EQ(painel.textos["Edit5"], "3/3/0");
  }
  // Each case runs inside this transaction and is rolled back at the end, so its changes never
  // carry into the next case.
  auto& tr = dm->JUV_IBTransaction;
  for (const auto& c : Casos()) {
    SCOPED_TRACE(c.nome);
    tr.Inicia_Se_Inativa();
    for (const auto& s : c.sql) dm->Juv_Local_IBDatabase.Executa(s, tr);
    bool ok = true;
    Verificacao* fase = nullptr;
    // ok starts true, so a failing case proves the phase itself reported false.
    auto l = Fase(&ok, &fase);
    if (c.bloco.empty()) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(Quantas(l, "Tabela: *"), 0) << testing::PrintToString(l);
    } else {
      EXPECT_FALSE(ok);
      // fase points at the Verificacao of this very run; the next Fase call replaces it.
      EXPECT_TRUE(fase->Fase_Com_Erro(5));
      EXPECT_TRUE(Tem_Bloco(l, c.bloco)) << testing::PrintToString(l);
      // Exactly one "Tabela:" line: each change breaks a single record.
      EXPECT_EQ(Quantas(l, "Tabela: *"), 1) << testing::PrintToString(l);
    }
    // The credit total counts the file's records, not the records in error.
    EXPECT_EQ(Quantas(l, "        TOTAL REGISTROS CRÉDITO (CRD) VERIFICADOS:4"), 1);
    // Cases without explicit totals expect the default lines with 0.
    EXPECT_EQ(Quantas(l, c.total_crd), 1) << testing::PrintToString(l);
    EXPECT_EQ(Quantas(l, c.total_vpa), 1) << testing::PrintToString(l);
    // Restores the clean sample before the next case.
    tr.Rollback();
  }
}

// No local values stored: totals of 0, gauge 5 full, and the closing line
// once, after both sections.
TEST_F(Fase5, SemValoresLocais) {
  ASSERT_NO_FATAL_FAILURE(Carrega());
  // Empties the table and sets the load's count to match, so both the count and the table say
  // there is nothing to check.
  Sql("delete from S_VPA");
  carga->qtd_vpa = 0;
  bool ok = false;
  auto l = Fase(&ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Quantas(l, "        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) VERIFICADOS:0"), 1);
  EXPECT_EQ(Quantas(l, "        TOTAL REGISTROS TABELA LOCAL DE VALORES (VPA) COM ERRO   :0"), 1);
  EXPECT_EQ(painel.progresso["Gauge5"], (std::pair<long long, long long>{1, 1}));
  // The closing line appears once and comes second to last, followed only by the trailing blank
  // line.
  EXPECT_EQ(Quantas(l, "* - FIM DA VERIFICAÇÃO -*"), 1);
  ASSERT_GE(l.size(), 2u);
  EXPECT_TRUE(Casa(l[l.size() - 2], "* - FIM DA VERIFICAÇÃO -*"));
}

// The generator's phase-5 faults: a payee that is nobody's, and a FAEC local
// value with a raised unit value, which a month from 2015-09 on accepts.
TEST_F(Fase5, FalhasDoGerador) {
  // Asks the generator for its two phase-5 faults by name.
  ASSERT_NO_FATAL_FAILURE(Carrega({"crd_cnpj", "vpa_faec"}));
  // Starts true, so the EXPECT_FALSE below shows that the phase itself reported the fault.
  bool ok = true;
  auto l = Fase(&ok);
  EXPECT_FALSE(ok);
  // Here the generator's bad payee is record 00000001, whereas the hand-made cases change record
  // 00000004.
  EXPECT_TRUE(Tem_Bloco(l, {"Tabela: S_CRD - Registro: 00000001", "Competencia: 201512 - CNPJ: 99999999000199",
                            "Estabelecimento não Cadastrado"}))
      << testing::PrintToString(l);
  // The raised FAEC value lies in an accepted month, so it produces no S_VPA block.
  EXPECT_EQ(Quantas(l, "Tabela: S_VPA*"), 0);
  // The row keeps type "2", the type the FAEC rule checks, so its silence comes from the month and
  // not from the type.
  EXPECT_EQ(Valor("select VPA_TIPO from S_VPA where VPA_PA = '030101020'"), "2");
}

}  // namespace
