#pragma once
#include <string>

namespace talmir {

// The manager's name for lists and reports: its CADMUN row, or for a state
// code ending in "0000" the state's name, else "Gestor não identificado".
// Never fails: a database error gives "Gestor: " + the code.
std::string Nome_Gestor(const std::string& codigo);

// The state text of a state manager code's first two digits, or empty.
std::string Nome_Estado_Gestor(const std::string& uf);

}  // namespace talmir
