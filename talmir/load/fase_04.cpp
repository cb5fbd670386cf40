// Phase 4: individual ambulatory records (BPA-I), APACs and RAAS.
#include "verificacao_interna.h"

namespace talmir {

bool Verificacao::Critica_Fase_04(const std::string& r) {
  Fase_Nao_Disponivel(r, 4);
  return false;
}

}  // namespace talmir
