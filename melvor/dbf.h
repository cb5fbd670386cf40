#pragma once
// dBase tables through shapelib's DBF API. Records are read and written whole
// (raw bytes, fields at their offsets), so character values keep their
// blanks and a record costs one call. Text is Windows-1252 bytes.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

struct Erro_Dbf : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Campo {
  std::string nome;
  char tipo;  // 'C' character, 'N' number
  int largura;
  int decimais = 0;
};

class Tabela {
 public:
  Tabela() = default;
  ~Tabela();
  Tabela(const Tabela&) = delete;
  Tabela& operator=(const Tabela&) = delete;
  Tabela(Tabela&& o) noexcept;
  Tabela& operator=(Tabela&& o) noexcept;

  // Opens an existing table; a missing or unreadable file throws with the path and the system's reason.
  static Tabela Abre(const std::string& caminho, bool escrita);
  // Creates (or replaces) an empty table with these fields, code page Windows-1252.
  static Tabela Cria(const std::string& caminho, const std::vector<Campo>& campos);
  // Empties an existing table: it must exist and hold every field named in
  // campos (a guard against a wrong file); it is created anew with campos.
  static Tabela Esvazia(const std::string& caminho, const std::vector<Campo>& campos);

  // Closes; throws when data could not be written (disk full, I/O error).
  void Fecha();
  bool Aberta() const { return h_ != nullptr; }
  const std::string& Caminho() const { return caminho_; }
  const std::vector<Campo>& Campos() const { return campos_; }
  int Indice(std::string_view nome) const;  // -1 when absent (case-insensitive)
  int Indice_Obrigatorio(std::string_view nome) const;  // throws naming the table

  int Registros() const;
  // Loads record i (0-based); false when it is marked deleted.
  bool Le(int i);
  // Field of the loaded record: raw text at its full width.
  std::string_view Bruto(int campo) const;
  std::string Texto(int campo) const { return std::string(Bruto(campo)); }
  // Numeric value as xBase reads it (blanks count as 0).
  double Numero(int campo) const;

  // Record under construction: starts blank, fields set by index, then appended.
  void Novo();
  void Define_Texto(int campo, std::string_view valor);  // cut to width, padded with blanks
  void Define_Numero(int campo, double valor);          // throws when it does not fit
  void Grava();  // appends the record built

 private:
  void Carrega_Estrutura();
  void* h_ = nullptr;  // shapelib's DBFHandle
  std::string caminho_;
  std::vector<Campo> campos_;
  std::vector<int> deslocamento_;
  int tamanho_registro_ = 1;
  const char* registro_ = nullptr;
  std::string novo_;
  int proximo_ = 0;
  bool fechando_ = false;
};

// xBase val(): leading blanks skipped, the longest number at the start, else 0.
double Val(std::string_view s);

}  // namespace dbf
