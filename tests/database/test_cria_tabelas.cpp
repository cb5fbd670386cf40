/*
 * Compares the structure that Cria_tabelas_banco and the talmir routines really create with what
 * the catalogue describes. Le_Estrutura reads user tables and indexes from the engine's system
 * tables into an Estrutura of plain strings. Esperada builds the same strings from catalogue
 * entries, and Compara requires the same tables, the same columns in position order and identical
 * index texts. Further tests cover repeated MOV loads, which recreate tables empty even with
 * statements still prepared, and repeated CONS loads, which keep rows. Others cover index-name
 * clashes, the KIT control row, unknown variant names, and probes with odd names or no connection.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "atualiza_banco.h"
#include "banco_teste.h"
#include "catalogo.h"
#include "estado.h"
#include "senha.h"
#include "texto.h"

using teste::Banco;
using namespace catalogo;

namespace {

// The type text the catalogue uses, rebuilt from the engine's field description.
std::string Tipo_Motor(int tipo, int sub, int tamanho, int escala, int precisao) {
  // Each engine type code maps to the catalogue's spelling. For example, code 16 with sub-type 1,
  // precision 15 and scale -2 gives "NUMERIC(15,2)", because the scale is negated when written. An
  // unknown code gives "TIPO<n>", so a mismatch shows the raw code.
  switch (tipo) {
    case 37: return "VARCHAR(" + std::to_string(tamanho) + ")";
    case 14: return "CHAR(" + std::to_string(tamanho) + ")";
    // Code 8 becomes NUMERIC only when it has a scale, and INTEGER otherwise.
    case 8: return escala ? "NUMERIC(" + std::to_string(precisao) + "," + std::to_string(-escala) + ")" : "INTEGER";
    case 27: return "DOUBLE PRECISION";
    case 16:
      if (sub == 1 || escala) return "NUMERIC(" + std::to_string(precisao) + "," + std::to_string(-escala) + ")";
      return "BIGINT";
    default: return "TIPO" + std::to_string(tipo);
  }
}

struct Estrutura {
  // table -> "COL TYPE [not null]" in position order
  std::map<std::string, std::vector<std::string>> colunas;
  // index name -> "TABLE(COL,COL)"; primary keys as "PK TABLE(COL,..)"
  std::map<std::string, std::string> indices;
};

Estrutura Le_Estrutura(fb::Conexao& c) {
  Estrutura e;
  fb::Consulta q(c,
                 "select r.RDB$RELATION_NAME, r.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, "
                 "f.RDB$FIELD_LENGTH, f.RDB$FIELD_SCALE, f.RDB$FIELD_PRECISION, r.RDB$NULL_FLAG "
                 "from RDB$RELATION_FIELDS r join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
                 "join RDB$RELATIONS t on t.RDB$RELATION_NAME = r.RDB$RELATION_NAME "
                 "where coalesce(t.RDB$SYSTEM_FLAG, 0) = 0 "
                 "order by r.RDB$RELATION_NAME, r.RDB$FIELD_POSITION");
  // Rows come ordered by table and then field position, so each table's vector is built in column
  // order.
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    std::string col = texto::Trim(q[1].Texto()) + " " +
                      Tipo_Motor(static_cast<int>(q[2].Inteiro()), static_cast<int>(q[3].Inteiro()),
                                 static_cast<int>(q[4].Inteiro()), static_cast<int>(q[5].Inteiro()),
                                 static_cast<int>(q[6].Inteiro()));
    // A null flag left null means the column is nullable.
    if (!q[7].Nulo() && q[7].Inteiro() == 1) col += " not null";
    e.colunas[texto::Trim(q[0].Texto())].push_back(col);
  }
  // Each index yields one row per segment; the left join keeps indexes without a constraint, whose
  // constraint type is then empty.
  fb::Consulta i(c,
                 "select i.RDB$INDEX_NAME, i.RDB$RELATION_NAME, s.RDB$FIELD_NAME, rc.RDB$CONSTRAINT_TYPE "
                 "from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                 "left join RDB$RELATION_CONSTRAINTS rc on rc.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                 "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 order by i.RDB$INDEX_NAME, s.RDB$FIELD_POSITION");
  // Segments are grouped by index name before formatting; every segment row rewrites the same
  // owner text.
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> tmp;
  for (i.Abre(); !i.Eof(); i.Proximo()) {
    auto& t = tmp[texto::Trim(i[0].Texto())];
    t.first = (texto::Trim(i[3].Texto()) == "PRIMARY KEY" ? "PK " : "") + texto::Trim(i[1].Texto());
    t.second.push_back(texto::Trim(i[2].Texto()));
  }
  for (const auto& [nome, v] : tmp) {
    std::string s = v.first + "(";
    // For example, two segments A and B on table T give "T(A,B)", or "PK T(A,B)" for a primary
    // key.
    for (std::size_t k = 0; k < v.second.size(); ++k) s += (k ? "," : "") + v.second[k];
    e.indices[nome] = s + ")";
  }
  return e;
}

std::vector<std::string> Colunas_Catalogo(const Tabela& t) {
  std::vector<std::string> v;
  for (const auto& c : t.colunas)
    v.push_back(texto::Maiusculas_Ascii(c.nome) + " " + c.tipo + (c.not_null ? " not null" : ""));
  return v;
}

std::string Texto_Indice(const std::string& prefixo, const Tabela& t, const Indice& i) {
  std::string s = prefixo + t.nome + "(";
  for (std::size_t k = 0; k < i.colunas.size(); ++k) s += (k ? "," : "") + texto::Maiusculas_Ascii(i.colunas[k]);
  return s + ")";
}

// The structure the catalogue describes for a set of tables.
Estrutura Esperada(Base base, const std::vector<std::string>& tabelas) {
  Estrutura e;
  for (const auto& n : tabelas) {
    // Each name is looked up in the catalogue of the chosen base, so Local and Remessa forms stay
    // apart.
    const Tabela& t = base == Base::Local ? Local(n) : Remessa(n);
    e.colunas[t.nome] = Colunas_Catalogo(t);
    if (t.chave) e.indices[t.chave->nome] = Texto_Indice("PK ", t, *t.chave);
    for (const auto& i : t.indices) e.indices[i.nome] = Texto_Indice("", t, i);
  }
  return e;
}

void Compara(const Estrutura& real, const Estrutura& esperada) {
  for (const auto& [t, cols] : esperada.colunas) {
    auto it = real.colunas.find(t);
    // A missing table stops the comparison; extra tables are reported separately, and indexes are
    // compared as a whole map, so any extra, missing or different index fails.
    ASSERT_NE(it, real.colunas.end()) << "faltou a tabela " << t;
    // Columns are compared as ordered vectors, so a column in a different position also fails.
    EXPECT_EQ(it->second, cols) << t;
  }
  for (const auto& [t, cols] : real.colunas) EXPECT_TRUE(esperada.colunas.count(t)) << "tabela a mais: " << t;
  EXPECT_EQ(real.indices, esperada.indices);
}

std::vector<std::string> Todas_Locais() {
  std::vector<std::string> v;
  for (const auto& t : Tabelas())
    if (t.base == Base::Local) v.push_back(t.nome);
  return v;
}

}  // namespace

TEST_F(Banco, BancoLocalCompletoTemExatamenteOCatalogo) {
  Kit();
  ASSERT_TRUE(talmir::Atualiza_Banco());
  ASSERT_TRUE(talmir::Cria_Indices_Nacionais());
  // All local tables exist only after the update, the national indexes, MOV and CONS have all run.
  // MOV runs in an explicitly started transaction that is then committed.
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  dm->Cria_tabelas_banco("MOV");
  dm->JUV_IBTransaction.Commit();
  dm->Cria_tabelas_banco("CONS");
  Compara(Le_Estrutura(dm->Juv_Local_IBDatabase), Esperada(Base::Local, Todas_Locais()));
  EXPECT_TRUE(mensagens.itens.empty());
}

TEST_F(Banco, BancoDeRemessaTemExatamenteOCatalogo) {
  dm->Abre_Banco_Remessa(pasta->Texto(), "BDTALMIR.GDB");
  dm->Juv_Local_IBDatabase.Fecha_Silencioso();  // the file is the remittance one now
  ASSERT_TRUE(dm->EXP_IBDatabase.Conectado());
  // The version "200904A" leaves the state's competence as its first six characters, "200904".
  dm->Cria_tabelas_banco("EXP", "200904A");
  dm->EXP_IBTransaction.Commit();
  EXPECT_EQ(talmir::Estado().cmp, "200904");
  Compara(Le_Estrutura(dm->EXP_IBDatabase), Esperada(Base::Remessa, Ordem_EXP()));
}

TEST_F(Banco, MovDuasVezesRecriaVazias) {
  Kit();
  dm->Cria_tabelas_banco("MOV");
  dm->JUV_IBTransaction.Commit();
  // A row in S_UPS and a dropped S_BPI show that the second MOV run recreates every MOV table
  // empty, whatever each held.
  Sql("insert into S_UPS (UPS_ID) values ('1234567')");
  Sql("drop table S_BPI");  // a missing table is simply created
  dm->Cria_tabelas_banco("MOV");
  dm->JUV_IBTransaction.Commit();
  for (const auto& n : Ordem_MOV()) EXPECT_EQ(Conta(n), 0) << n;
  EXPECT_TRUE(dm->Existe_Tabela("S_BPI"));
}

// A statement that stays prepared (the data module's cached insert, a lookup
// on S_SS) must not keep the next load from dropping its table.
TEST_F(Banco, MovDuasVezesComInsercaoEConsultaPreparadasNoMeio) {
  Kit();
  dm->Cria_tabelas_banco("MOV");
  dm->JUV_IBTransaction.Commit();
  fb::Consulta& ins = dm->Insercao("UPS_Query_insert");
  ins.Param("vUPS_ID", "1234567");
  ins.Executa();
  fb::Consulta consulta(dm->Juv_Local_IBDatabase, "SELECT s.SS_GESTAO,s.SS_SIGL from S_SS s");
  consulta.Abre();
  consulta.Fecha();
  dm->JUV_IBTransaction.Commit();
  // The cached insert and the S_SS lookup stay prepared across the commit, which is the situation
  // the reload must survive.
  ASSERT_TRUE(ins.Preparada() && consulta.Preparada());
  dm->Cria_tabelas_banco("MOV");
  dm->JUV_IBTransaction.Commit();
  EXPECT_EQ(Conta("S_UPS"), 0);
  // Both statements work again on the new tables.
  ins.Param("vUPS_ID", "7654321");
  ins.Executa();
  consulta.Abre();
  consulta.Fecha();
  dm->JUV_IBTransaction.Commit();
  EXPECT_EQ(Conta("S_UPS"), 1);
}

TEST_F(Banco, ConsDuasVezesMantemLinhas) {
  Kit();
  dm->Cria_tabelas_banco("CONS");
  std::vector<std::string> tabelas;
  for (const auto& ins : Insercoes()) {
    // Only the IMP_ insertions are used, each with every parameter set to "1", so each CONS table
    // gets one row; the size check proves every CONS table was reached.
    if (ins.objeto.rfind("IMP_", 0) != 0) continue;
    fb::Consulta& q = dm->Insercao(ins.objeto);
    for (const auto& p : ins.parametros) q.Param(p, "1");
    q.Executa();
    tabelas.push_back(ins.tabela);
  }
  dm->JUV_IBTransaction.Commit();
  ASSERT_EQ(tabelas.size(), Ordem_CONS().size());
  auto antes = Le_Estrutura(dm->Juv_Local_IBDatabase);
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  dm->Cria_tabelas_banco("CONS");
  // CONS commits its own work, and the second run must change neither the structure nor the row
  // counts.
  EXPECT_FALSE(dm->JUV_IBTransaction.Ativa());  // leaves everything committed
  auto depois = Le_Estrutura(dm->Juv_Local_IBDatabase);
  EXPECT_EQ(antes.colunas, depois.colunas);
  EXPECT_EQ(antes.indices, depois.indices);
  for (const auto& t : tabelas) EXPECT_EQ(Conta(t), 1) << t;
}

TEST_F(Banco, ConsPulaIndiceCujoNomeJaExisteEmOutraTabela) {
  Kit();
  // UPS003 is already on S_PA; CONS must skip only that index, still create CNS_UPS and the other
  // indexes such as UPS002.
  Sql("create index UPS003 on S_PA (PA_ID)");
  dm->Cria_tabelas_banco("CONS");
  EXPECT_TRUE(dm->Existe_Tabela("CNS_UPS"));
  EXPECT_EQ(texto::Trim(Valor("select RDB$RELATION_NAME from RDB$INDICES where RDB$INDEX_NAME = 'UPS003'")), "S_PA");
  EXPECT_TRUE(dm->Existe_Indice("UPS002"));
}

TEST_F(Banco, ConsAcrescentaColunasQueFaltamSemPerderLinhas) {
  Kit();
  // CNS_CFA starts with only four columns; CONS must add the rest while keeping the existing row.
  Sql("create table CNS_CFA (CFA_CMP CHAR(6), CFA_GESTOR CHAR(6), CFA_CONDIC CHAR(2), CFAINICIAL VARCHAR(12))");
  Sql("insert into CNS_CFA values ('200904', '431490', 'PM', '000000000001')");
  dm->Cria_tabelas_banco("CONS");
  EXPECT_EQ(Conta("CNS_CFA"), 1);
  EXPECT_EQ(Valor("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'CNS_CFA'"),
            std::to_string(Local("CNS_CFA").colunas.size()));
}

TEST_F(Banco, ConsEMovAlternadosNaoColidem) {
  Kit();
  // Running CONS and MOV alternately twice each must never clash on index names, so movement and
  // consolidated indexes keep separate names.
  for (const char* v : {"CONS", "MOV", "CONS", "MOV"}) {
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    ASSERT_NO_THROW(dm->Cria_tabelas_banco(v)) << v;
    // A transaction is made active again so the Commit always has one to end.
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    dm->JUV_IBTransaction.Commit();
  }
  EXPECT_TRUE(dm->Existe_Indice("APA003"));
  EXPECT_TRUE(dm->Existe_Indice("CNS_APA003"));
  EXPECT_TRUE(dm->Existe_Indice("CNS_SRV003"));
}

TEST_F(Banco, KitEmBancoConstruidoFalhaSemInserirLinhas) {
  Kit();
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  // KIT on an already built base must throw. After the rollback, SYSUAF and S_CTR keep their
  // single original rows and the control row still shows the version Kit() wrote.
  EXPECT_THROW(dm->Cria_tabelas_banco("KIT", "200905A", "03.25", "00.00", "200001A", "02.00"), fb::Erro_Banco);
  dm->JUV_IBTransaction.Rollback();
  EXPECT_EQ(Conta("SYSUAF"), 1);
  EXPECT_EQ(Conta("S_CTR"), 1);
  EXPECT_EQ(Valor("select CTR_TAB from S_CTR"), "200904A");
}

TEST_F(Banco, LinhaDeControleDoKit) {
  Kit("200803A");
  fb::Consulta q(dm->Juv_Local_IBDatabase, "select * from S_CTR");
  q.Abre();
  EXPECT_EQ(q["CTR_MVM"].Texto(), "200803");
  EXPECT_EQ(q["CTR_TAB"].Texto(), "200803A");
  EXPECT_EQ(q["CTR_EXE"].Texto(), "03.00");
  EXPECT_EQ(q["CTR_RESULT"].Texto(), "9");
  EXPECT_EQ(q["CTR_CNS_ONLINE"].Texto(), "N");
  // CTR_DIR_CNS holds three padded fields of 10 characters, 30 characters in all.
  std::string dir = q["CTR_DIR_CNS"].Texto();
  ASSERT_EQ(dir.size(), 30u);
  EXPECT_EQ(texto::Trim(dir.substr(0, 10)), "01.00");
  EXPECT_EQ(texto::Trim(dir.substr(10, 10)), "200801A");
  EXPECT_EQ(texto::Trim(dir.substr(20, 10)), "02.10");
  q.Fecha();
  EXPECT_EQ(talmir::Estado().cmp, "200803");
  EXPECT_EQ(Valor("select trim(MODULO) || '|' || ROTINA || '|' || DESCRICAO from APLICAC"),
            "TUDO|          |Todas as Opcoes do Sistema");
  EXPECT_EQ(Valor("select trim(USERNAME) || '|' || trim(MODULO) from ACESSO"), "MESTRE|TUDO");
  std::string senha = texto::Trim(Valor("select SENHA from SYSUAF where USERNAME = 'MESTRE'"));
  // The stored password is a hash that matches "Q", not the plain text.
  EXPECT_TRUE(senha::Confere(senha, "Q"));
  EXPECT_NE(senha, "Q");
}

TEST_F(Banco, VarianteDesconhecidaNaoCriaNada) {
  // Without Kit() the base is empty, so any table an unknown variant created would show up.
  auto antes = Le_Estrutura(dm->Juv_Local_IBDatabase);
  EXPECT_NO_THROW(dm->Cria_tabelas_banco("XYZ"));
  // Variant names are case-sensitive: "mov" creates nothing, just like "XYZ".
  EXPECT_NO_THROW(dm->Cria_tabelas_banco("mov"));
  EXPECT_TRUE(Le_Estrutura(dm->Juv_Local_IBDatabase).colunas.empty());
  EXPECT_TRUE(antes.colunas.empty());
}

TEST_F(Banco, SondasComNomesEstranhosNaoMudamAConsulta) {
  Kit();
  // The name is a bound value: a quote in it is just a character of the name.
  EXPECT_FALSE(dm->Existe_Tabela("S_PA' OR '1'='1"));
  // The same holds for index probes: the odd name finds nothing and changes no query.
  EXPECT_FALSE(dm->Existe_Indice("X' OR '1'='1"));
  EXPECT_TRUE(dm->Existe_Tabela("S_PA"));
  EXPECT_FALSE(dm->Existe_Tabela("s_pa"));  // compared as stored
  EXPECT_TRUE(mensagens.itens.empty());
}

TEST_F(Banco, SondaSemConexaoMostraMensagem2030) {
  // With the connection closed each probe returns false and adds one message: 2030 for a table and
  // 2031 for an index.
  dm->Juv_Local_IBDatabase.Fecha_Silencioso();
  EXPECT_FALSE(dm->Existe_Tabela("S_PA"));
  EXPECT_FALSE(dm->Existe_Indice("CDN001"));
  ASSERT_EQ(mensagens.itens.size(), 2u);
  EXPECT_EQ(mensagens.itens[0].texto.rfind("Erro:2030 - Erro ao verificar se a tabela S_PA existe ", 0), 0u);
  EXPECT_EQ(mensagens.itens[1].texto.rfind("Erro:2031 - Erro na verifica\xE7\xE3o do indice CDN001 ", 0), 0u);
}
