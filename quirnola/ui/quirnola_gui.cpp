// quirnola-gui [--pasta DIR]: the checker's window program.
#include <QApplication>
#include <QMessageBox>

#include "aplicacao_qt.h"
#include "bomba_qt.h"
#include "instalacao.h"
#include "qt_texto.h"
#include "sink_qt.h"
#include "tfrmprincipal.h"

// Accepts only --pasta DIR. Any other argument, or --pasta without a value, shows the usage and
// exits with 2, as does a failing Prepara_Instalacao.
int main(int argc, char** argv) {
  uiqt::Aplicacao app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QUIRNOLA"));
  QApplication::setApplicationDisplayName(QStringLiteral("QUIRNOLA"));
  std::string pasta;
  QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--pasta") && i + 1 < args.size()) {
      pasta = args[++i].toStdString();
    } else {
      QMessageBox::warning(nullptr, QStringLiteral("QUIRNOLA"), QStringLiteral("uso: quirnola-gui [--pasta PASTA]"));
      return 2;
    }
  }
  quirnola::Instalacao inst;
  try {
    inst = quirnola::Prepara_Instalacao(pasta);
  } catch (const std::exception& e) {
    QMessageBox::warning(nullptr, QStringLiteral("QUIRNOLA"), uiqt::Q(e.what()));
    return 2;
  }
  uiqt::Sink_Qt sink;
  // Routes core messages to the Qt sink while the window lives.
  ui::Sink_Escopo escopo(sink);
  uiqt::Instala_Bomba_Qt();
  TFrmPrincipal janela(inst.pasta, inst.senha, inst.melvor);
  janela.show();
  int codigo = app.exec();
  // When the application reports it ended through Terminou, its recorded code replaces the one
  // exec returned.
  if (app.Terminou()) codigo = app.Codigo_Saida();
  // Clears the message pump before the window and the sink are destroyed at return.
  ui::Define_Bomba_Mensagens(nullptr);
  return codigo;
}
