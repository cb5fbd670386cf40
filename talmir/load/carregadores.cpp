/*
 * Copies the tables of a folder processed by JUV into the local movement tables, one loader per
 * table, turning field texts into the integers, money texts and plain letters the inserts take.
 * Each loader fills a Definicao and gives Roda three callbacks: monta adjusts a Plano once the
 * file is open and the insert prepared, registro handles each record, and fim judges the run after
 * the file is closed. The Plano works out once which field and parameter feed each insert column.
 * Per record, a loader calls Preenche, sets its Manual columns, then Define_Chave or Sem_Chave,
 * then Grava. Each run that finds its file appends a Contagem_Carga to contagens and reports
 * failure by a message and a false result, while the range loaders run their own loop inside a
 * savepoint of the JUV transaction.
 */
#include "carregadores.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <unordered_set>

#include "catalogo.h"
#include "chaves.h"
#include "cifra.h"
#include "data_module.h"
#include "firebird.h"
#include "ledbf32.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace talmir {

// ------------------------------------------------------------ conversions

namespace {

// Spaces and every control byte below 32 count as blank, so tabs, line breaks and NULs are trimmed
// with spaces; the cast keeps bytes of 128 and above from being read as negative and taken for
// blanks.
bool Branco(char c) { return c == ' ' || (static_cast<unsigned char>(c) < 32); }

// Trims both ends without copying; the result points into the same buffer as s, so it must not
// outlive it.
std::string_view Apara(std::string_view s) {
  while (!s.empty() && Branco(s.front())) s.remove_prefix(1);
  while (!s.empty() && Branco(s.back())) s.remove_suffix(1);
  return s;
}

// Trailing blanks only, so keys built with it treat "A " and "A" as one value while keeping
// leading blanks significant.
std::string_view Apara_Direita(std::string_view s) {
  while (!s.empty() && Branco(s.back())) s.remove_suffix(1);
  return s;
}

// True for empty text and for text made only of blanks or control bytes.
bool Em_Branco(std::string_view s) { return Apara(s).empty(); }

// Reads an optional sign and 1 to 18 digits, skipping the characters in pular.
bool Le_Inteiro(std::string_view s, const char* pular, long long& v) {
  // The text is trimmed first, so blanks may surround the number but not sit inside it unless
  // listed in pular. With pular ".," the text " 1.234,56 " reads as 123456. On any false return v
  // is left as it was.
  s = Apara(s);
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  long long r = 0;
  int digitos = 0;
  for (char c : s) {
    // The c != 0 test stops strchr from matching a NUL byte against pular's terminator, so a NUL
    // inside the number makes the read fail instead of being skipped.
    if (pular && std::strchr(pular, c) && c != 0) continue;
    if (c < '0' || c > '9') return false;
    // Eighteen digits keep r * 10 + digit inside long long; a nineteenth digit rejects the whole
    // text, which Valor_Inteiro and Valor_Monetario then turn into 0.
    if (++digitos > 18) return false;
    r = r * 10 + (c - '0');
  }
  // A bare sign, empty text, or text made only of skipped characters counts as unreadable.
  if (digitos == 0) return false;
  v = neg ? -r : r;
  return true;
}

// Table of bytes, built once: bytes 40 to 125 map to themselves, every other byte maps to a space
// unless it is listed in pares, in which case it takes the character paired with it.
struct Tabela_Acentos {
  unsigned char m[256];
  Tabela_Acentos() {
    for (int c = 0; c < 256; ++c) m[c] = (c >= 40 && c <= 125) ? static_cast<unsigned char>(c) : ' ';
    const unsigned char pares[][2] = {
        {0xE7, 'c'}, {0xC7, 'C'}, {0xAA, 'a'}, {0xBA, 'o'}, {0xE9, 'e'}, {0xC9, 'E'}, {0xEA, 'e'},
        {0xCA, 'E'}, {0xE3, 'a'}, {0xC3, 'A'}, {0xE1, 'a'}, {0xC1, 'A'}, {0xE2, 'a'}, {0xC2, 'A'},
        {0xE0, 'a'}, {0xC0, 'A'}, {0xFC, 'u'}, {0xDC, 'U'}, {0xFA, 'u'}, {0xDA, 'U'}, {0xF3, 'o'},
        {0xD3, 'O'}, {0xF4, 'o'}, {0xD4, 'O'}, {0xF5, 'o'}, {0xD5, 'O'}, {0xA7, ' '}};
    // Applied after the default fill, so the listed bytes override the space they would otherwise
    // get.
    for (const auto& p : pares) m[p[0]] = p[1];
  }
};

}  // namespace

// Writes the hundredths as decimal text with no trailing zeros: 12345 gives "123.45", 12340 gives
// "123.4", 12300 gives "123" and -5 gives "-0.05". The magnitude is taken in unsigned arithmetic,
// so even the most negative value converts without overflow.
std::string Dinheiro::Texto() const {
  unsigned long long a = centesimos < 0 ? 0ULL - static_cast<unsigned long long>(centesimos)
                                        : static_cast<unsigned long long>(centesimos);
  std::string s = centesimos < 0 ? "-" : "";
  s += std::to_string(a / 100);
  unsigned f = static_cast<unsigned>(a % 100);
  if (f != 0) {
    s += '.';
    // Once there is a fraction, the tens digit is written even when it is zero, so 5 hundredths
    // become ".05" and not ".5".
    s += static_cast<char>('0' + f / 10);
    if (f % 10 != 0) s += static_cast<char>('0' + f % 10);
  }
  return s;
}

// Every digit counts as hundredths, with '.' and ',' skipped, so "12.50" becomes 1250 and
// "1.234,56" becomes 123456. Blank or unreadable text gives zero, not an error.
Dinheiro Valor_Monetario(std::string_view campo) {
  long long v = 0;
  if (!Le_Inteiro(campo, ".,", v)) v = 0;
  return Dinheiro{v};
}

// Optional sign and digits only; anything else, a decimal point included, gives 0, so "12.5" reads
// as 0.
long long Valor_Inteiro(std::string_view campo) {
  long long v = 0;
  return Le_Inteiro(campo, nullptr, v) ? v : 0;
}

// Byte for byte, so the result has the same length as the input; each byte is looked up as
// unsigned so high bytes index 128 to 255.
std::string Remove_Acentos(std::string_view texto) {
  // Function-local static: the table is built on the first call, and the language makes that
  // construction happen once even under concurrent first calls.
  static const Tabela_Acentos t;
  std::string r(texto);
  for (char& c : r) c = static_cast<char>(t.m[static_cast<unsigned char>(c)]);
  return r;
}

// One-row lookup in S_PA by competence and procedure, starting the JUV transaction if it is not
// running. A missing row or a null total both give 0.0, so callers cannot tell them apart.
double Valor_Total_Procedimento(TTALMIR_Data_Module& dm, const std::string& cmp, const std::string& pa) {
  dm.JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction,
                 "Select PA_TOTAL\nFrom     S_PA\nWhere    PA_CMP  =:parametro0\nAnd      PA_ID   =:parametro1");
  q.Param("parametro0", cmp);
  q.Param("parametro1", pa);
  q.Abre();
  return q.Eof() || q[std::size_t{0}].Nulo() ? 0.0 : q[std::size_t{0}].Real();
}

// Takes the procedure before the competence, the reverse of Valor_Total_Procedimento. A missing
// row returns an error text in place of the description, so callers always get a string.
std::string Descricao_Procedimento(TTALMIR_Data_Module& dm, const std::string& pa, const std::string& cmp) {
  dm.JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction,
                 "Select PA_DC\nFrom     S_PA\nWhere    PA_CMP  =:parametro0\nAnd      PA_ID   =:parametro1");
  q.Param("parametro0", cmp);
  q.Param("parametro1", pa);
  q.Abre();
  if (q.Eof()) return "ERRO - Código do Procedimento não encontrado na tabela";
  return q[std::size_t{0}].Texto();
}

// ------------------------------------------------------------ the loader plan

// One loader run: the open table, the prepared insert, and for each column of
// the insert where its value comes from. Field indexes and parameter positions
// are resolved once; per record only values move.
struct Carregadores_JUV::Plano {
  // Texto binds the raw field; Nao_Branco binds an empty text for a blank field; Inteiro and
  // Dinheiro bind the parsed value; Acentos binds Remove_Acentos of the field; Vazio binds an
  // empty text; Manual is skipped by Preenche and left to the loader.
  enum class Conv { Texto, Nao_Branco, Inteiro, Dinheiro, Acentos, Vazio, Manual };
  struct Regra {
    Conv conv = Conv::Texto;
    // Index of the file field read for this column, resolved by Indice_Campo at Prepara time or by
    // Campo_De.
    int campo = 0;
    // Marks a column named in Chave; only such columns keep their bound text in textos.
    bool na_chave = false;
  };

  TDBFArquivo dbf;
  // Points to the statement given to Prepara; the Plano does not own it.
  fb::Consulta* q = nullptr;
  std::vector<std::string> colunas;     // upper case
  // For each column, its position in Nomes_Parametros, which is the index Param takes, so binding
  // per record needs no name lookup.
  std::vector<std::size_t> posicao;     // parameter position of each column
  std::vector<Regra> regras;
  std::vector<std::string> textos;      // key text of each key column, current record
  std::vector<std::size_t> chave;       // key columns in key order
  // Stays npos until Prepara meets a CHECK_SUM column; Define_Chave and Sem_Chave index posicao
  // with it, so the insert must have that column.
  std::size_t col_check_sum = std::string::npos;
  std::string buf;
  // Points at this run's entry in contagens; Roda sets it before Prepara.
  Contagem_Carga* contagem = nullptr;
  long long n = 0;                      // current record number
  long long linha_descricao = 0;        // row shown in the failure description

  // Needs the file already open, because each column except CHECK_SUM looks up a file field of its
  // own name; loaders whose field names differ re-point the column with Campo_De afterwards. Names
  // are compared in upper case. A parameter the catalogue lists but the statement lacks throws
  // logic_error, which Roda reports as a load failure.
  void Prepara(fb::Consulta& consulta, const std::string& objeto) {
    q = &consulta;
    const catalogo::Insercao& ins = catalogo::Insercao_Por_Nome(objeto);
    std::vector<std::string> nomes = q->Nomes_Parametros();
    colunas.clear();
    posicao.clear();
    regras.clear();
    for (std::size_t i = 0; i < ins.colunas.size(); ++i) {
      std::string col = texto::Maiusculas_Ascii(ins.colunas[i]);
      std::string par = texto::Maiusculas_Ascii(ins.parametros[i]);
      auto it = std::find(nomes.begin(), nomes.end(), par);
      if (it == nomes.end()) throw std::logic_error("parâmetro " + par + " ausente de " + objeto);
      colunas.push_back(col);
      posicao.push_back(static_cast<std::size_t>(it - nomes.begin()));
      Regra r;
      // CHECK_SUM is never read from the file: Define_Chave or Sem_Chave binds it for each record.
      if (col == "CHECK_SUM") {
        r.conv = Conv::Manual;
        col_check_sum = i;
      } else {
        r.campo = Indice_Campo(dbf, col);
      }
      regras.push_back(r);
    }
    // One slot per column, so key texts are found by column index.
    textos.assign(colunas.size(), std::string());
  }

  // Case-insensitive linear search. An unknown name throws, so a misspelt column fails the run in
  // monta, before any record is read.
  std::size_t Col(std::string_view nome) const {
    for (std::size_t i = 0; i < colunas.size(); ++i)
      if (texto::Iguais_Sem_Caixa(colunas[i], nome)) return i;
    throw std::logic_error("coluna " + std::string(nome) + " ausente");
  }
  int Campo(std::string_view nome) const { return Indice_Campo(dbf, nome); }
  std::string_view V(int campo) const { return Valor_Campo_Vista(dbf, campo); }
  std::string_view V(std::string_view nome) const { return V(Campo(nome)); }

  void Regra_De(std::initializer_list<const char*> nomes, Conv conv) {
    for (const char* nome : nomes) regras[Col(nome)].conv = conv;
  }
  // Points a column at a file field with a different name, keeping its conversion rule.
  void Campo_De(const char* coluna, const char* campo) { regras[Col(coluna)].campo = Campo(campo); }
  // The order of the names is the order their texts enter the check value. A name may repeat, and
  // its text then enters twice. The na_chave flags are never cleared, so Chave is meant to be
  // called once per plan.
  void Chave(std::initializer_list<const char*> nomes) {
    chave.clear();
    for (const char* nome : nomes) {
      std::size_t c = Col(nome);
      chave.push_back(c);
      regras[c].na_chave = true;
    }
  }

  // Every column that is not the loader's own, from the current record.
  void Preenche() {
    // Manual columns are skipped here, so a loader sets them after Preenche. Setting them
    // afterwards also replaces the key text recorded for them.
    for (std::size_t c = 0; c < regras.size(); ++c) {
      const Regra& r = regras[c];
      switch (r.conv) {
        case Conv::Manual: break;
        case Conv::Texto: Texto(c, V(r.campo)); break;
        case Conv::Nao_Branco: {
          std::string_view v = V(r.campo);
          // A blank field is bound as an empty text rather than as its spaces.
          Texto(c, Em_Branco(v) ? std::string_view() : v);
          break;
        }
        // Unreadable integers are bound as 0, not rejected.
        case Conv::Inteiro: Inteiro(c, Valor_Inteiro(V(r.campo))); break;
        case Conv::Dinheiro: Valor(c, Valor_Monetario(V(r.campo))); break;
        case Conv::Acentos: Texto(c, Remove_Acentos(V(r.campo))); break;
        case Conv::Vazio: Texto(c, std::string_view()); break;
      }
    }
  }

  // The key text is exactly the text bound, so whatever the insert receives is what the check
  // value covers.
  void Texto(std::size_t c, std::string_view v) {
    if (regras[c].na_chave) textos[c].assign(v);
    q->Param(posicao[c], fb::Valor(std::string(v)));
  }
  void Inteiro(std::size_t c, long long v) {
    // The key text is the canonical decimal of the parsed value, so fields "007" and "7" give the
    // same key text "7".
    if (regras[c].na_chave) {
      char b[24];
      auto r = std::to_chars(b, b + sizeof b, v);
      textos[c].assign(b, r.ptr);
    }
    q->Param(posicao[c], fb::Valor(v));
  }
  // Money is bound as its Dinheiro::Texto, so 1250 hundredths go in as "12.5", and the same text
  // enters the key.
  void Valor(std::size_t c, const Dinheiro& d) {
    std::string t = d.Texto();
    if (regras[c].na_chave) textos[c] = t;
    q->Param(posicao[c], fb::Valor(std::move(t)));
  }

  // Ordinal and key texts, keeping key characters only, enciphered.
  void Define_Chave(long long ordinal) {
    // The ordinal is padded to at least eight digits, so 42 starts the text as "00000042". Each
    // key column's text follows in key order, keeping only the characters Caractere_Chave accepts,
    // and Cifra_Texto of the whole is bound to CHECK_SUM.
    char b[24];
    std::snprintf(b, sizeof b, "%08lld", ordinal);
    buf.assign(b);
    for (std::size_t c : chave)
      for (char ch : textos[c])
        if (Caractere_Chave(static_cast<unsigned char>(ch))) buf.push_back(ch);
    q->Param(posicao[col_check_sum], fb::Valor(Cifra_Texto(buf)));
  }
  // Records left out of verification get an empty CHECK_SUM instead of an enciphered one.
  void Sem_Chave() { q->Param(posicao[col_check_sum], fb::Valor(std::string())); }

  // gravados counts only inserts that executed; an exception from Executa leaves the count
  // unchanged and reaches Roda's catch.
  void Grava() {
    q->Executa();
    ++contagem->gravados;
  }

  // "REG:<row> FIELD:<value> ..." of the key fields of the current record.
  std::string Descricao() const {
    // No description unless the file is in state 1 with a current record; loaders whose Definicao
    // turns descricao off never call this.
    if (dbf.estado != 1 || dbf.num_registro <= 0) return "";
    // Uses linha_descricao rather than n: filtering loaders set it to the next stored row, so
    // their messages count stored rows rather than file rows.
    std::string d = "REG:" + Formata_Numero(linha_descricao, 8);
    std::vector<std::size_t> vistos;
    for (std::size_t c : chave) {
      // A column repeated in the key is described once.
      if (std::find(vistos.begin(), vistos.end(), c) != vistos.end()) continue;
      vistos.push_back(c);
      // Shows the trimmed raw field, not the converted value that was bound.
      d += " " + colunas[c] + ":" + std::string(Apara(V(regras[c].campo)));
    }
    return d;
  }
};

// ------------------------------------------------------------ the shared loop

namespace {

// Fixed texts of one loader; Roda reads everything except falta, which each loader turns into its
// missing-file message.
struct Definicao {
  const char* tabela;    // movement table
  const char* arquivo;   // file in the folder (looked up ignoring case)
  const char* insercao;  // insert statement of the data module
  const char* falta;     // name in the missing-file message
  const char* status;
  // Null means the progress line starts with the status text.
  const char* progresso;  // progress prefix when it differs from the status
  std::string erro;       // start of the failure message, up to the record description
  // False for loaders whose failure message leaves out the record description.
  bool descricao = true;
};

// For example, "S_UPS.DBF" gives the message that ends the process because that file is absent
// from the JUV folder.
std::string Falta_Padrao(const std::string& nome) {
  return "Erro:2073 - Arquivo " + nome + " não encontrado na pasta do JUV. Processo encerrado!";
}

// Erro_Importar(2084, "TB_UPS") gives "Erro:2084 - Erro ao importar a TB_UPS ", whose trailing
// space separates it from the description or exception text that follows.
std::string Erro_Importar(int numero, const std::string& nome) {
  return "Erro:" + std::to_string(numero) + " - Erro ao importar a " + nome + " ";
}

// Compares as text, which follows numeric order for digit strings of equal width: Ate("201305 ",
// "201302") is true, Ate("201212", "201302") is false.
bool Ate(std::string_view v, const std::string& limite) { return std::string(Apara(v)) >= limite; }

// Both sides are trimmed, so padded file fields match unpadded competences.
bool Igual(std::string_view v, const std::string& s) { return Apara(v) == Apara(s); }

// Exactly one character from the listed set; a blank or two-character field is not accepted.
bool Flqt_Aceito(std::string_view v) {
  std::string_view f = Apara(v);
  return f.size() == 1 && std::string_view("KLMNORST").find(f[0]) != std::string_view::npos;
}

}  // namespace

Carregadores_JUV::Carregadores_JUV(TTALMIR_Data_Module& dm, ui::Painel& painel, const Entrada_Carga& entrada)
    : dm_(dm), painel_(painel), e_(entrada) {}

// Searches from the end, so when a table was loaded twice the latest run wins; null if it was
// never loaded. The pointer stays valid only until the next entry is appended to contagens.
const Contagem_Carga* Carregadores_JUV::Contagem(const std::string& tabela) const {
  for (auto it = contagens.rbegin(); it != contagens.rend(); ++it)
    if (it->tabela == tabela) return &*it;
  return nullptr;
}

namespace {

using Monta = std::function<void(Carregadores_JUV::Plano&)>;
using Registro = std::function<void(Carregadores_JUV::Plano&)>;
using Fim = std::function<bool(Carregadores_JUV::Plano&)>;

}  // namespace

// The loader pattern: file test, open, one pass over the records with the
// status line and gauge, the loader's own rules per record, and one message
// for any failure.
static bool Roda(TTALMIR_Data_Module& dm, ui::Painel& painel, const std::string& pasta,
                 const Definicao& d, const std::string& falta, const Monta& monta, const Registro& registro,
                 const Fim& fim, std::vector<Contagem_Carga>& contagens) {
  Libera_Memoria();
  const std::string caminho = pasta + d.arquivo;
  // A missing file shows its message and fails before anything is opened or counted, so no
  // Contagem_Carga entry appears for it.
  if (!Existe_Arquivo_Sem_Caixa(caminho)) {
    Mensagem(falta);
    return false;
  }
  // The counter is appended before the file is opened, so a file that fails to open still leaves
  // an entry with zero counts. p.contagem stays valid because nothing else appends during the run.
  contagens.push_back(Contagem_Carga{d.tabela, 0, 0});
  Carregadores_JUV::Plano p;
  p.contagem = &contagens.back();
  try {
    // The file is opened before Prepara because resolving columns to fields needs its header.
    Abre_DBF(p.dbf, caminho);
    const long long total = p.dbf.qtd_registros;
    painel.Texto(Carregadores_JUV::kStatus, d.status);
    painel.Progresso(Carregadores_JUV::kGauge, 0, total);
    // Prepara runs before monta because Col, Regra_De and Chave need the columns Prepara lists.
    p.Prepara(dm.Insercao(d.insercao), d.insercao);
    monta(p);
    const std::string prefixo = std::string(d.progresso ? d.progresso : d.status) + " (";
    // The panel hears every record: its control names and the total's text
    // are built once, the record number without a temporary.
    static const std::string status(Carregadores_JUV::kStatus), gauge(Carregadores_JUV::kGauge);
    // With 340 records and status "Importando RAS", record 12 shows "Importando RAS (12/340)".
    const std::string sufixo = '/' + std::to_string(total) + ')';
    std::string progresso;
    // Records are numbered from 1. An empty file skips the loop, so only fim decides the outcome.
    for (long long n = 1; n <= total; ++n) {
      Le_Registro(p.dbf, n);
      p.n = n;
      // Each record read counts, including those registro skips, so lidos is at least gravados.
      ++p.contagem->lidos;
      painel.Progresso(gauge, n, total);
      char num[24];
      progresso.assign(prefixo);
      progresso.append(num, std::to_chars(num, num + sizeof num, n).ptr);
      progresso += sufixo;
      painel.Texto(status, progresso);
      // Messages are processed on each record so the window keeps repainting during long files.
      painel.Processa_Mensagens();
      registro(p);
    }
    Fecha_DBF(p.dbf);
    // fim sees the plan after the file is closed; a loader without fim succeeds whenever its
    // records were stored without error.
    return fim ? fim(p) : true;
  } catch (const ui::Fim_Programa&) {
    // Rethrown untouched, so a program ending is not turned into a load-failure message.
    throw;
  } catch (const std::exception& e) {
    // The description comes from the record that was current when the exception was thrown.
    std::string desc = d.descricao ? p.Descricao() : "";
    Mensagem(d.erro + (desc.empty() ? "" : desc + " ") + e.what());
    return false;
  }
}

// ------------------------------------------------------------ loaders

using Conv = Carregadores_JUV::Plano::Conv;

// Every record is stored and keyed, with the file row as its ordinal.
bool Carregadores_JUV::Carrega_UPS() {
  Definicao d{"S_UPS", "s_UPS.dbf", "UPS_Query_insert", "S_UPS.DBF", "Importando Estabelecimentos", nullptr,
              Erro_Importar(2084, "TB_UPS")};
  // le_cmp is compared as text, so this holds from competence 201304 on.
  const bool cnes = e_.le_cmp >= "201304";
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                // Before 201304, LOCNAC and CHKSM are stored empty whatever the file holds.
                p.Regra_De({"UPS_LOCNAC", "UPS_CHKSM"}, cnes ? Conv::Nao_Branco : Conv::Vazio);
                p.Regra_De({"UPS_QT_CM", "UPS_QT_EO", "UPS_QT_SG", "UPS_QT_SPC", "UPS_QT_SCA"}, Conv::Inteiro);
                p.Regra_De({"UPS_NATJUR"}, Conv::Nao_Branco);
                p.Regra_De({"UPS_RZSC", "UPS_NMFN", "UPS_LOGR", "UPS_NUM", "UPS_COMPL", "UPS_BAIRRO"}, Conv::Acentos);
                p.Chave({"UPS_ID", "UPS_UF", "UPS_CGCCPF", "UPS_IR", "UPS_QT_CM", "UPS_QT_EO", "UPS_QT_SG",
                         "UPS_QT_SPC", "UPS_QT_SCA"});
              },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                p.Define_Chave(p.n);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_RAS() {
  // Reset on each call, so qtd_raas reports only this run's stored records.
  qtd_raas = 0;
  Definicao d{"S_RAS", "RAS.dbf", "RAS_Query_insert", "S_RAS.DBF", "Importando RAS", nullptr,
              Erro_Importar(2083, "S_RAS")};
  int mvm = 0;
  bool ok = Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
                 [&](Plano& p) {
                   // The movement field is resolved once here so the per-record filter only reads
                   // it.
                   mvm = p.Campo("RA_MVM");
                   // Kept records are all of CMP, so the rule for early movements is the load's.
                   if (e_.cmp < "201211") p.Regra_De({"RA_STRUA", "RA_USUDRGA", "RA_TPDRGA", "RA_NAUTO"}, Conv::Vazio);
                   p.Chave({"RA_UID", "RA_CMP", "RA_CNSPCT", "RA_DTINIC", "RA_DTFIM", "RA_NPRONT", "RA_DTNASC",
                            "RA_SEXPCN", "RA_RACA", "RA_ETNIA", "RA_CIDPRI", "RA_MVM"});
                 },
                 [&](Plano& p) {
                   p.linha_descricao = p.n;
                   // Records of another movement are read and counted but not stored; the stored
                   // ones keep the file row as ordinal, so ordinals can have gaps.
                   if (!Igual(p.V(mvm), e_.cmp)) return;
                   p.Preenche();
                   p.Define_Chave(p.n);
                   p.Grava();
                   ++qtd_raas;
                 },
                 {}, contagens);
  return ok;
}

namespace {

// Race "05" with no ethnicity in the last quarter of 2010 means "not informed".
bool Etnia_Padrao(std::string_view cmp, std::string_view raca, std::string_view etnia) {
  // For example, competence "201011", race "05" and a blank ethnicity give true, and the loaders
  // then store "9999" as the ethnicity.
  std::string c(Apara(cmp));
  return c >= "201010" && c <= "201012" && Apara(raca) == "05" && Em_Branco(etnia);
}

}  // namespace

// Every record is stored, but only records whose FLQT is accepted get a check value.
bool Carregadores_JUV::Carrega_BPI() {
  Definicao d{"S_BPI", "s_bpi.dbf", "BPI_query_insert", "S_BPI.DBF", "Importando BPA-I", nullptr,
              Erro_Importar(2082, "TB_BPI")};
  const bool ine = e_.le_cmp >= "201508";
  // Zero-initialised, filled by monta and read by the per-record callback; both lambdas capture it
  // by reference, so it must outlive Roda's call, which it does.
  struct {
    int cmp, flqt, raca, etnia, equipe, naut;
    std::size_t c_etnia, c_seq, c_area, c_naut;
    std::vector<std::pair<std::size_t, int>> endereco;
  } f{};
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                f.cmp = p.Campo("BPI_CMP");
                f.flqt = p.Campo("BPI_FLQT");
                f.raca = p.Campo("BPI_RACA");
                f.etnia = p.Campo("BPI_ETNIA");
                f.equipe = p.Campo("BPI_EQUIPE");
                f.naut = p.Campo("BPI_NAUT");
                // These columns and their file fields have different names.
                p.Campo_De("BPI_COD_LOGR", "BPI_CDLOGR");
                p.Campo_De("BPI_EQUIP", "BPI_EQUIPE");
                f.endereco.clear();
                // The address columns become Manual so each record can bind either the field or an
                // empty text; their field indexes are kept in endereco.
                for (const char* col : {"BPI_CEPPCN", "BPI_COD_LOGR", "BPI_LOGPCN", "BPI_CPLPCN", "BPI_NUMPCN",
                                        "BPI_BAIRRO", "BPI_DDD", "BPI_TEL", "BPI_EMAIL"}) {
                  std::size_t c = p.Col(col);
                  f.endereco.push_back({c, p.regras[c].campo});
                  p.regras[c].conv = Conv::Manual;
                }
                p.Regra_De({"BPI_INE"}, ine ? Conv::Nao_Branco : Conv::Vazio);
                p.Regra_De({"BPI_NMPAC"}, Conv::Acentos);
                p.Regra_De({"BPI_QT_P", "BPI_QT_A", "BPI_IDADE"}, Conv::Inteiro);
                p.Regra_De({"BPI_ETNIA", "BPI_EQP_SEQ", "BPI_EQP_AREA", "BPI_NAUT"}, Conv::Manual);
                f.c_etnia = p.Col("BPI_ETNIA");
                f.c_seq = p.Col("BPI_EQP_SEQ");
                f.c_area = p.Col("BPI_EQP_AREA");
                f.c_naut = p.Col("BPI_NAUT");
                p.Chave({"BPI_UID", "BPI_CMP", "BPI_CNSMED", "BPI_CBO", "BPI_FLH", "BPI_SEQ", "BPI_PA",
                         "BPI_DTNASC", "BPI_SEXO", "BPI_MVM"});
              },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                std::string_view cmp = p.V(f.cmp);
                // Records of competence 201302 or later keep their address fields; earlier records
                // store them empty.
                const bool com_endereco = Ate(cmp, "201302");
                for (const auto& [c, campo] : f.endereco) p.Texto(c, com_endereco ? p.V(campo) : std::string_view());
                std::string_view etnia = p.V(f.etnia);
                p.Texto(f.c_etnia, Etnia_Padrao(cmp, p.V(f.raca), etnia) ? std::string_view("9999") : etnia);
                std::string_view equipe = p.V(f.equipe);
                // The team field is split: up to its first 8 characters go to BPI_EQP_SEQ, and
                // characters 9 to 12 go to BPI_EQP_AREA. A 10-character field gives 8 and 2
                // characters, and one of 8 or fewer gives an empty area. BPI_EQUIP still receives
                // the whole field through Preenche.
                p.Texto(f.c_seq, equipe.substr(0, std::min<std::size_t>(8, equipe.size())));
                p.Texto(f.c_area, equipe.size() > 8 ? equipe.substr(8, 4) : std::string_view());
                p.Texto(f.c_naut, Texto_Chave(p.V(f.naut)));
                // The key is set after every Manual column is bound, so it covers the final texts.
                if (Flqt_Aceito(p.V(f.flqt))) p.Define_Chave(p.n);
                else p.Sem_Chave();
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_CFA() {
  Definicao d{"S_CFA", "s_cfa.dbf", "CFA_Query_insert", "S_CFA.DBF", "Importando Faixas de APAC", nullptr,
              Erro_Importar(2079, "TB_CFA")};
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) { p.Chave({"CFAINICIAL", "CFAFINAL", "CFAAMINI", "CFAAMFIN"}); },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                p.Define_Chave(p.n);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_CRD() {
  qtd_crd = 0;
  Definicao d{"S_CRD", "s_CRD.dbf", "CRD_Query_insert", "S_CRD.DBF", "Importando Creditos", nullptr,
              Erro_Importar(2080, "TB_CRD")};
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                // The file's record count, set before any record is read; since every record is
                // stored, it equals gravados after a complete run.
                qtd_crd = p.dbf.qtd_registros;
                p.Regra_De({"CRD_VL", "CRDPAB", "CRDMEDIA", "CRDESTRAT", "CRDALTA", "CRDBDP", "CRD_IR", "CRD_VL_FED",
                            "CRD_VL_LOC", "CRD_VL_INC"},
                           Conv::Dinheiro);
                p.Chave({"CRD_IN_PF", "CRD_CGCCPF", "CRD_MVM", "CRD_BCO", "CRD_AB", "CRD_CC", "CRD_MN", "CRD_VL",
                         "CRDPAB", "CRDMEDIA", "CRDESTRAT", "CRDALTA", "CRDBDP", "CRD_IR", "CRD_DESCIR"});
              },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                p.Define_Chave(p.n);
                p.Grava();
              },
              {}, contagens);
}

// Every record is stored and counted in qtd_apac; only those of the loaded movement with INERPP
// "N" and a blank FLER get a check value.
bool Carregadores_JUV::Carrega_APA() {
  qtd_apac = 0;
  Definicao d{"S_APA", "APA.dbf", "APA_Query_insert", "APA.DBF", "Importando APAC", nullptr,
              Erro_Importar(2081, "TB_APA")};
  const bool ine = e_.le_cmp >= "201508";
  struct {
    int cmp, mvm, inerpp, fler, raca, etnia;
    std::size_t c_etnia, c_smtrd;
    std::vector<std::pair<std::size_t, int>> recentes;
  } f{};
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                f.cmp = p.Campo("APA_CMP");
                f.mvm = p.Campo("APA_MVM");
                f.inerpp = p.Campo("APA_INERPP");
                f.fler = p.Campo("APA_FLER");
                f.raca = p.Campo("APA_RACA");
                f.etnia = p.Campo("APA_ETNIA");
                p.Campo_De("APA_COD_LOGR", "APA_CDLOGR");
                p.Campo_De("APA_CNS_EXE", "APA_CNSEXE");
                f.recentes.clear();
                for (const char* col : {"APA_ADVTZM", "APA_COD_LOGR", "APA_BAIRRO", "APA_DDD", "APA_TEL", "APA_EMAIL",
                                        "APA_CNS_EXE"}) {
                  std::size_t c = p.Col(col);
                  f.recentes.push_back({c, p.regras[c].campo});
                  p.regras[c].conv = Conv::Manual;
                }
                // Unlike BPI_INE, APA_INE passes blanks through as read from 201508 on.
                p.Regra_De({"APA_INE"}, ine ? Conv::Texto : Conv::Vazio);
                p.Regra_De({"APA_NMPCN", "APA_LOGPCN", "APA_NUMPCN", "APA_CPLPCN", "APA_CEPPCN", "APA_NMRES",
                            "APA_NOMERE", "APA_NMDIR", "APA_NPRONT"},
                           Conv::Acentos);
                p.Regra_De({"APA_SMTRD", "APA_ETNIA"}, Conv::Manual);
                f.c_etnia = p.Col("APA_ETNIA");
                f.c_smtrd = p.Col("APA_SMTRD");
                p.Chave({"APA_UID", "APA_NUM", "APA_MUNPCN", "APA_DTNASC", "APA_SEXPCN", "APA_MOTCOB", "APA_DTOBAL",
                         "APA_CMP", "APA_MVM", "APA_PRIPAL", "APA_CIDCA", "APA_CATEND"});
              },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                std::string_view cmp = p.V(f.cmp);
                const bool recente = Ate(cmp, "201302");
                for (const auto& [c, campo] : f.recentes) p.Texto(c, recente ? p.V(campo) : std::string_view());
                // APA_SMTRD is bound as a single space for every record, whatever the file holds.
                p.Texto(f.c_smtrd, " ");
                std::string_view etnia = p.V(f.etnia);
                p.Texto(f.c_etnia, Etnia_Padrao(cmp, p.V(f.raca), etnia) ? std::string_view("9999") : etnia);
                if (Igual(p.V(f.mvm), e_.cmp) && Apara(p.V(f.inerpp)) == "N" && Em_Branco(p.V(f.fler)))
                  p.Define_Chave(p.n);
                else
                  p.Sem_Chave();
                p.Grava();
                ++qtd_apac;
              },
              {}, contagens);
}

// Only records of the loaded movement are stored.
bool Carregadores_JUV::Carrega_DPG() {
  Definicao d{"S_DPG", "s_DPG.dbf", "DPG_Query_insert", "S_DPG.DBF", "Importando Dif. Pagamento", nullptr,
              Erro_Importar(2078, "TB_DPG")};
  struct {
    int mvm, pa;
    std::size_t c_pa, c_rc;
    bool rc_inteiro;
  } f{};
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                f.mvm = p.Campo("DPG_MVM");
                f.pa = p.Campo("DPG_PA");
                f.c_pa = p.Col("DPG_PA");
                f.c_rc = p.Col("DPG_RC");
                // The width of the field decides: a 4-character field is kept as it is.
                int rc = p.Campo("DPG_RC");
                // Field indexes count from 1 here, so campos[rc - 1] is this field's descriptor. A
                // width of 4 keeps DPG_RC as read; any other width, or an index that is not
                // positive, stores "0000".
                f.rc_inteiro = rc > 0 && p.dbf.campos[static_cast<std::size_t>(rc - 1)].tamanho == 4;
                p.Regra_De({"DPG_PA"}, Conv::Manual);
                if (!f.rc_inteiro) p.Regra_De({"DPG_RC"}, Conv::Manual);
                p.Regra_De({"DPG_QT"}, Conv::Inteiro);
                p.Regra_De({"DPG_VL", "DPG_VL_EF"}, Conv::Dinheiro);
                p.Chave({"DPG_CMP", "DPG_FLH", "DPG_SEQ", "DPG_UID", "DPG_PA", "DPG_QT", "DPG_VL", "DPG_VL_EF",
                         "DPG_MVM", "DPG_CL"});
              },
              [&](Plano& p) {
                if (!Igual(p.V(f.mvm), e_.cmp)) return;
                // Ordinal and description row are the stored-row count plus one, so check values
                // are numbered 1, 2, 3 over stored rows with no gaps for skipped records.
                p.linha_descricao = p.contagem->gravados + 1;
                p.Preenche();
                std::string_view pa = p.V(f.pa);
                // DPG_PA is cut to its first 9 characters.
                p.Texto(f.c_pa, pa.substr(0, std::min<std::size_t>(9, pa.size())));
                if (!f.rc_inteiro) p.Texto(f.c_rc, "0000");
                p.Define_Chave(p.contagem->gravados + 1);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_FORNEC() {
  Definicao d{"S_FORNEC", "s_FORNEC.dbf", "FOR_Query_Insert", "S_FORNEC.DBF", "Importando Fornecedores", nullptr,
              Erro_Importar(2077, "TB_FORNEC")};
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                p.Regra_De({"FOR_RZSOC", "FOR_FANTA", "FOR_END", "FOR_BAIRRO"}, Conv::Acentos);
                p.Chave({"FOR_CNPJ", "FOR_BANCO", "FOR_AG", "FOR_CC", "FOR_IBGE"});
              },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                p.Define_Chave(p.n);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_IPU() {
  Definicao d{"S_IPU", "IPU.dbf", "IPU_Query_insert", "IPU.DBF", "Importando Programação", nullptr,
              Erro_Importar(2076, "TB_IPU")};
  int cmp = 0, pa = 0;
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                cmp = p.Campo("IPU_CMP");
                pa = p.Campo("IPU_PA");
                p.Regra_De({"IPU_QT_O", "IPU_QT_P", "IPU_QT_A"}, Conv::Inteiro);
                p.Regra_De({"IPU_VU_O", "IPU_VL_O", "IPU_VL_P", "IPU_VL_A", "IPU_VLAEST", "IPU_VLPEST", "IPU_VLOE",
                            "IPU_VL_J"},
                           Conv::Dinheiro);
                p.Chave({"IPU_UID", "IPU_CMP", "IPU_TPFIN", "IPU_PA", "IPU_NAPU", "IPU_QT_O", "IPU_VU_O", "IPU_VL_O",
                         "IPU_QT_P", "IPU_VL_P", "IPU_QT_A", "IPU_VL_A", "IPU_MVM"});
              },
              [&](Plano& p) {
                if (!Igual(p.V(cmp), e_.cmp)) return;
                std::string_view codigo = Apara(p.V(pa));
                // Only records of the loaded competence whose trimmed procedure code has exactly 9
                // characters and is not all zeros are stored; blank or longer codes are skipped.
                if (codigo.size() != 9 || codigo == "000000000") return;
                p.linha_descricao = p.contagem->gravados + 1;
                p.Preenche();
                p.Define_Chave(p.contagem->gravados + 1);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_MNT() {
  Definicao d{"S_MNT", "s_MNT.dbf", "MNT_Query_Insert", "S_MNT.DBF", "Importando Mantenedoras", nullptr,
              Erro_Importar(2085, "TB_MNT")};
  const bool cnes = e_.le_cmp >= "201304";
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                p.Regra_De({"MNT_LOCNAC", "MNT_CHKSM"}, cnes ? Conv::Nao_Branco : Conv::Vazio);
                p.Regra_De({"MNT_RZSC", "MNT_LOGR", "MNT_NUM", "MNT_COMPL", "MNT_BAIRRO"}, Conv::Acentos);
                p.Chave({"MNT_ID", "MNT_CGCFI", "MNT_CGCDV", "MNT_IR", "MNT_AB", "MNT_NU_CC", "MNT_BANCO"});
              },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                p.Define_Chave(p.n);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_PRD() { return Carrega_Producao(false); }
bool Carregadores_JUV::Carrega_PRDREP() {
  if (e_.cmp != "201212") return true;  // the repeated production exists only in that month
  return Carrega_Producao(true);
}

// Shared by S_PRD and S_PRDREP; only S_PRD sets PRD_INE, accumulates the approved total and can
// fail in fim.
bool Carregadores_JUV::Carrega_Producao(bool repetida) {
  Definicao d = repetida
                    ? Definicao{"S_PRDREP", "S_PRDREP.dbf", "PRDREP_Query_insert", "S_PRDREP.DBF",
                                "Importando Produção", nullptr, Erro_Importar(2074, "S_PRDREP")}
                    : Definicao{"S_PRD", "s_PRD.dbf", "PRD_Query_insert", "S_PRD.DBF", "Importando Produção", nullptr,
                                Erro_Importar(2074, "TB_PRD")};
  // A missing S_PRD gives its own message asking for a check, instead of the message that ends the
  // process.
  const std::string falta = repetida ? Falta_Padrao(d.falta)
                                     : "Erro:2073 - Arquivo S_PRD.DBF não encontrado na pasta do JUV. Favor verificar";
  const bool ine = e_.le_cmp >= "201508";
  struct {
    int pa, mvm, flqt;
    std::size_t c_qt_a, c_vl_a;
  } f{};
  // Approved quantity plus approved value over all records, in hundredths.
  long long total = 0;
  return Roda(dm_, painel_, e_.pasta, d, falta,
              [&](Plano& p) {
                f.pa = p.Campo("PRD_PA");
                f.mvm = p.Campo("PRD_MVM");
                f.flqt = p.Campo("PRD_FLQT");
                p.Regra_De({"PRD_IDADE", "PRD_QT_P", "PRD_QT_A", "PRD_QTDATR", "PRD_QTDATU"}, Conv::Inteiro);
                p.Regra_De({"PRD_VL_A", "PRD_VL_P", "PRD_VL_FED", "PRD_VL_LOC", "PRD_VL_INC"}, Conv::Dinheiro);
                if (!repetida) p.Regra_De({"PRD_INE"}, ine ? Conv::Nao_Branco : Conv::Vazio);
                f.c_qt_a = p.Col("PRD_QT_A");
                f.c_vl_a = p.Col("PRD_VL_A");
                p.Chave({"PRD_UID", "PRD_CMP", "PRD_FLH", "PRD_SEQ", "PRD_PA", "PRD_CBO", "PRD_IDADE", "PRD_QT_P",
                         "PRD_QT_A", "PRD_MVM", "PRD_APANUM", "PRD_RUB", "PRD_TPFIN", "PRD_RC", "PRD_CIDPRI",
                         "PRD_CIDSEC", "PRD_CIDCAS", "PRD_VL_A"});
              },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                // The sum comes from raw fields, in hundredths: a quantity of "3" and a value of
                // "12.50" add 300 + 1250 = 1550.
                if (!repetida)
                  total += Valor_Inteiro(p.V(p.regras[f.c_qt_a].campo)) * 100 +
                           Valor_Monetario(p.V(p.regras[f.c_vl_a].campo)).centesimos;
                // A check value is set only for a 10-character trimmed procedure code of the
                // loaded movement whose FLQT is accepted; every record is stored either way.
                if (Apara(p.V(f.pa)).size() == 10 && Igual(p.V(f.mvm), e_.cmp) && Flqt_Aceito(p.V(f.flqt)))
                  p.Define_Chave(p.n);
                else
                  p.Sem_Chave();
                p.Grava();
              },
              [&](Plano&) {
                // Runs after all rows are inserted. S_PRDREP never fails here; S_PRD fails when
                // the sum is zero or negative.
                if (repetida || total > 0) return true;
                Mensagem(
                    "Erro:2072 - Arquivo S_PRD.DBF com quantidade aprovada total igual a zero.\rOu o JUV está sem "
                    "produção, ou com 100% da produção marcada com erro. Processo encerrado!");
                return false;
              },
              contagens);
}

bool Carregadores_JUV::Carrega_SRV() { return Carrega_Cadastro(false); }
bool Carregadores_JUV::Carrega_EMU() { return Carrega_Cadastro(true); }

namespace {

// Each part is trimmed on the right and followed by the 0x1f separator, so "1" + "23" and "12" +
// "3" give different keys.
void Junta_Chave(std::string& k, std::string_view v) {
  k.append(Apara_Direita(v));
  k.push_back('\x1f');
}

}  // namespace

// Services and occupations per unit: the six competences of the window, with
// duplicates of the current competence ending the program.
bool Carregadores_JUV::Carrega_Cadastro(bool emu) {
  // The "\r" appended to the message start puts the record description on a new line.
  Definicao d = emu ? Definicao{"S_EMU", "EMU.dbf", "EMU_Query_insert", "S_EMU.DBF", "Importando CBO", nullptr,
                                Erro_Importar(2071, "TB_EMU") + "\r"}
                    : Definicao{"S_SRV", "SRV.dbf", "SRV_Query_insert", "S_SRV.DBF", "Importando Serviços", nullptr,
                                Erro_Importar(2069, "TB_SRV") + "\r"};
  // Refers to the member for the chosen table. Reset on each run and set as soon as a window
  // competence other than the loaded one is met.
  bool& anterior = emu ? emu_anterior : srv_anterior;
  anterior = false;
  const bool cnes = e_.le_cmp >= "201304";
  // Rows stored by this run: the table was created empty for the load, so
  // the set answers what a look-up in the table would.
  std::unordered_set<std::string> gravados;
  std::string k;
  int c_cmp = 0, c_uid = 0, c_a = 0, c_b = 0;
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                if (emu) {
                  c_cmp = p.Campo("EMU_CMP");
                  c_uid = p.Campo("EMU_UID");
                  c_a = p.Campo("EMU_EMA");
                  p.Regra_De({"EMU_QT_PR", "EMU_QT_HR"}, Conv::Inteiro);
                  p.Regra_De({"EMU_LOCNAC"}, cnes ? Conv::Texto : Conv::Vazio);
                  p.Chave({"EMU_UID", "EMU_CMP", "EMU_EMA", "EMU_QT_PR", "EMU_QT_HR"});
                } else {
                  c_cmp = p.Campo("SRV_CMP");
                  c_uid = p.Campo("SRV_UID");
                  c_a = p.Campo("SRV_SR");
                  c_b = p.Campo("SRV_CSF");
                  p.Regra_De({"SRV_LOCNAC", "SRV_CHKSM"}, cnes ? Conv::Nao_Branco : Conv::Vazio);
                  p.Chave({"SRV_UID", "SRV_CMP", "SRV_SR", "SRV_CSF"});
                }
              },
              [&](Plano& p) {
                std::string_view cmp = p.V(c_cmp);
                const auto& j = e_.janela;
                // Records of competences outside e_.janela are read and counted but not stored.
                if (std::none_of(j.begin(), j.end(), [&](const std::string& c) { return Igual(cmp, c); })) return;
                const bool atual = Igual(cmp, e_.cmp);
                if (!atual) anterior = true;
                // The key is the competence, unit and occupation for EMU, or the competence, unit,
                // service and class for SRV.
                k.clear();
                Junta_Chave(k, cmp);
                Junta_Chave(k, p.V(c_uid));
                Junta_Chave(k, p.V(c_a));
                if (!emu) Junta_Chave(k, p.V(c_b));
                if (gravados.count(k)) {
                  // A repeat from an earlier competence is dropped silently; its first occurrence
                  // stays stored.
                  if (!atual) return;
                  // The record number shown is the count of rows stored so far, not the file row.
                  const std::string linha = Formata_Numero(p.contagem->gravados, 8);
                  if (emu)
                    Mensagem("Erro:2070 - Arquivo: EMU.DBF - Registro: " + linha + "\rCMP: " + std::string(cmp) +
                             "\rCNES: " + std::string(p.V(c_uid)) + "\rCBO: " + std::string(p.V(c_a)) +
                             "\r\rDUPLICADO");
                  else
                    Mensagem("Erro:2067 - Arquivo: SRV.DBF - Registro: " + linha + "\rCMP: " + std::string(cmp) +
                             "\rCNES: " + std::string(p.V(c_uid)) + "\rSRV: " + std::string(p.V(c_a)) +
                             "\rClass: " + std::string(p.V(c_b)) + "\r\rDUPLICADO");
                  const std::string fim = "Erro:2068 - Volte o Backup do JUV e corrija o cadastro\r\rO TALMIR será encerrado";
                  Mensagem(fim);
                  // Roda passes Fim_Programa on, so a duplicate in the loaded competence ends the
                  // program instead of failing the load.
                  throw ui::Fim_Programa(1, fim);
                }
                // Only stored rows enter the set, so a repeat is always judged against the first
                // occurrence.
                gravados.insert(k);
                p.linha_descricao = p.contagem->gravados + 1;
                p.Preenche();
                // The ordinal counts stored rows, so records outside the window leave no gaps.
                p.Define_Chave(p.contagem->gravados + 1);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_SS() {
  Definicao d{"S_SS", "s_SS.dbf", "SS_Query_insert", "S_SS.DBF", "Importando Dados do Gestor", nullptr,
              Erro_Importar(2066, "TB_SS"), false};
  std::size_t c_gestao = 0;
  int gestao = 0;
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                gestao = p.Campo("SS_GESTAO");
                c_gestao = p.Col("SS_GESTAO");
                p.Regra_De({"SS_GESTAO"}, Conv::Manual);
                p.Chave({"SS_UFIBGE", "SS_UFSIGL", "SS_CGC", "SS_ABDV", "SS_CCDV", "SS_CONDIC", "SS_GESTAO"});
              },
              [&](Plano& p) {
                // Only the first record is stored; the rest are read and counted only.
                if (p.n != 1) return;
                p.Preenche();
                // For example, "359999" becomes "350000". Values shorter than 6 characters, or
                // with other digits there, are stored as read.
                std::string g(p.V(gestao));
                // A state manager comes as its state code followed by 9999.
                if (g.size() >= 6 && g.compare(2, 4, "9999") == 0) g = g.substr(0, 2) + "0000";
                p.Texto(c_gestao, g);
                // The single stored row always has ordinal 1.
                p.Define_Chave(1);
                p.Grava();
              },
              {}, contagens);
}

namespace {

// S_PA held in memory for one loader run: (competence, procedure) -> total.
class Procedimentos {
 public:
  // One query reads all of S_PA. A later row with the same trimmed key overwrites an earlier one,
  // and a null total is kept as 0.0.
  explicit Procedimentos(TTALMIR_Data_Module& dm) {
    dm.JUV_IBTransaction.Inicia_Se_Inativa();
    fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction, "Select PA_CMP, PA_ID, PA_TOTAL From S_PA");
    for (q.Abre(); !q.Eof(); q.Proximo())
      mapa_[Chave(q[std::size_t{0}].Texto(), q[1].Texto())] = q[2].Nulo() ? 0.0 : q[2].Real();
  }
  // Returns a pointer into the map, or null when the pair is absent; it stays valid while this
  // object lives.
  const double* Total(std::string_view cmp, std::string_view pa) const {
    auto it = mapa_.find(Chave(cmp, pa));
    return it == mapa_.end() ? nullptr : &it->second;
  }

 private:
  // The engine compares texts ignoring trailing blanks.
  static std::string Chave(std::string_view cmp, std::string_view pa) {
    // For example, competence "201301 " and procedure "0101 " give "201301", the 0x1f separator,
    // then "0101".
    std::string k(Apara_Direita(cmp));
    k.push_back('\x1f');
    k.append(Apara_Direita(pa));
    return k;
  }
  std::map<std::string, double> mapa_;
};

}  // namespace

bool Carregadores_JUV::Carrega_VPA() {
  qtd_vpa = 0;
  Definicao d{"S_VPA", "s_VPA.dbf", "VPA_Query_insert", "S_VPA.DBF", "Importando Tabela Local de Valores", nullptr,
              Erro_Importar(2075, "TB_VPA")};
  std::unique_ptr<Procedimentos> pa;
  int c_pa = 0, c_cmp = 0, c_tipo = 0, c_total = 0, c_sa = 0;
  bool ok = Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
                 [&](Plano& p) {
                   // Built in monta, so S_PA is read once per run, and only when the file exists
                   // and opened.
                   pa = std::make_unique<Procedimentos>(dm_);
                   c_pa = p.Campo("VPA_PA");
                   c_cmp = p.Campo("VPA_CMP");
                   c_tipo = p.Campo("VPA_TIPO");
                   c_total = p.Campo("VPA_TOTAL");
                   c_sa = p.Campo("VPA_SA");
                   p.Regra_De({"VPA_TOTAL", "VPA_SP", "VPA_SA", "VPA_SH"}, Conv::Dinheiro);
                   p.Regra_De({"VPA_MUN", "VPA_TIPO", "VPA_CTF", "VPA_RUB", "VPA_MVM"}, Conv::Manual);
                   p.Chave({"VPA_PA", "VPA_CMP", "VPA_TOTAL", "VPA_SP", "VPA_SA"});
                 },
                 [&](Plano& p) {
                   std::string_view cmp = p.V(c_cmp);
                   // Records of type "1" are kept without consulting S_PA.
                   bool guarda = Apara(p.V(c_tipo)) == "1";
                   if (!guarda) {
                     // A record of another type with no S_PA match for its competence and
                     // procedure is not stored.
                     const double* nacional = pa->Total(cmp, p.V(c_pa));
                     if (nacional) {
                       // Before 201208, a record is kept when its total differs from the S_PA one:
                       // S_PA 12.5 gives llround(125000.0) = 125000, and file "12.50" gives 1250 *
                       // 100 = 125000, so it is equal and skipped, while "13.00" gives 130000 and
                       // is kept. From 201208 on, a record is kept when VPA_SA is above zero.
                       const Dinheiro total = Valor_Monetario(p.V(c_total));
                       // Compared in ten-thousandths, as fixed-point money with four decimals.
                       if (std::string(Apara(cmp)) < "201208")
                         guarda = std::llround(*nacional * 10000.0) != total.centesimos * 100;
                       else
                         guarda = Valor_Monetario(p.V(c_sa)).centesimos > 0;
                     }
                   }
                   if (!guarda) return;
                   p.linha_descricao = p.contagem->gravados + 1;
                   p.Preenche();
                   // The Manual columns are bound trimmed at both ends.
                   for (const char* col : {"VPA_MUN", "VPA_TIPO", "VPA_CTF", "VPA_RUB", "VPA_MVM"}) {
                     std::size_t c = p.Col(col);
                     p.Texto(c, Apara(p.V(p.regras[c].campo)));
                   }
                   // The ordinal counts stored rows, so skipped records leave no gaps.
                   p.Define_Chave(p.contagem->gravados + 1);
                   p.Grava();
                   ++qtd_vpa;
                 },
                 {}, contagens);
  return ok;
}

// Every record is stored without binding a check value, and failures leave out the record
// description.
bool Carregadores_JUV::Carrega_CADMUN() {
  Definicao d{"CADMUN", "CADMUN.dbf", "CADMUN_Query_insert", "CADMUN.DBF", "Importando Tabela de Municipios",
              nullptr, Erro_Importar(2126, "TB_CADMUN"), false};
  int uf = 0, mun = 0;
  std::size_t c_gestao = 0;
  std::string g;
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                uf = p.Campo("CODUF");
                mun = p.Campo("CODMUNIC");
                c_gestao = p.Col("GESTAO");
                p.Regra_De({"GESTAO"}, Conv::Manual);
                p.Campo_De("DT_HABIL", "DTHABIL");
              },
              [&](Plano& p) {
                p.Preenche();
                // GESTAO is the state field followed by the municipality field, joined untrimmed.
                g.assign(p.V(uf));
                g.append(p.V(mun));
                p.Texto(c_gestao, g);
                p.Grava();
              },
              {}, contagens);
}

// The status line shows one text, while the progress line uses the shorter prefix given after it.
bool Carregadores_JUV::Carrega_ADESAO() {
  Definicao d{"ADESAO", "ADESAO.dbf", "ADESAO_Query_insert", "ADESAO.DBF",
              "Importando Tabela de Municipios com Adesao a Projetos", "Importando Tabela de Gestores/Projetos",
              "Erro:2065 - Erro ao importar a tabela de municipios com adesão a projetos \r"};
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) { p.Chave({"FINANC", "GESTOR", "CMP_INI", "CMP_FIM"}); },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                p.Define_Chave(p.n);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_UPSHA() {
  Definicao d{"S_UPSHA", "s_UPSHA.dbf", "UPSHA_Query_Insert", "S_UPSHA.DBF",
              "Importando Habilitação por Estabelecimento", nullptr, Erro_Importar(2083, "TB_UPSHA")};
  const bool cnes = e_.le_cmp >= "201304";
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                // The file names these fields with the UHA_ prefix.
                p.Campo_De("UPSHA_LOCNAC", "UHA_LOCNAC");
                p.Campo_De("UPSHA_CHKSM", "UHA_CHKSM");
                p.Regra_De({"UPSHA_LOCNAC", "UPSHA_CHKSM"}, cnes ? Conv::Nao_Branco : Conv::Vazio);
                p.Chave({"UPSHA_UPS", "UPSHA_HA", "UPSHA_INI", "UPSHA_FIM"});
              },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                p.Define_Chave(p.n);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_TRMOTC() {
  Definicao d{"S_TRMOTC", "S_TRMOTC.dbf", "TRMOTC_Query_insert", "S_TRMOTC.DBF",
              "Importando Troca do motivo de cobração, indevidas em APAC",
              "importando troca do motivo de cobração, indevidas em APAC", Erro_Importar(2083, "TB_TRMOTC")};
  Regra_Faixa regra;
  struct Campo_T { std::size_t col; int campo; bool longo; };
  std::vector<Campo_T> campos;
  std::size_t c_a01 = 0;
  std::vector<std::string> valores;
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) {
                // The scrambling rule is read from the configuration once per run.
                regra = Regra_Faixa::Da_Configuracao();
                campos.clear();
                for (const char* col : {"TRMOTC_A00", "TRMOTC_A01", "TRMOTC_A02", "TRMOTC_A03", "TRMOTC_A04",
                                        "TRMOTC_A05", "TRMOTC_A06", "TRMOTC_A07", "TRMOTC_A08"}) {
                  std::size_t c = p.Col(col);
                  const std::string n(col);
                  // Long is decided by text comparison of the names, which here selects TRMOTC_A04
                  // to TRMOTC_A07.
                  campos.push_back({c, p.regras[c].campo, n >= "TRMOTC_A04" && n <= "TRMOTC_A07"});
                  p.regras[c].conv = Conv::Manual;
                }
                // Position of TRMOTC_A01 in campos, the second name pushed above.
                c_a01 = 1;
                valores.assign(campos.size(), std::string());
                p.Chave({"TRMOTC_A00", "TRMOTC_A01", "TRMOTC_A02", "TRMOTC_A03", "TRMOTC_A05"});
              },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                for (std::size_t i = 0; i < campos.size(); ++i) {
                  std::string_view v = p.V(campos[i].campo);
                  if (campos[i].longo) {
                    // Scrambled in three 10-character pieces, each on its own.
                    valores[i].clear();
                    // A 30-character field is descrambled as pieces 0–9, 10–19 and 20–29; a last
                    // piece may be shorter.
                    for (std::size_t k = 0; k < v.size(); k += 10)
                      valores[i] += Desembaralha(v.substr(k, 10), regra);
                  } else {
                    valores[i] = Desembaralha(v, regra);
                  }
                }
                // Every field is descrambled before the filter, and only records whose descrambled
                // A01 equals le_cmp are stored.
                if (!Igual(valores[c_a01], e_.le_cmp)) return;
                // Preenche binds nothing for these nine Manual columns; the loop then binds their
                // descrambled texts, which also enter the key.
                p.Preenche();
                for (std::size_t i = 0; i < campos.size(); ++i) p.Texto(campos[i].col, valores[i]);
                p.Define_Chave(p.n);
                p.Grava();
              },
              {}, contagens);
}

// The team files keep only the loaded competence's records; their CNES
// fields come from 201304 on and the team code from 201508 on.
static bool Carrega_Do_Mes(TTALMIR_Data_Module& dm, ui::Painel& painel, const Entrada_Carga& e, const Definicao& d,
                           const char* campo_cmp, std::initializer_list<const char*> cnes_campos,
                           std::initializer_list<const char*> ine_campos, std::initializer_list<const char*> chave,
                           std::vector<Contagem_Carga>& contagens) {
  // Both limits are compared as text against le_cmp.
  const bool cnes = e.le_cmp >= "201304", ine = e.le_cmp >= "201508";
  int cmp = 0;
  return Roda(dm, painel, e.pasta, d, Falta_Padrao(d.falta),
              [&](Carregadores_JUV::Plano& p) {
                cmp = p.Campo(campo_cmp);
                p.Regra_De(cnes_campos, cnes ? Conv::Nao_Branco : Conv::Vazio);
                p.Regra_De(ine_campos, ine ? Conv::Nao_Branco : Conv::Vazio);
                p.Chave(chave);
              },
              [&](Carregadores_JUV::Plano& p) {
                // Set before the filter, so the description and the ordinal are the file row, gaps
                // included.
                p.linha_descricao = p.n;
                // Filters on le_cmp, not on cmp.
                if (!Igual(p.V(cmp), e.le_cmp)) return;
                p.Preenche();
                p.Define_Chave(p.n);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_UPSPRF() {
  Definicao d{"S_UPSPRF", "S_UPSPRF.dbf", "UPSPRF_Query_insert", "S_UPSPRF.DBF", "Importando S_UPSPRF", nullptr,
              Erro_Importar(2083, "S_UPSPRF \r")};
  return Carrega_Do_Mes(dm_, painel_, e_, d, "PRF_CMP", {"PRF_LOCNAC", "PRF_CHKSM"}, {"PRF_INE"},
                        {"PRF_CMP", "PRF_CNES", "PRF_MUN", "PRF_AREA", "PRF_SEQ", "PRF_CNS", "PRF_DTINI", "PRF_DTFIM",
                         "PRF_CBO", "PRF_IDVINC", "PRF_TPNKAZ", "PRF_EQPMIN"},
                        contagens);
}

bool Carregadores_JUV::Carrega_EQUIPE() {
  Definicao d{"S_EQUIPE", "S_EQUIPE.dbf", "EQUIPE_Query_insert", "S_EQUIPE.DBF", "Importando S_EQUIPE", nullptr,
              Erro_Importar(2083, "S_EQUIPE")};
  // The municipality enters the key twice.
  return Carrega_Do_Mes(dm_, painel_, e_, d, "EQP_CMP", {"EQP_LOCNAC", "EQP_CHKSM"}, {"EQP_INE"},
                        {"EQP_CMP", "EQP_CNES", "EQP_AREA", "EQP_SEQ", "EQP_MUN", "EQP_MUN", "EQP_TP", "EQP_NOME",
                         "EQP_DTINI", "EQP_DTFIM", "EQP_MOTFIM", "EQP_TPFIM"},
                        contagens);
}

bool Carregadores_JUV::Carrega_PAREGR() {
  Definicao d{"S_PAREGR", "S_PAREGR.dbf", "PAREGR_Query_insert", "S_PAREGR.DBF", "Importando REGRA CONDICIONADA",
              nullptr, Erro_Importar(2083, "S_PAREGR")};
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta),
              [&](Plano& p) { p.Chave({"REG_CMP", "REG_PA", "REG_REGRA"}); },
              [&](Plano& p) {
                p.linha_descricao = p.n;
                p.Preenche();
                p.Define_Chave(p.n);
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_PRDHST() {
  Definicao d{"S_PRDHST", "S_PRDHST.dbf", "PRDHST_Query_insert", "S_PRDHST.DBF",
              "Importando Historico de Produção de BPA", nullptr, Erro_Importar(2083, "S_PRDHST"), false};
  // History rows are stored only when the loaded competence is 201401; otherwise the file is still
  // read and counted.
  const bool guarda = Igual(e_.le_cmp, "201401");
  return Roda(dm_, painel_, e_.pasta, d, Falta_Padrao(d.falta), [&](Plano&) {},
              [&](Plano& p) {
                if (!guarda) return;
                p.Preenche();
                p.Grava();
              },
              {}, contagens);
}

bool Carregadores_JUV::Carrega_FXRAAS() { return Carrega_Faixas(true); }
bool Carregadores_JUV::Carrega_FXAPAC() {
  // Before 200904 the APAC ranges are not loaded and the result is success, with no Contagem_Carga
  // entry.
  if (e_.le_cmp < "200904") return true;
  return Carrega_Faixas(false);
}

// Used-number ranges: the local copy is replaced by the file's ranges of the
// manager's state, each checked against its range key. A savepoint keeps the
// previous ranges when the file fails.
bool Carregadores_JUV::Carrega_Faixas(bool raas) {
  const char* tabela = raas ? "S_FXRAAS" : "S_FXAPAC";
  const std::string falta = raas ? "S_FXRAAS.DBF" : "S_FXAPAC.DBF";
  const std::string caminho = e_.pasta + (raas ? "S_fxraas.dbf" : "S_fxapac.dbf");
  const std::string erro = raas ? "Erro:2086 - Erro ao importar a tabela de faixas de RAAS "
                                : "Erro:2086 - Erro ao importar a tabela de faixas de APAC´s ";
  const std::string status = raas ? "NUMERAÇÃO JA UTILIZADA DE RAAS" : "NUMERAÇÃO JA UTILIZADA DE APAC";
  const std::string corrompida =
      raas ? "Erro:2064 - Tabela FAIXAS DE RAAS JA UTILIZADAS corrompida. Descompactar novamente o BDTALMIR"
           : "Erro:2064 - Tabela FAIXAS DE APACs JA UTILIZADAS corrompida. Descompactar novamente o BDTALMIR";
  Libera_Memoria();
  // A missing file fails before the savepoint is opened, leaving the existing ranges in place.
  if (!Existe_Arquivo_Sem_Caixa(caminho)) {
    Mensagem(Falta_Padrao(falta));
    return false;
  }
  // Read through this reference during the loop; it stays valid because nothing appends to
  // contagens until the function returns.
  contagens.push_back(Contagem_Carga{tabela, 0, 0});
  Contagem_Carga& contagem = contagens.back();
  fb::Conexao& con = dm_.Juv_Local_IBDatabase;
  fb::Transacao& tr = dm_.JUV_IBTransaction;
  tr.Inicia_Se_Inativa();
  // The savepoint is opened before the Delete, so desfaz brings the previous ranges back.
  con.Executa("SAVEPOINT CARGA_FAIXAS", tr);
  // Rolls back to the savepoint and releases it. Errors here are swallowed so the original failure
  // is the one reported.
  auto desfaz = [&] {
    try {
      con.Executa("ROLLBACK TO SAVEPOINT CARGA_FAIXAS", tr);
      con.Executa("RELEASE SAVEPOINT CARGA_FAIXAS", tr);
    } catch (const std::exception&) {
      // The transaction itself is lost; the driver rolls it back.
    }
  };
  TDBFArquivo dbf;
  try {
    // The old ranges are deleted inside the savepoint, so any later failure that calls desfaz
    // restores them.
    con.Executa(std::string("Delete From ") + tabela, tr);
    fb::Consulta ins(con, tr,
                     raas ? "INSERT INTO S_FXRAAS (FX_INI, FX_FIM, CHECK_SUM) VALUES (:VFX_INI, :VFX_FIM, :VCHECK_SUM)"
                          : "Insert into S_fxapac (fx_INI, fx_FIM, check_sum) values (:vfx_INI, :vfx_FIM, :vcheck_sum)");
    const Regra_Faixa regra = Regra_Faixa::Da_Configuracao();
    // The salt is read once; the range routine would read it per record.
    fb::Consulta sal_q(con, tr, "Select CDN_DSCR\nFrom  S_CDN\nWhere CDN_TB = :parametro0\nAnd   CDN_IT = :parametro1");
    sal_q.Param("parametro0", std::string("57"));
    sal_q.Param("parametro1", std::string(raas ? "FXRAAS" : "FXAPAC"));
    sal_q.Abre();
    // Without the S_CDN row, the fixed not-found text becomes the salt used in the check values.
    std::string sal = sal_q.Eof() ? std::string("Não Encontrado na tabela S_CDN") : sal_q[std::size_t{0}].Texto();
    sal_q.Fecha();
    // The RAAS salt is trimmed; the APAC salt is used as read.
    if (raas) sal = texto::Trim(sal);
    const std::string versao = texto::Trim(e_.le_bdjuv);
    // The state code is the first two characters of le_gestao; an empty le_gestao gives an empty
    // code, and no range is then stored.
    const std::string uf = e_.le_gestao.substr(0, 2);

    Abre_DBF(dbf, caminho);
    const long long total = dbf.qtd_registros;
    const int c_ini = Indice_Campo(dbf, "fx_INI"), c_fim = Indice_Campo(dbf, "fx_FIM"),
              c_sk = Indice_Campo(dbf, "fx_sksum");
    painel_.Texto(kStatus, status);
    painel_.Progresso(kGauge, 0, total);
    for (long long n = 1; n <= total; ++n) {
      Le_Registro(dbf, n);
      ++contagem.lidos;
      painel_.Progresso(kGauge, n, total);
      // Only RAAS shows the record number, appended directly after the status text.
      if (raas) painel_.Texto(kStatus, status + std::to_string(n));
      painel_.Processa_Mensagens();
      const std::string ini(Valor_Campo_Vista(dbf, c_ini)), fim(Valor_Campo_Vista(dbf, c_fim)),
          sksum(Valor_Campo_Vista(dbf, c_sk));
      std::string_view sk(sksum);
      // The stored check value is the first 10 characters of fx_sksum descrambled, followed by
      // characters 11 to 15 descrambled.
      const std::string guardada = Desembaralha(sk.substr(0, std::min<std::size_t>(10, sk.size())), regra) +
                                   Desembaralha(sk.size() > 10 ? sk.substr(10, 5) : std::string_view(), regra);
      std::string codigo;
      try {
        // The expected code is computed from the trimmed range ends, the file row n, the trimmed
        // version, the loaded competence, the salt and the rule.
        codigo = Calcula_Faixa(texto::Trim(ini), texto::Trim(fim), n, versao, e_.cmp, sal, regra);
      } catch (const std::exception& e) {
        // The message is shown and the loop goes on, comparing the record with an empty codigo.
        Mensagem(std::string("Erro:2029 - Erro ao calcular check_sum da faixa de ") + (raas ? "RAAS " : "APAC ") +
                 e.what());
      }
      // The check comes before the state filter, so a mismatch in any state's range stops the
      // file, restores the previous ranges and fails.
      if (codigo != guardada) {
        Mensagem(corrompida);
        Fecha_DBF(dbf);
        desfaz();
        return false;
      }
      // Only ranges whose start begins with the manager's state code are stored.
      if (ini.compare(0, uf.size(), uf) != 0 || uf.empty()) continue;
      ins.Param(std::size_t{0}, fb::Valor(ini));
      ins.Param(std::size_t{1}, fb::Valor(fim));
      // The check value is stored as read from the file, not recomputed.
      ins.Param(std::size_t{2}, fb::Valor(sksum));
      ins.Executa();
      ++contagem.gravados;
    }
    Fecha_DBF(dbf);
    // Releasing the savepoint keeps the new ranges in the still-open transaction.
    con.Executa("RELEASE SAVEPOINT CARGA_FAIXAS", tr);
    return true;
  } catch (const ui::Fim_Programa&) {
    // A program ending still restores the previous ranges before it is passed on.
    desfaz();
    throw;
  } catch (const std::exception& e) {
    Mensagem(erro + e.what());
    desfaz();
    return false;
  }
}

}  // namespace talmir
