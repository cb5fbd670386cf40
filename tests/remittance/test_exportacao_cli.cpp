// talmir exportar on an installation whose consolidated tables hold a
// municipality and its state: the processed folder names the operator and
// receives the container; the exit code says whether a container was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "amostra.h"
#include "banco_teste.h"
#include "cifra.h"
#include "container.h"
#include "data_module.h"
#include "integridade.h"
#include "recalculo.h"

namespace fs = std::filesystem;

namespace {

// One manager as the command line sees it: code, condition, and M or E for municipality or state.
struct Gestor {
  std::string codigo, condicao, em;
};
// The municipality's container base is "AM43149001N201512" and the state's "AE43000001A201512" for
// letter A.
const Gestor kMunicipio{"431490", "PA", "M"}, kEstado{"430000", "GE", "E"};

class Exportar : public teste::Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    // The installation's competence is 201512, matching the processed folders Juv generates.
    Kit("201512A");
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    dm->Cria_tabelas_banco("CONS");
    fs::copy_file(teste::Caminho_Template(), pasta->caminho() / "BDTALMIR.NEW");
    // Two IPU rows per manager (UIDs ending in 0 and 1), and one CNS_SS row per manager written
    // only on the first pass.
    for (int i = 0; i < 2; ++i)
      for (const Gestor& g : {kMunicipio, kEstado}) {
        if (i == 0)
          Insere("CNS_SS", {{"SS_CMP", "201512"}, {"SS_NM", "GESTOR " + g.codigo}, {"SS_IN", g.em},
                            {"SS_CONDIC", g.condicao}, {"SS_GESTAO", g.codigo}});
        Insere("CNS_IPU", {{"IPU_GESTOR", g.codigo}, {"IPU_CONDIC", g.condicao}, {"IPU_UID", "000100" + std::to_string(i)},
                           {"IPU_CMP", "201512"}, {"IPU_QT_O", 5}, {"IPU_VL_O", 1.5}});
      }
    // Data rows are keyed before the control rows exist, then everything is keyed again below.
    ASSERT_TRUE(talmir::Calcula_Chaves(1));
    for (const Gestor& g : {kMunicipio, kEstado})
      Insere("TB_CNS", {{"CNS_CMP", "201512"}, {"CNS_GESTOR", g.codigo}, {"CNS_CONDIC", g.condicao}});
    ASSERT_TRUE(talmir::Calcula_Chaves(1));
    // The program opens the base itself.
    dm->Juv_Local_IBDatabase.Fecha_Silencioso();
  }

  // Builds "A, B" and ":A, :B" from the pairs and binds each value by name; the check_sum
  // placeholder is added first and each insert commits on its own.
  void Insere(const std::string& tabela, std::vector<std::pair<std::string, fb::Valor>> linha) {
    linha.emplace_back("check_sum", talmir::Cifra_Texto("00000000"));
    std::string colunas, valores;
    for (const auto& [c, v] : linha) {
      colunas += (colunas.empty() ? "" : ", ") + c;
      valores += (valores.empty() ? ":" : ", :") + c;
    }
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    fb::Consulta q(dm->Juv_Local_IBDatabase, "insert into " + tabela + " (" + colunas + ") values (" + valores + ")");
    for (const auto& [c, v] : linha) q.Param(c, v);
    q.Executa();
    dm->JUV_IBTransaction.Commit();
  }

  // The month's processed folder of a manager (only its identity is read).
  std::string Juv(const Gestor& g) {
    // Twenty generated records for the manager; the folder names the operator and receives the
    // container.
    const std::string juv = pasta->Texto() + "juv" + g.codigo;
    amostra::Opcoes o;
    o.registros = 20;
    o.gestor = g.codigo;
    o.condicao = g.condicao;
    amostra::Gera_Processado(juv, o);
    return juv;
  }

  // stdin comes from /dev/null so a prompt reads end of file instead of waiting.
  teste::Saida Talmir(const std::string& args) {
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta->Texto() + " " + args + " </dev/null");
  }
};

TEST_F(Exportar, MunicipioMostraOCaminhoDoContainer) {
  const std::string juv = Juv(kMunicipio);
  auto r = Talmir("exportar --pasta " + juv + " --letra N");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  // The container lands inside the processed folder, named from the municipality, letter and
  // competence.
  const std::string qxv = juv + "/AM43149001N201512.QXV";
  EXPECT_NE(r.texto.find(qxv), std::string::npos) << r.texto;
  EXPECT_TRUE(fs::exists(qxv));
  EXPECT_FALSE(fs::exists(juv + "/AM43149001N201512.GDB"));
  // The derived password opens it; unzip tests every entry.
  auto t = teste::Executa("unzip -t -P " + talmir::Senha_Remessa("431490", "201512") + " " + qxv);
  EXPECT_EQ(t.codigo, 0) << t.texto;
  EXPECT_NE(t.texto.find("AM43149001N201512.GDB"), std::string::npos) << t.texto;
}

// The state names the managers it sends: a partial remittance whose keys
// the receiver's validation accepts.
TEST_F(Exportar, EstadoEscolheOsGestores) {
  const std::string juv = Juv(kEstado);
  // --gestor limits the export to the named managers, here only the municipality.
  auto r = Talmir("exportar --pasta " + juv + " --letra A --gestor 431490");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  const std::string qxv = juv + "/AE43000001A201512.QXV";
  ASSERT_TRUE(fs::exists(qxv)) << r.texto;
  const std::string destino = pasta->Texto() + "recebido";
  auto x = teste::Executa("unzip -o -P " + talmir::Senha_Remessa("430000", "201512") + " " + qxv + " -d " + destino);
  ASSERT_EQ(x.codigo, 0) << x.texto;
  const std::string banco = destino + "/AE43000001A201512.GDB";
  // The EXP class verifies the received database's keys, which a partial copy passes only after
  // re-keying.
  auto v = Talmir("verificar-integridade --classe EXP --banco " + banco);
  EXPECT_EQ(v.codigo, 0) << v.texto;
  const fs::path sql = pasta->caminho() / "consulta.sql";
  std::ofstream(sql) << "select count(*) || ':' || min(IPU_GESTOR) from TB_IPU;\n";
  auto s = teste::Executa("isql-fb -u sysdba -q -i " + sql.string() + " " + banco);
  // Two rows, both 431490: only the named municipality's IPU rows travelled.
  EXPECT_NE(s.texto.find("2:431490"), std::string::npos) << s.texto;
}

TEST_F(Exportar, RecusasSaemCom1ENadaEscrevem) {
  const std::string juv = Juv(kMunicipio);
  struct Caso {
    std::string args, mensagem;
  } casos[] = {
      {"--letra A", "Letra da Remessa para gestor Municipal tem que ser N ou R"},
      {"--letra N --gestor 430000", "O gestor 430000"},
      {"--letra N --gestor 999999", "O gestor 999999"},
  };
  for (const auto& c : casos) {
    auto r = Talmir("exportar --pasta " + juv + " " + c.args);
    EXPECT_EQ(r.codigo, 1) << c.args << r.texto;
    EXPECT_NE(r.texto.find(c.mensagem), std::string::npos) << c.args << r.texto;
  }
  // The temporary root holds no processed month, so it can't name an operator.
  auto r = Talmir("exportar --pasta " + pasta->Texto() + " --letra N");
  EXPECT_EQ(r.codigo, 1) << r.texto;
  // A five-digit code is rejected with exit 2, distinct from the refusals' exit 1.
  EXPECT_EQ(Talmir("exportar --pasta " + juv + " --letra N --gestor 43149").codigo, 2);
  // None of the refused runs left a container or a loose database in the folder.
  for (const auto& e : fs::directory_iterator(juv)) {
    EXPECT_NE(e.path().extension(), ".QXV");
    EXPECT_NE(e.path().extension(), ".GDB");
  }
}

}  // namespace
