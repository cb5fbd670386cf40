/*
 * Administers user accounts in a fixed-size dialog that mirrors the core object nucleo_: a list of
 * accounts, a grid of options whose first column shows each option's mark, and buttons for add,
 * new password, delete and save. Every action calls nucleo_ first and then repaints from its
 * state, the accounts with Mostra_Usuarios, the whole grid with Mostra_Opcoes or only the marks
 * with Mostra_Marcas. The two small dialogs at the end collect a user name and password
 * (TF_SISUSU03) or a new password (TF_SISUSU02), whose text is handed to the core in CP1252. Enter
 * on the grid toggles the current option, and typed characters never pick an account.
 */
#include "tf_gasisusu.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "qt_texto.h"
#include "tf_gasispas.h"

using uiqt::Cp1252;
using uiqt::Q;

namespace {

// Builds a named button with an optional tooltip for this dialog and the two small ones.
QPushButton* Botao(QWidget* pai, const char* nome, const QString& texto, const QString& dica = QString()) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(QString::fromLatin1(nome));
  b->setToolTip(dica);
  // Enter on a focused button presses it.
  b->setAutoDefault(true);
  return b;
}

// The OK and cancel buttons of the two small dialogs, under their boxes.
void Botoes_Ok_Cancela(QDialog* d, QVBoxLayout* vl) {
  auto* botoes = new QHBoxLayout;
  auto* ok = Botao(d, "OKBtn", QStringLiteral("OK"));
  auto* cancela = Botao(d, "CancelBtn", QStringLiteral("Cancelar"));
  botoes->addWidget(ok);
  botoes->addWidget(cancela);
  vl->addLayout(botoes);
  // OK accepts and Cancelar rejects, so callers read the choice from exec.
  QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(cancela, &QPushButton::clicked, d, &QDialog::reject);
}

}  // namespace

TF_GASISUSU::TF_GASISUSU(QWidget* pai) : QDialog(pai) {
  setObjectName(QStringLiteral("F_GASISUSU"));
  setWindowTitle(QStringLiteral("Usuários"));
  auto* vl = new QVBoxLayout(this);
  Usuario_ComboBox = new QComboBox(this);
  Usuario_ComboBox->setObjectName(QStringLiteral("Usuario_ComboBox"));
  Usuario_ComboBox->setEditable(false);
  // The dialog filters the list's keys itself (eventFilter) to stop typing from choosing an
  // account.
  Usuario_ComboBox->installEventFilter(this);
  vl->addWidget(Usuario_ComboBox);

  // Five columns: the mark, the description, and three hidden columns for module, routine and
  // function.
  Opcoes_StringGrid = new QTableWidget(0, 5, this);
  Opcoes_StringGrid->setObjectName(QStringLiteral("Opcoes_StringGrid"));
  Opcoes_StringGrid->setHorizontalHeaderLabels(
      {QString(), QStringLiteral("Opções"), QStringLiteral("MODULO"), QStringLiteral("ROTINA"), QStringLiteral("FUNCAO")});
  Opcoes_StringGrid->verticalHeader()->hide();
  Opcoes_StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Opcoes_StringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Opcoes_StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  // A minimum section size of 0 lets the mark column be only 24 pixels; the grid is then at least
  // 588 pixels wide.
  Opcoes_StringGrid->horizontalHeader()->setMinimumSectionSize(0);
  Opcoes_StringGrid->setColumnWidth(0, 24);
  Opcoes_StringGrid->setColumnWidth(1, 540);
  Opcoes_StringGrid->setMinimumWidth(24 + 540 + 24);
  Opcoes_StringGrid->setMinimumHeight(300);
  Opcoes_StringGrid->installEventFilter(this);
  vl->addWidget(Opcoes_StringGrid, 1);

  auto* botoes = new QHBoxLayout;
  auto* adicionar = Botao(this, "ADICIONAR_BUTTON", QStringLiteral("Adicionar"), QStringLiteral("Adicionar Novo Usuario"));
  auto* altera =
      Botao(this, "ALTERA_BUTTON", QStringLiteral("Alt. Senha"), QStringLiteral("Altera Password de Usuario Existente"));
  auto* elimina = Botao(this, "ELIMINAR_BUTTON", QStringLiteral("Eliminar"), QStringLiteral("Eliminar Usuario"));
  auto* grava = Botao(this, "Grava_Button", QStringLiteral("&Gravar"));
  auto* sair = Botao(this, "Button3", QStringLiteral("&Sair"));
  for (auto* b : {adicionar, altera, elimina, grava, sair}) botoes->addWidget(b);
  vl->addLayout(botoes);

  // Choosing an account selects it in the core and repaints the marks; Mostra_Usuarios blocks this
  // signal while it refills the list.
  connect(Usuario_ComboBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    nucleo_.Seleciona(i);
    Mostra_Marcas();
  });
  connect(Opcoes_StringGrid, &QTableWidget::cellDoubleClicked, this, [this] { Opcoes_StringGridDblClick(); });
  connect(adicionar, &QPushButton::clicked, this, &TF_GASISUSU::ADICIONAR_BUTTONClick);
  connect(altera, &QPushButton::clicked, this, &TF_GASISUSU::ALTERA_BUTTONClick);
  connect(elimina, &QPushButton::clicked, this, &TF_GASISUSU::ELIMINAR_BUTTONClick);
  connect(grava, &QPushButton::clicked, this, &TF_GASISUSU::Grava_ButtonClick);
  // Sair only accepts the dialog; saving is done by Gravar.
  connect(sair, &QPushButton::clicked, this, &QDialog::accept);
  // A dialog border: room for the marks and descriptions, and no resizing.
  setFixedSize(620, 460);
}

void TF_GASISUSU::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!ativado_) FormActivate();
}

void TF_GASISUSU::FormActivate() {
  ativado_ = true;
  // Hidden at each activation; the values are still kept in the grid.
  Opcoes_StringGrid->setColumnHidden(2, true);
  Opcoes_StringGrid->setColumnHidden(3, true);
  Opcoes_StringGrid->setColumnHidden(4, true);
  // The core is activated before the list and grid are drawn from its state.
  nucleo_.FormActivate();
  Mostra_Usuarios();
  Mostra_Opcoes();
}

void TF_GASISUSU::Mostra_Usuarios() {
  // Blocking the signals keeps clear and addItem from calling Seleciona with passing indices; the
  // selection is then set once from nucleo_.selecionado.
  QSignalBlocker bloqueio(Usuario_ComboBox);
  Usuario_ComboBox->clear();
  for (const auto& u : nucleo_.usuarios) Usuario_ComboBox->addItem(Q(u));
  Usuario_ComboBox->setCurrentIndex(nucleo_.selecionado);
}

void TF_GASISUSU::Mostra_Opcoes() {
  // Rebuilds every row from the core's lines, with new items for all five columns.
  Opcoes_StringGrid->setRowCount(static_cast<int>(nucleo_.linhas.size()));
  for (int i = 0; i < static_cast<int>(nucleo_.linhas.size()); ++i) {
    const auto& l = nucleo_.linhas[i];
    const std::string colunas[] = {l.marca, l.descricao, l.modulo, l.rotina, l.funcao};
    for (int c = 0; c < 5; ++c) Opcoes_StringGrid->setItem(i, c, new QTableWidgetItem(Q(colunas[c])));
  }
}

void TF_GASISUSU::Mostra_Marcas() {
  // Only the mark column is rewritten, over the rows present in both the core and the grid, so a
  // core with more lines than rows stays within the grid.
  for (int i = 0; i < static_cast<int>(nucleo_.linhas.size()) && i < Opcoes_StringGrid->rowCount(); ++i)
    Opcoes_StringGrid->item(i, 0)->setText(Q(nucleo_.linhas[i].marca));
}

void TF_GASISUSU::Usuario_ComboBoxEnter() {
  nucleo_.Usuario_ComboBoxEnter();
  Mostra_Marcas();
}

void TF_GASISUSU::Opcoes_StringGridDblClick() {
  // currentRow is -1 when no row is current, and that value goes to the core as is.
  nucleo_.Alterna(Opcoes_StringGrid->currentRow());
  Mostra_Marcas();
}

void TF_GASISUSU::Grava_ButtonClick() { nucleo_.Grava_ButtonClick(); }

void TF_GASISUSU::ADICIONAR_BUTTONClick() {
  TF_SISUSU03 d(this);
  if (d.exec() != QDialog::Accepted) return;
  // The list and marks are repainted only when the core reports that the account was added.
  if (nucleo_.Adiciona(Cp1252(d.Usuario()), Cp1252(d.Senha()))) {
    Mostra_Usuarios();
    Mostra_Marcas();
  }
}

void TF_GASISUSU::ALTERA_BUTTONClick() {
  TF_SISUSU02 d(this);
  if (d.exec() != QDialog::Accepted) return;
  // The new password goes to the core; nothing on screen changes.
  nucleo_.Altera_Senha(Cp1252(d.Senha()));
}

void TF_GASISUSU::ELIMINAR_BUTTONClick() {
  if (nucleo_.Elimina()) {
    Mostra_Usuarios();
    Mostra_Marcas();
  }
}

bool TF_GASISUSU::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    // Enter on the grid toggles the current option as a double-click does, and is consumed.
    if (o == Opcoes_StringGrid && enter) {
      Opcoes_StringGridDblClick();
      return true;
    }
    // Accounts are chosen from the list, never typed; Tab, Shift+Tab and Escape still work.
    const QString t = k->text();
    // Only keys that produce printable text are swallowed; arrows have no text and still move
    // through the list.
    if (o == Usuario_ComboBox && !enter && !t.isEmpty() && t.at(0).isPrint()) return true;
  }
  return QDialog::eventFilter(o, e);
}

TF_SISUSU03::TF_SISUSU03(QWidget* pai) : QDialog(pai) {
  setObjectName(QStringLiteral("F_SISUSU03"));
  setWindowTitle(QStringLiteral("Adiciona Usuário"));
  auto* vl = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // The user name box holds up to 15 characters, the password 6.
  ADD_USERNAME_EDT = uiqt::Caixa_Maiusculas(this, QStringLiteral("ADD_USERNAME_EDT"), 15, false);
  add_password_edt = uiqt::Caixa_Maiusculas(this, QStringLiteral("add_password_edt"), 6, true);
  form->addRow(QStringLiteral("Usuário"), ADD_USERNAME_EDT);
  form->addRow(QStringLiteral("Senha"), add_password_edt);
  vl->addLayout(form);
  Botoes_Ok_Cancela(this, vl);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  auto* enter = new Enter_Avanca(this);
  ADD_USERNAME_EDT->installEventFilter(enter);
  add_password_edt->installEventFilter(enter);
}

QString TF_SISUSU03::Usuario() const { return ADD_USERNAME_EDT->text(); }
QString TF_SISUSU03::Senha() const { return add_password_edt->text(); }

TF_SISUSU02::TF_SISUSU02(QWidget* pai) : QDialog(pai) {
  setObjectName(QStringLiteral("F_SISUSU02"));
  setWindowTitle(QStringLiteral("Altera Senha"));
  auto* vl = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  NOVA_PASSWORD_EDT = uiqt::Caixa_Maiusculas(this, QStringLiteral("NOVA_PASSWORD_EDT"), 6, true);
  form->addRow(QStringLiteral("Nova Senha"), NOVA_PASSWORD_EDT);
  vl->addLayout(form);
  Botoes_Ok_Cancela(this, vl);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // The filter is owned by the dialog and is destroyed with it.
  NOVA_PASSWORD_EDT->installEventFilter(new Enter_Avanca(this));
}

QString TF_SISUSU02::Senha() const { return NOVA_PASSWORD_EDT->text(); }

void TF_SISUSU02::done(int resultado) {
  // OK with an empty box is a cancel.
  if (resultado == QDialog::Accepted && NOVA_PASSWORD_EDT->text().isEmpty()) resultado = QDialog::Rejected;
  QDialog::done(resultado);
}
