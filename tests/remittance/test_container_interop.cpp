// Containers we write, tested and extracted by Info-ZIP unzip and 7-Zip with
// the derived password; containers Info-ZIP zip wrote, read by us.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "banco_teste.h"
#include "configuracao.h"
#include "container.h"
#include "estado.h"

namespace fs = std::filesystem;

namespace {

void Grava(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// Seed 11 and bytes in 48..87 make the same data every run.
std::string Conteudo(std::size_t n) {
  std::mt19937 g(11);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g() % 40 + 48);
  return s;
}

// Reads a little-endian 16-bit field; for example bytes 0x14, 0x00 give 20.
std::uint16_t U16(const std::string& b, std::size_t i) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8);
}

class Container_Interop : public ::testing::Test {
 protected:
  // The configuration and program state are reset and pointed at a fresh folder so earlier tests
  // leak nothing in.
  void SetUp() override {
    pasta = std::make_unique<teste::Pasta_Temporaria>();
    cfg::Atual() = cfg::Configuracao();
    talmir::Estado() = talmir::Estado_Programa();
    talmir::Estado().pasta = pasta->Texto();
    escopo = std::make_unique<ui::Sink_Escopo>(mensagens);
  }
  fs::path Em(const std::string& nome) const { return pasta->caminho() / nome; }
  std::string Pasta() const { return pasta->caminho().string(); }
  std::unique_ptr<teste::Pasta_Temporaria> pasta;
  ui::Sink_Gravador mensagens;
  // Declared after mensagens, so it is destroyed first and never outlives the recorder it routes
  // messages to.
  std::unique_ptr<ui::Sink_Escopo> escopo;
};

TEST_F(Container_Interop, UnzipE7zTestamEExtraemOQueGravamos) {
  const std::string dados = Conteudo(500000);
  // A municipal and a state base with passwords, and the 200809 competence that has none.
  for (const std::string base : {"AM43149001N200905", "AE43000001N200810", "AM43149001N200809"}) {
    SCOPED_TRACE(base);
    const std::string senha = talmir::Senha_Remessa(base.substr(2, 6), base.substr(11, 6));
    EXPECT_EQ(senha.empty(), base.substr(11) == "200809");
    Grava(Em(base + ".GDB"), dados);
    talmir::Empacota_Remessa(Pasta(), base);
    fs::remove(Em(base + ".GDB"));
    const std::string qxv = Em(base + ".QXV").string();

    // The records as the application note lays them out: one entry, deflate,
    // the encryption bit only with a password, no UTF-8 flag, no extra fields
    // (so no Zip64), version needed 2.0.
    const std::string b = teste::Le_Arquivo(qxv);
    ASSERT_EQ(b.substr(0, 4), std::string("PK\3\4", 4));
    // Offsets of the local header: 4 version needed, 6 flags (bit 0 encryption, bit 11 UTF-8), 8
    // method (8 is deflate), 28 extra field length.
    EXPECT_EQ(U16(b, 4), 20);
    EXPECT_EQ(U16(b, 6) & 1, senha.empty() ? 0 : 1);
    EXPECT_EQ(U16(b, 6) & 0x800, 0);
    EXPECT_EQ(U16(b, 8), 8);
    EXPECT_EQ(U16(b, 28), 0);
    EXPECT_EQ(b.find(std::string("PK\6\6", 4)), std::string::npos);
    // Assumes no archive comment, so the end record occupies the last 22 bytes.
    EXPECT_EQ(U16(b, b.size() - 22 + 10), 1);  // entries in the end record

    const std::string p = senha.empty() ? "" : " -P " + senha;
    auto t = teste::Executa("unzip -t" + p + " " + qxv);
    EXPECT_EQ(t.codigo, 0) << t.texto;
    auto x = teste::Executa("unzip -o" + p + " " + qxv + " -d " + Pasta() + "/unzip");
    ASSERT_EQ(x.codigo, 0) << x.texto;
    EXPECT_EQ(teste::Le_Arquivo(Em("unzip/" + base + ".GDB")), dados);
    // A dummy password keeps 7z from prompting when the archive has none.
    auto s = teste::Executa("7z t -p" + (senha.empty() ? std::string("x") : senha) + " " + qxv);
    EXPECT_EQ(s.codigo, 0) << s.texto;
    EXPECT_NE(s.texto.find("Everything is Ok"), std::string::npos) << s.texto;
    if (!senha.empty()) {
      // Prefixing a digit makes a password that must fail.
      auto errada = teste::Executa("unzip -t -P 1" + senha + " " + qxv);
      EXPECT_NE(errada.codigo, 0) << errada.texto;
    }
  }
}

TEST_F(Container_Interop, LemosOQueOZipDaInfoZipGravou) {
  const std::string dados = Conteudo(300000);
  for (const std::string base : {"AM43149001N200905", "AM43149001N200809"}) {
    SCOPED_TRACE(base);
    const std::string senha = talmir::Senha_Remessa(base.substr(2, 6), base.substr(11, 6));
    Grava(Em(base + ".GDB"), dados);
    // -1 gives fast deflate and -j stores the bare file name, matching what the reader expects.
    auto z = teste::Executa("cd " + Pasta() + " && zip -q -1 -j" + (senha.empty() ? "" : " -P " + senha) + " " +
                            base + ".QXV " + base + ".GDB");
    ASSERT_EQ(z.codigo, 0) << z.texto;
    fs::remove(Em(base + ".GDB"));
    for (auto leitor : {talmir::Leitor_Remessa::Importacao, talmir::Leitor_Remessa::Descompactacao}) {
      ASSERT_TRUE(talmir::Abre_Remessa(Pasta(), base, leitor)) << testing::PrintToString(mensagens.Textos());
      EXPECT_EQ(teste::Le_Arquivo(Em(base + ".GDB")), dados);
    }
  }
  // Another password than the derived one.
  Grava(Em("AM43149001N200905.GDB"), dados);
  // An archive made with any password other than the derived one must be refused with 2088.
  auto z = teste::Executa("cd " + Pasta() + " && rm -f AM43149001N200905.QXV && zip -q -j -P 123 "
                          "AM43149001N200905.QXV AM43149001N200905.GDB");
  ASSERT_EQ(z.codigo, 0) << z.texto;
  EXPECT_FALSE(talmir::Abre_Remessa(Pasta(), "AM43149001N200905", talmir::Leitor_Remessa::Importacao));
  EXPECT_EQ(mensagens.Textos().back(), "Erro:2088 - Não consegui abrir o QXV. Senha inválida.");
  EXPECT_FALSE(fs::exists(Em("AM43149001N200905.GDB")));
}

// Info-ZIP keeps a "../" entry as it was given; we refuse the container.
TEST_F(Container_Interop, EntradaComCaminhoGravadaPeloZipERecusada) {
  fs::create_directories(Em("a/b"));
  Grava(Em("a/AM43149001N200809.GDB"), "fora");
  // Run from a/b, zip stores the entry as "../AM43149001N200809.GDB".
  auto z = teste::Executa("cd " + Pasta() + "/a/b && zip -q ../../AM43149001N200809.QXV ../AM43149001N200809.GDB");
  ASSERT_EQ(z.codigo, 0) << z.texto;
  fs::remove(Em("a/AM43149001N200809.GDB"));
  EXPECT_FALSE(talmir::Abre_Remessa(Pasta(), "AM43149001N200809", talmir::Leitor_Remessa::Importacao));
  EXPECT_FALSE(fs::exists(Em("AM43149001N200809.GDB")));
  // The refusal writes the database nowhere: not in the folder, not where the entry points, not
  // above it.
  EXPECT_FALSE(fs::exists(Em("a/AM43149001N200809.GDB")));
  EXPECT_FALSE(fs::exists(pasta->caminho().parent_path() / "AM43149001N200809.GDB"));
}

}  // namespace
