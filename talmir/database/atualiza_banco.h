#pragma once
#include <string>

namespace talmir {

// Brings an older local database to the current catalogue; true when every
// change was committed. Ends the program (ui::Fim_Programa) after removing
// consolidated managers whose data is incomplete.
bool Atualiza_Banco();
// Creates the national reference-table indexes that are missing; true when all could be created.
bool Cria_Indices_Nacionais();
// CTR_DIR_CNS of the control row, or "XXX" when the table has no row.
std::string Le_Versoes_Minimas();

}  // namespace talmir
