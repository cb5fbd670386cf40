#pragma once
// Sign-in with an account of SYSUAF, the password check and the change of the
// signed-in account's own password.
#include <string>

namespace talmir {

// What the boxes of the splash hold: the installation's default account and its
// password, upper-cased and cut to the boxes' lengths (15 and 6).
struct Credenciais {
  std::string usuario, senha;
};
Credenciais Credenciais_Padrao();

enum class Resultado_Entrada { Ok, Senha_Vazia, Nao_Cadastrado, Senha_Invalida };

// Looks the account up and checks the password. On success a password still
// stored as plain text is replaced by its hash. Engine errors reach the caller.
Resultado_Entrada Confere_Entrada(const std::string& usuario, const std::string& senha);
// The text the splash shows for a failed sign-in (Windows-1252); empty for Ok.
std::string Texto_Entrada(Resultado_Entrada r);

// The password check: the account exists and its stored password matches.
bool Confere_Senha(const std::string& usuario, const std::string& senha);

// The OK of the password change: checks in order, each failure shown through
// Mensagem; on success stores the hash, commits and says so. True when stored.
bool Altera_Senha_Propria(const std::string& usuario, const std::string& anterior, const std::string& nova,
                          const std::string& verificacao);

}  // namespace talmir
