#pragma once
// Helpers for tests of Qt windows: one application per process, and a way to
// act on a modal window once it has opened.
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "aplicacao_qt.h"

namespace teste {

inline uiqt::Aplicacao& App() {
  // Windows are drawn off screen unless a run asks for a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char nome[] = "teste";
  static char* argv[] = {nome, nullptr};
  // Never destroyed: tearing it down after Qt's own statics crashes at exit.
  static uiqt::Aplicacao* app = new uiqt::Aplicacao(argc, argv);
  return *app;
}

// Runs f on the modal window called nome as soon as it is the active modal window.
inline void Ao_Abrir(const QString& nome, std::function<void(QWidget*)> f) {
  auto* t = new QTimer;
  t->setInterval(5);
  QObject::connect(t, &QTimer::timeout, [t, nome, f] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != nome) return;
    t->stop();
    t->deleteLater();
    f(w);
  });
  t->start();
}

inline void Tecla(QObject* alvo, int tecla, const QString& texto = QString()) {
  QKeyEvent e(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
  QCoreApplication::sendEvent(alvo, &e);
}

inline void Digita(QObject* alvo, const QString& teclas) {
  for (QChar c : teclas) Tecla(alvo, c.toUpper().unicode(), QString(c));
}

}  // namespace teste
