#pragma once
// The read-only text windows: the read-me, the text-file viewer and the
// verification report viewer share one loader; the about window's texts.
#include <cstddef>
#include <string>
#include <vector>

namespace talmir {

// A file larger than this shows its first part and a closing line saying so,
// so a huge file neither freezes the window nor exhausts memory.
inline constexpr std::size_t kLimiteTexto = std::size_t{4} << 20;

struct Texto_Carregado {
  std::vector<std::string> linhas;  // Windows-1252, without line ends
  bool existe = false;
  bool falhou = false;   // a read failure (its message was shown)
  bool cortado = false;  // only the first kLimiteTexto bytes were taken
};

// Steps 2-4 of loading a file into a memo: 2045 when it is missing, the
// given message when reading fails (the lines read so far stay).
Texto_Carregado Carrega_Texto(const std::string& caminho, const std::string& erro_leitura,
                              std::size_t limite = kLimiteTexto);

std::string Caminho_Leiame();                                 // program's folder + TALMIR_LEIAME.txt
std::string Caminho_Relatorio(const std::string& gestor);     // program's folder + TLM_<gestor>.TXT
// The file list's mask "*.txt;*.rej" (letter case ignored, as on the original platform).
bool Arquivo_Texto_Visivel(const std::string& nome);

Texto_Carregado Carrega_Leiame();
Texto_Carregado Carrega_Relatorio(const std::string& gestor);
Texto_Carregado Carrega_Arquivo(const std::string& caminho);  // text-file viewer

// The installation's support contact, shown by the about window.
std::string Contato_Suporte();

// The manager of the loaded movement (S_SS), as the load window shows it; "" when none.
std::string Gestor_Carregado();

}  // namespace talmir
