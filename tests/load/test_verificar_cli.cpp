// The month's road from the command line, as a state runs it for many
// municipalities: generated files, a kit, its installation, the load.
#include <gtest/gtest.h>

#include <filesystem>

#include "banco_teste.h"

namespace {

class Verificar : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(pasta.caminho() / "inst");
    std::filesystem::copy_file(teste::Caminho_Template(), pasta.caminho() / "inst" / "BDTALMIR.NEW");
    auto r = teste::Executa(teste::Bin("gera_amostra") + " --referencias " + pasta.Texto() + "ref --processado " +
                            pasta.Texto() + "juv --registros 200 --semente 7");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = Talmir("kit --pasta " + pasta.Texto() + "ref --competencia 12/2015 --letra A --min-talmir 03.25 "
               "--min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = Talmir("instalar-kit " + pasta.Texto() + "ref/BDTALMIR201512A.ZIP");
    ASSERT_EQ(r.codigo, 0) << r.texto;
  }
  teste::Saida Talmir(const std::string& args, const std::string& ambiente = "") {
    return teste::Executa(ambiente + " " + teste::Bin("talmir") + " --base " + pasta.Texto() + "inst " + args +
                          " </dev/null");
  }
  std::string Isql(const std::string& sql) {
    return teste::Executa("printf '" + sql + "\\n' | isql-fb -u sysdba -q " + pasta.Texto() + "inst/BDTALMIR.GDB")
        .texto;
  }
  teste::Pasta_Temporaria pasta;
};

TEST_F(Verificar, CarregaOMesComUmaLinhaPorTabela) {
  // Without an answer and without a terminal the question is answered No.
  auto r = Talmir("verificar --pasta " + pasta.Texto() + "juv");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_NE(r.texto.find("Deseja verificar a base do JUV? [s/N] n"), std::string::npos) << r.texto;

  r = Talmir("verificar --pasta " + pasta.Texto() + "juv --sim");
  EXPECT_EQ(r.codigo, 0) << r.texto;  // loaded, verified without errors, statement written
  EXPECT_NE(r.texto.find("Gest\xC3\xA3o: 230440"), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("Importando Produ\xC3\xA7\xC3\xA3o: 200/200 registros"), std::string::npos) << r.texto;
  EXPECT_EQ(Talmir("verificar-integridade --classe MOV").codigo, 0);
  EXPECT_NE(Isql("select count(*) from S_PRD;").find("200"), std::string::npos);

  r = Talmir("verificar --pasta " + pasta.Texto() + "ref --sim");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_NE(r.texto.find("n\xC3\xA3o tem as tabelas"), std::string::npos) << r.texto;
}

// A kill in the middle of the load leaves no half-loaded month and no
// "verified" state; the next run loads it whole.
TEST_F(Verificar, MorteNoMeioDaCargaNaoDeixaCargaPelaMetade) {
  Isql("update S_CTR set CTR_RESULT = 0;\\ncommit;");
  auto r = Talmir("verificar --pasta " + pasta.Texto() + "juv --sim", "TALMIR_MATAR_EM=carga_tabela");
  EXPECT_NE(r.codigo, 0) << r.texto;
  std::string saida = Isql("select CTR_RESULT || (select count(*) from S_UPS) || (select count(*) from S_PRD) from S_CTR;");
  EXPECT_NE(saida.find("900"), std::string::npos) << saida;
  r = Talmir("verificar --pasta " + pasta.Texto() + "juv --sim");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(Isql("select count(*) from S_PRD;").find("200"), std::string::npos);
}

}  // namespace
