/*
 * Checks that the stored key of every row in one class of tables still matches a key rebuilt from
 * the row. Verifica_Integridade picks the database by Tag, lists the user tables, skips those
 * without a title or key columns, and reads each one's key columns and check_sum. Checa_EXP
 * rebuilds each row's key text from its ordinal and column texts and compares it with the
 * deciphered stored key; S_FXAPAC from competence 200904 goes to the range-key check instead. The
 * first corrupt table stops the run and is recorded in Falha_Integridade, Tabela_Corrompida and
 * Registro_Corrompido.
 */
#include "integridade.h"

#include <map>
#include <memory>

#include "chaves.h"
#include "cifra.h"
#include "data_module.h"
#include "estado.h"
#include "firebird.h"
#include "recalculo.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace talmir {

// Process-wide result flag. It is cleared at the start of each Verifica_Integridade and set on the
// first corrupt or unreadable table.
bool& Falha_Integridade() {
  static bool falha = false;
  return falha;
}

// When set, Checa_EXP writes corruption to the validation report instead of calling Mensagem; the
// range-key check does not consult it.
bool& Modo_Relatorio() {
  static bool relatorio = false;
  return relatorio;
}

namespace {
std::function<bool(int)>& Janela_Verificacao() {
  static std::function<bool(int)> janela;
  return janela;
}
}  // namespace

void Define_Janela_Verificacao(std::function<bool(int tag)> janela) { Janela_Verificacao() = std::move(janela); }

// A registered window, when set, runs the check itself and its answer is returned. Otherwise the
// check runs on a Painel_Memoria.
bool Verifica_Chaves(int tag) {
  if (Janela_Verificacao()) return Janela_Verificacao()(tag);
  ui::Painel_Memoria painel;
  Verificacao_Integridade v(painel);
  v.Tag = tag;
  return v.Verifica_Integridade();
}

// A non-empty title marks a table to check for the tag. Tag 2 covers the listed movement tables,
// tag 3 the CNS class plus TB_CNS, and tag 4 the EXP class plus TB_CNS. Any other tag checks
// nothing.
std::string Titulo_Verificacao(const std::string& tabela, int tag) {
  static const std::map<std::string, std::string> movimento = {
      {"S_FXAPAC", "Tabela de NUMERAÇÃO JA UTILIZADA DE APAC"},
      {"S_APA", "Tabela de APAC"},
      {"S_BPI", "Tabela de Produção Individualizada"},
      {"S_CFA", "Tabela de Faixas de APAC"},
      {"S_CRD", "Tabela de Credito por Estabelecimento"},
      {"S_DPG", "Tabela de Diferença de Pagamento"},
      {"S_EMU", "Tabela de CBO por Estabelecimento"},
      {"S_FORNEC", "Tabela de Fornecedores"},
      {"S_IPU", "Tabela de Programação Físico/Orçamentária"},
      {"S_MNT", "Tabela de Mantenedoras"},
      {"S_PRD", "Tabela de Produção Ambulatorial"},
      {"S_SRV", "Tabela de Serviços por Estabelecimento"},
      {"S_SS", "Tabela de Cadastro do Gestor"},
      {"S_UPS", "Tabela de Estabelecimento"},
      {"S_VPA", "Tabela Local de Valor de Procedimento"},
  };
  if (tag == 2) {
    auto it = movimento.find(tabela);
    return it == movimento.end() ? "" : it->second;
  }
  if (tabela == "TB_CNS" && (tag == 3 || tag == 4)) return "Tabela de Gestores Consolidados";
  if (tag == 3) {
    if (Tipo_Tabela(tabela) != "CNS" || tabela == "CNS_UPSHA" || tabela == "CNS_VEPE") return "";
    return Titulo_Recalculo(tabela, 1);
  }
  if (tag == 4) {
    if (Tipo_Tabela(tabela) != "EXP" || tabela == "TB_UPSHA") return "";
    if (tabela == "TB_VEPE") return "Tabela do VEPE";
    return Titulo_Recalculo(tabela, 1);
  }
  return "";
}

namespace {

// Looks at up to a hundred further stored keys for one that deciphers.
bool Alguma_Chave_Legivel(fb::Consulta& q, std::size_t indice_chave) {
  // Without a check_sum column there is nothing to read.
  if (indice_chave >= q.Quantos_Campos()) return false;
  int vistas = 0;
  // Starts at the row after the current one and consumes the query, so callers must not read it
  // afterwards. Blank keys are skipped and do not count toward the hundred.
  for (q.Proximo(); !q.Eof() && vistas < 100; q.Proximo()) {
    std::string armazenada = q[indice_chave].Texto();
    if (texto::Trim(armazenada).empty()) continue;
    ++vistas;
    try {
      if (Parece_Chave(Decifra_Texto(armazenada))) return true;
    } catch (const Erro_Cifra&) {
    }
  }
  return false;
}

}  // namespace

void Verificacao_Integridade::Contador(long long linha) {
  // Shows position, table count and row number; for example, "3/12(250)" is row 250 of the third
  // table. Processing messages keeps the window responsive during long tables.
  painel_.Texto("Edit1", std::to_string(posicao_) + "/" + std::to_string(maximo_) + "(" + std::to_string(linha) + ")");
  painel_.Processa_Mensagens();
}

bool Verificacao_Integridade::Verifica_Integridade() {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  const int tag = Tag;
  painel_.Texto("Panel2", "Aguarde, preparando a base...");
  Falha_Integridade() = false;
  Tabela_Corrompida.clear();
  Registro_Corrompido = 0;
  // Tag 4 reads the export database; every other tag reads the local one.
  fb::Conexao& conexao = tag == 4 ? dm.EXP_IBDatabase : dm.Juv_Local_IBDatabase;
  fb::Transacao& transacao = tag == 4 ? dm.EXP_IBTransaction : dm.JUV_IBTransaction;
  const std::string classe = tag == 2 ? "MOV" : tag == 3 ? "CNS" : tag == 4 ? "EXP" : "";
  std::string atual;
  try {
    std::vector<std::string> tabelas = Tabelas_Usuario(conexao, transacao);
    maximo_ = 0;
    posicao_ = 0;
    // The gauge maximum counts class tables, plus TB_CNS for tag 3, before titles and key columns
    // are checked.
    for (const auto& t : tabelas)
      if (Tipo_Tabela(t) == classe || (tag == 3 && t == "TB_CNS")) ++maximo_;
    painel_.Progresso("Gauge1", 0, maximo_);
    for (const auto& t : tabelas) {
      Libera_Memoria();
      painel_.Processa_Mensagens();
      std::string titulo = Titulo_Verificacao(t, tag);
      const std::vector<std::string>* colunas = Colunas_Chave(t);
      if (titulo.empty() || !colunas) continue;
      atual = t;
      painel_.Texto("Panel2", titulo);
      transacao.Inicia_Se_Inativa();
      // Built once per table on the same connection and handed to Checa_EXP through formas_.
      // formas_ is cleared before this object leaves scope.
      Formas_Colunas formas(conexao, transacao, t);
      formas_ = &formas;
      // Selects the key columns in Colunas_Chave order, followed by check_sum.
      std::string sql = "Select ";
      for (const auto& c : *colunas) sql += c + ",\n       ";
      sql += "check_sum\nFrom   " + t;
      fb::Consulta q(conexao, transacao, sql);
      q.Abre();
      bool corrompida = Checa_EXP(t, q);
      q.Fecha();
      formas_ = nullptr;
      if (corrompida) {
        Falha_Integridade() = true;
        Tabela_Corrompida = t;
        // The first corrupt table ends the run; later tables are not checked.
        break;
      }
    }
  } catch (const std::exception& e) {
    // A table that cannot be read cannot be trusted either.
    formas_ = nullptr;
    Falha_Integridade() = true;
    Tabela_Corrompida = atual;
    Mensagem("Erro:2104 - Erro ao verificar a integridade" + (atual.empty() ? "" : " da tabela " + atual) + ": " +
             e.what());
  }
  // Tag goes back to 0, so each run needs it set again. With tag 0 no table has a title, and the
  // check passes.
  Tag = 0;
  return !Falha_Integridade();
}

bool Verificacao_Integridade::Checa_EXP(const std::string& tabela, fb::Consulta& q) {
  ++posicao_;
  painel_.Progresso("Gauge1", posicao_, maximo_);
  // cmp is compared as text, so the range-key check applies from 200904 on only when competences
  // are six-digit texts.
  if (tabela == "S_FXAPAC" && Estado().cmp >= "200904") return VerificarCheckSumAPAC(q);

  std::unique_ptr<Formas_Colunas> proprias;
  // When called without formas_ set, builds its own column forms from the local database and
  // clears formas_ before each return.
  if (!formas_) {
    proprias = std::make_unique<Formas_Colunas>(TALMIR_Data_Module->Juv_Local_IBDatabase,
                                                TALMIR_Data_Module->JUV_IBTransaction, tabela);
    formas_ = proprias.get();
  }
  // The column list is the query's own field list, without the key column.
  std::vector<std::size_t> indices;
  std::vector<Formas_Colunas::Forma> forma;
  // Defaults to past the last field, meaning there is no stored key column; the stored key then
  // reads as empty.
  std::size_t indice_chave = q.Quantos_Campos();
  for (std::size_t i = 0; i < q.Quantos_Campos(); ++i) {
    std::string nome = texto::Maiusculas_Ascii(texto::Trim(q[i].Nome()));
    if (nome == "CHECK_SUM") {
      indice_chave = i;
      continue;
    }
    indices.push_back(i);
    forma.push_back(formas_->Forma_De(nome));
  }
  const bool aceita_vazia = Aceita_Sem_Chave(tabela);
  std::vector<std::string> textos(indices.size());
  long long n = 0, legiveis = 0;
  for (; !q.Eof(); q.Proximo()) {
    // The ordinal is the row's position in the query result, counted from 1, so a row's key
    // depends on the order in which the query returns rows.
    ++n;
    Contador(n);
    for (std::size_t i = 0; i < indices.size(); ++i) textos[i] = Formas_Colunas::Texto(forma[i], q[indices[i]]);
    std::string composta = Compoe_Chave(n, textos);
    std::string armazenada = indice_chave < q.Quantos_Campos() ? q[indice_chave].Texto() : std::string();
    std::string decifrada;
    bool legivel = true;
    // A blank stored key is accepted only for tables that allow rows without one. The composed
    // text is emptied, so both compared texts are empty.
    if (aceita_vazia && texto::Trim(armazenada).empty()) {
      composta.clear();
    } else {
      try {
        std::string bruta = Decifra_Texto(armazenada);
        legivel = Parece_Chave(bruta);
        decifrada = Texto_Chave(bruta);
      } catch (const Erro_Cifra&) {
        legivel = false;
        decifrada = "\x01";  // cannot match any key text: the row is corrupt
      }
    }
    if (Chaves_Conferem(tabela, composta, decifrada)) {
      // Only matched rows with a readable, non-empty key count toward legiveis.
      if (legivel && !composta.empty()) ++legiveis;
      continue;
    }
    Registro_Corrompido = n;
    if (!Modo_Relatorio())
      Mensagem("Erro:2097 - Tabela (" + composta + ")" + tabela + " (registro: " + std::to_string(n) +
               ") corrompida. O TALMIR será finalizado");
    else
      Grava_Relatorio("Erro:2013 - Tabela (" + composta + ")" + tabela + " (registro: " + std::to_string(n) +
                          ") corrompida",
                      kRelatorio_Validacao, false);
    // When this key and the next ones cannot even be read, the likely cause
    // is the passphrase setting rather than the rows.
    // (An empty key is a row written without one, not a key read wrongly.)
    if (!legivel && legiveis == 0 && !texto::Trim(armazenada).empty() && !Alguma_Chave_Legivel(q, indice_chave)) {
      const std::string aviso = "Nenhuma chave de segurança da tabela " + tabela +
                                " pôde ser decifrada: a configuração frase_chave provavelmente não é a desta base";
      if (!Modo_Relatorio()) Mensagem(aviso);
      else Grava_Relatorio(aviso, kRelatorio_Validacao, false);
    }
    // Clears formas_ only when it points at proprias, which is destroyed on return.
    if (proprias) formas_ = nullptr;
    return true;
  }
  if (proprias) formas_ = nullptr;
  return false;
}

bool Verificacao_Integridade::VerificarCheckSumAPAC(fb::Consulta& q) {
  // Can throw for bad settings. The exception reaches Verifica_Integridade, which reports error
  // 2104 for this table.
  Regra_Faixa regra = Regra_Faixa::Da_Configuracao();
  const std::string versao = Estado().min_bdjuv, cmp = Estado().cmp;
  // The salt is read once per run; a missing or non-numeric salt fails every row alike.
  std::string sal = Descricao_CDN("57", "FXAPAC");
  bool falhou_calculo = false;
  long long n = 0;
  for (; !q.Eof(); q.Proximo()) {
    ++n;
    Contador(n);
    std::string codigo;
    if (!falhou_calculo) {
      try {
        // Each row's range key uses its ordinal n. After a failure codigo stays empty, so that row
        // is reported as corrupt right after message 2029.
        codigo = Calcula_Faixa(q["FX_INI"].Texto(), q["FX_FIM"].Texto(), n, versao, cmp, sal, regra);
      } catch (const std::exception& e) {
        falhou_calculo = true;
        Mensagem(std::string("Erro:2029 - Erro ao calcular check_sum da faixa de APAC ") + e.what());
      }
    }
    std::string armazenada = q["check_sum"].Texto();
    // The stored value is decoded back to the 15-digit key and compared as a whole.
    if (!codigo.empty() && Faixa_Decodificada(armazenada) == codigo) continue;
    Registro_Corrompido = n;
    // Always reported through Mensagem, whatever Modo_Relatorio holds.
    Mensagem("Erro:2098 - Tabela S_FXAPAC (registro: " + std::to_string(n) + ") corrompida. O TALMIR será finalizado");
    return true;
  }
  return false;
}

}  // namespace talmir
