#pragma once
// The import window: the folder of the received containers, the check list of
// those of the current competence, "Marcar Todas", and the import's progress.
// The work is the core's (Importacao_BDTALMIR); this class lays out the
// controls under the names the core sets and forwards the handlers.
#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "importacao.h"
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

class TF_IMP_BDTALMIR : public QDialog {
  Q_OBJECT
 public:
  // caixas: the load window's boxes when opened from it (empty from the menu);
  // pasta: the folder the lists start on (the installation's when empty).
  explicit TF_IMP_BDTALMIR(QWidget* pai = nullptr, const std::map<std::string, std::string>& caixas = {},
                           const QString& pasta = QString());
  ~TF_IMP_BDTALMIR() override;

  void Mostra_Pasta(const QString& pasta);
  QString Pasta() const;

  void FormCreate();
  void DirectoryListBox1Change();
  void cb_todosClick();
  void REMESSA_CheckListBoxClick();
  void BitBtn1Click();

  QListWidget* Lista() const { return REMESSA_CheckListBox; }
  const std::vector<Resultado_Remessa>& Resultados() const { return resultados_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  static bool Tem_Opacidade();
  bool Algum_Marcado() const;

  uiqt::Painel_Qt painel_;
  Importacao_BDTALMIR importacao_;
  QComboBox* DriveComboBox1;
  QTreeView* DirectoryListBox1;
  QFileSystemModel* pastas_;
  QListWidget* FileListBox1;
  QListWidget* REMESSA_CheckListBox;
  QLabel* Label1;
  QCheckBox* cb_todos;
  QPushButton *BitBtn1, *BitBtn2;
  QString listada_;
  std::vector<Resultado_Remessa> resultados_;
  bool ativado_ = false;
  int ocupado_ = 0;
};

// Opens the window modally over pai.
void Abre_Importacao(QWidget* pai, const std::map<std::string, std::string>& caixas = {},
                     const QString& pasta = QString());
// The main menu's "IMPORTAR REMESSA" and the load window's "Importar Remessa"
// open the window (the latter with the load window's boxes for the report).
void Registra_Importacao(TF_GAMENU& principal);

}  // namespace talmir
