#pragma once
// The key windows: TF_CALC_Check_sum re-keys a class of tables, TFRM_Check_Sum
// verifies one. Both run their core once painted and close themselves.
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include "painel_qt.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace talmir {

class TF_CALC_Check_sum : public QDialog {
  Q_OBJECT
 public:
  explicit TF_CALC_Check_sum(QWidget* pai = nullptr);
  ~TF_CALC_Check_sum() override;
  int Tag = 0;
  bool Resultado() const { return resultado_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Timer1Timer();
  QTimer* Timer1;
  uiqt::Painel_Qt painel_;
  bool iniciado_ = false;
  bool resultado_ = false;
};

class TFRM_Check_Sum : public QDialog {
  Q_OBJECT
 public:
  explicit TFRM_Check_Sum(QWidget* pai = nullptr);
  int Tag = 0;
  bool Intacta() const { return intacta_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Verifica_Integridade();
  QTimer* Timer1;
  uiqt::Painel_Qt painel_;
  bool iniciado_ = false;
  bool intacta_ = true;
};

// Makes the core's re-keying and verification show these windows modally.
void Registra_Janelas_Chaves(QWidget* pai = nullptr);

}  // namespace talmir
