/*
 * Imports received remittance containers into the local consolidated tables. Importa starts the
 * report and prepares the consolidated structure; then, for each file, Importa_Uma extracts the
 * container, opens its database on the remittance connection and sets a savepoint in the single
 * local transaction that spans the run. Checks of competence, duplicates, versions and keys can
 * refuse a container. Otherwise Carrega_Tabela_IMP settles managers already loaded and
 * Copia_Tabela copies table after table. Each container is released or rolled back at its
 * savepoint, and the copied rows commit only with the final re-keying, so a lost transaction takes
 * every earlier container with it.
 */
#include "importacao.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <set>

#include "carga_juv.h"
#include "catalogo.h"
#include "chaves.h"
#include "container.h"
#include "data_module.h"
#include "estado.h"
#include "estrutura.h"
#include "exclusao.h"
#include "integridade.h"
#include "recalculo.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace talmir {
namespace {

// The key under which this window fades around each key check and the final re-keying.
const char* const kChave_Janela = "IMP";
// Each container is copied under this savepoint of the run's one local
// transaction: a failure takes back exactly that container.
const char* const kSavepoint = "IMP_REMESSA";

void Grava(const std::string& linha) { Grava_Relatorio(linha, kRelatorio_Importacao, false); }

// Puts sep between items: {"A","B"} with "," gives "A,B", and an empty list gives "".
std::string Junta(const std::vector<std::string>& v, const char* sep) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
  return s;
}

// Columns copied as whole numbers and as four-decimal money, as the export does.
const std::set<std::string>& Quantidades() {
  static const std::set<std::string> s = {"IPU_QT_O", "IPU_QT_P", "IPU_QT_A",   "PRD_IDADE", "PRD_QT_P", "PRD_QT_A",
                                          "PRD_QTDATR", "PRD_QTDATU", "DPG_QT", "BPI_QT_P", "BPI_QT_A", "BPI_IDADE"};
  return s;
}
const std::set<std::string>& Dinheiro() {
  static const std::set<std::string> s = {"IPU_VU_O", "IPU_VL_O",  "IPU_VL_P",   "IPU_VL_A",   "IPU_VLAEST",
                                          "IPU_VLPEST", "IPU_VLOE", "IPU_VL_J",  "PRD_VL_P",   "PRD_VL_A",
                                          "DPG_VL",   "DPG_VL_EF", "CRD_VL_FED", "CRD_VL_LOC", "CRD_VL_INC",
                                          "VPA_TOTAL", "VPA_SP",   "VPA_SA",     "VPA_SH"};
  return s;
}

// A value of the remittance row as the local insert takes it.
fb::Valor Converte(const fb::Campo& c, const std::string& coluna) {
  // Null stays null in every column, quantities are read as integers, and anything else is passed
  // as text. Money is rounded to four decimals: 12.34567 scales to 123456.7, rounds to 123457 and
  // gives 12.3457.
  if (c.Nulo()) return fb::Valor();
  if (Quantidades().count(coluna)) return fb::Valor(c.Inteiro());
  if (Dinheiro().count(coluna)) return fb::Valor(std::round(c.Real() * 10000.0) / 10000.0);
  return fb::Valor(c.Texto());
}

// What an older remittance without the column stores.
fb::Valor Padrao_Ausente(const std::string& destino, const std::string& coluna) {
  // Missing TB_CNS columns get a single space, the two missing CNS_VEPE columns an empty string,
  // and any other missing column null.
  if (destino == "TB_CNS") return fb::Valor(" ");
  if (destino == "CNS_VEPE" && (coluna == "GRUPO" || coluna == "ITEM")) return fb::Valor("");
  return fb::Valor();
}

// The transaction of the run was rolled back under the import (a routine it
// called gave up on it): every container copied before is gone too.
struct Transacao_Perdida : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

Importacao_BDTALMIR::Importacao_BDTALMIR(TTALMIR_Data_Module& dm, ui::Painel& painel) : dm_(dm), painel_(painel) {}

void Importacao_BDTALMIR::Status(const std::string& t) { painel_.Texto("Panel1", t); }
// Message processing follows the label change so Label13 repaints during long copies.
void Importacao_BDTALMIR::Progresso(const std::string& t) {
  painel_.Texto("Label13", t);
  painel_.Processa_Mensagens();
}

// The leading 'A' and the ".QXV" ending are matched without case, but characters 12-17 must equal
// cmp exactly; a name shorter than 17 characters is dropped.
std::vector<std::string> Importacao_BDTALMIR::Lista_Remessas(const std::string& pasta, const std::string& cmp) {
  std::vector<std::string> nomes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string n = it->path().filename().string();
    if (n.size() < 5 || (n[0] != 'A' && n[0] != 'a')) continue;
    if (!texto::Iguais_Sem_Caixa(n.substr(n.size() - 4), ".QXV")) continue;
    if (n.size() >= 17 && n.substr(11, 6) == cmp) nomes.push_back(n);
  }
  // The list is sorted by name, so containers are imported in file-name order.
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// ------------------------------------------------------------ checks

bool Importacao_BDTALMIR::a_base_e_da_mesma_competencia(const std::string& cmp) {
  // True only when the local S_CTR has a ctr_mvm row equal to cmp; without one, the container is
  // refused.
  dm_.JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction, "Select ctr_mvm from s_ctr\nWhere  ctr_mvm = :Compet");
  q.Param("Compet", cmp);
  q.Abre();
  const bool achou = !q.Eof();
  q.Fecha();
  return achou;
}

// Compares each manager's version columns in the remittance's tb_cns with the program minimums, as
// strings. A remittance lacking any of the three columns fails all three checks for every manager.
// Each failing list becomes one report line, and any of them refuses the container.
bool Importacao_BDTALMIR::Controle_Versoes_OK() {
  std::vector<std::string> depara, bdjuv, juv;
  const Estado_Programa& e = Estado();
  dm_.EXP_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm_.EXP_IBDatabase, dm_.EXP_IBTransaction, "Select * from tb_cns");
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    const std::string g = q["CNS_GESTOR"].Texto();
    const fb::Campo* dp = q.Procura_Campo("CNS_DEPARA");
    const fb::Campo* bd = q.Procura_Campo("CNS_BDJUV");
    const fb::Campo* jv = q.Procura_Campo("CNS_JUV");
    if (!dp || !bd || !jv) {
      depara.push_back(g);
      bdjuv.push_back(g);
      juv.push_back(g);
      continue;
    }
    if (dp->Texto() < e.min_depara) depara.push_back(g);
    if (bd->Texto() < e.min_bdjuv) bdjuv.push_back(g);
    if (jv->Texto() < e.min_juv) juv.push_back(g);
  }
  q.Fecha();
  if (!depara.empty()) Grava("Erro:2094 - Gestores com Versão incorreta do DePara: " + Junta(depara, ","));
  if (!bdjuv.empty()) Grava("Erro:2095 - Gestores com Versão incorreta do BDJUV: " + Junta(bdjuv, ","));
  if (!juv.empty()) Grava("Erro:2096 - Gestores com Versão incorreta do JUV: " + Junta(juv, ","));
  return depara.empty() && bdjuv.empty() && juv.empty();
}

bool Importacao_BDTALMIR::Exclui_Gestor_Remessa(const std::string& g) {
  // Every remittance table that carries the manager, skipping those an older
  // remittance lacks; TB_FORNEC travels empty but is cleared all the same.
  static const std::pair<const char*, const char*> tabelas[] = {
      {"TB_PRD", "Where  PRD_GESTOR=:parametro0"},     {"TB_MNT", "Where  MNT_GESTOR=:parametro0"},
      {"TB_IPU", "Where  IPU_GESTOR=:parametro0"},     {"TB_FORNEC", "Where  FOR_GESTOR=:parametro0"},
      {"TB_DPG", "Where  DPG_GESTOR=:parametro0"},     {"TB_APA", "Where  APA_GESTOR=:parametro0"},
      {"TB_CRD", "Where  CRD_GESTOR=:parametro0"},     {"TB_CFA", "Where  CFA_GESTOR=:parametro0"},
      {"TB_UPS", "Where  UPS_GESTOR=:parametro0"},     {"TB_UPSHA", "Where  UPSHA_GESTOR=:parametro0"},
      {"TB_SS", "Where  SS_GESTAO=:parametro0"},       {"TB_SRV", "Where  SRV_GESTOR=:parametro0"},
      {"TB_CBO", "Where  CBO_GESTOR=:parametro0"},     {"TB_BPI", "Where  BPI_GESTOR=:parametro0"},
      {"TB_VPA", "Where  VPA_GESTOR=:parametro0"},     {"TB_CNS", "Where  CNS_GESTOR=:parametro0"},
      {"TB_VEPE", "Where GESTOR=:parametro0"},         {"TB_RAS", "Where  RA_GESTOR=:parametro0"},
      {"TB_TRMOTC", "Where  GESTOR=:parametro0"},      {"TB_UPSPRF", "Where  PRF_GESTOR=:parametro0"},
      {"TB_EQUIPE", "Where  EQP_GESTOR=:parametro0"},  {"TB_PRDREP", "Where  PRD_GESTOR=:parametro0"},
  };
  // All deletions commit together on the remittance transaction. Any error rolls all of them back
  // and returns false, so Carrega_Tabela_IMP refuses the container.
  try {
    dm_.EXP_IBTransaction.Inicia_Se_Inativa();
    for (const auto& [tabela, onde] : tabelas) {
      if (!dm_.Existe_Tabela_Remessa(tabela)) continue;
      fb::Consulta q(dm_.EXP_IBDatabase, dm_.EXP_IBTransaction, std::string("Delete from ") + tabela + "\n" + onde);
      q.Param("parametro0", g);
      q.Executa();
    }
    dm_.EXP_IBTransaction.Commit();
    return true;
  } catch (const std::exception&) {
    dm_.EXP_IBTransaction.Desfaz();
    return false;
  }
}

// ------------------------------------------------------------ copy

void Importacao_BDTALMIR::Copia_Tabela(int passo, const std::string& rotulo, const std::string& sql,
                                       const std::string& objeto, const std::string& contagem,
                                       const std::string& texto_progresso, const std::string& erro) {
  try {
    Progresso(rotulo);
    Libera_Memoria();
    const catalogo::Insercao& def = catalogo::Insercao_Por_Nome(objeto);
    long long maximo = 0;
    {
      // The rows are counted by wrapping the very select the loop reads; maximo sizes Gauge7 and
      // the "n/max" text, and an empty result gives 0.
      fb::Consulta c(dm_.EXP_IBDatabase, dm_.EXP_IBTransaction, "select count(*) from (" + sql + ")");
      c.Abre();
      maximo = c.Eof() ? 0 : c[0].Inteiro();
      c.Fecha();
    }
    painel_.Progresso("Gauge7", 0, maximo);
    fb::Consulta origem(dm_.EXP_IBDatabase, dm_.EXP_IBTransaction, sql);
    // The insert statement is the data module's, looked up by objeto. The catalog entry of the
    // same name lists its columns in parameter order, which is why parameters are set by index
    // below.
    fb::Consulta& destino = dm_.Insercao(objeto);
    destino.Prepara();
    origem.Prepara();
    // Source field of each inserted column, resolved once; CNS_EMU is filled
    // from TB_CBO, whose columns its parameters name.
    std::vector<const fb::Campo*> campos;
    for (std::size_t i = 0; i < def.colunas.size(); ++i) {
      std::string fonte = def.colunas[i];
      // For CNS_EMU the parameter name without its first character is the source column: a
      // parameter ":CBO_CMP" reads field CBO_CMP of the TB_CBO select.
      if (def.tabela == "CNS_EMU") fonte = def.parametros[i].substr(1);
      // A column the remittance lacks resolves to null here and later takes Padrao_Ausente's
      // value.
      campos.push_back(origem.Procura_Campo(fonte));
    }
    long long posicao = 0;
    // Inserts run on the local transaction, started here if it is not active.
    dm_.JUV_IBTransaction.Inicia_Se_Inativa();
    for (origem.Abre(); !origem.Eof(); origem.Proximo()) {
      ++posicao;
      painel_.Progresso("Gauge7", posicao, maximo);
      // The label adds "n/max)" to the text passed in: with texto_progresso "2/21 - importando
      // dados de Programação (", the third of ten rows reads "... (3/10)".
      painel_.Texto("Label13", texto_progresso + std::to_string(posicao) + "/" + std::to_string(maximo) + ")");
      for (std::size_t i = 0; i < campos.size(); ++i)
        destino.Param(i, campos[i] ? Converte(*campos[i], def.colunas[i]) : Padrao_Ausente(def.tabela, def.colunas[i]));
      destino.Executa();
      painel_.Processa_Mensagens();
    }
    origem.Fecha();
    Grava(contagem + std::to_string(posicao) + " registro(s)");
    ui::Ponto_De_Morte("importacao_tabela");
  } catch (const std::exception& e) {
    // No table of a container is left half imported: the step's text says
    // which table failed and the whole container is taken back.
    std::string texto = erro.empty() ? std::to_string(passo) + "/21 - " + rotulo : erro;
    Grava(texto + e.what());
    // The rethrow ends Carrega_Tabela_IMP at this table, and Importa_Uma's catch takes the
    // container back to its savepoint.
    throw std::runtime_error(texto + e.what());
  }
}

Carga_IMP Importacao_BDTALMIR::Carrega_Tabela_IMP(const std::string& n, Resultado_Remessa& r) {
  Grava(" ");
  Grava("Remessa: " + n);
  Grava(" ");
  Progresso("1/21 - importando dados de Gestores Consolidados");

  struct Controle {
    std::string g, c;
  };
  std::vector<Controle> controle;
  // Every (manager, condition) pair of the remittance's control table is read first. An empty
  // table returns Vazia before anything local has changed.
  dm_.EXP_IBTransaction.Inicia_Se_Inativa();
  {
    fb::Consulta q(dm_.EXP_IBDatabase, dm_.EXP_IBTransaction, "select * from tb_cns");
    for (q.Abre(); !q.Eof(); q.Proximo()) controle.push_back({q["CNS_GESTOR"].Texto(), q["CNS_CONDIC"].Texto()});
    q.Fecha();
  }
  if (controle.empty()) {
    Grava("Erro:2012 - REMESSA VAZIA - NADA A IMPORTAR");
    Grava(" ");
    Mensagem("Erro:2092 - BD: " + n + " vazio. Nada a importar.");
    return Carga_IMP::Vazia;
  }

  dm_.JUV_IBTransaction.Inicia_Se_Inativa();
  // Each pair is settled before any copy. A manager absent locally is to be imported. One present
  // locally is either removed from the local tables, uncommitted, when the user agrees, or
  // otherwise removed from the remittance, so that the copy below does not bring it in.
  for (const Controle& k : controle) {
    const std::string nome = "(" + k.c + ")" + k.g;
    fb::Consulta q(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction,
                   "select * from tb_cns\nWhere  cns_gestor = :vGESTOR\nand    cns_condic = :vCONDIC");
    q.Param("vGESTOR", k.g);
    q.Param("vCONDIC", k.c);
    q.Abre();
    const bool existe = !q.Eof();
    q.Fecha();
    if (!existe) {
      r.importados.push_back(nome);
      continue;
    }
    if (ui::Sink_Atual().Pergunta("Gestor " + nome + " ja importado. Deseja Substituir a base ?")) {
      Progresso("Aguarde... excluindo Gestor " + nome + " da base LOCAL");
      // Not committed here: the old rows go with the new ones' commit, or stay.
      if (!Exclui_Gestor_Consolidado(texto::Trim(k.g), false)) {
        // If the failed removal left the local transaction inactive, earlier containers are gone
        // with it; Transacao_Perdida tells Importa_Uma not to trust the savepoint.
        if (!dm_.JUV_IBTransaction.Ativa())
          throw Transacao_Perdida("Erro ao excluir o Gestor " + nome + " da base LOCAL");
        throw std::runtime_error("Erro ao excluir o Gestor " + nome + " da base LOCAL");
      }
      r.substituidos.push_back(nome);
    } else {
      Progresso("Aguarde... excluindo Gestor " + nome + " da base a ser IMPORTADA");
      if (!Exclui_Gestor_Remessa(k.g))
        throw std::runtime_error("Erro ao excluir o Gestor " + nome + " da base a ser IMPORTADA");
      r.mantidos.push_back(nome);
    }
  }
  // When every manager was kept, nothing is copied: the container ends as Mantida, and Importa_Uma
  // rolls its savepoint back.
  if (r.importados.empty() && r.substituidos.empty()) return Carga_IMP::Mantida;

  dm_.EXP_IBTransaction.Inicia_Se_Inativa();
  Grava("IMPORTANDO TABELA");
  Copia_Tabela(1, "1/21 - importando dados de Gestores Consolidados", "select * from tb_cns", "IMP_CNS_Query_Insert",
               "   Gestores Consolidados            : ", "1/18 - importando dados de Gestores Consolidados (", "");
  struct Passo {
    int numero;
    const char* rotulo;
    const char* sql;
    const char* objeto;
    const char* contagem;
    const char* erro;
  };
  // The steps run in array order, and any failure aborts the whole container. An empty erro makes
  // Copia_Tabela build its message from the step's number and label.
  static const Passo passos[] = {
      {2, "2/21 - importando dados de Programação", "select * from tb_ipu", "IMP_IPU_Query_Insert",
       "   Programacao Fisico-Orçamentaria : ", ""},
      {3, "3/21 - importando dados de Produção", "select * from tb_prd", "IMP_PRD_Query_Insert",
       "   Producao Ambulatorial           : ", "Erro:03/21 - Erro ao importar tabela de Producao Ambulatorial "},
      {4, "4/21 - importando dados de Mantenedoras", "select * from tb_mnt", "IMP_MNT_Query_Insert",
       "   Cadastro de Mantenedoras        : ", "Erro:04/21 - Erro ao importar tabela de Cadastro de Mantenedoras "},
      {6, "6/21 - importando dados de Diferença de Pagamento", "select * from tb_dpg", "IMP_DPG_Query_Insert",
       "   Diferenca de Pagamento          : ", "Erro:06/21 - Erro ao importar tabela de Diferenca de Pagamento "},
      {7, "7/21 - importando dados de APAC", "select * from tb_apa", "IMP_APA_Query_Insert",
       "   Cadastro e Cobranca de APAC     : ", "Erro:07/21 - Erro ao importar tabela de Cadastro e Cobranca de APAC "},
      {8, "8/21 - importando dados de Registros de Crédito", "select * from tb_crd", "IMP_CRD_Query_Insert",
       "   Registro de Credito             : ", "Erro:08/21 - Erro ao importar tabela de Registro de Credito "},
      {9, "9/21 - importando dados de Faixas de APAC", "select * from tb_cfa", "IMP_CFA_Query_Insert",
       "   Cadastro de Faixa de APAC       : ", "Erro:09/21 - Erro ao importar tabela de Cadastro de Faixa de APAC "},
      {10, "10/21 - importando dados de Estabelecimento", "select * from tb_ups", "IMP_UPS_Query_Insert",
       "   Cadastro de Estabelecimentos    : ", "Erro:10/21 - Erro ao importar tabela de Cadastro de Estabelecimentos "},
      {11, "11/21 - importando dados de Produção Individualizada", "select * from tb_bpi", "IMP_BPI_Query_Insert",
       "   Producao Individualizada (BPA-I): ",
       "Erro:11/21 - Erro ao importar tabela de Producao Individualizada (BPA-I) "},
      {12, "12/21 - importando dados do Gestor", "select * from tb_ss", "IMP_SS_Query_Insert",
       "   Cadastro do Gestor              : ", "Erro:12/21 - Erro ao importar tabela de Cadastro do Gestor "},
      {13, "13/21 - importando dados de Serviço", "select * from tb_srv", "IMP_SRV_Query_Insert",
       "   Serv/Class por Estabelecimento  : ", "Erro:13/21 - Erro ao importar tabela de Serv/Class por Estabelecimento "},
      {14, "14/21 - importando dados de CBO",
       "SELECT DISTINCT CBO_GESTOR, CBO_CONDIC, CBO_UID, CBO_CMP, \n"
       "  CBO_CBO, CBO_QT_PR, CBO_QT_HR, CBO_LOCNAC, CHECK_SUM FROM TB_CBO",
       "IMP_EMU_Query_Insert", "   CBO por Estabelecimento         : ", "Erro:14/21 - Erro ao importar tabela de CBO "},
      {15, "15/21 - importando tabela local de valores", "select * from tb_vpa", "IMP_VPA_Query_Insert",
       "   Tabela Local de valores de proc.: ", ""},
  };
  // The progress text is the label plus " (", which Copia_Tabela closes with "n/max)".
  for (const Passo& p : passos)
    Copia_Tabela(p.numero, p.rotulo, p.sql, p.objeto, p.contagem, std::string(p.rotulo) + " (", p.erro);
  // TB_VEPE is copied only when the remittance has it.
  if (dm_.Existe_Tabela_Remessa("TB_VEPE"))
    Copia_Tabela(16, "16/21 - importando dados do VEPE", "select * from tb_vepe", "IMP_VEPE_Query_Insert",
                 "   Cadastro do VEPE              : ", "16/21 - importando dados do VEPE (",
                 "Erro:2093 - Erro ao importar tabela de VEPE ");
  Grava(" ");
  // The tables an older remittance may lack are skipped, never a reason to
  // refuse it.
  static const Passo finais[] = {
      {17, "17/21 - IMPORTANDO DADOS DE TRMOTC", "SELECT * FROM TB_TRMOTC", "IMP_TRMOTC_Query_Insert",
       "   Cadastro TRMOTC  : ", "Erro:2093 - Erro ao importar tabela de TRMOTC"},
      {18, "18/21 - IMPORTANDO DADOS DE RAAS", "SELECT * FROM TB_RAS", "IMP_RAS_Query_Insert", "   Cadastro RAAS  : ",
       "Erro:2093 - Erro ao importar tabela de RAAS"},
      {19, "19/21 - IMPORTANDO DADOS DE UPSPRF", "SELECT * FROM TB_UPSPRF", "IMP_UPSPRF_Query_Insert",
       "   Cadastro UPSPRF  : ", "Erro:2093 - Erro ao importar tabela de UPSPRF"},
      {20, "20/21 - IMPORTANDO DADOS DE EQUIPE", "SELECT * FROM TB_EQUIPE", "IMP_EQUIPE_Query_Insert",
       "   Cadastro EQUIPE  : ", "Erro:2093 - Erro ao importar tabela de EQUIPE"},
      {21, "21/21 - importando dados de Produção - EXTRA", "SELECT * FROM TB_PRDREP", "IMP_PRDREP_Query_Insert",
       "   Producao Ambulatorial  - EXTRA : ",
       "Erro:2093 - Erro ao importar tabela de Producao Ambulatorial  - EXTRA "},
  };
  static const char* const progresso_finais[] = {
      "17/21 - importando dados de TRMOTC (", "18/21 - importando dados de RAAS (",
      "19/21 - importando dados de UPSPRF (", "20/21 - importando dados de EQUIPE (",
      "21/21 - importando dados de Produção - EXTRA("};
  for (std::size_t i = 0; i < std::size(finais); ++i) {
    const Passo& p = finais[i];
    // The table name is whatever follows "SELECT * FROM " (14 characters) in the select, e.g.
    // "TB_TRMOTC", so each step is skipped when the remittance lacks its table.
    const std::string tabela = std::string(p.sql).substr(14);
    if (!dm_.Existe_Tabela_Remessa(tabela)) continue;
    Copia_Tabela(p.numero, p.rotulo, p.sql, p.objeto, p.contagem, progresso_finais[i], p.erro);
  }
  return Carga_IMP::Copiada;
}

// ------------------------------------------------------------ the run

void Importacao_BDTALMIR::Cabecalho() {
  // The load window's boxes win when given; only an empty map makes the header read S_SS.
  std::map<std::string, std::string> c = caixas;
  if (c.empty()) {
    // Opened without the load window: the identity of the month loaded here.
    c["LE_CMP"] = Estado().cmp;
    try {
      if (dm_.Existe_Tabela("S_SS")) {
        dm_.JUV_IBTransaction.Inicia_Se_Inativa();
        fb::Consulta q(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction,
                       "Select SS_IN, SS_GESTAO, SS_CONDIC, SS_NM, SS_SIGL, SS_UFSIGL, SS_UFNOME from S_SS");
        q.Abre();
        if (!q.Eof()) {
          c["LE_EM"] = q["SS_IN"].Texto();
          std::string g = q["SS_GESTAO"].Texto();
          // A code whose digits 3-6 are "9999" is shown with "0000" there: "129999" becomes
          // "120000".
          if (g.size() >= 6 && g.substr(2, 4) == "9999") g = g.substr(0, 2) + "0000";
          c["LE_GESTAO"] = g;
          c["LE_HA"] = q["SS_CONDIC"].Texto();
          c["LE_SS"] = q["SS_NM"].Texto();
          c["LE_SIGLA"] = q["SS_SIGL"].Texto();
          c["LE_UF"] = q["SS_UFSIGL"].Texto();
          c["LE_NOMEUF"] = q["SS_UFNOME"].Texto();
        }
        q.Fecha();
      }
    } catch (const std::exception&) {
      // The header's identity is a courtesy; the import does not depend on it.
    }
  }
  // The title line starts the import report; every line after it goes through Grava.
  Grava_Relatorio("IMPORTACAO DE BASES MUNICIPAIS", kRelatorio_Importacao, true);
  Grava("Competencia: " + c["LE_CMP"]);
  Grava("Gestor     : " + c["LE_EM"] + " " + c["LE_GESTAO"] + " (" + c["LE_HA"] + ") - " + c["LE_SS"]);
  Grava("Sigla      : " + c["LE_SIGLA"]);
  Grava("UF         : " + c["LE_UF"] + " - " + c["LE_NOMEUF"]);
  Grava(" ");
}

Resultado_Remessa Importacao_BDTALMIR::Importa_Uma(const std::string& pasta, const std::string& n) {
  Resultado_Remessa r;
  r.arquivo = n;
  // A folder without a trailing slash gets one: "dir" becomes "dir/", while an empty folder stays
  // empty.
  const std::string f = pasta.empty() || pasta.back() == '/' ? pasta : pasta + "/";
  // The length is 17 characters of base plus ".QXV". A name of any other length fails before
  // anything is opened, with only its motivo set.
  if (n.size() != 21) {
    r.motivo = "nome de remessa inválido (deve ter 21 caracteres)";
    Mensagem("Erro:2089 - Remessa: " + f + n + " inválida.");
    return r;
  }
  // The base is the first 17 characters; the manager is at index 2-7 and the competence at 11-16.
  const std::string b = n.substr(0, 17), g = n.substr(2, 6), c = n.substr(11, 6);
  try {
    if (!Abre_Remessa(f, b, Leitor_Remessa::Importacao)) {
      r.motivo = "não foi possível abrir a remessa (senha, arquivo danificado ou extração)";
      return r;
    }
  } catch (const std::exception& e) {
    // An unreadable container fails alone; the run goes on with the next one.
    Mensagem(e.what());
    r.motivo = e.what();
    return r;
  }
  Status("Importando Arquivo: " + n + " - gestor " + g);
  Grava("Remessa: " + n);

  // The open sits outside the try; a failed open surfaces as the Conectado check's exception.
  dm_.Abre_Banco_Remessa(f, b + ".GDB");
  bool ponto = false;
  try {
    if (!dm_.EXP_IBDatabase.Conectado()) throw std::runtime_error(dm_.Erro_Conexao);
    dm_.JUV_IBTransaction.Inicia_Se_Inativa();
    // The savepoint is set before any check, so every path below can return to it; ponto records
    // that it exists, for the catch.
    dm_.Juv_Local_IBDatabase.Executa(std::string("SAVEPOINT ") + kSavepoint, dm_.JUV_IBTransaction);
    ponto = true;
    // Each check either refuses the container or lets the next one run.
    auto duplicados = [&] {
      Progresso("Aguarde, analisando duplicidade na base");
      Carga_DBF_JUV carga(dm_, painel_);
      const long long d = carga.Analisa_Duplicidade("EXP");
      Progresso(std::string(39, ' '));
      return d;
    };
    // d is assigned only when the competence check passes, and the chain stops at the first
    // refusal, so the duplicate analysis never runs on a container of another competence.
    long long d = 0;
    if (!a_base_e_da_mesma_competencia(c)) {
      Grava("Erro:2010 - Competência do arquivo: " + n + " diferente do Banco de dados");
      Grava(" ");
      // A refusal rolls back the remittance transaction here; the local savepoint is undone below,
      // as for every outcome but Importada.
      dm_.EXP_IBTransaction.Desfaz();
      r.desfecho = Desfecho_Remessa::Recusada;
      r.motivo = "competência " + c + " diferente da base (" + Estado().cmp + ")";
    } else if ((d = duplicados()) != 0) {
      Grava("Erro:2008 - A remessa " + n + " contem " + std::to_string(d) + " registros DUPLICADOS");
      Grava(" ");
      dm_.EXP_IBTransaction.Desfaz();
      r.desfecho = Desfecho_Remessa::Recusada;
      r.motivo = std::to_string(d) + " registros duplicados";
    } else if (!Controle_Versoes_OK()) {
      Grava("Erro:2007 - A remessa " + n + " contem Gestor que processou JUV com versões incorretas");
      Grava(" ");
      dm_.EXP_IBTransaction.Desfaz();
      r.desfecho = Desfecho_Remessa::Recusada;
      r.motivo = "gestor que processou o JUV com versões incorretas";
    } else {
      // The flag is cleared before Verifica_Chaves, so only this container's result is read.
      Falha_Integridade() = false;
      Esmaece_Janela(kChave_Janela, 100);
      Verifica_Chaves(4);
      Revela_Janela(kChave_Janela, 100);
      if (Falha_Integridade()) {
        r.desfecho = Desfecho_Remessa::Recusada;
        // chaves marks a refusal that the key window has already reported; Importa accepts such a
        // refusal when it picks its closing message.
        r.chaves = true;
        r.motivo = "chaves de segurança inválidas";
      } else {
        switch (Carrega_Tabela_IMP(n, r)) {
          case Carga_IMP::Copiada: r.desfecho = Desfecho_Remessa::Importada; break;
          case Carga_IMP::Vazia:
            r.desfecho = Desfecho_Remessa::Recusada;
            r.motivo = "remessa vazia, nada a importar";
            break;
          case Carga_IMP::Mantida: r.desfecho = Desfecho_Remessa::Mantida; break;
        }
      }
    }
    // Only an imported container keeps its rows, still uncommitted in the run's transaction;
    // refused and kept containers return to the savepoint.
    if (r.desfecho == Desfecho_Remessa::Importada) {
      dm_.Juv_Local_IBDatabase.Executa(std::string("RELEASE SAVEPOINT ") + kSavepoint + " ONLY", dm_.JUV_IBTransaction);
    } else {
      dm_.Juv_Local_IBDatabase.Executa(std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint, dm_.JUV_IBTransaction);
    }
    ui::Processa_Mensagens();
    dm_.EXP_IBTransaction.Desfaz();
    dm_.Fecha_Banco_Remessa();
    // The extracted database is deleted only after an import or a keep. A refused container's .GDB
    // stays in the folder, and a delete error is ignored.
    if (r.desfecho == Desfecho_Remessa::Importada || r.desfecho == Desfecho_Remessa::Mantida) {
      std::error_code ec;
      std::filesystem::remove(f + b + ".GDB", ec);
    }
  } catch (const std::exception& e) {
    dm_.EXP_IBTransaction.Desfaz();
    dm_.EXP_IBDatabase.Fecha_Silencioso();
    // The local transaction counts as lost when the error says so or when it is no longer active;
    // otherwise a rollback to the savepoint is tried, and if even that fails the transaction
    // counts as lost.
    bool perdida = dynamic_cast<const Transacao_Perdida*>(&e) != nullptr || !dm_.JUV_IBTransaction.Ativa();
    if (!perdida && ponto) {
      try {
        dm_.Juv_Local_IBDatabase.Executa(std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint, dm_.JUV_IBTransaction);
      } catch (const std::exception&) {
        perdida = true;
      }
    }
    // A lost transaction is rolled back whole, and perdida_ tells Importa to mark every earlier
    // imported container as failed.
    if (perdida) {
      dm_.JUV_IBTransaction.Desfaz();
      perdida_ = true;
    }
    Mensagem("Erro:2090 - Problemas para importar Banco de Dados " + n);
    Grava("Erro:2011 - Problemas para importar Banco de Dados " + n);
    Grava(" ");
    // The result is rebuilt, so manager lists gathered before the error never reach the summary.
    r = Resultado_Remessa{};
    r.arquivo = n;
    r.desfecho = Desfecho_Remessa::Falhou;
    r.motivo = e.what();
  }
  return r;
}

std::vector<Resultado_Remessa> Importacao_BDTALMIR::Importa(const std::string& pasta,
                                                            const std::vector<std::string>& arquivos) {
  importou = false;
  tudo_certo = false;
  mensagem_final.clear();
  resumo.clear();
  std::vector<Resultado_Remessa> rs;
  // An empty selection returns before the report is started or the structure touched.
  if (arquivos.empty()) return rs;
  Cabecalho();

  // The consolidated tables are created and brought to the current layout
  // before the run's transaction holds any copied row: both commit.
  std::string estrutura;
  try {
    dm_.JUV_IBTransaction.Inicia_Se_Inativa();
    // This structure work runs before any container. On error it is rolled back, and every file is
    // then reported as failed without being opened.
    dm_.Cria_tabelas_banco("CONS");
    if (!Ajusta_estrutura_cns()) estrutura = "Erro:2042 - Problemas na rotina: Ajusta_estrutura_cns ";
  } catch (const std::exception& e) {
    dm_.JUV_IBTransaction.Desfaz();
    estrutura = e.what();
    Mensagem("Erro:2090 - Problemas para importar Banco de Dados: " + estrutura);
  }

  for (const std::string& n : arquivos) {
    if (!estrutura.empty()) {
      Resultado_Remessa r;
      r.arquivo = n;
      r.motivo = "estrutura das tabelas consolidadas: " + estrutura;
      Grava("Erro:2011 - Problemas para importar Banco de Dados " + n);
      rs.push_back(r);
      continue;
    }
    // The flag is reset per container, so it reports only a loss caused by this one.
    perdida_ = false;
    rs.push_back(Importa_Uma(pasta, n));
    if (perdida_) {
      // The run's transaction went with this container: so did the copies before it.
      for (auto& r : rs) {
        // Only containers that had been imported change; kept, refused and failed ones keep their
        // outcome.
        if (r.desfecho != Desfecho_Remessa::Importada) continue;
        r.desfecho = Desfecho_Remessa::Falhou;
        r.motivo = "desfeita junto com a falha da remessa " + n;
        r.importados.clear();
        r.substituidos.clear();
      }
    }
  }

  const bool algo = std::any_of(rs.begin(), rs.end(), [](const auto& r) { return r.desfecho == Desfecho_Remessa::Importada; });
  if (algo) {
    Status("Gerando chave de segurança");
    Esmaece_Janela(kChave_Janela, 100);
    // The new keys and the copied rows are committed together.
    const std::string ultimo = arquivos.back().size() >= 8 ? arquivos.back().substr(2, 6) : "";
    const bool ok = ultimo == "350000" ? Recalcula_Chaves_Tabela("TB_CNS") : Calcula_Chaves(1);
    Revela_Janela(kChave_Janela, 100);
    // A failed re-keying turns every imported container into a failure, since their rows commit
    // only together with the keys.
    if (ok) {
      importou = true;
    } else {
      for (auto& r : rs) {
        if (r.desfecho != Desfecho_Remessa::Importada) continue;
        r.desfecho = Desfecho_Remessa::Falhou;
        r.motivo = "chaves de segurança não geradas: importação desfeita";
        r.importados.clear();
        r.substituidos.clear();
      }
    }
  } else {
    // With nothing imported, the run's transaction is rolled back, with whatever the run had left
    // uncommitted.
    dm_.JUV_IBTransaction.Desfaz();
  }
  Status("");
  ui::Processa_Mensagens();

  bool janela_ok = true;
  // tudo_certo needs every container imported or kept. janela_ok also accepts key refusals, so a
  // run whose only failures were shown by the key window still closes with "Importação concluida".
  tudo_certo = true;
  for (const auto& r : rs) {
    const bool certo = r.desfecho == Desfecho_Remessa::Importada || r.desfecho == Desfecho_Remessa::Mantida;
    tudo_certo = tudo_certo && certo;
    // A container stopped by its key verification was reported by that window.
    janela_ok = janela_ok && (certo || (r.desfecho == Desfecho_Remessa::Recusada && r.chaves));
  }
  Escreve_Resumo(rs);
  mensagem_final = janela_ok ? "Importação concluida"
                             : "Erro:2091 - Problemas para importar algumas Remessas. Verifique LOG (arquivo "
                               "REL_TALMIR_IMP.TXT)";
  Mensagem(mensagem_final);
  return rs;
}

// Replaced managers count only for imported containers, and kept managers for imported and kept
// ones; refused and failed containers carry their reason after the name.
void Importacao_BDTALMIR::Escreve_Resumo(const std::vector<Resultado_Remessa>& rs) {
  std::vector<std::string> importadas, mantidas, recusadas, falhas, substituidos, mantidos;
  for (const auto& r : rs) {
    switch (r.desfecho) {
      case Desfecho_Remessa::Importada: importadas.push_back(r.arquivo); break;
      case Desfecho_Remessa::Mantida: mantidas.push_back(r.arquivo); break;
      case Desfecho_Remessa::Recusada: recusadas.push_back(r.arquivo + " - " + r.motivo); break;
      case Desfecho_Remessa::Falhou: falhas.push_back(r.arquivo + " - " + r.motivo); break;
    }
    if (r.desfecho == Desfecho_Remessa::Importada)
      substituidos.insert(substituidos.end(), r.substituidos.begin(), r.substituidos.end());
    if (r.desfecho == Desfecho_Remessa::Importada || r.desfecho == Desfecho_Remessa::Mantida)
      mantidos.insert(mantidos.end(), r.mantidos.begin(), r.mantidos.end());
  }
  resumo.push_back("RESUMO DA IMPORTACAO");
  resumo.push_back("Remessas importadas : " + std::to_string(importadas.size()));
  for (const auto& s : importadas) resumo.push_back("   " + s);
  resumo.push_back("Gestores substituidos: " + std::to_string(substituidos.size()) +
                   (substituidos.empty() ? "" : " - " + Junta(substituidos, ",")));
  resumo.push_back("Gestores mantidos    : " + std::to_string(mantidos.size()) +
                   (mantidos.empty() ? "" : " - " + Junta(mantidos, ",")));
  // The section for containers with nothing to import appears only when there is one.
  if (!mantidas.empty()) {
    resumo.push_back("Remessas sem gestor a importar: " + std::to_string(mantidas.size()));
    for (const auto& s : mantidas) resumo.push_back("   " + s);
  }
  resumo.push_back("Remessas recusadas  : " + std::to_string(recusadas.size()));
  for (const auto& s : recusadas) resumo.push_back("   " + s);
  resumo.push_back("Remessas com falha  : " + std::to_string(falhas.size()));
  for (const auto& s : falhas) resumo.push_back("   " + s);
  Grava(" ");
  // The summary goes to the end of the report after a blank line, and stays in resumo for the
  // window.
  for (const auto& l : resumo) Grava(l);
}

}  // namespace talmir
