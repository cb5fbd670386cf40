#pragma once
#include <string>

namespace talmir {

// Deletes every consolidated row of manager g and its control row; true unless
// deleting from the main consolidated tables failed (then nothing is kept).
bool Exclui_Gestor_Consolidado(const std::string& g);

}  // namespace talmir
