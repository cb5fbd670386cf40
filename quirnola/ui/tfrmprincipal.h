/*
 * Declares the main window as a QWidget holding its input widgets, two progress bars, a list, an
 * animation label driven by a timer and frame counter, a Qt panel adapter and the core object,
 * which Nucleo() hands out by reference.
 */
#pragma once
// The checker's window: code box, competence box, the two buttons and the two
// progress bars; the work is the core's (FrmPrincipal_Nucleo).
#include <QPointer>
#include <QWidget>

#include "nucleo.h"
#include "painel_qt.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QProgressBar;
class QTimer;

class TFrmPrincipal : public QWidget {
  Q_OBJECT
 public:
  TFrmPrincipal(const std::string& pasta, const std::string& senha, const std::string& melvor,
                QWidget* pai = nullptr);
  quirnola::FrmPrincipal_Nucleo& Nucleo() { return nucleo_; }

  void Edit1Exit();
  void Button1Click();
  void Button3Click();

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Passa_Entradas();
  void Mostra_Animacao(bool sim);

  QLineEdit* Edit1;
  QComboBox* ComboBox1;
  QPushButton* Button1;
  QPushButton* Button3;
  QLabel* Panel1;
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar2;
  QListWidget* ListBox1;
  QLabel* Animate1;
  QTimer* animacao_;
  int quadro_ = 0;
  // QPointer becomes null by itself when the widget it tracks is destroyed, so the pending focus
  // target can be tested before use.
  QPointer<QWidget> foco_pendente_;
  // Declared before nucleo_, so painel_ is constructed first and destroyed after it.
  uiqt::Painel_Qt painel_;
  quirnola::FrmPrincipal_Nucleo nucleo_;
};
