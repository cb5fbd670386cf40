#pragma once
// Writing dBase III tables for samples and test fixtures, through shapelib's
// DBF API. Values are raw Windows-1252 bytes; character fields are padded on
// the right, numeric fields aligned on the right, as dBase writers do.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace amostra {

struct Campo_DBF {
  std::string nome;  // at most 10 characters
  char tipo = 'C';   // C, N, D, L
  int tamanho = 1;
  int decimais = 0;
};

// One table written record by record; memory stays one record whatever the size.
class Escritor_DBF {
 public:
  // caminho is the final name (any case, any extension); the date is YYYYMMDD.
  Escritor_DBF(const std::string& caminho, std::vector<Campo_DBF> campos, const std::string& data = "20160101");
  ~Escritor_DBF();
  Escritor_DBF(const Escritor_DBF&) = delete;
  Escritor_DBF& operator=(const Escritor_DBF&) = delete;

  // Sets a field of the record being built; throws for an unknown name.
  void Define(std::string_view nome, std::string_view valor);
  void Define(int indice, std::string_view valor);  // 0-based
  int Indice(std::string_view nome) const;           // -1 when absent
  void Apaga();   // marks the record being built as deleted
  void Grava();   // appends it and starts a blank one
  void Fecha();   // writes the header; renames the file to its final name
  long long Registros() const { return registros_; }
  const std::vector<Campo_DBF>& Campos() const { return campos_; }

 private:
  std::string caminho_, temporario_;
  std::vector<Campo_DBF> campos_;
  std::vector<int> deslocamentos_;
  std::unordered_map<std::string, int> indices_;
  std::string registro_;
  void* dbf_ = nullptr;
  long long registros_ = 0;
};

// A whole small table at once: records as values in field order.
void Escreve_DBF(const std::string& caminho, const std::vector<Campo_DBF>& campos,
                 const std::vector<std::vector<std::string>>& registros, const std::string& data = "20160101");

// Damages a written table's header the way the reader must refuse.
enum class Defeito {
  Registro_Zero,       // record length 0
  Registro_Curto,      // record length smaller than its fields
  Cabecalho_Curto,     // header length that cannot hold one descriptor
  Truncado,            // the file ends before its last record
  Contagem_Enorme,     // record count far beyond the file
  Deslocamento_Fora,   // last field's length pushed beyond the record
};
void Corrompe_DBF(const std::string& caminho, Defeito defeito);

}  // namespace amostra
