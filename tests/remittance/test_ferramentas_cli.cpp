// The remittance tools end to end: talmir gestores, ler-remessa, descompactar
// and validar-remessa on real containers, with their reports and exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio_importacao.h"
#include "configuracao.h"
#include "container.h"
#include "data_module.h"
#include "importacao.h"
#include "integridade.h"
#include "texto.h"

namespace {

namespace fs = std::filesystem;

// Runs the talmir binary as a child process on the installation folder prepared by
// Base_Importacao, with containers in a remessas/ subfolder, and checks its printed text and exit
// codes. In the runs shown, 0 means done, 1 means a failed operation and 2 means arguments that
// were refused. Before each run Talmir undoes the test's transaction and disconnects, so Reconecta
// must come before the test reads the database again. Ferramentas_Exportada builds its own
// installation through the binary's kit, install, verify, consolidate and export commands, and
// then validates, changes and removes what the export wrote.
class Ferramentas_Cli : public teste::Base_Importacao {
 protected:
  void SetUp() override {
    Base_Importacao::SetUp();
    dir = pasta->Texto() + "remessas/";
    fs::create_directories(dir);
  }
  teste::Saida Talmir(const std::string& args) {
    // The child process must not meet the test's open transaction or connection, so both are
    // dropped first.
    dm->JUV_IBTransaction.Desfaz();
    dm->Desconecta_Banco();
    // Standard input is /dev/null, so any question the child asks reads end of input at once.
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta->Texto() + " " + args + " </dev/null");
  }
  void Reconecta() {
    dm->Define_Banco(pasta->Texto(), "BDTALMIR.GDB");
    ASSERT_TRUE(dm->Conecta_Banco());
  }
  // t is system text; the terminal shows UTF-8.
  static bool Contem(const teste::Saida& s, const std::string& t) {
    // Expected text is written in system text and converted to UTF-8 before the search.
    return s.texto.find(texto::Cp1252_Para_Utf8(t)) != std::string::npos;
  }
  static teste::Gestor_Remessa G(const std::string& g) {
    teste::Gestor_Remessa r;
    r.gestor = g;
    return r;
  }
  std::string dir;
  ui::Painel_Memoria painel;
};

TEST_F(Ferramentas_Cli, GestoresListaEExclui) {
  auto vazio = Talmir("gestores");
  EXPECT_EQ(vazio.codigo, 0) << vazio.texto;
  // With nothing consolidated the listing still exits 0 and prints error 2087.
  EXPECT_TRUE(Contem(vazio, "Erro:2087 - NENHUM GESTOR CONSOLIDADO")) << vazio.texto;
  Reconecta();

  const std::string nome = Cria_Remessa(dir, {G("431490"), G("430010"), G("431500")});
  talmir::Importacao_BDTALMIR imp(*dm, painel);
  ASSERT_EQ(imp.Importa(dir, {nome})[0].desfecho, talmir::Desfecho_Remessa::Importada);
  // The trigger makes any delete of 431490's CNS_PRD rows fail, for the removal runs below.
  Sql("create exception TESTE_BLOQUEIO 'exclusao bloqueada'");
  Sql("create trigger TESTE_BLOQUEIA for CNS_PRD before delete as begin "
      "if (old.PRD_GESTOR = '431490') then exception TESTE_BLOQUEIO; end");

  auto lista = Talmir("gestores");
  EXPECT_EQ(lista.codigo, 0) << lista.texto;
  // One item per line, ordered by code.
  EXPECT_TRUE(Contem(lista, "(PM) 430010 - SMS 430010\n(PM) 431490 - SMS 431490\n(PM) 431500 - SMS 431500\n"))
      << lista.texto;

  // A code that is not consolidated: nothing is removed.
  auto errado = Talmir("gestores --excluir 430010 999999");
  EXPECT_EQ(errado.codigo, 2) << errado.texto;
  EXPECT_TRUE(Contem(errado, "999999")) << errado.texto;
  EXPECT_EQ(Talmir("gestores 430010").codigo, 2);

  // 431490 is blocked and 430010 is removed. Exit 1 and the error list show the partial outcome,
  // leaving 431490 and 431500.
  auto falha = Talmir("gestores --excluir 431490 430010");
  EXPECT_EQ(falha.codigo, 1) << falha.texto;
  EXPECT_TRUE(Contem(falha, "Gestores não excluidos da base de dados: 431490")) << falha.texto;
  Reconecta();
  EXPECT_EQ(Valor("select list(CNS_GESTOR) from TB_CNS"), "431490,431500");
  // Without the trigger the rest can be removed, and the keys of what is left still check.
  Sql("drop trigger TESTE_BLOQUEIA");

  auto todos = Talmir("gestores --excluir 431490 431500");
  EXPECT_EQ(todos.codigo, 0) << todos.texto;
  EXPECT_TRUE(Contem(todos, "Exclusão concluida com sucesso")) << todos.texto;
  Reconecta();
  EXPECT_EQ(Conta("TB_CNS"), 0);
  EXPECT_EQ(Conta("CNS_PRD"), 0);
  EXPECT_TRUE(talmir::Verifica_Chaves(3));
}

TEST_F(Ferramentas_Cli, LerDescompactarEValidar) {
  const std::string boa = Cria_Remessa(dir, {G("431490")});
  const std::string antiga = Cria_Remessa(dir, {G("430010")}, "200809");

  auto ler = Talmir("ler-remessa " + dir + boa);
  EXPECT_EQ(ler.codigo, 0) << ler.texto;
  EXPECT_TRUE(Contem(ler, "Gestor: 431490 - PM\n        Competencia: 200904\n")) << ler.texto;
  // A missing container and a folder path each exit 1; no argument at all exits 2.
  EXPECT_EQ(Talmir("ler-remessa " + dir + "AM43150001N200904.QXV").codigo, 1);
  EXPECT_EQ(Talmir("ler-remessa " + dir).codigo, 1);
  EXPECT_EQ(Talmir("ler-remessa").codigo, 2);

  auto boas = Talmir("descompactar " + dir + boa + " " + dir + antiga);
  EXPECT_EQ(boas.codigo, 0) << boas.texto;
  EXPECT_TRUE(Contem(boas, "Remessas Descompactadas com Sucesso")) << boas.texto;
  EXPECT_TRUE(Contem(boas, "REL_TALMIR_UNZIP.TXT")) << boas.texto;
  EXPECT_TRUE(fs::exists(dir + boa.substr(0, 17) + ".GDB"));
  EXPECT_TRUE(fs::exists(dir + antiga.substr(0, 17) + ".GDB"));

  // --pasta validates every container in the folder, the 200809 one included.
  auto intactas = Talmir("validar-remessa --pasta " + dir);
  EXPECT_EQ(intactas.codigo, 0) << intactas.texto;
  EXPECT_TRUE(Contem(intactas, "Verificação concluida")) << intactas.texto;
  std::string rel = teste::Le_Arquivo(pasta->caminho() / talmir::kRelatorio_Validacao);
  EXPECT_NE(rel.find("Verificando Remessa: " + antiga), std::string::npos);

  // A container changed after packing, with isql-fb, is corrupt; one with a
  // wrong password is unreadable.
  const std::string base = "AM43150001N200904";
  Monta_Banco_Remessa(dir, base, {G("431500")});
  // The PRD_SEQ '02' row is changed after building and then packed normally, so only the key check
  // can catch it.
  auto r = teste::Executa("printf '%s\\n' \"update TB_PRD set PRD_QT_P = 99 where PRD_SEQ = '02';\" 'commit;' | "
                          "isql-fb -u sysdba -q " + dir + base + ".GDB");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  talmir::Empacota_Remessa(dir, base);
  // One corrupt container among good ones makes the run exit 1. The report names TB_PRD record 2
  // and still gives the good one's OK line.
  auto corrompida = Talmir("validar-remessa " + dir + base + ".QXV " + dir + boa);
  EXPECT_EQ(corrompida.codigo, 1) << corrompida.texto;
  rel = teste::Le_Arquivo(pasta->caminho() / talmir::kRelatorio_Validacao);
  EXPECT_NE(rel.find(")TB_PRD (registro: 2) corrompida\r\n"), std::string::npos) << rel;
  // The report is read as raw bytes in system text, so the accented letter appears in its
  // single-byte form.
  EXPECT_NE(rel.find("Erro:2016 - ERRO (Remessa Verificada quanto \xE0 INTEGRIDADE do banco de dados)"),
            std::string::npos);
  EXPECT_NE(rel.find("Resultado: OK (Remessa verificada quanto \xE0 INTEGRIDADE do banco de dados)"),
            std::string::npos);

  const std::string errada = "AM43151001N200904";
  Monta_Banco_Remessa(dir, errada, {G("431510")});
  // The container is zipped with the wrong password 123 and its loose database is removed.
  ASSERT_EQ(teste::Executa("cd " + dir + " && zip -q -j -P 123 " + errada + ".QXV " + errada + ".GDB").codigo, 0);
  fs::remove(dir + errada + ".GDB");
  // One unreadable container makes unpacking exit 1, with error 2088 and the summary line.
  auto falhou = Talmir("descompactar " + dir + errada + ".QXV " + dir + boa);
  EXPECT_EQ(falhou.codigo, 1) << falhou.texto;
  EXPECT_TRUE(Contem(falhou, "Erro:2088")) << falhou.texto;
  EXPECT_TRUE(Contem(falhou, "Problemas para descompactar algumas Remessas")) << falhou.texto;
  EXPECT_EQ(Talmir("validar-remessa " + dir + errada + ".QXV").codigo, 1);
}

// A container the export wrote from a generated month: intact, then changed
// with isql-fb after packing and packed again by Info-ZIP with the right
// password; then the manager is removed from the installation.
class Ferramentas_Exportada : public ::testing::Test {
 protected:
  teste::Saida Talmir(const std::string& args) {
    // This fixture has its own installation under "inst" in a temporary folder, apart from
    // Base_Importacao's.
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta.Texto() + "inst " + args + " </dev/null");
  }
  std::string Relatorio() { return teste::Le_Arquivo(pasta.caminho() / "inst" / talmir::kRelatorio_Validacao); }
  teste::Pasta_Temporaria pasta;
};

TEST_F(Ferramentas_Exportada, AlteradaDepoisDeEmpacotadaERemovida) {
  const std::string ref = pasta.Texto() + "ref", juv = pasta.Texto() + "juv";
  // Reference tables come from the sample generator with seed 5.
  auto r = teste::Executa(teste::Bin("gera_amostra") + " --referencias " + ref + " --semente 5");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  fs::create_directories(pasta.caminho() / "inst");
  fs::copy_file(teste::Caminho_Template(), pasta.caminho() / "inst" / "BDTALMIR.NEW");
  // A kit for 12/2015, letter A, with the given minimum versions, is built from those references
  // and then installed.
  r = Talmir("kit --pasta " + ref + " --competencia 12/2015 --letra A --min-talmir 03.25 --min-depara 02.00 "
             "--min-juv 04.00 --min-bdjuv 201512A");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = Talmir("instalar-kit " + ref + "/BDTALMIR201512A.ZIP");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = teste::Executa(teste::Bin("gera_amostra") + " --processado " + juv +
                     " --registros 200 --semente 5 --gestor 230440 --condicao PA");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  ASSERT_EQ((r = Talmir("verificar --pasta " + juv + " --sim")).codigo, 0) << r.texto;
  ASSERT_EQ((r = Talmir("consolidar --pasta " + juv + " --sim")).codigo, 0) << r.texto;
  // The month for manager 230440 is verified, consolidated and exported with letter N, giving the
  // container named below.
  ASSERT_EQ((r = Talmir("exportar --pasta " + juv + " --letra N")).codigo, 0) << r.texto;
  const std::string nome = "AM23044001N201512", qxv = juv + "/" + nome + ".QXV", gdb = juv + "/" + nome + ".GDB";
  ASSERT_TRUE(fs::exists(qxv));

  r = Talmir("validar-remessa " + qxv);
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(Relatorio().find("Resultado: OK (Remessa verificada"), std::string::npos);
  r = Talmir("ler-remessa " + qxv);
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Gestor: 230440 - PA"), std::string::npos) << r.texto;

  ASSERT_EQ((r = Talmir("descompactar " + qxv)).codigo, 0) << r.texto;
  ASSERT_TRUE(fs::exists(gdb));
  // The extracted database is changed, the original container is deleted, and the database is
  // zipped again with the right password.
  r = teste::Executa("printf '%s\\n' \"update TB_CNS set CNS_JUV = '09.99';\" 'commit;' | isql-fb -u sysdba -q " + gdb);
  ASSERT_EQ(r.codigo, 0) << r.texto;
  fs::remove(qxv);
  r = teste::Executa("cd " + juv + " && zip -q -j -P " + talmir::Senha_Remessa("230440", "201512") + " " + nome +
                     ".QXV " + nome + ".GDB");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  fs::remove(gdb);
  // The re-zipped container opens but fails its keys. The report names TB_CNS record 1 and shows
  // the changed JUV version.
  r = Talmir("validar-remessa --pasta " + juv);
  EXPECT_EQ(r.codigo, 1) << r.texto;
  const std::string rel = Relatorio();
  EXPECT_NE(rel.find(")TB_CNS (registro: 1) corrompida"), std::string::npos) << rel;
  EXPECT_NE(rel.find("        JUV        : 09.99"), std::string::npos) << rel;
  EXPECT_NE(rel.find("Erro:2016 - ERRO (Remessa Verificada"), std::string::npos) << rel;

  // After the removal, the integrity check of class CNS still exits 0, and the listing reports no
  // consolidated manager.
  r = Talmir("gestores --excluir 230440");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  r = Talmir("verificar-integridade --classe CNS");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  r = Talmir("gestores");
  EXPECT_NE(r.texto.find("Erro:2087 - NENHUM GESTOR CONSOLIDADO"), std::string::npos) << r.texto;
}

}  // namespace
