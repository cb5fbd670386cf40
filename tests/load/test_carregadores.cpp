// The table loaders on small dBase fixtures and a real embedded database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "amostra.h"
#include "banco_teste.h"
#include "carregadores.h"
#include "catalogo.h"
#include "chaves.h"
#include "cifra.h"
#include "dbf_escrita.h"
#include "estado.h"
#include "integridade.h"

namespace {

using talmir::Carregadores_JUV;
using talmir::Entrada_Carga;
using Registro = std::map<std::string, std::string>;

// The competence used for every fixture record and for the global state set in SetUp.
const std::string kCmp = "201512";

// Fixture with a database but no kit. The tables the loaders need are created here, and each test
// writes its processed files into juv.
class Carregadores : public teste::Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    // These three tables come from catalogue definitions. The movement tables come from
    // Cria_tabelas_banco("MOV") below, inside a transaction that is committed before the tests
    // run.
    for (const char* t : {"S_CDN", "S_PA", "S_FXAPAC"}) Sql(catalogo::Sql_Cria_Tabela(catalogo::Local(t)));
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    dm->Cria_tabelas_banco("MOV");
    dm->JUV_IBTransaction.Commit();
    juv = pasta->Texto() + "juv/";
    std::filesystem::create_directories(juv);
    // Global state read by the loaders and by the key code; it is set to kCmp before any loader is
    // built.
    talmir::Estado().cmp = kCmp;
  }

  // Load input for one competence: the folder, the box values and the six-competence window.
  // Worked example for 201512: janela holds 201512, 201511, 201510, 201509, 201508 and 201507,
  // from 0 to 5 months back.
  Entrada_Carga Entrada(const std::string& cmp = kCmp) {
    Entrada_Carga e;
    e.pasta = juv;
    e.le_cmp = cmp;
    e.le_gestao = "230440";
    e.le_bdjuv = amostra::Versoes::BDJUV(cmp);
    e.cmp = cmp;
    for (int i = 0; i < 6; ++i) e.janela[static_cast<std::size_t>(i)] = amostra::Competencia_Anterior(cmp, i);
    return e;
  }

  // A processed file with the sample's layout, fields set by name.
  void Grava(const std::string& arquivo, const std::vector<Registro>& registros,
             std::vector<amostra::Campo_DBF> layout = {}) {
    // Defaults to the generated layout. A caller can pass a changed one, as the DPG test does with
    // the width of DPG_RC.
    if (layout.empty()) layout = amostra::Layout(arquivo);
    amostra::Escritor_DBF w(juv + arquivo, layout);
    for (const auto& r : registros) {
      for (const auto& [campo, valor] : r) w.Define(campo, valor);
      w.Grava();
    }
    w.Fecha();
  }

  // Stores the FXAPAC and FXRAAS entries of S_CDN table 57, built by amostra::Sal from a seed. The
  // range tests pass the same seed to Gera_Processado.
  void Sais(std::uint64_t semente) {
    for (const char* item : {"FXAPAC", "FXRAAS"})
      Sql("insert into S_CDN (CDN_TB, CDN_IT, CDN_DSCR) values ('57', '" + std::string(item) + "', '" +
          amostra::Sal(item, semente) + "')");
  }

  std::vector<std::string> Textos() const { return mensagens.Textos(); }

  // Folder of the processed files, under the fixture's temporary folder.
  std::string juv;
  ui::Painel_Memoria painel;
};

// ------------------------------------------------------------ conversions

TEST(Conversoes, DinheiroInteiroEAcentos) {
  // Worked examples: fifteen digits are cents, so 000000000012345 is 12345 cents and prints as
  // 123.45. 10000 cents prints as 100 and 123450 as 1234.5, with trailing zeros dropped. In "
  // 1.234,50" the dot groups thousands and the comma marks the decimals. Empty or non-numeric text
  // gives 0.
  struct Caso { const char* campo; long long centesimos; const char* texto; };
  for (const Caso& c : {Caso{"000000000012345", 12345, "123.45"}, Caso{"000000000010000", 10000, "100"},
                        Caso{"  1.234,50", 123450, "1234.5"}, Caso{"", 0, "0"}, Caso{"12A", 0, "0"},
                        Caso{"000000000000007", 7, "0.07"}}) {
    talmir::Dinheiro d = talmir::Valor_Monetario(c.campo);
    EXPECT_EQ(d.centesimos, c.centesimos) << c.campo;
    EXPECT_EQ(d.Texto(), c.texto) << c.campo;
  }
  // Valor_Inteiro trims blanks. It gives 0 for blank text and for a space between digits.
  EXPECT_EQ(talmir::Valor_Inteiro("  042"), 42);
  EXPECT_EQ(talmir::Valor_Inteiro("   "), 0);
  EXPECT_EQ(talmir::Valor_Inteiro("4 2"), 0);
  // Accented letters lose the accent and the apostrophe becomes a space. In the second case º and
  // ª become o and a, while §, #, & and ! become spaces.
  EXPECT_EQ(talmir::Remove_Acentos("JOÃO D'ÁVILA"), "JOAO D AVILA");
  EXPECT_EQ(talmir::Remove_Acentos("Nº§ª(x)#&!"), "No a(x)   ");
}

// ------------------------------------------------------------ services and occupations

TEST_F(Carregadores, ServicosGuardamAJanelaDeSeisCompetencias) {
  // Service records of unit 2400017 for a given competence and SRV_SR code.
  auto srv = [](const std::string& cmp, const char* sr) {
    return Registro{{"SRV_UID", "2400017"}, {"SRV_CMP", cmp}, {"SRV_SR", sr}, {"SRV_CSF", "001"}};
  };
  // c6 is six months back, just outside the window of 0 to 5.
  const std::string c1 = amostra::Competencia_Anterior(kCmp, 1), c2 = amostra::Competencia_Anterior(kCmp, 2),
                    c6 = amostra::Competencia_Anterior(kCmp, 6);
  // Five records: c6 is not stored, and of the other four one is not stored either, leaving 3
  // rows. No message appears even though c1 occurs twice.
  Grava("SRV.DBF", {srv(c6, "135"), srv(c2, "135"), srv(kCmp, "135"), srv(c1, "145"), srv(c1, "145")});
  Carregadores_JUV c(*dm, painel, Entrada());
  ASSERT_TRUE(c.Carrega_SRV()) << ::testing::PrintToString(Textos());
  EXPECT_TRUE(Textos().empty());
  EXPECT_EQ(Conta("S_SRV"), 3);
  EXPECT_EQ(Valor("select count(*) from S_SRV where SRV_CMP = '" + c6 + "'"), "0");
  // srv_anterior is set when records of earlier competences are present. With only kCmp, below, it
  // stays false.
  EXPECT_TRUE(c.srv_anterior);
  // The status line counts records read: all five, including those not stored.
  EXPECT_EQ(painel.textos[Carregadores_JUV::kStatus], "Importando Serviços (5/5)");

  Carregadores_JUV so_atual(*dm, painel, Entrada());
  Sql("delete from S_SRV");
  Grava("SRV.DBF", {srv(kCmp, "135")});
  ASSERT_TRUE(so_atual.Carrega_SRV());
  EXPECT_FALSE(so_atual.srv_anterior);
}

TEST_F(Carregadores, CadastroDuplicadoDaCompetenciaEncerraOPrograma) {
  // The same record twice in the current competence, unlike the earlier-competence duplicate
  // above.
  const Registro srv{{"SRV_UID", "2400017"}, {"SRV_CMP", kCmp}, {"SRV_SR", "135"}, {"SRV_CSF", "001"}};
  const Registro emu{{"EMU_UID", "2400017"}, {"EMU_CMP", kCmp}, {"EMU_EMA", "225125"}, {"EMU_QT_PR", "1"}};
  const std::string fim = "Erro:2068 - Volte o Backup do JUV e corrija o cadastro\r\rO TALMIR será encerrado";
  struct Caso { bool emu; std::string primeira; };
  for (const Caso& caso : {Caso{false, "Erro:2067 - Arquivo: SRV.DBF - Registro: 00000001\rCMP: 201512\rCNES: "
                                       "2400017\rSRV: 135\rClass: 001\r\rDUPLICADO"},
                           Caso{true, "Erro:2070 - Arquivo: EMU.DBF - Registro: 00000001\rCMP: 201512\rCNES: "
                                      "2400017\rCBO: 225125\r\rDUPLICADO"}}) {
    mensagens.itens.clear();
    // Each case writes only the file that its loader reads.
    if (caso.emu) Grava("EMU.DBF", {emu, emu});
    else Grava("SRV.DBF", {srv, srv});
    Carregadores_JUV c(*dm, painel, Entrada());
    // Both loaders end the program by throwing ui::Fim_Programa after two messages: the record's
    // details, then the fixed closing text.
    EXPECT_THROW(caso.emu ? c.Carrega_EMU() : c.Carrega_SRV(), ui::Fim_Programa);
    EXPECT_EQ(Textos(), (std::vector<std::string>{caso.primeira, fim}));
  }
}

// ------------------------------------------------------------ kept records and conversions

TEST_F(Carregadores, ProgramacaoSoComProcedimentoDeNoveDigitos) {
  auto ipu = [](const char* pa, const std::string& cmp) {
    return Registro{{"IPU_UID", "2400017"}, {"IPU_CMP", cmp},        {"IPU_TPFIN", "2"},
                    {"IPU_PA", pa},         {"IPU_QT_O", "10"},      {"IPU_VU_O", "000000000000150"},
                    {"IPU_MVM", cmp}};
  };
  // Four IPU records: an all-zero procedure, an eight-digit one, a nine-digit one of kCmp, and a
  // nine-digit one of the previous competence. Only 030101001 is stored.
  Grava("IPU.DBF", {ipu("000000000", kCmp), ipu("03010100", kCmp), ipu("030101001", kCmp),
                    ipu("030101002", amostra::Competencia_Anterior(kCmp, 1))});
  Carregadores_JUV c(*dm, painel, Entrada());
  ASSERT_TRUE(c.Carrega_IPU());
  EXPECT_EQ(Conta("S_IPU"), 1);
  EXPECT_EQ(Valor("select IPU_PA from S_IPU"), "030101001");
  // IPU_VU_O 000000000000150 is 150 cents, stored as 1.5.
  EXPECT_EQ(Valor("select IPU_VU_O from S_IPU"), "1.5");
}

TEST_F(Carregadores, DiferencaDePagamentoPelaLarguraDoCampoRc) {
  // The same two records are loaded with DPG_RC two and then four characters wide.
  for (int largura : {2, 4}) {
    auto layout = amostra::Layout("S_DPG.DBF");
    for (auto& f : layout)
      if (f.nome == "DPG_RC") f.tamanho = largura;
    // Rows from the previous width are deleted, so the count is per round.
    Sql("delete from S_DPG");
    Grava("S_DPG.DBF",
          {{{"DPG_CMP", kCmp}, {"DPG_PA", "0301010019"}, {"DPG_MVM", kCmp}, {"DPG_RC", "12"}, {"DPG_QT", "3"}},
           {{"DPG_CMP", kCmp}, {"DPG_PA", "0301010019"}, {"DPG_MVM", "201511"}, {"DPG_RC", "12"}}},
          layout);
    Carregadores_JUV c(*dm, painel, Entrada());
    ASSERT_TRUE(c.Carrega_DPG());
    EXPECT_EQ(Conta("S_DPG"), 1);
    // At four characters wide the stored value is "12  ", padded; at two wide it is stored as
    // "0000". The ten-digit DPG_PA is stored as its first nine digits, and the record with DPG_MVM
    // 201511 is not stored.
    EXPECT_EQ(Valor("select DPG_RC from S_DPG"), largura == 4 ? "12  " : "0000") << largura;
    EXPECT_EQ(Valor("select DPG_PA from S_DPG"), "030101001");
  }
}

TEST_F(Carregadores, ProducaoComTotalZeroFalhaCom2072) {
  // Two production records, both with approved quantity 0.
  Grava("S_PRD.DBF", {{{"PRD_UID", "2400017"}, {"PRD_QT_A", "0"}, {"PRD_VL_A", "000000000000000"}},
                      {{"PRD_UID", "2400024"}, {"PRD_QT_A", "0"}, {"PRD_VL_A", "000000000000000"}}});
  Carregadores_JUV c(*dm, painel, Entrada());
  // The loader returns false with error 2072 when the approved total is zero.
  EXPECT_FALSE(c.Carrega_PRD());
  EXPECT_EQ(Textos(), std::vector<std::string>{
                          "Erro:2072 - Arquivo S_PRD.DBF com quantidade aprovada total igual a zero.\rOu o JUV está "
                          "sem produção, ou com 100% da produção marcada com erro. Processo encerrado!"});
  EXPECT_EQ(Conta("S_PRD"), 2);  // left to the driver's rollback
}

TEST_F(Carregadores, DinheiroGuardadoEEscritoNaChave) {
  // One production record with money 000000000012345. recusado differs only in PRD_FLQT.
  Registro prd{{"PRD_UID", "2400017"}, {"PRD_CMP", kCmp},      {"PRD_FLH", "001"},    {"PRD_SEQ", "01"},
               {"PRD_PA", "0301010019"}, {"PRD_CBO", "225125"}, {"PRD_IDADE", " 42"}, {"PRD_QT_P", "1"},
               {"PRD_QT_A", "1"},        {"PRD_MVM", kCmp},     {"PRD_FLQT", "K"},     {"PRD_RC", "0000"},
               {"PRD_VL_A", "000000000012345"}};
  Registro recusado = prd;
  recusado["PRD_FLQT"] = "1";
  Grava("S_PRD.DBF", {prd, recusado});
  Carregadores_JUV c(*dm, painel, Entrada());
  ASSERT_TRUE(c.Carrega_PRD());
  // The money is stored as 123.45.
  EXPECT_EQ(Valor("select PRD_VL_A from S_PRD where PRD_FLQT = 'K'"), "123.45");
  // The expected key is Compoe_Chave over the field values in the order shown, with the money as
  // 123.45 and empty strings for the fields the record leaves blank.
  const std::string esperada =
      talmir::Compoe_Chave(1, {"2400017", kCmp, "001", "01", "0301010019", "225125", "42", "1", "1", kCmp, "",
                               "", "", "0000", "", "", "", "123.45"});
  // The stored check_sum decrypts with Decifra_Texto to exactly that key.
  EXPECT_EQ(talmir::Decifra_Texto(Valor("select check_sum from S_PRD where PRD_FLQT = 'K'")), esperada);
  // The key text holds the digits 12345.
  EXPECT_NE(esperada.find("12345"), std::string::npos);
  // The record with PRD_FLQT '1' is stored with an empty check_sum.
  EXPECT_EQ(Valor("select check_sum from S_PRD where PRD_FLQT = '1'"), "");
  ASSERT_NE(c.Contagem("S_PRD"), nullptr);
  // Both records are counted as read, and both as written.
  EXPECT_EQ(c.Contagem("S_PRD")->lidos, 2);
  EXPECT_EQ(c.Contagem("S_PRD")->gravados, 2);
}

TEST_F(Carregadores, EtniaNaoInformadaNoFimDe2010) {
  struct Caso { const char* cmp; const char* raca; const char* etnia; };
  // Three cases: race 05 in 201011 gets ethnicity 9999, while 201101 or race 01 leave it blank.
  for (const Caso& caso : {Caso{"201011", "05", "9999"}, Caso{"201101", "05", ""}, Caso{"201011", "01", ""}}) {
    // Both tables are emptied, so each case reads one row.
    Sql("delete from S_APA");
    Sql("delete from S_BPI");
    Grava("APA.DBF", {{{"APA_CMP", caso.cmp}, {"APA_MVM", kCmp}, {"APA_RACA", caso.raca}, {"APA_INERPP", "N"}}});
    Grava("S_BPI.DBF", {{{"BPI_CMP", caso.cmp}, {"BPI_RACA", caso.raca}, {"BPI_NMPAC", "JOÃO D'ÁVILA"}}});
    // A new loader for each case, so qtd_apac counts only this case's one APAC.
    Carregadores_JUV c(*dm, painel, Entrada());
    ASSERT_TRUE(c.Carrega_APA());
    ASSERT_TRUE(c.Carrega_BPI());
    EXPECT_EQ(Valor("select trim(APA_ETNIA) from S_APA"), caso.etnia) << caso.cmp << caso.raca;
    EXPECT_EQ(Valor("select trim(BPI_ETNIA) from S_BPI"), caso.etnia) << caso.cmp << caso.raca;
    EXPECT_EQ(Valor("select trim(BPI_NMPAC) from S_BPI"), "JOAO D AVILA");
    // APA_SMTRD, which the file does not set, is stored as one space.
    EXPECT_EQ(Valor("select APA_SMTRD from S_APA"), " ");
    EXPECT_EQ(c.qtd_apac, 1);
  }
}

TEST_F(Carregadores, ProducaoRepetidaSoEm201212) {
  // One repeated-production record with origin movement 201211.
  Grava("S_PRDREP.DBF", {{{"PRD_UID", "2400017"}, {"PRD_MVMORI", "201211"}}});
  // With competence 201212 the file is read and its row is stored.
  Carregadores_JUV em_201212(*dm, painel, Entrada("201212"));
  ASSERT_TRUE(em_201212.Carrega_PRDREP());
  EXPECT_EQ(Conta("S_PRDREP"), 1);
  EXPECT_EQ(Valor("select PRD_MVMORI from S_PRDREP"), "201211");

  // In any other month the file is not even opened: a damaged one does no harm.
  Sql("delete from S_PRDREP");
  // Overwrites the file with plain text. With kCmp the loader still returns true, stores nothing
  // and shows no message.
  std::ofstream(juv + "S_PRDREP.DBF", std::ios::trunc) << "not a table";
  Carregadores_JUV outro(*dm, painel, Entrada());
  EXPECT_TRUE(outro.Carrega_PRDREP());
  EXPECT_EQ(Conta("S_PRDREP"), 0);
  EXPECT_TRUE(Textos().empty());
}

TEST_F(Carregadores, ArquivoAusenteEhNomeado) {
  // Each case pairs a loader, called through a member pointer, with the start of its missing-file
  // message.
  struct Caso { bool (Carregadores_JUV::*carrega)(); const char* texto; };
  const std::string fim = " não encontrado na pasta do JUV. Processo encerrado!";
  for (const Caso& caso :
       {Caso{&Carregadores_JUV::Carrega_PRDHST, "Erro:2073 - Arquivo S_PRDHST.DBF"},
        Caso{&Carregadores_JUV::Carrega_FXRAAS, "Erro:2073 - Arquivo S_FXRAAS.DBF"},
        Caso{&Carregadores_JUV::Carrega_FXAPAC, "Erro:2073 - Arquivo S_FXAPAC.DBF"},
        Caso{&Carregadores_JUV::Carrega_SRV, "Erro:2073 - Arquivo S_SRV.DBF"},
        Caso{&Carregadores_JUV::Carrega_IPU, "Erro:2073 - Arquivo IPU.DBF"}}) {
    mensagens.itens.clear();
    Carregadores_JUV c(*dm, painel, Entrada());
    // The folder has no processed files, so each loader returns false with one message.
    EXPECT_FALSE((c.*caso.carrega)());
    EXPECT_EQ(Textos(), std::vector<std::string>{caso.texto + fim});
  }
  mensagens.itens.clear();
  Carregadores_JUV c(*dm, painel, Entrada());
  // The production loader's missing-file message has a different ending.
  EXPECT_FALSE(c.Carrega_PRD());
  EXPECT_EQ(Textos(), std::vector<std::string>{
                          "Erro:2073 - Arquivo S_PRD.DBF não encontrado na pasta do JUV. Favor verificar"});
}

// ------------------------------------------------------------ used-number ranges

TEST_F(Carregadores, FaixasValidasSubstituemAsAnterioresECorrompidasAsMantem) {
  // raas picks the loader, falha is the generator fault that damages that range file, tabela is
  // the table, and erro is the expected message.
  struct Caso {
    bool raas;
    const char* falha;
    const char* tabela;
    const char* erro;
  };
  for (const Caso& caso :
       {Caso{false, "faixa_apac_corrompida", "S_FXAPAC",
             "Erro:2064 - Tabela FAIXAS DE APACs JA UTILIZADAS corrompida. Descompactar novamente o BDTALMIR"},
        Caso{true, "faixa_raas_corrompida", "S_FXRAAS",
             "Erro:2064 - Tabela FAIXAS DE RAAS JA UTILIZADAS corrompida. Descompactar novamente o BDTALMIR"}}) {
    SCOPED_TRACE(caso.tabela);
    // S_CDN is emptied, so Sais(7) does not add the table 57 rows twice in the second case.
    Sql("delete from S_CDN");
    Sais(7);
    Sql(std::string("delete from ") + caso.tabela);
    // A prior range whose CHECK_SUM 'anterior' shows whether the table was touched.
    Sql(std::string("insert into ") + caso.tabela + " (FX_INI, FX_FIM, CHECK_SUM) values ('231400000001', "
        "'231400000002', 'anterior')");
    amostra::Opcoes o;
    o.competencia = kCmp;
    o.registros = 20;
    // Seed 7, the same as in Sais(7).
    o.semente = 7;
    o.falhas = {caso.falha};
    amostra::Gera_Processado(juv, o);

    mensagens.itens.clear();
    // The loader runs in a transaction started here and committed afterwards.
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    Carregadores_JUV corrompida(*dm, painel, Entrada());
    // With the damaged file the loader returns false with error 2064, and the prior row stays
    // alone with its 'anterior' CHECK_SUM.
    EXPECT_FALSE(caso.raas ? corrompida.Carrega_FXRAAS() : corrompida.Carrega_FXAPAC());
    EXPECT_EQ(Textos(), std::vector<std::string>{caso.erro});
    EXPECT_EQ(Valor(std::string("select count(*) from ") + caso.tabela), "1");
    EXPECT_EQ(Valor(std::string("select CHECK_SUM from ") + caso.tabela), "anterior");
    dm->JUV_IBTransaction.Commit();

    // Regenerated without the fault, so the valid file replaces the prior row.
    o.falhas.clear();
    amostra::Gera_Processado(juv, o);
    mensagens.itens.clear();
    Carregadores_JUV valida(*dm, painel, Entrada());
    ASSERT_TRUE(caso.raas ? valida.Carrega_FXRAAS() : valida.Carrega_FXAPAC()) << ::testing::PrintToString(Textos());
    // Three ranges of the manager's state; another state's range is checked and skipped.
    EXPECT_EQ(Valor(std::string("select count(*) from ") + caso.tabela), "3");
    // No range outside prefix 23 is stored.
    EXPECT_EQ(Valor(std::string("select count(*) from ") + caso.tabela + " where not FX_INI starting with '23'"), "0");
    dm->JUV_IBTransaction.Commit();
    // min_bdjuv is set before Recalcula_Chaves_Tabela, which must succeed with no message.
    talmir::Estado().min_bdjuv = amostra::Versoes::BDJUV(kCmp);
    EXPECT_TRUE(talmir::Recalcula_Chaves_Tabela(caso.tabela));
    EXPECT_TRUE(Textos().empty()) << ::testing::PrintToString(Textos());
  }
  ui::Painel_Memoria p;
  talmir::Verificacao_Integridade v(p);
  v.Tag = 2;
  // With both range tables reloaded and rekeyed, the integrity check with Tag 2 passes.
  EXPECT_TRUE(v.Verifica_Integridade()) << v.Tabela_Corrompida << ::testing::PrintToString(Textos());
}

// ------------------------------------------------------------ a whole month

TEST_F(Carregadores, MesGeradoCarregaInteiroETodaChaveConfere) {
  // Seed 3 for both the table 57 entries and the generator.
  Sais(3);
  amostra::Opcoes o;
  o.competencia = kCmp;
  o.registros = 300;
  o.semente = 3;
  amostra::Gera_Processado(juv, o);
  // All loaders run in one transaction, which is committed after the counts are checked.
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  Carregadores_JUV c(*dm, painel, Entrada());
  using C = Carregadores_JUV;
  // Loaders in a fixed order. ASSERT stops at the first one that fails and prints its name and the
  // messages.
  struct Passo { const char* nome; bool (C::*carrega)(); };
  const Passo passos[] = {
      {"UPS", &C::Carrega_UPS},       {"RAS", &C::Carrega_RAS},       {"BPI", &C::Carrega_BPI},
      {"CFA", &C::Carrega_CFA},       {"CRD", &C::Carrega_CRD},       {"APA", &C::Carrega_APA},
      {"DPG", &C::Carrega_DPG},       {"FORNEC", &C::Carrega_FORNEC}, {"IPU", &C::Carrega_IPU},
      {"MNT", &C::Carrega_MNT},       {"PRD", &C::Carrega_PRD},       {"SRV", &C::Carrega_SRV},
      {"EMU", &C::Carrega_EMU},       {"SS", &C::Carrega_SS},         {"VPA", &C::Carrega_VPA},
      {"CADMUN", &C::Carrega_CADMUN}, {"ADESAO", &C::Carrega_ADESAO}, {"UPSHA", &C::Carrega_UPSHA},
      {"TRMOTC", &C::Carrega_TRMOTC}, {"UPSPRF", &C::Carrega_UPSPRF}, {"EQUIPE", &C::Carrega_EQUIPE},
      {"PAREGR", &C::Carrega_PAREGR}, {"PRDREP", &C::Carrega_PRDREP}, {"PRDHST", &C::Carrega_PRDHST},
      {"FXRAAS", &C::Carrega_FXRAAS}, {"FXAPAC", &C::Carrega_FXAPAC}};
  for (const Passo& p : passos) ASSERT_TRUE((c.*p.carrega)()) << p.nome << ::testing::PrintToString(Textos());
  EXPECT_TRUE(Textos().empty()) << ::testing::PrintToString(Textos());
  // Counters filled by the loaders: the APAC, RAAS and CRD counts are positive, and VPA is exactly
  // 3.
  EXPECT_GT(c.qtd_apac, 0);
  EXPECT_GT(c.qtd_raas, 0);
  EXPECT_GT(c.qtd_crd, 0);
  EXPECT_EQ(c.qtd_vpa, 3);
  EXPECT_TRUE(c.srv_anterior);
  EXPECT_EQ(Conta("S_PRD"), 300);
  EXPECT_EQ(Valor("select SS_GESTAO from S_SS"), "230440");
  EXPECT_EQ(Valor("select count(*) from S_TRMOTC"), "2");  // the third is of the previous month
  EXPECT_EQ(Valor("select TRMOTC_A00 from S_TRMOTC"), "230440");
  EXPECT_EQ(Valor("select count(*) from S_PRDHST"), "0");  // stored only in 201401
  dm->JUV_IBTransaction.Commit();

  // min_bdjuv is set first, then the keys of S_FXAPAC are recalculated before the check.
  talmir::Estado().min_bdjuv = amostra::Versoes::BDJUV(kCmp);
  ASSERT_TRUE(talmir::Recalcula_Chaves_Tabela("S_FXAPAC"));
  ui::Painel_Memoria p;
  talmir::Verificacao_Integridade v(p);
  v.Tag = 2;
  EXPECT_TRUE(v.Verifica_Integridade()) << v.Tabela_Corrompida << " " << v.Registro_Corrompido
                                        << ::testing::PrintToString(Textos());

  // The check has teeth: one changed key value is found.
  Sql("update S_CRD set CRD_VL = CRD_VL + 1");
  // The same Tag 2 as in the first run, so only the CRD_VL change differs between the two runs.
  v.Tag = 2;
  EXPECT_FALSE(v.Verifica_Integridade());
  EXPECT_EQ(v.Tabela_Corrompida, "S_CRD");
}

}  // namespace
