#include "qt_texto.h"

#include "texto.h"

namespace uiqt {

QString Q(const std::string& cp1252) { return QString::fromStdString(texto::Cp1252_Para_Utf8(cp1252)); }

QString Q_Linhas(const std::string& cp1252) {
  QString s = Q(cp1252);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

std::string Cp1252(const QString& s) { return texto::Utf8_Para_Cp1252(s.toStdString()); }

QValidator::State Validador_Maiusculas::validate(QString& entrada, int&) const {
  entrada = entrada.toUpper();
  return Acceptable;
}

QLineEdit* Caixa_Maiusculas(QWidget* pai, const QString& nome, int maximo, bool senha) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(nome);
  e->setMaxLength(maximo);
  e->setValidator(new Validador_Maiusculas(e));
  if (senha) {
    e->setEchoMode(QLineEdit::Password);
    // The system shows hidden passwords as "*".
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  }
  return e;
}

}  // namespace uiqt
