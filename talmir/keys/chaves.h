#pragma once
// Row keys: the key text of a row (its ordinal and key columns, normalised),
// the classes of table names, the numeric range keys of the used-number tables
// and the re-keying of single local tables.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fb {
class Campo;
class Conexao;
class Transacao;
}  // namespace fb
namespace ui { class Painel; }

namespace talmir {

// Keeps only the key characters (ASCII letters and digits, accented Windows-1252 letters).
std::string Texto_Chave(std::string_view texto);
bool Caractere_Chave(unsigned char c);

// "NAC", "MOV", "CNS", "EXP" or "ERR".
std::string Tipo_Tabela(const std::string& nome);

// Key columns of a keyed table, in order; nullptr for a table without a key.
const std::vector<std::string>* Colunas_Chave(const std::string& tabela);
// APAC, production and individual-production tables accept rows without a key.
bool Aceita_Sem_Chave(const std::string& tabela);
// Production tables compare key texts on their first 50 characters.
bool Tabela_Producao(const std::string& tabela);

// The text a column value contributes: numbers in the shortest decimal form,
// no grouping, no trailing fractional zeros.
std::string Texto_Numero(double valor);
std::string Texto_Decimal(std::string_view decimal);  // "12.50" -> "12.5", "3.00" -> "3"

// How a table's columns render as key text, read from the engine's catalogue.
class Formas_Colunas {
 public:
  enum class Forma { Texto, Decimal, Real };
  Formas_Colunas(fb::Conexao& conexao, fb::Transacao& transacao, const std::string& tabela);
  Forma Forma_De(const std::string& coluna) const;
  static std::string Texto(Forma forma, const fb::Campo& campo);
  std::string Texto(const std::string& coluna, const fb::Campo& campo) const { return Texto(Forma_De(coluna), campo); }

 private:
  std::set<std::string> decimais_, reais_;
};

// Ordinal (8 digits or more) + column texts, normalised, then the salt.
std::string Compoe_Chave(long long ordinal, const std::vector<std::string>& textos, const std::string& sal = "");
std::string Texto_Ordinal(long long ordinal);
// Compares a freshly composed key text with a stored one deciphered and normalised.
bool Chaves_Conferem(const std::string& tabela, const std::string& composta, const std::string& armazenada);

// Salt of a national table for the competence ("" when none applies), key characters only.
bool Tabela_Com_Sal(const std::string& tabela);
std::string Sal_Tabela(const std::string& tabela, const std::string& cmp);
// CDN_DSCR of S_CDN for the codes, or "Não Encontrado na tabela S_CDN".
std::string Descricao_CDN(const std::string& tb, const std::string& it);

// ------------------------------------------------------------ range keys

struct Regra_Faixa {
  long long multiplicador = 7, divisor = 3;
  int par_base = 17, par_passo = 3, impar_base = 5, impar_passo = 2;
  // From the installation settings; throws cfg::Erro_Configuracao for values
  // that would shift a digit out of the printable single-byte characters.
  static Regra_Faixa Da_Configuracao();
};

// The 15-digit range key from its inputs; throws for a non-numeric input.
std::string Calcula_Faixa(const std::string& ini, const std::string& fim, long long ordinal,
                          const std::string& versao, const std::string& cmp, const std::string& sal,
                          const Regra_Faixa& regra);
// The same with the salt of S_CDN; empty after a failure (message 2029 shown).
std::string Codigo_Faixa_APAC(const std::string& ini, const std::string& fim, long long ordinal,
                              const std::string& versao, const std::string& cmp);
std::string Codigo_Faixa_RAAS(const std::string& ini, const std::string& fim, long long ordinal,
                              const std::string& versao, const std::string& cmp);
std::string Embaralha(std::string_view texto, const Regra_Faixa& regra);
std::string Desembaralha(std::string_view texto, const Regra_Faixa& regra);
std::string Embaralha(std::string_view texto);
std::string Desembaralha(std::string_view texto);
// Stored form of a 15-digit key (characters 1-10 and 11-15 shifted apart) and back.
std::string Faixa_Armazenada(const std::string& codigo);
std::string Faixa_Decodificada(const std::string& armazenada);

// ------------------------------------------------------------ re-keying

// Rewrites the keys of one local table: S_FXAPAC, S_FXRAAS or TB_CNS; any
// other name does nothing and returns false. The used-number label goes to
// the control rotulo of janela when one is given.
bool Recalcula_Chaves_Tabela(const std::string& tabela, ui::Painel* janela = nullptr,
                             const std::string& rotulo = "Label_Status");
bool Recalcula_Chaves_FXAPAC();

}  // namespace talmir
