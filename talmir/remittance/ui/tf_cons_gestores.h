#pragma once
// The consolidated managers' window: the sorted check list of the managers
// consolidated in the local database, "Marcar Todos os Gestores" and their
// removal with one re-keying. Also the main menu entries of the remittance
// tools.
#include <QTimer>

#include "ferramentas.h"
#include "janelas_auxiliares.h"
#include "painel_qt.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class TF_GAMENU;

namespace talmir {

class TF_CONS_GESTORES : public Janela_Esmaecida {
  Q_OBJECT
 public:
  explicit TF_CONS_GESTORES(QWidget* pai = nullptr);
  ~TF_CONS_GESTORES() override;

  void FormShow();
  void Timer1Timer();
  void cb_todosClick();
  void BitBtn1Click();

  QListWidget* Lista() const { return UPS_CheckListBox; }
  QTimer* Timer() const { return Timer1; }
  const Resultado_Exclusao_Gestores& Resultado() const { return resultado_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  uiqt::Painel_Qt painel_;
  QListWidget* UPS_CheckListBox;
  QCheckBox* cb_todos;
  QPushButton *BitBtn1, *BitBtn2;
  QLabel* Panel1;
  QTimer* Timer1;
  Resultado_Exclusao_Gestores resultado_;
  int ocupado_ = 0;
};

// The main menu's "CONSULTAR GESTORES", "CONSULTAR GESTORES DO QXV", the
// unpacking entry and "VERIFICAR CHAVE DE SEGURANÇA DE REMESSA" open their windows.
void Registra_Ferramentas_Remessa(TF_GAMENU& principal);

}  // namespace talmir
