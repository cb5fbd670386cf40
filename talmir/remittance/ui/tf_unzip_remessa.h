#pragma once
// The unpacking window, and the folder-and-container window it shares with
// the key validation: drive, folder and file lists (mask "A*.QXV"), the check
// list of every container of the folder, "Marcar Todas as Remessas", the
// action button, the progress label and gauge. The work is the core's.
#include <QDialog>
#include <string>
#include <vector>

#include "ferramentas.h"
#include "painel_qt.h"

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeView;
class TF_GAMENU;

namespace talmir {

class Janela_Pasta_Remessas : public QDialog {
  Q_OBJECT
 public:
  void Mostra_Pasta(const QString& pasta);
  QString Pasta() const;

  void FormCreate();
  void DirectoryListBox1Change();
  void cb_todosClick();
  void REMESSA_CheckListBoxClick();
  void BitBtn1Click();

  QListWidget* Lista() const { return REMESSA_CheckListBox; }
  // The outcome of the last click of BitBtn1.
  const Resultado_Lote& Resultado() const { return resultado_; }

 protected:
  // acao: the caption of BitBtn1; status: whether the window has the status panel Panel1.
  Janela_Pasta_Remessas(QWidget* pai, const char* nome, const QString& titulo, const QString& acao, bool status,
                        const QString& pasta);
  // The core's work for the marked file names of the folder.
  virtual Resultado_Lote Executa(const std::string& pasta, const std::vector<std::string>& arquivos) = 0;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

  uiqt::Painel_Qt painel_;

 private:
  Resultado_Lote resultado_;
  bool Algum_Marcado() const;

  QComboBox* DriveComboBox1;
  QTreeView* DirectoryListBox1;
  QFileSystemModel* pastas_;
  QListWidget* FileListBox1;
  QListWidget* REMESSA_CheckListBox;
  QCheckBox* cb_todos;
  QPushButton *BitBtn1, *BitBtn2;
  QString listada_;
  int ocupado_ = 0;
};

class TF_UNZIP_REMESSA : public Janela_Pasta_Remessas {
  Q_OBJECT
 public:
  explicit TF_UNZIP_REMESSA(QWidget* pai = nullptr, const QString& pasta = QString());

 protected:
  Resultado_Lote Executa(const std::string& pasta, const std::vector<std::string>& arquivos) override;
};

}  // namespace talmir
