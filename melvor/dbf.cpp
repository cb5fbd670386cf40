/*
 * Reads and appends dBase tables through shapelib, with its file access replaced by buffered
 * hooks. Every file the library opens gets an Arquivo holding one window of the file. Reads refill
 * the window with at least 1 MiB from the current position. Writes extend it in memory and reach
 * the disk when the window moves, grows to 4 MiB, is flushed or is closed. The first write error
 * is kept and handed out through a thread-local variable at close. Tabela opens or creates a
 * table, records each field's byte offset in a record, reads raw records and appends new
 * fixed-width records after the last one.
 */
#include "dbf.h"

#include <fcntl.h>
#include <shapefil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

namespace dbf {
namespace {

// The shapelib handle is held untyped in Tabela, and this casts it back.
DBFHandle H(void* h) { return static_cast<DBFHandle>(h); }

bool Iguais(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}


// shapelib moves the file position around every record; these hooks keep one
// window of the file in memory (read ahead, written back), so a table is read
// and appended with large transfers instead of a few system calls per record.
struct Arquivo {
  // pos is the library's logical position and may lie outside the window; sujo marks bytes in the
  // window not yet written to the file.
  int fd = -1;
  unsigned long long pos = 0;
  unsigned long long ini = 0;  // the window holds bytes [ini, ini + dados.size())
  std::string dados;
  bool sujo = false;
  int erro = 0;  // first write error, reported at close
};

// 1 MiB is the least a read loads, and a quarter of what writes gather before going to disk.
constexpr std::size_t kJanela = 1 << 20;

Arquivo* A(SAFile f) { return reinterpret_cast<Arquivo*>(f); }

// Writes the whole window back at its own offset with pwrite, so the descriptor's file offset is
// never used. An interrupted call is retried. A failure or a zero-byte write records the first
// error and stops. The dirty flag is cleared either way, so the data is not written again.
void Descarrega(Arquivo& a) {
  if (!a.sujo) return;
  std::size_t feito = 0;
  while (feito < a.dados.size()) {
    ssize_t n = pwrite(a.fd, a.dados.data() + feito, a.dados.size() - feito, static_cast<off_t>(a.ini + feito));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!a.erro) a.erro = n < 0 ? errno : EIO;
      break;
    }
    feito += static_cast<std::size_t>(n);
  }
  a.sujo = false;
}

unsigned long long Tamanho(Arquivo& a) {
  struct stat st {};
  unsigned long long t = fstat(a.fd, &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
  // Buffered bytes beyond the end on disk count as part of the file, so seeking to the end while
  // appending lands after them.
  return std::max<unsigned long long>(t, a.ini + a.dados.size());
}

SAFile Abre_Hook(const char* nome, const char* acesso) {
  std::string m = acesso;
  // Any mode containing 'w' creates or truncates the file, '+' alone opens it read-write, and
  // anything else opens it read-only. Thus Abre's "rb+" gives O_RDWR.
  int flags = m.find('w') != std::string::npos ? O_RDWR | O_CREAT | O_TRUNC
              : m.find('+') != std::string::npos ? O_RDWR
                                                 : O_RDONLY;
  int fd = open(nome, flags | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  auto* a = new Arquivo;
  a->fd = fd;
  return reinterpret_cast<SAFile>(a);
}

SAOffset Le_Hook(void* p, SAOffset tamanho, SAOffset n, SAFile f) {
  Arquivo& a = *A(f);
  std::size_t bytes = tamanho * n;
  if (bytes == 0) return 0;
  // The window is reloaded only when the requested bytes are not all inside it. A dirty window is
  // written out first, so the reload reads its data back from the file.
  if (!(a.pos >= a.ini && a.pos + bytes <= a.ini + a.dados.size())) {
    Descarrega(a);
    a.ini = a.pos;
    // At least the whole request is read, so a record longer than 1 MiB still arrives in one
    // piece. At end of file the window shrinks to what exists.
    a.dados.resize(std::max(bytes, kJanela));
    std::size_t lidos = 0;
    while (lidos < a.dados.size()) {
      ssize_t r = pread(a.fd, a.dados.data() + lidos, a.dados.size() - lidos, static_cast<off_t>(a.ini + lidos));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      lidos += static_cast<std::size_t>(r);
    }
    a.dados.resize(lidos);
  }
  // After a short read the position can lie past the window, and then nothing is copied. Example:
  // a 100-byte window at 0, pos 90 and a 20-byte request copy 10 bytes.
  std::size_t disponivel = a.pos >= a.ini && a.pos < a.ini + a.dados.size() ? a.ini + a.dados.size() - a.pos : 0;
  std::size_t copiados = std::min(bytes, disponivel);
  if (copiados) std::memcpy(p, a.dados.data() + (a.pos - a.ini), copiados);
  a.pos += copiados;
  // Counts whole items, as fread does: 10 bytes copied with tamanho 4 report 2.
  return tamanho ? copiados / tamanho : 0;
}

SAOffset Grava_Hook(void* p, SAOffset tamanho, SAOffset n, SAFile f) {
  Arquivo& a = *A(f);
  std::size_t bytes = tamanho * n;
  // A write may start anywhere inside the window or exactly at its end, which lets appends keep
  // growing it. Otherwise the window is written out and restarted empty at the position.
  if (!(a.pos >= a.ini && a.pos <= a.ini + a.dados.size())) {
    Descarrega(a);
    a.ini = a.pos;
    a.dados.clear();
  }
  std::size_t d = a.pos - a.ini;
  // Because the start lies within the window, enlarging the window never leaves a gap of unset
  // bytes.
  if (d + bytes > a.dados.size()) a.dados.resize(d + bytes);
  std::memcpy(a.dados.data() + d, p, bytes);
  a.sujo = true;
  a.pos += bytes;
  // At 4 MiB the window is written out and restarted at the current position, which bounds memory
  // during long appends.
  if (a.dados.size() >= 4 * kJanela) {
    Descarrega(a);
    a.ini = a.pos;
    a.dados.clear();
  }
  // After any write error every later write reports zero items, even though its bytes still enter
  // the window.
  return a.erro ? 0 : n;
}

SAOffset Posiciona_Hook(SAFile f, SAOffset desloc, int origem) {
  Arquivo& a = *A(f);
  // A seek only moves the logical position; whether the window covers it is decided at the next
  // read or write.
  if (origem == SEEK_SET) a.pos = desloc;
  else if (origem == SEEK_CUR) a.pos += desloc;
  else a.pos = Tamanho(a) + desloc;
  return 0;
}

SAOffset Posicao_Hook(SAFile f) { return A(f)->pos; }

int Descarrega_Hook(SAFile f) {
  Descarrega(*A(f));
  return A(f)->erro ? -1 : 0;
}

// Fecha_Hook keeps here the first close error of this thread. Fecha clears the value before
// DBFClose and reads it afterwards to decide whether to throw.
thread_local int erro_fechamento = 0;

int Fecha_Hook(SAFile f) {
  Arquivo* a = A(f);
  Descarrega(*a);
  int erro = a->erro;
  if (close(a->fd) != 0 && !erro) erro = errno;
  delete a;
  if (erro && !erro_fechamento) erro_fechamento = erro;
  return erro ? -1 : 0;
}

int Remove_Hook(const char* nome) { return unlink(nome); }
void Erro_Hook(const char*) {}
double Atof_Hook(const char* s) { return std::strtod(s, nullptr); }

SAHooks* Ganchos() {
  // Built on the first call, this one set of hooks then serves every table opened or created.
  static SAHooks h = [] {
    SAHooks g{};
    g.FOpen = Abre_Hook;
    g.FRead = Le_Hook;
    g.FWrite = Grava_Hook;
    g.FSeek = Posiciona_Hook;
    g.FTell = Posicao_Hook;
    g.FFlush = Descarrega_Hook;
    g.FClose = Fecha_Hook;
    g.Remove = Remove_Hook;
    g.Error = Erro_Hook;
    g.Atof = Atof_Hook;
    return g;
  }();
  return &h;
}

std::string Motivo(const std::string& caminho) {
  std::error_code ec;
  if (!std::filesystem::exists(caminho, ec)) return "arquivo inexistente";
  // errno was zeroed before the open, so a nonzero value names the system error raised while
  // opening.
  if (errno != 0) return std::strerror(errno);
  return "não é uma tabela dBase legível";
}

}  // namespace

Tabela::~Tabela() {
  // fechando_ keeps Fecha from throwing a write error out of the destructor, and anything else
  // thrown while closing is swallowed.
  fechando_ = true;
  try {
    Fecha();
  } catch (...) {
  }
}

Tabela::Tabela(Tabela&& o) noexcept { *this = std::move(o); }

Tabela& Tabela::operator=(Tabela&& o) noexcept {
  if (this != &o) {
    // Any table this object holds is closed before it takes over the other's handle, and the
    // source is left without a handle.
    Fecha();
    h_ = o.h_;
    o.h_ = nullptr;
    caminho_ = std::move(o.caminho_);
    campos_ = std::move(o.campos_);
    deslocamento_ = std::move(o.deslocamento_);
    tamanho_registro_ = o.tamanho_registro_;
    registro_ = o.registro_;
    novo_ = std::move(o.novo_);
    proximo_ = o.proximo_;
  }
  return *this;
}

Tabela Tabela::Abre(const std::string& caminho, bool escrita) {
  Tabela t;
  errno = 0;
  t.h_ = DBFOpenLL(caminho.c_str(), escrita ? "rb+" : "rb", Ganchos());
  if (!t.h_) throw Erro_Dbf("Tabela " + caminho + " não pôde ser aberta: " + Motivo(caminho));
  t.caminho_ = caminho;
  t.Carrega_Estrutura();
  // A header that promises more records than the file holds is refused before any is read.
  std::error_code ec;
  const auto tamanho = std::filesystem::file_size(caminho, ec);
  const DBFHandle h = H(t.h_);
  // Example: a 161-byte header and 1000 records of 50 bytes need 50161 bytes, so a 40000-byte file
  // is refused.
  const unsigned long long esperado = static_cast<unsigned long long>(h->nHeaderLength) +
                                      static_cast<unsigned long long>(h->nRecords) * h->nRecordLength;
  // If the file size cannot be read, this check is skipped.
  if (!ec && (h->nRecords < 0 || esperado > tamanho))
    throw Erro_Dbf("Tabela " + caminho + " truncada ou danificada: o cabeçalho declara " +
                   std::to_string(h->nRecords) + " registros e o arquivo tem " + std::to_string(tamanho) + " bytes");
  return t;
}

Tabela Tabela::Cria(const std::string& caminho, const std::vector<Campo>& campos) {
  Tabela t;
  errno = 0;
  // Language driver 87: Windows-1252, read as such by other dBase readers.
  t.h_ = DBFCreateLL(caminho.c_str(), "LDID/87", Ganchos());
  if (!t.h_)
    throw Erro_Dbf("Tabela " + caminho + " não pôde ser criada: " + (errno ? std::strerror(errno) : "erro de escrita"));
  t.caminho_ = caminho;
  for (const auto& c : campos) {
    if (DBFAddNativeFieldType(H(t.h_), c.nome.c_str(), c.tipo, c.largura, c.decimais) < 0)
      throw Erro_Dbf("Tabela " + caminho + ": campo " + c.nome + " não pôde ser criado");
  }
  t.Carrega_Estrutura();
  return t;
}

Tabela Tabela::Esvazia(const std::string& caminho, const std::vector<Campo>& campos) {
  {
    Tabela atual = Abre(caminho, false);
    for (const auto& c : campos)
      if (atual.Indice(c.nome) < 0)
        throw Erro_Dbf("Tabela " + caminho + " não tem o campo " + c.nome +
                       "; não é a tabela esperada e não foi alterada");
  }
  return Cria(caminho, campos);
}

void Tabela::Carrega_Estrutura() {
  campos_.clear();
  deslocamento_.clear();
  int desloc = 1;  // byte 0 is the deletion mark
  int n = DBFGetFieldCount(H(h_));
  for (int i = 0; i < n; ++i) {
    char nome[XBASE_FLDNAME_LEN_READ + 1] = {};
    int largura = 0, decimais = 0;
    DBFGetFieldInfo(H(h_), i, nome, &largura, &decimais);
    // Offsets accumulate field widths: fields of width 10 and 8 start at bytes 1 and 11, and the
    // record is 19 bytes long.
    campos_.push_back({nome, DBFGetNativeFieldType(H(h_), i), largura, decimais});
    deslocamento_.push_back(desloc);
    desloc += largura;
  }
  tamanho_registro_ = desloc;
  // New records go after those present when the structure was loaded.
  proximo_ = DBFGetRecordCount(H(h_));
}

void Tabela::Fecha() {
  if (!h_) return;
  erro_fechamento = 0;
  // shapelib closes the file through Fecha_Hook, which flushes the window and leaves any write or
  // close error in erro_fechamento.
  DBFClose(H(h_));
  h_ = nullptr;
  registro_ = nullptr;
  int erro = erro_fechamento;
  erro_fechamento = 0;
  // The error is thrown only when no exception is unwinding and the destructor is not running, so
  // it cannot terminate the program.
  if (erro && !std::uncaught_exceptions() && !fechando_)
    throw Erro_Dbf("Tabela " + caminho_ + " não pôde ser gravada: " + std::strerror(erro));
}

int Tabela::Indice(std::string_view nome) const {
  for (std::size_t i = 0; i < campos_.size(); ++i)
    if (Iguais(campos_[i].nome, nome)) return static_cast<int>(i);
  return -1;
}

int Tabela::Indice_Obrigatorio(std::string_view nome) const {
  int i = Indice(nome);
  if (i < 0) throw Erro_Dbf("Tabela " + caminho_ + " não tem o campo " + std::string(nome));
  return i;
}

int Tabela::Registros() const { return h_ ? DBFGetRecordCount(H(h_)) : 0; }

bool Tabela::Le(int i) {
  registro_ = DBFReadTuple(H(h_), i);
  if (!registro_) throw Erro_Dbf("Tabela " + caminho_ + ": registro " + std::to_string(i + 1) + " ilegível");
  // A deleted record starts with '*'. It is still loaded, and the result tells the caller whether
  // it is live.
  return registro_[0] != '*';
}

std::string_view Tabela::Bruto(int campo) const {
  // Needs a prior successful Le, because it reads registro_ at the field's offset for exactly the
  // field's width, padding included.
  return std::string_view(registro_ + deslocamento_[campo], campos_[campo].largura);
}

double Tabela::Numero(int campo) const { return Val(Bruto(campo)); }

// The blank record is all spaces, including byte 0, so it is written as a live record.
void Tabela::Novo() { novo_.assign(tamanho_registro_, ' '); }

void Tabela::Define_Texto(int campo, std::string_view valor) {
  const int largura = campos_[campo].largura;
  char* p = novo_.data() + deslocamento_[campo];
  // Longer text is cut to the field width, and shorter text is left-aligned and padded with
  // spaces.
  std::size_t n = std::min<std::size_t>(valor.size(), largura);
  std::memcpy(p, valor.data(), n);
  std::memset(p + n, ' ', largura - n);
}

void Tabela::Define_Numero(int campo, double valor) {
  const Campo& c = campos_[campo];
  char buf[64];
  // The number is right-aligned to the field width with the field's decimals: width 8, 2 decimals
  // and 12.5 give "   12.50".
  int n = std::snprintf(buf, sizeof buf, "%*.*f", c.largura, c.decimais, valor);
  // snprintf returns the full length needed, so a value wider than the field is refused instead of
  // being cut. For example, 123456.789 at width 8 with 2 decimals needs 9 characters.
  if (n < 0 || n > c.largura || !std::isfinite(valor))
    throw Erro_Dbf("Tabela " + caminho_ + ": o valor " + buf + " não cabe no campo " + c.nome + " (" +
                   std::to_string(c.largura) + "," + std::to_string(c.decimais) + ")");
  std::memcpy(novo_.data() + deslocamento_[campo], buf, c.largura);
}

void Tabela::Grava() {
  // Each call writes at proximo_ and then advances it, so records are appended one after another.
  if (!DBFWriteTuple(H(h_), proximo_, novo_.data()))
    throw Erro_Dbf("Tabela " + caminho_ + ": falha ao gravar o registro " + std::to_string(proximo_ + 1));
  ++proximo_;
}

// Skips leading spaces, then takes an optional sign, digits and one fractional part, ignoring
// whatever follows. "  -3.5AB" gives -3.5, "7." gives 7, and "  ." or blanks give 0.
double Val(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::size_t ini = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digito = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digito = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digito = true;
  }
  if (!digito) return 0;
  // Only the checked prefix reaches strtod, so exponents, "inf" or hexadecimal forms in a field
  // are never parsed: "1e5" gives 1.
  return std::strtod(std::string(s.substr(ini, i - ini)).c_str(), nullptr);
}

}  // namespace dbf
