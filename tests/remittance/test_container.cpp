// The .QXV container: names, the password rule, the reading sequence with its
// messages and report lines, and archives that try to write where they must not.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#include "banco_teste.h"
#include "configuracao.h"
#include "container.h"
#include "estado.h"

namespace fs = std::filesystem;
using talmir::Leitor_Remessa;

namespace {

// The name carries the manager code in characters 2 to 7 (431490) and the competence in characters
// 11 to 16, the same slices the interop test passes to Senha_Remessa.
const std::string kBase = "AM43149001N200905";       // encrypted (after 200809)
const std::string kBaseAberta = "AM43149001N200809";  // last competence without password

std::string Le(const fs::path& p) { return teste::Le_Arquivo(p); }
// Truncating binary write, so a shorter content never keeps a tail of the file it replaces.
void Grava(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// Bytes that deflate poorly, so a damaged stretch sits inside real data.
std::string Conteudo(std::size_t n, unsigned semente = 7) {
  // A fixed seed gives every run the same bytes, so a failure repeats exactly.
  std::mt19937 g(semente);
  std::string s(n, '\0');
  // Each byte falls in 32..95, printable but spread evenly enough that deflate gains little.
  for (auto& c : s) c = static_cast<char>(g() % 64 + 32);
  return s;
}

// Writes an archive with whatever entries a hostile or careless sender chose.
void Zip_Com(const fs::path& arquivo, const std::vector<std::pair<std::string, std::string>>& entradas,
             const std::string& senha = "") {
  int erro = 0;
  zip_t* z = zip_open(arquivo.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
  ASSERT_NE(z, nullptr);
  for (const auto& [nome, bytes] : entradas) {
    // One extra byte keeps malloc from being asked for zero bytes when an entry is empty; the
    // final argument 1 to zip_source_buffer gives the buffer to libzip to free.
    void* copia = std::malloc(bytes.size() + 1);
    std::memcpy(copia, bytes.data(), bytes.size());
    zip_source_t* s = zip_source_buffer(z, copia, bytes.size(), 1);
    // CP437 naming stores the name exactly as given, with no UTF-8 flag, so hostile names reach
    // the reader unchanged.
    zip_int64_t i = zip_file_add(z, nome.c_str(), s, ZIP_FL_ENC_CP437);
    ASSERT_GE(i, 0) << nome;
    // Only a non-empty password turns on traditional PKWARE encryption; with the default the
    // entries stay plain.
    if (!senha.empty()) zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_TRAD_PKWARE, senha.c_str());
  }
  ASSERT_EQ(zip_close(z), 0);
}

class Container : public teste::Banco {
 protected:
  std::string Pasta() const { return pasta->caminho().string(); }
  fs::path Em(const std::string& nome) const { return pasta->caminho() / nome; }
  // Packs content as base.GDB into base.QXV; the loose database is removed.
  void Empacota(const std::string& base, const std::string& bytes) {
    Grava(Em(base + ".GDB"), bytes);
    talmir::Empacota_Remessa(Pasta(), base);
    fs::remove(Em(base + ".GDB"));
  }
  // An absent report reads as empty, so the find() checks see npos instead of failing on a missing
  // file.
  std::string Relatorio(const std::string& nome) {
    return fs::exists(Em(nome)) ? Le(Em(nome)) : std::string();
  }
  std::vector<std::string> Textos() { return mensagens.Textos(); }
  // Every file under the test's folder (the folder above is shared with other runs).
  std::set<std::string> Arvore() {
    std::set<std::string> v;
    for (const auto& e : fs::recursive_directory_iterator(pasta->caminho())) v.insert(e.path().string());
    return v;
  }
};

// Worked numbers: (431490 + 200810) * 13 + 4079 = 8223979; with true as third argument the added
// term is dropped, giving 8219900.
TEST_F(Container, SenhaSoDepoisDe200809EDerivadaDasConfiguracoes) {
  EXPECT_EQ(talmir::Senha_Remessa("431490", "200809"), "");
  EXPECT_EQ(talmir::Senha_Remessa("431490", "200809", true), "");
  EXPECT_EQ(talmir::Senha_Remessa("431490", "200810"), std::to_string((431490 + 200810) * 13 + 4079));
  EXPECT_EQ(talmir::Senha_Remessa("431490", "200810", true), std::to_string((431490 + 200810) * 13));
  // After these settings the largest inputs give (999999 + 999999) * 1000 + 100000 = 2000098000,
  // below 2147483647.
  cfg::Atual().Define("remessa_multiplicador", "1000");
  cfg::Atual().Define("remessa_parcela", "100000");
  // The largest inputs still fit 32-bit signed arithmetic.
  EXPECT_EQ(talmir::Senha_Remessa("999999", "999999"), "2000098000");
  // The configuration refuses a multiplier above 1000 and a zero parcel, and a manager code with a
  // letter is refused by Senha_Remessa itself.
  EXPECT_THROW(cfg::Atual().Define("remessa_multiplicador", "1001"), cfg::Erro_Configuracao);
  EXPECT_THROW(cfg::Atual().Define("remessa_parcela", "0"), cfg::Erro_Configuracao);
  EXPECT_THROW(talmir::Senha_Remessa("43149X", "200905"), talmir::Erro_Remessa);
}

// Each bad name (letter in a digit slot, too short, a path, the installation name) throws
// Erro_Nome_Remessa quoting base.QXV.
TEST_F(Container, NomeSemDigitosNasPosicoesFalhaSoEsteContainerENaoTocaNada) {
  const std::string instalacao = Le(Em("BDTALMIR.GDB"));
  // A loose database under a refused name is planted to show the refusal deletes nothing.
  Grava(Em("AMX3149001N200905.GDB"), "solto");
  for (const std::string base : {"AMX3149001N200905", "AM43149001N2009O5", "AM4314900", "../BDTALMIR_______",
                                 "AM43149001N20090", "BDTALMIR"}) {
    SCOPED_TRACE(base);
    try {
      talmir::Abre_Remessa(Pasta(), base, Leitor_Remessa::Importacao);
      FAIL() << "aceitou";
    } catch (const talmir::Erro_Nome_Remessa& e) {
      EXPECT_NE(std::string(e.what()).find(base + ".QXV"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Le(Em("BDTALMIR.GDB")), instalacao);
  EXPECT_TRUE(fs::exists(Em("AMX3149001N200905.GDB")));  // nothing touched for a refused name
}

// Both an encrypted and an open competence go through all four readers.
TEST_F(Container, AbreComESemSenhaParaCadaLeitorEApagaOBancoSoltoAntes) {
  const std::string dados = Le(teste::Caminho_Template());
  for (const auto& base : {kBase, kBaseAberta}) {
    Empacota(base, dados);
    for (auto leitor : {Leitor_Remessa::Importacao, Leitor_Remessa::Visualizador, Leitor_Remessa::Validacao,
                        Leitor_Remessa::Descompactacao}) {
      SCOPED_TRACE(base + " " + std::to_string(static_cast<int>(leitor)));
      // A stale database is written before every open; the open must replace it with the packed
      // bytes.
      Grava(Em(base + ".GDB"), "banco velho");
      ASSERT_TRUE(talmir::Abre_Remessa(Pasta(), base, leitor)) << testing::PrintToString(Textos());
      EXPECT_EQ(Le(Em(base + ".GDB")), dados);
    }
    // Inspects what Empacota_Remessa wrote: a single deflated entry named base.GDB, encrypted only
    // for the 200905 competence.
    zip_t* z = zip_open(Em(base + ".QXV").c_str(), ZIP_RDONLY, nullptr);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
    EXPECT_EQ(zip_get_num_entries(z, 0), 1);
    EXPECT_EQ(std::string(st.name), base + ".GDB");
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    EXPECT_EQ(st.encryption_method, base == kBase ? ZIP_EM_TRAD_PKWARE : ZIP_EM_NONE);
    zip_discard(z);
  }
  // Success produces no user messages, only the unzip report line naming the container.
  EXPECT_TRUE(Textos().empty()) << testing::PrintToString(Textos());
  EXPECT_NE(Relatorio("REL_TALMIR_UNZIP.TXT").find("Banco de Dados do arquivo: " + Em(kBase + ".QXV").string() +
                                                   " extraido com sucesso"),
            std::string::npos);
}

// The archive uses the password without the added term, which only the Descompactacao reader
// tries.
TEST_F(Container, SegundaFormaSoNaDescompactacao) {
  Zip_Com(Em(kBase + ".QXV"), {{kBase + ".GDB", Conteudo(200000)}}, talmir::Senha_Remessa("431490", "200905", true));
  EXPECT_TRUE(talmir::Abre_Remessa(Pasta(), kBase, Leitor_Remessa::Descompactacao));
  for (auto leitor : {Leitor_Remessa::Importacao, Leitor_Remessa::Visualizador, Leitor_Remessa::Validacao}) {
    mensagens.itens.clear();
    // The other readers report 2088 and leave no database behind.
    EXPECT_FALSE(talmir::Abre_Remessa(Pasta(), kBase, leitor));
    EXPECT_EQ(Textos(), std::vector<std::string>{"Erro:2088 - Não consegui abrir o QXV. Senha inválida."});
    EXPECT_FALSE(fs::exists(Em(kBase + ".GDB")));
  }
}

TEST_F(Container, SenhaErradaDa2088ENadaExtraido) {
  // The empty password builds an unencrypted archive; the other two are wrong passwords for the
  // derived one.
  for (const std::string senha : {"", "123456", "*ÂR$T529! 17wbâ"}) {
    SCOPED_TRACE(senha);
    mensagens.itens.clear();
    Zip_Com(Em(kBase + ".QXV"), {{kBase + ".GDB", Conteudo(100000)}}, senha);
    // The stale file must be gone after a failed open, so the loose database is removed before
    // extraction is attempted.
    Grava(Em(kBase + ".GDB"), "velho");
    const bool aberto = talmir::Abre_Remessa(Pasta(), kBase, Leitor_Remessa::Importacao);
    if (senha.empty()) {
      // An entry sent without encryption needs no password.
      EXPECT_TRUE(aberto);
      continue;
    }
    EXPECT_FALSE(aberto);
    EXPECT_EQ(Textos(), std::vector<std::string>{"Erro:2088 - Não consegui abrir o QXV. Senha inválida."});
    EXPECT_FALSE(fs::exists(Em(kBase + ".GDB")));
  }
}

// A byte of the compressed data changed: the test of the whole archive finds it.
TEST_F(Container, ArquivoDanificadoDaALinhaDoLeitorENadaExtraido) {
  // Each reader has its own report file and error prefix for a damaged archive.
  struct Caso {
    Leitor_Remessa leitor;
    const char* relatorio;
    const char* linha;
  };
  for (const auto& base : {kBase, kBaseAberta}) {
    for (const Caso c : {Caso{Leitor_Remessa::Importacao, "REL_TALMIR_VRFREM.TXT", "Erro:2006 - "},
                         Caso{Leitor_Remessa::Validacao, "REL_TALMIR_VRFREM.TXT", "Erro:2006 - "},
                         Caso{Leitor_Remessa::Descompactacao, "REL_TALMIR_UNZIP.TXT", "Erro:2019 - "}}) {
      SCOPED_TRACE(base + c.linha);
      // 400000 bytes of Conteudo keep the compressed data large, so the middle byte lands inside
      // it.
      Empacota(base, Conteudo(400000));
      std::string bytes = Le(Em(base + ".QXV"));
      // XOR with 0x5A always changes the byte, whatever its value.
      bytes[bytes.size() / 2] ^= 0x5A;
      Grava(Em(base + ".QXV"), bytes);
      // Removing the report makes sure the line found below was written by this open.
      fs::remove(Em(c.relatorio));
      EXPECT_FALSE(talmir::Abre_Remessa(Pasta(), base, c.leitor));
      EXPECT_NE(Relatorio(c.relatorio).find(std::string(c.linha) + "Erro ao extrair banco de dados do arquivo: " +
                                            Em(base + ".QXV").string()),
                std::string::npos)
          << Relatorio(c.relatorio);
      // The unzip report must not claim success for any reader.
      EXPECT_EQ(Relatorio("REL_TALMIR_UNZIP.TXT").find("sucesso"), std::string::npos);
      EXPECT_FALSE(fs::exists(Em(base + ".GDB")));
    }
  }
}

// Truncated, or a central directory that lies about the entry: the container
// is refused as unreadable or as damaged, never half extracted.
TEST_F(Container, EntradaCortadaOuCabecalhoMentirosoNaoExtraiNada) {
  Empacota(kBaseAberta, Conteudo(300000));
  const std::string bom = Le(Em(kBaseAberta + ".QXV"));
  // The last PK\1\2 signature is the only entry's central directory header, the base for the field
  // offsets below.
  const std::size_t central = bom.rfind(std::string("PK\1\2", 4));
  ASSERT_NE(central, std::string::npos);
  std::vector<std::pair<std::string, std::string>> casos = {
      {"metade", bom.substr(0, bom.size() / 2)},
      {"sem fim", bom.substr(0, bom.size() - 10)},
      {"vazio", ""},
  };
  for (std::size_t campo : {20u, 24u, 42u}) {  // compressed size, size, local header offset
    std::string b = bom;
    // Adding 0x31 to the low byte of each field makes the directory disagree with the local data.
    b[central + campo] = static_cast<char>(b[central + campo] + 0x31);
    casos.emplace_back("campo " + std::to_string(campo), b);
  }
  for (const auto& [nome, bytes] : casos) {
    SCOPED_TRACE(nome);
    Grava(Em(kBaseAberta + ".QXV"), bytes);
    Grava(Em(kBaseAberta + ".GDB"), "velho");
    // Starts true so only an explicit false or an Erro_Remessa naming the container counts as
    // refusal.
    bool aberto = true;
    try {
      aberto = talmir::Abre_Remessa(Pasta(), kBaseAberta, Leitor_Remessa::Importacao);
    } catch (const talmir::Erro_Remessa& e) {
      aberto = false;
      EXPECT_NE(std::string(e.what()).find(kBaseAberta + ".QXV"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(aberto);
    EXPECT_FALSE(fs::exists(Em(kBaseAberta + ".GDB")));
  }
}

TEST_F(Container, EntradaComPastaOuOutroNomeERecusadaSemEscreverNada) {
  const std::string instalacao = Le(Em("BDTALMIR.GDB"));
  // Cases: parent-folder escapes, an absolute path, a subfolder, a drive prefix, the installation
  // database, a foreign name, a good entry followed by an escaping one, the same name twice in
  // different case, and no entries at all.
  const std::vector<std::vector<std::pair<std::string, std::string>>> casos = {
      {{"../talmir_fuga_x", "fora"}},
      {{"../" + kBase + ".GDB", "fora"}},
      {{"/tmp/talmir_abs_" + kBase + ".GDB", "fora"}},
      {{"dir/" + kBase + ".GDB", "dentro de pasta"}},
      {{"C:" + kBase + ".GDB", "unidade"}},
      {{"BDTALMIR.GDB", "instalação"}},
      {{"OUTRO.GDB", "outro"}},
      {{kBaseAberta + ".GDB", "bom"}, {"../talmir_fuga_x", "fora"}},
      {{kBaseAberta + ".GDB", "bom"}, {"am43149001n200809.gdb", "duas vezes"}},
      {},
  };
  for (auto leitor : {Leitor_Remessa::Importacao, Leitor_Remessa::Visualizador}) {
    for (const auto& entradas : casos) {
      SCOPED_TRACE(entradas.empty() ? std::string("vazio") : entradas.back().first);
      mensagens.itens.clear();
      fs::remove(Em("REL_TALMIR_VRFREM.TXT"));
      if (entradas.empty()) {
        // An archive without entries: libzip writes none, so write the bare end record.
        Grava(Em(kBaseAberta + ".QXV"), std::string("PK\5\6", 4) + std::string(18, '\0'));
      } else {
        Zip_Com(Em(kBaseAberta + ".QXV"), entradas);
      }
      const auto antes = Arvore();
      EXPECT_FALSE(talmir::Abre_Remessa(Pasta(), kBaseAberta, leitor));
      auto depois = Arvore();
      // The verification report is the only file the refusal may create.
      depois.erase(Em("REL_TALMIR_VRFREM.TXT").string());
      EXPECT_EQ(depois, antes);
      EXPECT_FALSE(fs::exists("/tmp/talmir_abs_" + kBase + ".GDB"));
      EXPECT_FALSE(fs::exists(pasta->caminho().parent_path() / "talmir_fuga_x"));
      EXPECT_FALSE(fs::exists(pasta->caminho().parent_path() / (kBase + ".GDB")));
      const std::string invalida = "Remessa: " + Em(kBaseAberta + ".QXV").string() + " inválida.";
      // Importacao shows the "Nada foi extraído" message before the 2089 line; Visualizador shows
      // nothing and writes 2018 to the report instead.
      if (leitor == Leitor_Remessa::Importacao) {
        ASSERT_EQ(Textos().size(), 2u);
        EXPECT_EQ(Textos()[1], "Erro:2089 - " + invalida);
        EXPECT_NE(Textos()[0].find("Nada foi extraído"), std::string::npos);
      } else {
        EXPECT_TRUE(Textos().empty());
        EXPECT_NE(Relatorio("REL_TALMIR_VRFREM.TXT").find("Erro:2018 - " + invalida), std::string::npos);
      }
    }
  }
  // No case may overwrite the installation database, not even the entry that names it directly.
  EXPECT_EQ(Le(Em("BDTALMIR.GDB")), instalacao);
}

// A lowercase entry is written out under the container's uppercase name, and no lowercase file is
// left.
TEST_F(Container, EntradaComNomeEmMinusculasSaiComONomeDoContainer) {
  Zip_Com(Em(kBaseAberta + ".QXV"), {{"am43149001n200809.gdb", "banco"}});
  ASSERT_TRUE(talmir::Abre_Remessa(Pasta(), kBaseAberta, Leitor_Remessa::Validacao));
  EXPECT_EQ(Le(Em(kBaseAberta + ".GDB")), "banco");
  EXPECT_FALSE(fs::exists(Em("am43149001n200809.gdb")));
}

// Packing over an existing container replaces it; packing without the loose database throws and
// leaves no container.
TEST_F(Container, EmpacotaSubstituiEFalhaSemDeixarContainer) {
  Grava(Em(kBase + ".QXV"), "container antigo");
  Empacota(kBase, "novo");
  ASSERT_TRUE(talmir::Abre_Remessa(Pasta(), kBase, Leitor_Remessa::Importacao));
  EXPECT_EQ(Le(Em(kBase + ".GDB")), "novo");
  fs::remove(Em(kBase + ".GDB"));
  EXPECT_THROW(talmir::Empacota_Remessa(Pasta(), kBase), talmir::Erro_Remessa);
  EXPECT_FALSE(fs::exists(Em(kBase + ".QXV")));
  EXPECT_THROW(talmir::Empacota_Remessa(Pasta(), "AMX3149001N200905"), talmir::Erro_Remessa);
}

TEST_F(Container, DescricaoComEscopoENomeDoGestor) {
  // Without CADMUN the lookup fails and the code stands in for the name.
  EXPECT_EQ(talmir::Descricao_Remessa("AM43149001N200905.QXV"), "AM43149001N200905.QXV: Municipal - Gestor: 431490");
  Sql("CREATE TABLE CADMUN (GESTAO VARCHAR(6) not null, NOME VARCHAR(40), CONDIC CHAR(2), DT_HABIL VARCHAR(6), "
      "CIB_TOV CHAR(1), check_sum VARCHAR(200))");
  // The padded name comes out trimmed in the description.
  Sql("INSERT INTO CADMUN (GESTAO, NOME, CONDIC) VALUES ('431490', '  PORTO ALEGRE  ', 'GP')");
  // State codes without a known name give "Gestor não identificado", as does a municipal code
  // absent from CADMUN; an unknown scope letter is printed as it stands.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"AM43149001N200905.QXV", "AM43149001N200905.QXV: Municipal - PORTO ALEGRE"},
      {"AE43000001N200905.QXV", "AE43000001N200905.QXV: Estadual  - Gestor Estadual: RIO G. DO SUL"},
      {"AE11000001N200905.QXV", "AE11000001N200905.QXV: Estadual  - Gestor Estadual: RONDÔNIA"},
      {"AE35000001N200905.QXV", "AE35000001N200905.QXV: Estadual  - Gestor Estadual: SÃO PAULO"},
      {"AE30000001N200905.QXV", "AE30000001N200905.QXV: Estadual  - Gestor não identificado"},
      {"AE34000001N200905.QXV", "AE34000001N200905.QXV: Estadual  - Gestor não identificado"},
      {"AM43999901N200905.QXV", "AM43999901N200905.QXV: Municipal - Gestor não identificado"},
      {"AX43149001N200905.QXV", "AX43149001N200905.QXV: X - PORTO ALEGRE"},
  };
  for (const auto& [arquivo, esperado] : casos) EXPECT_EQ(talmir::Descricao_Remessa(arquivo), esperado);
}

}  // namespace
