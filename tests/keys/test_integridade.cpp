// Verification and re-keying on a real embedded database.
#include <gtest/gtest.h>

#include "apoio_chaves.h"
#include "atualiza_banco.h"
#include "catalogo.h"
#include "banco_teste.h"
#include "chaves.h"
#include "cifra.h"
#include "estado.h"
#include "integridade.h"
#include "recalculo.h"
#include "texto.h"

using teste::Linha;

namespace {

// Fixture for key verification and re-keying. Every test starts with the integrity-failure flag
// and report mode cleared and with a kit that has the consolidated tables. Each call to Verifica
// refreshes corrompida and registro.
class Chaves : public teste::Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    // Verifica checks its result against this flag, so the flag must start false; left true from
    // an earlier test, the first intact check would fail.
    talmir::Falha_Integridade() = false;
    talmir::Modo_Relatorio() = false;
    Kit_Com_Consolidadas();
  }
  void TearDown() override {
    // Report mode is program-wide state that some tests switch on partway through, so it is
    // switched off again here.
    talmir::Modo_Relatorio() = false;
    Banco::TearDown();
  }

  // Inserts rows into the local database through the JUV transaction together with their keys, so
  // a table filled only by this helper verifies as intact.
  void Local(const std::string& tabela, const std::vector<Linha>& linhas) {
    teste::Insere_Com_Chaves(dm->Juv_Local_IBDatabase, dm->JUV_IBTransaction, tabela, linhas);
  }
  void Remessa(const std::string& tabela, const std::vector<Linha>& linhas) {
    teste::Insere_Com_Chaves(dm->EXP_IBDatabase, dm->EXP_IBTransaction, tabela, linhas);
  }
  // Creates a shipment database from the template file and gives it the "EXP" tables of 200904A.
  // The transaction is started again after table creation so that Commit always has an active
  // transaction to close.
  void Abre_Remessa() {
    std::filesystem::copy_file(teste::Caminho_Template(), pasta->caminho() / "REMESSA.GDB");
    dm->Abre_Banco_Remessa(pasta->Texto(), "REMESSA.GDB");
    ASSERT_TRUE(dm->EXP_IBDatabase.Conectado());
    dm->EXP_IBTransaction.Inicia_Se_Inativa();
    dm->Cria_tabelas_banco("EXP", "200904A");
    dm->EXP_IBTransaction.Inicia_Se_Inativa();
    dm->EXP_IBTransaction.Commit();
  }
  // A change made outside the system, by the engine's own command-line tool.
  void Isql(const std::string& sql) {
    dm->Desconecta_Banco();
    auto r = teste::Executa("printf '%s\\n' \"" + sql + "\" 'commit;' | isql-fb -u sysdba -q " + banco);
    ASSERT_EQ(r.codigo, 0) << r.texto;
    ASSERT_EQ(r.texto.find("Statement failed"), std::string::npos) << r.texto;
    ASSERT_TRUE(dm->Conecta_Banco());
  }
  // Runs the integrity check for one Tag on the memory panel. The check must reset Tag to 0 and
  // return the opposite of the global failure flag. The corrupt table and record are kept for the
  // test. These tests pass 3 for the local consolidated tables, 4 for the shipment database and 2
  // for the range tables.
  bool Verifica(int tag) {
    talmir::Verificacao_Integridade v(painel);
    v.Tag = tag;
    bool intacta = v.Verifica_Integridade();
    EXPECT_EQ(v.Tag, 0);
    EXPECT_EQ(intacta, !talmir::Falha_Integridade());
    corrompida = v.Tabela_Corrompida;
    registro = v.Registro_Corrompido;
    return intacta;
  }
  // Runs the key calculation for one Tag (1 local, 2 shipment in these tests). It must succeed and
  // reset Tag to 0. Returns the names of the tables it re-keyed, in the order it walked them.
  std::vector<std::string> Recalcula(int tag) {
    talmir::Calculo_Chaves c(painel);
    c.Tag = tag;
    EXPECT_TRUE(c.Executa());
    EXPECT_EQ(c.Tag, 0);
    return c.Tabelas_Tratadas;
  }
  // Reads check_sum of every row in the order the select returns them, since there is no order by.
  // Tests compare these lists position by position.
  std::vector<std::string> Chaves_De(fb::Conexao& c, const std::string& tabela) {
    fb::Consulta q(c, "select check_sum from " + tabela);
    std::vector<std::string> v;
    for (q.Abre(); !q.Eof(); q.Proximo()) v.push_back(q[0].Texto());
    q.Fecha();
    return v;
  }
  // TB_CNS row for one manager at competence 200904, base 200904A.
  static Linha Gestor(const std::string& g) {
    return {{"CNS_CMP", "200904"}, {"CNS_GESTOR", g}, {"CNS_CONDIC", "PM"}, {"CNS_BDJUV", "200904A"}};
  }
  static Linha Secretaria(const std::string& g, const std::string& cgc) {
    return {{"SS_GESTAO", g}, {"SS_UFIBGE", "35"}, {"SS_UFSIGL", "SP"}, {"SS_CGC", cgc}, {"SS_CONDIC", "PM"},
            {"SS_ABDV", "1234-"}};
  }

  // Records what the check writes to named widgets: progresso["Gauge1"] holds a (position, total)
  // pair and textos holds label and edit texts.
  ui::Painel_Memoria painel;
  std::string corrompida;
  long long registro = 0;
};

TEST_F(Chaves, AlteracaoDeForaEDetectadaERecalculoACorrige) {
  Local("TB_CNS", {Gestor("351000")});
  Local("CNS_SS", {Secretaria("351000", "11.222.333/001"), Secretaria("351000", "55666777000188")});
  // Money as the loaders write it: 12.5 for NUMERIC 12.50, 3 for DOUBLE 3.0.
  Local("CNS_CRD", {{{"CRD_GESTOR", "351000"}, {"CRD_CGCCPF", "123"}, {"CRD_VL", 12.5}, {"CRDPAB", 0.0}},
                    {{"CRD_GESTOR", "351000"}, {"CRD_CGCCPF", "456"}, {"CRD_VL", 1234.05}, {"CRD_CC", "77-1"}},
                    {{"CRD_GESTOR", "351000"}, {"CRD_CGCCPF", "789"}, {"CRD_VL", 100.0}}});
  Local("CNS_VPA", {{{"VPA_PA", "030101007"}, {"VPA_CMP", "200904"}, {"VPA_TOTAL", 3.0}, {"VPA_SP", 10.25}}});
  // Checking the freshly keyed rows passes. Gauge1 stops at 15 of 17 because two tables of the
  // class are skipped.
  EXPECT_TRUE(Verifica(3));
  // 17 tables of the class with TB_CNS; CNS_UPSHA and CNS_VEPE are not checked.
  EXPECT_EQ(painel.progresso["Gauge1"], std::make_pair(15LL, 17LL));
  EXPECT_EQ(painel.textos["Panel2"], "Tabela de Gestores Consolidados");
  EXPECT_TRUE(mensagens.itens.empty());

  // isql changes the value without touching check_sum, so the stored key of the second CNS_CRD row
  // no longer matches its data.
  Isql("update CNS_CRD set CRD_VL = 1234.06 where CRD_CGCCPF = '456';");
  EXPECT_FALSE(Verifica(3));
  EXPECT_EQ(corrompida, "CNS_CRD");
  EXPECT_EQ(registro, 2);
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  // The text in parentheses is the key computed from the row's current data and position; it
  // starts with the record number 00000002.
  EXPECT_EQ(mensagens.Textos()[0], "Erro:2097 - Tabela (00000002456771123406)CNS_CRD (registro: 2) corrompida. "
                                   "O TALMIR ser\xE1 finalizado");
  // Edit1 during the check reads position/total(record): CNS_CRD is the fourth of 17 tables, and
  // the failure is at record 2.
  EXPECT_EQ(painel.textos["Edit1"], "4/17(2)");

  // Re-keying walks all 17 tables, starting with CNS_APA. Its Edit1 format puts a space before the
  // record in parentheses.
  auto tratadas = Recalcula(1);
  EXPECT_EQ(tratadas.front(), "CNS_APA");
  EXPECT_EQ(tratadas.size(), 17u);
  EXPECT_EQ(painel.textos["Edit1"], "17/17 (1)");  // TB_CNS comes last, with one row
  EXPECT_TRUE(Verifica(3));
  // A second re-keying finds nothing to change: every stored key stays as it was.
  auto antes = Chaves_De(dm->Juv_Local_IBDatabase, "CNS_CRD");
  Recalcula(1);
  EXPECT_EQ(Chaves_De(dm->Juv_Local_IBDatabase, "CNS_CRD"), antes);
  // Neither re-keying added a message: the count is still the single 2097 error from the earlier
  // check.
  EXPECT_EQ(mensagens.Textos().size(), 1u);
}

// Two rows carrying the same stored key (one copied over the other) each get
// a key of their own: rows are found by their place in the walk.
TEST_F(Chaves, LinhasComAMesmaChaveArmazenadaRecebemChavesProprias) {
  Local("CNS_SS", {Secretaria("351000", "1"), Secretaria("351000", "1")});
  // Both rows now carry the first row's key. Row 1 still matches it and row 2 does not, so record
  // 2 is reported.
  Sql("update CNS_SS set check_sum = (select first 1 check_sum from CNS_SS)");
  EXPECT_FALSE(Verifica(3));
  EXPECT_EQ(registro, 2);
  Recalcula(1);
  EXPECT_TRUE(Verifica(3));
  auto chaves = Chaves_De(dm->Juv_Local_IBDatabase, "CNS_SS");
  ASSERT_EQ(chaves.size(), 2u);
  EXPECT_NE(chaves[0], chaves[1]);
  // The decrypted key begins with the eight-digit, zero-padded record number, so rows with
  // identical data at positions 1 and 2 still get different keys.
  EXPECT_EQ(talmir::Decifra_Texto(chaves[0]).substr(0, 8), "00000001");
  EXPECT_EQ(talmir::Decifra_Texto(chaves[1]).substr(0, 8), "00000002");
}

// More changed rows than one write batch: every row still gets its own key.
TEST_F(Chaves, RecalculoDeTabelaGrandeInteira) {
  // 25003 rows are inserted with an empty check_sum, so none of them verifies before re-keying.
  Sql("execute block as declare i integer = 0; begin while (i < 25003) do begin "
      "insert into CNS_SS (SS_GESTAO, SS_CGC, check_sum) values ('351000', :i, ''); i = i + 1; end end");
  EXPECT_FALSE(Verifica(3));
  Recalcula(1);
  EXPECT_TRUE(Verifica(3));
  // The number of distinct keys equals the number of rows, so no row shared a key with another
  // across batches.
  EXPECT_EQ(Valor("select count(distinct check_sum) from CNS_SS"), "25003");
}

TEST_F(Chaves, ApagarAPrimeiraLinhaDesalinhaAsSeguintes) {
  Local("CNS_SS", {Secretaria("351000", "1"), Secretaria("351000", "2"), Secretaria("351000", "3")});
  // After the first row is deleted, the former second row is first in the walk, but its key still
  // encodes record 2, so record 1 fails.
  Sql("delete from CNS_SS where SS_CGC = '1'");
  EXPECT_FALSE(Verifica(3));
  EXPECT_EQ(corrompida, "CNS_SS");
  EXPECT_EQ(registro, 1);
}

TEST_F(Chaves, ChaveIlegivelContaComoDivergenteENaoDerruba) {
  Local("CNS_SS", {Secretaria("351000", "1"), Secretaria("351000", "2")});
  // A value that is not Base64 cannot be decrypted. The check reports it as a mismatch at record 2
  // and does not throw.
  Sql("update CNS_SS set check_sum = 'n\xE3o-base64!' where SS_CGC = '2'");
  EXPECT_FALSE(Verifica(3));
  EXPECT_EQ(registro, 2);
  // Cleared so that the only message left afterwards comes from the re-keying.
  mensagens.itens.clear();
  Recalcula(1);
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  // rfind(..., 0) == 0 tests that the message starts with this text; what follows it comes from
  // the decoder.
  EXPECT_EQ(mensagens.Textos()[0].rfind("Erro:2102 - Chave de seguran\xE7" "a ileg\xEDvel na tabela CNS_SS (registro: 2): "
                                        "Invalid Base64 Character",
                                        0),
            0u)
      << mensagens.Textos()[0];
  EXPECT_TRUE(Verifica(3));
}

TEST_F(Chaves, Gestor350000RecalculaSoTB_CNS) {
  Local("TB_CNS", {Gestor("351000"), Gestor("350000")});
  Local("CNS_SS", {Secretaria("351000", "1"), Secretaria("350000", "2")});
  Sql("delete from CNS_SS where SS_CGC = '1'");
  Sql("delete from TB_CNS where CNS_GESTOR = '351000'");
  // With only manager 350000 left in TB_CNS, re-keying handles TB_CNS alone. CNS_SS, whose first
  // row was deleted, stays corrupt.
  EXPECT_EQ(Recalcula(1), std::vector<std::string>{"TB_CNS"});
  EXPECT_FALSE(Verifica(3));
  EXPECT_EQ(corrompida, "CNS_SS");  // TB_CNS was re-keyed, CNS_SS left alone

  Sql("delete from TB_CNS");
  // With TB_CNS empty, all 17 tables are re-keyed again.
  EXPECT_EQ(Recalcula(1).size(), 17u);
  EXPECT_TRUE(Verifica(3));
}

TEST_F(Chaves, RemessaChaveVaziaEModoRelatorio) {
  Abre_Remessa();
  std::vector<Linha> apacs;
  // Seven TB_APA rows numbered 350900000001 to 350900000007.
  for (int i = 1; i <= 7; ++i) apacs.push_back({{"APA_NUM", "35090000000" + std::to_string(i)}, {"APA_CMP", "200904"}});
  Remessa("TB_APA", apacs);
  // A TB_PRD row stored with an explicitly empty key still lets the shipment check pass.
  Remessa("TB_PRD", {{{"PRD_UID", "1234567"}, {"check_sum", ""}}});
  Remessa("TB_CNS", {Gestor("351000")});
  EXPECT_TRUE(Verifica(4));
  // Rows without a key in the production tables stay without one.
  Recalcula(2);
  EXPECT_EQ(Chaves_De(dm->EXP_IBDatabase, "TB_PRD"), std::vector<std::string>{""});

  // Changes APA_CMP of the seventh row without re-keying it, which makes record 7 of TB_APA
  // corrupt.
  dm->EXP_IBDatabase.Executa("update TB_APA set APA_CMP = '200905' where APA_NUM = '350900000007'");
  dm->EXP_IBDatabase.Executa("update TB_SS set check_sum = ''");  // no rows: stays intact
  dm->EXP_IBTransaction.Commit();
  // In report mode the failure is written as a CR LF line to REL_TALMIR_VRFREM.TXT in the test
  // folder. No message is shown, and the line has no closing "O TALMIR será finalizado".
  talmir::Modo_Relatorio() = true;
  EXPECT_FALSE(Verifica(4));
  EXPECT_TRUE(mensagens.itens.empty());
  std::string rel = teste::Le_Arquivo(pasta->caminho() / "REL_TALMIR_VRFREM.TXT");
  EXPECT_NE(rel.find("Erro:2013 - Tabela (00000007350900000007200905)TB_APA (registro: 7) corrompida\r\n"),
            std::string::npos)
      << rel;

  // An empty key is no key outside the production tables; only the first
  // corrupt table in alphabetical order is reported.
  Remessa("TB_SS", {Secretaria("351000", "1")});
  dm->EXP_IBDatabase.Executa("update TB_SS set check_sum = ''");
  dm->EXP_IBTransaction.Commit();
  talmir::Modo_Relatorio() = false;
  EXPECT_FALSE(Verifica(4));
  EXPECT_EQ(corrompida, "TB_APA");
  // Restoring the old competence makes the stored TB_APA key match again, so TB_SS becomes the
  // first corrupt table.
  dm->EXP_IBDatabase.Executa("update TB_APA set APA_CMP = '200904' where APA_NUM = '350900000007'");
  dm->EXP_IBTransaction.Commit();
  EXPECT_FALSE(Verifica(4));
  EXPECT_EQ(corrompida, "TB_SS");
  EXPECT_EQ(mensagens.Textos().back(), "Erro:2097 - Tabela (0000000135SP112340PM351000)TB_SS (registro: 1) corrompida. "
                                       "O TALMIR ser\xE1 finalizado");
}

TEST_F(Chaves, ProducaoConfereSoOs50PrimeirosCaracteres) {
  Abre_Remessa();
  Linha prd = {{"PRD_UID", "1234567"}, {"PRD_CMP", "200904"}, {"PRD_FLH", "001"},       {"PRD_SEQ", "01"},
               {"PRD_PA", "0301010072"}, {"PRD_CBO", "225125"}, {"PRD_IDADE", "45"},  {"PRD_QT_P", "10"},
               {"PRD_QT_A", "10"}, {"PRD_MVM", "200904"}, {"PRD_CIDPRI", "A000"}, {"PRD_VL_A", 123.45}};
  std::vector<std::string> textos;
  // Builds the key text the way the check does: for each key column of TB_PRD, the row's value as
  // text, or an empty string when the row lacks that column.
  for (const auto& c : *talmir::Colunas_Chave("TB_PRD")) textos.push_back(prd.count(c) ? teste::Texto_Valor(prd[c]) : "");
  std::string t = talmir::Compoe_Chave(1, textos);
  // The key must be longer than 55 characters so that both altered positions, 49 and 50, lie
  // inside it.
  ASSERT_GT(t.size(), 55u);
  Linha depois_50 = prd, antes_50 = prd;
  // Replacing the character at index 50 (the 51st) keeps the key accepted. Replacing the one at
  // index 49 (the 50th) makes the check fail.
  depois_50["check_sum"] = talmir::Cifra_Texto(t.substr(0, 50) + "X" + t.substr(51));
  antes_50["check_sum"] = talmir::Cifra_Texto(t.substr(0, 49) + "X" + t.substr(50));
  Remessa("TB_PRD", {depois_50});
  EXPECT_TRUE(Verifica(4));
  dm->EXP_IBDatabase.Executa("delete from TB_PRD");
  dm->EXP_IBTransaction.Commit();
  Remessa("TB_PRD", {antes_50});
  EXPECT_FALSE(Verifica(4));
  EXPECT_EQ(corrompida, "TB_PRD");
}

TEST_F(Chaves, FaixasDeAPACComChaveNumerica) {
  // Creates S_FXAPAC if it is missing and the "MOV" tables, then commits before any row is
  // inserted.
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  if (!dm->Existe_Tabela("S_FXAPAC")) dm->Juv_Local_IBDatabase.Executa(catalogo::Sql_Cria_Tabela(catalogo::Local("S_FXAPAC")));
  dm->Cria_tabelas_banco("MOV");
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  dm->JUV_IBTransaction.Commit();
  // The numeric range key applies here only because the current competence is 200904.
  ASSERT_EQ(talmir::Estado().cmp, "200904");
  // Table 57, item FXAPAC of S_CDN holds the salt ("12") that the APAC range key reads.
  Local("S_CDN", {{{"CDN_TB", "57"}, {"CDN_IT", "FXAPAC"}, {"CDN_DSCR", "12"}}});
  talmir::Regra_Faixa r = talmir::Regra_Faixa::Da_Configuracao();
  std::vector<Linha> faixas;
  for (int n = 1; n <= 3; ++n) {
    // Ranges n = 1..3 are 3509000n00 to 3509000n99, each keyed with its 1-based position n.
    std::string ini = std::to_string(3509000000LL + n * 100), fim = std::to_string(3509000000LL + n * 100 + 99);
    faixas.push_back({{"FX_INI", ini}, {"FX_FIM", fim},
                      {"check_sum", talmir::Faixa_Armazenada(talmir::Calcula_Faixa(
                                        ini, fim, n, talmir::Estado().min_bdjuv, "200904", "12", r))}});
  }
  Local("S_FXAPAC", faixas);
  // Codigo_Faixa_APAC finds the salt in S_CDN itself and yields the same code as decoding the
  // stored form of the first range.
  EXPECT_EQ(talmir::Codigo_Faixa_APAC("3509000100", "3509000199", 1, talmir::Estado().min_bdjuv, "200904"),
            talmir::Faixa_Decodificada(faixas[0]["check_sum"].texto()));
  EXPECT_TRUE(Verifica(2));

  // The range check shows its message even in report mode.
  Sql("delete from S_FXAPAC where FX_INI = '3509000100'");
  talmir::Modo_Relatorio() = true;
  // Unlike the general check, the range failure shows its 2098 message in report mode, with no key
  // text in it, and writes no report file.
  EXPECT_FALSE(Verifica(2));
  EXPECT_EQ(corrompida, "S_FXAPAC");
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  EXPECT_EQ(mensagens.Textos()[0], "Erro:2098 - Tabela S_FXAPAC (registro: 1) corrompida. O TALMIR ser\xE1 finalizado");
  EXPECT_FALSE(std::filesystem::exists(pasta->caminho() / "REL_TALMIR_VRFREM.TXT"));

  EXPECT_TRUE(talmir::Recalcula_Chaves_Tabela("S_FXAPAC"));
  EXPECT_TRUE(Verifica(2));
  // Recalcula_Chaves_Tabela returns false for S_PRD.
  EXPECT_FALSE(talmir::Recalcula_Chaves_Tabela("S_PRD"));

  // Without its salt row the range key cannot be computed.
  Sql("delete from S_CDN");
  // With no salt row, the code is an empty string and error 2029 is reported. Recalculating the
  // ranges then fails with 2028.
  EXPECT_EQ(talmir::Codigo_Faixa_APAC("1", "2", 1, "200001A", "200904"), "");
  EXPECT_EQ(mensagens.Textos().back().rfind("Erro:2029 - Erro ao calcular check_sum da faixa de APAC ", 0), 0u);
  EXPECT_FALSE(talmir::Recalcula_Chaves_FXAPAC());
  EXPECT_EQ(mensagens.Textos().back().rfind("Erro:2028 - Erro ao gerar check_sum da faixa de APAC ", 0), 0u);
}

// Before 200904 the used-number tables carry ordinary keys of FX_INI and FX_FIM.
TEST_F(Chaves, FaixasComChaveComumAntesDe200904) {
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  if (!dm->Existe_Tabela("S_FXAPAC")) dm->Juv_Local_IBDatabase.Executa(catalogo::Sql_Cria_Tabela(catalogo::Local("S_FXAPAC")));
  dm->Cria_tabelas_banco("MOV");
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  dm->JUV_IBTransaction.Commit();
  // An ordinary key needs more than the 15 characters of the numeric one:
  // the columns as created hold it.
  talmir::Estado().cmp = "200801";
  // The bogus key 'X' is replaced. Its decrypted text "0000000112" is record 00000001 followed by
  // FX_INI "1" and FX_FIM "2".
  Sql("insert into S_FXRAAS (FX_INI, FX_FIM, check_sum) values ('1', '2', 'X')");
  EXPECT_TRUE(talmir::Recalcula_Chaves_Tabela("S_FXRAAS"));
  EXPECT_EQ(talmir::Decifra_Texto(Chaves_De(dm->Juv_Local_IBDatabase, "S_FXRAAS").at(0)), "0000000112");
  Sql("delete from S_FXRAAS");
  mensagens.itens.clear();
  std::vector<Linha> faixas = {{{"FX_INI", "100"}, {"FX_FIM", "199"}}, {{"FX_INI", "200"}, {"FX_FIM", "299"}},
                               {{"FX_INI", "300"}, {"FX_FIM", "399"}}};
  Local("S_FXAPAC", faixas);
  Local("S_FXRAAS", faixas);
  EXPECT_TRUE(Verifica(2));
  Sql("delete from S_FXAPAC where FX_INI = '100'");
  EXPECT_FALSE(Verifica(2));
  // The parenthesized key is the one the row now at position 1 (200 to 299) should carry. It
  // matches the text that recalculation later stores for the same data.
  EXPECT_EQ(mensagens.Textos().back(), "Erro:2097 - Tabela (00000001200299)S_FXAPAC (registro: 1) corrompida. "
                                       "O TALMIR ser\xE1 finalizado");
  // With a panel and a label name, recalculation also writes its status text to that label.
  EXPECT_TRUE(talmir::Recalcula_Chaves_Tabela("S_FXAPAC", &painel, "Label_Status"));
  EXPECT_EQ(painel.textos["Label_Status"], "Aguarde, gerando cadastro de Faixas de APACs Pagas 00000001");
  EXPECT_TRUE(Verifica(2));

  Sql("delete from S_FXRAAS where FX_INI = '100'");
  EXPECT_TRUE(talmir::Recalcula_Chaves_Tabela("S_FXRAAS"));
  auto chaves = Chaves_De(dm->Juv_Local_IBDatabase, "S_FXRAAS");
  ASSERT_EQ(chaves.size(), 2u);
  // After the deletion, each remaining range is keyed by its new position: 00000001 for 200-299
  // and 00000002 for 300-399.
  EXPECT_EQ(talmir::Decifra_Texto(chaves[0]), "00000001200299");
  EXPECT_EQ(talmir::Decifra_Texto(chaves[1]), "00000002300399");

  // The RAAS range key trims its salt; the APAC one reads it as it is.
  Local("S_CDN", {{{"CDN_TB", "57"}, {"CDN_IT", "FXRAAS"}, {"CDN_DSCR", " 7 "}}});
  talmir::Regra_Faixa r = talmir::Regra_Faixa::Da_Configuracao();
  // The stored salt " 7 " gives the same code as a bare "7", because the RAAS key trims it.
  EXPECT_EQ(talmir::Codigo_Faixa_RAAS("100", "199", 1, "200001A", "201404"),
            talmir::Calcula_Faixa("100", "199", 1, "200001A", "201404", "7", r));
}

TEST_F(Chaves, SalDasTabelasNacionais) {
  Local("S_CDN", {{{"CDN_TB", "57"}, {"CDN_IT", "PACBO"}, {"CDN_DSCR", " K9x2 "}}});
  const struct {
    const char* tabela;
    const char* cmp;
    const char* sal;
  } casos[] = {{"S_PACBO", "200904", "K9x2"},
               {"S_PACBO", "200903", ""},
               {"S_CIDM", "201001", ""},  // not a salted table
               {"S_PA", "201001", "N\xE3oEncontradonatabelaSCDN"}};
  for (const auto& c : casos) EXPECT_EQ(talmir::Sal_Tabela(c.tabela, c.cmp), c.sal) << c.tabela << " " << c.cmp;
  // Worked example: record 1 gives "00000001", the column gives "0101" and the salt gives "K9x2",
  // joined with nothing between them.
  EXPECT_EQ(talmir::Compoe_Chave(1, {"0101"}, talmir::Sal_Tabela("S_PACBO", "200904")), "000000010101K9x2");
}

TEST_F(Chaves, TabelaVaziaPassaERecalculoDeTB_CNS) {
  // A table with no rows passes the check.
  EXPECT_TRUE(Verifica(3));
  Local("TB_CNS", {Gestor("351000"), Gestor("352000")});
  // Deleting the first of two TB_CNS rows shifts the second into position 1, whose key encodes
  // position 2.
  Sql("delete from TB_CNS where CNS_GESTOR = '351000'");
  EXPECT_FALSE(Verifica(3));
  EXPECT_TRUE(talmir::Recalcula_Chaves_Tabela("TB_CNS"));
  EXPECT_TRUE(Verifica(3));
}

// The schema update deletes managers whose control row is missing and ends
// the program; the consolidated tables it leaves must still verify.
TEST_F(Chaves, AtualizacaoQueApagaGestoresRecalculaAsChaves) {
  Local("TB_CNS", {Gestor("351000")});
  Local("CNS_IPU", {{{"IPU_GESTOR", "352000"}, {"IPU_CONDIC", "PM"}, {"IPU_UID", "1"}},
                    {{"IPU_GESTOR", "351000"}, {"IPU_CONDIC", "PM"}, {"IPU_UID", "2"}}});
  Local("CNS_SS", {Secretaria("352000", "1"), Secretaria("351000", "2")});
  // Three yes answers for the update's questions. The update deletes the CNS_IPU row of manager
  // 352000, which has no TB_CNS row, and then ends the program with Fim_Programa.
  mensagens.respostas = {true, true, true};
  EXPECT_THROW(talmir::Atualiza_Banco(), ui::Fim_Programa);
  EXPECT_EQ(Conta("CNS_IPU"), 1);
  EXPECT_TRUE(Verifica(3)) << corrompida;
}

}  // namespace
