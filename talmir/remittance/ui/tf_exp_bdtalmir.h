#pragma once
// The export window: the processed folder that names the operating manager,
// the consolidated managers it may transmit, the remittance letter and the
// progress of the export. The work is the core's (Exportacao_BDTALMIR); this
// class lays out the controls under the names the core sets and forwards the
// handlers.
#include <QDialog>
#include <functional>
#include <memory>

#include "exportacao.h"
#include "painel_qt.h"

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;

namespace talmir {

class TForm_Carga_DBF_JUV;

class TF_EXP_BDTALMIR : public QDialog {
  Q_OBJECT
 public:
  // carga: the load window that opened this one (its boxes, its folder, and
  // the controls that mirror the export); may be null.
  explicit TF_EXP_BDTALMIR(TForm_Carga_DBF_JUV* carga = nullptr, QWidget* pai = nullptr);
  ~TF_EXP_BDTALMIR() override;

  Exportacao_BDTALMIR& Exportacao() { return exp_; }
  void Mostra_Pasta(const QString& pasta);
  QString Pasta() const;

  void FormShow();
  void DirectoryListBox1Click();
  void cb_todosClick();
  void BitBtn1Click();

  bool Encerrou() const { return encerrou_; }
  int Codigo_Saida() const { return codigo_; }

 public slots:
  void done(int resultado) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Executa(const std::function<void()>& f);
  // The list, the tick box, the letter panel and the focus as the core left them.
  void Mostra_Estado();
  // The marks and the letter as the user left them, back into the core.
  void Le_Estado();

  uiqt::Painel_Qt painel_;
  std::unique_ptr<uiqt::Painel_Qt> painel_carga_;
  Exportacao_BDTALMIR exp_;
  TForm_Carga_DBF_JUV* carga_;
  QComboBox* DriveComboBox1;
  QTreeView* DirectoryListBox1;
  QFileSystemModel* pastas_;
  QListWidget* UPS_CheckListBox;
  QCheckBox* cb_todos;
  QWidget* Panel8;
  QLineEdit* LE_LETRA;
  QPushButton *BitBtn1, *BitBtn2;
  QString examinada_;
  bool mostrada_ = false;
  bool sincronizando_ = false;
  int ocupado_ = 0;
  bool fechando_ = false;
  bool encerrou_ = false;
  int codigo_ = 0;
};

// Gives every load window that is shown its "&Gerar Remessa" window.
void Registra_Exportacao();

}  // namespace talmir
