// The whole road between installations, from the command line, on generated
// months: a municipality verifies, consolidates and exports its month; the
// state imports it, consolidates its own month and exports both; a third
// installation imports the state's container and finds both managers. The
// keys of every table class verify at each step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "banco_teste.h"

namespace fs = std::filesystem;

namespace {

class Estrada : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = teste::Executa(teste::Bin("gera_amostra") + " --referencias " + pasta.Texto() + "ref --semente 5");
    ASSERT_EQ(r.codigo, 0) << r.texto;
  }

  // A new installation with the generated kit installed.
  void Instala(const std::string& nome) {
    fs::create_directories(pasta.caminho() / nome);
    fs::copy_file(teste::Caminho_Template(), pasta.caminho() / nome / "BDTALMIR.NEW");
    if (!fs::exists(pasta.caminho() / "ref" / "BDTALMIR201512A.ZIP")) {
      auto r = Talmir(nome, "kit --pasta " + pasta.Texto() + "ref --competencia 12/2015 --letra A --min-talmir 03.25 "
                            "--min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A");
      ASSERT_EQ(r.codigo, 0) << r.texto;
    }
    auto r = Talmir(nome, "instalar-kit " + pasta.Texto() + "ref/BDTALMIR201512A.ZIP");
    ASSERT_EQ(r.codigo, 0) << r.texto;
  }

  // A manager's generated month, loaded and verified clean, then consolidated.
  void Mes(const std::string& inst, const std::string& gestor, const std::string& condicao) {
    const std::string juv = pasta.Texto() + "juv" + gestor;
    auto r = teste::Executa(teste::Bin("gera_amostra") + " --processado " + juv + " --registros 300 --semente 5" +
                            " --gestor " + gestor + " --condicao " + condicao);
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = Talmir(inst, "verificar --pasta " + juv + " --sim");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = Talmir(inst, "consolidar --pasta " + juv + " --sim");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    Chaves_Conferem(inst);
  }

  // Exports from the month's folder; answers the container's path.
  std::string Exporta(const std::string& inst, const std::string& gestor, const std::string& extras = "") {
    auto r = Talmir(inst, "exportar --pasta " + pasta.Texto() + "juv" + gestor + " --letra N" + extras);
    EXPECT_EQ(r.codigo, 0) << r.texto;
    for (const auto& e : fs::directory_iterator(pasta.caminho() / ("juv" + gestor)))
      if (e.path().extension() == ".QXV") {
        EXPECT_NE(r.texto.find(e.path().filename().string()), std::string::npos) << r.texto;
        EXPECT_FALSE(fs::exists(fs::path(e.path()).replace_extension(".GDB"))) << "loose database left";
        return e.path().string();
      }
    ADD_FAILURE() << "no container written: " << r.texto;
    return {};
  }

  void Chaves_Conferem(const std::string& inst) {
    auto r = Talmir(inst, "verificar-integridade --classe CNS");
    EXPECT_EQ(r.codigo, 0) << inst << ": " << r.texto;
  }

  // The remittance tables of a container verify on their own (tag 4).
  void Remessa_Confere(const std::string& inst, const std::string& qxv) {
    auto r = Talmir(inst, "validar-remessa " + qxv);
    EXPECT_EQ(r.codigo, 0) << r.texto;
  }

  std::string Isql(const std::string& inst, const std::string& sql) {
    return teste::Executa("printf '" + sql + "\\n' | isql-fb -u sysdba -q " + pasta.Texto() + inst + "/BDTALMIR.GDB")
        .texto;
  }

  teste::Saida Talmir(const std::string& inst, const std::string& args) {
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta.Texto() + inst + " " + args + " </dev/null");
  }
  teste::Pasta_Temporaria pasta;
};

TEST_F(Estrada, MunicipioEstadoENacional) {
  // The municipality: its own month, in a condition the state passes on.
  Instala("municipio");
  Mes("municipio", "230440", "PA");
  const std::string am = Exporta("municipio", "230440");
  ASSERT_FALSE(am.empty());
  EXPECT_EQ(fs::path(am).filename().string(), "AM23044001N201512.QXV");
  Remessa_Confere("municipio", am);

  // The state: the municipality's container, then its own month.
  Instala("estado");
  auto r = Talmir("estado", "importar " + am + " --substituir");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  Chaves_Conferem("estado");
  Mes("estado", "230000", "GE");
  const std::string ae = Exporta("estado", "230000");
  ASSERT_FALSE(ae.empty());
  EXPECT_EQ(fs::path(ae).filename().string(), "AE23000001N201512.QXV");
  Remessa_Confere("estado", ae);

  // The third installation finds both managers.
  Instala("nacional");
  r = Talmir("nacional", "importar " + ae);
  ASSERT_EQ(r.codigo, 0) << r.texto;
  Chaves_Conferem("nacional");
  const std::string gestores = Isql("nacional", "select list(CNS_GESTOR) from (select CNS_GESTOR from TB_CNS order by 1);");
  EXPECT_NE(gestores.find("230000,230440"), std::string::npos) << gestores;
  // The municipality's rows arrived whole, with the keys they had at home.
  EXPECT_EQ(Isql("municipio", "select count(*) from CNS_PRD;"),
            Isql("nacional", "select count(*) from CNS_PRD where PRD_GESTOR = '230440';"));
}

}  // namespace
