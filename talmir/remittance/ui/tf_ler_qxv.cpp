/*
 * Builds a modal dialog that browses folders and lists the files accepted by the viewer mask, then
 * shows a chosen file's contents in a memo. Muda_Pasta is the one way to change folder: it
 * canonicalises the path, refills the subfolder list and then the file list through
 * Lista_Arquivos, which showEvent also runs through FormActivate. Selecting a file puts the hint
 * lines in the memo; activating it adds a wait notice and then the lines from Le_Conteudo_Remessa.
 * The destructor rolls back the remittance transaction before closing that database.
 */
#include "tf_ler_qxv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data_module.h"
#include "estado.h"
#include "ferramentas.h"
#include "qt_texto.h"

namespace talmir {
namespace {

// Auto-default is switched off so that a focused button does not become the dialog's default for
// the Enter key.
QPushButton* Botao(QWidget* pai, const QString& texto, const char* nome) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(QString::fromLatin1(nome));
  b->setAutoDefault(false);
  return b;
}

// Appends each string as its own paragraph after converting it with uiqt::Q; an empty vector
// leaves the memo as it is.
void Acrescenta(QPlainTextEdit* memo, const std::vector<std::string>& linhas) {
  for (const auto& l : linhas) memo->appendPlainText(uiqt::Q(l));
}

}  // namespace

TF_LER_QXV::TF_LER_QXV(QWidget* pai, const QString& pasta) : Janela_Esmaecida(pai, false) {
  setObjectName("F_LER_QXV");
  setWindowTitle(QStringLiteral("Leitura de Arquivos de Remessa (*.QXV)"));
  setModal(true);
  auto* vl = new QVBoxLayout(this);
  auto* dica = new QLabel(QStringLiteral("Dê Duplo-Clique no arquivo para ver seu conteúdo:"), this);
  dica->setObjectName("Label1");
  vl->addWidget(dica);
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  vl->addWidget(Label2);
  auto* hl = new QHBoxLayout;
  auto* esquerda = new QVBoxLayout;
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  // One entry per file-system root that QDir::drives reports, used as a starting path.
  for (const QFileInfo& d : QDir::drives()) DriveComboBox1->addItem(d.absoluteFilePath());
  DirectoryListBox1 = new QListWidget(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  esquerda->addWidget(DriveComboBox1);
  esquerda->addWidget(DirectoryListBox1, 1);
  hl->addLayout(esquerda, 1);
  FileListBox1 = new QListWidget(this);
  FileListBox1->setObjectName("FileListBox1");
  hl->addWidget(FileListBox1, 1);
  vl->addLayout(hl, 1);
  Memo1 = uiqt::Memo_Fixo(this, QStringLiteral("Memo1"));
  vl->addWidget(Memo1, 2);
  auto* botoes = new QHBoxLayout;
  auto* limpa = Botao(this, QStringLiteral("Limpar Conteúdo"), "BitBtn2");
  auto* sair = Botao(this, QStringLiteral("&Sair"), "BitBtn1");
  botoes->addStretch(1);
  botoes->addWidget(limpa);
  botoes->addWidget(sair);
  vl->addLayout(botoes);
  connect(sair, &QPushButton::clicked, this, &QDialog::accept);
  connect(limpa, &QPushButton::clicked, this, &TF_LER_QXV::BitBtn2Click);
  // A double click first makes the row current, so the memo is reset to the hint lines before the
  // activation below appends the contents.
  connect(FileListBox1, &QListWidget::currentItemChanged, this, [this] { FileListBox1Change(); });
  connect(FileListBox1, &QListWidget::itemActivated, this, [this] { FileListBox1DblClick(); });
  // Entries are names relative to pasta_, including "..", which Muda_Pasta resolves through
  // canonicalPath.
  connect(DirectoryListBox1, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* i) { Muda_Pasta(QDir(pasta_).absoluteFilePath(i->text())); });
  connect(DriveComboBox1, &QComboBox::textActivated, this, &TF_LER_QXV::Muda_Pasta);
  resize(760, 560);
  // Starting folder: the argument when given, else Estado().pasta, else the program's folder.
  const std::string inicial = Estado().pasta.empty() ? Pasta_Do_Programa() : Estado().pasta;
  Muda_Pasta(pasta.isEmpty() ? QString::fromStdString(inicial) : pasta);
}

TF_LER_QXV::~TF_LER_QXV() {
  // The last container shown keeps its database open until the window goes.
  if (TALMIR_Data_Module && TALMIR_Data_Module->EXP_IBDatabase.Conectado()) {
    // Rolls back before closing, so work left uncommitted on that database is discarded.
    TALMIR_Data_Module->EXP_IBTransaction.Desfaz();
    TALMIR_Data_Module->Fecha_Banco_Remessa();
  }
}

void TF_LER_QXV::showEvent(QShowEvent* e) {
  // Runs before the base handler, so the file list is rebuilt each time the window is shown.
  FormActivate();
  Janela_Esmaecida::showEvent(e);
}

void TF_LER_QXV::FormActivate() { Lista_Arquivos(); }

void TF_LER_QXV::Muda_Pasta(const QString& pasta) {
  QDir d(pasta);
  // A folder that does not exist is ignored, and the previous listing stays.
  if (!d.exists()) return;
  // canonicalPath resolves "." and "..", so "/a/b/.." is stored as "/a" and the ".." entries never
  // pile up in the path.
  pasta_ = d.canonicalPath();
  Label2->setText(pasta_);
  DirectoryListBox1->clear();
  // A root has no parent, so it gets no ".." entry.
  if (!d.isRoot()) DirectoryListBox1->addItem(QStringLiteral(".."));
  for (const QString& n : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    DirectoryListBox1->addItem(n);
  Lista_Arquivos();
}

void TF_LER_QXV::Lista_Arquivos() {
  // Only 21-character containers of the current competence.
  const std::string mascara = Mascara_Visualizador();
  // Blocks currentItemChanged during clear(), which would otherwise call FileListBox1Change and
  // wipe the memo on every refresh.
  QSignalBlocker bloqueio(FileListBox1);
  FileListBox1->clear();
  for (const QString& n : QDir(pasta_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
    if (Confere_Mascara(n.toStdString(), mascara)) FileListBox1->addItem(n);
}

void TF_LER_QXV::FileListBox1Change() {
  Memo1->clear();
  Acrescenta(Memo1, Linhas_Dica_Visualizador());
}

void TF_LER_QXV::FileListBox1DblClick() {
  auto* i = FileListBox1->currentItem();
  if (!i) return;
  Acrescenta(Memo1, Linhas_Aguarde());
  // Lets the wait line paint before the read, which may take a while.
  QCoreApplication::processEvents();
  Conteudo_Remessa c = Le_Conteudo_Remessa(pasta_.toStdString(), i->text().toStdString());
  // When substitui is set, the result replaces the memo, hint and wait lines included; otherwise
  // it is added after them.
  if (c.substitui) Memo1->clear();
  Acrescenta(Memo1, c.linhas);
}

void TF_LER_QXV::BitBtn2Click() {
  Memo1->clear();
  // Repaints at once so the memo shows empty before control returns.
  QCoreApplication::processEvents();
}

}  // namespace talmir
