#include "cli.h"

namespace cli {

void Registra_Comandos_Exportacao(Registro& r) {}

}  // namespace cli
