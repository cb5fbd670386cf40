// The load driver on a kit built from generated reference files and a
// generated processed month: the folder checks, the load in one
// transaction, the duplicate analysis and the states the control row keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "amostra.h"
#include "atualiza_banco.h"
#include "apoio_carga.h"
#include "banco_teste.h"
#include "carga_juv.h"
#include "estado.h"
#include "inicio.h"
#include "integridade.h"
#include "kit.h"
#include "ledbf32.h"
#include "texto.h"

namespace fs = std::filesystem;

namespace {

using talmir::Carga_DBF_JUV;
using talmir::Resultado_Carga;

// Fixture for the load driver. The folder juv, the panel, the message queue and the helpers Sql,
// Valor and Conta used below are not declared here; they come from Base_Com_Kit or its scope.
class Carga : public teste::Base_Com_Kit {
 protected:
  // Removes the whole folder before generating, so a file deleted or rewritten by an earlier step
  // of the same test cannot carry over into the new month. falhas names the generator faults to
  // plant, and registros is the record count, 60 unless given.
  void Mes(std::set<std::string> falhas = {}, long long registros = 60) {
    fs::remove_all(juv);
    amostra::Opcoes o;
    o.registros = registros;
    o.falhas = std::move(falhas);
    amostra::Gera_Processado(juv, o);
  }

  // Rewrites record 1 of a processed file with some fields changed, and
  // appends that many more copies of it.
  void Regrava(const std::string& arquivo, const std::map<std::string, std::string>& novos, int copias = 0) {
    // All records are read into name-to-value maps, and the file is closed before it is deleted,
    // because the same path is then written again from scratch.
    std::vector<std::map<std::string, std::string>> registros;
    // The field list comes from the sample generator, so the rewritten file has the generated
    // layout. A field of the file that is not in that list is lost.
    auto layout = amostra::Layout(arquivo);
    {
      talmir::TDBFArquivo t;
      talmir::Abre_DBF(t, juv + arquivo);
      // Records are numbered from 1 through qtd_registros.
      for (std::int64_t n = 1; n <= t.qtd_registros; ++n) {
        talmir::Le_Registro(t, n);
        std::map<std::string, std::string> r;
        for (const auto& c : layout) r[c.nome] = talmir::Valor_Campo(t, talmir::Indice_Campo(t, c.nome));
        registros.push_back(r);
      }
      talmir::Fecha_DBF(t);
    }
    // registros.at(0) throws std::out_of_range on a file with no records. A key that is absent
    // from the layout is still passed to Define.
    for (const auto& [k, v] : novos) registros.at(0)[k] = v;
    // Copies are taken after the change, so each appended record repeats the changed record 1.
    // With copias 1 the file ends with two identical rows, which the EMU case below needs.
    for (int i = 0; i < copias; ++i) registros.push_back(registros.at(0));
    fs::remove(talmir::Caminho_Sem_Caixa(juv + arquivo));
    amostra::Escritor_DBF w(juv + arquivo, layout);
    for (const auto& r : registros) {
      // Each record's fields are all set from its own map before Grava writes it.
      for (const auto& [k, v] : r) w.Define(k, v);
      w.Grava();
    }
    w.Fecha();
  }

  // Trimmed because the column is compared with one-character codes such as "0" and "9" in the
  // tests below.
  std::string Resultado() { return texto::Trim(Valor("select CTR_RESULT from S_CTR")); }

};

TEST_F(Carga, PastaDoMesPreencheAsCaixasEHabilitaConfirmar) {
  Mes();
  Carga_DBF_JUV c(*dm, painel);
  // The folder checks run on the path. They fill the boxes and the caixas map, set confirmar and
  // enable the buttons. On this clean month falhas stays empty.
  c.DirectoryListBox1Click(juv);
  EXPECT_TRUE(c.falhas.empty()) << testing::PrintToString(c.falhas);
  EXPECT_TRUE(c.confirmar);
  EXPECT_TRUE(painel.habilitado["sb_carrega"]);
  EXPECT_FALSE(painel.habilitado["SB_CONSOLIDA"]);
  // The values come from the generated month: competence 201512 and manager 230440.
  EXPECT_EQ(painel.textos["LE_CMP"], "201512");
  EXPECT_EQ(painel.textos["LE_GESTAO"], "230440");
  EXPECT_EQ(texto::Trim(painel.textos["LE_BDJUV"]), "201512A");
  EXPECT_EQ(painel.textos["Label10"],
            "Caso queira iniciar a verifica\xE7\xE3o, confirme os dados e clique no bot\xE3o \"Confirmar\"");
  EXPECT_TRUE(mensagens.itens.empty());

  // A state manager's code stands for the state.
  Regrava("S_SS.DBF", {{"SS_GESTAO", "419999"}});
  c.DirectoryListBox1Click(juv);
  // Worked example: SS_GESTAO 419999 is shown as 410000, its first two digits followed by zeros.
  EXPECT_EQ(c.caixas["LE_GESTAO"], "410000");
}

// Each check paints its box and says why; the last failure is on the status line.
TEST_F(Carga, PastasRecusadas) {
  // One refused folder: the generator faults, the field changes per file applied with Regrava, the
  // box that must turn red, and the expected text of the last failure.
  struct Caso {
    std::set<std::string> falhas;
    std::map<std::string, std::map<std::string, std::string>> muda;
    const char* caixa;
    std::string texto;
  };
  const Caso casos[] = {
      {{"outra_competencia"}, {}, "LE_CMP", "Compet\xEAncia do JUV (201511) diferente do TALMIR (201512)"},
      {{"processamento_aberto"}, {}, "LE_SIT", "Situa\xE7\xE3o do JUV deve ser F (Fechado), depois do cr\xE9" "dito"},
      {{}, {{"S_CTR.DBF", {{"CTR_VERSAO", "03.99"}}}}, "LE_JUV",
       "Cr\xE9" "dito no JUV calculado com vers\xE3o incorreta. Calcular com vers\xE3o 04.00 ou maior."},
      {{}, {{"S_SS.DBF", {{"SS_DPCNES", "01.99"}}}}, "LE_DePara",
       "Vers\xE3o do DePara (01.99) Incorreta. Executar: 02.00 ou maior."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.texto);
    Mes(caso.falhas);
    for (const auto& [arquivo, campos] : caso.muda) Regrava(arquivo, campos);
    // A fresh panel for each case, so a red box left by the previous case cannot satisfy this
    // case's color checks.
    painel = ui::Painel_Memoria();
    Carga_DBF_JUV c(*dm, painel);
    c.DirectoryListBox1Click(juv);
    EXPECT_FALSE(c.confirmar);
    EXPECT_FALSE(painel.habilitado["sb_carrega"]);
    // ASSERT rather than EXPECT, so back() is never read from an empty vector.
    ASSERT_FALSE(c.falhas.empty());
    EXPECT_EQ(c.falhas.back(), caso.texto);
    EXPECT_EQ(painel.cores[caso.caixa], Carga_DBF_JUV::kVermelho);
    EXPECT_EQ(painel.cores["Label10"], Carga_DBF_JUV::kVermelho);
    EXPECT_TRUE(mensagens.itens.empty());
  }

  // A folder without the programming table shows nothing and stays closed.
  Mes();
  // Only S_IPU.DBF is removed from an otherwise clean month. The check stops before filling any
  // box, so caixas stays empty and no message is shown.
  fs::remove(talmir::Caminho_Sem_Caixa(juv + "S_IPU.DBF"));
  Carga_DBF_JUV c(*dm, painel);
  c.DirectoryListBox1Click(juv);
  EXPECT_FALSE(c.confirmar);
  EXPECT_TRUE(c.caixas.empty());
  EXPECT_TRUE(mensagens.itens.empty());
}

TEST_F(Carga, VersaoDeTresCaracteresEncerraComTresMensagens) {
  Mes({"versao_3"});
  Carga_DBF_JUV c(*dm, painel);
  // This fault ends the program. The click throws ui::Fim_Programa after queuing three messages,
  // and the first and third of them are checked.
  EXPECT_THROW(c.DirectoryListBox1Click(juv), ui::Fim_Programa);
  ASSERT_EQ(mensagens.Textos().size(), 3u);
  EXPECT_EQ(mensagens.Textos()[0], "Arquivo S_CTR.DBF do JUV corrompido!");
  EXPECT_EQ(mensagens.Textos()[2], "Restaure o Backup do JUV. O TALMIR ser\xE1 Finalizado!");
}

// From July 2016 on the remittances come from JUV itself: every action closes.
TEST_F(Carga, JulhoDe2016FechaTodasAsAcoes) {
  // 201606 is the month before the cut. It shows that only 201607 sets julho_2016 and adds the one
  // message.
  for (const char* cmp : {"201607", "201606"}) {
    SCOPED_TRACE(cmp);
    Mes();
    Regrava("S_CTR.DBF", {{"CTR_MVM", cmp}});
    painel = ui::Painel_Memoria();
    // Messages are cleared in each round because their count is checked below.
    mensagens.itens.clear();
    Carga_DBF_JUV c(*dm, painel);
    c.DirectoryListBox1Click(juv);
    const bool julho = std::string(cmp) == "201607";
    EXPECT_EQ(c.julho_2016, julho);
    EXPECT_EQ(mensagens.itens.size(), julho ? 1u : 0u);
    if (julho) {
      // rfind with position 0 tests that the message starts with the given text.
      EXPECT_EQ(mensagens.Textos()[0].rfind("A partir da compet\xEAncia Julho de 2016", 0), 0u);
      for (const char* b : {"sb_carrega", "SB_RELATORIO", "SB_CONSOLIDA", "SB_REMESSA", "SB_IMPORTAR"})
        EXPECT_FALSE(painel.habilitado[b]) << b;
    }
  }
}

TEST_F(Carga, MesCarregadoComChavesQueConferemEIndicesAtivos) {
  Mes();
  // CTR_RESULT starts at '0', so the check below shows that the load replaced it with "9".
  Sql("update S_CTR set CTR_RESULT = '0'");
  Carga_DBF_JUV c(*dm, painel);
  c.DirectoryListBox1Click(juv);
  // Queues one yes answer, which the question asked by sb_carregaClick consumes.
  mensagens.respostas = {true};
  EXPECT_EQ(c.sb_carregaClick(), Resultado_Carga::Carregada) << testing::PrintToString(mensagens.Textos());
  EXPECT_EQ(Conta("S_PRD"), 60);
  EXPECT_GT(Conta("S_FXAPAC"), 0);
  EXPECT_EQ(Resultado(), "9");  // the earlier "verified" went with the tables it described
  // After the load, no index of the database is left inactive.
  EXPECT_EQ(Valor("select count(*) from RDB$INDICES where RDB$INDEX_INACTIVE = 1"), "0");
  EXPECT_FALSE(painel.habilitado["DirectoryListBox1"]);
  ui::Painel_Memoria p;
  talmir::Verificacao_Integridade v(p);
  // Tag 2 is set before the integrity check. The check passing shows that the keys written by the
  // load match the loaded rows.
  v.Tag = 2;
  EXPECT_TRUE(v.Verifica_Integridade()) << v.Tabela_Corrompida;
}

// A failing loader leaves nothing loaded and never an earlier manager's
// "verified"; another state's used APAC ranges come back with the rollback.
TEST_F(Carga, FalhaDesfazTudoMenosOResultado9) {
  // The total_zero fault makes the production loader fail with error 2072, the message checked
  // below.
  Mes({"total_zero"});
  Sql("update S_CTR set CTR_RESULT = '0'");
  // A range of another state, prefix 35, is stored before the load. The failed load's rollback
  // brings it back (count 1), while the successful load below leaves none of it.
  Sql("insert into S_FXAPAC (FX_INI, FX_FIM, check_sum) values ('350000000001', '350000000009', 'x')");
  Carga_DBF_JUV c(*dm, painel);
  c.DirectoryListBox1Click(juv);
  mensagens.respostas = {true};
  EXPECT_EQ(c.sb_carregaClick(), Resultado_Carga::Falhou);
  EXPECT_EQ(mensagens.Textos().back().rfind("Erro:2072 - ", 0), 0u) << mensagens.Textos().back();
  EXPECT_EQ(Conta("S_PRD"), 0);
  EXPECT_EQ(Conta("S_UPS"), 0);
  EXPECT_EQ(Resultado(), "9");
  EXPECT_EQ(Valor("select count(*) from S_FXAPAC where FX_INI starting with '35'"), "1");
  // The next load is unhindered by statements of the failed one.
  Mes();
  // The same driver object is reused after the month is regenerated, so its state from the failed
  // load must not block this load.
  c.DirectoryListBox1Click(juv);
  mensagens.respostas = {true};
  EXPECT_EQ(c.sb_carregaClick(), Resultado_Carga::Carregada) << testing::PrintToString(mensagens.Textos());
  EXPECT_EQ(Valor("select count(*) from S_FXAPAC where FX_INI starting with '35'"), "0");
}

TEST_F(Carga, DuplicadosParamAntesDaVerificacao) {
  Mes({"bpi_duplicado"});
  bool verificou = false;
  Carga_DBF_JUV c(*dm, painel);
  // Replaces the verification step with a lambda that only records that it ran, so the test can
  // see whether sb_carregaClick reached it.
  c.verificacao = [&](Carga_DBF_JUV&) { verificou = true; };
  c.DirectoryListBox1Click(juv);
  mensagens.respostas = {true};
  EXPECT_EQ(c.sb_carregaClick(), Resultado_Carga::Duplicada);
  EXPECT_FALSE(verificou);
  // The message counts duplicates per table. Here the one duplicate is in BPI.
  EXPECT_EQ(mensagens.Textos().back(),
            "1 registros Duplicados no JUV. Verifica\xE7\xE3o n\xE3o ser\xE1 realizada.\r\r"
            "        0 registros duplicados na Programa\xE7\xE3o\r"
            "        0 registros duplicados na Produ\xE7\xE3o\r"
            "        0 registros duplicados na APAC\r"
            "        1 registros duplicados no BPI\r"
            "        0 registros duplicados no EMU\r\r"
            "Volte o Back-up do JUV antes do cr\xE9" "dito e execute a consist\xEAncia");

  // Duplicated occupations of an earlier month alone are skipped: the verification runs.
  Mes();
  // Record 1 of EMU.DBF is moved to 201511 and one identical copy is appended, giving two equal
  // rows of an earlier month. The load still goes on to verification.
  Regrava("EMU.DBF", {{"EMU_CMP", "201511"}}, 1);
  mensagens.itens.clear();
  c.DirectoryListBox1Click(juv);
  mensagens.respostas = {true};
  EXPECT_EQ(c.sb_carregaClick(), Resultado_Carga::Verificada);
  EXPECT_TRUE(verificou);
}

// A base verified without errors and not consolidated is kept when the user says No.
TEST_F(Carga, BaseVerificadaNaoConsolidadaFicaComNao) {
  Mes();
  Carga_DBF_JUV c(*dm, painel);
  c.DirectoryListBox1Click(juv);
  mensagens.respostas = {true};
  ASSERT_EQ(c.sb_carregaClick(), Resultado_Carga::Carregada);
  // The transaction is started, if inactive, before the CONS tables are created and rows are
  // inserted in it.
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  dm->Cria_tabelas_banco("CONS");
  // A consolidation row for another manager does not count. Gestor_Nao_Consolidado still names
  // 230440 until a row with 230440 exists.
  Sql("insert into CNS_SS (SS_GESTAO) values ('431490')");
  // Marks the base as verified ('0') while 230440 stays out of CNS_SS; the next folder click
  // reports this state through consolidar.
  Sql("update S_CTR set CTR_RESULT = '0'");
  EXPECT_EQ(c.Gestor_Nao_Consolidado().substr(0, 9), "230440 - ");
  Sql("insert into CNS_SS (SS_GESTAO) values ('230440')");
  EXPECT_EQ(c.Gestor_Nao_Consolidado(), "");
  // Removed again, so the manager is unconsolidated when the folder is checked.
  Sql("delete from CNS_SS where SS_GESTAO = '230440'");

  c.DirectoryListBox1Click(juv);
  EXPECT_TRUE(c.consolidar);
  mensagens.itens.clear();
  // Two queued answers: yes to the first question, then No, which keeps the loaded base. The last
  // message is that question.
  mensagens.respostas = {true, false};
  EXPECT_EQ(c.sb_carregaClick(), Resultado_Carga::Consolidar);
  EXPECT_EQ(mensagens.itens.back().tipo, "pergunta");
  // With No, nothing is reloaded: CTR_RESULT stays '0' and the 60 production rows remain.
  EXPECT_EQ(Resultado(), "0");
  EXPECT_EQ(Conta("S_PRD"), 60);
  EXPECT_TRUE(painel.habilitado["SB_CONSOLIDA"]);
  EXPECT_EQ(painel.textos["Label10"], "Clicar no bot\xE3o CONSOLIDAR");
}

TEST(Competencia, Anterior) {
  // Counts months back across years. 201601 one month back is 201512, 201512 thirteen months back
  // is 201411, and zero months returns the competence itself.
  EXPECT_EQ(Carga_DBF_JUV::Competencia_Anterior("201601", 1), "201512");
  EXPECT_EQ(Carga_DBF_JUV::Competencia_Anterior("201605", 5), "201512");
  EXPECT_EQ(Carga_DBF_JUV::Competencia_Anterior("201512", 0), "201512");
  EXPECT_EQ(Carga_DBF_JUV::Competencia_Anterior("201512", 13), "201411");
}

}  // namespace
