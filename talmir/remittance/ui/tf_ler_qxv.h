#pragma once
// The container viewer: the containers of the current competence in a
// folder; a double click shows which managers, competences and versions a
// container holds.
#include <QString>

#include "janelas_auxiliares.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace talmir {

class TF_LER_QXV : public Janela_Esmaecida {
  Q_OBJECT
 public:
  explicit TF_LER_QXV(QWidget* pai = nullptr, const QString& pasta = QString());
  ~TF_LER_QXV() override;

  void Muda_Pasta(const QString& pasta);
  QString Pasta() const { return pasta_; }
  void FormActivate();
  void FileListBox1Change();
  void FileListBox1DblClick();
  void BitBtn2Click();

  QComboBox* DriveComboBox1 = nullptr;
  QListWidget* DirectoryListBox1 = nullptr;
  QListWidget* FileListBox1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* Label2 = nullptr;  // the current folder

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Lista_Arquivos();
  QString pasta_;
};

}  // namespace talmir
