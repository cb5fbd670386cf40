// Other programs read what we wrote; the "localhost:" road through a real server.
#include <gtest/gtest.h>

#include "banco_teste.h"
#include "catalogo.h"
#include "servidor_firebird.h"

using teste::Banco;

TEST_F(Banco, IsqlLeOsBancosCriados) {
  Kit();
  dm->Cria_tabelas_banco("MOV");
  dm->JUV_IBTransaction.Commit();
  dm->Cria_tabelas_banco("CONS");
  Sql("insert into S_UPS (UPS_ID, UPS_RZSC) values ('1234567', 'SECRETARIA DE SA\xDA" "DE')");
  dm->Desconecta_Banco();
  auto r = teste::Executa("printf 'show tables;\\nselect UPS_RZSC from S_UPS;\\nshow index CNS_APA;\\n' | "
                          "isql-fb -u sysdba -q " + banco);
  EXPECT_EQ(r.codigo, 0) << r.texto;
  for (const char* t : {"S_CTR", "SYSUAF", "S_PRD", "CNS_PRDREP", "TB_CNS", "CNS_APA003"})
    EXPECT_NE(r.texto.find(t), std::string::npos) << t << "\n" << r.texto;
  // The bytes were stored as handed over: Windows-1252 0xDA for the accented U.
  EXPECT_NE(r.texto.find("SECRETARIA DE SA\xDA" "DE"), std::string::npos) << r.texto;
}

TEST_F(Banco, GbakRestauraOBancoCriado) {
  Kit();
  dm->Desconecta_Banco();
  std::string bk = pasta->Texto() + "copia.fbk", novo = pasta->Texto() + "novo.gdb";
  auto r = teste::Executa("gbak -b -user sysdba " + banco + " " + bk + " && gbak -c -user sysdba " + bk + " " + novo);
  ASSERT_EQ(r.codigo, 0) << r.texto;
  auto q = teste::Executa("printf 'select CTR_TAB from S_CTR;\\n' | isql-fb -u sysdba -q " + novo);
  EXPECT_NE(q.texto.find("200904A"), std::string::npos) << q.texto;
}

TEST_F(Banco, ServicosDeBackupERestauracao) {
  Kit();
  dm->Desconecta_Banco();
  auto s = dm->Servicos();
  std::string bk = pasta->Texto() + "BDTALMIR.GDK", novo = pasta->Texto() + "RESTAURADO.GDB";
  auto linhas = s.Backup(banco, bk);
  EXPECT_FALSE(linhas.empty());
  ASSERT_TRUE(std::filesystem::exists(bk));
  s.Restaura(bk, novo, false);
  dm->Define_Banco(pasta->Texto(), "RESTAURADO.GDB");
  ASSERT_TRUE(dm->Conecta_Banco());
  EXPECT_EQ(Valor("select CTR_TAB from S_CTR"), "200904A");
}

// A name that only the server knows (one of its aliases): the direct
// (embedded) open fails and the connection comes up through "localhost:".
TEST_F(Banco, AbreBancoRemessaPeloServidorLocal) {
  std::filesystem::create_directory(pasta->caminho() / "remessas");
  std::filesystem::copy_file(teste::Caminho_Template(), pasta->caminho() / "remessas" / "REMESSA.GDB");
  ASSERT_FALSE(std::filesystem::exists("remessas/REMESSA.GDB"));
  teste::Servidor_Firebird servidor(pasta->Texto() + "servidor",
                                   {{"remessas/REMESSA.GDB", pasta->Texto() + "remessas/REMESSA.GDB"}});

  talmir::TTALMIR_Data_Module remoto(servidor.Senha());
  remoto.Abre_Banco_Remessa("remessas/", "REMESSA.GDB");
  ASSERT_TRUE(remoto.EXP_IBDatabase.Conectado());
  EXPECT_EQ(remoto.EXP_IBDatabase.arquivo, "localhost:remessas/REMESSA.GDB");
  remoto.EXP_IBTransaction.Inicia();
  remoto.Cria_tabelas_banco("EXP", "200904A");
  remoto.EXP_IBTransaction.Commit();
  EXPECT_TRUE(remoto.Existe_Tabela_Remessa("TB_PRD"));
  EXPECT_TRUE(remoto.Fecha_Banco_Remessa());

  // A wrong administrator password leaves the connection closed, silently.
  talmir::TTALMIR_Data_Module errado("senha-errada");
  errado.Abre_Banco_Remessa("remessas/", "REMESSA.GDB");
  EXPECT_FALSE(errado.EXP_IBDatabase.Conectado());
  // An empty folder is not retried through the server.
  errado.Abre_Banco_Remessa("", "remessas/REMESSA.GDB");
  EXPECT_FALSE(errado.EXP_IBDatabase.Conectado());
  EXPECT_TRUE(mensagens.itens.empty());
}
