/*
 * Backs the remittance tool windows. It reads the consolidated managers from the local database
 * and removes the marked ones, lists and matches container files, opens one container for the
 * viewer, and unpacks or key-checks a batch of containers. Each batch routine calls Abre_Remessa
 * once per line, and the viewer and the validation then read the extracted database through the
 * data module's remittance connection. Removal runs its deletions uncommitted on the local
 * transaction and leaves the commit to the single re-keying pass that follows. List lines start
 * with the 21-character file name, and Parte cuts from it the pieces each routine needs.
 */
#include "ferramentas.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "container.h"
#include "data_module.h"
#include "estado.h"
#include "exclusao.h"
#include "firebird.h"
#include "integridade.h"
#include "recalculo.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace talmir {
namespace {

// A start past the end gives an empty string instead of throwing out_of_range, and a short tail is
// cut as substr cuts it: Parte("AB", 5, 6) gives "", and Parte("(01) 12", 5, 6) gives "12".
std::string Parte(const std::string& s, std::size_t inicio, std::size_t n) {
  return inicio < s.size() ? s.substr(inicio, n) : std::string();
}

// File names are the system's bytes; reports and messages are Windows-1252.
std::string Texto_Caminho(const std::string& caminho) { return texto::Utf8_Para_Cp1252(caminho); }

// The path join adds a separator only when the folder lacks one, so "dir" and "dir/" both lead to
// the same file.
std::string Junta(const std::string& pasta, const std::string& nome) {
  return (std::filesystem::path(pasta) / nome).string();
}

// The folder as the remittance connection joins it with the file name.
std::string Pasta_Com_Barra(const std::string& pasta) {
  // "dir" becomes "dir/", "dir/" is returned as it is, and an empty folder becomes "/".
  return !pasta.empty() && pasta.back() == '/' ? pasta : pasta + "/";
}

// The count runs on the local transaction, which is the same one the removals used, so rows
// deleted but not yet committed already count as gone.
bool Gestor_Presente(TTALMIR_Data_Module& dm, const std::string& g) {
  fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction,
                 "Select count(*)\nFrom   TB_CNS\nWhere  CNS_GESTOR=:parametro0");
  q.Param("parametro0", g);
  q.Abre();
  bool presente = !q.Eof() && q[0].Inteiro() > 0;
  q.Fecha();
  return presente;
}

// Older remittances lack the version columns of their control table.
bool Tem_Colunas_Versao(fb::Conexao& conexao, fb::Transacao& transacao) {
  // The version columns count as present only when all five are found; a table with four of them
  // counts as old. The catalog is read through the connection passed in, which is the
  // remittance's.
  fb::Consulta q(conexao, transacao,
                 "Select count(*)\nFrom   rdb$Relation_Fields\n"
                 "Where  RDB$Relation_Name = 'TB_CNS'\n"
                 "and    RDB$Field_Name in ('CNS_DEPARA','CNS_BDJUV','CNS_JUV','CNS_BDTALMIR','CNS_TALMIR')");
  q.Abre();
  bool tem = !q.Eof() && q[0].Inteiro() == 5;
  q.Fecha();
  return tem;
}

// Every report line after the title goes through here with false as its last argument; only the
// title line at the start of Valida_Remessas passes true.
void Linha_Validacao(const std::string& linha) { Grava_Relatorio(linha, kRelatorio_Validacao, false); }

}  // namespace

// ------------------------------------------------------------ consolidated managers

std::vector<std::string> Itens_Gestores_Consolidados() {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  std::vector<std::string> itens;
  const bool existem = Existem_Gestores_Consolidados();
  // The query is closed on both paths, after the check above has run. When the check finds no
  // manager, CNS_SS is never read and the list comes back empty.
  dm.JUV_IBQuery2.Fecha();
  if (!existem) return itens;
  fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction,
                 "Select SS_GESTAO,SS_CONDIC,SS_NM,SS_UFNOME,SS_UFSIGL,SS_SIGL\n"
                 "From   CNS_SS\n"
                 "order  by SS_GESTAO");
  // Code and condition are fixed-width columns: the item keeps their
  // positions, which the removal reads back.
  for (q.Abre(); !q.Eof(); q.Proximo())
    itens.push_back("(" + q["SS_CONDIC"].Texto() + ") " + q["SS_GESTAO"].Texto() + " - " +
                    texto::Trim_Direita(q["SS_NM"].Texto()));
  q.Fecha();
  return itens;
}

// The offsets follow the item layout: in "(01) 123456 - X", index 1-2 holds the condition "01" and
// index 5-10 holds the code "123456".
std::string Gestor_Do_Item(const std::string& item) { return Parte(item, 5, 6); }
std::string Condicao_Do_Item(const std::string& item) { return Parte(item, 1, 2); }

Resultado_Exclusao_Gestores Exclui_Gestores_Consolidados(const std::vector<std::string>& itens, ui::Painel& painel,
                                                         const std::string& chave) {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  Resultado_Exclusao_Gestores r;
  if (itens.empty()) return r;
  // Duplicates are collapsed by code. Two items of the same manager with different conditions give
  // one removal, and the status text uses the condition of the first of them.
  std::vector<std::pair<std::string, std::string>> marcados;  // code, condition; each manager once
  for (const auto& item : itens) {
    std::string g = Gestor_Do_Item(item);
    if (std::none_of(marcados.begin(), marcados.end(), [&](const auto& m) { return m.first == g; }))
      marcados.emplace_back(g, Condicao_Do_Item(item));
  }

  // Removals stay uncommitted until the re-keying commits them with the new
  // keys. A removal that fails rolls the whole transaction back, the earlier
  // removals with it: those are done again, without the one that failed.
  std::vector<std::string> falhas;
  // The pass is repeated until one finishes without a rollback. Take marked A, B and C, where B
  // fails: pass one removes A, then B fails and the pass restarts, since A was undone. Pass two
  // removes A again, skips B and removes C. A failure with no earlier success undoes nothing, so
  // the pass just goes on.
  for (bool refaz = true; refaz;) {
    refaz = false;
    r.excluidos.clear();
    for (const auto& [g, c] : marcados) {
      if (std::find(falhas.begin(), falhas.end(), g) != falhas.end()) continue;
      painel.Texto("Panel1", "Aguarde, excluindo gestor (" + c + ")" + g + " da base de dados...");
      painel.Processa_Mensagens();
      if (Exclui_Gestor_Consolidado(g, false)) {
        r.excluidos.push_back(g);
      } else {
        falhas.push_back(g);
        refaz = !r.excluidos.empty();
        if (refaz) break;
      }
    }
  }
  // A control row that could not be deleted (its own message was shown)
  // leaves the manager consolidated.
  try {
    // A code counted as removed but still present in TB_CNS moves to the failures. An engine error
    // during this check leaves both lists as they stood at that point.
    for (auto it = r.excluidos.begin(); it != r.excluidos.end();) {
      if (Gestor_Presente(dm, *it)) {
        falhas.push_back(*it);
        it = r.excluidos.erase(it);
      } else {
        ++it;
      }
    }
  } catch (const std::exception&) {
  }

  painel.Texto("Panel1", "Gerando chave de segurança");
  Esmaece_Janela(chave, 100);
  // This is the single re-keying pass. Per Resultado_Exclusao_Gestores, a true result means it ran
  // and committed, and only that makes the removals above permanent.
  r.chaves = Calcula_Chaves(1);
  Revela_Janela(chave, 100);
  painel.Texto("Panel1", "");
  if (!r.chaves) {
    // The re-keying rolled the removals back with its own work.
    r.excluidos.clear();
    falhas.clear();
    for (const auto& m : marcados) falhas.push_back(m.first);
  }
  // Reported in the list's order.
  for (const auto& m : marcados)
    if (std::find(falhas.begin(), falhas.end(), m.first) != falhas.end()) r.falhas.push_back(m.first);

  // Ok needs no failure and a successful re-keying. After a failed re-keying every marked code is
  // in falhas, so the message names all of them, e.g. "A, B".
  if (r.Ok()) {
    Mensagem("Exclusão concluida com sucesso");
  } else {
    std::string lista;
    for (const auto& g : r.falhas) lista += (lista.empty() ? "" : ", ") + g;
    Mensagem("Erro:2082 - Exclusão não concluida. Gestores não excluidos da base de dados: " + lista);
  }
  return r;
}

// ------------------------------------------------------------ container lists

bool Confere_Mascara(const std::string& nome, const std::string& mascara) {
  // A greedy wildcard match with one backtrack point: estrela holds the last '*' and volta the
  // name position it was tried at. On a mismatch, the star takes one more character and matching
  // resumes after it. Tracing "A1.QXV" against "A*.QXV": 'A' matches and '*' is recorded; '.'
  // fails against '1', so the star takes '1'; then ".QXV" matches to the end.
  std::size_t n = 0, m = 0, estrela = std::string::npos, volta = 0;
  auto igual = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  while (n < nome.size()) {
    if (m < mascara.size() && (mascara[m] == '?' || (mascara[m] != '*' && igual(mascara[m], nome[n])))) {
      ++n;
      ++m;
    } else if (m < mascara.size() && mascara[m] == '*') {
      estrela = m++;
      volta = n;
    } else if (estrela != std::string::npos) {
      m = estrela + 1;
      n = ++volta;
    } else {
      return false;
    }
  }
  while (m < mascara.size() && mascara[m] == '*') ++m;
  return m == mascara.size();
}

// Errors end the listing quietly: an unreadable folder gives an empty list, and an entry whose
// type cannot be read is skipped.
std::vector<std::string> Linhas_Remessas(const std::string& pasta) {
  std::vector<std::string> linhas;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    std::error_code ec2;
    if (!it->is_regular_file(ec2)) continue;
    std::string nome = it->path().filename().string();
    if (Confere_Mascara(nome, "A*.QXV")) linhas.push_back(Descricao_Remessa(nome));
  }
  // The sort is on the whole line, which begins with the file name that the callers cut back out,
  // so the order follows the names.
  std::sort(linhas.begin(), linhas.end());
  return linhas;
}

// ------------------------------------------------------------ container viewer

std::string Mascara_Visualizador() { return "A??????????" + Estado().cmp + ".QXV"; }

std::vector<std::string> Linhas_Dica_Visualizador() {
  return {"AS VERSÕES MINIMAS DE CADA SISTEMA SERÃO EXIBIDAS APENAS PARA",
          "AS REMESSAS DA MESMA COMPETENCIA DO BANCO DE DADOS (" + Estado().cmp + ")"};
}

// Six single-space lines come before the waiting text, seven lines in all.
std::vector<std::string> Linhas_Aguarde() {
  std::vector<std::string> l(6, " ");
  l.push_back("               A G U A R D E .  .  .  .  .  .");
  return l;
}

// This needs the version columns. On an older remittance the select throws to the caller, which is
// why Valida_Remessas checks Tem_Colunas_Versao first and Le_Conteudo_Remessa catches the error.
std::vector<std::string> Linhas_Versoes_Remessa(fb::Conexao& conexao, fb::Transacao& transacao) {
  const Estado_Programa& e = Estado();
  std::vector<std::string> l;
  fb::Consulta q(conexao, transacao,
                 "Select CNS_CMP,CNS_GESTOR,CNS_CONDIC,CNS_DEPARA,CNS_BDJUV,CNS_JUV,CNS_BDTALMIR,CNS_TALMIR\n"
                 "From TB_CNS\n"
                 "Order by cns_cmp,cns_gestor");
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    auto v = [&](const char* coluna) { return texto::Trim(q[coluna].Texto()); };
    l.push_back("Gestor: " + v("CNS_GESTOR") + " - " + v("CNS_CONDIC"));
    l.push_back("        Competencia: " + v("CNS_CMP"));
    // The minimums come from the program state, not from the remittance, so each line sets the
    // received version beside the one required.
    l.push_back("        De Para    : " + v("CNS_DEPARA") + "   (Minima: " + e.min_depara + ")");
    l.push_back("        BDJUV      : " + v("CNS_BDJUV") + " (Minima: " + e.min_bdjuv + ")");
    l.push_back("        JUV        : " + v("CNS_JUV") + "   (Minima: " + e.min_juv + ")");
    l.push_back("        BDTALMIR   : " + v("CNS_BDTALMIR"));
    l.push_back("        TALMIR     : " + v("CNS_TALMIR"));
    l.push_back(" ");
  }
  q.Fecha();
  return l;
}

Conteudo_Remessa Le_Conteudo_Remessa(const std::string& pasta, const std::string& arquivo) {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  Conteudo_Remessa r;
  const std::string caminho = Junta(pasta, arquivo);
  std::error_code ec;
  if (!std::filesystem::exists(caminho, ec)) {
    Mensagem("Erro:2045 - Arquivo " + Texto_Caminho(caminho) + " não encontrado");
    return r;
  }
  // The base is the first 17 characters of the file name. Abre_Remessa takes it as it is, and the
  // extracted database is base + ".GDB".
  const std::string base = Parte(arquivo, 0, 17);
  try {
    // The previous container's database is let go before any file is replaced.
    if (dm.EXP_IBDatabase.Conectado()) {
      dm.EXP_IBTransaction.Desfaz();
      dm.Fecha_Banco_Remessa();
    }
    // A false result (Abre_Remessa shows its own message) returns with lido false and no line; an
    // exception instead gives the single error line.
    if (!Abre_Remessa(pasta, base, Leitor_Remessa::Visualizador)) return r;
  } catch (const std::exception&) {
    r.linhas = {"Erro na abertura/leitura do QXV"};
    return r;
  }
  // From here on the container counts as read, even if its version table cannot be shown.
  r.lido = true;
  try {
    dm.Abre_Banco_Remessa(Pasta_Com_Barra(pasta), base + ".GDB");
    // Abre_Banco_Remessa reports failure through the connection state and Erro_Conexao; throwing
    // here sends that case to the fallback line below.
    if (!dm.EXP_IBDatabase.Conectado()) throw std::runtime_error(dm.Erro_Conexao);
    r.linhas = Linhas_Versoes_Remessa(dm.EXP_IBDatabase, dm.EXP_IBTransaction);
    // Only the full version lines replace the memo. The fallback line below leaves substitui
    // false, so it is appended.
    r.substitui = true;
  } catch (const std::exception&) {
    dm.EXP_IBTransaction.Desfaz();
    r.linhas = {"Informação sobre versões não disponível neste QXV"};
  }
  return r;
}

// ------------------------------------------------------------ unpacking

Resultado_Lote Descompacta_Remessas(const std::string& pasta, const std::vector<std::string>& linhas,
                                    ui::Painel& painel) {
  Resultado_Lote r;
  // Gauge7 is reset to 0 of the line count before the empty check, so an empty batch still clears
  // the gauge.
  const long long maximo = static_cast<long long>(linhas.size());
  painel.Progresso("Gauge7", 0, maximo);
  if (linhas.empty()) return r;
  Grava_Relatorio("DESCOMPACTAÇÃO DE BASES MUNICIPAIS", kRelatorio_Descompactacao, true);
  Grava_Relatorio(" ", kRelatorio_Descompactacao, false);
  long long posicao = 0;
  for (const auto& linha : linhas) {
    // nome, the 21-character file name, is what the failure list records; base, its first 17
    // characters, names the container to open.
    const std::string nome = Parte(linha, 0, 21), base = Parte(linha, 0, 17);
    painel.Texto("Label13", "Aguarde, descompactando remessa: " + base + ".QXV");
    // The gauge advances before the container is read, so it shows the container in progress: 1 of
    // 3 during the first.
    painel.Progresso("Gauge7", ++posicao, maximo);
    painel.Processa_Mensagens();
    bool ok = false;
    try {
      ok = Abre_Remessa(pasta, base, Leitor_Remessa::Descompactacao);
    } catch (const Erro_Nome_Remessa& e) {
      // A name outside the pattern fails that container only.
      Mensagem(e.what());
      ++r.processadas;
      r.falhas.push_back(nome);
      continue;
    } catch (const std::exception& e) {
      // A file that is no container at all ends the run.
      Mensagem(e.what());
      // The container that stops the run is listed as failed but is not counted in processadas.
      r.falhas.push_back(nome);
      r.interrompido = true;
      return r;
    }
    ++r.processadas;
    // A false result from Abre_Remessa counts the container as processed and failed, and the run
    // goes on.
    if (!ok) r.falhas.push_back(nome);
  }
  // Any failed container makes the run a failure, not only the last one.
  if (r.falhas.empty())
    Mensagem("Remessas Descompactadas com Sucesso");
  else
    Mensagem("Problemas para descompactar algumas Remessas. Verifique LOG (arquivo REL_TALMIR_UNZIP.TXT)");
  return r;
}

// ------------------------------------------------------------ key validation

Resultado_Lote Valida_Remessas(const std::string& pasta, const std::vector<std::string>& linhas, ui::Painel& painel) {
  TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
  Resultado_Lote r;
  if (linhas.empty()) return r;
  Grava_Relatorio("VERIFICACAO DE REMESSAS", kRelatorio_Validacao, true);
  Linha_Validacao("Pasta  : " + Texto_Caminho(pasta));
  Linha_Validacao("Versões: TALMIR  : " + Estado().versao);
  Linha_Validacao("         BDTALMIR: " + Estado().versao_banco);
  Linha_Validacao(" ");
  Linha_Validacao("As remessas são verificadas apenas com relação à chave de segurança.");
  Linha_Validacao(" ");
  for (const auto& linha : linhas) {
    // Offsets into the file name: index 2-7 is the manager and 11-16 the competence.
    const std::string nome = Parte(linha, 0, 21), base = Parte(linha, 0, 17), gestor = Parte(linha, 2, 6),
                      cmp = Parte(linha, 11, 6);
    bool aberta = false;
    try {
      aberta = Abre_Remessa(pasta, base, Leitor_Remessa::Validacao);
    } catch (const Erro_Nome_Remessa& e) {
      // A name outside the pattern fails that container only.
      Mensagem(e.what());
      ++r.processadas;
      r.falhas.push_back(nome);
      continue;
    } catch (const std::exception& e) {
      Mensagem(e.what());
      r.falhas.push_back(nome);
      r.interrompido = true;
      return r;
    }
    ++r.processadas;
    if (!aberta) {
      r.falhas.push_back(nome);
      continue;
    }
    painel.Texto("Panel1", "Verificando Arquivo: " + nome + " - gestor " + gestor);
    painel.Processa_Mensagens();
    Linha_Validacao("Verificando Remessa: " + nome);
    // The open sits outside the try. Its failure shows up only through the Conectado check below,
    // which throws into the catch.
    dm.Abre_Banco_Remessa(Pasta_Com_Barra(pasta), base + ".GDB");
    bool intacta = false;
    try {
      if (!dm.EXP_IBDatabase.Conectado()) throw std::runtime_error(dm.Erro_Conexao);
      {
        // The report mode is held only while Verifica_Chaves(4) runs; its scope closes before the
        // version lines are written.
        Modo_Relatorio_Escopo relatorio;
        Verifica_Chaves(4);
      }
      // This is a plain string comparison of six-digit competences: "200804" passes, while
      // "200803" and earlier ones skip the version section.
      if (cmp > "200803") {
        if (Tem_Colunas_Versao(dm.EXP_IBDatabase, dm.EXP_IBTransaction)) {
          for (const auto& l : Linhas_Versoes_Remessa(dm.EXP_IBDatabase, dm.EXP_IBTransaction)) Linha_Validacao(l);
        } else {
          Linha_Validacao("Erro:2015 - Informação sobre versões não disponível neste QXV");
        }
      }
      // The verdict comes from the integrity flag that Verifica_Chaves leaves, not from the
      // version section, whose absence is only reported.
      intacta = !Falha_Integridade();
      Linha_Validacao(intacta ? "Resultado: OK (Remessa verificada quanto à INTEGRIDADE do banco de dados)"
                              : "Erro:2016 - ERRO (Remessa Verificada quanto à INTEGRIDADE do banco de dados)");
      Linha_Validacao(" ");
    } catch (const std::exception&) {
      intacta = false;
      Linha_Validacao("Erro:2017 - Problemas para Verificar Banco de Dados " + nome);
    }
    // Only read: nothing of the received database is kept or committed.
    dm.EXP_IBTransaction.Desfaz();
    dm.Fecha_Banco_Remessa();
    if (!intacta) r.falhas.push_back(nome);
  }
  // The same closing message ends every validation run; the returned falhas and interrompido say
  // which containers failed.
  Mensagem("Verificação concluida. Veja Arquivo REL_TALMIR_VRFREM.TXT");
  return r;
}

}  // namespace talmir
