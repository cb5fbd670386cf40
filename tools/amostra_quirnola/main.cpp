// gera_amostra_quirnola --pasta DIR [--municipio 230440] [--competencia 201906]
//   [--semente N] [--aihs N] [--linhas N] [--sem-hospitalar] [--sem-ambulatorial]
// Writes a municipality's production databases and the report tables.
#include <iostream>
#include <string>

#include "amostra_quirnola.h"
#include "texto.h"

namespace {
// Accepts only one to nine decimal digits, so a sign, a space or an empty value is refused and
// std::stol cannot overflow even a 32-bit long; on refusal v keeps its old value.
bool Numero(const std::string& s, long& v) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  v = std::stol(s);
  return true;
}
}  // namespace

// Fills amostra::Opcoes from the arguments, attaches a progress printer and runs the generator;
// the exit status is 0 on success and 2 on a usage error or any exception.
int main(int argc, char** argv) {
  amostra::Opcoes o;
  auto uso = [](const std::string& m) {
    std::cerr << m << "\nuso: gera_amostra_quirnola --pasta DIR [--municipio CODIGO] [--competencia AAAAMM]"
                      " [--semente N] [--aihs N] [--linhas N] [--sem-hospitalar] [--sem-ambulatorial]\n";
    return 2;
  };
  // The two flags without a value are tested first; every other option needs a following argument,
  // which its branch consumes with ++i.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string v = i + 1 < argc ? argv[i + 1] : "";
    long n = 0;
    if (a == "--sem-hospitalar") o.hospitalar = false;
    else if (a == "--sem-ambulatorial") o.ambulatorial = false;
    else if (i + 1 >= argc) return uso("Opção sem valor ou desconhecida: " + a);
    else if (a == "--pasta") o.pasta = v, ++i;
    else if (a == "--municipio" && v.size() == 6 && v.find_first_not_of("0123456789") == std::string::npos) o.municipio = v, ++i;
    else if (a == "--competencia" && v.size() == 6 && v.find_first_not_of("0123456789") == std::string::npos) o.competencia = v, ++i;
    else if (a == "--semente" && Numero(v, n)) o.semente = static_cast<unsigned>(n), ++i;
    else if (a == "--aihs" && Numero(v, n)) o.aihs = n, ++i;
    else if (a == "--linhas" && Numero(v, n)) o.linhas = n, ++i;
    else return uso("Opção ou valor inválido: " + a + " " + v);
  }
  if (o.pasta.empty()) return uso("Informe --pasta.");
  // The generator's texts stay in Windows-1252 and are converted to UTF-8 only here, where they
  // reach the terminal.
  o.progresso = [](const std::string& t) { std::cerr << texto::Cp1252_Para_Utf8(t) << "\n"; };
  try {
    amostra::Gera(o);
  } catch (const std::exception& e) {
    std::cerr << texto::Cp1252_Para_Utf8(e.what()) << "\n";
    return 2;
  }
  return 0;
}
