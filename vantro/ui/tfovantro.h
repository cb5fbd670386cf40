#pragma once
// The opener's window: the container's path, "...", "Executar", "Sair" and the
// log; the work is the core's (TFoVANTRO_Nucleo).
#include <QWidget>

#include "nucleo.h"
#include "painel_qt.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TFoVANTRO : public QWidget {
  Q_OBJECT
 public:
  explicit TFoVANTRO(const vantro::Senhas& senhas, QWidget* pai = nullptr);
  vantro::TFoVANTRO_Nucleo& Nucleo() { return nucleo_; }

  void SpeedButton2Click();
  bool Button1Click();
  void Button2Click();

 private:
  QLabel* Label1;
  QLineEdit* Path_QXV_Edit;
  QToolButton* SpeedButton2;
  QPushButton* Button1;
  QPushButton* Button2;
  QPlainTextEdit* Memo1;
  uiqt::Painel_Qt painel_;
  vantro::TFoVANTRO_Nucleo nucleo_;
};
