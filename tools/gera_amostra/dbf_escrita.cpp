/*
 * Writes dBase tables through shapelib, one record buffer at a time, and damages finished tables
 * for reader tests. Escritor_DBF lays out fields in a blank record string, creates a temporary
 * file, and appends the buffer on each Grava. Fecha closes the file and renames it to its final
 * name. Escreve_DBF wraps that cycle for small tables. Corrompe_DBF then patches the closed file's
 * header bytes in place.
 */
#include "dbf_escrita.h"

#include <shapefil.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace amostra {

namespace {

// The header keeps the handle as void*; this turns it back into shapelib's handle type.
DBFHandle H(void* p) { return static_cast<DBFHandle>(p); }

// Reads at an absolute file offset and throws on any stream failure, so a short file cannot yield
// a partial header.
void Le_Bytes(std::fstream& f, long posicao, unsigned char* destino, std::size_t n) {
  f.seekg(posicao);
  f.read(reinterpret_cast<char*>(destino), static_cast<std::streamsize>(n));
  if (!f) throw std::runtime_error("falha ao ler o cabeçalho gravado");
}

void Grava_Bytes(std::fstream& f, long posicao, const unsigned char* origem, std::size_t n) {
  f.seekp(posicao);
  f.write(reinterpret_cast<const char*>(origem), static_cast<std::streamsize>(n));
  if (!f) throw std::runtime_error("falha ao alterar o cabeçalho gravado");
}

}  // namespace

Escritor_DBF::Escritor_DBF(const std::string& caminho, std::vector<Campo_DBF> campos, const std::string& data)
    : caminho_(caminho), campos_(std::move(campos)) {
  // shapelib names the file itself (base name + ".dbf"); it is renamed to
  // the name the producer uses when closed.
  temporario_ = caminho_ + ".tmp";
  // shapelib replaces the ".x" extension with ".dbf", so the file is caminho_ + ".tmp.dbf", the
  // name Fecha renames.
  dbf_ = DBFCreateEx((temporario_ + ".x").c_str(), "LDID/87");
  if (!dbf_) throw std::runtime_error("não foi possível criar " + caminho_);
  // Byte 0 of each record is the deletion flag, so fields start at 1; fields of sizes 6 and 2 get
  // offsets 1 and 7 and a 9-byte record.
  int deslocamento = 1;
  for (std::size_t i = 0; i < campos_.size(); ++i) {
    const Campo_DBF& c = campos_[i];
    if (c.nome.size() > 10) throw std::invalid_argument("nome de campo com mais de 10 caracteres: " + c.nome);
    if (DBFAddNativeFieldType(H(dbf_), c.nome.c_str(), c.tipo, c.tamanho, c.decimais) < 0)
      throw std::runtime_error("campo recusado: " + c.nome);
    indices_[c.nome] = static_cast<int>(i);
    deslocamentos_.push_back(deslocamento);
    deslocamento += c.tamanho;
  }
  registro_.assign(static_cast<std::size_t>(deslocamento), ' ');
  // Any date not exactly 8 characters leaves shapelib's default; "20160101" is passed as 116, 1,
  // 1.
  if (data.size() == 8)
    DBFSetLastModifiedDate(H(dbf_), std::stoi(data.substr(0, 4)) - 1900, std::stoi(data.substr(4, 2)),
                           std::stoi(data.substr(6, 2)));
}

// Fecha can throw from the rename, and an exception escaping a destructor would terminate.
Escritor_DBF::~Escritor_DBF() {
  try {
    Fecha();
  } catch (...) {
  }
}

int Escritor_DBF::Indice(std::string_view nome) const {
  auto it = indices_.find(std::string(nome));
  return it == indices_.end() ? -1 : it->second;
}

void Escritor_DBF::Define(std::string_view nome, std::string_view valor) {
  int i = Indice(nome);
  if (i < 0) throw std::invalid_argument("campo inexistente em " + caminho_ + ": " + std::string(nome));
  Define(i, valor);
}

// Values longer than the field keep their leftmost bytes; "42" in a numeric field of width 5
// becomes "   42".
void Escritor_DBF::Define(int i, std::string_view valor) {
  const Campo_DBF& c = campos_[static_cast<std::size_t>(i)];
  const std::size_t tam = static_cast<std::size_t>(c.tamanho);
  char* destino = registro_.data() + deslocamentos_[static_cast<std::size_t>(i)];
  std::memset(destino, ' ', tam);
  if (valor.size() > tam) valor = valor.substr(0, tam);
  if (c.tipo == 'N' || c.tipo == 'F')
    std::memcpy(destino + (tam - valor.size()), valor.data(), valor.size());
  else
    std::memcpy(destino, valor.data(), valor.size());
}

void Escritor_DBF::Apaga() { registro_[0] = '*'; }

// Writes the whole buffer, flag byte included, as record number registros_; the blank refill also
// clears a '*' set by Apaga.
void Escritor_DBF::Grava() {
  if (!dbf_) throw std::logic_error("tabela já fechada: " + caminho_);
  if (!DBFWriteTuple(H(dbf_), static_cast<int>(registros_), registro_.data()))
    throw std::runtime_error("falha ao gravar registro em " + caminho_);
  ++registros_;
  std::fill(registro_.begin(), registro_.end(), ' ');
}

// A second call does nothing, and any later Grava throws.
void Escritor_DBF::Fecha() {
  if (!dbf_) return;
  DBFClose(H(dbf_));
  dbf_ = nullptr;
  std::filesystem::rename(temporario_ + ".dbf", caminho_);
}

void Escreve_DBF(const std::string& caminho, const std::vector<Campo_DBF>& campos,
                 const std::vector<std::vector<std::string>>& registros, const std::string& data) {
  Escritor_DBF w(caminho, campos, data);
  for (const auto& r : registros) {
    // Values beyond the field count are ignored and missing ones stay blank.
    for (std::size_t i = 0; i < r.size() && i < campos.size(); ++i) w.Define(static_cast<int>(i), r[i]);
    w.Grava();
  }
  w.Fecha();
}

void Corrompe_DBF(const std::string& caminho, Defeito defeito) {
  std::fstream f(caminho, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) throw std::runtime_error("não foi possível abrir " + caminho);
  unsigned char cab[32];
  Le_Bytes(f, 0, cab, 32);
  const unsigned qtd = cab[4] | (cab[5] << 8) | (cab[6] << 16) | (static_cast<unsigned>(cab[7]) << 24);
  const unsigned tam_cab = cab[8] | (cab[9] << 8);
  const unsigned tam_reg = cab[10] | (cab[11] << 8);
  // The header is a 32-byte preamble, 32 bytes per field descriptor and one terminator byte; 3
  // fields give 129, and (129 - 1) / 32 - 1 is 3.
  const unsigned campos = (tam_cab - 1) / 32 - 1;
  auto grava16 = [&](long pos, unsigned v) {
    unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
    Grava_Bytes(f, pos, b, 2);
  };
  switch (defeito) {
    case Defeito::Registro_Zero: grava16(10, 0); break;
    case Defeito::Registro_Curto: grava16(10, tam_reg - 1); break;
    // 20 is smaller than the 32-byte preamble alone.
    case Defeito::Cabecalho_Curto: grava16(8, 20); break;
    case Defeito::Contagem_Enorme: {
      unsigned char b[4] = {0xFF, 0xFF, 0xFF, 0x7F};
      Grava_Bytes(f, 4, b, 4);
      break;
    }
    case Defeito::Deslocamento_Fora: {
      unsigned char t;
      // Byte 16 of the last descriptor is its field length; adding 10 wraps modulo 256.
      long pos = 32 + static_cast<long>(campos - 1) * 32 + 16;
      Le_Bytes(f, pos, &t, 1);
      t = static_cast<unsigned char>(t + 10);
      Grava_Bytes(f, pos, &t, 1);
      break;
    }
    case Defeito::Truncado: {
      f.close();
      if (qtd == 0) throw std::invalid_argument("tabela sem registros não pode ser truncada: " + caminho);
      // The stream is closed before resizing; with 3 records of 9 bytes and a 129-byte header the
      // file keeps 129 + 18 + 4 = 151 bytes.
      std::filesystem::resize_file(caminho, tam_cab + static_cast<std::uintmax_t>(qtd - 1) * tam_reg + tam_reg / 2);
      return;
    }
  }
}

}  // namespace amostra
