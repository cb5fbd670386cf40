/*
 * Builds and checks the integrity keys of the reference tables. A static character table decides
 * which bytes count in a key. Listas names each table's key columns, Tipo_Tabela classes the
 * tables, and Formas_Colunas turns column values into the text the key uses. Compoe_Chave joins a
 * row's ordinal, those texts and an optional salt taken from S_CDN. Range rows instead get a
 * fixed-point code from Calcula_Faixa, stored shifted by Embaralha. The re-keying routines
 * recompute keys inside the local JUV transaction and either commit, or roll back and show the
 * error.
 */
#include "chaves.h"

#include <cstdio>
#include <map>

#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "firebird.h"
#include "recalculo.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace talmir {
namespace {

// Lookup of the bytes kept in keys: ASCII digits and letters plus the listed single-byte letters.
// Every other byte, blanks and punctuation included, stays false.
struct Tabela_Caracteres {
  bool chave[256] = {};
  Tabela_Caracteres() {
    for (int c = '0'; c <= '9'; ++c) chave[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) chave[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) chave[c] = true;
    // Windows-1252: the accented vowels, c cedilla, n tilde, y diaeresis in both cases.
    static const unsigned char acentuadas[] = {
        0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5,  // a
        0xE8, 0xE9, 0xEA, 0xEB, 0xC8, 0xC9, 0xCA, 0xCB,                          // e
        0xEC, 0xED, 0xEE, 0xEF, 0xCC, 0xCD, 0xCE, 0xCF,                          // i
        0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,              // o
        0xF9, 0xFA, 0xFB, 0xFC, 0xD9, 0xDA, 0xDB, 0xDC,                          // u
        0xE7, 0xC7, 0xF1, 0xD1, 0xFF, 0x9F};
    for (unsigned char c : acentuadas) chave[c] = true;
  }
};

// Built once during static initialisation; Caractere_Chave and Texto_Chave only read it.
const Tabela_Caracteres kCaracteres;

using Lista = std::vector<std::string>;

// Key columns by table name, built on the first call and kept for the whole run, so Colunas_Chave
// can hand out pointers into the map. familia gives one list to several names. The EMU and UPSHA
// lists grow between assignments, so S_EMU has five columns and CNS_EMU six, and CNS_UPSHA has
// four and TB_UPSHA six. A name not set here, such as S_UPSHA, has no list.
const std::map<std::string, Lista>& Listas() {
  static const std::map<std::string, Lista> m = [] {
    std::map<std::string, Lista> r;
    auto familia = [&](std::initializer_list<const char*> tabelas, const Lista& colunas) {
      for (const char* t : tabelas) r[t] = colunas;
    };
    r["TB_CNS"] = {"CNS_CMP", "CNS_GESTOR", "CNS_CONDIC", "CNS_DEPARA", "CNS_BDJUV",
                   "CNS_JUV", "CNS_BDTALMIR", "CNS_MINTALMIR", "CNS_TALMIR", "CNS_CHAVE"};
    familia({"S_APA", "CNS_APA", "TB_APA"},
            {"APA_UID", "APA_NUM", "APA_MUNPCN", "APA_DTNASC", "APA_SEXPCN", "APA_MOTCOB", "APA_DTOBAL",
             "APA_CMP", "APA_MVM", "APA_PRIPAL", "APA_CIDCA", "APA_CATEND"});
    familia({"S_BPI", "CNS_BPI", "TB_BPI"}, {"BPI_UID", "BPI_CMP", "BPI_CNSMED", "BPI_CBO", "BPI_FLH", "BPI_SEQ",
                                             "BPI_PA", "BPI_DTNASC", "BPI_SEXO", "BPI_MVM"});
    familia({"S_CFA", "CNS_CFA", "TB_CFA"}, {"CFAINICIAL", "CFAFINAL", "CFAAMINI", "CFAAMFIN"});
    familia({"S_CRD", "CNS_CRD", "TB_CRD"},
            {"CRD_IN_PF", "CRD_CGCCPF", "CRD_MVM", "CRD_BCO", "CRD_AB", "CRD_CC", "CRD_MN", "CRD_VL", "CRDPAB",
             "CRDMEDIA", "CRDESTRAT", "CRDALTA", "CRDBDP", "CRD_IR", "CRD_DESCIR"});
    familia({"S_DPG", "CNS_DPG", "TB_DPG"}, {"DPG_CMP", "DPG_FLH", "DPG_SEQ", "DPG_UID", "DPG_PA", "DPG_QT",
                                             "DPG_VL", "DPG_VL_EF", "DPG_MVM", "DPG_CL"});
    Lista emu = {"EMU_UID", "EMU_CMP", "EMU_EMA", "EMU_QT_PR", "EMU_QT_HR"};
    r["S_EMU"] = emu;
    emu.push_back("EMU_LOCNAC");
    r["CNS_EMU"] = emu;
    r["TB_CBO"] = {"CBO_UID", "CBO_CMP", "CBO_CBO", "CBO_QT_PR", "CBO_QT_HR", "CBO_LOCNAC"};
    familia({"S_FORNEC", "CNS_FORNEC", "TB_FORNEC"}, {"FOR_CNPJ", "FOR_BANCO", "FOR_AG", "FOR_CC", "FOR_IBGE"});
    familia({"S_IPU", "CNS_IPU", "TB_IPU"}, {"IPU_UID", "IPU_CMP", "IPU_TPFIN", "IPU_PA", "IPU_NAPU", "IPU_QT_O",
                                             "IPU_VU_O", "IPU_VL_O", "IPU_QT_P", "IPU_VL_P", "IPU_QT_A",
                                             "IPU_VL_A", "IPU_MVM"});
    familia({"S_MNT", "CNS_MNT", "TB_MNT"},
            {"MNT_ID", "MNT_CGCFI", "MNT_CGCDV", "MNT_IR", "MNT_AB", "MNT_NU_CC", "MNT_BANCO"});
    familia({"S_PRD", "CNS_PRD", "TB_PRD"},
            {"PRD_UID", "PRD_CMP", "PRD_FLH", "PRD_SEQ", "PRD_PA", "PRD_CBO", "PRD_IDADE", "PRD_QT_P", "PRD_QT_A",
             "PRD_MVM", "PRD_APANUM", "PRD_RUB", "PRD_TPFIN", "PRD_RC", "PRD_CIDPRI", "PRD_CIDSEC", "PRD_CIDCAS",
             "PRD_VL_A"});
    familia({"S_SRV", "CNS_SRV", "TB_SRV"}, {"SRV_UID", "SRV_CMP", "SRV_SR", "SRV_CSF"});
    familia({"S_SS", "CNS_SS", "TB_SS"},
            {"SS_UFIBGE", "SS_UFSIGL", "SS_CGC", "SS_ABDV", "SS_CCDV", "SS_CONDIC", "SS_GESTAO"});
    familia({"S_UPS", "CNS_UPS", "TB_UPS"}, {"UPS_ID", "UPS_UF", "UPS_CGCCPF", "UPS_IR", "UPS_QT_CM", "UPS_QT_EO",
                                             "UPS_QT_SG", "UPS_QT_SPC", "UPS_QT_SCA"});
    Lista upsha = {"UPSHA_UPS", "UPSHA_HA", "UPSHA_INI", "UPSHA_FIM"};
    r["CNS_UPSHA"] = upsha;
    upsha.push_back("UPSHA_LOCNAC");
    upsha.push_back("UPSHA_CHKSM");
    r["TB_UPSHA"] = upsha;
    familia({"S_VPA", "CNS_VPA", "TB_VPA"}, {"VPA_PA", "VPA_CMP", "VPA_TOTAL", "VPA_SP", "VPA_SA"});
    familia({"CNS_VEPE", "TB_VEPE"}, {"CHAVE", "GESTOR", "DESCRICAO", "VALOR", "DT_MVM"});
    familia({"S_FXAPAC", "S_FXRAAS"}, {"FX_INI", "FX_FIM"});
    r["S_CDN"] = {"CDN_TB", "CDN_IT", "CDN_DSCR"};
    r["S_CID"] = {"CD_COD", "OPC",        "CAT",     "SUBCAT",  "RESTRSEXO",
                  "CAMPOS_RAD", "ESTADIO", "REPETE_RAD", "CMP_INI", "CMP_FIM"};
    r["S_CIDM"] = {"CDN_COD"};
    r["S_PA"] = {"PA_CMP", "PA_ID",  "PA_DV",  "PA_TOTAL",   "PA_RUB",     "PA_TPCC",  "PA_AUX",   "PA_CPX", "PA_CTF",
                 "PA_DOC", "PA_IDADEMX", "PA_IDADEMN", "PA_SEXO", "PA_QTDMAX", "PA_LAUDO", "PA_PRINC", "PA_SECUN"};
    r["S_PACBO"] = {"PACBO_CMP", "PACBO_PA", "PACBO_CBO"};
    r["S_PACID"] = {"PACID_CMP", "PACID_PA", "PACID_CID", "PACID_PRIN"};
    r["S_PAHA"] = {"PAHA_CMP", "PAHA_PA", "PAHA_GRP", "PAHA_HA"};
    r["S_PAIN"] = {"PAIN_CMP", "PAIN_PA", "PAIN_HA", "PAIN_IN"};
    r["S_PAPA"] = {"PAPA_CMP", "PAPA_TRAT", "PAPA_PRINC", "PAPA_SECUN", "PAPA_QTMAX"};
    r["S_PASRV"] = {"PASRV_CMP", "PASRV_PA", "PASRV_SRV", "PASRV_CSF"};
    r["S_PATP"] = {"PATP_CMP", "PATP_PA", "PATP_TP", "PATP_AUX"};
    r["S_RUB"] = {"RUB_ID", "RUB_TOTAL"};
    r["S_RUBRICA"] = {"CO_RUBRICA", "CO_RUB_TOTAL"};
    r["S_UPSAUT"] = {"UPSAUT_UPS", "UPSAUT_HA", "UPSAUT_INI", "UPSAUT_FIM"};
    return r;
  }();
  return m;
}

// Fixed-point value in units of 1/10000, from a decimal text; blanks around it are allowed.
__int128 Le_Decimal(const std::string& original) {
  // Only an optional sign, digits and a single dot are accepted; more than 20 digits, a second
  // dot, any other character or no digit at all throws. Tracing "12.34567": 1, 2, 3, 4, 5 and 6
  // build v = 123456 with four decimals, the 7 sets arredonda, later digits are ignored, and v
  // ends as 123457. "12" is scaled to 120000 and ".5" to 5000.
  std::string s = texto::Trim(original);
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  __int128 v = 0;
  int digitos = 0, casas = -1;
  bool arredonda = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      if (++digitos > 20) throw std::invalid_argument("'" + original + "' não é um número válido");
      if (casas < 4) {
        v = v * 10 + (c - '0');
        if (casas >= 0) ++casas;
      } else if (casas == 4) {
        arredonda = c >= '5';  // the fifth decimal rounds half away from zero
        casas = 5;
      }
    } else if (c == '.' && casas < 0) {
      casas = 0;
    } else {
      throw std::invalid_argument("'" + original + "' não é um número válido");
    }
  }
  if (digitos == 0) throw std::invalid_argument("'" + original + "' não é um número válido");
  for (int k = std::max(casas, 0); k < 4; ++k) v *= 10;
  if (arredonda) ++v;
  return neg ? -v : v;
}

// Digits are prepended from the lowest, because the standard library offers no text conversion for
// __int128.
std::string Texto_Int128(__int128 v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  if (neg) v = -v;
  std::string s;
  while (v > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return neg ? "-" + s : s;
}

std::string Codigo_Faixa(const std::string& ini, const std::string& fim, long long ordinal,
                         const std::string& versao, const std::string& cmp, bool raas) {
  const char* variante = raas ? "RAAS" : "APAC";
  try {
    // The salt is the S_CDN description for the variant, trimmed for RAAS only. Any error is shown
    // as 2029 and yields an empty code instead of an exception.
    std::string sal = Descricao_CDN("57", raas ? "FXRAAS" : "FXAPAC");
    if (raas) sal = texto::Trim(sal);
    return Calcula_Faixa(ini, fim, ordinal, versao, cmp, sal, Regra_Faixa::Da_Configuracao());
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro:2029 - Erro ao calcular check_sum da faixa de ") + variante + " " + e.what());
    return "";
  }
}

}  // namespace

bool Caractere_Chave(unsigned char c) { return kCaracteres.chave[c]; }

// Keeps the key bytes in their order and drops the others, so "AB-12 x" becomes "AB12x".
std::string Texto_Chave(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (char c : texto)
    if (kCaracteres.chave[static_cast<unsigned char>(c)]) r += c;
  return r;
}

// The lookup is case-sensitive: any name not listed, lower-case forms included, gives "ERR".
std::string Tipo_Tabela(const std::string& nome) {
  static const std::map<std::string, std::string> classes = [] {
    std::map<std::string, std::string> m;
    for (const char* t : {"S_CDN", "S_CID", "S_CIDM", "S_PA", "S_PACBO", "S_PACID", "S_PAHA", "S_PAIN", "S_PAPA",
                          "S_PASRV", "S_PATP", "S_RUB", "S_RUBRICA", "S_UPSAUT"})
      m[t] = "NAC";
    for (const char* t : {"S_RAS", "S_APA", "S_BPI", "S_CFA", "S_CRD", "S_DPG", "S_EMU", "S_FORNEC", "S_IPU",
                          "S_MNT", "S_PRD", "S_SRV", "S_SS", "S_UPS", "S_UPSHA", "S_UPSVAL", "S_VPA", "S_VEPE",
                          "S_FXAPAC"})
      m[t] = "MOV";
    for (const char* t : {"CNS_APA", "CNS_BPI", "CNS_CFA", "CNS_CRD", "CNS_DPG", "CNS_EMU", "CNS_FORNEC", "CNS_IPU",
                          "CNS_MNT", "CNS_PRD", "CNS_SRV", "CNS_SS", "CNS_UPS", "CNS_UPSHA", "CNS_VPA", "CNS_VEPE"})
      m[t] = "CNS";
    for (const char* t : {"TB_APA", "TB_BPI", "TB_CBO", "TB_CFA", "TB_CNS", "TB_CRD", "TB_DPG", "TB_FORNEC",
                          "TB_IPU", "TB_MNT", "TB_PRD", "TB_SRV", "TB_SS", "TB_UPS", "TB_UPSHA", "TB_VPA", "TB_VEPE"})
      m[t] = "EXP";
    return m;
  }();
  auto it = classes.find(nome);
  return it == classes.end() ? "ERR" : it->second;
}

// Returns null for a table without a key list; otherwise it points into Listas's static map and
// stays valid for the whole run.
const std::vector<std::string>* Colunas_Chave(const std::string& tabela) {
  auto it = Listas().find(tabela);
  return it == Listas().end() ? nullptr : &it->second;
}

bool Aceita_Sem_Chave(const std::string& t) {
  return t == "S_APA" || t == "S_PRD" || t == "S_BPI" || t == "CNS_APA" || t == "CNS_PRD" || t == "CNS_BPI" ||
         t == "TB_APA" || t == "TB_PRD" || t == "TB_BPI";
}

bool Tabela_Producao(const std::string& t) { return t == "S_PRD" || t == "CNS_PRD" || t == "TB_PRD"; }

// Up to 15 significant digits, so 0.1 prints as "0.1" rather than with its binary tail. Very large
// or very small values switch to exponent form, and negative zero becomes "0".
std::string Texto_Numero(double valor) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", valor);
  std::string s = buf;
  return s == "-0" ? "0" : s;
}

// Trailing zeros are cut only after a dot: "12.3400" gives "12.34", "5.000" gives "5", "-.00"
// gives "0", and "100" is kept as it is.
std::string Texto_Decimal(std::string_view decimal) {
  std::string s = texto::Trim(decimal);
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s.empty() || s == "-") return "0";
  return s;
}

// Reads the table's columns from the engine's system tables, passing the table name upper-cased.
// Types 10 and 27 are filed as Real; types 7, 8 and 16 with a negative scale are filed as Decimal;
// every other column stays text. A null scale counts as zero.
Formas_Colunas::Formas_Colunas(fb::Conexao& conexao, fb::Transacao& transacao, const std::string& tabela) {
  fb::Consulta q(conexao, transacao,
                 "select rf.RDB$FIELD_NAME as NOME, f.RDB$FIELD_TYPE as TIPO, f.RDB$FIELD_SCALE as ESCALA\n"
                 "from   RDB$RELATION_FIELDS rf\n"
                 "join   RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE\n"
                 "where  rf.RDB$RELATION_NAME = :tabela");
  q.Param("tabela", texto::Maiusculas_Ascii(tabela));
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    // Names are trimmed because the system tables hold them blank-padded.
    std::string nome = texto::Trim(q["NOME"].Texto());
    long long tipo = q["TIPO"].Inteiro(), escala = q["ESCALA"].Nulo() ? 0 : q["ESCALA"].Inteiro();
    if (tipo == 10 || tipo == 27) reais_.insert(nome);
    else if ((tipo == 7 || tipo == 8 || tipo == 16) && escala < 0) decimais_.insert(nome);
  }
  q.Fecha();
}

// Lookup is by the upper-cased name, so any column found in neither set, unknown ones included, is
// treated as Texto.
Formas_Colunas::Forma Formas_Colunas::Forma_De(const std::string& coluna) const {
  std::string c = texto::Maiusculas_Ascii(coluna);
  if (reais_.count(c)) return Forma::Real;
  if (decimais_.count(c)) return Forma::Decimal;
  return Forma::Texto;
}

// A null value gives an empty text in every form. Decimal columns are read as text and only lose
// trailing zeros, so they are never rounded through a double.
std::string Formas_Colunas::Texto(Forma forma, const fb::Campo& campo) {
  if (campo.Nulo()) return "";
  switch (forma) {
    case Forma::Real: return Texto_Numero(campo.Real());
    case Forma::Decimal: return Texto_Decimal(campo.Texto());
    default: return texto::Trim(campo.Texto());
  }
}

std::string Texto_Ordinal(long long ordinal) { return Formata_Numero(ordinal, 8); }

// Joins the ordinal and the column texts, keeps only the key characters of the whole, then appends
// the salt unfiltered; the salts from Sal_Tabela are already filtered.
std::string Compoe_Chave(long long ordinal, const std::vector<std::string>& textos, const std::string& sal) {
  std::string t = Texto_Ordinal(ordinal);
  for (const auto& s : textos) t += s;
  return Texto_Chave(t) + sal;
}

bool Chaves_Conferem(const std::string& tabela, const std::string& composta, const std::string& armazenada) {
  if (composta == armazenada) return true;
  // For the three PRD tables, keys that differ only after the fiftieth character still match.
  return Tabela_Producao(tabela) && composta.compare(0, 50, armazenada, 0, 50) == 0;
}

bool Tabela_Com_Sal(const std::string& t) {
  return t == "S_CID" || t == "S_PA" || t == "S_PACBO" || t == "S_PACID" || t == "S_PAHA" || t == "S_PAIN" ||
         t == "S_PAPA" || t == "S_PASRV" || t == "S_RUB";
}

std::string Sal_Tabela(const std::string& tabela, const std::string& cmp) {
  // A salt applies only to the tables in Tabela_Com_Sal, and only from cmp "200904" on. The test
  // compares strings, so a cmp of "200812" gets no salt.
  if (!Tabela_Com_Sal(tabela) || cmp < "200904") return "";
  // A proper salt holds key characters only; keeping only those makes a bad
  // salt (or the missing-row text) give the same key whether it is added
  // before or after the text is normalised.
  return Texto_Chave(Descricao_CDN("57", tabela.substr(2)));
}

std::string Descricao_CDN(const std::string& tb, const std::string& it) {
  // Starts the JUV transaction if it is idle and leaves it open for the caller. When no row
  // matches, a fixed not-found text is returned instead of an exception, and callers then use that
  // text as the description.
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  dm.JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction,
                 "Select CDN_DSCR\nFrom  S_CDN\nWhere CDN_TB = :parametro0\nAnd   CDN_IT = :parametro1");
  q.Param("parametro0", tb);
  q.Param("parametro1", it);
  q.Abre();
  std::string d = q.Eof() ? std::string("Não Encontrado na tabela S_CDN") : q["CDN_DSCR"].Texto();
  q.Fecha();
  return d;
}

// ------------------------------------------------------------ range keys

Regra_Faixa Regra_Faixa::Da_Configuracao() {
  // The rule is rejected before any use unless the multiplier and divisor lie in 1..1000000 and
  // every digit's shift keeps it printable.
  const cfg::Configuracao& c = cfg::Atual();
  Regra_Faixa r;
  r.multiplicador = c.Inteiro(cfg::kFaixaMultiplicador);
  r.divisor = c.Inteiro(cfg::kFaixaDivisor);
  if (r.multiplicador <= 0 || r.divisor <= 0 || r.multiplicador > 1000000 || r.divisor > 1000000)
    throw cfg::Erro_Configuracao("Multiplicador e divisor da chave de faixa devem ser inteiros de 1 a 1000000");
  std::tie(r.par_base, r.par_passo) = c.Par(cfg::kFaixaDeslocPar);
  std::tie(r.impar_base, r.impar_passo) = c.Par(cfg::kFaixaDeslocImpar);
  // A shifted digit must stay a printable single-byte character, never a blank.
  for (int p = 0; p < 10; ++p) {
    // Positions 0 to 9 are checked with the same formula Embaralha uses, computed in 64 bits.
    // Faixa_Armazenada restarts the positions at 0 after the tenth character, so this range covers
    // a 15-character code. Example: with par_base 2 and par_passo 1, position 4 is shifted by 6,
    // turning '9' into '?'.
    long long d = p % 2 == 0 ? r.par_base + 1LL * r.par_passo * p : r.impar_base + 1LL * r.impar_passo * p;
    if ('0' + d < 33 || '9' + d > 126)
      throw cfg::Erro_Configuracao(std::string("Deslocamento da chave de faixa leva um dígito para fora dos "
                                               "caracteres imprimíveis (") +
                                   (p % 2 == 0 ? cfg::kFaixaDeslocPar : cfg::kFaixaDeslocImpar) + ")");
  }
  return r;
}

std::string Calcula_Faixa(const std::string& ini, const std::string& fim, long long ordinal,
                          const std::string& versao, const std::string& cmp, const std::string& sal,
                          const Regra_Faixa& regra) {
  // The byte of the version's seventh character enters the sum, so shorter versions are refused.
  if (versao.size() < 7) throw std::invalid_argument("versão '" + versao + "' sem o sétimo caractere");
  // The bounds, cmp and salt are read as decimal texts, and a non-numeric one throws. The ordinal
  // and the version byte count as whole units. Example: a sum of 2.5 (25000) with multiplier 3 and
  // divisor 2 gives 75000, then (150000 + 2) / 4 = 37500, and the integer part is 3. That result
  // is zero-filled to width 15 by Completa_Zeros.
  __int128 soma = Le_Decimal(ini) + Le_Decimal(fim) + static_cast<__int128>(ordinal) * 10000 + Le_Decimal(cmp) +
                  static_cast<__int128>(static_cast<unsigned char>(versao[6])) * 10000 + Le_Decimal(sal);
  __int128 produto = soma * regra.multiplicador;
  bool neg = produto < 0;
  if (neg) produto = -produto;
  __int128 quociente = (2 * produto + regra.divisor) / (2 * regra.divisor);  // rounded to four decimals
  __int128 inteiro = quociente / 10000;
  return Completa_Zeros(Texto_Int128(neg ? -inteiro : inteiro), 15);
}

std::string Codigo_Faixa_APAC(const std::string& ini, const std::string& fim, long long ordinal,
                              const std::string& versao, const std::string& cmp) {
  return Codigo_Faixa(ini, fim, ordinal, versao, cmp, false);
}

std::string Codigo_Faixa_RAAS(const std::string& ini, const std::string& fim, long long ordinal,
                              const std::string& versao, const std::string& cmp) {
  return Codigo_Faixa(ini, fim, ordinal, versao, cmp, true);
}

// Even positions shift by par_base + par_passo × position and odd ones by the impar pair, wrapping
// within a byte. Desembaralha subtracts the same amounts, so with the same rule it restores the
// input.
std::string Embaralha(std::string_view texto, const Regra_Faixa& r) {
  std::string s(texto);
  for (std::size_t p = 0; p < s.size(); ++p) {
    int i = static_cast<int>(p);
    int d = i % 2 == 0 ? r.par_base + r.par_passo * i : r.impar_base + r.impar_passo * i;
    s[p] = static_cast<char>(static_cast<unsigned char>(s[p]) + d);
  }
  return s;
}

std::string Desembaralha(std::string_view texto, const Regra_Faixa& r) {
  std::string s(texto);
  for (std::size_t p = 0; p < s.size(); ++p) {
    int i = static_cast<int>(p);
    int d = i % 2 == 0 ? r.par_base + r.par_passo * i : r.impar_base + r.impar_passo * i;
    s[p] = static_cast<char>(static_cast<unsigned char>(s[p]) - d);
  }
  return s;
}

// These overloads read the configuration again on every call.
std::string Embaralha(std::string_view texto) { return Embaralha(texto, Regra_Faixa::Da_Configuracao()); }
std::string Desembaralha(std::string_view texto) { return Desembaralha(texto, Regra_Faixa::Da_Configuracao()); }

std::string Faixa_Armazenada(const std::string& codigo) {
  Regra_Faixa r = Regra_Faixa::Da_Configuracao();
  // Each part is shifted from position 0, so the eleventh character takes the first position's
  // shift. Faixa_Decodificada splits the same way and reads at most five characters after the
  // tenth.
  return Embaralha(std::string_view(codigo).substr(0, 10), r) +
         Embaralha(std::string_view(codigo).substr(std::min<std::size_t>(10, codigo.size())), r);
}

std::string Faixa_Decodificada(const std::string& armazenada) {
  Regra_Faixa r = Regra_Faixa::Da_Configuracao();
  std::string_view a(armazenada);
  return Desembaralha(a.substr(0, 10), r) + Desembaralha(a.substr(std::min<std::size_t>(10, a.size()), 5), r);
}

// ------------------------------------------------------------ re-keying

bool Recalcula_Chaves_Tabela(const std::string& tabela, ui::Painel* janela, const std::string& rotulo) {
  // Only S_FXAPAC, S_FXRAAS and TB_CNS are handled; any other name returns false without touching
  // the base.
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  const std::string& cmp = Estado().cmp;
  // Rekeys a whole table through Recalcula_Tabela in the JUV transaction, committing on success
  // and rolling back with message 2103 on a std::exception. With com_rotulo, each row updates the
  // window's label with the count of rows before the current one.
  auto ordinaria = [&](const std::string& nome, const std::vector<std::string>& colunas, bool com_rotulo) {
    try {
      dm.JUV_IBTransaction.Inicia_Se_Inativa();
      Recalcula_Tabela(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction, nome, colunas, [&](long long linha) {
        if (com_rotulo && janela)
          janela->Texto(rotulo, "Aguarde, gerando cadastro de Faixas de APACs Pagas " + Formata_Numero(linha - 1, 8));
        ui::Processa_Mensagens();
      });
      dm.JUV_IBTransaction.Commit();
      return true;
    } catch (const std::exception& e) {
      dm.JUV_IBTransaction.Desfaz();
      Mensagem("Erro:2103 - Erro ao gerar chave de segurança da tabela " + nome + ": " + e.what());
      return false;
    }
  };
  if (tabela == "S_FXAPAC") {
    // Before cmp "200904" in string order, the APAC ranges get ordinary keys from FX_INI and
    // FX_FIM; from then on they get range codes.
    if (cmp < "200904") return ordinaria("S_FXAPAC", *Colunas_Chave("S_FXAPAC"), true);
    return Recalcula_Chaves_FXAPAC();
  }
  if (tabela == "S_FXRAAS") {
    if (cmp < "201404") return ordinaria("S_FXRAAS", *Colunas_Chave("S_FXRAAS"), true);
    return Recalcula_Chaves_FXAPAC();  // the RAAS range keys stay as their loader wrote them
  }
  if (tabela == "TB_CNS") return ordinaria("TB_CNS", *Colunas_Chave("TB_CNS"), false);
  return false;
}

// Recomputes every S_FXAPAC code and rewrites only the rows whose stored check_sum decodes to
// something else. Rows are numbered from 1 in the order the query returns them, and that number
// enters the code. Changes are gathered first and written after the reading query is closed, in
// the same transaction, then committed.
bool Recalcula_Chaves_FXAPAC() {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  try {
    dm.JUV_IBTransaction.Inicia_Se_Inativa();
    Regra_Faixa regra = Regra_Faixa::Da_Configuracao();
    std::string sal = Descricao_CDN("57", "FXAPAC");
    // The version and cmp are read from Estado at call time.
    const std::string versao = Estado().min_bdjuv, cmp = Estado().cmp;
    std::vector<std::pair<std::string, std::string>> novas;  // row's engine key, new stored key
    {
      fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction,
                     "Select  FX_INI,\n        FX_FIM,\n        check_sum,\n        RDB$DB_KEY as LINHA\n"
                     "From    s_fxapac");
      long long n = 0;
      for (q.Abre(); !q.Eof(); q.Proximo()) {
        ++n;
        std::string codigo;
        try {
          codigo = Calcula_Faixa(q["FX_INI"].Texto(), q["FX_FIM"].Texto(), n, versao, cmp, sal, regra);
        } catch (const std::exception& e) {
          // The failure is shown as 2029 and rethrown, so the outer handler also rolls back and
          // shows 2028.
          Mensagem(std::string("Erro:2029 - Erro ao calcular check_sum da faixa de APAC ") + e.what());
          throw;
        }
        // The comparison uses the text decoded with the current rule, so a key stored under
        // another rule also counts as different and gets rewritten.
        if (Faixa_Decodificada(q["check_sum"].Texto()) != codigo)
          novas.emplace_back(q["LINHA"].Texto(),
                             Embaralha(std::string_view(codigo).substr(0, 10), regra) +
                                 Embaralha(std::string_view(codigo).substr(10), regra));
        ui::Processa_Mensagens();
      }
      q.Fecha();
    }
    // Each new key is written to the row found by the RDB$DB_KEY value read above.
    Grava_Chaves(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction, "s_fxapac", novas);
    dm.JUV_IBTransaction.Commit();
    return true;
  } catch (const std::exception& e) {
    dm.JUV_IBTransaction.Desfaz();
    Mensagem(std::string("Erro:2028 - Erro ao gerar check_sum da faixa de APAC ") + e.what());
    return false;
  }
}

}  // namespace talmir
