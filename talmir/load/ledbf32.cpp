/*
 * Reads dBase tables read-only. Abre_DBF finds the file ignoring the case of its name, parses the
 * 32-byte header and the field descriptors, and checks them against each other and against the
 * file size. It then allocates a block buffer. Le_Registro loads the block holding record n and
 * points registro_atual into it. Indice_Campo and Valor_Campo_Vista then cut fields out of that
 * record by offset, so calls go open, read, fields, close. Any inconsistency shows a message and
 * throws ui::Fim_Programa rather than returning an error.
 */
#include "ledbf32.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "texto.h"
#include "ui.h"

namespace talmir {

namespace {

constexpr std::size_t kTamanhoNomeMostrado = 64;
// Caps the field count, so the descriptor buffer stays at most 255 × 32 = 8160 bytes.
constexpr int kMaximoCampos = 255;

// Never returns: the message is shown, then the exception carries the exit code, 0 for system
// errors and 1 for corruption.
[[noreturn]] void Encerra(const std::string& texto, int codigo) {
  ui::Sink_Atual().Mensagem(texto);
  throw ui::Fim_Programa(codigo, texto);
}

[[noreturn]] void Encerra_Sistema(const std::string& texto) {
  Encerra(texto + " O sistema será encerrado!", 0);
}

// A header that lies about the file: named in full, since the cut name of a
// deep folder would not show which table it is.
[[noreturn]] void Corrompido(const TDBFArquivo& t, const std::string& motivo, const char* operacao = "OPEN") {
  Encerra(std::string(operacao) + ":Arquivo " + texto::Utf8_Para_Cp1252(t.caminho) + " corrompido! " + motivo +
              ". O sistema será encerrado!",
          1);
}

// Two messages: the table name first, then the likely cause with exit code 1.
[[noreturn]] void Estrutura_Corrompida(const std::string& tabela) {
  ui::Sink_Atual().Mensagem("Arquivo " + tabela + " do JUV corrompido!");
  Encerra("Provavel causa: Acesso à base utilizando programa externo ao sistema JUV. O TALMIR será Finalizado!", 1);
}

// Little-endian: bytes 0x10, 0x02 give 0x0210 = 528.
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string Dois_Digitos(unsigned v) {
  std::string s = std::to_string(v);
  // Pads single digits, e.g. 7 becomes "07". Larger header bytes pass unchanged.
  return s.size() < 2 ? "0" + s : s;
}

// Reads up to n bytes at offset; fewer only at the end of the file.
std::size_t Le_Em(int fd, char* destino, std::size_t n, std::int64_t posicao) {
  std::size_t lidos = 0;
  while (lidos < n) {
    // pread reads at an absolute offset without moving the file position. Partial reads loop, and
    // EINTR is retried.
    ssize_t r = ::pread(fd, destino + lidos, n - lidos, static_cast<off_t>(posicao + lidos));
    if (r < 0) {
      if (errno == EINTR) continue;
      // Other read errors throw std::system_error instead of going through Encerra.
      throw std::system_error(errno, std::generic_category(), "leitura de arquivo dBase");
    }
    if (r == 0) break;
    lidos += static_cast<std::size_t>(r);
  }
  return lidos;
}

bool Iguais_Ascii_Sem_Caixa(std::string_view a, std::string_view b) { return texto::Iguais_Sem_Caixa(a, b); }

}  // namespace

// Closes the descriptor only if still open. Fecha_DBF sets it to -1, so no descriptor is closed
// twice.
TDBFArquivo::~TDBFArquivo() {
  if (arquivo >= 0) ::close(arquivo);
}

// An existing path is returned as is. Otherwise only the last component is searched
// case-insensitively in its folder, so "/dados/s_prd.dbf" can find "S_PRD.DBF". The first match
// wins. With no match or an unreadable folder, the original path comes back.
std::string Caminho_Sem_Caixa(const std::string& caminho) {
  struct stat st;
  if (::stat(caminho.c_str(), &st) == 0) return caminho;
  std::string::size_type barra = caminho.find_last_of('/');
  // "x.dbf" searches ".", and "/x.dbf" searches "/".
  std::string pasta = barra == std::string::npos ? "." : (barra == 0 ? "/" : caminho.substr(0, barra));
  std::string arquivo = barra == std::string::npos ? caminho : caminho.substr(barra + 1);
  DIR* d = ::opendir(pasta.c_str());
  if (!d) return caminho;
  std::string achado;
  while (dirent* e = ::readdir(d)) {
    if (Iguais_Ascii_Sem_Caixa(e->d_name, arquivo)) {
      // The caller's folder text is kept, and only the name is replaced by the one on disk.
      achado = barra == std::string::npos ? std::string(e->d_name) : caminho.substr(0, barra + 1) + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return achado.empty() ? caminho : achado;
}

bool Existe_Arquivo_Sem_Caixa(const std::string& caminho) {
  struct stat st;
  // True only for a regular file, not a folder.
  return ::stat(Caminho_Sem_Caixa(caminho).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Abre_DBF(TDBFArquivo& t, const std::string& caminho) {
  // Every field is reset, so reopening a TDBFArquivo drops the previous table. estado stays 0
  // until the open succeeds.
  if (t.arquivo >= 0) ::close(t.arquivo);
  t.arquivo = -1;
  t.estado = 0;
  t.campos.clear();
  t.registro_atual = nullptr;
  t.num_registro = 0;
  t.bloco.reset();
  t.num_bloco = -1;
  // The whole path is opened; only the name shown keeps the historic 64 characters.
  t.caminho = Caminho_Sem_Caixa(caminho);
  t.nome = texto::Utf8_Para_Cp1252(caminho).substr(0, kTamanhoNomeMostrado);

  struct stat st;
  // Only a missing file or folder reports "not found". Other stat failures fall through to open,
  // which reports denied access.
  if (::stat(t.caminho.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
    Encerra_Sistema("OPEN:Arquivo " + t.nome + " não encontrado!");
  // Read-only: the system never writes JUV's output, and read-only media must work.
  t.arquivo = ::open(t.caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (t.arquivo < 0 || ::fstat(t.arquivo, &st) != 0 || !S_ISREG(st.st_mode))
    Encerra_Sistema("OPEN:Arquivo " + t.nome + " com acesso negado! (somente leitura?),");
  const std::int64_t tamanho_arquivo = st.st_size;

  unsigned char cab[32];
  if (Le_Em(t.arquivo, reinterpret_cast<char*>(cab), sizeof cab, 0) < sizeof cab)
    Corrompido(t, "Cabeçalho incompleto");
  // Version byte 0x83 is dBase III with a memo file.
  t.tem_memo = cab[0] == 0x83;
  // A two-digit year window: byte 24 gives 2024, 95 gives 1995, and 124 gives 2024 as well.
  unsigned ano = cab[1] <= 50 ? 2000u + cab[1] : 1900u + cab[1];
  t.ultima_atualizacao = std::to_string(ano) + Dois_Digitos(cab[2]) + Dois_Digitos(cab[3]);
  t.qtd_registros = Le32(cab + 4);
  t.tam_cabecalho = Le16(cab + 8);
  t.tam_registro = Le16(cab + 10);

  // The field count comes from the header length; a length that cannot hold
  // one descriptor would give a negative count read as a huge one.
  const int extensao = cab[0] == 0x30 ? 263 : 0;
  const int base = static_cast<int>(t.tam_cabecalho) - 1 - extensao;
  // A 97-byte header without extension gives (97 − 1) / 32 − 1 = 2 fields: 32 header bytes, two
  // 32-byte descriptors and a terminator. The 0x30 version adds 263 bytes.
  t.qtd_campos = base < 0 ? -1 : base / 32 - 1;
  if (t.qtd_campos < 1 || t.qtd_campos > kMaximoCampos)
    Corrompido(t, "Tamanho do cabeçalho (" + std::to_string(t.tam_cabecalho) + ") não cobre os campos");
  if (t.tam_registro == 0) Corrompido(t, "Tamanho do registro igual a zero");

  std::vector<unsigned char> descritores(static_cast<std::size_t>(t.qtd_campos) * 32);
  // Descriptors start right after the 32-byte header.
  if (Le_Em(t.arquivo, reinterpret_cast<char*>(descritores.data()), descritores.size(), 32) < descritores.size())
    Corrompido(t, "Descritores de campo incompletos");

  const std::string maiusculo = texto::Maiusculas(t.caminho);
  const bool eh_prd = maiusculo.find("S_PRD") != std::string::npos;
  const bool eh_ups = maiusculo.find("S_UPS") != std::string::npos;
  t.campos.reserve(static_cast<std::size_t>(t.qtd_campos));
  // Offset 1, since byte 0 of each record is the deletion flag.
  unsigned deslocamento = 1;
  for (int i = 0; i < t.qtd_campos; ++i) {
    const unsigned char* d = descritores.data() + static_cast<std::size_t>(i) * 32;
    TDBFCampo c;
    std::size_t n = 0;
    while (n < 10 && d[n] != 0) ++n;
    c.nome.assign(reinterpret_cast<const char*>(d), n);
    // Descriptor bytes 11, 16 and 17 hold type, width and decimals.
    c.tipo = static_cast<char>(d[11]);
    c.tamanho = d[16];
    c.decimais = d[17];
    c.deslocamento = static_cast<std::uint16_t>(deslocamento);
    deslocamento += c.tamanho;

    auto campo = [&](const char* nome) { return texto::Iguais_Sem_Caixa(c.nome, nome); };
    // Known S_PRD and S_UPS columns must have their expected widths, e.g. PRD_VL_A 15 characters.
    // Otherwise the program ends with the JUV structure message.
    if ((eh_prd && campo("PRD_IDADE") && c.tamanho != 3) || (campo("PRD_QT_A") && c.tamanho != 6) ||
        (campo("PRD_VL_A") && c.tamanho != 15))
      Estrutura_Corrompida("S_PRD.DBF");
    if ((eh_ups && campo("UPS_QT_CM") && c.tamanho != 3) || (campo("UPS_QT_EO") && c.tamanho != 3) ||
        (campo("UPS_QT_SG") && c.tamanho != 2) || (campo("UPS_QT_SPC") && c.tamanho != 2) ||
        (campo("UPS_QT_SCA") && c.tamanho != 2))
      Estrutura_Corrompida("S_UPS.DBF");
    t.campos.push_back(std::move(c));
  }

  // The header is not trusted: every field must lie inside the record, and
  // the file must hold every record it announces.
  if (deslocamento > t.tam_registro)
    Corrompido(t, "Tamanho do registro (" + std::to_string(t.tam_registro) + ") menor que seus campos (" +
                      std::to_string(deslocamento) + ")");
  // 64-bit arithmetic, since a 32-bit count times a 16-bit length can pass 32 bits.
  const std::int64_t necessario =
      static_cast<std::int64_t>(t.tam_cabecalho) + static_cast<std::int64_t>(t.qtd_registros) * t.tam_registro;
  if (tamanho_arquivo < necessario)
    Corrompido(t, "Arquivo menor (" + std::to_string(tamanho_arquivo) + " bytes) que seus " +
                      std::to_string(t.qtd_registros) + " registros (" + std::to_string(necessario) + " bytes)");

  // A record longer than the block gets a block of its own size: one record a read.
  std::size_t tam_bloco = std::max<std::size_t>(TDBFArquivo::kTamanhoBloco, t.tam_registro);
  t.bloco.reset(new char[tam_bloco]);
  // Integer division leaves any tail shorter than a record unused. The result is at least 1,
  // because the block holds at least one record.
  t.registros_por_bloco = static_cast<std::int64_t>(tam_bloco / t.tam_registro);
  t.num_bloco = -1;
  t.estado = 1;
}

void Le_Registro(TDBFArquivo& t, std::int64_t n) {
  if (t.estado != 1) Encerra_Sistema("Read:Arquivo " + t.nome + " não Aberto!");
  // Records are numbered from 1.
  if (n <= 0 || n > static_cast<std::int64_t>(t.qtd_registros))
    Encerra_Sistema("Read:Arquivo " + t.nome + " número de reg.inválido " + std::to_string(n) + "!");
  // With 10 records a block, n = 25 is in block 2 at position 4.
  const std::int64_t bloco = (n - 1) / t.registros_por_bloco;
  const std::int64_t posicao = (n - 1) % t.registros_por_bloco;
  if (bloco != t.num_bloco) {
    const std::size_t pedido = static_cast<std::size_t>(t.registros_por_bloco) * t.tam_registro;
    // The cached block number is cleared first, so a buffer left half-filled by a failed read is
    // never reused.
    t.num_bloco = -1;
    std::size_t lidos = Le_Em(t.arquivo, t.bloco.get(), pedido,
                              t.tam_cabecalho + bloco * t.registros_por_bloco * t.tam_registro);
    // A short read is the end of the file; it must still hold the record asked for.
    if (lidos < static_cast<std::size_t>(posicao + 1) * t.tam_registro)
      Corrompido(t, "Registro " + std::to_string(n) + " além do fim do arquivo", "Read");
    t.num_bloco = bloco;
  }
  // The pointer aims into the block buffer. It stays valid only until another block is loaded or
  // the file is closed.
  t.registro_atual = t.bloco.get() + posicao * t.tam_registro;
  t.num_registro = n;
}

int Indice_Campo(const TDBFArquivo& t, std::string_view nome) {
  // The name is uppercased and compared exactly with the stored names. The last match wins,
  // indexes start at 1, and 0 means absent.
  const std::string procurado = texto::Maiusculas(nome);
  int indice = 0;
  for (std::size_t i = 0; i < t.campos.size(); ++i)
    if (t.campos[i].nome == procurado) indice = static_cast<int>(i) + 1;
  return indice;
}

std::string_view Valor_Campo_Vista(const TDBFArquivo& t, int indice) {
  // Gives an empty view for a bad index or before any record is read. The field keeps its padding
  // and is not trimmed.
  if (indice <= 0 || static_cast<std::size_t>(indice) > t.campos.size() || t.registro_atual == nullptr) return {};
  const TDBFCampo& c = t.campos[static_cast<std::size_t>(indice) - 1];
  return std::string_view(t.registro_atual + c.deslocamento, c.tamanho);
}

std::string Valor_Campo(const TDBFArquivo& t, int indice) { return std::string(Valor_Campo_Vista(t, indice)); }

void Fecha_DBF(TDBFArquivo& t) {
  // Closing a table that is not open ends the program.
  if (t.estado != 1) Encerra_Sistema("CLOSE:Arquivo " + t.nome + " não aberto!");
  if (t.arquivo >= 0) ::close(t.arquivo);
  t.arquivo = -1;
  t.estado = 0;
  t.campos.clear();
  // shrink_to_fit also releases the capacity of the field list.
  t.campos.shrink_to_fit();
  t.bloco.reset();
  t.registro_atual = nullptr;
  t.num_bloco = -1;
}

}  // namespace talmir
