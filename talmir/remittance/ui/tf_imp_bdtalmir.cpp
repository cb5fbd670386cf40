/*
 * Hosts the import dialog over the core's Importacao_BDTALMIR. It also hooks it to the main menu
 * and to each load window's "Importar Remessa" button. Choosing a folder lists its A*.QXV files
 * and the remittances of the current competence as unchecked rows, each carrying its file name.
 * Ticking rows, one by one or with "Marcar Todas", enables "Importar" when some enabled row is
 * checked. BitBtn1Click passes the checked files to the core. It then disables the rows the core
 * reports as imported, so they cannot be imported twice. ocupado_ blocks relisting, a second
 * import and closing while an import runs.
 */
#include "tf_imp_bdtalmir.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QApplication>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "container.h"
#include "data_module.h"
#include "estado.h"
#include "qt_texto.h"
#include "rotinas.h"
#include "tf_gamenu.h"
#include "tform_carga_dbf_juv.h"
#include "ui.h"

namespace talmir {
namespace {

const char* const kChave = "IMP";

// Gives every load window, as it is shown, the opener of its "Importar
// Remessa" button (the load window is created inside the start-up).
class Gancho_Carga : public QObject {
 public:
  using QObject::QObject;
  // A load window gets an opener only if it has none. The opener passes the load window's current
  // boxes for the report.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      auto* carga = qobject_cast<TForm_Carga_DBF_JUV*>(o);
      if (carga && !carga->abre_importacao)
        carga->abre_importacao = [carga] { Abre_Importacao(carga, carga->Carga().caixas); };
    }
    return false;
  }
};

QPushButton* Botao(QWidget* pai, const char* nome, const char* legenda) {
  auto* b = new QPushButton(QString::fromUtf8(legenda), pai);
  b->setObjectName(QString::fromLatin1(nome));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The window flags ask for a title bar without the default set of title-bar buttons.
TF_IMP_BDTALMIR::TF_IMP_BDTALMIR(QWidget* pai, const std::map<std::string, std::string>& caixas,
                                 const QString& pasta)
    : QDialog(pai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      painel_(this),
      importacao_(*TALMIR_Data_Module, painel_) {
  importacao_.caixas = caixas;
  setObjectName("F_IMP_BDTALMIR");
  setWindowTitle(QString::fromUtf8("Importação de Bases do TALMIR"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  auto* topo = new QHBoxLayout;
  auto* esquerda = new QVBoxLayout;
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  for (const QFileInfo& raiz : QDir::drives()) DriveComboBox1->addItem(raiz.absoluteFilePath());
  esquerda->addWidget(DriveComboBox1);
  pastas_ = new QFileSystemModel(this);
  pastas_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  pastas_->setRootPath(QDir::rootPath());
  DirectoryListBox1 = new QTreeView(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  DirectoryListBox1->setModel(pastas_);
  for (int c = 1; c < pastas_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->header()->hide();
  DirectoryListBox1->setMinimumWidth(240);
  esquerda->addWidget(DirectoryListBox1, 2);
  FileListBox1 = new QListWidget(this);
  FileListBox1->setObjectName("FileListBox1");
  esquerda->addWidget(FileListBox1, 1);
  topo->addLayout(esquerda, 1);

  auto* direita = new QVBoxLayout;
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setText(QString::fromUtf8("Remessas da Competência: ") + uiqt::Q(Estado().cmp));
  direita->addWidget(Label1);
  REMESSA_CheckListBox = new QListWidget(this);
  REMESSA_CheckListBox->setObjectName("REMESSA_CheckListBox");
  REMESSA_CheckListBox->setSortingEnabled(true);
  direita->addWidget(REMESSA_CheckListBox, 1);
  cb_todos = new QCheckBox(QString::fromUtf8("Marcar Todas as Remessas"), this);
  cb_todos->setObjectName("cb_todos");
  direita->addWidget(cb_todos);
  topo->addLayout(direita, 2);
  layout->addLayout(topo, 1);

  for (const char* nome : {"Panel1", "Label13"}) {
    auto* r = new QLabel(this);
    r->setObjectName(QString::fromLatin1(nome));
    layout->addWidget(r);
  }
  auto* gauge = new QProgressBar(this);
  gauge->setObjectName("Gauge7");
  gauge->setRange(0, 1);
  gauge->setValue(0);
  layout->addWidget(gauge);

  auto* botoes = new QHBoxLayout;
  BitBtn1 = Botao(this, "BitBtn1", "&Importar");
  BitBtn2 = Botao(this, "BitBtn2", "&Sair");
  BitBtn1->setEnabled(false);
  botoes->addStretch(1);
  botoes->addWidget(BitBtn1);
  botoes->addWidget(BitBtn2);
  layout->addLayout(botoes);

  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
  connect(cb_todos, &QCheckBox::clicked, this, [this] { cb_todosClick(); });
  connect(REMESSA_CheckListBox, &QListWidget::itemChanged, this, [this] { REMESSA_CheckListBoxClick(); });
  connect(DriveComboBox1, &QComboBox::textActivated, this, [this](const QString& raiz) { Mostra_Pasta(raiz); });

  // An empty pasta falls back to the saved folder, or the program's folder when none is saved.
  const QString inicial =
      pasta.isEmpty() ? QString::fromStdString(Estado().pasta.empty() ? Pasta_Do_Programa() : Estado().pasta) : pasta;
  QModelIndex i = pastas_->index(QDir::cleanPath(inicial));
  if (i.isValid()) {
    DirectoryListBox1->setCurrentIndex(i);
    DirectoryListBox1->scrollTo(i);
  }
  // Connected after the initial selection; FormCreate lists the starting folder instead.
  connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { DirectoryListBox1Change(); });
  ui::Registra_Janela(kChave, [this](int v) {
    if (Tem_Opacidade()) setWindowOpacity(v / 255.0);
  });
  // Fills both lists for the starting folder before the dialog is shown.
  FormCreate();
  resize(820, 560);
}

TF_IMP_BDTALMIR::~TF_IMP_BDTALMIR() { ui::Remove_Janela(kChave); }

bool TF_IMP_BDTALMIR::Tem_Opacidade() {
  const QString plataforma = QGuiApplication::platformName();
  return plataforma != "offscreen" && plataforma != "minimal";
}

void TF_IMP_BDTALMIR::Mostra_Pasta(const QString& pasta) {
  QModelIndex i = pastas_->index(QDir::cleanPath(pasta));
  if (!i.isValid()) return;
  DirectoryListBox1->setCurrentIndex(i);
  DirectoryListBox1->scrollTo(i);
  // Also called directly; if the tree's own signal already listed this folder, the listada_ check
  // makes this call return at once.
  DirectoryListBox1Change();
}

QString TF_IMP_BDTALMIR::Pasta() const {
  QModelIndex i = DirectoryListBox1->currentIndex();
  return i.isValid() ? pastas_->filePath(i) : QString();
}

void TF_IMP_BDTALMIR::FormCreate() { DirectoryListBox1Change(); }

void TF_IMP_BDTALMIR::DirectoryListBox1Change() {
  const QString pasta = Pasta();
  // Relisting the same folder, or any folder during an import, is skipped, so marks already set
  // are not lost.
  if (pasta == listada_ || ocupado_ > 0) return;
  listada_ = pasta;
  FileListBox1->clear();
  const QStringList arquivos =
      QDir(pasta).entryList({QStringLiteral("A*.QXV")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  FileListBox1->addItems(arquivos);
  // Blocks itemChanged while the rows are rebuilt, so REMESSA_CheckListBoxClick does not run for
  // each added row.
  QSignalBlocker bloqueio(REMESSA_CheckListBox);
  REMESSA_CheckListBox->clear();
  const std::string p = pasta.toStdString() + "/";
  // The folder is passed with a trailing slash, along with the current competence.
  for (const std::string& n : Importacao_BDTALMIR::Lista_Remessas(p, Estado().cmp)) {
    auto* item = new QListWidgetItem(uiqt::Q(Descricao_Remessa(n)));
    // The row shows the description, while the file name stays in UserRole for BitBtn1Click.
    item->setData(Qt::UserRole, QString::fromStdString(n));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    REMESSA_CheckListBox->addItem(item);
  }
  // A fresh list has nothing checked, so the tick box and "Importar" start off.
  cb_todos->setChecked(false);
  BitBtn1->setEnabled(false);
}

bool TF_IMP_BDTALMIR::Algum_Marcado() const {
  for (int i = 0; i < REMESSA_CheckListBox->count(); ++i) {
    const QListWidgetItem* item = REMESSA_CheckListBox->item(i);
    // Disabled rows are the ones already imported, and they never count.
    if ((item->flags() & Qt::ItemIsEnabled) && item->checkState() == Qt::Checked) return true;
  }
  return false;
}

void TF_IMP_BDTALMIR::cb_todosClick() {
  // With no rows the tick box cannot stay ticked.
  if (REMESSA_CheckListBox->count() == 0) {
    cb_todos->setChecked(false);
    return;
  }
  {
    // Signals are blocked while all rows change; the button is updated once at the end instead.
    QSignalBlocker bloqueio(REMESSA_CheckListBox);
    for (int i = 0; i < REMESSA_CheckListBox->count(); ++i) {
      QListWidgetItem* item = REMESSA_CheckListBox->item(i);
      // An imported line stays as it is.
      if (item->flags() & Qt::ItemIsEnabled) item->setCheckState(cb_todos->isChecked() ? Qt::Checked : Qt::Unchecked);
    }
  }
  BitBtn1->setEnabled(Algum_Marcado());
}

void TF_IMP_BDTALMIR::REMESSA_CheckListBoxClick() { BitBtn1->setEnabled(Algum_Marcado()); }

void TF_IMP_BDTALMIR::BitBtn1Click() {
  if (ocupado_ > 0) return;
  std::vector<std::string> arquivos;
  std::vector<QListWidgetItem*> itens;
  for (int i = 0; i < REMESSA_CheckListBox->count(); ++i) {
    QListWidgetItem* item = REMESSA_CheckListBox->item(i);
    // arquivos and itens grow together, so index i in the core's results matches row itens[i].
    if (!(item->flags() & Qt::ItemIsEnabled) || item->checkState() != Qt::Checked) continue;
    arquivos.push_back(item->data(Qt::UserRole).toString().toStdString());
    itens.push_back(item);
  }
  if (arquivos.empty()) return;
  ++ocupado_;
  // Every control is disabled during the core's import, including "Importar" itself. The next
  // block turns all but "Importar" back on, and its state is then taken from the checked rows.
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtn1, BitBtn2, cb_todos, REMESSA_CheckListBox,
                                                    DirectoryListBox1, DriveComboBox1})
    w->setEnabled(false);
  try {
    resultados_ = importacao_.Importa(Pasta().toStdString() + "/", arquivos);
  } catch (const std::exception& e) {
    // A failed import is shown as a message, and resultados_ keeps its previous contents.
    ui::Sink_Atual().Mensagem(e.what());
  }
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtn2, cb_todos, REMESSA_CheckListBox, DirectoryListBox1,
                                                    DriveComboBox1})
    w->setEnabled(true);
  // Only what was committed is closed to a second import.
  if (importacao_.importou) {
    QSignalBlocker bloqueio(REMESSA_CheckListBox);
    // Bounded by both sizes. Example: three checked rows with results Importada, something else,
    // Importada: rows 0 and 2 are unchecked and disabled. Row 1 stays checked, so "Importar" stays
    // enabled.
    for (std::size_t i = 0; i < itens.size() && i < resultados_.size(); ++i) {
      if (resultados_[i].desfecho != Desfecho_Remessa::Importada) continue;
      itens[i]->setCheckState(Qt::Unchecked);
      itens[i]->setFlags(itens[i]->flags() & ~Qt::ItemIsEnabled);
    }
  }
  --ocupado_;
  BitBtn1->setEnabled(Algum_Marcado());
}

void TF_IMP_BDTALMIR::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (ativado_) return;
  ativado_ = true;
  // The first show only: the window starts transparent, and once the event loop resumes,
  // Revela_Janela runs and the opacity goes back to full.
  if (Tem_Opacidade()) setWindowOpacity(0);
  QTimer::singleShot(0, this, [this] {
    Revela_Janela(kChave, 0);
    if (Tem_Opacidade()) setWindowOpacity(1.0);
  });
}

void TF_IMP_BDTALMIR::closeEvent(QCloseEvent* e) {
  // The import lets window messages run; the window stays until it is over.
  if (ocupado_ > 0) {
    e->ignore();
    return;
  }
  // Esmaece_Janela runs only if the window is still visible when it closes.
  if (isVisible()) Esmaece_Janela(kChave, 0);
  QDialog::closeEvent(e);
}

void Abre_Importacao(QWidget* pai, const std::map<std::string, std::string>& caixas, const QString& pasta) {
  // The dialog lives on the stack; exec() blocks until it closes, and it is destroyed on return.
  TF_IMP_BDTALMIR janela(pai, caixas, pasta);
  janela.exec();
}

void Registra_Importacao(TF_GAMENU& principal) {
  QPointer<TF_GAMENU> dono(&principal);
  // A guarded pointer, so if the menu window is gone, the dialog opens without a parent.
  principal.Define_Acao("IMPORTARREMESSA1", [dono] { Abre_Importacao(dono); });
  static Gancho_Carga* gancho = nullptr;
  // The load-window hook is installed once, however many times this registration runs.
  if (!gancho) {
    gancho = new Gancho_Carga(qApp);
    qApp->installEventFilter(gancho);
  }
}

}  // namespace talmir
