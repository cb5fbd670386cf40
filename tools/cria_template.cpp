// Writes the empty template database: dialect 3, no default character set.
#include <cstdio>
#include <filesystem>

#include "firebird.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: cria_template ARQUIVO\n");
    return 2;
  }
  try {
    std::filesystem::remove(argv[1]);
    fb::Parametros p;
    fb::Conexao::Cria_Banco(argv[1], p);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cria_template: %s\n", e.what());
    return 1;
  }
  return 0;
}
