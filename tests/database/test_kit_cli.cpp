// talmir kit and talmir instalar-kit run as an operator would, on a generated
// reference folder: the kit is built, passes unzip's test, installs and updates.
#include <gtest/gtest.h>

#include <filesystem>

#include "amostra.h"
#include "banco_teste.h"

namespace {

namespace fs = std::filesystem;

class Kit_Linha_De_Comando : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kit build needs the template as BDTALMIR.NEW in the base folder; without it the build
    // fails.
    fs::copy_file(teste::Caminho_Template(), pasta.caminho() / "BDTALMIR.NEW");
    amostra::Opcoes o;
    o.registros = 50;
    amostra::Gera_Referencias(ref, o);
  }
  teste::Saida Talmir(const std::string& args) {
    // Every run points --base at the temporary folder, so installs and updates land there.
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta.Texto() + " " + args);
  }
  teste::Pasta_Temporaria pasta;
  // Relies on pasta being declared before ref, since members initialise in declaration order.
  std::string ref = pasta.Texto() + "ref";
  // The options every kit run shares; the refusal cases change one of them at a time.
  std::string opcoes = " --competencia 12/2015 --letra C --min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A";
};

TEST_F(Kit_Linha_De_Comando, MontaTestaInstalaEAtualiza) {
  auto r = Talmir("kit --pasta " + ref + opcoes);
  ASSERT_EQ(r.codigo, 0) << r.texto;
  const std::string zip = ref + "/BDTALMIR201512C.ZIP";
  EXPECT_NE(r.texto.find("Kit gravado em " + zip), std::string::npos) << r.texto;
  // Not a terminal: one plain line per table.
  EXPECT_NE(r.texto.find("S_CDN: "), std::string::npos) << r.texto;
  EXPECT_NE(r.texto.find("PROCEDIMENTOS x SERVI\xC3\x87OS x CLASSIFICA\xC3\x87\xC3\x83O: "), std::string::npos);
  // Output that is not a terminal must hold no carriage returns that would redraw progress lines.
  EXPECT_EQ(r.texto.find('\r'), std::string::npos);
  EXPECT_FALSE(fs::exists(ref + "/BDTALMIR.GDB"));

  // unzip -t checks every entry's integrity without extracting.
  auto t = teste::Executa("unzip -t " + zip);
  EXPECT_EQ(t.codigo, 0) << t.texto;
  EXPECT_NE(t.texto.find("BDTALMIR.GDB"), std::string::npos) << t.texto;

  r = Talmir("instalar-kit " + zip);
  ASSERT_EQ(r.codigo, 0) << r.texto;
  r = Talmir("instalar-kit " + zip);
  // A second install without --substituir exits with 1 and names the option to use.
  EXPECT_EQ(r.codigo, 1);
  EXPECT_NE(r.texto.find("--substituir"), std::string::npos) << r.texto;
  r = Talmir("instalar-kit " + zip + " --substituir");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Banco anterior guardado como " + pasta.Texto() + "BDTALMIR_"), std::string::npos);

  r = Talmir("atualizar-banco");
  EXPECT_EQ(r.codigo, 0) << r.texto;
}

TEST_F(Kit_Linha_De_Comando, OpcoesRuinsERecusasNaoCriamNada) {
  struct Caso {
    std::string args;
    int codigo;
    std::string trecho;
  };
  // Bad or missing options exit with 2, refused runs with 1, and each message names the offending
  // option or error.
  const Caso casos[] = {
      {"kit --pasta " + ref + " --competencia 13/2015 --min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A", 2,
       "--competencia"},
      {"kit --pasta " + ref + " --competencia 12/2015 --min-depara 2.0 --min-juv 04.00 --min-bdjuv 201512A", 2,
       "--min-depara"},
      {"kit --pasta " + ref + " --competencia 12/2015 --min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512", 2,
       "--min-bdjuv"},
      {"kit --pasta " + ref + " --competencia 12/2015 --letra a --min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A",
       2, "--letra"},
      {"kit --pasta " + ref + " --competencia 12/2015 --min-depara 02.00 --min-bdjuv 201512A", 2, "min-juv"},
      {"kit --pasta " + ref + " --competencia 11/2015 --min-depara 02.00 --min-juv 04.00 --min-bdjuv 201512A", 1,
       "Erro:2050"},
      {"kit --pasta " + pasta.Texto() + "nada" + opcoes, 1, "Erro:2051"},
      {"instalar-kit", 2, "ARQUIVO.ZIP"},
      {"instalar-kit " + ref + "/s_pa.dbf", 1, "n\xC3\xA3o \xC3\xA9 um arquivo zip"},
  };
  for (const auto& c : casos) {
    auto r = Talmir(c.args);
    EXPECT_EQ(r.codigo, c.codigo) << c.args << "\n" << r.texto;
    EXPECT_NE(r.texto.find(c.trecho), std::string::npos) << c.args << "\n" << r.texto;
  }
  // No case may leave a base in the reference folder or the base folder.
  EXPECT_FALSE(fs::exists(ref + "/BDTALMIR.GDB"));
  EXPECT_FALSE(fs::exists(pasta.caminho() / "BDTALMIR.GDB"));
}

}  // namespace
