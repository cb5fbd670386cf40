// talmir importar end to end: a folder of containers with its summary, named
// containers with the answer to an already imported manager, the exit codes,
// and a kill in the middle that leaves the consolidated tables as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio_importacao.h"
#include "configuracao.h"
#include "data_module.h"
#include "integridade.h"
#include "qxv.h"

namespace {

// Each test drives the talmir binary as a separate process against the fixture's base folder, and
// reads the results back through the fixture's own connection.
class Importar_Cli : public teste::Base_Importacao {
 protected:
  void SetUp() override {
    Base_Importacao::SetUp();
    // The containers go in a "remessas/" sub-folder of the base, with the trailing slash kept so
    // file names can be appended directly.
    dir = pasta->Texto() + "remessas/";
    std::filesystem::create_directories(dir);
  }
  // The fixture's connection is dropped before every run, so a test must call Reconecta before it
  // reads tables again. ambiente is placed in front of the command as shell environment
  // assignments, for example "TALMIR_MATAR_EM=recalculo_commit". Standard input comes from
  // /dev/null so the child never waits on a terminal.
  teste::Saida Talmir(const std::string& args, const std::string& ambiente = "") {
    dm->Desconecta_Banco();
    return teste::Executa(ambiente + " " + teste::Bin("talmir") + " --base " + pasta->Texto() + " " + args +
                          " </dev/null");
  }
  void Reconecta() {
    dm->Define_Banco(pasta->Texto(), "BDTALMIR.GDB");
    // ASSERT_TRUE inside this void helper returns only from the helper, not from the calling test.
    ASSERT_TRUE(dm->Conecta_Banco());
  }
  // The number of CNS_PRD rows whose PRD_GESTOR is g.
  long long Prd(const std::string& g) { return Conta_Gestor("CNS_PRD", "PRD_GESTOR", g); }
  std::string dir;
};

// Four containers: a (the default manager, which the checks read as 431490), b, c with a
// mismatched parcela, and a copy of a in competence 200905. The run imports two, fails one, lists
// the other competence apart, and exits 1 because of the failure.
TEST_F(Importar_Cli, PastaInteiraComResumo) {
  teste::Gestor_Remessa a, b, c;
  b.gestor = "431500";
  c.gestor = "431510";
  Cria_Remessa(dir, {a});
  Cria_Remessa(dir, {b});
  const std::string parcela = cfg::Atual().Valor(qxv::kParcela);
  // The configured parcela is one higher only while c is written, then it is restored, so c alone
  // disagrees with the setting the import uses.
  cfg::Atual().Define(qxv::kParcela, std::to_string(std::stoll(parcela) + 1));
  const std::string errada = Cria_Remessa(dir, {c});
  cfg::Atual().Define(qxv::kParcela, parcela);
  // cmp_remessa is moved to 200905 for one container and back to 200904. That container is named
  // in the "listadas" block and is not imported.
  cmp_remessa = "200905";
  const std::string outra = Cria_Remessa(dir, {a}, "200905");
  cmp_remessa = "200904";

  auto r = Talmir("importar --pasta " + dir);
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_NE(r.texto.find("Remessas importadas : 2"), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("Remessas com falha  : 1"), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("   " + errada + " - "), std::string::npos) << r.texto;
  // The count 1 must be followed at once by outra's name on the next indented line.
  EXPECT_NE(r.texto.find("listadas): 1\n   " + outra), std::string::npos) << r.texto;
  Reconecta();
  EXPECT_EQ(Prd("431490"), 3);
  EXPECT_EQ(Prd("431500"), 3);
  // Nothing from the failed container reaches CNS_PRD.
  EXPECT_EQ(Prd("431510"), 0);
  EXPECT_TRUE(talmir::Verifica_Chaves(3));

  // Only the failed one is left: once it is fixed, the folder imports cleanly.
  std::filesystem::remove(dir + errada);
  // The container is recreated with the restored parcela. With --manter, the two managers already
  // present are reported as kept, and the exit code is 0 since nothing fails.
  Cria_Remessa(dir, {c});
  r = Talmir("importar --pasta " + dir + " --manter");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Gestores mantidos    : 2 - (PM)431490,(PM)431500"), std::string::npos) << r.texto;
  Reconecta();
  EXPECT_EQ(Prd("431510"), 3);
  EXPECT_EQ(Prd("431490"), 3);
}

TEST_F(Importar_Cli, ArquivosNomeadosSubstituirEManter) {
  teste::Gestor_Remessa a;
  const std::string n1 = Cria_Remessa(dir, {a});
  a.producao = 5;
  // n2 holds the same manager with producao 5 and the 'O' argument.
  const std::string n2 = Cria_Remessa(dir, {a}, "200904", 'O');

  auto r = Talmir("importar " + dir + n1);
  EXPECT_EQ(r.codigo, 0) << r.texto;
  // --manter leaves the existing rows, so the count stays 3. --substituir then replaces them,
  // giving 5.
  r = Talmir("importar " + dir + n2 + " --manter");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  Reconecta();
  EXPECT_EQ(Prd("431490"), 3);
  r = Talmir("importar " + dir + n2 + " --substituir");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Gestores substituidos: 1 - (PM)431490"), std::string::npos) << r.texto;
  Reconecta();
  EXPECT_EQ(Prd("431490"), 5);
  EXPECT_TRUE(talmir::Verifica_Chaves(3));
}

// Usage errors exit with 2: no file, --pasta together with a file, and --substituir together with
// --manter. A missing file gives 1 with Erro:2047. So does the base folder, whose containers sit
// only in its sub-folder. TB_CNS stays empty throughout.
TEST_F(Importar_Cli, Uso) {
  const std::string n = Cria_Remessa(dir, {teste::Gestor_Remessa{}});
  EXPECT_EQ(Talmir("importar").codigo, 2);
  EXPECT_EQ(Talmir("importar --pasta " + dir + " " + dir + n).codigo, 2);
  EXPECT_EQ(Talmir("importar " + dir + n + " --substituir --manter").codigo, 2);
  auto r = Talmir("importar " + dir + "AM43999901N200904.QXV");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_NE(r.texto.find("Erro:2047"), std::string::npos) << r.texto;
  r = Talmir("importar --pasta " + pasta->Texto());
  EXPECT_EQ(r.codigo, 1) << r.texto;
  Reconecta();
  EXPECT_EQ(Conta("TB_CNS"), 0);
}

// Killed while replacing a manager, at each stage: the consolidated tables
// are exactly as before, and the next run succeeds.
class Morte : public Importar_Cli, public ::testing::WithParamInterface<const char*> {};

// n1 is imported and the consolidated tables are snapshotted. n2 then replaces a and adds b, while
// TALMIR_MATAR_EM kills the child at the stage given by the parameter. The snapshot must be
// unchanged, and a clean rerun must reach a=5 and b=3.
TEST_P(Morte, ConsolidadasIntactasEProximaExecucaoConclui) {
  teste::Gestor_Remessa a, b;
  const std::string n1 = Cria_Remessa(dir, {a});
  ASSERT_EQ(Talmir("importar " + dir + n1).codigo, 0);
  Reconecta();
  const auto antes = Retrato_Consolidado();
  a.producao = 5;
  b.gestor = "431500";
  const std::string n2 = Cria_Remessa(dir, {a, b}, "200904", 'O');

  auto r = Talmir("importar " + dir + n2 + " --substituir", std::string("TALMIR_MATAR_EM=") + GetParam());
  // Killed by its signal (the shell reports it as 128 + 9).
  EXPECT_TRUE(r.codigo == -1 || r.codigo == 137) << r.codigo << " " << r.texto;
  Reconecta();
  EXPECT_EQ(Retrato_Consolidado(), antes);

  r = Talmir("importar " + dir + n2 + " --substituir");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  Reconecta();
  EXPECT_EQ(Prd("431490"), 5);
  EXPECT_EQ(Prd("431500"), 3);
  EXPECT_TRUE(talmir::Verifica_Chaves(3));
}

// One test instance per kill point: during the table import, during the recalculation, and at its
// commit.
INSTANTIATE_TEST_SUITE_P(Pontos, Morte, ::testing::Values("importacao_tabela", "recalculo_tabela", "recalculo_commit"));

}  // namespace
