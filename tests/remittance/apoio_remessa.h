#pragma once
// Shared fixture of the remittance tests: a verified generated month loaded
// into a base. On top of teste::Base_Com_Kit (kit 201512 installed), a
// processed month is generated in `juv`, examined and loaded by the load
// driver (`carga`, whose boxes the consolidation reads), and marked as
// verified without errors with its VEPE rows (attestation number kAtestado).
// Use it for consolidation, export and import tests; Mes() loads another month.
#include <memory>
#include <string>

#include "amostra.h"
#include "apoio_carga.h"
#include "carga_juv.h"

namespace teste {

class Mes_Verificado : public Base_Com_Kit {
 protected:
  static constexpr const char* kAtestado = "481516234";

  void SetUp() override;
  // Generates, loads and marks verified a month of these options (the
  // previous movement tables are replaced).
  void Mes(const amostra::Opcoes& opcoes);
  // Writes the keys of a movement table again after a test changed its rows.
  void Rechaveia(const std::string& tabela);
  // Every row of a table, in the engine's order, one text per row.
  std::string Linhas(const std::string& tabela);

  std::unique_ptr<talmir::Carga_DBF_JUV> carga;
};

}  // namespace teste
