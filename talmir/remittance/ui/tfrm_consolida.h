#pragma once
// The consolidation window: the loaded base's managers ready to be
// consolidated, the managers already consolidated, and the button that
// consolidates. The work is the core's (Consolidacao); this class lays out
// the controls under the names the core sets and forwards the handlers.
#include <QDialog>
#include <memory>

#include "consolidacao.h"
#include "painel_qt.h"

class QListWidget;
class QPushButton;
class QTimer;

namespace talmir {

class TForm_Carga_DBF_JUV;

class TFRM_CONSOLIDA : public QDialog {
  Q_OBJECT
 public:
  // carga: the load window that opens this one (its boxes name the manager,
  // its start and end boxes follow this window's).
  explicit TFRM_CONSOLIDA(TForm_Carga_DBF_JUV& carga, QWidget* pai = nullptr);
  ~TFRM_CONSOLIDA() override;

  Consolidacao& Nucleo() { return *nucleo_; }
  void Timer1Timer();
  void CheckListBox1Click();
  void BitBtn3Click();

  // The core ended the program: the window closed, the opener ends it.
  bool Encerrou() const { return encerrou_; }
  int Codigo_Saida() const { return codigo_; }
  Resultado_Consolidacao Ultima() const { return ultima_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void Executa(const std::function<void()>& f);
  void Mostra_Listas();
  uiqt::Painel_Qt painel_;
  uiqt::Painel_Qt painel_carga_;
  std::unique_ptr<Consolidacao> nucleo_;
  QListWidget *CheckListBox1, *CheckListBox2;
  QPushButton *BitBtn3, *BitBtn2;
  QTimer* Timer1;
  Resultado_Consolidacao ultima_ = Resultado_Consolidacao::Recusada;
  bool ocupado_ = false;
  bool encerrou_ = false;
  int codigo_ = 0;
};

// Makes every load window open this window from its "Con&solidar" button.
void Registra_Consolidacao();

}  // namespace talmir
