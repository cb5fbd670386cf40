// The remittance import on real containers and a real local database: the
// copy and its keys, the answers to an already imported manager, every check
// that refuses a container, and the faults of the old import mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "apoio_importacao.h"
#include "chaves.h"
#include "cifra.h"
#include "configuracao.h"
#include "container.h"
#include "data_module.h"
#include "estado.h"
#include "importacao.h"
#include "integridade.h"
#include "qxv.h"
#include "recalculo.h"

namespace {

using talmir::Desfecho_Remessa;
using talmir::Resultado_Remessa;

// Import tests on the base fixture, which supplies the database dm, the temporary folder, the
// message sink and helpers such as Cria_Remessa, Conta and Valor; this adds the remittance folder
// and the helpers below.
class Importacao : public teste::Base_Importacao {
 protected:
  void SetUp() override {
    Base_Importacao::SetUp();
    dir = pasta->Texto() + "remessas/";
    std::filesystem::create_directories(dir);
  }
  // A new importer is built on each call, so importou, tudo_certo, resumo and mensagem_final
  // reflect that run only; imp keeps it for inspection afterwards.
  std::vector<Resultado_Remessa> Importa(const std::vector<std::string>& arquivos) {
    imp = std::make_unique<talmir::Importacao_BDTALMIR>(*dm, painel);
    return imp->Importa(dir, arquivos);
  }
  // The report file is written at the root of the temporary folder under kRelatorio_Importacao.
  std::string Relatorio() { return teste::Le_Arquivo(pasta->caminho() / talmir::kRelatorio_Importacao); }
  // Substring match, so a message prefix such as "Importação concluida" is enough to find it.
  bool Tem_Mensagem(const std::string& m) {
    for (const auto& t : mensagens.Textos())
      if (t.find(m) != std::string::npos) return true;
    return false;
  }
  // The consolidated keys, read back as a later verification does.
  bool Chaves_Consolidadas_Conferem() {
    // Desfaz is called on the main transaction before Verifica_Chaves(3) reads the keys back from
    // the consolidated tables.
    dm->JUV_IBTransaction.Desfaz();
    return talmir::Verifica_Chaves(3);
  }
  // Production rows of manager g in the consolidated CNS_PRD.
  long long Prd(const std::string& g) { return Conta_Gestor("CNS_PRD", "PRD_GESTOR", g); }
  // Opens a built remittance database to change it before packing.
  void Altera_Remessa(const std::string& base, const std::vector<std::string>& sqls) {
    // The unpacked remittance database is opened on the EXP connection, separate from the
    // consolidated one.
    dm->Abre_Banco_Remessa(dir, base + ".GDB");
    ASSERT_TRUE(dm->EXP_IBDatabase.Conectado());
    for (const auto& s : sqls) {
      dm->EXP_IBDatabase.Executa(s);
      // A commit after each statement, so a DDL change is committed before a later statement
      // relies on it, as TRAVA does with the constraint added just before it.
      dm->EXP_IBTransaction.Commit();
    }
    dm->Fecha_Banco_Remessa();
  }
  void Empacota(const std::string& base) {
    // The loose GDB is removed after packing, so the import can read the remittance only from the
    // container.
    talmir::Empacota_Remessa(dir, base);
    std::filesystem::remove(dir + base + ".GDB");
  }

  std::string dir;
  ui::Painel_Memoria painel;
  std::unique_ptr<talmir::Importacao_BDTALMIR> imp;
};

// One default manager: row counts per table, a few copied values, removal of the extracted
// database, the report lines and the consolidated keys.
TEST_F(Importacao, CopiaTodasAsTabelasEAsChavesConferem) {
  const std::string n = Cria_Remessa(dir, {teste::Gestor_Remessa{}});
  auto r = Importa({n});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Importada) << r[0].motivo;
  EXPECT_TRUE(imp->importou);
  EXPECT_TRUE(imp->tudo_certo);
  EXPECT_TRUE(Tem_Mensagem("Importação concluida"));

  // Committed: a new connection sees the rows.
  dm->Define_Banco(pasta->Texto(), "BDTALMIR.GDB");
  ASSERT_TRUE(dm->Conecta_Banco());
  // The default manager carries three production rows.
  EXPECT_EQ(Prd("431490"), 3);
  for (auto [tabela, n_linhas] : std::vector<std::pair<const char*, long long>>{
           {"TB_CNS", 1}, {"CNS_SS", 1}, {"CNS_IPU", 1}, {"CNS_UPS", 1}, {"CNS_EMU", 2}, {"CNS_VEPE", 1},
           {"CNS_TRMOTC", 1}, {"CNS_RAS", 1}, {"CNS_UPSPRF", 1}, {"CNS_EQUIPE", 1}, {"CNS_PRDREP", 1}})
    EXPECT_EQ(Conta(tabela), n_linhas) << tabela;
  EXPECT_EQ(Valor("select CNS_CHAVE from TB_CNS"), "1234567890");
  EXPECT_EQ(Valor("select IPU_VL_O from CNS_IPU"), "105.25");
  EXPECT_EQ(Valor("select GRUPO || ITEM from CNS_VEPE"), "01000001");
  // The first 17 characters of the container name are the base name, so this checks that the
  // extracted database is deleted after the import.
  EXPECT_FALSE(std::filesystem::exists(dir + n.substr(0, 17) + ".GDB"));

  const std::string rel = Relatorio();
  EXPECT_NE(rel.find("IMPORTACAO DE BASES MUNICIPAIS"), std::string::npos);
  EXPECT_NE(rel.find("Remessa: " + n), std::string::npos);
  EXPECT_NE(rel.find("   Producao Ambulatorial           : 3 registro(s)"), std::string::npos);
  // Two equal occupation rows differ in their keys (a key holds the row's
  // position): the distinct read keeps both, and the duplicate is only reported.
  EXPECT_NE(rel.find("   CBO por Estabelecimento         : 2 registro(s)"), std::string::npos);
  EXPECT_NE(rel.find("Erro:2006         1 registros duplicados no CBO"), std::string::npos);
  EXPECT_NE(rel.find("Remessas importadas : 1"), std::string::npos);
  EXPECT_TRUE(Chaves_Consolidadas_Conferem());
}

// Yes replaces the manager's consolidated rows; No keeps them, and then no
// row of the declined manager arrives from any table, the later ones included.
class Resposta : public Importacao, public ::testing::WithParamInterface<bool> {};

// The first import brings default manager a with 3 production rows. The second container carries a
// again with 5, plus new manager 431500 with 2, and the queued answer decides what happens to a.
TEST_P(Resposta, GestorJaImportado) {
  const bool substitui = GetParam();
  teste::Gestor_Remessa a;
  ASSERT_EQ(Importa({Cria_Remessa(dir, {a})})[0].desfecho, Desfecho_Remessa::Importada);

  teste::Gestor_Remessa a2 = a, b;
  a2.producao = 5;
  b.gestor = "431500";
  b.producao = 2;
  const std::string n = Cria_Remessa(dir, {a2, b}, "200904", 'O');
  // One queued answer, since only 431490 is already consolidated and raises the question.
  mensagens.respostas = {substitui};
  auto r = Importa({n});
  ASSERT_EQ(r[0].desfecho, Desfecho_Remessa::Importada) << r[0].motivo;
  // Replacing gives the new 5 rows; keeping leaves the old 3.
  EXPECT_EQ(Prd("431490"), substitui ? 5 : 3);
  EXPECT_EQ(Prd("431500"), 2);
  // Either way each table holds exactly one row of 431490: replacing removes the old rows before
  // copying, and keeping copies none of the new ones.
  for (auto [tabela, coluna] : std::vector<std::pair<const char*, const char*>>{
           {"TB_CNS", "CNS_GESTOR"}, {"CNS_TRMOTC", "GESTOR"}, {"CNS_UPSPRF", "PRF_GESTOR"},
           {"CNS_EQUIPE", "EQP_GESTOR"}, {"CNS_PRDREP", "PRD_GESTOR"}, {"CNS_VEPE", "GESTOR"}, {"CNS_RAS", "RA_GESTOR"}})
    EXPECT_EQ(Conta_Gestor(tabela, coluna, "431490"), 1) << tabela;
  if (substitui) {
    // The outcome lists the manager with its kind in brackets, "(PM)431490".
    EXPECT_EQ(r[0].substituidos, std::vector<std::string>{"(PM)431490"});
  } else {
    EXPECT_EQ(r[0].mantidos, std::vector<std::string>{"(PM)431490"});
  }
  EXPECT_TRUE(Chaves_Consolidadas_Conferem());
}

INSTANTIATE_TEST_SUITE_P(SimNao, Resposta, ::testing::Bool());

// A trigger makes every insert into CNS_EQUIPE fail, so the copy stops after earlier tables were
// written; the snapshot comparison shows none of it stays, including the removal of the old 431490
// rows that Yes allowed.
TEST_F(Importacao, FalhaEmQualquerTabelaDesfazARemessaInteiraEMantemOGestorSubstituido) {
  teste::Gestor_Remessa a;
  ASSERT_EQ(Importa({Cria_Remessa(dir, {a})})[0].desfecho, Desfecho_Remessa::Importada);
  // A late table refuses its rows.
  Sql("CREATE EXCEPTION TESTE_FALHA 'falha de teste'");
  Sql("CREATE TRIGGER TESTE_EQUIPE FOR CNS_EQUIPE BEFORE INSERT AS BEGIN EXCEPTION TESTE_FALHA; END");
  const auto antes = Retrato_Consolidado();

  teste::Gestor_Remessa a2 = a, b;
  a2.producao = 5;
  b.gestor = "431500";
  const std::string n = Cria_Remessa(dir, {a2, b}, "200904", 'O');
  // With Yes the old 431490 rows are removed before the failure; Prd still at 3 shows that removal
  // was undone too.
  mensagens.respostas = {true};
  auto r = Importa({n});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Falhou);
  EXPECT_FALSE(imp->importou);
  EXPECT_EQ(Retrato_Consolidado(), antes);
  EXPECT_EQ(Prd("431490"), 3);
  EXPECT_EQ(Prd("431500"), 0);
  EXPECT_TRUE(Tem_Mensagem("Erro:2090 - Problemas para importar Banco de Dados " + n));
  EXPECT_TRUE(Tem_Mensagem("Erro:2091 - Problemas para importar algumas Remessas"));
  const std::string rel = Relatorio();
  // The report names both the failing table (2093) and the container (2011), while the screen
  // shows 2090 and the summary 2091.
  EXPECT_NE(rel.find("Erro:2093 - Erro ao importar tabela de EQUIPE"), std::string::npos);
  EXPECT_NE(rel.find("Erro:2011 - Problemas para importar Banco de Dados " + n), std::string::npos);
  EXPECT_TRUE(Chaves_Consolidadas_Conferem());
}

// Exclui_Gestor_Remessa deletes a manager's rows inside the remittance database itself; tables
// dropped from an older remittance are skipped instead of making it fail.
TEST_F(Importacao, ExcluiGestorRemessaCobreTodasAsTabelasEPulaAsAusentes) {
  teste::Gestor_Remessa a, b;
  b.gestor = "431500";
  const std::string base = Nome_Remessa("431490", "200904").substr(0, 17);
  Monta_Banco_Remessa(dir, base, {a, b});
  // An older remittance: no VEPE, no RAAS.
  Altera_Remessa(base, {"DROP TABLE TB_VEPE", "DROP TABLE TB_RAS"});
  // Opened directly rather than through an import, so the importer works on a database already
  // connected on EXP.
  dm->Abre_Banco_Remessa(dir, base + ".GDB");
  talmir::Importacao_BDTALMIR i(*dm, painel);
  ASSERT_TRUE(i.Exclui_Gestor_Remessa("431490"));
  const std::pair<const char*, const char*> tabelas[] = {
      {"TB_PRD", "PRD_GESTOR"}, {"TB_IPU", "IPU_GESTOR"},     {"TB_UPS", "UPS_GESTOR"},     {"TB_SS", "SS_GESTAO"},
      {"TB_CBO", "CBO_GESTOR"}, {"TB_CNS", "CNS_GESTOR"},     {"TB_TRMOTC", "GESTOR"},      {"TB_UPSPRF", "PRF_GESTOR"},
      {"TB_EQUIPE", "EQP_GESTOR"}, {"TB_PRDREP", "PRD_GESTOR"}};
  for (auto [tabela, coluna] : tabelas) {
    // In every table 431490 must have no rows left, while 431500 still has some.
    for (auto [g, esperado] : {std::pair{"431490", false}, std::pair{"431500", true}}) {
      fb::Consulta q(dm->EXP_IBDatabase, dm->EXP_IBTransaction,
                     std::string("select count(*) from ") + tabela + " where " + coluna + " = '" + g + "'");
      q.Abre();
      EXPECT_EQ(q[0].Inteiro() > 0, esperado) << tabela << " " << g;
      q.Fecha();
    }
  }
  dm->Fecha_Banco_Remessa();
}

// Declining 431490 means deleting its rows from the remittance before copying; the reference from
// TRAVA makes that delete fail, and the container then fails without touching the consolidated
// data.
TEST_F(Importacao, FalhaAoExcluirGestorDaRemessaNaoImportaNada) {
  ASSERT_EQ(Importa({Cria_Remessa(dir, {teste::Gestor_Remessa{}})})[0].desfecho, Desfecho_Remessa::Importada);
  const auto antes = Retrato_Consolidado();
  teste::Gestor_Remessa a, b;
  b.gestor = "431500";
  const std::string n = Nome_Remessa("431490", "200904", 'O'), base = n.substr(0, 17);
  Monta_Banco_Remessa(dir, base, {a, b});
  // A row elsewhere that refers to the declined manager blocks its removal.
  Altera_Remessa(base, {"ALTER TABLE TB_SS ADD CONSTRAINT UQ_TESTE UNIQUE (SS_GESTAO)",
                        "CREATE TABLE TRAVA (G CHAR(6) REFERENCES TB_SS (SS_GESTAO))",
                        "INSERT INTO TRAVA VALUES ('431490')"});
  Empacota(base);
  // No for the manager already consolidated, which forces its deletion from the remittance.
  mensagens.respostas = {false};
  auto r = Importa({n});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Falhou);
  EXPECT_NE(r[0].motivo.find("da base a ser IMPORTADA"), std::string::npos) << r[0].motivo;
  EXPECT_TRUE(Tem_Mensagem("Erro:2090 - Problemas para importar Banco de Dados " + n));
  EXPECT_EQ(Retrato_Consolidado(), antes);
  // 431500, which was never declined, is not copied either.
  EXPECT_EQ(Prd("431500"), 0);
}

// Two ways to copy nothing: every manager declined gives Mantida with tudo_certo still true, while
// a container with no control row gives Recusada with errors 2092 and 2012.
TEST_F(Importacao, NadaCopiadoNadaConfirmado) {
  ASSERT_EQ(Importa({Cria_Remessa(dir, {teste::Gestor_Remessa{}})})[0].desfecho, Desfecho_Remessa::Importada);
  const auto antes = Retrato_Consolidado();
  // Every manager declined.
  const std::string mantida = Cria_Remessa(dir, {teste::Gestor_Remessa{}}, "200904", 'O');
  mensagens.respostas = {false};
  auto r = Importa({mantida});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Mantida);
  EXPECT_FALSE(imp->importou);
  EXPECT_TRUE(imp->tudo_certo);
  EXPECT_EQ(Retrato_Consolidado(), antes);

  // No control row at all.
  const std::string vazia = Cria_Remessa(dir, {}, "200904", 'P');
  r = Importa({vazia});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Recusada);
  EXPECT_FALSE(imp->importou);
  EXPECT_TRUE(Tem_Mensagem("Erro:2092 - BD: " + vazia + " vazio. Nada a importar."));
  EXPECT_NE(Relatorio().find("Erro:2012 - REMESSA VAZIA - NADA A IMPORTAR"), std::string::npos);
  // Unlike a declined remittance, an empty container counts as a problem in the closing message.
  EXPECT_EQ(imp->mensagem_final.substr(0, 10), "Erro:2091 ");
  EXPECT_EQ(Retrato_Consolidado(), antes);
}

// A file with a container's name but no zip inside fails, the next one still imports, and the run
// ends with importou true and tudo_certo false.
TEST_F(Importacao, MensagemFinalAcusaQualquerRemessaQueFalhou) {
  // The first container cannot be read, the last one imports.
  const std::string ruim = Nome_Remessa("431500", "200904");
  { std::ofstream(dir + ruim) << "isto nao e um arquivo zip"; }
  const std::string boa = Cria_Remessa(dir, {teste::Gestor_Remessa{}}, "200904", 'O');
  auto r = Importa({ruim, boa});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Falhou);
  EXPECT_EQ(r[1].desfecho, Desfecho_Remessa::Importada);
  EXPECT_TRUE(imp->importou);
  EXPECT_FALSE(imp->tudo_certo);
  EXPECT_EQ(imp->mensagem_final,
            "Erro:2091 - Problemas para importar algumas Remessas. Verifique LOG (arquivo REL_TALMIR_IMP.TXT)");
  EXPECT_EQ(Prd("431490"), 3);
}

// Lista_Remessas returns only the container of 200904; importing the 200905 one directly anyway
// gives error 2010, and nothing is copied.
TEST_F(Importacao, OutraCompetenciaNaoEListadaERecusada) {
  const std::string deste = Cria_Remessa(dir, {teste::Gestor_Remessa{}});
  // Set before building the second container, which is the one meant for 200905.
  cmp_remessa = "200905";
  const std::string outra = Cria_Remessa(dir, {teste::Gestor_Remessa{}}, "200905");
  EXPECT_EQ(talmir::Importacao_BDTALMIR::Lista_Remessas(dir, "200904"), std::vector<std::string>{deste});
  auto r = Importa({outra});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Recusada);
  EXPECT_NE(Relatorio().find("Erro:2010 - Competência do arquivo: " + outra + " diferente do Banco de dados"),
            std::string::npos);
  EXPECT_EQ(Conta("TB_CNS"), 0);
}

// a has JUV 01.00, b DePara 00.50 and c JUV 02.00; the report groups codes per system,
// comma-separated in container order, and writes no BDJUV line because no manager fails that
// check.
TEST_F(Importacao, VersoesAbaixoDasMinimasRecusam) {
  teste::Gestor_Remessa a, b, c;
  a.juv = "01.00";
  b.gestor = "431500";
  b.depara = "00.50";
  c.gestor = "431510";
  c.juv = "02.00";
  const std::string n = Cria_Remessa(dir, {a, b, c});
  auto r = Importa({n});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Recusada);
  const std::string rel = Relatorio();
  // The "\r\n" in the expected text also checks the report's line ending.
  EXPECT_NE(rel.find("Erro:2094 - Gestores com Versão incorreta do DePara: 431500\r\n"), std::string::npos) << rel;
  EXPECT_EQ(rel.find("Erro:2095"), std::string::npos);
  EXPECT_NE(rel.find("Erro:2096 - Gestores com Versão incorreta do JUV: 431490,431510\r\n"), std::string::npos);
  EXPECT_NE(rel.find("Erro:2007 - A remessa " + n + " contem Gestor que processou JUV com versões incorretas"),
            std::string::npos);
  EXPECT_EQ(Conta("TB_CNS"), 0);
}

// With the version columns dropped, every manager fails all three checks, so each line lists both
// codes.
TEST_F(Importacao, RemessaAntigaSemColunasDeVersaoRecusaTodosOsGestores) {
  teste::Gestor_Remessa a, b;
  b.gestor = "431500";
  const std::string n = Nome_Remessa("431490", "200904"), base = n.substr(0, 17);
  Monta_Banco_Remessa(dir, base, {a, b});
  Altera_Remessa(base, {"ALTER TABLE TB_CNS DROP CNS_DEPARA, DROP CNS_BDJUV, DROP CNS_JUV"});
  Empacota(base);
  auto r = Importa({n});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Recusada);
  const std::string rel = Relatorio();
  for (const char* linha : {"Erro:2094 - Gestores com Versão incorreta do DePara: 431490,431500",
                            "Erro:2095 - Gestores com Versão incorreta do BDJUV: 431490,431500",
                            "Erro:2096 - Gestores com Versão incorreta do JUV: 431490,431500"})
    EXPECT_NE(rel.find(linha), std::string::npos) << linha;
}

// Doubling TB_IPU gives the single IPU row of the manager one duplicate, reported as 2001 in the
// container check and as 2008 for the remittance.
TEST_F(Importacao, RegistrosDuplicadosRecusam) {
  const std::string n = Nome_Remessa("431490", "200904"), base = n.substr(0, 17);
  Monta_Banco_Remessa(dir, base, {teste::Gestor_Remessa{}});
  Altera_Remessa(base, {"INSERT INTO TB_IPU SELECT * FROM TB_IPU"});
  Empacota(base);
  auto r = Importa({n});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Recusada);
  const std::string rel = Relatorio();
  EXPECT_NE(rel.find("Erro:2001 1 registros Duplicados no QXV."), std::string::npos) << rel;
  EXPECT_NE(rel.find("Erro:2008 - A remessa " + n + " contem 1 registros DUPLICADOS"), std::string::npos);
  EXPECT_EQ(Conta("TB_CNS"), 0);
}

// A production quantity is changed after the keys were computed, so the key check refuses the
// container before any copy; r[0].chaves marks that reason.
TEST_F(Importacao, ChavesAdulteradasNaoImportam) {
  const std::string n = Nome_Remessa("431490", "200904"), base = n.substr(0, 17);
  Monta_Banco_Remessa(dir, base, {teste::Gestor_Remessa{}});
  Altera_Remessa(base, {"UPDATE TB_PRD SET PRD_QT_P = PRD_QT_P + 100 WHERE PRD_SEQ = '02'"});
  Empacota(base);
  auto r = Importa({n});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Recusada);
  EXPECT_TRUE(r[0].chaves);
  EXPECT_FALSE(imp->importou);
  // Reported by the verification itself: the window's closing message stays the plain one.
  EXPECT_EQ(imp->mensagem_final, "Importação concluida");
  EXPECT_FALSE(imp->tudo_certo);
  EXPECT_EQ(Conta("TB_CNS"), 0);
}

// CNS_PRD is rebuilt in an older layout holding a row of another manager, with a key made by
// Compoe_Chave and Cifra_Texto, so the consolidated keys still check before the import.
TEST_F(Importacao, ConsolidadaAntigaDeProducaoRecebeARemessaSemPerderLinhas) {
  // CNS_PRD as an older installation left it: a 4-character PRD_RUB, no
  // PRD_VL_P or PRD_CPX, and a row of its own.
  Sql("DROP TABLE CNS_PRD");
  Sql("CREATE TABLE CNS_PRD (PRD_GESTOR CHAR(6), PRD_CONDIC CHAR(2), PRD_UID VARCHAR(7), PRD_CMP VARCHAR(6), "
      "PRD_RUB VARCHAR(4), check_sum VARCHAR(200))");
  Sql("INSERT INTO CNS_PRD (PRD_GESTOR, PRD_CONDIC, PRD_UID, PRD_CMP, PRD_RUB, check_sum) VALUES "
      "('431999', 'PM', '1112223', '200904', '0101', '" + talmir::Cifra_Texto(talmir::Compoe_Chave(1, {"X"})) + "')");
  auto r = Importa({Cria_Remessa(dir, {teste::Gestor_Remessa{}})});
  ASSERT_EQ(r[0].desfecho, Desfecho_Remessa::Importada) << r[0].motivo;
  EXPECT_EQ(Prd("431999"), 1);
  EXPECT_EQ(Prd("431490"), 3);
  // The foreign row keeps its 4-character value after the remittance rows are added.
  EXPECT_EQ(Valor("select PRD_RUB from CNS_PRD where PRD_GESTOR = '431999'"), "0101");
  EXPECT_TRUE(Chaves_Consolidadas_Conferem());
}

// After the run the consolidated tables are re-keyed through the key window,
// unless the last container is the state manager "350000": then only TB_CNS.
TEST_F(Importacao, RechaveamentoFinalSegueOUltimoGestor) {
  teste::Gestor_Remessa estado;
  estado.gestor = "350000";
  const std::string ne = Cria_Remessa(dir, {estado});
  const std::string nm = Cria_Remessa(dir, {teste::Gestor_Remessa{}});
  teste::Gestor_Remessa outro;
  outro.gestor = "431500";
  const std::string no = Cria_Remessa(dir, {outro});
  // Confirms that the container carries code 350000, the case tested below.
  EXPECT_EQ(ne.substr(0, 8), "AE350000");
  std::vector<int> janelas;
  talmir::Define_Janela_Calculo([&](int tag) {
    janelas.push_back(tag);
    ui::Painel_Memoria p;
    talmir::Calculo_Chaves c(p);
    c.Tag = tag;
    return c.Executa();
  });
  // The state manager comes last here, so no re-keying window is expected.
  auto r = Importa({nm, ne});
  EXPECT_EQ(r[1].desfecho, Desfecho_Remessa::Importada) << r[1].motivo;
  EXPECT_TRUE(janelas.empty());
  EXPECT_EQ(Prd("350000"), 3);
  r = Importa({no});
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Importada) << r[0].motivo;
  // A single window with tag 1 after a run ending with an ordinary manager.
  EXPECT_EQ(janelas, std::vector<int>{1});
  // Reset so later tests see the default key window again.
  talmir::Define_Janela_Calculo(nullptr);
}

// Three containers of 200904, the third packed with a different password setting, plus one of
// 200905 that must not be listed.
TEST_F(Importacao, PastaInteiraComSenhaErradaEResumo) {
  teste::Gestor_Remessa a, b, c;
  b.gestor = "431500";
  c.gestor = "431510";
  const std::string na = Cria_Remessa(dir, {a});
  const std::string nb = Cria_Remessa(dir, {b});
  // Packed by an installation with another password setting.
  const std::string parcela = cfg::Atual().Valor(qxv::kParcela);
  // kParcela is raised by one only while nc is packed and restored at once, so only nc has the
  // wrong password.
  cfg::Atual().Define(qxv::kParcela, std::to_string(std::stoll(parcela) + 1));
  const std::string nc = Cria_Remessa(dir, {c});
  cfg::Atual().Define(qxv::kParcela, parcela);
  cmp_remessa = "200905";
  Cria_Remessa(dir, {a}, "200905");

  const auto lista = talmir::Importacao_BDTALMIR::Lista_Remessas(dir, "200904");
  // The list comes out in ascending code order, which here is also creation order.
  ASSERT_EQ(lista, (std::vector<std::string>{na, nb, nc}));
  auto r = Importa(lista);
  EXPECT_EQ(r[0].desfecho, Desfecho_Remessa::Importada);
  EXPECT_EQ(r[1].desfecho, Desfecho_Remessa::Importada);
  // The wrong password fails only nc; the two containers before it stay imported.
  EXPECT_EQ(r[2].desfecho, Desfecho_Remessa::Falhou);
  EXPECT_TRUE(Tem_Mensagem("Erro:2088 - Não consegui abrir o QXV. Senha inválida."));
  EXPECT_EQ(Prd("431490"), 3);
  EXPECT_EQ(Prd("431500"), 3);
  EXPECT_EQ(Prd("431510"), 0);
  // resumo holds the summary lines that are also written at the end of the report.
  const auto& s = imp->resumo;
  auto tem = [&](const std::string& l) { return std::find(s.begin(), s.end(), l) != s.end(); };
  EXPECT_TRUE(tem("Remessas importadas : 2"));
  EXPECT_TRUE(tem("Remessas com falha  : 1"));
  EXPECT_TRUE(tem("Remessas recusadas  : 0"));
  EXPECT_NE(Relatorio().find("Remessas importadas : 2"), std::string::npos);
  EXPECT_TRUE(Chaves_Consolidadas_Conferem());
}

}  // namespace
