/*
 * Builds the read-only Qt windows: the about box, the read-me viewer, a text-file browser and the
 * verification report viewer. Each derives from Janela_Esmaecida, a dialog that can fade in after
 * its first show and fade out before closing through the stepped opacity helpers here. The text
 * windows take their content from the shared loaders, whose lines Mostra_Texto joins into a
 * fixed-pitch memo made by Memo_Fixo; the read-me and report load once in their constructors,
 * while the file browser loads on each activation of a listed file.
 */
#include "janelas_auxiliares.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "auxiliares.h"
#include "estado.h"
#include "qt_texto.h"

using uiqt::Q;

namespace uiqt {

QPlainTextEdit* Memo_Fixo(QWidget* pai, const QString& nome) {
  auto* m = new QPlainTextEdit(pai);
  m->setObjectName(nome);
  m->setReadOnly(true);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont f(QStringLiteral("Courier New"), 10);
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  // Falls back to the system's fixed font when the requested one would not be fixed pitch, so
  // columns in the text still line up.
  if (!QFontInfo(f).fixedPitch()) f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  m->setFont(f);
  return m;
}

void Mostra_Texto(QPlainTextEdit* memo, const talmir::Texto_Carregado& t) {
  // One block of text: appending line by line would lay the memo out each time.
  QString tudo;
  for (std::size_t i = 0; i < t.linhas.size(); ++i) {
    // Lines are joined with one newline and none after the last, so N loaded lines give exactly N
    // lines in the memo.
    if (i) tudo += QLatin1Char('\n');
    tudo += Q(t.linhas[i]);
  }
  memo->setPlainText(tudo);
}

void Revela_Passos(QWidget* w) {
  // Opacity goes 0, 3, ... 252 out of 255, 85 steps, with events handled after each so every step
  // is painted; full opacity is set afterwards because the loop stops short of 255.
  for (int v = 0; v < 255; v += 3) {
    w->setWindowOpacity(v / 255.0);
    QCoreApplication::processEvents();
  }
  w->setWindowOpacity(1.0);
}

void Esmaece_Passos(QWidget* w) {
  // Goes 255, 252, ... 3 in 85 steps, so the last value set is 3/255; in done the dialog closes
  // right after.
  for (int v = 255; v > 0; v -= 3) {
    w->setWindowOpacity(v / 255.0);
    QCoreApplication::processEvents();
  }
}

}  // namespace uiqt

namespace {

QPushButton* Botao(QWidget* pai, const QString& texto, const QString& nome) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(nome);
  return b;
}

}  // namespace

Janela_Esmaecida::Janela_Esmaecida(QWidget* pai, bool esmaece) : QDialog(pai), esmaece_(esmaece) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Starts transparent so the first paint is invisible and the fade in showEvent begins from
  // nothing.
  if (esmaece_) setWindowOpacity(0.0);
}

void Janela_Esmaecida::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Fades in once it is on screen (a fade at every repaint would never settle).
  if (esmaece_ && !revelada_) {
    revelada_ = true;
    // Deferred to the event loop so the fade starts after the show has finished; revelada_ keeps
    // later show events of the same window from fading it again.
    QTimer::singleShot(0, this, [this] { uiqt::Revela_Passos(this); });
  }
}

void Janela_Esmaecida::done(int r) {
  // Only a visible fading window fades out, and it does so before the base class closes it and
  // returns the result.
  if (esmaece_ && isVisible()) uiqt::Esmaece_Passos(this);
  QDialog::done(r);
}

TF_CeAbout::TF_CeAbout(QWidget* pai) : Janela_Esmaecida(pai, true) {
  setObjectName(QStringLiteral("F_CeAbout"));
  setWindowTitle(QStringLiteral("Sobre o Sistema"));
  auto* vl = new QVBoxLayout(this);
  auto* produto = new QLabel(QStringLiteral("TALMIR"), this);
  produto->setObjectName(QStringLiteral("ProductName"));
  QFont f = produto->font();
  f.setPointSize(16);
  f.setBold(true);
  produto->setFont(f);
  vl->addWidget(produto);
  auto* hl = new QHBoxLayout;
  auto* rotulo = new QLabel(QStringLiteral("Versão:"), this);
  rotulo->setObjectName(QStringLiteral("Version"));
  versao_ = new QLabel(this);
  versao_->setObjectName(QStringLiteral("Label_Versao"));
  hl->addWidget(rotulo);
  hl->addWidget(versao_, 1);
  vl->addLayout(hl);
  auto* memo = new QPlainTextEdit(this);
  memo->setObjectName(QStringLiteral("Memo1"));
  memo->setReadOnly(true);
  memo->setPlainText(uiqt::Q_Linhas(talmir::Contato_Suporte()));
  vl->addWidget(memo);
  auto* ok = Botao(this, QStringLiteral("OK"), QStringLiteral("OKButton"));
  ok->setDefault(true);
  vl->addWidget(ok, 0, Qt::AlignCenter);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  resize(360, 260);
  setFixedSize(size());
}

void TF_CeAbout::showEvent(QShowEvent* e) {
  // The version is set before the base show starts the fade, so the label is already filled when
  // it appears.
  FormActivate();
  Janela_Esmaecida::showEvent(e);
}

void TF_CeAbout::FormActivate() { versao_->setText(Q(talmir::Estado().versao)); }

TFRM_LEIAME::TFRM_LEIAME(QWidget* pai) : Janela_Esmaecida(pai, false) {
  setObjectName(QStringLiteral("FRM_LEIAME"));
  setWindowTitle(QStringLiteral("FPO_LEIAME"));
  auto* vl = new QVBoxLayout(this);
  auto* titulo = new QLabel(QStringLiteral("Arquivo TALMIR_LEIAME.txt"), this);
  titulo->setObjectName(QStringLiteral("Label1"));
  vl->addWidget(titulo);
  Memo1 = uiqt::Memo_Fixo(this, QStringLiteral("Memo1"));
  vl->addWidget(Memo1, 1);
  auto* sair = Botao(this, QStringLiteral("&Sair"), QStringLiteral("BitBtn1"));
  sair->setDefault(true);
  vl->addWidget(sair, 0, Qt::AlignRight);
  connect(sair, &QPushButton::clicked, this, &QDialog::accept);
  resize(700, 500);
  // The read-me is read once, when the window is built.
  FormCreate();
}

void TFRM_LEIAME::FormCreate() { uiqt::Mostra_Texto(Memo1, talmir::Carrega_Leiame()); }

TF_LER_ARQ::TF_LER_ARQ(QWidget* pai, const std::string& pasta) : Janela_Esmaecida(pai, false) {
  setObjectName(QStringLiteral("F_LER_ARQ"));
  setWindowTitle(QStringLiteral("Leitura de Arquivos com extensão TXT"));
  auto* vl = new QVBoxLayout(this);
  auto* dica = new QLabel(QStringLiteral("Dê Duplo-Clique no arquivo para ver seu conteúdo:"), this);
  dica->setObjectName(QStringLiteral("Label1"));
  vl->addWidget(dica);
  auto* hl = new QHBoxLayout;
  auto* esquerda = new QVBoxLayout;
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
  for (const QFileInfo& d : QDir::drives()) DriveComboBox1->addItem(d.absoluteFilePath());
  DirectoryListBox1 = new QListWidget(this);
  DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
  esquerda->addWidget(DriveComboBox1);
  esquerda->addWidget(DirectoryListBox1, 1);
  hl->addLayout(esquerda, 1);
  FileListBox1 = new QListWidget(this);
  FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
  hl->addWidget(FileListBox1, 1);
  vl->addLayout(hl, 1);
  Memo1 = uiqt::Memo_Fixo(this, QStringLiteral("Memo1"));
  vl->addWidget(Memo1, 2);
  auto* botoes = new QHBoxLayout;
  auto* limpa = Botao(this, QStringLiteral("Limpar Conteúdo"), QStringLiteral("BitBtn2"));
  auto* sair = Botao(this, QStringLiteral("&Sair"), QStringLiteral("BitBtn1"));
  botoes->addStretch(1);
  botoes->addWidget(limpa);
  botoes->addWidget(sair);
  vl->addLayout(botoes);
  connect(sair, &QPushButton::clicked, this, &QDialog::accept);
  connect(limpa, &QPushButton::clicked, this, &TF_LER_ARQ::BitBtn2Click);
  connect(FileListBox1, &QListWidget::itemActivated, this, [this] { FileListBox1DblClick(); });
  connect(DirectoryListBox1, &QListWidget::itemActivated, this, [this](QListWidgetItem* i) {
    // The item text is joined to the current folder, so ".." goes up one level once canonicalPath
    // in Muda_Pasta resolves it.
    Muda_Pasta(QDir(pasta_).absoluteFilePath(i->text()));
  });
  connect(DriveComboBox1, &QComboBox::textActivated, this, &TF_LER_ARQ::Muda_Pasta);
  resize(760, 560);
  // An empty folder argument opens the program's own folder.
  Muda_Pasta(QString::fromStdString(pasta.empty() ? talmir::Estado().pasta : pasta));
}

void TF_LER_ARQ::Muda_Pasta(const QString& pasta) {
  QDir d(pasta);
  // A folder that does not exist is ignored, and the lists keep the previous folder's contents.
  if (!d.exists()) return;
  pasta_ = d.canonicalPath();
  DirectoryListBox1->clear();
  FileListBox1->clear();
  // No ".." entry at the root, which has nothing above it.
  if (!d.isRoot()) DirectoryListBox1->addItem(QStringLiteral(".."));
  for (const QString& n : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    DirectoryListBox1->addItem(n);
  // Only names that pass the text mask are listed, so other files never reach the viewer.
  for (const QString& n : d.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
    if (talmir::Arquivo_Texto_Visivel(n.toStdString())) FileListBox1->addItem(n);
}

void TF_LER_ARQ::FileListBox1DblClick() {
  // The memo is emptied before the item check, so an activation with no current item leaves it
  // blank.
  Memo1->clear();
  auto* i = FileListBox1->currentItem();
  if (!i) return;
  uiqt::Mostra_Texto(Memo1, talmir::Carrega_Arquivo(QDir(pasta_).absoluteFilePath(i->text()).toStdString()));
}

void TF_LER_ARQ::BitBtn2Click() {
  Memo1->clear();
  // Handles pending events so the emptied memo repaints at once.
  QCoreApplication::processEvents();
}

TF_rel_talmir::TF_rel_talmir(QWidget* pai, const std::string& gestor) : Janela_Esmaecida(pai, true) {
  setObjectName(QStringLiteral("F_rel_talmir"));
  setWindowTitle(QStringLiteral("Relatorio do TALMIR"));
  auto* vl = new QVBoxLayout(this);
  Cabecalho = new QLabel(this);
  Cabecalho->setObjectName(QStringLiteral("Label1"));
  vl->addWidget(Cabecalho);
  Memo1 = uiqt::Memo_Fixo(this, QStringLiteral("Memo1"));
  vl->addWidget(Memo1, 1);
  auto* sair = Botao(this, QStringLiteral("&Sair"), QStringLiteral("BitBtn1"));
  sair->setDefault(true);
  vl->addWidget(sair, 0, Qt::AlignRight);
  connect(sair, &QPushButton::clicked, this, &QDialog::accept);
  resize(760, 560);
  FormCreate(gestor);
}

void TF_rel_talmir::FormCreate(const std::string& gestor) {
  // The path is the system's bytes: shown as they are.
  Cabecalho->setText(QString::fromStdString(talmir::Caminho_Relatorio(gestor)));
  uiqt::Mostra_Texto(Memo1, talmir::Carrega_Relatorio(gestor));
}

void Abre_Relatorio_TALMIR(QWidget* pai, const std::string& gestor) {
  // Modal and on the stack: the window is destroyed when exec returns.
  TF_rel_talmir janela(pai, gestor);
  janela.exec();
}
