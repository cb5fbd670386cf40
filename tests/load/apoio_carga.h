#pragma once
// A base as the start-up leaves it before the load window opens: a reference
// kit for 201512 built from generated files, installed, updated and indexed,
// with the program-wide values read from its control row.
#include <string>

#include "banco_teste.h"

namespace teste {

class Base_Com_Kit : public Banco {
 protected:
  void SetUp() override;
  ui::Painel_Memoria painel;
  std::string juv;  // the folder where a test generates the processed month
};

}  // namespace teste
