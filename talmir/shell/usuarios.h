#pragma once
// The users window's work without the window: the accounts, the grid of
// grantable options with the selected account's marks, and the handlers.
#include <string>
#include <vector>

namespace talmir {

struct Linha_Opcao {
  std::string marca;      // " > " granted; blanks otherwise
  std::string descricao;  // indented by level
  std::string modulo, rotina, funcao;  // as read from APLICAC
};

class Usuarios_Nucleo {
 public:
  // Fills the account list (first one selected), the option rows and the marks.
  void FormActivate();
  // Selects an account by its position in the list and marks its rights.
  void Seleciona(int indice);
  // Marks the rights of the selected account.
  void Usuario_ComboBoxEnter();
  // Double-click or Enter on a row.
  void Alterna(int linha);
  // Asks, then replaces the account's rights by the marked rows in one
  // transaction; on an error rolls back and says so. True when saved.
  bool Grava_ButtonClick();
  // The add-account dialog's answer; true when the account was created.
  bool Adiciona(const std::string& nome, const std::string& senha);
  // The new-password dialog's answer for the selected account (empty: nothing).
  bool Altera_Senha(const std::string& nova);
  // Asks, then removes the selected account and its rights.
  bool Elimina();

  const std::string& Usuario() const;  // the selected account ("" when none)

  std::vector<std::string> usuarios;
  int selecionado = -1;
  std::vector<Linha_Opcao> linhas;

 private:
  void Carrega_Usuarios();
  void Carrega_Opcoes();
};

// Indentation of an option's description by the parts that are filled.
std::string Descricao_Indentada(const std::string& modulo, const std::string& rotina, const std::string& funcao,
                                const std::string& descricao);

}  // namespace talmir
