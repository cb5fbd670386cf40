// The report generator over small work tables: number pictures, report names,
// and whole reports compared byte for byte with files laid out by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "amostra_quirnola.h"
#include "apoio_trabalho.h"
#include "banco_teste.h"
#include "melvor.h"

namespace {

namespace fs = std::filesystem;

TEST(Melvor, Quadros) {
  // Width follows from the picture. For example, 9 integer digits with 2 decimals give 9 digits, 2
  // dots, a comma and 2 decimals, 14 characters in all. A value needing a tenth integer digit
  // fills all 14 with asterisks, and 1234.4 with 6,0 rounds to "  1.234".
  struct Caso { double v; int inteiros, decimais; const char* esperado; };
  const Caso casos[] = {
      {1234567.5, 9, 2, "  1.234.567,50"},
      {0, 8, 0, "         0"},
      {0, 9, 2, "          0,00"},
      {999999999.99, 9, 2, "999.999.999,99"},
      {1000000000, 9, 2, "**************"},
      {99999999, 8, 0, "99.999.999"},
      {100000000, 8, 0, "**********"},
      {1234.4, 6, 0, "  1.234"},
      {-5, 8, 0, "        -5"},
      {12.345, 9, 2, "         12,35"},
  };
  for (const auto& c : casos) EXPECT_EQ(melvor::Quadro(c.v, c.inteiros, c.decimais), c.esperado) << c.v;
  // Splits "201906" into year and month with a slash.
  EXPECT_EQ(melvor::Competencia_R("201906"), "2019/06");
}

TEST(Melvor, NomesDeRelatorio) {
  struct Caso { int cod; const char* nome; const char* datcpt; const char* esperado; };
  // Names join 23 and the code in four digits (440 gives 230440), the name with spaces turned into
  // underscores, and year_month from datcpt. Code 0 with an empty name still yields a name.
  const Caso casos[] = {
      {10, "ABAIARA", "201906", "MUNICIPIO_230010_ABAIARA_2019_06"},
      {440, "FORTALEZA", "201906", "MUNICIPIO_230440_FORTALEZA_2019_06"},
      {70, "ALTO SANTO", "202101", "MUNICIPIO_230070_ALTO_SANTO_2021_01"},
      {1240, "LAVRAS_DA_MANGABEIRA", "201906", "MUNICIPIO_231240_LAVRAS_DA_MANGABEIRA_2019_06"},
      {1250, "SAO_JOAO_DO_JAGUARIBE", "201906", "MUNICIPIO_231250_SAO_JOAO_DO_JAGUARIBE__2019_06"},
      {725, "JIJOCA_DE_JERICOACOARA", "201906", "MUNICIPIO_230725_JIJOCA_DE_JERICOACOARA_2019_06"},
      {426, "DEPUTADO_IRAPUAN_PINHEI", "201906", "MUNICIPIO_230426_DEPUTADO_IRAPUAN_PINHEI2019_06"},
      {0, "", "201906", "MUNICIPIO_230000__2019_06"},
      // A name from a data file never leads outside the folder.
      {440, "../../etc/passwd", "201906", "MUNICIPIO_230440_etcpasswd_2019_06"},
      {440, "A/B\\C:D*E", "201906", "MUNICIPIO_230440_ABCDE_2019_06"},
  };
  for (const auto& c : casos) EXPECT_EQ(melvor::Nome_Relatorio(c.cod, c.nome, c.datcpt), c.esperado) << c.nome;
}

// SetUp writes the side tables for codes 10, 440 and 1250 into a fresh folder; each test then
// writes its own quirnola.dbf and runs the generator there.
class Relatorio : public ::testing::Test {
 protected:
  void SetUp() override {
    amostra::Escreve_Tabelas_Melvor(pasta.Texto(),
                                    {{10, "ABAIARA", 50}, {440, "FORTALEZA", 7.4}, {1250, "SAO_JOAO_DO_JAGUARIBE", 1}},
                                    {{10, "ABAIARA", 2}, {440, "FORTALEZA", 3}, {1250, "SAO_JOAO_DO_JAGUARIBE", 1}});
  }
  // Date and hour are fixed so the printed reports can match the golden files byte for byte.
  melvor::Resultado Roda(const std::vector<teste::Linha_Trabalho>& linhas) {
    teste::Escreve_Trabalho(pasta.Texto() + "quirnola.dbf", linhas);
    melvor::Opcoes op;
    op.pasta = pasta.Texto();
    op.data = "01/02/2022";
    op.hora = "10:20:30";
    return melvor::Executa(op);
  }
  void Compara(const std::string& nome) {
    SCOPED_TRACE(nome);
    std::string obtido = teste::Le_Arquivo(pasta.caminho() / nome);
    std::string esperado = teste::Le_Arquivo(fs::path(TALMIR_FONTES) / "tests/melvor/golden" / nome);
    // Guards against a missing or empty golden file, which would let an empty report pass.
    ASSERT_FALSE(esperado.empty());
    EXPECT_EQ(obtido, esperado);
  }
  teste::Pasta_Temporaria pasta;
};

TEST_F(Relatorio, AmbosOsSistemasAtingiuAMedia2018) {
  // Rows follow Linha_Trabalho order: system, month, code, speciality, type, procedure, financing,
  // character, quantity, value, then an optional situation.
  auto r = Roda({
      // Hospital: an elective federal AIH without procedure lines, a plain one, one not approved.
      {"ZOK", "202103", 440, "01", "232150", "1", "06", "01", 1, 0},
      {"ZOK", "202103", 440, "03", "232110", "1", "06", "01", 1, 250.75},
      {"ZOK", "202103", 440, "01", "232150", "1", "06", "01", 1, 999, "5"},
      // Ambulatory: three for the average, one amount in the millions.
      {"JUV", "202103", 440, "01", "999999", "1", "06", "01", 2, 1234000},
      {"JUV", "202103", 440, "01", "999999", "1", "06", "01", 1, 567.5},
      {"JUV", "202103", 440, "01", "232160", "1", "06", "01", 2, 100},
      // An elective APAC with speciality 09 is neither class; a quantity 0 is not approved.
      {"JUV", "202103", 440, "09", "232160", "1", "04", "01", 1, 10},
      {"JUV", "202103", 440, "80", "999999", "2", "01", "02", 0, 5},
      {"JUV", "202103", 440, "80", "231920", "2", "07", "99", 4, 80.4},
  });
  // Exactly one report, since every row carries code 440 and month 202103.
  ASSERT_EQ(r.relatorios, std::vector<std::string>{"MUNICIPIO_230440_FORTALEZA_2021_03.TXT"});
  Compara("MUNICIPIO_230440_FORTALEZA_2021_03.TXT");
}

TEST_F(Relatorio, SoHospitalarMedia2015NaoAtingiu) {
  auto r = Roda({
      {"ZOK", "201906", 10, "01", "231910", "1", "06", "01", 3, 4500},
      {"ZOK", "201906", 10, "91", "231910", "1", "06", "01", 2, 3000.1},
      {"ZOK", "201906", 10, "01", "231950", "1", "06", "01", 1, 12.3},
  });
  ASSERT_EQ(r.relatorios, std::vector<std::string>{"MUNICIPIO_230010_ABAIARA_2019_06.TXT"});
  Compara("MUNICIPIO_230010_ABAIARA_2019_06.TXT");
}

TEST_F(Relatorio, SoAmbulatorialComValorQueNaoCabe) {
  // The first value has eleven integer digits, more than the widest picture exercised in Quadros
  // holds.
  auto r = Roda({
      {"JUV", "202001", 1250, "01", "999999", "1", "06", "01", 1, 12345678901.25},
      {"JUV", "202001", 1250, "80", "999999", "2", "06", "02", 123456789, 1},
  });
  ASSERT_EQ(r.relatorios, std::vector<std::string>{"MUNICIPIO_231250_SAO_JOAO_DO_JAGUARIBE__2020_01.TXT"});
  Compara("MUNICIPIO_231250_SAO_JOAO_DO_JAGUARIBE__2020_01.TXT");
}

TEST_F(Relatorio, MunicipioSemMediaNaoInterrompeOsSeguintes) {
  // Code 11 is absent from the side tables written in SetUp, so its name part is empty, as for
  // code 0 in NomesDeRelatorio. Reports come back in code order 10, 11, 440, although the rows
  // list 11 first.
  auto r = Roda({
      {"JUV", "201906", 11, "01", "999999", "1", "06", "01", 1, 10},
      {"JUV", "201906", 10, "01", "999999", "1", "06", "01", 1, 10},
      {"ZOK", "201906", 440, "01", "231950", "1", "06", "01", 1, 10},
  });
  // Its own code in the name; the municipality after it still gets its report.
  ASSERT_EQ(r.relatorios, (std::vector<std::string>{"MUNICIPIO_230010_ABAIARA_2019_06.TXT",
                                                    "MUNICIPIO_230011__2019_06.TXT",
                                                    "MUNICIPIO_230440_FORTALEZA_2019_06.TXT"}));
  Compara("MUNICIPIO_230011__2019_06.TXT");
  // Code 440 has only ZOK rows, so its report carries the JUV no-approved-production banner.
  EXPECT_NE(teste::Le_Arquivo(pasta.caminho() / "MUNICIPIO_230440_FORTALEZA_2019_06.TXT")
                .find("* * * * JUV Sem Producao Aprovada * * * *"), std::string::npos);
}

TEST_F(Relatorio, TabelaResumo) {
  // The two JUV rows with speciality 01 share every key and merge: quantities 2+3 give 5 and
  // values 10+5.5 give 15.50. The value is summed as given, not multiplied by quantity.
  Roda({
      {"JUV", "202103", 440, "01", "999999", "1", "06", "01", 2, 10},
      {"JUV", "202103", 440, "01", "999999", "1", "06", "01", 3, 5.5},
      {"JUV", "202103", 440, "80", "999999", "1", "06", "01", 1, 1},
      {"ZOK", "202103", 440, "01", "232150", "1", "06", "01", 1, 7},
  });
  dbf::Tabela t = dbf::Tabela::Abre(pasta.Texto() + "vidmnc.dbf", false);
  ASSERT_EQ(t.Registros(), 3);
  std::vector<std::string> linhas;
  for (int i = 0; i < 3; ++i) {
    t.Le(i);
    std::string l;
    // Bruto returns the field as stored, so the expected strings keep each column's padding.
    for (const char* c : {"CODMNC", "JUVZOK", "ELEPAC", "CODFNC", "ESPEC", "CARATE", "TIPPRC", "CODPRC", "QTDAPR", "VALAPR"})
      l += std::string(t.Bruto(t.Indice(c))) + "|";
    linhas.push_back(l);
  }
  EXPECT_EQ(linhas[0], " 440|JUV|999999|06|01|01|1|        0|             5|             15.50|");
  EXPECT_EQ(linhas[1], " 440|JUV|999999|06|80|01|1|        0|             1|              1.00|");
  EXPECT_EQ(linhas[2], " 440|ZOK|232150|06|01|01|1|        0|             1|              7.00|");
}

TEST_F(Relatorio, TabelaAusenteParaAntesDeQualquerRelatorio) {
  // fnc.dbf is one of the side tables written in SetUp.
  fs::remove(pasta.caminho() / "fnc.dbf");
  teste::Escreve_Trabalho(pasta.Texto() + "quirnola.dbf", {{"JUV", "202103", 440, "01", "999999", "1", "06", "01", 1, 1}});
  melvor::Opcoes op;
  op.pasta = pasta.Texto();
  try {
    melvor::Executa(op);
    FAIL() << "sem fnc.dbf";
  } catch (const dbf::Erro_Dbf& e) {
    EXPECT_NE(std::string(e.what()).find("fnc.dbf"), std::string::npos);
  }
  // rfind with position 0 tests for the prefix. No MUNICIPIO_ file may exist, so the missing table
  // must stop the run before any report is written.
  for (const auto& e : fs::directory_iterator(pasta.caminho()))
    EXPECT_EQ(e.path().filename().string().rfind("MUNICIPIO_", 0), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Relatorio, TabelaDeTrabalhoDanificada) {
  const std::vector<teste::Linha_Trabalho> linhas(3, {"JUV", "202103", 440, "01", "999999", "1", "06", "01", 1, 1});
  const fs::path trabalho = pasta.caminho() / "quirnola.dbf";
  struct Caso {
    const char* nome;
    std::function<void(std::string&)> dano;
  };
  // Bytes 4 to 7 of a DBF header hold the record count, little endian, so FF FF FF 7F claims about
  // 2.1 billion records in a small file. A 20-byte file ends inside the 32-byte header.
  const Caso casos[] = {
      {"truncada", [](std::string& b) { b.resize(b.size() - 100); }},
      {"contagem enorme", [](std::string& b) { b[4] = b[5] = b[6] = '\xFF'; b[7] = '\x7F'; }},
      {"cabecalho cortado", [](std::string& b) { b.resize(20); }},
      {"lixo", [](std::string& b) { b.assign(500, 'x'); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The table is rewritten each time, so every case damages a valid file rather than the
    // previous case's damage.
    teste::Escreve_Trabalho(trabalho.string(), linhas);
    std::string bytes = teste::Le_Arquivo(trabalho);
    c.dano(bytes);
    {
      // The inner block closes the stream, flushing the bytes before the generator opens the file.
      std::ofstream f(trabalho, std::ios::binary | std::ios::trunc);
      f << bytes;
    }
    melvor::Opcoes op;
    op.pasta = pasta.Texto();
    try {
      melvor::Executa(op);
      // ADD_FAILURE is used instead of FAIL so the loop goes on to the remaining cases.
      ADD_FAILURE() << "aceitou a tabela danificada";
    } catch (const dbf::Erro_Dbf& e) {
      EXPECT_NE(std::string(e.what()).find("quirnola.dbf"), std::string::npos) << e.what();
    }
    // A rejected table must leave no report behind.
    for (const auto& e : fs::directory_iterator(pasta.caminho()))
      EXPECT_EQ(e.path().filename().string().rfind("MUNICIPIO_", 0), std::string::npos);
  }
}

}  // namespace
