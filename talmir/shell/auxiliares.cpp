/*
 * Loads text files for display as lines: CR is stripped, reading stops near a size limit, and
 * failures are reported through Mensagem. Paths to the readme and to the manager reports are built
 * from Estado().pasta. Gestor_Carregado reads the manager of the loaded base from S_SS.
 */
#include "auxiliares.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "rotinas.h"
#include "texto.h"

namespace talmir {

Texto_Carregado Carrega_Texto(const std::string& caminho, const std::string& erro_leitura, std::size_t limite) {
  Texto_Carregado t;
  std::error_code ec;
  // Paths are the system's bytes; messages are Windows-1252.
  const std::string nome = texto::Utf8_Para_Cp1252(caminho);
  // Three outcomes: something that exists but is not a regular file, such as a folder, gets the
  // caller's message; a missing path gets error 2045 with its name; otherwise the file is read.
  if (!std::filesystem::is_regular_file(caminho, ec)) {
    if (std::filesystem::exists(caminho, ec)) {
      t.existe = true;
      t.falhou = true;
      Mensagem(erro_leitura);
      return t;
    }
    Mensagem("Erro:2045 - Arquivo " + nome + " não encontrado");
    return t;
  }
  t.existe = true;
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    t.falhou = true;
    Mensagem(erro_leitura);
    return t;
  }
  std::string linha;
  std::size_t lidos = 0;
  while (std::getline(f, linha)) {
    // Counts bytes as read, newline included, before the CR is removed.
    lidos += linha.size() + 1;
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    t.linhas.push_back(std::move(linha));
    // peek stops a file that ends exactly at the limit from being marked as cut. With limite
    // 1048576, the note says 1 MB; size() - 1 leaves out the blank separator line, so it counts
    // only the content lines.
    if (lidos >= limite && f.peek() != std::char_traits<char>::eof()) {
      t.cortado = true;
      t.linhas.push_back("");
      t.linhas.push_back("*** Arquivo muito grande: mostrados apenas os primeiros " +
                         std::to_string(limite >> 20) + " MB (" + std::to_string(t.linhas.size() - 1) +
                         " linhas). Abra-o em um editor de texto para ver o restante. ***");
      break;
    }
  }
  // Only a real read error counts; the eof and fail state left by the loop's end is not an error.
  if (f.bad()) {
    t.falhou = true;
    Mensagem(erro_leitura);
  }
  return t;
}

// Estado().pasta is joined as is, so it must already end in a separator.
std::string Caminho_Leiame() { return Estado().pasta + "TALMIR_LEIAME.txt"; }

std::string Caminho_Relatorio(const std::string& gestor) { return Estado().pasta + "TLM_" + gestor + ".TXT"; }

// Case-insensitive extension test; names shorter than four characters are never visible.
bool Arquivo_Texto_Visivel(const std::string& nome) {
  if (nome.size() < 4) return false;
  std::string fim = texto::Maiusculas_Ascii(nome.substr(nome.size() - 4));
  return fim == ".TXT" || fim == ".REJ";
}

Texto_Carregado Carrega_Leiame() {
  return Carrega_Texto(Caminho_Leiame(), "Erro:2099 - Erro na abertura/leitura do LEIA-ME");
}

Texto_Carregado Carrega_Relatorio(const std::string& gestor) {
  return Carrega_Texto(Caminho_Relatorio(gestor), "Erro na abertura/leitura do relatorio");
}

Texto_Carregado Carrega_Arquivo(const std::string& caminho) {
  return Carrega_Texto(caminho, "Erro:2099 - Erro na abertura/leitura do LEIA-ME");
}

std::string Contato_Suporte() { return cfg::Atual().Valor(cfg::kContatoSuporte); }

std::string Gestor_Carregado() {
  // Empty when there is no data module or no S_SS table.
  if (!TALMIR_Data_Module || !TALMIR_Data_Module->Existe_Tabela("S_SS")) return "";
  auto& q = TALMIR_Data_Module->QryAux;
  q.SQL("SELECT FIRST 1 SS_GESTAO FROM S_SS");
  q.Abre();
  // First row only, trimmed; an empty table gives "".
  std::string g = q.Eof() ? "" : texto::Trim(q[0].Texto());
  q.Fecha();
  // The load window shows a state manager "SS9999" as "SS0000".
  if (g.size() >= 6 && g.substr(2, 4) == "9999") g = g.substr(0, 2) + "0000";
  return g;
}

}  // namespace talmir
