// The reference kit builder on real dBase files and an embedded base: keys and
// salts that verify, the six-competence window, existing rows, and every
// failure leaving neither a kit base nor the program pointed at it.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>

#include "amostra.h"
#include "banco_teste.h"
#include "chaves.h"
#include "cifra.h"
#include "estado.h"
#include "firebird.h"
#include "kit.h"
#include "texto.h"

namespace {

namespace fs = std::filesystem;
using amostra::Campo_DBF;

// The national tables the key verification walks; the kit test also requires each to have rows
// after install.
const char* const kNacionais[] = {"S_CDN",   "S_PA",    "S_RUB",  "S_CID",  "S_CIDM", "S_PACBO",
                                  "S_PACID", "S_PAHA",  "S_PAIN", "S_PAPA", "S_PASRV"};

// Recomposes every row key of the connected base's national tables the way
// the integrity verification does (rows in select order), with each table's
// salt, and answers the first row that does not match ("" when all do).
std::string Chave_Divergente(talmir::TTALMIR_Data_Module& dm) {
  // The salt depends on both the table and the competence held in global state, so changing
  // Estado().cmp changes every key.
  const std::string cmp = talmir::Estado().cmp;
  for (const char* t : kNacionais) {
    // The pointer is dereferenced unchecked, so every name in kNacionais needs registered key
    // columns.
    const auto* colunas = talmir::Colunas_Chave(t);
    std::string sql = "Select ";
    for (const auto& c : *colunas) sql += c + ", ";
    // check_sum is selected last, so its column index equals the number of key columns.
    sql += "check_sum From " + std::string(t);
    talmir::Formas_Colunas formas(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction, t);
    const std::string sal = talmir::Sal_Tabela(t, cmp);
    fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction, sql);
    long long n = 0;
    // n counts rows from 1 in select order and enters the composed key, so the same rows in
    // another order give other keys.
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      ++n;
      std::vector<std::string> textos;
      for (std::size_t i = 0; i < colunas->size(); ++i) textos.push_back(formas.Texto((*colunas)[i], q[i]));
      std::string composta = talmir::Compoe_Chave(n, textos, sal);
      // The stored check_sum is decrypted and reduced to its key text before comparing.
      std::string lida = talmir::Texto_Chave(talmir::Decifra_Texto(q[colunas->size()].Texto()));
      // Stops at the first mismatch and names the table, the row number and both keys.
      if (composta != lida) return std::string(t) + " linha " + std::to_string(n) + ": " + composta + " <> " + lida;
    }
    q.Fecha();
  }
  return "";
}

// Each test gets the template copied as BDTALMIR.NEW, a generated reference folder of 50 rows per
// file for competence 201512, and a build request.
class Kit : public teste::Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    fs::copy_file(teste::Caminho_Template(), pasta->caminho() / "BDTALMIR.NEW");
    ref = pasta->Texto() + "ref";
    amostra::Opcoes o;
    o.competencia = "201512";
    o.registros = 50;
    amostra::Gera_Referencias(ref, o);
    // The request asks for 12/2015 with letter B, so a successful build is named
    // BDTALMIR201512B.ZIP inside the reference folder.
    pedido = {ref, "12/2015", "B", "03.25", "02.00", "04.00", "201512A"};
    // Remembers the program's own base so a failed build can be checked for pointing the program
    // back at it.
    proprio = dm->Juv_Local_IBDatabase.arquivo;
    // A competence unlike the kit's, so a build that leaves the global competence changed is
    // caught.
    talmir::Estado().cmp = "201001";
  }

  // Nothing of a failed build may stay: no base, no archive, the program back on its own base.
  void Nada_Ficou() {
    EXPECT_FALSE(fs::exists(ref + "/BDTALMIR.GDB"));
    EXPECT_FALSE(fs::exists(ref + "/BDTALMIR201512B.ZIP"));
    EXPECT_EQ(dm->Juv_Local_IBDatabase.arquivo, proprio);
    EXPECT_TRUE(dm->Juv_Local_IBDatabase.Conectado());
    EXPECT_EQ(talmir::Estado().cmp, "201001");
  }

  // Opens the archive's base in another folder as the local base.
  void Abre_Kit(const std::string& zip) {
    fs::create_directories(pasta->caminho() / "inst");
    // Passing false refuses to replace an existing base; the inst folder is new here.
    ASSERT_EQ(talmir::Instala_Kit(zip, pasta->Texto() + "inst", false), talmir::Instalacao_Kit::Instalado);
    dm->Define_Banco(pasta->Texto() + "inst/", "BDTALMIR.GDB");
    ASSERT_TRUE(dm->Conecta_Banco());
    // Starts a transaction only when none is active, so calling it twice is harmless.
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    talmir::Aplica_Rotulo(texto::Trim(Valor("select CTR_TAB from S_CTR")));
  }

  std::string ref, proprio;
  talmir::Pedido_Kit pedido;
  ui::Painel_Memoria painel;
};

TEST_F(Kit, GeradoDosArquivosDeReferenciaComChavesQueConferem) {
  talmir::Carga_Nacional carga(painel);
  ASSERT_TRUE(carga.Constroi(pedido)) << testing::PrintToString(mensagens.Textos());
  EXPECT_EQ(mensagens.Textos().back(), "Processo Finalizado com sucesso");
  EXPECT_EQ(carga.Arquivo_Zip(), ref + "/BDTALMIR201512B.ZIP");
  // The archive gauge must be back at 0 once the build ends.
  EXPECT_EQ(painel.progresso["Arquivo_Gauge"].first, 0);
  // The built base is removed after zipping, so only the archive remains in the folder.
  EXPECT_FALSE(fs::exists(ref + "/BDTALMIR.GDB"));  // the kit lives on in the archive only
  EXPECT_EQ(dm->Juv_Local_IBDatabase.arquivo, proprio);
  EXPECT_TRUE(dm->Juv_Local_IBDatabase.Conectado());

  Abre_Kit(carga.Arquivo_Zip());
  EXPECT_EQ(texto::Trim(Valor("select CTR_TAB from S_CTR")), "201512B");
  EXPECT_EQ(texto::Trim(Valor("select CTR_EXE from S_CTR")), "03.25");
  for (const char* t : kNacionais) EXPECT_GT(Conta(t), 0) << t;
  // Relation files hold eight competences; the kit keeps 201507 to 201512.
  EXPECT_EQ(Valor("select min(PACBO_CMP) from S_PACBO"), "201507");
  // Six distinct competences, 201507 through 201512.
  EXPECT_EQ(Valor("select count(distinct PASRV_CMP) from S_PASRV"), "6");
  // The count equals the whole table, so every S_PA description contains ATENCAO.
  EXPECT_EQ(Valor("select count(*) from S_PA where PA_DC containing 'ATENCAO'"), std::to_string(Conta("S_PA")));
  EXPECT_NE(talmir::Sal_Tabela("S_PA", "201512"), "");
  // Every key must verify with the salts of the installed kit's competence.
  EXPECT_EQ(Chave_Divergente(*dm), "");
}

TEST_F(Kit, FalhasNaoDeixamKitNemConexaoNoKit) {
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    std::string mensagem;  // a fragment of one message shown
    bool encerra;          // the reader refused a file: the program-end exception passes on
  };
  // Each case breaks one input or one field of the request, and every case must end with nothing
  // left behind.
  const Caso casos[] = {
      {"sem_pain", [this] { fs::remove(ref + "/S_PAIN.dbf"); },
       "Erro:2051 - Arquivo {ref}/S_PAIN.dbf n\xE3o encontrado!", false},
      {"rubrica_larga",
       [this] {
         amostra::Escreve_DBF(ref + "/s_rub.dbf", {{"RUB_ID", 'C', 6}, {"RUB_DC", 'C', 10}, {"RUB_TOTAL", 'C', 2}},
                              {{"060000", "X", "06"}});
       },
       "Erro:2055 - Erro ao carregar a tabela S_RUB", false},
      {"pacid_truncado", [this] { amostra::Corrompe_DBF(ref + "/S_PACID.dbf", amostra::Defeito::Truncado); },
       "corrompido", true},
      {"outra_competencia", [this] { pedido.competencia = "11/2015"; },
       "Erro:2050 - Competencia do Kit do JUV (201512) diferente de 201511", false},
      {"sem_modelo", [this] { fs::remove(pasta->caminho() / "BDTALMIR.NEW"); }, "Erro:2037 - Arquivo ", false},
      {"competencia_invalida", [this] { pedido.competencia = "13/2015"; }, "Compet\xEAncia inv\xE1lida!", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // TearDown then SetUp rebuild the fixture for every case, because each case alters files or
    // the request and must start from a sound folder.
    TearDown();
    SetUp();
    c.prepara();
    std::string esperada = c.mensagem;
    // Swaps the {ref} placeholder, five characters long, for this run's reference path.
    if (auto i = esperada.find("{ref}"); i != std::string::npos) esperada.replace(i, 5, ref);
    talmir::Carga_Nacional carga(painel);
    // When the reader refuses a file the build throws ui::Fim_Programa instead of answering false;
    // the messages and cleanup are checked the same either way.
    if (c.encerra) {
      EXPECT_THROW(carga.Constroi(pedido), ui::Fim_Programa);
    } else {
      EXPECT_FALSE(carga.Constroi(pedido));
    }
    auto textos = mensagens.Textos();
    bool achou = false;
    // The fragment may appear in any message shown, not only the last.
    for (const auto& t : textos) achou |= t.find(esperada) != std::string::npos;
    EXPECT_TRUE(achou) << testing::PrintToString(textos);
    Nada_Ficou();
  }
}

TEST_F(Kit, BaseExistenteNaPastaNaoETocada) {
  // A file that is not a base sits where the kit would be created; the build must refuse without
  // touching it.
  std::ofstream(ref + "/BDTALMIR.GDB") << "de outro";
  talmir::Carga_Nacional carga(painel);
  EXPECT_FALSE(carga.Constroi(pedido));
  // The specific error comes first and the AVISO summary last.
  EXPECT_EQ(mensagens.Textos().front(), "Erro:2036 - Arquivo " + ref + "/BDTALMIR.GDB j\xE1 existe!");
  EXPECT_EQ(mensagens.itens.back().texto, "Problemas para criar BDTALMIR!");
  EXPECT_EQ(mensagens.itens.back().titulo, "AVISO");
  EXPECT_EQ(teste::Le_Arquivo(ref + "/BDTALMIR.GDB"), "de outro");
  EXPECT_TRUE(dm->Juv_Local_IBDatabase.Conectado());
}

// The loaders one by one on the test's own base, holding the kit's tables.
class Carregador : public teste::Banco {
 protected:
  // Loaders run against the test's own base built with Kit("201512A"), over six competences from
  // Competencia_Antes with k = 0 to 5.
  void SetUp() override {
    Banco::SetUp();
    Kit("201512A");
    ref = pasta->Texto() + "ref";
    amostra::Opcoes o;
    o.registros = 50;
    amostra::Gera_Referencias(ref, o);
    for (int k = 0; k <= 5; ++k) carga.competencias.push_back(talmir::Competencia_Antes("201512", k));
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    // S_CDN loads first because it provides the salts the other loaders need to key their rows.
    ASSERT_TRUE(carga.Carrega_CDN(ref));  // the salts
  }
  std::string ref;
  ui::Painel_Memoria painel;
  talmir::Carga_Nacional carga{painel};
};

TEST_F(Carregador, CompetenciaApagadaSoNoPrimeiroEncontro) {
  // Rows already there: one of a competence the file brings, one of another.
  Sql("insert into S_PACBO (PACBO_CMP, PACBO_PA, PACBO_CBO) values ('201512', '999999999', '999999')");
  Sql("insert into S_PACBO (PACBO_CMP, PACBO_PA, PACBO_CBO) values ('201401', '999999999', '999999')");
  // A file not grouped by competence, with one row outside the window.
  amostra::Escreve_DBF(ref + "/S_PACBO.dbf", {{"PACBO_CMP", 'C', 6}, {"PACBO_PA", 'C', 9}, {"PACBO_CBO", 'C', 6}},
                       {{"201512", "0301010010", "225125"},
                        {"201511", "030101001", "225125"},
                        {"201512", "030101002", "225125"},
                        {"201506", "030101003", "225125"},
                        {"201511", "030101004", "225125"}});
  // The earlier 201512 row is deleted when that competence is first met, the 201401 row stays, and
  // 201506 lies outside the window, giving 2 + 2 + 1 = 5; meeting 201512 again must not clear the
  // row already loaded.
  ASSERT_TRUE(carga.Carrega_PACBO(ref)) << testing::PrintToString(mensagens.Textos());
  EXPECT_EQ(Valor("select count(*) from S_PACBO where PACBO_CMP = '201512'"), "2");
  EXPECT_EQ(Valor("select count(*) from S_PACBO where PACBO_CMP = '201511'"), "2");
  EXPECT_EQ(Valor("select count(*) from S_PACBO where PACBO_CMP = '201401'"), "1");
  EXPECT_EQ(Conta("S_PACBO"), 5);
}

TEST_F(Carregador, QuantidadeMaximaDeQualquerNomeEPadroesDoProcedimento) {
  struct Caso {
    std::vector<std::string> campos_qtd;
    std::string esperado;
  };
  // The quantity is taken under either column name, or both, as 12; without the column it is 0.
  const Caso casos[] = {{{"PA_QTDMAX"}, "12"}, {{"PA_QTDMX"}, "12"}, {{"PA_QTDMAX", "PA_QTDMX"}, "12"}, {{}, "0"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.campos_qtd));
    std::vector<Campo_DBF> campos = {{"PA_CMP", 'C', 6},     {"PA_ID", 'C', 9},     {"PA_TOTAL", 'N', 15},
                                     {"PA_ELETIVA", 'C', 2}, {"PA_CNRAC", 'C', 1}, {"PA_IDADEMX", 'N', 4}};
    // PA_TOTAL 000000000012345 must load as 123.45, and the non-numeric PA_IDADEMX "ab" as 0.
    std::vector<std::string> valores = {"201512", "030101001", "000000000012345", "SS", " ", "ab"};
    for (const auto& q : c.campos_qtd) {
      campos.push_back({q, 'N', 4});
      valores.push_back("12");
    }
    amostra::Escreve_DBF(ref + "/s_pa.dbf", campos, {valores});
    ASSERT_TRUE(carga.Carrega_Proc(ref)) << testing::PrintToString(mensagens.Textos());
    EXPECT_EQ(Valor("select PA_QTDMAX from S_PA"), c.esperado);
    EXPECT_EQ(Valor("select PA_TOTAL from S_PA"), "123.45");
    // Flags come out as N, N, S, N, N, both for columns in the file and for those it lacks.
    EXPECT_EQ(Valor("select PA_ELETIVA || PA_CNRAC || PA_EXIGCBO || PA_6MESES || PA_EXIGCAS from S_PA"), "NNSNN");
    EXPECT_EQ(Valor("select PA_IDADEMX from S_PA"), "0");
    EXPECT_EQ(Conta("S_PA"), 1);  // the competence's earlier row went first
  }
  // A blank increment is stored and keyed as 0.
  amostra::Escreve_DBF(ref + "/S_PAIN.dbf",
                       {{"PAIN_CMP", 'C', 6}, {"PAIN_PA", 'C', 9}, {"PAIN_HA", 'C', 4}, {"PAIN_IN", 'N', 12}},
                       {{"201512", "030101001", "0101", ""}});
  ASSERT_TRUE(carga.Carrega_PAIN(ref));
  EXPECT_EQ(Valor("select PAIN_IN from S_PAIN"), "0");
  EXPECT_EQ(Chave_Divergente(*dm), "");
}

TEST_F(Carregador, CodigosExistentesAtualizadosNoLugar) {
  amostra::Escreve_DBF(ref + "/s_rub.dbf", {{"RUB_ID", 'C', 4}, {"RUB_DC", 'C', 40}, {"RUB_TOTAL", 'C', 2}},
                       {{"0600", "M\xC9" "DIA", "06"}, {"0400", "FAEC", "04"}, {"0600", "ALTA", "07"}});
  ASSERT_TRUE(carga.Carrega_Rubrica(ref));
  ASSERT_TRUE(carga.Carrega_Rubrica(ref));  // a second pass only updates
  EXPECT_EQ(Conta("S_RUB"), 2);
  EXPECT_EQ(texto::Trim(Valor("select RUB_DC || RUB_TOTAL from S_RUB where RUB_ID = '0600'")), "ALTA07");
  ASSERT_TRUE(carga.Carrega_CID(ref));
  ASSERT_TRUE(carga.Carrega_CID(ref));
  // Loading S_CID twice must leave exactly one row per code.
  EXPECT_EQ(Valor("select count(*) from S_CID"), Valor("select count(distinct CD_COD) from S_CID"));
}

TEST_F(Carregador, HabilitacoesEsvaziadasMesmoSemArquivo) {
  Sql("insert into S_PAHA (PAHA_CMP, PAHA_PA) values ('201512', '1')");
  fs::remove(ref + "/S_PAHA.dbf");
  // The load answers false for the missing file, yet the competence's rows are already emptied.
  EXPECT_FALSE(carga.Carrega_PA_HA(ref));
  EXPECT_EQ(Conta("S_PAHA"), 0);
  EXPECT_NE(mensagens.Textos().back().find("S_PAHA.dbf n\xE3o encontrado"), std::string::npos);
}

// ------------------------------------------------------------ installing

class Instalacao : public teste::Banco {
 protected:
  // An archive holding the given entries (name -> contents).
  std::string Zip(const std::string& nome, const std::vector<std::pair<std::string, std::string>>& entradas) {
    std::string caminho = pasta->Texto() + nome;
    int erro = 0;
    zip_t* z = zip_open(caminho.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    for (const auto& [n, conteudo] : entradas) {
      // zip_source_buffer is given 0 for freeing, so libzip never owns the bytes; each copy is
      // kept in guardados because the data is read only at zip_close.
      auto* copia = new std::string(conteudo);
      zip_source_t* s = zip_source_buffer(z, copia->data(), copia->size(), 0);
      zip_file_add(z, n.c_str(), s, ZIP_FL_ENC_RAW);
      guardados.emplace_back(copia);
    }
    zip_close(z);
    return caminho;
  }
  std::vector<std::unique_ptr<std::string>> guardados;
};

TEST_F(Instalacao, SoONomeSimplesDeUmBancoVerdadeiro) {
  Kit("201512A");
  // The link is closed before the base file is read as raw bytes for the archives.
  dm->Juv_Local_IBDatabase.Fecha_Silencioso();
  const std::string base = teste::Le_Arquivo(banco);
  const std::string destino = pasta->Texto() + "inst";
  fs::create_directories(destino);
  struct Caso {
    std::string nome;
    std::vector<std::pair<std::string, std::string>> entradas;
    std::string mensagem;
  };
  const Caso casos[] = {
      {"sobe", {{"../BDTALMIR.GDB", base}}, "n\xE3o \xE9 um nome simples"},
      {"pasta", {{"kit/BDTALMIR.GDB", base}}, "n\xE3o \xE9 um nome simples"},
      {"absoluto", {{"/tmp/BDTALMIR.GDB", base}}, "n\xE3o \xE9 um nome simples"},
      {"windows", {{"C:\\BDTALMIR.GDB", base}}, "n\xE3o \xE9 um nome simples"},
      {"mistura", {{"BDTALMIR.GDB", base}, {"../x", "y"}}, "n\xE3o \xE9 um nome simples"},
      {"sem_banco", {{"LEIAME.TXT", "x"}}, "n\xE3o cont\xE9m BDTALMIR.GDB"},
      {"nao_e_banco", {{"BDTALMIR.GDB", "isto n\xE3o \xE9 um banco"}}, "n\xE3o p\xF4" "de ser instalado"},
      {"modelo_vazio", {{"BDTALMIR.GDB", teste::Le_Arquivo(teste::Caminho_Template())}}, "n\xE3o p\xF4" "de ser instalado"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    mensagens.itens.clear();
    // Even with replacement allowed, every bad archive must be refused and leave the destination
    // empty.
    auto r = talmir::Instala_Kit(Zip(c.nome + ".ZIP", c.entradas), destino, true);
    EXPECT_EQ(r, talmir::Instalacao_Kit::Recusado);
    ASSERT_FALSE(mensagens.itens.empty());
    EXPECT_NE(mensagens.itens.back().texto.find(c.mensagem), std::string::npos) << mensagens.itens.back().texto;
    EXPECT_TRUE(fs::is_empty(destino));
  }
  // The absolute entry must not have been written outside the destination.
  EXPECT_FALSE(fs::exists("/tmp/BDTALMIR.GDB"));

  // A sound kit goes in; a second one only replaces it when asked, keeping the first.
  const std::string kit = Zip("KIT.ZIP", {{"bdtalmir.gdb", base}});
  ASSERT_EQ(talmir::Instala_Kit(kit, destino, false), talmir::Instalacao_Kit::Instalado);
  EXPECT_EQ(fs::file_size(destino + "/BDTALMIR.GDB"), base.size());
  // Appending a mark tells the first installed base apart from the archive's copy.
  std::ofstream(destino + "/BDTALMIR.GDB", std::ios::app) << "marca";
  const std::string primeiro = teste::Le_Arquivo(destino + "/BDTALMIR.GDB");
  EXPECT_EQ(talmir::Instala_Kit(kit, destino, false), talmir::Instalacao_Kit::Ja_Existe);
  EXPECT_EQ(teste::Le_Arquivo(destino + "/BDTALMIR.GDB"), primeiro);
  std::string guardado;
  // With replacement and an out string, the previous base is kept and its path, starting with
  // BDTALMIR_, is returned.
  ASSERT_EQ(talmir::Instala_Kit(kit, destino, true, &guardado), talmir::Instalacao_Kit::Instalado);
  EXPECT_EQ(fs::file_size(destino + "/BDTALMIR.GDB"), base.size());
  EXPECT_EQ(teste::Le_Arquivo(guardado), primeiro);
  EXPECT_EQ(fs::path(guardado).filename().string().rfind("BDTALMIR_", 0), 0u);
}

}  // namespace
