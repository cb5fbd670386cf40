/*
 * Lists the loaded and the already consolidated managers for the window, and consolidates a
 * verified loaded base into the CNS tables. BitBtn3Click checks the verification, identifies the
 * manager (Identifica_Gestor fills gestor and condicao, which Copia then binds), checks the keys
 * and adjusts the structure. After a confirmed removal of an earlier consolidation, it runs the
 * fixed step table and re-keys. The removal, every step and the re-keying share JUV_IBTransaction,
 * so any failure rolls them all back together.
 */
#include "consolidacao.h"

#include <algorithm>
#include <map>
#include <optional>

#include "carga_juv.h"
#include "catalogo.h"
#include "chaves.h"
#include "data_module.h"
#include "estado.h"
#include "estrutura.h"
#include "exclusao.h"
#include "integridade.h"
#include "recalculo.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"
#include "vepe.h"

namespace talmir {
namespace {

// Window name passed to Esmaece_Janela and Revela_Janela around the key check and the key
// calculation.
const char* const kJanelaCarga = "DBF_JUV";
// Gauge maximum: equal to the highest posicao in the step table, so the last step fills the gauge.
constexpr int kPassos = 22;

// Two frente entries that stamp manager and condition; ("IPU_GESTOR","IPU_CONDIC") gives
// "IPU_GESTOR=Gestor" and "IPU_CONDIC=Condic", and Copia later matches Gestor and Condic
// upper-cased against GESTOR and CONDIC.
std::vector<std::string> Gestor_Condic(const char* g, const char* c) {
  return {std::string(g) + "=Gestor", std::string(c) + "=Condic"};
}

}  // namespace

// Built once on first call and returned by reference; Copia runs the steps in this vector's order.
// No step has posicao 4, so the gauge jumps from 3 to 5.
const std::vector<Passo_Consolidacao>& Passos_Consolidacao() {
  static const std::vector<Passo_Consolidacao> passos = {
      {1, "Consolidando Programação (FPO)", "CNS_IPU", "s_ipu", Gestor_Condic("IPU_GESTOR", "IPU_CONDIC"),
       "ipu_cmp=:Param2", "", "Erro:2108 - Problemas na Consolidação da Programação (FPO)", false},
      {2, "Consolidando Produção Ambulatorial", "CNS_PRD", "s_prd", Gestor_Condic("PRD_GESTOR", "PRD_CONDIC"), "",
       "PRD_UID", "Erro:2109 - Problemas na Consolidação da Produção Ambulatorial", false},
      {3, "Consolidando Mantenedoras", "CNS_MNT", "S_MNT", {"MNT_CMP=CMP", "MNT_GESTOR=Gestor", "MNT_CONDIC=Condic"},
       "", "", "Erro:2110 - Problemas na Consolidação de Mantenedoras", false},
      {5, "Consolidando Registros de Diferença de Pagamento", "CNS_DPG", "s_dpg",
       Gestor_Condic("DPG_GESTOR", "DPG_CONDIC"), "", "",
       "Erro:2112 - Problemas na Consolidação do RDP - Registros de Diferença de Pagamento", false},
      {6, "Consolidando Registros de APAC", "CNS_APA", "s_apa", Gestor_Condic("APA_GESTOR", "APA_CONDIC"), "",
       "APA_UID", "Erro:2113 - Problemas na Consolidação de Registros de APAC", false},
      {7, "Consolidando Registros de Crédito aos Prestadores", "CNS_CRD", "s_crd",
       Gestor_Condic("CRD_GESTOR", "CRD_CONDIC"), "", "",
       "Erro:2114 - Problemas na Consolidação de Crédito aos Prestadores", false},
      {8, "Consolidando Faixa numérica de APAC", "CNS_CFA", "s_cfa",
       {"CFA_CMP=cmp", "CFA_GESTOR=Gestor", "CFA_CONDIC=Condic"}, "", "",
       "Erro:2115 - Problemas na Consolidação de Faixa numérica de APAC", false},
      {9, "Consolidando Estabelecimentos", "CNS_UPS", "S_UPS", {"UPS_CMP=cmp", "UPS_GESTOR=Gestor", "UPS_CONDIC=Condic"},
       "", "", "Erro:2116 - Problemas na Consolidação de Estabelecimentos", false},
      {10, "Consolidando Registros de Produção Individualizada", "CNS_BPI", "s_bpi",
       Gestor_Condic("BPI_GESTOR", "BPI_CONDIC"), "", "BPI_UID",
       "Erro:2117 - Problemas na Consolidação de Registros de Produção Individualizada", false},
      // The managers' own codes and conditions: only the competence is stamped.
      {11, "Consolidando Informações do Gestor", "CNS_SS", "s_ss", {"SS_CMP=comp"}, "", "",
       "Erro:2118 - Problemas na Consolidação de Informações do Gestor", false},
      {12, "Consolidando Registros de Serviço por Estabelecimento", "CNS_SRV", "s_srv",
       Gestor_Condic("SRV_GESTOR", "SRV_CONDIC"), "", "",
       "Erro:2119 - Problemas na Consolidação de Serviço por Estabelecimento", false},
      {13, "Consolidando Profissionais por Estabelecimento", "CNS_EMU", "s_emu",
       Gestor_Condic("EMU_GESTOR", "EMU_CONDIC"), "", "",
       "Erro:2120 - Problemas na Consolidação de Profissionais por Estabelecimento", false},
      {14, "Consolidando Tabela Local de Valores de Procedimentos", "CNS_VPA", "s_vpa",
       Gestor_Condic("VPA_GESTOR", "VPA_CONDIC"), "VPA_CMP=:compet", "",
       "Erro:2121 - Problemas na Consolidação da Tabela Local de Valores de Procedimentos", false},
      {15, "Consolidando Habilitação por Estabelecimentos", "CNS_UPSHA", "S_UPSHA",
       {"UPSHA_CMP=cmp", "UPSHA_GESTOR=Gestor", "UPSHA_CONDIC=Condic"}, "", "",
       "Erro:2122 - Problemas na Consolidação na Habilitação por Estabelecimentos", false},
      // One control row per S_SS row; its key is a placeholder the re-keying replaces.
      {16, "Registrando Gestor", "TB_CNS", "s_ss",
       {"CNS_CMP=cmp", "CNS_GESTOR=Gestor", "CNS_CONDIC=Condic", "CNS_DEPARA=@SS_DPCNES", "CNS_BDJUV=BDJUV",
        "CNS_JUV=JUV", "CNS_BDTALMIR=BDTALMIR", "CNS_MINTALMIR=MINTALMIR", "CNS_TALMIR=TALMIR", "CNS_CHAVE=CHAVE"},
       "", "", "Erro:2123 - Problemas na Consolidação de Gestor", false},
      {17, "Consolidando VEPE", "CNS_VEPE", "s_vepe", {"GESTOR=GESTOR", "CONDIC=CONDIC", "DT_MVM=DT_MVM"}, "", "",
       "Erro:2124 - Problemas na Consolidação do VEPE", true},
      {18, "Consolidando TRMOTC", "CNS_TRMOTC", "S_TRMOTC", {"GESTOR=GESTOR"}, "", "",
       "Erro:2124 - Problemas na Consolidação do CNS_TRMOTC", true},
      {19, "Consolidando CNS_RAS", "CNS_RAS", "S_RAS", {"RA_GESTOR=GESTOR"}, "", "",
       "Erro:2124 - Problemas na Consolidação do CNS_RAS", true},
      {20, "Consolidando CNS_EQUIPE", "CNS_EQUIPE", "S_EQUIPE", {"EQP_GESTOR=GESTOR"}, "", "",
       "Erro:2124 - Problemas na Consolidação do CNS_EQUIPE", true},
      {21, "Consolidando CNS_UPSPRF", "CNS_UPSPRF", "S_UPSPRF", {"PRF_GESTOR=GESTOR"}, "", "",
       "Erro:2124 - Problemas na Consolidação do CNS_UPSPRF", true},
      {22, "Consolidando Produção Ambulatorial", "CNS_PRDREP", "S_PRDREP", Gestor_Condic("PRD_GESTOR", "PRD_CONDIC"),
       "", "", "Erro:2109 - Problemas na Consolidação da Produção Ambulatorial", false},
  };
  return passos;
}

namespace {

// The step's statement; sem_ups gives the variant for the rows of a
// per-establishment step whose establishment code is missing.
std::string Monta_Sql(const Passo_Consolidacao& p, bool sem_ups) {
  // The catalogue's destination columns decide the insert list and its order; any column not named
  // in frente must exist under the same name in the source table.
  const catalogo::Tabela& destino = catalogo::Local(p.destino);
  std::map<std::string, std::string> frente;
  // Splits each entry at its first '='. An entry with no '=' maps to itself, because npos + 1
  // wraps to 0.
  for (const auto& f : p.frente) {
    const auto igual = f.find('=');
    frente[f.substr(0, igual)] = f.substr(igual + 1);
  }
  std::string colunas, valores;
  // Lookup uses the upper-cased column name, so a frente key only matches when it is written in
  // upper case, as all the table's keys are.
  for (const auto& c : destino.colunas) {
    const std::string nome = texto::Maiusculas_Ascii(c.nome);
    colunas += (colunas.empty() ? "" : ", ") + c.nome;
    std::string valor = c.nome;
    auto it = frente.find(nome);
    // For "CNS_DEPARA=@SS_DPCNES" the value is the bare source column SS_DPCNES. For "SS_CMP=comp"
    // it is "cast(:comp as <column type>)".
    if (it != frente.end()) {
      // A parameter takes the destination column's type: the engine cannot
      // tell it from a select list.
      valor = it->second[0] == '@' ? it->second.substr(1) : "cast(:" + it->second + " as " + c.tipo + ")";
    }
    valores += (valores.empty() ? "" : ",\n       ") + valor;
  }
  // Example for step 3: "Insert into CNS_MNT (cols)\nselect cols with MNT_CMP, MNT_GESTOR and
  // MNT_CONDIC cast from :CMP, :Gestor, :Condic\nfrom S_MNT".
  std::string sql = std::string("Insert into ") + p.destino + " (" + colunas + ")\nselect " + valores + "\nfrom " +
                    p.origem;
  // Parameters in a filter, such as :Param2 or :compet, are bound by Copia's liga like those of
  // the column list.
  if (*p.filtro) sql += std::string("\nwhere ") + p.filtro;
  // No step in the table sets both filtro and por_ups, so at most one where clause is appended.
  if (*p.por_ups) sql += std::string("\nWhere ") + p.por_ups + (sem_ups ? " is null" : " = :CNES");
  return sql;
}

}  // namespace

// Always the variant with "= :CNES" for per-establishment steps.
std::string Sql_Passo(const Passo_Consolidacao& p) { return Monta_Sql(p, false); }

Consolidacao::Consolidacao(TTALMIR_Data_Module& dm, ui::Painel& painel, Carga_DBF_JUV& carga,
                           ui::Painel* painel_carga)
    : dm_(dm), painel_(painel), carga_(carga), painel_carga_(painel_carga) {}

// Static: it reads through the global TALMIR_Data_Module, not a window's dm_, and starts its
// transaction if it is inactive.
bool Consolidacao::Gestor_Consolidado(const std::string& g) {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  dm.JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction,
                 "SELECT CNS_CONDIC,CNS_GESTOR from TB_CNS\nWhere  CNS_GESTOR=:parametro1");
  q.Param("parametro1", g);
  q.Abre();
  // True only when a row came back and its trimmed CNS_GESTOR equals the trimmed code; Eof means
  // the manager has no control row.
  const bool sim = !q.Eof() && texto::Trim(q["CNS_GESTOR"].Texto()) == texto::Trim(g);
  q.Fecha();
  return sim;
}

std::string Consolidacao::Chave_VEPE() {
  // Started here, so that the reading leaves the caller's unit of work open.
  dm_.JUV_IBTransaction.Inicia_Se_Inativa();
  // Gives " " when no number exists, which is the same placeholder Copia uses for empty S_CTR
  // values.
  const std::optional<long long> n = Numero_Atestado_VEPE(dm_);
  return n ? std::to_string(*n) : " ";
}

// Disables its own timer first, so one enabling refreshes the lists once.
void Consolidacao::Timer1Timer() {
  painel_.Habilita("Timer1", false);
  // Items are sorted as whole strings after reading, so the order follows the leading "(condition)
  // " text, not only SS_GESTAO. Only S_SS names are trimmed.
  auto le = [&](const std::string& tabela, bool apara, std::vector<std::string>& lista) {
    fb::Consulta q(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction,
                   "Select SS_GESTAO,SS_CONDIC,SS_NM,SS_UFNOME,SS_UFSIGL,SS_SIGL\nFrom   " + tabela +
                       "\norder  by SS_GESTAO");
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      std::string nome = q["SS_NM"].Texto();
      lista.push_back("(" + q["SS_CONDIC"].Texto() + ") " + q["SS_GESTAO"].Texto() + " - " +
                      (apara ? texto::Trim(nome) : nome));
    }
    q.Fecha();
    std::sort(lista.begin(), lista.end());
  };
  CheckListBox1.clear();
  consolidar = false;
  dm_.JUV_IBTransaction.Inicia_Se_Inativa();
  // The loaded list and the consolidate button depend on the load window's verified-without-errors
  // check.
  if (carga_.Base_Verificada_Sem_Erro()) {
    le("S_SS", true, CheckListBox1);
    consolidar = true;
  }
  painel_.Habilita("BitBtn3", consolidar);
  CheckListBox2.clear();
  // The consolidated list is read only when both tables exist and at least one manager is
  // consolidated; otherwise it stays cleared.
  if (dm_.Existe_Tabela("CNS_SS") && dm_.Existe_Tabela("TB_CNS") && Existem_Gestores_Consolidados())
    le("CNS_SS", false, CheckListBox2);
  dm_.JUV_IBQuery2.Fecha();
  painel_.Texto("Label9", "");
  painel_.Progresso("Gauge6", 0, kPassos);
}

// One timestamp goes to this window's box and, when the load window's panel was given, to its
// matching box.
void Consolidacao::Horario(const char* caixa, const char* caixa_carga) {
  const std::string agora = Momento_Caixa();
  painel_.Texto(caixa, agora);
  if (painel_carga_) painel_carga_->Texto(caixa_carga, agora);
}

// The manager is the loaded base's own (its first S_SS row, the one the load
// wrote); the load window's boxes must name the same one.
bool Consolidacao::Identifica_Gestor() {
  dm_.JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction, "select first 1 SS_GESTAO, SS_CONDIC from S_SS");
  q.Abre();
  const bool vazia = q.Eof();
  gestor = vazia ? "" : texto::Trim(q["SS_GESTAO"].Texto());
  condicao = vazia ? "" : texto::Trim(q["SS_CONDIC"].Texto());
  q.Fecha();
  // An S_SS row whose trimmed code is empty is refused like an empty table. gestor and condicao
  // are then left empty.
  if (vazia || gestor.empty()) {
    Mensagem("Erro:2126 - A base carregada não tem gestor (tabela S_SS vazia). Consolidação cancelada.");
    return false;
  }
  // Boxes LE_GESTAO and LE_HA hold the folder's manager and condition; both are trimmed before
  // comparing.
  const std::string g = texto::Trim(carga_.caixas["LE_GESTAO"]), c = texto::Trim(carga_.caixas["LE_HA"]);
  if (g != gestor || c != condicao) {
    Mensagem("Erro:2126 - A base carregada é do gestor (" + condicao + ")" + gestor +
             ", mas a pasta indicada na janela de carga é do gestor (" + c + ")" + g +
             ". Consolidação cancelada: carregue e verifique a pasta desse gestor.");
    return false;
  }
  return true;
}

bool Consolidacao::Copia(const std::string& cmp) {
  // " " stays when S_CTR has no row, so the BDTALMIR and MINTALMIR stamps are never empty.
  std::string ctr_tab = " ", ctr_exe = " ";
  {
    fb::Consulta q(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction, "Select CTR_TAB, CTR_EXE from S_CTR");
    q.Abre();
    if (!q.Eof()) {
      ctr_tab = q["CTR_TAB"].Texto();
      ctr_exe = q["CTR_EXE"].Texto();
    }
    q.Fecha();
  }
  // Keys are the upper-cased parameter names. Competence has five aliases because steps name it
  // CMP, comp, DT_MVM, Param2 or compet.
  const std::map<std::string, std::string> valores = {
      {"GESTOR", gestor},
      {"CONDIC", condicao},
      {"CMP", cmp},
      {"COMP", cmp},
      {"DT_MVM", cmp},
      {"PARAM2", cmp},
      {"COMPET", cmp},
      {"BDJUV", texto::Trim(carga_.caixas["LE_BDJUV"])},
      {"JUV", texto::Trim(carga_.caixas["LE_JUV"])},
      {"BDTALMIR", ctr_tab},
      {"MINTALMIR", ctr_exe},
      {"TALMIR", Estado().versao},
      {"CHAVE", Chave_VEPE()},
  };
  // Binds only the statement's parameters found in valores; CNES is not among them and is bound
  // separately for each establishment.
  auto liga = [&](fb::Consulta& q) {
    for (const auto& n : q.Nomes_Parametros()) {
      auto it = valores.find(texto::Maiusculas_Ascii(n));
      if (it != valores.end()) q.Param(n, it->second);
    }
  };

  for (const auto& p : Passos_Consolidacao()) {
    try {
      painel_.Progresso("Gauge6", p.posicao, kPassos);
      Libera_Memoria();
      dm_.JUV_IBTransaction.Inicia_Se_Inativa();
      painel_.Texto("Label9", p.rotulo);
      painel_.Processa_Mensagens();
      // Prepared once per step; for a per-establishment step the same statement is re-bound and
      // executed for each code.
      fb::Consulta q(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction, Monta_Sql(p, false));
      if (!*p.por_ups) {
        liga(q);
        q.Executa();
      } else {
        // Distinct codes in order, a null code becoming nullopt so it takes the "is null" variant
        // below.
        std::vector<std::optional<std::string>> codigos;
        {
          fb::Consulta u(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction,
                         std::string("Select distinct ") + p.por_ups + " from " + p.origem + "\nOrder By " +
                             p.por_ups);
          for (u.Abre(); !u.Eof(); u.Proximo())
            codigos.push_back(u[std::size_t{0}].Nulo() ? std::nullopt
                                                       : std::optional<std::string>(u[std::size_t{0}].Texto()));
          u.Fecha();
        }
        for (const auto& codigo : codigos) {
          painel_.Texto("Label9", p.rotulo);
          Libera_Memoria();
          if (codigo) {
            liga(q);
            q.Param("CNES", *codigo);
            q.Executa();
          } else {
            // "= :CNES" never matches a missing code: those rows go by themselves.
            fb::Consulta n(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction, Monta_Sql(p, true));
            liga(n);
            n.Executa();
          }
        }
      }
      ui::Ponto_De_Morte(("consolidacao_passo_" + std::to_string(p.posicao)).c_str());
    } catch (const std::exception& e) {
      painel_.Texto("Label9", "");
      dm_.JUV_IBTransaction.Desfaz();
      Horario("MaskEdit4", "MaskEdit2");
      // With com_motivo the engine text follows the message directly; otherwise a space separates
      // them. For step 17 this gives "...do VEPE" + e.what().
      Mensagem(std::string(p.erro) + (p.com_motivo ? std::string(e.what()) : std::string(" ") + e.what()));
      return false;
    }
  }
  return true;
}

Resultado_Consolidacao Consolidacao::BitBtn3Click() {
  try {
    // A failure creating the CONS tables rolls back and reports Falhou before any check runs.
    dm_.Cria_tabelas_banco("CONS");
  } catch (const std::exception& e) {
    dm_.JUV_IBTransaction.Desfaz();
    Mensagem(std::string("Erro:2125 - Problemas na Consolidação ") + e.what());
    return Resultado_Consolidacao::Falhou;
  }
  if (!carga_.Base_Verificada_Sem_Erro()) {
    Mensagem("Remessa Com Erro. Verifique Relatorio.");
    // An unverified base ends the program instead of returning Recusada.
    throw ui::Fim_Programa(1, "base com erro na consolidação");
  }
  if (!Identifica_Gestor()) return Resultado_Consolidacao::Recusada;
  const std::string g = gestor, c = condicao;
  // Manager code "350000" is treated as the state base: it skips the key check and, after the
  // copy, recalculates only TB_CNS keys.
  const bool estadual = g == "350000";

  Horario("MaskEdit3", "MaskEdit1");
  painel_.Texto("MaskEdit4", "");
  painel_.Habilita("Label1", true);
  painel_.Processa_Mensagens();

  // The state base skips the check; a flag an earlier check left must not
  // decide for it.
  bool intacta = true;
  if (!estadual) {
    Esmaece_Janela(kJanelaCarga, 100);
    intacta = Verifica_Chaves(2);
    Revela_Janela(kJanelaCarga, 100);
  }
  Libera_Memoria();
  // Corrupt movement keys end the program before the structure or any table is touched.
  if (!intacta) throw ui::Fim_Programa(1, "chaves das tabelas de movimento corrompidas");

  // The structure first: it commits, so it must come before the unit of work.
  if (!Ajusta_estrutura_cns()) return Resultado_Consolidacao::Falhou;

  // From here on one transaction: the removal of an earlier consolidation,
  // every copy and the new keys are committed together by the re-keying, so
  // a failure or a crash leaves the earlier consolidation as it was.
  if (Gestor_Consolidado(g)) {
    // Answering No returns before anything is removed.
    if (!ui::Sink_Atual().Pergunta("Gestor (" + c + ")" + g +
                                   " ja consolidado. Deseja Substituir a base consolidada?"))
      return Resultado_Consolidacao::Recusada;
    painel_.Texto("Label9", "Aguarde... excluindo Gestor da base consolidada");
    painel_.Processa_Mensagens();
    if (!Exclui_Gestor_Consolidado(g, false)) return Resultado_Consolidacao::Falhou;
    ui::Ponto_De_Morte("consolidacao_exclusao");
  }

  // Every step is stamped with the current state's competence.
  if (!Copia(Estado().cmp)) return Resultado_Consolidacao::Falhou;

  bool chaves = false;
  // An exception while computing keys counts as a failed re-keying and goes to the same rollback.
  try {
    dm_.JUV_IBTransaction.Inicia_Se_Inativa();
    if (!estadual) {
      Esmaece_Janela(kJanelaCarga, 100);
      chaves = Calcula_Chaves(1);
      Revela_Janela(kJanelaCarga, 100);
    } else {
      chaves = Recalcula_Chaves_Tabela("TB_CNS");
    }
  } catch (const std::exception&) {
    chaves = false;
  }
  // Rolls back the copies and the removal, so the earlier consolidation survives.
  if (!chaves) {
    painel_.Texto("Label9", "");
    dm_.JUV_IBTransaction.Desfaz();
    Horario("MaskEdit4", "MaskEdit2");
    Mensagem("Erro:2125 - Problemas na Consolidação");
    return Resultado_Consolidacao::Falhou;
  }
  Horario("MaskEdit4", "MaskEdit2");
  // Refreshes both lists so the newly consolidated manager is shown.
  Timer1Timer();
  Mensagem("Consolidação concluída");
  return Resultado_Consolidacao::Concluida;
}

}  // namespace talmir
