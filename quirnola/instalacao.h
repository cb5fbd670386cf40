#pragma once
// Where QUIRNOLA works: its folder (setting pasta_quirnola, or --pasta), the
// production databases' password (senha_sysdba) and the generator's program
// beside its own.
#include <string>

namespace quirnola {

struct Instalacao {
  std::string pasta;
  std::string senha;
  std::string melvor;
};

std::string Pasta_Do_Programa();
// Reads talmir.conf beside the program; an explicit folder wins over the
// setting. Throws cfg::Erro_Configuracao with the file's problem.
Instalacao Prepara_Instalacao(const std::string& pasta_opcao);

}  // namespace quirnola
