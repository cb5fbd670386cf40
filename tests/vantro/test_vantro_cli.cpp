// vantro ARQUIVO.QXV without a window: the log on standard output, exit 0/1,
// and the derivation taken from a TALMIR configuration given to it. The
// terminal shows UTF-8; the literals here are Windows-1252.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "banco_teste.h"
#include "configuracao.h"
#include "container.h"
#include "estado.h"
#include "texto.h"

namespace fs = std::filesystem;

namespace {

class Vantro_Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from the default configuration, with the program's folder set to the
    // temporary one.
    cfg::Atual() = cfg::Configuracao();
    talmir::Estado().pasta = pasta.Texto();
  }
  fs::path Em(const std::string& nome) const { return pasta.caminho() / nome; }
  void Exporta(const std::string& base) {
    // Writes a small database whose text, "banco " plus its base name, lets the extraction be
    // checked, then packs it and removes it so only the container remains.
    std::ofstream(Em(base + ".GDB"), std::ios::binary) << "banco " << base;
    talmir::Empacota_Remessa(pasta.caminho().string(), base);
    fs::remove(Em(base + ".GDB"));
  }
  // Runs the built vantro binary with args appended after a space and returns its exit code and
  // output.
  teste::Saida Vantro(const std::string& args) { return teste::Executa(teste::Bin("vantro") + " " + args); }
  teste::Pasta_Temporaria pasta;
};

TEST_F(Vantro_Cli, ExtraiComAConfiguracaoDoTalmirESaiComZero) {
  Exporta("AM43149001N200809");
  auto s = Vantro(Em("AM43149001N200809.QXV").string());
  ASSERT_EQ(s.codigo, 0) << s.texto;
  // Log lines end with a newline; the Windows-1252 literal is converted to UTF-8 before the output
  // is searched.
  EXPECT_NE(s.texto.find(" - Abrindo QXV - " + Em("AM43149001N200809.QXV").string() + "\n"), std::string::npos);
  EXPECT_NE(s.texto.find(texto::Cp1252_Para_Utf8(" - Abertura do QXV concluída.\n")), std::string::npos) << s.texto;
  EXPECT_EQ(teste::Le_Arquivo(Em("AM43149001N200809.GDB")), "banco AM43149001N200809");

  // An installation whose rule differs from the defaults.
  std::ofstream(Em("talmir.conf")) << "remessa_multiplicador = 211\nremessa_parcela = 97\n";
  fs::permissions(Em("talmir.conf"), fs::perms::owner_read | fs::perms::owner_write);
  cfg::Atual().Define("remessa_multiplicador", "211");
  cfg::Atual().Define("remessa_parcela", "97");
  Exporta("AM43149001N201003");
  auto sem = Vantro(Em("AM43149001N201003.QXV").string());
  // Without the file vantro uses the defaults: it exits 1, logs the error and creates no database.
  EXPECT_EQ(sem.codigo, 1) << sem.texto;
  EXPECT_NE(sem.texto.find(texto::Cp1252_Para_Utf8(" - Erro na extração do BD.\n")), std::string::npos) << sem.texto;
  EXPECT_FALSE(fs::exists(Em("AM43149001N201003.GDB")));
  auto com = Vantro("--talmir-conf " + Em("talmir.conf").string() + " " + Em("AM43149001N201003.QXV").string());
  EXPECT_EQ(com.codigo, 0) << com.texto;
  EXPECT_EQ(teste::Le_Arquivo(Em("AM43149001N201003.GDB")), "banco AM43149001N201003");
  // The password derived from the name's parts, 431490 and 201003, must not appear anywhere in the
  // output.
  EXPECT_EQ(com.texto.find(talmir::Senha_Remessa("431490", "201003")), std::string::npos);  // no secret in the log
}

TEST_F(Vantro_Cli, ErrosDeUsoEConfiguracao) {
  // Usage errors, no arguments or an unknown option, exit 2; a configuration file that cannot be
  // read gives exit 1 and is named in the output.
  EXPECT_EQ(Vantro("").codigo, 2);
  EXPECT_EQ(Vantro("--desconhecida x.QXV").codigo, 2);
  auto s = Vantro("--talmir-conf " + Em("nao_ha.conf").string() + " x.QXV");
  EXPECT_EQ(s.codigo, 1);
  EXPECT_NE(s.texto.find("nao_ha.conf"), std::string::npos) << s.texto;
}

}  // namespace
