#include "estrutura.h"

#include <optional>

#include "catalogo.h"
#include "data_module.h"
#include "rotinas.h"
#include "texto.h"

namespace talmir {
namespace {

// Declared length of a column; nothing when the column does not exist.
std::optional<long long> Tamanho(fb::Consulta& q, const std::string& tabela, const std::string& coluna) {
  q.Fecha();
  q.SQL("select a.RDB$FIELD_Name,b.RDB$FIELD_LENGTH as tamanho\n"
        "from   rdb$Relation_Fields a,rdb$fields b\n"
        "Where  a.RDB$FIELD_SOURCE = b.RDB$FIELD_NAME\n"
        "AND    a.RDB$Relation_Name = '" + tabela + "'\n"
        "AND    a.RDB$FIELD_Name    = '" + coluna + "'");
  q.Abre();
  std::optional<long long> t;
  if (!q.Eof()) t = q["TAMANHO"].Inteiro();
  q.Fecha();
  return t;
}

}  // namespace

bool Ajusta_estrutura_cns() {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  fb::Consulta& q = dm.JUV_IBQuery;
  fb::Conexao& c = dm.Juv_Local_IBDatabase;
  try {
    dm.JUV_IBTransaction.Inicia_Se_Inativa();
    // Only widening: a column already as long (or longer) keeps its type.
    auto varia = Tamanho(q, "CNS_APA", "APA_VARIA");
    if (!varia || *varia < 141) c.Executa("alter table cns_apa alter column apa_varia type varchar(141)");
    auto rub = Tamanho(q, "CNS_PRD", "PRD_RUB");
    if (!rub || *rub < 6) c.Executa("alter table cns_prd alter column prd_rub type varchar(06)");
    // The two columns of the current layout, unless the table creation added them already.
    const catalogo::Tabela& prd = catalogo::Local("CNS_PRD");
    for (const char* nome : {"PRD_VL_P", "PRD_CPX"}) {
      if (Tamanho(q, "CNS_PRD", nome)) continue;
      c.Executa("alter table cns_prd add " + texto::Maiusculas_Ascii(nome) + " " + prd.Procura_Coluna(nome)->tipo);
    }
    dm.JUV_IBTransaction.Commit();
    return true;
  } catch (const std::exception& e) {
    q.Fecha();
    dm.JUV_IBTransaction.Desfaz();
    Mensagem(std::string("Erro:2042 - Problemas na rotina: Ajusta_estrutura_cns ") + e.what());
    return false;
  }
}

}  // namespace talmir
