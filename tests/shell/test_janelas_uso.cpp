// The windows as a user meets them: keyboard, captions, answers, refused letters, fixed sizes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "banco_teste.h"
#include "estado.h"
#include "janelas_auxiliares.h"
#include "qt_teste.h"
#include "qt_texto.h"
#include "sink_qt.h"
#include "tf_gamenu.h"
#include "tf_gasispas.h"
#include "tf_gasisusu.h"
#include "tfrm_splash.h"

namespace {

// Installs kit 200904A with MESTRE signed in. TearDown resets the global state so the signed-in
// user does not leak into later tests.
class Uso : public teste::Banco {
 protected:
  void SetUp() override {
    teste::App();
    Banco::SetUp();
    Kit("200904A");
    talmir::Estado().usuario = "MESTRE";
  }
  void TearDown() override {
    talmir::Estado() = talmir::Estado_Programa();
    Banco::TearDown();
  }
};

TEST_F(Uso, ListaDeContasRecusaSoNomesDigitados) {
  TF_GASISUSU w;
  auto* combo = w.findChild<QComboBox*>("Usuario_ComboBox");
  ASSERT_NE(combo, nullptr);
  const struct {
    int tecla;
    QString texto;
    bool recusada;
  } casos[] = {
      {Qt::Key_A, "a", true},         {Qt::Key_Tab, "\t", false},   {Qt::Key_Backtab, QString(), false},
      {Qt::Key_Escape, "\x1b", false}, {Qt::Key_Space, " ", true},
  };
  for (const auto& c : casos) {
    QKeyEvent e(QEvent::KeyPress, c.tecla, Qt::NoModifier, c.texto);
    QObject* filtro = &w;  // the window filters its list's keys
    EXPECT_EQ(filtro->eventFilter(combo, &e), c.recusada) << c.tecla;
  }
  // Enter on a focused button presses it.
  for (auto* b : w.findChildren<QPushButton*>()) EXPECT_TRUE(b->autoDefault()) << b->objectName().toStdString();
}

TEST_F(Uso, EscapeEncerraDepoisDeAbrirEFecharUmMenu) {
  TF_GAMENU w;
  EXPECT_EQ(w.windowTitle(), "Talmir - 03.25");
  w.show();
  QMenu* menu = w.menuBar()->findChild<QMenu*>("Menu_HLP");
  ASSERT_NE(menu, nullptr);
  // Opening a menu and leaving it with Escape must not end the program.
  menu->popup(QPoint(0, 0));
  QCoreApplication::processEvents();
  teste::Tecla(menu, Qt::Key_Escape);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(w.Terminou());
  // Wherever the keyboard was left, Escape reaches the window, which ends the event loop.
  QTimer::singleShot(0, [&w] { teste::Tecla(w.menuBar(), Qt::Key_Escape, "\x1b"); });
  // The 5-second fallback exits with 99, so if the window never quits, the exec check fails
  // instead of hanging; success needs exec to return 0.
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(w.Terminou());
}

TEST_F(Uso, PerguntasRespondemSimENaoEEnterApertaOPadrao) {
  uiqt::Sink_Qt sink;
  ui::Sink_Escopo escopo(sink);
  QStringList textos;
  // Collects the box's button captions and checks that Yes is the default, then clicks it, so
  // Pergunta must return true.
  teste::Ao_Abrir("Caixa_Mensagem", [&textos](QWidget* w) {
    for (auto* b : w->findChildren<QPushButton*>()) textos << b->text();
    auto* caixa = static_cast<QMessageBox*>(w);
    EXPECT_EQ(caixa->defaultButton(), caixa->button(QMessageBox::Yes));
    caixa->defaultButton()->click();
  });
  // The question is passed as Windows-1252 bytes. The literal is split so the hex escape cannot
  // absorb the following "e", which is a hex digit.
  EXPECT_TRUE(ui::Sink_Atual().Pergunta("Deseja Gravar as Altera\xE7\xF5" "es?"));
  textos.sort();
  // Sorting makes the check independent of the order of the buttons in the box.
  EXPECT_EQ(textos, (QStringList{"Não", "Sim"}));
}

TEST_F(Uso, LetraForaDoWindows1252ERecusadaAoDigitar) {
  QWidget pai;
  // The box upper-cases what is inserted. A letter with a Windows-1252 byte is kept; one without
  // it is refused, raising inputRejected and leaving the text as it was.
  QLineEdit* e = uiqt::Caixa_Maiusculas(&pai, "USERNAME", 15, false);
  bool recusou = false;
  QObject::connect(e, &QLineEdit::inputRejected, [&recusou] { recusou = true; });
  e->insert(QStringLiteral("joão"));
  EXPECT_EQ(e->text(), "JOÃO");
  EXPECT_FALSE(recusou);
  e->insert(QStringLiteral("ł"));
  EXPECT_EQ(e->text(), "JOÃO");
  EXPECT_TRUE(recusou);
  EXPECT_EQ(uiqt::Cp1252(e->text()), "JO\xC3O");
  EXPECT_FALSE(uiqt::kTexto_Recusado.isEmpty());
}

TEST_F(Uso, JanelasDeBordaFixaNaoMudamDeTamanho) {
  TF_GASISPAS senha;
  senha.show();
  QCoreApplication::processEvents();
  // Equal minimum and maximum sizes keep the window at a fixed size.
  EXPECT_EQ(senha.minimumSize(), senha.maximumSize());
  senha.hide();
  TF_CeAbout sobre;
  EXPECT_EQ(sobre.minimumSize(), sobre.maximumSize());
  TF_GASISUSU usuarios;
  EXPECT_EQ(usuarios.minimumSize(), usuarios.maximumSize());
  // Captions are exactly the windows' own.
  EXPECT_EQ(senha.windowTitle(), "Altera Senha");
  EXPECT_EQ(sobre.windowTitle(), "Sobre o Sistema");
}

TEST_F(Uso, SplashCentradoNaTela) {
  TFrmSplash s;
  s.show();
  QCoreApplication::processEvents();
  const QPoint tela = s.screen()->availableGeometry().center();
  // The splash centre must be within 2 pixels (Manhattan distance) of the centre of the screen's
  // available area.
  EXPECT_LE((s.frameGeometry().center() - tela).manhattanLength(), 2);
  teste::Tecla(&s, Qt::Key_Escape);
  EXPECT_FALSE(s.isVisible());
}

}  // namespace
