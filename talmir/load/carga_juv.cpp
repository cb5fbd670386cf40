/*
 * Loads one JUV folder of DBF files into the local database's movement tables and prepares it for
 * verification. DirectoryListBox1Click reads the folder's control, manager and catalogue records,
 * fills the LE_ boxes, marks each mismatch in red and enables "Confirmar" only when none is found.
 * sb_carregaClick then commits the previous result as unverified, re-creates the movement tables,
 * cleans or re-keys the APAC ranges and runs every table loader in one transaction. It then counts
 * duplicate groups before handing the object to the verificacao callback. pasta, caixas and
 * entrada carry the folder's values from the first step to the second.
 */
#include "carga_juv.h"

#include <ctime>

#include "catalogo.h"
#include "chaves.h"
#include "data_module.h"
#include "estado.h"
#include "integridade.h"
#include "ledbf32.h"
#include "recalculo.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace talmir {
namespace {

// kCaixas are the boxes blanked and reset to the normal colour on each folder choice; kBotoesAcao
// are the actions disabled for competences after "201606".
const char* const kCaixas[] = {"LE_CMP", "LE_SIT",  "LE_JUV", "LE_BDJUV", "LE_DePara", "LE_UF",    "LE_NOMEUF",
                               "LE_SS",  "LE_SIGLA", "LE_EM", "LE_CNPJ",  "LE_GESTAO", "LE_HA"};
const char* const kBotoesAcao[] = {"sb_carrega", "SB_RELATORIO", "SB_CONSOLIDA", "SB_REMESSA", "SB_IMPORTAR"};

// The raw text of fields of record n of a table of the folder.
std::map<std::string, std::string> Le_Campos(const std::string& arquivo, std::int64_t n,
                                             std::initializer_list<const char*> nomes) {
  // The file is opened and closed on every call, so each read sees the file as it is then; records
  // are numbered from 1, as the catalogue walk below also shows.
  TDBFArquivo t;
  Abre_DBF(t, arquivo);
  Le_Registro(t, n);
  std::map<std::string, std::string> v;
  for (const char* nome : nomes) v[nome] = Valor_Campo(t, Indice_Campo(t, nome));
  Fecha_DBF(t);
  return v;
}

// The state manager's code stands for the state: "419999" is shown and stored as "410000".
std::string Normaliza_Gestao(const std::string& g) {
  // "419999" has "9999" at positions 2–5 and becomes "41" + "0000" = "410000"; "410010", or any
  // code shorter than six characters, is returned unchanged.
  if (g.size() >= 6 && g.substr(2, 4) == "9999") return g.substr(0, 2) + "0000";
  return g;
}

// Pads to two digits: 7 gives "07", 12 gives "12".
std::string Dois(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::string Momento_Caixa() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900 below; the start time is
  // written twice, as start and end of the same moment.
  localtime_r(&t, &tm);
  std::string hora = Dois(tm.tm_hour) + ":" + Dois(tm.tm_min) + ":" + Dois(tm.tm_sec);
  return Dois(tm.tm_mday) + "/" + Dois(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_year + 1900) + " " + hora +
         " - " + hora;
}

Carga_DBF_JUV::Carga_DBF_JUV(TTALMIR_Data_Module& dm, ui::Painel& painel) : dm_(dm), painel_(painel) {}

void Carga_DBF_JUV::Status(const std::string& texto, bool vermelho) {
  // Label10 is the status line; vermelho paints it red for a failure.
  painel_.Texto("Label10", texto);
  painel_.Cor("Label10", vermelho ? kVermelho : kTextoNormal);
}

void Carga_DBF_JUV::Caixa(const std::string& nome, const std::string& valor) {
  // caixas keeps what was shown, so sb_carregaClick copies the values without reading the controls
  // back.
  caixas[nome] = valor;
  painel_.Texto(nome, valor);
}

std::string Carga_DBF_JUV::Competencia_Anterior(const std::string& cmp, int n) {
  // Steps back n months from a "yyyymm" competence, wrapping January into December of the year
  // before: "201501" with n = 2 goes 201512, then 201511, giving "201511"; n = 0 returns the
  // competence itself.
  int ano = 0, mes = 0;
  if (cmp.size() >= 6) {
    ano = std::atoi(cmp.substr(0, 4).c_str());
    mes = std::atoi(cmp.substr(4, 2).c_str());
  }
  for (int i = 0; i < n; ++i) {
    if (--mes < 1) {
      mes = 12;
      --ano;
    }
  }
  return std::to_string(ano) + Dois(mes);
}

// ------------------------------------------------------------------ folder

void Carga_DBF_JUV::DirectoryListBox1Click(const std::string& escolhida) {
  pasta = escolhida;
  // A trailing '/' lets file names be appended directly below.
  if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  // Every choice starts from nothing: the flags, failures and boxes of the previous folder are
  // dropped and both buttons stay off until the checks below pass.
  confirmar = consolidar = julho_2016 = false;
  falhas.clear();
  caixas.clear();
  painel_.Habilita("sb_carrega", false);
  painel_.Habilita("SB_CONSOLIDA", false);
  for (const char* c : kCaixas) {
    painel_.Texto(c, "");
    painel_.Cor(c, kNormal);
  }
  Status("");
  painel_.Texto("Label11", "");
  painel_.Texto("Label12", "");

  // A folder lacking any of these six files leaves the form blank with both buttons disabled, and
  // shows no message.
  for (const char* arquivo : {"S_CTR.DBF", "S_SS.DBF", "S_CDN.DBF", "S_UPS.DBF", "S_PRD.DBF", "S_IPU.DBF"})
    if (!Existe_Arquivo_Sem_Caixa(pasta + arquivo)) return;

  auto ctr = Le_Campos(pasta + "s_ctr.dbf", 1, {"CTR_MVM", "CTR_CRD", "CTR_VERSAO"});
  // A version that is not five characters long after trimming ends the program instead of loading
  // a damaged control file.
  if (texto::Trim(ctr["CTR_VERSAO"]).size() != 5) {
    Mensagem("Arquivo S_CTR.DBF do JUV corrompido!");
    Mensagem("Campo VERSAO com conteúdo inválido (" + ctr["CTR_VERSAO"] + ")");
    Mensagem("Restaure o Backup do JUV. O TALMIR será Finalizado!");
    throw ui::Fim_Programa(1, "S_CTR.DBF com versão inválida");
  }
  auto ss = Le_Campos(pasta + "s_ss.dbf", 1,
                      {"SS_DPCNES", "SS_UFSIGL", "SS_UFNOME", "SS_NM", "SS_SIGL", "SS_IN", "SS_CGC", "SS_GESTAO",
                       "SS_CONDIC"});
  std::string bdjuv;
  {
    TDBFArquivo t;
    Abre_DBF(t, pasta + "s_cdn.dbf");
    const int tb = Indice_Campo(t, "CDN_TB"), dscr = Indice_Campo(t, "CDN_DSCR");
    // bdjuv takes the description of the first catalogue record whose CDN_TB is "55"; the loop
    // stops there.
    for (std::int64_t n = 1; n <= t.qtd_registros; ++n) {
      Le_Registro(t, n);
      bdjuv = Valor_Campo(t, dscr);
      if (texto::Trim(Valor_Campo(t, tb)) == "55") break;
    }
    Fecha_DBF(t);
  }

  Caixa("LE_CMP", ctr["CTR_MVM"]);
  Caixa("LE_SIT", ctr["CTR_CRD"]);
  Caixa("LE_JUV", ctr["CTR_VERSAO"]);
  Caixa("LE_BDJUV", bdjuv);
  Caixa("LE_DePara", ss["SS_DPCNES"]);
  Caixa("LE_UF", ss["SS_UFSIGL"]);
  Caixa("LE_NOMEUF", ss["SS_UFNOME"]);
  Caixa("LE_SS", ss["SS_NM"]);
  Caixa("LE_SIGLA", ss["SS_SIGL"]);
  Caixa("LE_EM", ss["SS_IN"]);
  Caixa("LE_CNPJ", ss["SS_CGC"]);
  Caixa("LE_GESTAO", Normaliza_Gestao(ss["SS_GESTAO"]));
  Caixa("LE_HA", ss["SS_CONDIC"]);

  const Estado_Programa& e = Estado();
  const std::string cmp = e.cmp;
  const std::string mvm = ctr["CTR_MVM"];
  const std::string versao_bdjuv = texto::Trim(bdjuv);
  // Each failed check paints its box red, adds its text to falhas and overwrites the status line,
  // so the status line shows the last failure found.
  auto falha = [&](const std::string& caixa, const std::string& texto) {
    painel_.Cor(caixa, kVermelho);
    falhas.push_back(texto);
    Status(texto, true);
  };
  if (mvm != cmp) falha("LE_CMP", "Competência do JUV (" + mvm + ") diferente do TALMIR (" + cmp + ")");
  // The first six characters of the BDJUV version must equal the competence; a shorter version
  // yields a shorter prefix and fails the check.
  if (versao_bdjuv.substr(0, 6) != cmp)
    falha("LE_BDJUV", "Competência do BDJUV (" + versao_bdjuv.substr(0, 6) + ") diferente do TALMIR (" + cmp + ")");
  // Versions are compared as text, character by character, with the BDJUV version upper-cased
  // first.
  if (texto::Maiusculas(versao_bdjuv) < e.min_bdjuv)
    falha("LE_BDJUV", "Versão do BDJUV (" + versao_bdjuv + ") Incorreta. Instalar: " + e.min_bdjuv + " ou maior.");
  if (texto::Trim(ctr["CTR_VERSAO"]) < e.min_juv)
    falha("LE_JUV", "Crédito no JUV calculado com versão incorreta. Calcular com versão " + e.min_juv + " ou maior.");
  if (texto::Trim(ss["SS_DPCNES"]) < e.min_depara)
    falha("LE_DePara", "Versão do DePara (" + texto::Trim(ss["SS_DPCNES"]) + ") Incorreta. Executar: " +
                           e.min_depara + " ou maior.");
  if (ctr["CTR_CRD"] != "F") falha("LE_SIT", "Situação do JUV deve ser F (Fechado), depois do crédito");

  // Both are six-digit strings, so the text comparison orders them as months. Any later competence
  // disables every action button and stops here, whether or not a check failed.
  if (mvm > "201606") {
    julho_2016 = true;
    Mensagem(
        "A partir da competência Julho de 2016, as remessas devem ser geradas pelo JUV \rdurante o calculo do valor "
        "bruto, o arquivo de remessa encontra-se na pasta \\QXV\\ após o fim do calculo!\rO TALMIR deve ser "
        "utilizado somente para as competências anteriores a Julho de 2016.");
    for (const char* b : kBotoesAcao) painel_.Habilita(b, false);
    return;
  }
  // Any failure leaves Confirmar disabled.
  if (!falhas.empty()) return;
  confirmar = true;
  painel_.Habilita("sb_carrega", true);
  // A previous load verified without error also enables Consolidar, next to Confirmar, so the user
  // can choose between them.
  if (Base_Verificada_Sem_Erro()) {
    consolidar = true;
    painel_.Habilita("SB_CONSOLIDA", true);
    painel_.Texto("Label11", "Há uma base verificada sem erro e pronta para consolidação");
    painel_.Texto("Label12", "Caso queira Consolidar a base já verificada, clique no botão \"Consolidar\"");
  }
  Status("Caso queira iniciar a verificação, confirme os dados e clique no botão \"Confirmar\"");
}

// ------------------------------------------------------------------ lookups

bool Carga_DBF_JUV::Base_Verificada_Sem_Erro() {
  dm_.JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm_.Juv_Local_IBDatabase, "Select CTR_RESULT from S_CTR");
  q.Abre();
  // Only the first row of S_CTR counts; no row or a null result means not verified, and "0" means
  // verified without error ("9" is written by Deixa_Nao_Verificada).
  bool sim = !q.Eof() && !q[0].Nulo() && q[0].Texto() == "0";
  q.Fecha();
  return sim;
}

std::string Carga_DBF_JUV::Gestor_Nao_Consolidado() {
  // With either table absent there is nothing to compare, and the empty result lets the load go on
  // without asking.
  if (!dm_.Existe_Tabela("CNS_SS") || !dm_.Existe_Tabela("S_SS")) return "";
  dm_.JUV_IBTransaction.Inicia_Se_Inativa();
  // The subquery reads the consolidated managers themselves: with the outer
  // alias inside it, NOT IN would be false as soon as CNS_SS held a row.
  fb::Consulta q(dm_.Juv_Local_IBDatabase,
                 "SELECT s.SS_GESTAO,s.SS_SIGL from S_SS s\n"
                 "Where s.SS_GESTAO not in\n"
                 "(SELECT c.SS_GESTAO from CNS_SS c)");
  q.Abre();
  // Only the first manager found is reported, as "code - acronym".
  std::string g = q.Eof() ? "" : q["SS_GESTAO"].Texto() + " - " + q["SS_SIGL"].Texto();
  q.Fecha();
  return g;
}

void Carga_DBF_JUV::Limpa_Faixas_APAC_Outras_UF(const std::string& uf) {
  // Reset first, so Confere_Faixas_APAC re-keys only when this call actually deleted rows.
  faixas_apagadas_ = false;
  dm_.JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm_.Juv_Local_IBDatabase,
                 "Select count(*) from S_FXAPAC\nWhere  Substring(FX_INI from 1 for 2)<>:parametro0");
  q.Param("parametro0", uf);
  q.Abre();
  long long outras = q.Eof() ? 0 : q[0].Inteiro();
  q.Fecha();
  // The count avoids a delete, and with it a re-keying, when every range already starts with this
  // state's code.
  if (outras == 0) return;
  // Inside the load transaction: committed with the load, undone with it.
  fb::Consulta d(dm_.Juv_Local_IBDatabase,
                 "Delete from S_FXAPAC\nWhere  Substring(FX_INI from 1 for 2)<>:parametro0");
  d.Param("parametro0", uf);
  d.Executa();
  faixas_apagadas_ = true;
}

bool Carga_DBF_JUV::Confere_Faixas_APAC(const std::string& uf) {
  const std::string& cmp = Estado().cmp;
  // Competences from "200904" skip the check; the comparison is of six-digit text.
  if (cmp >= "200904") return true;
  dm_.JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm_.Juv_Local_IBDatabase,
                 "Select count(*) from S_FXAPAC\nWhere  Substring(FX_INI from 1 for 2)=:parametro0");
  q.Param("parametro0", uf);
  q.Abre();
  long long proprias = q.Eof() ? 0 : q[0].Inteiro();
  q.Fecha();
  // With no range of the state, the table is accepted only up to "200809"; from "200810" to
  // "200903" an empty set counts as corrupt and fails the load.
  if (proprias == 0) return cmp <= "200809";
  // Without deletions every row keeps its ordinal, so the stored keys still match.
  if (!faixas_apagadas_) return true;
  // The rows after the deleted ones take new ordinals: new keys, in the load
  // transaction, so that nothing is committed before the load is.
  try {
    Recalcula_Tabela(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction, "S_FXAPAC", *Colunas_Chave("S_FXAPAC"));
    return true;
  } catch (const std::exception& e) {
    Mensagem("Erro:2103 - Erro ao gerar chave de segurança da tabela S_FXAPAC: " + std::string(e.what()));
    // A failed re-keying returns false, and the caller undoes the whole load transaction,
    // deletions included.
    return false;
  }
}

// Counts groups, not rows, of equal key columns that occur more than once. "EXP" reads the
// remittance tables through the export connection and writes a report; any other mode reads the
// local movement tables and shows a message.
long long Carga_DBF_JUV::Analisa_Duplicidade(const std::string& modo) {
  const bool exp = modo == "EXP";
  fb::Conexao& c = exp ? dm_.EXP_IBDatabase : dm_.Juv_Local_IBDatabase;
  fb::Transacao& tr = exp ? dm_.EXP_IBTransaction : dm_.JUV_IBTransaction;
  tr.Inicia_Se_Inativa();
  auto grupos = [&](const std::string& tabela, const std::string& colunas, const std::string& onde) {
    fb::Consulta q(c, tr,
                   "Select " + colunas + ", count(*)\nFrom   " + tabela + "\n" + onde + (onde.empty() ? "" : "\n") +
                       "Group  by " + colunas + "\nhaving count(*)>1");
    long long n = 0;
    for (q.Abre(); !q.Eof(); q.Proximo()) ++n;
    q.Fecha();
    return n;
  };
  auto aceitos = [](const std::string& p) {
    // A row is counted when its quantity flag is one of these letters, or is '1' with all four
    // other flags '0'.
    return "(" + p + "_FLQT in ('K','L','M','S','T','N','O','R') or (" + p + "_FLQT='1' and " + p + "_FLPA='0' and " +
           p + "_FLCBO='0' and " + p + "_FLCA='0' and " + p + "_FLIDA='0'))";
  };
  const std::string prd = "PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_INSRG, PRD_CNSPCN, PRD_DTINI, PRD_APANUM, PRD_PA, "
                          "PRD_DTREA, PRD_CNSMED";
  const std::string bpi = "BPI_UID, BPI_CMP, BPI_CNSMED, BPI_CBO, BPI_FLH, BPI_SEQ";
  // Every loaded APAC column, from the first to APA_INE (the movement table
  // has no manager columns; the remittance table has them in front).
  std::string apa;
  // The APAC key is every S_APA column in catalogue order up to and including APA_INE, cut short
  // at check_sum if that column comes first.
  for (const auto& col : catalogo::Local("S_APA").colunas) {
    if (texto::Iguais_Sem_Caixa(col.nome, "check_sum")) break;
    apa += (apa.empty() ? "" : ", ") + col.nome;
    if (texto::Iguais_Sem_Caixa(col.nome, "APA_INE")) break;
  }
  if (!exp) {
    long long e = grupos("S_EMU", "EMU_UID, EMU_CMP, EMU_EMA, EMU_QT_PR, EMU_QT_HR", "");
    long long a = grupos("s_ipu", "IPU_UID, IPU_CMP, IPU_TPFIN, IPU_PA", "");
    // Locally only productions with both PRD_APANUM and PRD_CNSMED non-empty are grouped; the
    // export count takes the opposite set, with both empty.
    long long p = grupos("S_PRD", prd, "Where (PRD_APANUM<>'' AND PRD_CNSMED<>'') and " + aceitos("PRD"));
    long long ap = grupos("S_APA", apa, "");
    long long b = grupos("S_BPI", bpi, "Where " + aceitos("BPI"));
    // EMU's groups are listed in the message but left out of the total, so they never stop the
    // load by themselves.
    long long total = a + p + ap + b;
    if (total > 0) {
      auto linha = [](long long n, const char* texto) { return Alinha_Direita(std::to_string(n), 9) + texto; };
      Mensagem(std::to_string(total) + " registros Duplicados no JUV. Verificação não será realizada.\r\r" +
               linha(a, " registros duplicados na Programação") + "\r" + linha(p, " registros duplicados na Produção") +
               "\r" + linha(ap, " registros duplicados na APAC") + "\r" + linha(b, " registros duplicados no BPI") +
               "\r" + linha(e, " registros duplicados no EMU") + "\r\r" +
               "Volte o Back-up do JUV antes do crédito e execute a consistência");
    }
    return total;
  }
  // As with EMU locally, CBO groups are reported but left out of the returned total.
  long long b = grupos("TB_CBO", "CBO_CONDIC, CBO_UID, CBO_CMP, CBO_CBO, CBO_QT_PR, CBO_QT_HR", "");
  long long a = grupos("tb_ipu", "IPU_GESTOR, IPU_CONDIC, IPU_UID, IPU_CMP, IPU_TPFIN, IPU_PA", "");
  long long p = grupos("TB_PRD", "PRD_GESTOR, PRD_CONDIC, " + prd,
                       "Where (PRD_APANUM='' AND PRD_CNSMED='') and " + aceitos("PRD"));
  long long ap = grupos("TB_APA", "APA_GESTOR, APA_CONDIC, " + apa, "");
  long long bp = grupos("TB_BPI", "BPI_GESTOR, BPI_CONDIC, " + bpi, "Where " + aceitos("BPI"));
  long long total = a + p + ap + bp;
  // The report is written when any group exists, CBO included, even if the returned total is 0.
  if (total + b > 0) {
    const std::string r = "REL_TALMIR_IMP.TXT";
    auto n9 = [](long long n) { return Alinha_Direita(std::to_string(n), 9); };
    Grava_Relatorio("Erro:2001 " + std::to_string(total) +
                        " registros Duplicados no QXV. Importação deste QXV não será realizada.",
                    r, false);
    Grava_Relatorio("Erro:2002 " + n9(a) + " registros duplicados na Programação", r, false);
    Grava_Relatorio("Erro:2003 " + n9(p) + " registros duplicados na Produção", r, false);
    Grava_Relatorio("Erro:2004 " + n9(ap) + " registros duplicados na APAC", r, false);
    Grava_Relatorio("Erro:2005 " + n9(bp) + " registros duplicados no BPI", r, false);
    Grava_Relatorio("Erro:2006 " + n9(b) + " registros duplicados no CBO", r, false);
  }
  return total;
}

// ------------------------------------------------------------------ load

// The previous result must not outlive the tables it described: "9" is
// committed before anything is dropped, so a failed, stopped or killed load
// never leaves an earlier manager's "verified" enabling "Consolidar".
bool Carga_DBF_JUV::Deixa_Nao_Verificada() {
  try {
    fb::Em_Transacao(dm_.Juv_Local_IBDatabase, [&](fb::Transacao& tr) {
      // Runs in a transaction of its own through Em_Transacao, apart from the load transaction, so
      // it is kept even if the load is later undone.
      fb::Consulta q(dm_.Juv_Local_IBDatabase, tr, "Update s_ctr\nset ctr_result=:wResult");
      q.Param("wResult", "9");
      q.Executa();
    });
    return true;
  } catch (const std::exception& e) {
    Mensagem("Erro:2049 - ERRO na carga das tabelas do JUVKAZ, na rotina Cria_tabelas_banco\r" + std::string(e.what()));
    // A failure here stops the load before any table is touched.
    return false;
  }
}

// The movement tables' secondary indexes are kept inactive while the rows go
// in and built once at the load's commit: the same catalogue, several times
// faster than updating three indexes per inserted row.
void Carga_DBF_JUV::Indices_Movimento(bool ativos) {
  // One ALTER INDEX runs per catalogued index of every movement table; the load calls this with
  // false once the tables are re-created and committed, and with true after the last loader
  // succeeds.
  for (const auto& nome : catalogo::Ordem_MOV()) {
    const catalogo::Tabela& t = catalogo::Local(nome);
    for (const auto& i : t.indices)
      dm_.Juv_Local_IBDatabase.Executa("ALTER INDEX " + i.nome + (ativos ? " ACTIVE" : " INACTIVE"));
  }
}

bool Carga_DBF_JUV::Carrega_Tabelas() {
  Carregadores_JUV c(dm_, painel_, entrada);
  using Carregador = bool (Carregadores_JUV::*)();
  // Loaders run in this fixed order; the first one that returns false stops the rest.
  static const Carregador ordem[] = {
      &Carregadores_JUV::Carrega_UPS,    &Carregadores_JUV::Carrega_RAS,    &Carregadores_JUV::Carrega_BPI,
      &Carregadores_JUV::Carrega_CFA,    &Carregadores_JUV::Carrega_CRD,    &Carregadores_JUV::Carrega_APA,
      &Carregadores_JUV::Carrega_DPG,    &Carregadores_JUV::Carrega_FORNEC, &Carregadores_JUV::Carrega_IPU,
      &Carregadores_JUV::Carrega_MNT,    &Carregadores_JUV::Carrega_PRD,    &Carregadores_JUV::Carrega_SRV,
      &Carregadores_JUV::Carrega_EMU,    &Carregadores_JUV::Carrega_SS,     &Carregadores_JUV::Carrega_VPA,
      &Carregadores_JUV::Carrega_CADMUN, &Carregadores_JUV::Carrega_ADESAO, &Carregadores_JUV::Carrega_UPSHA,
      &Carregadores_JUV::Carrega_TRMOTC, &Carregadores_JUV::Carrega_UPSPRF, &Carregadores_JUV::Carrega_EQUIPE,
      &Carregadores_JUV::Carrega_PAREGR, &Carregadores_JUV::Carrega_PRDREP, &Carregadores_JUV::Carrega_PRDHST,
  };
  // Counters are copied back even on failure, so the form can show how far the load got.
  auto guarda = [&] {
    contagens = c.contagens;
    qtd_apac = c.qtd_apac;
    qtd_raas = c.qtd_raas;
    qtd_crd = c.qtd_crd;
    qtd_vpa = c.qtd_vpa;
    srv_anterior = c.srv_anterior;
    emu_anterior = c.emu_anterior;
  };
  for (Carregador f : ordem) {
    Libera_Memoria();
    if (!(c.*f)()) {
      guarda();
      return false;
    }
    ui::Ponto_De_Morte("carga_tabela");
  }
  guarda();
  // The indexes are built at the commit that keeps the rows.
  Indices_Movimento(true);
  bool ok = true;
  // A failing range loader keeps the previous ranges and its message; only
  // the refresh after a successful range load decides the load's result.
  if (c.qtd_raas > 0 && c.Carrega_FXRAAS()) ok = Recalcula_Chaves_Tabela("S_FXRAAS");
  // The APAC ranges are loaded only when the RAAS step, if it ran, kept ok true.
  if (ok && c.qtd_apac > 0 && c.Carrega_FXAPAC()) ok = Recalcula_Chaves_Tabela("S_FXAPAC");
  // Copied again because the range loaders can change the counters.
  guarda();
  return ok;
}

Resultado_Carga Carga_DBF_JUV::sb_carregaClick() {
  // A refusal returns before anything changes on screen or in the database.
  if (!ui::Sink_Atual().Pergunta("Deseja verificar a base do JUV?")) return Resultado_Carga::Recusada;

  painel_.Habilita("sb_carrega", false);
  painel_.Texto("MaskEdit1", Momento_Caixa());
  painel_.Texto("MaskEdit2", "");
  Status("");
  painel_.Progresso("Arquivo_Gauge", 0, 1);
  // Resets the five progress rows (Label, Gauge and Edit 1 to 5); the labels are enabled again
  // only after a load without duplicates.
  for (int f = 1; f <= 5; ++f) {
    const std::string n = std::to_string(f);
    painel_.Habilita("Label" + n, false);
    painel_.Progresso("Gauge" + n, 0, 1);
    painel_.Texto("Edit" + n, "");
  }
  for (const char* b : {"SB_RELATORIO", "SB_CONSOLIDA", "SB_REMESSA", "DriveComboBox1", "DirectoryListBox1"})
    painel_.Habilita(b, false);

  const std::string& cmp = Estado().cmp;
  // The control file is read again because it can change after the folder was chosen; this time a
  // mismatch ends the program instead of only disabling Confirmar.
  auto ctr = Le_Campos(pasta + "s_ctr.dbf", 1, {"CTR_MVM", "CTR_CRD"});
  if (ctr["CTR_MVM"] != cmp) {
    Mensagem("Erro:2062 - Competência do JUVKAZ (" + ctr["CTR_MVM"] + ") diferente do TALMIR (" + cmp + ")");
    throw ui::Fim_Programa(1, "competência do JUV diferente");
  }
  if (ctr["CTR_CRD"] != "F") {
    Mensagem("Erro:2063 - JUVKAZ tem que estar com o crédito processado - (" + ctr["CTR_CRD"] + ")");
    throw ui::Fim_Programa(1, "crédito não processado");
  }

  if (Base_Verificada_Sem_Erro()) {
    std::string g = Gestor_Nao_Consolidado();
    // Answering No keeps the earlier verified base: Consolidar is enabled and nothing is loaded.
    // When every manager is consolidated, no question is asked.
    if (!g.empty() &&
        !ui::Sink_Atual().Pergunta(
            "O gestor " + g +
            " foi verificado, sem erros, e não consolidado.\rDeseja Confirmar a Verificação?\rNAO: O TALMIR não irá "
            "verificar essa base do JUV e irá consolidar a base verificada anteriormente\rSIM: O sistema irá "
            "desprezar a base verificada anteriormente e fará a verificação dessa base do JUV")) {
      consolidar = true;
      painel_.Habilita("SB_CONSOLIDA", true);
      Status("Clicar no botão CONSOLIDAR");
      return Resultado_Carga::Consolidar;
    }
  }

  // The flag is cleared, then pending events are processed; if it has been set again by then, the
  // program ends before the base is touched.
  Falha_Integridade() = false;
  painel_.Processa_Mensagens();
  if (Falha_Integridade()) throw ui::Fim_Programa(1, "falha de integridade");

  fb::Transacao& tr = dm_.JUV_IBTransaction;
  // Whatever ends the program from here on (a duplicate cadastre record, a
  // corrupt table file) must not reach the disconnection, which commits.
  try {
    // "9" is committed first, so from here on a stopped load can only leave the base unverified.
    if (!Deixa_Nao_Verificada()) return Resultado_Carga::Falhou;
    try {
      tr.Inicia_Se_Inativa();
      dm_.Cria_tabelas_banco("MOV");
      tr.Inicia_Se_Inativa();
      // The re-created tables are committed before their indexes are deactivated, and the
      // deactivation is committed before any row goes in.
      tr.Commit();
      Indices_Movimento(false);
      tr.Commit();
    } catch (const std::exception& e) {
      // Only this step is undone; the "9" committed before it stays.
      tr.Desfaz();
      Mensagem("Erro:2049 - ERRO na carga das tabelas do JUVKAZ, na rotina Cria_tabelas_banco\r" +
               std::string(e.what()));
      return Resultado_Carga::Falhou;
    }

    entrada = Entrada_Carga{};
    entrada.pasta = pasta;
    entrada.le_cmp = caixas["LE_CMP"];
    entrada.le_gestao = caixas["LE_GESTAO"];
    entrada.le_bdjuv = caixas["LE_BDJUV"];
    entrada.cmp = cmp;
    // janela holds the competence and the five before it: index 0 is cmp itself, index 5 is five
    // months back.
    for (int i = 0; i < 6; ++i) entrada.janela[i] = Competencia_Anterior(cmp, i);

    try {
      tr.Inicia_Se_Inativa();
      Status("Aguarde, gerando cadastro de Faixas de APACs Pagas");
      // The state code is the first two characters of the normalised manager: "410000" gives "41".
      const std::string uf = entrada.le_gestao.substr(0, 2);
      Limpa_Faixas_APAC_Outras_UF(uf);
      // Range cleanup, re-keying and every table load share tr, so any failure here undoes all of
      // them together.
      if (!Confere_Faixas_APAC(uf)) {
        tr.Desfaz();
        Mensagem("Erro:2064 - Tabela FAIXAS DE APACs JA UTILIZADAS corrompida. Descompactar novamente o BDTALMIR");
        return Resultado_Carga::Falhou;
      }
      if (!Carrega_Tabelas()) {
        // Nothing of a failed load is kept; the next load re-creates the tables anyway.
        tr.Desfaz();
        return Resultado_Carga::Falhou;
      }
      Status("");
      if (tr.Ativa()) tr.Commit();
    } catch (const ui::Fim_Programa&) {
      // Passed on to the outer handler, which undoes tr before rethrowing.
      throw;
    } catch (const std::exception& e) {
      tr.Desfaz();
      Mensagem("Erro:2049 - ERRO na carga das tabelas do JUVKAZ\r" + std::string(e.what()));
      return Resultado_Carga::Falhou;
    }
  } catch (const ui::Fim_Programa&) {
    tr.Desfaz();
    throw;
  }

  Status("Aguarde, analisando duplicidade na base");
  // Duplicates are counted after the commit, so the loaded rows stay, but the result is Duplicada
  // and no verification runs.
  if (Analisa_Duplicidade("LOC") > 0) return Resultado_Carga::Duplicada;
  Status("");
  for (int f = 1; f <= 5; ++f) painel_.Habilita("Label" + std::to_string(f), true);
  // Without a registered verificacao callback the load ends as Carregada.
  if (!verificacao) return Resultado_Carga::Carregada;
  verificacao(*this);
  return Resultado_Carga::Verificada;
}

}  // namespace talmir
