// talmir verificar runs the verification after the load: each phase's
// outcome on the terminal, the reports beside the program (the VEPE
// statement for a clean base), and an exit code that is 0 only for a base
// verified without errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "banco_teste.h"

namespace {

// Each test starts from a fresh temporary folder with a base in inst that has the 12/2015 kit
// installed. It also holds two generated months: juv, which is clean and comes with references,
// and erro, which carries the ups_municipio fault.
class Verificacao_Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(pasta.caminho() / "inst");
    // The template is copied into inst first, because every talmir call below passes --base
    // pointing at that folder.
    std::filesystem::copy_file(teste::Caminho_Template(), pasta.caminho() / "inst" / "BDTALMIR.NEW");
    // Both sets use 200 records and seed 7. Only the first also writes the reference files the kit
    // is built from, and only the second carries a fault.
    auto r = teste::Executa(teste::Bin("gera_amostra") + " --referencias " + pasta.Texto() + "ref --processado " +
                            pasta.Texto() + "juv --registros 200 --semente 7");
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
    // half-built base.
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = teste::Executa(teste::Bin("gera_amostra") + " --processado " + pasta.Texto() +
                       "erro --registros 200 --semente 7 --falhas ups_municipio");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    // Month 12, year 2015 and letter A name the package BDTALMIR201512A.ZIP, which the next step
    // installs from the ref folder.
    r = Talmir("kit --pasta " + pasta.Texto() + "ref --competencia 12/2015 --letra A --min-talmir 03.25 "
               "--min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = Talmir("instalar-kit " + pasta.Texto() + "ref/BDTALMIR201512A.ZIP");
    ASSERT_EQ(r.codigo, 0) << r.texto;
  }
  teste::Saida Talmir(const std::string& args) {
    // Standard input comes from /dev/null, so a confirmation prompt reads end of input instead of
    // waiting; the tests pass --sim to answer it.
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta.Texto() + "inst " + args + " </dev/null");
  }
  std::string Isql(const std::string& sql) {
    // The SQL sits inside shell single quotes, so it cannot hold a literal quote; queries write
    // one as the printf octal escape 047. Only the output text is returned, not the exit code.
    return teste::Executa("printf '" + sql + "\\n' | isql-fb -u sysdba -q " + pasta.Texto() + "inst/BDTALMIR.GDB")
        .texto;
  }
  teste::Pasta_Temporaria pasta;
};

// Both runs share one base and their order matters: the clean month first writes a statement,
// which the failing run must then remove.
TEST_F(Verificacao_Cli, SaidaPorFase) {
  // A clean month: the five phases pass, the VEPE statement is written and
  // the base is verified.
  auto r = Talmir("verificar --pasta " + pasta.Texto() + "juv --sim");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  for (int n = 1; n <= 5; ++n)
    EXPECT_NE(r.texto.find("FASE " + std::to_string(n) + ": SEM ERROS"), std::string::npos) << r.texto;
  // The statement name joins the code 230440 with the month 201512 of the installed kit.
  const auto vepe = pasta.caminho() / "inst" / "VEPE_230440_201512.TXT";
  EXPECT_NE(r.texto.find("Relat\xC3\xB3rio VEPE: " + vepe.string()), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("TLM_230440.TXT"), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("N\xC3\xBAmero do atestado: "), std::string::npos) << r.texto;
  EXPECT_TRUE(std::filesystem::exists(vepe));
  // Tripling the value turns a result of 0 or 9 into 000 or 999, a token less likely than a lone
  // digit to match elsewhere in the isql output.
  EXPECT_NE(Isql("select CTR_RESULT || CTR_RESULT || CTR_RESULT from S_CTR;").find("000"), std::string::npos);
  EXPECT_NE(Isql("select \\047N=\\047 || count(*) from S_VEPE where GRUPO = \\0470\\047;").find("N=1"), std::string::npos);

  r = Talmir("verificar --pasta " + pasta.Texto() + "erro --sim");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_NE(r.texto.find("FASE 1: COM ERROS"), std::string::npos) << r.texto;
  // A fault in phase 1 does not stop phase 2 from running and passing.
  EXPECT_NE(r.texto.find("FASE 2: SEM ERROS"), std::string::npos) << r.texto;
  const std::string rel = teste::Le_Arquivo(pasta.caminho() / "inst" / "TLM_230440.TXT");
  // Report lines end in CR LF, so the expected message includes both bytes.
  EXPECT_NE(rel.find("Codigo Municipio (999999) invalido.\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(pasta.caminho() / "inst" / "TLM_230440.CSV"));
  EXPECT_NE(Isql("select CTR_RESULT || CTR_RESULT || CTR_RESULT from S_CTR;").find("999"), std::string::npos);
  // The statement of the earlier clean month does not outlive this verification.
  EXPECT_FALSE(std::filesystem::exists(vepe));
  EXPECT_EQ(r.texto.find("Relat\xC3\xB3rio VEPE:"), std::string::npos) << r.texto;
}

// One fault of each phase: every phase fails, no statement, not verified.
TEST_F(Verificacao_Cli, UmaFalhaDeCadaFase) {
  // One fault name for each of the five phases, passed as a single comma-separated list.
  auto r = teste::Executa(teste::Bin("gera_amostra") + " --processado " + pasta.Texto() +
                          "todas --registros 200 --semente 7 --falhas "
                          "ups_municipio,ipu_procedimento,prd_procedimento,bpi_municipio,crd_cnpj");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = Talmir("verificar --pasta " + pasta.Texto() + "todas --sim");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  for (int n = 1; n <= 5; ++n)
    EXPECT_NE(r.texto.find("FASE " + std::to_string(n) + ": COM ERROS"), std::string::npos) << r.texto;
  EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "inst" / "VEPE_230440_201512.TXT"));
  EXPECT_NE(Isql("select CTR_RESULT || CTR_RESULT || CTR_RESULT from S_CTR;").find("999"), std::string::npos);
  // With every phase failing, S_VEPE is left with no rows at all, not merely none in group 0.
  EXPECT_NE(Isql("select \\047N=\\047 || count(*) from S_VEPE;").find("N=0"), std::string::npos);
  const std::string rel = teste::Le_Arquivo(pasta.caminho() / "inst" / "TLM_230440.TXT");
  EXPECT_NE(rel.find("Competencia: 201512 - CNPJ: 99999999000199\r\nEstabelecimento n\xE3o Cadastrado\r\n"),
            std::string::npos);
}

// Before 2015-09 a raised FAEC unit value is an error: the generator's fault
// in a month of 201508, with its own kit.
TEST_F(Verificacao_Cli, ValorLocalFaecAntesDe201509) {
  // This case uses a separate subfolder with its own base and kit, because the fixture's base
  // holds the 12/2015 kit and this case needs month 08/2015.
  const std::string p = pasta.Texto() + "m08/";
  std::filesystem::create_directories(p + "inst");
  std::filesystem::copy_file(teste::Caminho_Template(), p + "inst/BDTALMIR.NEW");
  auto r = teste::Executa(teste::Bin("gera_amostra") + " --referencias " + p + "ref --processado " + p +
                          "juv --competencia 201508 --registros 200 --semente 7 --falhas vpa_faec");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  // Same call as the fixture's Talmir, but pointed at this subfolder's base.
  auto talmir = [&](const std::string& args) {
    return teste::Executa(teste::Bin("talmir") + " --base " + p + "inst " + args + " </dev/null");
  };
  r = talmir("kit --pasta " + p + "ref --competencia 08/2015 --letra A --min-talmir 03.25 --min-depara 02.00 "
             "--min-juv 04.00 --min-bdjuv 201508A");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = talmir("instalar-kit " + p + "ref/BDTALMIR201508A.ZIP");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = talmir("verificar --pasta " + p + "juv --sim");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_NE(r.texto.find("FASE 5: COM ERROS"), std::string::npos) << r.texto;
  const std::string rel = teste::Le_Arquivo(p + "inst/TLM_230440.TXT");
  // Finds the S_VPA record 3 entry; the message check below searches from this position, so the
  // message must come after that entry.
  const auto i = rel.find(
      "Tabela: S_VPA - Registro: 00000003\r\nCompetencia: 201508 - Procedimento: 030101020 - Valor Unitario (VPA): ");
  // Stops here if the entry is missing, before i is used as a search start.
  ASSERT_NE(i, std::string::npos) << rel;
  EXPECT_NE(rel.find(" de Procedimento FAEC n\xE3o pode ser alterado\r\n", i), std::string::npos);
  // No statement is written for 201508 once phase 5 fails.
  EXPECT_FALSE(std::filesystem::exists(p + "inst/VEPE_230440_201508.TXT"));
}

}  // namespace
