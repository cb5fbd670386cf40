// melvor [--pasta DIR]: the municipality reports of the work table in the
// current folder (or DIR).
#include <ctime>
#include <exception>
#include <iostream>
#include <string>

#include "melvor.h"
#include "texto.h"

// Reads the only option, stamps the local date and time into the options, runs the generator with
// standard output as the screen, then lists the report names written; a bad option or any thrown
// exception exits with 2.
int main(int argc, char** argv) {
  melvor::Opcoes op;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pasta" && i + 1 < argc) {
      op.pasta = argv[++i];
    } else {
      std::cerr << texto::Cp1252_Para_Utf8("Opção desconhecida: " + a) << "\nuso: melvor [--pasta PASTA]\n";
      return 2;
    }
  }
  std::time_t agora = std::time(nullptr);
  std::tm t{};
  localtime_r(&agora, &t);
  char data[16], hora[16];
  std::strftime(data, sizeof data, "%d/%m/%Y", &t);
  std::strftime(hora, sizeof hora, "%H:%M:%S", &t);
  op.data = data;
  op.hora = hora;
  op.tela = &std::cout;
  try {
    melvor::Resultado r = melvor::Executa(op);
    // An empty run is not a failure: it warns on standard error and still exits with 0.
    if (r.relatorios.empty())
      std::cerr << texto::Cp1252_Para_Utf8(
                       "quirnola.dbf não tem produção aprovada (SITUACAO \"0\" e QTDE maior que 0): nenhum relatório gerado.")
                << "\n";
    for (const auto& nome : r.relatorios) std::cout << nome << "\n";
  } catch (const std::exception& e) {
    // Table-layer messages are Windows-1252 bytes and are converted before reaching the terminal.
    std::cerr << texto::Cp1252_Para_Utf8(e.what()) << "\n";
    return 2;
  }
  return 0;
}
