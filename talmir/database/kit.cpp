/*
 * Builds and installs the national reference kit. Constroi checks the typed competence against the
 * greatest PA_CMP in s_pa.dbf and computes a six-competence window. Cria_Kit then copies the
 * template database and switches the shared local connection to it. The loaders read each DBF
 * through Fonte and write rows through Destino, which composes each row's ciphered check_sum.
 * After the commit, Compacta_Kit zips the database and Desfaz_Kit removes it, restoring the
 * previous database and state. Instala_Kit unpacks an archive beside the target, checks that it
 * opens with a control row, and only then puts it in place.
 */
#include "kit.h"

#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <ctime>

#include "catalogo.h"
#include "configuracao.h"
#include "chaves.h"
#include "cifra.h"
#include "data_module.h"
#include "estado.h"
#include "firebird.h"
#include "carregadores.h"
#include "ledbf32.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace talmir {
namespace {

// Widget names on the panel: the progress gauge and the step label that each loader sets.
constexpr const char* kGauge = "Arquivo_Gauge";
constexpr const char* kPasso = "Label10";

// A file name (the system's bytes) as message text.
std::string Nome(const std::string& caminho) { return texto::Utf8_Para_Cp1252(caminho); }

// A blank or unreadable integer field gives 0, and so does one beyond the column.
int Inteiro(std::string_view campo) {
  // A field holding 3000000000 exceeds INT32_MAX, so it is stored as 0 rather than wrapped.
  long long v = Valor_Inteiro(campo);
  return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int>(v);
}

// One target table: its insert (and, for the updating loaders, its update and
// per-competence delete) prepared once; per row only values move. Columns and
// key columns come from the catalogue, so the key written is the one the
// integrity verification composes.
class Destino {
 public:
  // Every catalogue column except check_sum gets a positional parameter :p0, :p1, ... in table
  // order, and check_sum is bound to :chave after them. For columns A, B and check_sum the
  // statement is "Insert Into T (A, B, check_sum) Values (:p0, :p1, :chave)". Key columns are
  // turned into positions here; when Colunas_Chave gives nothing, the key list stays empty.
  Destino(TTALMIR_Data_Module& dm, const std::string& tabela) : tabela_(tabela), dm_(dm) {
    const catalogo::Tabela& t = catalogo::Local(tabela);
    std::string cols, params;
    for (const auto& c : t.colunas) {
      if (texto::Iguais_Sem_Caixa(c.nome, "check_sum")) continue;
      indice_[texto::Maiusculas_Ascii(c.nome)] = colunas_.size();
      colunas_.push_back(c.nome);
      cols += (cols.empty() ? "" : ", ") + c.nome;
      params += (params.empty() ? ":p" : ", :p") + std::to_string(colunas_.size() - 1);
    }
    valores_.resize(colunas_.size());
    textos_.resize(colunas_.size());
    insere_ = std::make_unique<fb::Consulta>(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction,
                                             "Insert Into " + t.nome + " (" + cols + ", check_sum) Values (" +
                                                 params + ", :chave)");
    if (const auto* chave = Colunas_Chave(tabela))
      for (const auto& c : *chave) chave_.push_back(Coluna(c));
  }

  const std::vector<std::string>& Colunas() const { return colunas_; }
  // The lookup is case-insensitive through upper-cased names. An unknown name throws
  // std::out_of_range from at(), which the loaders report as a load error.
  std::size_t Coluna(const std::string& nome) const { return indice_.at(texto::Maiusculas_Ascii(nome)); }

  // A text value; its key text is the value trimmed.
  void Texto(std::size_t col, std::string valor) {
    // The bound value is kept as given, blanks included, while the key text is trimmed, so padded
    // and unpadded values give the same key.
    textos_[col] = texto::Trim(valor);
    valores_[col] = fb::Valor(std::move(valor));
  }
  void Inteiro(std::size_t col, int valor) {
    textos_[col] = std::to_string(valor);
    valores_[col] = fb::Valor(valor);
  }
  void Real(std::size_t col, double valor) {
    // A real's key text comes from Texto_Numero, not from the bound double.
    textos_[col] = Texto_Numero(valor);
    valores_[col] = fb::Valor(valor);
  }

  // Collects the key texts in key-column order, composes them with the row ordinal and the salt,
  // and ciphers the result; that is the value written to check_sum.
  std::string Chave(long long ordinal, const std::string& sal) const {
    std::vector<std::string> t;
    t.reserve(chave_.size());
    for (std::size_t c : chave_) t.push_back(textos_[c]);
    return Cifra_Texto(Compoe_Chave(ordinal, t, sal));
  }

  void Insere(long long ordinal, const std::string& sal) {
    // Parameters are bound by position, so parameter i is column i and check_sum comes right after
    // the last one. Values are not reset between rows, so a column a loader does not set keeps the
    // previous row's value.
    for (std::size_t i = 0; i < valores_.size(); ++i) insere_->Param(i, valores_[i]);
    insere_->Param(valores_.size(), Chave(ordinal, sal));
    insere_->Executa();
  }

  // Rows of a competence go the first time that competence is met in this run,
  // so a file not grouped by competence keeps every row it brings.
  void Apaga_Competencia(const std::string& coluna, const std::string& cmp) {
    // Seen competences are tracked per Destino. For rows with competences 200603, 200603, 200602,
    // 200603, the delete runs only at the first and third rows, so the fourth row's 200603
    // triggers no second delete.
    if (!vistas_.insert(cmp).second) return;
    if (!apaga_)
      apaga_ = std::make_unique<fb::Consulta>(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction,
                                              "Delete from " + tabela_ + "\nWhere " + coluna + " = :Param0");
    apaga_->Param(std::size_t{0}, fb::Valor(cmp));
    apaga_->Executa();
  }

  // Updates the row whose code equals this row's, or inserts it. The codes of
  // the table are read once; later rows of this run join them.
  void Atualiza_Ou_Insere(const std::string& coluna_codigo, long long ordinal, const std::string& sal) {
    const std::size_t cod = Coluna(coluna_codigo);
    // On the first call the table's codes are read once, with trailing blanks dropped; later calls
    // only consult and extend that set.
    if (!codigos_lidos_) {
      fb::Consulta q(dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction,
                     "Select " + colunas_[cod] + "\nfrom   " + tabela_);
      for (q.Abre(); !q.Eof(); q.Proximo()) codigos_.insert(texto::Trim_Direita(q[0].Texto()));
      q.Fecha();
      codigos_lidos_ = true;
    }
    // The engine compares texts ignoring trailing blanks; so does the set.
    std::string codigo = texto::Trim_Direita(valores_[cod].texto());
    // A new code is inserted and remembered. A code repeated later in the same file therefore
    // updates the row inserted earlier instead of adding a second row.
    if (codigos_.insert(codigo).second) {
      Insere(ordinal, sal);
      return;
    }
    // The update is built once. Every column except the code is set by name, and the code column
    // is matched in WHERE. For columns A (the code), B and C it reads "Update T Set B = :p1, C =
    // :p2, check_sum = :chave Where A = :p0"; binding by name keeps :pN at each column's position.
    if (!atualiza_) {
      std::string sets;
      for (std::size_t i = 0; i < colunas_.size(); ++i)
        if (i != cod) sets += colunas_[i] + " = :p" + std::to_string(i) + ",\n       ";
      atualiza_ = std::make_unique<fb::Consulta>(
          dm_.Juv_Local_IBDatabase, dm_.JUV_IBTransaction,
          "Update " + tabela_ + "\nSet    " + sets + "check_sum = :chave\nWhere  " + colunas_[cod] + " = :p" +
              std::to_string(cod));
    }
    for (std::size_t i = 0; i < valores_.size(); ++i) atualiza_->Param("p" + std::to_string(i), valores_[i]);
    atualiza_->Param("chave", Chave(ordinal, sal));
    atualiza_->Executa();
  }

 private:
  std::string tabela_;
  TTALMIR_Data_Module& dm_;
  std::vector<std::string> colunas_;
  std::unordered_map<std::string, std::size_t> indice_;
  std::vector<fb::Valor> valores_;
  std::vector<std::string> textos_;
  std::vector<std::size_t> chave_;
  std::unique_ptr<fb::Consulta> insere_, apaga_, atualiza_;
  std::unordered_set<std::string> vistas_, codigos_;
  bool codigos_lidos_ = false;
};

// One reference file being read, its fields looked up once.
struct Fonte {
  // Field positions come from Indice_Campo, and the loaders treat 0 as a field the file lacks.
  TDBFArquivo dbf;
  int Indice(const std::string& nome) const { return Indice_Campo(dbf, nome); }
  std::string_view Valor(int indice) const { return Valor_Campo_Vista(dbf, indice); }
};

std::string Caminho(const std::string& pasta, const std::string& arquivo) { return pasta + "/" + arquivo; }

// Drops trailing slashes but keeps a lone root: "/dados//" becomes "/dados", and "/" stays "/".
std::string Sem_Barra_Final(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

// ------------------------------------------------------------ competences

bool Competencia_Valida(const std::string& t) {
  // Expects the typed form MM/AAAA. The month is compared as text between "01" and "12", and the
  // four characters after the separator must not be blank. "03/2006" passes; "13/2006" and
  // "3/2006" do not. The separator itself is not checked.
  if (t.size() < 7) return false;
  const std::string mes = t.substr(0, 2);
  return mes >= "01" && mes <= "12" && texto::Trim(t.substr(3, 4)).size() == 4;
}

// "03/2006" becomes "200603".
std::string Competencia_Digitada(const std::string& t) { return t.substr(3, 4) + t.substr(0, 2); }

std::string Competencia_Antes(const std::string& cmp, int n) {
  // Counts months from year zero, subtracts n and converts back. "200602" with n = 3 gives 2006*12
  // + 1 - 3 = 24070, which is year 2005 and month 10 + 1, so "200511".
  int ano = std::stoi(cmp.substr(0, 4)), mes = std::stoi(cmp.substr(4, 2));
  int total = ano * 12 + (mes - 1) - n;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", total / 12, total % 12 + 1);
  return buf;
}

// ------------------------------------------------------------ the build

bool Carga_Nacional::Existe(const std::string& pasta, const std::string& arquivo) {
  if (Existe_Arquivo_Sem_Caixa(Caminho(pasta, arquivo))) return true;
  Mensagem("Erro:2051 - Arquivo " + Nome(Caminho(pasta, arquivo)) + " não encontrado!");
  return false;
}

bool Carga_Nacional::Constroi(const Pedido_Kit& p) {
  if (!Competencia_Valida(p.competencia)) {
    ui::Sink_Atual().Aviso("Competência inválida!", "AVISO");
    return false;
  }
  const std::string pasta = Sem_Barra_Final(p.pasta);
  const std::string cmp = Competencia_Digitada(p.competencia);
  // Cleared first, so a failed run never leaves behind the name of an earlier archive.
  zip_.clear();

  // The competence of the reference files: the greatest PA_CMP.
  if (!Existe(pasta, "s_pa.dbf")) return false;
  // Values are compared as text starting from "000000". An empty s_pa.dbf therefore keeps "000000"
  // and fails the check below.
  std::string cmp_arquivos = "000000";
  {
    Fonte f;
    Abre_DBF(f.dbf, Caminho(pasta, "s_pa.dbf"));
    const int i = f.Indice("PA_CMP");
    for (std::int64_t n = 1; n <= f.dbf.qtd_registros; ++n) {
      Le_Registro(f.dbf, n);
      std::string_view v = f.Valor(i);
      if (v > cmp_arquivos) cmp_arquivos = v;
    }
    Fecha_DBF(f.dbf);
  }
  if (cmp_arquivos != cmp) {
    Mensagem("Erro:2050 - Competencia do Kit do JUV (" + cmp_arquivos + ") diferente de " + cmp);
    return false;
  }
  competencias.clear();
  // The window holds the competence and the five before it, for example 200603 down to 200510;
  // Carrega_Relacao keeps only rows inside it.
  for (int k = 0; k <= 5; ++k) competencias.push_back(Competencia_Antes(cmp, k));

  // A copy of the program state. It is restored on every exit after Cria_Kit, because building the
  // kit calls Aplica_Rotulo with the kit's label.
  const Estado_Programa estado = Estado();
  const std::string letra = texto::Trim(p.letra);
  // The label is the competence plus the letter, so "200603" with "A" gives "200603A". Desfaz_Kit
  // acts only once Cria_Kit has made its copy.
  if (!Cria_Kit(cmp, pasta, cmp + letra, p.min_juv, p.min_bdjuv, p.min_depara, "KIT", p.min_talmir)) {
    Desfaz_Kit();
    Estado() = estado;
    ui::Sink_Atual().Aviso("Problemas para criar BDTALMIR!", "AVISO");
    return false;
  }

  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  bool ok = false;
  try {
    dm.JUV_IBTransaction.Inicia_Se_Inativa();
    // The && chain stops at the first loader that answers false, and the loaders after it never
    // run. Only Carrega_CDN commits on its own; the others stay in the transaction committed just
    // below.
    ok = Carrega_CDN(pasta) && Carrega_Proc(pasta) && Carrega_Rubrica(pasta) && Carrega_UPS_AUT(pasta) &&
         Carrega_CID(pasta) && Carrega_CIDM(pasta) && Carrega_PACBO(pasta) && Carrega_PACID(pasta) &&
         Carrega_PA_HA(pasta) && Carrega_PAIN(pasta) && Carrega_PAPA(pasta) && Carrega_PASRV(pasta);
    if (ok) {
      dm.JUV_IBTransaction.Commit();
      // The engine must let go of the file before it is packed and removed.
      dm.Juv_Local_IBDatabase.Desconecta();
      // The archive name repeats the competence and letter: "200603" with "A" in /dados gives
      // /dados/BDTALMIR200603A.ZIP.
      const std::string arquivo = pasta + "/BDTALMIR" + cmp.substr(0, 4) + cmp.substr(4, 2) + letra + ".ZIP";
      Compacta_Kit(alvo_, arquivo);
      zip_ = arquivo;
    }
  } catch (const ui::Fim_Programa&) {
    // A reference file the reader refused: nothing of this run may stay.
    painel_.Progresso(kGauge, 0, 0);
    Desfaz_Kit();
    Estado() = estado;
    throw;
  } catch (const std::exception& e) {
    ok = false;
    Mensagem(std::string("Erro:2049 - ERRO na carga das tabelas do JUVKAZ ") + e.what());
  }
  painel_.Progresso(kGauge, 0, 0);
  Desfaz_Kit();  // the kit lives on in the archive only
  Estado() = estado;
  if (!ok) return false;
  Mensagem("Processo Finalizado com sucesso");
  return true;
}

bool Carga_Nacional::Cria_Kit(const std::string& cmp, const std::string& pasta, const std::string& rotulo,
                              const std::string& min_juv, const std::string& min_bdjuv,
                              const std::string& min_depara, const std::string& variante,
                              const std::string& min_talmir) {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  // The kit is built as BDTALMIR.GDB inside the source folder, from BDTALMIR.NEW in the
  // installation; an existing BDTALMIR.GDB there stops the build.
  const std::string alvo = pasta + "/BDTALMIR.GDB";
  const std::string modelo = Estado().pasta + "BDTALMIR.NEW";
  std::error_code ec;
  if (fs::exists(alvo, ec)) {
    Mensagem("Erro:2036 - Arquivo " + Nome(alvo) + " já existe!");
    return false;
  }
  if (!fs::exists(modelo, ec)) {
    Mensagem("Erro:2037 - Arquivo " + Nome(modelo) + " não encontrado!");
    return false;
  }
  // Never over an existing file: it is no kit of this run.
  if (!fs::copy_file(modelo, alvo, fs::copy_options::none, ec)) {
    Mensagem("Erro:2038 - Erro ao copiar o Arquivo " + Nome(modelo) + " para " + Nome(alvo) + "\rMotivo: " +
             texto::Utf8_Para_Cp1252(ec.message()));
    return false;
  }
  // Recorded only after the copy exists, so Desfaz_Kit removes only a file this run made and can
  // restore the database and connection state used before.
  alvo_ = alvo;
  banco_anterior_ = dm.Juv_Local_IBDatabase.arquivo;
  estava_conectado_ = dm.Juv_Local_IBDatabase.Conectado();

  dm.Define_Banco(pasta, "/BDTALMIR.GDB");
  if (!dm.Conecta_Banco()) {
    // If the direct open fails, the same file is tried through the local server with an absolute
    // path. If both fail, the copy stays for the caller's Desfaz_Kit to remove.
    dm.Define_Banco("localhost:" + fs::absolute(pasta, ec).string(), "/BDTALMIR.GDB");
    if (!dm.Conecta_Banco()) {
      Mensagem("Erro:2039 - Erro ao conectar ao banco :" + Nome(alvo) + "\r" + Motivo_Conexao(dm.Erro_Conexao));
      return false;
    }
  }
  try {
    dm.JUV_IBTransaction.Inicia_Se_Inativa();
    dm.Cria_tabelas_banco(variante, rotulo, min_talmir, min_depara, min_bdjuv, min_juv);
  } catch (const std::exception& e) {
    // Rolls back only what was not yet committed. KIT tables already committed stay until
    // Desfaz_Kit deletes the file.
    dm.JUV_IBTransaction.Desfaz();
    Mensagem(std::string("Erro:2049 - ERRO na carga das tabelas do JUVKAZ, na rotina Cria_tabelas_banco ") +
             e.what());
    return false;
  }
  (void)cmp;
  return true;
}

void Carga_Nacional::Desfaz_Kit() {
  // Does nothing when this run made no copy; because alvo_ is cleared below, a second call also
  // does nothing.
  if (alvo_.empty()) return;
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  dm.JUV_IBTransaction.Desfaz();
  dm.Juv_Local_IBDatabase.Fecha_Silencioso();
  std::error_code ec;
  // Removal errors are ignored. The previous path comes back and is reopened only if it was open
  // before the build; a failed reopen is reported, not thrown.
  fs::remove(alvo_, ec);
  alvo_.clear();
  dm.Juv_Local_IBDatabase.arquivo = banco_anterior_;
  if (estava_conectado_ && !dm.Conecta_Banco())
    Mensagem("Erro:2039 - Erro ao conectar ao banco :" + Nome(banco_anterior_) + "\r" +
             Motivo_Conexao(dm.Erro_Conexao));
}

// ------------------------------------------------------------ loaders

bool Carga_Nacional::Carrega_CDN(const std::string& pasta) {
  if (!Existe(pasta, "s_cdn.dbf")) return false;
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  // Declared outside the try so the error message can name the record reached.
  std::int64_t n = 0;
  try {
    Fonte f;
    Abre_DBF(f.dbf, Caminho(pasta, "s_cdn.dbf"));
    painel_.Texto(kPasso, "S_CDN");
    painel_.Progresso(kGauge, 0, f.dbf.qtd_registros);
    Destino d(dm, "S_CDN");
    const int tb = f.Indice("CDN_TB"), it = f.Indice("CDN_IT"), ds = f.Indice("CDN_DSCR");
    const std::size_t ctb = d.Coluna("CDN_TB"), cit = d.Coluna("CDN_IT"), cds = d.Coluna("CDN_DSCR");
    for (n = 1; n <= f.dbf.qtd_registros; ++n) {
      painel_.Progresso(kGauge, n, f.dbf.qtd_registros);
      painel_.Processa_Mensagens();
      Le_Registro(f.dbf, n);
      // CDN_TB goes in untrimmed, while the other two are trimmed and the description is folded by
      // Remove_Acentos. The key uses no salt and the record number as its ordinal.
      d.Texto(ctb, std::string(f.Valor(tb)));
      d.Texto(cit, texto::Trim(f.Valor(it)));
      d.Texto(cds, Remove_Acentos(texto::Trim(f.Valor(ds))));
      d.Insere(n, "");
    }
    Fecha_DBF(f.dbf);
    // The only loader that commits by itself; Inicia then opens the transaction the following
    // loaders write in.
    dm.JUV_IBTransaction.Commit();
    dm.JUV_IBTransaction.Inicia();
    return true;
  } catch (const ui::Fim_Programa&) {
    throw;
  } catch (const std::exception& e) {
    Mensagem("Erro:2052 - Erro ao carregar a tabela S_CDN reg" + std::to_string(n) + ": " + e.what());
    return false;
  }
}

bool Carga_Nacional::Carrega_Proc(const std::string& pasta) {
  if (!Existe(pasta, "s_pa.dbf")) return false;
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  try {
    Fonte f;
    Abre_DBF(f.dbf, Caminho(pasta, "s_pa.dbf"));
    painel_.Texto(kPasso, "PROCEDIMENTOS");
    painel_.Progresso(kGauge, 0, f.dbf.qtd_registros);
    Destino d(dm, "S_PA");
    // Salted with the table name and the current competence, which Aplica_Rotulo set from the
    // kit's label.
    const std::string sal = Sal_Tabela("S_PA", Estado().cmp);
    // Texts taken as read, column by column.
    struct Par { int campo; std::size_t coluna; bool dobra; };
    std::vector<Par> textos;
    // PA_CMP comes first, so textos[0] is read again below to clear its competence; only PA_DC is
    // folded.
    for (const char* c : {"PA_CMP", "PA_ID", "PA_DV", "PA_DC", "PA_RUB", "PA_TPCC", "PA_AUX", "PA_CPX", "PA_CTF",
                          "PA_DOC", "PA_SEXO", "PA_LAUDO", "PA_PRINC", "PA_SECUN", "PA_IDEBPA", "PA_CNSPCN",
                          "PA_APACONT"})
      textos.push_back({f.Indice(c), d.Coluna(c), std::string_view(c) == "PA_DC"});
    // Fields some files lack, with the value a missing field gives.
    struct Padrao { int campo; std::size_t coluna; const char* falta; };
    std::vector<Padrao> padroes;
    for (auto [c, falta] : {std::pair{"PA_EXIGCBO", "S"}, std::pair{"PA_6MESES", "N"}, std::pair{"PA_EXIGCAS", "N"}})
      padroes.push_back({f.Indice(c), d.Coluna(c), falta});
    const int eletiva = f.Indice("PA_ELETIVA"), cnrac = f.Indice("PA_CNRAC");
    const std::size_t c_eletiva = d.Coluna("PA_ELETIVA"), c_cnrac = d.Coluna("PA_CNRAC");
    const int idmn = f.Indice("PA_IDADEMN"), idmx = f.Indice("PA_IDADEMX"), total = f.Indice("PA_TOTAL");
    // Reference files name the maximum quantity either way; whichever exists is read.
    int qtd = f.Indice("PA_QTDMAX");
    if (!qtd) qtd = f.Indice("PA_QTDMX");
    const std::size_t c_idmn = d.Coluna("PA_IDADEMN"), c_idmx = d.Coluna("PA_IDADEMX"),
                      c_qtd = d.Coluna("PA_QTDMAX"), c_total = d.Coluna("PA_TOTAL");
    // A trimmed single character is kept, and anything else becomes "N": "S " gives "S", while an
    // empty field or "SN" gives "N".
    auto um = [](std::string_view v) {
      std::string t = texto::Trim(v);
      return t.size() == 1 ? t : std::string("N");
    };
    for (std::int64_t n = 1; n <= f.dbf.qtd_registros; ++n) {
      painel_.Progresso(kGauge, n, f.dbf.qtd_registros);
      painel_.Processa_Mensagens();
      Le_Registro(f.dbf, n);
      for (const auto& t : textos) {
        std::string v(f.Valor(t.campo));
        d.Texto(t.coluna, t.dobra ? Remove_Acentos(v) : v);
      }
      // A field the file lacks gets the listed value: "S" for PA_EXIGCBO and "N" for the other
      // two.
      for (const auto& p : padroes) d.Texto(p.coluna, p.campo ? std::string(f.Valor(p.campo)) : p.falta);
      d.Texto(c_eletiva, eletiva ? um(f.Valor(eletiva)) : "N");
      d.Texto(c_cnrac, um(f.Valor(cnrac)));
      d.Inteiro(c_idmn, Inteiro(f.Valor(idmn)));
      d.Inteiro(c_idmx, Inteiro(f.Valor(idmx)));
      d.Inteiro(c_qtd, Inteiro(f.Valor(qtd)));
      d.Real(c_total, Valor_Monetario(f.Valor(total)).Real());
      // The competence delete runs before the insert, so a competence's first row is never removed
      // by its own delete.
      d.Apaga_Competencia("PA_CMP", std::string(f.Valor(textos[0].campo)));
      d.Insere(n, sal);
    }
    Fecha_DBF(f.dbf);
    return true;
  } catch (const ui::Fim_Programa&) {
    throw;
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro ao carregar a tabela S_PA ") + e.what());
    return false;
  }
}

bool Carga_Nacional::Carrega_Rubrica(const std::string& pasta) {
  if (!Existe(pasta, "s_rub.dbf")) return false;
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  try {
    Fonte f;
    Abre_DBF(f.dbf, Caminho(pasta, "s_rub.dbf"));
    painel_.Texto(kPasso, "RUBRICA");
    painel_.Progresso(kGauge, 0, f.dbf.qtd_registros);
    Destino d(dm, "S_RUB");
    const std::string sal = Sal_Tabela("S_RUB", Estado().cmp);
    const int id = f.Indice("RUB_ID"), dc = f.Indice("RUB_DC"), tot = f.Indice("RUB_TOTAL");
    const std::size_t cid = d.Coluna("RUB_ID"), cdc = d.Coluna("RUB_DC"), ctot = d.Coluna("RUB_TOTAL"),
                      caux = d.Coluna("RUB_AUX");
    for (std::int64_t n = 1; n <= f.dbf.qtd_registros; ++n) {
      painel_.Progresso(kGauge, n, f.dbf.qtd_registros);
      painel_.Processa_Mensagens();
      Le_Registro(f.dbf, n);
      d.Texto(cid, std::string(f.Valor(id)));
      d.Texto(cdc, Remove_Acentos(texto::Trim(f.Valor(dc))));
      d.Texto(ctot, texto::Trim(f.Valor(tot)));
      // RUB_AUX is always a blank. A row whose RUB_ID already exists is updated in place.
      d.Texto(caux, " ");
      d.Atualiza_Ou_Insere("RUB_ID", n, sal);
    }
    Fecha_DBF(f.dbf);
    return true;
  } catch (const ui::Fim_Programa&) {
    throw;
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro:2055 - Erro ao carregar a tabela S_RUB") + e.what());
    return false;
  }
}

// S_CID and S_CIDM: every column read by its own name, descriptions trimmed
// and folded; a row whose code exists is updated in place.
bool Carga_Nacional::Carrega_Atualizando(const std::string& pasta, const std::string& arquivo,
                                         const std::string& tabela, const std::string& passo,
                                         const std::string& erro) {
  if (!Existe(pasta, arquivo)) return false;
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  try {
    Fonte f;
    Abre_DBF(f.dbf, Caminho(pasta, arquivo));
    painel_.Texto(kPasso, passo);
    painel_.Progresso(kGauge, 0, f.dbf.qtd_registros);
    Destino d(dm, tabela);
    const std::string sal = Sal_Tabela(tabela, Estado().cmp);
    // Any table other than S_CID uses the CDN_ code and description columns.
    const std::string codigo = tabela == "S_CID" ? "CD_COD" : "CDN_COD";
    const std::string descricao = tabela == "S_CID" ? "CD_DESCR" : "CDN_DESCR";
    std::vector<std::pair<int, std::size_t>> campos;
    // Each destination column is read from the file field of the same name; Destino has already
    // left check_sum out.
    for (const auto& c : d.Colunas()) campos.push_back({f.Indice(c), d.Coluna(c)});
    const std::size_t cdesc = d.Coluna(descricao);
    for (std::int64_t n = 1; n <= f.dbf.qtd_registros; ++n) {
      painel_.Progresso(kGauge, n, f.dbf.qtd_registros);
      painel_.Processa_Mensagens();
      Le_Registro(f.dbf, n);
      for (auto [campo, coluna] : campos) {
        if (coluna == cdesc) d.Texto(coluna, Remove_Acentos(texto::Trim(f.Valor(campo))));
        else d.Texto(coluna, std::string(f.Valor(campo)));
      }
      d.Atualiza_Ou_Insere(codigo, n, sal);
    }
    Fecha_DBF(f.dbf);
    return true;
  } catch (const ui::Fim_Programa&) {
    throw;
  } catch (const std::exception& e) {
    Mensagem(erro + e.what());
    return false;
  }
}

bool Carga_Nacional::Carrega_CID(const std::string& pasta) {
  return Carrega_Atualizando(pasta, "s_cid.dbf", "S_CID", "CID", "Erro:2053 - Erro ao carregar a tabela S_CID");
}

bool Carga_Nacional::Carrega_CIDM(const std::string& pasta) {
  return Carrega_Atualizando(pasta, "s_cidm.dbf", "S_CIDM", "CIDM", "Erro:2054 - Erro ao carregar a tabela S_CIDM ");
}

// The relation files keep the rows of the current competence and the five
// before it; each row's key is numbered by the rows taken.
bool Carga_Nacional::Carrega_Relacao(const std::string& pasta, const std::string& arquivo,
                                     const std::string& tabela, const std::string& passo,
                                     const std::string& erro) {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  const bool paha = tabela == "S_PAHA";
  try {
    // Habilitations are replaced whole, even when their file is missing.
    if (paha) {
      fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction, "Delete from S_PAHA");
      q.Executa();
    }
    if (!Existe(pasta, arquivo)) return false;
    Fonte f;
    Abre_DBF(f.dbf, Caminho(pasta, arquivo));
    painel_.Texto(kPasso, passo);
    painel_.Progresso(kGauge, 0, f.dbf.qtd_registros);
    Destino d(dm, tabela);
    const std::string sal = Sal_Tabela(tabela, Estado().cmp);
    // The competence column follows the table name: "S_PACBO" gives "PACBO_CMP". Only S_PAIN has a
    // monetary column, PAIN_IN, which is read as a real instead of as text.
    const std::string coluna_cmp = tabela.substr(2) + "_CMP";
    const std::string dinheiro = tabela == "S_PAIN" ? "PAIN_IN" : "";
    std::vector<std::pair<int, std::size_t>> campos;
    int campo_cmp = 0, campo_dinheiro = 0;
    for (const auto& c : d.Colunas()) {
      if (c == dinheiro) campo_dinheiro = f.Indice(c);
      else campos.push_back({f.Indice(c), d.Coluna(c)});
      if (c == coluna_cmp) campo_cmp = f.Indice(c);
    }
    // The window comes from competencias, which Constroi fills; an empty list skips every row.
    const std::unordered_set<std::string> janela(competencias.begin(), competencias.end());
    long long tomadas = 0;
    for (std::int64_t n = 1; n <= f.dbf.qtd_registros; ++n) {
      painel_.Progresso(kGauge, n, f.dbf.qtd_registros);
      painel_.Processa_Mensagens();
      Le_Registro(f.dbf, n);
      std::string cmp(f.Valor(campo_cmp));
      if (!janela.count(cmp)) continue;
      for (auto [campo, coluna] : campos) d.Texto(coluna, std::string(f.Valor(campo)));
      if (!dinheiro.empty()) d.Real(d.Coluna(dinheiro), Valor_Monetario(f.Valor(campo_dinheiro)).Real());
      if (!paha) d.Apaga_Competencia(coluna_cmp, cmp);
      // Skipped rows use up no ordinal: competences 200603, 199901 and 200602, in that order, get
      // ordinals 1 and 2. S_PAHA was emptied above, so it skips the per-competence delete.
      d.Insere(++tomadas, sal);
    }
    Fecha_DBF(f.dbf);
    return true;
  } catch (const ui::Fim_Programa&) {
    throw;
  } catch (const std::exception& e) {
    Mensagem(erro + e.what());
    return false;
  }
}

bool Carga_Nacional::Carrega_PACBO(const std::string& pasta) {
  return Carrega_Relacao(pasta, "S_PACBO.dbf", "S_PACBO", "PROCEDIMENTOS x CBO",
                         "Erro:2056 - Erro ao carregar a tabela S_PACBO ");
}
bool Carga_Nacional::Carrega_PACID(const std::string& pasta) {
  return Carrega_Relacao(pasta, "S_PACID.dbf", "S_PACID", "PROCEDIMENTOS x CID",
                         "Erro:2057 - Erro ao carregar a tabela S_PACID ");
}
bool Carga_Nacional::Carrega_PA_HA(const std::string& pasta) {
  return Carrega_Relacao(pasta, "S_PAHA.dbf", "S_PAHA", "PROCEDIMENTOS x HABILITAÇÃO",
                         "Erro:2058 - Erro ao carregar a tabela S_PAHA ");
}
bool Carga_Nacional::Carrega_PAIN(const std::string& pasta) {
  return Carrega_Relacao(pasta, "S_PAIN.dbf", "S_PAIN", "PROCEDIMENTOS x INCREMENTO",
                         "Erro:2059 - Erro ao carregar a tabela S_PAIN ");
}
bool Carga_Nacional::Carrega_PAPA(const std::string& pasta) {
  return Carrega_Relacao(pasta, "S_PAPA.dbf", "S_PAPA", "PROCEDIMENTOS PRINCIPAL x SECUNDARIO",
                         "Erro:2060 - Erro ao carregar a tabela S_PAPA ");
}
bool Carga_Nacional::Carrega_PASRV(const std::string& pasta) {
  return Carrega_Relacao(pasta, "S_PASRV.dbf", "S_PASRV", "PROCEDIMENTOS x SERVIÇOS x CLASSIFICAÇÃO",
                         "Erro:2061 - Erro ao carregar a tabela S_PASRV ");
}

// ------------------------------------------------------------ archive

void Compacta_Kit(const std::string& banco, const std::string& arquivo_zip) {
  // The archive is written under arquivo_zip + ".tmp" and renamed only when complete, replacing
  // any archive of that name. This function therefore never leaves a half-written archive under
  // the final name.
  const std::string temporario = arquivo_zip + ".tmp";
  std::error_code ec;
  fs::remove(temporario, ec);
  int erro = 0;
  zip_t* z = zip_open(temporario.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, erro);
    std::string msg = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw std::runtime_error("zip " + Nome(arquivo_zip) + ": " + msg);
  }
  // Discards the unfinished archive, removes the temporary file and throws, naming the step that
  // failed.
  auto falha = [&](const std::string& onde) {
    std::string msg = zip_strerror(z);
    zip_discard(z);
    fs::remove(temporario, ec);
    throw std::runtime_error("zip " + Nome(arquivo_zip) + " (" + onde + "): " + msg);
  };
  zip_source_t* fonte = zip_source_file(z, banco.c_str(), 0, 0);
  if (!fonte) falha("origem");
  const std::string entrada = fs::path(banco).filename().string();
  // The entry is named after the database file, BDTALMIR.GDB for a kit, which is the name
  // Instala_Kit looks for. If the add fails, the source still belongs to this code and is freed
  // here; if it succeeds, the archive owns it.
  zip_int64_t i = zip_file_add(z, entrada.c_str(), fonte, ZIP_FL_OVERWRITE);
  if (i < 0) {
    zip_source_free(fonte);
    falha("entrada");
  }
  // Deflate at level 1, the fastest level.
  if (zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1) < 0) falha("compressão");
  if (zip_close(z) < 0) falha("gravação");
  fs::rename(temporario, arquivo_zip, ec);
  if (ec) {
    fs::remove(temporario, ec);
    throw std::runtime_error("zip " + Nome(arquivo_zip) + ": " + texto::Utf8_Para_Cp1252(ec.message()));
  }
}

// ------------------------------------------------------------ installing a kit

bool Nome_Simples(const std::string& e) {
  // Rejects an empty name, "." and "..", and any name containing a slash, backslash, colon or NUL.
  // "BDTALMIR.GDB" passes; "kit/BDTALMIR.GDB" and "C:x" do not.
  if (e.empty() || e == "." || e == "..") return false;
  for (char c : e)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  return true;
}

namespace {

// The unpacked file must be a database the engine opens with a control row.
std::string Confere_Banco(const std::string& caminho) {
  // Opens the file with the administrator password from the settings and reads CTR_TAB from the
  // first control row. It answers empty when the file is usable, and the reason otherwise.
  try {
    fb::Conexao c;
    c.parametros.senha = cfg::Atual().Valor(cfg::kSenhaSysdba);
    c.arquivo = caminho;
    c.Conecta();
    std::string rotulo;
    {
      fb::Consulta q(c, "Select CTR_TAB from S_CTR");
      q.Abre();
      if (!q.Eof()) rotulo = texto::Trim(q[0].Texto());
      q.Fecha();
    }
    c.Desconecta();
    if (rotulo.empty()) return "o banco não tem linha de controle";
    return "";
  } catch (const std::exception& e) {
    return Motivo_Conexao(e.what());
  }
}

// Builds a timestamped name in pasta, BDTALMIR_<year><month><day>_<hour><minute><second>.GDB. If
// that name exists, _2, _3 and so on are appended until a free one is found.
std::string Nome_Guardado(const std::string& pasta) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
  std::string base = pasta + "BDTALMIR_" + buf;
  std::string nome = base + ".GDB";
  std::error_code ec;
  for (int n = 2; fs::exists(nome, ec); ++n) nome = base + "_" + std::to_string(n) + ".GDB";
  return nome;
}

}  // namespace

Instalacao_Kit Instala_Kit(const std::string& arquivo_zip, const std::string& pasta_, bool substituir,
                           std::string* guardado) {
  // Ends with exactly one slash, whatever the caller passed.
  const std::string pasta = Sem_Barra_Final(pasta_) + "/";
  const std::string alvo = pasta + "BDTALMIR.GDB";
  std::error_code ec;
  if (!fs::is_regular_file(arquivo_zip, ec)) {
    Mensagem("Arquivo " + Nome(arquivo_zip) + " não encontrado!");
    return Instalacao_Kit::Recusado;
  }
  // Refuses only when substituir is false; otherwise the existing target is set aside further
  // down.
  if (fs::exists(alvo, ec) && !substituir) {
    Mensagem("Arquivo " + Nome(alvo) + " já existe!");
    return Instalacao_Kit::Ja_Existe;
  }
  int erro = 0;
  // ZIP_CHECKCONS makes libzip check the archive's consistency when opening it.
  zip_t* z = zip_open(arquivo_zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, erro);
    Mensagem("Arquivo " + Nome(arquivo_zip) + " não é um arquivo zip válido. Motivo: " + zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return Instalacao_Kit::Recusado;
  }
  // Every return below discards the read-only handle through this guard.
  std::unique_ptr<zip_t, void (*)(zip_t*)> fecha(z, [](zip_t* a) { zip_discard(a); });
  zip_int64_t entrada = -1;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* nome = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    std::string s = nome ? nome : "";
    // A single entry that is not a simple name refuses the whole archive, even when BDTALMIR.GDB
    // is also present.
    if (!Nome_Simples(s)) {
      Mensagem("Arquivo " + Nome(arquivo_zip) + " recusado: a entrada \"" + Nome(s) +
               "\" não é um nome simples de arquivo. Nada foi instalado.");
      return Instalacao_Kit::Recusado;
    }
    // Matched ignoring case; when several entries match, the last one is unpacked.
    if (texto::Iguais_Sem_Caixa(s, "BDTALMIR.GDB")) entrada = i;
  }
  if (entrada < 0) {
    Mensagem("Arquivo " + Nome(arquivo_zip) + " não contém BDTALMIR.GDB. Nada foi instalado.");
    return Instalacao_Kit::Recusado;
  }

  // Unpacked beside the target under a name of its own; only a whole, sound
  // copy takes the target's place.
  const std::string temporario = pasta + "BDTALMIR.GDB.instalando";
  auto recusa = [&](const std::string& motivo) {
    fs::remove(temporario, ec);
    Mensagem("Arquivo " + Nome(arquivo_zip) + " não pôde ser instalado. Motivo: " + motivo);
    return Instalacao_Kit::Recusado;
  };
  {
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(entrada), 0);
    if (!f) return recusa(zip_strerror(z));
    std::FILE* out = std::fopen(temporario.c_str(), "wb");
    if (!out) {
      zip_fclose(f);
      return recusa(texto::Utf8_Para_Cp1252(std::strerror(errno)));
    }
    std::vector<char> buf(1 << 16);
    zip_int64_t lidos;
    bool ok = true;
    // Copies in 64 KiB chunks. A short write marks the copy bad but reading goes on, and a read
    // error's reason is taken before the file handle is closed.
    while ((lidos = zip_fread(f, buf.data(), buf.size())) > 0)
      if (std::fwrite(buf.data(), 1, static_cast<std::size_t>(lidos), out) != static_cast<std::size_t>(lidos)) ok = false;
    std::string motivo = lidos < 0 ? zip_file_strerror(f) : "";
    zip_fclose(f);
    if (std::fclose(out) != 0) ok = false;
    if (lidos < 0) return recusa(motivo);
    if (!ok) return recusa("falha ao gravar " + Nome(temporario));
  }
  // The unpacked copy must open and hold a control row before the current target is touched.
  std::string motivo = Confere_Banco(temporario);
  if (!motivo.empty()) return recusa(motivo);
  if (fs::exists(alvo, ec)) {
    std::string velho = Nome_Guardado(pasta);
    fs::rename(alvo, velho, ec);
    if (ec) return recusa(texto::Utf8_Para_Cp1252(ec.message()));
    // The set-aside name reaches the caller only when guardado is non-null.
    if (guardado) *guardado = velho;
  }
  // By this point the target has been moved aside or never existed, so the rename puts the checked
  // copy in its place.
  fs::rename(temporario, alvo, ec);
  if (ec) return recusa(texto::Utf8_Para_Cp1252(ec.message()));
  return Instalacao_Kit::Instalado;
}

}  // namespace talmir
