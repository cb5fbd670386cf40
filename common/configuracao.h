#pragma once
// Installation settings: one "chave = valor" file beside the program. Every
// known key has a built-in default; secrets are never printed.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace cfg {

struct Erro_Configuracao : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Definicao {
  std::string chave;
  std::string padrao;
  bool segredo;
  std::string descricao;
  // Checks a value and brings it to the form the programs use; answers "" or
  // what is wrong with it. Values without a rule are taken as written.
  std::string (*valida)(std::string& valor) = nullptr;
};

// The keys the programs know, with their defaults.
const std::vector<Definicao>& Definicoes();

class Configuracao {
 public:
  Configuracao();  // built-in defaults only
  // Reads the file; a missing file leaves the defaults. A file that is valid
  // UTF-8 (with or without a BOM) has its values converted to Windows-1252;
  // any other file is taken as Windows-1252. An unreadable or
  // malformed file, or a value its key does not accept, throws
  // Erro_Configuracao with a message naming the file, line and key.
  static Configuracao Carrega(const std::string& caminho);

  const std::string& Valor(const std::string& chave) const;  // throws for an unknown key
  long long Inteiro(const std::string& chave) const;
  // "a,b" read as two integers (range-key shifts).
  std::pair<int, int> Par(const std::string& chave) const;
  void Define(const std::string& chave, const std::string& valor);
  // Every key with its value, secrets masked, for listing.
  std::vector<std::pair<std::string, std::string>> Listagem() const;
  // Warnings found while reading the file (a file that others can read).
  std::vector<std::string> avisos;

 private:
  std::map<std::string, std::string> valores_;
};

// The settings in force in this process (the programs load them at start).
Configuracao& Atual();

inline constexpr const char* kArquivo = "talmir.conf";
inline constexpr const char* kSenhaSysdba = "senha_sysdba";
inline constexpr const char* kFraseChave = "frase_chave";
inline constexpr const char* kContaPadrao = "conta_padrao";
inline constexpr const char* kSenhaContaPadrao = "senha_conta_padrao";
inline constexpr const char* kContatoSuporte = "contato_suporte";
// Range keys of the used-number tables; shared with the producer of those tables.
inline constexpr const char* kFaixaMultiplicador = "faixa_multiplicador";
inline constexpr const char* kFaixaDivisor = "faixa_divisor";
inline constexpr const char* kFaixaDeslocPar = "faixa_desloc_par";
inline constexpr const char* kFaixaDeslocImpar = "faixa_desloc_impar";
// Page cache of the local connection: re-keying a large consolidated table
// rewrites keys all over its check_sum index, which a small cache pays for in
// forced page writes.
inline constexpr const char* kPaginasCache = "paginas_cache";

// Strict integer reading: the whole text, no overflow, within [minimo, maximo].
bool Le_Inteiro(const std::string& texto, long long minimo, long long maximo, long long& valor);

}  // namespace cfg
