// The sample generator read back by the dBase reader: the layouts the loaders
// expect, codes that agree across tables, range keys the load accepts, and
// each injected fault where the load will meet it.
#include <filesystem>
#include <map>

#include "amostra.h"
#include "banco_teste.h"
#include "chaves.h"
#include "ledbf32.h"
#include "texto.h"
#include "ui.h"

namespace fs = std::filesystem;
using talmir::TDBFArquivo;

namespace {

using Registro = std::map<std::string, std::string>;

// Reads every record, 1 to qtd_registros, into a map from field name to value text. Valor_Campo
// takes 1-based field indices.
std::vector<Registro> Le_Tabela(const std::string& caminho) {
  TDBFArquivo t;
  talmir::Abre_DBF(t, caminho);
  std::vector<Registro> v;
  for (std::int64_t n = 1; n <= static_cast<std::int64_t>(t.qtd_registros); ++n) {
    talmir::Le_Registro(t, n);
    Registro r;
    for (std::size_t i = 0; i < t.campos.size(); ++i) r[t.campos[i].nome] = talmir::Valor_Campo(t, static_cast<int>(i) + 1);
    v.push_back(std::move(r));
  }
  talmir::Fecha_DBF(t);
  return v;
}

// Returns the trimmed description of the first S_CDN row with this table code and trimmed item. A
// missing row and an empty description both give "".
std::string Item_Cdn(const std::vector<Registro>& cdn, const std::string& tb, const std::string& it) {
  for (const auto& r : cdn)
    if (r.at("CDN_TB") == tb && texto::Trim(r.at("CDN_IT")) == it) return texto::Trim(r.at("CDN_DSCR"));
  return "";
}

// Each test gets a temporary folder and a recording message sink, and the options start at 150
// records.
class Amostra : public ::testing::Test {
 protected:
  teste::Pasta_Temporaria pasta;
  ui::Sink_Gravador mensagens;
  ui::Sink_Escopo escopo{mensagens};
  amostra::Opcoes opcoes;

  void SetUp() override { opcoes.registros = 150; }
  std::string Ref() { return (pasta.caminho() / "ref").string(); }
  std::string Proc() { return (pasta.caminho() / "proc").string(); }
  std::string P(const std::string& arquivo) { return Proc() + "/" + arquivo; }
  // Reference and processed files are generated with the same options, so their codes can be
  // cross-checked.
  void Gera() {
    amostra::Gera_Referencias(Ref(), opcoes);
    amostra::Gera_Processado(Proc(), opcoes);
  }
};

TEST_F(Amostra, EveryFileReadsBackWithItsLayout) {
  Gera();
  // Checks both the processed and the reference file sets against the generator's layout, field by
  // field.
  for (const auto& [pasta_arquivos, nomes] :
       {std::pair{Proc(), amostra::Arquivos_Processado()}, std::pair{Ref(), amostra::Arquivos_Referencias()}})
    for (const auto& nome : nomes) {
      TDBFArquivo t;
      talmir::Abre_DBF(t, pasta_arquivos + "/" + nome);
      const auto layout = amostra::Layout(nome);
      ASSERT_EQ(t.campos.size(), layout.size()) << nome;
      for (std::size_t i = 0; i < layout.size(); ++i) {
        EXPECT_EQ(t.campos[i].nome, layout[i].nome) << nome;
        EXPECT_EQ(t.campos[i].tipo, layout[i].tipo) << nome << " " << layout[i].nome;
        EXPECT_EQ(t.campos[i].tamanho, layout[i].tamanho) << nome << " " << layout[i].nome;
      }
      EXPECT_GT(t.qtd_registros, 0u) << nome;
      // Reading every record exercises the reader's checks. The test then requires that no message
      // was produced.
      for (std::int64_t n = 1; n <= static_cast<std::int64_t>(t.qtd_registros); ++n) talmir::Le_Registro(t, n);
      talmir::Fecha_DBF(t);
    }
  EXPECT_TRUE(mensagens.itens.empty());
}

// Names and widths the loaders and the reader's checks rely on, pinned apart from the generator.
TEST_F(Amostra, FieldsTheLoadersReadHaveTheirWidths) {
  Gera();
  const std::vector<std::tuple<const char*, const char*, int>> campos = {
      {"S_PRD.DBF", "PRD_IDADE", 3},   {"S_PRD.DBF", "PRD_QT_A", 6},     {"S_PRD.DBF", "PRD_VL_A", 15},
      {"S_PRD.DBF", "PRD_PA", 10},     {"S_UPS.DBF", "UPS_QT_CM", 3},    {"S_UPS.DBF", "UPS_QT_EO", 3},
      {"S_UPS.DBF", "UPS_QT_SG", 2},   {"S_UPS.DBF", "UPS_QT_SPC", 2},   {"S_UPS.DBF", "UPS_QT_SCA", 2},
      {"S_DPG.DBF", "DPG_RC", 4},      {"APA.DBF", "APA_CDLOGR", 3},     {"APA.DBF", "APA_CNSEXE", 15},
      {"S_BPI.DBF", "BPI_CDLOGR", 3},  {"S_BPI.DBF", "BPI_EQUIPE", 12},  {"S_UPSHA.DBF", "UHA_LOCNAC", 1},
      {"S_UPSHA.DBF", "UHA_CHKSM", 6}, {"CADMUN.DBF", "DTHABIL", 6},     {"S_PRDREP.DBF", "PRD_MVMORI", 6},
      {"S_FXAPAC.DBF", "FX_SKSUM", 15}, {"S_TRMOTC.DBF", "TRMOTC_A05", 30}, {"S_CTR.DBF", "CTR_VERSAO", 8},
      {"S_SS.DBF", "SS_GESTAO", 6},    {"S_CDN.DBF", "CDN_IT", 8},       {"IPU.DBF", "IPU_PA", 9}};
  for (const auto& [arquivo, campo, tamanho] : campos) {
    TDBFArquivo t;
    talmir::Abre_DBF(t, P(arquivo));
    // Indice_Campo is 1-based and returns 0 when the field is missing, hence the -1 below.
    int i = talmir::Indice_Campo(t, campo);
    ASSERT_GT(i, 0) << arquivo << " " << campo;
    EXPECT_EQ(t.campos[static_cast<std::size_t>(i) - 1].tamanho, tamanho) << arquivo << " " << campo;
  }
}

TEST_F(Amostra, CodesAgreeAcrossTables) {
  Gera();
  const auto ctr = Le_Tabela(P("S_CTR.DBF"));
  ASSERT_EQ(ctr.size(), 1u);
  EXPECT_EQ(ctr[0].at("CTR_MVM"), "201512");
  EXPECT_EQ(ctr[0].at("CTR_CRD"), "F");
  EXPECT_EQ(texto::Trim(ctr[0].at("CTR_VERSAO")).size(), 5u);
  const auto cdn = Le_Tabela(P("S_CDN.DBF"));
  EXPECT_EQ(Item_Cdn(cdn, "55", "BDJUV"), "201512A");
  // Each of these table codes must appear in at least one S_CDN row.
  for (const char* tb : {"30", "31", "45", "46", "49", "50", "54", "55", "57", "58"})
    EXPECT_TRUE(std::any_of(cdn.begin(), cdn.end(), [&](const Registro& r) { return r.at("CDN_TB") == tb; })) << tb;

  std::set<std::string> unidades, procedimentos, cbos_unidade;
  for (const auto& r : Le_Tabela(P("S_UPS.DBF"))) unidades.insert(r.at("UPS_ID"));
  for (const auto& r : Le_Tabela(Ref() + "/s_pa.dbf")) {
    EXPECT_EQ(r.at("PA_CMP"), "201512");
    procedimentos.insert(r.at("PA_ID") + r.at("PA_DV"));
  }
  // Key is unit id followed by CBO, matched against the same pair in S_PRD and S_BPI.
  for (const auto& r : Le_Tabela(P("EMU.DBF"))) cbos_unidade.insert(r.at("EMU_UID") + r.at("EMU_EMA"));
  const auto prd = Le_Tabela(P("S_PRD.DBF"));
  ASSERT_EQ(prd.size(), 150u);
  long long total = 0;
  for (const auto& r : prd) {
    EXPECT_TRUE(unidades.count(r.at("PRD_UID"))) << r.at("PRD_UID");
    EXPECT_TRUE(procedimentos.count(r.at("PRD_PA"))) << r.at("PRD_PA");
    EXPECT_TRUE(cbos_unidade.count(r.at("PRD_UID") + r.at("PRD_CBO"))) << r.at("PRD_CBO");
    // The value is stored as whole hundredths, digits only.
    EXPECT_EQ(r.at("PRD_VL_A").find_first_not_of("0123456789"), std::string::npos);  // hundredths as digits
    EXPECT_EQ(r.at("PRD_MVM"), "201512");
    total += std::stoll(r.at("PRD_VL_A")) + std::stoll(texto::Trim(r.at("PRD_QT_A")));
  }
  EXPECT_GT(total, 0);
  for (const auto& r : Le_Tabela(P("S_BPI.DBF"))) {
    const std::string& cns = r.at("BPI_CNSPAC");
    int soma = 0;
    // Weighted check of the 15-digit card number: digit i has weight 15 - i (15 down to 1), and
    // the sum must be divisible by 11.
    for (int i = 0; i < 15; ++i) soma += (cns[static_cast<std::size_t>(i)] - '0') * (15 - i);
    EXPECT_EQ(soma % 11, 0) << cns;
    EXPECT_TRUE(cbos_unidade.count(r.at("BPI_UID") + r.at("BPI_CBO")));
  }
  // Names keep their Windows-1252 accents.
  EXPECT_EQ(Le_Tabela(P("APA.DBF"))[0].at("APA_NMPCN"), std::string("JO\xC3O D'\xC1VILA") + std::string(18, ' '));
}

// The range keys are the ones the load recomputes: reference version of
// table 55, salt of table 57, record number, competence, installation settings.
TEST_F(Amostra, RangeKeysVerifyAndTheCorruptFaultBreaksTheFirst) {
  opcoes.falhas = {"faixa_apac_corrompida"};
  Gera();
  const auto ref = Le_Tabela(Ref() + "/s_cdn.dbf");
  // The version comes from the processed S_CDN (table 55, BDJUV). The salt comes from the
  // reference S_CDN (table 57).
  const std::string versao = Item_Cdn(Le_Tabela(P("S_CDN.DBF")), "55", "BDJUV");
  const auto regra = talmir::Regra_Faixa::Da_Configuracao();
  for (const auto& [arquivo, item, corrompida] :
       {std::tuple{"S_FXAPAC.DBF", "FXAPAC", true}, std::tuple{"S_FXRAAS.DBF", "FXRAAS", false}}) {
    const std::string sal = Item_Cdn(ref, "57", item);
    ASSERT_FALSE(sal.empty());
    const auto faixas = Le_Tabela(P(arquivo));
    ASSERT_GE(faixas.size(), 2u);
    bool outra_uf = false;
    for (std::size_t n = 0; n < faixas.size(); ++n) {
      const auto& r = faixas[n];
      // The record number is the 1-based position in the file.
      std::string codigo = talmir::Calcula_Faixa(r.at("FX_INI"), r.at("FX_FIM"), static_cast<long long>(n) + 1, versao,
                                                 "201512", sal, regra);
      const std::string& k = r.at("FX_SKSUM");
      // The 15-character FX_SKSUM is unscrambled as a 10-character piece and a 5-character piece,
      // then joined.
      std::string lida = talmir::Desembaralha(std::string_view(k).substr(0, 10), regra) +
                         talmir::Desembaralha(std::string_view(k).substr(10, 5), regra);
      // Only the first FXAPAC range, broken by the fault, may differ from the recomputed code.
      EXPECT_EQ(lida == codigo, !(corrompida && n == 0)) << arquivo << " " << n + 1;
      // At least one range must start outside "23".
      outra_uf = outra_uf || r.at("FX_INI").substr(0, 2) != "23";
    }
    EXPECT_TRUE(outra_uf) << arquivo;
  }
  for (const auto& r : ref) {
    if (r.at("CDN_TB") != "57") continue;
    // Every salt character must be one that Caractere_Chave accepts.
    for (char c : texto::Trim(r.at("CDN_DSCR"))) EXPECT_TRUE(talmir::Caractere_Chave(static_cast<unsigned char>(c)));
  }
}

TEST_F(Amostra, CancellationTableIsScrambledFieldByField) {
  Gera();
  const auto regra = talmir::Regra_Faixa::Da_Configuracao();
  const auto tr = Le_Tabela(P("S_TRMOTC.DBF"));
  ASSERT_EQ(tr.size(), 3u);
  std::vector<std::string> competencias;
  for (const auto& r : tr) {
    competencias.push_back(talmir::Desembaralha(r.at("TRMOTC_A01"), regra));
    std::string a05;
    // The 30-character TRMOTC_A05 is unscrambled in three 10-character pieces. Its stored form
    // must not read as plain text.
    for (std::size_t p = 0; p < 30; p += 10) a05 += talmir::Desembaralha(r.at("TRMOTC_A05").substr(p, 10), regra);
    EXPECT_EQ(texto::Trim(a05), "ALTA CURADO");
    EXPECT_NE(r.at("TRMOTC_A05").substr(0, 11), "ALTA CURADO");
  }
  EXPECT_EQ(competencias, (std::vector<std::string>{"201512", "201512", "201511"}));
}

// Each structural fault stops the reader at the file the load opens.
TEST_F(Amostra, StructuralFaultsStopTheReader) {
  const std::vector<std::tuple<const char*, const char*, const char*>> casos = {
      {"prd_idade_2", "S_PRD.DBF", "Arquivo S_PRD.DBF do JUV corrompido!"},
      {"ups_qt_eo_4", "S_UPS.DBF", "Arquivo S_UPS.DBF do JUV corrompido!"},
      {"prd_registro_zero", "S_PRD.DBF", "corrompido! Tamanho do registro igual a zero"},
      {"prd_registro_curto", "S_PRD.DBF", "corrompido! Tamanho do registro ("},
      {"prd_cabecalho_curto", "S_PRD.DBF", "corrompido! Tamanho do cabeçalho (20)"},
      {"prd_truncado", "S_PRD.DBF", "corrompido! Arquivo menor ("},
      {"prd_contagem_enorme", "S_PRD.DBF", "que seus 2147483647 registros"},
      {"prd_deslocamento_fora", "S_PRD.DBF", "menor que seus campos"}};
  for (const auto& [falha, arquivo, texto_esperado] : casos) {
    opcoes.falhas = {falha};
    // The processed folder is removed before each case so that no file from an earlier fault
    // remains.
    fs::remove_all(Proc());
    amostra::Gera_Processado(Proc(), opcoes);
    mensagens.itens.clear();
    TDBFArquivo t;
    int codigo = 0;
    // Abre_DBF ends the program with code 1 and a message naming the fault.
    try {
      talmir::Abre_DBF(t, P(arquivo));
    } catch (const ui::Fim_Programa& e) {
      codigo = e.codigo;
    }
    EXPECT_EQ(codigo, 1) << falha;
    ASSERT_FALSE(mensagens.itens.empty()) << falha;
    EXPECT_NE(mensagens.itens[0].texto.find(texto_esperado), std::string::npos) << falha << ": " << mensagens.itens[0].texto;
  }
}

TEST_F(Amostra, LoadFaultsChangeWhatTheLoadReads) {
  opcoes.falhas = {"outra_competencia", "processamento_aberto", "versao_3", "sem_ipu", "total_zero",
                   "srv_duplicado", "bpi_duplicado"};
  // Only processed files are generated, with seven load faults applied at once.
  amostra::Gera_Processado(Proc(), opcoes);
  const auto ctr = Le_Tabela(P("S_CTR.DBF"))[0];
  EXPECT_EQ(ctr.at("CTR_MVM"), "201511");
  EXPECT_EQ(ctr.at("CTR_CRD"), "A");
  EXPECT_EQ(texto::Trim(ctr.at("CTR_VERSAO")), "2.1");
  // With the sem_ipu fault, S_IPU.DBF is absent while IPU.DBF is present.
  EXPECT_FALSE(talmir::Existe_Arquivo_Sem_Caixa(P("S_IPU.DBF")));
  EXPECT_TRUE(talmir::Existe_Arquivo_Sem_Caixa(P("IPU.DBF")));
  for (const auto& r : Le_Tabela(P("S_PRD.DBF"))) {
    EXPECT_EQ(std::stoll(r.at("PRD_VL_A")), 0);
    EXPECT_EQ(texto::Trim(r.at("PRD_QT_A")), "0");
  }
  const auto srv = Le_Tabela(P("SRV.DBF"));
  EXPECT_EQ(srv.back().at("SRV_CMP"), "201512");
  // The last SRV record appears twice, and the first and last BPI records are equal.
  EXPECT_EQ(std::count(srv.begin(), srv.end(), srv.back()), 2);
  const auto bpi = Le_Tabela(P("S_BPI.DBF"));
  EXPECT_EQ(bpi.front(), bpi.back());
}

TEST_F(Amostra, EveryFaultIsDescribedAndGenerates) {
  opcoes.registros = 20;
  for (const auto& f : amostra::Falhas()) {
    // Every listed fault needs a description, a report text and a family, and generating with that
    // fault alone must not throw.
    EXPECT_FALSE(f.descricao.empty() || f.relato.empty() || f.familia.empty()) << f.nome;
    opcoes.falhas = {f.nome};
    fs::remove_all(Proc());
    EXPECT_NO_THROW(amostra::Gera_Processado(Proc(), opcoes)) << f.nome;
  }
  opcoes.falhas = {"nao_existe"};
  // An unknown fault name throws std::invalid_argument.
  EXPECT_THROW(amostra::Gera_Processado(Proc(), opcoes), std::invalid_argument);
}

TEST_F(Amostra, SameSeedSameBytes) {
  const fs::path a = pasta.caminho() / "a", b = pasta.caminho() / "b", c = pasta.caminho() / "c";
  amostra::Gera_Processado(a.string(), opcoes);
  amostra::Gera_Processado(b.string(), opcoes);
  // Runs with the same seed produce byte-identical files, while seed 2 must change S_PRD.DBF.
  opcoes.semente = 2;
  amostra::Gera_Processado(c.string(), opcoes);
  EXPECT_EQ(teste::Le_Arquivo(a / "S_PRD.DBF"), teste::Le_Arquivo(b / "S_PRD.DBF"));
  EXPECT_NE(teste::Le_Arquivo(a / "S_PRD.DBF"), teste::Le_Arquivo(c / "S_PRD.DBF"));
}

}  // namespace
