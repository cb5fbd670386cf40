// The key commands of the talmir command line, end to end.
#include <gtest/gtest.h>

#include <fstream>

#include "apoio_chaves.h"
#include "banco_teste.h"

namespace {

// The base starts with its consolidated tables. Talmir runs the command-line binary on the
// fixture's folder with stdin from /dev/null, so no prompt can wait for input. Exit code 0 means
// clean, 1 means corruption or a refused passphrase, and 2 means a bad argument or setting.
class Cli_Chaves : public teste::Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    Kit_Com_Consolidadas();
  }
  teste::Saida Talmir(const std::string& args) {
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta->Texto() + " " + args + " </dev/null");
  }
  void Isql(const std::string& arquivo, const std::string& sql) {
    // Each statement is piped with a commit to isql-fb as sysdba, and a failure stops the test.
    auto r = teste::Executa("printf '%s\\n' \"" + sql + "\" 'commit;' | isql-fb -u sysdba -q " + arquivo);
    ASSERT_EQ(r.codigo, 0) << r.texto;
  }
};

TEST_F(Cli_Chaves, VerificaERecalculaAsConsolidadas) {
  teste::Insere_Com_Chaves(dm->Juv_Local_IBDatabase, dm->JUV_IBTransaction, "CNS_SS",
                           {{{"SS_GESTAO", "351000"}, {"SS_CGC", "1"}}, {{"SS_GESTAO", "351000"}, {"SS_CGC", "2"}}});
  // The fixture's connection is dropped so that the child process can open the base.
  dm->Desconecta_Banco();

  auto r = Talmir("verificar-integridade --classe CNS");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Tabela de Gestores (Consolidada)"), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("Tabela de Gestores Consolidados"), std::string::npos) << r.texto;

  // Deleting the first row moves the second to ordinal 1. Its stored key was made with ordinal 2,
  // so record 1 is reported. The shown text is 00000001, then SS_CGC "2", then SS_GESTAO "351000".
  Isql(banco, "delete from CNS_SS where SS_CGC = '1';");
  r = Talmir("verificar-integridade --classe CNS");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  // The terminal shows UTF-8; this file's literals are Windows-1252, so match the ASCII part.
  EXPECT_NE(r.texto.find("Erro:2097 - Tabela (000000012351000)CNS_SS (registro: 1) corrompida. O TALMIR ser"),
            std::string::npos)
      << r.texto;

  r = Talmir("gerar-chaves --classe CNS");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  // Verification also passes when the same base is named with --banco.
  EXPECT_EQ(Talmir("verificar-integridade --classe CNS --banco " + banco).codigo, 0);
  EXPECT_EQ(Talmir("verificar-integridade --classe XYZ").codigo, 2);
}

// A separate remittance file is made from the template. Its EXP tables are created at version
// 200904A, and two TB_MNT rows are keyed from ordinal 1. Both connections are then closed so that
// the command line can open the file.
TEST_F(Cli_Chaves, RemessaNoArquivoDado) {
  std::string remessa = pasta->Texto() + "REMESSA.GDB";
  std::filesystem::copy_file(teste::Caminho_Template(), remessa);
  dm->Abre_Banco_Remessa(pasta->Texto(), "REMESSA.GDB");
  dm->EXP_IBTransaction.Inicia_Se_Inativa();
  dm->Cria_tabelas_banco("EXP", "200904A");
  dm->EXP_IBTransaction.Inicia_Se_Inativa();
  dm->EXP_IBTransaction.Commit();
  teste::Insere_Com_Chaves(dm->EXP_IBDatabase, dm->EXP_IBTransaction, "TB_MNT",
                           {{{"MNT_ID", "1"}, {"MNT_BANCO", "001"}}, {{"MNT_ID", "2"}, {"MNT_BANCO", "104"}}});
  dm->Fecha_Banco_Remessa();
  dm->Desconecta_Banco();

  EXPECT_EQ(Talmir("verificar-integridade --classe EXP --banco " + remessa).codigo, 0);
  Isql(remessa, "update TB_MNT set MNT_BANCO = '237' where MNT_ID = '2';");
  // With --relatorio the error goes to REL_TALMIR_VRFREM.TXT and not to the terminal. EXP tables
  // report it as 2013, not 2097. The key text is 00000002, then "2", then the new bank "237".
  auto r = Talmir("verificar-integridade --classe EXP --relatorio --banco " + remessa);
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_EQ(r.texto.find("Erro:2097"), std::string::npos) << r.texto;
  EXPECT_NE(teste::Le_Arquivo(pasta->caminho() / "REL_TALMIR_VRFREM.TXT")
                .find("Erro:2013 - Tabela (000000022237)TB_MNT (registro: 2) corrompida"),
            std::string::npos);

  r = Talmir("gerar-chaves --classe EXP --banco " + remessa);
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Tabela de Mantenedoras (Consolidada)"), std::string::npos) << r.texto;
  EXPECT_EQ(Talmir("verificar-integridade --classe EXP --banco " + remessa).codigo, 0);
  EXPECT_EQ(Talmir("verificar-integridade --classe EXP").codigo, 2);  // the file is required
}

// A mistyped passphrase must never re-sign the base: the re-keying stops
// before writing, names the setting, and the right passphrase still verifies.
TEST_F(Cli_Chaves, FraseErradaNaoDestroiAsChaves) {
  teste::Insere_Com_Chaves(dm->Juv_Local_IBDatabase, dm->JUV_IBTransaction, "CNS_SS",
                           {{{"SS_GESTAO", "351000"}, {"SS_CGC", "1"}}, {{"SS_GESTAO", "351000"}, {"SS_CGC", "2"}},
                            {{"SS_GESTAO", "352000"}, {"SS_CGC", "3"}}});
  dm->Desconecta_Banco();
  const auto conf = pasta->caminho() / "talmir.conf";

  // A wrong passphrase makes both commands exit with 1 and name the setting. An empty passphrase
  // is a bad setting, exit 2.
  std::ofstream(conf, std::ios::trunc) << "frase_chave = LUPA_VERNOTB\n";
  auto r = Talmir("gerar-chaves --classe CNS");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_NE(r.texto.find("frase_chave"), std::string::npos) << r.texto;
  r = Talmir("verificar-integridade --classe CNS");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  EXPECT_NE(r.texto.find("frase_chave"), std::string::npos) << r.texto;

  std::ofstream(conf, std::ios::trunc) << "frase_chave =\n";
  r = Talmir("gerar-chaves --classe CNS");
  EXPECT_EQ(r.codigo, 2) << r.texto;
  EXPECT_NE(r.texto.find("frase_chave"), std::string::npos) << r.texto;

  // Without the file the default passphrase applies again, and the keys verify unchanged.
  std::filesystem::remove(conf);
  r = Talmir("verificar-integridade --classe CNS");
  EXPECT_EQ(r.codigo, 0) << r.texto;
}

// The removal of corrupt managers at start and the re-keying it needs are one
// unit: a kill at any point leaves a base that the next runs finish and that
// then verifies.
TEST_F(Cli_Chaves, MorteEntreExclusaoERecalculoNaoCorrompe) {
  auto& c = dm->Juv_Local_IBDatabase;
  auto& tr = dm->JUV_IBTransaction;
  // TB_CNS knows only manager 431490. In both consolidated tables, the unknown manager 290000 is
  // the first of three rows.
  teste::Insere_Com_Chaves(c, tr, "TB_CNS", {{{"CNS_CMP", "200904"}, {"CNS_GESTOR", "431490"}, {"CNS_CONDIC", "PM"}}});
  for (const char* tabela : {"CNS_IPU", "CNS_PRD"}) {
    std::string gestor = std::string(tabela) == "CNS_IPU" ? "IPU_GESTOR" : "PRD_GESTOR";
    std::string condic = std::string(tabela) == "CNS_IPU" ? "IPU_CONDIC" : "PRD_CONDIC";
    // The manager missing from TB_CNS comes first, so removing it shifts every ordinal.
    teste::Insere_Com_Chaves(c, tr, tabela,
                             {{{gestor, "290000"}, {condic, "PE"}},
                              {{gestor, "431490"}, {condic, "PM"}},
                              {{gestor, "431490"}, {condic, "PM"}}});
  }
  dm->Desconecta_Banco();
  const std::string copia = pasta->Texto() + "COPIA.GDB";
  // The copy keeps the base from before any run, so each kill point starts from the same state.
  std::filesystem::copy_file(banco, copia);

  for (const char* ponto : {"exclusao_gestores", "recalculo_tabela", "recalculo_commit"}) {
    SCOPED_TRACE(ponto);
    std::filesystem::copy_file(copia, banco, std::filesystem::copy_options::overwrite_existing);
    // TALMIR_MATAR_EM names the step at which the process dies. It must exit with a nonzero code
    // and without the success message.
    auto r = teste::Executa("TALMIR_MATAR_EM=" + std::string(ponto) + " " + teste::Bin("talmir") + " --base " +
                            pasta->Texto() + " atualizar-banco </dev/null");
    EXPECT_NE(r.codigo, 0) << r.texto;
    EXPECT_EQ(r.texto.find("Banco de dados atualizado"), std::string::npos) << r.texto;
    // The next start finds the manager again, removes it and ends; the one after is clean.
    r = Talmir("atualizar-banco");
    r = Talmir("atualizar-banco");
    EXPECT_EQ(r.codigo, 0) << r.texto;
    r = Talmir("verificar-integridade --classe CNS");
    EXPECT_EQ(r.codigo, 0) << r.texto;
    // list() gathers every remaining IPU_GESTOR, and manager 290000 must be among none of them.
    auto lista = teste::Executa("printf 'select list(IPU_GESTOR) from CNS_IPU;\\n' | isql-fb -u sysdba -q " + banco);
    EXPECT_EQ(lista.texto.find("290000"), std::string::npos) << lista.texto;
  }
}

}  // namespace
