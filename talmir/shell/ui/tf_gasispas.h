#pragma once
// The signed-in user changes his own password.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TF_GASISPAS : public QDialog {
  Q_OBJECT
 public:
  explicit TF_GASISPAS(QWidget* pai = nullptr);
  void FormActivate();
  void OKBtnClick();
  void CancelBtnClick();
  bool Pode_Fechar() const { return pode_fechar_; }
  void done(int resultado) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  QLabel* USERNAME_LABEL = nullptr;
  QLineEdit* oldpass_edt = nullptr;
  QLineEdit* newpass_edt = nullptr;
  QLineEdit* verificpass_edt = nullptr;
  bool pode_fechar_ = false;
  bool ativado_ = false;
};

// Enter in a box of the window moves to the next control instead of pressing a button.
class Enter_Avanca : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override;
};
