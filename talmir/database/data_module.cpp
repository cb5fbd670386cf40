/*
 * Holds the program's two connections, the local database and the remittance database, each with
 * the transaction it owns. It also holds general-purpose queries bound to those connections at
 * construction, and bulk insert statements prepared on demand from the catalogue. Define_Banco and
 * Conecta_Banco switch and open the local file, Abre_Banco_Remessa opens the remittance file, and
 * a failure leaves the engine's text in Erro_Conexao. The catalogue probes reuse JUV_IBQuery or
 * EXP_IBQuery and close it first, so anything those queries held open is lost. Cria_tabelas_banco
 * picks a creator by variant; the creators build tables and keys from the catalogue in its
 * creation orders, and most of them also build indexes.
 */
#include "data_module.h"

#include "configuracao.h"
#include "estado.h"
#include "rotinas.h"
#include "senha.h"
#include "texto.h"

namespace talmir {

// Not set here. The destructor resets it only while it still points at the instance being
// destroyed, so an instance that replaced it stays registered.
TTALMIR_Data_Module* TALMIR_Data_Module = nullptr;

namespace {
const char* kSqlUps = "Select * from s_UPS";
const char* kSqlUpsCurta = "select UPS_RZSC, UPS_MN, UPS_ID  from S_UPS";
const char* kSqlTbUps = "Select * from tb_UPS";

// Trims, pads with blanks on the right and cuts to exactly n characters. "02.00" with n = 10 gives
// "02.00" plus five blanks, and a 12-character text keeps only its first 10.
std::string Completa_Direita(const std::string& s, std::size_t n) {
  std::string t = texto::Trim(s);
  if (t.size() < n) t.append(n - t.size(), ' ');
  return t.substr(0, n);
}
}  // namespace

// Both transaction references are taken from the connections while the initializers run, which
// works because the connection members are declared before them. The queries start on s_UPS or
// tb_UPS, and callers replace that SQL through SQL().
TTALMIR_Data_Module::TTALMIR_Data_Module(const std::string& senha_sysdba)
    : JUV_IBTransaction(Juv_Local_IBDatabase.transacao()),
      EXP_IBTransaction(EXP_IBDatabase.transacao()),
      JUV_IBQuery(Juv_Local_IBDatabase, kSqlUps),
      JUV_IBQuery2(Juv_Local_IBDatabase, kSqlUpsCurta),
      JUV_IBQuery3(Juv_Local_IBDatabase, kSqlUpsCurta),
      JUV_IBQuery_Consiste(Juv_Local_IBDatabase, kSqlUpsCurta),
      JUV_IBQuery_Consulta(Juv_Local_IBDatabase, kSqlUpsCurta),
      JUV_IBQuery_Grava_Status(Juv_Local_IBDatabase, kSqlUpsCurta),
      QryAux(Juv_Local_IBDatabase, kSqlUpsCurta),
      IBQuery1(Juv_Local_IBDatabase, kSqlUpsCurta),
      qry_consulta(Juv_Local_IBDatabase, kSqlUps),
      Query(Juv_Local_IBDatabase),
      EXP_IBQuery(EXP_IBDatabase, kSqlTbUps),
      EXP_IBQuery2(EXP_IBDatabase, kSqlTbUps) {
  Juv_Local_IBDatabase.parametros.senha = senha_sysdba;
  // Only the local connection takes its cache size from the settings; the remittance connection
  // gets just the password.
  Juv_Local_IBDatabase.parametros.paginas_cache =
      static_cast<int>(cfg::Atual().Inteiro(cfg::kPaginasCache));
  EXP_IBDatabase.parametros.senha = senha_sysdba;
}

TTALMIR_Data_Module::~TTALMIR_Data_Module() {
  // Drops the prepared insert statements before the connections they were prepared on are torn
  // down.
  insercoes_.clear();
  if (TALMIR_Data_Module == this) TALMIR_Data_Module = nullptr;
}

// Returns the cached statement when there is one. Otherwise it looks up the catalogue entry,
// prepares the statement on the local or the remittance connection according to the entry's base,
// and stores it under the object name. The reference is taken before the pointer moves into the
// map, so it stays valid for as long as the map holds the entry.
fb::Consulta& TTALMIR_Data_Module::Insercao(const std::string& objeto) {
  auto it = insercoes_.find(objeto);
  if (it != insercoes_.end()) return *it->second;
  const catalogo::Insercao& ins = catalogo::Insercao_Por_Nome(objeto);
  fb::Conexao& c = ins.base == catalogo::Base::Local ? Juv_Local_IBDatabase : EXP_IBDatabase;
  auto q = std::make_unique<fb::Consulta>(c, ins.Sql());
  fb::Consulta& r = *q;
  insercoes_[objeto] = std::move(q);
  return r;
}

void TTALMIR_Data_Module::Define_Banco(const std::string& pasta, const std::string& arquivo) {
  // Deactivating the transaction without closing discards its work.
  JUV_IBTransaction.Desfaz();
  Juv_Local_IBDatabase.Fecha_Silencioso();
  // The two parts are joined exactly as given, so the caller must supply the separator; the kit
  // passes "/BDTALMIR.GDB". Nothing is opened here; Conecta_Banco does that.
  Juv_Local_IBDatabase.arquivo = pasta + arquivo;
}

bool TTALMIR_Data_Module::Conecta_Banco() {
  // A connection that reports itself open but fails the test is closed, so the Conecta below
  // starts from a closed link rather than a dead one.
  if (Juv_Local_IBDatabase.Conectado()) {
    try {
      Juv_Local_IBDatabase.Testa();
    } catch (const fb::Erro_Banco&) {
      Juv_Local_IBDatabase.Fecha_Silencioso();
    }
  }
  try {
    Juv_Local_IBDatabase.Conecta();
    // A success clears the text of any earlier failure.
    Erro_Conexao.clear();
    return true;
  } catch (const fb::Erro_Banco& e) {
    Erro_Conexao = e.what();
    return false;
  }
}

bool TTALMIR_Data_Module::Desconecta_Banco() {
  try {
    Juv_Local_IBDatabase.Desconecta();
    return true;
  } catch (const fb::Erro_Banco&) {
    return false;
  }
}

void TTALMIR_Data_Module::Abre_Banco_Remessa(const std::string& pasta, const std::string& arquivo) {
  // Each attempt rolls back and closes whatever was open, then connects with triggers disabled.
  // The path is prefix + folder + file, so "localhost:" turns the same path into a connection
  // through the local server.
  auto tenta = [&](const std::string& prefixo) {
    EXP_IBTransaction.Desfaz();
    EXP_IBDatabase.Fecha_Silencioso();
    EXP_IBDatabase.arquivo = prefixo + pasta + arquivo;
    // A received database must not run code of its own when opened.
    EXP_IBDatabase.parametros.sem_gatilhos = true;
    EXP_IBDatabase.Conecta();
  };
  try {
    tenta("");
    Erro_Conexao.clear();
  } catch (const fb::Erro_Banco& e) {
    // The direct attempt's reason is the one that tells what is wrong with the file.
    Erro_Conexao = e.what();
    // With an empty folder the server retry is skipped and Erro_Conexao keeps the direct failure.
    // Nothing is returned, so callers learn the outcome only from Erro_Conexao.
    if (pasta.empty()) return;
    try {
      tenta("localhost:");
      Erro_Conexao.clear();
    } catch (const fb::Erro_Banco&) {
      // Both attempts failed: the connection is left closed, and Erro_Conexao still holds the
      // direct attempt's reason.
      EXP_IBDatabase.Fecha_Silencioso();
    }
  }
}

bool TTALMIR_Data_Module::Fecha_Banco_Remessa() {
  try {
    EXP_IBDatabase.Desconecta();
    return true;
  } catch (const fb::Erro_Banco&) {
    return false;
  }
}

fb::Servicos TTALMIR_Data_Module::Servicos() const {
  fb::Servicos s;
  // The service handle carries the local connection's parameters, including the password and the
  // cache pages.
  s.parametros = Juv_Local_IBDatabase.parametros;
  return s;
}

// ------------------------------------------------------------ catalogue probes

bool TTALMIR_Data_Module::Existe_Tabela_Em(fb::Consulta& q, const std::string& nome) {
  // A table counts as present when it has at least one column row in rdb$Relation_Fields. The
  // query is closed and its SQL replaced, so any result a caller had open on it is lost. Any error
  // is reported in a message and answers false, exactly like an absent table.
  try {
    q.Fecha();
    q.SQL("select RDB$Relation_Name\n"
          "from   rdb$Relation_Fields\n"
          "Where  RDB$Relation_Name = :nome");
    q.Param("nome", nome);
    q.Abre();
    bool existe = !q.Eof();
    q.Fecha();
    return existe;
  } catch (const std::exception& e) {
    q.Fecha();
    Mensagem("Erro:2030 - Erro ao verificar se a tabela " + nome + " existe " + e.what());
    return false;
  }
}

bool TTALMIR_Data_Module::Existe_Tabela(const std::string& nome) { return Existe_Tabela_Em(JUV_IBQuery, nome); }

bool TTALMIR_Data_Module::Existe_Tabela_Remessa(const std::string& nome) {
  return Existe_Tabela_Em(EXP_IBQuery, nome);
}

bool TTALMIR_Data_Module::Existe_Indice(const std::string& nome) {
  fb::Consulta& q = JUV_IBQuery;
  try {
    q.Fecha();
    q.SQL("SELECT RDB$INDEX_NAME AS INDICE FROM RDB$INDICES WHERE RDB$INDEX_NAME = :nome");
    q.Param("nome", nome);
    q.Abre();
    // Index names come back blank-padded, hence the trim; a row whose name trims to nothing counts
    // as absent.
    bool existe = !q.Eof() && !texto::Trim(q["INDICE"].Texto()).empty();
    q.Fecha();
    return existe;
  } catch (const std::exception& e) {
    q.Fecha();
    Mensagem("Erro:2031 - Erro na verificação do indice " + nome + " " + e.what());
    return false;
  }
}

// ------------------------------------------------------------ table creation

void TTALMIR_Data_Module::Cria_tabelas_banco(const std::string& variante, const std::string& rotulo,
                                             const std::string& min_talmir, const std::string& min_depara,
                                             const std::string& min_bdjuv, const std::string& min_juv) {
  // Variant names are matched exactly and case-sensitively. Any other variant creates nothing and
  // raises nothing.
  if (variante == "MOV") Cria_MOV();
  else if (variante == "CONS") Cria_CONS();
  else if (variante == "KIT") Cria_KIT(rotulo, min_talmir, min_depara, min_bdjuv, min_juv);
  else if (variante == "EXP") Cria_EXP(rotulo);
}

void TTALMIR_Data_Module::Cria_Com_Chave(fb::Conexao& c, const catalogo::Tabela& t) {
  // Creates the table first and then its primary key as a separate statement; indexes are left to
  // the caller.
  c.Executa(catalogo::Sql_Cria_Tabela(t));
  if (t.chave) c.Executa(catalogo::Sql_Chave(t));
}

// Drops and recreates each MOV table in catalogue order, so any existing rows are lost. Each drop
// is committed before the same name is created again, while the creations themselves are left
// uncommitted for the caller.
void TTALMIR_Data_Module::Cria_MOV() {
  fb::Conexao& c = Juv_Local_IBDatabase;
  for (const auto& nome : catalogo::Ordem_MOV()) {
    const catalogo::Tabela& t = catalogo::Local(nome);
    if (Existe_Tabela(t.nome)) {
      c.Executa("DROP TABLE " + t.nome);
      JUV_IBTransaction.Commit();
    }
    Cria_Com_Chave(c, t);
    for (const auto& i : t.indices) c.Executa(catalogo::Sql_Indice(t, i));
  }
}

// An older consolidated table gets the columns it lacks and its text columns
// widened to the current lengths (a narrower PRD_RUB would cut the copied
// values); its rows stay. Nothing is ever narrowed or retyped otherwise.
void TTALMIR_Data_Module::Acrescenta_Colunas_Faltantes(const catalogo::Tabela& t) {
  // Reads the name, type code and length of every column the table has now. COALESCE takes the
  // character length and falls back to the byte length when that is null.
  fb::Consulta& q = JUV_IBQuery;
  q.Fecha();
  q.SQL("select a.RDB$FIELD_NAME as NOME, b.RDB$FIELD_TYPE as TIPO,\n"
        "       coalesce(b.RDB$CHARACTER_LENGTH, b.RDB$FIELD_LENGTH) as TAMANHO\n"
        "from   RDB$RELATION_FIELDS a, RDB$FIELDS b\n"
        "where  a.RDB$FIELD_SOURCE = b.RDB$FIELD_NAME and a.RDB$RELATION_NAME = :tabela");
  q.Param("tabela", t.nome);
  struct Existente {
    std::string nome;
    bool texto;
    long long tamanho;
  };
  std::vector<Existente> existentes;
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    const long long tipo = q["TIPO"].Inteiro();
    // Type codes 14 and 37 are the only ones this code treats as text, and only those columns are
    // ever widened.
    existentes.push_back({texto::Trim(q["NOME"].Texto()), tipo == 14 || tipo == 37, q["TAMANHO"].Inteiro()});
  }
  q.Fecha();
  for (const auto& col : t.colunas) {
    const Existente* achada = nullptr;
    for (const auto& e : existentes)
      if (texto::Iguais_Sem_Caixa(e.nome, col.nome)) achada = &e;
    if (!achada) {
      // A missing column is added with its type alone, without the catalogue's not-null mark.
      Juv_Local_IBDatabase.Executa("ALTER TABLE " + t.nome + " ADD " + col.nome + " " + col.tipo);
      continue;
    }
    // "VARCHAR(6)", "CHAR(1)": the current length of a text column.
    const std::string tipo = texto::Maiusculas_Ascii(col.tipo);
    const bool texto_atual = tipo.rfind("CHAR(", 0) == 0 || tipo.rfind("VARCHAR(", 0) == 0;
    if (!texto_atual || !achada->texto) continue;
    // stoll reads the digits after '(' and stops at ')'. For VARCHAR(6) it gives 6: an existing
    // length of 4 becomes VARCHAR(6), while a length of 10 is left as it is.
    const long long tamanho = std::stoll(tipo.substr(tipo.find('(') + 1));
    if (achada->tamanho < tamanho)
      Juv_Local_IBDatabase.Executa("ALTER TABLE " + t.nome + " ALTER COLUMN " + col.nome + " TYPE " + col.tipo);
  }
}

// Keeps existing rows: only missing tables and indexes are created, and older tables are brought
// up to date column by column. CNS_VEPE and CNS_TRMOTC are committed right after they are created,
// and so is each new CNS_VEPE index. The commit lambda restarts the transaction at once so the
// next statement has one. The closing pair starts a transaction if none is active and commits the
// rest.
void TTALMIR_Data_Module::Cria_CONS() {
  fb::Conexao& c = Juv_Local_IBDatabase;
  auto commit = [&] {
    JUV_IBTransaction.Commit();
    JUV_IBTransaction.Inicia_Se_Inativa();
  };
  for (const auto& nome : catalogo::Ordem_CONS()) {
    const catalogo::Tabela& t = catalogo::Local(nome);
    bool vepe = t.nome == "CNS_VEPE";
    if (!Existe_Tabela(t.nome)) {
      Cria_Com_Chave(c, t);
      if (vepe || t.nome == "CNS_TRMOTC") commit();
    } else {
      Acrescenta_Colunas_Faltantes(t);
    }
    for (const auto& i : t.indices) {
      if (Existe_Indice(i.nome)) continue;
      c.Executa(catalogo::Sql_Indice(t, i));
      if (vepe) commit();
    }
  }
  JUV_IBTransaction.Inicia_Se_Inativa();
  JUV_IBTransaction.Commit();
}

// The KIT tables are created without an existence check, then committed. The code then seeds the
// default account, its full access, the application entry and the control row.
void TTALMIR_Data_Module::Cria_KIT(const std::string& rotulo, const std::string& min_talmir,
                                   const std::string& min_depara, const std::string& min_bdjuv,
                                   const std::string& min_juv) {
  fb::Conexao& c = Juv_Local_IBDatabase;
  for (const auto& nome : catalogo::Ordem_KIT()) Cria_Com_Chave(c, catalogo::Local(nome));
  JUV_IBTransaction.Commit();

  const std::string conta = cfg::Atual().Valor(cfg::kContaPadrao);
  fb::Consulta& q = JUV_IBQuery;
  q.Fecha();
  // This is a positional insert, so SYSUAF must have exactly these two columns in this order. The
  // password is stored as the hash of the configured default, not as plain text.
  q.SQL("INSERT INTO SYSUAF \n            VALUES ( :usuario , :senha )");
  q.Param("usuario", conta);
  q.Param("senha", senha::Gera_Hash(cfg::Atual().Valor(cfg::kSenhaContaPadrao)));
  q.Executa();
  q.SQL("INSERT INTO ACESSO VALUES ( :PARAM1 , :PARAM2 , :PARAM3 , :PARAM4)");
  q.Param("PARAM1", conta);
  q.Param("PARAM2", "TUDO");
  q.Param("PARAM3", " ");
  q.Param("PARAM4", " ");
  q.Executa();
  q.SQL("INSERT INTO Aplicac VALUES ( :PARAM1 , :PARAM2 , :PARAM3 , :PARAM4 )");
  q.Param("PARAM1", "TUDO");
  q.Param("PARAM2", " ");
  q.Param("PARAM3", " ");
  q.Param("PARAM4", "Todas as Opcoes do Sistema");
  q.Executa();
  q.SQL("INSERT INTO S_CTR (CTR_MVM, CTR_TAB, CTR_EXE, CTR_CNS_ONLINE, CTR_RESULT, CTR_DIR_CNS) "
        "VALUES (:PARAM1,:PARAM2,:PARAM3,:Param4,:PARAM5,:Param6)");
  // CTR_MVM takes the first six characters of the label, which are its competence; CTR_TAB takes
  // the whole label.
  q.Param("PARAM1", rotulo.substr(0, 6));
  q.Param("PARAM2", rotulo);
  q.Param("PARAM3", min_talmir);
  q.Param("PARAM4", "N");
  q.Param("PARAM5", "9");
  // Packs three fields of ten characters each. "00.00", "200001A" and "02.00" become "00.00" plus
  // 5 blanks, "200001A" plus 3 blanks and "02.00" plus 5 blanks: 30 characters in all, which
  // Le_Versoes_Minimas returns as they stand.
  q.Param("PARAM6", Completa_Direita(min_depara, 10) + Completa_Direita(min_bdjuv, 10) + Completa_Direita(min_juv, 10));
  q.Executa();
  q.Fecha();
  JUV_IBTransaction.Commit();
  // Makes the label's competence the program's current one and shows it; the kit loaders salt
  // their keys with that competence.
  Aplica_Rotulo(rotulo);
}

// Works on the remittance connection. The four listed tables are dropped when present, then every
// table of the EXP order is created with its key and indexes. Nothing is committed here.
void TTALMIR_Data_Module::Cria_EXP(const std::string& rotulo) {
  fb::Conexao& c = EXP_IBDatabase;
  for (const char* nome : {"TB_TRMOTC", "TB_VEPE", "TB_UPSPRF", "TB_EQUIPE"})
    if (Existe_Tabela_Remessa(nome)) c.Executa(std::string("DROP TABLE ") + nome);
  for (const auto& nome : catalogo::Ordem_EXP()) {
    const catalogo::Tabela& t = catalogo::Remessa(nome);
    Cria_Com_Chave(c, t);
    for (const auto& i : t.indices) c.Executa(catalogo::Sql_Indice(t, i));
  }
  Aplica_Rotulo(rotulo);
}

}  // namespace talmir
