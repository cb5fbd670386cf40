#pragma once
// The application object of the window programs. Exceptions must not cross
// Qt's event loop: "the program ends" thrown from any handler stops the loop
// with its exit code, and any other error is shown as a message.
#include <QApplication>

namespace uiqt {

class Aplicacao : public QApplication {
 public:
  Aplicacao(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* destino, QEvent* evento) override;
  bool Terminou() const { return terminou_; }
  int Codigo_Saida() const { return codigo_; }

 private:
  bool terminou_ = false;
  int codigo_ = 0;
};

}  // namespace uiqt
