/*
 * Runs the five verification phases over a loaded month and decides whether the base counts as
 * verified. Along the way it writes a text report, a semicolon-separated CSV error list and a
 * summary. RODA_TALMIR resets the per-run state, opens the CSV and writes the report header, then
 * calls each Critica_Fase in order, timing each one and counting its records through the status
 * updates. Only when all five phases pass does it build the VEPE statement; otherwise, or when the
 * statement fails, it removes the VEPE file and the S_VEPE rows and writes "9" to the control row
 * in the same commit. Registro_Erro writes a record's header on its first error, so each faulty
 * record appears as one block. Registra_Verificacao installs the run as the load's verification
 * hook and rolls back on a database error.
 */
#include "verificacao.h"

#include <chrono>
#include <filesystem>

#include "carga_juv.h"
#include "chaves.h"
#include "cifra.h"
#include "estado.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"
#include "verificacao_interna.h"

namespace talmir {

// A phase left as Nao_Disponivel fails this test just like Com_Erros, so a default-constructed
// result is never clean.
bool Resultado_Verificacao::Sem_Erros() const {
  for (auto f : fases)
    if (f != Resultado_Fase::Sem_Erros) return false;
  return true;
}

// cmp_ is taken from the global state here, and RODA_TALMIR takes it again, so a run always uses
// the current competence.
Verificacao::Verificacao(TTALMIR_Data_Module& dm, ui::Painel& painel, Carga_DBF_JUV& carga)
    : dm_(dm), painel_(painel), carga_(carga), cmp_(Estado().cmp), q_(std::make_unique<Consultas>(dm)) {}

Verificacao::~Verificacao() = default;

// A field the load did not capture yields empty text, so report lines print it blank instead of
// failing.
std::string Verificacao::Caixa(const std::string& nome) const {
  auto it = carga_.caixas.find(nome);
  return it == carga_.caixas.end() ? std::string() : it->second;
}

// Only "1" to "5" mark a phase; anything else is ignored. The digit itself is the index, so "3"
// sets erro_[3] and turns Gauge3 and Edit3 red, and slot 0 is never set.
void Verificacao::Seta_Erro(const std::string& fase) {
  if (fase.size() != 1 || fase[0] < '1' || fase[0] > '5') return;
  erro_[static_cast<std::size_t>(fase[0] - '0')] = true;
  painel_.Cor("Gauge" + fase, Carga_DBF_JUV::kVermelho);
  painel_.Cor("Edit" + fase, Carga_DBF_JUV::kVermelho);
  painel_.Processa_Mensagens();
}

// Each call counts as one record read, which is how RODA_TALMIR measures records per phase. The
// status is prefix plus pos/max/errors: prefix "PRD ", pos 10, max 200 and errors 2 give "PRD
// 10/200/2". It is kept so the final OK/ERRO mark can be put in front of it.
void Verificacao::Status(int fase, const std::string& prefixo, long long pos, long long max, long long erros) {
  ++lidos_;
  const std::string n = std::to_string(fase);
  status_[static_cast<std::size_t>(fase)] =
      prefixo + std::to_string(pos) + "/" + std::to_string(max) + "/" + std::to_string(erros);
  painel_.Texto("Edit" + n, status_[static_cast<std::size_t>(fase)]);
  painel_.Progresso("Gauge" + n, pos, max);
  painel_.Processa_Mensagens();
}

// Writes to r_, the report file RODA_TALMIR sets right after the report's first line.
void Verificacao::Linha(const std::string& texto) { Grava_Relatorio(texto, r_, false); }

namespace {
// Quotes a field only when it holds the separator, a quote or a line break, and doubles inner
// quotes, so a"b becomes "a""b".
std::string Campo_Csv(const std::string& s) {
  if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) o += c == '"' ? std::string("\"\"") : std::string(1, c);
  return o + "\"";
}
}  // namespace

void Verificacao::Csv(int fase, const std::string& tabela, const std::string& registro, const std::string& descricao,
                      const std::string& erro) {
  // When the CSV file did not open, error lines are dropped here while the text report still
  // receives them.
  if (!csv_) return;
  csv_ << fase << ';' << Campo_Csv(tabela) << ';' << Campo_Csv(registro) << ';' << Campo_Csv(descricao) << ';'
       << Campo_Csv(erro) << "\r\n";
}

// The row name is the first eight characters of the deciphered key text; a blank key gives an
// empty name without trying to decipher it.
std::string Verificacao::Registro_Da_Chave(const std::string& check_sum) {
  if (texto::Trim(check_sum).empty()) return "";
  try {
    return Texto_Chave(Decifra_Texto(texto::Trim(check_sum))).substr(0, 8);
  } catch (const std::exception&) {
    // A key that does not decipher names no row; the integrity check reports it.
    return "";
  }
}

// Returns the first column of the first row as an integer, or 0 when the query yields no row; the
// query is closed before returning.
long long Verificacao::Conta(const std::string& sql) {
  auto& q = (*q_)(sql);
  q.Abre();
  long long n = q.Eof() ? 0 : q[0].Inteiro();
  q.Fecha();
  return n;
}

// Uses the count the load recorded for the table when there is one; only a table the load did not
// count is counted in the database.
long long Verificacao::Registros_Lidos(const std::string& tabela) {
  for (const auto& c : carga_.contagens)
    if (c.tabela == tabela) return c.lidos;
  return Conta("select count(*) from " + tabela);
}

// ------------------------------------------------------------ record writer

void Registro_Erro::Abre_Bloco(const std::string& descricao_propria) {
  // The header lines are written once per record, so several errors of one record share a single
  // block.
  if (com_erro_) return;
  com_erro_ = true;
  // Deciphered only for a record with an error: a clean record costs no key.
  if (!pronto_) registro_ = v_.Registro_Da_Chave(check_sum_);
  // A description given with the first error replaces the default one; descriptions given with
  // later errors are not used.
  descricao_escrita_ = descricao_propria.empty() ? descricao_ : descricao_propria;
  v_.Linha("Tabela: " + tabela_ + " - Registro: " + registro_);
  v_.Linha(descricao_escrita_);
}

// Flags the phase on every call, but adds a CSV line only when this call opened the block, with
// the record's own description as the error text.
void Registro_Erro::Bloco(const std::string& descricao_propria) {
  const bool primeiro = !com_erro_;
  Abre_Bloco(descricao_propria);
  v_.Seta_Erro(std::to_string(fase_));
  if (primeiro) v_.Csv(fase_, tabela_, registro_, descricao_escrita_, descricao_propria);
}

// Adds one CSV line per error, each carrying the description chosen when the block opened.
void Registro_Erro::Erro(const std::string& texto, const std::string& descricao_propria) {
  Abre_Bloco(descricao_propria);
  v_.Linha(texto);
  v_.Seta_Erro(std::to_string(fase_));
  v_.Csv(fase_, tabela_, registro_, descricao_escrita_, texto);
}

// The blank line closes the block; the answer tells the caller whether the record had any error,
// so it can count faulty records.
bool Registro_Erro::Fecha() {
  if (com_erro_) v_.Linha("  ");
  return com_erro_;
}

// ------------------------------------------------------------ the run

void Verificacao::Grava_Resumo(const Resultado_Verificacao& res) {
  const std::string r = "RESUMO.TXT";
  Grava_Relatorio("TALMIR FINALIZADO COM SUCESSO", r, true);
  Grava_Relatorio("Competencia: " + Caixa("LE_CMP"), r, false);
  Grava_Relatorio("Gestor     : " + Caixa("LE_EM") + " " + Caixa("LE_GESTAO") + " (" + Caixa("LE_HA") + ") - " +
                      Caixa("LE_SS"),
                  r, false);
  Grava_Relatorio("Sigla      : " + Caixa("LE_SIGLA"), r, false);
  Grava_Relatorio("UF         : " + Caixa("LE_UF") + " - " + Caixa("LE_NOMEUF"), r, false);
  for (int i = 0; i < 3; ++i) Grava_Relatorio(" ", r, false);
  // A clean result lists all five phases as without errors and adds the VEPE failure reason when
  // the statement could not be written.
  if (res.Sem_Erros()) {
    for (const char* l : {"FASE 1: Cadastro (UPS/MNT/SRV/EMU/FORNEC/UPSHA): SEM ERROS",
                          "FASE 2: Programação (IPU)                      : SEM ERROS",
                          "FASE 3: Produção (PRD/DPG)                     : SEM ERROS",
                          "FASE 4: Produção (BPA-I/APAC)                  : SEM ERROS",
                          "FASE 5: Credito (CRD)                          : SEM ERROS"}) {
      Grava_Relatorio(l, r, false);
      Grava_Relatorio(" ", r, false);
    }
    if (!res.erro_vepe.empty()) {
      Grava_Relatorio("RELATORIO VEPE NÃO GERADO: " + res.erro_vepe, r, false);
      Grava_Relatorio(" ", r, false);
      Grava_Relatorio("A base não está pronta para Consolidação.", r, false);
      Grava_Relatorio(" ", r, false);
    }
    return;
  }
  static const char* const kFases[] = {"FASE 1: Cadastro (UPS/MNT/SRV/EMU/FORNEC/UPSHA): ",
                                       "FASE 2: Programação (IPU)                      : ",
                                       "FASE 3: Produção (PRD/DPG)                     : ",
                                       "FASE 4: Produção (BPA-I/APAC)                  : ",
                                       "FASE 5: Credito (CRD/VPA)                      : "};
  for (std::size_t i = 0; i < 5; ++i) {
    // A phase that never ran (Nao_Disponivel) is printed as COM ERROS.
    const char* estado = res.fases[i] == Resultado_Fase::Sem_Erros ? "SEM ERROS" : "COM ERROS";
    Grava_Relatorio(std::string(kFases[i]) + estado, r, false);
    Grava_Relatorio(" ", r, false);
  }
  Grava_Relatorio("As informações ambulatoriais verificadas deste Gestor não estão aptas para serem transmitidas ao "
                  "Korvane/RJ ",
                  r, false);
  Grava_Relatorio(" ", r, false);
  Grava_Relatorio("Favor consultar o relatorio que detalha os erros identificados em cada fase ", r, false);
  Grava_Relatorio(" ", r, false);
  Grava_Relatorio(" ", r, false);
}

Resultado_Verificacao Verificacao::RODA_TALMIR() {
  // Error flags and status texts are cleared so a second run on the same object starts fresh;
  // lidos_ is not reset, because only differences from lidos0 are used.
  erro_ = {};
  status_ = {};
  cmp_ = Estado().cmp;
  fb::Transacao& tr = dm_.JUV_IBTransaction;
  // Every write of the run, up to the control row, goes into this one transaction.
  tr.Inicia_Se_Inativa();

  const std::string gestao = Caixa("LE_GESTAO");
  const std::string r = "TLM_" + gestao + ".TXT";
  csv_caminho_ = Estado().pasta + "TLM_" + gestao + ".CSV";
  // Truncating empties the previous run's list, and the header row is written at once.
  csv_.open(csv_caminho_, std::ios::binary | std::ios::trunc);
  csv_ << "FASE;TABELA;REGISTRO;DESCRICAO;ERRO\r\n";

  Grava_Relatorio("Verificando Competencia: " + Caixa("LE_CMP"), r, true);
  // Set after the report's first line, so Linha appends the remaining header lines and the phases'
  // output to the same file.
  r_ = r;
  Linha("            Gestor     : " + Caixa("LE_EM") + " " + gestao + " (" + Caixa("LE_HA") + ") - " + Caixa("LE_SS"));
  Linha("            Sigla      : " + Caixa("LE_SIGLA"));
  Linha("            UF         : " + Caixa("LE_UF") + " - " + Caixa("LE_NOMEUF"));
  Linha(" ");
  Linha("Pasta indicada do JUV  : " + carga_.pasta);
  Linha("Pasta do TALMIR        : " + Estado().pasta);
  Linha(" ");
  Linha("Versões utilizadas no processamento do JUV");
  Linha("            DePara     : " + texto::Trim(Caixa("LE_DePara")));
  Linha("            JUV        : " + texto::Trim(Caixa("LE_JUV")));
  Linha("            BDJUV      : " + texto::Trim(Caixa("LE_BDJUV")));
  Linha(" ");

  Resultado_Verificacao res;
  for (int n = 1; n <= 5; ++n) {
    Libera_Memoria();
    const auto t0 = std::chrono::steady_clock::now();
    const long long lidos0 = lidos_;
    bool ok = false;
    switch (n) {
      case 1: ok = Critica_Fase_01(r); break;
      case 2: ok = Critica_Fase_02(r); break;
      case 3: ok = Critica_Fase_03(r); break;
      case 4: ok = Critica_Fase_04(r); break;
      default: ok = Critica_Fase_05(r); break;
    }
    res.segundos[static_cast<std::size_t>(n - 1)] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Records per phase are the status updates made during it; for example, lidos_ going from 120
    // to 470 gives 350.
    res.registros[static_cast<std::size_t>(n - 1)] = lidos_ - lidos0;
    res.fases[static_cast<std::size_t>(n - 1)] = ok ? Resultado_Fase::Sem_Erros : Resultado_Fase::Com_Erros;
    const std::string marca = ok ? "OK " : n == 5 ? "ERRO" : "ERRO ";
    // The mark goes in front of the saved status text of that phase, e.g. "OK PRD 10/200/2".
    painel_.Texto("Edit" + std::to_string(n), marca + status_[static_cast<std::size_t>(n)]);
  }
  csv_.close();

  const bool limpo = res.Sem_Erros();
  bool pronta = false;
  // The name is computed before the branch so that both branches can remove the file.
  const std::string vepe = Arquivo_VEPE(gestao, Caixa("LE_CMP"));
  // With an error_code, remove reports failures instead of throwing, and a missing file is not
  // treated as a failure.
  std::error_code ec;
  if (limpo) {
    // The base is verified only together with its VEPE statement: a report
    // or a row that could not be written leaves neither behind.
    const auto t0 = std::chrono::steady_clock::now();
    pronta = Gera_VEPE();
    res.segundos_vepe = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (pronta) {
      res.vepe = Estado().pasta + vepe;
      res.atestado = atestado_;
    } else {
      res.erro_vepe = falha_vepe_;
      std::filesystem::remove(Estado().pasta + vepe, ec);
    }
  } else {
    // An old statement must not outlive the verification that now fails.
    std::filesystem::remove(Estado().pasta + vepe, ec);
  }
  pa_.clear();  // the run's caches end with it

  // No statement rows stay behind for a base that is not verified: the rows
  // a failed statement inserted go in the same commit as the "9".
  if (!pronta) dm_.Juv_Local_IBDatabase.Executa("delete from S_VEPE", tr);
  // The summary is written after the S_VEPE rows are deleted but before the commit.
  Grava_Resumo(res);
  painel_.Habilita("SB_REMESSA", true);
  // Remessa is always enabled; Consolida is enabled only when the statement was written.
  painel_.Habilita("SB_CONSOLIDA", pronta);
  auto& u = (*q_)("Update s_ctr set ctr_result=:wResult");
  // "0" only when the statement was written, so a clean run whose VEPE failed still leaves "9".
  u.Param("wResult", pronta ? "0" : "9");
  u.Executa();
  // Committed here: left open, a later rollback (a failed import) would
  // silently discard the verification's result.
  tr.Commit();
  painel_.Texto("MaskEdit2", Momento_Caixa());
  // Three outcomes: verified with a statement, clean but without a statement, or phases with
  // errors.
  if (pronta) {
    Mensagem("Verificação Concluida sem erros.\r\rRELATORIO VEPE_" + gestao + "_" + Caixa("LE_CMP") + ".TXT" + "\r" +
             "GERADO na pasta " + Estado().pasta + "\r" + "\r" + "Base pronta para Consolidação.");
  } else if (limpo) {
    Mensagem("Verificação Concluida sem erros, mas o RELATORIO " + vepe + " não foi gerado.\r" + falha_vepe_ +
             "\r\rA base não está pronta para Consolidação: corrija a causa e verifique a base novamente.");
  } else {
    Mensagem("Verificação Concluida com erros. Verifique os relatórios REL_TALMIR e RESUMO.");
  }
  return res;
}

std::shared_ptr<Resultado_Verificacao> Registra_Verificacao(Carga_DBF_JUV& carga, TTALMIR_Data_Module& dm,
                                                            ui::Painel& painel) {
  // The hook captures this shared result and the caller reads each run's outcome through it.
  auto resultado = std::make_shared<Resultado_Verificacao>();
  carga.verificacao = [resultado, &dm, &painel](Carga_DBF_JUV& c) {
    *resultado = Resultado_Verificacao{};
    try {
      Verificacao v(dm, painel, c);
      *resultado = v.RODA_TALMIR();
    } catch (const ui::Fim_Programa&) {
      // Program termination passes through untouched instead of being reported as a verification
      // error.
      throw;
    } catch (const std::exception& e) {
      // A database error stops the run: nothing of it is kept, and the
      // control row keeps the "not verified" the load left.
      dm.JUV_IBTransaction.Desfaz();
      resultado->erro = e.what();
      Mensagem("Erro na verificação da base; a base não foi verificada.\r" + resultado->erro);
    }
  };
  return resultado;
}

}  // namespace talmir
