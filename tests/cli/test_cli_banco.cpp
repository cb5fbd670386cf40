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


namespace {

const char* kKit =
    " --variante KIT --rotulo 200904A --min-talmir 03.25 --min-depara 01.00 --min-bdjuv 200901A --min-juv 02.10";

// Runs talmir with its two output streams apart: standard output only, or
// standard error only (the other sent away).
teste::Saida Saida_De(const std::string& args, bool erro) {
  const std::string cmd = teste::Bin("talmir") + " " + args;
  return teste::Executa(erro ? "{ " + cmd + " 2>&1 1>/dev/null; }" : "{ " + cmd + " 2>/dev/null; }");
}

}  // namespace

// Misspelled options, values that are options and stray words never reach a
// command: usage on standard error, exit 2, nothing created.
TEST_F(Linha_De_Comando, OpcoesDesconhecidasERestosSaoRecusados) {
  std::string gdb = pasta.Texto() + "BDTALMIR.GDB";
  ASSERT_EQ(Talmir("criar-tabelas --banco " + gdb + kKit).codigo, 0);
  const struct {
    const char* args;
    const char* motivo;
  } casos[] = {
      {"verificar-integridade --classe CNS --bnco OUTRO.GDB", "desconhecida: --bnco"},
      {"verificar-integridade --classe CNS sobra", "argumento inesperado: sobra"},
      {"criar-tabelas --variante MOV --banco --rotulo 200904A", "falta o valor de --banco"},
      {"atualizar-banco --banco", "falta o valor de --banco"},
      {"configuracao --relatorio", "desconhecida: --relatorio"},
      {"gerar-chaves --classe CNS --classe EXP", "repetida: --classe"},
  };
  for (const auto& c : casos) {
    auto r = Saida_De("--base " + pasta.Texto() + " " + c.args, true);
    EXPECT_EQ(r.codigo, 2) << c.args << "\n" << r.texto;
    EXPECT_NE(r.texto.find(c.motivo), std::string::npos) << c.args << "\n" << r.texto;
    EXPECT_NE(r.texto.find("uso: talmir"), std::string::npos) << r.texto;
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("--rotulo")));
  EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "--rotulo"));
  // Help asked for is standard output and success; no command is an error.
  for (const char* ajuda : {"ajuda", "--help", "criar-tabelas --help"}) {
    auto r = Saida_De(ajuda, false);
    EXPECT_EQ(r.codigo, 0) << ajuda;
    EXPECT_NE(r.texto.find("criar-tabelas"), std::string::npos) << ajuda << "\n" << r.texto;
  }
  EXPECT_EQ(Saida_De("", true).codigo, 2);
}

// Folder names are the system's bytes from end to end; a failed creation
// leaves no copy of the template behind.
TEST_F(Linha_De_Comando, PastaComAcentos) {
  const std::string base = pasta.Texto() + "P\xC3\xA7\xC3\xA3o";  // "Pção" in UTF-8
  std::filesystem::create_directory(base);
  std::filesystem::copy_file(teste::Caminho_Template(), base + "/BDTALMIR.NEW");
  auto r = teste::Executa(teste::Bin("talmir") + " --base '" + base + "' criar-tabelas --banco '" + base +
                          "/BDTALMIR.GDB'" + kKit);
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = teste::Executa(teste::Bin("talmir") + " --base '" + base + "' atualizar-banco");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find(base + "/BDTALMIR.GDB"), std::string::npos) << r.texto;  // not double-encoded

  // The engine refuses a file that is not a database: the copy made for it goes.
  std::ofstream(base + "/BDTALMIR.NEW", std::ios::trunc) << "isto nao e um banco";
  r = teste::Executa(teste::Bin("talmir") + " --base '" + base + "' criar-tabelas --banco '" + base +
                     "/NOVO.GDB'" + kKit);
  EXPECT_NE(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Motivo:"), std::string::npos) << r.texto;
  EXPECT_FALSE(std::filesystem::exists(base + "/NOVO.GDB"));
}

// A base held by another program, a file cut short: the engine's reason is
// said, the update never reports success, and every report header carries
// the database version label.
TEST_F(Linha_De_Comando, MotivosDoMotorEVersaoNoCabecalho) {
  std::string gdb = pasta.Texto() + "BDTALMIR.GDB";
  ASSERT_EQ(Talmir("criar-tabelas --banco " + gdb + kKit).codigo, 0);
  {
    talmir::TTALMIR_Data_Module dm("pinecrest");
    dm.Define_Banco(pasta.Texto(), "BDTALMIR.GDB");
    ASSERT_TRUE(dm.Conecta_Banco());
    auto r = Talmir("atualizar-banco");
    EXPECT_EQ(r.codigo, 2) << r.texto;
    EXPECT_NE(r.texto.find("Outro programa est"), std::string::npos) << r.texto;
  }

  // A remittance check from the command line writes its report with the header.
  std::string remessa = pasta.Texto() + "REMESSA.GDB";
  ASSERT_EQ(Talmir("criar-tabelas --banco " + remessa + " --variante EXP --rotulo 200904A").codigo, 0);
  Isql(remessa, "insert into TB_MNT (MNT_CMP, MNT_GESTOR, MNT_CONDIC, MNT_ID) values (200904, 431490, 0, 1);\\ncommit;");
  auto r = Talmir("verificar-integridade --classe EXP --relatorio --banco " + remessa);
  EXPECT_EQ(r.codigo, 1) << r.texto;
  std::string relatorio = teste::Le_Arquivo(pasta.caminho() / "REL_TALMIR_VRFREM.TXT");
  EXPECT_NE(relatorio.find("TALMIR: 03.25 - BDTALMIR: 200904A)"), std::string::npos) << relatorio;

  // An updated installation cut to 2 MB, as a copy that stopped midway leaves it.
  ASSERT_EQ(Talmir("atualizar-banco").codigo, 0);
  std::filesystem::resize_file(gdb, 2 * 1024 * 1024);
  r = Talmir("atualizar-banco");
  EXPECT_NE(r.codigo, 0) << r.texto;
  EXPECT_EQ(r.texto.find("Banco de dados atualizado"), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("File size is less than expected"), std::string::npos) << r.texto;
  // Multi-line messages break with line feeds on a terminal, never a bare CR.
  EXPECT_EQ(r.texto.find('\r'), std::string::npos) << r.texto;
}

// The default account's settings are checked before anything is built.
TEST_F(Linha_De_Comando, ContaPadraoInvalidaNaoDeixaBancoPelaMetade) {
  std::string gdb = pasta.Texto() + "BDTALMIR.GDB";
  for (const char* conf : {"conta_padrao = CONTA_COM_17_LETRA\n", "senha_conta_padrao = segredo123\n"}) {
    std::ofstream(pasta.caminho() / "talmir.conf", std::ios::trunc) << conf;
    auto r = Talmir("criar-tabelas --banco " + gdb + kKit);
    EXPECT_EQ(r.codigo, 2) << conf << r.texto;
    EXPECT_NE(r.texto.find("talmir.conf, linha 1"), std::string::npos) << r.texto;
    EXPECT_FALSE(std::filesystem::exists(gdb)) << conf;
  }
  // A lower-case name and a short password are kept as the sign-in boxes keep them.
  std::ofstream(pasta.caminho() / "talmir.conf", std::ios::trunc) << "conta_padrao = chefe\nsenha_conta_padrao = abc\n";
  ASSERT_EQ(Talmir("criar-tabelas --banco " + gdb + kKit).codigo, 0);
  ASSERT_EQ(Talmir("atualizar-banco").codigo, 0);
  auto r = Talmir("iniciar");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("LM_USERNAME: CHEFE"), std::string::npos) << r.texto;
}
