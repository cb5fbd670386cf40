#pragma once
// The program's start-up sequence, run when the main window first becomes
// active (or by the command line without windows).
#include <functional>
#include <string>
#include <vector>

#include "menu.h"

namespace talmir {

// Reads the control row into the program-wide values and the status area of
// the main window; ends the program when the database asks for a newer one.
void Muda_Label_CMP();
// The minimum DePara, BDJUV and JUV versions for the current competence.
void Define_Versoes_Minimas();

// What the caller provides for the steps that open windows or report progress.
struct Ganchos_Inicio {
  // Signs a user in (the splash); false when cancelled, which ends the program.
  std::function<bool()> entra;
  // Opens the load window, once that window exists.
  std::function<void()> abre_carga;
  // Told at the start of each stage (the command line prints it).
  std::function<void(const std::string& texto)> passo;
};

class Inicio_Programa {
 public:
  explicit Inicio_Programa(Ganchos_Inicio ganchos) : ganchos_(std::move(ganchos)) {}
  // The whole sequence, up to the menu rights; any failure before the end
  // shows its message and throws ui::Fim_Programa.
  void Executa();
  // Connects directly, then through "localhost:"; ends the program when both fail.
  void Conecta();
  // Reads the signed-in account's rights and enables its menu entries.
  void Aplica_Direitos();

  Situacao_Menu menu = Situacao_Inicial_Menu();
  std::vector<Direito> direitos;
  bool tudo = false;  // the signed-in account holds the right "TUDO"

 private:
  void Informa(const std::string& texto);
  Ganchos_Inicio ganchos_;
};

}  // namespace talmir
