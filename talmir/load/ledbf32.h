#pragma once
// LeDBF32: the record-at-a-time reader of the dBase tables JUV leaves behind.
// It only reads, keeps one block of whole records in memory and hands field
// values out as raw Windows-1252 text; every conversion is the caller's.
// Failures show their message through the process-wide sink and end the
// program (ui::Fim_Programa); a read error of the file throws std::system_error.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace talmir {

// One field descriptor.
struct TDBFCampo {
  std::string nome;          // bytes 0-9 of the descriptor, up to the first zero byte
  char tipo = 0;             // C, N, D, L, ...
  std::uint8_t tamanho = 0;
  std::uint8_t decimais = 0;
  std::uint16_t deslocamento = 0;  // 1 for the first field (byte 0 is the deletion flag)
};

// The state of one open table; the caller owns it (usually a local variable).
struct TDBFArquivo {
  static constexpr std::size_t kTamanhoBloco = 8001;

  std::string nome;       // the path as shown in messages: its first 64 characters
  std::string caminho;    // the whole path, as opened (file names are the OS's bytes)
  std::uint8_t estado = 0;  // 0 closed, 1 open for reading
  bool tem_memo = false;
  std::string ultima_atualizacao;  // YYYYMMDD
  std::uint32_t qtd_registros = 0;
  std::uint16_t tam_cabecalho = 0;
  std::uint16_t tam_registro = 0;
  int qtd_campos = 0;
  std::vector<TDBFCampo> campos;   // in file order; index i+1 is campos[i]
  const char* registro_atual = nullptr;  // the current record's deletion-flag byte
  std::int64_t num_registro = 0;         // 1-based; 0 before the first read
  std::unique_ptr<char[]> bloco;         // one block of whole records
  std::int64_t num_bloco = -1;
  std::int64_t registros_por_bloco = 0;
  int arquivo = -1;                      // file descriptor, opened read-only

  TDBFArquivo() = default;
  TDBFArquivo(const TDBFArquivo&) = delete;
  TDBFArquivo& operator=(const TDBFArquivo&) = delete;
  ~TDBFArquivo();  // releases the file without a message when a failure left it open
};

// Opens the table. A missing, unreadable or corrupt file shows its message
// and ends the program. The name is looked up ignoring case in its folder,
// as the tables' producer writes names in any case.
void Abre_DBF(TDBFArquivo& tabela, const std::string& caminho);
// Makes record n (1-based) the current record; deleted records are returned too.
void Le_Registro(TDBFArquivo& tabela, std::int64_t n);
// 1-based index of the field called nome (asked in any case, stored names
// compared exactly after upper-casing the request; the last match wins); 0 when none.
int Indice_Campo(const TDBFArquivo& tabela, std::string_view nome);
// The field's raw text in the current record, exactly its length; empty for
// index 0 (a missing field), an index out of range or before any record is read.
std::string Valor_Campo(const TDBFArquivo& tabela, int indice);
// The same bytes without a copy; valid until the next Le_Registro or Fecha_DBF.
std::string_view Valor_Campo_Vista(const TDBFArquivo& tabela, int indice);
// Closes the table and frees the descriptors and the block.
void Fecha_DBF(TDBFArquivo& tabela);

// The existing path whose last part equals that of caminho ignoring ASCII
// case (the exact name first); caminho itself when none exists.
std::string Caminho_Sem_Caixa(const std::string& caminho);
// True when a file of that name exists in its folder, ignoring case.
bool Existe_Arquivo_Sem_Caixa(const std::string& caminho);

}  // namespace talmir
