/*
 * Finds the program's folder through /proc/self/exe, falling back to the current folder, and loads
 * the configuration beside it into the shared settings before reading folder and password.
 */
#include "instalacao.h"

#include <unistd.h>

#include <filesystem>

#include "configuracao.h"

namespace quirnola {

std::string Pasta_Do_Programa() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path().string();
  return p.parent_path().string();
}

Instalacao Prepara_Instalacao(const std::string& pasta_opcao) {
  const std::string programa = Pasta_Do_Programa();
  cfg::Atual() = cfg::Configuracao::Carrega((std::filesystem::path(programa) / cfg::kArquivo).string());
  Instalacao i;
  std::filesystem::path pasta = pasta_opcao.empty() ? cfg::Atual().Valor("pasta_quirnola") : pasta_opcao;
  // Only a configured relative folder is based on the program's folder; one given as an option
  // stays relative to the current folder.
  if (pasta.is_relative() && pasta_opcao.empty()) pasta = std::filesystem::path(programa) / pasta;
  i.pasta = pasta.string();
  i.senha = cfg::Atual().Valor(cfg::kSenhaSysdba);
  i.melvor = (std::filesystem::path(programa) / "melvor").string();
  return i;
}

}  // namespace quirnola
