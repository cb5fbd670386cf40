/*
 * Builds a remittance database for the managers marked in the window and packs it into a
 * container. DirectoryListBox1Click reads the processed folder's DBF files into the boxes (the
 * caixas map) and raises warnings. FormShow and Preenche_Lista build the manager list from CNS_SS,
 * and Marca_Gestor decides which items may be marked. BitBtn1Click validates the selection and the
 * letter, runs the integrity check, and copies the template into a .GDB named from the boxes.
 * Carrega_Tabela_EXP then copies each kPassos step's rows, filtered by the marked managers, before
 * the database is committed, closed, packed and deleted. Progress and times are mirrored to the
 * optional load window.
 */
#include "exportacao.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "catalogo.h"
#include "container.h"
#include "data_module.h"
#include "estado.h"
#include "integridade.h"
#include "ledbf32.h"
#include "recalculo.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace talmir {
namespace {

// Colours given to painel_.Cor: a warning paints its box and Panel1 in kVermelho, and choosing a
// folder restores kNormal on the two boxes and kTextoNormal on Panel1.
constexpr unsigned kVermelho = 0xFF0000;
constexpr unsigned kNormal = 0xFFFFFF;
constexpr unsigned kTextoNormal = 0x000000;
// Shown in the load window's title label when an export starts.
const char* const kTitulo = "Gerando Remessa para o QZ/Korvane";

// The load window's controls that mirror the export's progress and times.
const char* const kCarga_Rotulo = "Label10";
const char* const kCarga_Gauge = "Arquivo_Gauge";
const char* const kCarga_Inicio = "MaskEdit1";
const char* const kCarga_Fim = "MaskEdit2";
const char* const kCarga_Titulo = "Label11";

// One copy step: consolidated source, remittance destination, the column
// holding the manager, the insert statement of the data module and the texts
// each window shows.
struct Passo {
  const char* rotulo;          // step label (export window; error text)
  const char* rotulo_carga;    // the same in the load window
  const char* progresso;       // prefix of the per-row text; null: rotulo + " ("
  // When null, falls back to progresso and then to rotulo_carga + " (".
  const char* progresso_carga;
  // Rows are read from origem with a filter on coluna_gestor and written to destino through the
  // insertion named insercao, which gives both the catalog's column list and the data module's
  // query.
  const char* origem;
  const char* destino;
  const char* coluna_gestor;
  const char* insercao;
};

// Steps run in array order. TB_CNS is the only step whose failure lets the export go on, and
// TB_PRDREP the only one handled as extra.
const Passo kPassos[] = {
    {"1/22 - Exportando dados de Programação", "1/21 - Exportando dados de Programação", nullptr, nullptr, "CNS_IPU",
     "TB_IPU", "IPU_GESTOR", "EXP_IPU_Query_Insert"},
    {"2/22 - Exportando dados de Produção", nullptr, nullptr, nullptr, "CNS_PRD", "TB_PRD", "PRD_GESTOR",
     "EXP_PRD_Query_Insert"},
    {"3/22 - Exportando dados de Gestores Consolidados", nullptr, nullptr, nullptr, "TB_CNS", "TB_CNS", "CNS_GESTOR",
     "EXP_CNS_Query_Insert"},
    {"4/22 - Exportando dados de Mantenedoras", nullptr, nullptr, nullptr, "CNS_MNT", "TB_MNT", "MNT_GESTOR",
     "EXP_MNT_Query_Insert"},
    {"6/22 - Exportando dados de Diferença de Pagamento", nullptr, nullptr, nullptr, "CNS_DPG", "TB_DPG", "DPG_GESTOR",
     "EXP_DPG_Query_Insert"},
    {"7/22 - Exportando dados de APAC", nullptr, nullptr, nullptr, "CNS_APA", "TB_APA", "APA_GESTOR",
     "EXP_APA_Query_Insert"},
    {"8/22 - Exportando dados de Registros de Crédito", nullptr, nullptr, nullptr, "CNS_CRD", "TB_CRD", "CRD_GESTOR",
     "EXP_CRD_Query_Insert"},
    {"9/22 - Exportando dados de Faixas de APAC", nullptr, nullptr, nullptr, "CNS_CFA", "TB_CFA", "CFA_GESTOR",
     "EXP_CFA_Query_Insert"},
    {"10/22 - Exportando dados de Estabelecimento", nullptr, nullptr, nullptr, "CNS_UPS", "TB_UPS", "UPS_GESTOR",
     "EXP_UPS_Query_Insert"},
    {"11/22 - Exportando dados de Produção Individualizada", nullptr, nullptr, nullptr, "CNS_BPI", "TB_BPI",
     "BPI_GESTOR", "EXP_BPI_Query_Insert"},
    {"12/22 - Exportando dados do Gestor", nullptr, nullptr, nullptr, "CNS_SS", "TB_SS", "SS_GESTAO",
     "EXP_SS_Query_Insert"},
    {"13/22 - Exportando dados de Serviço", nullptr, nullptr, nullptr, "CNS_SRV", "TB_SRV", "SRV_GESTOR",
     "EXP_SRV_Query_Insert"},
    {"14/22 - Exportando dados de CBO", nullptr, nullptr, nullptr, "CNS_EMU", "TB_CBO", "EMU_GESTOR",
     "EXP_EMU_Query_Insert"},
    {"15/22 - Exportando tabela local de valores", nullptr, nullptr, nullptr, "CNS_VPA", "TB_VPA", "VPA_GESTOR",
     "EXP_VPA_Query_Insert"},
    {"16/22 - Exportando dados de Habilitação por Estabelecimento", nullptr, nullptr, nullptr, "CNS_UPSHA",
     "TB_UPSHA", "UPSHA_GESTOR", "EXP_UPSHA_Query_Insert"},
    {"17/22 - Exportando dados do VEPE", nullptr, nullptr, nullptr, "CNS_VEPE", "TB_VEPE", "GESTOR",
     "EXP_VEPE_Query_Insert"},
    {"18/22 - Exportando dados do TRMOTC", nullptr, nullptr, nullptr, "CNS_TRMOTC", "TB_TRMOTC", "GESTOR",
     "EXP_TRMOTC_Query_Insert"},
    // These three show only their per-row text.
    {"19/22 - Exportando dados do TB_RAS", nullptr, "19/22 - Exportando dados do TB_RAS (", nullptr, "CNS_RAS",
     "TB_RAS", "RA_GESTOR", "EXP_RAS_Query_Insert"},
    {"20/22 - Exportando dados do TBUPSPRF", "20/22 - Exportando dados do TB_UPSPRF",
     "20/22 - Exportando dados do TBUPSPRF (", "20/22 - Exportando dados do TB_UPSPRF (", "CNS_UPSPRF", "TB_UPSPRF",
     "PRF_GESTOR", "EXP_UPSPRF_Query_Insert"},
    {"21/22 - Exportando dados do TB_EQUIPE", nullptr, "21/22 - Exportando dados do TB_EQUIPE (", nullptr,
     "CNS_EQUIPE", "TB_EQUIPE", "EQP_GESTOR", "EXP_EQUIPE_Query_Insert"},
    {"22/22 - Exportando dados de Produção - EXTRA", nullptr, "22/22 - Exportando dados de Produção  - EXTRA (",
     "22/22 - Exportando dados de Produção - EXTRA (", "CNS_PRDREP", "TB_PRDREP", "PRD_GESTOR",
     "EXP_PRDREP_Query_Insert"},
};

// Case-insensitive membership test; an empty list gives false.
bool Contem(std::initializer_list<const char*> lista, const std::string& nome) {
  for (const char* n : lista)
    if (texto::Iguais_Sem_Caixa(n, nome)) return true;
  return false;
}

// These columns are sent as int; a null stays null.
bool Coluna_Quantidade(const std::string& c) {
  return Contem({"IPU_QT_O", "IPU_QT_P", "IPU_QT_A", "PRD_IDADE", "PRD_QT_P", "PRD_QT_A", "PRD_QTDATR", "PRD_QTDATU",
                 "DPG_QT", "BPI_QT_P", "BPI_QT_A", "BPI_IDADE"},
                c);
}

// These columns are sent as a double rounded to four decimals.
bool Coluna_Dinheiro(const std::string& c) {
  return Contem({"IPU_VU_O", "IPU_VL_O", "IPU_VL_P", "IPU_VL_A", "IPU_VLAEST", "IPU_VLPEST", "IPU_VLOE", "IPU_VL_J",
                 "PRD_VL_P", "PRD_VL_A", "DPG_VL", "DPG_VL_EF", "CRD_VL_FED", "CRD_VL_LOC", "CRD_VL_INC",
                 "VPA_TOTAL", "VPA_SP", "VPA_SA", "VPA_SH"},
                c);
}

// These columns are sent as the source field's text, leaving the conversion to the database.
bool Coluna_Como_Esta(const std::string& c) { return Contem({"PRD_VL_FED", "PRD_VL_LOC", "PRD_VL_INC"}, c); }

// A column the destination catalog does not know counts as text. Otherwise it is text only when
// its type starts with VARCHAR or CHAR; rfind at position 0 is a prefix test.
bool Coluna_Texto(const catalogo::Tabela& t, const std::string& c) {
  const catalogo::Coluna* col = t.Procura_Coluna(c);
  if (!col) return true;
  return col->tipo.rfind("VARCHAR", 0) == 0 || col->tipo.rfind("CHAR", 0) == 0;
}

// The CBO table keeps the occupations under names of its own.
std::string Coluna_Origem(const std::string& destino, const std::string& coluna) {
  // Every other destination reads the column of the same name from its source.
  if (destino != "TB_CBO") return coluna;
  static const std::pair<const char*, const char*> mapa[] = {
      {"CBO_GESTOR", "EMU_GESTOR"}, {"CBO_CONDIC", "EMU_CONDIC"}, {"CBO_UID", "EMU_UID"},
      {"CBO_CMP", "EMU_CMP"},       {"CBO_CBO", "EMU_EMA"},       {"CBO_QT_PR", "EMU_QT_PR"},
      {"CBO_QT_HR", "EMU_QT_HR"},   {"CBO_LOCNAC", "EMU_LOCNAC"}};
  // Names are matched without case, e.g. CBO_CBO is read from EMU_EMA; any CBO column outside the
  // map keeps its own name.
  for (const auto& [d, o] : mapa)
    if (texto::Iguais_Sem_Caixa(d, coluna)) return o;
  return coluna;
}

// The version columns of the control table: if the source lacks any one of them, all six are sent
// blank.
const char* const kVersoes_CNS[] = {"CNS_DEPARA", "CNS_BDJUV", "CNS_JUV", "CNS_BDTALMIR", "CNS_MINTALMIR",
                                    "CNS_TALMIR"};

// Zero-pads to two digits, e.g. 7 gives "07".
std::string Dois(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Date and time for the start and end boxes: "dd/mm/yyyy - hh:mm:ss".
std::string Momento() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900 below.
  localtime_r(&t, &tm);
  return Dois(tm.tm_mday) + "/" + Dois(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_year + 1900) + " - " +
         Dois(tm.tm_hour) + ":" + Dois(tm.tm_min) + ":" + Dois(tm.tm_sec);
}

// An empty string is not accepted as digits.
bool So_Digitos(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ASCII ranges only, so the result does not depend on the locale.
bool Alfanumerico(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The base name becomes a file name in the chosen folder: every position must
// be what the container's readers expect, so that nothing in a processed
// folder's tables or a typed letter can point the files elsewhere.
bool Nome_Base_Valido(const std::string& em, const std::string& gestao, const std::string& letra,
                      const std::string& cmp) {
  // For example, em "M", gestao "123456", letra "N" and a six-digit cmp pass, while a lower-case
  // em, a five-digit gestao or a punctuation letra are refused.
  return em.size() == 1 && em[0] >= 'A' && em[0] <= 'Z' && gestao.size() == 6 && So_Digitos(gestao) &&
         letra.size() == 1 && Alfanumerico(letra[0]) && cmp.size() == 6 && So_Digitos(cmp);
}

// Used only for the paths shown inside messages.
std::string Nome_Arquivo(const std::string& caminho) { return texto::Utf8_Para_Cp1252(caminho); }

}  // namespace

// Returns uname's system name and release, trimmed and cut to the width declared for
// TB_SS.SS_SISOPERAC. The text is empty when uname fails.
std::string Versao_Windows() {
  std::string s;
  struct utsname u {};
  if (uname(&u) == 0) s = texto::Trim(std::string(u.sysname) + " " + u.release);
  // As wide as the manager table's column that keeps it.
  std::size_t largura = 15;
  // The width is read from the catalog type, e.g. "VARCHAR(30)" gives 30; without the column or
  // its parentheses, 15 stays.
  if (const catalogo::Coluna* c = catalogo::Remessa("TB_SS").Procura_Coluna("SS_SISOPERAC")) {
    auto a = c->tipo.find('('), f = c->tipo.find(')');
    if (a != std::string::npos && f != std::string::npos) largura = std::stoul(c->tipo.substr(a + 1, f - a - 1));
  }
  // substr with a width beyond the text's size keeps the whole text.
  return texto::Trim(s.substr(0, largura));
}

// carga may be null; every mirror to the load window checks it.
Exportacao_BDTALMIR::Exportacao_BDTALMIR(TTALMIR_Data_Module& dm, ui::Painel& painel, ui::Painel* carga)
    : dm_(dm), painel_(painel), carga_(carga) {}

// Item texts have the form "(CC) GGGGGG - name", so the six characters from index 5 are the
// manager code, e.g. "(PA) 123456 - X" gives "123456". Texts of five characters or fewer give an
// empty code.
std::string Exportacao_BDTALMIR::Codigo_Item(const std::string& item) {
  return item.size() > 5 ? item.substr(5, 6) : std::string();
}

// The logic reads values back from caixas; the panel only displays them.
void Exportacao_BDTALMIR::Caixa(const std::string& nome, const std::string& valor) {
  caixas[nome] = valor;
  painel_.Texto(nome, valor);
}

// Only Label13, MaskEdit5 and MaskEdit6 have load-window counterparts; other names reach the
// export window alone.
void Exportacao_BDTALMIR::Ambos_Texto(const std::string& nome, const std::string& valor) {
  painel_.Texto(nome, valor);
  if (!carga_) return;
  if (nome == "Label13") carga_->Texto(kCarga_Rotulo, valor);
  else if (nome == "MaskEdit5") carga_->Texto(kCarga_Inicio, valor);
  else if (nome == "MaskEdit6") carga_->Texto(kCarga_Fim, valor);
}

void Exportacao_BDTALMIR::Ambos_Progresso(long long posicao, long long maximo) {
  painel_.Progresso("Gauge7", posicao, maximo);
  if (carga_) carga_->Progresso(kCarga_Gauge, posicao, maximo);
}

// The generate button is enabled as soon as at least one item is marked.
void Exportacao_BDTALMIR::Atualiza_Botao() {
  habilita_gerar = std::any_of(itens.begin(), itens.end(), [](const Item_Gestor& i) { return i.marcado; });
  painel_.Habilita("BitBtn1", habilita_gerar);
}

// operator[] adds an empty LE_GESTAO if the box was never set.
void Exportacao_BDTALMIR::Legenda_Todos() {
  painel_.Texto("cb_todos", "Marcar Todos os Gestores Possiveis de serem Transmitidos pelo gestor " +
                                texto::Trim(caixas["LE_GESTAO"]));
}

// ------------------------------------------------------------------ window

void Exportacao_BDTALMIR::Preenche_Lista() {
  // Cleared first, so each early return leaves an empty list.
  itens.clear();
  if (!dm_.Existe_Tabela("TB_CNS")) return;
  dm_.JUV_IBTransaction.Inicia_Se_Inativa();
  // When this reports false, the list stays empty.
  if (!Existem_Gestores_Consolidados()) return;
  fb::Consulta q(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction,
                 "Select SS_GESTAO,SS_CONDIC,SS_NM,SS_UFNOME,SS_UFSIGL,SS_SIGL\n"
                 "From   CNS_SS\n"
                 "order  by SS_GESTAO");
  // Builds each item's text in the layout that Codigo_Item, Marca_Gestor and
  // marcou_gestor_estadual parse by position.
  for (q.Abre(); !q.Eof(); q.Proximo())
    itens.push_back({"(" + q["SS_CONDIC"].Texto() + ") " + q["SS_GESTAO"].Texto() + " - " + q["SS_NM"].Texto()});
  q.Fecha();
  // The list is sorted by its text.
  std::stable_sort(itens.begin(), itens.end(),
                   [](const Item_Gestor& a, const Item_Gestor& b) { return a.texto < b.texto; });
}

// The boxes are copied before Legenda_Todos and Marca_Gestor run, because both read LE_GESTAO from
// caixas; a box missing from caixas_carga becomes empty.
void Exportacao_BDTALMIR::FormShow(const std::map<std::string, std::string>& caixas_carga,
                                   const std::string& pasta_carga) {
  pasta = pasta_carga;
  // File names are appended directly to pasta, so it must end with a slash.
  if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  for (const char* nome : {"LE_UF", "LE_NOMEUF", "LE_SS", "LE_SIGLA", "LE_EM", "LE_CNPJ", "LE_GESTAO", "LE_CMP",
                           "LE_SIT", "LE_LETRA", "LE_HA", "LE_JUV", "LE_BDJUV", "LE_DePara"}) {
    auto it = caixas_carga.find(nome);
    Caixa(nome, it == caixas_carga.end() ? std::string() : it->second);
  }
  painel_.Texto("Panel1", "Aguarde, verificando base de dados...");
  Legenda_Todos();
  Preenche_Lista();
  Marca_Gestor();
  painel_.Texto("Panel1", "");
  Atualiza_Botao();
}

// Clears the folder's boxes (LE_CNPJ, LE_LETRA and LE_DePara are left as they were) and the
// warnings. When all three DBF files are present, it refills the boxes from them. Without the
// files LE_EM stays empty, and BitBtn1Click then refuses with message 2100.
void Exportacao_BDTALMIR::DirectoryListBox1Click(const std::string& escolhida) {
  pasta = escolhida;
  if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  // Warnings from the folder chosen before are discarded.
  falhas.clear();
  for (const char* c : {"LE_CMP", "LE_SIT", "LE_UF", "LE_NOMEUF", "LE_SS", "LE_SIGLA", "LE_EM", "LE_GESTAO", "LE_HA",
                        "LE_JUV", "LE_BDJUV"})
    Caixa(c, "");
  painel_.Cor("LE_CMP", kNormal);
  painel_.Cor("LE_SIT", kNormal);
  painel_.Texto("Panel1", "");
  painel_.Cor("Panel1", kTextoNormal);

  if (Existe_Arquivo_Sem_Caixa(pasta + "S_CTR.DBF") && Existe_Arquivo_Sem_Caixa(pasta + "S_SS.DBF") &&
      Existe_Arquivo_Sem_Caixa(pasta + "S_CDN.DBF")) {
    // Reads only the first record and returns the named fields' values keyed by field name.
    auto le = [&](const std::string& arquivo, std::initializer_list<const char*> nomes) {
      TDBFArquivo t;
      Abre_DBF(t, pasta + arquivo);
      Le_Registro(t, 1);
      std::map<std::string, std::string> v;
      for (const char* n : nomes) v[n] = Valor_Campo(t, Indice_Campo(t, n));
      Fecha_DBF(t);
      return v;
    };
    auto ctr = le("s_ctr.dbf", {"CTR_MVM", "CTR_CRD", "CTR_VERSAO"});
    auto ss = le("s_ss.dbf", {"SS_UFSIGL", "SS_UFNOME", "SS_NM", "SS_SIGL", "SS_CGC", "SS_IN", "SS_CONDIC",
                              "SS_GESTAO", "SS_DPCNES"});
    std::string bdjuv;
    {
      TDBFArquivo t;
      Abre_DBF(t, pasta + "s_cdn.dbf");
      const int tb = Indice_Campo(t, "CDN_TB"), dscr = Indice_Campo(t, "CDN_DSCR");
      // bdjuv ends as the description of the first record whose CDN_TB is "55", as that of the
      // last record when none is, and stays empty when the file has no records.
      for (std::int64_t n = 1; n <= t.qtd_registros; ++n) {
        Le_Registro(t, n);
        bdjuv = Valor_Campo(t, dscr);
        if (texto::Trim(Valor_Campo(t, tb)) == "55") break;
      }
      Fecha_DBF(t);
    }
    std::string gestao = ss["SS_GESTAO"];
    // A code whose characters 2 to 5 are "9999" keeps its first two characters and gets "0000" in
    // their place, e.g. "359999" becomes "350000".
    if (gestao.size() >= 6 && gestao.substr(2, 4) == "9999") gestao = gestao.substr(0, 2) + "0000" + gestao.substr(6);
    Caixa("LE_CMP", ctr["CTR_MVM"]);
    Caixa("LE_SIT", ctr["CTR_CRD"]);
    Caixa("LE_JUV", ctr["CTR_VERSAO"]);
    Caixa("LE_UF", ss["SS_UFSIGL"]);
    Caixa("LE_NOMEUF", ss["SS_UFNOME"]);
    Caixa("LE_SS", ss["SS_NM"]);
    Caixa("LE_SIGLA", ss["SS_SIGL"]);
    Caixa("LE_CNPJ", ss["SS_CGC"]);
    Caixa("LE_EM", ss["SS_IN"]);
    Caixa("LE_HA", ss["SS_CONDIC"]);
    Caixa("LE_GESTAO", gestao);
    Caixa("LE_DePara", ss["SS_DPCNES"]);
    Caixa("LE_BDJUV", bdjuv);
    // The legend is rebuilt with the new LE_GESTAO.
    Legenda_Todos();

    // Warnings only: none of them stops the export.
    const Estado_Programa& e = Estado();
    auto aviso = [&](const std::string& caixa, const std::string& texto) {
      painel_.Cor(caixa, kVermelho);
      falhas.push_back(texto);
      painel_.Texto("Panel1", texto);
      painel_.Cor("Panel1", kVermelho);
    };
    // The version checks below compare strings character by character, not as numbers.
    const std::string mvm = ctr["CTR_MVM"], versao_bdjuv = texto::Trim(bdjuv);
    if (mvm != e.cmp) aviso("LE_CMP", "Competência do JUV (" + mvm + ") diferente do TALMIR (" + e.cmp + ")");
    // The first six characters of the trimmed BDJUV description must equal the program's
    // competence.
    if (versao_bdjuv.substr(0, 6) != e.cmp)
      aviso("LE_BDJUV",
            "Competência do BDJUV (" + versao_bdjuv.substr(0, 6) + ") diferente do TALMIR (" + e.cmp + ")");
    if (texto::Maiusculas(versao_bdjuv) < e.min_bdjuv)
      aviso("LE_BDJUV", "Versão do BDJUV (" + versao_bdjuv + ") Incorreta. Instalar: " + e.min_bdjuv + " ou maior.");
    if (texto::Trim(ctr["CTR_VERSAO"]) < e.min_juv)
      aviso("LE_JUV",
            "Crédito no JUV calculado com versão incorreta. Calcular com versão " + e.min_juv + " ou maior.");
    if (texto::Trim(ss["SS_DPCNES"]) < e.min_depara)
      aviso("LE_DePara", "Versão do DePara (" + texto::Trim(ss["SS_DPCNES"]) + ") Incorreta. Executar: " +
                             e.min_depara + " ou maior.");
    // Only the exact value "F" passes; any other value, including an empty one, is warned.
    if (ctr["CTR_CRD"] != "F") aviso("LE_SIT", "Situação do JUV deve ser F (Fechado), depois do crédito");
  }
  // The marks are recomputed for the manager just read, or for an empty one when the files were
  // absent.
  Marca_Gestor();
  Atualiza_Botao();
}

// With an empty list the flag is forced back to false. Marking re-runs Marca_Gestor, so only the
// items it allows become marked, not every item.
void Exportacao_BDTALMIR::cb_todosClick(bool marcado) {
  todos = marcado;
  if (itens.empty()) {
    todos = false;
    return;
  }
  if (marcado) {
    Marca_Gestor();
  } else {
    for (auto& i : itens) i.marcado = false;
  }
}

// The operator is the first six characters of the trimmed LE_GESTAO. An item is enabled and marked
// when its code equals the operator, or when the base is a state one and the item's condition is
// "PA"; every other item is unmarked and disabled. For example, with "350000", both "(PA) 351234 -
// X" and "(GM) 350000 - Y" are marked.
void Exportacao_BDTALMIR::Marca_Gestor() {
  const std::string operador = texto::Trim(caixas["LE_GESTAO"]).substr(0, 6);
  const std::string gestao = caixas["LE_GESTAO"];
  const bool estadual = gestao.size() >= 6 && gestao.substr(2, 4) == "0000";
  for (auto& i : itens) {
    const std::string condicao = i.texto.size() > 2 ? i.texto.substr(1, 2) : std::string();
    if (Codigo_Item(i.texto) == operador || (estadual && condicao == "PA")) {
      i.habilitado = true;
      i.marcado = true;
    } else {
      i.marcado = false;
      i.habilitado = false;
    }
  }
}

// Text positions 7 to 10 are the last four digits of the item's code; "0000" there marks a state
// manager, e.g. "(EP) 350000 - X".
bool Exportacao_BDTALMIR::marcou_gestor_estadual() const {
  for (const auto& i : itens)
    if (i.marcado && i.texto.size() >= 11 && i.texto.substr(7, 4) == "0000") return true;
  return false;
}

// ------------------------------------------------------------------ export

Resultado_Exportacao Exportacao_BDTALMIR::BitBtn1Click() {
  // Reset first, so a refused or failed run leaves neither focus nor container set.
  foco.clear();
  container.clear();
  // Every refusal below returns before anything is created on disk.
  if (std::none_of(itens.begin(), itens.end(), [](const Item_Gestor& i) { return i.marcado; })) {
    Mensagem("Erro:2107 - ERRO: Nenhum gestor foi selecionado");
    return Resultado_Exportacao::Recusada;
  }
  const std::string em = texto::Trim(caixas["LE_EM"]);
  if (em.empty()) {
    Mensagem(
        "Erro:2100 - Por favor, selecione a Pasta em que o JUV foi processado. O TALMIR irá apenas identificar o "
        "gestor. Não irá verificar a base novamente.");
    foco = "DirectoryListBox1";
    return Resultado_Exportacao::Recusada;
  }
  const std::string cmp = texto::Trim(caixas["LE_CMP"]);
  if (cmp != texto::Trim(Estado().cmp)) {
    Mensagem("Competencia do JUV: " + cmp + "\r\rPor favor, selecione a Pasta em que o JUV da Competencia " +
             Estado().cmp + " foi processado");
    foco = "DirectoryListBox1";
    return Resultado_Exportacao::Recusada;
  }
  // The letter panel is enabled before the letter check so the user can type it.
  mostra_letra = true;
  painel_.Habilita("Panel8", true);
  const std::string letra = texto::Trim(caixas["LE_LETRA"]);
  // An empty letter is prefilled with "N", and the user must click again.
  if (letra.empty()) {
    Mensagem("Por Favor, digite a letra da Remessa e clique novamente em\rGerar Remessa");
    Caixa("LE_LETRA", "N");
    foco = "LE_LETRA";
    return Resultado_Exportacao::Recusada;
  }
  bool recusada = false;
  // A municipal base accepts only N or R. A state base accepts N or R when a state manager is
  // marked, and any letter but N when none is.
  if (em == "M" && letra != "N" && letra != "R") {
    Mensagem("Letra da Remessa para gestor Municipal tem que ser N ou R");
    recusada = true;
  } else if (em == "E") {
    const bool estadual = marcou_gestor_estadual();
    if ((!estadual && letra == "N") || (estadual && letra != "N" && letra != "R")) {
      Mensagem(
          "Letra de Remessa tem que ser:\rcom gestor estadual selecionado: N ou R \rgestor estadual NAO selecionado: "
          "diferente de N ");
      recusada = true;
    }
  }
  if (recusada) {
    foco = "LE_LETRA";
    return Resultado_Exportacao::Recusada;
  }
  const std::string gestao = texto::Trim(caixas["LE_GESTAO"]);
  if (!Nome_Base_Valido(em, gestao, letra, cmp)) {
    Mensagem("Nome de remessa inválido: A" + em + gestao + "01" + letra + cmp +
             ". O gestor e a competência têm 6 dígitos, E/M é uma letra e a letra da remessa uma letra ou um dígito.");
    foco = "LE_LETRA";
    return Resultado_Exportacao::Recusada;
  }

  // A state base of "350000" is exported without the integrity check; a flag
  // left by an earlier, unrelated check does not decide its export either.
  if (gestao != "350000") {
    // A failed integrity check ends the program through Fim_Programa, which the handler below
    // rethrows instead of turning it into message 2101.
    Esmaece_Janela("DBF_JUV", 100);
    Verifica_Chaves(3);
    Revela_Janela("DBF_JUV", 100);
    if (Falha_Integridade()) throw ui::Fim_Programa(1, "falha de integridade");
  }

  Ambos_Texto("MaskEdit5", Momento());
  painel_.Habilita("Label12", true);
  if (carga_) carga_->Texto(kCarga_Titulo, kTitulo);
  painel_.Processa_Mensagens();

  // For example, em "M", gestao "123456" and letra "N" give "AM12345601N" followed by the
  // competence. The container adds ".QXV" and the working database ".GDB" in pasta.
  const std::string base = "A" + em + gestao + "01" + letra + cmp;
  const std::string nome = base + ".QXV";
  const std::string banco = pasta + base + ".GDB";
  // Shared failure path: sets the end time, shows message 2101 with the reason when there is one,
  // rolls back the remittance transaction and closes its database.
  auto falha_2101 = [&](const std::string& motivo) {
    Ambos_Texto("MaskEdit6", Momento());
    Mensagem("Erro:2101 - Problemas para gerar Banco de Dados " + base + ".GDB" +
             (motivo.empty() ? std::string() : "\r" + motivo));
    dm_.EXP_IBTransaction.Desfaz();
    dm_.Fecha_Banco_Remessa();
  };

  // Cria_Banco_Remessa sets criado_ only once the template copy starts and clears it again when
  // the copy fails. So here it is true only when opening or table creation failed, and only then
  // is the half-made file removed; earlier failures have already shown their own message.
  criado_ = false;
  if (!Cria_Banco_Remessa(pasta, base, caixas["LE_CMP"] + caixas["LE_LETRA"])) {
    // The database this run copied is not left half made.
    if (criado_) {
      falha_2101(motivo_);
      dm_.EXP_IBDatabase.Fecha_Silencioso();
      Apaga_Banco_Solto(banco);
    }
    return Resultado_Exportacao::Falhou;
  }

  try {
    // Carrega_Tabela_EXP shows its own messages, so this path adds none.
    if (!Carrega_Tabela_EXP()) {
      dm_.EXP_IBTransaction.Desfaz();
      dm_.Fecha_Banco_Remessa();
      return Resultado_Exportacao::Falhou;
    }
    // parcial_ is true when not every listed manager was marked; only then are keys computed for
    // the copied rows.
    if (parcial_) {
      painel_.Texto("Panel1", "Gerando chave de segurança");
      Esmaece_Janela("EXP", 100);
      const bool chaves = Calcula_Chaves(2);
      Revela_Janela("EXP", 100);
      // Rows keyed for another position must not travel: the receiver would refuse them.
      if (!chaves) throw std::runtime_error("as chaves de segurança da remessa não foram geradas");
    }
    // Starting the transaction if it is inactive gives the commit a transaction even after every
    // step has committed its own.
    dm_.EXP_IBTransaction.Inicia_Se_Inativa();
    dm_.EXP_IBTransaction.Commit();
    // The .GDB is removed only after it has been closed and packed; removal errors are ignored
    // through ec.
    if (!dm_.Fecha_Banco_Remessa()) throw std::runtime_error("o banco da remessa não pôde ser fechado");
    Empacota_Remessa(pasta, base);
    std::error_code ec;
    if (fs::exists(banco, ec)) fs::remove(banco, ec);
    container = pasta + nome;
    Ambos_Texto("MaskEdit6", Momento());
    painel_.Texto("Panel1", "");
    Mensagem("Banco de Dados " + nome + " gerado com sucesso");
    return Resultado_Exportacao::Gerada;
  } catch (const ui::Fim_Programa&) {
    throw;
  } catch (const std::exception& e) {
    falha_2101(e.what());
    return Resultado_Exportacao::Falhou;
  }
}

// Errors are ignored, and a missing file is not an error.
void Exportacao_BDTALMIR::Apaga_Banco_Solto(const std::string& caminho) {
  std::error_code ec;
  fs::remove(caminho, ec);
}

// Copies the template BDTALMIR.NEW from Estado().pasta to base.GDB, first removing an existing
// file after closing the remittance connection. It then opens the copy and creates its tables in
// one committed transaction. Connection failures and exceptions leave their reason in motivo_ for
// message 2101.
bool Exportacao_BDTALMIR::Cria_Banco_Remessa(const std::string& pasta_remessa, const std::string& base,
                                             const std::string& cmp_letra) {
  std::string f = pasta_remessa;
  if (!f.empty() && f.back() != '/') f += '/';
  const std::string modelo = Estado().pasta + "BDTALMIR.NEW";
  const std::string destino = f + base + ".GDB";
  motivo_.clear();
  std::error_code ec;
  if (fs::exists(destino, ec)) {
    dm_.EXP_IBDatabase.Fecha_Silencioso();
    // Either a false result or a set error code counts as failure, because the file was just seen
    // to exist.
    if (!fs::remove(destino, ec) || ec) {
      Mensagem("Erro:2127 - Erro ao excluir GDB da pasta do JUV no processo de geração da remessa (QXV)");
      return false;
    }
  }
  if (!fs::exists(modelo, ec)) {
    Mensagem("Erro:2037 - Arquivo " + Nome_Arquivo(modelo) + " não encontrado!");
    return false;
  }
  criado_ = true;
  // overwrite_existing keeps the copy from failing if a file appears at the destination between
  // the check above and this call.
  fs::copy_file(modelo, destino, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    Mensagem("Erro:2038 - Erro ao copiar o Arquivo " + Nome_Arquivo(modelo) + " para " + Nome_Arquivo(destino));
    Apaga_Banco_Solto(destino);
    criado_ = false;
    return false;
  }
  try {
    // When the database does not connect, the reason is taken from the data module's connection
    // error.
    dm_.Abre_Banco_Remessa(f, base + ".GDB");
    if (!dm_.EXP_IBDatabase.Conectado()) {
      motivo_ = Motivo_Conexao(dm_.Erro_Conexao);
      return false;
    }
    dm_.EXP_IBTransaction.Inicia_Se_Inativa();
    dm_.Cria_tabelas_banco("EXP", cmp_letra, " ", " ", " ", " ");
    dm_.EXP_IBTransaction.Commit();
    return true;
  } catch (const std::exception& e) {
    motivo_ = e.what();
    dm_.EXP_IBTransaction.Desfaz();
    return false;
  }
}

// Reconnects the local database, then runs every kPassos step. Each step counts the rows of the
// marked managers, copies them row by row through the step's insertion, and commits the remittance
// transaction. The local transaction is only read from and is rolled back at the end. The result
// is false when any step fails, including TB_CNS.
bool Exportacao_BDTALMIR::Carrega_Tabela_EXP() {
  dm_.Desconecta_Banco();
  if (!dm_.Conecta_Banco()) {
    Mensagem("Sem conexão com banco de dados.\r" + Motivo_Conexao(dm_.Erro_Conexao));
    return false;
  }
  std::vector<std::string> gestores;
  for (const auto& i : itens)
    if (i.marcado) gestores.push_back(Codigo_Item(i.texto));
  // For example, three listed items with two marked give a partial export.
  parcial_ = gestores.size() != itens.size();
  // Versao_Windows already fits the catalog's width; this cut keeps the text to at most 15
  // characters.
  const std::string sisoperac = Versao_Windows().substr(0, 15);
  bool ok = true;

  fb::Transacao& local = dm_.JUV_IBTransaction;
  fb::Transacao& remessa = dm_.EXP_IBTransaction;
  for (const Passo& p : kPassos) {
    const std::string origem = p.origem, destino = p.destino;
    const bool extra = destino == "TB_PRDREP", controle = destino == "TB_CNS";
    const std::string rotulo_carga = p.rotulo_carga ? p.rotulo_carga : p.rotulo;
    const std::string prefixo = p.progresso ? p.progresso : std::string(p.rotulo) + " (";
    // The load window's per-row prefix prefers its own text, then the export window's, then its
    // own label + " (".
    const std::string prefixo_carga =
        p.progresso_carga ? p.progresso_carga : p.progresso ? p.progresso : rotulo_carga + " (";
    // Steps without per-row text, and the extra step, show their fixed label; the others show only
    // the counting label set after the count.
    if (!p.progresso || extra) {
      painel_.Texto("Label13", p.rotulo);
      if (carga_) carga_->Texto(kCarga_Rotulo, rotulo_carga);
    }
    Libera_Memoria();

    // The codes of the marked managers are values of the statement, never its text.
    std::string filtro = "WHERE ( ";
    // For example, two managers give "WHERE ( PRD_GESTOR = :GESTOR0 OR PRD_GESTOR = :GESTOR1 )".
    // At least one manager is marked, which BitBtn1Click ensures before calling.
    for (std::size_t i = 0; i < gestores.size(); ++i)
      filtro += (i ? " OR " : "") + std::string(p.coluna_gestor) + " = :GESTOR" + std::to_string(i);
    filtro += " )";
    auto parametros = [&](fb::Consulta& q) {
      for (std::size_t i = 0; i < gestores.size(); ++i) q.Param("GESTOR" + std::to_string(i), gestores[i]);
    };
    try {
      local.Inicia_Se_Inativa();
      long long maximo = 0;
      {
        fb::Consulta c(dm_.Juv_Local_IBDatabase, local, "SELECT COUNT(*) VALOR FROM " + origem + " " + filtro);
        parametros(c);
        c.Abre();
        // A count query that returns no row counts as zero.
        maximo = c.Eof() ? 0 : c[0].Inteiro();
        c.Fecha();
      }
      // The extra step's gauge gets a range of at least 1, even with no rows.
      if (extra) maximo = std::max(maximo, 1LL);
      Ambos_Progresso(0, maximo);
      if (p.progresso && !extra) {
        painel_.Texto("Label13", prefixo + "0/" + std::to_string(maximo) + ")");
        if (carga_) carga_->Texto(kCarga_Rotulo, prefixo_carga + "0/" + std::to_string(maximo) + ")");
      }
      // The remittance transaction is started per step and committed at the step's end, so each
      // step's rows are committed on their own.
      remessa.Inicia_Se_Inativa();

      const catalogo::Insercao& ins = catalogo::Insercao_Por_Nome(p.insercao);
      const catalogo::Tabela& tabela_destino = catalogo::Remessa(destino);
      fb::Consulta& inserir = dm_.Insercao(p.insercao);
      fb::Consulta q(dm_.Juv_Local_IBDatabase, local, "SELECT * FROM " + origem + " " + filtro);
      parametros(q);
      q.Abre();

      // How each inserted column is filled, resolved once against the source's fields.
      enum class Forma { Texto, Inteiro, Dinheiro, Como_Esta, Branco, Sistema };
      // Parallel to ins.colunas: formas holds how each column is filled, campos the source field
      // it is read from; campos is unused for Branco and Sistema.
      std::vector<Forma> formas(ins.colunas.size());
      std::vector<std::size_t> campos(ins.colunas.size(), 0);
      std::map<std::string, std::size_t> indice;
      // Field names are trimmed and upper-cased, so lookups ignore case and padding.
      for (std::size_t i = 0; i < q.Quantos_Campos(); ++i)
        indice[texto::Maiusculas_Ascii(texto::Trim(q[i].Nome()))] = i;
      bool sem_versoes = false;
      // For the control table, sem_versoes is set as soon as any one of the six version columns is
      // absent from the source.
      if (controle)
        for (const char* v : kVersoes_CNS) sem_versoes |= !indice.count(v);
      for (std::size_t i = 0; i < ins.colunas.size(); ++i) {
        const std::string& c = ins.colunas[i];
        const std::string o = texto::Maiusculas_Ascii(Coluna_Origem(destino, c));
        // This column always gets the local system text, never the source value.
        if (destino == "TB_SS" && texto::Iguais_Sem_Caixa(c, "SS_SISOPERAC")) {
          formas[i] = Forma::Sistema;
          continue;
        }
        // In the control table any column absent from the source is sent blank; other tables throw
        // below instead.
        if (controle && ((sem_versoes && Contem({"CNS_DEPARA", "CNS_BDJUV", "CNS_JUV", "CNS_BDTALMIR",
                                                   "CNS_MINTALMIR", "CNS_TALMIR"},
                                                  c)) ||
                         !indice.count(o))) {
          // Control rows of older versions lack the version columns or the attestation number.
          formas[i] = Forma::Branco;
          continue;
        }
        auto it = indice.find(o);
        // Thrown inside the step's try, so it ends in the handler below like any other failure of
        // the step.
        if (it == indice.end()) throw fb::Erro_Banco("Coluna " + o + " não encontrada em " + origem);
        campos[i] = it->second;
        // Checked in this order, so a name that appears in more than one list takes the first
        // matching form.
        formas[i] = Coluna_Quantidade(c)                                 ? Forma::Inteiro
                    : Coluna_Dinheiro(c)                                 ? Forma::Dinheiro
                    : Coluna_Como_Esta(c)                                ? Forma::Como_Esta
                                                                         : Forma::Texto;
        // A number kept as text must not turn an empty value into a conversion error.
        if (formas[i] == Forma::Texto && !Coluna_Texto(tabela_destino, c)) formas[i] = Forma::Como_Esta;
      }

      long long posicao = 0;
      for (; !q.Eof(); q.Proximo()) {
        ++posicao;
        for (std::size_t i = 0; i < formas.size(); ++i) {
          // f is null only for the two forms that do not read the source.
          const fb::Campo* f = formas[i] == Forma::Branco || formas[i] == Forma::Sistema ? nullptr : &q[campos[i]];
          switch (formas[i]) {
            case Forma::Texto: inserir.Param(i, f->Nulo() ? std::string() : f->Texto()); break;
            // An empty number stays empty: read as zero it would change the
            // row's key text, and a full copy keeps the keys of home.
            case Forma::Inteiro:
              if (f->Nulo()) inserir.Param(i, nullptr);
              else inserir.Param(i, static_cast<int>(f->Inteiro()));
              break;
            case Forma::Dinheiro:
              if (f->Nulo()) inserir.Param(i, nullptr);
              else inserir.Param(i, std::round(f->Real() * 10000.0) / 10000.0);
              break;
            case Forma::Como_Esta:
              if (f->Nulo()) inserir.Param(i, nullptr);
              else inserir.Param(i, f->Texto());
              break;
            // Blank columns get a single space, not a null.
            case Forma::Branco: inserir.Param(i, " "); break;
            case Forma::Sistema: inserir.Param(i, sisoperac); break;
          }
        }
        inserir.Executa();
        // The labels follow the rows without costing each row a repaint.
        if (posicao % 64 == 0 || posicao == maximo) {
          Ambos_Progresso(posicao, maximo);
          const std::string conta = std::to_string(posicao) + "/" + std::to_string(maximo) + ")";
          painel_.Texto("Label13", prefixo + conta);
          if (carga_) carga_->Texto(kCarga_Rotulo, prefixo_carga + conta);
        }
        // The extra step processes window messages only every 100 rows, the others after each row.
        if (!extra || posicao % 100 == 0) painel_.Processa_Mensagens();
      }
      q.Fecha();
      ui::Ponto_De_Morte("exportacao_passo");
      remessa.Commit();
    } catch (const std::exception& e) {
      // Both transactions are rolled back, discarding only this step's uncommitted rows; earlier
      // steps stay committed.
      remessa.Desfaz();
      local.Desfaz();
      // A TB_CNS failure skips to the next step with ok false, so BitBtn1Click reports Falhou
      // after the remaining tables and does not pack.
      if (controle) {
        // The control rows' failure still lets the other tables run, but the
        // remittance is not packed.
        Mensagem("Erro:3/22 - Exportando dados de Gestores Consolidados");
        ok = false;
        continue;
      }
      if (extra)
        Mensagem(std::string("Erro:22/22 - Exportando dados de Programação - EXTRA.\r") + e.what());
      else
        Mensagem("Erro:" + std::string(p.rotulo) + ".\r" + e.what());
      // Any other step stops the export at its first failure.
      return false;
    }
  }
  // The local transaction was only read from, so it is rolled back.
  local.Desfaz();
  return ok;
}

}  // namespace talmir
