#pragma once
// System text (Windows-1252 bytes) to and from Qt strings, and line edits that
// keep their text in upper case.
#include <QLineEdit>
#include <QString>
#include <QValidator>
#include <string>

namespace uiqt {

QString Q(const std::string& cp1252);
// Lone carriage returns (the system's line breaks in messages) become line feeds.
QString Q_Linhas(const std::string& cp1252);
std::string Cp1252(const QString& s);

// Turns whatever is typed into upper case (the text stays editable).
class Validador_Maiusculas : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& entrada, int& posicao) const override;
  // Whether the last text was refused for a character outside Windows-1252.
  mutable bool recusou = false;
};

// What the box says when it refuses such a character.
extern const QString kTexto_Recusado;

// A line edit that holds upper case text of at most maximo characters,
// optionally shown as "*".
QLineEdit* Caixa_Maiusculas(QWidget* pai, const QString& nome, int maximo, bool senha);

}  // namespace uiqt
