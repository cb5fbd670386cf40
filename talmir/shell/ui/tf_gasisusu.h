#pragma once
// The users window and its two small dialogs: add an account, give an
// account a new password.
#include <QDialog>

#include "usuarios.h"

class QComboBox;
class QLineEdit;
class QTableWidget;

class TF_GASISUSU : public QDialog {
  Q_OBJECT
 public:
  explicit TF_GASISUSU(QWidget* pai = nullptr);

  void FormActivate();
  void Usuario_ComboBoxEnter();
  void Opcoes_StringGridDblClick();
  void Grava_ButtonClick();
  void ADICIONAR_BUTTONClick();
  void ALTERA_BUTTONClick();
  void ELIMINAR_BUTTONClick();

  const talmir::Usuarios_Nucleo& Nucleo() const { return nucleo_; }

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Mostra_Usuarios();
  void Mostra_Opcoes();
  void Mostra_Marcas();

  talmir::Usuarios_Nucleo nucleo_;
  QComboBox* Usuario_ComboBox = nullptr;
  QTableWidget* Opcoes_StringGrid = nullptr;
  bool ativado_ = false;
};

// "Adiciona Usuário": name and password of a new account.
class TF_SISUSU03 : public QDialog {
  Q_OBJECT
 public:
  explicit TF_SISUSU03(QWidget* pai = nullptr);
  QString Usuario() const;
  QString Senha() const;

 private:
  QLineEdit* ADD_USERNAME_EDT = nullptr;
  QLineEdit* add_password_edt = nullptr;
};

// "Altera Senha": a new password for the account chosen in the users window.
class TF_SISUSU02 : public QDialog {
  Q_OBJECT
 public:
  explicit TF_SISUSU02(QWidget* pai = nullptr);
  QString Senha() const;
  void done(int resultado) override;

 private:
  QLineEdit* NOVA_PASSWORD_EDT = nullptr;
};
