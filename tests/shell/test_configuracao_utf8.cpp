// The settings file read in UTF-8 (the usual encoding on Linux) or Windows-1252.
#include <gtest/gtest.h>

#include <fstream>

#include "banco_teste.h"
#include "configuracao.h"

namespace {

TEST(Configuracao_Codificacao, Utf8EWindows1252) {
  // Each case writes raw bytes to the settings file. It then either reads one key back or expects
  // Carrega to throw an error whose message contains erro.
  struct Caso {
    const char* nome;
    std::string bytes;
    const char* chave;
    std::string esperado;  // Windows-1252; empty: the file is refused
    const char* erro = "";
  };
  // The plain UTF-8, BOM-prefixed UTF-8 and single-byte inputs must all give the same Windows-1252
  // value. conta_padrao values also come back upper-cased, so "jo..." is read as "JO...".
  const Caso casos[] = {
      {"utf8", "conta_padrao = jo\xC3\xA3o\n", cfg::kContaPadrao, "JO\xC3O"},
      {"utf8 com BOM", "\xEF\xBB\xBF# coment\xC3\xA1rio\r\nconta_padrao = Jos\xC3\xA9\r\n", cfg::kContaPadrao, "JOS\xC9"},
      {"windows-1252", "conta_padrao = jo\xE3o\n", cfg::kContaPadrao, "JO\xC3O"},
      {"euro", "contato_suporte = Suporte \xE2\x82\xAC 1\n", cfg::kContatoSuporte, "Suporte \x80 1"},
      {"fora do 1252", "senha_sysdba = x\nconta_padrao = \xC5\x82ukasz\n", cfg::kContaPadrao, "", "linha 2"},
      {"espa\xE7o", "conta_padrao = JO AO\n", cfg::kContaPadrao, "", "conta_padrao"},
  };
  teste::Pasta_Temporaria pasta;
  const std::string arquivo = pasta.Texto() + "talmir.conf";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    {
      // Binary mode writes the BOM and CRLF bytes exactly as given. The inner scope closes the
      // stream, so the file is flushed before Carrega opens it.
      std::ofstream f(arquivo, std::ios::binary);
      f << c.bytes;
    }
    // An empty esperado selects the refusal branch. "linha 2" checks that the message names the
    // line holding a character with no Windows-1252 byte, and "conta_padrao" that it names the key
    // whose value has a space.
    if (c.esperado.empty()) {
      try {
        cfg::Configuracao::Carrega(arquivo);
        ADD_FAILURE() << "accepted";
      } catch (const cfg::Erro_Configuracao& e) {
        EXPECT_NE(std::string(e.what()).find(c.erro), std::string::npos) << e.what();
      }
    } else {
      EXPECT_EQ(cfg::Configuracao::Carrega(arquivo).Valor(c.chave), c.esperado);
    }
  }
}

}  // namespace
