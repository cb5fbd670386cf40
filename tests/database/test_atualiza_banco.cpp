/*
 * Runs talmir::Atualiza_Banco and its related routines against real databases from the
 * teste::Banco fixture. Most tests call Kit() first, plant old-shaped tables or bad rows with Sql,
 * and run the update. They then read the engine's RDB$ system tables for null flags, constraints
 * and indexes, and check the texts collected in mensagens. The update must change nothing on a
 * second run and must undo everything on failure with message 2033. It must also delete corrupted
 * managers and then end the program, and give consolidated indexes their own names when they had
 * taken names belonging to movement tables.
 */
#include <gtest/gtest.h>

#include "atualiza_banco.h"
#include "banco_teste.h"
#include "catalogo.h"
#include "exclusao.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

using teste::Banco;

namespace {

// A snapshot of what the update may touch: null flags, constraints and indexes.
std::string Estado_Catalogo(Banco& b, fb::Conexao& c) {
  // list() folds every user column into one comma-separated text such as "S_SRV.SRV_CMP=1", with
  // an unset null flag written as 0, so one string captures every column's nullability.
  fb::Consulta q(c,
                 "select list(trim(RDB$RELATION_NAME) || '.' || trim(RDB$FIELD_NAME) || '=' || "
                 "coalesce(RDB$NULL_FLAG, 0), ',') from RDB$RELATION_FIELDS where coalesce(RDB$SYSTEM_FLAG, 0) = 0");
  q.Abre();
  std::string s = q[0].Texto();
  q.Fecha();
  // The index count goes after "|" so that an index created twice or dropped also changes the
  // snapshot.
  fb::Consulta i(c, "select count(*) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0");
  i.Abre();
  s += "|" + i[0].Texto();
  i.Fecha();
  return s;
}

}  // namespace

class Atualizacao : public Banco {
 protected:
  bool Atualiza() { return talmir::Atualiza_Banco(); }
  // The table and column names are pasted into the SQL, so they must be the stored upper-case
  // names; only the text "1" counts as not null.
  bool Nao_Nulo(const std::string& t, const std::string& c) {
    return Valor("select RDB$NULL_FLAG from RDB$RELATION_FIELDS where RDB$RELATION_NAME = '" + t +
                 "' and RDB$FIELD_NAME = '" + c + "'") == "1";
  }
};

TEST_F(Atualizacao, SrvAntigoGanhaNotNullEChaveEUmaSegundaVezNadaMuda) {
  Kit();
  // S_SRV and S_EMU are created in an old shape with nullable key columns; the single row fills
  // every column the key needs, so the update can make them NOT NULL.
  Sql("create table S_SRV (SRV_UID CHAR(7), SRV_CMP CHAR(6), SRV_SR CHAR(3), SRV_CSF CHAR(3), "
      "SRV_LOCNAC CHAR(1), SRV_CHKSM CHAR(6), check_sum VARCHAR(200))");
  Sql("create table S_EMU (EMU_UID CHAR(7), EMU_CMP CHAR(6), EMU_EMA CHAR(6), EMU_QT_PR INTEGER, "
      "EMU_QT_HR INTEGER, EMU_LOCNAC CHAR(1), check_sum VARCHAR(200))");
  Sql("insert into S_SRV (SRV_UID, SRV_CMP, SRV_SR, SRV_CSF) values ('1234567', '200904', '001', '002')");
  ASSERT_TRUE(Atualiza());
  for (const char* c : {"SRV_CMP", "SRV_UID", "SRV_SR", "SRV_CSF"}) EXPECT_TRUE(Nao_Nulo("S_SRV", c)) << c;
  for (const char* c : {"EMU_CMP", "EMU_UID", "EMU_EMA"}) EXPECT_TRUE(Nao_Nulo("S_EMU", c)) << c;
  EXPECT_EQ(texto::Trim(Valor("select RDB$CONSTRAINT_TYPE from RDB$RELATION_CONSTRAINTS "
                              "where RDB$CONSTRAINT_NAME = 'SRV003'")), "PRIMARY KEY");
  EXPECT_TRUE(dm->Existe_Indice("EMU001"));
  EXPECT_EQ(Conta("S_SRV"), 1);
  // The snapshot is taken after the first run; the second run must leave it equal and add no
  // messages, so repeating the update is harmless.
  std::string antes = Estado_Catalogo(*this, dm->Juv_Local_IBDatabase);
  ASSERT_TRUE(Atualiza());
  EXPECT_EQ(Estado_Catalogo(*this, dm->Juv_Local_IBDatabase), antes);
  EXPECT_TRUE(mensagens.itens.empty());
}

TEST_F(Atualizacao, TabelasAusentesCriadasVaziasEColunasAcrescentadas) {
  Kit();
  // S_DPG lacks DPG_RC; its two existing rows show how the added column is filled on old data.
  Sql("create table S_DPG (DPG_CMP VARCHAR(6), DPG_FLH VARCHAR(3), check_sum VARCHAR(200))");
  Sql("insert into S_DPG (DPG_CMP) values ('200904')");
  Sql("insert into S_DPG (DPG_CMP) values ('200903')");
  Sql("create table S_VEPE (CHAVE VARCHAR(10), GESTOR CHAR(6))");
  Sql("create table TB_CNS (CNS_CMP CHAR(6), CNS_GESTOR CHAR(6), CNS_CONDIC CHAR(2), check_sum VARCHAR(200))");
  ASSERT_TRUE(Atualiza());
  // Both old rows must read '0000' in the new DPG_RC column.
  EXPECT_EQ(Valor("select count(*) from S_DPG where DPG_RC = '0000'"), "2");
  EXPECT_TRUE(dm->Existe_Tabela("ADESAO"));
  EXPECT_EQ(Conta("ADESAO"), 0);
  EXPECT_EQ(Conta("S_FXAPAC"), 0);
  EXPECT_TRUE(Nao_Nulo("S_FXAPAC", "FX_INI"));
  EXPECT_EQ(texto::Trim(Valor("select RDB$RELATION_NAME from RDB$RELATION_CONSTRAINTS "
                              "where RDB$CONSTRAINT_NAME = 'S_FXAPAC01'")), "S_FXAPAC");
  // S_VEPE must gain GRUPO and ITEM, and TB_CNS must grow from 4 columns to 11.
  EXPECT_EQ(Valor("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'S_VEPE' "
                  "and RDB$FIELD_NAME in ('GRUPO', 'ITEM')"), "2");
  EXPECT_EQ(Valor("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'TB_CNS'"), "11");
  // National indexes are a separate step; FX001 and PASRV001 exist only after it runs.
  ASSERT_TRUE(talmir::Cria_Indices_Nacionais());
  EXPECT_TRUE(dm->Existe_Indice("FX001"));
  EXPECT_TRUE(dm->Existe_Indice("PASRV001"));
  EXPECT_TRUE(mensagens.itens.empty());
}

// Bases made before the used-number tables could hold an ordinary key get the wider column.
TEST_F(Atualizacao, ColunaDeChaveDasFaixasAlargada) {
  Kit();
  // check_sum starts at VARCHAR(15) holding a full 15-character value, which must survive the
  // widening to 200.
  Sql("create table S_FXAPAC (FX_INI VARCHAR(12) not null, FX_FIM VARCHAR(12) not null, check_sum VARCHAR(15))");
  Sql("insert into S_FXAPAC values ('1', '2', '123456789012345')");
  ASSERT_TRUE(Atualiza());
  EXPECT_EQ(Valor("select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS r join RDB$FIELDS f "
                  "on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = 'S_FXAPAC' "
                  "and r.RDB$FIELD_NAME = 'CHECK_SUM'"),
            "200");
  EXPECT_EQ(Valor("select check_sum from S_FXAPAC"), "123456789012345");
}

TEST_F(Atualizacao, FalhaDesfazEMostra2033) {
  Kit();
  // A row without competence cannot become part of the key.
  Sql("create table S_SRV (SRV_UID CHAR(7), SRV_CMP CHAR(6), SRV_SR CHAR(3), SRV_CSF CHAR(3))");
  // This row leaves SRV_CMP null, so making SRV_CMP part of the key fails inside the update.
  Sql("insert into S_SRV (SRV_UID) values ('1234567')");
  // Atualiza reports the failure by returning false instead of throwing, with exactly one message.
  EXPECT_FALSE(Atualiza());
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  // The system's text, then the engine's reason.
  EXPECT_EQ(mensagens.Textos()[0].rfind("Erro:2033 - Problemas para atualizar Banco de Dados\rMotivo: ", 0), 0u)
      << mensagens.Textos()[0];
  EXPECT_FALSE(dm->Existe_Tabela("ADESAO"));  // rolled back with the rest
}

TEST_F(Atualizacao, GestoresCorrompidosSaoExcluidosEOProgramaTermina) {
  Kit();
  dm->Cria_tabelas_banco("CONS");
  // Manager 431490 is in TB_CNS, while 350000 and 290000 appear only in the detail tables, so
  // these two are the corrupted ones.
  Sql("insert into TB_CNS (CNS_CMP, CNS_GESTOR, CNS_CONDIC) values ('200904', '431490', 'PM')");
  for (const char* g : {"431490", "350000", "290000"}) {
    Sql(std::string("insert into CNS_IPU (IPU_GESTOR, IPU_CONDIC) values ('") + g + "', 'PE')");
    Sql(std::string("insert into CNS_PRD (PRD_GESTOR, PRD_CONDIC) values ('") + g + "', 'PE')");
    Sql(std::string("insert into CNS_VEPE (GESTOR) values ('") + g + "')");
  }
  // After the deletions the update throws ui::Fim_Programa instead of returning.
  EXPECT_THROW(Atualiza(), ui::Fim_Programa);
  // The order is fixed: the count, one deletion line per manager with 290000 before 350000, the
  // re-keying messages for the rows inserted without keys, and then the closing notice.
  std::vector<std::string> esperadas = {
      "Erro:2034 - Foram encontrados 2 gestores corrompidos na sua base\rEsses gestores ser\xE3o excluidos",
      "Excluir gestor 290000 (PE) 2", "Excluir gestor 350000 (PE) 1",
      // The consolidated tables are re-keyed before the end; these rows were written without keys.
      "Erro:2102 - Chave de seguran\xE7" "a ileg\xEDvel na tabela CNS_IPU (registro: 1): Invalid file format. A chave foi gerada novamente",
      "Erro:2102 - Chave de seguran\xE7" "a ileg\xEDvel na tabela CNS_VEPE (registro: 1): Invalid file format. A chave foi gerada novamente",
      "Erro:2102 - Chave de seguran\xE7" "a ileg\xEDvel na tabela TB_CNS (registro: 1): Invalid file format. A chave foi gerada novamente",
      "O TALMIR ser\xE1 encerrado"};
  EXPECT_EQ(mensagens.Textos(), esperadas);
  // Only the valid manager's rows remain in each of the three detail tables.
  EXPECT_EQ(Valor("select list(IPU_GESTOR) from CNS_IPU"), "431490");
  EXPECT_EQ(Valor("select list(PRD_GESTOR) from CNS_PRD"), "431490");
  EXPECT_EQ(Valor("select list(GESTOR) from CNS_VEPE"), "431490");
}

TEST_F(Atualizacao, SemCnsPrdNaoHaVerificacaoDeGestores) {
  Kit();
  // With no CNS_PRD table the manager check is skipped, so the orphan row in CNS_IPU survives and
  // no message appears.
  Sql("create table TB_CNS (CNS_GESTOR CHAR(6))");
  Sql("create table CNS_IPU (IPU_GESTOR CHAR(6), IPU_CONDIC CHAR(2))");
  Sql("insert into CNS_IPU values ('290000', 'PE')");
  EXPECT_TRUE(Atualiza());
  EXPECT_TRUE(mensagens.itens.empty());
  EXPECT_EQ(Conta("CNS_IPU"), 1);
}

// A database whose consolidated tables took the names APA003 and SRV003 first
// (consolidation before the first load) is repaired, and loads work again.
TEST_F(Atualizacao, IndicesConsolidadosComNomesDaMovimentacaoSaoSeparados) {
  Kit();
  Sql("create table CNS_APA (APA_GESTOR CHAR(6), APA_UID VARCHAR(7))");
  // APA003 and SRV003 are put on consolidated tables, the names the movement tables need later.
  Sql("create index APA003 on CNS_APA (APA_GESTOR)");
  Sql("create table CNS_SRV (SRV_GESTOR CHAR(6), SRV_UID CHAR(7))");
  Sql("create index SRV003 on CNS_SRV (SRV_GESTOR)");
  Sql("create table S_SRV (SRV_UID CHAR(7), SRV_CMP CHAR(6), SRV_SR CHAR(3), SRV_CSF CHAR(3))");
  ASSERT_TRUE(Atualiza()) << (mensagens.itens.empty() ? "" : mensagens.itens[0].texto);
  // dono returns the table that owns an index name, trimmed of its CHAR padding.
  auto dono = [&](const std::string& i) {
    return texto::Trim(Valor("select RDB$RELATION_NAME from RDB$INDICES where RDB$INDEX_NAME = '" + i + "'"));
  };
  // SRV003 must now belong to S_SRV, and the consolidated indexes must carry the CNS_ prefix.
  EXPECT_EQ(dono("SRV003"), "S_SRV");
  EXPECT_EQ(dono("CNS_APA003"), "CNS_APA");
  EXPECT_EQ(dono("CNS_SRV003"), "CNS_SRV");
  // The MOV creation runs inside this transaction and is committed right after it.
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  ASSERT_NO_THROW(dm->Cria_tabelas_banco("MOV"));
  dm->JUV_IBTransaction.Commit();
  // The movement load can now take APA003 for S_APA, and a further update still succeeds.
  EXPECT_EQ(dono("APA003"), "S_APA");
  EXPECT_TRUE(Atualiza());
}

TEST_F(Atualizacao, IndicesNacionaisFalhamCom2032) {
  // Without the reference tables the first index cannot be created.
  EXPECT_FALSE(talmir::Cria_Indices_Nacionais());
  ASSERT_EQ(mensagens.itens.size(), 1u);
  EXPECT_EQ(mensagens.itens[0].texto.rfind("Erro:2032 - Erro ao criar \xEDndice na tabela S_PACID ", 0), 0u);
}

TEST_F(Atualizacao, VersoesMinimas) {
  Kit("200803A");
  // Kit's version argument is stored in the control row; only the first 10 characters, a padded
  // field, are checked.
  EXPECT_EQ(talmir::Le_Versoes_Minimas().substr(0, 10), "01.00     ");
  Sql("delete from S_CTR");
  // With no row in S_CTR the routine returns "XXX" instead of failing.
  EXPECT_EQ(talmir::Le_Versoes_Minimas(), "XXX");
}

TEST_F(Atualizacao, GestoresConsolidadosEmOrdemDeCodigoEExclusao) {
  Kit();
  dm->Cria_tabelas_banco("CONS");
  // Right after CONS creation the tables are empty, so there are no consolidated managers.
  EXPECT_FALSE(talmir::Existem_Gestores_Consolidados());
  for (const char* g : {"431490", "290000"}) {
    Sql(std::string("insert into TB_CNS (CNS_CMP, CNS_GESTOR, CNS_CONDIC) values ('200904', '") + g + "', 'PM')");
    // Each manager also gets a CNS_UPSPRF row, so the deletion can be seen to reach the detail
    // tables.
    Sql(std::string("insert into CNS_UPSPRF (PRF_GESTOR, PRF_CMP, PRF_CNES, PRF_MUN, PRF_AREA, PRF_SEQ, PRF_CNS, "
                    "PRF_DTINI, PRF_DTFIM, PRF_CBO) values ('") + g + "', '200904', '1', '1', '1', '1', '1', '1', '1', '1')");
  }
  ASSERT_TRUE(talmir::Existem_Gestores_Consolidados());
  // The query is left open on the lowest manager code, which the test must close itself.
  EXPECT_EQ(dm->JUV_IBQuery2["CNS_GESTOR"].Texto(), "290000");  // left on the first row
  dm->JUV_IBQuery2.Fecha();
  Sql("drop table CNS_RAS");  // an optional table that is missing is skipped
  EXPECT_TRUE(talmir::Exclui_Gestor_Consolidado("290000"));
  EXPECT_EQ(Valor("select list(CNS_GESTOR) from TB_CNS"), "431490");
  EXPECT_EQ(Valor("select list(PRF_GESTOR) from CNS_UPSPRF"), "431490");
  EXPECT_TRUE(mensagens.itens.empty());
  // Without the main consolidated tables nothing is deleted and the answer is false.
  Sql("drop table CNS_PRD");
  EXPECT_FALSE(talmir::Exclui_Gestor_Consolidado("431490"));
  EXPECT_EQ(Valor("select list(CNS_GESTOR) from TB_CNS"), "431490");
}
