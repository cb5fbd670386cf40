// The remittance tools on real containers and a real local database: removal
// of consolidated managers with one re-keying, the viewer's lines, the
// unpacking and its report, and the key validation's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "apoio_importacao.h"
#include "configuracao.h"
#include "container.h"
#include "data_module.h"
#include "estado.h"
#include "exportacao.h"
#include "ferramentas.h"
#include "importacao.h"
#include "integridade.h"
#include "rotinas.h"

namespace {

namespace fs = std::filesystem;

// Exercises the remittance tools on real containers in a remessas/ subfolder and on the local
// database that Base_Importacao prepares. The tests cover listing and removing consolidated
// managers, listing a folder's containers and the viewer's mask, reading a container's version
// lines, unpacking a list of containers, and validating their keys, together with the reports
// these runs write in the installation folder. Managers are consolidated by importing a container
// that Cria_Remessa builds. Changed containers are made by editing the database with isql-fb
// before packing, and wrong-password ones with zip. SetUp and TearDown both turn report mode off,
// and TearDown also clears the verification window hook, so neither carries into the next test.
class Ferramentas : public teste::Base_Importacao {
 protected:
  void SetUp() override {
    Base_Importacao::SetUp();
    // Report mode is switched off before each test as well as after it. The validation tests check
    // that it ends up off.
    talmir::Modo_Relatorio() = false;
    dir = pasta->Texto() + "remessas/";
    fs::create_directories(dir);
  }
  void TearDown() override {
    talmir::Define_Janela_Verificacao(nullptr);
    talmir::Modo_Relatorio() = false;
    Base_Importacao::TearDown();
  }
  // The folder without its trailing slash, as the windows pass it.
  std::string Pasta() const { return dir.substr(0, dir.size() - 1); }
  // Lines of a report of the installation, from the given first line on.
  std::vector<std::string> Relatorio(const std::string& arquivo, const std::string& primeira) {
    // The report is read from the installation folder, not from the remessas subfolder.
    std::string t = teste::Le_Arquivo(pasta->caminho() / arquivo);
    std::vector<std::string> l;
    // Splits on CRLF: j is the next CRLF or the end, and i jumps past the two bytes. For "A\r\nB"
    // this gives "A" and "B". A trailing CRLF ends the loop with no empty last line, because i
    // then equals the size.
    for (std::size_t i = 0, j; i < t.size(); i = j + 2) {
      j = t.find("\r\n", i);
      if (j == std::string::npos) j = t.size();
      l.push_back(t.substr(i, j - i));
    }
    // Returns the lines from the first line equal to primeira through the end, or nothing if no
    // line matches.
    auto it = std::find(l.begin(), l.end(), primeira);
    return it == l.end() ? std::vector<std::string>{} : std::vector<std::string>(it, l.end());
  }
  bool Tem_Mensagem(const std::string& m) {
    for (const auto& t : mensagens.Textos())
      if (t.find(m) != std::string::npos) return true;
    return false;
  }
  // A remittance database built and changed before it is packed.
  std::string Remessa_Alterada(const std::vector<teste::Gestor_Remessa>& gs, const std::string& cmp,
                               const std::string& sql) {
    // The first 17 characters are the name without ".QXV", e.g. "AM43149001N200904.QXV" gives
    // "AM43149001N200904", which is also the database's base name.
    const std::string nome = Nome_Remessa(gs.front().gestor, cmp);
    const std::string base = nome.substr(0, 17);
    Monta_Banco_Remessa(dir, base, gs);
    // Changed outside the system, by the engine's own command-line tool.
    auto r = teste::Executa("printf '%s\\n' \"" + sql + "\" 'commit;' | isql-fb -u sysdba -q " + dir + base + ".GDB");
    EXPECT_EQ(r.codigo, 0) << r.texto;
    // The exit code alone is not relied on; the output is also searched for a failed statement.
    EXPECT_EQ(r.texto.find("Statement failed"), std::string::npos) << r.texto;
    // The changed database is packed, and the loose .GDB is removed so only the container remains
    // in the folder.
    talmir::Empacota_Remessa(dir, base);
    fs::remove(dir + base + ".GDB");
    return nome;
  }
  // A container written by Info-ZIP with the given password.
  std::string Remessa_Zip(const std::vector<teste::Gestor_Remessa>& gs, const std::string& cmp,
                          const std::string& senha) {
    const std::string nome = Nome_Remessa(gs.front().gestor, cmp);
    const std::string base = nome.substr(0, 17);
    Monta_Banco_Remessa(dir, base, gs);
    // -j stores the database without its folder path, and -P sets the given password, so the
    // container differs from Empacota_Remessa's only by the writer and the password.
    auto r = teste::Executa("cd " + dir + " && zip -q -j -P " + senha + " " + nome + " " + base + ".GDB");
    EXPECT_EQ(r.codigo, 0) << r.texto;
    fs::remove(dir + base + ".GDB");
    return nome;
  }
  // Consolidates managers through the import of a container.
  void Consolida(const std::vector<teste::Gestor_Remessa>& gs) {
    const std::string nome = Cria_Remessa(dir, gs);
    talmir::Importacao_BDTALMIR imp(*dm, painel_imp);
    auto r = imp.Importa(dir, {nome});
    ASSERT_EQ(r.size(), 1u);
    // The import must return exactly one outcome, and it must be Importada. Afterwards the
    // container and the import's messages are removed so tests start from the consolidated state
    // alone.
    ASSERT_EQ(r[0].desfecho, talmir::Desfecho_Remessa::Importada) << r[0].motivo;
    fs::remove(dir + nome);
    mensagens.itens.clear();
  }
  bool Chaves_Consolidadas_Conferem() {
    // The open transaction is undone first, so the key check reads only what was committed.
    dm->JUV_IBTransaction.Desfaz();
    return talmir::Verifica_Chaves(3);
  }
  // Only the manager code is set; every other field keeps its default.
  static teste::Gestor_Remessa G(const std::string& g) {
    teste::Gestor_Remessa r;
    r.gestor = g;
    return r;
  }

  std::string dir;
  // Tools and import/export write to separate panels, so their texts do not mix.
  ui::Painel_Memoria painel, painel_imp;
};

// ------------------------------------------------------------ consolidated managers

TEST_F(Ferramentas, GestoresConsolidadosListadosComCondicaoCodigoENome) {
  // Nothing is listed before any consolidation.
  EXPECT_TRUE(talmir::Itens_Gestores_Consolidados().empty());
  Consolida({G("431490"), G("430010")});
  auto itens = talmir::Itens_Gestores_Consolidados();
  // Items are ordered by code, not by consolidation order, and read "(condition) code - name".
  // Gestor_Do_Item and Condicao_Do_Item parse them back.
  ASSERT_EQ(itens, (std::vector<std::string>{"(PM) 430010 - SMS 430010", "(PM) 431490 - SMS 431490"}));
  EXPECT_EQ(talmir::Gestor_Do_Item(itens[1]), "431490");
  EXPECT_EQ(talmir::Condicao_Do_Item(itens[1]), "PM");
}

TEST_F(Ferramentas, ExcluirTodosEsvaziaTB_CNSEAsChavesConferem) {
  Consolida({G("431490"), G("430010"), G("431500")});
  // Counts the managers that the export window would list, by opening it with no folder.
  auto exportaveis = [&] {
    talmir::Exportacao_BDTALMIR exp(*dm, painel_imp);
    exp.FormShow({}, "");
    return exp.itens.size();
  };
  EXPECT_EQ(exportaveis(), 3u);
  mensagens.itens.clear();
  // Every listed item is passed, so all three managers are removed. The one success message
  // follows, and the Panel1 text is cleared.
  auto r = talmir::Exclui_Gestores_Consolidados(talmir::Itens_Gestores_Consolidados(), painel);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.excluidos.size(), 3u);
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Exclusão concluida com sucesso"});
  EXPECT_EQ(painel.textos["Panel1"], "");
  dm->JUV_IBTransaction.Desfaz();  // what stays was committed
  EXPECT_EQ(Conta("TB_CNS"), 0);
  EXPECT_EQ(Conta("CNS_PRD"), 0);
  EXPECT_EQ(Conta("CNS_SS"), 0);
  EXPECT_FALSE(talmir::Existem_Gestores_Consolidados());
  EXPECT_TRUE(Chaves_Consolidadas_Conferem());
  EXPECT_TRUE(talmir::Itens_Gestores_Consolidados().empty());
  // The export no longer lists any manager.
  EXPECT_EQ(exportaveis(), 0u);
}

TEST_F(Ferramentas, ExcluirUmRecalculaAsChavesDosQueFicam) {
  Consolida({G("430010"), G("431490"), G("431500")});
  // The first of three is removed, so the rows of the other two move up and must be re-keyed.
  auto r = talmir::Exclui_Gestores_Consolidados({"(PM) 430010 - SMS 430010"}, painel);
  EXPECT_TRUE(r.Ok());
  dm->JUV_IBTransaction.Desfaz();
  EXPECT_EQ(Conta("TB_CNS"), 2);
  EXPECT_EQ(Conta_Gestor("CNS_PRD", "PRD_GESTOR", "430010"), 0);
  // Each manager consolidated here carries three CNS_PRD rows; the remaining ones keep all of
  // theirs.
  EXPECT_EQ(Conta_Gestor("CNS_PRD", "PRD_GESTOR", "431500"), 3);
  // The rows after the removed ones moved up: their keys were written anew.
  EXPECT_TRUE(Chaves_Consolidadas_Conferem());
}

// A removal that fails leaves its manager, says so, and neither undoes the
// removals before it nor skips those after it.
TEST_F(Ferramentas, ExclusaoQueFalhaNaoEDadaComoSucesso) {
  Consolida({G("430010"), G("431490"), G("431500")});
  // The trigger raises an exception on any CNS_PRD delete for 431490, so only that manager's
  // removal fails.
  Sql("create exception TESTE_BLOQUEIO 'exclusao bloqueada'");
  Sql("create trigger TESTE_BLOQUEIA for CNS_PRD before delete as begin "
      "if (old.PRD_GESTOR = '431490') then exception TESTE_BLOQUEIO; end");
  auto r = talmir::Exclui_Gestores_Consolidados(talmir::Itens_Gestores_Consolidados(), painel);
  EXPECT_FALSE(r.Ok());
  // Failures and removals are each reported in the order of the items.
  EXPECT_EQ(r.falhas, std::vector<std::string>{"431490"});
  EXPECT_EQ(r.excluidos, (std::vector<std::string>{"430010", "431500"}));
  // A single message names every manager not removed; no success message is added.
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  EXPECT_EQ(mensagens.Textos()[0],
            "Erro:2082 - Exclusão não concluida. Gestores não excluidos da base de dados: 431490");
  dm->JUV_IBTransaction.Desfaz();
  // list() joins the remaining codes; only the blocked manager is left in TB_CNS.
  EXPECT_EQ(Valor("select list(CNS_GESTOR) from TB_CNS"), "431490");
  EXPECT_EQ(Conta_Gestor("CNS_PRD", "PRD_GESTOR", "431490"), 3);
  EXPECT_EQ(Conta_Gestor("CNS_PRD", "PRD_GESTOR", "430010"), 0);
  EXPECT_TRUE(Chaves_Consolidadas_Conferem());
  // Still listed: the list is read again only when the window opens again.
  EXPECT_EQ(talmir::Itens_Gestores_Consolidados(), std::vector<std::string>{"(PM) 431490 - SMS 431490"});
}

TEST_F(Ferramentas, NadaMarcadoNadaAcontece) {
  Consolida({G("431490")});
  // An empty selection returns Ok, writes no message and removes nothing.
  auto r = talmir::Exclui_Gestores_Consolidados({}, painel);
  EXPECT_TRUE(r.Ok());
  EXPECT_TRUE(mensagens.itens.empty());
  EXPECT_EQ(Conta("TB_CNS"), 1);
}

// ------------------------------------------------------------ lists and viewer

TEST_F(Ferramentas, ListaTodasAsRemessasDaPastaEOVisualizadorSoAsDaCompetencia) {
  // Two valid containers of different competences, a non-QXV file, and a one-byte QXV whose name
  // is one character too long.
  Cria_Remessa(dir, {G("431490")}, "200904");
  Cria_Remessa(dir, {G("430010")}, "200809");
  std::ofstream(dir + "LEIAME.TXT") << "x";
  std::ofstream(dir + "AM43149001N2009041.QXV") << "x";  // 22 characters: listed, fails to open
  auto l = talmir::Linhas_Remessas(Pasta());
  // LEIAME.TXT is left out. Lines are ordered by name, so the 200809 container comes first, and
  // each line starts with "name: ".
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].substr(0, 24), "AM43001001N200809.QXV: M");
  // The mask keeps the first letter and the database competence (200904) and leaves ten positions
  // free. It has 21 characters, so it rejects the 22-character name and the other competence.
  EXPECT_EQ(talmir::Mascara_Visualizador(), "A??????????200904.QXV");
  EXPECT_TRUE(talmir::Confere_Mascara("AM43149001N200904.QXV", talmir::Mascara_Visualizador()));
  EXPECT_FALSE(talmir::Confere_Mascara("AM43001001N200809.QXV", talmir::Mascara_Visualizador()));
  EXPECT_FALSE(talmir::Confere_Mascara("AM43149001N2009041.QXV", talmir::Mascara_Visualizador()));
  EXPECT_EQ(talmir::Linhas_Dica_Visualizador()[1], "AS REMESSAS DA MESMA COMPETENCIA DO BANCO DE DADOS (200904)");
}

TEST_F(Ferramentas, VisualizadorMostraOitoLinhasPorGestorComAsMinimas) {
  teste::Gestor_Remessa a = G("431490"), b = G("430010");
  // Only the second manager gets its own De Para value; the first keeps the default.
  b.depara = "01.50";
  const std::string nome = Cria_Remessa(dir, {a, b});
  auto c = talmir::Le_Conteudo_Remessa(Pasta(), nome);
  EXPECT_TRUE(c.lido);
  EXPECT_TRUE(c.substitui);
  const auto& e = talmir::Estado();
  std::vector<std::string> esperadas = {
      "Gestor: 430010 - PM",
      "        Competencia: 200904",
      "        De Para    : 01.50   (Minima: " + e.min_depara + ")",
      "        BDJUV      : 200902A (Minima: " + e.min_bdjuv + ")",
      "        JUV        : 03.00   (Minima: " + e.min_juv + ")",
      "        BDTALMIR   : 200904A",
      "        TALMIR     : 03.25",
      " "};
  // Sixteen lines, eight per manager, with 430010 first even though it was passed second.
  ASSERT_EQ(c.linhas.size(), 16u);
  EXPECT_EQ(std::vector<std::string>(c.linhas.begin(), c.linhas.begin() + 8), esperadas);
  EXPECT_EQ(c.linhas[8], "Gestor: 431490 - PM");
  // The database stays extracted and open until another container is shown.
  EXPECT_TRUE(fs::exists(dir + nome.substr(0, 17) + ".GDB"));
  EXPECT_TRUE(dm->EXP_IBDatabase.Conectado());
  EXPECT_TRUE(mensagens.itens.empty());
  // The same container again: the old database is let go and replaced.
  auto d = talmir::Le_Conteudo_Remessa(Pasta(), nome);
  EXPECT_EQ(d.linhas, c.linhas);
}

TEST_F(Ferramentas, VisualizadorSemColunasDeVersaoNemArquivo) {
  const std::string antiga =
      Remessa_Alterada({G("431490")}, "200904",
                       "alter table TB_CNS drop CNS_DEPARA, drop CNS_BDJUV, drop CNS_JUV, drop CNS_BDTALMIR, "
                       "drop CNS_MINTALMIR, drop CNS_TALMIR;");
  // Without the version columns the viewer gives one fixed line, and substitui is false.
  auto c = talmir::Le_Conteudo_Remessa(Pasta(), antiga);
  EXPECT_FALSE(c.substitui);
  EXPECT_EQ(c.linhas, std::vector<std::string>{"Informação sobre versões não disponível neste QXV"});

  std::ofstream(dir + "AM43001001N200904.QXV") << "isto nao e um zip";
  // A file that is not a zip is read as a failure with one line.
  auto d = talmir::Le_Conteudo_Remessa(Pasta(), "AM43001001N200904.QXV");
  EXPECT_FALSE(d.lido);
  EXPECT_EQ(d.linhas, std::vector<std::string>{"Erro na abertura/leitura do QXV"});

  // A missing file gives no lines and error 2045 with the full path.
  auto e = talmir::Le_Conteudo_Remessa(Pasta(), "AM43002001N200904.QXV");
  EXPECT_TRUE(e.linhas.empty());
  EXPECT_TRUE(Tem_Mensagem("Erro:2045 - Arquivo " + dir + "AM43002001N200904.QXV não encontrado"));
}

// ------------------------------------------------------------ unpacking

TEST_F(Ferramentas, DescompactacaoFalhaQuandoQualquerRemessaFalha) {
  // Four containers: one good, one of competence 200809, one zipped with the second form of the
  // password, and one with a wrong password whose name sorts first.
  const std::string boa = Cria_Remessa(dir, {G("431490")}, "200904");
  const std::string sem_senha = Cria_Remessa(dir, {G("431500")}, "200809");
  // The second form of the password, which only the unpacking accepts.
  const std::string segunda = Remessa_Zip({G("431510")}, "200904", talmir::Senha_Remessa("431510", "200904", true));
  const std::string errada = Remessa_Zip({G("430010")}, "200904", "123");  // sorts first
  auto linhas = talmir::Linhas_Remessas(Pasta());
  ASSERT_EQ(linhas.size(), 4u);
  ASSERT_EQ(linhas[0].substr(0, 21), errada);
  // All four are processed despite the failure. Only the wrong-password container is listed as
  // failed, and its error comes before the summary.
  auto r = talmir::Descompacta_Remessas(Pasta(), linhas, painel);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.falhas, std::vector<std::string>{errada});
  EXPECT_EQ(r.processadas, 4);
  // The last container succeeded; the run still reports the failure.
  EXPECT_EQ(mensagens.Textos(),
            (std::vector<std::string>{"Erro:2088 - Não consegui abrir o QXV. Senha inválida.",
                                      "Problemas para descompactar algumas Remessas. Verifique LOG (arquivo "
                                      "REL_TALMIR_UNZIP.TXT)"}));
  // The gauge ends at 4 of 4 and the label names the last container, so the run went past the
  // failure.
  EXPECT_EQ(painel.progresso["Gauge7"], std::make_pair(4LL, 4LL));
  EXPECT_EQ(painel.textos["Label13"], "Aguarde, descompactando remessa: " + linhas[3].substr(0, 17) + ".QXV");
  for (const auto& n : {boa, sem_senha, segunda}) EXPECT_TRUE(fs::exists(dir + n.substr(0, 17) + ".GDB")) << n;
  EXPECT_FALSE(fs::exists(dir + errada.substr(0, 17) + ".GDB"));
  // The report's first success line names linhas[1], the first container after the failed one.
  auto rel = Relatorio(talmir::kRelatorio_Descompactacao, "DESCOMPACTAÇÃO DE BASES MUNICIPAIS");
  ASSERT_EQ(rel.size(), 5u);
  EXPECT_EQ(rel[1], " ");
  EXPECT_EQ(rel[2], "Banco de Dados do arquivo: " + dir + linhas[1].substr(0, 21) + " extraido com sucesso");

  mensagens.itens.clear();
  // A run limited to the two good containers ends with the success message alone.
  auto s = talmir::Descompacta_Remessas(Pasta(), {linhas[1], linhas[2]}, painel);
  EXPECT_TRUE(s.Ok());
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Remessas Descompactadas com Sucesso"});
}

TEST_F(Ferramentas, DescompactacaoParaNoArquivoQueNaoEArquivoZip) {
  std::ofstream(dir + "AM43001001N200904.QXV") << "isto nao e um zip";
  const std::string boa = Cria_Remessa(dir, {G("431490")}, "200904");
  // The non-zip file sorts first and interrupts the run. Nothing is counted as processed, and the
  // good container after it is never extracted.
  auto r = talmir::Descompacta_Remessas(Pasta(), talmir::Linhas_Remessas(Pasta()), painel);
  EXPECT_TRUE(r.interrompido);
  EXPECT_EQ(r.processadas, 0);
  EXPECT_FALSE(fs::exists(dir + boa.substr(0, 17) + ".GDB"));
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  // The reader's own message, naming the container.
  EXPECT_NE(mensagens.Textos()[0].find("AM43001001N200904.QXV"), std::string::npos) << mensagens.Textos()[0];
}

// A name whose manager or competence positions are not digits fails that
// container alone; the others of the run are still read.
TEST_F(Ferramentas, NomeForaDoPadraoFalhaSoAqueleContainer) {
  const std::string boa = Cria_Remessa(dir, {G("431490")}, "200904");
  // A byte-for-byte copy of the good container, so only the letter in its name differs. The lines
  // are written by hand in the listing's "name: ..." form.
  fs::copy_file(dir + boa, dir + "AM4X149001N200904.QXV");
  const std::vector<std::string> linhas{"AM4X149001N200904.QXV: Municipal - x", boa + ": Municipal - y"};
  auto r = talmir::Descompacta_Remessas(Pasta(), linhas, painel);
  EXPECT_FALSE(r.interrompido);
  EXPECT_EQ(r.falhas, std::vector<std::string>{"AM4X149001N200904.QXV"});
  EXPECT_TRUE(fs::exists(dir + boa.substr(0, 17) + ".GDB"));
  ASSERT_FALSE(mensagens.Textos().empty());
  EXPECT_NE(mensagens.Textos()[0].find("AM4X149001N200904.QXV"), std::string::npos) << mensagens.Textos()[0];

  mensagens.itens.clear();
  // Validation treats the bad name the same way: one failure, both processed, no interruption.
  auto v = talmir::Valida_Remessas(Pasta(), linhas, painel);
  EXPECT_FALSE(v.interrompido);
  EXPECT_EQ(v.falhas, std::vector<std::string>{"AM4X149001N200904.QXV"});
  EXPECT_EQ(v.processadas, 2);
}

// ------------------------------------------------------------ key validation

TEST_F(Ferramentas, ValidacaoEscreveORelatorioDeCadaRemessa) {
  teste::Gestor_Remessa a = G("430010");
  // Four containers: one with TB_CNS changed after building, one with a wrong password, one of
  // competence 200803 built with cmp_remessa changed for that call only, and one zipped with the
  // right password. The snapshot taken afterwards shows the validation changes nothing.
  const std::string corrompida =
      Remessa_Alterada({a}, "200904", "update TB_CNS set CNS_JUV = '09.99' where CNS_GESTOR = '430010';");
  const std::string errada = Remessa_Zip({G("431490")}, "200904", "123");
  cmp_remessa = "200803";
  const std::string antiga = Cria_Remessa(dir, {G("431500")}, "200803");
  cmp_remessa = "200904";
  const std::string zip = Remessa_Zip({G("431510")}, "200904", talmir::Senha_Remessa("431510", "200904"));
  const auto antes = Retrato_Consolidado();

  auto linhas = talmir::Linhas_Remessas(Pasta());
  ASSERT_EQ(linhas.size(), 4u);
  // All four are processed. The changed one and the wrong-password one fail, in listing order,
  // while the 200803 one passes.
  auto r = talmir::Valida_Remessas(Pasta(), linhas, painel);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.processadas, 4);
  EXPECT_EQ(r.falhas, (std::vector<std::string>{corrompida, errada}));
  EXPECT_EQ(mensagens.Textos(),
            (std::vector<std::string>{"Erro:2088 - Não consegui abrir o QXV. Senha inválida.",
                                      "Verificação concluida. Veja Arquivo REL_TALMIR_VRFREM.TXT"}));
  // Panel1 is left naming the last container and its manager.
  EXPECT_EQ(painel.textos["Panel1"], "Verificando Arquivo: " + zip + " - gestor 431510");
  const auto& e = talmir::Estado();
  std::vector<std::string> esperado = {
      "VERIFICACAO DE REMESSAS",
      "Pasta  : " + Pasta(),
      "Versões: TALMIR  : 03.25",
      "         BDTALMIR: " + e.versao_banco,
      " ",
      "As remessas são verificadas apenas com relação à chave de segurança.",
      " ",
      "Verificando Remessa: " + corrompida,
  };
  auto rel = Relatorio(talmir::kRelatorio_Validacao, "VERIFICACAO DE REMESSAS");
  ASSERT_GE(rel.size(), esperado.size() + 1);
  EXPECT_EQ(std::vector<std::string>(rel.begin(), rel.begin() + esperado.size()), esperado);
  // The changed control row: the verification's line, the versions as they
  // are now, the failed result.
  EXPECT_EQ(rel[8].substr(0, 14), "Erro:2013 - Ta");
  EXPECT_NE(rel[8].find(")TB_CNS (registro: 1) corrompida"), std::string::npos);
  // Everything after that error line, that is, the changed container's versions and the remaining
  // containers.
  std::vector<std::string> resto(rel.begin() + 9, rel.end());
  std::vector<std::string> depois = {
      "Gestor: 430010 - PM",
      "        Competencia: 200904",
      "        De Para    : 02.00   (Minima: " + e.min_depara + ")",
      "        BDJUV      : 200902A (Minima: " + e.min_bdjuv + ")",
      "        JUV        : 09.99   (Minima: " + e.min_juv + ")",
      "        BDTALMIR   : 200904A",
      "        TALMIR     : 03.25",
      " ",
      "Erro:2016 - ERRO (Remessa Verificada quanto à INTEGRIDADE do banco de dados)",
      " ",
      // The wrong password wrote nothing here; the old competence shows no versions.
      "Verificando Remessa: " + antiga,
      "Resultado: OK (Remessa verificada quanto à INTEGRIDADE do banco de dados)",
      " ",
      "Verificando Remessa: " + zip,
      "Gestor: 431510 - PM",
  };
  ASSERT_GE(resto.size(), depois.size());
  EXPECT_EQ(std::vector<std::string>(resto.begin(), resto.begin() + depois.size()), depois);
  // The report ends with a blank line after the last container's OK result.
  EXPECT_EQ(resto.back(), " ");
  EXPECT_EQ(resto[resto.size() - 2], "Resultado: OK (Remessa verificada quanto à INTEGRIDADE do banco de dados)");

  // Nothing imported, nothing of the local database changed, report mode off.
  EXPECT_EQ(Retrato_Consolidado(), antes);
  EXPECT_FALSE(talmir::Modo_Relatorio());
  EXPECT_FALSE(dm->EXP_IBDatabase.Conectado());
}

TEST_F(Ferramentas, ValidacaoSemColunasDeVersao) {
  const std::string antiga =
      Remessa_Alterada({G("431490")}, "200904",
                       "alter table TB_CNS drop CNS_DEPARA, drop CNS_BDJUV, drop CNS_JUV, drop CNS_BDTALMIR, "
                       "drop CNS_MINTALMIR, drop CNS_TALMIR;");
  // A bare name, with no ": ..." part, is enough for validation.
  talmir::Valida_Remessas(Pasta(), {antiga}, painel);
  auto rel = Relatorio(talmir::kRelatorio_Validacao, "Verificando Remessa: " + antiga);
  EXPECT_NE(std::find(rel.begin(), rel.end(), "Erro:2015 - Informação sobre versões não disponível neste QXV"),
            rel.end());
}

// An exception inside the verification ends as the 2017 line, and the report
// mode does not stay on for the next verification elsewhere in the program.
TEST_F(Ferramentas, ExcecaoNaVerificacaoDesligaOModoRelatorio) {
  const std::string a = Cria_Remessa(dir, {G("431490")}, "200904");
  const std::string b = Cria_Remessa(dir, {G("431500")}, "200904");
  bool modo_durante = false;
  // The hook receives tag 4, records whether report mode is on while it runs, then throws. Each
  // container then fails with error 2017, and report mode is still off afterwards.
  talmir::Define_Janela_Verificacao([&](int tag) -> bool {
    EXPECT_EQ(tag, 4);
    modo_durante = talmir::Modo_Relatorio();
    throw std::runtime_error("janela fechada");
  });
  auto r = talmir::Valida_Remessas(Pasta(), {a, b}, painel);
  EXPECT_TRUE(modo_durante);
  EXPECT_FALSE(talmir::Modo_Relatorio());
  EXPECT_EQ(r.falhas, (std::vector<std::string>{a, b}));
  auto rel = Relatorio(talmir::kRelatorio_Validacao, "Verificando Remessa: " + a);
  // Four lines from the first container on: its heading and its 2017 line, then the second
  // container's, with the second error at rel[3].
  ASSERT_EQ(rel.size(), 4u);
  EXPECT_EQ(rel[1], "Erro:2017 - Problemas para Verificar Banco de Dados " + a);
  EXPECT_EQ(rel[3], "Erro:2017 - Problemas para Verificar Banco de Dados " + b);
}

}  // namespace
