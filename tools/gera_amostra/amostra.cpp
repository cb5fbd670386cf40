#include "amostra.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "catalogo.h"
#include "chaves.h"
#include "texto.h"

namespace amostra {

namespace {

// ------------------------------------------------------------ randomness

// Every record draws from its own stream (seed, table, record number), so a
// record of one table can be rebuilt when another table needs it: memory
// stays flat whatever the size.
std::uint64_t Mistura(std::uint64_t x) {
  // Adds a fixed increment and then alternates xor-shifts with multiplications, so neighbouring
  // inputs such as record numbers 5 and 6 give unrelated outputs; the function is pure, which is
  // what lets a record's stream be recreated later.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A small deterministic generator: two instances built from the same seed, table and record number
// yield the same sequence, and changing any of the three gives a different one.
class Aleatorio {
 public:
  // The record number is mixed, combined with the scaled table number and mixed again, then
  // combined with the seed and mixed a third time, so table and record cannot cancel each other
  // out.
  Aleatorio(std::uint64_t semente, std::uint64_t tabela, std::uint64_t n)
      : s_(Mistura(semente ^ Mistura(tabela * 1000003ull ^ Mistura(n)))) {}
  // Each draw feeds the state back through Mistura and returns the new state.
  std::uint64_t Proximo() { return s_ = Mistura(s_); }
  // Reduces a draw by remainder to 0..n-1, e.g. Ate(10) gives one decimal digit; for n of zero or
  // less it returns 0 without drawing, so the stream does not advance.
  long long Ate(long long n) { return n <= 0 ? 0 : static_cast<long long>(Proximo() % static_cast<std::uint64_t>(n)); }
  // Picks one element by index through Ate; the vector must not be empty, which the fixed pools
  // and procedure groups passed here satisfy.
  template <class T>
  const T& Um(const std::vector<T>& v) { return v[static_cast<std::size_t>(Ate(static_cast<long long>(v.size())))]; }

 private:
  std::uint64_t s_;
};

// Stream identifiers for the Aleatorio tables; tUPS is 1 and the others follow in order, so
// inserting a name before tGERAL renumbers the later ones and changes every value drawn under
// them.
enum Tabela : std::uint64_t { tUPS = 1, tPRD, tBPI, tAPA, tRAS, tIPU, tDPG, tSAL, tCRD, tPRF, tGERAL };

// ------------------------------------------------------------ formatting

std::string Zeros(long long v, int largura) {
  // Pads with zeros to the width without cutting longer numbers: Zeros(7, 3) is "007" and
  // Zeros(12345, 3) stays "12345".
  char b[32];
  std::snprintf(b, sizeof b, "%0*lld", largura, v);
  return b;
}
std::string Num(long long v) { return std::to_string(v); }
// Money as JUV writes it: digits read as hundredths.
std::string Dinheiro(long long centavos) { return Zeros(centavos, 15); }

// Read an AAAAMM competence: "201906" gives month 6 and year 2019; std::stoi throws when those
// positions hold no digits.
int Mes(const std::string& cmp) { return std::stoi(cmp.substr(4, 2)); }
int Ano(const std::string& cmp) { return std::stoi(cmp.substr(0, 4)); }

// A valid health-card number (weights 15..1, sum divisible by 11), provisional series.
std::string Cns(std::uint64_t semente) {
  // Uses table 77 and record 0, so one seed gives one card; callers pass fresh draws or distinct
  // seeds to get different cards.
  Aleatorio r(semente, 77, 0);
  for (;;) {
    std::string s = "7";
    for (int i = 1; i < 14; ++i) s += static_cast<char>('0' + r.Ate(10));
    int soma = 0;
    // The fourteen drawn digits carry weights 15 down to 2; the check digit has weight 1, so d
    // makes the whole weighted sum divisible by 11, and a remainder of 0 gives d = 0.
    for (int i = 0; i < 14; ++i) soma += (s[static_cast<std::size_t>(i)] - '0') * (15 - i);
    int d = (11 - soma % 11) % 11;
    // A remainder of 1 would need check digit 10, so the loop draws thirteen new digits from the
    // same stream and tries again.
    if (d < 10) return s + static_cast<char>('0' + d);
  }
}

// ------------------------------------------------------------ fixed pools

const std::vector<std::string> kPrenomes = {"JOÃO",   "JOSÉ",  "MARIA", "ANTÔNIO", "CONCEIÇÃO", "FRANCISCA",
                                            "LUÍS",   "ÂNGELA", "INÊS",  "CÉLIA",   "SEBASTIÃO", "RAIMUNDO"};
const std::vector<std::string> kSobrenomes = {"D'ÁVILA",  "GONÇALVES", "ARAÚJO", "SIMÕES", "BRANDÃO", "ASSUNÇÃO",
                                              "FALCÃO",   "LEMOS",     "SILVA",  "MAGALHÃES", "CÂMARA", "ROMÃO"};
// Positions matter: APAC rows take kCbos[0], RAAS rows kCbos[2], and each unit's two professionals
// kCbos[0] and kCbos[1]; kServicos[0] is the service every APAC and the service faults use.
const std::vector<std::string> kCbos = {"225125", "225142", "223505", "322205", "515105"};
const std::vector<std::pair<std::string, std::string>> kServicos = {{"135", "001"}, {"145", "002"}, {"159", "001"}};
// Every CID here is written to s_cid.dbf and s_cidm.dbf and related to each APAC procedure in
// S_PACID, so drawn CIDs are found in the reference tables.
const std::vector<std::string> kCids = {"C500", "C509", "N180", "I10", "J180", "K359", "A000", "Z000"};
const std::vector<std::string> kRacas = {"01", "02", "03", "04"};

struct Municipio { std::string codigo, nome; };
// Entry 0 is the municipality a state manager's rows name; units outside the month's municipality
// are spread over the list by unit index, and CADMUN.DBF lists all twelve.
const std::vector<Municipio> kMunicipios = {
    {"230440", "FORTALEZA"}, {"230370", "CAUCAIA"},  {"230765", "MARACANAÚ"}, {"231290", "SOBRAL"},
    {"230730", "JUAZEIRO DO NORTE"}, {"230420", "CRATO"}, {"230640", "ITAPIPOCA"}, {"230960", "PACAJUS"},
    {"230100", "AQUIRAZ"}, {"230110", "ARACATI"}, {"230526", "IBARETAMA"}, {"231130", "QUIXADÁ"}};

// id has nine digits and dv one, so Completo gives the ten-character code production rows carry;
// ctf plus rub forms PRD_RUB and centavos is the unit price in hundredths.
struct Procedimento {
  std::string id, dv, doc, insrg, rub, ctf;
  long long centavos;
  std::string Completo() const { return id + dv; }
};

// Ids are raiz plus a two-digit counter and dv is the digit sum modulo 10: "0301010" with j = 1
// gives "030101001", sum 6, code "0301010016".
std::vector<Procedimento> Grupo(const char* raiz, int n, const char* doc, const char* insrg, std::uint64_t semente) {
  std::vector<Procedimento> v;
  for (int j = 1; j <= n; ++j) {
    Procedimento p;
    p.id = std::string(raiz) + Zeros(j, 2);
    int soma = 0;
    for (char c : p.id) soma += c - '0';
    p.dv = std::string(1, static_cast<char>('0' + soma % 10));
    p.doc = doc;
    p.insrg = insrg;
    p.rub = "0000";
    p.ctf = "06";
    // The price stream is keyed by a hash of the id, so with one seed a procedure's price depends
    // on its id, not on its position or group; prices fall between 500 and 30499 hundredths.
    Aleatorio r(semente, tGERAL, std::hash<std::string>{}(p.id));
    p.centavos = 500 + r.Ate(30000);
    v.push_back(p);
  }
  return v;
}

// id goes to UPS_ID and UPS_CNES and to every production row of the unit; cns holds the unit's two
// professionals' cards, reused as requesting, responsible and director cards.
struct Unidade {
  std::string id, cnpj, mnt, mn, nome;
  std::string cns[2];
};

// Everything shared between tables, small whatever the size.
struct Contexto {
  // A copy of the options, so the context stays valid whatever the caller does with its own Opcoes
  // afterwards.
  Opcoes o;
  std::string cmp, uf;
  // The municipality the month's own rows name: the manager itself, or the
  // first municipality of the state when the manager is the state.
  std::string municipio;
  // A six-character manager ending in "0000" is the state: "230000" is state-managed, "230440" is
  // a municipality.
  bool Estadual() const { return o.gestor.size() == 6 && o.gestor.substr(2) == "0000"; }
  // Derived in Prepara from the requested record count; record i of any table belongs to unit i %
  // qtd_unidades.
  long long qtd_unidades, qtd_mnt, qtd_apa, qtd_bpi, qtd_ras, qtd_bpc, qtd_ipu, qtd_dpg;
  // bpc, bpi, apa and psi feed the production; reserva appears only in the reference tables, the
  // regulation rules and the bpi_sexo fault.
  std::vector<Procedimento> bpc, bpi, apa, psi, reserva;
  std::vector<Unidade> unidades;
  // Names are checked against Falhas by Confere_Falhas inside Prepara, so a misspelt fault is
  // refused before this lookup could silently return false.
  bool Falha(const char* nome) const { return o.falhas.count(nome) > 0; }
  // Pointers into the context's own vectors, valid while the Contexto lives; their order bpc, bpi,
  // apa, psi, reserva is the row order of s_pa.dbf.
  std::vector<const Procedimento*> Todos() const {
    std::vector<const Procedimento*> v;
    for (auto* g : {&bpc, &bpi, &apa, &psi, &reserva})
      for (const auto& p : *g) v.push_back(&p);
    return v;
  }
  // Leaves out reserva, so programming rows and relation files only name procedures the production
  // uses.
  std::vector<const Procedimento*> Usados() const {
    std::vector<const Procedimento*> v;
    for (auto* g : {&bpc, &bpi, &apa, &psi})
      for (const auto& p : *g) v.push_back(&p);
    return v;
  }
};

// Refuses unknown faults and competences that are not six characters with a month 1 to 12 (the
// year is not checked), then sizes every table from o.registros.
Contexto Prepara(const Opcoes& o) {
  Confere_Falhas(o.falhas);
  if (o.competencia.size() != 6 || Mes(o.competencia) < 1 || Mes(o.competencia) > 12)
    throw std::invalid_argument("competência inválida: " + o.competencia);
  Contexto c;
  c.o = o;
  c.cmp = o.competencia;
  c.uf = o.gestor.substr(0, 2);
  c.municipio = c.Estadual() ? kMunicipios[0].codigo : o.gestor;
  // With 2000 records: 3 units, 1 maintainer, 100 APACs, 600 BPA-I, 20 RAAS, 1280 BPA-C and 20
  // S_DPG rows; the floor of 3 units leaves room for the unit faults on units 0, 1 and 2.
  const long long n = std::max(1LL, o.registros);
  c.qtd_unidades = std::max(3LL, n / 1000);
  c.qtd_mnt = std::max(1LL, c.qtd_unidades / 4);
  c.qtd_apa = std::max(1LL, n / 20);
  c.qtd_bpi = std::max(1LL, n * 3 / 10);
  c.qtd_ras = std::max(1LL, n / 100);
  // BPA-C gets the remainder, floored at zero: with one record, APAC, BPA-I and RAAS each get
  // their minimum of 1 and BPA-C gets none.
  c.qtd_bpc = std::max(0LL, n - c.qtd_apa - c.qtd_bpi - c.qtd_ras);
  c.qtd_dpg = std::max(1LL, n / 100);
  c.bpc = Grupo("0301010", 20, "0", "BPC", o.semente);
  // Two procedures of other financing types, so that the VEPE statement has
  // a FAEC line (type 04, subtype 0012) and medicines (type 02).
  c.bpc[19].ctf = "04";
  // Indices 19 and 18 are also read by Linha_Bpc, Escreve_Dpg and the S_VPA rows, so resizing the
  // BPC group below 20 would break them.
  c.bpc[19].rub = "0012";
  c.bpc[18].ctf = "02";
  c.bpc[18].rub = "0001";
  c.bpi = Grupo("0211020", 20, "1", "BPI", o.semente);
  c.apa = Grupo("0304020", 10, "3", "APA", o.semente);
  c.psi = Grupo("0301080", 5, "A", "PSI", o.semente);
  c.reserva = Grupo("0309050", 10, "0", "BPC", o.semente);
  // With 2000 records and 55 used procedures: min(max(3, 40), 3 × 55) = 40; the cap keeps i <
  // units × procedures, so each (unit, procedure) pair in IPU occurs at most once.
  c.qtd_ipu = std::min<long long>(std::max(c.qtd_unidades, n / 50), c.qtd_unidades * static_cast<long long>(c.Usados().size()));
  for (long long u = 0; u < c.qtd_unidades; ++u) {
    Unidade un;
    // Unit 0 gets "2400017", unit 1 "2400024"; the document code is an eight-digit root, "0001"
    // and two digits.
    un.id = Zeros(2400017 + u * 7, 7);
    un.cnpj = Zeros(10000000 + u * 37, 8) + "0001" + Zeros(u % 97, 2);
    // Units share maintainers round-robin, and the maintainer code is built the same way
    // Escreve_Mnt builds MNT_ID and MNT_CGCDV, so each unit's UPS_MNT names a listed maintainer.
    long long m = u % c.qtd_mnt;
    un.mnt = Zeros(20000000 + m * 11, 8) + "0001" + Zeros(m % 100, 2);
    // Units 0, 3, 6… are in the month's municipality; unit 1 is in the municipality at index 1,
    // unit 2 at index 2, and so on modulo twelve.
    un.mn = u % 3 == 0 ? c.municipio : kMunicipios[static_cast<std::size_t>(u % kMunicipios.size())].codigo;
    un.nome = "POLICLÍNICA SÃO JOSÉ " + Num(u + 1);
    // Seeds 31·seed + 2u and 31·seed + 2u + 1 differ for every unit and card slot, giving each
    // unit two card numbers of its own.
    un.cns[0] = Cns(o.semente * 31 + static_cast<std::uint64_t>(u) * 2);
    un.cns[1] = Cns(o.semente * 31 + static_cast<std::uint64_t>(u) * 2 + 1);
    c.unidades.push_back(un);
  }
  return c;
}

// Record 0 of each table gets a fixed name with an accent and an apostrophe and draws nothing;
// later names draw three pool entries and are cut to 30 characters.
std::string Nome_Pessoa(Aleatorio& r, long long i) {
  if (i == 0) return "JOÃO D'ÁVILA";
  std::string s = r.Um(kPrenomes) + " " + r.Um(kSobrenomes) + " " + r.Um(kSobrenomes);
  return s.substr(0, 30);
}

struct Pessoa {
  std::string nome, cns, nascimento, sexo, raca;
  int idade;
};

// Draws in a fixed order: name, card, birth year, month, day, sex, race; callers keep drawing from
// the same stream afterwards, so moving a draw here shifts every later value of the record.
Pessoa Paciente(const Contexto& c, Aleatorio& r, long long i) {
  Pessoa p;
  p.nome = Nome_Pessoa(r, i);
  p.cns = Cns(r.Proximo());
  // Birth year starts at 1940 and spans at most 70 years: for competence 2019, 1940 to 2009; a
  // competence before 1943 still gets a span of one year.
  int ano = 1940 + static_cast<int>(r.Ate(std::max(1, std::min(70, Ano(c.cmp) - 1941))));
  int mes = 1 + static_cast<int>(r.Ate(12));
  p.nascimento = Zeros(ano, 4) + Zeros(mes, 2) + Zeros(1 + r.Ate(28), 2);
  // Age ignores the day: born in August 1980 with competence 201906, the age is 2019 − 1980 − 1 =
  // 38.
  p.idade = Ano(c.cmp) - ano - (mes > Mes(c.cmp) ? 1 : 0);
  p.sexo = r.Ate(2) ? "M" : "F";
  p.raca = r.Um(kRacas);
  return p;
}

// Days stop at 28, so the date exists in every month.
std::string Dia_Cmp(const std::string& cmp, Aleatorio& r) { return cmp + Zeros(1 + r.Ate(28), 2); }

// ------------------------------------------------------------ layouts

struct Ajuste {
  std::map<std::string, int> inteiros;       // INTEGER columns and their widths
  std::set<std::string> sem;                 // catalogue columns the file lacks
  std::map<std::string, std::string> nomes;  // catalogue column -> file field
  std::map<std::string, int> larguras;       // character widths that differ from the column
};

// A processed file's fields follow its table's columns: same names and
// widths, integers and money as numeric fields.
std::vector<Campo_DBF> Do_Catalogo(const std::string& tabela, const Ajuste& a = {}) {
  // Fields follow the catalogue's column order with names upper-cased; CHECK_SUM and the columns
  // in a.sem are left out, then renamed through a.nomes.
  std::vector<Campo_DBF> v;
  for (const auto& col : catalogo::Local(tabela).colunas) {
    std::string nome = texto::Maiusculas_Ascii(col.nome);
    if (nome == "CHECK_SUM" || a.sem.count(nome)) continue;
    Campo_DBF f;
    f.nome = a.nomes.count(nome) ? a.nomes.at(nome) : nome;
    const std::string& t = col.tipo;
    // "VARCHAR(30)" becomes a character field of 30; std::stoi stops at the closing parenthesis.
    if (t.rfind("VARCHAR(", 0) == 0 || t.rfind("CHAR(", 0) == 0) {
      f.tipo = 'C';
      f.tamanho = std::stoi(t.substr(t.find('(') + 1));
    } else if (t == "INTEGER") {
      f.tipo = 'N';
      f.tamanho = a.inteiros.count(nome) ? a.inteiros.at(nome) : 6;
    } else {
      f.tipo = 'N';
      f.tamanho = 15;
    }
    // Applied after the type choice, so it overrides any width, as with DPG_PA set to 10.
    if (a.larguras.count(nome)) f.tamanho = a.larguras.at(nome);
    v.push_back(f);
  }
  return v;
}

// Shared by S_PRD.DBF and S_PRDREP.DBF, so rows Escreve_Prd writes fit both layouts.
const Ajuste kPrd{{{"PRD_IDADE", 3}, {"PRD_QT_P", 6}, {"PRD_QT_A", 6}, {"PRD_QTDATR", 6}, {"PRD_QTDATU", 6}}, {}, {}, {}};

// Serves both S_CDN.DBF in the processed folder and s_cdn.dbf among the references.
std::vector<Campo_DBF> Layout_Cdn() { return {{"CDN_TB", 'C', 2}, {"CDN_IT", 'C', 8}, {"CDN_DSCR", 'C', 40}}; }

// Written by hand rather than from the catalogue; the order here is the field order of s_pa.dbf.
std::vector<Campo_DBF> Layout_Pa() {
  return {{"PA_CMP", 'C', 6},     {"PA_ID", 'C', 9},      {"PA_DV", 'C', 1},      {"PA_DC", 'C', 60},
          {"PA_RUB", 'C', 4},     {"PA_TPCC", 'C', 1},    {"PA_AUX", 'C', 20},    {"PA_CPX", 'C', 4},
          {"PA_CTF", 'C', 4},     {"PA_DOC", 'C', 1},     {"PA_IDADEMX", 'N', 4}, {"PA_IDADEMN", 'N', 4},
          {"PA_SEXO", 'C', 1},    {"PA_QTDMAX", 'N', 4},  {"PA_TOTAL", 'N', 15},  {"PA_LAUDO", 'C', 2},
          {"PA_PRINC", 'C', 1},   {"PA_SECUN", 'C', 1},   {"PA_IDEBPA", 'C', 1},  {"PA_CNSPCN", 'C', 1},
          {"PA_CNRAC", 'C', 1},   {"PA_APACONT", 'C', 1}, {"PA_ELETIVA", 'C', 1}, {"PA_EXIGCBO", 'C', 1},
          {"PA_6MESES", 'C', 1},  {"PA_EXIGCAS", 'C', 1}};
}

// Twelve characters fit the range numbers Escreve_Faixas builds: two state digits, two series
// digits and eight digits.
std::vector<Campo_DBF> Layout_Faixa() { return {{"FX_INI", 'C', 12}, {"FX_FIM", 'C', 12}, {"FX_SKSUM", 'C', 15}}; }

using Fabrica = std::function<std::vector<Campo_DBF>(const Contexto*)>;

// Built once on first use; the list order is what Arquivos_Processado reports, and each factory
// receives the context so that width faults apply only when a file is written, not through the
// public Layout.
const std::vector<std::pair<std::string, Fabrica>>& Layouts_Processado() {
  static const std::vector<std::pair<std::string, Fabrica>> v = {
      {"S_CTR.DBF", [](const Contexto*) { return std::vector<Campo_DBF>{{"CTR_MVM", 'C', 6}, {"CTR_CRD", 'C', 1}, {"CTR_VERSAO", 'C', 8}}; }},
      {"S_CDN.DBF", [](const Contexto*) { return Layout_Cdn(); }},
      {"S_SS.DBF", [](const Contexto*) { return Do_Catalogo("S_SS"); }},
      {"S_UPS.DBF",
       [](const Contexto* c) {
         // UPS counters get widths of 3 and 2 instead of the integer default of 6.
         Ajuste a{{{"UPS_QT_CM", 3}, {"UPS_QT_EO", 3}, {"UPS_QT_SG", 2}, {"UPS_QT_SPC", 2}, {"UPS_QT_SCA", 2}}, {}, {}, {}};
         auto v = Do_Catalogo("S_UPS", a);
         // Narrows UPS_QT_EO only when a context is given and the fault is requested.
         if (c && c->Falha("ups_qt_eo_4"))
           for (auto& f : v)
             if (f.nome == "UPS_QT_EO") f.tamanho = 4;
         return v;
       }},
      {"RAS.DBF", [](const Contexto*) { return Do_Catalogo("S_RAS"); }},
      {"S_BPI.DBF",
       [](const Contexto*) {
         // The file lacks the two team columns and names two others differently from the
         // catalogue.
         Ajuste a{{{"BPI_QT_P", 6}, {"BPI_QT_A", 6}, {"BPI_IDADE", 3}},
                  {"BPI_EQP_AREA", "BPI_EQP_SEQ"},
                  {{"BPI_COD_LOGR", "BPI_CDLOGR"}, {"BPI_EQUIP", "BPI_EQUIPE"}},
                  {}};
         return Do_Catalogo("S_BPI", a);
       }},
      {"S_CFA.DBF", [](const Contexto*) { return Do_Catalogo("S_CFA"); }},
      {"S_CRD.DBF", [](const Contexto*) { return Do_Catalogo("S_CRD"); }},
      {"APA.DBF",
       [](const Contexto*) {
         return Do_Catalogo("S_APA", Ajuste{{}, {}, {{"APA_COD_LOGR", "APA_CDLOGR"}, {"APA_CNS_EXE", "APA_CNSEXE"}}, {}});
       }},
      {"S_DPG.DBF", [](const Contexto*) { return Do_Catalogo("S_DPG", Ajuste{{{"DPG_QT", 6}}, {}, {}, {{"DPG_PA", 10}}}); }},
      {"S_FORNEC.DBF", [](const Contexto*) { return Do_Catalogo("S_FORNEC"); }},
      {"IPU.DBF", [](const Contexto*) { return Do_Catalogo("S_IPU", Ajuste{{{"IPU_QT_O", 8}, {"IPU_QT_P", 8}, {"IPU_QT_A", 8}}, {}, {}, {}}); }},
      {"S_IPU.DBF", [](const Contexto*) { return Do_Catalogo("S_IPU", Ajuste{{{"IPU_QT_O", 8}, {"IPU_QT_P", 8}, {"IPU_QT_A", 8}}, {}, {}, {}}); }},
      {"S_MNT.DBF", [](const Contexto*) { return Do_Catalogo("S_MNT"); }},
      {"S_PRD.DBF",
       [](const Contexto* c) {
         // Same pattern as S_UPS: PRD_IDADE goes down to 2 positions only under the prd_idade_2
         // fault.
         auto v = Do_Catalogo("S_PRD", kPrd);
         if (c && c->Falha("prd_idade_2"))
           for (auto& f : v)
             if (f.nome == "PRD_IDADE") f.tamanho = 2;
         return v;
       }},
      {"SRV.DBF", [](const Contexto*) { return Do_Catalogo("S_SRV"); }},
      {"EMU.DBF", [](const Contexto*) { return Do_Catalogo("S_EMU", Ajuste{{{"EMU_QT_PR", 3}, {"EMU_QT_HR", 3}}, {}, {}, {}}); }},
      {"S_VPA.DBF", [](const Contexto*) { return Do_Catalogo("S_VPA"); }},
      {"CADMUN.DBF",
       [](const Contexto*) {
         // The municipality file is not in the catalogue; its code is split into state and
         // municipality parts.
         return std::vector<Campo_DBF>{{"CODUF", 'C', 2},   {"CODMUNIC", 'C', 4}, {"NOME", 'C', 40},
                                       {"CONDIC", 'C', 2},  {"DTHABIL", 'C', 6},  {"CIB_TOV", 'C', 1}};
       }},
      {"ADESAO.DBF", [](const Contexto*) { return Do_Catalogo("ADESAO"); }},
      {"S_UPSHA.DBF",
       [](const Contexto*) {
         // The catalogue's UPSHA_ prefix is shortened to UHA_ in two field names, which
         // Escreve_Cadastros must use.
         return Do_Catalogo("S_UPSHA", Ajuste{{}, {}, {{"UPSHA_LOCNAC", "UHA_LOCNAC"}, {"UPSHA_CHKSM", "UHA_CHKSM"}}, {}});
       }},
      {"S_TRMOTC.DBF", [](const Contexto*) { return Do_Catalogo("S_TRMOTC", Ajuste{{}, {"GESTOR"}, {}, {}}); }},
      {"S_UPSPRF.DBF", [](const Contexto*) { return Do_Catalogo("S_UPSPRF"); }},
      {"S_EQUIPE.DBF", [](const Contexto*) { return Do_Catalogo("S_EQUIPE"); }},
      {"S_PAREGR.DBF", [](const Contexto*) { return Do_Catalogo("S_PAREGR"); }},
      {"S_PRDREP.DBF", [](const Contexto*) { return Do_Catalogo("S_PRDREP", kPrd); }},
      {"S_PRDHST.DBF", [](const Contexto*) { return Do_Catalogo("S_PRDHST"); }},
      {"S_FXRAAS.DBF", [](const Contexto*) { return Layout_Faixa(); }},
      {"S_FXAPAC.DBF", [](const Contexto*) { return Layout_Faixa(); }},
  };
  return v;
}

// Reference names mix cases; Layout_De compares them without case, so callers may spell them
// either way.
const std::vector<std::pair<std::string, Fabrica>>& Layouts_Referencias() {
  static const std::vector<std::pair<std::string, Fabrica>> v = {
      {"s_cdn.dbf", [](const Contexto*) { return Layout_Cdn(); }},
      {"s_pa.dbf", [](const Contexto*) { return Layout_Pa(); }},
      {"s_rub.dbf", [](const Contexto*) { return std::vector<Campo_DBF>{{"RUB_ID", 'C', 4}, {"RUB_DC", 'C', 40}, {"RUB_TOTAL", 'C', 2}}; }},
      {"s_cid.dbf", [](const Contexto*) { return Do_Catalogo("S_CID"); }},
      {"s_cidm.dbf", [](const Contexto*) { return Do_Catalogo("S_CIDM"); }},
      {"S_PACBO.dbf", [](const Contexto*) { return Do_Catalogo("S_PACBO"); }},
      {"S_PACID.dbf", [](const Contexto*) { return Do_Catalogo("S_PACID"); }},
      {"S_PAHA.dbf", [](const Contexto*) { return Do_Catalogo("S_PAHA"); }},
      {"S_PAIN.dbf", [](const Contexto*) { return Do_Catalogo("S_PAIN"); }},
      {"S_PAPA.dbf", [](const Contexto*) { return Do_Catalogo("S_PAPA"); }},
      {"S_PASRV.dbf", [](const Contexto*) { return Do_Catalogo("S_PASRV"); }},
  };
  return v;
}

// Searches the processed list first; S_CDN.DBF and s_cdn.dbf both resolve to Layout_Cdn, and an
// unknown name yields an empty layout.
std::vector<Campo_DBF> Layout_De(const std::string& arquivo, const Contexto* c) {
  for (const auto* lista : {&Layouts_Processado(), &Layouts_Referencias()})
    for (const auto& [nome, f] : *lista)
      if (texto::Iguais_Sem_Caixa(nome, arquivo)) return f(c);
  return {};
}

// Every file is dated day 28 of the competence.
std::string Data_Arquivo(const std::string& cmp) { return cmp + "28"; }

// Passes the context, so the fault-dependent widths reach the file written.
std::unique_ptr<Escritor_DBF> Abre(const Contexto& c, const std::string& pasta, const std::string& arquivo) {
  return std::make_unique<Escritor_DBF>(pasta + "/" + arquivo, Layout_De(arquivo, &c), Data_Arquivo(c.cmp));
}

// ------------------------------------------------------------ code tables

struct Item_Cdn { std::string tb, it, dscr; };

// The order of these items is the row order of table 57; FXAPAC and FXRAAS get numeric salts from
// Sal.
const std::vector<std::string> kItensSal = {"PA",    "CID",  "RUB",  "PACBO", "PACID", "PAHA",
                                            "PAIN",  "PAPA", "PASRV", "FXAPAC", "FXRAAS"};

// Rows are grouped by the two-character table code in CDN_TB and kept in insertion order.
std::vector<Item_Cdn> Itens_Cdn(const Contexto& c) {
  std::vector<Item_Cdn> v;
  auto add = [&](const char* tb, const std::string& it, const std::string& d) { v.push_back({tb, it, d}); };
  for (auto [it, d] : std::vector<std::pair<const char*, const char*>>{
           {"11", "ALTA CURADO"}, {"12", "ALTA MELHORADO"}, {"14", "ALTA A PEDIDO"}, {"15", "ALTA COM PREVISÃO DE RETORNO"},
           {"16", "ALTA POR EVASÃO"}, {"18", "ALTA POR OUTROS MOTIVOS"}, {"21", "PERMANÊNCIA POR CARACTERÍSTICAS PRÓPRIAS"},
           {"26", "PERMANÊNCIA POR MUDANÇA DE PROCEDIMENTO"}, {"31", "TRANSFERÊNCIA PARA OUTRO ESTABELECIMENTO"},
           {"41", "ÓBITO COM DO FORNECIDA PELO MÉDICO"}, {"51", "ENCERRAMENTO ADMINISTRATIVO"}})
    add("30", it, d);
  add("31", "010", "BRASILEIRO");
  add("31", "020", "NATURALIZADO BRASILEIRO");
  add("31", "045", "PORTUGUÊS");
  add("45", "01", "ELETIVO");
  add("45", "02", "URGÊNCIA");
  add("45", "03", "ACIDENTE NO LOCAL DE TRABALHO");
  add("45", "1", "ATENÇÃO BÁSICA");
  add("45", "2", "MÉDIA COMPLEXIDADE");
  add("45", "3", "ALTA COMPLEXIDADE");
  add("46", "01", "ATENÇÃO BÁSICA (PAB)");
  add("46", "02", "ASSISTÊNCIA FARMACÊUTICA");
  add("46", "04", "FUNDO DE AÇÕES ESTRATÉGICAS E COMPENSAÇÕES FAEC");
  add("46", "05", "INCENTIVO - MAC");
  add("46", "06", "MÉDIA E ALTA COMPLEXIDADE (MAC)");
  add("49", "1", "CONTRATO DE METAS");
  add("49", "2", "ORÇAMENTAÇÃO GLOBAL");
  add("49", "3", "INCENTIVO À CONTRATUALIZAÇÃO");
  // The production's rule codes as they are billed.
  add("49", "0001", "CONTRATO DE METAS");
  add("49", "0002", "ORÇAMENTAÇÃO GLOBAL");
  for (auto [it, d] : std::vector<std::pair<const char*, const char*>>{
           {"225125", "MÉDICO CLÍNICO"}, {"225142", "MÉDICO DA ESTRATÉGIA DE SAÚDE DA FAMÍLIA"},
           {"223505", "ENFERMEIRO"}, {"322205", "TÉCNICO DE ENFERMAGEM"}, {"515105", "AGENTE COMUNITÁRIO DE SAÚDE"}})
    add("50", it, d);
  add("54", "01", "BRANCA");
  add("54", "02", "PRETA");
  add("54", "03", "PARDA");
  add("54", "04", "AMARELA");
  add("54", "05", "INDÍGENA");
  add("54", "99", "SEM INFORMAÇÃO");
  // Table 55 carries the reference version for the competence, the same string Escreve_Faixas
  // feeds to the range keys.
  add("55", "BDJUV", Versoes::BDJUV(c.cmp));
  // Salts come from Sal with the same item and seed Escreve_Faixas uses, so the stored salt and
  // the range keys agree.
  for (const auto& it : kItensSal) add("57", it, Sal(it, c.o.semente));
  add("58", "0001", "ACONÃ (WAKONÃ)");
  add("58", "0002", "AIKANÃ");
  add("58", "0003", "AJURU");
  add("58", "9999", "SEM INFORMAÇÃO");
  return v;
}

// Writes the same rows under either name, once for the processed folder and once among the
// references.
void Escreve_Cdn(const Contexto& c, const std::string& caminho_pasta, const std::string& arquivo) {
  auto w = Abre(c, caminho_pasta, arquivo);
  for (const auto& i : Itens_Cdn(c)) {
    w->Define("CDN_TB", i.tb);
    w->Define("CDN_IT", i.it);
    w->Define("CDN_DSCR", i.dscr);
    w->Grava();
  }
  w->Fecha();
}

// ------------------------------------------------------------ records

// The production row of record i of each instrument, rebuilt wherever needed.
struct Linha_Prd {
  // u and p point into the Contexto's vectors; a Linha_Prd must not outlive the context it was
  // built from.
  const Unidade* u;
  const Procedimento* p;
  Pessoa pessoa;
  // Fields an instrument lacks stay empty: apanum only on APAC rows, cid on APAC and RAAS rows,
  // dtini and cnsmed not on BPA-C rows.
  std::string cmp, flh, seq, cbo, cnsmed, apanum, dtini, dtrea, cid;
  long long qt;
};

// With 3 units, record 7 belongs to unit 1.
const Unidade& Unidade_De(const Contexto& c, long long i) {
  return c.unidades[static_cast<std::size_t>(i % c.qtd_unidades)];
}

// Sheet and line of the k-th record of a unit; each instrument has its own sheets.
void Folha(long long k, int base, std::string& flh, std::string& seq) {
  flh = Zeros(base + k / 20 + 1, 3);
  seq = Zeros(k % 20 + 1, 2);
}

std::string Numero_Apac(const std::string& uf, long long i) {
  // For state 23 and i = 0: "231500000001", digit sum 12, so the number is "2315000000012".
  std::string n = uf + "15" + Zeros(i + 1, 8);
  int soma = 0;
  for (char ch : n) soma += ch - '0';
  return n + static_cast<char>('0' + soma % 10);
}

// k = i / qtd_unidades is the record's position within its unit, so every unit numbers its BPA-I
// sheets from 001 on its own.
Linha_Prd Linha_Bpi(const Contexto& c, long long i) {
  Aleatorio r(c.o.semente, tBPI, static_cast<std::uint64_t>(i));
  Linha_Prd l;
  l.u = &Unidade_De(c, i);
  // Draws procedure, patient, CBO, professional card, day and quantity in that order; the S_BPI
  // row is built from this same function, so it matches the S_PRD row.
  l.p = &r.Um(c.bpi);
  l.pessoa = Paciente(c, r, i);
  l.cmp = c.cmp;
  Folha(i / c.qtd_unidades, 0, l.flh, l.seq);
  l.cbo = r.Um(kCbos);
  l.cnsmed = l.u->cns[r.Ate(2)];
  // A BPA-I attendance starts and ends on the same drawn day.
  l.dtini = l.dtrea = Dia_Cmp(c.cmp, r);
  l.qt = 1 + r.Ate(3);
  return l;
}

// APAC rows use sheets from 601, the first CBO and the unit's first card; validity starts on day
// 01 and the APAC number comes from Numero_Apac with the record index.
Linha_Prd Linha_Apa(const Contexto& c, long long i) {
  Aleatorio r(c.o.semente, tAPA, static_cast<std::uint64_t>(i));
  Linha_Prd l;
  l.u = &Unidade_De(c, i);
  l.p = &r.Um(c.apa);
  l.pessoa = Paciente(c, r, i);
  l.cmp = c.cmp;
  Folha(i / c.qtd_unidades, 600, l.flh, l.seq);
  l.cbo = kCbos[0];
  l.cnsmed = l.u->cns[0];
  l.apanum = Numero_Apac(c.uf, i);
  l.dtini = c.cmp + "01";
  l.dtrea = Dia_Cmp(c.cmp, r);
  l.cid = r.Um(kCids);
  l.qt = 1;
  return l;
}

// RAAS rows use sheets from 801 and CID F200, which Escreve_Referencias adds to the CID table.
Linha_Prd Linha_Ras(const Contexto& c, long long i) {
  Aleatorio r(c.o.semente, tRAS, static_cast<std::uint64_t>(i));
  Linha_Prd l;
  l.u = &Unidade_De(c, i);
  l.p = &r.Um(c.psi);
  l.pessoa = Paciente(c, r, i);
  l.cmp = c.cmp;
  Folha(i / c.qtd_unidades, 800, l.flh, l.seq);
  l.cbo = kCbos[2];
  l.cnsmed = l.u->cns[1];
  l.dtini = c.cmp + "01";
  l.dtrea = Dia_Cmp(c.cmp, r);
  l.cid = "F200";
  l.qt = 1 + r.Ate(4);
  return l;
}

// BPA-C rows use stream tPRD and sheets from 201.
Linha_Prd Linha_Bpc(const Contexto& c, long long i) {
  Aleatorio r(c.o.semente, tPRD, static_cast<std::uint64_t>(i));
  Linha_Prd l;
  l.u = &Unidade_De(c, i);
  l.p = &r.Um(c.bpc);
  // Every tenth record from the tenth on is FAEC or medicines.
  if (i >= 10 && i % 10 == 4) l.p = &c.bpc[i % 20 == 4 ? 19 : 18];
  l.pessoa = Paciente(c, r, i);
  l.cmp = c.cmp;
  Folha(i / c.qtd_unidades, 200, l.flh, l.seq);
  l.cbo = r.Um(kCbos);
  l.dtrea = Dia_Cmp(c.cmp, r);
  l.qt = 1 + r.Ate(20);
  return l;
}

// Only sets fields; the caller calls Grava, which lets Escreve_Prds, S_PRDREP and the faults
// overwrite fields first.
void Escreve_Prd(const Contexto& c, Escritor_DBF& w, const Linha_Prd& l, bool valor_zero, bool repetida) {
  w.Define("PRD_UID", l.u->id);
  w.Define("PRD_CMP", l.cmp);
  w.Define("PRD_FLH", l.flh);
  w.Define("PRD_SEQ", l.seq);
  w.Define("PRD_PA", l.p->Completo());
  w.Define("PRD_CBO", l.cbo);
  w.Define("PRD_IDADE", Num(l.pessoa.idade));
  w.Define("PRD_QT_P", Num(l.qt));
  // valor_zero zeroes the approved quantity, the approved value and the federal value, but leaves
  // the presented ones.
  w.Define("PRD_QT_A", valor_zero ? "0" : Num(l.qt));
  // Quantity 3 at 1250 hundredths gives "000000000003750".
  w.Define("PRD_VL_P", Dinheiro(l.qt * l.p->centavos));
  w.Define("PRD_VL_A", Dinheiro(valor_zero ? 0 : l.qt * l.p->centavos));
  w.Define("PRD_MVM", c.cmp);
  w.Define("PRD_ORG", l.p->insrg == "BPC" ? "BPA" : l.p->insrg);
  for (const char* f : {"PRD_FLPA", "PRD_FLCBO", "PRD_FLCA", "PRD_FLIDA", "PRD_FLER"}) w.Define(f, "0");
  w.Define("PRD_FLQT", "K");
  w.Define("PRD_APANUM", l.apanum);
  w.Define("PRD_CNSMED", l.cnsmed);
  w.Define("PRD_RMS", "0000");
  w.Define("PRD_RESID", l.u->mn);
  // Six characters of type and subtype: "060000" for most procedures, "040012" for the FAEC one.
  w.Define("PRD_RUB", l.p->ctf + l.p->rub);
  w.Define("PRD_CPX", l.p->ctf == "04" ? "3" : "2");
  w.Define("PRD_TPFIN", "6");
  w.Define("PRD_QTDATR", "0");
  w.Define("PRD_QTDATU", "0");
  w.Define("PRD_RC", "0000");
  w.Define("PRD_CIDPRI", l.cid);
  w.Define("PRD_INCOUT", "0000");
  w.Define("PRD_INCURG", "0000");
  w.Define("PRD_INSRG", l.p->insrg);
  // BPA-C rows carry no patient card, in line with PA_CNSPCN "N" for BPC procedures in s_pa.dbf.
  w.Define("PRD_CNSPCN", l.p->insrg == "BPC" ? "" : l.pessoa.cns);
  w.Define("PRD_DTINI", l.dtini);
  w.Define("PRD_DTREA", l.dtrea);
  w.Define("PRD_VL_FED", Dinheiro(valor_zero ? 0 : l.qt * l.p->centavos));
  w.Define("PRD_VL_LOC", Dinheiro(0));
  w.Define("PRD_VL_INC", Dinheiro(0));
  w.Define("PRD_RUBFED", "060000");
  w.Define("PRD_LREX", "N");
  (void)repetida;
}

// ------------------------------------------------------------ processed tables

void Escreve_Ctr(const Contexto& c, const std::string& pasta) {
  auto w = Abre(c, pasta, "S_CTR.DBF");
  // The three control faults each swap one value in the single control row.
  w->Define("CTR_MVM", c.Falha("outra_competencia") ? Competencia_Anterior(c.cmp, 1) : c.cmp);
  w->Define("CTR_CRD", c.Falha("processamento_aberto") ? "A" : "F");
  w->Define("CTR_VERSAO", c.Falha("versao_3") ? "2.1" : Versoes::kJUV);
  w->Grava();
  w->Fecha();
}

void Escreve_Ss(const Contexto& c, const std::string& pasta) {
  auto w = Abre(c, pasta, "S_SS.DBF");
  // Falls back to the first municipality when the manager's code is not in the list.
  const Municipio* m = &kMunicipios[0];
  for (const auto& x : kMunicipios)
    if (x.codigo == c.municipio) m = &x;
  w->Define("SS_UFIBGE", c.uf);
  w->Define("SS_UFSIGL", "CE");
  w->Define("SS_UFNOME", "CEARÁ");
  // The processed output names a state manager with "9999" in positions 3-6.
  w->Define("SS_NM", c.Estadual() ? std::string("SECRETARIA DA SAÚDE DO ESTADO DO CEARÁ")
                                  : "SECRETARIA MUNICIPAL DE SAÚDE DE " + m->nome);
  w->Define("SS_SIGL", c.Estadual() ? "SESA" : "SMS");
  w->Define("SS_CGC", "07954571000104");
  w->Define("SS_IN", c.Estadual() ? "E" : "M");
  w->Define("SS_ABDV", "12345");
  w->Define("SS_CCDV", "0001234567");
  w->Define("SS_CONDIC", c.o.condicao);
  // A state manager is written as its state code and "9999", e.g. "239999"; a municipality as its
  // own code.
  w->Define("SS_GESTAO", c.Estadual() ? c.uf + "9999" : c.o.gestor);
  w->Define("SS_CONVBB", "000001");
  w->Define("SS_DPCNES", Versoes::kDePara);
  w->Grava();
  w->Fecha();
}

void Escreve_Ups(const Contexto& c, const std::string& pasta) {
  auto w = Abre(c, pasta, "S_UPS.DBF");
  // Faults target units 0, 1 and 2, which exist because Prepara keeps at least three units.
  for (std::size_t i = 0; i < c.unidades.size(); ++i) {
    const Unidade& u = c.unidades[i];
    w->Define("UPS_ID", u.id);
    w->Define("UPS_UF", c.uf);
    w->Define("UPS_RZSC", u.nome);
    w->Define("UPS_NMFN", u.nome);
    w->Define("UPS_IN_ATV", "1");
    w->Define("UPS_IN_FJ", "J");
    w->Define("UPS_CGCCPF", u.cnpj);
    w->Define("UPS_IR", "0");
    w->Define("UPS_LOGR", "RUA DAS ACÁCIAS");
    w->Define("UPS_NUM", Num(static_cast<long long>(i) + 10));
    w->Define("UPS_BAIRRO", "CENTRO");
    w->Define("UPS_CEP", "60000000");
    w->Define("UPS_MN", i == 0 && c.Falha("ups_municipio") ? "999999" : u.mn);
    w->Define("UPS_TUP", "05");
    w->Define("UPS_TP", "05");
    for (const char* f : {"UPS_QT_CM", "UPS_QT_EO", "UPS_QT_SG", "UPS_QT_SPC", "UPS_QT_SCA"}) w->Define(f, "1");
    w->Define("UPS_CNES", u.id);
    w->Define("UPS_BANCO", "001");
    w->Define("UPS_MNT", i == 1 && c.Falha("ups_mantenedora") ? "99999999000100" : u.mnt);
    w->Define("UPS_LOCNAC", i == 2 && c.Falha("ups_local") ? "1" : "2");
    w->Define("UPS_NATJUR", "1244");
    w->Grava();
  }
  w->Fecha();
}

void Escreve_Mnt(const Contexto& c, const std::string& pasta) {
  auto w = Abre(c, pasta, "S_MNT.DBF");
  // MNT_ID and MNT_CGCDV repeat the root and last two digits Prepara gives the units, and qtd_mnt
  // never exceeds qtd_unidades, so each regular maintainer keeps at least one unit.
  for (long long m = 0; m < c.qtd_mnt; ++m) {
    w->Define("MNT_ID", Zeros(20000000 + m * 11, 8));
    w->Define("MNT_CGCFI", "0001");
    w->Define("MNT_CGCDV", Zeros(m % 100, 2));
    w->Define("MNT_IR", "0");
    w->Define("MNT_LOGR", "AVENIDA DA ABOLIÇÃO");
    w->Define("MNT_NUM", Num(m + 1));
    w->Define("MNT_BAIRRO", "MEIRELES");
    w->Define("MNT_CEP", "60165080");
    w->Define("MNT_RZSC", "FUNDAÇÃO DE SAÚDE " + Num(m + 1));
    w->Define("MNT_MN", m == 0 && c.Falha("mnt_municipio") ? "999999" : c.municipio);
    w->Define("MNT_TPCC", "1");
    w->Define("MNT_BANCO", "001");
    w->Define("MNT_LOCNAC", "2");
    w->Grava();
  }
  // Root 29999999 cannot equal any 20000000 + 11m, since 9999999 is not a multiple of 11, so no
  // unit names this maintainer.
  if (c.Falha("mnt_sem_mantida")) {
    // A maintainer that keeps no unit of the cadastre.
    w->Define("MNT_ID", "29999999");
    w->Define("MNT_CGCFI", "0001");
    w->Define("MNT_CGCDV", "99");
    w->Define("MNT_IR", "0");
    w->Define("MNT_RZSC", "FUNDAÇÃO SEM MANTIDA");
    w->Define("MNT_MN", c.municipio);
    w->Define("MNT_TPCC", "1");
    w->Define("MNT_BANCO", "001");
    w->Define("MNT_LOCNAC", "2");
    w->Grava();
  }
  w->Fecha();
}

void Escreve_Srv_Emu(const Contexto& c, const std::string& pasta) {
  auto s = Abre(c, pasta, "SRV.DBF");
  auto e = Abre(c, pasta, "EMU.DBF");
  // One row per call; faulty rows go through the same lambdas after the regular ones, so
  // duplicates appear at the end.
  auto srv = [&](const Unidade& u, const std::string& cmp, const std::pair<std::string, std::string>& p) {
    s->Define("SRV_UID", u.id);
    s->Define("SRV_CMP", cmp);
    s->Define("SRV_SR", p.first);
    s->Define("SRV_CSF", p.second);
    s->Define("SRV_LOCNAC", "2");
    s->Grava();
  };
  auto emu = [&](const Unidade& u, const std::string& cmp, const std::string& cbo) {
    e->Define("EMU_UID", u.id);
    e->Define("EMU_CMP", cmp);
    e->Define("EMU_EMA", cbo);
    e->Define("EMU_QT_PR", "1");
    e->Define("EMU_QT_HR", "40");
    e->Define("EMU_LOCNAC", "2");
    e->Grava();
  };
  // The first unit also lists last month's cadastre, as JUV keeps it.
  for (const auto& p : kServicos) srv(c.unidades[0], Competencia_Anterior(c.cmp, 1), p);
  // Each unit offers all three services in the current competence.
  for (const auto& u : c.unidades)
    for (const auto& p : kServicos) srv(u, c.cmp, p);
  if (c.Falha("srv_duplicado")) srv(c.unidades[0], c.cmp, kServicos[0]);
  if (c.Falha("srv_sem_unidade")) {
    Unidade fora = c.unidades[0];
    fora.id = "9999999";
    srv(fora, c.cmp, kServicos[0]);
  }
  // Each unit employs every CBO of the pool once.
  for (const auto& u : c.unidades)
    for (const auto& cbo : kCbos) emu(u, c.cmp, cbo);
  if (c.Falha("emu_duplicado")) emu(c.unidades[0], c.cmp, kCbos[0]);
  if (c.Falha("emu_cbo_invalido")) emu(c.unidades[0], c.cmp, "999999");
  s->Fecha();
  e->Fecha();
}

// Writes APAC, BPA-I, RAAS and BPA-C rows in that order, each rebuilt by the same Linha_* function
// that feeds its instrument file, so the files describe the same attendances.
void Escreve_Prds(const Contexto& c, const std::string& pasta) {
  auto w = Abre(c, pasta, "S_PRD.DBF");
  const bool zero = c.Falha("total_zero");
  for (long long i = 0; i < c.qtd_apa; ++i) {
    Escreve_Prd(c, *w, Linha_Apa(c, i), zero, false);
    w->Grava();
  }
  for (long long i = 0; i < c.qtd_bpi; ++i) {
    Escreve_Prd(c, *w, Linha_Bpi(c, i), zero, false);
    w->Grava();
  }
  for (long long i = 0; i < c.qtd_ras; ++i) {
    Escreve_Prd(c, *w, Linha_Ras(c, i), zero, false);
    w->Grava();
  }
  for (long long i = 0; i < c.qtd_bpc; ++i) {
    Linha_Prd l = Linha_Bpc(c, i);
    Escreve_Prd(c, *w, l, zero, false);
    // Faults overwrite fields of the first nine BPA-C records after Escreve_Prd and before Grava;
    // when qtd_bpc is smaller, a fault whose record is not reached writes nothing.
    if (i == 0 && c.Falha("prd_procedimento")) w->Define("PRD_PA", "0301999990");
    if (i == 0 && c.Falha("prd_valor_sem_quantidade")) w->Define("PRD_QT_A", "0");
    if (i == 1 && c.Falha("prd_unidade")) w->Define("PRD_UID", "9999999");
    if (i == 2 && c.Falha("prd_cid_secundario")) w->Define("PRD_CIDSEC", "X999");
    if (i == 3 && c.Falha("prd_idade")) w->Define("PRD_IDADE", "120");
    if (i == 4 && c.Falha("prd_quantidade_negativa")) w->Define("PRD_QT_A", "-1");
    if (i == 5 && c.Falha("prd_linha_cobranca")) w->Define("PRD_RC", "A~&B");
    if (i == 6 && c.Falha("prd_instrumento_ad")) w->Define("PRD_INSRG", "AD");
    if (i == 7 && c.Falha("prd_movimento")) w->Define("PRD_MVM", Competencia_Anterior(c.cmp, 1));
    if (i == 8 && c.Falha("prd_rubrica_vazia")) w->Define("PRD_RUB", "");
    // Contractual rules on a few records, for the statement's rules section.
    if (i >= 10 && i % 10 == 7) w->Define("PRD_RC", i % 20 == 7 ? "0001" : "0002");
    w->Grava();
  }
  w->Fecha();
}

// The record a phase-4 fault changes: the k-th of its table, wrapped round
// the table's size so that small samples still carry every fault.
bool Alvo(long long i, long long k, long long n) { return i == k % std::max(1LL, n); }

void Escreve_Bpi(const Contexto& c, const std::string& pasta) {
  auto w = Abre(c, pasta, "S_BPI.DBF");
  auto grava = [&](long long i) {
    Linha_Prd l = Linha_Bpi(c, i);
    // The fault lands on record k % qtd_bpi: with 6 BPA-I records, bpi_sexo (k 11) hits record 5
    // and bpi_municipio (k 2) record 2.
    auto f = [&](long long k, const char* nome) { return Alvo(i, k, c.qtd_bpi) && c.Falha(nome); };
    // Both are needed for more than one field: exclusivo sets the procedure and the origin, sexo
    // the procedure and the sex.
    const bool exclusivo = f(1, "bpi_exclusivo"), sexo = f(11, "bpi_sexo");
    w->Define("BPI_UID", l.u->id);
    w->Define("BPI_CMP", l.cmp);
    w->Define("BPI_CNSMED", i == 0 && c.Falha("bpi_cns_profissional") ? "000000000000000" : l.cnsmed);
    w->Define("BPI_CBO", l.cbo);
    w->Define("BPI_FLH", l.flh);
    w->Define("BPI_SEQ", l.seq);
    // When faults share a record, the exclusive procedure wins over the women-only one, which wins
    // over the unknown code.
    w->Define("BPI_PA", exclusivo ? "0204030030" : sexo ? c.reserva[2].Completo()
                        : f(10, "bpi_procedimento") ? "0211999990" : l.p->Completo());
    w->Define("BPI_CNSPAC", f(8, "bpi_cns_paciente") ? "70000000000000A" : l.pessoa.cns);
    w->Define("BPI_NMPAC", l.pessoa.nome);
    // Day 40 gives a birth date that cannot exist.
    w->Define("BPI_DTNASC", f(3, "bpi_nascimento") ? c.cmp + "40" : l.pessoa.nascimento);
    w->Define("BPI_SEXO", sexo ? "M" : l.pessoa.sexo);
    w->Define("BPI_IBGE", f(2, "bpi_municipio") ? "999999" : l.u->mn);
    w->Define("BPI_DTATEN", l.dtrea);
    w->Define("BPI_CID", f(9, "bpi_cid") ? "X999" : "");
    w->Define("BPI_CATEN", "01");
    w->Define("BPI_QT_P", Num(l.qt));
    w->Define("BPI_QT_A", Num(l.qt));
    w->Define("BPI_IDADE", Num(l.pessoa.idade));
    w->Define("BPI_MVM", c.cmp);
    w->Define("BPI_ORG", exclusivo ? "XBV" : "BPA");
    w->Define("BPI_TPFIN", "6");
    w->Define("BPI_RMS", f(12, "bpi_linha_cobranca") ? "A~&B" : "0000");
    for (const char* campo : {"BPI_FLPA", "BPI_FLCID", "BPI_FLCBO", "BPI_FLCA", "BPI_FLIDA", "BPI_FLER"})
      w->Define(campo, "0");
    w->Define("BPI_FLQT", "K");
    const bool etnia = f(6, "bpi_etnia");
    // The race fault wins over the ethnicity fault; an ethnicity only comes with race 05.
    w->Define("BPI_RACA", f(5, "bpi_raca") ? "77" : etnia ? "05" : l.pessoa.raca);
    if (etnia) w->Define("BPI_ETNIA", "7777");
    w->Define("BPI_NACIO", f(7, "bpi_nacionalidade") ? "999" : "010");
    w->Define("BPI_CEPPCN", "60000000");
    w->Define("BPI_CDLOGR", "081");
    w->Define("BPI_LOGPCN", "RUA JOSÉ DE ALENCAR");
    w->Define("BPI_NUMPCN", Num(1 + i % 900));
    w->Define("BPI_BAIRRO", "BENFICA");
    w->Grava();
  };
  // The duplicate rebuilds record 0 from its stream, so it matches the first row field for field.
  for (long long i = 0; i < c.qtd_bpi; ++i) grava(i);
  if (c.Falha("bpi_duplicado")) grava(0);
  w->Fecha();
}

void Escreve_Apa(const Contexto& c, const std::string& pasta) {
  auto w = Abre(c, pasta, "APA.DBF");
  for (long long i = 0; i < c.qtd_apa; ++i) {
    Linha_Prd l = Linha_Apa(c, i);
    // Same wrap-round as in S_BPI, over the APAC count.
    auto f = [&](long long k, const char* nome) { return Alvo(i, k, c.qtd_apa) && c.Falha(nome); };
    w->Define("APA_UID", l.u->id);
    w->Define("APA_NUM", l.apanum);
    w->Define("APA_EMISSA", c.cmp + "01");
    w->Define("APA_DTINIC", l.dtini);
    w->Define("APA_DTFIM", c.cmp + "28");
    w->Define("APA_TPATEN", "03");
    w->Define("APA_TPAPAC", "1");
    w->Define("APA_NMPCN", l.pessoa.nome);
    w->Define("APA_UFPCN", c.uf);
    w->Define("APA_MAEPCN", "MARIA DA CONCEIÇÃO");
    w->Define("APA_LOGPCN", f(7, "apa_logradouro") ? "" : "RUA SÃO JOÃO");
    w->Define("APA_NUMPCN", Num(1 + i % 900));
    w->Define("APA_CEPPCN", f(6, "apa_cep") ? "6000000" : "60000000");
    w->Define("APA_MUNPCN", f(1, "apa_municipio") ? "999999" : l.u->mn);
    w->Define("APA_DTNASC", f(5, "apa_nascimento") ? c.cmp + "15" : l.pessoa.nascimento);
    w->Define("APA_SEXPCN", f(4, "apa_sexo") ? "X" : l.pessoa.sexo);
    w->Define("APA_NMRES", "ANTÔNIO CÂMARA");
    // A record hit by both motive faults gets motive 11.
    w->Define("APA_MOTCOB", f(9, "apa_motivo_saida") ? "11" : f(10, "apa_motivo") ? "99" : "21");
    w->Define("APA_NMDIR", "INÊS BRANDÃO");
    w->Define("APA_CMP", c.cmp);
    w->Define("APA_MVM", c.cmp);
    w->Define("APA_INERPP", "N");
    w->Define("APA_PRIPAL", l.p->id);
    w->Define("APA_CNSPCT", f(2, "apa_cns_paciente") ? "700000000000000" : l.pessoa.cns);
    w->Define("APA_CNSRES", l.u->cns[0]);
    w->Define("APA_CNSDIR", l.u->cns[1]);
    w->Define("APA_CIDCA", f(8, "apa_cid") ? "X999" : l.cid);
    // The issuing body: the month's manager, the state's own or a municipality.
    const bool estadual = c.o.gestor.substr(2) == "0000";
    // Manager "230000" gives "E230000001"; manager "230440" gives "M230440001".
    const std::string emissor = estadual ? c.uf + "0000001" : c.o.gestor + "001";
    w->Define("APA_CODEMI", (f(3, "apa_orgao_emissor") ? "X" : estadual ? "E" : "M") + emissor);
    w->Define("APA_CATEND", "01");
    // Only record 0 gets the race fault, whatever the table's size.
    w->Define("APA_RACA", i == 0 && c.Falha("apa_raca") ? "77" : l.pessoa.raca);
    w->Define("APA_NOMERE", "JOSÉ ARAÚJO");
    w->Define("APA_SRV", kServicos[0].first);
    w->Define("APA_CSF", kServicos[0].second);
    w->Define("APA_CDLOGR", "081");
    w->Define("APA_BAIRRO", "CENTRO");
    w->Grava();
  }
  w->Fecha();
}

void Escreve_Ras(const Contexto& c, const std::string& pasta) {
  auto w = Abre(c, pasta, "RAS.DBF");
  for (long long i = 0; i < c.qtd_ras; ++i) {
    Linha_Prd l = Linha_Ras(c, i);
    // Same wrap-round as in S_BPI, over the RAAS count.
    auto f = [&](long long k, const char* nome) { return Alvo(i, k, c.qtd_ras) && c.Falha(nome); };
    w->Define("RA_INSRG", "PSI");
    w->Define("RA_UID", l.u->id);
    w->Define("RA_CMP", c.cmp);
    // Replaces the patient's card, so this RAAS no longer matches the S_PRD row built from the
    // same record.
    w->Define("RA_CNSPCT", f(3, "ras_sem_producao") ? Cns(c.o.semente * 7919 + 1) : l.pessoa.cns);
    w->Define("RA_DTINIC", l.dtini);
    w->Define("RA_NMPCN", l.pessoa.nome);
    w->Define("RA_NACPCN", "010");
    w->Define("RA_MAEPCN", "FRANCISCA GONÇALVES");
    w->Define("RA_NOMERE", "RAIMUNDO ROMÃO");
    w->Define("RA_LOGPCN", "AVENIDA BEZERRA DE MENEZES");
    w->Define("RA_NUMPCN", Num(1 + i % 900));
    w->Define("RA_CEPPCN", f(1, "ras_cep") ? "60000-00" : "60000000");
    w->Define("RA_MUNPCN", f(0, "ras_municipio") ? "999999" : l.u->mn);
    w->Define("RA_DTNASC", l.pessoa.nascimento);
    w->Define("RA_SEXPCN", f(2, "ras_sexo") ? "I" : l.pessoa.sexo);
    w->Define("RA_RACA", l.pessoa.raca);
    w->Define("RA_CIDPRI", l.cid);
    w->Define("RA_PCNORI", "01");
    w->Define("RA_MVM", c.cmp);
    w->Define("RA_INERPP", "N");
    w->Grava();
  }
  w->Fecha();
}

void Escreve_Ipu(const Contexto& c, const std::string& pasta, const std::string& arquivo) {
  auto w = Abre(c, pasta, arquivo);
  auto usados = c.Usados();
  auto grava = [&](long long i) {
    const Unidade& u = Unidade_De(c, i);
    // With 3 units, record 4 goes to unit 1 and usados[1]; the procedure index moves on once per
    // full round of units.
    const Procedimento& p = *usados[static_cast<std::size_t>((i / c.qtd_unidades) % static_cast<long long>(usados.size()))];
    Aleatorio r(c.o.semente, tIPU, static_cast<std::uint64_t>(i));
    long long qt = 10 + r.Ate(500);
    w->Define("IPU_UID", i == 2 && c.Falha("ipu_unidade") ? "9999999" : u.id);
    w->Define("IPU_CMP", c.cmp);
    w->Define("IPU_TPFIN", "2");
    // The programme names the nine-digit id without the check digit.
    w->Define("IPU_PA", i == 0 && c.Falha("ipu_procedimento") ? "030199999" : p.id);
    w->Define("IPU_NAPU", "1");
    w->Define("IPU_QT_O", Num(qt));
    w->Define("IPU_VU_O", Dinheiro(p.centavos));
    w->Define("IPU_VL_O", Dinheiro(qt * p.centavos));
    w->Define("IPU_QT_P", Num(qt));
    w->Define("IPU_VL_P", Dinheiro(qt * p.centavos));
    w->Define("IPU_QT_A", Num(qt));
    w->Define("IPU_VL_A", Dinheiro(qt * p.centavos));
    for (const char* f : {"IPU_VLAEST", "IPU_VLPEST", "IPU_VLOE", "IPU_VL_J"}) w->Define(f, Dinheiro(0));
    w->Define("IPU_MVM", c.cmp);
    w->Define("IPU_PRAVEL", "N");
    w->Grava();
  };
  for (long long i = 0; i < c.qtd_ipu; ++i) grava(i);
  // Repeats record 1, or record 0 when only one row exists.
  if (c.Falha("ipu_duplicado")) grava(1 % c.qtd_ipu);
  w->Fecha();
}

// Rebuilds the first qtd_dpg BPA-C records, so sheet, line, unit and procedure match their S_PRD
// rows; values are quantity × 100 hundredths.
void Escreve_Dpg(const Contexto& c, const std::string& pasta) {
  auto w = Abre(c, pasta, "S_DPG.DBF");
  for (long long i = 0; i < c.qtd_dpg; ++i) {
    Linha_Prd l = Linha_Bpc(c, i);
    w->Define("DPG_CMP", c.cmp);
    w->Define("DPG_FLH", l.flh);
    w->Define("DPG_SEQ", l.seq);
    w->Define("DPG_UID", l.u->id);
    w->Define("DPG_PA", i == 0 && c.Falha("dpg_procedimento") ? "0301999990" : l.p->Completo());
    w->Define("DPG_QT", Num(l.qt));
    w->Define("DPG_VL", Dinheiro(l.qt * 100));
    w->Define("DPG_VL_EF", Dinheiro(l.qt * 100));
    w->Define("DPG_MVM", c.cmp);
    w->Define("DPG_CL", "1");
    w->Define("DPG_RC", "0000");
    w->Grava();
  }
  // Differences the VEPE statement sorts apart: FAEC, medicines (type 02) and
  // a procedure under a contractual rule; on sheet 299 of the first unit.
  const std::pair<const Procedimento*, const char*> extras[] = {
      {&c.bpc[19], "0000"}, {&c.bpc[18], "0000"}, {&c.bpc[0], "0001"}};
  for (std::size_t k = 0; k < std::size(extras); ++k) {
    w->Define("DPG_CMP", c.cmp);
    w->Define("DPG_FLH", "299");
    w->Define("DPG_SEQ", Zeros(static_cast<long long>(k) + 1, 2));
    w->Define("DPG_UID", c.unidades[0].id);
    w->Define("DPG_PA", extras[k].first->Completo());
    w->Define("DPG_QT", "2");
    // Two units at 150, 175 and 200 hundredths give 300, 350 and 400.
    w->Define("DPG_VL", Dinheiro(2 * (150 + 25 * static_cast<long long>(k))));
    w->Define("DPG_VL_EF", Dinheiro(2 * (150 + 25 * static_cast<long long>(k))));
    w->Define("DPG_MVM", c.cmp);
    w->Define("DPG_CL", "1");
    w->Define("DPG_RC", extras[k].second);
    w->Grava();
  }
  w->Fecha();
}

void Escreve_Cadastros(const Contexto& c, const std::string& pasta) {
  {
    auto w = Abre(c, pasta, "S_CFA.DBF");
    w->Define("CFAINICIAL", c.uf + "1500000001");
    w->Define("CFAFINAL", c.uf + "1599999999");
    // The APAC number range covers the twelve competences up to the current one.
    w->Define("CFAAMINI", Competencia_Anterior(c.cmp, 12));
    w->Define("CFAAMFIN", c.cmp);
    w->Grava();
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "S_CRD.DBF");
    for (std::size_t i = 0; i < c.unidades.size(); ++i) {
      // Each unit's credit value comes from its own stream, between 100000 and 10099999
      // hundredths.
      Aleatorio r(c.o.semente, tCRD, i);
      long long v = 100000 + r.Ate(10000000);
      // A natural person and a blank nature next to the companies.
      w->Define("CRD_IN_PF", i == 1 ? "F" : i == 2 ? " " : "J");
      w->Define("CRD_CGCCPF", i == 0 && c.Falha("crd_cnpj") ? "99999999000199" : c.unidades[i].cnpj);
      w->Define("CRD_MVM", c.cmp);
      w->Define("CRD_BCO", "001");
      w->Define("CRD_AB", "012345");
      w->Define("CRD_CC", Zeros(static_cast<long long>(i) + 1, 10));
      w->Define("CRD_MN", c.unidades[i].mn);
      w->Define("CRD_VL", Dinheiro(v));
      for (const char* f : {"CRDPAB", "CRDESTRAT", "CRDALTA", "CRDBDP", "CRD_IR", "CRD_VL_LOC", "CRD_VL_INC"})
        w->Define(f, Dinheiro(0));
      w->Define("CRDMEDIA", Dinheiro(v));
      w->Define("CRD_VL_FED", Dinheiro(v));
      w->Define("CRD_DESCIR", "N");
      w->Grava();
    }
    // One credit paid to the first maintainer: a registered payee that is no unit.
    w->Define("CRD_IN_PF", "J");
    // The first maintainer's full code, "20000000000100" for maintainer 0.
    w->Define("CRD_CGCCPF", c.unidades[0].mnt);
    w->Define("CRD_MVM", c.cmp);
    w->Define("CRD_BCO", "001");
    w->Define("CRD_AB", "012345");
    w->Define("CRD_CC", Zeros(999, 10));
    w->Define("CRD_MN", c.municipio);
    w->Define("CRD_VL", Dinheiro(1234567));
    for (const char* f : {"CRDPAB", "CRDESTRAT", "CRDALTA", "CRD_IR", "CRD_VL_LOC", "CRD_VL_INC"}) w->Define(f, Dinheiro(0));
    w->Define("CRDMEDIA", Dinheiro(1234567));
    w->Define("CRD_VL_FED", Dinheiro(1234567));
    // This row leaves CRDBDP out of the zero loop and sets it to 4500 hundredths instead.
    w->Define("CRDBDP", Dinheiro(4500));
    w->Define("CRD_DESCIR", "N");
    w->Grava();
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "S_FORNEC.DBF");
    const char* nomes[] = {"DISTRIBUIDORA DE MEDICAMENTOS SÃO LUÍS LTDA", "LABORATÓRIO ÓPTICO IRACEMA", "ORTOPEDIA CONCEIÇÃO"};
    // Three suppliers with consecutive document roots 30000000 to 30000002.
    for (int i = 0; i < 3; ++i) {
      w->Define("FOR_RZSOC", nomes[i]);
      w->Define("FOR_FANTA", nomes[i]);
      w->Define("FOR_CNPJ", Zeros(30000000 + i, 8) + "000101");
      w->Define("FOR_BANCO", "104");
      w->Define("FOR_AG", "001234");
      w->Define("FOR_CC", Zeros(i + 1, 8));
      w->Define("FOR_END", "RUA GUILHERME ROCHA " + Num(i + 1));
      w->Define("FOR_BAIRRO", "PRAIA DE IRACEMA");
      w->Define("FOR_CEP", "60030140");
      w->Define("FOR_IBGE", c.municipio);
      w->Grava();
    }
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "S_VPA.DBF");
    for (int i = 0; i < 3; ++i) {
      // The third local value is of the FAEC procedure.
      const Procedimento& p = c.bpc[i == 2 ? 19 : static_cast<std::size_t>(i)];
      w->Define("VPA_PA", p.id);
      w->Define("VPA_CMP", c.cmp);
      // The local total is the procedure price plus the 100 hundredths in VPA_SA.
      w->Define("VPA_TOTAL", Dinheiro(p.centavos + 100));
      w->Define("VPA_SP", Dinheiro(0));
      w->Define("VPA_SA", Dinheiro(100));
      w->Define("VPA_SH", Dinheiro(0));
      w->Define("VPA_MUN", c.municipio);
      w->Define("VPA_TIPO", i == 2 && c.Falha("vpa_faec") ? "2" : "1");
      w->Define("VPA_CTF", p.ctf);
      w->Define("VPA_RUB", p.ctf + p.rub);
      w->Define("VPA_MVM", c.cmp);
      w->Grava();
    }
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "CADMUN.DBF");
    // "230440" becomes state "23" and municipality "0440".
    for (const auto& m : kMunicipios) {
      w->Define("CODUF", m.codigo.substr(0, 2));
      w->Define("CODMUNIC", m.codigo.substr(2));
      w->Define("NOME", m.nome);
      w->Define("CONDIC", "GP");
      w->Define("DTHABIL", "200501");
      w->Define("CIB_TOV", "N");
      w->Grava();
    }
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "ADESAO.DBF");
    w->Define("FINANC", "0001");
    w->Define("GESTOR", c.o.gestor);
    w->Define("CMP_INI", "201001");
    w->Define("CMP_FIM", "209912");
    w->Grava();
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "S_UPSHA.DBF");
    for (const auto& u : c.unidades) {
      w->Define("UPSHA_UPS", u.id);
      w->Define("UPSHA_HA", "0601");
      w->Define("UPSHA_INI", "200801");
      w->Define("UPSHA_FIM", "209912");
      // Uses the renamed field of the S_UPSHA layout.
      w->Define("UHA_LOCNAC", "2");
      w->Grava();
    }
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "S_UPSPRF.DBF");
    // Two professionals per unit: card k, CBO kCbos[k] and a drawn name, since index 1 keeps
    // Nome_Pessoa from returning its fixed name.
    for (std::size_t i = 0; i < c.unidades.size(); ++i)
      for (int k = 0; k < 2; ++k) {
        const Unidade& u = c.unidades[i];
        Aleatorio r(c.o.semente, tPRF, i * 2 + static_cast<std::size_t>(k));
        w->Define("PRF_CMP", c.cmp);
        w->Define("PRF_CNES", u.id);
        w->Define("PRF_MUN", u.mn);
        w->Define("PRF_AREA", "0001");
        w->Define("PRF_SEQ", Zeros(k + 1, 8));
        w->Define("PRF_CNS", u.cns[k]);
        w->Define("PRF_DTINI", "20100101");
        w->Define("PRF_DTFIM", "20991231");
        w->Define("PRF_CBO", kCbos[static_cast<std::size_t>(k)]);
        w->Define("PRF_TPNKAZ", "1");
        w->Define("PRF_EQPMIN", "S");
        w->Define("PRF_QT_HR", "00040");
        w->Define("PRF_NOME", Nome_Pessoa(r, 1));
        w->Define("PRF_LOCNAC", "2");
        w->Grava();
      }
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "S_EQUIPE.DBF");
    for (const auto& u : c.unidades) {
      w->Define("EQP_CMP", c.cmp);
      w->Define("EQP_CNES", u.id);
      w->Define("EQP_AREA", "0001");
      w->Define("EQP_SEQ", "00000001");
      w->Define("EQP_MUN", u.mn);
      w->Define("EQP_TP", "01");
      w->Define("EQP_NOME", "EQUIPE SAÚDE DA FAMÍLIA " + u.id);
      w->Define("EQP_DTINI", "20100101");
      w->Define("EQP_DTFIM", "20991231");
      w->Define("EQP_LOCNAC", "2");
      w->Grava();
    }
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "S_PAREGR.DBF");
    // The regulation rule covers the first two spare procedures, which no production row uses.
    for (int i = 0; i < 2; ++i) {
      w->Define("REG_CMP", c.cmp);
      w->Define("REG_PA", c.reserva[static_cast<std::size_t>(i)].id);
      w->Define("REG_REGRA", "0001");
      w->Grava();
    }
    w->Fecha();
  }
  {
    // Loaded only in 201212; written always so that other months show it is left alone.
    auto w = Abre(c, pasta, "S_PRDREP.DBF");
    // Replays the first three BPA-C rows as repeated production, with the previous competence as
    // origin.
    for (long long i = 0; i < 3; ++i) {
      Escreve_Prd(c, *w, Linha_Bpc(c, i), false, true);
      w->Define("PRD_MVMORI", Competencia_Anterior(c.cmp, 1));
      w->Grava();
    }
    w->Fecha();
  }
  {
    // The first three BPA-C records again, dated to the previous competence.
    auto w = Abre(c, pasta, "S_PRDHST.DBF");
    for (long long i = 0; i < 3; ++i) {
      Linha_Prd l = Linha_Bpc(c, i);
      w->Define("PRD_CMP", Competencia_Anterior(c.cmp, 1));
      w->Define("PRD_PA", l.p->Completo());
      w->Define("PRD_UID", l.u->id);
      w->Define("PRD_INSRG", "BPC");
      w->Grava();
    }
    w->Fecha();
  }
}

// Every field scrambled as JUV stores it; the long texts in 10-character pieces.
void Escreve_Trmotc(const Contexto& c, const std::string& pasta) {
  auto w = Abre(c, pasta, "S_TRMOTC.DBF");
  const talmir::Regra_Faixa regra = talmir::Regra_Faixa::Da_Configuracao();
  auto campo = [&](const char* nome, const std::string& valor) {
    int i = w->Indice(nome);
    std::string t = valor;
    // Each value is padded with spaces or cut to its field's width before scrambling.
    t.resize(static_cast<std::size_t>(w->Campos()[static_cast<std::size_t>(i)].tamanho), ' ');
    std::string e;
    // Thirty-character fields are scrambled in three ten-character pieces, other fields whole, so
    // "ALTA CURADO" padded to 30 is scrambled piecewise.
    if (t.size() == 30)
      for (std::size_t p = 0; p < 30; p += 10) e += talmir::Embaralha(std::string_view(t).substr(p, 10), regra);
    else
      e = talmir::Embaralha(t, regra);
    w->Define(i, e);
  };
  // Three rows; the third names the previous competence.
  for (long long i = 0; i < 3; ++i) {
    campo("TRMOTC_A00", c.o.gestor);
    campo("TRMOTC_A01", i == 2 ? Competencia_Anterior(c.cmp, 1) : c.cmp);
    campo("TRMOTC_A02", Numero_Apac(c.uf, i));
    campo("TRMOTC_A03", c.cmp + "15");
    campo("TRMOTC_A04", "PERMANÊNCIA POR CARACTERÍSTICA");
    campo("TRMOTC_A05", "ALTA CURADO");
    campo("TRMOTC_A06", "SOLICITAÇÃO DO GESTOR");
    campo("TRMOTC_A07", "CONCEIÇÃO ASSUNÇÃO");
    campo("TRMOTC_A08", "JUV01");
    w->Grava();
  }
  w->Fecha();
}

// Used-number ranges with their range keys, computed with the program's own
// routine and settings from the reference version and the table-57 salt.
void Escreve_Faixas(const Contexto& c, const std::string& pasta, const std::string& arquivo, const std::string& item,
                    const std::string& serie, bool corromper) {
  auto w = Abre(c, pasta, arquivo);
  const talmir::Regra_Faixa regra = talmir::Regra_Faixa::Da_Configuracao();
  const std::string versao = Versoes::BDJUV(c.cmp);
  const std::string sal = Sal(item, c.o.semente);
  struct Faixa { std::string ini, fim; };
  std::vector<Faixa> faixas;
  // For state 23 and series 14: "231400000001"–"231400010000", then "231400010001"–"231400020000",
  // then up to "231400030000".
  for (int k = 0; k < 3; ++k)
    faixas.push_back({c.uf + serie + Zeros(k * 10000 + 1, 8), c.uf + serie + Zeros((k + 1) * 10000, 8)});
  // Another state's range: the loader skips it, its key is still checked.
  std::string outra = c.uf == "35" ? "33" : "35";
  faixas.push_back({outra + serie + Zeros(1, 8), outra + serie + Zeros(5000, 8)});
  long long n = 0;
  for (const auto& f : faixas) {
    // n is the range's 1-based position and enters the key, so reordering the ranges changes every
    // key.
    ++n;
    std::string codigo = talmir::Calcula_Faixa(f.ini, f.fim, n, versao, c.cmp, sal, regra);
    // The computed code is scrambled as its first ten characters and then the rest, and the two
    // parts are joined.
    std::string chave = talmir::Embaralha(std::string_view(codigo).substr(0, 10), regra) +
                        talmir::Embaralha(std::string_view(codigo).substr(10), regra);
    // Only the first range's key changes, by raising its first character by one.
    if (corromper && n == 1) chave[0] = static_cast<char>(chave[0] + 1);
    w->Define("FX_INI", f.ini);
    w->Define("FX_FIM", f.fim);
    w->Define("FX_SKSUM", chave);
    w->Grava();
  }
  w->Fecha();
}

// Runs on the closed S_PRD.DBF; each requested fault calls Corrompe_DBF in list order, so several
// can stack on one file.
void Corrompe_Prd(const Contexto& c, const std::string& caminho) {
  const std::pair<const char*, Defeito> defeitos[] = {
      {"prd_registro_zero", Defeito::Registro_Zero},     {"prd_registro_curto", Defeito::Registro_Curto},
      {"prd_cabecalho_curto", Defeito::Cabecalho_Curto}, {"prd_truncado", Defeito::Truncado},
      {"prd_contagem_enorme", Defeito::Contagem_Enorme}, {"prd_deslocamento_fora", Defeito::Deslocamento_Fora}};
  for (const auto& [nome, d] : defeitos)
    if (c.Falha(nome)) Corrompe_DBF(caminho, d);
}

// ------------------------------------------------------------ reference tables

void Escreve_Referencias(const Contexto& c, const std::string& pasta) {
  Escreve_Cdn(c, pasta, "s_cdn.dbf");
  const auto todos = c.Todos();
  {
    auto w = Abre(c, pasta, "s_pa.dbf");
    // One row per procedure of every group, spares included.
    for (const Procedimento* p : todos) {
      w->Define("PA_CMP", c.cmp);
      w->Define("PA_ID", p->id);
      w->Define("PA_DV", p->dv);
      w->Define("PA_DC", "PROCEDIMENTO DE ATENÇÃO ESPECIALIZADA " + p->id);
      w->Define("PA_RUB", p->rub);
      w->Define("PA_TPCC", "1");
      w->Define("PA_CPX", p->ctf == "04" ? "3" : "2");
      w->Define("PA_CTF", p->ctf);
      w->Define("PA_DOC", p->doc);
      w->Define("PA_IDADEMX", "110");
      w->Define("PA_IDADEMN", "0");
      // One spare procedure for women only: the phase-4 sex rule has a procedure to break.
      w->Define("PA_SEXO", p == &c.reserva[2] ? "F" : "I");
      w->Define("PA_QTDMAX", "999");
      w->Define("PA_TOTAL", Dinheiro(p->centavos));
      w->Define("PA_LAUDO", "00");
      // Only APAC procedures are marked principal.
      w->Define("PA_PRINC", p->insrg == "APA" ? "S" : "N");
      w->Define("PA_SECUN", "N");
      w->Define("PA_IDEBPA", "N");
      // BPC procedures need no patient card; every other instrument does.
      w->Define("PA_CNSPCN", p->insrg == "BPC" ? "N" : "S");
      for (const char* f : {"PA_CNRAC", "PA_APACONT", "PA_ELETIVA", "PA_6MESES", "PA_EXIGCAS"}) w->Define(f, "N");
      // The sample's APACs are initial ones: their procedures go on in continuations.
      if (p->insrg == "APA") w->Define("PA_APACONT", "S");
      w->Define("PA_EXIGCBO", "S");
      w->Grava();
    }
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "s_rub.dbf");
    for (auto [id, dc] : std::vector<std::pair<const char*, const char*>>{
             {"0600", "MÉDIA E ALTA COMPLEXIDADE"}, {"0400", "FAEC - AÇÕES ESTRATÉGICAS"}, {"0100", "ATENÇÃO BÁSICA"},
             {"0012", "TRANSPLANTES DE ÓRGÃOS - AMBULATORIAL"}}) {
      w->Define("RUB_ID", id);
      w->Define("RUB_DC", dc);
      // The total code is the rubric's first two characters, e.g. "0600" gives "06".
      w->Define("RUB_TOTAL", std::string(id).substr(0, 2));
      w->Grava();
    }
    w->Fecha();
  }
  {
    auto w = Abre(c, pasta, "s_cid.dbf");
    auto ws = Abre(c, pasta, "s_cidm.dbf");
    // F200 is added for the RAAS rows, which use it as their main CID.
    std::vector<std::string> cids = kCids;
    cids.push_back("F200");
    for (const auto& cid : cids) {
      w->Define("CD_COD", cid);
      w->Define("OPC", "0");
      w->Define("CAT", "1");
      w->Define("SUBCAT", "1");
      w->Define("CD_DESCR", "DOENÇA CLASSIFICADA " + cid);
      w->Define("RESTRSEXO", "0");
      w->Define("CMP_INI", "200801");
      w->Define("CMP_FIM", "209912");
      w->Grava();
      ws->Define("CDN_COD", cid);
      ws->Define("CDN_DESCR", "MORFOLOGIA ASSOCIADA À " + cid);
      ws->Grava();
    }
    w->Fecha();
    ws->Fecha();
  }
  // Relation files: eight competences, of which the load keeps the last six.
  auto pacbo = Abre(c, pasta, "S_PACBO.dbf");
  auto pacid = Abre(c, pasta, "S_PACID.dbf");
  auto paha = Abre(c, pasta, "S_PAHA.dbf");
  auto pain = Abre(c, pasta, "S_PAIN.dbf");
  auto papa = Abre(c, pasta, "S_PAPA.dbf");
  auto pasrv = Abre(c, pasta, "S_PASRV.dbf");
  // Competences run from seven months back to the current one, oldest first: for 201906, 201811 to
  // 201906.
  for (int k = 7; k >= 0; --k) {
    const std::string cmp = Competencia_Anterior(c.cmp, k);
    // Per competence: 55 procedures × 5 CBOs and × 3 services, 10 APAC procedures × 8 CIDs, 10
    // treatment rows and 10 habilitation and increment rows each.
    for (const Procedimento* p : c.Usados()) {
      for (const auto& cbo : kCbos) {
        pacbo->Define("PACBO_CMP", cmp);
        pacbo->Define("PACBO_PA", p->id);
        pacbo->Define("PACBO_CBO", cbo);
        pacbo->Grava();
      }
      for (const auto& s : kServicos) {
        pasrv->Define("PASRV_CMP", cmp);
        pasrv->Define("PASRV_PA", p->id);
        pasrv->Define("PASRV_SRV", s.first);
        pasrv->Define("PASRV_CSF", s.second);
        pasrv->Grava();
      }
    }
    for (std::size_t j = 0; j < c.apa.size(); ++j) {
      for (const auto& cid : kCids) {
        pacid->Define("PACID_CMP", cmp);
        pacid->Define("PACID_PA", c.apa[j].id);
        pacid->Define("PACID_CID", cid);
        pacid->Define("PACID_PRIN", "S");
        pacid->Grava();
      }
      papa->Define("PAPA_CMP", cmp);
      papa->Define("PAPA_TRAT", "01");
      papa->Define("PAPA_PRINC", c.apa[j].id);
      // Each APAC procedure's secondary is the next one, and the last wraps round to the first.
      papa->Define("PAPA_SECUN", c.apa[(j + 1) % c.apa.size()].id);
      papa->Define("PAPA_QTMAX", "1");
      papa->Grava();
    }
    // Habilitations and increments only for procedures the sample never produces.
    for (const auto& p : c.reserva) {
      paha->Define("PAHA_CMP", cmp);
      paha->Define("PAHA_PA", p.id);
      paha->Define("PAHA_GRP", "0001");
      paha->Define("PAHA_HA", "0801");
      paha->Grava();
      pain->Define("PAIN_CMP", cmp);
      pain->Define("PAIN_PA", p.id);
      pain->Define("PAIN_HA", "2701");
      pain->Define("PAIN_IN", Dinheiro(2000));
      pain->Grava();
    }
  }
  // The six writers stay open across all eight competences and are closed together here.
  for (auto* w : {&pacbo, &pacid, &paha, &pain, &papa, &pasrv}) (*w)->Fecha();
}

}  // namespace

// ------------------------------------------------------------ public

std::string Competencia_Anterior(const std::string& cmp, int n) {
  // Counts months from year zero: 201906 minus 7 gives 2019 × 12 + 5 − 7 = 24226, year 2018 and
  // month 24226 % 12 + 1 = 11, "201811".
  int total = Ano(cmp) * 12 + (Mes(cmp) - 1) - n;
  return Zeros(total / 12, 4) + Zeros(total % 12 + 1, 2);
}

// Keyed by the standard library's hash of the item, so a seed and an item give the same salt
// within one build.
std::string Sal(const std::string& item, std::uint64_t semente) {
  Aleatorio r(semente, tSAL, std::hash<std::string>{}(item));
  // The range keys read their salt as a number; the other salts mix letters and digits.
  const bool numerico = item == "FXAPAC" || item == "FXRAAS";
  // The mixed alphabet has 24 letters and 10 digits, matching n of 34.
  const char* letras = numerico ? "0123456789" : "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
  const long long n = numerico ? 10 : 34;
  std::string s;
  for (int i = 0; i < 6; ++i) s += letras[r.Ate(n)];
  // A numeric salt never starts with zero.
  if (numerico && s[0] == '0') s[0] = '1';
  return s;
}

// Built once; each entry gives the fault name, its stage (carga, estrutura, fase1 to fase5), what
// the sample changes and the message expected; Confere_Falhas and Contexto::Falha look names up
// here.
const std::vector<Falha>& Falhas() {
  static const std::vector<Falha> v = {
      {"outra_competencia", "carga", "S_CTR.DBF com CTR_MVM da competência anterior",
       "exame da pasta: \"Competência do JUV (<CMP-1>) diferente do TALMIR (<CMP>)\" em LE_CMP; Confirmar desabilitado"},
      {"processamento_aberto", "carga", "S_CTR.DBF com CTR_CRD \"A\"",
       "exame da pasta: \"Situação do JUV deve ser F (Fechado), depois do crédito\" em LE_SIT"},
      {"versao_3", "carga", "S_CTR.DBF com CTR_VERSAO \"2.1\"",
       "\"Arquivo S_CTR.DBF do JUV corrompido!\", \"Campo VERSAO com conteúdo inválido (2.1     )\", \"Restaure o Backup do JUV. O TALMIR será Finalizado!\"; saída 1"},
      {"sem_ipu", "carga", "pasta sem S_IPU.DBF", "Confirmar desabilitado, nenhuma mensagem"},
      {"total_zero", "carga", "todos os registros de S_PRD.DBF com PRD_QT_A e PRD_VL_A zero",
       "\"Erro:2072 - Arquivo S_PRD.DBF com quantidade aprovada total igual a zero.\\r...\"; carga encerrada"},
      {"srv_duplicado", "carga", "SRV.DBF com o primeiro serviço da competência repetido no fim",
       "\"Erro:2067 - Arquivo: SRV.DBF - Registro: ...DUPLICADO\" e \"Erro:2068 - Volte o Backup do JUV e corrija o cadastro...\"; programa encerrado"},
      {"emu_duplicado", "carga", "EMU.DBF com o primeiro CBO da competência repetido no fim",
       "\"Erro:2070 - Arquivo: EMU.DBF - Registro: ...DUPLICADO\" e a mensagem 2068; programa encerrado"},
      {"bpi_duplicado", "carga", "S_BPI.DBF com o primeiro registro aceito repetido",
       "\"1 registros Duplicados no JUV. Verificação não será realizada.\" com 1 na linha do BPI"},
      {"ipu_duplicado", "carga", "IPU.DBF com um registro de programação repetido",
       "\"1 registros Duplicados no JUV. Verificação não será realizada.\" com 1 na linha da Programação"},
      {"faixa_apac_corrompida", "carga", "S_FXAPAC.DBF com a chave da primeira faixa alterada",
       "\"Erro:2064 - Tabela FAIXAS DE APACs JA UTILIZADAS corrompida. Descompactar novamente o BDTALMIR\""},
      {"faixa_raas_corrompida", "carga", "S_FXRAAS.DBF com a chave da primeira faixa alterada",
       "\"Erro:2064 - Tabela FAIXAS DE RAAS JA UTILIZADAS corrompida. Descompactar novamente o BDTALMIR\""},
      {"prd_idade_2", "estrutura", "S_PRD.DBF com PRD_IDADE de 2 posições",
       "\"Arquivo S_PRD.DBF do JUV corrompido!\" e \"Provavel causa: Acesso à base utilizando programa externo ao sistema JUV. O TALMIR será Finalizado!\"; saída 1"},
      {"ups_qt_eo_4", "estrutura", "S_UPS.DBF com UPS_QT_EO de 4 posições",
       "\"Arquivo S_UPS.DBF do JUV corrompido!\" e a mesma segunda mensagem; saída 1"},
      {"prd_registro_zero", "estrutura", "cabeçalho de S_PRD.DBF com tamanho de registro 0",
       "\"OPEN:Arquivo <caminho>/S_PRD.DBF corrompido! Tamanho do registro igual a zero. ...\"; saída 1"},
      {"prd_registro_curto", "estrutura", "cabeçalho de S_PRD.DBF com registro menor que seus campos",
       "\"OPEN:Arquivo <caminho>/S_PRD.DBF corrompido! Tamanho do registro (...) menor que seus campos (...)...\"; saída 1"},
      {"prd_cabecalho_curto", "estrutura", "cabeçalho de S_PRD.DBF com tamanho 20",
       "\"OPEN:Arquivo <caminho>/S_PRD.DBF corrompido! Tamanho do cabeçalho (20) não cobre os campos...\"; saída 1"},
      {"prd_truncado", "estrutura", "S_PRD.DBF cortado no meio do último registro",
       "\"OPEN:Arquivo <caminho>/S_PRD.DBF corrompido! Arquivo menor (...) que seus N registros...\"; saída 1"},
      {"prd_contagem_enorme", "estrutura", "cabeçalho de S_PRD.DBF com 2147483647 registros",
       "\"OPEN:Arquivo <caminho>/S_PRD.DBF corrompido! Arquivo menor (...) que seus 2147483647 registros...\"; saída 1"},
      {"prd_deslocamento_fora", "estrutura", "último campo de S_PRD.DBF 10 posições além do registro",
       "\"OPEN:Arquivo <caminho>/S_PRD.DBF corrompido! Tamanho do registro (...) menor que seus campos (...)...\"; saída 1"},
      {"ups_municipio", "fase1", "primeiro estabelecimento com UPS_MN 999999",
       "FASE 1: \"Codigo Municipio (999999) invalido.\""},
      {"emu_cbo_invalido", "fase1", "EMU.DBF com o CBO 999999 no primeiro estabelecimento",
       "FASE 1: \"Codigo de CBO invalido\""},
      {"ups_mantenedora", "fase1", "segundo estabelecimento com UPS_MNT 99999999000100",
       "FASE 1: \"Mantenedora 99999999000100 nao encontrada no cadastro de mantenedoras\""},
      {"ups_local", "fase1", "terceiro estabelecimento com UPS_LOCNAC 1",
       "FASE 1: \"CNES: <CNES> - Codigo Municipio <nome> - Atenção o TXT do CNES é Local, não vai ser possível gerar o QXV para envio.\""},
      {"mnt_municipio", "fase1", "primeira mantenedora com MNT_MN 999999",
       "FASE 1: \"Mantenedora: 20000000/0001-00 - <razão social>\", \"Codigo Municipio (999999) invalido.\""},
      {"mnt_sem_mantida", "fase1", "S_MNT.DBF com a mantenedora 29999999/0001-99 sem estabelecimento",
       "FASE 1: \"Mantenedora: 29999999/0001-99 - <razão social>\", \"Mantenedora sem Mantida no cadastro de Estabelecimentos\""},
      {"srv_sem_unidade", "fase1", "SRV.DBF com um serviço da competência do estabelecimento 9999999",
       "FASE 1: \"Estabelecimento: 9999999     Serviço: 135\", \"Estabelecimento não Cadastrado\""},
      {"ipu_unidade", "fase2", "terceiro registro de IPU.DBF com IPU_UID 9999999",
       "FASE 2: \"Financ:MAC - CNES: 9999999 - Proc: <procedimento>\", \"Estabelecimento não Cadastrado\""},
      {"ipu_procedimento", "fase2", "primeiro registro de IPU.DBF com IPU_PA 030199999",
       "FASE 2: \"Código de Procedimento Invalido\""},
      {"prd_procedimento", "fase3", "primeiro registro BPA-C de S_PRD.DBF com PRD_PA 0301999990",
       "FASE 3: \"Procedimento não encontrado na tabela de procedimentos\""},
      {"prd_valor_sem_quantidade", "fase3", "primeiro registro BPA-C com PRD_QT_A 0 e PRD_VL_A acima de zero",
       "FASE 3: \"Valor Aprovado (<valor>) Inválido para Quantidade Aprovada (0)\""},
      {"prd_unidade", "fase3", "segundo registro BPA-C com PRD_UID 9999999",
       "FASE 3: \"Competencia: <CMP> - CNES: 9999999 - Proc: <procedimento>\", \"Estabelecimento não Cadastrado\""},
      {"prd_cid_secundario", "fase3", "terceiro registro BPA-C com PRD_CIDSEC X999",
       "FASE 3: \"Codigo CID Secundario (X999) inexistente\""},
      {"prd_idade", "fase3", "quarto registro BPA-C com PRD_IDADE 120",
       "FASE 3: \"BPA-C - Competencia: <CMP> - <registro>\", \"Idade (120) invalida para procedimento que não exige idade\""},
      {"prd_quantidade_negativa", "fase3", "quinto registro BPA-C com PRD_QT_A -1",
       "FASE 3: \"Quantidade Aprovada (-1) invalida. Tem que ser maior ou igual a zero\""},
      {"prd_linha_cobranca", "fase3", "sexto registro BPA-C com PRD_RC A~&B",
       "FASE 3: \"Linha de Cobrança (<linha>A~&B<resto>) com caracter diferente de letra ou número\""},
      {"prd_instrumento_ad", "fase3", "sétimo registro BPA-C com PRD_INSRG AD",
       "FASE 3: \"AD - Competencia: <CMP> - <registro>\", \"Instrumento de Registro (AD) incompativel com procedimento\""},
      {"prd_movimento", "fase3", "oitavo registro BPA-C com PRD_MVM da competência anterior (sem chave)",
       "FASE 3: \"Tabela: S_PRD - Registro: \", \"Competencia: <CMP> - CNES: <CNES> - <registro>\", "
       "\"Campo Movimento (<CMP-1>) não pode ser diferente de <CMP>\""},
      {"prd_rubrica_vazia", "fase3", "nono registro BPA-C com PRD_RUB em branco",
       "FASE 3: \"Campo Tipo e Sub-tipo de Financiamento (RUBRICA) não pode estar em branco\""},
      {"dpg_procedimento", "fase3", "primeiro registro de S_DPG.DBF com DPG_PA 0301999990",
       "FASE 3: \"Tabela: S_DPG - Registro: <linha>\", \"Competencia: <CMP> - CNES: <CNES> - Proc: 030199999 - Folha: <folha> - SEQ: <seq>\", \"Procedimento não encontrado na tabela de procedimentos\""},
      {"bpi_cns_profissional", "fase4", "primeiro registro de S_BPI.DBF com BPI_CNSMED 000000000000000",
       "FASE 4: \"CNS do Profissional (000000000000000) inválido\""},
      {"apa_raca", "fase4", "primeira APAC com raça 77", "FASE 4: \"Codigo de Raça (77) Invalida\""},
      // phase 4: one rule each; the k-th record of its table, wrapped round the table's size
      {"bpi_exclusivo", "fase4", "BPA-I 2 com o procedimento 0204030030 e a origem XBV",
       "FASE 4: \"Este procedimento (0204030030) é exclusivo de BRUVEST / TELVAR\""},
      {"bpi_municipio", "fase4", "BPA-I 3 com BPI_IBGE 999999", "FASE 4: \"Codigo Municipio (999999) invalido.\""},
      {"bpi_nascimento", "fase4", "BPA-I 4 com o nascimento no dia 40 da competência",
       "FASE 4: \"Competencia : <CMP>Data de Nascimento invalida : <CMP>40 - CNES: <registro>\""},
      {"bpi_raca", "fase4", "BPA-I 6 com raça 77", "FASE 4: \"Codigo de raça (77) invalida\""},
      {"bpi_etnia", "fase4", "BPA-I 7 com raça 05 e etnia 7777", "FASE 4: \"Codigo de etnia (7777) invalida\""},
      {"bpi_nacionalidade", "fase4", "BPA-I 8 com nacionalidade 999",
       "FASE 4: \"Codigo de nacionalidade (999) invalida\""},
      {"bpi_cns_paciente", "fase4", "BPA-I 9 com o cartão do paciente 70000000000000A",
       "FASE 4: \"CNS do Paciente (70000000000000A) Invalida\""},
      {"bpi_cid", "fase4", "BPA-I 10 com BPI_CID X999", "FASE 4: \"Codigo CID (X999) inexistente\""},
      {"bpi_procedimento", "fase4", "BPA-I 11 com o procedimento 0211999990",
       "FASE 4: \"Procedimento não encontrado na tabela de procedimentos\""},
      {"bpi_sexo", "fase4", "BPA-I 12 de homem com o procedimento reserva só para mulheres",
       "FASE 4: \"Sexo do Paciente (M) incompativel com procedimento (exige sexo F\""},
      {"bpi_linha_cobranca", "fase4", "BPA-I 13 com BPI_RMS A~&B",
       "FASE 4: \"Linha de Cobrança (<linha>A~&B<resto>) com caracter diferente de número ou letra\""},
      {"apa_municipio", "fase4", "APAC 2 com APA_MUNPCN 999999",
       "FASE 4: \"Codigo Municipio (999999) invalido.\", \"Municipio do Paciente (999999) invalido\""},
      {"apa_cns_paciente", "fase4", "APAC 3 com o cartão do paciente 700000000000000",
       "FASE 4: \"CNS do Paciente (700000000000000) Invalida\""},
      {"apa_orgao_emissor", "fase4", "APAC 4 com o órgão emissor X + gestor + 001",
       "FASE 4: \"Codigo do Orgao Emissor Invalido (X<gestor>001)\""},
      {"apa_sexo", "fase4", "APAC 5 com sexo X", "FASE 4: \"Sexo Invalido (X) Tem que ser M ou F\""},
      {"apa_nascimento", "fase4", "APAC 6 nascida no dia 15 da competência, depois do início da validade",
       "FASE 4: \"Data de Nascimento(<CMP>15) Incompativel com Inicio de validade (<CMP>01) e com competencia(<CMP>)\""},
      {"apa_cep", "fase4", "APAC 7 com o CEP de 7 dígitos 6000000", "FASE 4: \"CEP do Paciente (6000000) invalido\""},
      {"apa_logradouro", "fase4", "APAC 8 sem logradouro", "FASE 4: \"Logradouro do Paciente () invalido\""},
      {"apa_cid", "fase4", "APAC 9 com APA_CIDCA X999", "FASE 4: \"Codigo CID (X999) inexistente\""},
      {"apa_motivo_saida", "fase4", "APAC 10 com o motivo de cobrança 11 sem data de saída",
       "FASE 4: \"APAC  Inicial ( <número>)  motivo de cobranca (11)  exige data de saida\""},
      {"apa_motivo", "fase4", "APAC 11 com o motivo de cobrança 99",
       "FASE 4: \"Codigo de motivo de cobranca (99) invalido\""},
      {"ras_municipio", "fase4", "RAAS 1 com RA_MUNPCN 999999", "FASE 4: \"Codigo Municipio (999999) invalido.\""},
      {"ras_cep", "fase4", "RAAS 2 com o CEP 60000-00", "FASE 4: \"CEP do Paciente (60000-00) invalido\""},
      {"ras_sexo", "fase4", "RAAS 3 com sexo I", "FASE 4: \"Sexo Invalido (I) Tem que ser M ou F\""},
      {"ras_sem_producao", "fase4", "RAAS 4 com um cartão de paciente que a produção não tem",
       "FASE 4: \"Competencia: <CMP> - CNES: <CNES> - Instrumento de RG: PSI - Paciente: <cartão>RAAS não encontrada na tabela TB_PRD\""},
      // phase 5
      {"crd_cnpj", "fase5", "primeiro crédito com CRD_CGCCPF 99999999000199",
       "FASE 5: \"Tabela: S_CRD - Registro: <linha>\", \"Competencia: <CMP> - CNPJ: 99999999000199\", \"Estabelecimento não Cadastrado\""},
      {"vpa_faec", "fase5",
       "terceiro valor local (procedimento FAEC 030101020, VPA_SA acima de zero) com VPA_TIPO 2; "
       "só é erro em competências anteriores a 201509",
       "FASE 5: \"Tabela: S_VPA - Registro: <linha>\", \"Competencia: <CMP> - Procedimento: 030101020 - Valor Unitario "
       "(VPA): <valor>\", \"Valor unitário (PA) <valor> de Procedimento FAEC não pode ser alterado\""},
  };
  return v;
}

// An empty set passes; the first unknown name throws before any file is written.
void Confere_Falhas(const std::set<std::string>& falhas) {
  for (const auto& f : falhas) {
    bool achou = false;
    for (const auto& x : Falhas()) achou = achou || x.nome == f;
    if (!achou) throw std::invalid_argument("falha desconhecida: " + f);
  }
}

// Without a context the fault variants are left out, so this gives the base widths.
std::vector<Campo_DBF> Layout(const std::string& arquivo) { return Layout_De(arquivo, nullptr); }

// Names in list order, spelt as the layout tables spell them.
std::vector<std::string> Arquivos_Processado() {
  std::vector<std::string> v;
  for (const auto& [n, f] : Layouts_Processado()) v.push_back(n);
  return v;
}

std::vector<std::string> Arquivos_Referencias() {
  std::vector<std::string> v;
  for (const auto& [n, f] : Layouts_Referencias()) v.push_back(n);
  return v;
}

// Creates the folder if needed and writes only the reference tables.
void Gera_Referencias(const std::string& pasta, const Opcoes& opcoes) {
  Contexto c = Prepara(opcoes);
  std::filesystem::create_directories(pasta);
  Escreve_Referencias(c, pasta);
}

// The order matters: S_PRD.DBF must be written and closed before Corrompe_Prd damages it at the
// end.
void Gera_Processado(const std::string& pasta, const Opcoes& opcoes) {
  Contexto c = Prepara(opcoes);
  std::filesystem::create_directories(pasta);
  Escreve_Ctr(c, pasta);
  Escreve_Cdn(c, pasta, "S_CDN.DBF");
  Escreve_Ss(c, pasta);
  Escreve_Ups(c, pasta);
  Escreve_Mnt(c, pasta);
  Escreve_Srv_Emu(c, pasta);
  Escreve_Prds(c, pasta);
  Escreve_Bpi(c, pasta);
  Escreve_Apa(c, pasta);
  Escreve_Ras(c, pasta);
  Escreve_Ipu(c, pasta, "IPU.DBF");
  // The folder check looks for S_IPU.DBF while the loader reads IPU.DBF; JUV leaves both.
  if (!c.Falha("sem_ipu")) Escreve_Ipu(c, pasta, "S_IPU.DBF");
  Escreve_Dpg(c, pasta);
  Escreve_Cadastros(c, pasta);
  Escreve_Trmotc(c, pasta);
  // APAC ranges use series 14 and RAAS ranges series 16, each with its own salt item.
  Escreve_Faixas(c, pasta, "S_FXAPAC.DBF", "FXAPAC", "14", c.Falha("faixa_apac_corrompida"));
  Escreve_Faixas(c, pasta, "S_FXRAAS.DBF", "FXRAAS", "16", c.Falha("faixa_raas_corrompida"));
  Corrompe_Prd(c, pasta + "/S_PRD.DBF");
}

}  // namespace amostra
