/*
 * Lets the signed-in user change his own password in a fixed-size dialog with three six-character
 * boxes, and supplies Enter_Avanca, which turns Enter in a box into a move to the next control. OK
 * and closing are tied through pode_fechar_: OK closes the dialog only when the core accepted the
 * change, while Cancel and Escape always close it.
 */
#include "tf_gasispas.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "acesso.h"
#include "estado.h"
#include "qt_texto.h"

using uiqt::Cp1252;
using uiqt::Q;

// Walks the focus chain from the box, skipping disabled, hidden or non-Tab-focus widgets, and
// stops on coming back to the box itself.
bool Enter_Avanca::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (auto* w = qobject_cast<QWidget*>(o)) {
        QWidget* proximo = w->nextInFocusChain();
        while (proximo && proximo != w && (!proximo->isEnabled() || !proximo->isVisible() ||
                                           !(proximo->focusPolicy() & Qt::TabFocus)))
          proximo = proximo->nextInFocusChain();
        // When the walk wraps round to the box, focus stays put; Enter is consumed either way, so
        // it never presses a default button.
        if (proximo) proximo->setFocus(Qt::TabFocusReason);
      }
      return true;
    }
  }
  return QObject::eventFilter(o, e);
}

TF_GASISPAS::TF_GASISPAS(QWidget* pai) : QDialog(pai) {
  setObjectName(QStringLiteral("F_GASISPAS"));
  setWindowTitle(QStringLiteral("Altera Senha"));
  auto* vl = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  USERNAME_LABEL = new QLabel(this);
  USERNAME_LABEL->setObjectName(QStringLiteral("USERNAME_LABEL"));
  form->addRow(QStringLiteral("Usuário"), USERNAME_LABEL);
  oldpass_edt = uiqt::Caixa_Maiusculas(this, QStringLiteral("oldpass_edt"), 6, true);
  newpass_edt = uiqt::Caixa_Maiusculas(this, QStringLiteral("newpass_edt"), 6, true);
  verificpass_edt = uiqt::Caixa_Maiusculas(this, QStringLiteral("verificpass_edt"), 6, true);
  form->addRow(QStringLiteral("Senha anterior"), oldpass_edt);
  form->addRow(QStringLiteral("Nova senha"), newpass_edt);
  form->addRow(QStringLiteral("Confirme a nova senha "), verificpass_edt);
  vl->addLayout(form);
  auto* botoes = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  auto* cancela = new QPushButton(QStringLiteral("Cancelar"), this);
  cancela->setObjectName(QStringLiteral("CancelBtn"));
  // Enter on a focused button presses it; the boxes pass Enter on to the next control.
  for (auto* b : {ok, cancela}) {
    b->setAutoDefault(true);
    botoes->addWidget(b);
  }
  vl->addLayout(botoes);
  // The dialog takes its layout's size and cannot be resized.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  auto* enter = new Enter_Avanca(this);
  for (auto* e : {oldpass_edt, newpass_edt, verificpass_edt}) e->installEventFilter(enter);
  connect(ok, &QPushButton::clicked, this, &TF_GASISPAS::OKBtnClick);
  connect(cancela, &QPushButton::clicked, this, &TF_GASISPAS::CancelBtnClick);
}

void TF_GASISPAS::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!ativado_) FormActivate();
}

void TF_GASISPAS::FormActivate() {
  ativado_ = true;
  USERNAME_LABEL->setText(Q(talmir::Estado().usuario));
  oldpass_edt->setFocus();
  // Each activation starts with closing refused until a command allows it.
  pode_fechar_ = false;
}

void TF_GASISPAS::OKBtnClick() {
  // pode_fechar_ turns true only when the core accepted the change; otherwise the done call below
  // leaves the dialog open for another try.
  if (talmir::Altera_Senha_Propria(Cp1252(USERNAME_LABEL->text()), Cp1252(oldpass_edt->text()),
                                   Cp1252(newpass_edt->text()), Cp1252(verificpass_edt->text())))
    pode_fechar_ = true;
  done(QDialog::Accepted);
}

void TF_GASISPAS::CancelBtnClick() {
  pode_fechar_ = true;
  done(QDialog::Rejected);
}

void TF_GASISPAS::done(int resultado) {
  // Escape is the cancel button.
  if (resultado == QDialog::Rejected) pode_fechar_ = true;
  // Any result other than Rejected is refused until pode_fechar_ has been set.
  if (!pode_fechar_) return;
  QDialog::done(resultado);
}

void TF_GASISPAS::closeEvent(QCloseEvent* e) {
  // Closing from the title bar is refused while pode_fechar_ is false, before QDialog's own
  // handling is reached.
  if (!pode_fechar_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}
