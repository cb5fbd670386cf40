/*
 * Executa first opens every lookup, average and work table so a missing file fails before output,
 * and empties the summary table. It then loads the approved rows of quirnola.dbf, sorts them by a
 * composite key and walks them in nested groups: municipality, competence, system, then one
 * type/financing/care/class group. Each municipality becomes one text report, laid out by an
 * Impressora that imitates printer positioning. The same walk accumulates summary lines, which are
 * appended to vidmnc.dbf only after every report file is written. The helpers format numbers as
 * xBase pictures and name the report files.
 */
#include "melvor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_map>

namespace melvor {
namespace {

namespace fs = std::filesystem;

std::string Caminho(const std::string& pasta, const std::string& arquivo) {
  return (fs::path(pasta) / arquivo).string();
}

// The result is always exactly n characters, cut or right-padded with blanks; e.g. Pad("2019", 6)
// gives "2019  ".
std::string Pad(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, std::min(s.size(), n)));
  r.resize(n, ' ');
  return r;
}

// Only trailing blanks go; tabs and other whitespace stay.
std::string Trim_Direita(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// str(n, largura): right-aligned, asterisks when it does not fit.
std::string Str(double n, int largura) {
  char buf[64];
  // "%*.0f" rounds to no decimals and left-pads to largura; e.g. Str(123, 4) gives " 123", while
  // 12345 at width 4 gives "****".
  std::snprintf(buf, sizeof buf, "%*.0f", largura, n);
  std::string r = buf;
  return static_cast<int>(r.size()) > largura ? std::string(largura, '*') : r;
}

std::string Zeros(long long n, int largura) {
  char buf[32];
  // The sign is dropped and the magnitude zero-filled; e.g. Zeros(7, 2) and Zeros(-7, 2) both give
  // "07", and 123 at width 2 gives "**".
  std::snprintf(buf, sizeof buf, "%0*lld", largura, n < 0 ? -n : n);
  std::string r = buf;
  return static_cast<int>(r.size()) > largura ? std::string(largura, '*') : r;
}

// The printer device: rows move down with CR LF, columns fill with blanks; a
// column left of the head returns the carriage first.
class Impressora {
 public:
  // Each row down emits CR LF and resets the column to 0; a target left of the head emits a bare
  // CR; the gap is filled with blanks. E.g. head at column 50, Em(0, 10) emits CR and ten blanks.
  void Em(int abaixo, int coluna) {
    for (int i = 0; i < abaixo; ++i) texto_ += "\r\n";
    if (abaixo > 0) col_ = 0;
    if (coluna < col_) {
      texto_ += '\r';
      col_ = 0;
    }
    texto_.append(coluna - col_, ' ');
    col_ = coluna;
  }
  void Diz(int abaixo, int coluna, std::string_view t) {
    Em(abaixo, coluna);
    texto_ += t;
    // The column advances by bytes, matching one byte per character of Windows-1252 text.
    col_ += static_cast<int>(t.size());
  }
  int Coluna() const { return col_; }
  const std::string& Texto() const { return texto_; }

 private:
  std::string texto_;
  int col_ = 0;
};

// One approved work-table row; the texts keep their full field width, and chave is the sort key
// built from them.
struct Linha {
  int codmnc;
  std::string datcpt, sistema, tp, fin, car, proc, espec;
  double qtde, valor;
  std::string chave;
};

struct Par {
  double q = 0, v = 0;
  void Soma(double qq, double vv) { q += qq; v += vv; }
};

// Quantity in a 10-character picture, a blank, then value in a 14-character picture, so it is
// always 25 wide; e.g. q 1234 and v 5678.9 give "     1.234" and "      5.678,90".
std::string Montante(const Par& p) { return Quantidade(p.q) + " " + Valor(p.v); }

// A lookup table read whole: key text -> the first record's texts.
struct Consulta_Dbf {
  std::unordered_map<std::string, std::string> texto;
  int largura = 0;
  // A missing key yields blanks at the text field's width, so labels built from lookups keep their
  // columns.
  std::string Procura(const std::string& chave) const {
    auto it = texto.find(chave);
    return it == texto.end() ? std::string(largura, ' ') : it->second;
  }
};

// Deleted records are skipped and, for a repeated key, emplace keeps the first. Numeric keys are
// rounded and written as two zero-filled digits, so code 5 is found as "05"; text keys keep their
// blanks at full width.
Consulta_Dbf Le_Consulta(const std::string& pasta, const std::string& arquivo, const std::string& campo_chave,
                         const std::string& campo_texto, bool chave_numerica) {
  dbf::Tabela t = dbf::Tabela::Abre(Caminho(pasta, arquivo), false);
  int ic = t.Indice_Obrigatorio(campo_chave), it = t.Indice_Obrigatorio(campo_texto);
  Consulta_Dbf c;
  c.largura = t.Campos()[it].largura;
  for (int i = 0, n = t.Registros(); i < n; ++i) {
    if (!t.Le(i)) continue;
    std::string chave = chave_numerica ? Zeros(std::llround(t.Numero(ic)), 2) : t.Texto(ic);
    c.texto.emplace(chave, t.Texto(it));
  }
  return c;
}

// Keyed by the rounded municipality code; on a repeated code the first record wins, and the name
// is forced to 23 characters.
std::map<int, Media> Le_Medias(const std::string& caminho) {
  dbf::Tabela t = dbf::Tabela::Abre(caminho, false);
  int ic = t.Indice_Obrigatorio("CODMNC"), in = t.Indice_Obrigatorio("NMEMNC"), im = t.Indice_Obrigatorio("MEDIA");
  std::map<int, Media> m;
  for (int i = 0, n = t.Registros(); i < n; ++i) {
    if (!t.Le(i)) continue;
    int cod = static_cast<int>(std::llround(t.Numero(ic)));
    m.emplace(cod, Media{cod, Pad(t.Bruto(in), 23), t.Numero(im)});
  }
  return m;
}

void Abre_Existente(const std::string& pasta, const std::string& arquivo) {
  // The table is discarded at once; what counts is that Abre throws for a missing or unreadable
  // file before any output.
  dbf::Tabela::Abre(Caminho(pasta, arquivo), false);
}

}  // namespace

const std::vector<dbf::Campo>& Campos_Quirnola() {
  // Built once on first call; the returned reference stays valid for the program's life, as in the
  // other structure functions below.
  static const std::vector<dbf::Campo> c = {
      {"SISTEMA", 'C', 3},     {"DATCPT", 'C', 6},      {"CODMNC", 'N', 4},      {"CNES", 'C', 7},
      {"ESPEC", 'C', 2},       {"TP_APC_AIH", 'C', 6},  {"DSCR_TIPO", 'C', 40},  {"TP_PROC", 'C', 1},
      {"DSCR_PROC", 'C', 15},  {"TP_FINANCI", 'C', 2},  {"DSCR_FINAN", 'C', 40}, {"CAR_ATEND", 'C', 2},
      {"DSCR_ATEND", 'C', 40}, {"QTDE", 'N', 12, 0},    {"VALOR", 'N', 16, 2},   {"N_AIH", 'C', 13},
      {"SITUACAO", 'C', 1},
  };
  return c;
}

const std::vector<dbf::Campo>& Campos_Vidmnc() {
  static const std::vector<dbf::Campo> c = {
      {"CODMNC", 'N', 4}, {"JUVZOK", 'C', 3},      {"ELEPAC", 'C', 6},      {"CODFNC", 'C', 2},
      {"ESPEC", 'C', 2},  {"CARATE", 'C', 2},      {"TIPPRC", 'C', 1},      {"CODPRC", 'N', 9},
      {"QTDAPR", 'N', 14, 0}, {"VALAPR", 'N', 18, 2},
  };
  return c;
}

const std::vector<dbf::Campo>& Campos_Media() {
  static const std::vector<dbf::Campo> c = {{"CODMNC", 'N', 4}, {"NMEMNC", 'C', 23}, {"MEDIA", 'N', 12, 2}};
  return c;
}
const std::vector<dbf::Campo>& Campos_Ctd() {
  static const std::vector<dbf::Campo> c = {{"CODCTD", 'N', 2}, {"NMECTD", 'C', 40}};
  return c;
}
const std::vector<dbf::Campo>& Campos_Fnc() {
  static const std::vector<dbf::Campo> c = {{"CODFNC", 'C', 2}, {"SGLFNC", 'C', 6}};
  return c;
}
const std::vector<dbf::Campo>& Campos_Apaaih() {
  static const std::vector<dbf::Campo> c = {{"CODTIP", 'C', 6}, {"DESTIP", 'C', 38}};
  return c;
}
const std::vector<dbf::Campo>& Campos_Tbfed() {
  static const std::vector<dbf::Campo> c = {{"CODPRC", 'C', 10}, {"NMEPRC", 'C', 60}};
  return c;
}

Medias Medias::Le(const std::string& pasta) {
  Medias m;
  // Both average tables are read on every run, so a missing one throws even when no competence
  // needs it.
  m.med15 = Le_Medias(Caminho(pasta, "medmnc15.dbf"));
  m.med18 = Le_Medias(Caminho(pasta, "medmnc18.dbf"));
  return m;
}

const std::map<int, Media>& Medias::Para(std::string_view datcpt) const {
  // Only the first four characters count; e.g. "201905" picks med15 and "202001" picks med18, as
  // does a short or blank competence.
  std::string_view ano = datcpt.substr(0, std::min<std::size_t>(4, datcpt.size()));
  return (ano == "2018" || ano == "2019") ? med15 : med18;
}

std::string Medias::Titulo(std::string_view datcpt) {
  std::string_view ano = datcpt.substr(0, std::min<std::size_t>(4, datcpt.size()));
  // Same year rule as Para, so a report's title always matches the averages it compares against.
  return (ano == "2018" || ano == "2019") ? "Media de 2015 - Portaria 1.294 Anexo IV:" : "Media de 2018 - Portaria 3.641:";
}

// Example: code 123, name "VILA NOVA", competence "202001": the walk copies "VILA_NOVA_" and stops
// at the second blank, the month part becomes "2020_01", giving
// "MUNICIPIO_230123_VILA_NOVA_2020_01".
std::string Nome_Relatorio(int codmnc, std::string_view nmemnc, std::string_view datcpt) {
  std::string d = Pad(datcpt, 6);
  std::string maarq = d.substr(0, 4) + "_" + d.substr(4, 2);
  std::string nome = Pad(nmemnc, 23);
  std::string andado;
  for (int i = 0; i < 23; ++i) {
    andado += nome[i] == ' ' ? '_' : nome[i];
    // Stops after the first of two blanks, but walks the last two positions whole.
    if (i + 1 < 22 && nome[i] == ' ' && nome[i + 1] == ' ') break;
  }
  std::string limpo;
  // Bytes outside ASCII letters, digits and '_' are dropped rather than replaced, so accented
  // letters vanish from the name.
  for (char c : andado)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') limpo += c;
  // In the competence part, unlike the name, other characters become '_', keeping its
  // seven-character shape.
  for (char& c : maarq)
    if (!((c >= '0' && c <= '9') || c == '_')) c = '_';
  return "MUNICIPIO_23" + Zeros(codmnc, 4) + "_" + limpo + maarq;
}

std::string Arquivo_Relatorio(const Medias& medias, int codmnc, std::string_view datcpt) {
  // The average table is chosen by the competence's year, so a municipality may be named in one
  // year's report and nameless in another's.
  const auto& tabela = medias.Para(datcpt);
  auto it = tabela.find(codmnc);
  // Without an average line the report still carries its own code, with an empty name.
  return Nome_Relatorio(codmnc, it == tabela.end() ? std::string(23, ' ') : it->second.nmemnc, datcpt) + ".TXT";
}

std::string Quadro(double valor, int inteiros, int decimais) {
  // One '.' per full group of three beyond the first digit, plus ',' and the decimals; e.g.
  // inteiros 9 and decimais 2 give 9 + 2 + 3 = 14.
  const int largura = inteiros + (inteiros - 1) / 3 + (decimais ? decimais + 1 : 0);
  char buf[64];
  // printf rounds the magnitude; the sign is added back after grouping. E.g. -1234.5 with 9 and 2
  // gives "1234.50", then "1.234,50", then "-1.234,50" right-aligned in 14.
  std::snprintf(buf, sizeof buf, "%.*f", decimais, std::fabs(valor));
  std::string s = buf;
  std::string inteira = s.substr(0, s.find('.'));
  std::string frac = decimais ? s.substr(s.find('.') + 1) : "";
  // A negative value that rounds to zero prints unsigned: -0.004 with two decimals gives "0.00",
  // which holds only '0' and '.'.
  bool negativo = valor < 0 && s.find_first_not_of("0.") != std::string::npos;
  // Too many integer digits, NaN or infinity give asterisks at full width; e.g. 123456789 with
  // inteiros 8 gives ten '*'.
  if (static_cast<int>(inteira.size()) > inteiros || !std::isfinite(valor)) return std::string(largura, '*');
  std::string r;
  for (std::size_t i = 0; i < inteira.size(); ++i) {
    if (i > 0 && (inteira.size() - i) % 3 == 0) r += '.';
    r += inteira[i];
  }
  if (decimais) r += "," + frac;
  if (negativo) r = "-" + r;
  // The sign can overflow a full number: -99999999 with inteiros 8 becomes 11 characters against
  // 10, so it also turns to asterisks.
  if (static_cast<int>(r.size()) > largura) return std::string(largura, '*');
  return std::string(largura - r.size(), ' ') + r;
}

std::string Competencia_R(std::string_view datcpt) {
  // E.g. "202001" gives "2020/01"; shorter input is padded with blanks first.
  std::string d = Pad(datcpt, 6);
  return d.substr(0, 4) + "/" + d.substr(4, 2);
}

Resultado Executa(const Opcoes& op) {
  std::ostream* tela = op.tela;
  if (tela) *tela << "\nQUIRNOLA - " << kVersao << "\n";
  const std::string& pasta = op.pasta;

  // Every table is opened before anything is written.
  Abre_Existente(pasta, "tbfed19.dbf");
  Abre_Existente(pasta, "tbfed20.dbf");
  Consulta_Dbf ctd = Le_Consulta(pasta, "ctd.dbf", "CODCTD", "NMECTD", true);
  Consulta_Dbf fnc = Le_Consulta(pasta, "fnc.dbf", "CODFNC", "SGLFNC", false);
  Consulta_Dbf apaaih = Le_Consulta(pasta, "apaaih.dbf", "CODTIP", "DESTIP", false);
  Medias medias = Medias::Le(pasta);
  // Emptied here, before the work table is read; it is filled only at the end, after every report
  // file.
  dbf::Tabela vidmnc = dbf::Tabela::Esvazia(Caminho(pasta, "vidmnc.dbf"), Campos_Vidmnc());
  dbf::Tabela vid = dbf::Tabela::Abre(Caminho(pasta, "quirnola.dbf"), false);

  // The work table in the order of its key, seen through the filter.
  std::vector<Linha> linhas;
  {
    // Columns are found by name, so the field order of quirnola.dbf does not matter; a missing one
    // throws naming the table.
    int c_sis = vid.Indice_Obrigatorio("SISTEMA"), c_dat = vid.Indice_Obrigatorio("DATCPT"),
        c_mnc = vid.Indice_Obrigatorio("CODMNC"), c_esp = vid.Indice_Obrigatorio("ESPEC"),
        c_tp = vid.Indice_Obrigatorio("TP_APC_AIH"), c_proc = vid.Indice_Obrigatorio("TP_PROC"),
        c_fin = vid.Indice_Obrigatorio("TP_FINANCI"), c_car = vid.Indice_Obrigatorio("CAR_ATEND"),
        c_qt = vid.Indice_Obrigatorio("QTDE"), c_vl = vid.Indice_Obrigatorio("VALOR"),
        c_sit = vid.Indice_Obrigatorio("SITUACAO");
    const int n = vid.Registros();
    linhas.reserve(n);
    for (int i = 0; i < n; ++i) {
      if (!vid.Le(i)) continue;
      if (vid.Bruto(c_sit).substr(0, 1) != "0") continue;
      double qtde = vid.Numero(c_qt);
      // The negated test also drops a NaN quantity.
      if (!(qtde > 0)) continue;
      Linha l;
      l.codmnc = static_cast<int>(std::llround(vid.Numero(c_mnc)));
      l.datcpt = vid.Texto(c_dat);
      l.sistema = vid.Texto(c_sis);
      l.tp = vid.Texto(c_tp);
      l.fin = vid.Texto(c_fin);
      l.car = vid.Texto(c_car);
      l.proc = vid.Texto(c_proc);
      l.espec = vid.Texto(c_esp);
      l.qtde = qtde;
      l.valor = vid.Numero(c_vl);
      // Str right-aligns the code so codes sort numerically as text; e.g. 123 becomes " 123",
      // which sorts before "1234". Texts keep their blanks, so each part starts at a fixed offset.
      l.chave = Str(l.codmnc, 4) + l.datcpt + l.sistema + l.tp + l.fin + l.car + l.proc;
      linhas.push_back(std::move(l));
    }
    vid.Fecha();
    // Stable, so rows with equal keys, e.g. differing only in ESPEC, stay in record order.
    std::stable_sort(linhas.begin(), linhas.end(), [](const Linha& a, const Linha& b) { return a.chave < b.chave; });
  }

  struct Resumo {
    int codmnc;
    std::string juvzok, elepac, codfnc, espec, carate, tipprc;
    double qtdapr = 0, valapr = 0;
  };
  std::vector<Resumo> resumo;
  // Maps a summary key to its position in resumo, so lines are written in the order their key is
  // first met.
  std::unordered_map<std::string, std::size_t> resumo_indice;

  Resultado res;
  res.linhas_lidas = static_cast<long long>(linhas.size());
  const std::string asteriscos(103, '*'), hifens(103, '-');
  const std::size_t n = linhas.size();
  std::size_t i = 0;
  // Each pass consumes all rows of one municipality and writes one report; i advances only in the
  // inner loops.
  while (i < n) {
    const int wcodmnc = linhas[i].codmnc;
    // Counts system blocks across the whole municipality; since "JUV" sorts before "ZOK", a first
    // block of ZOK means the first competence had no JUV rows.
    int wjuvzok = 0;
    const auto& tabela = medias.Para(linhas[i].datcpt);
    auto media_it = tabela.find(wcodmnc);
    const std::string arquivo = Arquivo_Relatorio(medias, wcodmnc, linhas[i].datcpt);
    Impressora p;
    p.Diz(1, 1, std::string("WIRQ/DWELO/GOVAN - ") + kVersao);
    p.Diz(0, 67, op.data);
    p.Diz(0, 78, op.hora);
    p.Diz(1, 1, "Producao MAC e Eletiva Federal aprovada");
    p.Diz(1, 1, asteriscos);
    // With no average for the first competence every row of the municipality is skipped: its
    // report holds only the head and this notice, and it adds nothing to the summary.
    if (media_it == tabela.end()) {
      // Its report says so; the municipalities after it still get theirs.
      p.Diz(5, 1, "Municipio Sem Media em " + Competencia_R(linhas[i].datcpt));
      p.Diz(5, 1, asteriscos);
      while (i < n && linhas[i].codmnc == wcodmnc) ++i;
    }
    // With lookups at their declared widths the label is 6+1+38+1+6+1+8+1+15 = 77 characters from
    // column 1, ending at 78, so amounts start at 79.
    int wcol = 79;
    while (i < n && linhas[i].codmnc == wcodmnc) {
      // Competence block.
      const std::string wdatcpt = linhas[i].datcpt;
      const std::string titulo = Medias::Titulo(wdatcpt);
      const auto& tab = medias.Para(wdatcpt);
      auto mi = tab.find(wcodmnc);
      // With no average line for this competence the name is blank and the average 0.
      Media med = mi == tab.end() ? Media{wcodmnc, std::string(23, ' '), 0} : mi->second;
      if (tela) *tela << std::string(12, ' ') << Zeros(wcodmnc, 4) << "\n";
      p.Diz(2, 1, "Municipio: 23" + Zeros(wcodmnc, 4) + " " + Trim_Direita(med.nmemnc) + " - Ano/Mes: " +
                      Competencia_R(wdatcpt) + " - " + titulo + " " + Quadro(med.media, 6, 0));
      p.Diz(1, 1, hifens);
      p.Diz(1, 1, "       Tipo de Numeracao                      Financ Car Ate  Tipo Procedimen        QTD          Valor");
      p.Diz(1, 1, hifens);
      Par wd, wde, wdn;
      while (i < n && linhas[i].codmnc == wcodmnc && linhas[i].datcpt == wdatcpt) {
        // System block.
        const std::string wsistema = linhas[i].sistema;
        // Printed at most once per municipality, before its first block, when that block is ZOK.
        if (wjuvzok == 0 && wsistema == "ZOK") {
          p.Diz(2, 1, "Sistema de Informacao Ambulatorial - JUV");
          p.Diz(2, 33, "* * * * JUV Sem Producao Aprovada * * * *");
          p.Diz(2, 1, " ");
        }
        ++wjuvzok;
        p.Diz(2, 1, wsistema == "JUV" ? "Sistema de Informacao Ambulatorial - JUV"
                                      : "Sistema de Informacao Hospitalar - ZOK");
        Par ws, wse, wsn;
        // Tests k < n first, so the end of the rows is never read past.
        auto mesmo_sistema = [&](std::size_t k) {
          return k < n && linhas[k].codmnc == wcodmnc && linhas[k].datcpt == wdatcpt && linhas[k].sistema == wsistema;
        };
        while (mesmo_sistema(i)) {
          // Group.
          const Linha& g = linhas[i];
          const std::string gtp = g.tp, gfin = g.fin, gcar = g.car, gproc = g.proc;
          std::string rotulo = gtp + " " + apaaih.Procura(gtp) + " " + fnc.Procura(gfin) + " " +
                               ctd.Procura(gcar).substr(0, 8) + " " +
                               Pad(gproc == "1" ? "Eletiva Federal" : "Rotina", 15);
          p.Diz(1, 1, rotulo);
          wcol = p.Coluna() + 1;
          Par we;
          std::string welefed;
          while (mesmo_sistema(i) && linhas[i].tp == gtp && linhas[i].fin == gfin && linhas[i].car == gcar &&
                 linhas[i].proc == gproc) {
            const Linha& l = linhas[i];
            we.Soma(l.qtde, l.valor);
            ws.Soma(l.qtde, l.valor);
            wd.Soma(l.qtde, l.valor);
            // The fifth character of the type code; shorter codes count as blank.
            const char tipo5 = l.tp.size() >= 5 ? l.tp[4] : ' ';
            const bool espec_cir = l.espec == "01" || l.espec == "09" || l.espec == "90" || l.espec == "91";
            // Rows matching the first test count as Eletiva Federal, the second as Para Media.
            // welefed is set by each match, so a group holding both kinds shows the marker of its
            // last matching row.
            if ((tipo5 == '5' && l.car == "01" && espec_cir) || (tipo5 == '6' && l.car == "01" && l.espec == "01")) {
              wse.Soma(l.qtde, l.valor);
              wde.Soma(l.qtde, l.valor);
              welefed = "*";
            } else if (tipo5 != '5' && tipo5 != '6' && l.car == "01" && espec_cir && l.fin == "06" && l.proc == "1" &&
                       (l.sistema == "JUV" || l.sistema == "ZOK")) {
              wsn.Soma(l.qtde, l.valor);
              wdn.Soma(l.qtde, l.valor);
              welefed = "**";
            }
            // Summary table: one line per system, type, financing, care, class and speciality.
            std::string carate = Zeros(static_cast<long long>(dbf::Val(l.car)), 2);
            std::string chave = Pad(l.sistema, 3) + Pad(gtp, 6) + Pad(l.fin, 2) + carate + Pad(l.proc, 1) + Pad(l.espec, 2);
            // The key leaves out the municipality, so rows of different municipalities with equal
            // parts share one line.
            auto [it, novo] = resumo_indice.emplace(chave, resumo.size());
            // A new key appends an empty line; each row then overwrites the texts and codmnc with
            // its own and adds its quantity and value.
            if (novo) resumo.push_back({});
            Resumo& r = resumo[it->second];
            r.codmnc = l.codmnc;
            r.juvzok = l.sistema;
            r.elepac = gtp;
            r.codfnc = l.fin;
            r.espec = l.espec;
            r.carate = carate;
            r.tipprc = l.proc;
            r.qtdapr += l.qtde;
            r.valapr += l.valor;
            ++i;
          }
          // On the label's own line, at the column just past it, followed by the marker.
          p.Diz(0, wcol, Montante(we) + welefed);
        }
        p.Diz(1, 6, "Subtotal");
        p.Diz(0, wcol, Montante(ws));
        p.Diz(2, 11, "Para Media (**)");
        p.Diz(0, wcol, Montante(wsn));
        p.Diz(1, 11, "Eletiva Federal (*)");
        p.Diz(0, wcol, Montante(wse));
        // Only the end of the municipality is checked, so a municipality ending on a JUV block
        // gets this notice once.
        if (wsistema == "JUV" && (i >= n || linhas[i].codmnc != wcodmnc)) {
          p.Diz(2, 1, "Sistema de Informacao Hospitalar - ZOK");
          p.Diz(2, 33, "* * * * ZOK Sem Producao Aprovada * * * *");
          p.Diz(1, 1, " ");
        }
      }
      p.Diz(1, 1, hifens);
      p.Diz(1, 6, "Total de " + Competencia_R(wdatcpt));
      p.Diz(0, wcol, Montante(wd));
      p.Diz(2, 11, "Para Media (**)");
      p.Diz(0, wcol, Montante(wdn));
      p.Diz(1, 11, "Eletiva Federal (*)");
      p.Diz(0, wcol, Montante(wde));
      std::string qt = Quadro(wdn.q, 9, 0);
      // Leading blanks are removed so the number sits right after the sentence text.
      qt.erase(0, qt.find_first_not_of(' '));
      // The comparison is strict, so a count equal to the average has reached it; the first 13
      // characters of either title are "Media de 2015" or "Media de 2018".
      p.Diz(2, 1, "Quantidade MAC procedimentos Cirurgico Eletivo Aprovado " + qt + " " +
                      (wdn.q < med.media ? "Nao " : "") + "Atingiu a " + titulo.substr(0, 13) + ".");
      p.Diz(2, 1, "Analisar tanto este relatorio quanto o Faturamento do JUV e ZOK.");
    }
    const std::string caminho = Caminho(pasta, arquivo);
    // Binary mode keeps CR LF as built; trunc replaces a report from an earlier run.
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << p.Texto();
    f.close();
    // Checked after close, so failures of opening, writing or the final flush all throw.
    if (!f) throw std::runtime_error("Relatorio " + caminho + " nao pode ser gravado");
    res.relatorios.push_back(arquivo);
  }

  const int c_mnc = vidmnc.Indice_Obrigatorio("CODMNC"), c_juv = vidmnc.Indice_Obrigatorio("JUVZOK"),
            c_ele = vidmnc.Indice_Obrigatorio("ELEPAC"), c_fnc = vidmnc.Indice_Obrigatorio("CODFNC"),
            c_esp = vidmnc.Indice_Obrigatorio("ESPEC"), c_car = vidmnc.Indice_Obrigatorio("CARATE"),
            c_tip = vidmnc.Indice_Obrigatorio("TIPPRC"), c_prc = vidmnc.Indice_Obrigatorio("CODPRC"),
            c_qt = vidmnc.Indice_Obrigatorio("QTDAPR"), c_vl = vidmnc.Indice_Obrigatorio("VALAPR");
  for (const Resumo& r : resumo) {
    vidmnc.Novo();
    vidmnc.Define_Numero(c_mnc, r.codmnc);
    vidmnc.Define_Texto(c_juv, r.juvzok);
    vidmnc.Define_Texto(c_ele, r.elepac);
    vidmnc.Define_Texto(c_fnc, r.codfnc);
    vidmnc.Define_Texto(c_esp, r.espec);
    vidmnc.Define_Texto(c_car, r.carate);
    vidmnc.Define_Texto(c_tip, r.tipprc);
    // The procedure code is written as 0 on every line.
    vidmnc.Define_Numero(c_prc, 0);
    vidmnc.Define_Numero(c_qt, r.qtdapr);
    vidmnc.Define_Numero(c_vl, r.valapr);
    vidmnc.Grava();
  }
  // Closing throws when the appended records could not be written.
  vidmnc.Fecha();
  return res;
}

}  // namespace melvor
