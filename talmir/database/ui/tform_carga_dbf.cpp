/*
 * Lays out the modal window that gathers what a national kit build needs and hands the work to
 * Carga_Nacional. The constructor builds the folder tree and file list, the competence, letter and
 * minimum version boxes, the buttons and the progress row, then lists the starting folder;
 * showEvent lists it again and fades the window in. Leaving a watched box checks the competence,
 * and avisando_ suppresses that check while a message box holds the focus. Confirm packs the boxes
 * into a Pedido_Kit; a successful build accepts the dialog, and the closure from
 * Registra_Carga_Nacional then ends the program.
 */
#include "tform_carga_dbf.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "estado.h"
#include "kit.h"
#include "qt_texto.h"
#include "tf_gamenu.h"
#include "ui.h"

namespace talmir {
namespace {

// The mask is set before the text so a default such as "A" is taken in under the mask; with no
// default the box shows only the mask's placeholders.
QLineEdit* Caixa(QWidget* pai, const char* nome, const QString& mascara, const QString& texto = {}) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(nome);
  e->setInputMask(mascara);
  if (!texto.isEmpty()) e->setText(texto);
  return e;
}

}  // namespace

TForm_Carga_DBF::TForm_Carga_DBF(QWidget* pai) : QDialog(pai), painel_(this) {
  setObjectName("Form_Carga_DBF");
  setWindowTitle(QString::fromUtf8("Carrega Tabelas Nacionais a partir dos arquivos do JUVKAZ"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  layout->addWidget(new QLabel(QString::fromUtf8("Pasta dos Arquivos a serem Importados: "), this));
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  for (const QFileInfo& raiz : QDir::drives()) DriveComboBox1->addItem(raiz.absoluteFilePath());
  layout->addWidget(DriveComboBox1);
  auto* listas = new QHBoxLayout;
  pastas_ = new QFileSystemModel(this);
  // The tree shows folders only, without the . and .. entries; the chosen folder's files go to
  // FileListBox1 through Mostra_Pasta instead.
  pastas_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  // Rooting the model at the file system root lets Mostra_Pasta look up the index of any absolute
  // folder path.
  pastas_->setRootPath(QDir::rootPath());
  DirectoryListBox1 = new QTreeView(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  DirectoryListBox1->setModel(pastas_);
  for (int c = 1; c < pastas_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->header()->hide();
  FileListBox1 = new QListWidget(this);
  FileListBox1->setObjectName("FileListBox1");
  listas->addWidget(DirectoryListBox1, 1);
  listas->addWidget(FileListBox1, 1);
  layout->addLayout(listas);
  connect(DirectoryListBox1, &QTreeView::clicked, this, [this] { DirectoryListBox1Click(); });

  auto* grade = new QGridLayout;
  grade->addWidget(new QLabel(QString::fromUtf8("Gerar Kit da Competência:"), this), 0, 0);
  // Each 9 in "99/9999" demands a digit, so the box is complete only with two digits, a slash and
  // four digits; whether the value is valid is left to Competencia_Valida.
  ME_CMP = Caixa(this, "ME_CMP", "99/9999");
  grade->addWidget(ME_CMP, 0, 1);
  grade->addWidget(new QLabel(QString::fromUtf8("Letra da Versão do Kit : "), this), 1, 0);
  ME_Letra = Caixa(this, "ME_Letra", ">A", "A");
  grade->addWidget(ME_Letra, 1, 1);
  layout->addLayout(grade);

  auto* versoes = new QGroupBox(QString::fromUtf8("Versões Mínimas Obrigatórias:"), this);
  auto* gv = new QGridLayout(versoes);
  // The TALMIR minimum starts at the running program's own version, while the other three start
  // empty; "999999>A" asks for six digits and one letter turned to upper case.
  ME_EXE = Caixa(versoes, "ME_EXE", "99.99", uiqt::Q(Estado().versao));
  ME_DEPARA = Caixa(versoes, "ME_DEPARA", "99.99");
  ME_JUV = Caixa(versoes, "ME_JUV", "99.99");
  ME_BDJUV = Caixa(versoes, "ME_BDJUV", "999999>A");
  int linha = 0;
  for (auto [rotulo, caixa] : {std::pair{"TALMIR", ME_EXE}, std::pair{"DePara", ME_DEPARA}, std::pair{"JUV", ME_JUV},
                               std::pair{"BDJUV", ME_BDJUV}}) {
    gv->addWidget(new QLabel(QString::fromUtf8(rotulo), versoes), linha, 0);
    gv->addWidget(caixa, linha++, 1);
  }
  layout->addWidget(versoes);

  auto* botoes = new QHBoxLayout;
  sb_carrega = new QPushButton(QString::fromUtf8("Confirmar"), this);
  sb_carrega->setObjectName("sb_carrega");
  sp_cancela = new QPushButton(QString::fromUtf8("Cancelar"), this);
  sp_cancela->setObjectName("sp_cancela");
  botoes->addWidget(sb_carrega);
  botoes->addWidget(sp_cancela);
  layout->addLayout(botoes);
  connect(sb_carrega, &QPushButton::clicked, this, [this] { sb_carregaClick(); });
  connect(sp_cancela, &QPushButton::clicked, this, [this] { sp_cancelaClick(); });

  auto* progresso = new QHBoxLayout;
  progresso->addWidget(new QLabel(QString::fromUtf8("Atualizando Tabela: "), this));
  auto* label10 = new QLabel(this);
  label10->setObjectName("Label10");
  progresso->addWidget(label10, 1);
  layout->addLayout(progresso);
  Arquivo_Gauge = new QProgressBar(this);
  Arquivo_Gauge->setObjectName("Arquivo_Gauge");
  Arquivo_Gauge->setValue(0);
  layout->addWidget(Arquivo_Gauge);
  layout->addWidget(new QLabel(QString::fromUtf8("Aguarde ..."), this));

  // Losing focus in any of these three boxes runs ME_CMPExit, which always checks the competence
  // box, so leaving the letter or BDJUV box while the competence is bad also warns.
  for (QLineEdit* e : {ME_CMP, ME_Letra, ME_BDJUV}) e->installEventFilter(this);
  // Starts at the folder kept in Estado, or at the program's folder when none is kept.
  Mostra_Pasta(QString::fromStdString(Estado().pasta.empty() ? Pasta_Do_Programa() : Estado().pasta));
}

TForm_Carga_DBF::~TForm_Carga_DBF() = default;

void TForm_Carga_DBF::Mostra_Pasta(const QString& pasta) {
  // The cleaned path is kept even when the tree has no index for it; the file list is still
  // rebuilt from that folder, and a folder that does not exist gives an empty list.
  QString limpa = QDir::cleanPath(pasta);
  pasta_ = limpa;
  QModelIndex i = pastas_->index(limpa);
  if (i.isValid()) {
    DirectoryListBox1->setCurrentIndex(i);
    DirectoryListBox1->scrollTo(i);
  }
  FileListBox1->clear();
  FileListBox1->addItems(QDir(limpa).entryList(QDir::Files, QDir::Name));
}

void TForm_Carga_DBF::DirectoryListBox1Click() {
  QModelIndex i = DirectoryListBox1->currentIndex();
  if (i.isValid()) Mostra_Pasta(pastas_->filePath(i));
}

void TForm_Carga_DBF::Opacidade(int de, int ate, int passo) {
  // Platforms without window opacity (off screen) get no fade.
  const QString plataforma = QGuiApplication::platformName();
  if (plataforma == "offscreen" || plataforma == "minimal") return;
  // The sign of passo picks the direction. The target is left out of the loop and set exactly
  // afterwards, so going from 0 to 255 by 3 shows 0, 3, ..., 252 and then 255. Pending events are
  // processed between steps so each change gets painted.
  for (int v = de; passo > 0 ? v < ate : v > ate; v += passo) {
    setWindowOpacity(v / 255.0);
    ui::Processa_Mensagens();
  }
  setWindowOpacity(ate / 255.0);
}

void TForm_Carga_DBF::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Mostra_Pasta(pasta_);
  ME_CMP->setFocus();
  Opacidade(0, 255, 3);
}

void TForm_Carga_DBF::closeEvent(QCloseEvent* e) {
  // fechando_ is never cleared, so the fade-out runs on the first close event only; any later
  // close event goes straight to QDialog.
  if (!fechando_) {
    fechando_ = true;
    Opacidade(255, 0, -3);
  }
  QDialog::closeEvent(e);
}

bool TForm_Carga_DBF::eventFilter(QObject* objeto, QEvent* evento) {
  // The isVisible test stops focus changes during hiding from warning. The event is always passed
  // on, never consumed.
  if (evento->type() == QEvent::FocusOut && !avisando_ && isVisible()) ME_CMPExit();
  return QDialog::eventFilter(objeto, evento);
}

void TForm_Carga_DBF::ME_CMPExit() {
  // Both Competencia_Valida and the warning sink take text converted by uiqt::Cp1252.
  if (Competencia_Valida(uiqt::Cp1252(ME_CMP->text()))) return;
  // The warning box takes the focus; that must not warn again.
  avisando_ = true;
  ui::Sink_Atual().Aviso(uiqt::Cp1252(QString::fromUtf8("Competência inválida!")), "AVISO");
  avisando_ = false;
  // Giving the focus back keeps the user in the competence box until it holds a valid value.
  ME_CMP->setFocus();
}

void TForm_Carga_DBF::sb_carregaClick() {
  Pedido_Kit p;
  p.pasta = pasta_.toStdString();  // a file name: the system's bytes
  p.competencia = uiqt::Cp1252(ME_CMP->text());
  p.letra = uiqt::Cp1252(ME_Letra->text());
  p.min_talmir = uiqt::Cp1252(ME_EXE->text());
  p.min_depara = uiqt::Cp1252(ME_DEPARA->text());
  p.min_juv = uiqt::Cp1252(ME_JUV->text());
  p.min_bdjuv = uiqt::Cp1252(ME_BDJUV->text());
  // The button is disabled so events processed during the build cannot start a second one;
  // avisando_ likewise keeps the competence check quiet.
  sb_carrega->setEnabled(false);
  Carga_Nacional carga(painel_);
  avisando_ = true;  // message boxes of the build take the focus
  try {
    gerado_ = carga.Constroi(p);
  } catch (...) {
    avisando_ = false;
    sb_carrega->setEnabled(true);
    throw;
  }
  avisando_ = false;
  sb_carrega->setEnabled(true);
  // Only a built kit closes the window as accepted; after a failed build it stays open with its
  // values for another try.
  if (gerado_) accept();
}

void TForm_Carga_DBF::sp_cancelaClick() { reject(); }

void Registra_Carga_Nacional(TF_GAMENU& principal) {
  // The QPointer becomes null if the main window is destroyed, so the dialog is then created
  // without a parent rather than with a destroyed one.
  QPointer<TF_GAMENU> dono(&principal);
  principal.abre_carga_nacional = [dono] {
    TForm_Carga_DBF janela(dono);
    janela.exec();
    // A kit built ends the program: the connection pointed at the kit meanwhile.
    if (janela.Kit_Gerado()) throw ui::Fim_Programa(0);
  };
}

}  // namespace talmir
