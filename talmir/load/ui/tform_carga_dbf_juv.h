#pragma once
// The load window: the folder in which JUV processed a manager's month, the
// boxes read from its control tables, the load's and the verification's
// progress. The work is the core's (Carga_DBF_JUV); this class lays out the
// controls under the names the core sets and forwards the handlers.
#include <QDialog>
#include <functional>

#include "carga_juv.h"
#include "painel_qt.h"

class QComboBox;
class QFileSystemModel;
class QPushButton;
class QTreeView;
class TF_GAMENU;

namespace talmir {

class TForm_Carga_DBF_JUV : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_Carga_DBF_JUV(QWidget* pai = nullptr);
  ~TForm_Carga_DBF_JUV() override;

  Carga_DBF_JUV& Carga() { return carga_; }
  // Selects the folder in the folder list; the list's change examines it.
  void Mostra_Pasta(const QString& pasta);
  QString Pasta() const;

  void FormActivate();
  void DirectoryListBox1Click();
  void sb_carregaClick();
  void SB_REMESSAClick();
  void SB_CONSOLIDAClick();
  void SB_IMPORTARClick();
  void SB_RELATORIOClick();
  void sp_cancelaClick();

  // The windows the buttons open, set by whoever provides them; a button
  // without its window says the function comes in a later version.
  std::function<void()> abre_remessa, abre_consolidacao, abre_importacao, abre_relatorio;

  // The core ended the program: the window closed, the opener ends it.
  bool Encerrou() const { return encerrou_; }
  int Codigo_Saida() const { return codigo_; }
  Resultado_Carga Ultima_Carga() const { return ultima_; }

 public slots:
  void done(int resultado) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // Runs a core handler: "the program ends" closes the window instead of
  // crossing Qt's event loop; any other error is shown and the window stays.
  void Executa(const std::function<void()>& f);
  void Abre_Janela(const std::function<void()>& abre);
  static bool Tem_Opacidade();

  uiqt::Painel_Qt painel_;
  Carga_DBF_JUV carga_;
  QComboBox* DriveComboBox1;
  QTreeView* DirectoryListBox1;
  QFileSystemModel* pastas_;
  QPushButton *sb_carrega, *SB_REMESSA, *SB_CONSOLIDA, *SB_IMPORTAR, *SB_RELATORIO, *sp_cancela;
  Resultado_Carga ultima_ = Resultado_Carga::Recusada;
  QString examinada_;  // the folder last examined
  bool ativado_ = false;
  int ocupado_ = 0;
  bool fechando_ = false;
  bool encerrou_ = false;
  int codigo_ = 0;
};

// Makes the main window open this window modally at the end of its start-up;
// when the core ends the program inside it, the start-up ends it too.
void Registra_Carga_JUV(TF_GAMENU& principal);

}  // namespace talmir
