/*
 * Builds a modal dialog around a Consolidacao core, made from the data module, this window's
 * panel, the load window's Carga() and a panel over the load window. A single-shot timer started
 * in the constructor runs the core's first step once the event loop turns. Mostra_Listas then
 * copies the core's two name lists and its consolidar flag into the widgets, and the Consolidar
 * button repeats this after the core's BitBtn3Click. Executa wraps every core call, marking the
 * window busy, showing errors and turning ui::Fim_Programa into a closed dialog.
 * Registra_Consolidacao installs one application-wide filter that gives each load window a
 * callback opening this dialog.
 */
#include "tfrm_consolida.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "data_module.h"
#include "qt_texto.h"
#include "tform_carga_dbf_juv.h"
#include "ui.h"

namespace talmir {
namespace {

QListWidget* Lista(QWidget* pai, const char* nome) {
  auto* l = new QListWidget(pai);
  l->setObjectName(QString::fromLatin1(nome));
  l->setSortingEnabled(true);
  return l;
}

QLineEdit* Caixa(QWidget* pai, const char* nome) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(QString::fromLatin1(nome));
  e->setReadOnly(true);
  return e;
}

}  // namespace

TFRM_CONSOLIDA::TFRM_CONSOLIDA(TForm_Carga_DBF_JUV& carga, QWidget* pai)
    : QDialog(pai ? pai : &carga), painel_(this), painel_carga_(&carga) {
  setObjectName("FRM_CONSOLIDA");
  setWindowTitle(QString::fromUtf8("Consolidação de bases do JUVKAZ"));
  setModal(true);
  // TALMIR_Data_Module is dereferenced here, so it must exist before this window is built.
  nucleo_ = std::make_unique<Consolidacao>(*TALMIR_Data_Module, painel_, carga.Carga(), &painel_carga_);
  auto* layout = new QVBoxLayout(this);

  auto* grupo1 = new QGroupBox(QString::fromUtf8("   Gestor Verificado OK e pronto para consolidação   "), this);
  auto* g1 = new QVBoxLayout(grupo1);
  CheckListBox1 = Lista(grupo1, "CheckListBox1");
  g1->addWidget(CheckListBox1);
  layout->addWidget(grupo1, 1);
  auto* grupo2 = new QGroupBox(QString::fromUtf8("   Gestores já consolidados nessa base do TALMIR  "), this);
  auto* g2 = new QVBoxLayout(grupo2);
  CheckListBox2 = Lista(grupo2, "CheckListBox2");
  g2->addWidget(CheckListBox2);
  layout->addWidget(grupo2, 1);

  auto* botoes = new QHBoxLayout;
  BitBtn3 = new QPushButton(QString::fromUtf8("    Consolidar"), this);
  BitBtn3->setObjectName("BitBtn3");
  BitBtn3->setEnabled(false);
  BitBtn2 = new QPushButton(QString::fromUtf8("&Sair"), this);
  BitBtn2->setObjectName("BitBtn2");
  for (QPushButton* b : {BitBtn3, BitBtn2}) {
    b->setAutoDefault(false);
    botoes->addWidget(b);
  }
  layout->addLayout(botoes);

  // The lower panel: title, step label, gauge, start and end.
  auto* Panel1 = new QGroupBox(this);
  Panel1->setObjectName("Panel1");
  auto* p = new QVBoxLayout(Panel1);
  auto* Label1 = new QLabel(QString::fromUtf8("Consolidando as Infomações do Gestor"), Panel1);
  Label1->setObjectName("Label1");
  Label1->setEnabled(false);
  p->addWidget(Label1);
  auto* Label9 = new QLabel(Panel1);
  Label9->setObjectName("Label9");
  p->addWidget(Label9);
  auto* Gauge6 = new QProgressBar(Panel1);
  Gauge6->setObjectName("Gauge6");
  Gauge6->setRange(0, 22);
  Gauge6->setValue(0);
  p->addWidget(Gauge6);
  auto* horas = new QHBoxLayout;
  // Two read-only boxes, MaskEdit3 and MaskEdit4, each labelled through setBuddy.
  for (auto [nome, rotulo] : {std::pair{"MaskEdit3", "Início:"}, std::pair{"MaskEdit4", "Término:"}}) {
    auto* r = new QLabel(QString::fromUtf8(rotulo), Panel1);
    QLineEdit* e = Caixa(Panel1, nome);
    r->setBuddy(e);
    horas->addWidget(r);
    horas->addWidget(e, 1);
  }
  p->addLayout(horas);
  layout->addWidget(Panel1);

  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this] { CheckListBox1Click(); });

  // Enabled from the start: its first tick comes once the window is painted.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Single-shot, so the core's first step runs once per window.
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  resize(560, 520);
}

TFRM_CONSOLIDA::~TFRM_CONSOLIDA() = default;

void TFRM_CONSOLIDA::Executa(const std::function<void()>& f) {
  // ocupado_ holds off closing and a second click while the core runs.
  ocupado_ = true;
  try {
    f();
  } catch (const ui::Fim_Programa& e) {
    ocupado_ = false;
    encerrou_ = true;
    codigo_ = e.codigo;
    // done() ends exec(); encerrou_ then stops list refreshes and further clicks, and the opener
    // reads codigo_ through Codigo_Saida.
    done(QDialog::Rejected);
    return;
  } catch (const std::exception& e) {
    // Other errors are shown, and the window stays open and usable.
    ui::Sink_Atual().Mensagem(e.what());
  }
  ocupado_ = false;
}

void TFRM_CONSOLIDA::Mostra_Listas() {
  auto enche = [](QListWidget* l, const std::vector<std::string>& itens, bool marcado) {
    // Blocks itemChanged while filling, so CheckListBox1Click does not run for each new item; the
    // first list comes fully checked and the second unchecked.
    QSignalBlocker bloqueio(l);
    l->clear();
    for (const auto& texto : itens) {
      auto* item = new QListWidgetItem(uiqt::Q(texto), l);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
    }
  };
  enche(CheckListBox1, nucleo_->CheckListBox1, true);
  enche(CheckListBox2, nucleo_->CheckListBox2, false);
  // The button's state comes only from the core's consolidar flag.
  BitBtn3->setEnabled(nucleo_->consolidar);
}

void TFRM_CONSOLIDA::Timer1Timer() {
  Timer1->stop();
  Executa([this] { nucleo_->Timer1Timer(); });
  // Once the program-ending path has closed the dialog, the lists are left alone.
  if (!encerrou_) Mostra_Listas();
}

void TFRM_CONSOLIDA::CheckListBox1Click() {
  // The selection is informational: every loaded manager stays marked.
  QSignalBlocker bloqueio(CheckListBox1);
  for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Checked);
}

void TFRM_CONSOLIDA::BitBtn3Click() {
  if (ocupado_ || encerrou_) return;
  // Disabled before the run so a second press cannot start another; Mostra_Listas sets it again
  // from the core's flag.
  BitBtn3->setEnabled(false);
  // If the core throws, ultima_ keeps its previous value, Recusada at first.
  Executa([this] { ultima_ = nucleo_->BitBtn3Click(); });
  if (!encerrou_) Mostra_Listas();
}

void TFRM_CONSOLIDA::closeEvent(QCloseEvent* e) {
  // The consolidation lets window messages run; the window stays until it is over.
  if (ocupado_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

namespace {

// Gives each load window its consolidation as it is first shown.
class Liga_Consolidacao : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      // Sets the callback only when the load window has none, so showing it again keeps the first
      // one.
      if (auto* carga = qobject_cast<TForm_Carga_DBF_JUV*>(o); carga && !carga->abre_consolidacao) {
        carga->abre_consolidacao = [carga] {
          // A stack dialog parented to the load window, shown with its own event loop.
          TFRM_CONSOLIDA janela(*carga);
          janela.exec();
          // Thrown outside this window's event loop: the load window ends the program.
          if (janela.Encerrou()) throw ui::Fim_Programa(janela.Codigo_Saida());
        };
      }
    }
    // Returns false so the Show event still reaches the window.
    return false;
  }
};

}  // namespace

void Registra_Consolidacao() {
  static Liga_Consolidacao* filtro = nullptr;
  // The static pointer makes repeated calls install a single filter; before a QApplication exists
  // nothing is installed, and a later call can still do it.
  if (filtro || !qApp) return;
  // Parented to qApp, so the filter is deleted with the application.
  filtro = new Liga_Consolidacao(qApp);
  qApp->installEventFilter(filtro);
}

}  // namespace talmir
