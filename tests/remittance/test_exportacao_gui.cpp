// The export window on real widgets off screen: the folder names the
// operator, the list shows what it may transmit, the letter panel appears at
// the first click and a click with a letter writes the container.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "amostra.h"
#include "banco_teste.h"
#include "cifra.h"
#include "data_module.h"
#include "qt_teste.h"
#include "recalculo.h"
#include "texto.h"
#include "tf_exp_bdtalmir.h"
#include "tform_carga_dbf_juv.h"

namespace fs = std::filesystem;

namespace {

// Builds a local installation for competence 201512 with two managers, 431490 (PA) and 430000
// (GE), each with rows in CNS_SS and CNS_IPU and, after one key computation, in TB_CNS. SetUp then
// generates a processed sample of 20 records for 431490 in the juv folder. The first test opens
// the export window on that folder and checks the manager it reads, which list items are enabled
// and checked, the two clicks that ask for the letter and then write the container, and the
// refusal when nothing is marked. The second test checks that registering the export sets the load
// window's flag once that window is shown.
class Janela_Exportacao : public teste::Banco {
 protected:
  void SetUp() override {
    teste::App();
    Banco::SetUp();
    Kit("201512A");
    // The transaction must be active before the tables are created; Insere commits it, so it is
    // started again there.
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    dm->Cria_tabelas_banco("CONS");
    fs::copy_file(teste::Caminho_Template(), pasta->caminho() / "BDTALMIR.NEW");
    for (auto [codigo, condicao, nome] : {std::tuple{"431490", "PA", "PORTO ALEGRE"},
                                          std::tuple{"430000", "GE", "SES RS"}}) {
      Insere("CNS_SS", {{"SS_CMP", "201512"}, {"SS_NM", nome}, {"SS_CONDIC", condicao}, {"SS_GESTAO", codigo}});
      Insere("CNS_IPU", {{"IPU_GESTOR", codigo}, {"IPU_CONDIC", condicao}, {"IPU_UID", "0001000"}});
    }
    // Keys are computed once after CNS_SS and CNS_IPU and again after TB_CNS. Each assertion stops
    // SetUp if its computation fails.
    ASSERT_TRUE(talmir::Calcula_Chaves(1));
    for (auto [codigo, condicao] : {std::pair{"431490", "PA"}, std::pair{"430000", "GE"}})
      Insere("TB_CNS", {{"CNS_CMP", "201512"}, {"CNS_GESTOR", codigo}, {"CNS_CONDIC", condicao}});
    ASSERT_TRUE(talmir::Calcula_Chaves(1));
    juv = pasta->Texto() + "juv";
    amostra::Opcoes o;
    o.registros = 20;
    o.gestor = "431490";
    o.condicao = "PA";
    amostra::Gera_Processado(juv, o);
    // Only the window's own messages should reach the test's checks, so those written during setup
    // are dropped.
    mensagens.itens.clear();
  }

  void Insere(const std::string& tabela, std::vector<std::pair<std::string, fb::Valor>> linha) {
    // Every inserted row gets a check_sum column holding the ciphered text, so callers list only
    // their own columns.
    linha.emplace_back("check_sum", talmir::Cifra_Texto("00000000"));
    std::string colunas, valores;
    for (const auto& [c, v] : linha) {
      // Column names and named parameters are built side by side. For example {SS_CMP, SS_NM} plus
      // check_sum gives "SS_CMP, SS_NM, check_sum" and ":SS_CMP, :SS_NM, :check_sum".
      colunas += (colunas.empty() ? "" : ", ") + c;
      valores += (valores.empty() ? ":" : ", :") + c;
    }
    // The previous call committed, so the transaction is restarted before each insert.
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    fb::Consulta q(dm->Juv_Local_IBDatabase, "insert into " + tabela + " (" + colunas + ") values (" + valores + ")");
    for (const auto& [c, v] : linha) q.Param(c, v);
    q.Executa();
    dm->JUV_IBTransaction.Commit();
  }

  // Matches any part of any message, not whole texts.
  bool Tem_Mensagem(const std::string& parte) {
    for (const auto& t : mensagens.Textos())
      if (t.find(parte) != std::string::npos) return true;
    return false;
  }
  std::string juv;
};

TEST_F(Janela_Exportacao, PastaListaLetraEContainer) {
  talmir::TF_EXP_BDTALMIR j;
  j.show();
  EXPECT_EQ(j.windowTitle(), QString::fromUtf8("Exportação de Base do TALMIR (Gerar QXV)"));
  // The folder alone tells the window the operator's manager (431490) and "M".
  j.Mostra_Pasta(QString::fromStdString(juv));
  EXPECT_EQ(j.findChild<QLineEdit*>("LE_GESTAO")->text(), "431490");
  EXPECT_EQ(j.findChild<QLineEdit*>("LE_EM")->text(), "M");
  EXPECT_EQ(j.findChild<QCheckBox*>("cb_todos")->text(),
            "Marcar Todos os Gestores Possiveis de serem Transmitidos pelo gestor 431490");

  auto* lista = j.findChild<QListWidget*>("UPS_CheckListBox");
  ASSERT_EQ(lista->count(), 2);
  EXPECT_EQ(lista->item(0)->text(), "(GE) 430000 - SES RS");
  // The state manager 430000 sorts first and is listed disabled and unchecked. Only the operator's
  // own manager is enabled and pre-checked.
  EXPECT_FALSE(lista->item(0)->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(lista->item(0)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(lista->item(1)->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(lista->item(1)->checkState(), Qt::Checked);

  auto* gerar = j.findChild<QPushButton*>("BitBtn1");
  auto* letra = j.findChild<QLineEdit*>("LE_LETRA");
  ASSERT_TRUE(gerar->isEnabled());
  EXPECT_FALSE(j.findChild<QWidget*>("Panel8")->isVisible());
  // The first click asks for the letter and proposes "N".
  gerar->click();
  EXPECT_TRUE(j.findChild<QWidget*>("Panel8")->isVisible());
  EXPECT_EQ(letra->text(), "N");
  EXPECT_TRUE(Tem_Mensagem("Por Favor, digite a letra da Remessa"));

  gerar->click();
  // The container name carries the manager 431490, the letter N proposed by the first click, and
  // the competence 201512.
  const std::string qxv = juv + "/AM43149001N201512.QXV";
  EXPECT_TRUE(fs::exists(qxv)) << testing::PrintToString(mensagens.Textos());
  EXPECT_TRUE(Tem_Mensagem("Banco de Dados AM43149001N201512.QXV gerado com sucesso"));
  EXPECT_TRUE(j.findChild<QLabel*>("Label12")->isEnabled());
  EXPECT_FALSE(j.findChild<QLineEdit*>("MaskEdit6")->text().isEmpty());
  EXPECT_TRUE(j.findChild<QLabel*>("Label13")->text().startsWith("22/22"));

  // Unmarked by hand: the button stays, the click refuses.
  fs::remove(qxv);
  mensagens.itens.clear();
  // Unchecking leaves the button enabled; the refusal comes from the click, as error 2107, and no
  // container is written.
  lista->item(1)->setCheckState(Qt::Unchecked);
  gerar->click();
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Erro:2107 - ERRO: Nenhum gestor foi selecionado"});
  EXPECT_FALSE(fs::exists(qxv));
  // Ticking "mark all" marks again what the operator may transmit.
  j.findChild<QCheckBox*>("cb_todos")->click();
  j.findChild<QCheckBox*>("cb_todos")->click();
  EXPECT_EQ(lista->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(lista->item(0)->checkState(), Qt::Unchecked);
}

// The load window shown after the registration opens this window from "Gerar Remessa".
TEST_F(Janela_Exportacao, JanelaDeCargaGanhaOBotaoGerarRemessa) {
  // The registration must come before the load window is built. Its flag stays false until show().
  talmir::Registra_Exportacao();
  talmir::TForm_Carga_DBF_JUV carga;
  EXPECT_FALSE(carga.abre_remessa);
  carga.show();
  EXPECT_TRUE(carga.abre_remessa);
  carga.hide();
}

}  // namespace
