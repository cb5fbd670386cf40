// The command line over a generated month: extraction, report, exit codes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "apoio_quirnola.h"

namespace {

namespace fs = std::filesystem;

// All tests in this suite share one generated month, built once and reached only through the
// quirnola binary.
class Linha_De_Comando : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pasta = new teste::Pasta_Temporaria;
    // 60 AIHs plus 400 ambulatory lines give the 460 work-table rows that the tests below expect.
    auto s = teste::Executa(teste::Bin("gera_amostra_quirnola") + " --pasta " + pasta->Texto() +
                            " --aihs 60 --linhas 400 --semente 3 2>&1");
    ASSERT_EQ(s.codigo, 0) << s.texto;
  }
  static void TearDownTestSuite() {
    delete pasta;
    pasta = nullptr;
  }
  static teste::Saida Quirnola(const std::string& args) {
    // stderr is merged into stdout, so s.texto holds the messages and the usage errors alike.
    return teste::Executa(teste::Bin("quirnola") + " --pasta " + pasta->Texto() + " " + args + " 2>&1");
  }
  static teste::Pasta_Temporaria* pasta;
};
teste::Pasta_Temporaria* Linha_De_Comando::pasta = nullptr;

TEST_F(Linha_De_Comando, ExtraiEGeraORelatorio) {
  auto s = Quirnola("--municipio 230440 --competencia 201906 --relatorio");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  // The report name is made from the municipality code, its name, the year and the month.
  const std::string arquivo = pasta->Texto() + "MUNICIPIO_230440_FORTALEZA_2019_06.TXT";
  EXPECT_NE(s.texto.find(arquivo + "\n"), std::string::npos) << s.texto;
  EXPECT_NE(s.texto.find("Relatorio gerado com sucesso."), std::string::npos);
  std::string rel = teste::Le_Arquivo(arquivo);
  EXPECT_EQ(rel.rfind("\r\n WIRQ/DWELO/GOVAN - 15.04.2021 V.01.10", 0), 0u);
  EXPECT_NE(rel.find("Municipio: 230440 FORTALEZA - Ano/Mes: 2019/06 - Media de 2015"), std::string::npos);
  // 60 + 400 = 460 rows, one for each AIH and one for each ambulatory line.
  EXPECT_EQ(teste::Le_Trabalho(pasta->Texto() + "quirnola.dbf").size(), 460u);
}

TEST_F(Linha_De_Comando, CodigosDeSaida) {
  struct Caso { const char* args; int codigo; const char* texto; };
  // Bad input data exits with 1; an unknown, missing or repeated argument exits with 2 and names
  // the argument.
  const Caso casos[] = {
      {"--municipio 23a440 --competencia 201906", 1, "Codigo do municipio Invalido ou Nao encontrado."},
      {"--municipio 230440 --competencia 202001", 1, "existe arquivos de Produ"},
      {"--municipio 230440 --competencia 201906 --estranha", 2, "--estranha"},
      {"--municipio 230440", 2, "--competencia"},
      {"--municipio 230440 --competencia 201906 --competencia 201906", 2, "repetida"},
  };
  for (const auto& c : casos) {
    auto s = Quirnola(c.args);
    EXPECT_EQ(s.codigo, c.codigo) << c.args << "\n" << s.texto;
    EXPECT_NE(s.texto.find(c.texto), std::string::npos) << s.texto;
  }
}

// Passed to posix_spawn so the child gets this process's environment.
extern "C" char** environ;

TEST_F(Linha_De_Comando, MortaNoMeioNaoDeixaRelatorioDeTabelaParcial) {
  // Killed at any point, the run leaves either its finished mark with the
  // whole table, or no mark, and then the report is refused.
  for (int ms : {0, 15, 40, 80, 150}) {
    // The delay is printed with any failure, because the outcome depends on how far the child got.
    SCOPED_TRACE(ms);
    std::vector<std::string> args = {teste::Bin("quirnola"), "--pasta", pasta->Texto(), "--municipio", "230440",
                                     "--competencia", "201906"};
    std::vector<char*> argv;
    // The strings in args must outlive the spawn, because argv holds pointers into them.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // The child's stderr goes to /dev/null so killed runs add nothing to the test output.
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&acoes);
    // 0 ms kills almost at once; longer delays may land while the table is being written.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(pid, SIGKILL);
    // Reaping the child first ensures nothing is still writing while the folder is inspected.
    waitpid(pid, nullptr, 0);

    quirnola::Execucao ex;
    // With a finished mark, its count must be the full 460 and equal the table's actual row count.
    if (quirnola::Le_Execucao(pasta->Texto(), ex)) {
      EXPECT_EQ(ex.registros, 460);
      EXPECT_EQ(static_cast<long long>(teste::Le_Trabalho(pasta->Texto() + "quirnola.dbf").size()), ex.registros);
    } else {
      ui::Sink_Gravador mensagens;
      ui::Sink_Escopo escopo(mensagens);
      ui::Painel_Memoria painel;
      quirnola::FrmPrincipal_Nucleo n(painel, pasta->Texto(), "pinecrest");
      n.Edit1 = "230440";
      n.ComboBox1 = "201906";
      // With no mark, the report must be refused, with one message that points to the extraction
      // button.
      EXPECT_EQ(n.Button3Click(false), "");
      ASSERT_EQ(mensagens.Textos().size(), 1u);
      EXPECT_NE(mensagens.Textos()[0].find("<<Gerar Valores>>"), std::string::npos);
    }
  }
}

}  // namespace
