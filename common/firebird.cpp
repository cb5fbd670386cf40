/*
 * Wraps the Firebird object interface for the programs: Conexao owns one attachment and a default
 * Transacao, Consulta prepares and runs one SQL text, Campo holds one output column of the current
 * row, and Servicos runs backup and restore through the service manager. Every engine call gets a
 * Status whose Verifica turns a failure into Erro_Banco with the engine's text, and parameter
 * blocks are built through Bloco. Consulta turns ":name" placeholders into positional ones,
 * prepares only when first opened or executed, describes its inputs by the values' own types and
 * copies each fetched row into its Campos. Each Consulta registers with its Conexao, which frees
 * their statements before detaching or before DDL on a table they mention, so a Consulta must not
 * outlive its Conexao.
 */
#include "firebird.h"

#include <langinfo.h>

#include <clocale>

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "texto.h"

using namespace Firebird;

namespace fb {
namespace {

IMaster* Mestre() {
  // The lambda runs once, and the locale is set before the master interface is fetched, so the
  // engine sees a UTF-8 character type from the start.
  static IMaster* m = [] {
    // The engine turns UTF-8 file names into the locale's character set; in
    // the plain C locale an accented folder name cannot be opened at all.
    const char* codigo = nl_langinfo(CODESET);
    // Only LC_CTYPE is changed, and only when the current codeset is not UTF-8; the change holds
    // for the whole process.
    if (!codigo || std::string_view(codigo) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
    return fb_get_master_interface();
  }();
  return m;
}

// A status object with its wrapper, released on scope exit.
class Status {
 public:
  Status() : st_(Mestre()->getStatus()), w_(st_) {}
  ~Status() { st_->dispose(); }
  // Overloading address-of lets each engine call take &st where the interface expects a status
  // pointer.
  CheckStatusWrapper* operator&() { return &w_; }
  // Throws Erro_Banco with the engine's text when the last call failed.
  void Verifica() {
    if (!(w_.getState() & IStatus::STATE_ERRORS)) return;
    char buf[2048];
    Mestre()->getUtilInterface()->formatStatus(buf, sizeof buf, &w_);
    const ISC_STATUS* v = w_.getErrors();
    // The gds code is the first error's number when the vector starts with isc_arg_gds, otherwise
    // 0; it and the SQL code both travel in Erro_Banco.
    long gds = (v && v[0] == isc_arg_gds) ? static_cast<long>(v[1]) : 0;
    int sqlcode = isc_sqlcode(v);
    // The wrapper is reset before throwing, so the status object is left without errors.
    w_.init();
    throw Erro_Banco(buf, gds, sqlcode);
  }
  // Falhou and Limpa serve cleanup paths, where a failure is noted and tolerated instead of
  // thrown.
  bool Falhou() const { return (w_.getState() & IStatus::STATE_ERRORS) != 0; }
  void Limpa() { w_.init(); }

 private:
  IStatus* st_;
  CheckStatusWrapper w_;
};

// Builds a parameter block; owns the builder.
class Bloco {
 public:
  explicit Bloco(unsigned tipo) {
    // Every insertion below is checked at once, so a rejected tag throws at the call that added it
    // rather than when the block is used.
    b_ = Mestre()->getUtilInterface()->getXpbBuilder(&st_, tipo, nullptr, 0);
    st_.Verifica();
  }
  ~Bloco() { b_->dispose(); }
  void Texto(unsigned char tag, const std::string& v) { b_->insertString(&st_, tag, v.c_str()); st_.Verifica(); }
  void Inteiro(unsigned char tag, int v) { b_->insertInt(&st_, tag, v); st_.Verifica(); }
  void Marca(unsigned char tag) { b_->insertTag(&st_, tag); st_.Verifica(); }
  // Buffer and Tamanho are read after all insertions, just before the block is handed to the
  // engine.
  const unsigned char* Buffer() { auto p = b_->getBuffer(&st_); st_.Verifica(); return p; }
  unsigned Tamanho() { auto n = b_->getBufferLength(&st_); st_.Verifica(); return n; }

 private:
  Status st_;
  IXpbBuilder* b_;
};

// A plain path opens the file in-process and a "host:" path goes to that
// server; no silent detour of a plain path through a local server, so the
// caller's explicit "localhost:" retry is the only such road.
const char* kProvedores = "Providers = Remote, Engine12";

void Preenche_Conexao(Bloco& dpb, const Parametros& p) {
  // File names are the system's UTF-8 bytes; without this mark the engine
  // reads them in the connection's character set and refuses accented folders.
  dpb.Marca(isc_dpb_utf8_filename);
  // The embedded engine takes the page cache from the configuration the first
  // connection to a file brings (isc_dpb_num_buffers is not honoured here).
  std::string config = kProvedores;
  // With paginas_cache 16384 the configuration text gets a second line "DefaultDbCachePages =
  // 16384"; zero or less leaves the engine's own default.
  if (p.paginas_cache > 0) config += "\nDefaultDbCachePages = " + std::to_string(p.paginas_cache);
  dpb.Texto(isc_dpb_config, config);
  dpb.Texto(isc_dpb_user_name, p.usuario);
  dpb.Texto(isc_dpb_password, p.senha);
  // The connection character set is sent only when one is given.
  if (!p.lc_ctype.empty()) dpb.Texto(isc_dpb_lc_ctype, p.lc_ctype);
  dpb.Inteiro(isc_dpb_sql_dialect, p.dialeto);
}

bool Eh_Caractere_Nome(char c) {
  // ASCII letters, digits, '_' and '$' only; a byte above 127 never continues a name.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Replaces ":nome" placeholders by "?" outside quotes and comments.
std::string Converte_Parametros(const std::string& sql, std::vector<std::string>& nomes) {
  std::string out;
  out.reserve(sql.size());
  // Copies the SQL as it goes; literals and comments are copied whole, so a colon or question mark
  // inside them is never a placeholder. nomes gets one entry for each '?' of the output, in order.
  for (std::size_t i = 0; i < sql.size();) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      // A doubled quote is an escaped quote: in 'it''s' the first search stops at the quote before
      // "s", the next byte is a quote, so the search resumes after it and ends at the final quote.
      std::size_t fim = sql.find(c, i + 1);
      while (fim != std::string::npos && fim + 1 < sql.size() && sql[fim + 1] == c) fim = sql.find(c, fim + 2);
      // An unterminated literal runs to the end of the text.
      fim = (fim == std::string::npos) ? sql.size() : fim + 1;
      out.append(sql, i, fim - i);
      i = fim;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      std::size_t fim = sql.find('\n', i);
      // The newline itself is not taken here; it is copied on the next pass.
      fim = (fim == std::string::npos) ? sql.size() : fim;
      out.append(sql, i, fim - i);
      i = fim;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      std::size_t fim = sql.find("*/", i + 2);
      fim = (fim == std::string::npos) ? sql.size() : fim + 2;
      out.append(sql, i, fim - i);
      i = fim;
    } else if (c == '?') {
      nomes.emplace_back();  // positional placeholder, reachable only by position
      out += '?';
      ++i;
    } else if (c == ':' && i + 1 < sql.size() && Eh_Caractere_Nome(sql[i + 1])) {
      std::size_t fim = i + 1;
      while (fim < sql.size() && Eh_Caractere_Nome(sql[fim])) ++fim;
      // Names are upper-cased, so ":id" and ":Id" share slots: "a = :id or b = :Id" becomes "a = ?
      // or b = ?" with nomes {"ID", "ID"}.
      nomes.push_back(texto::Maiusculas_Ascii(sql.substr(i + 1, fim - i - 1)));
      out += '?';
      i = fim;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Formats an integer held with a decimal scale, as NUMERIC and DECIMAL columns deliver it.
std::string Formata_Escalado(long long v, int escala) {
  if (escala >= 0) {
    std::string s = std::to_string(v);
    // Zero stays "0"; otherwise v = 12 at scale 2 gives "1200".
    if (v != 0) s.append(static_cast<std::size_t>(escala), '0');
    return s;
  }
  bool neg = v < 0;
  // The magnitude goes through unsigned negation, which also works for LLONG_MIN.
  unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string d = std::to_string(a);
  std::size_t casas = static_cast<std::size_t>(-escala);
  // Worked case: v = -5 at scale -2 gives d = "5", padded to "005", the point goes before the last
  // two digits for "0.05", and the sign makes "-0.05".
  if (d.size() <= casas) d.insert(0, casas + 1 - d.size(), '0');
  d.insert(d.size() - casas, ".");
  return (neg ? "-" : "") + d;
}

std::string Formata_Real(double v) {
  // Shortest text that reads back as the same value, with '.' as separator.
  char buf[40];
  // Seventeen significant digits always read back as the same double, so the loop leaves a usable
  // buffer; 0.1 already reads back at 15 digits as "0.1".
  for (int prec = 15; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- Transacao

Transacao::~Transacao() {
  // A transaction still open at destruction is rolled back; if that fails the interface is only
  // released, so nothing leaks and nothing is thrown.
  if (tr_) {
    Status st;
    tr_->rollback(&st);
    if (st.Falhou()) tr_->release();
    tr_ = nullptr;
  }
}

ITransaction* Transacao::Handle() {
  if (!tr_) throw Erro_Banco("Transação não está ativa");
  return tr_;
}

void Transacao::Inicia() {
  // One transaction per object; a second start is refused.
  if (tr_) throw Erro_Banco("Transação já está ativa");
  Bloco tpb(IXpbBuilder::TPB);
  // Read committed with record versions and no waiting, so a lock conflict fails at once instead
  // of blocking.
  tpb.Marca(isc_tpb_read_committed);
  tpb.Marca(isc_tpb_rec_version);
  tpb.Marca(isc_tpb_nowait);
  // no_auto_undo spares the engine its undo log, for bulk work that sets sem_desfazer_automatico.
  if (sem_desfazer_automatico) tpb.Marca(isc_tpb_no_auto_undo);
  Status st;
  ITransaction* t = conexao_.Handle()->startTransaction(&st, tpb.Tamanho(), tpb.Buffer());
  st.Verifica();
  // tr_ is set only after a successful start, so a failure leaves the object inactive.
  tr_ = t;
}

void Transacao::Commit() {
  Status st;
  Handle()->commit(&st);
  st.Verifica();
  // Cleared only after success; a failed commit throws first and leaves the transaction active for
  // Rollback.
  tr_ = nullptr;
}

void Transacao::Commit_Retaining() {
  Status st;
  // commitRetaining keeps the same handle open, so tr_ stays set.
  Handle()->commitRetaining(&st);
  st.Verifica();
}

void Transacao::Rollback() {
  // Rolling back an inactive transaction does nothing.
  if (!tr_) return;
  Status st;
  tr_->rollback(&st);
  if (st.Falhou()) {
    // The handle is gone either way; keep the engine's error for the caller.
    tr_->release();
    tr_ = nullptr;
    st.Verifica();
  }
  // After a successful rollback the code only clears tr_; the interface is released only on the
  // failure path above.
  tr_ = nullptr;
}

void Transacao::Desfaz() noexcept {
  // For cleanup paths such as destructors and catch blocks, where no error may escape.
  try {
    Rollback();
  } catch (const std::exception&) {
  }
}

void Transacao::Abandona() {
  // Releases the interface without asking the engine to commit or roll back.
  if (tr_) tr_->release();
  tr_ = nullptr;
}

// ------------------------------------------------------------------ Conexao

Conexao::Conexao() : transacao_(*this) {}

// Closing here never throws.
Conexao::~Conexao() { Fecha_Silencioso(); }

IAttachment* Conexao::Handle() {
  if (!att_) throw Erro_Banco("Banco de dados não conectado");
  return att_;
}

void Conexao::Conecta() {
  // Already connected: nothing happens, and changed parametros take effect only after Desconecta.
  if (att_) return;
  Bloco dpb(IXpbBuilder::DPB);
  Preenche_Conexao(dpb, parametros);
  // Database-level triggers are suppressed when sem_gatilhos is set.
  if (parametros.sem_gatilhos) dpb.Inteiro(isc_dpb_no_db_triggers, 1);
  Status st;
  IAttachment* a = Mestre()->getDispatcher()->attachDatabase(&st, arquivo.c_str(), dpb.Tamanho(), dpb.Buffer());
  st.Verifica();
  // att_ is set only after a successful attach.
  att_ = a;
}

void Conexao::Libera_Consultas() {
  // Statements are freed while the attachment is still open; each Consulta stays registered and
  // prepares again at its next Abre or Executa.
  for (Consulta* c : consultas_) c->Libera();
}

void Conexao::Desconecta() {
  if (!att_) return;
  Libera_Consultas();
  // A normal disconnect commits pending work, while Fecha_Silencioso rolls it back.
  if (transacao_.Ativa()) transacao_.Commit();
  Status st;
  att_->detach(&st);
  st.Verifica();
  // If detach fails, Verifica throws with att_ still set, so the destructor's Fecha_Silencioso
  // tries again.
  att_ = nullptr;
}

void Conexao::Fecha_Silencioso() {
  if (!att_) return;
  Libera_Consultas();
  if (transacao_.Ativa()) {
    Status st;
    transacao_.tr_->rollback(&st);
    // Same handling as Transacao's destructor, done directly on tr_ so nothing can throw.
    if (st.Falhou()) transacao_.Abandona();
    transacao_.tr_ = nullptr;
  }
  Status st;
  att_->detach(&st);
  // A failed detach is cleared and the interface released, so destruction never throws.
  if (st.Falhou()) {
    st.Limpa();
    att_->release();
  }
  att_ = nullptr;
}

void Conexao::Testa() {
  // Asks only for the on-disk structure version, as a round trip to the engine; the answer is
  // discarded and only a failure matters.
  const unsigned char itens[] = {isc_info_ods_version, isc_info_end};
  unsigned char resposta[64];
  Status st;
  Handle()->getInfo(&st, sizeof itens, itens, sizeof resposta, resposta);
  st.Verifica();
}

namespace {

bool Letra_Nome(char c) { return Eh_Caractere_Nome(c); }

// Reads the next word from i and moves i past it: a double-quoted identifier comes back as written
// without its quotes, any other word upper-cased. "  alter table clientes" yields "ALTER", then
// "TABLE", then "CLIENTES".
std::string Palavra(const std::string& sql, std::size_t& i) {
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  std::size_t ini = i;
  if (i < sql.size() && sql[i] == '"') {
    std::size_t fim = sql.find('"', i + 1);
    i = fim == std::string::npos ? sql.size() : fim + 1;
    return sql.substr(ini + 1, i - ini - 2);
  }
  while (i < sql.size() && Letra_Nome(sql[i])) ++i;
  std::string p = sql.substr(ini, i - ini);
  for (auto& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return p;
}

// Whether sql names the identifier as a whole word, in any case.
bool Menciona(std::string_view sql, std::string_view nome) {
  // An empty name never matches.
  if (nome.empty()) return false;
  for (std::size_t i = 0; i + nome.size() <= sql.size(); ++i) {
    // A match must have no name character before or after it, so "CLIENTES" is not found in
    // "CLIENTES_2" or "XCLIENTES"; quotes are not skipped, so a mention inside a literal also
    // counts and only costs a later re-prepare.
    if (i > 0 && Letra_Nome(sql[i - 1])) continue;
    bool igual = true;
    for (std::size_t k = 0; k < nome.size() && igual; ++k)
      igual = std::toupper(static_cast<unsigned char>(sql[i + k])) == std::toupper(static_cast<unsigned char>(nome[k]));
    if (igual && (i + nome.size() == sql.size() || !Letra_Nome(sql[i + nome.size()]))) return true;
  }
  return false;
}

}  // namespace

void Conexao::Libera_Consultas_Da_Tabela(std::string_view tabela) {
  for (Consulta* c : consultas_)
    if (c->Preparada() && Menciona(c->SQL(), tabela)) c->Libera();
}

void Conexao::Executa(const std::string& sql, Transacao& tr) {
  {
    std::size_t i = 0;
    // Only DROP, ALTER and RECREATE followed by TABLE are recognised, so no prepared statement of
    // this connection still refers to that table when the command runs; other DDL frees nothing.
    std::string verbo = Palavra(sql, i);
    if (verbo == "DROP" || verbo == "ALTER" || verbo == "RECREATE") {
      if (Palavra(sql, i) == "TABLE") Libera_Consultas_Da_Tabela(Palavra(sql, i));
    }
  }
  // The command runs in tr, which is started if needed, and its effect commits with tr.
  tr.Inicia_Se_Inativa();
  Status st;
  // No input or output messages: the text runs as given, without placeholder conversion.
  Handle()->execute(&st, tr.Handle(), 0, sql.c_str(), parametros.dialeto, nullptr, nullptr, nullptr, nullptr);
  st.Verifica();
}

// Creates the file with dialect 3 and the given page size, then detaches at once; the caller
// connects afterwards. Only the user and password of p are used.
void Conexao::Cria_Banco(const std::string& caminho, const Parametros& p, int tamanho_pagina) {
  Bloco dpb(IXpbBuilder::DPB);
  dpb.Marca(isc_dpb_utf8_filename);
  dpb.Texto(isc_dpb_config, kProvedores);
  dpb.Texto(isc_dpb_user_name, p.usuario);
  dpb.Texto(isc_dpb_password, p.senha);
  dpb.Inteiro(isc_dpb_sql_dialect, 3);
  dpb.Inteiro(isc_dpb_set_db_sql_dialect, 3);
  dpb.Inteiro(isc_dpb_page_size, tamanho_pagina);
  Status st;
  IAttachment* a = Mestre()->getDispatcher()->createDatabase(&st, caminho.c_str(), dpb.Tamanho(), dpb.Buffer());
  st.Verifica();
  a->detach(&st);
  st.Verifica();
}

void Conexao::Registra(Consulta* c) { consultas_.push_back(c); }
// Removes every occurrence, so an unregistered pointer changes nothing.
void Conexao::Remove(Consulta* c) { consultas_.erase(std::remove(consultas_.begin(), consultas_.end(), c), consultas_.end()); }

// -------------------------------------------------------------------- Campo

std::string Campo::Texto() const {
  // NULL reads as empty text whatever the column type.
  if (nulo_) return "";
  switch (tipo_) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
      // Dates and times are already text, because Prepara redescribed them as VARYING.
      return texto_;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return Formata_Real(real_);
    case SQL_BOOLEAN:
      return inteiro_ ? "True" : "False";
    default:
      // Every other type is an integer, possibly scaled: 1234 at scale -2 gives "12.34".
      return Formata_Escalado(inteiro_, escala_);
  }
}

long long Campo::Inteiro() const {
  if (nulo_) return 0;
  switch (tipo_) {
    case SQL_TEXT:
    case SQL_VARYING: {
      std::string t = texto::Trim(texto_);
      try {
        // A text that is not an integer becomes Erro_Banco naming the trimmed text.
        return std::stoll(t);
      } catch (const std::exception&) {
        throw Erro_Banco("'" + t + "' não é um valor inteiro válido");
      }
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
      // Rounded half away from zero: 2.5 gives 3.
      return static_cast<long long>(std::llround(real_));
    default: {
      long long v = inteiro_;
      // Each negative scale step divides by ten, truncating toward zero: 1299 at scale -2 gives
      // 12, and -1299 gives -12.
      for (int e = escala_; e < 0; ++e) v /= 10;
      return v;
    }
  }
}

double Campo::Real() const {
  if (nulo_) return 0;
  switch (tipo_) {
    case SQL_TEXT:
    case SQL_VARYING: {
      std::string t = texto::Trim(texto_);
      try {
        return std::stod(t);
      } catch (const std::exception&) {
        throw Erro_Banco("'" + t + "' não é um valor numérico válido");
      }
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return real_;
    default:
      // 1234 at scale -2 gives 12.34, as a double and so not always exact.
      return static_cast<double>(inteiro_) * std::pow(10.0, escala_);
  }
}

// ----------------------------------------------------------------- Consulta

bool Consulta::Menor_Sem_Caixa::operator()(std::string_view a, std::string_view b) const {
  // Compares byte by byte after folding only ASCII a to z to upper case, with bytes taken as
  // unsigned; when one is a prefix of the other the shorter sorts first, so "abc" equals "ABC" and
  // sorts before "ABCD".
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

Consulta::Consulta(Conexao& conexao, Transacao& transacao, std::string sql)
    : conexao_(conexao), transacao_(transacao) {
  // Registered before anything can fail, so the connection knows the statement from the start.
  conexao_.Registra(this);
  // Parses the placeholders only; preparing waits for the first Abre or Executa.
  SQL(std::move(sql));
}

// Uses the connection's own transaction.
Consulta::Consulta(Conexao& conexao, std::string sql) : Consulta(conexao, conexao.transacao(), std::move(sql)) {}

Consulta::~Consulta() {
  Libera();
  conexao_.Remove(this);
}

// Keeps the SQL text and the bound values, so a later Abre or Executa prepares again with the same
// parameters.
void Consulta::Libera() {
  Fecha();
  Status st;
  if (stmt_) {
    stmt_->free(&st);
    // A failed free still releases the interface, so the pointer does not leak.
    if (st.Falhou()) { st.Limpa(); stmt_->release(); }
    stmt_ = nullptr;
  }
  if (meta_saida_) { meta_saida_->release(); meta_saida_ = nullptr; }
  if (meta_entrada_) { meta_entrada_->release(); meta_entrada_ = nullptr; }
  forma_entrada_.clear();
  campos_.clear();
  indice_campos_.clear();
}

// A new text drops the prepared statement and every bound value: all slots go back to NULL.
void Consulta::SQL(std::string sql) {
  Libera();
  sql_ = std::move(sql);
  posicoes_.clear();
  por_nome_.clear();
  // grafias_ holds pointers into por_nome_, so it is cleared along with it.
  grafias_.clear();
  sql_posicional_ = Converte_Parametros(sql_, posicoes_);
  for (std::size_t i = 0; i < posicoes_.size(); ++i)
    if (!posicoes_[i].empty()) por_nome_[posicoes_[i]].push_back(i);
  valores_.assign(posicoes_.size(), Valor());
}

void Consulta::Prepara() {
  // Prepared once; only SQL or Libera makes a new preparation necessary.
  if (stmt_) return;
  transacao_.Inicia_Se_Inativa();
  Status st;
  // Preparing needs a transaction, which is started if none is active.
  IStatement* s = conexao_.Handle()->prepare(&st, transacao_.Handle(), 0, sql_posicional_.c_str(),
                                              conexao_.parametros.dialeto, IStatement::PREPARE_PREFETCH_METADATA);
  st.Verifica();
  stmt_ = s;
  unsigned tipo = stmt_->getType(&st);
  st.Verifica();
  // select_ decides whether Abre is allowed and how Executa runs the statement.
  select_ = (tipo == isc_info_sql_stmt_select || tipo == isc_info_sql_stmt_select_for_upd);
  IMessageMetadata* saida = stmt_->getOutputMetadata(&st);
  st.Verifica();
  unsigned n = saida->getCount(&st);
  campos_.assign(n, Campo());
  indice_campos_.clear();
  if (n > 0) {
    // Text fields are read in the connection's byte form; blobs and dates as
    // text through the engine's own conversion.
    IMetadataBuilder* b = saida->getBuilder(&st);
    st.Verifica();
    for (unsigned i = 0; i < n; ++i) {
      unsigned t = saida->getType(&st, i);
      // Date, time and timestamp columns become VARYING(32) with character set 0; all other
      // columns keep the engine's description.
      if (t == SQL_TIMESTAMP || t == SQL_TYPE_DATE || t == SQL_TYPE_TIME) {
        b->setType(&st, i, SQL_VARYING);
        b->setLength(&st, i, 32);
        b->setCharSet(&st, i, 0);
      }
      st.Verifica();
    }
    IMessageMetadata* m = b->getMetadata(&st);
    st.Verifica();
    b->release();
    // The engine's output description is dropped; the rebuilt one takes its place and becomes
    // meta_saida_.
    saida->release();
    saida = m;
    for (unsigned i = 0; i < n; ++i) {
      const char* alias = saida->getAlias(&st, i);
      st.Verifica();
      campos_[i].nome_ = texto::Trim(alias ? alias : "");
      campos_[i].tipo_ = saida->getType(&st, i);
      campos_[i].escala_ = saida->getScale(&st, i);
      // With repeated aliases the first column keeps the name for lookup; later ones are reachable
      // only by position.
      if (!indice_campos_.count(campos_[i].nome_)) indice_campos_[campos_[i].nome_] = i;
    }
    // Offsets and lengths are cached once per preparation, so each fetch only copies from fixed
    // positions.
    buf_saida_.assign(saida->getMessageLength(&st), 0);
    st.Verifica();
    desloc_saida_.resize(n);
    tamanho_saida_.resize(n);
    for (unsigned i = 0; i < n; ++i) {
      desloc_saida_[i] = {saida->getOffset(&st, i), saida->getNullOffset(&st, i)};
      tamanho_saida_[i] = saida->getLength(&st, i);
    }
    st.Verifica();
  }
  // With no columns this is the statement's original description and buf_saida_ is left as it was.
  meta_saida_ = saida;
  meta_entrada_ = stmt_->getInputMetadata(&st);
  st.Verifica();
  // Clearing the cached layout makes Monta_Entrada build its own input description for this
  // statement.
  forma_entrada_.clear();
}

std::vector<std::string> Consulta::Nomes_Parametros() {
  std::vector<std::string> v;
  for (const auto& n : posicoes_)
    if (!n.empty() && std::find(v.begin(), v.end(), n) == v.end()) v.push_back(n);
  return v;
}

const std::vector<std::size_t>* Consulta::Lugares(const std::string& nome) {
  // Lookups are remembered in grafias_, misses included as nullptr, so repeated binds of one name
  // skip the search.
  auto g = grafias_.find(nome);
  if (g != grafias_.end()) return g->second;
  auto it = por_nome_.find(nome);
  const std::vector<std::size_t>* l = it == por_nome_.end() ? nullptr : &it->second;
  grafias_.emplace(nome, l);
  return l;
}

bool Consulta::Tem_Parametro(const std::string& nome) { return Lugares(nome) != nullptr; }

void Consulta::Param(const std::string& nome, Valor v) {
  const std::vector<std::size_t>* l = Lugares(nome);
  if (!l) throw Erro_Banco("Parâmetro " + nome + " não encontrado");
  const auto& lugares = *l;
  // A name used several times gets the same value in each of its slots: copies for all but the
  // last, which takes the moved value.
  for (std::size_t k = 0; k + 1 < lugares.size(); ++k) valores_[lugares[k]] = v;
  valores_[lugares.back()] = std::move(v);
}

void Consulta::Param(std::size_t posicao, Valor v) {
  // Positions count every placeholder in text order, named ones included.
  if (posicao >= valores_.size()) throw Erro_Banco("Parâmetro " + std::to_string(posicao) + " não existe");
  valores_[posicao] = std::move(v);
}

// Every slot goes back to NULL; the count stays.
void Consulta::Limpa_Parametros() { valores_.assign(posicoes_.size(), Valor()); }

// Describes each value in the type it has (text, 64-bit integer, double) and
// lets the engine convert to the column's type, so conversion and truncation
// errors are the engine's own. The layout is rebuilt only when it changes.
void Consulta::Monta_Entrada() {
  Status st;
  std::size_t n = valores_.size();
  // Gives the type and length a slot needs for its current value.
  auto forma_de = [&](std::size_t i) -> std::pair<unsigned, unsigned> {
    const Valor& v = valores_[i];
    switch (v.tipo()) {
      case Valor::Tipo::Texto: {
        // A text slot never shrinks: rows "abc", "ab", "abcdef" need lengths 3, 3 (no rebuild),
        // then 6 (rebuild).
        unsigned anterior = (i < forma_entrada_.size() && forma_entrada_[i].first == SQL_VARYING)
                                ? forma_entrada_[i].second : 0;
        // At least 1, so an empty text still gets a valid VARYING length.
        unsigned precisa = static_cast<unsigned>(std::max<std::size_t>(v.texto().size(), 1));
        return {SQL_VARYING, std::max(anterior, precisa)};
      }
      case Valor::Tipo::Inteiro: return {SQL_INT64, 8};
      case Valor::Tipo::Real: return {SQL_DOUBLE, 8};
      case Valor::Tipo::Nulo: break;
    }
    // NULL keeps the slot's previous form, or VARYING(1) when there is none, so a NULL alone
    // forces no rebuild.
    return (i < forma_entrada_.size()) ? forma_entrada_[i] : std::pair<unsigned, unsigned>{SQL_VARYING, 1};
  };
  // Bulk inserts repeat one layout row after row: compare in place and build
  // a new layout only when a slot changes, so the common row allocates nothing.
  bool muda = !meta_entrada_ || forma_entrada_.size() != n;
  // Stops at the first slot whose form differs.
  for (std::size_t i = 0; i < n && !muda; ++i) muda = forma_de(i) != forma_entrada_[i];
  if (muda) {
    std::vector<std::pair<unsigned, unsigned>> forma(n);
    for (std::size_t i = 0; i < n; ++i) forma[i] = forma_de(i);
    // Built from the statement's own input description, so count and order of slots match the
    // prepared text.
    IMessageMetadata* base = stmt_->getInputMetadata(&st);
    st.Verifica();
    IMetadataBuilder* b = base->getBuilder(&st);
    st.Verifica();
    base->release();
    for (std::size_t i = 0; i < n; ++i) {
      unsigned idx = static_cast<unsigned>(i);
      b->setType(&st, idx, forma[i].first);
      st.Verifica();
      b->setScale(&st, idx, 0);
      b->setSubType(&st, idx, 0);
      // The builder keeps the column's own length unless told: an INTEGER
      // column described as a 64-bit value still needs 8 bytes.
      b->setLength(&st, idx, forma[i].second);
      if (forma[i].first == SQL_VARYING) b->setCharSet(&st, idx, 0);
      st.Verifica();
    }
    IMessageMetadata* m = b->getMetadata(&st);
    st.Verifica();
    b->release();
    if (meta_entrada_) meta_entrada_->release();
    meta_entrada_ = m;
    forma_entrada_ = forma;
    // The buffer is zeroed only on a rebuild; later rows overwrite their slots in place.
    buf_entrada_.assign(meta_entrada_->getMessageLength(&st), 0);
    desloc_entrada_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      unsigned idx = static_cast<unsigned>(i);
      desloc_entrada_[i] = {meta_entrada_->getOffset(&st, idx), meta_entrada_->getNullOffset(&st, idx)};
    }
    st.Verifica();
  }
  unsigned char* buf = buf_entrada_.data();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned off = desloc_entrada_[i].first;
    unsigned off_nulo = desloc_entrada_[i].second;
    const Valor& v = valores_[i];
    // Indicator -1 marks NULL; the slot's data bytes are then left as they were and ignored.
    short nulo = v.tipo() == Valor::Tipo::Nulo ? -1 : 0;
    std::memcpy(buf + off_nulo, &nulo, sizeof nulo);
    switch (v.tipo()) {
      case Valor::Tipo::Texto: {
        // The text fits the slot, whose declared length is never below this text's size.
        unsigned short len = static_cast<unsigned short>(v.texto().size());
        std::memcpy(buf + off, &len, sizeof len);
        std::memcpy(buf + off + 2, v.texto().data(), len);
        break;
      }
      case Valor::Tipo::Inteiro: {
        long long x = v.inteiro();
        std::memcpy(buf + off, &x, sizeof x);
        break;
      }
      case Valor::Tipo::Real: {
        double x = v.real();
        std::memcpy(buf + off, &x, sizeof x);
        break;
      }
      case Valor::Tipo::Nulo: break;
    }
  }
  st.Verifica();
}

void Consulta::Executa() {
  // An open cursor from a previous run is closed first.
  Fecha();
  Prepara();
  transacao_.Inicia_Se_Inativa();
  Monta_Entrada();
  Status st;
  if (select_) {
    // A select run as a command: fetch nothing, as the engine would.
    IResultSet* rs = stmt_->openCursor(&st, transacao_.Handle(), meta_entrada_, buf_entrada_.data(), meta_saida_, 0);
    st.Verifica();
    rs->close(&st);
    st.Verifica();
    // A select run as a command reports no affected rows.
    afetadas_ = 0;
    return;
  }
  stmt_->execute(&st, transacao_.Handle(), meta_entrada_, buf_entrada_.data(),
                 campos_.empty() ? nullptr : meta_saida_, campos_.empty() ? nullptr : buf_saida_.data());
  st.Verifica();
  // Rows touched by an insert, update or delete.
  afetadas_ = static_cast<long long>(stmt_->getAffectedRecords(&st));
  st.Verifica();
  // A statement with outputs, such as a procedure call or a RETURNING clause, leaves its single
  // row in campos_.
  if (!campos_.empty()) Le_Linha();
}

void Consulta::Abre() {
  Fecha();
  Prepara();
  // Abre accepts only statements that return rows.
  if (!select_) throw Erro_Banco("O comando não devolve linhas: " + sql_);
  transacao_.Inicia_Se_Inativa();
  Monta_Entrada();
  Status st;
  rs_ = stmt_->openCursor(&st, transacao_.Handle(), meta_entrada_, buf_entrada_.data(), meta_saida_, 0);
  st.Verifica();
  eof_ = false;
  // The first row is fetched at once: right after Abre the fields hold row one, or eof_ is true
  // for an empty result.
  Proximo();
}

void Consulta::Proximo() {
  // Without a cursor, after Fecha or Executa, Proximo just reports the end.
  if (!rs_) { eof_ = true; return; }
  Status st;
  int r = rs_->fetchNext(&st, buf_saida_.data());
  st.Verifica();
  if (r == IStatus::RESULT_OK) {
    Le_Linha();
  } else {
    eof_ = true;
    // Past the end every field reads as NULL, so Texto gives "" and Inteiro 0.
    for (auto& c : campos_) c.nulo_ = true;
  }
}

void Consulta::Le_Linha() {
  Status st;
  const unsigned char* buf = buf_saida_.data();
  for (std::size_t i = 0; i < campos_.size(); ++i) {
    Campo& c = campos_[i];
    short nulo;
    // The null indicator is a short at its own offset; a NULL field keeps its old contents, which
    // the accessors never read because they test nulo_ first.
    std::memcpy(&nulo, buf + desloc_saida_[i].second, sizeof nulo);
    c.nulo_ = nulo != 0;
    if (c.nulo_) continue;
    const unsigned char* p = buf + desloc_saida_[i].first;
    unsigned len = tamanho_saida_[i];
    switch (c.tipo_) {
      // CHAR values keep their full declared length, padding included.
      case SQL_TEXT: c.texto_.assign(reinterpret_cast<const char*>(p), len); break;
      case SQL_VARYING: {
        unsigned short l;
        std::memcpy(&l, p, sizeof l);
        c.texto_.assign(reinterpret_cast<const char*>(p + 2), l);
        break;
      }
      case SQL_SHORT: { short v; std::memcpy(&v, p, sizeof v); c.inteiro_ = v; break; }
      case SQL_LONG: { int v; std::memcpy(&v, p, sizeof v); c.inteiro_ = v; break; }
      case SQL_INT64: { long long v; std::memcpy(&v, p, sizeof v); c.inteiro_ = v; break; }
      case SQL_FLOAT: { float v; std::memcpy(&v, p, sizeof v); c.real_ = v; break; }
      case SQL_DOUBLE: { double v; std::memcpy(&v, p, sizeof v); c.real_ = v; break; }
      // A boolean is its single byte, any non-zero meaning true.
      case SQL_BOOLEAN: c.inteiro_ = *p ? 1 : 0; break;
      // The blob is read whole into texto_ in pieces of up to 4096 bytes; RESULT_SEGMENT marks a
      // piece of a longer segment.
      case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        c.texto_.clear();
        IBlob* blob = conexao_.Handle()->openBlob(&st, transacao_.Handle(), &id, 0, nullptr);
        st.Verifica();
        char seg[4096];
        for (;;) {
          unsigned lidos = 0;
          int r = blob->getSegment(&st, sizeof seg, seg, &lidos);
          // The loop ends at the end of the blob or at any other result.
          if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
          c.texto_.append(seg, lidos);
        }
        // The status is cleared so close is judged on its own.
        st.Limpa();
        blob->close(&st);
        if (st.Falhou()) { st.Limpa(); blob->release(); }
        break;
      }
      // Any other type reads as empty text.
      default: c.texto_.clear(); break;
    }
  }
  st.Verifica();
}

void Consulta::Fecha() {
  if (rs_) {
    Status st;
    rs_->close(&st);
    if (st.Falhou()) { st.Limpa(); rs_->release(); }
    rs_ = nullptr;
  }
  // eof_ is set even when no cursor was open.
  eof_ = true;
}

const Campo* Consulta::Procura_Campo(const std::string& nome) const {
  auto it = indice_campos_.find(nome);
  // Points into campos_; valid until the next preparation or Libera.
  return it == indice_campos_.end() ? nullptr : &campos_[it->second];
}

const Campo& Consulta::Campo_Por_Nome(const std::string& nome) const {
  const Campo* c = Procura_Campo(nome);
  if (!c) throw Erro_Banco("Campo " + nome + " não encontrado");
  return *c;
}

// ----------------------------------------------------------------- Servicos

std::string Prefixo_Servidor(const std::string& caminho) {
  // Gives "host:" for a path on a server and "" for a local one.
  auto p = caminho.find(':');
  // "C:\..." style drive letters are not server names.
  if (p == std::string::npos || p <= 1) return "";
  // A slash or backslash before the colon means the colon belongs to the path: "srv:/db/x.fdb"
  // gives "srv:", "/dados/a:b.fdb" gives "", and "C:\db\x.fdb" gives "" because the colon is at
  // position 1.
  if (caminho.find('/') < p || caminho.find('\\') < p) return "";
  return caminho.substr(0, p + 1);
}

namespace {

std::vector<std::string> Roda_Servico(const Parametros& p, const std::string& prefixo, Bloco& inicio) {
  // Attaches to the service manager of the server named by prefixo, or the local one when prefixo
  // is empty, with the same user and password as the connections.
  Bloco spb(IXpbBuilder::SPB_ATTACH);
  spb.Texto(isc_spb_user_name, p.usuario);
  spb.Texto(isc_spb_password, p.senha);
  Status st;
  std::string nome = prefixo + "service_mgr";
  IService* svc = Mestre()->getDispatcher()->attachServiceManager(&st, nome.c_str(), spb.Tamanho(), spb.Buffer());
  st.Verifica();
  std::vector<std::string> linhas;
  try {
    svc->start(&st, inicio.Tamanho(), inicio.Buffer());
    st.Verifica();
    const unsigned char pedido[] = {isc_info_svc_line};
    std::vector<unsigned char> resp(16384);
    // Each query asks for one line of output; the loop ends at a zero-length line or at a reply
    // that is not a line.
    for (;;) {
      svc->query(&st, 0, nullptr, sizeof pedido, pedido, static_cast<unsigned>(resp.size()), resp.data());
      st.Verifica();
      const unsigned char* q = resp.data();
      if (*q != isc_info_svc_line) break;
      ++q;
      // The length is two bytes in the engine's portable byte order.
      unsigned len = static_cast<unsigned>(isc_portable_integer(q, 2));
      q += 2;
      if (len == 0) break;
      linhas.emplace_back(reinterpret_cast<const char*>(q), len);
    }
  } catch (...) {
    // The service is detached with a separate status, so the exception rethrown is the original
    // one.
    Status s2;
    svc->detach(&s2);
    throw;
  }
  svc->detach(&st);
  st.Verifica();
  return linhas;
}

std::string Sem_Prefixo(const std::string& caminho, const std::string& prefixo) {
  // The service takes the path as its own server sees it, so the host prefix is dropped.
  return caminho.substr(prefixo.size());
}

}  // namespace

std::vector<std::string> Servicos::Backup(const std::string& banco, const std::string& arquivo) {
  std::string prefixo = Prefixo_Servidor(banco);
  Bloco spb(IXpbBuilder::SPB_START);
  spb.Marca(isc_action_svc_backup);
  spb.Texto(isc_spb_dbname, Sem_Prefixo(banco, prefixo));
  spb.Texto(isc_spb_bkp_file, arquivo);
  // The options item is sent only when at least one option is set.
  int opcoes = (ignora_limbo ? isc_spb_bkp_ignore_limbo : 0) | (nao_transportavel ? isc_spb_bkp_non_transportable : 0);
  if (opcoes) spb.Inteiro(isc_spb_options, opcoes);
  // Verbose output makes the service report its progress as lines, which Roda_Servico collects and
  // returns.
  spb.Marca(isc_spb_verbose);
  return Roda_Servico(parametros, prefixo, spb);
}

std::vector<std::string> Servicos::Restaura(const std::string& arquivo, const std::string& banco, bool substitui) {
  std::string prefixo = Prefixo_Servidor(banco);
  Bloco spb(IXpbBuilder::SPB_START);
  spb.Marca(isc_action_svc_restore);
  spb.Texto(isc_spb_bkp_file, arquivo);
  spb.Texto(isc_spb_dbname, Sem_Prefixo(banco, prefixo));
  // With substitui the restore overwrites an existing database; otherwise it creates a new one.
  spb.Inteiro(isc_spb_options, (substitui ? isc_spb_res_replace : isc_spb_res_create) |
                                    (usa_todo_espaco ? isc_spb_res_use_all_space : 0));
  // Page size and buffer count are sent only when positive.
  if (tamanho_pagina > 0) spb.Inteiro(isc_spb_res_page_size, tamanho_pagina);
  if (paginas_buffer > 0) spb.Inteiro(isc_spb_res_buffers, paginas_buffer);
  spb.Marca(isc_spb_verbose);
  std::vector<std::string> linhas = Roda_Servico(parametros, prefixo, spb);
  // The service reports some failures (a truncated backup file) only on the
  // process's own terminal and ends its output early: a restore is complete
  // only when its last words say so.
  for (const auto& l : linhas)
    if (l.find("finishing, closing, and going home") != std::string::npos) return linhas;
  // The last line, when there is one, goes into the message so the caller sees where the service
  // stopped.
  throw Erro_Banco("a restauração não terminou: o arquivo de backup está incompleto ou danificado" +
                   (linhas.empty() ? std::string() : " (última linha do serviço: " + linhas.back() + ")"));
}

}  // namespace fb
