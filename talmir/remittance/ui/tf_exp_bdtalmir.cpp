/*
 * Hosts the export dialog over the core's Exportacao_BDTALMIR and wires each load window's "&Gerar
 * Remessa" button to open it. The constructor lays out the controls under the object names the
 * core refers to. Each handler first copies the user's marks and letter into the core with
 * Le_Estado, then runs the core's matching handler through Executa. Executa then redraws the list,
 * tick box, letter panel and focus from the core with Mostra_Estado. ocupado_ counts handlers in
 * progress and keeps the dialog from closing or taking a second "Gerar QXV" until they return.
 */
#include "tf_exp_bdtalmir.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "data_module.h"
#include "estado.h"
#include "qt_texto.h"
#include "rotinas.h"
#include "tform_carga_dbf_juv.h"
#include "ui.h"

namespace talmir {
namespace {

const char* const kChave = "EXP";

QLineEdit* Caixa(QWidget* pai, const char* nome) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(QString::fromLatin1(nome));
  e->setReadOnly(true);
  return e;
}

// Both checks return false on the "offscreen" and "minimal" Qt platforms, which have no real
// window system, so no opacity is set there.
bool Tem_Opacidade() {
  const QString plataforma = QGuiApplication::platformName();
  return plataforma != "offscreen" && plataforma != "minimal";
}

}  // namespace

// The dialog's parent falls back to the load window when no parent is given. exp_ takes
// painel_carga_.get(), so painel_carga_ must stay declared before exp_ for it to be built first.
// Without a load window that second panel is null.
TF_EXP_BDTALMIR::TF_EXP_BDTALMIR(TForm_Carga_DBF_JUV* carga, QWidget* pai)
    : QDialog(pai ? pai : carga),
      painel_(this),
      painel_carga_(carga ? std::make_unique<uiqt::Painel_Qt>(carga) : nullptr),
      exp_(*TALMIR_Data_Module, painel_, painel_carga_.get()),
      carga_(carga) {
  setObjectName("F_EXP_BDTALMIR");
  setWindowTitle(QString::fromUtf8("Exportação de Base do TALMIR (Gerar QXV)"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  // Upper panel: the folder on the left, what its control tables say on the right.
  auto* topo = new QHBoxLayout;
  auto* pasta = new QVBoxLayout;
  pasta->addWidget(new QLabel(QString::fromUtf8("Indicar a pasta onde o JUVKAZ foi Processado"), this));
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  for (const QFileInfo& raiz : QDir::drives()) DriveComboBox1->addItem(raiz.absoluteFilePath());
  pasta->addWidget(DriveComboBox1);
  pastas_ = new QFileSystemModel(this);
  pastas_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  pastas_->setRootPath(QDir::rootPath());
  DirectoryListBox1 = new QTreeView(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  DirectoryListBox1->setModel(pastas_);
  for (int c = 1; c < pastas_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->header()->hide();
  DirectoryListBox1->setMinimumWidth(240);
  pasta->addWidget(DirectoryListBox1, 1);
  topo->addLayout(pasta, 1);

  auto* direita = new QVBoxLayout;
  auto* dados = new QGridLayout;
  struct Linha {
    const char* caixa;
    const char* rotulo;
    const char* junto;
  };
  // Each row pairs a read-only box with its label; a row with a "junto" box puts both boxes side
  // by side in columns 1 and 2, otherwise the single box spans both columns.
  const Linha linhas[] = {
      {"LE_CMP", "Competência (JUV):", nullptr}, {"LE_SIT", "Situação: ", nullptr}, {"LE_UF", "UF:", "LE_NOMEUF"},
      {"LE_SS", "SMS/SES:", nullptr},            {"LE_SIGLA", "Sigla:", nullptr},   {"LE_EM", "E/M: ", nullptr},
      {"LE_CNPJ", "Cnpj:", nullptr},             {"LE_GESTAO", "Gestão: ", "LE_HA"},
  };
  int l = 0;
  for (const Linha& x : linhas) {
    auto* rotulo = new QLabel(QString::fromUtf8(x.rotulo), this);
    QLineEdit* caixa = Caixa(this, x.caixa);
    rotulo->setBuddy(caixa);
    dados->addWidget(rotulo, l, 0);
    if (x.junto) {
      dados->addWidget(caixa, l, 1);
      dados->addWidget(Caixa(this, x.junto), l, 2);
    } else {
      dados->addWidget(caixa, l, 1, 1, 2);
    }
    ++l;
  }
  dados->setColumnStretch(1, 1);
  dados->setColumnStretch(2, 2);
  direita->addLayout(dados);
  auto* versoes = new QGroupBox(QString::fromUtf8("Versões utilizadas no processamento do JUV"), this);
  auto* gv = new QHBoxLayout(versoes);
  for (auto [nome, rotulo] : {std::pair{"LE_DePara", "DePara: "}, std::pair{"LE_JUV", "JUV: "},
                              std::pair{"LE_BDJUV", "BDJUV: "}}) {
    auto* r = new QLabel(QString::fromUtf8(rotulo), versoes);
    QLineEdit* e = Caixa(versoes, nome);
    r->setBuddy(e);
    gv->addWidget(r);
    gv->addWidget(e, 1);
  }
  direita->addWidget(versoes);
  // The letter panel appears at the first click of "Gerar QXV".
  Panel8 = new QWidget(this);
  Panel8->setObjectName("Panel8");
  auto* gl = new QHBoxLayout(Panel8);
  auto* rl = new QLabel(QString::fromUtf8("Letra:"), Panel8);
  LE_LETRA = new QLineEdit(Panel8);
  LE_LETRA->setObjectName("LE_LETRA");
  LE_LETRA->setMaxLength(1);
  LE_LETRA->setMaximumWidth(40);
  rl->setBuddy(LE_LETRA);
  gl->addWidget(rl);
  gl->addWidget(LE_LETRA);
  gl->addStretch(1);
  Panel8->hide();
  direita->addWidget(Panel8);
  topo->addLayout(direita, 2);
  layout->addLayout(topo, 1);

  // Middle: the managers that may go into the remittance.
  auto* grupo = new QGroupBox(
      QString::fromUtf8("   Selecionar os Gestores que farão parte da Remessa (.QXV)   "), this);
  auto* gg = new QVBoxLayout(grupo);
  UPS_CheckListBox = new QListWidget(grupo);
  UPS_CheckListBox->setObjectName("UPS_CheckListBox");
  // Sorted on the widget side as well; Le_Estado matches rows by text, not by position, so the two
  // orders need not line up.
  UPS_CheckListBox->setSortingEnabled(true);
  gg->addWidget(UPS_CheckListBox, 1);
  cb_todos = new QCheckBox(QString::fromUtf8("Marcar todos os gestores possiveis de serem transmitidos"), grupo);
  cb_todos->setObjectName("cb_todos");
  cb_todos->setChecked(true);
  gg->addWidget(cb_todos);
  layout->addWidget(grupo, 1);

  // Lower panel: status, progress, times and buttons.
  auto* Panel1 = new QLabel(this);
  Panel1->setObjectName("Panel1");
  Panel1->setWordWrap(true);
  layout->addWidget(Panel1);
  auto* Label12 = new QLabel(QString::fromUtf8("Gerando Remessa para o QZ/Korvane"), this);
  Label12->setObjectName("Label12");
  Label12->setEnabled(false);
  layout->addWidget(Label12);
  auto* Label13 = new QLabel(this);
  Label13->setObjectName("Label13");
  layout->addWidget(Label13);
  auto* Gauge7 = new QProgressBar(this);
  Gauge7->setObjectName("Gauge7");
  // A range of 0..1 with value 0 shows an empty bar until something sets a real range on it.
  Gauge7->setRange(0, 1);
  Gauge7->setValue(0);
  layout->addWidget(Gauge7);
  auto* horas = new QHBoxLayout;
  for (auto [nome, rotulo] : {std::pair{"MaskEdit5", "Início:"}, std::pair{"MaskEdit6", "Término:"}}) {
    auto* r = new QLabel(QString::fromUtf8(rotulo), this);
    QLineEdit* e = Caixa(this, nome);
    r->setBuddy(e);
    horas->addWidget(r);
    horas->addWidget(e, 1);
  }
  layout->addLayout(horas);
  auto* botoes = new QHBoxLayout;
  BitBtn1 = new QPushButton(QString::fromUtf8("&Gerar QXV"), this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setAutoDefault(false);
  BitBtn1->setEnabled(false);
  BitBtn2 = new QPushButton(QString::fromUtf8("&Sair"), this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setAutoDefault(false);
  botoes->addStretch(1);
  botoes->addWidget(BitBtn1);
  botoes->addWidget(BitBtn2);
  layout->addLayout(botoes);

  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
  connect(cb_todos, &QCheckBox::clicked, this, [this] { cb_todosClick(); });
  connect(DriveComboBox1, &QComboBox::textActivated, this, [this](const QString& raiz) { Mostra_Pasta(raiz); });

  // The list starts on the load window's folder, whose boxes the window copies.
  QString inicial = carga_ ? carga_->Pasta() : QString();
  // The load window's folder wins; otherwise the saved folder, or the program's folder when none
  // is saved.
  if (inicial.isEmpty())
    inicial = QString::fromStdString(Estado().pasta.empty() ? Pasta_Do_Programa() : Estado().pasta);
  QModelIndex i = pastas_->index(QDir::cleanPath(inicial));
  if (i.isValid()) {
    DirectoryListBox1->setCurrentIndex(i);
    DirectoryListBox1->scrollTo(i);
    // Recording the starting folder here makes a later click on that same folder skip the core's
    // examination, since FormShow already covers it.
    examinada_ = pastas_->filePath(i);
  }
  // Connected after the initial selection, so setting the starting folder above does not trigger
  // DirectoryListBox1Click.
  connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { DirectoryListBox1Click(); });

  ui::Registra_Janela(kChave, [this](int v) {
    // v is scaled by 255, so 255 gives full opacity and 0 makes the window transparent.
    if (Tem_Opacidade()) setWindowOpacity(v / 255.0);
  });
  resize(860, 680);
}

TF_EXP_BDTALMIR::~TF_EXP_BDTALMIR() { ui::Remove_Janela(kChave); }

void TF_EXP_BDTALMIR::Mostra_Pasta(const QString& pasta) {
  QModelIndex i = pastas_->index(QDir::cleanPath(pasta));
  if (!i.isValid()) return;
  DirectoryListBox1->setCurrentIndex(i);
  DirectoryListBox1->scrollTo(i);
}

QString TF_EXP_BDTALMIR::Pasta() const {
  QModelIndex i = DirectoryListBox1->currentIndex();
  return i.isValid() ? pastas_->filePath(i) : QString();
}

// If the core ends the program, the exit code is kept for the opener and the dialog closes without
// redrawing. Any other std::exception is shown as a message, and the state is still redrawn.
// ocupado_ is lowered before done() is called, and encerrou_ is already set, so done() does not
// refuse to close.
void TF_EXP_BDTALMIR::Executa(const std::function<void()>& f) {
  ++ocupado_;
  try {
    f();
  } catch (const ui::Fim_Programa& e) {
    --ocupado_;
    encerrou_ = true;
    codigo_ = e.codigo;
    done(QDialog::Rejected);
    return;
  } catch (const std::exception& e) {
    ui::Sink_Atual().Mensagem(e.what());
  }
  --ocupado_;
  Mostra_Estado();
}

void TF_EXP_BDTALMIR::Mostra_Estado() {
  // cb_todosClick returns while this flag is set, so the controls can be rebuilt without sending
  // their state back into the core.
  sincronizando_ = true;
  UPS_CheckListBox->clear();
  for (const Item_Gestor& i : exp_.itens) {
    auto* item = new QListWidgetItem(uiqt::Q(i.texto));
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (i.habilitado) f |= Qt::ItemIsEnabled;
    item->setFlags(f);
    // A disabled row keeps its check mark but cannot be toggled. Le_Estado later reads it back as
    // unmarked.
    item->setCheckState(i.marcado ? Qt::Checked : Qt::Unchecked);
    UPS_CheckListBox->addItem(item);
  }
  cb_todos->setChecked(exp_.todos);
  if (exp_.mostra_letra) Panel8->show();
  LE_LETRA->setText(uiqt::Q(exp_.caixas["LE_LETRA"]).left(1));
  if (exp_.foco == "LE_LETRA") LE_LETRA->setFocus();
  else if (exp_.foco == "DirectoryListBox1") DirectoryListBox1->setFocus();
  // The focus request is used once, so a later redraw does not move the focus again.
  exp_.foco.clear();
  sincronizando_ = false;
}

void TF_EXP_BDTALMIR::Le_Estado() {
  // The list is sorted like the core's; items are matched by their text.
  for (int r = 0; r < UPS_CheckListBox->count(); ++r) {
    const QListWidgetItem* item = UPS_CheckListBox->item(r);
    const std::string texto = uiqt::Cp1252(item->text());
    for (Item_Gestor& i : exp_.itens)
      if (i.texto == texto) i.marcado = i.habilitado && item->checkState() == Qt::Checked;
  }
  exp_.todos = cb_todos->isChecked();
  exp_.caixas["LE_LETRA"] = uiqt::Cp1252(LE_LETRA->text());
}

void TF_EXP_BDTALMIR::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The first show only: focus is deferred to the event loop, and FormShow runs the core's
  // start-up once.
  if (mostrada_) return;
  mostrada_ = true;
  QTimer::singleShot(0, this, [this] { DirectoryListBox1->setFocus(); });
  FormShow();
}

void TF_EXP_BDTALMIR::FormShow() {
  std::map<std::string, std::string> caixas;
  if (carga_) caixas = carga_->Carga().caixas;
  // With a load window, its folder is used even when the dialog's own tree points elsewhere.
  const std::string pasta = carga_ ? carga_->Pasta().toStdString() : Pasta().toStdString();
  Executa([&] { exp_.FormShow(caixas, pasta); });
}

void TF_EXP_BDTALMIR::DirectoryListBox1Click() {
  const QString atual = Pasta();
  // Skips an empty selection, the folder already examined, and any click after the program has
  // been ended.
  if (atual.isEmpty() || atual == examinada_ || encerrou_) return;
  examinada_ = atual;
  const std::string pasta = atual.toStdString();
  Le_Estado();
  Executa([&] { exp_.DirectoryListBox1Click(pasta); });
}

void TF_EXP_BDTALMIR::cb_todosClick() {
  if (sincronizando_) return;
  Le_Estado();
  Executa([&] { exp_.cb_todosClick(cb_todos->isChecked()); });
}

void TF_EXP_BDTALMIR::BitBtn1Click() {
  // A second click while a handler is still running is ignored.
  if (encerrou_ || ocupado_) return;
  Le_Estado();
  Executa([&] { exp_.BitBtn1Click(); });
}

void TF_EXP_BDTALMIR::closeEvent(QCloseEvent* e) {
  // The export lets window messages run; the window stays until it is over.
  if (ocupado_ > 0) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TF_EXP_BDTALMIR::done(int resultado) {
  // fechando_ stops a nested call from re-entering QDialog::done. While busy, closing is allowed
  // only after the core has ended the program.
  if (fechando_) return;
  if (ocupado_ > 0 && !encerrou_) return;
  fechando_ = true;
  QDialog::done(resultado);
  fechando_ = false;
}

namespace {

// Each load window, when it shows, learns to open the export window from its
// "&Gerar Remessa" button; whatever ends the program inside it ends it there.
class Gancho_Exportacao : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      // Only a load window without an opener gets one, so showing it again does not replace the
      // opener.
      if (auto* carga = qobject_cast<TForm_Carga_DBF_JUV*>(o); carga && !carga->abre_remessa) {
        // A guarded pointer: if the load window has been destroyed, the dialog is built with a
        // null load window.
        QPointer<TForm_Carga_DBF_JUV> dono(carga);
        carga->abre_remessa = [dono] {
          TF_EXP_BDTALMIR janela(dono);
          janela.exec();
          // The program end raised inside the dialog is raised again in the opener, carrying the
          // same exit code.
          if (janela.Encerrou()) throw ui::Fim_Programa(janela.Codigo_Saida());
        };
      }
    }
    // The event always continues to its target.
    return false;
  }
};

}  // namespace

// The filter is installed once per process and only after the application object exists; qApp
// becomes its parent.
void Registra_Exportacao() {
  static Gancho_Exportacao* gancho = nullptr;
  if (gancho || !qApp) return;
  gancho = new Gancho_Exportacao(qApp);
  qApp->installEventFilter(gancho);
}

}  // namespace talmir
