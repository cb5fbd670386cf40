#pragma once
// The splash: shows the program and version, and signs the installation's
// default account in on Enter or every two seconds.
#include <QDialog>

class QLabel;
class QLineEdit;
class QTimer;

class TFrmSplash : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmSplash(QWidget* pai = nullptr);

  void FormActivate();
  // One sign-in attempt (timer tick or Enter).
  void Timer1Timer();
  bool Bloqueado() const { return bloqueado_; }
  void done(int resultado) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QLineEdit* USERNAME = nullptr;
  QLineEdit* PASSWORD = nullptr;
  QLabel* mensagem_ = nullptr;
  QLabel* Label13 = nullptr;
  QTimer* Timer1 = nullptr;
  bool bloqueado_ = false;  // close-blocked: from activation until a sign-in succeeds
  bool ativado_ = false;
};
