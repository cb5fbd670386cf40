#pragma once
// "Backup e Restore do banco": the file dialogs and the memo around the core.
#include <QDialog>
#include <functional>
#include <string>

#include "backup.h"

class QPlainTextEdit;

class TFRM_BACKUP_RESTORE : public QDialog {
  Q_OBJECT
 public:
  explicit TFRM_BACKUP_RESTORE(QWidget* pai = nullptr);
  ~TFRM_BACKUP_RESTORE() override;
  void Button3Click();  // "Backup"
  void Button2Click();  // "Restauração"
  void done(int r) override;

  // The file dialogs; tests answer them ("" = cancelled).
  std::function<std::string()> escolhe_backup;    // save dialog
  std::function<std::string()> escolhe_restauro;  // open dialog
  QPlainTextEdit* Memo1 = nullptr;
  talmir::Resultado_Servico ultimo;
  int fim = -1;  // exit code when a restore ended the program

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  talmir::Backup_Restore nucleo_;
  bool revelada_ = false;
};
