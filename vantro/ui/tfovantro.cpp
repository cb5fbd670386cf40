/*
 * Builds the opener's window and hands the work to the core. The constructor creates the path box
 * with its "..." browser, the Executar and Sair buttons and a read-only log. It gives them the
 * object names from vantro::controle, which the core passes to the panel. The core's log callback
 * appends each line to the log and scrolls to the end. Executar copies the box text into the core
 * and runs it; Sair closes the window.
 */
#include "tfovantro.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "qt_texto.h"

// painel_ is declared before nucleo_, so the panel exists when the core takes a reference to it.
// The callback uses Memo1, which is created later in the body; it is safe because the core logs
// only from Button1Click, after construction.
TFoVANTRO::TFoVANTRO(const vantro::Senhas& senhas, QWidget* pai)
    : QWidget(pai, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::WindowMinimizeButtonHint),
      painel_(this),
      nucleo_(painel_, senhas, [this](const std::string& linha) {
        Memo1->appendPlainText(uiqt::Q(linha));
        // Jumping to the scroll bar's maximum keeps the newest line visible.
        Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
      }) {
  setObjectName(QStringLiteral("FoVANTRO"));
  setWindowTitle(QStringLiteral("Abre QXV"));

  Label1 = new QLabel(QStringLiteral("Arquivo QXV"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont negrito = Label1->font();
  negrito.setBold(true);
  Label1->setFont(negrito);
  Path_QXV_Edit = new QLineEdit(this);
  // The object names come from the core's constants, so the names the core gives the panel refer
  // to these widgets.
  Path_QXV_Edit->setObjectName(QString::fromLatin1(vantro::controle::kPath));
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setObjectName(QString::fromLatin1(vantro::controle::kProcura));
  SpeedButton2->setText(QStringLiteral("..."));
  Button1 = new QPushButton(QStringLiteral("Executar"), this);
  Button1->setObjectName(QString::fromLatin1(vantro::controle::kExecutar));
  Button2 = new QPushButton(QStringLiteral("Sair"), this);
  Button2->setObjectName(QString::fromLatin1(vantro::controle::kSair));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QString::fromLatin1(vantro::controle::kMemo));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* linha = new QHBoxLayout;
  // The stretch factor 1 gives the path box all the extra width in its row.
  linha->addWidget(Path_QXV_Edit, 1);
  linha->addWidget(SpeedButton2);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch(1);
  botoes->addWidget(Button1);
  botoes->addWidget(Button2);
  auto* principal = new QVBoxLayout(this);
  principal->addWidget(Label1);
  principal->addLayout(linha);
  principal->addLayout(botoes);
  // The log takes all the extra height of the window.
  principal->addWidget(Memo1, 1);
  resize(520, 320);

  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TFoVANTRO::SpeedButton2Click() {
  // The dialog starts at the file system root, with QXV files as the first filter.
  QFileDialog dialogo(this, QStringLiteral("Arquivo QXV"), QDir::rootPath(),
                      QStringLiteral("Arquivo QXV (*.QXV);;Todos os Arquivos (*.*)"));
  dialogo.setObjectName(QStringLiteral("OpenDialog1"));
  dialogo.setDefaultSuffix(QStringLiteral("QXV"));
  dialogo.setFileMode(QFileDialog::ExistingFile);
  // A cancelled dialog leaves the box unchanged.
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return;
  // The chosen path is shown with the platform's native separators.
  Path_QXV_Edit->setText(QDir::toNativeSeparators(dialogo.selectedFiles().first()));
}

bool TFoVANTRO::Button1Click() {
  // The path stays the file system's own bytes; only the log converts it.
  nucleo_.Path_QXV_Edit = Path_QXV_Edit->text().toStdString();
  return nucleo_.Button1Click();
}

// Only closes the window; the application's exit follows from the window closing.
void TFoVANTRO::Button2Click() { close(); }
