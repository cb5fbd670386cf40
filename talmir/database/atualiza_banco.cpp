#include "atualiza_banco.h"

#include <vector>

#include "catalogo.h"
#include "data_module.h"
#include "exclusao.h"
#include "recalculo.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace talmir {
namespace {

TTALMIR_Data_Module& DM() { return *TALMIR_Data_Module; }

bool Existe_Coluna(const std::string& tabela, const std::string& coluna) {
  fb::Consulta& q = DM().JUV_IBQuery;
  q.Fecha();
  q.SQL("select RDB$FIELD_Name\n"
        "from   rdb$Relation_Fields\n"
        "Where  RDB$Relation_Name = :tabela\n"
        "AND    RDB$FIELD_Name    = :coluna");
  q.Param("tabela", tabela);
  q.Param("coluna", coluna);
  q.Abre();
  bool existe = !q.Eof();
  q.Fecha();
  return existe;
}

bool Coluna_Not_Null(const std::string& tabela, const std::string& coluna) {
  fb::Consulta& q = DM().JUV_IBQuery;
  q.Fecha();
  q.SQL("select RDB$NULL_FLAG as nulo\n"
        "from   RDB$RELATION_FIELDS\n"
        "Where  RDB$RELATION_NAME  =:param0\n"
        "And    RDB$FIELD_NAME=:param1");
  q.Param("param0", tabela);
  q.Param("param1", coluna);
  q.Abre();
  bool nn = !q.Eof() && !q["nulo"].Nulo() && q["nulo"].Inteiro() == 1;
  q.Fecha();
  return nn;
}

// Declared length of a text column (characters); 0 when there is no such column.
long long Largura_Coluna(const std::string& tabela, const std::string& coluna) {
  fb::Consulta& q = DM().JUV_IBQuery;
  q.Fecha();
  q.SQL("select f.RDB$CHARACTER_LENGTH as largura\n"
        "from   RDB$RELATION_FIELDS r join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE\n"
        "Where  r.RDB$RELATION_NAME = :tabela\n"
        "And    upper(r.RDB$FIELD_NAME) = :coluna");
  q.Param("tabela", tabela);
  q.Param("coluna", coluna);
  q.Abre();
  long long n = q.Eof() || q["largura"].Nulo() ? 0 : q["largura"].Inteiro();
  q.Fecha();
  return n;
}

bool Existe_Restricao(const std::string& tabela, const std::string& nome) {
  fb::Consulta& q = DM().JUV_IBQuery;
  q.Fecha();
  q.SQL("select RDB$CONSTRAINT_NAME\n"
        "from   RDB$RELATION_CONSTRAINTS\n"
        "Where  RDB$RELATION_NAME  =:param0\n"
        "And    RDB$CONSTRAINT_NAME=:param1");
  q.Param("param0", tabela);
  q.Param("param1", nome);
  q.Abre();
  bool existe = !q.Eof();
  q.Fecha();
  return existe;
}

// The table that owns an index of that name, or "" when there is none.
std::string Dono_Indice(const std::string& indice) {
  fb::Consulta& q = DM().JUV_IBQuery;
  q.Fecha();
  q.SQL("select RDB$RELATION_NAME from RDB$INDICES where RDB$INDEX_NAME = :indice");
  q.Param("indice", indice);
  q.Abre();
  std::string dono = q.Eof() ? "" : texto::Trim(q[0].Texto());
  q.Fecha();
  return dono;
}

void Executa(const std::string& sql) { DM().Juv_Local_IBDatabase.Executa(sql); }

void Commit_E_Continua() {
  DM().JUV_IBTransaction.Commit();
  DM().JUV_IBTransaction.Inicia();
}

// Firebird refuses updates of its system tables; its own statement makes the
// columns not null, leaving the same catalogue.
void Torna_Not_Null(const std::string& tabela, const std::vector<std::string>& colunas) {
  for (const auto& c : colunas)
    if (!Coluna_Not_Null(tabela, c)) Executa("ALTER TABLE " + tabela + " ALTER COLUMN " + c + " SET NOT NULL");
}

// Older databases may hold APA003 or SRV003 on the consolidated table, which
// makes the movement tables' APA003 and SRV003 impossible: move those to names
// of their own.
void Separa_Indices_Consolidados() {
  static const struct {
    const char* tabela;
    const char* antigo;
    const char* novo;
    const char* coluna;
  } casos[] = {{"CNS_APA", "APA003", "CNS_APA003", "APA_GESTOR"}, {"CNS_SRV", "SRV003", "CNS_SRV003", "SRV_GESTOR"}};
  bool mudou = false;
  for (const auto& c : casos) {
    if (!DM().Existe_Tabela(c.tabela)) continue;
    if (Dono_Indice(c.antigo) == c.tabela) {
      Executa(std::string("DROP INDEX ") + c.antigo);
      mudou = true;
    }
    if (Dono_Indice(c.novo).empty() && Existe_Coluna(c.tabela, c.coluna)) {
      Executa(std::string("CREATE INDEX ") + c.novo + " ON " + c.tabela + " (" + c.coluna + ")");
      mudou = true;
    }
  }
  if (mudou) Commit_E_Continua();
}

// A file cut short (a copy that stopped midway, a full disk) still opens and
// answers about its first pages; the pages the engine lists for its tables
// must all lie inside the file, or the update would report success on a base
// that fails at the first read of a lost page.
void Confere_Tamanho_Arquivo() {
  fb::Consulta& q = DM().JUV_IBQuery;
  q.Fecha();
  q.SQL("select max(p.RDB$PAGE_NUMBER) as ULTIMA, (select MON$PAGES from MON$DATABASE) as PAGINAS\n"
        "from   RDB$PAGES p");
  q.Abre();
  long long ultima = q.Eof() || q["ULTIMA"].Nulo() ? 0 : q["ULTIMA"].Inteiro();
  long long paginas = q.Eof() || q["PAGINAS"].Nulo() ? 0 : q["PAGINAS"].Inteiro();
  q.Fecha();
  if (paginas > 0 && ultima >= paginas)
    throw fb::Erro_Banco("File size is less than expected: o arquivo do banco tem " + std::to_string(paginas) +
                         " páginas e a página " + std::to_string(ultima) +
                         " está em uso (arquivo truncado ou danificado)");
}

void Verifica_Gestores_Corrompidos() {
  TTALMIR_Data_Module& dm = DM();
  if (!(dm.Existe_Tabela("TB_CNS") && dm.Existe_Tabela("CNS_PRD"))) return;
  std::vector<std::pair<std::string, std::string>> pares;
  fb::Consulta& q = dm.JUV_IBQuery;
  q.Fecha();
  q.SQL("Select distinct IPU_GESTOR,IPU_CONDIC from CNS_IPU\n"
        "Where  IPU_GESTOR not in\n"
        "(Select CNS_GESTOR from TB_CNS)");
  for (q.Abre(); !q.Eof(); q.Proximo()) pares.emplace_back(q["IPU_GESTOR"].Texto(), q["IPU_CONDIC"].Texto());
  q.Fecha();
  if (pares.empty()) return;
  std::size_t n = pares.size();
  Mensagem("Erro:2034 - Foram encontrados " + std::to_string(n) + " gestores corrompidos na sua base\r" +
           "Esses gestores serão excluidos");
  // Deleting rows shifts the ordinals of the rows after them: the deletions
  // and the new keys are committed together by the re-keying, so a kill at
  // any point leaves either the old state (found again at the next start) or
  // the finished one.
  bool ok = true;
  for (std::size_t i = 0; i < n && ok; ++i) {
    Mensagem("Excluir gestor " + pares[i].first + " (" + pares[i].second + ") " + std::to_string(n - i));
    ok = Exclui_Gestor_Consolidado(pares[i].first, false);
  }
  ui::Ponto_De_Morte("exclusao_gestores");
  if (ok) ok = Calcula_Chaves(1);
  else dm.JUV_IBTransaction.Desfaz();
  Mensagem("O TALMIR será encerrado");
  throw ui::Fim_Programa(1, ok ? "gestores corrompidos excluídos" : "exclusão de gestores corrompidos desfeita");
}

}  // namespace

bool Atualiza_Banco() {
  TTALMIR_Data_Module& dm = DM();
  bool ok = true;
  try {
    dm.JUV_IBTransaction.Inicia_Se_Inativa();
    Confere_Tamanho_Arquivo();
    Separa_Indices_Consolidados();

    if (dm.Existe_Tabela("S_SRV")) {
      Torna_Not_Null("S_SRV", {"SRV_CMP", "SRV_UID", "SRV_SR", "SRV_CSF"});
      if (!Existe_Restricao("S_SRV", "SRV003")) {
        Executa("alter table s_srv ADD CONSTRAINT SRV003 PRIMARY KEY(SRV_CMP,SRV_UID,SRV_SR,SRV_CSF)");
        Commit_E_Continua();
      }
    }
    if (dm.Existe_Tabela("S_EMU")) {
      Torna_Not_Null("S_EMU", {"EMU_CMP", "EMU_UID", "EMU_EMA"});
      if (!Existe_Restricao("S_EMU", "EMU001")) {
        Executa("alter table s_emu ADD CONSTRAINT EMU001 PRIMARY KEY(EMU_CMP,EMU_UID,EMU_EMA)");
        Commit_E_Continua();
      }
    }
    if (dm.Existe_Tabela("TB_CNS") && !Existe_Coluna("TB_CNS", "CNS_CHAVE"))
      Executa("alter table TB_CNS ADD CNS_CHAVE    VARCHAR(10)");
    if (dm.Existe_Tabela("TB_VEPE") && !Existe_Coluna("TB_VEPE", "GRUPO")) {
      Executa("alter table TB_VEPE ADD GRUPO    VARCHAR(2)");
      Executa("alter table TB_VEPE ADD ITEM    VARCHAR(6)");
    }
    if (dm.Existe_Tabela("CNS_VEPE") && !Existe_Coluna("CNS_VEPE", "GRUPO")) {
      Executa("alter table CNS_VEPE ADD GRUPO    VARCHAR(2)");
      Executa("alter table CNS_VEPE ADD ITEM    VARCHAR(6)");
    }
    if (dm.Existe_Tabela("S_VEPE") && !Existe_Coluna("S_VEPE", "GRUPO")) {
      Executa("alter table S_VEPE ADD GRUPO VARCHAR(2)");
      Executa("alter table S_VEPE ADD ITEM  VARCHAR(6)");
    }
    if (dm.Existe_Tabela("S_DPG") && !Existe_Coluna("S_DPG", "DPG_RC")) {
      Executa("alter table S_DPG ADD DPG_RC VARCHAR(4)");
      // The engine writes rows in the new format only once the column is committed.
      Commit_E_Continua();
      fb::Consulta& q = dm.JUV_IBQuery;
      q.Fecha();
      q.SQL("Update S_DPG\nSet   DPG_RC = :DPG_RC");
      q.Param("DPG_RC", "0000");
      q.Executa();
    }
    if (!dm.Existe_Tabela("ADESAO")) Executa(catalogo::Sql_Cria_Tabela(catalogo::Local("ADESAO")));
    if (dm.Existe_Tabela("S_FXAPAC")) Torna_Not_Null("S_FXAPAC", {"FX_INI", "FX_FIM"});
    else Executa(catalogo::Sql_Cria_Tabela(catalogo::Local("S_FXAPAC")));
    if (!Existe_Restricao("S_FXAPAC", "S_FXAPAC01")) {
      Executa("alter table s_fxapac ADD CONSTRAINT S_FXAPAC01 PRIMARY KEY(FX_INI,FX_FIM)");
      Commit_E_Continua();
    }
    // A 15-character key column cannot hold the ordinary key that re-keying
    // writes under the early competences' rule.
    for (const char* t : {"S_FXAPAC", "S_FXRAAS"}) {
      if (dm.Existe_Tabela(t) && Largura_Coluna(t, "CHECK_SUM") < 200) {
        Executa(std::string("alter table ") + t + " alter column check_sum type VARCHAR(200)");
        Commit_E_Continua();
      }
    }
    if (dm.Existe_Tabela("TB_CNS") && !Existe_Coluna("TB_CNS", "CNS_DEPARA")) {
      Executa("alter table TB_CNS ADD CNS_DEPARA    VARCHAR(10)");
      Executa("alter table TB_CNS ADD CNS_BDJUV     VARCHAR(10)");
      Executa("alter table TB_CNS ADD CNS_JUV       VARCHAR(10)");
      Executa("alter table TB_CNS ADD CNS_BDTALMIR  VARCHAR(10)");
      Executa("alter table TB_CNS ADD CNS_MINTALMIR VARCHAR(10)");
      Executa("alter table TB_CNS ADD CNS_TALMIR    VARCHAR(10)");
    }
    dm.JUV_IBTransaction.Commit();
  } catch (const std::exception& e) {
    dm.JUV_IBQuery.Fecha();
    dm.JUV_IBTransaction.Desfaz();
    // The engine's reason tells a damaged file from a locked or read-only one.
    Mensagem(std::string("Erro:2033 - Problemas para atualizar Banco de Dados\rMotivo: ") + e.what());
    ok = false;
  }
  if (!ok) return false;
  Verifica_Gestores_Corrompidos();
  return ok;
}

bool Cria_Indices_Nacionais() {
  static const struct {
    const char* tabela;
    const char* indice;
    const char* colunas;
  } indices[] = {
      {"S_PACID", "PACID001", "PACID_CMP,PACID_PA,PACID_CID,PACID_PRIN"},
      {"S_FXAPAC", "FX001", "check_sum"},
      {"S_FXAPAC", "FX002", "fx_ini,fx_fim"},
      {"S_CDN", "CDN001", "CDN_TB,CDN_IT"},
      {"S_CID", "CID001", "CD_COD"},
      {"S_CIDM", "CIDM001", "CDN_COD"},
      {"S_RUB", "RUB001", "RUB_ID"},
      {"S_PACBO", "PACBO001", "PACBO_CMP,PACBO_PA,PACBO_CBO"},
      {"S_PAHA", "PAHA001", "PAHA_CMP,PAHA_PA,PAHA_GRP,PAHA_HA"},
      {"S_PAIN", "PAIN001", "PAIN_CMP,PAIN_PA,PAIN_HA"},
      {"S_PAPA", "PAPA001", "PAPA_CMP,PAPA_TRAT,PAPA_PRINC,PAPA_SECUN"},
      {"S_PAPA", "PAPA002", "PAPA_CMP,PAPA_PRINC,PAPA_SECUN"},
      {"S_PASRV", "PASRV001", "PASRV_CMP,PASRV_PA,PASRV_SRV,PASRV_CSF"},
  };
  TTALMIR_Data_Module& dm = DM();
  bool criou = false;
  for (const auto& i : indices) {
    if (dm.Existe_Indice(i.indice)) continue;
    try {
      dm.JUV_IBQuery.Fecha();
      dm.JUV_IBQuery.SQL(std::string("CREATE INDEX ") + i.indice + " ON " + i.tabela + " (" + i.colunas + ")");
      dm.JUV_IBQuery.Executa();
      criou = true;
    } catch (const std::exception& e) {
      dm.JUV_IBQuery.Fecha();
      Mensagem(std::string("Erro:2032 - Erro ao criar índice na tabela ") + i.tabela + " " + e.what());
      return false;
    }
  }
  dm.JUV_IBQuery.Fecha();
  // Indexes made here are kept at once rather than waiting for some later commit.
  if (criou && dm.JUV_IBTransaction.Ativa()) dm.JUV_IBTransaction.Commit();
  return true;
}

std::string Le_Versoes_Minimas() {
  fb::Consulta& q = DM().JUV_IBQuery;
  q.Fecha();
  q.SQL("Select CTR_DIR_CNS\nFrom  S_CTR");
  q.Abre();
  std::string v = q.Eof() ? "XXX" : q["CTR_DIR_CNS"].Texto();
  q.Fecha();
  return v;
}

}  // namespace talmir
