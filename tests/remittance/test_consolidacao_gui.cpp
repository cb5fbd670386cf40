// The consolidation window on real widgets off screen, opened from the load
// window's "Con&solidar" button over a verified month: its lists, its button,
// and the program's end inside it ending the load window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "apoio_remessa.h"
#include "qt_teste.h"
#include "qt_texto.h"
#include "tform_carga_dbf_juv.h"
#include "tfrm_consolida.h"

namespace {

class Janela_Consolida : public teste::Mes_Verificado {
 protected:
  void SetUp() override {
    teste::App();
    Mes_Verificado::SetUp();
  }
  static void Espera(const std::function<bool()>& pronto) {
    for (int i = 0; i < 500 && !pronto(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
};

TEST_F(Janela_Consolida, ConsolidaPeloBotaoDaJanelaDeCarga) {
  talmir::TForm_Carga_DBF_JUV carga_janela;
  carga_janela.Carga().caixas = carga->caixas;
  talmir::Registra_Consolidacao();
  carga_janela.show();
  QApplication::processEvents();
  ASSERT_TRUE(static_cast<bool>(carga_janela.abre_consolidacao));

  bool abriu = false;
  teste::Ao_Abrir("FRM_CONSOLIDA", [&](QWidget* w) {
    abriu = true;
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Consolidação de bases do JUVKAZ"));
    auto* l1 = w->findChild<QListWidget*>("CheckListBox1");
    auto* l2 = w->findChild<QListWidget*>("CheckListBox2");
    auto* botao = w->findChild<QPushButton*>("BitBtn3");
    Espera([&] { return l1->count() > 0; });
    ASSERT_EQ(l1->count(), 1);
    EXPECT_TRUE(l1->item(0)->text().startsWith("(GP) 230440 - "));
    EXPECT_EQ(l2->count(), 0);
    ASSERT_TRUE(botao->isEnabled());
    // The user cannot unmark a loaded manager.
    l1->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(l1->item(0)->checkState(), Qt::Checked);

    botao->click();
    EXPECT_EQ(l2->count(), 1);
    EXPECT_FALSE(w->findChild<QLineEdit*>("MaskEdit4")->text().isEmpty());
    EXPECT_TRUE(w->findChild<QLabel*>("Label1")->isEnabled());
    w->findChild<QPushButton*>("BitBtn2")->click();
  });
  carga_janela.SB_CONSOLIDAClick();
  EXPECT_TRUE(abriu);
  EXPECT_FALSE(carga_janela.Encerrou());
  // The load window's start and end boxes follow the consolidation.
  EXPECT_FALSE(carga_janela.findChild<QLineEdit*>("MaskEdit2")->text().isEmpty());
  ASSERT_FALSE(mensagens.itens.empty());
  EXPECT_EQ(uiqt::Q(mensagens.itens.back().texto), QString::fromUtf8("Consolidação concluída"));
  EXPECT_EQ(Conta("TB_CNS"), 1);
}

// A base not verified clean: the button stays off, and the core's end of the
// program closes both windows instead of crossing the event loop.
TEST_F(Janela_Consolida, BaseComErroEncerraPelaJanelaDeCarga) {
  Sql("update S_CTR set CTR_RESULT = '1'");
  talmir::TForm_Carga_DBF_JUV carga_janela;
  carga_janela.Carga().caixas = carga->caixas;
  talmir::Registra_Consolidacao();
  carga_janela.show();
  QApplication::processEvents();
  teste::Ao_Abrir("FRM_CONSOLIDA", [&](QWidget* w) {
    auto* j = static_cast<talmir::TFRM_CONSOLIDA*>(w);
    Espera([&] { return !j->findChild<QLineEdit*>("MaskEdit3")->isHidden() && j->Nucleo().CheckListBox1.empty(); });
    EXPECT_FALSE(j->findChild<QPushButton*>("BitBtn3")->isEnabled());
    j->BitBtn3Click();
    EXPECT_TRUE(j->Encerrou());
  });
  carga_janela.SB_CONSOLIDAClick();
  EXPECT_TRUE(carga_janela.Encerrou());
  ASSERT_FALSE(mensagens.itens.empty());
  EXPECT_EQ(mensagens.itens.back().texto, "Remessa Com Erro. Verifique Relatorio.");
}

}  // namespace
