// The remittance export on a real local database: consolidated rows of a
// municipality and its state, keyed by the re-keying of the consolidated
// class, exported into a real container that unzip and isql-fb read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apoio_remessa.h"
#include "banco_teste.h"
#include "cifra.h"
#include "consolidacao.h"
#include "container.h"
#include "data_module.h"
#include "estado.h"
#include "exportacao.h"
#include "integridade.h"
#include "recalculo.h"

namespace fs = std::filesystem;

namespace {

// One manager as the tests use it: codigo goes into every *_GESTOR column and the export boxes,
// condicao into the *_CONDIC columns, em into SS_IN and the LE_EM box and the container name, and
// nome into SS_NM, which the window shows in the item text.
struct Gestor {
  std::string codigo, condicao, em, nome;
};

// Base names built from these read "A" + em + codigo + "01" + letra + cmp, e.g.
// "AM43149001N200810" for the municipality with letter N in 200810.
const Gestor kMunicipio{"431490", "PA", "M", "PORTO ALEGRE"};
const Gestor kEstado{"430000", "GE", "E", "SES RIO GRANDE DO SUL"};

// True as soon as one text contains parte as a substring; an empty list gives false.
bool Tem(const std::vector<std::string>& textos, const std::string& parte) {
  for (const auto& t : textos)
    if (t.find(parte) != std::string::npos) return true;
  return false;
}

class Exportacao : public teste::Banco {
 protected:
  // A base of competence cmp whose consolidated tables hold the managers'
  // rows interleaved (so that a partial copy changes every row's position),
  // keyed as the consolidation leaves them.
  void Prepara(const std::string& cmp = "200810", const std::vector<Gestor>& gs = {kMunicipio, kEstado}) {
    // Kept so that Janela and Base build boxes and names for the same competence the rows were
    // inserted with.
    this->cmp = cmp;
    Kit(cmp + "A");
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    dm->Cria_tabelas_banco("CONS");
    // The export copies this template when it creates the remittance database; without it creation
    // fails with 2037, and with a non-database file it fails with 2101.
    fs::copy_file(teste::Caminho_Template(), pasta->caminho() / "BDTALMIR.NEW");
    juv = pasta->Texto() + "juv/";
    fs::create_directories(juv);
    // One CNS_SS row per manager, written once before the row loops, so each manager has exactly
    // one identity row.
    for (const auto& g : gs) {
      Insere("CNS_SS", {{"SS_CMP", cmp}, {"SS_UFIBGE", "43"}, {"SS_UFSIGL", "RS"}, {"SS_UFNOME", "RIO GRANDE DO SUL"},
                        {"SS_NM", g.nome}, {"SS_SIGL", "SMS"}, {"SS_CGC", "12345678000199"}, {"SS_IN", g.em},
                        {"SS_ABDV", "12345"}, {"SS_CCDV", "1234567890"}, {"SS_CONDIC", g.condicao},
                        {"SS_GESTAO", g.codigo}, {"SS_CONVBB", "000001"}, {"SS_DPCNES", "02.80"}});
    }
    // Outer loop on i, inner on managers, so rows alternate M0, E0, M1, E1, M2, E2; three rows per
    // manager per table.
    for (int i = 0; i < 3; ++i) {
      for (const auto& g : gs) {
        const std::string n = std::to_string(i);
        // IPU_QT_O is 10, 11 and 12 for i = 0, 1 and 2, so one manager's TB_IPU sums to 33, which
        // the container test checks.
        Insere("CNS_IPU", {{"IPU_GESTOR", g.codigo}, {"IPU_CONDIC", g.condicao}, {"IPU_UID", "000100" + n},
                           {"IPU_CMP", cmp}, {"IPU_TPFIN", "1"}, {"IPU_PA", "03010100" + n}, {"IPU_NAPU", "1"},
                           {"IPU_QT_O", 10 + i}, {"IPU_VU_O", 2.5}, {"IPU_VL_O", 25.125}});
        // PRD_VL_FED is null only for i = 0, so each manager has exactly one null federal value.
        Insere("CNS_PRD", {{"PRD_GESTOR", g.codigo}, {"PRD_CONDIC", g.condicao}, {"PRD_UID", "000100" + n},
                           {"PRD_CMP", cmp}, {"PRD_FLH", "001"}, {"PRD_SEQ", "0" + n}, {"PRD_PA", "030101001" + n},
                           {"PRD_QT_P", 1 + i}, {"PRD_VL_A", 7.75},
                           {"PRD_VL_FED", i == 0 ? fb::Valor() : fb::Valor("12.34")}});
        // EMU_EMA runs 225110 to 225112; these values reappear in the remittance's TB_CBO.
        Insere("CNS_EMU", {{"EMU_GESTOR", g.codigo}, {"EMU_CONDIC", g.condicao}, {"EMU_UID", "000100" + n},
                           {"EMU_CMP", cmp}, {"EMU_EMA", "22511" + n}, {"EMU_QT_PR", 2}, {"EMU_QT_HR", 40}});
      }
    }
    // Keys the data rows before any TB_CNS row exists, which matters when 350000 is a manager.
    ASSERT_TRUE(talmir::Calcula_Chaves(1)) << testing::PrintToString(mensagens.Textos());
    // With "350000" among the managers only the control table is re-keyed, so
    // the other tables got their keys above.
    for (const auto& g : gs)
      Insere("TB_CNS", {{"CNS_CMP", cmp}, {"CNS_GESTOR", g.codigo}, {"CNS_CONDIC", g.condicao},
                        {"CNS_DEPARA", "02.80"}, {"CNS_BDJUV", cmp + "A"}, {"CNS_JUV", "04.10"},
                        {"CNS_BDTALMIR", cmp + "A"}, {"CNS_MINTALMIR", "03.00"}, {"CNS_TALMIR", "03.25"},
                        {"CNS_CHAVE", "1234567890"}});
    // Second pass after the control rows are in, so TB_CNS also carries computed keys.
    ASSERT_TRUE(talmir::Calcula_Chaves(1)) << testing::PrintToString(mensagens.Textos());
    // The prepared base must verify before any test step runs, so later failures come from the
    // test itself.
    ASSERT_TRUE(talmir::Verifica_Chaves(3)) << testing::PrintToString(mensagens.Textos());
    // Cleared so each test sees only the messages its own steps produce.
    mensagens.itens.clear();
  }

  using Linha = std::vector<std::pair<std::string, fb::Valor>>;
  // One row with a readable placeholder key, which the re-keying replaces.
  void Insere(const std::string& tabela, Linha linha) {
    linha.emplace_back("check_sum", talmir::Cifra_Texto("00000000"));
    std::string colunas, valores;
    // Builds matching lists from the pairs, e.g. {A, B} gives "A, B" and ":A, :B", binding each
    // value by column name.
    for (const auto& [c, v] : linha) {
      colunas += (colunas.empty() ? "" : ", ") + c;
      valores += (valores.empty() ? ":" : ", :") + c;
    }
    // Each insert commits at the end, so a transaction is started here if the previous commit left
    // none active.
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    fb::Consulta q(dm->Juv_Local_IBDatabase, "insert into " + tabela + " (" + colunas + ") values (" + valores + ")");
    for (const auto& [c, v] : linha) q.Param(c, v);
    q.Executa();
    dm->JUV_IBTransaction.Commit();
  }

  // The export window as its operator leaves it after opening.
  std::unique_ptr<talmir::Exportacao_BDTALMIR> Janela(const Gestor& operador, const std::string& letra = "N") {
    // painel receives the export window's texts and carga the load window's mirrored texts.
    auto e = std::make_unique<talmir::Exportacao_BDTALMIR>(*dm, painel, &carga);
    // FormShow gets the operator's identity boxes and the processed folder, which are the window's
    // only inputs.
    e->FormShow({{"LE_EM", operador.em}, {"LE_GESTAO", operador.codigo}, {"LE_CMP", cmp}, {"LE_LETRA", letra}},
                juv);
    return e;
  }

  // Uses the stored cmp, so Prepara (or an explicit cmp) must come first.
  std::string Base(const Gestor& g, const std::string& letra = "N") {
    return "A" + g.em + g.codigo + "01" + letra + cmp;
  }

  // Extracts the container's database into its own folder with the password
  // the container's readers derive.
  std::string Extrai(const std::string& base) {
    const std::string destino = pasta->Texto() + "extraido/";
    fs::create_directories(destino);
    // Characters 2 to 7 of the base are the manager code and 11 to 16 the competence:
    // "AM43149001N200810" gives "431490" and "200810".
    const std::string senha = talmir::Senha_Remessa(base.substr(2, 6), base.substr(11, 6));
    // -o overwrites an earlier extraction into the same folder without prompting.
    auto r = teste::Executa("unzip -o -P '" + senha + "' " + juv + base + ".QXV -d " + destino);
    EXPECT_EQ(r.codigo, 0) << r.texto;
    return destino + base + ".GDB";
  }

  std::string Isql(const std::string& banco, const std::string& sql) {
    // Several statements go through a script file, truncated on every call, since isql-fb reads
    // them with -i.
    const fs::path arquivo = pasta->caminho() / "consulta.sql";
    std::ofstream(arquivo, std::ios::trunc) << sql << "\n";
    return teste::Executa("isql-fb -u sysdba -q -i " + arquivo.string() + " " + banco).texto;
  }

  // Verifies the remittance tables of an extracted database (tag 4).
  bool Chaves_Remessa_Conferem(const std::string& banco) {
    // The remittance database is opened by folder (with trailing slash) and file name, as the
    // export window's own code opens it.
    fs::path p(banco);
    dm->Abre_Banco_Remessa(p.parent_path().string() + "/", p.filename().string());
    EXPECT_TRUE(dm->EXP_IBDatabase.Conectado()) << dm->Erro_Conexao;
    bool ok = talmir::Verifica_Chaves(4);
    // Rolls back and closes so the data module can later open another remittance database.
    dm->EXP_IBTransaction.Desfaz();
    dm->Fecha_Banco_Remessa();
    return ok;
  }

  // Sorted so the listing compares equal to an exact expected vector whatever the directory order.
  std::vector<std::string> Arquivos_Juv() {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(juv)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }

  // cmp is the competence of the prepared base and juv the processed folder, which also receives
  // the containers.
  std::string cmp, juv;
  // Time texts appear in painel (MaskEdit5) and are mirrored into carga (MaskEdit2).
  ui::Painel_Memoria painel, carga;
};

TEST_F(Exportacao, UmMunicipioTransmiteSoASiEOEstadoTambemOsPA) {
  Prepara();
  auto m = Janela(kMunicipio);
  ASSERT_EQ(m->itens.size(), 2u);
  for (const auto& i : m->itens) {
    // A municipal operator may send only its own item: each other item is both unmarked and
    // disabled.
    const bool proprio = talmir::Exportacao_BDTALMIR::Codigo_Item(i.texto) == kMunicipio.codigo;
    EXPECT_EQ(i.marcado, proprio) << i.texto;
    EXPECT_EQ(i.habilitado, proprio) << i.texto;
  }
  // Item text is "(condition) code - name", built from SS_CONDIC, SS_GESTAO and SS_NM.
  EXPECT_EQ(m->itens[1].texto, "(PA) 431490 - PORTO ALEGRE");
  EXPECT_FALSE(m->marcou_gestor_estadual());

  auto e = Janela(kEstado);
  // A state operator gets every item marked and enabled, its own GE row included.
  for (const auto& i : e->itens) EXPECT_TRUE(i.marcado && i.habilitado) << i.texto;
  EXPECT_TRUE(e->marcou_gestor_estadual());
  EXPECT_TRUE(e->habilita_gerar);
}

TEST_F(Exportacao, NadaMarcadoMostra2107ENadaEscreve) {
  Prepara();
  auto e = Janela(kEstado);
  // Unmarks every item through the "all" checkbox.
  e->cb_todosClick(false);
  EXPECT_TRUE(e->habilita_gerar);  // the button stays as the window opened
  // Refused before any file work: the message is 2107 and the folder stays empty.
  EXPECT_EQ(e->BitBtn1Click(), talmir::Resultado_Exportacao::Recusada);
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Erro:2107 - ERRO: Nenhum gestor foi selecionado"});
  EXPECT_TRUE(Arquivos_Juv().empty());
}

// Which letters each operator may use. An accepted letter goes on to the
// database creation, which here finds no template (2037).
TEST_F(Exportacao, RegrasDaLetra) {
  // No Prepara here: the competence is set directly, and juv points at the temporary root, where
  // no BDTALMIR.NEW exists.
  talmir::Estado().cmp = "200810";
  juv = pasta->Texto();
  // Rules as the cases show: a municipality takes N or R; a state without its own item marked
  // takes n or A; a state with its own item takes N or R but not A; any other character or a
  // longer text is refused.
  struct Caso {
    const char* em;
    bool estado_marcado;
    const char* letra;
    bool aceita;
  } casos[] = {
      {"M", false, "N", true},  {"M", false, "R", true},  {"M", false, "n", false}, {"M", false, "A", false},
      {"E", false, "n", true},  {"E", false, "A", true},  {"E", false, "N", false}, {"E", true, "N", true},
      {"E", true, "R", true},   {"E", true, "A", false},  {"E", false, "/", false}, {"E", false, "AB", false},
  };
  for (const Caso& c : casos) {
    mensagens.itens.clear();
    cmp = "200810";
    const Gestor& op = std::string(c.em) == "M" ? kMunicipio : kEstado;
    talmir::Exportacao_BDTALMIR e(*dm, painel, &carga);
    e.FormShow({{"LE_EM", c.em}, {"LE_GESTAO", op.codigo}, {"LE_CMP", cmp}, {"LE_LETRA", c.letra}}, juv);
    // The items are set by hand so the state item's mark is the only thing that varies between
    // cases.
    e.itens = {{"(GE) 430000 - SES", c.estado_marcado, true}, {"(PA) 431490 - PORTO ALEGRE", true, true}};
    auto r = e.BitBtn1Click();
    const std::string caso = std::string(c.em) + " " + c.letra + (c.estado_marcado ? " com estado" : "");
    // Accepted letters reach database creation and fail there (2037, no template), giving Falhou;
    // refused ones return Recusada with focus on the letter box and never reach 2037.
    if (c.aceita) {
      EXPECT_EQ(r, talmir::Resultado_Exportacao::Falhou) << caso;
      EXPECT_TRUE(Tem(mensagens.Textos(), "Erro:2037 - Arquivo ")) << caso << testing::PrintToString(mensagens.Textos());
    } else {
      EXPECT_EQ(r, talmir::Resultado_Exportacao::Recusada) << caso;
      EXPECT_EQ(e.foco, "LE_LETRA") << caso;
      EXPECT_FALSE(Tem(mensagens.Textos(), "Erro:2037")) << caso;
    }
  }
  // Without a letter the box gets "N" and the user clicks again.
  mensagens.itens.clear();
  talmir::Exportacao_BDTALMIR e(*dm, painel, &carga);
  // A single blank counts as no letter.
  e.FormShow({{"LE_EM", "M"}, {"LE_GESTAO", "431490"}, {"LE_CMP", cmp}, {"LE_LETRA", " "}}, juv);
  e.itens = {{"(PA) 431490 - PORTO ALEGRE", true, true}};
  EXPECT_EQ(e.BitBtn1Click(), talmir::Resultado_Exportacao::Recusada);
  // The box is filled with "N" but the click still refuses, so the user must click again.
  EXPECT_EQ(e.caixas["LE_LETRA"], "N");
  EXPECT_TRUE(e.mostra_letra);
  EXPECT_EQ(mensagens.Textos(),
            std::vector<std::string>{"Por Favor, digite a letra da Remessa e clique novamente em\rGerar Remessa"});
}

// Without an identified folder, or with another month's folder, nothing is asked or written.
TEST_F(Exportacao, PastaNaoIdentificadaOuDeOutraCompetencia) {
  talmir::Estado().cmp = "200810";
  juv = pasta->Texto();
  struct Caso {
    const char *em, *cmp, *mensagem;
  } casos[] = {
      {" ", "200810", "Erro:2100 - Por favor, selecione a Pasta em que o JUV foi processado."},
      {"M", "200809", "Competencia do JUV: 200809\r\rPor favor, selecione a Pasta em que o JUV da Competencia 200810 "
                      "foi processado"},
  };
  for (const Caso& c : casos) {
    mensagens.itens.clear();
    talmir::Exportacao_BDTALMIR e(*dm, painel, &carga);
    e.FormShow({{"LE_EM", c.em}, {"LE_GESTAO", "431490"}, {"LE_CMP", c.cmp}, {"LE_LETRA", "N"}}, juv);
    e.itens = {{"(PA) 431490 - PORTO ALEGRE", true, true}};
    EXPECT_EQ(e.BitBtn1Click(), talmir::Resultado_Exportacao::Recusada);
    ASSERT_EQ(mensagens.Textos().size(), 1u);
    // rfind(prefix, 0) == 0 checks that the message starts with the expected text.
    EXPECT_EQ(mensagens.Textos()[0].rfind(c.mensagem, 0), 0u) << mensagens.Textos()[0];
    // Both refusals send focus to the folder list and keep the letter box hidden.
    EXPECT_EQ(e.foco, "DirectoryListBox1");
    EXPECT_FALSE(e.mostra_letra);
  }
}

// A municipality's export is partial (its state is listed too): the copy is
// re-keyed, packed with the password, and read back by unzip and isql-fb.
TEST_F(Exportacao, MunicipioGeraContainerComSenhaEChavesQueConferem) {
  Prepara("200810");
  auto e = Janela(kMunicipio);
  // Only the municipality is marked here, so this export is partial.
  ASSERT_EQ(e->BitBtn1Click(), talmir::Resultado_Exportacao::Gerada) << testing::PrintToString(mensagens.Textos());
  const std::string base = Base(kMunicipio);
  EXPECT_EQ(base, "AM43149001N200810");
  EXPECT_EQ(e->container, juv + base + ".QXV");
  // The .GDB built during export is removed once packed; only the container stays.
  EXPECT_EQ(Arquivos_Juv(), std::vector<std::string>{base + ".QXV"});  // no loose database
  EXPECT_EQ(mensagens.Textos().back(), "Banco de Dados " + base + ".QXV gerado com sucesso");
  EXPECT_FALSE(painel.textos["MaskEdit5"].empty());
  EXPECT_FALSE(carga.textos["MaskEdit2"].empty());  // the times mirrored in the load window

  // Encrypted: a wrong password does not open it.
  EXPECT_NE(teste::Executa("unzip -t -P errada " + e->container).codigo, 0);
  const std::string banco = Extrai(base);
  EXPECT_TRUE(Chaves_Remessa_Conferem(banco)) << testing::PrintToString(mensagens.Textos());

  // The operating system text stored in SS_SISOPERAC must be non-empty and fit 15 characters.
  const std::string so = talmir::Versao_Windows();
  EXPECT_FALSE(so.empty());
  EXPECT_LE(so.size(), 15u);
  std::string s = Isql(banco,
                       "select count(*) || ':' || min(PRD_GESTOR) || ':' || max(PRD_GESTOR) from TB_PRD;\n"
                       "select 'nulos=' || sum(case when PRD_VL_FED is null then 1 else 0 end) from TB_PRD;\n"
                       "select SS_GESTAO || ':' || SS_SISOPERAC from TB_SS;\n"
                       "select 'ipu=' || count(*) || ':' || sum(IPU_QT_O) from TB_IPU;\n"
                       "select CBO_CBO from TB_CBO order by 1;\n"
                       "select CNS_GESTOR || ':' || CNS_TALMIR || ':' || CNS_CHAVE from TB_CNS;");
  // Three TB_PRD rows, min and max both 431490: only the municipality's rows travelled.
  EXPECT_NE(s.find("3:431490:431490"), std::string::npos) << s;
  // The i = 0 row had a null PRD_VL_FED.
  EXPECT_NE(s.find("nulos=1"), std::string::npos) << s;  // a null federal value stays null
  EXPECT_NE(s.find("431490:" + so), std::string::npos) << s;
  // 10 + 11 + 12 = 33 from the three municipal IPU rows.
  EXPECT_NE(s.find("ipu=3:33"), std::string::npos) << s;
  // CNS_EMU's EMU_EMA values travel into TB_CBO.
  EXPECT_NE(s.find("225112"), std::string::npos) << s;
  // The control row keeps the version and key inserted by Prepara.
  EXPECT_NE(s.find("431490:03.25:1234567890"), std::string::npos) << s;
}

// Competence 200809 gives an unencrypted container; the state marks everyone, so the export is
// full.
TEST_F(Exportacao, Competencia200809SemSenha) {
  Prepara("200809");
  auto e = Janela(kEstado);
  ASSERT_EQ(e->BitBtn1Click(), talmir::Resultado_Exportacao::Gerada) << testing::PrintToString(mensagens.Textos());
  // Not encrypted: any password is ignored.
  auto r = teste::Executa("unzip -t -P errada " + e->container);
  // unzip -t succeeds despite the wrong password because nothing is encrypted.
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find(Base(kEstado) + ".GDB"), std::string::npos) << r.texto;
  // A full export keeps the keys the rows had at home.
  EXPECT_TRUE(Chaves_Remessa_Conferem(Extrai(Base(kEstado)))) << testing::PrintToString(mensagens.Textos());
}

// Only the re-keying makes a partial copy's keys valid.
TEST_F(Exportacao, CopiaParcialSoConfereDepoisDaNovaChave) {
  Prepara();
  // Letter A is accepted here because the state's own item is unmarked below.
  auto e = Janela(kEstado, "A");
  e->itens[0].marcado = false;  // the state itself stays out
  // Creates and fills the remittance database directly, without the click, so the keys can be
  // checked before and after re-keying.
  ASSERT_TRUE(e->Cria_Banco_Remessa(juv, "AE43000001A200810", "200810A"));
  ASSERT_TRUE(e->Carrega_Tabela_EXP()) << testing::PrintToString(mensagens.Textos());
  // Rows copied from the interleaved tables have new positions, so their home keys fail tag 4.
  EXPECT_FALSE(talmir::Verifica_Chaves(4));
  // Tag 2 re-keys the copy; after that tag 4 verifies.
  EXPECT_TRUE(talmir::Calcula_Chaves(2));
  EXPECT_TRUE(talmir::Verifica_Chaves(4)) << testing::PrintToString(mensagens.Textos());
  // Rolls back the copy's transaction and closes, since no container is packed.
  dm->EXP_IBTransaction.Desfaz();
  dm->Fecha_Banco_Remessa();
}

// Operator 350000 skips the integrity check of the consolidated tables; any other operator has
// them checked.
TEST_F(Exportacao, Gestor350000NaoVerificaAIntegridade) {
  const Gestor sp{"350000", "GE", "E", "SES SAO PAULO"}, mun{"355030", "PA", "M", "SAO PAULO"};
  Prepara("200810", {sp, mun});
  // A key changed outside the system.
  Sql("update CNS_IPU set IPU_QT_O = 99 where IPU_GESTOR = '355030'");
  auto e = Janela(sp, "R");
  EXPECT_EQ(e->BitBtn1Click(), talmir::Resultado_Exportacao::Gerada) << testing::PrintToString(mensagens.Textos());
  EXPECT_TRUE(fs::exists(juv + Base(sp, "R") + ".QXV"));

  // Any other operator has the consolidated tables verified first.
  auto m = Janela(mun);
  // The municipal operator's check hits the changed rows and the program ends with Fim_Programa
  // before any container exists.
  EXPECT_THROW(m->BitBtn1Click(), ui::Fim_Programa);
  EXPECT_FALSE(fs::exists(juv + Base(mun) + ".QXV"));
}

// A local control table from an older version: the remittance's control rows
// get a single blank in each missing column.
TEST_F(Exportacao, TB_CNSSemColunasDeVersao) {
  const Gestor sp{"350000", "GE", "E", "SES SAO PAULO"};
  // Only 350000 is prepared, so its rows keep the keys from the first Calcula_Chaves.
  Prepara("200810", {sp});
  dm->Desconecta_Banco();
  ASSERT_TRUE(dm->Conecta_Banco());
  Sql("drop table TB_CNS");
  // The control table is rebuilt with only the identity columns and check_sum, as an older version
  // left it.
  Sql("create table TB_CNS (CNS_CMP CHAR(6), CNS_GESTOR CHAR(6), CNS_CONDIC CHAR(2), check_sum VARCHAR(200))");
  Sql("insert into TB_CNS values ('200810', '350000', 'GE', 'x')");
  auto e = Janela(sp, "N");
  ASSERT_EQ(e->BitBtn1Click(), talmir::Resultado_Exportacao::Gerada) << testing::PrintToString(mensagens.Textos());
  std::string s = Isql(Extrai(Base(sp, "N")),
                       "select '[' || CNS_DEPARA || CNS_BDJUV || CNS_JUV || CNS_BDTALMIR || CNS_MINTALMIR || "
                       "CNS_TALMIR || ']<' || CNS_CHAVE || '>' from TB_CNS;");
  // Six one-blank version columns inside brackets and a one-blank key inside angle brackets; a
  // null would have made the whole concatenation null.
  EXPECT_NE(s.find("[      ]< >"), std::string::npos) << s;
}

TEST_F(Exportacao, ExportarDuasVezesSubstituiOContainer) {
  Prepara();
  auto e = Janela(kMunicipio);
  ASSERT_EQ(e->BitBtn1Click(), talmir::Resultado_Exportacao::Gerada);
  // The new row is re-keyed at once so the second export's integrity check passes.
  Insere("CNS_PRD", {{"PRD_GESTOR", "431490"}, {"PRD_CONDIC", "PA"}, {"PRD_UID", "0009999"}, {"PRD_CMP", cmp}});
  ASSERT_TRUE(talmir::Calcula_Chaves(1));
  ASSERT_EQ(e->BitBtn1Click(), talmir::Resultado_Exportacao::Gerada) << testing::PrintToString(mensagens.Textos());
  // One container with the same name remains: the second run replaced the first.
  EXPECT_EQ(Arquivos_Juv(), std::vector<std::string>{Base(kMunicipio) + ".QXV"});
  // 3 prepared municipal rows + 1 new = 4.
  EXPECT_NE(Isql(Extrai(Base(kMunicipio)), "select count(*) from TB_PRD;").find("4"), std::string::npos);
}

// The database cannot be prepared (the template is not a database): the
// failure is shown and the file this run copied is gone.
TEST_F(Exportacao, FalhaAoCriarOBancoDaRemessaMostra2101ENaoDeixaArquivo) {
  Prepara();
  // The template becomes a text file, so the remittance database can't be prepared.
  std::ofstream(pasta->caminho() / "BDTALMIR.NEW", std::ios::trunc) << "isto nao e um banco";
  auto e = Janela(kMunicipio);
  EXPECT_EQ(e->BitBtn1Click(), talmir::Resultado_Exportacao::Falhou);
  EXPECT_TRUE(Tem(mensagens.Textos(), "Erro:2101 - Problemas para gerar Banco de Dados AM43149001N200810.GDB"))
      << testing::PrintToString(mensagens.Textos());
  // The .GDB this run copied from the template is removed after the failure.
  EXPECT_TRUE(Arquivos_Juv().empty());
}

// A copy step that fails stops the export before anything is packed.
TEST_F(Exportacao, PassoQueFalhaNaoGeraContainer) {
  Prepara();
  // Dropping the source of the last step (22 of 22) makes only that step fail.
  Sql("drop table CNS_PRDREP");
  auto e = Janela(kMunicipio);
  EXPECT_EQ(e->BitBtn1Click(), talmir::Resultado_Exportacao::Falhou);
  EXPECT_TRUE(Tem(mensagens.Textos(), "Erro:22/22 - Exportando dados de Programação - EXTRA.\r"))
      << testing::PrintToString(mensagens.Textos());
  // Any failed step means no container.
  EXPECT_FALSE(fs::exists(juv + Base(kMunicipio) + ".QXV"));
}

// The control rows failing does not stop the other tables, but nothing is packed.
TEST_F(Exportacao, FalhaNosGestoresConsolidadosNaoEmpacota) {
  Prepara();
  // Widened so a five-letter condition can be stored locally for the municipality's control row.
  Sql("alter table TB_CNS alter CNS_CONDIC type VARCHAR(10)");
  Sql("update TB_CNS set CNS_CONDIC = 'LONGO' where CNS_GESTOR = '431490'");
  // Re-keyed so the integrity check passes and the failure comes from copying the control rows
  // (step 3).
  ASSERT_TRUE(talmir::Calcula_Chaves(1));
  mensagens.itens.clear();
  auto e = Janela(kMunicipio);
  EXPECT_EQ(e->BitBtn1Click(), talmir::Resultado_Exportacao::Falhou);
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Erro:3/22 - Exportando dados de Gestores Consolidados"});
  // The panel reached step 22, so the steps after the failed control rows still ran.
  EXPECT_EQ(painel.textos["Label13"].substr(0, 5), "22/22");  // the later steps ran
  EXPECT_FALSE(fs::exists(juv + Base(kMunicipio) + ".QXV"));
}

// Generated months loaded and consolidated by the consolidation itself: a
// municipality the state does not pass on, one it does, and the state. Every
// table of the two marked managers travels whole and the re-keyed copy verifies.
class Exportacao_Consolidada : public teste::Mes_Verificado {
 protected:
  // Runs the consolidation with its own window panel; Timer1Timer precedes BitBtn3Click, and the
  // result must be Concluida.
  void Consolida() {
    ui::Painel_Memoria janela;
    talmir::Consolidacao c(*dm, janela, *carga);
    c.Timer1Timer();
    ASSERT_EQ(c.BitBtn3Click(), talmir::Resultado_Consolidacao::Concluida)
        << testing::PrintToString(mensagens.Textos());
  }
  // Generates and loads a 60-record month for the given manager and condition through the base
  // class.
  void Mes_De(const std::string& gestor, const std::string& condicao) {
    amostra::Opcoes o;
    o.registros = 60;
    o.gestor = gestor;
    o.condicao = condicao;
    Mes(o);
  }
  // Counts on the remittance database inside its transaction; the query must return an integer in
  // its first column.
  long long Conta_Remessa(const std::string& sql) {
    fb::Consulta q(dm->EXP_IBDatabase, dm->EXP_IBTransaction, sql);
    q.Abre();
    long long n = q[0].Inteiro();
    q.Fecha();
    return n;
  }
  ui::Painel_Memoria janela;
};

TEST_F(Exportacao_Consolidada, EstadoLevaOsPAEASiComTodasAsTabelas) {
  // Consolidates the month the base class already prepared (230440, condition GP).
  ASSERT_NO_FATAL_FAILURE(Consolida());  // 230440, condition GP
  ASSERT_NO_FATAL_FAILURE(Mes_De("230441", "PA"));
  ASSERT_NO_FATAL_FAILURE(Consolida());
  ASSERT_NO_FATAL_FAILURE(Mes_De("230000", "GE"));
  ASSERT_NO_FATAL_FAILURE(Consolida());
  mensagens.itens.clear();

  // The load window's boxes identify the state operator after the last consolidation; only the
  // letter is set.
  std::map<std::string, std::string> caixas = carga->caixas;
  caixas["LE_LETRA"] = "N";
  talmir::Exportacao_BDTALMIR e(*dm, janela, &painel);
  e.FormShow(caixas, juv);
  ASSERT_EQ(e.itens.size(), 3u);
  // The GP municipality is listed but not marked, so its rows must stay home.
  EXPECT_FALSE(e.itens[1].marcado) << e.itens[1].texto;  // (GP) 230440
  ASSERT_EQ(e.BitBtn1Click(), talmir::Resultado_Exportacao::Gerada) << testing::PrintToString(mensagens.Textos());

  const std::string base = "AE23000001N201512";
  // Same derivation Extrai uses: the state's code and the competence.
  const std::string senha = talmir::Senha_Remessa("230000", "201512");
  const std::string destino = pasta->Texto() + "recebido/";
  auto r = teste::Executa("unzip -o -P '" + senha + "' " + juv + base + ".QXV -d " + destino);
  ASSERT_EQ(r.codigo, 0) << r.texto;
  dm->Abre_Banco_Remessa(destino, base + ".GDB");
  ASSERT_TRUE(dm->EXP_IBDatabase.Conectado()) << dm->Erro_Conexao;
  EXPECT_TRUE(talmir::Verifica_Chaves(4)) << testing::PrintToString(mensagens.Textos());
  // Each entry pairs a local consolidated table and its manager column with the remittance table
  // and column; CNS_EMU lands in TB_CBO.
  const std::pair<const char*, const char*> tabelas[][2] = {
      {{"CNS_IPU", "IPU_GESTOR"}, {"TB_IPU", "IPU_GESTOR"}},     {{"CNS_PRD", "PRD_GESTOR"}, {"TB_PRD", "PRD_GESTOR"}},
      {{"TB_CNS", "CNS_GESTOR"}, {"TB_CNS", "CNS_GESTOR"}},      {{"CNS_MNT", "MNT_GESTOR"}, {"TB_MNT", "MNT_GESTOR"}},
      {{"CNS_DPG", "DPG_GESTOR"}, {"TB_DPG", "DPG_GESTOR"}},     {{"CNS_APA", "APA_GESTOR"}, {"TB_APA", "APA_GESTOR"}},
      {{"CNS_CRD", "CRD_GESTOR"}, {"TB_CRD", "CRD_GESTOR"}},     {{"CNS_CFA", "CFA_GESTOR"}, {"TB_CFA", "CFA_GESTOR"}},
      {{"CNS_UPS", "UPS_GESTOR"}, {"TB_UPS", "UPS_GESTOR"}},     {{"CNS_BPI", "BPI_GESTOR"}, {"TB_BPI", "BPI_GESTOR"}},
      {{"CNS_SS", "SS_GESTAO"}, {"TB_SS", "SS_GESTAO"}},         {{"CNS_SRV", "SRV_GESTOR"}, {"TB_SRV", "SRV_GESTOR"}},
      {{"CNS_EMU", "EMU_GESTOR"}, {"TB_CBO", "CBO_GESTOR"}},     {{"CNS_VPA", "VPA_GESTOR"}, {"TB_VPA", "VPA_GESTOR"}},
      {{"CNS_UPSHA", "UPSHA_GESTOR"}, {"TB_UPSHA", "UPSHA_GESTOR"}}, {{"CNS_VEPE", "GESTOR"}, {"TB_VEPE", "GESTOR"}},
      {{"CNS_TRMOTC", "GESTOR"}, {"TB_TRMOTC", "GESTOR"}},       {{"CNS_RAS", "RA_GESTOR"}, {"TB_RAS", "RA_GESTOR"}},
      {{"CNS_UPSPRF", "PRF_GESTOR"}, {"TB_UPSPRF", "PRF_GESTOR"}}, {{"CNS_EQUIPE", "EQP_GESTOR"}, {"TB_EQUIPE", "EQP_GESTOR"}},
      {{"CNS_PRDREP", "PRD_GESTOR"}, {"TB_PRDREP", "PRD_GESTOR"}},
  };
  // Every remittance table must hold exactly the local rows of 230000 and 230441, and none of
  // 230440.
  for (const auto& t : tabelas) {
    const std::string local = Valor(std::string("select count(*) from ") + t[0].first + " where " + t[0].second +
                                    " in ('230000', '230441')");
    EXPECT_EQ(std::to_string(Conta_Remessa(std::string("select count(*) from ") + t[1].first)), local) << t[1].first;
    EXPECT_EQ(Conta_Remessa(std::string("select count(*) from ") + t[1].first + " where " + t[1].second + " = '230440'"),
              0)
        << t[1].first;
  }
  // Guards against the comparisons passing only because every table is empty.
  EXPECT_GT(Conta_Remessa("select count(*) from TB_PRD"), 0);
  // Rolls back and closes, so nothing changed by this test is kept.
  dm->EXP_IBTransaction.Desfaz();
  dm->Fecha_Banco_Remessa();
}

}  // namespace
