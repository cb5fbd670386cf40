/*
 * Exercises the data module's connection lifecycle and the fb::Consulta wrapper against a real
 * Firebird base from the teste::Banco fixture, reaching the module through dm and the fixture
 * helpers Sql, Conta and Valor. The connection tests check three things: a failed connect answers
 * false instead of throwing, redefining the base drops uncommitted work while disconnecting
 * commits it, and a lost link is reopened. The query tests cover how named parameters are parsed,
 * how values are bound and read back by type, and that engine error text is passed on. The rest
 * prepare every catalogue insert once and open a received remittance base with its triggers off.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "banco_teste.h"
#include "catalogo.h"

using teste::Banco;

// A missing file must make Conecta_Banco answer false and leave the database object disconnected,
// not throw.
TEST_F(Banco, ConectaBancoEmArquivoAusenteRespondeFalso) {
  dm->Define_Banco(pasta->Texto(), "NAO_EXISTE.GDB");
  EXPECT_FALSE(dm->Conecta_Banco());
  EXPECT_FALSE(dm->Juv_Local_IBDatabase.Conectado());
}

TEST_F(Banco, ConectaBancoEmArquivoQueNaoEhBancoRespondeFalso) {
  // The temporary ofstream writes plain text and closes at the end of the statement, so the file
  // is complete before Define_Banco points at it.
  std::ofstream(pasta->caminho() / "LIXO.GDB") << "isto nao e um banco";
  dm->Define_Banco(pasta->Texto(), "LIXO.GDB");
  EXPECT_FALSE(dm->Conecta_Banco());
}

TEST_F(Banco, DefineBancoDescartaTrabalhoNaoConfirmado) {
  Sql("create table T (A varchar(10))");
  dm->JUV_IBTransaction.Inicia();
  dm->Juv_Local_IBDatabase.Executa("insert into T values ('x')");
  // Define_Banco names the file already open; the started transaction must be rolled back, so
  // after reconnecting the inserted row is gone.
  dm->Define_Banco(pasta->Texto(), "BDTALMIR.GDB");
  EXPECT_FALSE(dm->JUV_IBTransaction.Ativa());
  ASSERT_TRUE(dm->Conecta_Banco());
  EXPECT_EQ(Conta("T"), 0);
}

TEST_F(Banco, DesconectaConfirmaTransacaoAtiva) {
  Sql("create table T (A varchar(10))");
  // With no Inicia or Commit here, the row survives only if Desconecta_Banco commits the open
  // work, which the count after reconnecting checks.
  dm->Juv_Local_IBDatabase.Executa("insert into T values ('x')");
  EXPECT_TRUE(dm->Desconecta_Banco());
  ASSERT_TRUE(dm->Conecta_Banco());
  EXPECT_EQ(Conta("T"), 1);
}

TEST_F(Banco, ConectaBancoRefazLigacaoPerdida) {
  // Closes the link on the database object directly, outside the data module's own disconnect
  // path.
  dm->Juv_Local_IBDatabase.Fecha_Silencioso();
  EXPECT_TRUE(dm->Conecta_Banco());
  EXPECT_TRUE(dm->Conecta_Banco());  // already open: the probe passes, nothing changes
  // rdb$database always holds exactly one row, so this query proves the reopened connection
  // answers.
  EXPECT_EQ(Valor("select 1 from rdb$database"), "1");
}

TEST_F(Banco, ParametrosNomeadosEValores) {
  Sql("create table T (A varchar(20), B integer, C double precision, D numeric(15,2), E char(3))");
  fb::Consulta q(dm->Juv_Local_IBDatabase,
                 "insert into T (A, B, C, D, E) /* :naoeh */ values (:vA, :vB, :vC, :VB, ':x')");
  // Names come uppercased, each once, in order of first use, so :VB binds the same value as :vB
  // into column D; the commented :naoeh and the quoted ':x' are not parameters.
  EXPECT_EQ(q.Nomes_Parametros(), (std::vector<std::string>{"VA", "VB", "VC"}));
  // Lookup by name ignores case, so "va" sets :vA.
  q.Param("va", "a\xE3\xE7");  // Windows-1252 bytes stored as they are
  q.Param("vB", 12);
  q.Param("vC", 2.5);
  q.Executa();
  EXPECT_EQ(q.Linhas_Afetadas(), 1);
  // nullptr binds SQL NULL, which reads back as empty text with Nulo true.
  q.Param("vA", nullptr);
  q.Param("vB", "7");  // text into numbers: the engine converts
  q.Param("vC", "0.125");
  q.Executa();
  // An unknown name throws Erro_Banco instead of being ignored.
  EXPECT_THROW(q.Param("nada", 1), fb::Erro_Banco);

  // Ordered by B, the row inserted second (B = 7) comes first, then B = 12.
  fb::Consulta s(dm->Juv_Local_IBDatabase, "select A, B, C, D, E from T order by B");
  s.Abre();
  EXPECT_EQ(s["A"].Texto(), "");
  EXPECT_TRUE(s["A"].Nulo());
  EXPECT_EQ(s["B"].Inteiro(), 7);
  EXPECT_EQ(s["C"].Texto(), "0.125");
  // D received the VB value, so 7 reads as 7.00 at scale 2; E is char(3), so ':x' comes back
  // padded with one space.
  EXPECT_EQ(s["D"].Texto(), "7.00");
  EXPECT_EQ(s["E"].Texto(), ":x ");
  s.Proximo();
  EXPECT_EQ(s["A"].Texto(), "a\xE3\xE7");
  EXPECT_EQ(s["C"].Real(), 2.5);
  EXPECT_EQ(s["D"].Texto(), "12.00");
  s.Proximo();
  EXPECT_TRUE(s.Eof());
}

TEST_F(Banco, ErroDoMotorTrazOTextoDoMotor) {
  Sql("create table T (A varchar(2))");
  fb::Consulta q(dm->Juv_Local_IBDatabase, "insert into T values (:a)");
  q.Param("a", "longo demais");
  try {
    q.Executa();
    FAIL();
  } catch (const fb::Erro_Banco& e) {
    EXPECT_NE(std::string(e.what()).find("truncation"), std::string::npos) << e.what();
  }
  // A statement that mentions an unknown table fails at prepare time.
  fb::Consulta r(dm->Juv_Local_IBDatabase, "select * from NAO_EXISTE");
  // Constructing r did not throw; the error surfaces only when Abre runs the statement.
  EXPECT_THROW(r.Abre(), fb::Erro_Banco);
}

// Every bulk insert statement prepares against the tables of its family and
// takes one row with every parameter set by name.
TEST_F(Banco, TodasAsInsercoesFuncionamNasSuasTabelas) {
  Kit();
  dm->Cria_tabelas_banco("MOV");
  // The MOV tables are committed before the CONS family is created.
  dm->JUV_IBTransaction.Commit();
  dm->Cria_tabelas_banco("CONS");
  // The remittance base starts as a copy of the template file and gets its EXP tables with the
  // label 200904A.
  std::filesystem::copy_file(teste::Caminho_Template(), pasta->caminho() / "REMESSA.GDB");
  dm->Abre_Banco_Remessa(pasta->Texto(), "REMESSA.GDB");
  ASSERT_TRUE(dm->EXP_IBDatabase.Conectado());
  dm->Cria_tabelas_banco("EXP", "200904A");
  dm->EXP_IBTransaction.Commit();

  for (const auto& ins : catalogo::Insercoes()) {
    fb::Consulta& q = dm->Insercao(ins.objeto);
    // Every parameter gets the text "1", so numeric columns depend on the engine converting text.
    for (const auto& p : ins.parametros) q.Param(p, "1");
    ASSERT_NO_THROW(q.Executa()) << ins.objeto;
    // Insercao hands back the same Consulta on repeat calls for one object, so each statement is
    // prepared once.
    EXPECT_EQ(&q, &dm->Insercao(ins.objeto));  // prepared once, reused
  }
  dm->JUV_IBTransaction.Commit();
  dm->EXP_IBTransaction.Commit();
  for (const auto& ins : catalogo::Insercoes()) {
    // Only entries of the local base are counted after both commits.
    if (ins.base == catalogo::Base::Local) {
      EXPECT_EQ(Conta(ins.tabela), 1) << ins.tabela;
    }
  }
  EXPECT_TRUE(dm->Fecha_Banco_Remessa());
}

// A received database must not run code of its own: a connect trigger that
// refuses every connection does not stop the remittance connection.
TEST_F(Banco, BancoDeRemessaAbreComGatilhosDesligados) {
  std::filesystem::copy_file(teste::Caminho_Template(), pasta->caminho() / "RECEBIDO.GDB");
  fb::Conexao c;
  c.arquivo = pasta->Texto() + "RECEBIDO.GDB";
  c.Conecta();
  c.Executa("create exception RECUSA 'recusado'");
  c.transacao().Commit();
  // An on-connect trigger raising the exception makes every ordinary attach fail, as the next
  // connect attempt confirms.
  c.Executa("create trigger T_RECUSA on connect as begin exception RECUSA; end");
  c.transacao().Commit();
  c.Desconecta();
  EXPECT_THROW(c.Conecta(), fb::Erro_Banco);  // an ordinary connection runs the trigger

  // Abre_Banco_Remessa must still connect, so it attaches with database triggers disabled.
  dm->Abre_Banco_Remessa(pasta->Texto(), "RECEBIDO.GDB");
  EXPECT_TRUE(dm->EXP_IBDatabase.Conectado());
  EXPECT_TRUE(dm->Fecha_Banco_Remessa());
}

// Integers and reals bound into narrower or wider columns, many side by side,
// keep every value in its own place.
TEST_F(Banco, ValoresNumericosLadoALado) {
  // Columns of different widths alternate, so a value bound with the wrong size or offset would
  // land in a neighbour and show in the joined text.
  Sql("create table N (I1 integer, D1 double precision, I2 integer, M1 numeric(15,2), S1 smallint, "
      "T1 varchar(3), I3 integer, D2 double precision)");
  fb::Consulta q(dm->Juv_Local_IBDatabase,
                 "insert into N values (:i1, :d1, :i2, :m1, :s1, :t1, :i3, :d2)");
  for (long long k = 1; k <= 3; ++k) {
    q.Param("i1", k);
    q.Param("d1", k + 0.5);
    q.Param("i2", -k * 1000);
    // k * 10.25 gives 10.25, 20.5 and 30.75, each exact at scale 2.
    q.Param("m1", k * 10.25);
    q.Param("s1", k * 2);
    q.Param("t1", std::string(static_cast<std::size_t>(k), 'x'));
    // Stays inside the integer range: 2147483646 for k = 1.
    q.Param("i3", 2147483647LL - k);
    q.Param("d2", -k * 0.125);
    q.Executa();
  }
  // Joining every column into one string checks each type's text form; double precision prints all
  // its digits, so 1.5 reads 1.500000000000000.
  fb::Consulta s(dm->Juv_Local_IBDatabase,
                 "select I1 || '|' || D1 || '|' || I2 || '|' || M1 || '|' || S1 || '|' || T1 || '|' || I3 || '|' || D2 "
                 "from N order by I1");
  std::vector<std::string> linhas;
  for (s.Abre(); !s.Eof(); s.Proximo()) linhas.push_back(s[0].Texto());
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0], "1|1.500000000000000|-1000|10.25|2|x|2147483646|-0.1250000000000000");
  // For k = 3: 3.5, -3000, 30.75, 6, three x, 2147483647 - 3 = 2147483644 and -0.375.
  EXPECT_EQ(linhas[2], "3|3.500000000000000|-3000|30.75|6|xxx|2147483644|-0.3750000000000000");
}
