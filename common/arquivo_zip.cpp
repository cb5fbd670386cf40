/*
 * Wraps libzip to write an archive with a single file entry and to read, test and extract the
 * entries of an existing archive. Writing builds the archive in one zip_open/zip_close cycle and
 * discards it on any failure, so a partial archive never replaces the target. Leitor keeps one
 * read-only handle for its lifetime. Define_Senha sets the default password that later Testa and
 * Extrai opens use. Errors surface as Erro_Zip, with paths converted to CP1252 for messages.
 */
#include "arquivo_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "texto.h"

namespace fs = std::filesystem;

namespace arquivo_zip {

namespace {

// Turns an error code from zip_open into text through a temporary zip_error_t, which is released
// before the message returns.
std::string Motivo_Codigo(int codigo) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, codigo);
  std::string msg = zip_error_strerror(&ze);
  zip_error_fini(&ze);
  return msg;
}

std::string Nome_Texto(const std::string& caminho) { return texto::Utf8_Para_Cp1252(caminho); }

// Reads an open entry to its end, handing each block to destino; libzip
// checks the CRC when the last byte has been read. "" or the reason.
template <class Destino>
std::string Le_Ate_O_Fim(zip_file_t* f, Destino&& destino) {
  // Blocks of 64 KiB. The loop ends on 0 (end of entry) or a negative value (read error).
  std::vector<char> buf(1 << 16);
  zip_int64_t lidos;
  while ((lidos = zip_fread(f, buf.data(), buf.size())) > 0)
    if (!destino(buf.data(), static_cast<std::size_t>(lidos))) return "falha ao gravar o arquivo extraído";
  // The reason is captured before zip_fclose, because the handle is gone after it.
  std::string motivo = lidos < 0 ? std::string(zip_file_strerror(f)) : std::string();
  zip_fclose(f);
  return motivo;
}

}  // namespace

// Rejects empty and dot names, both path separators, a colon and control bytes. Bytes from 0x80 up
// pass, so CP1252 names are accepted: "DADOS.DBF" passes, "a/b" and "C:x" do not.
bool Nome_Simples(const std::string& nome) {
  if (nome.empty() || nome == "." || nome == "..") return false;
  for (unsigned char c : nome)
    if (c == '/' || c == '\\' || c == ':' || c < 0x20) return false;
  return true;
}

void Cria_Com_Uma_Entrada(const std::string& destino, const std::string& origem, const std::string& nome,
                          const std::string& senha) {
  if (!Nome_Simples(nome)) throw Erro_Zip("Nome de entrada inválido: " + nome);
  // libzip writes into a temporary file beside destino and renames it over
  // destino only when the archive is complete.
  int erro = 0;
  zip_t* z = zip_open(destino.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
  if (!z) throw Erro_Zip("Não consegui criar " + Nome_Texto(destino) + ": " + Motivo_Codigo(erro));
  // Discards the unfinished archive so destino is left alone, then throws; it never returns.
  auto falha = [&](const std::string& onde) {
    std::string msg = zip_strerror(z);
    zip_discard(z);
    throw Erro_Zip("Não consegui gravar " + Nome_Texto(destino) + " (" + onde + "): " + msg);
  };
  zip_source_t* fonte = zip_source_file(z, origem.c_str(), 0, 0);
  if (!fonte) falha("origem " + Nome_Texto(origem));
  // CP437 tells libzip the name is not UTF-8: no Unicode flag, no extra field.
  zip_int64_t i = zip_file_add(z, nome.c_str(), fonte, ZIP_FL_ENC_CP437 | ZIP_FL_OVERWRITE);
  if (i < 0) {
    // The source was not taken over by the archive, so it is freed here.
    zip_source_free(fonte);
    falha("entrada");
  }
  const auto indice = static_cast<zip_uint64_t>(i);
  // Deflate at level 1, the fastest setting.
  if (zip_set_file_compression(z, indice, ZIP_CM_DEFLATE, 1) < 0) falha("compressão");
  // An empty password leaves the entry unencrypted; otherwise traditional PKWARE encryption is
  // used.
  if (!senha.empty() && zip_file_set_encryption(z, indice, ZIP_EM_TRAD_PKWARE, senha.c_str()) < 0)
    falha("criptografia");
  if (zip_close(z) < 0) falha("gravação");
}

Leitor::Leitor(const std::string& caminho) : caminho_(caminho) {
  std::error_code ec;
  // Checks for a regular file first, so a missing file gets its own message instead of an
  // invalid-zip one.
  if (!fs::is_regular_file(caminho, ec)) throw Erro_Zip("Arquivo " + Nome_Texto(caminho) + " não encontrado");
  int erro = 0;
  z_ = zip_open(caminho.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
  if (!z_) throw Erro_Zip("Arquivo " + Nome_Texto(caminho) + " não é um arquivo zip válido: " + Motivo_Codigo(erro));
}

Leitor::~Leitor() {
  if (z_) zip_discard(z_);
}

std::vector<std::string> Leitor::Entradas() const {
  std::vector<std::string> v;
  const zip_int64_t n = zip_get_num_entries(z_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    // Names are returned as raw bytes, and a null name becomes "".
    const char* nome = zip_get_name(z_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    v.emplace_back(nome ? nome : "");
  }
  return v;
}

// Throws for a missing entry, so callers need no check of their own.
long long Leitor::Indice(const std::string& nome) const {
  zip_int64_t i = zip_name_locate(z_, nome.c_str(), ZIP_FL_ENC_RAW);
  if (i < 0) throw Erro_Zip("Arquivo " + Nome_Texto(caminho_) + " não contém a entrada " + nome);
  return i;
}

bool Leitor::Cifrada(const std::string& nome) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z_, static_cast<zip_uint64_t>(Indice(nome)), ZIP_FL_ENC_RAW, &st) < 0)
    throw Erro_Zip(zip_strerror(z_));
  // Counts as encrypted only when libzip reports the method as valid and the method is not
  // ZIP_EM_NONE.
  return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
}

bool Leitor::Senha_Valida(const std::string& nome, const std::string& senha) {
  const auto i = static_cast<zip_uint64_t>(Indice(nome));
  // An unencrypted entry accepts any password; an encrypted one never accepts an empty password.
  if (!Cifrada(nome)) return true;
  if (senha.empty()) return false;
  zip_file_t* f = zip_fopen_index_encrypted(z_, i, 0, senha.c_str());
  if (!f) return false;
  // Past the one-byte check a wrong password yields a stream the inflater
  // refuses within its first bytes; damage further on is the test's to find.
  std::vector<char> buf(1 << 16);
  const bool ok = zip_fread(f, buf.data(), buf.size()) >= 0;
  zip_fclose(f);
  return ok;
}

// Empty clears the default password; otherwise every later open tries this one.
void Leitor::Define_Senha(const std::string& senha) {
  senha_ = senha;
  zip_set_default_password(z_, senha.empty() ? nullptr : senha.c_str());
}

// Reads every entry to its end and discards the bytes so that libzip checks each CRC. Returns
// "name: reason" for the first failure, or "".
std::string Leitor::Testa() {
  const zip_int64_t n = zip_get_num_entries(z_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nome = zip_get_name(z_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    zip_file_t* f = zip_fopen_index(z_, static_cast<zip_uint64_t>(i), 0);
    std::string motivo = f ? Le_Ate_O_Fim(f, [](const char*, std::size_t) { return true; }) : zip_strerror(z_);
    if (!motivo.empty()) return std::string(nome ? nome : "?") + ": " + motivo;
  }
  return "";
}

void Leitor::Extrai(const std::string& nome, const std::string& pasta, const std::string& nome_destino) {
  // A nonempty nome_destino replaces the entry name on disk, and it is that name that gets
  // checked.
  const std::string alvo_nome = nome_destino.empty() ? nome : nome_destino;
  if (!Nome_Simples(alvo_nome)) throw Erro_Zip("Entrada recusada (nome com pasta ou caminho): " + alvo_nome);
  const auto i = static_cast<zip_uint64_t>(Indice(nome));
  const fs::path alvo = fs::path(pasta) / alvo_nome;
  // A hidden temporary file in the same folder, so the final rename stays within one filesystem.
  std::string modelo = (fs::path(pasta) / ("." + alvo_nome + ".XXXXXX")).string();
  int fd = ::mkstemp(modelo.data());
  if (fd < 0)
    throw Erro_Zip("Não consegui criar arquivo em " + Nome_Texto(pasta) + ": " +
                   texto::Utf8_Para_Cp1252(std::strerror(errno)));
  // The extracted file gets the permissions of any file the user creates.
  const mode_t mascara = ::umask(0);
  ::umask(mascara);
  ::fchmod(fd, 0666 & ~mascara);
  const std::string temporario = modelo;
  auto apaga = [&] { ::unlink(temporario.c_str()); };
  zip_file_t* f = zip_fopen_index(z_, i, 0);
  if (!f) {
    std::string msg = zip_strerror(z_);
    ::close(fd);
    apaga();
    throw Erro_Zip("Entrada " + nome + ": " + msg);
  }
  // Retries on EINTR and advances past partial writes; a zero-byte write or any other error
  // aborts.
  std::string motivo = Le_Ate_O_Fim(f, [fd](const char* p, std::size_t n) {
    while (n > 0) {
      ssize_t w = ::write(fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  });
  // fsync runs before the rename so the data is on disk when the file takes the target name. Each
  // step sets motivo only if no earlier step failed, so the first reason is the one kept.
  if (motivo.empty() && ::fsync(fd) != 0) motivo = "falha ao gravar o arquivo extraído";
  if (::close(fd) != 0 && motivo.empty()) motivo = "falha ao gravar o arquivo extraído";
  if (motivo.empty() && ::rename(temporario.c_str(), alvo.c_str()) != 0)
    motivo = texto::Utf8_Para_Cp1252(std::strerror(errno));
  // On any failure the temporary file is removed and the target is left as it was.
  if (!motivo.empty()) {
    apaga();
    throw Erro_Zip("Entrada " + nome + ": " + motivo);
  }
}

}  // namespace arquivo_zip
