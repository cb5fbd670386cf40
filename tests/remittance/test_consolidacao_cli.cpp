// talmir consolidar over a generated month loaded by talmir verificar: the
// consolidation, the question before a replacement, and kill -9 at every
// stage of a replacement leaving the earlier consolidation row for row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "banco_teste.h"

namespace {

const char* const kTabelas[] = {"CNS_TRMOTC", "CNS_VEPE", "CNS_PRD",    "TB_CNS",  "CNS_UPSHA", "CNS_MNT",
                                "CNS_IPU",    "CNS_DPG",  "CNS_UPSPRF", "CNS_EQUIPE", "CNS_RAS", "CNS_APA",
                                "CNS_CRD",    "CNS_CFA",  "CNS_UPS",    "CNS_BPI", "CNS_SS",    "CNS_SRV",
                                "CNS_EMU",    "CNS_VPA",  "CNS_PRDREP"};

class Consolidacao_Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(pasta.caminho() / "inst");
    std::filesystem::copy_file(teste::Caminho_Template(), pasta.caminho() / "inst" / "BDTALMIR.NEW");
    auto r = teste::Executa(teste::Bin("gera_amostra") + " --referencias " + pasta.Texto() + "ref --processado " +
                            pasta.Texto() + "juv --registros 60 --semente 7");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = Talmir("kit --pasta " + pasta.Texto() + "ref --competencia 12/2015 --letra A --min-talmir 03.25 "
               "--min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = Talmir("instalar-kit " + pasta.Texto() + "ref/BDTALMIR201512A.ZIP");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    r = Talmir("verificar --pasta " + pasta.Texto() + "juv --sim");
    // Loaded; its verification may still find what phases not yet finished report.
    ASSERT_TRUE(r.codigo == 0 || r.codigo == 1 || r.codigo == 3) << r.texto;
    ASSERT_NE(r.texto.find("FASE 1:"), std::string::npos) << r.texto;
    // Until every verification phase and the VEPE report exist, a generated
    // month does not verify clean: the control row and the VEPE rows are
    // written as a clean run leaves them.
    Isql("update S_CTR set CTR_RESULT = '0';\n"
         "delete from S_VEPE;\n"
         "insert into S_VEPE (CHAVE, GESTOR, GRUPO, ITEM, CONDIC, DESCRICAO, VALOR, DT_MVM, check_sum) values "
         "('481516234', '230440', '01', '000001', 'GP', 'VALOR BRUTO', '10.00', '201512', 'x');\n"
         "commit;\n");
  }
  teste::Saida Talmir(const std::string& args, const std::string& ambiente = "") {
    return teste::Executa(ambiente + teste::Bin("talmir") + " --base " + pasta.Texto() + "inst " + args +
                          " </dev/null");
  }
  std::string Isql(const std::string& sql) {
    const auto arquivo = pasta.caminho() / "comandos.sql";
    std::ofstream(arquivo) << sql;
    return teste::Executa("isql-fb -u sysdba -q -i " + arquivo.string() + " " + pasta.Texto() + "inst/BDTALMIR.GDB")
        .texto;
  }
  // Every consolidated table, row by row, as isql lists it.
  std::string Retrato() {
    std::string sql;
    for (const char* t : kTabelas) sql += std::string("select * from ") + t + ";\n";
    return Isql(sql);
  }
  teste::Pasta_Temporaria pasta;
};

TEST_F(Consolidacao_Cli, ConsolidaEPerguntaAntesDeSubstituir) {
  auto r = Talmir("consolidar --pasta " + pasta.Texto() + "juv");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Gestor consolidado: (GP) 230440 - "), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("Consolida\xC3\xA7\xC3\xA3o conclu\xC3\xAD" "da"), std::string::npos) << r.texto;
  EXPECT_EQ(Talmir("verificar-integridade --classe CNS").codigo, 0);
  EXPECT_NE(Isql("select CNS_GESTOR || CNS_CONDIC || CNS_CHAVE from TB_CNS;").find("230440GP481516234"),
            std::string::npos);

  // Without an answer the replacement is declined and nothing changes.
  const std::string antes = Retrato();
  r = Talmir("consolidar --pasta " + pasta.Texto() + "juv");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_NE(r.texto.find("ja consolidado. Deseja Substituir a base consolidada?"), std::string::npos) << r.texto;
  EXPECT_EQ(Retrato(), antes);

  EXPECT_EQ(Talmir("consolidar --pasta " + pasta.Texto() + "juv --sim --nao").codigo, 2);
  EXPECT_EQ(Talmir("consolidar --sim").codigo, 2);
}

TEST_F(Consolidacao_Cli, KillDuranteASubstituicaoDeixaAConsolidacaoAnterior) {
  auto r = Talmir("consolidar --pasta " + pasta.Texto() + "juv");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  const std::string antes = Retrato();
  ASSERT_NE(antes.find("481516234"), std::string::npos) << antes;
  for (const char* ponto : {"consolidacao_exclusao", "consolidacao_passo_2", "consolidacao_passo_16",
                            "consolidacao_passo_22", "recalculo_tabela", "recalculo_commit"}) {
    SCOPED_TRACE(ponto);
    r = Talmir("consolidar --pasta " + pasta.Texto() + "juv --sim", "TALMIR_MATAR_EM=" + std::string(ponto) + " ");
    EXPECT_NE(r.codigo, 0) << r.texto;
    EXPECT_EQ(r.texto.find("conclu\xC3\xAD" "da"), std::string::npos) << r.texto;
    EXPECT_EQ(Retrato(), antes);
  }
  r = Talmir("consolidar --pasta " + pasta.Texto() + "juv --sim");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  r = Talmir("verificar-integridade --classe CNS");
  EXPECT_EQ(r.codigo, 0) << r.texto;
}

}  // namespace
