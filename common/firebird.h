#pragma once
// A small RAII layer over the Firebird object API: connections, explicit
// transactions (read committed, record version, no wait), and statements whose
// named parameters are resolved to positions once, at prepare time.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace fb {

// An engine error, carrying the engine's own text.
struct Erro_Banco : std::runtime_error {
  Erro_Banco(const std::string& texto, long codigo_gds = 0, int sqlcode = 0)
      : std::runtime_error(texto), gds(codigo_gds), sqlcode(sqlcode) {}
  long gds;
  int sqlcode;
};

// A parameter value. Text is Windows-1252 bytes.
class Valor {
 public:
  enum class Tipo { Nulo, Texto, Inteiro, Real };
  Valor() = default;
  Valor(std::nullptr_t) {}
  Valor(const char* s) : tipo_(Tipo::Texto), texto_(s) {}
  Valor(std::string s) : tipo_(Tipo::Texto), texto_(std::move(s)) {}
  Valor(int v) : tipo_(Tipo::Inteiro), inteiro_(v) {}
  Valor(long v) : tipo_(Tipo::Inteiro), inteiro_(v) {}
  Valor(long long v) : tipo_(Tipo::Inteiro), inteiro_(v) {}
  Valor(double v) : tipo_(Tipo::Real), real_(v) {}
  Tipo tipo() const { return tipo_; }
  const std::string& texto() const { return texto_; }
  long long inteiro() const { return inteiro_; }
  double real() const { return real_; }

 private:
  Tipo tipo_ = Tipo::Nulo;
  std::string texto_;
  long long inteiro_ = 0;
  double real_ = 0;
};

// Connection parameters; the same for the local and the remittance connection.
struct Parametros {
  std::string usuario = "sysdba";
  std::string senha;
  std::string lc_ctype = "NONE";
  int dialeto = 3;
  bool sem_gatilhos = false;  // a received database is opened with database triggers off
  // Page cache of the connection in pages; 0 keeps the engine's default. The
  // engine sizes its cache when it opens a database, so only the first
  // connection to a file has a say.
  int paginas_cache = 0;
};

class Conexao;

class Transacao {
 public:
  explicit Transacao(Conexao& conexao) : conexao_(conexao) {}
  ~Transacao();
  Transacao(const Transacao&) = delete;
  Transacao& operator=(const Transacao&) = delete;
  void Inicia();  // read committed, record version, no wait
  // Started without the engine's undo log (isc_tpb_no_auto_undo): a rollback
  // only marks the transaction dead and its versions are cleaned up later by
  // whoever reads them, as after a kill.
  bool sem_desfazer_automatico = false;
  void Commit();
  void Rollback();
  // Rolls back when active and swallows the engine's errors: for failure
  // paths that already report their own error.
  void Desfaz() noexcept;
  void Commit_Retaining();
  bool Ativa() const { return tr_ != nullptr; }
  void Inicia_Se_Inativa() { if (!Ativa()) Inicia(); }
  Firebird::ITransaction* Handle();
  Conexao& conexao() { return conexao_; }

 private:
  friend class Conexao;
  void Abandona();  // drops the handle without asking the engine (connection lost)
  Conexao& conexao_;
  Firebird::ITransaction* tr_ = nullptr;
};

class Consulta;

class Conexao {
 public:
  Conexao();
  ~Conexao();
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;

  Parametros parametros;
  std::string arquivo;  // database path, possibly "host:path"

  void Conecta();       // throws Erro_Banco
  // Closes the connection; an active transaction ends with a commit.
  void Desconecta();
  // Closes without asking anything of the engine's answers (ignores errors).
  void Fecha_Silencioso();
  bool Conectado() const { return att_ != nullptr; }
  // Asks the engine for database information; throws when the link is broken.
  void Testa();
  Transacao& transacao() { return transacao_; }
  Firebird::IAttachment* Handle();
  // Runs one statement without parameters in the given transaction (DDL, simple DML).
  // Before a DROP, ALTER or RECREATE TABLE, the statements that name that
  // table are released: the engine refuses to drop a table still in use.
  void Executa(const std::string& sql, Transacao& tr);
  void Executa(const std::string& sql) { Executa(sql, transacao_); }

  // Creates an empty database (dialect 3, no default character set).
  static void Cria_Banco(const std::string& caminho, const Parametros& p, int tamanho_pagina = 8192);

  // Statements register themselves so that closing the connection releases them.
  void Registra(Consulta* c);
  void Remove(Consulta* c);
  // Unprepares every statement of this connection whose text names the table
  // (they prepare again on their next use).
  void Libera_Consultas_Da_Tabela(std::string_view tabela);

 private:
  void Libera_Consultas();
  Firebird::IAttachment* att_ = nullptr;
  Transacao transacao_;
  std::vector<Consulta*> consultas_;
};

// A field of the current row.
class Campo {
 public:
  bool Nulo() const { return nulo_; }
  // Text as the engine hands it (CHAR keeps its blanks); numbers in decimal with '.'.
  std::string Texto() const;
  long long Inteiro() const;
  double Real() const;
  const std::string& Nome() const { return nome_; }

 private:
  friend class Consulta;
  std::string nome_;
  bool nulo_ = true;
  unsigned tipo_ = 0;
  int escala_ = 0;
  std::string texto_;
  long long inteiro_ = 0;
  double real_ = 0;
};

// A statement with its text, named parameters and (for a select) open cursor.
// The text may be replaced at any time; it is prepared on first use and kept
// prepared until the text changes, so per-row work only moves values.
class Consulta {
 public:
  Consulta(Conexao& conexao, Transacao& transacao, std::string sql = "");
  explicit Consulta(Conexao& conexao, std::string sql = "");
  ~Consulta();
  Consulta(const Consulta&) = delete;
  Consulta& operator=(const Consulta&) = delete;

  void SQL(std::string sql);  // closes, unprepares, forgets parameter values
  const std::string& SQL() const { return sql_; }
  void Prepara();
  bool Preparada() const { return stmt_ != nullptr; }

  // Parameter names, upper-cased, in order of first appearance.
  std::vector<std::string> Nomes_Parametros();
  bool Tem_Parametro(const std::string& nome);
  void Param(const std::string& nome, Valor v);  // throws for an unknown name
  void Param(std::size_t posicao, Valor v);      // by position of the placeholder (0-based)
  void Limpa_Parametros();

  void Executa();       // a statement without result set; starts the transaction if needed
  void Abre();          // a select: opens the cursor on its first row
  bool Eof() const { return eof_; }
  void Proximo();
  void Fecha();
  bool Aberta() const { return rs_ != nullptr; }
  long long Linhas_Afetadas() const { return afetadas_; }

  std::size_t Quantos_Campos() const { return campos_.size(); }
  const Campo& Campo_Por_Nome(const std::string& nome) const;  // throws for an unknown field
  const Campo* Procura_Campo(const std::string& nome) const;
  const Campo& operator[](std::size_t i) const { return campos_.at(i); }
  const Campo& operator[](const std::string& nome) const { return Campo_Por_Nome(nome); }

  void Libera();  // unprepares (connection closing)

 private:
  void Monta_Entrada();
  void Le_Linha();
  Conexao& conexao_;
  Transacao& transacao_;
  std::string sql_;
  std::string sql_posicional_;
  struct Menor_Sem_Caixa {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::vector<std::string> posicoes_;  // name of each placeholder, upper case
  std::map<std::string, std::vector<std::size_t>, Menor_Sem_Caixa> por_nome_;  // name -> placeholders
  // The spellings callers used, resolved once: per-row lookups hash the exact text.
  std::unordered_map<std::string, const std::vector<std::size_t>*> grafias_;
  const std::vector<std::size_t>* Lugares(const std::string& nome);
  std::vector<Valor> valores_;
  Firebird::IStatement* stmt_ = nullptr;
  Firebird::IResultSet* rs_ = nullptr;
  Firebird::IMessageMetadata* meta_saida_ = nullptr;
  Firebird::IMessageMetadata* meta_entrada_ = nullptr;
  std::vector<std::pair<unsigned, unsigned>> forma_entrada_;  // (type, length) per slot
  std::vector<std::pair<unsigned, unsigned>> desloc_entrada_, desloc_saida_;  // (value, null) offsets per slot
  std::vector<unsigned> tamanho_saida_;
  std::vector<unsigned char> buf_entrada_, buf_saida_;
  std::vector<Campo> campos_;
  std::map<std::string, std::size_t, Menor_Sem_Caixa> indice_campos_;
  bool eof_ = true;
  bool select_ = false;
  long long afetadas_ = 0;
};

// Backup and restore services (on the same server the database path names).
struct Servicos {
  Parametros parametros;
  // Backup: skip limbo transactions; write the platform's own format.
  bool ignora_limbo = false, nao_transportavel = false;
  // Restore: fill the pages completely; the new file's page size and its
  // page buffers (0: the engine's defaults).
  bool usa_todo_espaco = false;
  int tamanho_pagina = 0, paginas_buffer = 0;
  // Writes a backup of banco into arquivo; returns the service's verbose lines.
  std::vector<std::string> Backup(const std::string& banco, const std::string& arquivo);
  // Throws Erro_Banco when the service's output ends before it says it finished.
  std::vector<std::string> Restaura(const std::string& arquivo, const std::string& banco, bool substitui);
};

// Runs f(Transacao&) in a transaction of its own on conexao: one commit at the
// end, or a rollback and the error passed on, so no part of the work stays.
template <typename F>
void Em_Transacao(Conexao& conexao, F f) {
  Transacao tr(conexao);
  tr.Inicia();
  try {
    f(tr);
    tr.Commit();
  } catch (...) {
    tr.Desfaz();
    throw;
  }
}

// "host:path" splits into "host:" and the path; a plain path has no host part.
std::string Prefixo_Servidor(const std::string& caminho);

}  // namespace fb
