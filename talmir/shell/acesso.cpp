/*
 * Checks and changes the passwords of SYSUAF accounts through the data module's databases.
 * Senha_Armazenada reads the SENHA column of an account's row through the shared JUV_IBQuery.
 * Grava_Senha stores senha::Gera_Hash of a new password in its own transaction on
 * Juv_Local_IBDatabase. Sign-in compares the typed password with senha::Confere before testing
 * senha::Eh_Hash, so a value that is not yet a hash is still compared and then hashed.
 * Altera_Senha_Propria runs its input checks first and reports each failure through Mensagem.
 */
#include "acesso.h"

#include <optional>

#include "configuracao.h"
#include "data_module.h"
#include "rotinas.h"
#include "senha.h"
#include "texto.h"

namespace talmir {
namespace {

// Dereferences TALMIR_Data_Module unchecked, so every function here needs the data module created.
TTALMIR_Data_Module& DM() { return *TALMIR_Data_Module; }

// Upper-cases first and then cuts, e.g. a 20-character name keeps its first 15 characters; shorter
// text is kept whole.
std::string Caixa(const std::string& s, std::size_t limite) { return texto::Maiusculas(s).substr(0, limite); }

// The stored password of the account, or nothing when it has no row.
std::optional<std::string> Senha_Armazenada(const std::string& sql, const std::string& usuario) {
  fb::Consulta& q = DM().JUV_IBQuery;
  // Closed first because the query is shared and may still be open from another caller.
  q.Fecha();
  q.SQL(sql);
  q.Param("parametro0", usuario);
  q.Abre();
  std::optional<std::string> s;
  // Only the first row is read; an account with no row gives an empty optional.
  if (!q.Eof()) s = q["SENHA"].Texto();
  q.Fecha();
  return s;
}

// Stores the hash of the password in a transaction of its own.
void Grava_Senha(const std::string& usuario, const std::string& nova) {
  fb::Em_Transacao(DM().Juv_Local_IBDatabase, [&](fb::Transacao& tr) {
    fb::Consulta q(DM().Juv_Local_IBDatabase, tr,
                   "update sysuaf set senha =:parametro0\n"
                   "       where username =:parametro1");
    q.Param("parametro0", senha::Gera_Hash(nova));
    q.Param("parametro1", usuario);
    q.Executa();
  });
}

}  // namespace

Credenciais Credenciais_Padrao() {
  return {Caixa(cfg::Atual().Valor(cfg::kContaPadrao), 15), Caixa(cfg::Atual().Valor(cfg::kSenhaContaPadrao), 6)};
}

Resultado_Entrada Confere_Entrada(const std::string& usuario, const std::string& senha_digitada) {
  // An empty password is refused before the database is queried.
  if (senha_digitada.empty()) return Resultado_Entrada::Senha_Vazia;
  auto armazenada = Senha_Armazenada("SELECT * FROM Sysuaf\nWHERE Username =:Parametro0", usuario);
  if (!armazenada) return Resultado_Entrada::Nao_Cadastrado;
  if (!senha::Confere(*armazenada, senha_digitada)) return Resultado_Entrada::Senha_Invalida;
  if (!senha::Eh_Hash(*armazenada)) {
    // A password left as plain text by an older database is hashed at its
    // first good sign-in; should that fail, the next sign-in tries again.
    try {
      Grava_Senha(usuario, senha_digitada);
    } catch (const std::exception&) {
    }
  }
  return Resultado_Entrada::Ok;
}

std::string Texto_Entrada(Resultado_Entrada r) {
  switch (r) {
    case Resultado_Entrada::Nao_Cadastrado: return "Usuário não cadastrado";
    case Resultado_Entrada::Senha_Invalida: return "Senha Inválida";
    default: return "";
  }
}

bool Confere_Senha(const std::string& usuario, const std::string& senha_digitada) {
  auto armazenada = Senha_Armazenada("SELECT * FROM Sysuaf\nWHERE Username =:Parametro0", usuario);
  // False both for an unknown account and for a wrong password.
  return armazenada && senha::Confere(*armazenada, senha_digitada);
}

bool Altera_Senha_Propria(const std::string& usuario, const std::string& anterior, const std::string& nova,
                          const std::string& verificacao) {
  // Input checks come before any database access, in the order of their error numbers 2023, 2024,
  // 2025.
  if (nova.empty()) {
    Mensagem("Erro:2023 - Nova Senha é obrigatória.");
    return false;
  }
  // Compares the typed texts only; the stored password is checked against anterior further down.
  if (nova == anterior) {
    Mensagem("Erro:2024 - Nova Senha deve ser diferente da Anterior.");
    return false;
  }
  if (nova != verificacao) {
    Mensagem("Erro:2025 - Nova Senha diferente da Verificação.");
    return false;
  }
  try {
    auto armazenada = Senha_Armazenada("select senha from sysuaf \nwhere username =:parametro0", usuario);
    if (!armazenada) {
      Mensagem("Erro:2027 - Usuário não cadastrado !");
      return false;
    }
    if (!senha::Confere(*armazenada, anterior)) {
      Mensagem("Erro:2026 - Senha Anterior Inválida.");
      return false;
    }
    Grava_Senha(usuario, nova);
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro:2183 - Erro ao alterar a senha: ") + e.what());
    return false;
  }
  Mensagem("Senha Alterada !");
  return true;
}

}  // namespace talmir
