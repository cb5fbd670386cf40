#pragma once
// Pieces the phase files share: the prepared statements of one run and the
// per-record writer that follows the report conventions.
#include <memory>
#include <string>

#include "data_module.h"
#include "firebird.h"
#include "verificacao.h"

namespace talmir {

struct Verificacao::Consultas {
  explicit Consultas(TTALMIR_Data_Module& dm) : dm(dm) {}
  // A statement prepared on first use and kept for the run.
  fb::Consulta& operator()(const std::string& sql) {
    auto& q = cache[sql];
    if (!q) q = std::make_unique<fb::Consulta>(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction, sql);
    if (q->Aberta()) q->Fecha();
    return *q;
  }
  TTALMIR_Data_Module& dm;
  std::map<std::string, std::unique_ptr<fb::Consulta>> cache;
};

// One checked record: its identification block is written at its first
// error only, and a record with errors ends with the two-blank line.
class Registro_Erro {
 public:
  Registro_Erro(Verificacao& v, int fase, std::string tabela, std::string check_sum, std::string descricao)
      : v_(v), fase_(fase), tabela_(std::move(tabela)), check_sum_(std::move(check_sum)),
        descricao_(std::move(descricao)) {}
  // The row number when the caller already holds it.
  void Define_Registro(std::string registro) { registro_ = std::move(registro), pronto_ = true; }
  void Define_Descricao(std::string descricao) { descricao_ = std::move(descricao); }
  // Writes the block (with the description given, or the record's own) the
  // first time, then the error's line.
  void Erro(const std::string& texto, const std::string& descricao_propria = "");
  // The block alone, with a line that takes the place of the description
  // and stands for the error.
  void Bloco(const std::string& descricao_propria);
  bool Com_Erro() const { return com_erro_; }
  // Ends the record: the two-blank line after a record with errors.
  bool Fecha();

 private:
  Verificacao& v_;
  int fase_;
  std::string tabela_, check_sum_, descricao_, registro_, descricao_escrita_;
  bool com_erro_ = false, pronto_ = false;
  void Abre_Bloco(const std::string& descricao_propria);
};

}  // namespace talmir
