// Phase 5: credit records and the manager's local table of values.
#include "verificacao_interna.h"

namespace talmir {

bool Verificacao::Critica_Fase_05(const std::string& r) {
  Fase_Nao_Disponivel(r, 5);
  return false;
}

}  // namespace talmir
