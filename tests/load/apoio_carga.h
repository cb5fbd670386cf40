#pragma once
// A base as the start-up leaves it before the load window opens: a reference
// kit for 201512 built from generated files, installed, updated and indexed,
// with the program-wide values read from its control row.
#include <string>
#include <string_view>
#include <vector>

#include "banco_teste.h"

namespace teste {

// A report file's lines (Windows-1252 text, CR LF line ends).
std::vector<std::string> Linhas(const std::string& caminho);
// An expected report line; '*' matches any run of characters.
bool Casa(std::string_view linha, std::string_view esperada);

class Base_Com_Kit : public Banco {
 protected:
  void SetUp() override;
  ui::Painel_Memoria painel;
  std::string juv;  // the folder where a test generates the processed month
};

}  // namespace teste
