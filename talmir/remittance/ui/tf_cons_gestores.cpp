/*
 * A modal dialog lists the consolidated managers as checkable items and deletes the marked ones.
 * The list is loaded by a timer tick after the window appears, not in the constructor. While a
 * deletion runs, a counter disables every control and blocks closing. The window registers a fade
 * callback under its key for as long as it exists. Registra_Ferramentas_Remessa binds four menu
 * actions of the main window, each opening one remittance tool as a modal dialog.
 */
#include "tf_cons_gestores.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "data_module.h"
#include "qt_texto.h"
#include "rotinas.h"
#include "tf_gamenu.h"
#include "tf_ler_qxv.h"
#include "tf_unzip_remessa.h"
#include "tf_valida_checksum.h"
#include "ui.h"

namespace talmir {
namespace {

// The same key registers the fade callback, is passed to Exclui_Gestores_Consolidados and is
// removed in the destructor.
const char* const kChave = "CONS_GESTORES";

// Platforms without window opacity (off screen) only complain about it.
bool Tem_Opacidade() {
  const QString plataforma = QGuiApplication::platformName();
  return plataforma != "offscreen" && plataforma != "minimal";
}

}  // namespace

TF_CONS_GESTORES::TF_CONS_GESTORES(QWidget* pai) : Janela_Esmaecida(pai, true), painel_(this) {
  setObjectName("F_CONS_GESTORES");
  setWindowTitle(QStringLiteral("Consulta Gestores"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  UPS_CheckListBox = new QListWidget(this);
  UPS_CheckListBox->setObjectName("UPS_CheckListBox");
  // Sorting reorders the items, so the deletion reads each item's stored text rather than relying
  // on the load order.
  UPS_CheckListBox->setSortingEnabled(true);
  layout->addWidget(UPS_CheckListBox, 1);
  cb_todos = new QCheckBox(QStringLiteral("Marcar Todos os Gestores"), this);
  cb_todos->setObjectName("cb_todos");
  layout->addWidget(cb_todos);
  auto* botoes = new QHBoxLayout;
  BitBtn1 = new QPushButton(QStringLiteral("&Excluir"), this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setAutoDefault(false);
  // Stays disabled until Timer1Timer has found at least one manager.
  BitBtn1->setEnabled(false);
  BitBtn2 = new QPushButton(QStringLiteral("&Sair"), this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setAutoDefault(false);
  botoes->addStretch(1);
  botoes->addWidget(BitBtn1);
  botoes->addWidget(BitBtn2);
  layout->addLayout(botoes);
  Panel1 = new QLabel(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  layout->addWidget(Panel1);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Timer1Timer stops the timer on its first tick, so it acts as a single call about 100 ms after
  // start.
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TF_CONS_GESTORES::Timer1Timer);
  connect(cb_todos, &QCheckBox::clicked, this, [this] { cb_todosClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // Goes through the overridden reject, so Sair does nothing while a deletion runs.
  connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
  // The re-keying fades this window out and back in under its key.
  ui::Registra_Janela(kChave, [this](int v) {
    // Maps the value onto the opacity range, so 255 is fully opaque and 128 is about 0.5.
    if (Tem_Opacidade()) setWindowOpacity(v / 255.0);
  });
  resize(560, 420);
  // Enabled at creation: the list is filled once the window is on screen.
  Timer1->start();
}

TF_CONS_GESTORES::~TF_CONS_GESTORES() { ui::Remove_Janela(kChave); }

void TF_CONS_GESTORES::showEvent(QShowEvent* e) {
  FormShow();
  Janela_Esmaecida::showEvent(e);
}

void TF_CONS_GESTORES::FormShow() { Panel1->setText(QStringLiteral("Aguarde, verificando base de dados...")); }

void TF_CONS_GESTORES::Timer1Timer() {
  Timer1->stop();
  UPS_CheckListBox->clear();
  std::vector<std::string> itens;
  try {
    itens = Itens_Gestores_Consolidados();
  } catch (const std::exception& e) {
    TALMIR_Data_Module->JUV_IBTransaction.Desfaz();
    Mensagem(std::string("Erro ao ler os gestores consolidados: ") + e.what());
  }
  for (const auto& item : itens) {
    auto* i = new QListWidgetItem(uiqt::Q(item));
    // The raw bytes are kept so the deletion receives exactly the string that was read, whatever
    // the display conversion does.
    i->setData(Qt::UserRole, QByteArray::fromStdString(item));
    i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
    i->setCheckState(Qt::Unchecked);
    UPS_CheckListBox->addItem(i);
  }
  Panel1->clear();
  // Reached both when nothing is consolidated and after a read failure; either way the dialog ends
  // as rejected.
  if (itens.empty()) {
    Mensagem("Erro:2087 - NENHUM GESTOR CONSOLIDADO");
    BitBtn1->setEnabled(false);
    done(QDialog::Rejected);
    return;
  }
  BitBtn1->setEnabled(true);
}

void TF_CONS_GESTORES::cb_todosClick() {
  // With no items, the box is unchecked again, since there is nothing for it to apply to.
  if (UPS_CheckListBox->count() == 0) {
    cb_todos->setChecked(false);
    return;
  }
  for (int i = 0; i < UPS_CheckListBox->count(); ++i)
    UPS_CheckListBox->item(i)->setCheckState(cb_todos->isChecked() ? Qt::Checked : Qt::Unchecked);
}

void TF_CONS_GESTORES::BitBtn1Click() {
  // Refuses a second deletion while one is running.
  if (ocupado_ > 0) return;
  std::vector<std::string> marcados;
  for (int i = 0; i < UPS_CheckListBox->count(); ++i) {
    const QListWidgetItem* item = UPS_CheckListBox->item(i);
    if (item->checkState() == Qt::Checked) marcados.push_back(item->data(Qt::UserRole).toByteArray().toStdString());
  }
  // With nothing marked, nothing is called and the controls are not touched.
  if (marcados.empty()) return;
  // The removal lets window messages run: nothing else may start meanwhile.
  ++ocupado_;
  for (QWidget* w : {static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2),
                     static_cast<QWidget*>(cb_todos), static_cast<QWidget*>(UPS_CheckListBox)})
    w->setEnabled(false);
  try {
    // If the call throws, resultado_ keeps its previous value.
    resultado_ = Exclui_Gestores_Consolidados(marcados, painel_, kChave);
  } catch (const std::exception& e) {
    Mensagem(e.what());
  }
  // Runs on both paths because the exception has already been caught above.
  for (QWidget* w : {static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2),
                     static_cast<QWidget*>(cb_todos), static_cast<QWidget*>(UPS_CheckListBox)})
    w->setEnabled(true);
  --ocupado_;
}

void TF_CONS_GESTORES::reject() {
  // Closing by Escape or Sair is ignored while ocupado_ is above zero.
  if (ocupado_ == 0) Janela_Esmaecida::reject();
}

void Registra_Ferramentas_Remessa(TF_GAMENU& principal) {
  // QPointer becomes null if the main window is destroyed, so a later action then creates its
  // window without a parent.
  QPointer<TF_GAMENU> dono(&principal);
  principal.Define_Acao("VERIFICARGESTORES1", [dono] {
    // The window lives on the stack, so it is destroyed when exec returns, and its destructor
    // removes the fade registration.
    TF_CONS_GESTORES janela(dono);
    janela.exec();
  });
  principal.Define_Acao("CONSULTARGESTORESDOQXV1", [dono] {
    TF_LER_QXV janela(dono);
    janela.exec();
  });
  principal.Define_Acao("DESCOMPACTARQXVABRINDOOGDB1", [dono] {
    TF_UNZIP_REMESSA janela(dono);
    janela.exec();
  });
  principal.Define_Acao("VERIFICARCHAVEDESEGURANADEREMESSAQXV1", [dono] {
    TF_Valida_CheckSum janela(dono);
    janela.exec();
  });
}

}  // namespace talmir
