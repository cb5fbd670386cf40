/*
 * Janela_Pasta_Remessas is an abstract modal dialog built from a folder tree over a
 * QFileSystemModel, a list of "A*.QXV" files and a sorted check list of the lines from
 * Linhas_Remessas. The subclass supplies Executa, which receives the folder and the file names
 * behind the checked lines; the result is kept in resultado_. Changing folder refills both lists
 * through DirectoryListBox1Change, and the action button is enabled only while a line is checked.
 * The ocupado_ counter blocks refills, a second run, closing and rejecting while Executa runs.
 * TF_UNZIP_REMESSA forwards Executa to Descompacta_Remessas and calls FormCreate for the first
 * listing.
 */
#include "tf_unzip_remessa.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "estado.h"
#include "qt_texto.h"
#include "ui.h"

namespace talmir {
namespace {

// Auto-default is off so that a focused button does not become the default for Enter.
QPushButton* Botao(QWidget* pai, const char* nome, const QString& legenda) {
  auto* b = new QPushButton(legenda, pai);
  b->setObjectName(QString::fromLatin1(nome));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

Janela_Pasta_Remessas::Janela_Pasta_Remessas(QWidget* pai, const char* nome, const QString& titulo,
                                             const QString& acao, bool status, const QString& pasta)
    : QDialog(pai), painel_(this) {
  setObjectName(QString::fromLatin1(nome));
  setWindowTitle(titulo);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  auto* topo = new QHBoxLayout;
  auto* esquerda = new QVBoxLayout;
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  for (const QFileInfo& raiz : QDir::drives()) DriveComboBox1->addItem(raiz.absoluteFilePath());
  esquerda->addWidget(DriveComboBox1);
  pastas_ = new QFileSystemModel(this);
  // Folders only, without "." and "..", so the tree never lists files.
  pastas_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  // Rooting the model at the file-system root lets index() resolve any absolute folder given
  // later.
  pastas_->setRootPath(QDir::rootPath());
  DirectoryListBox1 = new QTreeView(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  DirectoryListBox1->setModel(pastas_);
  // Hides every column after the first, leaving only the folder name.
  for (int c = 1; c < pastas_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->header()->hide();
  DirectoryListBox1->setMinimumWidth(240);
  esquerda->addWidget(DirectoryListBox1, 2);
  FileListBox1 = new QListWidget(this);
  FileListBox1->setObjectName("FileListBox1");
  esquerda->addWidget(FileListBox1, 1);
  topo->addLayout(esquerda, 1);

  auto* direita = new QVBoxLayout;
  REMESSA_CheckListBox = new QListWidget(this);
  REMESSA_CheckListBox->setObjectName("REMESSA_CheckListBox");
  // Lines are ordered by their display text; the file name each line stands for travels in
  // Qt::UserRole, so sorting does not matter to BitBtn1Click.
  REMESSA_CheckListBox->setSortingEnabled(true);
  direita->addWidget(REMESSA_CheckListBox, 1);
  cb_todos = new QCheckBox(QStringLiteral("Marcar Todas as Remessas"), this);
  cb_todos->setObjectName("cb_todos");
  direita->addWidget(cb_todos);
  topo->addLayout(direita, 2);
  layout->addLayout(topo, 1);

  if (status) {
    auto* panel1 = new QLabel(this);
    panel1->setObjectName("Panel1");
    layout->addWidget(panel1);
  }
  auto* label13 = new QLabel(this);
  label13->setObjectName("Label13");
  layout->addWidget(label13);
  auto* gauge = new QProgressBar(this);
  gauge->setObjectName("Gauge7");
  gauge->setRange(0, 1);
  gauge->setValue(0);
  layout->addWidget(gauge);

  auto* botoes = new QHBoxLayout;
  BitBtn1 = Botao(this, "BitBtn1", acao);
  BitBtn2 = Botao(this, "BitBtn2", QStringLiteral("&Sair"));
  // Disabled until a line is checked; the check handlers and the refill keep it in step.
  BitBtn1->setEnabled(false);
  botoes->addStretch(1);
  botoes->addWidget(BitBtn1);
  botoes->addWidget(BitBtn2);
  layout->addLayout(botoes);

  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // Sair goes through reject(), so the busy guard there also covers this button.
  connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
  connect(cb_todos, &QCheckBox::clicked, this, [this] { cb_todosClick(); });
  connect(REMESSA_CheckListBox, &QListWidget::itemChanged, this, [this] { REMESSA_CheckListBoxClick(); });
  connect(DriveComboBox1, &QComboBox::textActivated, this, [this](const QString& raiz) { Mostra_Pasta(raiz); });

  const QString inicial =
      pasta.isEmpty() ? QString::fromStdString(Estado().pasta.empty() ? Pasta_Do_Programa() : Estado().pasta) : pasta;
  // If the model cannot index the starting folder, nothing is selected; Pasta() is then empty and
  // equals the empty listada_, so FormCreate lists nothing.
  QModelIndex i = pastas_->index(QDir::cleanPath(inicial));
  if (i.isValid()) {
    DirectoryListBox1->setCurrentIndex(i);
    DirectoryListBox1->scrollTo(i);
  }
  // Connected only after the starting selection, so that selection lists nothing yet; the subclass
  // constructor does the first listing through FormCreate.
  connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { DirectoryListBox1Change(); });
  resize(820, 560);
}

// Used by the drive box; a path the model cannot index is ignored. The direct call after
// setCurrentIndex does nothing when the currentChanged handler has already listed the folder,
// thanks to the listada_ check.
void Janela_Pasta_Remessas::Mostra_Pasta(const QString& pasta) {
  QModelIndex i = pastas_->index(QDir::cleanPath(pasta));
  if (!i.isValid()) return;
  DirectoryListBox1->setCurrentIndex(i);
  DirectoryListBox1->scrollTo(i);
  DirectoryListBox1Change();
}

// Empty when no folder is selected.
QString Janela_Pasta_Remessas::Pasta() const {
  QModelIndex i = DirectoryListBox1->currentIndex();
  return i.isValid() ? pastas_->filePath(i) : QString();
}

void Janela_Pasta_Remessas::FormCreate() { DirectoryListBox1Change(); }

void Janela_Pasta_Remessas::DirectoryListBox1Change() {
  const QString pasta = Pasta();
  // Skips when the same folder is already listed, so extra change signals keep the checks, and
  // skips while a run is in progress.
  if (pasta == listada_ || ocupado_ > 0) return;
  listada_ = pasta;
  FileListBox1->clear();
  // This list uses the file mask only; the check list below comes from Linhas_Remessas and may
  // differ from it.
  FileListBox1->addItems(QDir(pasta).entryList({QStringLiteral("A*.QXV")}, QDir::Files, QDir::Name | QDir::IgnoreCase));
  QSignalBlocker bloqueio(REMESSA_CheckListBox);
  REMESSA_CheckListBox->clear();
  // Every container of the folder, whatever its competence; the item keeps the
  // file name's own bytes for the core.
  for (const std::string& linha : Linhas_Remessas(pasta.toStdString())) {
    auto* item = new QListWidgetItem(uiqt::Q(linha));
    // The file name is the text before the first ": ", e.g. "A1.QXV: x" gives "A1.QXV"; a line
    // without ": " is kept whole, since find returns npos.
    item->setData(Qt::UserRole, QString::fromStdString(linha.substr(0, linha.find(": "))));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    REMESSA_CheckListBox->addItem(item);
  }
  // A new listing starts with nothing checked and the action off.
  cb_todos->setChecked(false);
  BitBtn1->setEnabled(false);
}

bool Janela_Pasta_Remessas::Algum_Marcado() const {
  for (int i = 0; i < REMESSA_CheckListBox->count(); ++i)
    if (REMESSA_CheckListBox->item(i)->checkState() == Qt::Checked) return true;
  return false;
}

void Janela_Pasta_Remessas::cb_todosClick() {
  // With nothing to check, the box is unticked again and nothing else changes.
  if (REMESSA_CheckListBox->count() == 0) {
    cb_todos->setChecked(false);
    return;
  }
  {
    // Blocks itemChanged so the button state is worked out once after the loop instead of once per
    // item.
    QSignalBlocker bloqueio(REMESSA_CheckListBox);
    for (int i = 0; i < REMESSA_CheckListBox->count(); ++i)
      REMESSA_CheckListBox->item(i)->setCheckState(cb_todos->isChecked() ? Qt::Checked : Qt::Unchecked);
  }
  BitBtn1->setEnabled(Algum_Marcado());
}

void Janela_Pasta_Remessas::REMESSA_CheckListBoxClick() { BitBtn1->setEnabled(Algum_Marcado()); }

void Janela_Pasta_Remessas::BitBtn1Click() {
  if (ocupado_ > 0) return;
  std::vector<std::string> arquivos;
  for (int i = 0; i < REMESSA_CheckListBox->count(); ++i) {
    QListWidgetItem* item = REMESSA_CheckListBox->item(i);
    // Checked names are collected in list order, which is the sorted display order.
    if (item->checkState() == Qt::Checked) arquivos.push_back(item->data(Qt::UserRole).toString().toStdString());
  }
  // Nothing checked: Executa is not called and resultado_ stays as it was.
  if (arquivos.empty()) return;
  // The core lets window messages run: nothing else may start meanwhile.
  ++ocupado_;
  const std::initializer_list<QWidget*> controles = {BitBtn1,           BitBtn2,          cb_todos,
                                                     REMESSA_CheckListBox, DirectoryListBox1, DriveComboBox1};
  for (QWidget* w : controles) w->setEnabled(false);
  // When Executa throws, the error is shown through the message sink and resultado_ keeps the
  // value of the previous run.
  try {
    resultado_ = Executa(Pasta().toStdString(), arquivos);
  } catch (const std::exception& e) {
    ui::Sink_Atual().Mensagem(e.what());
  }
  // Re-enables every control after a success or a reported error.
  for (QWidget* w : controles) w->setEnabled(true);
  --ocupado_;
  // Corrects the blanket re-enable above: the action stays available only if a line is still
  // checked.
  BitBtn1->setEnabled(Algum_Marcado());
}

void Janela_Pasta_Remessas::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Gives focus to the folder tree after the base handler has shown the window.
  DirectoryListBox1->setFocus();
}

void Janela_Pasta_Remessas::closeEvent(QCloseEvent* e) {
  // The window cannot be closed while Executa runs; reject() below applies the same guard to
  // Escape and Sair.
  if (ocupado_ > 0) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void Janela_Pasta_Remessas::reject() {
  if (ocupado_ == 0) QDialog::reject();
}

// ------------------------------------------------------------ TF_UNZIP_REMESSA

TF_UNZIP_REMESSA::TF_UNZIP_REMESSA(QWidget* pai, const QString& pasta)
    : Janela_Pasta_Remessas(pai, "F_UNZIP_REMESSA", QStringLiteral("F_UNZIP_REMESSA"),
                            QStringLiteral("&Descompactar"), false, pasta) {
  // Fills the lists for the starting folder.
  FormCreate();
}

Resultado_Lote TF_UNZIP_REMESSA::Executa(const std::string& pasta, const std::vector<std::string>& arquivos) {
  // Passes painel_ so the core's progress goes to this window.
  return Descompacta_Remessas(pasta, arquivos, painel_);
}

}  // namespace talmir
