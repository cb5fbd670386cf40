#pragma once
#include <string>

namespace talmir {

// Deletes every consolidated row of manager g and its control row; true unless
// deleting from the main consolidated tables failed (then the transaction is
// rolled back). With confirma the deletion is committed at once; without it
// the caller commits it together with the re-keying that must follow, so that
// no kill can leave the shifted rows with their old keys.
bool Exclui_Gestor_Consolidado(const std::string& g, bool confirma = true);

}  // namespace talmir
