/*
 * Registers a throttled Qt event pump with the ui layer.
 */
#include "bomba_qt.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "ui.h"

namespace uiqt {

void Instala_Bomba_Qt() {
  ui::Define_Bomba_Mensagens([] {
    static QElapsedTimer relogio;
    // A call within 30 ms of the last pump returns at once.
    if (relogio.isValid() && relogio.elapsed() < 30) return;
    relogio.start();
    QCoreApplication::processEvents();
  });
}

}  // namespace uiqt
