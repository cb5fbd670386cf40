#include "cli.h"

namespace cli {

void Registra_Comandos_Importacao(Registro& r) {}

}  // namespace cli
