// talmir: the verifier's tasks from the command line.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "cli.h"
#include "configuracao.h"
#include "estado.h"
#include "firebird.h"
#include "texto.h"
#include "ui.h"

namespace {

// Help asked for goes to standard output; usage after a mistake to standard error.
void Uso(const cli::Registro& r, std::ostream& saida) {
  saida << texto::Cp1252_Para_Utf8("uso: talmir [--base PASTA] COMANDO [opções]\n\ncomandos:\n");
  // Commands are listed in the registry's own iteration order.
  for (const auto& [nome, c] : r) saida << "  " << nome << "  " << texto::Cp1252_Para_Utf8(c.resumo) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  cli::Registro comandos;
  cli::Registra_Comandos_Banco(comandos);
  cli::Registra_Comandos_Chaves(comandos);
  cli::Registra_Comandos_Shell(comandos);
  cli::Registra_Comandos_Kit(comandos);
  cli::Registra_Comandos_Carga(comandos);
  cli::Registra_Comandos_Backup(comandos);
  cli::Registra_Comandos_Consolidacao(comandos);
  cli::Registra_Comandos_Exportacao(comandos);
  cli::Registra_Comandos_Importacao(comandos);
  cli::Registra_Comandos_Ferramentas(comandos);

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string base = talmir::Pasta_Do_Programa();
  // --base is accepted only before the command, and the last one given wins. A value starting with
  // "--" counts as missing, so "talmir --base --help" exits with 2.
  while (!args.empty() && args[0] == "--base") {
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
      std::cerr << "talmir: falta o valor de --base\n";
      Uso(comandos, std::cerr);
      return 2;
    }
    base = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  // With no command the usage goes to standard error with exit code 2.
  if (args.empty()) {
    Uso(comandos, std::cerr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "ajuda") {
    Uso(comandos, std::cout);
    return 0;
  }
  auto it = comandos.find(args[0]);
  if (it == comandos.end()) {
    std::cerr << "talmir: comando desconhecido: " << args[0] << "\n";
    Uso(comandos, std::cerr);
    return 2;
  }
  // Options are checked before anything is read or created.
  std::optional<cli::Argumentos> a;
  try {
    // Per-command help applies only when the flag is the command's sole argument.
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
      std::cout << "talmir " << args[0] << " " << texto::Cp1252_Para_Utf8(it->second.resumo) << "\n";
      return 0;
    }
    // The constructor parses the arguments against the command's options, flags and positional
    // limit, and throws Erro_Uso on a mismatch.
    a.emplace(std::vector<std::string>(args.begin() + 1, args.end()), it->second.opcoes, it->second.flags,
              it->second.posicionais);
  } catch (const cli::Erro_Uso& e) {
    std::cerr << "talmir " << args[0] << ": " << texto::Cp1252_Para_Utf8(e.what()) << "\n"
              << "uso: talmir " << args[0] << " " << texto::Cp1252_Para_Utf8(it->second.resumo) << "\n";
    return 2;
  }

  // The installation is prepared only after the arguments are valid; an empty string means
  // success.
  std::string erro = talmir::Prepara_Instalacao(base);
  if (!erro.empty()) {
    std::cerr << "talmir: " << texto::Cp1252_Para_Utf8(erro) << "\n";
    return 2;
  }

  try {
    // The command's return value is the exit code. Usage errors map to 2, other exceptions to 1.
    return it->second.executa(*a);
  } catch (const cli::Erro_Uso& e) {
    std::cerr << "talmir " << args[0] << ": " << texto::Cp1252_Para_Utf8(e.what()) << "\n"
              << "uso: talmir " << args[0] << " " << texto::Cp1252_Para_Utf8(it->second.resumo) << "\n";
    return 2;
  } catch (const ui::Fim_Programa& e) {
    // Fim_Programa carries its own exit code, for example 1 after corrupted managers are removed
    // during the database update.
    return e.codigo;
  } catch (const std::exception& e) {
    std::cerr << "talmir " << args[0] << ": " << texto::Cp1252_Para_Utf8(e.what()) << "\n";
    return 1;
  }
}
