// The database commands of the talmir command line, run as a user would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "banco_teste.h"

namespace {

class Linha_De_Comando : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(teste::Caminho_Template(), pasta.caminho() / "BDTALMIR.NEW");
  }
  teste::Saida Talmir(const std::string& args) {
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta.Texto() + " " + args);
  }
  std::string Isql(const std::string& banco, const std::string& sql) {
    return teste::Executa("printf '" + sql + "\\n' | isql-fb -u sysdba -q " + banco).texto;
  }
  teste::Pasta_Temporaria pasta;
};

}  // namespace

TEST_F(Linha_De_Comando, MontaUmaInstalacaoEAtualiza) {
  std::string gdb = pasta.Texto() + "BDTALMIR.GDB";
  auto r = Talmir("criar-tabelas --banco " + gdb +
                  " --variante KIT --rotulo 200904A --min-talmir 03.25 --min-depara 01.00 "
                  "--min-bdjuv 200901A --min-juv 02.10");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = Talmir("atualizar-banco");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Banco de dados atualizado"), std::string::npos) << r.texto;
  std::string saida = Isql(gdb, "select CTR_TAB, CTR_EXE from S_CTR;\\nshow index S_PASRV;\\nshow table ADESAO;");
  EXPECT_NE(saida.find("200904A"), std::string::npos) << saida;
  EXPECT_NE(saida.find("PASRV001"), std::string::npos) << saida;
  EXPECT_NE(saida.find("FINANC"), std::string::npos) << saida;
  // A second update changes nothing and still succeeds.
  EXPECT_EQ(Talmir("atualizar-banco").codigo, 0);

  std::string remessa = pasta.Texto() + "REMESSA.GDB";
  r = Talmir("criar-tabelas --banco " + remessa + " --variante EXP --rotulo 200904A");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(Isql(remessa, "show table TB_CBO;").find("CBO_GESTOR"), std::string::npos);
}

TEST_F(Linha_De_Comando, EntradasRuinsDaoMensagemClaraESaidaNaoZero) {
  std::ofstream(pasta.caminho() / "LIXO.GDB") << "nada de banco aqui";
  struct Caso {
    std::string args;
    std::string trecho;
  };
  const Caso casos[] = {
      {"criar-tabelas --banco " + pasta.Texto() + "LIXO.GDB --variante MOV", "banco"},
      {"atualizar-banco --banco " + pasta.Texto() + "LIXO.GDB", "banco de dados"},
      {"atualizar-banco", "Erro:2047 - Arquivo " + pasta.Texto() + "BDTALMIR.GDB n\xC3\xA3o encontrado!"},
      {"criar-tabelas --banco " + pasta.Texto() + "X.GDB --variante KIT --rotulo 2009", "--rotulo"},
      {"criar-tabelas --banco " + pasta.Texto() + "X.GDB --variante OUTRA", "variante"},
      {"criar-tabelas --variante MOV", "--banco"},
      {"comando-que-nao-existe", "desconhecido"},
  };
  for (const auto& c : casos) {
    auto r = Talmir(c.args);
    EXPECT_NE(r.codigo, 0) << c.args;
    EXPECT_LT(r.codigo, 128) << c.args;  // a message, never a crash
    EXPECT_NE(r.texto.find(c.trecho), std::string::npos) << c.args << "\n" << r.texto;
  }
  EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "X.GDB"));
  EXPECT_EQ(teste::Le_Arquivo(pasta.caminho() / "LIXO.GDB"), "nada de banco aqui");
}

TEST_F(Linha_De_Comando, ModeloAusente) {
  std::filesystem::remove(pasta.caminho() / "BDTALMIR.NEW");
  auto r = Talmir("criar-tabelas --banco " + pasta.Texto() + "NOVO.GDB --variante KIT --rotulo 200904A");
  EXPECT_EQ(r.codigo, 2);
  EXPECT_NE(r.texto.find("BDTALMIR.NEW n\xC3\xA3o encontrado"), std::string::npos) << r.texto;
  EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "NOVO.GDB"));
}

TEST_F(Linha_De_Comando, ConfiguracaoIlegivel) {
  std::filesystem::create_directory(pasta.caminho() / "talmir.conf");  // cannot be read as a file
  auto r = Talmir("atualizar-banco");
  EXPECT_EQ(r.codigo, 2);
  EXPECT_NE(r.texto.find("talmir.conf"), std::string::npos) << r.texto;
  std::filesystem::remove(pasta.caminho() / "talmir.conf");
  std::ofstream(pasta.caminho() / "talmir.conf") << "senha_sysdba\n";
  r = Talmir("atualizar-banco");
  EXPECT_EQ(r.codigo, 2);
  EXPECT_NE(r.texto.find("linha 1"), std::string::npos) << r.texto;
}

TEST_F(Linha_De_Comando, ConfiguracaoNaoMostraSegredos) {
  std::ofstream(pasta.caminho() / "talmir.conf") << "senha_sysdba = s3gr3d0\nconta_padrao = CHEFE\n";
  auto r = Talmir("configuracao");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("conta_padrao = CHEFE"), std::string::npos) << r.texto;
  EXPECT_EQ(r.texto.find("s3gr3d0"), std::string::npos) << r.texto;
  EXPECT_EQ(r.texto.find("LUPA_VERNOTA"), std::string::npos) << r.texto;
}
