/*
 * Shows the system's messages as modal Qt message boxes. Each sink method converts its
 * Windows-1252 text, turning lone carriage returns into line feeds, and hands it to one shared
 * helper. That helper parents the box on the active modal widget or, failing that, the active
 * window, relabels Yes and No in Portuguese and runs the box until it is closed.
 */
#include "sink_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "qt_texto.h"

namespace uiqt {
namespace {

QWidget* Dono() {
  QWidget* w = QApplication::activeModalWidget();
  return w ? w : QApplication::activeWindow();
}

int Caixa(QMessageBox::Icon icone, const QString& titulo, const QString& texto, QMessageBox::StandardButtons botoes) {
  QMessageBox caixa(icone, titulo, texto, botoes, Dono());
  caixa.setObjectName(QStringLiteral("Caixa_Mensagem"));
  // The system's questions answer in Portuguese; Enter presses the default button.
  if (auto* b = caixa.button(QMessageBox::Yes)) b->setText(QStringLiteral("Sim"));
  if (auto* b = caixa.button(QMessageBox::No)) b->setText(QStringLiteral("N\u00e3o"));
  // A Yes/No box makes Yes the default, and any other box makes Ok the default.
  caixa.setDefaultButton(botoes & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
  return caixa.exec();
}

QString Titulo() {
  QString t = QApplication::applicationDisplayName();
  return t.isEmpty() ? QStringLiteral("TALMIR") : t;
}

}  // namespace

void Sink_Qt::Mensagem(const std::string& texto) {
  Caixa(QMessageBox::Question, Titulo(), Q_Linhas(texto), QMessageBox::Ok);
}

void Sink_Qt::Aviso(const std::string& texto, const std::string& titulo) {
  Caixa(QMessageBox::Warning, Q(titulo), Q_Linhas(texto), QMessageBox::Ok);
}

bool Sink_Qt::Pergunta(const std::string& texto) {
  return Caixa(QMessageBox::Question, Titulo(), Q_Linhas(texto), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

}  // namespace uiqt
