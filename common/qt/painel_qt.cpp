/*
 * Implements the ui panel over one Qt window. Each setter finds a child by its objectName and
 * applies the value according to the child's widget type. It does nothing when the window has been
 * destroyed (the QPointer is then null) or when no child has that name.
 */
#include "painel_qt.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>

#include "qt_texto.h"

namespace uiqt {

void Painel_Qt::Texto(const std::string& nome, const std::string& valor) {
  if (!janela_) return;
  const QString n = QString::fromStdString(nome);
  const QString v = Q(valor);
  // The window's own name is checked first because findChild searches only its children.
  if (janela_->objectName() == n) {
    janela_->setWindowTitle(v);
    return;
  }
  QObject* o = janela_->findChild<QObject*>(n);
  // The casts are tried in this order, so a control matching several takes the first branch; any
  // other widget gets its window title, and a non-widget object is left alone.
  if (auto* l = qobject_cast<QLabel*>(o)) l->setText(v);
  else if (auto* e = qobject_cast<QLineEdit*>(o)) e->setText(v);
  else if (auto* b = qobject_cast<QAbstractButton*>(o)) b->setText(v);
  else if (auto* g = qobject_cast<QGroupBox*>(o)) g->setTitle(v);
  else if (auto* s = qobject_cast<QStatusBar*>(o)) s->showMessage(v);
  else if (auto* a = qobject_cast<QAction*>(o)) a->setText(v);
  else if (auto* w = qobject_cast<QWidget*>(o)) w->setWindowTitle(v);
}

void Painel_Qt::Progresso(const std::string& nome, long long posicao, long long maximo) {
  if (!janela_) return;
  if (auto* p = janela_->findChild<QProgressBar*>(QString::fromStdString(nome))) {
    // QProgressBar counts in int; large counts are scaled to fit.
    long long escala = maximo > 2000000000LL ? maximo / 2000000000LL + 1 : 1;
    p->setMaximum(static_cast<int>(maximo / escala));
    p->setValue(static_cast<int>(posicao / escala));
  }
}

void Painel_Qt::Cor(const std::string& nome, unsigned rgb) {
  if (!janela_) return;
  if (auto* w = janela_->findChild<QWidget*>(QString::fromStdString(nome))) {
    QPalette p = w->palette();
    // A label's colour is its text's (a status line written in red); a box
    // or a gauge is painted.
    if (qobject_cast<QLabel*>(w)) {
      p.setColor(QPalette::WindowText, QColor::fromRgb(rgb));
    } else {
      p.setColor(w->backgroundRole(), QColor::fromRgb(rgb));
      // Without autofill the widget does not paint its background role, so the colour would not
      // show.
      w->setAutoFillBackground(true);
    }
    w->setPalette(p);
  }
}

void Painel_Qt::Habilita(const std::string& nome, bool sim) {
  if (!janela_) return;
  QObject* o = janela_->findChild<QObject*>(QString::fromStdString(nome));
  // The action is tried first because a QAction is not a QWidget.
  if (auto* a = qobject_cast<QAction*>(o)) a->setEnabled(sim);
  else if (auto* w = qobject_cast<QWidget*>(o)) w->setEnabled(sim);
}

// Delegates to the ui layer's pump instead of calling Qt directly.
void Painel_Qt::Processa_Mensagens() { ui::Processa_Mensagens(); }

}  // namespace uiqt
