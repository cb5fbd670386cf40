// talmir: the verifier's tasks from the command line.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "cli.h"
#include "configuracao.h"
#include "estado.h"
#include "firebird.h"
#include "texto.h"
#include "ui.h"

namespace {

std::string Pasta_Do_Programa() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

void Uso(const cli::Registro& r) {
  std::cerr << "uso: talmir [--base PASTA] COMANDO [opções]\n\ncomandos:\n";
  for (const auto& [nome, c] : r) std::cerr << "  " << nome << "  " << texto::Cp1252_Para_Utf8(c.resumo) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  cli::Registro comandos;
  cli::Registra_Comandos_Banco(comandos);
  cli::Registra_Comandos_Chaves(comandos);
  cli::Registra_Comandos_Shell(comandos);

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string base = Pasta_Do_Programa();
  while (!args.empty() && args[0] == "--base") {
    if (args.size() < 2) {
      Uso(comandos);
      return 2;
    }
    base = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args[0] == "--help" || args[0] == "ajuda") {
    Uso(comandos);
    return args.empty() ? 2 : 0;
  }
  auto it = comandos.find(args[0]);
  if (it == comandos.end()) {
    std::cerr << "talmir: comando desconhecido: " << args[0] << "\n";
    Uso(comandos);
    return 2;
  }

  std::error_code ec;
  std::filesystem::path pasta = std::filesystem::absolute(base, ec);
  if (ec || !std::filesystem::is_directory(pasta)) {
    std::cerr << "talmir: pasta da instalação não encontrada: " << base << "\n";
    return 2;
  }
  std::string p = pasta.string();
  if (p.back() != '/') p += '/';
  talmir::Estado().pasta = p;
  try {
    cfg::Atual() = cfg::Configuracao::Carrega(p + cfg::kArquivo);
  } catch (const cfg::Erro_Configuracao& e) {
    std::cerr << "talmir: " << texto::Cp1252_Para_Utf8(e.what()) << "\n";
    return 2;
  }

  try {
    cli::Argumentos a(std::vector<std::string>(args.begin() + 1, args.end()), it->second.flags);
    return it->second.executa(a);
  } catch (const cli::Erro_Uso& e) {
    std::cerr << "talmir " << args[0] << ": " << texto::Cp1252_Para_Utf8(e.what()) << "\n";
    return 2;
  } catch (const ui::Fim_Programa& e) {
    return e.codigo;
  } catch (const std::exception& e) {
    std::cerr << "talmir " << args[0] << ": " << texto::Cp1252_Para_Utf8(e.what()) << "\n";
    return 1;
  }
}
