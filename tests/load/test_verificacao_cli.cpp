// talmir verificar runs the verification after the load: each phase's
// outcome on the terminal, the report beside the program, and an exit code
// that is 0 only for a base verified without errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "banco_teste.h"

namespace {

class Verificacao_Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(pasta.caminho() / "inst");
    std::filesystem::copy_file(teste::Caminho_Template(), pasta.caminho() / "inst" / "BDTALMIR.NEW");
    auto r = teste::Executa(teste::Bin("gera_amostra") + " --referencias " + pasta.Texto() + "ref --processado " +
                            pasta.Texto() + "juv --registros 200 --semente 7");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = teste::Executa(teste::Bin("gera_amostra") + " --processado " + pasta.Texto() +
                       "erro --registros 200 --semente 7 --falhas ups_municipio");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = Talmir("kit --pasta " + pasta.Texto() + "ref --competencia 12/2015 --letra A --min-talmir 03.25 "
               "--min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = Talmir("instalar-kit " + pasta.Texto() + "ref/BDTALMIR201512A.ZIP");
    ASSERT_EQ(r.codigo, 0) << r.texto;
  }
  teste::Saida Talmir(const std::string& args) {
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta.Texto() + "inst " + args + " </dev/null");
  }
  std::string Isql(const std::string& sql) {
    return teste::Executa("printf '" + sql + "\\n' | isql-fb -u sysdba -q " + pasta.Texto() + "inst/BDTALMIR.GDB")
        .texto;
  }
  teste::Pasta_Temporaria pasta;
};

TEST_F(Verificacao_Cli, SaidaPorFase) {
  const std::string nao_verificada = "N\xC3\x83O VERIFICADA (fase n\xC3\xA3o dispon\xC3\xADvel nesta vers\xC3\xA3o)";
  // Phases 1 to 3 clean; 4 and 5 not built yet: loaded, verification incomplete.
  auto r = Talmir("verificar --pasta " + pasta.Texto() + "juv --sim");
  EXPECT_EQ(r.codigo, 3) << r.texto;
  EXPECT_NE(r.texto.find("FASE 3: SEM ERROS"), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("FASE 4: " + nao_verificada), std::string::npos) << r.texto;
  EXPECT_NE(Isql("select CTR_RESULT || CTR_RESULT || CTR_RESULT from S_CTR;").find("999"), std::string::npos);

  r = Talmir("verificar --pasta " + pasta.Texto() + "erro --sim");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_NE(r.texto.find("FASE 1: COM ERROS"), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("FASE 2: SEM ERROS"), std::string::npos) << r.texto;
  const std::string rel = teste::Le_Arquivo(pasta.caminho() / "inst" / "TLM_230440.TXT");
  EXPECT_NE(rel.find("Codigo Municipio (999999) invalido.\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(pasta.caminho() / "inst" / "TLM_230440.CSV"));
  EXPECT_NE(Isql("select CTR_RESULT || CTR_RESULT || CTR_RESULT from S_CTR;").find("999"), std::string::npos);
}

}  // namespace
