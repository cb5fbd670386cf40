// Phase 4: individual ambulatory records (BPA-I), APACs and RAAS: the
// patient's data, the authorisations and their clinical reports.
#include "fase_04.h"

#include <cctype>
#include <cstdio>

#include "carga_juv.h"
#include "chaves.h"
#include "gestor.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"
#include "verificacao.h"
#include "verificacao_interna.h"

namespace talmir {

namespace {

// T returns a field's text with its stored padding, so descriptions keep column widths; Tt trims
// it for comparisons and messages.
std::string T(const fb::Consulta& q, const char* campo) { return q[campo].Texto(); }
std::string Tt(const fb::Consulta& q, const char* campo) { return texto::Trim(q[campo].Texto()); }
// Trims the procedure code and keeps at most its first nine characters; "0204030030" becomes
// "020403003", and a shorter code comes back whole. Procedure lookups and comparisons across
// tables go through this so that codes of either length meet on the same key.
std::string Pa9(const std::string& pa) { return texto::Trim(pa).substr(0, 9); }
// Returns an empty string when pos is at or past the end; otherwise substr clamps n to what is
// left.
std::string Parte(const std::string& s, std::size_t pos, std::size_t n) {
  return pos >= s.size() ? std::string() : s.substr(pos, n);
}
// Exact text comparison with no trimming, so callers pass values already trimmed with Tt or
// texto::Trim.
bool Um_De(const std::string& v, std::initializer_list<const char*> lista) {
  for (const char* x : lista)
    if (v == x) return true;
  return false;
}
// An empty string counts as not all digits, so a blank field fails every check that needs digits;
// for example, a blank care type in Critica_BPI is not taken as type 2.
bool So_Digitos(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
// The flag must be exactly one character from the listed set; a blank or longer flag is not
// accepted. BPA-I records that fail this skip checks 1 to 15, and secondary procedures that fail
// it are ignored by Secundario_Com_Valor.
bool Aceito(const std::string& flqt) {
  return flqt.size() == 1 && std::string("KLMNORST").find(flqt[0]) != std::string::npos;
}

// Exact texts compared with the results of the table lookups; a lookup's answer is treated as
// "absent" only when it equals one of these strings character for character.
const std::string kCdnAusente = "Não Encontrado na tabela S_CDN";
const std::string kMunicipioAusente = "Não Encontrado";
const std::string kGestorAusente = "Gestor não identificado";

}  // namespace

// ------------------------------------------------------------ pure rules

bool Cartao_Com_Caracter_Invalido(const std::string& cartao) {
  // Flags any letter that isalpha accepts in the current locale and any listed sign. Digits,
  // blanks and other punctuation pass here and are left to CNS_Valido.
  static const std::string sinais = "!#$%*,-/<>?@[]^{}~";
  for (unsigned char c : cartao) {
    if (std::isalpha(c) || sinais.find(static_cast<char>(c)) != std::string::npos) return true;
    // Windows-1252 letters (accented, Š, Ž, Œ ...) except the two signs among them.
    if ((c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A ||
        c == 0x9C || c == 0x9E || c == 0x9F)
      return true;
  }
  return false;
}

// Needs exactly 15 digits after trimming and a first digit among 1, 2, 7, 8 and 9. Each digit is
// weighted from 15 down to 1, and the sum must be a multiple of 11. Example: "100000000000007"
// gives 1*15 + 7*1 = 22, so it is accepted.
bool CNS_Valido(const std::string& cartao) {
  const std::string c = texto::Trim(cartao);
  if (c.size() != 15 || !So_Digitos(c) || std::string("12789").find(c[0]) == std::string::npos) return false;
  int soma = 0;
  for (std::size_t i = 0; i < 15; ++i) soma += (c[i] - '0') * static_cast<int>(15 - i);
  return soma % 11 == 0;
}

// Trims first; anything other than an upper-case F or M, including a blank, is rejected.
bool Sexo_Valido(const std::string& sexo) {
  const std::string s = texto::Trim(sexo);
  return s == "F" || s == "M";
}

// Valid only with exactly eight digits after trimming, with no separators.
bool CEP_Valido(const std::string& cep) {
  const std::string c = texto::Trim(cep);
  return c.size() == 8 && So_Digitos(c);
}

// Expects yyyymmdd with no trimming. The year must be at least 1, and day limits follow the
// Gregorian leap rule: "20000229" is valid because 2000 is divisible by 400, while "19000229" is
// not.
bool Data_Valida(const std::string& data) {
  if (data.size() != 8 || !So_Digitos(data)) return false;
  const int ano = std::stoi(data.substr(0, 4)), mes = std::stoi(data.substr(4, 2)), dia = std::stoi(data.substr(6, 2));
  if (ano < 1 || mes < 1 || mes > 12 || dia < 1) return false;
  static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
  return dia <= dias[mes - 1] + (mes == 2 && bissexto ? 1 : 0);
}

// Returns 1 for a blank competence, 2 for an invalid birth date or a birth after the care date,
// and 3 for an invalid care date or a care month after the competence. Otherwise it returns 0, and
// the checks run in that order. Dates are compared as text, which orders correctly for
// equal-length digit strings: with cmp "202001" and care date "20200215", "202002" > "202001"
// gives 3.
int Datas_BPI(const std::string& cmp, const std::string& nascimento, const std::string& atendimento) {
  const std::string c = texto::Trim(cmp), n = texto::Trim(nascimento), a = texto::Trim(atendimento);
  if (c.empty()) return 1;
  // A blank care date has nothing to be compared with.
  if (!Data_Valida(n) || (!a.empty() && n > a)) return 2;
  if (!a.empty() && (!Data_Valida(a) || a.substr(0, 6) > c)) return 3;
  return 0;
}

// Compares as text: the birth date must not come after the start of validity, and its yyyymm must
// not come after the competence.
bool Nascimento_Compativel(const std::string& nascimento, const std::string& inicio, const std::string& cmp) {
  const std::string n = texto::Trim(nascimento);
  return n <= texto::Trim(inicio) && n.substr(0, 6) <= texto::Trim(cmp);
}

// Returns the text appended to the error message, or empty when the motive is acceptable. The
// first rule applies only to type "3"; the second needs a blank exit date. The two motive lists
// share no code, so at most one text applies.
std::string Motivo_Cobranca(const std::string& tipo, const std::string& motivo, const std::string& saida) {
  const std::string t = texto::Trim(tipo), m = texto::Trim(motivo);
  std::string r;
  if (t == "3" && Um_De(m, {"21", "22", "23", "24", "25", "27", "28"})) r = " invalido para APAC unica";
  if (Um_De(m, {"11", "12", "14", "15", "16", "18", "26", "31", "41", "42", "43", "51"}) && texto::Trim(saida).empty())
    r = " exige data de saida";
  return r;
}

// Counts months from year zero, adds 11 and converts back, giving the last competence of a
// 12-month validity. Example: 201607 gives 2016*12 + 5 + 11 = 24208, which is year 2017 and month
// 5 + 1 = 6, so "201706". Short or non-numeric input is returned unchanged, and only the first six
// characters are used.
std::string Fim_Validade_12(const std::string& inicio) {
  if (inicio.size() < 6 || !So_Digitos(inicio.substr(0, 6))) return inicio;
  const int total = std::stoi(inicio.substr(0, 4)) * 12 + std::stoi(inicio.substr(4, 2)) - 1 + 11;
  char b[8];
  std::snprintf(b, sizeof b, "%04d%02d", total / 12, total % 12 + 1);
  return b;
}

// Checks the positional clinical report held in varia against the report kind laudo and returns
// one message per problem. The CID check is passed in so that this function needs no database.
// Report kind "02" is checked before the competence cut-off; all the other rules apply only from
// 201406.
std::vector<std::string> Critica_Laudo(const std::string& laudo, const std::string& varia, const std::string& cmp,
                                       const std::string& tpaten,
                                       const std::function<bool(const std::string&)>& cid_inexistente) {
  std::vector<std::string> e;
  // Positions count from 1; a report shorter than a position holds a blank there.
  auto em = [&](int pos) {
    // Converts the 1-based position to an index; positions past the end of the report read as a
    // blank.
    const auto i = static_cast<std::size_t>(pos - 1);
    return i < varia.size() ? varia[i] : ' ';
  };
  // Reads four positions, blanks included, so a short or blank report sends a CID of blanks to the
  // lookup.
  auto cid = [&](int de) {
    std::string c;
    for (int p = de; p < de + 4; ++p) c += em(p);
    if (cid_inexistente(c)) e.push_back("CID Principal (" + c + ") inválido");
  };
  // Adds "<label><char>) inválido" when the character is not among the allowed values, and returns
  // the character so that a later item can depend on it. Value sets starting with a blank accept
  // an empty position.
  auto item = [&](int pos, const std::string& rotulo, const std::string& valores) {
    const char v = em(pos);
    if (valores.find(v) == std::string::npos) e.push_back(rotulo + v + ") inválido");
    return v;
  };
  const std::string l = texto::Trim(laudo), tp = texto::Trim(tpaten);
  if (l == "02") cid(40);
  // Text comparison of yyyymm competences.
  if (cmp < "201406") return e;
  if (tp != "10") {
    if (l == "11") {
      cid(2);
      item(19, "Encaminhado para FAV  (", "SN");
      item(20, "\tEncaminhado para implante de cateter  (", "SN");
      // The anti-HBs item is checked only when the vaccination item reads 'R'.
      if (item(27, "\tSituação vacinal  (", "RN") == 'R') item(28, "Anti HBS   (", "RN");
      item(29, "Influenza (", "SNI");
      item(30, "difteria e Tétano (", "SNI");
      item(31, "Pneumocócica (", "SNI");
      item(48, "anti-corpos de HIV (", " PN");
      item(49, "anti-corpos de HCV (", " PN");
      item(50, "Indicativo de HBsAg (", " PN");
      item(51, "IECA (", "SNI");
      item(52, "medicamentos BRA (", "SNI");
    } else if (l == "12") {
      cid(2);
      item(10, "Duplex prévio (", "SN");
      item(11, "cateter venoso (", "SN");
      item(12, "FAV prévia (", "SN");
      item(13, "Flebites (", "SN");
      item(14, "Hematomas (", "SN");
      item(15, "Veia visível (", "SN");
      item(16, "Presença de pulso (", "SN");
      item(25, "trajeto da FAV  (", "1234");
      item(26, "pulso sem frêmito  (", "SN");
    }
  } else if (l == "11" || l == "12") {
    // The nephrology report of a type-10 care: each of the two history items
    // is read only when the item before it says "1" (it applies).
    cid(2);
    if (em(6) == '1') item(7, "Mais de um ano com nefrologia (", "SNI");
    if (em(8) == '1') item(9, "Situação iniciou (", "AHI");
    // Fitness for transplant is checked only when the transplant situation reads '1'.
    if (item(30, "Situação de transplante (", "1234") == '1') item(31, "Apto a transplante (", "1234");
    item(56, "anti-corpos de HIV (", " PN");
    item(57, "Anti-corpos de HCV (", " PN");
    item(58, "Indicativo de HBsAg (", " PN");
    item(59, "internado (", "SNI");
    item(60, "dialise Peritoneal (", "SNI");
  }
  return e;
}

// ------------------------------------------------------------ lookups

std::string Verificacao::Descricao_CDN_Cache(const std::string& tb, const std::string& it) {
  // Pads the item code with blanks to eight characters, so "5" and "5       " share one cache
  // entry and one lookup. Longer codes are kept as they are. Not-found answers are cached too, so
  // each table and item pair is queried once.
  std::string item = it;
  if (item.size() < 8) item.resize(8, ' ');
  const std::string chave = tb + "|" + item;
  auto i = cdn4_.find(chave);
  if (i != cdn4_.end()) return i->second;
  return cdn4_[chave] = Descricao_CDN(tb, item);
}

// Caches answers by code, including the not-found name, so a repeated bad code is looked up only
// once.
std::string Verificacao::Nome_Gestor_Cache(const std::string& codigo) {
  auto i = gestor_.find(codigo);
  if (i != gestor_.end()) return i->second;
  return gestor_[codigo] = Nome_Gestor(codigo);
}

// Looks up a procedure by competence and nine-character code. The result is cached in pa4_ even
// when no S_PA row exists: an empty optional is stored, so a missing procedure is queried once. A
// null pointer means the procedure is absent.
const Verificacao::Procedimento_Individual* Verificacao::Procedimento_4(const std::string& cmp, const std::string& pa) {
  const std::string pa9 = Pa9(pa);
  const std::string chave = cmp + "|" + pa9;
  auto it = pa4_.find(chave);
  if (it == pa4_.end()) {
    auto& q = (*q_)(
        "select PA_SEXO, PA_CNSPCN, PA_EXIGCAS, PA_APACONT, PA_LAUDO, PA_ELETIVA from S_PA "
        "where PA_CMP = :cmp and PA_ID = :pa");
    q.Param("cmp", cmp);
    q.Param("pa", pa9);
    q.Abre();
    std::optional<Procedimento_Individual> p;
    if (!q.Eof())
      p = Procedimento_Individual{Tt(q, "PA_SEXO"),    Tt(q, "PA_CNSPCN"), Tt(q, "PA_EXIGCAS"),
                                  Tt(q, "PA_APACONT"), Tt(q, "PA_LAUDO"),  Tt(q, "PA_ELETIVA")};
    q.Fecha();
    it = pa4_.emplace(chave, std::move(p)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// Returns 1 for a card containing letters or signs, or failing CNS_Valido, and 0 for a valid card.
// A blank card returns 9 only when the procedure's cnspcn is "S"; a blank card with an unknown
// procedure returns 0.
int Verificacao::Cartao_Paciente(const std::string& cartao, const std::string& pa, const std::string& cmp) {
  const std::string c = texto::Trim(cartao);
  if (Cartao_Com_Caracter_Invalido(c)) return 1;
  if (!c.empty()) return CNS_Valido(c) ? 0 : 1;
  const Procedimento_Individual* p = Procedimento_4(cmp, pa);
  return p && p->cnspcn == "S" ? 9 : 0;
}

// Checks the issuing-body code: 10 characters, a kind letter among E, M, S and U, and characters 2
// and 3 naming a known state. E needs "000" in positions 4 to 6 and four non-zero digits at the
// end. M needs three non-zero digits at the end and positions 2 to 7 naming a known manager. S and
// U need the last seven characters not all zeros.
bool Verificacao::Orgao_Emissor_Valido(const std::string& codigo) {
  const std::string c = texto::Trim(codigo);
  // Every kind names its characters up to the tenth.
  if (c.size() != 10 || std::string("EMSU").find(c[0]) == std::string::npos) return false;
  if (Nome_Estado_Gestor(c.substr(1, 2)).empty()) return false;
  switch (c[0]) {
    case 'E': return c.substr(3, 3) == "000" && So_Digitos(c.substr(6, 4)) && c.substr(6, 4) != "0000";
    case 'M':
      return So_Digitos(c.substr(7, 3)) && c.substr(7, 3) != "000" && Nome_Gestor_Cache(c.substr(1, 6)) != kGestorAusente;
    default: return c.substr(3, 7) != "0000000";
  }
}

// Reports whether the number falls inside any registered range of the chosen table (FX_INI ≤ n ≤
// FX_FIM). The same trimmed value, cut to 12 characters, is bound to both parameters.
bool Verificacao::Numero_Usado(Faixa_Numero faixa, const std::string& numero) {
  auto& q = faixa == Faixa_Numero::APAC
                ? (*q_)("Select first 1 FX_INI from S_FXAPAC\nWhere  (:Param0 >= FX_INI)\nand    (:Param1 <= FX_FIM)")
                : (*q_)("Select first 1 FX_INI from S_FXRAAS\nWhere  (:Param0 >= FX_INI)\nand    (:Param1 <= FX_FIM)");
  const std::string n = texto::Trim(numero).substr(0, 12);
  q.Param("Param0", n);
  q.Param("Param1", n);
  q.Abre();
  const bool achou = !q.Eof();
  q.Fecha();
  return achou;
}

// Scans the APAC's production rows with the APA instrument, in sheet and sequence order. It skips
// rows whose flag is not accepted and rows of the principal procedure itself, matched on nine
// characters. It returns the 1-based position of the first non-zero value field in the first
// offending row, which indexes nomes in Critica_APA, or 0 when there is none. The loop stops as
// soon as r is set.
int Verificacao::Secundario_Com_Valor(const std::string& ups, const std::string& cmp, const std::string& pa,
                                      const std::string& apac) {
  auto& q = (*q_)(
      "select PRD_PA, PRD_FLQT, PRD_VL_P, PRD_VL_A, PRD_VL_FED, PRD_VL_LOC, PRD_VL_INC from S_PRD "
      "where PRD_UID = :ups and PRD_CMP = :cmp and PRD_APANUM = :num and PRD_INSRG = 'APA' order by PRD_FLH, PRD_SEQ");
  q.Param("ups", ups);
  q.Param("cmp", cmp);
  q.Param("num", texto::Trim(apac));
  int r = 0;
  for (q.Abre(); !q.Eof() && r == 0; q.Proximo()) {
    if (!Aceito(Tt(q, "PRD_FLQT")) || Pa9(T(q, "PRD_PA")) == Pa9(pa)) continue;
    int n = 0;
    for (const char* campo : {"PRD_VL_P", "PRD_VL_A", "PRD_VL_FED", "PRD_VL_LOC", "PRD_VL_INC"}) {
      ++n;
      if (q[campo].Real() != 0) {
        r = n;
        break;
      }
    }
  }
  q.Fecha();
  return r;
}

bool Verificacao::APAC_na_Producao(const std::string& ups, const std::string& cmp, const std::string& mvm,
                                   const std::string& apac, bool& cid_diferente) {
  // Cleared first, so the caller never sees a value left from an earlier APAC.
  cid_diferente = false;
  try {
    auto& q = (*q_)(
        "Select PRD_CIDPRI from S_PRD\nWhere  PRD_CMP=:Param0\nAnd    PRD_MVM=:Param1\nAnd    PRD_APANUM=:Param2\n"
        "And    PRD_UID=:Param3\nOrder By PRD_FLH,PRD_SEQ,PRD_PA");
    q.Param("Param0", cmp);
    q.Param("Param1", mvm);
    q.Param("Param2", texto::Trim(apac));
    q.Param("Param3", ups);
    bool achou = false;
    std::string primeiro;
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      const std::string cid = Tt(q, "PRD_CIDPRI");
      // The first procedure's CID is the APAC's; a record without one states nothing else.
      if (!achou)
        primeiro = cid;
      else if (!primeiro.empty() && !cid.empty() && cid != primeiro)
        cid_diferente = true;
      // Set after the comparison, so that only the first row fills primeiro.
      achou = true;
    }
    q.Fecha();
    return achou;
  } catch (const std::exception& e) {
    Mensagem("Erro:2128 - Erro ao verificar se a APAC " + texto::Trim(apac) + " existe na S_PRD " + e.what());
    return false;
  }
}

// True only when a production row matches all five values exactly, with the CNS and start date
// compared as trimmed text.
bool Verificacao::RAAS_na_Producao(const std::string& ups, const std::string& cmp, const std::string& insrg,
                                   const std::string& cns, const std::string& inicio) {
  try {
    auto& q = (*q_)(
        "select first 1 PRD_UID from S_PRD where PRD_UID = :ups and PRD_CMP = :cmp and PRD_INSRG = :insrg and "
        "PRD_CNSPCN = :cns and PRD_DTINI = :ini");
    q.Param("ups", ups);
    q.Param("cmp", cmp);
    q.Param("insrg", insrg);
    q.Param("cns", cns);
    q.Param("ini", inicio);
    q.Abre();
    const bool achou = !q.Eof();
    q.Fecha();
    return achou;
  } catch (const std::exception& e) {
    Mensagem("Erro:2198 - Erro ao verificar se RAAS CNES:" + ups + ",CNSPCN:" + cns + ", DT_INI:" + inicio +
             ",  existe na S_PRD " + e.what());
    return false;
  }
}

// Looks up habilitation 1705 by competence and nine-character procedure code; ups is used only in
// the error message.
bool Verificacao::Habilitacao_1705(const std::string& cmp, const std::string& pa, const std::string& ups) {
  try {
    auto& q = (*q_)("select first 1 PAHA_HA from S_PAHA where PAHA_CMP = :cmp and PAHA_PA = :pa and PAHA_HA = '1705'");
    q.Param("cmp", cmp);
    q.Param("pa", Pa9(pa));
    q.Abre();
    const bool achou = !q.Eof();
    q.Fecha();
    return achou;
  } catch (const std::exception& e) {
    Mensagem("Erro:2043 - Erro ao verificar habilitação 1705 para o CNES: " + ups + " e procedimento " + pa + " " +
             e.what());
    return false;
  }
}

// ------------------------------------------------------------ phase 4

bool Verificacao::Critica_Fase_04(const std::string& r) {
  r_ = r;
  Linha("FASE 4: VERIFICANDO PRODUCAO AMBULATORIAL (BPA-I/APAC)");
  Linha(" ");
  Critica_BPI(r);
  Critica_APA(r);
  Critica_RAS(r);
  return !erro_[4];
}

void Verificacao::Critica_BPI(const std::string& r) {
  r_ = r;
  Linha("        VERIFICANDO PRODUCAO AMBULATORIAL (BPA-I)");
  Linha(" ");
  // The progress maximum comes from Registros_Lidos for S_BPI; the reported totals count the rows
  // actually read.
  const long long max = Registros_Lidos("S_BPI");
  long long total = 0, com_erro = 0;
  std::string unidade_atual;
  // Ordering by unit first makes each unit's rows contiguous, so the cache reset below happens
  // once per unit.
  auto& q = (*q_)("Select * from S_BPI\nOrder By BPI_UID,BPI_CMP,BPI_CNSMED,BPI_CBO,BPI_FLH,BPI_SEQ,BPI_PA");
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    ++total;
    const std::string ups = T(q, "BPI_UID");
    if (ups != unidade_atual) {
      // The unit caches hold one unit at a time.
      Esquece_Unidade();
      unidade_atual = ups;
    }
    const std::string cmp = Tt(q, "BPI_CMP"), mvm = Tt(q, "BPI_MVM"), pa = Tt(q, "BPI_PA");
    const std::string cnsmed_campo = T(q, "BPI_CNSMED"), cnsmed = texto::Trim(cnsmed_campo);
    const std::string descricao = "Competencia: " + T(q, "BPI_CMP") + " - CNES: " + ups + " - CNS MED: " + cnsmed_campo +
                                  " - CBO: " + T(q, "BPI_CBO") + " - Proc: " + T(q, "BPI_PA") +
                                  " - Folha: " + T(q, "BPI_FLH") + " - SEQ: " + T(q, "BPI_SEQ");
    // The part of the description from " - CNES: " onward; date messages put their own competence
    // first and then append this.
    const std::string resto = descricao.substr(descricao.find(" - CNES: "));
    Registro_Erro rec(*this, 4, "S_BPI", T(q, "check_sum"), descricao);

    // Only records with an accepted flag get checks 1 to 15; the character check of the billing
    // line (16) runs on every record.
    if (Aceito(Tt(q, "BPI_FLQT"))) {
      // 1
      std::string cns15 = cnsmed;
      // Left-pads with zeros to 15 characters, so a blank CNS becomes fifteen zeros and is
      // reported as invalid.
      if (cns15.size() < 15) cns15.insert(0, 15 - cns15.size(), '0');
      if (cns15 == "000000000000000") rec.Erro("CNS do Profissional (" + cnsmed_campo + ") inválido");
      // 2
      const std::string org = Tt(q, "BPI_ORG");
      // From 201501 to 201612, BPA-origin records with the listed codes are exempt from the next
      // two exclusivity rules; the rule after them still applies.
      const bool liberado = cmp >= "201501" && cmp <= "201612" && org == "BPA" &&
                            Um_De(pa, {"0204030030", "0203010043", "0203020065", "0203020073", "0204030188",
                                       "0203010019", "0203020081", "0203010078", "0203010086", "0203020022"});
      if (!liberado) {
        if (cmp >= "200909" && Um_De(pa, {"0204030030", "0203010043", "0203020065", "0203020073", "0204030188"}) &&
            !Um_De(org, {"QTR", "ZDP"}))
          rec.Erro("Este procedimento (" + pa + ")" + " é exclusivo de BRUVEST / TELVAR");
        if (Um_De(pa, {"020301001", "020302008", "020301007", "020301008", "020302002"}) && !Um_De(org, {"XBV", "ZDP"}))
          rec.Erro("Este procedimento (" + pa + ")" + " é exclusivo de MIRDOSA / TELVAR");
      }
      if (Um_De(pa, {"080101001", "080101002"}) && !Um_De(org, {"KJF", "KJH"}))
        rec.Erro("Este procedimento (" + pa + ")" + " é exclusivo de VORPEL");
      // 3
      if (!UPS_Cadastrada(ups)) rec.Erro("Estabelecimento não Cadastrado");
      // 4
      if (Nome_Municipio(T(q, "BPI_IBGE")) == kMunicipioAusente)
        rec.Erro("Codigo Municipio (" + Tt(q, "BPI_IBGE") + ") invalido.");
      // 5
      bool servico_ok = true;
      // A missing service is remembered so that Confere_CBO can take it into account.
      if (!Exige_Servico(pa, ups, cmp, mvm)) {
        rec.Erro("Procedimento exige serviço/classificação não cadastrado no estabelecimento");
        servico_ok = false;
      }
      // 6
      if (!cnsmed.empty()) {
        const std::string nasc = Tt(q, "BPI_DTNASC"), aten = Tt(q, "BPI_DTATEN");
        switch (Datas_BPI(cmp, nasc, aten)) {
          case 1: rec.Erro("Competencia invalida: " + cmp + resto); break;
          case 2: rec.Erro("Competencia : " + cmp + "Data de Nascimento invalida : " + nasc + resto); break;
          case 3: rec.Erro("Competencia : " + cmp + "Data de atendimento invalida : " + aten + resto); break;
          default: break;
        }
      }
      // 7
      const int cbo_r = Confere_CBO(pa, ups, cmp, cnsmed.empty() ? "BPAC" : "", servico_ok, mvm, T(q, "BPI_CBO"));
      if (cbo_r & 1) rec.Erro("Procedimento exige CBO não cadastrado no estabelecimento");
      if (cbo_r & 2) rec.Erro("CBO não cadastrado no estabelecimento");
      if (cbo_r & 4) rec.Erro("CBO incompativel com procedimento");
      // 8 to 10
      const std::string raca = Tt(q, "BPI_RACA");
      if (Descricao_CDN_Cache("54", raca) == kCdnAusente) rec.Erro("Codigo de raça (" + raca + ") invalida");
      // Ethnicity is checked only for race "05" and competences after 201012; nationality is
      // checked from 201101.
      if (raca == "05" && cmp > "201012" && Descricao_CDN_Cache("58", Tt(q, "BPI_ETNIA")) == kCdnAusente)
        rec.Erro("Codigo de etnia (" + Tt(q, "BPI_ETNIA") + ") invalida");
      if (cmp >= "201101" && Descricao_CDN_Cache("31", Tt(q, "BPI_NACIO")) == kCdnAusente)
        rec.Erro("Codigo de nacionalidade (" + Tt(q, "BPI_NACIO") + ") invalida");
      // 11: on care type 2 a blank card is allowed
      const std::string caten = Tt(q, "BPI_CATEN"), cnspac = Tt(q, "BPI_CNSPAC");
      // Compared as a number, so "02" also counts as type 2.
      const bool tipo_2 = So_Digitos(caten) && std::stoll(caten) == 2;
      if (!tipo_2 || !cnspac.empty()) {
        const int c = Cartao_Paciente(cnspac, pa, cmp);
        if (c == 1) rec.Erro("CNS do Paciente (" + cnspac + ") Invalida");
        if (c == 9) rec.Erro("Procedimento exige CNS do Paciente (" + pa + ").");
      }
      // 12
      if (!Tipo_Prestador_Compativel(cmp, pa, Tipo_UPS(ups))) rec.Erro("Procedimento Incompativel com Tipo de Prestador");
      // 13
      const std::string cid = Tt(q, "BPI_CID");
      if (!cid.empty() && CID_Inexistente(cid, cmp)) rec.Erro("Codigo CID (" + cid + ") inexistente");
      // 14, 15
      const Procedimento_Individual* p = Procedimento_4(cmp, pa);
      if (!p) {
        rec.Erro("Procedimento não encontrado na tabela de procedimentos");
      } else if ((p->sexo == "F" || p->sexo == "M") && p->sexo != Tt(q, "BPI_SEXO")) {
        rec.Erro("Sexo do Paciente (" + Tt(q, "BPI_SEXO") + ") incompativel com procedimento (exige sexo " + p->sexo);
      }
    }
    // 16, every record
    std::string linha;
    for (const char* f : {"BPI_UID",  "BPI_CMP",   "BPI_CNSMED", "BPI_CBO",  "BPI_FLH",  "BPI_SEQ",  "BPI_PA",
                          "BPI_CNSPAC", "BPI_SEXO", "BPI_IBGE",  "BPI_CID",  "BPI_CATEN", "BPI_NAUT", "BPI_IDADE",
                          "BPI_MVM",  "BPI_ORG",   "BPI_TPFIN", "BPI_RMS",  "BPI_FLPA", "BPI_FLCID", "BPI_FLCBO",
                          "BPI_FLCA", "BPI_FLIDA", "BPI_FLQT",  "BPI_FLER", "BPI_RACA", "BPI_ETNIA", "BPI_NACIO"})
      linha += T(q, f);
    linha = texto::Trim(linha);
    if (!Linha_Valida(linha)) rec.Erro("Linha de Cobrança (" + linha + ") com caracter diferente de número ou letra");
    // Fecha returns true when the record received any error, so a record counts once however many
    // messages it has.
    if (rec.Fecha()) ++com_erro;
    Status(4, "1/3: ", total, max, com_erro);
  }
  q.Fecha();
  Linha("        TOTAL REGISTROS PRODUÇÃO (BPI) VERIFICADOS:" + std::to_string(total));
  Linha("        TOTAL REGISTROS PRODUÇÃO (BPI) COM ERRO   :" + std::to_string(com_erro));
  Linha(" ");
  Linha(" ");
}

void Verificacao::Critica_APA(const std::string& r) {
  r_ = r;
  Linha("        VERIFICANDO PRODUCAO AMBULATORIAL (APAC)");
  Linha(" ");
  const long long max = Conta("select count(*) from S_APA");
  long long total = 0, com_erro = 0;
  // Units are listed first and then read with one query per unit, so memory and the unit caches
  // are released between units.
  std::vector<std::string> unidades;
  {
    auto& u = (*q_)("Select distinct APA_UID from S_APA\nOrder By APA_UID");
    for (u.Abre(); !u.Eof(); u.Proximo()) unidades.push_back(u[0].Texto());
    u.Fecha();
  }
  auto& q = (*q_)("Select * from S_APA\nWhere APA_UID= :CNES\nOrder By APA_CMP,APA_UID,APA_NUM,APA_PRIPAL");
  for (const auto& unidade : unidades) {
    Libera_Memoria();
    Esquece_Unidade();
    q.Param("CNES", unidade);
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      ++total;
      const std::string ups = T(q, "APA_UID"), cmp = Tt(q, "APA_CMP"), mvm = Tt(q, "APA_MVM");
      const std::string tipo = Tt(q, "APA_TPAPAC"), pri = Tt(q, "APA_PRIPAL"), num = Tt(q, "APA_NUM");
      const std::string inicio = "Movimento: " + T(q, "APA_MVM") + " - Competencia: " + T(q, "APA_CMP") +
                                 " - CNES: " + ups;
      const std::string fim = " - APAC: " + T(q, "APA_NUM") + " - Procedimento Principal: " + T(q, "APA_PRIPAL");
      const std::string descricao = inicio + fim;
      Registro_Erro rec(*this, 4, "S_APA", T(q, "check_sum"), descricao);

      // 0: these procedures left the APAC's checks in 201106
      const bool fora = cmp >= "201106" && Um_De(pri, {"030403015", "030403014", "030403013", "030403009", "030403008",
                                                       "030403010", "030403022", "030403011", "030403012"});
      if (fora) {
        Status(4, "2/3: ", total, max, com_erro);
        continue;
      }
      // Type "4" gets only the procedure-not-found message, and only when a principal procedure is
      // given; the description then includes the APAC type.
      if (tipo == "4") {
        // 1
        if (!pri.empty())
          rec.Erro("Procedimento (" + pri + ") não encontrado na tabela de procedimentos",
                   inicio + " - TIPO DE APAC: " + T(q, "APA_TPAPAC") + fim);
      } else if (Tt(q, "APA_INERPP") == "N" && Tt(q, "APA_FLER").empty()) {
        // 2.1
        if (Um_De(texto::Trim(ups), {"2437732", "2341409", "2380390", "2305674", "0009687"}) && mvm >= "200903" &&
            mvm <= "200905" && tipo == "1" && !Habilitacao_1705(cmp, pri, ups))
          rec.Erro("Procedimento Principal: " + pri + " nao permitido para APAC inicial: " + num + " para o CNES : " + ups);
        // 2.2
        const std::string dtinic = Tt(q, "APA_DTINIC"), dtfim = Tt(q, "APA_DTFIM");
        const std::string ini6 = dtinic.substr(0, 6);
        // Example: a start of 201607 gives an end of 201706, so an end date in 201707 is reported.
        if (Pa9(pri) == "030113006" && cmp >= "201607" && ini6 >= "201607" &&
            dtfim.substr(0, 6) > Fim_Validade_12(ini6))
          rec.Erro("APAC com validade fixa de 12 competências. (" + dtinic + " até " + dtfim + ")");
        // 2.3
        const std::string munpcn = Tt(q, "APA_MUNPCN");
        if (Nome_Municipio(munpcn) == kMunicipioAusente) rec.Erro("Codigo Municipio (" + munpcn + ") invalido.");
        // 2.4
        if ((tipo == "1" || tipo == "3") && cmp >= "201003" && pri.rfind("0601", 0) == 0)
          rec.Erro("Erro:2130 - O Procedimento utilizado é invalido para APAC Inicial ou Única. (" + pri + ")");
        // 2.5
        const std::string cns = Tt(q, "APA_CNSPCT");
        switch (Cartao_Paciente(cns, pri, cmp)) {
          case 1: rec.Erro("CNS do Paciente (" + cns + ") Invalida"); break;
          case 9: rec.Erro("Procedimento exige CNS do Paciente (" + cns + ")."); break;
          default: break;
        }
        // 2.6
        if (!Orgao_Emissor_Valido(T(q, "APA_CODEMI")))
          rec.Erro("Codigo do Orgao Emissor Invalido (" + Tt(q, "APA_CODEMI") + ")");
        // 2.7
        const std::string raca = Tt(q, "APA_RACA");
        if (Descricao_CDN_Cache("54", raca) == kCdnAusente) rec.Erro("Codigo de Raça (" + raca + ") Invalida");
        if (raca == "05" && cmp > "201012" && Descricao_CDN_Cache("58", Tt(q, "APA_ETNIA")) == kCdnAusente)
          rec.Erro("Codigo de etnia (" + Tt(q, "APA_ETNIA") + ") Invalida");
        // 2.8
        if (cmp >= "201403" && Regra_Condicionada(cmp, pri, "0009")) {
          static const char* const nomes[] = {"", "Valor Produzido", "Valor Aprovado", "Valor Federal", "Valor Local",
                                              "Valor Incremento"};
          const int n = Secundario_Com_Valor(ups, cmp, pri, num);
          if (n > 0)
            rec.Erro("Erro, Regra condicionada 0009, APAC (" + num + ") " + nomes[n] + " diferente de zero.",
                     descricao + " - " + nomes[n] + " para procedimento secundario.");
        }
        // 2.9
        if (!Sexo_Valido(T(q, "APA_SEXPCN"))) rec.Erro("Sexo Invalido (" + Tt(q, "APA_SEXPCN") + ") Tem que ser M ou F");
        // 2.10: a continuation carries the number of its initial APAC
        if (tipo != "2") {
          if (Numero_Usado(Faixa_Numero::APAC, num)) rec.Erro("Número de APAC já utilizado em outra competência");
          if (Numero_Usado(Faixa_Numero::RAAS, num))
            rec.Erro("Número de Autorização já utilizado em outra competência Intrumento RAAS");
        }
        // 2.11
        const std::string nasc = Tt(q, "APA_DTNASC");
        if (!Nascimento_Compativel(nasc, dtinic, cmp))
          rec.Erro("Data de Nascimento(" + nasc + ") Incompativel com Inicio de validade (" + dtinic +
                   ") e com competencia(" + cmp + ")");
        // 2.12
        const std::string cidca = Tt(q, "APA_CIDCA");
        // A blank CID is not looked up.
        if (!cidca.empty() && CID_Inexistente(cidca, cmp)) rec.Erro("Codigo CID (" + cidca + ") inexistente");
        // 2.13
        if (Nome_Gestor_Cache(munpcn.substr(0, 6)) == kGestorAusente)
          rec.Erro("Municipio do Paciente (" + munpcn + ") invalido");
        // 2.14
        if (!CEP_Valido(T(q, "APA_CEPPCN"))) rec.Erro("CEP do Paciente (" + Tt(q, "APA_CEPPCN") + ") invalido");
        if (Tt(q, "APA_LOGPCN").empty()) rec.Erro("Logradouro do Paciente (" + Tt(q, "APA_LOGPCN") + ") invalido");
        if (Tt(q, "APA_NMRES").empty()) rec.Erro("Nome do Responsavel (" + Tt(q, "APA_NMRES") + ") invalido");
        if (Tt(q, "APA_MAEPCN").empty()) rec.Erro("Nome da Mae do Paciente (" + Tt(q, "APA_MAEPCN") + ") invalido");
        if (Tt(q, "APA_NMPCN").empty()) rec.Erro("Nome do Paciente (" + Tt(q, "APA_NMPCN") + ") invalido");
        // 2.15
        const Procedimento_Individual* p = Procedimento_4(cmp, pri);
        if (!p) {
          rec.Erro("Procedimento (" + pri + ") não encontrado na tabela de procedimentos");
        } else {
          // 2.16
          if (ini6 >= "201506" && texto::Maiusculas_Ascii(p->exigcas) == "S" && cidca.empty())
            rec.Erro("Procedimento (" + pri + ") exiger CID DE CAUSAS");
          // From 200908, apacont "N" rules out initial and continuation APACs and "S" rules out
          // single APACs. A blank apacont skips both rules.
          if (cmp >= "200908" && !p->apacont.empty()) {
            if ((tipo == "1" || tipo == "2") && p->apacont == "N")
              rec.Erro("Procedimento Principal (" + pri + ") " + "permitido somente para APAC unica.");
            if (tipo == "3" && p->apacont == "S")
              rec.Erro("Procedimento Principal (" + pri + ") " + "nao permitido para APAC unica.");
          }
          // 2.17
          const std::string motcob = Tt(q, "APA_MOTCOB");
          const std::string queixa = Motivo_Cobranca(tipo, motcob, Tt(q, "APA_DTOBAL"));
          if (!queixa.empty()) {
            const std::string nome = tipo == "1" ? " Inicial " : tipo == "2" ? " Continuidade " : tipo == "3" ? " Unica " : "";
            rec.Erro("APAC " + nome + "( " + num + ") " + " motivo de cobranca (" + motcob + ") " + queixa);
          }
          // 2.18
          for (const auto& l : Critica_Laudo(p->laudo, T(q, "APA_VARIA"), cmp, Tt(q, "APA_TPATEN"),
                                             [&](const std::string& c) { return CID_Inexistente(c, cmp); }))
            rec.Erro(l);
          // 2.19
          const std::string sexo = Tt(q, "APA_SEXPCN");
          if ((p->sexo == "F" || p->sexo == "M") && p->sexo != sexo)
            rec.Erro("Sexo do Paciente (" + sexo + ") incompativel com procedimento (exige sexo " + p->sexo + ")");
          // 2.20
          const std::string eletiva = p->eletiva.empty() ? "N" : p->eletiva;
          if (num.size() >= 5 && num[4] == '6' && eletiva == "N" && !(Pa9(pri) == "020101056" && cmp == "200810"))
            rec.Erro("Numero da APAC com quinto digito 6 exclusivo para procedimentos de Cirurgia Eletiva");
          // 2.21
          if (!num.empty()) {
            bool cid_diferente = false;
            if (!APAC_na_Producao(ups, cmp, mvm, num, cid_diferente))
              rec.Erro("APAC (" + num + ") não encontrada na tabela TB_PRD");
            if (cid_diferente)
              rec.Erro("Erro:2129 - Cid Principal, esta diferente do Cid Principal do primeiro procedimento da APAC: (" +
                       num + ")");
          }
          // The billing motive is checked against CDN table 30 for every record that reaches this
          // point.
          if (Descricao_CDN_Cache("30", motcob) == kCdnAusente)
            rec.Erro("Codigo de motivo de cobranca (" + motcob + ") invalido");
        }
      }
      if (rec.Fecha()) ++com_erro;
      Status(4, "2/3: ", total, max, com_erro);
    }
    q.Fecha();
  }
  Linha("        TOTAL REGISTROS PRODUÇÃO (APA) VERIFICADOS:" + std::to_string(max));
  Linha("        TOTAL REGISTROS PRODUÇÃO (APA) COM ERRO   :" + std::to_string(com_erro));
  Linha(" ");
  Linha(" ");
}

void Verificacao::Critica_RAS(const std::string& r) {
  r_ = r;
  Linha("        VERIFICANDO PRODUCAO AMBULATORIAL (RAAS)");
  Linha(" ");
  const long long max = Conta("select count(*) from S_RAS");
  long long total = 0, com_erro = 0;
  // Same per-unit reading as the APAC pass.
  std::vector<std::string> unidades;
  {
    auto& u = (*q_)("SELECT DISTINCT RA_UID from S_RAS \nOrder By RA_UID");
    for (u.Abre(); !u.Eof(); u.Proximo()) unidades.push_back(u[0].Texto());
    u.Fecha();
  }
  auto& q = (*q_)("SELECT * FROM S_RAS\nWHERE RA_UID= :RA_UID\nORDER BY RA_UID, RA_CMP");
  for (const auto& unidade : unidades) {
    Libera_Memoria();
    Esquece_Unidade();
    q.Param("RA_UID", unidade);
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      ++total;
      const std::string ups = T(q, "RA_UID"), cmp = Tt(q, "RA_CMP"), dtinic = Tt(q, "RA_DTINIC");
      const std::string naut = Tt(q, "RA_NAUTO");
      const std::string descricao = "Competencia: " + T(q, "RA_CMP") + " - CNES: " + ups +
                                    " - Instrumento de RG: " + T(q, "RA_INSRG") + " - Paciente: " + T(q, "RA_CNSPCT");
      // The used-number rules name the table apart; the record's block is
      // whichever of the two writes first.
      Registro_Erro numero(*this, 4, "S_RAAS", T(q, "check_sum"), descricao + "Num. Autorizacão:" + naut);
      Registro_Erro ras(*this, 4, "S_RAS", T(q, "check_sum"), descricao);
      // 1
      if (dtinic.substr(0, 6) == cmp && !naut.empty()) {
        if (Numero_Usado(Faixa_Numero::APAC, naut))
          numero.Erro("Número de Autorização já utilizado em APAC em outra competência");
        if (Numero_Usado(Faixa_Numero::RAAS, naut))
          numero.Erro("Número de Autorização já utilizado em outra competência Intrumento RAAS");
      }
      // After a used-number error, all further errors are added to that same S_RAAS record;
      // otherwise they go to S_RAS.
      Registro_Erro& rec = numero.Com_Erro() ? numero : ras;
      // 2
      const std::string munpcn = Tt(q, "RA_MUNPCN");
      if (Nome_Municipio(munpcn) == kMunicipioAusente) rec.Erro("Codigo Municipio (" + munpcn + ") invalido.");
      const std::string raca = Tt(q, "RA_RACA");
      if (Descricao_CDN_Cache("54", raca) == kCdnAusente) rec.Erro("Codigo de Raça (" + raca + ") Invalida");
      // Unlike BPA-I and APAC, ethnicity here is checked for race "05" at any competence.
      if (raca == "05" && Descricao_CDN_Cache("58", Tt(q, "RA_ETNIA")) == kCdnAusente)
        rec.Erro("Codigo de etnia (" + Tt(q, "RA_ETNIA") + ") Invalida");
      if (!Sexo_Valido(T(q, "RA_SEXPCN"))) rec.Erro("Sexo Invalido (" + Tt(q, "RA_SEXPCN") + ") Tem que ser M ou F");
      const std::string nasc = Tt(q, "RA_DTNASC");
      if (!Nascimento_Compativel(nasc, dtinic, cmp))
        rec.Erro("Data de Nascimento(" + nasc + ") Incompativel com Inicio de validade (" + dtinic +
                 ") e com competencia(" + cmp + ")");
      const std::string cidca = Tt(q, "RA_CIDCA");
      if (!cidca.empty() && CID_Inexistente(cidca, cmp)) rec.Erro("Codigo CID (" + cidca + ") inexistente");
      if (!CEP_Valido(T(q, "RA_CEPPCN"))) rec.Erro("CEP do Paciente (" + Tt(q, "RA_CEPPCN") + ") invalido");
      if (Tt(q, "RA_LOGPCN").empty()) rec.Erro("Logradouro do Paciente (" + Tt(q, "RA_LOGPCN") + ") invalido");
      if (Tt(q, "RA_NOMERE").empty()) rec.Erro("Nome do Responsavel (" + Tt(q, "RA_NOMERE") + ") invalido");
      if (Tt(q, "RA_MAEPCN").empty()) rec.Erro("Nome da Mae do Paciente (" + Tt(q, "RA_MAEPCN") + ") invalido");
      if (Tt(q, "RA_NMPCN").empty()) rec.Erro("Nome do Paciente (" + Tt(q, "RA_NMPCN") + ") invalido");
      // 3
      if (!RAAS_na_Producao(ups, cmp, Tt(q, "RA_INSRG"), Tt(q, "RA_CNSPCT"), dtinic))
        rec.Erro(descricao + "RAAS não encontrada na tabela TB_PRD");
      if (rec.Fecha()) ++com_erro;
      Status(4, "3/3: ", total, max, com_erro);
    }
    q.Fecha();
  }
  Linha("        TOTAL REGISTROS PRODUÇÃO (RAAS) VERIFICADOS:" + std::to_string(max));
  Linha("        TOTAL REGISTROS PRODUÇÃO (RAAS) COM ERRO   :" + std::to_string(com_erro));
  Linha(" ");
  Linha(" ");
}

}  // namespace talmir
