// A dBase file written by GDAL's ogr2ogr is read field for field.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "banco_teste.h"
#include "ledbf32.h"
#include "ui.h"

namespace {

// Runs a program from the PATH and waits for it. The child exits with 127 when exec fails, and a
// child killed by a signal gives -1.
int Executa(const std::vector<std::string>& argumentos) {
  std::vector<char*> argv;
  // The pointers point into argumentos, which outlives the child's start.
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

TEST(LeDBF_GDAL, ReadsWhatOgr2ogrWrote) {
  teste::Pasta_Temporaria pasta;
  ui::Sink_Gravador mensagens;
  ui::Sink_Escopo escopo(mensagens);
  const auto csv = pasta.caminho() / "entrada.csv";
  // UTF-8 in, Windows-1252 out: the accents must arrive as single bytes.
  std::ofstream(csv) << "NOME,QTD,VALOR,DATA\n"
                        "\"JO\xC3\x83O D'\xC3\x81VILA\",12,1234.5,2015-12-01\n"
                        "\"\xC3\x87\xE2\x82\xAC\",-3,0.25,\n";
  // The .csvt file gives the column types, which become C(20), N(5), N(10,2) and D(8) in the dBase
  // file.
  std::ofstream(pasta.caminho() / "entrada.csvt") << "\"String(20)\",\"Integer(5)\",\"Real(10.2)\",\"Date\"\n";
  const auto dbf = pasta.caminho() / "saida.dbf";
  // A failed version run (127 when the program is not found) skips the test instead of failing it.
  if (Executa({"ogr2ogr", "--version"}) != 0) GTEST_SKIP() << "ogr2ogr não instalado";
  // The CP1252 layer option is what turns the UTF-8 input into single bytes.
  ASSERT_EQ(Executa({"ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=CP1252", dbf.string(), csv.string()}), 0);

  talmir::TDBFArquivo t;
  talmir::Abre_DBF(t, dbf.string());
  ASSERT_EQ(t.qtd_registros, 2u);
  ASSERT_EQ(t.qtd_campos, 4);
  struct Campo { const char* nome; char tipo; int tamanho; int decimais; };
  const Campo campos[] = {{"NOME", 'C', 20, 0}, {"QTD", 'N', 5, 0}, {"VALOR", 'N', 10, 2}, {"DATA", 'D', 8, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.campos[i].nome, campos[i].nome);
    EXPECT_EQ(t.campos[i].tipo, campos[i].tipo);
    EXPECT_EQ(t.campos[i].tamanho, campos[i].tamanho);
    EXPECT_EQ(t.campos[i].decimais, campos[i].decimais);
  }
  const int nome = talmir::Indice_Campo(t, "nome"), qtd = talmir::Indice_Campo(t, "qtd");
  const int valor = talmir::Indice_Campo(t, "valor"), data = talmir::Indice_Campo(t, "data");
  talmir::Le_Registro(t, 1);
  EXPECT_EQ(talmir::Valor_Campo(t, nome), std::string("JO\xC3O D'\xC1VILA        "));
  EXPECT_EQ(talmir::Valor_Campo(t, qtd), "   12");
  // A Real(10.2) is right-aligned with two decimals: 1234.5 reads "   1234.50".
  EXPECT_EQ(talmir::Valor_Campo(t, valor), "   1234.50");
  EXPECT_EQ(talmir::Valor_Campo(t, data), "20151201");
  talmir::Le_Registro(t, 2);
  // Two single bytes, then 18 blanks up to the 20 of the field.
  EXPECT_EQ(talmir::Valor_Campo(t, nome), std::string("\xC7\x80") + std::string(18, ' '));
  EXPECT_EQ(talmir::Valor_Campo(t, qtd), "   -3");
  EXPECT_EQ(talmir::Valor_Campo(t, valor), "      0.25");
  // Only the length is checked: eight digits, whatever day the file was written.
  EXPECT_EQ(t.ultima_atualizacao.size(), 8u);
  talmir::Fecha_DBF(t);
  EXPECT_TRUE(mensagens.itens.empty());
}

}  // namespace
