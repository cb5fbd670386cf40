/*
 * Checks the static catalogue from catalogo.h without opening a database. Key and index names must
 * be unique within each base, and every key or index column must exist in its table. The derived
 * forms (consolidated, remittance and local) must have the expected columns, types and null rules.
 * Each insert statement must map its columns to parameter names by the naming rules shown in the
 * cases.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "catalogo.h"

using namespace catalogo;

TEST(Catalogo, NomesDeIndiceUnicosEmCadaBanco) {
  // There is one name set per Base, so the same name may appear once in the local base and once in
  // the remittance base, but never twice in one base.
  std::map<Base, std::set<std::string>> vistos;
  for (const auto& t : Tabelas()) {
    std::vector<std::string> nomes;
    if (t.chave) nomes.push_back(t.chave->nome);
    for (const auto& i : t.indices) nomes.push_back(i.nome);
    // insert().second is false when the name was already seen, which marks the duplicate and its
    // table.
    for (const auto& n : nomes) EXPECT_TRUE(vistos[t.base].insert(n).second) << n << " em " << t.nome;
  }
}

TEST(Catalogo, ColunasDeChaveEIndiceExistem) {
  for (const auto& t : Tabelas()) {
    std::vector<Indice> todos = t.indices;
    // The key is checked as one more index, so its columns must exist too.
    if (t.chave) todos.push_back(*t.chave);
    for (const auto& i : todos)
      for (const auto& c : i.colunas) EXPECT_NE(t.Procura_Coluna(c), nullptr) << t.nome << "." << c;
  }
}

TEST(Catalogo, FormasDerivadas) {
  // A consolidated table repeats the movement columns after the manager columns.
  const Tabela& s = Local("S_PRDREP");
  // The consolidated form keeps S_PRD's column count, with PRD_MVMORI second from the end.
  EXPECT_EQ(s.colunas.size(), Local("S_PRD").colunas.size());
  EXPECT_EQ(s.colunas[s.colunas.size() - 2].nome, "PRD_MVMORI");
  EXPECT_EQ(Remessa("TB_DPG").Procura_Coluna("DPG_CL")->tipo, "VARCHAR(1)");
  EXPECT_TRUE(Remessa("TB_IPU").Procura_Coluna("IPU_MVM")->not_null);
  EXPECT_FALSE(Local("CNS_SRV").Procura_Coluna("SRV_UID")->not_null);
  EXPECT_EQ(Local("CNS_VEPE").Procura_Coluna("GRUPO")->tipo, "VARCHAR(2)");
  // The same table name gives different forms: CNS_CMP is nullable locally but NOT NULL in the
  // remittance base.
  EXPECT_FALSE(Local("TB_CNS").Procura_Coluna("CNS_CMP")->not_null);
  EXPECT_TRUE(Remessa("TB_CNS").Procura_Coluna("CNS_CMP")->not_null);
  EXPECT_EQ(Local("S_CRD").Procura_Coluna("CRD_VL")->tipo, "NUMERIC(15,2)");
  // Fixed column counts pin the catalogue, so adding or dropping a column fails here.
  EXPECT_EQ(Local("S_PRD").colunas.size(), 50u);
  EXPECT_EQ(Local("CNS_APA").colunas.size(), 60u);
}

TEST(Catalogo, InsercoesComRegrasDeNomes) {
  struct Caso { const char* objeto; const char* coluna; const char* parametro; };
  const Caso casos[] = {
      {"UPS_Query_insert", "UPS_ID", "vUPS_ID"},
      {"UPS_Query_insert", "check_sum", "vcheck_sum"},
      {"IPU_Query_insert", "IPU_TPFIN", "vIPU_financ"},
      {"VEPE_Query_Insert", "CHAVE", "vNU_CHAVE"},
      {"VEPE_Query_Insert", "GESTOR", "vCO_GESTOR"},
      {"EXP_VEPE_Query_Insert", "CONDIC", "vCO_CONDIC"},
      {"TRMOTC_Query_insert", "TRMOTC_A00", "TRMOTC_A00"},
      {"EXP_TRMOTC_Query_Insert", "GESTOR", "V_GESTOR"},
      {"RAS_Query_insert", "RA_UID", "RA_UID"},
      {"IMP_EMU_Query_Insert", "EMU_EMA", "vCBO_CBO"},
      {"IMP_EMU_Query_Insert", "EMU_GESTOR", "vCBO_GESTOR"},
      {"IMP_EMU_Query_Insert", "check_sum", "vcheck_sum"},
      {"EXP_EMU_Query_Insert", "CBO_CBO", "vCBO_CBO"},
  };
  for (const auto& c : casos) {
    const Insercao& i = Insercao_Por_Nome(c.objeto);
    bool achou = false;
    // parametros runs parallel to colunas, so the parameter for a column sits at that column's
    // index.
    for (std::size_t k = 0; k < i.colunas.size(); ++k)
      if (i.colunas[k] == c.coluna) {
        EXPECT_EQ(i.parametros[k], c.parametro) << c.objeto;
        achou = true;
      }
    EXPECT_TRUE(achou) << c.objeto << " " << c.coluna;
  }
  // Omitted columns and check_sum last.
  auto tem = [](const Insercao& i, const std::string& col) {
    for (const auto& c : i.colunas) if (c == col) return true;
    return false;
  };
  // Some insertions leave out columns the table has, such as check_sum or CONDIC.
  EXPECT_FALSE(tem(Insercao_Por_Nome("CADMUN_Query_insert"), "check_sum"));
  EXPECT_FALSE(tem(Insercao_Por_Nome("VEPE_Query_Insert"), "CONDIC"));
  EXPECT_FALSE(tem(Insercao_Por_Nome("TRMOTC_Query_insert"), "GESTOR"));
  EXPECT_EQ(Insercao_Por_Nome("EXP_CNS_Query_Insert").colunas.back(), "check_sum");
  // The total number of insert statements is pinned at 69.
  EXPECT_EQ(Insercoes().size(), 69u);
}
