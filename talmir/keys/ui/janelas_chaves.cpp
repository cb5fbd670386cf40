/*
 * Builds the two modal key dialogs and hands them to the core. Each lays out Panel1, Panel2,
 * Gauge1 and Edit1 under the names the core writes to through its Painel_Qt. Each starts its work
 * from a zero-delay single shot after the first show, so the window is painted first. The
 * re-keying dialog runs Calculo_Chaves on its timer's first tick and closes itself. The
 * verification dialog runs Verificacao_Integridade and closes one second later.
 * Registra_Janelas_Chaves installs both as the windows that Calcula_Chaves and Verifica_Chaves go
 * through.
 */
#include "janelas_chaves.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include "integridade.h"
#include "recalculo.h"
#include "rotinas.h"
#include "qt_texto.h"
#include "texto.h"

namespace talmir {
namespace {

// Top panel, lower panel, overall gauge and counter box, named as the core sets them.
void Monta_Controles(QDialog* d, const QString& topo) {
  auto* layout = new QVBoxLayout(d);
  auto* panel1 = new QLabel(topo, d);
  panel1->setObjectName("Panel1");
  panel1->setAlignment(Qt::AlignCenter);
  auto* panel2 = new QLabel(d);
  panel2->setObjectName("Panel2");
  panel2->setAlignment(Qt::AlignCenter);
  auto* gauge = new QProgressBar(d);
  gauge->setObjectName("Gauge1");
  auto* edit = new QLineEdit(d);
  edit->setObjectName("Edit1");
  edit->setReadOnly(true);
  edit->setAlignment(Qt::AlignCenter);
  layout->addWidget(panel1);
  layout->addWidget(panel2);
  layout->addWidget(gauge);
  layout->addWidget(edit);
  d->setModal(true);
  d->setMinimumWidth(460);
}

}  // namespace

// ------------------------------------------------------------ TF_CALC_Check_sum

TF_CALC_Check_sum::TF_CALC_Check_sum(QWidget* pai) : QDialog(pai), Timer1(new QTimer(this)), painel_(this) {
  setObjectName("F_CALC_Check_sum");
  setWindowTitle(QString::fromUtf8("Gerando chave de segurança"));
  Monta_Controles(this, QString::fromUtf8("Aguarde, gerando chave de segurança"));
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TF_CALC_Check_sum::Timer1Timer);
  // The registered callback maps a 0–255 value to opacity; Revela_Janela and Esmaece_Janela reach
  // it by the name "CALC_CHECKSUM", and the destructor removes that name so the registry keeps no
  // callback to a destroyed dialog.
  ui::Registra_Janela("CALC_CHECKSUM", [this](int v) { setWindowOpacity(v / 255.0); });
}

TF_CALC_Check_sum::~TF_CALC_Check_sum() { ui::Remove_Janela("CALC_CHECKSUM"); }

void TF_CALC_Check_sum::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A dialog can be shown more than once; iniciado_ starts the work on the first show only.
  if (iniciado_) return;
  iniciado_ = true;
  QTimer::singleShot(0, this, [this] {
    Revela_Janela("CALC_CHECKSUM", 0);
    Timer1->start();
  });
}

void TF_CALC_Check_sum::Timer1Timer() {
  // Stopped first so the work runs on one tick only, even though the core processes events while
  // it runs.
  Timer1->stop();
  Calculo_Chaves c(painel_);
  c.Tag = Tag;
  resultado_ = c.Executa();
  Tag = 0;
  Esmaece_Janela("CALC_CHECKSUM", 0);
  accept();
}

// ------------------------------------------------------------ TFRM_Check_Sum

TFRM_Check_Sum::TFRM_Check_Sum(QWidget* pai) : QDialog(pai), Timer1(new QTimer(this)), painel_(this) {
  setObjectName("FRM_Check_Sum");
  setWindowTitle("M");
  Monta_Controles(this, QString::fromUtf8("Aguarde, verificando integridade do Banco de Dados"));
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    accept();
  });
}

void TFRM_Check_Sum::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (iniciado_) return;
  iniciado_ = true;
  // Deferred to the event loop so the dialog is on screen before the verification blocks it.
  QTimer::singleShot(0, this, [this] { Verifica_Integridade(); });
}

void TFRM_Check_Sum::Verifica_Integridade() {
  Verificacao_Integridade v(painel_);
  v.Tag = Tag;
  intacta_ = v.Verifica_Integridade();
  Tag = 0;
  // The timer keeps the final state visible for one second before the dialog accepts and closes.
  Timer1->start();
}

void Registra_Janelas_Chaves(QWidget* pai) {
  // QPointer reads null once the owner is destroyed, so a later call opens the dialog without a
  // parent instead of with a dangling one.
  QPointer<QWidget> dono(pai);
  Define_Janela_Calculo([dono](int tag) {
    TF_CALC_Check_sum janela(dono);
    janela.Tag = tag;
    janela.exec();
    return janela.Resultado();
  });
  Define_Janela_Verificacao([dono](int tag) {
    TFRM_Check_Sum janela(dono);
    janela.Tag = tag;
    janela.exec();
    return janela.Intacta();
  });
}

}  // namespace talmir
