/*
 * Turns one municipality's hospital and ambulatory production databases into rows of the work
 * table quirnola.dbf, then runs the external report generator over that table. Button1Click
 * empties the table and feeds both extractors through one Gravador. On success it writes the
 * control file quirnola.ctl. Button3Click refuses to run until that file names the current
 * municipality and competence and its record count still matches the table. The two database
 * connections are members kept between runs, and each extraction closes and reopens its own; the
 * generator and the viewer are spawned as child processes, and the generator is polled so the
 * window keeps handling messages.
 */
#include "nucleo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "dbf.h"
#include "melvor.h"
#include "municipios.h"
#include "texto.h"

// The process environment, passed unchanged to both kinds of spawned child.
extern char** environ;

namespace quirnola {
namespace {

namespace fs = std::filesystem;

// The control file: removed at the start of each extraction, written only after a successful one,
// and read before the report is run.
const char* kArquivoExecucao = "quirnola.ctl";

// Joins with the path separator; an absolute arquivo would replace pasta entirely.
std::string Caminho(const std::string& pasta, const std::string& arquivo) { return (fs::path(pasta) / arquivo).string(); }

// Delphi's Copy: 1-based start, clipped to the text.
std::string Copia(std::string_view s, std::size_t inicio, std::size_t n) {
  // A start of 0 or past the end gives ""; a count beyond the end is clipped by substr, so
  // Copia("230015", 3, 4) is "0015" and Copia("2300", 3, 4) is "00".
  if (inicio < 1 || inicio > s.size()) return "";
  return std::string(s.substr(inicio - 1, n));
}

// Drops trailing blanks only, e.g. "1234  " becomes "1234", so that fixed-width database texts
// build equal lookup keys.
std::string Direita(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// Parses with Le_Inteiro or throws Erro_Conversao naming the table, the row counted from 1 and the
// column; in both extractors that exception ends the run, and Button1Click then empties the table
// again.
long Numero(std::string_view s, const char* tabela, long long registro, const char* coluna) {
  long v = 0;
  if (!Le_Inteiro(s, v))
    throw Erro_Conversao("'" + std::string(s) + "' não é um número válido (tabela " + tabela + ", registro " +
                         std::to_string(registro) + ", coluna " + coluna + ")");
  return v;
}

}  // namespace

// Only the listed codes have a description, each padded with blanks to 37 characters; an unknown
// code gives an unpadded "".
std::string Descricao_Tipo(long codigo) {
  const char* t = "";
  switch (codigo) {
    case 10: t = "AIH Normal"; break;
    case 13: t = "AIH Lei Estadual - Plantao Saude"; break;
    case 14: t = "AIH Lei Estadual - Convenio"; break;
    case 15: t = "AIH Medicamento - Nao se Aplica"; break;
    case 16: t = "AIH Convenio RUSK/WIRQ"; break;
    case 17: t = "AIH Gestao Estadual"; break;
    case 18: t = "AIH Especial - TOVELA"; break;
    case 19: t = "AIH Convenio Entre Municipios"; break;
    case 20: t = "APAC Normal"; break;
    case 23: t = "APAC Lei Estadual - Plantao Saude"; break;
    case 24: t = "APAC Lei Estadual - Convenio"; break;
    case 25: t = "APAC Medicamento Especializado-BREXO"; break;
    case 26: t = "APAC Convenio RUSK/WIRQ"; break;
    case 27: t = "APAC Gestao Estadual"; break;
    case 28: t = "APAC Especial - TOVELA"; break;
    case 29: t = "APAC Convenio Entre Municipios"; break;
    case 50: t = "AIH Eletiva Federal"; break;
    case 60: t = "APAC Eletiva Federal"; break;
    default: return "";
  }
  std::string s = t;
  s.resize(37, ' ');
  return s;
}

std::string Descricao_Financiamento(long codigo) {
  switch (codigo) {
    case 1: return "PAB";
    case 2: return "AFAR";
    case 4: return "FAEC";
    case 5: return "IMAC";
    case 6: return "MAC";
    case 7: return "VIGI";
    case 8: return "GKAZ";
    default: return "";
  }
}

std::string Descricao_Atendimento(long codigo) {
  switch (codigo) {
    case 1: return "ELETIVO";
    case 2: return "URGENCIA";
    case 3: return "ACIDENTE NO LOCAL DE TRAB.OU A SERV.EMPR";
    case 4: return "ACIDENTE NO TRAJETO PARA O TRABALHO";
    case 5: return "OUTROS TIPOS DE ACIDENTE DE TRANSITO";
    case 6: return "OUTROS TIPOS DE LESOES E ENVENENAMEN";
    case 99: return "CARATER DE ATENDIMENTO N ESPEFICICADO";
    default: return "";
  }
}

// Function-local static, built on first call and shared by Eletivo and the window's hidden list.
const std::vector<std::string>& Procedimentos_Eletivos() {
  static const std::vector<std::string> l = {
      "0403020123", "0404010016", "0404010024", "0404010350", "0404010482", "0404010520", "0405020015",
      "0405020023", "0405030045", "0405030142", "0405030169", "0405030177", "0405030193", "0405050020",
      "0405050321", "0406020566", "0406020574", "0407020276", "0407020284", "0407030026", "0407030034",
      "0407040064", "0407040080", "0407040099", "0407040102", "0407040110", "0408010142", "0408020300",
      "0408020326", "0408040092", "0408050063", "0408050160", "0408050659", "0408050896", "0408060212",
      "0409010200", "0409010219", "0409010286", "0409010294", "0409010561", "0409030040", "0409040240",
      "0409060011", "0409060100", "0409060119", "0409060127", "0409060135", "0409060151", "0409060186",
      "0405050097 ", "0405050100 ", "0405050119", "0405050372",
  };
  return l;
}

bool Eletivo(std::string_view codigo) {
  // Every entry begins with the empty text; an empty code names no procedure.
  if (texto::Trim(codigo).empty()) return false;
  // Prefix match ignoring case: "0404" matches "0404010016", while a code longer than an entry can
  // never match that entry.
  for (const auto& e : Procedimentos_Eletivos())
    if (e.size() >= codigo.size() && texto::Iguais_Sem_Caixa(std::string_view(e).substr(0, codigo.size()), codigo))
      return true;
  return false;
}

// Built once by an immediately invoked lambda: twelve ascending months of the latest year, a "-"
// separator, the previous year ascending, months 1 to 6 and 8 of the year before, then months 12
// down to 8 of the earliest year.
const std::vector<std::string>& Competencias() {
  static const std::vector<std::string> c = [] {
    std::vector<std::string> v;
    // m < 10 adds the leading zero, so month 3 becomes "03" and every entry is six characters.
    for (int m = 1; m <= 12; ++m) v.push_back("2021" + std::string(m < 10 ? "0" : "") + std::to_string(m));
    v.push_back("-");
    for (int m = 1; m <= 12; ++m) v.push_back("2020" + std::string(m < 10 ? "0" : "") + std::to_string(m));
    for (int m = 1; m <= 6; ++m) v.push_back("20190" + std::to_string(m));
    v.push_back("201908");
    for (int m = 12; m >= 8; --m) v.push_back("2018" + std::string(m < 10 ? "0" : "") + std::to_string(m));
    return v;
  }();
  return c;
}

// Trims blanks, allows one leading sign and at most 10 characters in all, and requires digits only
// after the sign; valor is written only on success. Example: " -42 " gives -42, while "+", "", "4
// 2" and "12a" give false.
bool Le_Inteiro(std::string_view s, long& valor) {
  std::string t = texto::Trim(s);
  if (t.empty()) return false;
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size() || t.size() > 10) return false;
  long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  valor = t[0] == '-' ? -v : v;
  return true;
}

// The name is prefix, municipality, the fixed "01N", competence and ".GDB"; e.g. prefix "HM",
// municipality "X1" and competence "Y2" in /d give /d/HMX101NY2.GDB.
std::string Arquivo_Producao(const std::string& pasta, const std::string& prefixo, const std::string& municipio,
                             const std::string& competencia) {
  auto limpo = [](const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
  };
  // Either input empty or holding any character outside ASCII letters and digits gives "", which
  // Button1Click treats as a missing file.
  if (!limpo(municipio) || !limpo(competencia)) return "";
  return Caminho(pasta, prefixo + municipio + "01N" + competencia + ".GDB");
}

// Reads key=value lines; lines without '=' are skipped and a repeated key keeps its last value.
// Only registros decides the result: true when its last occurrence parses, even if municipio or
// competencia are absent. A failed parse still stores 0 in e.registros.
bool Le_Execucao(const std::string& pasta, Execucao& e) {
  std::ifstream f(Caminho(pasta, kArquivoExecucao), std::ios::binary);
  if (!f) return false;
  std::string linha;
  bool registros = false;
  while (std::getline(f, linha)) {
    auto igual = linha.find('=');
    if (igual == std::string::npos) continue;
    std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 1);
    if (chave == "municipio") e.municipio = valor;
    else if (chave == "competencia") e.competencia = valor;
    else if (chave == "registros") {
      long n = 0;
      registros = Le_Inteiro(valor, n);
      e.registros = n;
    }
  }
  return registros;
}

// The work table being filled, with its field positions resolved once.
class Gravador {
 public:
  // Each enum position is looked up by the name at the same index of melvor::Campos_Quirnola(), so
  // the enum below must follow that list's order; every field is resolved before any row is
  // written.
  explicit Gravador(dbf::Tabela& t) : t_(t) {
    for (int i = 0; i < kCampos; ++i) campo_[i] = t_.Indice_Obrigatorio(melvor::Campos_Quirnola()[i].nome);
  }
  // Indices into campo_ and, by position, into melvor::Campos_Quirnola(); kCampos counts them and
  // sizes campo_.
  enum { SISTEMA, DATCPT, CODMNC, CNES, ESPEC, TP_APC_AIH, DSCR_TIPO, TP_PROC, DSCR_PROC, TP_FINANCI, DSCR_FINAN,
         CAR_ATEND, DSCR_ATEND, QTDE, VALOR, N_AIH, SITUACAO, kCampos };
  void Novo() { t_.Novo(); }
  void Texto(int c, std::string_view v) { t_.Define_Texto(campo_[c], v); }
  void Numero(int c, double v) { t_.Define_Numero(campo_[c], v); }
  // Writes the row started by Novo. gravados counts the rows of both extractions and becomes the
  // registros of quirnola.ctl.
  void Grava() {
    t_.Grava();
    ++gravados;
  }
  long long gravados = 0;

 private:
  dbf::Tabela& t_;
  int campo_[kCampos];
};

// Both connections get the same user, the caller's password, dialect 1 and lc_ctype NONE; each
// extraction sets its database file later.
FrmPrincipal_Nucleo::FrmPrincipal_Nucleo(ui::Painel& painel, std::string pasta, std::string senha)
    : painel_(painel), pasta_(std::move(pasta)) {
  for (fb::Conexao* c : {&zok_, &juv_}) {
    c->parametros.usuario = "SYSDBA";
    c->parametros.senha = senha;
    c->parametros.dialeto = 1;
    c->parametros.lc_ctype = "NONE";
  }
}

// Closes both connections and reaps viewers that have already exited; viewers still running are
// left alone.
FrmPrincipal_Nucleo::~FrmPrincipal_Nucleo() {
  zok_.Fecha_Silencioso();
  juv_.Fecha_Silencioso();
  Recolhe_Editores();
}

// Example: "230015" gives the digits "0015", n 15 and slot 5 of Tabela_Municipios(). The code is
// accepted only when it starts with "23" and that slot's name is not empty; "2301" gives "01",
// slot -9, and is refused.
bool FrmPrincipal_Nucleo::Edit1Exit() {
  if (Edit1.empty()) {
    ui::Sink_Atual().Mensagem("Informe o codigo do municipio.");
    Foco(controle::kEdit1);
    return false;
  }
  long n = 0;
  bool lido = false;
  std::string digitos = Copia(Edit1, 3, 4);
  // Le_Inteiro tolerates surrounding blanks and a sign, so those are rejected here separately.
  if (Le_Inteiro(digitos, n) && digitos.find_first_of(" +-") == std::string::npos) {
    long slot = n - 10;
    if (slot >= 0 && slot < kSlots) {
      Nome_Atual = Tabela_Municipios()[slot];
      lido = true;
    }
  }
  // Clearing matters because the check below tests Nome_Atual; a stale name from an earlier code
  // would otherwise be accepted.
  if (!lido) Nome_Atual.clear();
  // The panel shows code and name whenever the slot is found, even if the code then fails the "23"
  // prefix test.
  if (lido) painel_.Texto(controle::kPanel1, Edit1 + " - " + Nome_Atual);
  if (Edit1.rfind("23", 0) == 0 && !Nome_Atual.empty()) return true;
  ui::Sink_Atual().Mensagem("Codigo do municipio Invalido ou Nao encontrado.");
  Foco(controle::kEdit1);
  return false;
}

// Writes one table row per TB_AIH record, valued from the grouped TB_PA sums, with progress on the
// first bar.
void FrmPrincipal_Nucleo::Extrai_Zok(const std::string& arquivo, Gravador& g) {
  // Closing first lets the same member connection move to a new file on every run.
  zok_.Fecha_Silencioso();
  zok_.arquivo = arquivo;
  zok_.Conecta();
  fb::Transacao& tr = zok_.transacao();
  tr.Inicia_Se_Inativa();
  long long total = 0;
  {
    // The count only scales the progress bar; the loop counts rows again itself.
    fb::Consulta q(zok_, tr, "Select count(*) total_reg from tb_AIH");
    q.Abre();
    total = q["TOTAL_REG"].Inteiro();
  }
  painel_.Progresso(controle::kBarraZok, 0, 100);
  painel_.Texto(controle::kTotalZok, std::to_string(total));
  // The value of an AIH is the sum of its procedure lines: one grouped read
  // instead of one query per AIH, the same sums.
  std::unordered_map<std::string, double> somas;
  {
    fb::Consulta q(zok_, tr,
                   "Select pa_cmpt, pa_cnes, pa_num_aih, pa_seq_princ, sum(pa_valor) valor_pa from tb_pa"
                   " group by pa_cmpt, pa_cnes, pa_num_aih, pa_seq_princ");
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      if (q[0].Nulo() || q[1].Nulo() || q[2].Nulo() || q[3].Nulo()) continue;  // "=" never matches a null
      // Key parts are joined with byte 1, so ("1","23") and ("12","3") stay distinct keys. A null
      // sum is stored as 0.
      somas[Direita(q[0].Texto()) + '\x01' + Direita(q[1].Texto()) + '\x01' + Direita(q[2].Texto()) + '\x01' +
            std::to_string(q[3].Inteiro())] = q[4].Nulo() ? 0.0 : q[4].Real();
    }
  }
  fb::Consulta q(zok_, tr,
                 "Select AH_SEQ, AH_SITUACAO, AH_ESPECIALIDADE, AH_NUM_AIH, AH_CMPT, AH_CNES, AH_MUN_HOSP,"
                 " AH_PROC_REALIZADO, AH_CAR_INTERNACAO, AH_FINANCIAMENTO from TB_AIH");
  long long linha = 0;
  std::string chave;
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    ++linha;
    // Percent of rows read, e.g. row 50 of 200 gives 25; a zero count leaves the bar at 0.
    painel_.Progresso(controle::kBarraZok, total ? linha * 100 / total : 0, 100);
    painel_.Texto(controle::kAtualZok, std::to_string(linha));
    // Lets the window repaint and react during a long read; the window keeps both buttons disabled
    // meanwhile.
    painel_.Processa_Mensagens();
    const std::string num_aih = q[3].Texto(), cnes = q[5].Texto(), proc = q[7].Texto(), car = q[8].Texto(),
                      fin = q[9].Texto();
    const bool eletivo = Eletivo(proc);
    // Municipality is characters 3–6 of AH_MUN_HOSP and the type is characters 5–6 of the AIH
    // number; any non-numeric value throws Erro_Conversao and aborts the whole extraction.
    const long codmnc = Numero(Copia(q[6].Texto(), 3, 4), "TB_AIH", linha, "AH_MUN_HOSP");
    const long tipo = Numero(Copia(num_aih, 5, 2), "TB_AIH", linha, "AH_NUM_AIH");
    const long financ = Numero(fin, "TB_AIH", linha, "AH_FINANCIAMENTO");
    const long atend = Numero(car, "TB_AIH", linha, "AH_CAR_INTERNACAO");
    // Built exactly like the sums' keys. A null sequence becomes 0 here, but any null key column
    // skips the lookup on the next line, so the value written is 0.
    chave = Direita(q[4].Texto()) + '\x01' + Direita(cnes) + '\x01' + Direita(num_aih) + '\x01' +
            std::to_string(q[0].Nulo() ? 0 : q[0].Inteiro());
    auto soma = q[4].Nulo() || q[5].Nulo() || q[3].Nulo() || q[0].Nulo() ? somas.end() : somas.find(chave);
    g.Novo();
    g.Texto(Gravador::SISTEMA, "ZOK");
    g.Texto(Gravador::ESPEC, q[2].Texto());
    // Every row carries the competence chosen in the window, not the record's AH_CMPT.
    g.Texto(Gravador::DATCPT, ComboBox1);
    g.Numero(Gravador::CODMNC, codmnc);
    g.Texto(Gravador::CNES, cnes);
    g.Texto(Gravador::TP_APC_AIH, num_aih);
    g.Texto(Gravador::DSCR_TIPO, Descricao_Tipo(tipo));
    g.Texto(Gravador::TP_PROC, eletivo ? "1" : "2");
    g.Texto(Gravador::DSCR_PROC, eletivo ? "Eletiva Federal" : "Rotina");
    g.Texto(Gravador::TP_FINANCI, fin);
    g.Texto(Gravador::DSCR_FINAN, Descricao_Financiamento(financ));
    g.Texto(Gravador::CAR_ATEND, car);
    g.Texto(Gravador::DSCR_ATEND, Descricao_Atendimento(atend));
    g.Texto(Gravador::SITUACAO, q[1].Texto());
    g.Texto(Gravador::N_AIH, num_aih);
    g.Numero(Gravador::VALOR, soma == somas.end() ? 0.0 : soma->second);
    // Each AIH counts as one, however many procedure lines it has.
    g.Numero(Gravador::QTDE, 1);
    g.Grava();
  }
  q.Fecha();
  tr.Commit();
  // Rows read, each of which was written.
  linhas_zok = linha;
}

// Writes one table row per TB_PRD record, with the character of care joined from TB_APA and
// progress on the second bar.
void FrmPrincipal_Nucleo::Extrai_Juv(const std::string& arquivo, Gravador& g) {
  juv_.Fecha_Silencioso();
  juv_.arquivo = arquivo;
  juv_.Conecta();
  fb::Transacao& tr = juv_.transacao();
  tr.Inicia_Se_Inativa();
  long long total = 0;
  {
    fb::Consulta q(juv_, tr, "Select count(*) total_reg from tb_PRD");
    q.Abre();
    total = q["TOTAL_REG"].Inteiro();
  }
  painel_.Progresso(controle::kBarraJuv, 0, 100);
  painel_.Texto(controle::kTotalJuv, std::to_string(total));
  // Character of care of each APAC: one read of TB_APA, the first row of each
  // key as the per-line query would find it.
  struct Atendimento { bool nulo; std::string valor; };
  // emplace leaves an existing key unchanged, so duplicate TB_APA keys keep the first row read.
  std::unordered_map<std::string, Atendimento> apas;
  {
    fb::Consulta q(juv_, tr, "Select APA_UID, APA_NUM, APA_CMP, APA_CATEND CAR_ATEND from tb_APA");
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      // Rows with a null key column are left out, as an equality lookup would never match them.
      if (q[0].Nulo() || q[1].Nulo() || q[2].Nulo()) continue;
      apas.emplace(Direita(q[0].Texto()) + '\x01' + Direita(q[1].Texto()) + '\x01' + Direita(q[2].Texto()),
                   Atendimento{q[3].Nulo(), q[3].Texto()});
    }
  }
  fb::Consulta q(juv_, tr,
                 "Select PRD_GESTOR, PRD_UID, PRD_CMP, PRD_PA, PRD_QT_A, PRD_VL_A, PRD_APANUM, PRD_RUB from TB_PRD");
  long long linha = 0;
  std::string chave;
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    ++linha;
    painel_.Progresso(controle::kBarraJuv, total ? linha * 100 / total : 0, 100);
    painel_.Texto(controle::kAtualJuv, std::to_string(linha));
    painel_.Processa_Mensagens();
    const std::string pa = q[3].Texto(), uid = q[1].Texto(), apanum = q[6].Texto(), rub = q[7].Texto();
    const bool eletivo = Eletivo(pa);
    const long codmnc = Numero(Copia(q[0].Texto(), 3, 4), "TB_PRD", linha, "PRD_GESTOR");
    std::string tp = "999999", dscr_tipo = "OUTROS PROCEDIMENTOS";
    // An APAC number containing "23" anywhere, not only at its start, becomes the type, described
    // from its characters 5–6; others keep "999999" and the generic description.
    if (apanum.find("23") != std::string::npos) {
      tp = apanum;
      dscr_tipo = Descricao_Tipo(Numero(Copia(apanum, 5, 2), "TB_PRD", linha, "PRD_APANUM"));
    }
    // Financing is the first two characters of PRD_RUB and must be numeric.
    const std::string fin = Copia(rub, 1, 2);
    const long financ = Numero(fin, "TB_PRD", linha, "PRD_RUB");
    // "99" when a key column is null or no TB_APA row matches; a matching row with a null
    // character gives "", which Numero rejects, ending the extraction.
    std::string car = "99";
    if (!q[1].Nulo() && !q[6].Nulo() && !q[2].Nulo()) {
      chave = Direita(uid) + '\x01' + Direita(apanum) + '\x01' + Direita(q[2].Texto());
      auto it = apas.find(chave);
      if (it != apas.end()) car = it->second.nulo ? "" : it->second.valor;
    }
    const long atend = Numero(car, "TB_APA", linha, "APA_CATEND");
    g.Novo();
    // Specialty is "01" for procedure codes starting with "04" and "80" otherwise.
    g.Texto(Gravador::ESPEC, pa.rfind("04", 0) == 0 ? "01" : "80");
    g.Texto(Gravador::SISTEMA, "JUV");
    g.Texto(Gravador::DATCPT, ComboBox1);
    g.Numero(Gravador::CODMNC, codmnc);
    g.Texto(Gravador::CNES, uid);
    g.Texto(Gravador::TP_PROC, eletivo ? "1" : "2");
    g.Texto(Gravador::DSCR_PROC, eletivo ? "Eletiva Federal" : "Rotina");
    g.Texto(Gravador::TP_APC_AIH, tp);
    g.Texto(Gravador::DSCR_TIPO, dscr_tipo);
    g.Texto(Gravador::TP_FINANCI, fin);
    g.Texto(Gravador::DSCR_FINAN, Descricao_Financiamento(financ));
    g.Texto(Gravador::CAR_ATEND, car);
    g.Texto(Gravador::DSCR_ATEND, Descricao_Atendimento(atend));
    // Situation is always "0", and N_AIH holds the APAC number.
    g.Texto(Gravador::SITUACAO, "0");
    g.Texto(Gravador::N_AIH, apanum);
    // Quantity and value come from the record, with nulls as 0.
    g.Numero(Gravador::QTDE, q[4].Nulo() ? 0.0 : static_cast<double>(q[4].Inteiro()));
    g.Numero(Gravador::VALOR, q[5].Nulo() ? 0.0 : q[5].Real());
    g.Grava();
  }
  q.Fecha();
  tr.Commit();
  linhas_juv = linha;
}

// Order: remove the control file, build both database paths, empty the table, run the hospital and
// then the ambulatory extraction into it, and only then record the run in quirnola.ctl.
FrmPrincipal_Nucleo::Extracao FrmPrincipal_Nucleo::Button1Click() {
  if (ComboBox1.empty()) {
    ui::Sink_Atual().Mensagem("Informe a competencia.");
    Foco(controle::kComboBox1);
    return Extracao::Sem_Competencia;
  }
  linhas_zok = linhas_juv = 0;
  painel_.Progresso(controle::kBarraZok, 0, 100);
  painel_.Progresso(controle::kBarraJuv, 0, 100);
  const std::string tabela = Caminho(pasta_, "quirnola.dbf");
  std::error_code ec;
  // Until this run ends well, the report has nothing to present.
  fs::remove(Caminho(pasta_, kArquivoExecucao), ec);
  const std::string hm = Arquivo_Producao(pasta_, "HM", Edit1, ComboBox1);
  const std::string am = Arquivo_Producao(pasta_, "AM", Edit1, ComboBox1);
  // A rejected code or competence gives an empty path and so counts as missing; is_regular_file
  // errors land in ec and also give false.
  const bool tem_hm = !hm.empty() && fs::is_regular_file(hm, ec);
  const bool tem_am = !am.empty() && fs::is_regular_file(am, ec);
  long long registros = 0;
  try {
    // The table is emptied before the files are checked, so a run without files still leaves it
    // empty and with no control file.
    dbf::Tabela t = dbf::Tabela::Esvazia(tabela, melvor::Campos_Quirnola());
    Gravador g(t);
    if (tem_hm) Extrai_Zok(hm, g);
    if (tem_am) Extrai_Juv(am, g);
    registros = g.gravados;
    t.Fecha();
  } catch (const std::exception& e) {
    // Both rollbacks run even when one extraction never started.
    zok_.transacao().Desfaz();
    juv_.transacao().Desfaz();
    // A partial table would read as the municipality's production: empty it again.
    try {
      // Errors while emptying again are swallowed so that the first error is the one reported.
      dbf::Tabela::Esvazia(tabela, melvor::Campos_Quirnola());
    } catch (const std::exception&) {
    }
    ui::Sink_Atual().Mensagem(std::string("Erro: ") + e.what());
    Foco(controle::kButton1);
    return Extracao::Falha;
  }
  if (!tem_hm && !tem_am) {
    Foco(controle::kButton1);
    ui::Sink_Atual().Mensagem("Atenção! não existe arquivos de Produção JUV/ZOK.");
    return Extracao::Sem_Arquivos;
  }
  {
    const std::string ctl = Caminho(pasta_, kArquivoExecucao);
    // Written to a .tmp file and renamed over quirnola.ctl, so a reader sees either no file or a
    // complete one.
    std::ofstream f(ctl + ".tmp", std::ios::binary | std::ios::trunc);
    f << "municipio=" << Edit1 << "\ncompetencia=" << ComboBox1 << "\nregistros=" << registros << "\n";
    f.close();
    // The comma expression renames only when the stream is good and then tests ec. A failure
    // leaves the table filled but unrecorded, so Button3Click refuses it.
    if (!f || (fs::rename(ctl + ".tmp", ctl, ec), ec)) {
      ui::Sink_Atual().Mensagem("Erro: " + ctl + " não pôde ser gravado (" + ec.message() + ")");
      return Extracao::Falha;
    }
  }
  Foco(controle::kButton3);
  ui::Sink_Atual().Mensagem(
      "Valores gerado com sucesso. Para ver o relatorio, clique no botao <<Visualizar Relatorio>>.");
  return Extracao::Sucesso;
}

// Runs the generator with stdout and stderr in melvor.log and the working directory set to the
// folder; returns its exit code, or -1 with a reason in saida.
int FrmPrincipal_Nucleo::Roda_Melvor(std::string& saida) {
  const std::string log = Caminho(pasta_, "melvor.log");
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  // A glibc extension: the child starts inside pasta_.
  posix_spawn_file_actions_addchdir_np(&acoes, pasta_.c_str());
  // Absolute because the child changes directory first, and a relative folder would then be
  // resolved from inside itself.
  std::string pasta_abs = fs::absolute(pasta_).string();
  std::vector<std::string> args = {caminho_melvor, "--pasta", pasta_abs};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int r = posix_spawn(&pid, caminho_melvor.c_str(), &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) {
    // posix_spawn reports failure through its return value, not errno.
    saida = caminho_melvor + ": " + std::strerror(r);
    return -1;
  }
  // The window keeps answering while the generator runs.
  int estado = 0;
  while (true) {
    // WNOHANG returns 0 while the child is running; EINTR just loops again.
    pid_t w = waitpid(pid, &estado, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) {
      saida = std::strerror(errno);
      return -1;
    }
    painel_.Processa_Mensagens();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream f(log, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  // The trimmed, converted log is the text shown when the run fails.
  saida = texto::Utf8_Para_Cp1252(texto::Trim(ss.str()));
  if (WIFEXITED(estado)) return WEXITSTATUS(estado);
  // A child killed by a signal gives 128 plus its number, e.g. 137 for signal 9.
  return 128 + (WIFSIGNALED(estado) ? WTERMSIG(estado) : 0);
}

// Refuses, with a message and "", unless a competence is chosen and quirnola.ctl exists, names the
// same municipality and competence as the inputs, and matches quirnola.dbf's record count.
std::string FrmPrincipal_Nucleo::Button3Click(bool abre_editor) {
  if (ComboBox1.empty()) {
    ui::Sink_Atual().Mensagem("Informe a competencia.");
    Foco(controle::kComboBox1);
    return "";
  }
  Execucao ex;
  if (!Le_Execucao(pasta_, ex)) {
    ui::Sink_Atual().Mensagem(
        "A tabela de trabalho não tem valores gerados com sucesso. Clique em <<Gerar Valores>> antes de "
        "visualizar o relatório.");
    Foco(controle::kButton1);
    return "";
  }
  if (ex.municipio != Edit1 || ex.competencia != ComboBox1) {
    ui::Sink_Atual().Mensagem("A tabela de trabalho tem os valores do município " + ex.municipio +
                              ", competência " + ex.competencia + ". Clique em <<Gerar Valores>> para gerar os de " +
                              Edit1 + ", competência " + ComboBox1 + ".");
    Foco(controle::kButton1);
    return "";
  }
  try {
    dbf::Tabela t = dbf::Tabela::Abre(Caminho(pasta_, "quirnola.dbf"), false);
    // A count unlike the recorded one means the table changed after the run; the exception becomes
    // the message below.
    if (t.Registros() != ex.registros) throw std::runtime_error("quirnola.dbf foi alterada depois de gerada");
  } catch (const std::exception& e) {
    ui::Sink_Atual().Mensagem(std::string("Erro: ") + e.what() + ". Clique em <<Gerar Valores>>.");
    Foco(controle::kButton1);
    return "";
  }
  long codmnc = 0;
  // The result is ignored; a code that does not parse leaves codmnc at 0.
  Le_Inteiro(Copia(Edit1, 3, 4), codmnc);
  std::string arquivo;
  try {
    arquivo = melvor::Arquivo_Relatorio(melvor::Medias::Le(pasta_), static_cast<int>(codmnc), ComboBox1);
  } catch (const std::exception& e) {
    ui::Sink_Atual().Mensagem(std::string("Erro: ") + e.what());
    return "";
  }
  const std::string caminho = Caminho(pasta_, arquivo);
  std::error_code ec;
  fs::remove(caminho, ec);  // only what this run writes is shown

  if (Animacao) Animacao(true);
  // Both buttons stay disabled while Roda_Melvor processes window messages, so no second action
  // can start meanwhile.
  painel_.Habilita(controle::kButton1, false);
  painel_.Habilita(controle::kButton3, false);
  std::string saida;
  int codigo = Roda_Melvor(saida);
  painel_.Habilita(controle::kButton1, true);
  painel_.Habilita(controle::kButton3, true);
  if (Animacao) Animacao(false);
  if (codigo != 0) {
    ui::Sink_Atual().Mensagem("Erro: MELVOR terminou com erro (" + std::to_string(codigo) + "): " + saida);
    return "";
  }
  // A zero exit without the report is taken as no approved production; the earlier removal keeps
  // an old report from passing for this one.
  if (!fs::is_regular_file(caminho, ec)) {
    ui::Sink_Atual().Mensagem("Erro: MELVOR não gravou o relatório " + arquivo +
                              ": o município não tem produção aprovada nesta competência.");
    return "";
  }
  ui::Sink_Atual().Mensagem("Relatorio gerado com sucesso.");
  if (abre_editor) Abre_Editor(caminho);
  return caminho;
}

// Tries editor first, then a non-empty $VISUAL, then xdg-open; posix_spawnp searches PATH. The pid
// is kept so a later call or the destructor can reap it.
bool FrmPrincipal_Nucleo::Abre_Editor(const std::string& caminho) {
  Recolhe_Editores();
  std::string programa = editor;
  if (programa.empty()) {
    const char* v = std::getenv("VISUAL");
    programa = (v && *v) ? v : "xdg-open";
  }
  std::vector<std::string> args = {programa, caminho};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int r = posix_spawnp(&pid, programa.c_str(), nullptr, nullptr, argv.data(), environ);
  if (r != 0) {
    ui::Sink_Atual().Mensagem("Erro: o visualizador " + programa + " não pôde ser iniciado (" + std::strerror(r) +
                              "). O relatório está em " + caminho);
    return false;
  }
  editores_.push_back(pid);
  return true;
}

// waitpid with WNOHANG returns 0 only for a child still running; those are kept, and pids that
// were reaped or are unknown are dropped.
void FrmPrincipal_Nucleo::Recolhe_Editores() {
  std::vector<pid_t> restam;
  for (pid_t p : editores_)
    if (waitpid(p, nullptr, WNOHANG) == 0) restam.push_back(p);
  editores_ = restam;
}

// Closes both connections; viewers keep running and are reaped by the destructor.
void FrmPrincipal_Nucleo::FormClose() {
  zok_.Fecha_Silencioso();
  juv_.Fecha_Silencioso();
}

}  // namespace quirnola
