#pragma once
// The municipalities of the state the checker serves: 1401 slots indexed by
// the four digits after the state code "23", minus 10; 184 hold a name in
// upper case without accents, padded with blanks to 23 characters.
#include <string>
#include <vector>

namespace quirnola {

inline constexpr int kSlots = 1401;
const std::vector<std::string>& Tabela_Municipios();

}  // namespace quirnola
