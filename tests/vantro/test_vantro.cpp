// VANTRO's extraction on containers packed by TALMIR: the derived password,
// the unencrypted competence, its own password, damaged input and an older
// database of the same name.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "banco_teste.h"
#include "configuracao.h"
#include "container.h"
#include "estado.h"
#include "nucleo.h"

namespace fs = std::filesystem;

namespace {

void Grava(const fs::path& p, const std::string& bytes) {
  // Truncates the file and rewrites it with the given bytes.
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string Conteudo(std::size_t n) {
  std::string s(n, '\0');
  unsigned x = 12345;
  // A fixed linear congruential sequence from seed 12345 gives the same string for the same n;
  // each byte takes six bits of the state from bit 24 up and sets 0x40, so it lies between 0x40
  // and 0x7F.
  for (auto& c : s) c = static_cast<char>((((x = x * 1103515245u + 12345u) >> 24) & 0x3F) | 0x40);
  return s;
}

void Zip_Com(const fs::path& arquivo, const std::string& nome, const std::string& bytes, const std::string& senha) {
  zip_t* z = zip_open(arquivo.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  ASSERT_NE(z, nullptr);
  // zip_source_buffer is given freep 1, so libzip frees this malloc'ed copy itself; the string's
  // own buffer could not be handed over.
  void* copia = std::malloc(bytes.size() + 1);
  std::memcpy(copia, bytes.data(), bytes.size());
  // The entry name is stored as CP437.
  zip_int64_t i = zip_file_add(z, nome.c_str(), zip_source_buffer(z, copia, bytes.size(), 1), ZIP_FL_ENC_CP437);
  ASSERT_GE(i, 0);
  // An empty password leaves the entry unencrypted; any other gets traditional PKWARE encryption.
  if (!senha.empty()) zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_TRAD_PKWARE, senha.c_str());
  // The archive is written only when zip_close succeeds.
  ASSERT_EQ(zip_close(z), 0);
}

class Vantro : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta = std::make_unique<teste::Pasta_Temporaria>();
    // Configuration and global state are reset for each test, and the program's folder points at
    // the temporary directory; messages go to the recorder while escopo lives.
    cfg::Atual() = cfg::Configuracao();
    talmir::Estado() = talmir::Estado_Programa();
    talmir::Estado().pasta = pasta->Texto();
    escopo = std::make_unique<ui::Sink_Escopo>(mensagens);
    // The passwords are copied once here, so a later change to the configuration reaches the
    // export but not the extractor until senhas is updated by hand.
    senhas.arquivo = cfg::Atual().Valor("senha_vantro");
    senhas.multiplicador = cfg::Atual().Inteiro("remessa_multiplicador");
    senhas.parcela = cfg::Atual().Inteiro("remessa_parcela");
  }
  fs::path Em(const std::string& nome) const { return pasta->caminho() / nome; }
  // A container as TALMIR's export packs it.
  void Exporta(const std::string& base, const std::string& bytes) {
    Grava(Em(base + ".GDB"), bytes);
    talmir::Empacota_Remessa(pasta->caminho().string(), base);
    fs::remove(Em(base + ".GDB"));
  }
  bool Executa(const std::string& caminho) {
    linhas.clear();
    painel = ui::Painel_Memoria();
    // Each call builds a fresh extractor with a cleared panel and log, so each call's results
    // stand alone.
    vantro::TFoVANTRO_Nucleo n(painel, senhas, [this](const std::string& l) { linhas.push_back(l); });
    n.Path_QXV_Edit = caminho;
    return n.Button1Click();
  }
  // The log lines without their time stamps.
  std::vector<std::string> Mensagens() const {
    std::vector<std::string> v;
    for (const auto& l : linhas) {
      EXPECT_GT(l.size(), 11u);
      // Each line starts with an 11-character stamp such as "12:34:56 - ", with colons at 2 and 5
      // and " - " at 8; the stamp is dropped.
      EXPECT_EQ(l.substr(2, 1) + l.substr(5, 1) + l.substr(8, 3), "::" + std::string(" - ")) << l;
      v.push_back(l.substr(11));
    }
    return v;
  }
  std::unique_ptr<teste::Pasta_Temporaria> pasta;
  ui::Sink_Gravador mensagens;
  std::unique_ptr<ui::Sink_Escopo> escopo;
  vantro::Senhas senhas;
  ui::Painel_Memoria painel;
  std::vector<std::string> linhas;
};

TEST_F(Vantro, AbreOQueOTalmirExportouComESemSenha) {
  const std::string dados = Conteudo(300000);
  // The same 300000 bytes are exported under three names and must come back byte for byte; after
  // success Executar is disabled and Sair enabled.
  for (const std::string base : {"AM43149001N200905", "AE43000001N200810", "AM43149001N200809"}) {
    SCOPED_TRACE(base);
    Exporta(base, dados);
    const std::string qxv = Em(base + ".QXV").string();
    ASSERT_TRUE(Executa(qxv)) << testing::PrintToString(linhas);
    EXPECT_EQ(teste::Le_Arquivo(Em(base + ".GDB")), dados);
    EXPECT_EQ(Mensagens(), (std::vector<std::string>{"Abrindo QXV - " + qxv, "Abertura do QXV concluída."}));
    EXPECT_FALSE(painel.habilitado.at(vantro::controle::kExecutar));
    EXPECT_TRUE(painel.habilitado.at(vantro::controle::kSair));
  }
}

TEST_F(Vantro, SenhaPropriaEDerivadaDeOutraConfiguracao) {
  // A container under VANTRO's own password opens with it.
  Zip_Com(Em("AM43149001N200905.QXV"), "AM43149001N200905.GDB", "proprio", senhas.arquivo);
  ASSERT_TRUE(Executa(Em("AM43149001N200905.QXV").string()));
  EXPECT_EQ(teste::Le_Arquivo(Em("AM43149001N200905.GDB")), "proprio");
  // An installation with other settings: only the same settings open it.
  cfg::Atual().Define("remessa_multiplicador", "77");
  cfg::Atual().Define("remessa_parcela", "5");
  Exporta("AM43149001N200906", Conteudo(1000));
  EXPECT_FALSE(Executa(Em("AM43149001N200906.QXV").string()));
  senhas.multiplicador = 77;
  senhas.parcela = 5;
  EXPECT_TRUE(Executa(Em("AM43149001N200906.QXV").string()));
}

TEST_F(Vantro, DanificadoDaErroEDesabilitaOsDoisBotoes) {
  Exporta("AM43149001N200905", Conteudo(300000));
  std::string bytes = teste::Le_Arquivo(Em("AM43149001N200905.QXV"));
  // Three kinds of damage: one byte in the middle flipped with 0x21, the file cut to a third, and
  // text that is no zip at all.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"meio trocado", [&] { std::string b = bytes; b[b.size() / 2] ^= 0x21; return b; }()},
      {"cortado", bytes.substr(0, bytes.size() / 3)},
      {"não é zip", "isto não é um arquivo zip"},
  };
  for (const auto& [nome, conteudo] : casos) {
    SCOPED_TRACE(nome);
    Grava(Em("AM43149001N200905.QXV"), conteudo);
    // An older database sits beside each damaged container.
    Grava(Em("AM43149001N200905.GDB"), "banco antigo");
    EXPECT_FALSE(Executa(Em("AM43149001N200905.QXV").string()));
    auto m = Mensagens();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[1], "Erro na extração do BD.");
    EXPECT_FALSE(painel.habilitado.at(vantro::controle::kExecutar));
    EXPECT_FALSE(painel.habilitado.at(vantro::controle::kSair));
    // The older file is left as it was, and no temporary file stays behind.
    EXPECT_EQ(teste::Le_Arquivo(Em("AM43149001N200905.GDB")), "banco antigo");
    // The container and the database begin with AM and contain no ".AM", so any entry that does is
    // a leftover.
    for (const auto& e : fs::directory_iterator(pasta->caminho()))
      EXPECT_EQ(e.path().filename().string().find(".AM"), std::string::npos) << e.path();
  }
  // A missing container gives the same error line as a damaged one.
  EXPECT_FALSE(Executa(Em("NAOEXISTE.QXV").string()));
  EXPECT_EQ(Mensagens().at(1), "Erro na extração do BD.");
}

TEST_F(Vantro, BancoAntigoSoESubstituidoNoSucessoEOLogDiz) {
  Exporta("AM43149001N200905", "novo");
  Grava(Em("AM43149001N200905.GDB"), "antigo");
  ASSERT_TRUE(Executa(Em("AM43149001N200905.QXV").string()));
  EXPECT_EQ(teste::Le_Arquivo(Em("AM43149001N200905.GDB")), "novo");
  // When a successful extraction writes over an older file, the second log line names the replaced
  // path before the closing line.
  EXPECT_EQ(Mensagens().at(1), "Arquivo existente substituído: " + Em("AM43149001N200905.GDB").string());
  EXPECT_EQ(Mensagens().at(2), "Abertura do QXV concluída.");
}

TEST_F(Vantro, SoAEntradaComONomeDoContainerSemPasta) {
  fs::create_directories(Em("sub"));
  // An entry inside a folder, one climbing out with "..", and one with another name are each
  // refused, and nothing is created in either folder or under sub/dir.
  for (const std::string entrada : {"dir/AM43149001N200809.GDB", "../AM43149001N200809.GDB", "OUTRO.GDB"}) {
    SCOPED_TRACE(entrada);
    Zip_Com(Em("sub/AM43149001N200809.QXV"), entrada, "x", "");
    EXPECT_FALSE(Executa(Em("sub/AM43149001N200809.QXV").string()));
    EXPECT_FALSE(fs::exists(Em("AM43149001N200809.GDB")));
    EXPECT_FALSE(fs::exists(Em("sub/AM43149001N200809.GDB")));
    EXPECT_FALSE(fs::exists(Em("sub/dir")));
  }
  // A name typed without the extension still gives the database ".GDB".
  Zip_Com(Em("sub/AM43149001N200809"), "AM43149001N200809.GDB", "sem extensão", "");
  ASSERT_TRUE(Executa(Em("sub/AM43149001N200809").string()));
  EXPECT_EQ(teste::Le_Arquivo(Em("sub/AM43149001N200809.GDB")), "sem extensão");
  // Only the last component's extension counts: the dot in b.c belongs to a folder, so .GDB is
  // appended to AM1.
  EXPECT_EQ(vantro::Caminho_Banco("/a/b.c/AM1"), "/a/b.c/AM1.GDB");
}

}  // namespace
