#pragma once
// The reference kit window: the folder of the reference files, the kit's
// competence, letter and minimum versions, and the build's progress. The work
// is the core's (Carga_Nacional); this class lays out and forwards.
#include <QDialog>

#include "painel_qt.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeView;
class QFileSystemModel;
class TF_GAMENU;

namespace talmir {

class TForm_Carga_DBF : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_Carga_DBF(QWidget* pai = nullptr);
  ~TForm_Carga_DBF() override;

  // The folder whose files are listed and from which the kit is built.
  QString Pasta() const { return pasta_; }
  void Mostra_Pasta(const QString& pasta);
  // True once a kit was built: whoever opened the window then ends the program.
  bool Kit_Gerado() const { return gerado_; }

  void sb_carregaClick();
  void sp_cancelaClick();
  // On leaving the competence, the letter or the BDJUV version.
  void ME_CMPExit();
  void DirectoryListBox1Click();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Opacidade(int de, int ate, int passo);
  uiqt::Painel_Qt painel_;
  QComboBox* DriveComboBox1;
  QTreeView* DirectoryListBox1;
  QFileSystemModel* pastas_;
  QListWidget* FileListBox1;
  QLineEdit *ME_CMP, *ME_Letra, *ME_EXE, *ME_DEPARA, *ME_JUV, *ME_BDJUV;
  QPushButton *sb_carrega, *sp_cancela;
  QProgressBar* Arquivo_Gauge;
  QString pasta_;
  bool gerado_ = false;
  bool avisando_ = false;
  bool fechando_ = false;
};

// Makes the main window open this window on the hidden key sequence (the
// main window already asks for an account holding every right).
void Registra_Carga_Nacional(TF_GAMENU& principal);

}  // namespace talmir
