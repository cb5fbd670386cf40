#pragma once
// An installation ready to import (reference kit of 200904, consolidated
// tables) and remittances built directly: a copy of the template with the
// remittance tables, rows for each manager, keys by the re-keying of the
// remittance class, packed into a real container.
#include <string>
#include <vector>

#include "banco_teste.h"

namespace teste {

struct Gestor_Remessa {
  std::string gestor = "431490";
  std::string condic = "PM";
  int producao = 3;  // TB_PRD rows
  std::string depara = "02.00", bdjuv = "200902A", juv = "03.00";
};

class Base_Importacao : public Banco {
 protected:
  void SetUp() override;
  // Builds pasta + base + ".GDB" holding the managers' rows, keyed and closed.
  void Monta_Banco_Remessa(const std::string& pasta, const std::string& base, const std::vector<Gestor_Remessa>& gs);
  // The same packed into its container; returns the container's file name.
  std::string Cria_Remessa(const std::string& pasta, const std::vector<Gestor_Remessa>& gs,
                           const std::string& cmp = "200904", char letra = 'N');
  static std::string Nome_Remessa(const std::string& gestor, const std::string& cmp, char letra = 'N');
  // Rows of a local table for one manager column value.
  long long Conta_Gestor(const std::string& tabela, const std::string& coluna, const std::string& gestor);
  // Every row of every consolidated table, as text, for comparisons.
  std::vector<std::string> Retrato_Consolidado();
  std::string cmp_remessa = "200904";  // competence written into the rows
};

}  // namespace teste
