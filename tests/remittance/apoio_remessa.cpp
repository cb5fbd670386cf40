#include "apoio_remessa.h"

#include <filesystem>

#include "chaves.h"
#include "data_module.h"
#include "recalculo.h"

namespace fs = std::filesystem;

namespace teste {

void Mes_Verificado::SetUp() {
  Base_Com_Kit::SetUp();
  if (HasFatalFailure()) return;
  amostra::Opcoes o;
  o.registros = 60;
  Mes(o);
}

void Mes_Verificado::Mes(const amostra::Opcoes& opcoes) {
  fs::remove_all(juv);
  amostra::Gera_Processado(juv, opcoes);
  // A month verified earlier would make the load ask whether to keep it.
  Sql("update S_CTR set CTR_RESULT = '9'");
  carga = std::make_unique<talmir::Carga_DBF_JUV>(*dm, painel);
  carga->DirectoryListBox1Click(juv);
  ASSERT_TRUE(carga->confirmar) << testing::PrintToString(carga->falhas);
  mensagens.respostas = {true};  // "Deseja verificar a base do JUV?"
  // No verification run is registered: the load stops after loading.
  ASSERT_EQ(carga->sb_carregaClick(), talmir::Resultado_Carga::Carregada)
      << testing::PrintToString(mensagens.Textos());
  // Until every verification phase and the VEPE report exist, a generated
  // month does not verify clean on its own: the control row is marked as a
  // clean run would leave it, and the VEPE rows are written here.
  Sql("update S_CTR set CTR_RESULT = '0'");
  const std::string g = carga->caixas["LE_GESTAO"], c = carga->caixas["LE_HA"];
  const char* const linhas[][3] = {{"01", "000001", "VALOR BRUTO DA PRODUCAO"}, {"01", "000002", "VALOR LIQUIDO"}};
  for (const auto& l : linhas)
    Sql(std::string("insert into S_VEPE (CHAVE, GESTOR, GRUPO, ITEM, CONDIC, DESCRICAO, VALOR, DT_MVM, check_sum) "
                    "values ('") +
        kAtestado + "', '" + g + "', '" + l[0] + "', '" + l[1] + "', '" + c + "', '" + l[2] + "', '1234.50', '" +
        opcoes.competencia + "', 'x')");
  mensagens.itens.clear();
}

void Mes_Verificado::Rechaveia(const std::string& tabela) {
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  talmir::Recalcula_Tabela(dm->Juv_Local_IBDatabase, dm->JUV_IBTransaction, tabela, *talmir::Colunas_Chave(tabela));
  dm->JUV_IBTransaction.Commit();
}

std::string Mes_Verificado::Linhas(const std::string& tabela) {
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm->Juv_Local_IBDatabase, dm->JUV_IBTransaction, "select * from " + tabela);
  std::string todas;
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    for (std::size_t i = 0; i < q.Quantos_Campos(); ++i) todas += (q[i].Nulo() ? "<null>" : q[i].Texto()) + "|";
    todas += "\n";
  }
  q.Fecha();
  return todas;
}

}  // namespace teste
