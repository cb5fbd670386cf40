/*
 * A modal dialog in which the user picks the folder where JUV processed a month. The work itself
 * belongs to the Carga_DBF_JUV core. The constructor builds every control under the object name
 * the core writes to through painel_, and then connects each button and the folder list to a
 * handler. Every handler runs through Executa. Executa counts how deeply the window is busy and
 * turns the core's ui::Fim_Programa into closing the window, keeping encerrou_ and the exit code.
 * While the window is busy, closeEvent and done refuse to close it unless the program is ending.
 * After exec returns, Registra_Carga_JUV throws the ending again outside the event loop.
 */
#include "tform_carga_dbf_juv.h"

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
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "data_module.h"
#include "estado.h"
#include "janelas_auxiliares.h"
#include "qt_texto.h"
#include "rotinas.h"
#include "tf_gamenu.h"
#include "ui.h"
#include "verificacao.h"

namespace talmir {
namespace {

// Key under which this window registers its opacity callback with ui, and under which it is faded
// and revealed.
const char* const kChave = "DBF_JUV";

// A read-only line edit; the core finds it by its object name, so the name must match the one the
// core uses.
QLineEdit* Caixa(QWidget* pai, const char* nome) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(QString::fromLatin1(nome));
  e->setReadOnly(true);
  return e;
}

// Legends are UTF-8, and a '&' marks the Alt shortcut letter.
QPushButton* Botao(QWidget* pai, const char* nome, const char* legenda) {
  auto* b = new QPushButton(QString::fromUtf8(legenda), pai);
  b->setObjectName(QString::fromLatin1(nome));
  // Enter in the folder list must not press a button.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// painel_ is declared before carga_, so it is built first and the core receives an already
// constructed panel; swapping the two declarations would hand the core an unbuilt one.
TForm_Carga_DBF_JUV::TForm_Carga_DBF_JUV(QWidget* pai)
    : QDialog(pai), painel_(this), carga_(*TALMIR_Data_Module, painel_) {
  setObjectName("Form_Carga_DBF_JUV");
  setWindowTitle(QString::fromUtf8("Indicar a Pasta onde o JUV foi Processado"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  // Folder on the left, what its control tables say on the right.
  auto* topo = new QHBoxLayout;
  auto* pasta = new QVBoxLayout;
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  // One entry per filesystem root, for example each drive letter on Windows or just "/" elsewhere.
  for (const QFileInfo& raiz : QDir::drives()) DriveComboBox1->addItem(raiz.absoluteFilePath());
  pasta->addWidget(DriveComboBox1);
  pastas_ = new QFileSystemModel(this);
  // Directories only, without the "." and ".." entries.
  pastas_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  pastas_->setRootPath(QDir::rootPath());
  DirectoryListBox1 = new QTreeView(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  DirectoryListBox1->setModel(pastas_);
  // Keeps only the name column, hiding size, type and date.
  for (int c = 1; c < pastas_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->header()->hide();
  DirectoryListBox1->setMinimumWidth(260);
  pasta->addWidget(DirectoryListBox1, 1);
  topo->addLayout(pasta, 1);

  auto* dados = new QGridLayout;
  struct Linha {
    const char* caixa;
    const char* rotulo;
    const char* junto;  // a captionless box on the same line
  };
  // Each entry gives a box name, its label and an optional second box. For example, LE_UF shares
  // its line with LE_NOMEUF, and LE_GESTAO shares its line with LE_HA.
  const Linha linhas[] = {
      {"LE_CMP", "Competência (JUV):", nullptr}, {"LE_SIT", "Situação: ", nullptr},
      {"LE_JUV", "JUV: ", nullptr},              {"LE_BDJUV", "BDJUV: ", nullptr},
      {"LE_DePara", "DePara: ", nullptr},        {"LE_UF", "UF:", "LE_NOMEUF"},
      {"LE_SS", "SMS/SES:", nullptr},            {"LE_SIGLA", "Sigla:", nullptr},
      {"LE_EM", "E/M: ", nullptr},               {"LE_CNPJ", "Cnpj:", nullptr},
      {"LE_GESTAO", "Gestão: ", "LE_HA"},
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
      // Without a companion box, the single box spans columns 1 and 2, so every line keeps the
      // same right edge.
      dados->addWidget(caixa, l, 1, 1, 2);
    }
    ++l;
  }
  dados->setColumnStretch(1, 1);
  dados->setColumnStretch(2, 2);
  topo->addLayout(dados, 2);
  layout->addLayout(topo, 1);

  // The loaders' status line and file gauge; the examination's two notes.
  for (const char* nome : {"Label10", "Label11", "Label12"}) {
    auto* r = new QLabel(this);
    r->setObjectName(QString::fromLatin1(nome));
    r->setWordWrap(true);
    layout->addWidget(r);
  }
  auto* arquivo = new QProgressBar(this);
  arquivo->setObjectName("Arquivo_Gauge");
  // A range of 0..1 shows an empty gauge until the core sets a real range.
  arquivo->setRange(0, 1);
  arquivo->setValue(0);
  layout->addWidget(arquivo);

  // The verification's five phases: label (bright while it runs), gauge, status box.
  auto* fases = new QGroupBox(QString::fromUtf8("Verificação"), this);
  auto* gf = new QGridLayout(fases);
  const char* const titulos[] = {"Fase 1 - Cadastro", "Fase 2 - Programação", "Fase 3 - Produção (PRD/DPG)",
                                 "Fase 4 - Produção (BPA-I/APAC)", "Fase 5 - Crédito"};
  // Builds Label1..Label5, Gauge1..Gauge5 and Edit1..Edit5; the number in each name is the phase
  // the core addresses.
  for (int f = 1; f <= 5; ++f) {
    const QString n = QString::number(f);
    auto* rotulo = new QLabel(QString::fromUtf8(titulos[f - 1]), fases);
    rotulo->setObjectName("Label" + n);
    // Disabled draws the label dimmed; the core enables it to mark the phase that is running.
    rotulo->setEnabled(false);
    auto* gauge = new QProgressBar(fases);
    gauge->setObjectName("Gauge" + n);
    gauge->setRange(0, 1);
    gauge->setValue(0);
    // The temporary QByteArray lives until the end of the full expression, and Caixa copies the
    // name with fromLatin1 before returning.
    QLineEdit* edit = Caixa(fases, ("Edit" + n).toLatin1().constData());
    gf->addWidget(rotulo, f - 1, 0);
    gf->addWidget(gauge, f - 1, 1);
    gf->addWidget(edit, f - 1, 2);
  }
  gf->setColumnStretch(1, 1);
  gf->setColumnStretch(2, 1);
  layout->addWidget(fases);

  auto* horas = new QHBoxLayout;
  for (auto [nome, rotulo] : {std::pair{"MaskEdit1", "Início:"}, std::pair{"MaskEdit2", "Término:"}}) {
    auto* r = new QLabel(QString::fromUtf8(rotulo), this);
    QLineEdit* e = Caixa(this, nome);
    r->setBuddy(e);
    horas->addWidget(r);
    horas->addWidget(e, 1);
  }
  layout->addLayout(horas);

  auto* botoes = new QHBoxLayout;
  sb_carrega = Botao(this, "sb_carrega", "&Confirmar");
  SB_REMESSA = Botao(this, "SB_REMESSA", "&Gerar Remessa");
  SB_CONSOLIDA = Botao(this, "SB_CONSOLIDA", "Con&solidar");
  SB_IMPORTAR = Botao(this, "SB_IMPORTAR", "&Importar Remessa");
  SB_RELATORIO = Botao(this, "SB_RELATORIO", "&Relatório");
  sp_cancela = Botao(this, "sp_cancela", "&Menu");
  for (QPushButton* b : {sb_carrega, SB_REMESSA, SB_CONSOLIDA, SB_IMPORTAR, SB_RELATORIO, sp_cancela})
    botoes->addWidget(b);
  layout->addLayout(botoes);
  // Confirmar waits for an accepted folder, Consolidar for a verified base,
  // Gerar Remessa for a verification run; the core enables them.
  for (QPushButton* b : {sb_carrega, SB_CONSOLIDA, SB_REMESSA}) b->setEnabled(false);

  connect(sb_carrega, &QPushButton::clicked, this, [this] { sb_carregaClick(); });
  connect(SB_REMESSA, &QPushButton::clicked, this, [this] { SB_REMESSAClick(); });
  connect(SB_CONSOLIDA, &QPushButton::clicked, this, [this] { SB_CONSOLIDAClick(); });
  connect(SB_IMPORTAR, &QPushButton::clicked, this, [this] { SB_IMPORTARClick(); });
  connect(SB_RELATORIO, &QPushButton::clicked, this, [this] { SB_RELATORIOClick(); });
  connect(sp_cancela, &QPushButton::clicked, this, [this] { sp_cancelaClick(); });
  // Choosing a root only moves the list; the currentChanged connection below then examines the new
  // folder.
  connect(DriveComboBox1, &QComboBox::textActivated, this, [this](const QString& raiz) { Mostra_Pasta(raiz); });

  // The list starts on the installation's folder without examining it; every
  // later change of folder does.
  const std::string inicial = Estado().pasta.empty() ? Pasta_Do_Programa() : Estado().pasta;
  // The initial folder is selected before currentChanged is connected, so the first selection is
  // never examined. examinada_ is set to that path so a later currentChanged on the same path is
  // ignored. A path the model cannot resolve leaves the list unselected and examinada_ empty.
  QModelIndex i = pastas_->index(QDir::cleanPath(QString::fromStdString(inicial)));
  if (i.isValid()) {
    DirectoryListBox1->setCurrentIndex(i);
    DirectoryListBox1->scrollTo(i);
    examinada_ = pastas_->filePath(i);
  }
  connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { DirectoryListBox1Click(); });

  // The callback receives an opacity from 0 to 255; for example, 128 maps to about 0.50.
  ui::Registra_Janela(kChave, [this](int v) {
    if (Tem_Opacidade()) setWindowOpacity(v / 255.0);
  });
  // A clean load goes on to the verification run; "Relatório" shows the
  // verification report of the manager in the boxes.
  Registra_Verificacao(carga_, *TALMIR_Data_Module, painel_);
  // The gestor box is read when the button is pressed, not when the callback is built, so the
  // report follows the latest examination.
  abre_relatorio = [this] { Abre_Relatorio_TALMIR(this, carga_.caixas["LE_GESTAO"]); };
  resize(860, 640);
}

// Unregisters the key so the ui no longer calls back into a destroyed window.
TForm_Carga_DBF_JUV::~TForm_Carga_DBF_JUV() { ui::Remove_Janela(kChave); }

bool TForm_Carga_DBF_JUV::Tem_Opacidade() {
  // Off screen there is no window opacity to set.
  const QString plataforma = QGuiApplication::platformName();
  return plataforma != "offscreen" && plataforma != "minimal";
}

// A path the model does not know, or has not loaded yet, gives an invalid index and leaves the
// selection as it was.
void TForm_Carga_DBF_JUV::Mostra_Pasta(const QString& pasta) {
  QModelIndex i = pastas_->index(QDir::cleanPath(pasta));
  if (!i.isValid()) return;
  DirectoryListBox1->setCurrentIndex(i);
  DirectoryListBox1->scrollTo(i);
}

QString TForm_Carga_DBF_JUV::Pasta() const {
  QModelIndex i = DirectoryListBox1->currentIndex();
  return i.isValid() ? pastas_->filePath(i) : QString();
}

// ocupado_ is a counter rather than a flag because a handler can open a window whose handlers run
// Executa again. On Fim_Programa the count is lowered before done so the close is not refused.
// encerrou_ is what makes done accept the close while an outer level is still busy.
void TForm_Carga_DBF_JUV::Executa(const std::function<void()>& f) {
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
}

// Runs only on the first show. The window starts fully transparent, and the zero-delay timer runs
// FormActivate after the event loop has painted it once.
void TForm_Carga_DBF_JUV::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (ativado_) return;
  ativado_ = true;
  if (Tem_Opacidade()) setWindowOpacity(0);
  // Once painted: the focus on the folder list and the fade in.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// Fades in through the shared reveal, then forces full opacity in case the fade stopped short.
void TForm_Carga_DBF_JUV::FormActivate() {
  DirectoryListBox1->setFocus();
  Revela_Janela(kChave, 0);
  if (Tem_Opacidade()) setWindowOpacity(1.0);
}

void TForm_Carga_DBF_JUV::closeEvent(QCloseEvent* e) {
  // The load lets window messages run; the window stays until it is over.
  if (ocupado_ > 0) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

// fechando_ stops re-entry while Esmaece_Janela may run events and trigger another close. A busy
// window refuses to close unless the core ended the program. When the program is ending, or the
// window is hidden, it closes at once without fading.
void TForm_Carga_DBF_JUV::done(int resultado) {
  if (fechando_) return;
  if (ocupado_ > 0 && !encerrou_) return;
  fechando_ = true;
  if (!encerrou_ && isVisible()) Esmaece_Janela(kChave, 0);
  QDialog::done(resultado);
  fechando_ = false;
}

// currentChanged also fires while the model loads and re-sorts folders; comparing with examinada_
// keeps one folder from being examined twice. After the program has ended, no folder is examined.
void TForm_Carga_DBF_JUV::DirectoryListBox1Click() {
  // The model re-sorting as folders load must not examine the same folder again.
  const QString atual = Pasta();
  if (atual.isEmpty() || atual == examinada_ || encerrou_) return;
  examinada_ = atual;
  const std::string pasta = atual.toStdString();  // a file name: the system's bytes
  Executa([&] { carga_.DirectoryListBox1Click(pasta); });
}

void TForm_Carga_DBF_JUV::sb_carregaClick() {
  if (encerrou_) return;
  Executa([&] { ultima_ = carga_.sb_carregaClick(); });
}

// A missing callback shows a message instead of opening a window. The dialog fades to level 100
// while the other window is open. It is revealed again only if the program did not end, since in
// that case done has already closed it.
void TForm_Carga_DBF_JUV::Abre_Janela(const std::function<void()>& abre) {
  if (!abre) {
    ui::Sink_Atual().Mensagem(
        uiqt::Cp1252(QString::fromUtf8("Esta função estará disponível em uma próxima versão do TALMIR.")));
    return;
  }
  Esmaece_Janela(kChave, 100);
  Executa(abre);
  if (!encerrou_) Revela_Janela(kChave, 100);
}

void TForm_Carga_DBF_JUV::SB_REMESSAClick() { Abre_Janela(abre_remessa); }
void TForm_Carga_DBF_JUV::SB_CONSOLIDAClick() { Abre_Janela(abre_consolidacao); }
void TForm_Carga_DBF_JUV::SB_IMPORTARClick() { Abre_Janela(abre_importacao); }
void TForm_Carga_DBF_JUV::SB_RELATORIOClick() { Abre_Janela(abre_relatorio); }
// reject goes through done, so a busy load refuses the Menu button too.
void TForm_Carga_DBF_JUV::sp_cancelaClick() { reject(); }

void Registra_Carga_JUV(TF_GAMENU& principal) {
  // The QPointer becomes null if the main window is destroyed; the dialog is then built without a
  // parent.
  QPointer<TF_GAMENU> dono(&principal);
  principal.abre_carga = [dono] {
    // A stack dialog: it is destroyed when the callback returns, after Encerrou and Codigo_Saida
    // have been read.
    TForm_Carga_DBF_JUV janela(dono);
    janela.exec();
    // Thrown here, outside any window's handler: the start-up ends the program.
    if (janela.Encerrou()) throw ui::Fim_Programa(janela.Codigo_Saida());
  };
}

}  // namespace talmir
