#include "recalculo.h"

#include <algorithm>
#include <map>

#include "chaves.h"
#include "cifra.h"
#include "data_module.h"
#include "firebird.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace talmir {

std::vector<std::string> Tabelas_Usuario(fb::Conexao& conexao, fb::Transacao& transacao) {
  transacao.Inicia_Se_Inativa();
  fb::Consulta q(conexao, transacao,
                 "select RDB$RELATION_NAME as NOME\n"
                 "from   RDB$RELATIONS\n"
                 "where  coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null\n"
                 "order  by RDB$RELATION_NAME");
  std::vector<std::string> nomes;
  for (q.Abre(); !q.Eof(); q.Proximo()) nomes.push_back(texto::Trim(q["NOME"].Texto()));
  q.Fecha();
  return nomes;
}

namespace {
std::function<bool(int)>& Janela_Calculo() {
  static std::function<bool(int)> janela;
  return janela;
}
}  // namespace

void Define_Janela_Calculo(std::function<bool(int tag)> janela) { Janela_Calculo() = std::move(janela); }

bool Calcula_Chaves(int tag) {
  if (Janela_Calculo()) return Janela_Calculo()(tag);
  ui::Painel_Memoria painel;
  Calculo_Chaves c(painel);
  c.Tag = tag;
  return c.Executa();
}

bool Existe_Gestor_350000() {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  if (!dm.Existe_Tabela("TB_CNS")) return false;
  dm.JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction,
                 "Select CNS_GESTOR\nFrom   TB_CNS\norder  by CNS_GESTOR");
  bool achou = false;
  for (q.Abre(); !q.Eof() && !achou; q.Proximo()) achou = texto::Trim(q["CNS_GESTOR"].Texto()) == "350000";
  q.Fecha();
  return achou;
}

namespace {
// Keys rewritten per batch. Each new key lands at a random place of the
// check_sum index; a batch written in the order of its new keys sweeps the
// index once, so each index page is dirtied by many rows and written to disk
// once per batch (forced writes) instead of about once per row, while the
// batch's own data pages still fit the page cache: about fifteen rows per
// cache page, never fewer than kLote.
constexpr std::size_t kLote = 40000;

std::size_t Tamanho_Lote(const fb::Conexao& conexao) {
  const std::size_t pelo_cache = static_cast<std::size_t>(std::max(0, conexao.parametros.paginas_cache)) * 15;
  return std::max(kLote, pelo_cache);
}

void Grava_Lote(fb::Conexao& conexao, fb::Transacao& transacao, const std::string& tabela,
                std::vector<std::pair<std::string, std::string>>& novas) {
  std::sort(novas.begin(), novas.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  Grava_Chaves(conexao, transacao, tabela, novas);
}
}  // namespace

void Grava_Chaves(fb::Conexao& conexao, fb::Transacao& transacao, const std::string& tabela,
                  const std::vector<std::pair<std::string, std::string>>& novas) {
  if (novas.empty()) return;
  fb::Consulta u(conexao, transacao,
                 "Update " + tabela + "\nSet    check_sum = :new_check_sum\nWhere  RDB$DB_KEY = :linha");
  for (const auto& [linha, chave] : novas) {
    u.Param("new_check_sum", chave);
    u.Param("linha", linha);
    u.Executa();
  }
}

bool Parece_Chave(const std::string& decifrada) {
  if (decifrada.size() < 8) return false;
  for (int i = 0; i < 8; ++i)
    if (decifrada[i] < '0' || decifrada[i] > '9') return false;
  return true;
}

Resultado_Recalculo Recalcula_Tabela(fb::Conexao& conexao, fb::Transacao& transacao, const std::string& tabela,
                                     const std::vector<std::string>& colunas,
                                     const std::function<void(long long)>& por_linha) {
  Resultado_Recalculo r;
  transacao.Inicia_Se_Inativa();
  Formas_Colunas formas(conexao, transacao, tabela);
  std::string sql = "Select ";
  for (const auto& c : colunas) sql += c + ",\n       ";
  sql += "check_sum,\n       RDB$DB_KEY\nFrom   " + tabela;
  const bool aceita_vazia = Aceita_Sem_Chave(tabela);
  std::vector<std::pair<std::string, std::string>> novas;
  const std::size_t lote = Tamanho_Lote(conexao);
  std::string primeiro_erro;
  long long com_chave = 0, legiveis = 0;
  bool conferido = false;
  // Nothing is written until the first batch shows that the stored keys can
  // be read at all: a mistyped passphrase must not re-sign every row.
  auto confere = [&] {
    conferido = true;
    // (A table of one or two rows says too little to blame the passphrase.)
    if (com_chave >= 3 && legiveis * 10 < com_chave)
      throw Erro_Frase_Chave("Erro:2102 - Nenhuma chave de segurança da tabela " + tabela +
                             " pôde ser decifrada (" + std::to_string(com_chave - legiveis) + " de " +
                             std::to_string(com_chave) +
                             " registros): a configuração frase_chave provavelmente não é a desta base. "
                             "Nenhuma chave foi alterada");
  };
  {
    fb::Consulta q(conexao, transacao, sql);
    const std::size_t n = colunas.size();
    std::vector<std::string> textos(n);
    std::vector<Formas_Colunas::Forma> forma;
    for (const auto& c : colunas) forma.push_back(formas.Forma_De(c));
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      ++r.linhas;
      if (por_linha) por_linha(r.linhas);
      for (std::size_t i = 0; i < n; ++i) textos[i] = Formas_Colunas::Texto(forma[i], q[i]);
      std::string composta = Compoe_Chave(r.linhas, textos);
      std::string armazenada = q[n].Texto();
      const bool vazia = texto::Trim(armazenada).empty();
      if (aceita_vazia && vazia) continue;
      bool difere;
      if (!vazia) ++com_chave;
      try {
        std::string decifrada = Decifra_Texto(armazenada);
        if (Parece_Chave(decifrada)) ++legiveis;
        difere = decifrada != composta;
      } catch (const Erro_Cifra& e) {
        if (r.ilegiveis.empty()) primeiro_erro = e.what();
        r.ilegiveis.push_back(r.linhas);
        difere = true;
      }
      if (difere) novas.emplace_back(q[n + 1].Texto(), Cifra_Texto(composta));
      // Rows already walked may be written while the walk goes on; writing in
      // batches keeps memory flat when a whole large table changes.
      if (novas.size() >= lote) {
        if (!conferido) confere();
        Grava_Lote(conexao, transacao, tabela, novas);
        r.reescritas += static_cast<long long>(novas.size());
        novas.clear();
      }
    }
    q.Fecha();
  }
  if (!conferido) confere();
  Grava_Lote(conexao, transacao, tabela, novas);
  r.reescritas += static_cast<long long>(novas.size());
  if (!r.ilegiveis.empty()) {
    std::string m = "Erro:2102 - Chave de segurança ilegível na tabela " + tabela +
                    " (registro: " + std::to_string(r.ilegiveis.front()) + "): " + primeiro_erro;
    if (r.ilegiveis.size() > 1) m += " (mais " + std::to_string(r.ilegiveis.size() - 1) + " registros)";
    Mensagem(m + ". A chave foi gerada novamente");
  }
  return r;
}

std::string Titulo_Recalculo(const std::string& tabela, int tag) {
  static const std::map<std::string, std::string> titulos = {
      {"CNS", "Tabela de Gestores (Consolidada)"},
      {"SS", "Tabela de Gestores (Consolidada)"},
      {"APA", "Tabela de APAC (Consolidada)"},
      {"BPI", "Tabela de Produção Individualizada (Consolidada)"},
      {"CFA", "Tabela de Faixas de APAC (Consolidada)"},
      {"CRD", "Tabela de Crédito por Estabelecimento (Consolidada)"},
      {"DPG", "Tabela de Diferença de Pagamento (Consolidada)"},
      {"EMU", "Tabela de CBO por Estabelecimento (Consolidada)"},
      {"CBO", "Tabela de CBO por Estabelecimento (Consolidada)"},
      {"FORNEC", "Tabela de Fornecedores (Consolidada)"},
      {"IPU", "Tabela de Programação (Consolidada)"},
      {"MNT", "Tabela de Mantenedoras (Consolidada)"},
      {"PRD", "Tabela de Produção Ambulatorial (Consolidada)"},
      {"SRV", "Tabela de Serviços por Estabelecimento (Consolidada)"},
      {"UPS", "Tabela de Estabelecimentos (Consolidada)"},
      {"UPSHA", "Tabela de Habilitação por Estabelecimentos (Consolidada)"},
      {"VPA", "Tabela de Valores Locais (Consolidada)"},
      {"VEPE", "Tabela do VEPE (Consolidada)"},
  };
  if (tabela == "TB_VEPE" && tag == 2) return "Tabela do VEPE  (Consolidada)";
  auto sufixo = tabela.substr(tabela.find('_') + 1);
  auto it = titulos.find(sufixo);
  return it == titulos.end() ? tabela : it->second;
}

bool Calculo_Chaves::Executa() {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  const int tag = Tag;
  Tabelas_Tratadas.clear();
  fb::Conexao& conexao = tag == 2 ? dm.EXP_IBDatabase : dm.Juv_Local_IBDatabase;
  fb::Transacao& transacao = tag == 2 ? dm.EXP_IBTransaction : dm.JUV_IBTransaction;
  const std::string classe = tag == 2 ? "EXP" : "CNS";
  bool ok = true;
  std::string atual;
  try {
    const bool so_gestores = Existe_Gestor_350000();
    std::vector<std::string> tabelas;
    for (const auto& t : Tabelas_Usuario(conexao, transacao)) {
      if (t == "TB_CNS" || (!so_gestores && Tipo_Tabela(t) == classe && Colunas_Chave(t))) tabelas.push_back(t);
    }
    const long long maximo = static_cast<long long>(tabelas.size());
    long long posicao = 0;
    painel_.Progresso("Gauge1", 0, maximo);
    for (const auto& t : tabelas) {
      atual = t;
      Libera_Memoria();
      transacao.Inicia_Se_Inativa();
      painel_.Texto("Panel2", Titulo_Recalculo(t, tag));
      ++posicao;
      painel_.Progresso("Gauge1", posicao, maximo);
      const std::string prefixo = std::to_string(posicao) + "/" + std::to_string(maximo) + " (";
      painel_.Texto("Edit1", prefixo + "0)");
      painel_.Processa_Mensagens();
      Recalcula_Tabela(conexao, transacao, t, *Colunas_Chave(t), [&](long long linha) {
        painel_.Texto("Edit1", prefixo + std::to_string(linha) + ")");
        painel_.Processa_Mensagens();
      });
      Tabelas_Tratadas.push_back(t);
      ui::Ponto_De_Morte("recalculo_tabela");
    }
    // The local database keeps the new keys of every table in one commit,
    // together with whatever the caller changed before in that transaction
    // (a deletion that shifted the ordinals): a kill leaves either the old
    // rows with their old keys or the new rows with new keys. The export
    // database is committed by the export itself.
    if (tag != 2) {
      ui::Ponto_De_Morte("recalculo_commit");
      transacao.Inicia_Se_Inativa();
      transacao.Commit();
    }
  } catch (const std::exception& e) {
    ok = false;
    if (tag != 2) transacao.Desfaz();
    if (dynamic_cast<const Erro_Frase_Chave*>(&e))
      Mensagem(e.what());
    else
      Mensagem("Erro:2103 - Erro ao gerar chave de segurança" + (atual.empty() ? "" : " da tabela " + atual) + ": " +
               e.what());
  }
  Tag = 0;
  return ok;
}

}  // namespace talmir
