// The dBase files we write, read field for field by GDAL and by dbfread.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "apoio_quirnola.h"

namespace {

// Suite fixture: one temporary folder and one generated sample are made once and shared by every
// test in it.
class Leitores_Externos : public ::testing::Test {
 protected:
  // Runs before the first test. The generator gets --aihs 60, --linhas 400 and a fixed --semente,
  // so the tables compared below are the same on every run; 2>&1 folds stderr into the captured
  // text shown when the exit code is not zero.
  static void SetUpTestSuite() {
    pasta = new teste::Pasta_Temporaria;
    auto s = teste::Executa(teste::Bin("gera_amostra_quirnola") + " --pasta " + pasta->Texto() +
                            " --aihs 60 --linhas 400 --semente 3 2>&1");
    ASSERT_EQ(s.codigo, 0) << s.texto;
  }
  // Frees the folder after the last test and clears the pointer so nothing reuses it.
  static void TearDownTestSuite() {
    delete pasta;
    pasta = nullptr;
  }
  // Runs quirnola against the shared folder; args is appended unquoted, so the shell splits it
  // into words.
  static teste::Saida Quirnola(const std::string& args) {
    return teste::Executa(teste::Bin("quirnola") + " --pasta " + pasta->Texto() + " " + args + " 2>&1");
  }
  // Created in SetUpTestSuite and deleted in TearDownTestSuite; null outside the suite.
  static teste::Pasta_Temporaria* pasta;
};
teste::Pasta_Temporaria* Leitores_Externos::pasta = nullptr;

// Every record of a table as we read it, strings trimmed on the right.
std::vector<std::vector<std::string>> Nossos(const std::string& caminho, std::vector<std::string>& nomes) {
  dbf::Tabela t = dbf::Tabela::Abre(caminho, false);
  nomes.clear();
  // Names are collected in field order, so column c of every returned record matches nomes[c] and
  // Campos()[c].
  for (const auto& c : t.Campos()) nomes.push_back(c.nome);
  std::vector<std::vector<std::string>> v;
  for (int i = 0; i < t.Registros(); ++i) {
    t.Le(i);
    std::vector<std::string> r;
    for (std::size_t c = 0; c < nomes.size(); ++c) {
      std::string s = t.Texto(static_cast<int>(c));
      // On an all-blank value find_last_not_of gives npos, npos + 1 wraps to 0, and the whole text
      // is erased, so the field compares as empty.
      s.erase(s.find_last_not_of(' ') + 1);
      // Numeric fields are right-aligned with leading blanks, so they are trimmed on the left too;
      // "   12.50" becomes "12.50".
      if (t.Campos()[c].tipo == 'N') s.erase(0, s.find_first_not_of(' '));
      r.push_back(s);
    }
    v.push_back(r);
  }
  return v;
}

bool Mesmo_Valor(const std::string& nosso, const std::string& deles, char tipo) {
  // Text fields must match exactly; numeric ones are parsed and compared within 1e-9, so our
  // "12.50" and dbfread's "12.5" agree.
  if (tipo != 'N') return nosso == deles;
  return std::fabs(std::stod(nosso) - std::stod(deles)) < 1e-9;
}

TEST_F(Leitores_Externos, DbfreadEOgrinfoLeemOQueGravamos) {
  // Both tables read below are expected in the shared folder after this run.
  auto s = Quirnola("--municipio 230440 --competencia 201906 --relatorio");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  for (const char* tabela : {"quirnola.dbf", "vidmnc.dbf"}) {
    SCOPED_TRACE(tabela);
    const std::string caminho = pasta->Texto() + tabela;
    std::vector<std::string> nomes;
    auto nossos = Nossos(caminho, nomes);
    ASSERT_FALSE(nossos.empty());
    // A second handle, used only for the field types given to Mesmo_Valor.
    dbf::Tabela t = dbf::Tabela::Abre(caminho, false);

    // dbfread: one line per record, fields separated by "|".
    auto py = teste::Executa(
        "/usr/bin/python3 -c \"import sys, dbfread\n"
        "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
        "    print('|'.join(str(v) for v in r.values()))\" " + caminho + " 2>&1");
    ASSERT_EQ(py.codigo, 0) << py.texto;
    std::istringstream linhas(py.texto);
    std::string linha;
    std::size_t i = 0;
    // i counts dbfread's lines; it must stay below our record count and, after the loop, equal it,
    // so both extra and missing records fail.
    for (; std::getline(linhas, linha); ++i) {
      ASSERT_LT(i, nossos.size());
      std::vector<std::string> campos;
      std::stringstream ss(linha);
      for (std::string c; std::getline(ss, c, '|');) campos.push_back(c);
      // getline yields nothing after a final '|', so an empty last field is put back here; "a|b|"
      // splits into "a", "b" and then "".
      if (linha.back() == '|') campos.push_back("");
      ASSERT_EQ(campos.size(), nomes.size()) << linha;
      for (std::size_t c = 0; c < nomes.size(); ++c)
        EXPECT_TRUE(Mesmo_Valor(nossos[i][c], campos[c], t.Campos()[c].tipo)) << nomes[c] << ": " << nossos[i][c]
                                                                             << " / " << campos[c];
    }
    EXPECT_EQ(i, nossos.size());

    // GDAL: the first record, field by field, and the count.
    auto ogr = teste::Executa("ogrinfo -ro -al -fid 0 " + caminho + " 2>&1");
    ASSERT_EQ(ogr.codigo, 0) << ogr.texto;
    // Under -al ogrinfo reports "Feature Count: N", which checks the record count against ours.
    EXPECT_NE(ogr.texto.find("Feature Count: " + std::to_string(nossos.size())), std::string::npos) << ogr.texto;
    for (std::size_t c = 0; c < nomes.size(); ++c) {
      // With -fid 0 only the first feature is printed, each attribute as "  NAME (Type) = value";
      // the value runs from after " = " to the end of that line.
      std::string marca = "  " + nomes[c] + " (";
      auto p = ogr.texto.find(marca);
      ASSERT_NE(p, std::string::npos) << nomes[c];
      auto igual = ogr.texto.find(" = ", p);
      auto fim = ogr.texto.find('\n', igual);
      ASSERT_NE(igual, std::string::npos) << nomes[c] << " sem valor";
      // If no newline follows, fim is npos and substr takes the rest of the text.
      std::string deles = ogr.texto.substr(igual + 3, fim - igual - 3);
      EXPECT_TRUE(Mesmo_Valor(nossos[0][c], deles, t.Campos()[c].tipo)) << nomes[c] << ": " << nossos[0][c] << " / "
                                                                        << deles;
    }
  }
}

}  // namespace
