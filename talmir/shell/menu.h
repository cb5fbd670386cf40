#pragma once
// The main window's menu entries, the rule by which an account's rights enable
// them, and the typed-key buffer of the main window.
#include <map>
#include <string>
#include <vector>

namespace talmir {

struct Entrada_Menu {
  std::string nome;     // the entry's name (objectName of the window's action)
  std::string pai;      // the submenu holding it; empty for the menu bar
  std::string legenda;  // Windows-1252
  std::string dica;     // Windows-1252; shown in the status bar
};

// Every entry of the main menu, in menu order (submenus before their entries).
const std::vector<Entrada_Menu>& Entradas_Menu();

struct Situacao_Entrada {
  bool habilitada = false;
  bool visivel = true;
};
using Situacao_Menu = std::map<std::string, Situacao_Entrada>;

// Only "&Sair" enabled; UTL, ORC and SobreoSistema1 hidden.
Situacao_Menu Situacao_Inicial_Menu();

// A row of ACESSO as read (CHAR columns keep their blanks).
struct Direito {
  std::string usuario, modulo, rotina, funcao;
};

// Rights only ever enable and show entries. Rows are taken in order up to the
// first one of another account.
void Aplica_Direitos(Situacao_Menu& menu, const std::string& usuario, const std::vector<Direito>& direitos);
// Whether the rights (of that account, as above) include "TUDO".
bool Tem_Direito_Tudo(const std::string& usuario, const std::vector<Direito>& direitos);
// The account's rows of ACESSO, in the order the engine returns them.
std::vector<Direito> Le_Direitos(const std::string& usuario);
// Names of the enabled entries, in menu order.
std::vector<std::string> Entradas_Habilitadas(const Situacao_Menu& menu);

// Keys typed while the main window itself has the keyboard.
class Teclas_Principal {
 public:
  // Appends the upper-cased key ("C" empties the buffer right after); true when
  // the buffer now holds the hidden sequence.
  bool Tecla(char c);
  const std::string& Buffer() const { return buffer_; }

 private:
  std::string buffer_;
};

}  // namespace talmir
