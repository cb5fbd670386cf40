// vantro-gui [--talmir-conf ARQUIVO] [ARQUIVO.QXV]: the opener's window; a
// path given fills the box.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

#include "aplicacao_qt.h"
#include "bomba_qt.h"
#include "qt_texto.h"
#include "sink_qt.h"
#include "tfovantro.h"

// Reads the arguments like the command-line tool, but the path is optional. Both usage and
// configuration errors show a message box and return 2.
int main(int argc, char** argv) {
  uiqt::Aplicacao app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Abre arquivos QXV"));
  // The caption alone in the title bar, without the application's name after it.
  QApplication::setApplicationDisplayName(QStringLiteral("Abre QXV"));
  std::string conf;
  QString qxv;
  QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--talmir-conf") && i + 1 < args.size()) {
      // QString::toStdString gives UTF-8 bytes.
      conf = args[++i].toStdString();
    } else if (!args[i].startsWith(QLatin1Char('-')) && qxv.isEmpty()) {
      qxv = args[i];
    } else {
      QMessageBox::warning(nullptr, QStringLiteral("Abre QXV"),
                           QStringLiteral("uso: vantro-gui [--talmir-conf ARQUIVO] [ARQUIVO.QXV]"));
      return 2;
    }
  }
  vantro::Senhas senhas;
  try {
    senhas = vantro::Prepara_Configuracao(conf);
  } catch (const std::exception& e) {
    QMessageBox::warning(nullptr, QStringLiteral("Abre QXV"), uiqt::Q(e.what()));
    return 2;
  }
  // The sink stays installed through the escopo object for as long as the window runs.
  uiqt::Sink_Qt sink;
  ui::Sink_Escopo escopo(sink);
  uiqt::Instala_Bomba_Qt();
  TFoVANTRO janela(senhas);
  // The box is found by its object name, the one set from controle::kPath. The path is only filled
  // in; nothing is executed until Executar is pressed.
  if (!qxv.isEmpty()) janela.findChild<QLineEdit*>(QStringLiteral("Path_QXV_Edit"))->setText(qxv);
  janela.show();
  int codigo = app.exec();
  // When the application reports that it has finished, its own exit code replaces the one exec
  // returned.
  if (app.Terminou()) codigo = app.Codigo_Saida();
  // The pump is cleared while the window still exists, before the locals are destroyed.
  ui::Define_Bomba_Mensagens(nullptr);
  return codigo;
}
