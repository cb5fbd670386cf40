#pragma once
// Re-keying: rewrites the stored key of every row whose key text no longer
// matches (rows deleted, copied into another database, tables rebuilt).
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fb {
class Conexao;
class Transacao;
}  // namespace fb
namespace ui { class Painel; }

namespace talmir {

// Re-keying refused: almost no stored key of a table deciphers, which points
// at the passphrase setting rather than at the rows.
struct Erro_Frase_Chave : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A deciphered key text starts with the row's ordinal; a key read with
// another passphrase almost never deciphers, and then hardly ever so.
bool Parece_Chave(const std::string& decifrada);

struct Resultado_Recalculo {
  bool ok = true;
  long long linhas = 0;
  long long reescritas = 0;
  std::vector<long long> ilegiveis;  // rows whose stored key could not be deciphered (rewritten too)
};

// Walks one table in the engine's natural order, numbering rows from 1, and
// rewrites the keys that differ. Rows are identified by the engine's row
// address read in the same walk, never by their stored key, which two copied
// rows may share. por_linha runs once per row. Engine errors propagate; when
// fewer than one in ten stored keys deciphers (of three or more), Erro_Frase_Chave is thrown
// before anything is written.
Resultado_Recalculo Recalcula_Tabela(fb::Conexao& conexao, fb::Transacao& transacao, const std::string& tabela,
                                     const std::vector<std::string>& colunas,
                                     const std::function<void(long long)>& por_linha = {});

// Writes new stored keys: (engine row address, new key) pairs.
void Grava_Chaves(fb::Conexao& conexao, fb::Transacao& transacao, const std::string& tabela,
                  const std::vector<std::pair<std::string, std::string>>& novas);

// Title the re-keying window shows for a table of tag 1 or 2.
std::string Titulo_Recalculo(const std::string& tabela, int tag);

// The work of the window "Gerando chave de segurança": tag 1 re-keys TB_CNS
// and the consolidated tables of the local database, tag 2 TB_CNS and the
// remittance tables of the export database; with a manager "350000" in the
// local TB_CNS only TB_CNS is re-keyed. Controls: Panel2 (table title),
// Gauge1 (one step per table), Edit1 (counter).
class Calculo_Chaves {
 public:
  explicit Calculo_Chaves(ui::Painel& painel) : painel_(painel) {}
  int Tag = 0;
  // True when every table taken was re-keyed; the tag is reset to 0.
  bool Executa();
  std::vector<std::string> Tabelas_Tratadas;  // in order, for callers that report them

 private:
  ui::Painel& painel_;
};

// Re-keys a class as the window "Gerando chave de segurança" does: through the
// window the program registered, or without a display when none is.
bool Calcula_Chaves(int tag);
void Define_Janela_Calculo(std::function<bool(int tag)> janela);

// User tables of a database, in alphabetical order.
std::vector<std::string> Tabelas_Usuario(fb::Conexao& conexao, fb::Transacao& transacao);

// Whether the local TB_CNS holds the manager "350000".
bool Existe_Gestor_350000();

}  // namespace talmir
