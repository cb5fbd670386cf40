/*
 * Wraps the backup and restore core in a dialog. Each button picks a file through a Qt file dialog
 * and hands its path to the core. The core reports progress lines, which are appended to the memo
 * while pending events are processed, so the text appears as it arrives. The file choosers are
 * stored as function objects so they can be replaced. A restore that ends the program is caught
 * here: its exit code is kept in fim and the dialog is closed as rejected. The window starts fully
 * transparent, fades in on its first show and fades out when it closes.
 */
#include "tfrm_backup_restore.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "estado.h"
#include "janelas_auxiliares.h"
#include "qt_texto.h"
#include "ui.h"

namespace {

// Runs a modal file dialog that starts in the program folder and returns the chosen path, or an
// empty string when the user cancels or nothing is selected. Save mode accepts any new name and
// adds the GDK suffix when none is typed. Open mode requires an existing file.
std::string Dialogo(QWidget* pai, bool salvar) {
  QFileDialog d(pai);
  d.setObjectName(salvar ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
  d.setWindowTitle(salvar ? QStringLiteral("Digite um nome de arquivo para backup")
                          : QStringLiteral("Selecine o arquivo de Backup a ser restaurado"));
  d.setNameFilter(salvar ? QStringLiteral("Backup de Banco de Dados FireBird (*.GDK)")
                         : QStringLiteral("Arquivo de backup (*.GDK)"));
  d.setDefaultSuffix(QStringLiteral("GDK"));
  d.setAcceptMode(salvar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(salvar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  d.setDirectory(QString::fromStdString(talmir::Estado().pasta));
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return "";
  return d.selectedFiles().first().toStdString();
}

}  // namespace

TFRM_BACKUP_RESTORE::TFRM_BACKUP_RESTORE(QWidget* pai) : QDialog(pai) {
  setObjectName(QStringLiteral("FRM_BACKUP_RESTORE"));
  setWindowTitle(QStringLiteral("Backup e Restore do banco"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The window starts invisible; showEvent fades it in afterwards.
  setWindowOpacity(0.0);
  auto* vl = new QVBoxLayout(this);
  Memo1 = uiqt::Memo_Fixo(this, QStringLiteral("Memo1"));
  vl->addWidget(Memo1, 1);
  auto* hl = new QHBoxLayout;
  auto* backup = new QPushButton(QStringLiteral("Backup"), this);
  backup->setObjectName(QStringLiteral("Button3"));
  auto* restauro = new QPushButton(QStringLiteral("Restauração"), this);
  restauro->setObjectName(QStringLiteral("Button2"));
  auto* sair = new QPushButton(QStringLiteral("Sair"), this);
  sair->setObjectName(QStringLiteral("Button1"));
  for (auto* b : {backup, restauro, sair}) hl->addWidget(b);
  vl->addLayout(hl);
  connect(backup, &QPushButton::clicked, this, &TFRM_BACKUP_RESTORE::Button3Click);
  connect(restauro, &QPushButton::clicked, this, &TFRM_BACKUP_RESTORE::Button2Click);
  connect(sair, &QPushButton::clicked, this, &QDialog::accept);
  escolhe_backup = [this] { return Dialogo(this, true); };
  escolhe_restauro = [this] { return Dialogo(this, false); };
  nucleo_.linha = [this](const std::string& l) {
    Memo1->appendPlainText(uiqt::Q(l));
    // Processing pending events after each line lets the memo repaint between lines while the core
    // keeps control.
    ui::Processa_Mensagens();
  };
  // The re-keying after a restore fades this window out and back in under "BCK".
  ui::Registra_Janela("BCK", [this](int v) { setWindowOpacity(v / 255.0); });
  resize(600, 420);
}

// Unregisters the "BCK" callback, so the fade can no longer reach this window once it is
// destroyed.
TFRM_BACKUP_RESTORE::~TFRM_BACKUP_RESTORE() { ui::Remove_Janela("BCK"); }

void TFRM_BACKUP_RESTORE::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!revelada_) {
    revelada_ = true;
    // Deferred to the next pass of the event loop, so the fade starts after the window is really
    // shown. revelada_ keeps later shows from fading it in again.
    QTimer::singleShot(0, this, [this] { uiqt::Revela_Passos(this); });
  }
}

void TFRM_BACKUP_RESTORE::done(int r) {
  // The restore handler calls QDialog::done directly, so a restore that ends the program skips
  // this fade-out.
  if (isVisible()) uiqt::Esmaece_Passos(this);
  QDialog::done(r);
}

void TFRM_BACKUP_RESTORE::Button3Click() {
  // A cancelled dialog starts no service.
  ultimo = nucleo_.Button3Click(escolhe_backup());
}

void TFRM_BACKUP_RESTORE::Button2Click() {
  // Only the restore path catches Fim_Programa; the backup handler lets every exception through.
  try {
    ultimo = nucleo_.Button2Click(escolhe_restauro());
  } catch (const ui::Fim_Programa& e) {
    // Exceptions do not cross the event loop: the opener ends the program.
    fim = e.codigo;
    QDialog::done(QDialog::Rejected);
  }
}
