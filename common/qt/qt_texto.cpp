/*
 * Converts between the program's Windows-1252 strings and QString by way of UTF-8. It also builds
 * upper-case line edits that refuse characters Windows-1252 cannot hold, and explains such a
 * refusal in a tooltip.
 */
#include "qt_texto.h"

#include <QToolTip>

#include "texto.h"

namespace uiqt {

const QString kTexto_Recusado =
    QStringLiteral("Caractere n\u00e3o aceito: use apenas letras, d\u00edgitos e sinais do alfabeto latino (Windows-1252).");

QString Q(const std::string& cp1252) { return QString::fromStdString(texto::Cp1252_Para_Utf8(cp1252)); }

QString Q_Linhas(const std::string& cp1252) {
  QString s = Q(cp1252);
  // CR LF is collapsed first so that it does not become two line breaks; then a lone CR becomes
  // LF.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

std::string Cp1252(const QString& s) { return texto::Utf8_Para_Cp1252(s.toStdString()); }

QValidator::State Validador_Maiusculas::validate(QString& entrada, int&) const {
  // The text is upper-cased in place, so the edit shows capitals as they are typed.
  entrada = entrada.toUpper();
  // A letter Windows-1252 cannot hold would be stored as "?": refused where typed.
  recusou = Q(Cp1252(entrada)) != entrada;
  return recusou ? Invalid : Acceptable;
}

QLineEdit* Caixa_Maiusculas(QWidget* pai, const QString& nome, int maximo, bool senha) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(nome);
  e->setMaxLength(maximo);
  auto* v = new Validador_Maiusculas(e);
  e->setValidator(v);
  QObject::connect(e, &QLineEdit::inputRejected, e, [e, v] {
    // Only a refusal that the validator recorded shows the tooltip.
    if (!v->recusou) return;
    QToolTip::showText(e->mapToGlobal(QPoint(0, e->height())), kTexto_Recusado, e);
  });
  if (senha) {
    e->setEchoMode(QLineEdit::Password);
    // The system shows hidden passwords as "*".
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  }
  return e;
}

}  // namespace uiqt
