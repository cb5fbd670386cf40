/*
 * Sets up a base the way start-up leaves it. Reference files for 60 records are generated, a kit
 * for 12/2015 is built from them and installed into inst/, and the data module is pointed at the
 * installed BDTALMIR.GDB and connected. Label, minimum versions, schema update and national
 * indexes then follow in that order, and messages from setup are cleared. Linhas and Casa read
 * back and match report lines.
 */
#include "apoio_carga.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "amostra.h"
#include "atualiza_banco.h"
#include "inicio.h"
#include "kit.h"

namespace fs = std::filesystem;

namespace teste {

// Reads the file in binary so that CR bytes survive, and splits only on CR LF; a lone LF stays
// inside a line. "a\r\nb" gives {"a", "b"}, a trailing CR LF adds no empty line, and an empty file
// gives no lines.
std::vector<std::string> Linhas(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string s = ss.str();
  std::vector<std::string> v;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = s.find("\r\n", i);
    if (j == std::string::npos) j = s.size();
    v.push_back(s.substr(i, j - i));
    i = j + 2;
  }
  return v;
}

// Recursive match: the text before the first '*' must match literally, then every suffix of linha,
// including the empty one, is tried against the rest of the pattern. For example, "ab*d" against
// "abcd" fails on "cd" and matches on "d".
bool Casa(std::string_view linha, std::string_view esperada) {
  const auto estrela = esperada.find('*');
  if (estrela == std::string_view::npos) return linha == esperada;
  if (linha.substr(0, estrela) != esperada.substr(0, estrela)) return false;
  for (std::size_t i = estrela; i <= linha.size(); ++i)
    if (Casa(linha.substr(i), esperada.substr(estrela + 1))) return true;
  return false;
}

void Base_Com_Kit::SetUp() {
  Banco::SetUp();
  fs::copy_file(Caminho_Template(), pasta->caminho() / "BDTALMIR.NEW");
  const std::string ref = pasta->Texto() + "ref";
  amostra::Opcoes o;
  o.registros = 60;
  amostra::Gera_Referencias(ref, o);
  talmir::Pedido_Kit pedido{ref,
                            "12/2015",
                            "A",
                            "03.25",
                            amostra::Versoes::kMinDePara,
                            amostra::Versoes::kMinJUV,
                            amostra::Versoes::BDJUV("201512")};
  talmir::Carga_Nacional kit(painel);
  // On failure, the messages the build produced are printed.
  ASSERT_TRUE(kit.Constroi(pedido)) << testing::PrintToString(mensagens.Textos());
  fs::create_directories(pasta->caminho() / "inst");
  ASSERT_EQ(talmir::Instala_Kit(kit.Arquivo_Zip(), pasta->Texto() + "inst", false), talmir::Instalacao_Kit::Instalado);
  dm->Define_Banco(pasta->Texto() + "inst/", "BDTALMIR.GDB");
  ASSERT_TRUE(dm->Conecta_Banco());
  talmir::Muda_Label_CMP();
  talmir::Define_Versoes_Minimas();
  ASSERT_TRUE(talmir::Atualiza_Banco());
  ASSERT_TRUE(talmir::Cria_Indices_Nacionais());
  // Cleared so that tests see only the messages their own steps produce.
  mensagens.itens.clear();
  juv = pasta->Texto() + "juv/";
}

}  // namespace teste
