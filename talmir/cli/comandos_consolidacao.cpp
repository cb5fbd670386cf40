#include "cli.h"

namespace cli {

void Registra_Comandos_Consolidacao(Registro& r) {}

}  // namespace cli
