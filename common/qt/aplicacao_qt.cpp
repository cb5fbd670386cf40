/*
 * Catches exceptions at each event delivery so that none crosses Qt's event loop.
 */
#include "aplicacao_qt.h"

#include "ui.h"

namespace uiqt {

bool Aplicacao::notify(QObject* destino, QEvent* evento) {
  try {
    return QApplication::notify(destino, evento);
  } catch (const ui::Fim_Programa& e) {
    terminou_ = true;
    codigo_ = e.codigo;
    QCoreApplication::exit(e.codigo);
  } catch (const std::exception& e) {
    ui::Sink_Atual().Mensagem(e.what());
  }
  // After a caught error, the event counts as handled.
  return true;
}

}  // namespace uiqt
