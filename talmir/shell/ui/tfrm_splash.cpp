/*
 * Sign-in splash: a fixed, frameless white window showing the program name and version, with
 * hidden user and password boxes. On its first show it clears the boxes, fills in the version and
 * a default database file name, locks closing and starts a two-second timer. Each tick, or Enter,
 * fills the boxes with the default credentials and checks them. A successful check records the
 * user, unlocks closing and accepts; Escape unlocks closing and rejects. While bloqueado_ is set,
 * done and closeEvent refuse to close, so the dialog ends only through those two paths.
 */
#include "tfrm_splash.h"

#include <QScreen>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "acesso.h"
#include "data_module.h"
#include "estado.h"
#include "qt_texto.h"
#include "ui.h"

using uiqt::Cp1252;
using uiqt::Q;

TFrmSplash::TFrmSplash(QWidget* pai) : QDialog(pai) {
  setObjectName(QStringLiteral("FrmSplash"));
  setWindowTitle(QStringLiteral("TALMIR"));
  // No border icons: the window closes only by signing in or by Escape.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
  setFixedSize(539, 361);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);

  auto* quadro = new QLabel(this);
  quadro->setObjectName(QStringLiteral("Image1"));
  quadro->setGeometry(0, 0, 539, 361);
  quadro->setFrameStyle(QFrame::Box | QFrame::Plain);

  QFont grande(QStringLiteral("Verdana"), 54, QFont::Bold);
  auto* sombra = new QLabel(QStringLiteral("TALMIR"), this);
  sombra->setObjectName(QStringLiteral("Label1"));
  sombra->setFont(grande);
  sombra->setStyleSheet(QStringLiteral("color: #9a9a9a"));
  // The grey copy sits 6 pixels right of and below the blue one (74-68, 64-58). It is created
  // first, so the blue label is drawn over it as a drop shadow.
  sombra->setGeometry(74, 64, 420, 100);
  auto* nome = new QLabel(QStringLiteral("TALMIR"), this);
  nome->setObjectName(QStringLiteral("Label2"));
  nome->setFont(grande);
  nome->setStyleSheet(QStringLiteral("color: #1f3fbf"));
  nome->setGeometry(68, 58, 420, 100);

  auto* versao = new QLabel(QStringLiteral("VERSÃO: "), this);
  versao->setObjectName(QStringLiteral("Label3"));
  versao->setFont(QFont(QStringLiteral("Verdana"), 11, QFont::Bold));
  versao->setGeometry(170, 180, 100, 24);
  Label13 = new QLabel(this);
  Label13->setObjectName(QStringLiteral("Label13"));
  Label13->setFont(QFont(QStringLiteral("Verdana"), 11, QFont::Bold));
  Label13->setGeometry(270, 180, 120, 24);

  auto* rotulo_usuario = new QLabel(QStringLiteral("Usuário "), this);
  rotulo_usuario->setObjectName(QStringLiteral("Label4"));
  rotulo_usuario->setGeometry(60, 240, 60, 22);
  rotulo_usuario->hide();
  USERNAME = uiqt::Caixa_Maiusculas(this, QStringLiteral("USERNAME"), 15, false);
  USERNAME->setGeometry(120, 240, 130, 22);
  // Both boxes stay hidden; Timer1Timer fills them itself rather than waiting for typing.
  USERNAME->hide();
  auto* rotulo_senha = new QLabel(QStringLiteral("Senha "), this);
  rotulo_senha->setObjectName(QStringLiteral("Label5"));
  rotulo_senha->setGeometry(60, 268, 60, 22);
  rotulo_senha->hide();
  PASSWORD = uiqt::Caixa_Maiusculas(this, QStringLiteral("PASSWORD"), 6, true);
  PASSWORD->setGeometry(120, 268, 80, 22);
  PASSWORD->hide();
  mensagem_ = new QLabel(this);
  mensagem_->setObjectName(QStringLiteral("Mensagem_Label"));
  mensagem_->setStyleSheet(QStringLiteral("color: #b00000"));
  mensagem_->setGeometry(260, 240, 260, 22);
  // The filter hands Enter, Return and Escape pressed inside either box to this dialog's key
  // handling before the line edit handles them.
  USERNAME->installEventFilter(this);
  PASSWORD->installEventFilter(this);

  auto* tecle = new QLabel(QStringLiteral("Tecle [Enter] para entrar no sistema"), this);
  tecle->setObjectName(QStringLiteral("Label14"));
  tecle->setAlignment(Qt::AlignCenter);
  tecle->setGeometry(0, 325, 539, 24);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  connect(Timer1, &QTimer::timeout, this, &TFrmSplash::Timer1Timer);
}

void TFrmSplash::showEvent(QShowEvent* e) {
  // Centred on the screen, not on the (maximised) main window.
  if (QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
  QDialog::showEvent(e);
  // ativado_ makes activation run only once, so later shows leave the timer and the lock as they
  // are.
  if (!ativado_) FormActivate();
}

void TFrmSplash::FormActivate() {
  ativado_ = true;
  USERNAME->clear();
  PASSWORD->clear();
  // Closing stays locked from here until Timer1Timer accepts or Escape is pressed.
  bloqueado_ = true;
  Label13->setText(Q(talmir::Estado().versao));
  // An empty database file name gets the default BDTALMIR.GDB in the program folder. A name that
  // is already set is kept, and nothing happens when there is no data module.
  if (talmir::TALMIR_Data_Module && talmir::TALMIR_Data_Module->Juv_Local_IBDatabase.arquivo.empty())
    talmir::TALMIR_Data_Module->Juv_Local_IBDatabase.arquivo = talmir::Estado().pasta + "BDTALMIR.GDB";
  Timer1->start();
}

void TFrmSplash::Timer1Timer() {
  talmir::Credenciais c = talmir::Credenciais_Padrao();
  USERNAME->setText(Q(c.usuario));
  PASSWORD->setText(Q(c.senha));
  // With no default password there is nothing to try; the timer keeps running and a later tick
  // tries again.
  if (PASSWORD->text().isEmpty()) return;
  bloqueado_ = true;
  const std::string usuario = Cp1252(USERNAME->text());
  talmir::Resultado_Entrada r;
  // A failed check shows the exception text and returns with the lock still on, so the next tick
  // retries.
  try {
    r = talmir::Confere_Entrada(usuario, Cp1252(PASSWORD->text()));
  } catch (const std::exception& e) {
    mensagem_->setText(Q(e.what()));
    return;
  }
  switch (r) {
    case talmir::Resultado_Entrada::Ok:
      talmir::Estado().usuario = usuario;
      // The signed-in name is also shown in the main window's label when a main window exists.
      if (talmir::Estado().principal) talmir::Estado().principal->Texto("LM_USERNAME", usuario);
      bloqueado_ = false;
      // accept reaches done, which lets the close through because the lock was cleared on the line
      // before.
      accept();
      break;
    case talmir::Resultado_Entrada::Nao_Cadastrado:
      mensagem_->setText(Q(talmir::Texto_Entrada(r)));
      USERNAME->setFocus();
      break;
    case talmir::Resultado_Entrada::Senha_Invalida:
      mensagem_->setText(Q(talmir::Texto_Entrada(r)));
      PASSWORD->setFocus();
      break;
    // Senha_Vazia leaves the message and the focus as they were.
    case talmir::Resultado_Entrada::Senha_Vazia:
      break;
  }
}

void TFrmSplash::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter runs an attempt at once instead of waiting for the next tick.
      Timer1Timer();
      return;
    case Qt::Key_Escape:
      // Escape gives up signing in, which ends the program.
      bloqueado_ = false;
      reject();
      return;
    default:
      QDialog::keyPressEvent(e);
  }
}

bool TFrmSplash::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
      keyPressEvent(k);
      // Returning true keeps the line edit from also receiving the key.
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TFrmSplash::done(int resultado) {
  // While locked, accept, reject and every other route to done are ignored. The query is closed
  // and the timer stopped only on a real close.
  if (bloqueado_) return;
  if (talmir::TALMIR_Data_Module) talmir::TALMIR_Data_Module->JUV_IBQuery.Fecha();
  Timer1->stop();
  QDialog::done(resultado);
}

void TFrmSplash::closeEvent(QCloseEvent* e) {
  // A close request from the window system is ignored while locked.
  if (bloqueado_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}
