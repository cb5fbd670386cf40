/*
 * Deletes every consolidated row of manager g in three phases that share the data module's query
 * and the local transaction. The main tables are deleted in one try block: any failure rolls back
 * and returns false. The optional tables are deleted only where they exist, and each failure is
 * only reported. Last comes the TB_CNS control row and, with confirma, the commit; a failure there
 * is reported with message 2045 while the result stays true.
 */
#include "exclusao.h"

#include "data_module.h"
#include "rotinas.h"

namespace talmir {

bool Exclui_Gestor_Consolidado(const std::string& g, bool confirma) {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  fb::Consulta& q = dm.JUV_IBQuery;
  // Closes the shared query before replacing its text and binds g as the value of :parametro0, so
  // every condition passed in must name that parameter and the manager code is never spliced into
  // the statement.
  auto apaga = [&](const std::string& tabela, const std::string& onde) {
    q.Fecha();
    q.SQL("Delete from " + tabela + "\n" + onde);
    q.Param("parametro0", g);
    q.Executa();
  };
  try {
    dm.JUV_IBTransaction.Inicia_Se_Inativa();
    static const std::pair<const char*, const char*> principais[] = {
        {"CNS_PRD", "PRD_GESTOR"},   {"CNS_MNT", "MNT_GESTOR"},     {"CNS_IPU", "IPU_GESTOR"},
        {"CNS_FORNEC", "FOR_GESTOR"}, {"CNS_DPG", "DPG_GESTOR"},    {"CNS_APA", "APA_GESTOR"},
        {"CNS_CRD", "CRD_GESTOR"},   {"CNS_CFA", "CFA_GESTOR"},     {"CNS_UPS", "UPS_GESTOR"},
        {"CNS_UPSHA", "UPSHA_GESTOR"}, {"CNS_SS", "SS_GESTAO"},     {"CNS_SRV", "SRV_GESTOR"},
        {"CNS_EMU", "EMU_GESTOR"},   {"CNS_BPI", "BPI_GESTOR"},     {"CNS_VPA", "VPA_GESTOR"},
        {"CNS_PRDREP", "PRD_GESTOR"}};
    // The pairs run in array order, so one failure leaves the later tables untouched until the
    // rollback below.
    for (const auto& [tabela, coluna] : principais)
      apaga(tabela, std::string("Where  ") + coluna + "=:parametro0");
  } catch (const std::exception&) {
    q.Fecha();
    dm.JUV_IBTransaction.Desfaz();
    return false;
  }

  static const struct {
    const char* tabela;
    const char* onde;
    const char* erro;
  } opcionais[] = {
      {"CNS_VEPE", "Where  GESTOR=:parametro0", "Erro:2040 - Erro ao excluir a tabela CNS_VEPE "},
      {"CNS_TRMOTC", "Where  GESTOR=:parametro0", "Erro:2041 - Erro ao excluir a tabela CNS_TRMOTC "},
      {"CNS_RAS", "Where  RA_GESTOR =:parametro0", "Erro:2042 - Erro ao excluir a tabela CNS_RAS "},
      {"CNS_EQUIPE", "Where  EQP_GESTOR =:parametro0", "Erro:2043 - Erro ao excluir a tabela CNS_EQUIPE "},
      {"CNS_UPSPRF", "Where  PRF_GESTOR =:parametro0", "Erro:2044 - Erro ao excluir a tabela CNS_UPSPRF "},
  };
  // Each optional table is tried on its own: a failure closes the query and shows that table's
  // message, and the next table is still tried.
  for (const auto& o : opcionais) {
    if (!dm.Existe_Tabela(o.tabela)) continue;
    try {
      apaga(o.tabela, o.onde);
    } catch (const std::exception& e) {
      q.Fecha();
      Mensagem(std::string(o.erro) + e.what());
    }
  }

  // The control row is deleted last, after every table that holds the manager's data.
  try {
    apaga("TB_CNS", "Where  CNS_GESTOR=:parametro0");
    if (confirma) dm.JUV_IBTransaction.Commit();
  } catch (const std::exception& e) {
    q.Fecha();
    Mensagem(std::string("Erro:2045 - Erro ao commitar ") + e.what());
  }
  q.Fecha();
  return true;
}

}  // namespace talmir
