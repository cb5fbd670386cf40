#include "cli.h"

namespace cli {

void Registra_Comandos_Ferramentas(Registro& r) {}

}  // namespace cli
