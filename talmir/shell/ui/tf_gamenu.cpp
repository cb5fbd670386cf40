/*
 * Builds the main window: a hand-placed framed label centred over a background widget, a status
 * area, a menu bar built from the core's menu table, and the start-up sequence that runs once from
 * the event loop after the window first shows. Menu actions are kept by name in acoes_, so other
 * subsystems attach their windows through Define_Acao, and Aplica_Menu applies the start-up's
 * enabled and visible flags to them. Escape ends the program through Termina, which records the
 * exit code that main reads once the loop returns. Typed characters feed the key buffer that can
 * open the reference-table load.
 */
#include "tf_gamenu.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QApplication>
#include <QMenuBar>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "data_module.h"
#include "estado.h"
#include "qt_texto.h"
#include "janelas_auxiliares.h"
#include "tf_gasispas.h"
#include "tf_gasisusu.h"
#include "tfrm_backup_restore.h"
#include "tfrm_splash.h"

using uiqt::Q;

TF_GAMENU::TF_GAMENU(QWidget* pai)
    : QMainWindow(pai),
      painel_(this),
      inicio_(talmir::Ganchos_Inicio{
          [this] {
            // The first start-up hook shows the splash modally and returns true only when it was
            // accepted.
            TFrmSplash splash(this);
            return splash.exec() == QDialog::Accepted;
          },
          [this] {
            // abre_carga may still be empty when this runs; then the hook does nothing.
            if (abre_carga) abre_carga();
          },
          nullptr}) {
  setObjectName(QStringLiteral("F_GAMENU"));
  setWindowTitle(QStringLiteral("Talmir - ") + Q(talmir::Estado().versao));
  // With CustomizeWindowHint only the listed buttons appear, so the title bar has no maximize
  // button.
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  resize(772, 564);

  auto* central = new QWidget(this);
  auto* vl = new QVBoxLayout(central);
  vl->setContentsMargins(0, 0, 0, 0);
  vl->setSpacing(0);
  fundo_ = new QWidget(central);
  fundo_->setObjectName(QStringLiteral("Fundo"));
  // Strong focus lets fundo_ take the keyboard back after a menu closes (Devolve_Teclado), so key
  // presses reach the window again.
  fundo_->setFocusPolicy(Qt::StrongFocus);
  vl->addWidget(fundo_, 1);

  // Panel1 is not in any layout: it keeps its 620x110 size and Centraliza_Panel1 moves it by hand
  // on every resize.
  panel1_ = new QFrame(fundo_);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel1_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel1_->resize(620, 110);
  auto* interno = new QFrame(panel1_);
  interno->setObjectName(QStringLiteral("Panel3"));
  interno->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* l1 = new QHBoxLayout(panel1_);
  l1->setContentsMargins(8, 8, 8, 8);
  l1->addWidget(interno);
  auto* rotulo = new QLabel(interno);
  rotulo->setObjectName(QStringLiteral("Label1"));
  rotulo->setAlignment(Qt::AlignCenter);
  rotulo->setWordWrap(true);
  QFont f(QStringLiteral("Arial"), 11, QFont::Bold);
  rotulo->setFont(f);
  rotulo->setStyleSheet(QStringLiteral("color: navy"));
  auto* l2 = new QHBoxLayout(interno);
  l2->addWidget(rotulo);

  setCentralWidget(central);
  // The status area goes under fundo_, which takes all extra height (stretch 1).
  vl->addWidget(Monta_Status(central));
  Monta_Menu();

  talmir::Estado().principal = &painel_;
}

TF_GAMENU::~TF_GAMENU() {
  // Cleared only if the shared pointer still names this window's panel, so a pointer set by
  // someone else is left alone.
  if (talmir::Estado().principal == &painel_) talmir::Estado().principal = nullptr;
}

QWidget* TF_GAMENU::Monta_Status(QWidget* pai) {
  auto* p2 = new QFrame(pai);
  p2->setObjectName(QStringLiteral("Panel2"));
  auto* hl = new QHBoxLayout(p2);
  hl->setContentsMargins(2, 2, 2, 2);
  hl->setSpacing(2);
  struct R {
    const char* nome;
    QString dica;
    QString texto;
    int estica;
  };
  // Each label sits in its own sunken box with equal stretch; only the last three start with text.
  const R rotulos[] = {
      {"Sigla_Label", QStringLiteral("Instalação"), QString(), 1},
      {"Condic_Label", QStringLiteral("Gestão"), QString(), 1},
      {"AnoMes_Label", QStringLiteral("Competencia"), QString(), 1},
      {"Estado_Sistema_Label", QStringLiteral("Estado do Sistema"), QString(), 1},
      {"RAINHA_LABEL", QString(), QStringLiteral("KORVANE"), 1},
      {"LM_USERNAME", QStringLiteral("Usuário"), Q(talmir::Estado().usuario), 1},
      {"Versao_Label", QStringLiteral("Versão"), Q(talmir::Estado().versao), 1},
  };
  for (const auto& r : rotulos) {
    auto* caixa = new QFrame(p2);
    caixa->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* cl = new QHBoxLayout(caixa);
    cl->setContentsMargins(3, 1, 3, 1);
    auto* l = new QLabel(r.texto, caixa);
    l->setObjectName(QString::fromLatin1(r.nome));
    l->setToolTip(r.dica);
    l->setAlignment(Qt::AlignCenter);
    cl->addWidget(l);
    hl->addWidget(caixa, r.estica);
  }
  auto* barra = new QStatusBar(this);
  barra->setObjectName(QStringLiteral("StatusBar1"));
  setStatusBar(barra);
  return p2;
}

void TF_GAMENU::Monta_Menu() {
  auto* barra = new QMenuBar(this);
  barra->setObjectName(QStringLiteral("MainMenu1"));
  setMenuBar(barra);
  std::map<std::string, QMenu*> submenus;
  const auto& entradas = talmir::Entradas_Menu();
  // A parent entry must come before its children in the table: submenus.at throws
  // std::out_of_range for a parent not yet built.
  for (const auto& e : entradas) {
    bool eh_submenu = false;
    // An entry becomes a submenu when any entry in the table names it as parent; otherwise it is a
    // plain action.
    for (const auto& filho : entradas) eh_submenu |= filho.pai == e.nome;
    QWidget* dono = e.pai.empty() ? static_cast<QWidget*>(barra) : submenus.at(e.pai);
    QAction* a = nullptr;
    if (eh_submenu) {
      auto* m = new QMenu(Q(e.legenda), dono);
      m->setObjectName(QStringLiteral("Menu_") + QString::fromStdString(e.nome));
      m->setToolTipsVisible(true);
      submenus[e.nome] = m;
      // Deferred to the next event-loop pass, so the keyboard is handed back only after Qt has
      // finished closing the menu.
      connect(m, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &TF_GAMENU::Devolve_Teclado); });
      a = m->menuAction();
      dono->addAction(a);
    } else {
      a = new QAction(Q(e.legenda), dono);
      dono->addAction(a);
    }
    a->setObjectName(QString::fromStdString(e.nome));
    if (!e.dica.empty()) {
      a->setStatusTip(Q(e.dica));
      a->setToolTip(Q(e.dica));
    }
    // Names are the keys: a repeated name replaces the earlier action in acoes_.
    acoes_[e.nome] = a;
  }
  // at() throws if any of these seven entries is missing from the menu table.
  connect(acoes_.at("Sair1"), &QAction::triggered, this, &QWidget::close);
  connect(acoes_.at("CONUSU"), &QAction::triggered, this, &TF_GAMENU::CONUSUClick);
  connect(acoes_.at("CONSEN"), &QAction::triggered, this, &TF_GAMENU::CONSENClick);
  connect(acoes_.at("UTLBKP"), &QAction::triggered, this, &TF_GAMENU::UTLBKPClick);
  connect(acoes_.at("SobreoSistema1"), &QAction::triggered, this, &TF_GAMENU::SobreoSistema1Click);
  connect(acoes_.at("LEIAME1"), &QAction::triggered, this, &TF_GAMENU::LEIAME1Click);
  connect(acoes_.at("LerArquivoTextotxt1"), &QAction::triggered, this, &TF_GAMENU::LerArquivoTextotxt1Click);
  barra->installEventFilter(this);
  Aplica_Menu();
}

void TF_GAMENU::Aplica_Menu() {
  for (const auto& [nome, s] : inicio_.menu) {
    auto it = acoes_.find(nome);
    // Flags for names that have no menu entry are ignored.
    if (it == acoes_.end()) continue;
    it->second->setEnabled(s.habilitada);
    it->second->setVisible(s.visivel);
  }
}

QAction* TF_GAMENU::Entrada(const std::string& nome) const {
  auto it = acoes_.find(nome);
  return it == acoes_.end() ? nullptr : it->second;
}

void TF_GAMENU::Centraliza_Panel1() {
  if (!fundo_ || !panel1_) return;
  // Integer centring, e.g. a 760x500 background and the 620x110 panel give the position (70, 195).
  panel1_->move(fundo_->width() / 2 - panel1_->width() / 2, fundo_->height() / 2 - panel1_->height() / 2);
}

void TF_GAMENU::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The start-up runs once the window is on screen, from the event loop.
  if (!ativado_) QTimer::singleShot(0, this, &TF_GAMENU::FormActivate);
}

void TF_GAMENU::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  Centraliza_Panel1();
}

void TF_GAMENU::FormActivate() {
  // Guards against a second queued call when the window was shown twice before the first call ran.
  if (ativado_) return;
  ativado_ = true;
  Centraliza_Panel1();
  try {
    inicio_.Executa();
  } catch (const ui::Fim_Programa& e) {
    Termina(e.codigo);
    return;
  }
  // The start-up may have changed the flags read at construction, so they are applied again.
  Aplica_Menu();
}

void TF_GAMENU::Termina(int codigo) {
  // main checks these after exec returns and uses codigo_ in place of the loop's own result.
  terminou_ = true;
  codigo_ = codigo;
  hide();
  // Only a running loop is told to stop: without one the request would stay
  // pending and end the next modal window at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(codigo);
}

void TF_GAMENU::Define_Acao(const std::string& nome, std::function<void()> abre) {
  QAction* a = Entrada(nome);
  if (!a) return;
  // Every call adds another connection, so naming the same entry twice opens both windows; an
  // unknown name is ignored.
  connect(a, &QAction::triggered, this, [abre = std::move(abre)] { abre(); });
}

void TF_GAMENU::Devolve_Teclado() {
  // While a menu popup is still open, focus is left where it is.
  if (QApplication::activePopupWidget()) return;
  menuBar()->setActiveAction(nullptr);
  // Takes the keyboard only when this window is active or no modal dialog is up, so an open dialog
  // keeps its focus.
  if (isActiveWindow() || !QApplication::activeModalWidget()) fundo_->setFocus(Qt::OtherFocusReason);
}

bool TF_GAMENU::eventFilter(QObject* o, QEvent* e) {
  // The menu bar keeps the keyboard after a menu closed with Escape: the
  // window's own keys (Escape, the typed-key buffer) still reach the window.
  if (o == menuBar() && e->type() == QEvent::KeyPress && !QApplication::activePopupWidget()) {
    // Only Escape is taken from the menu bar, and consumed; other keys keep their normal menu
    // handling.
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape) {
      Tecla(k);
      return true;
    }
  }
  return QMainWindow::eventFilter(o, e);
}

void TF_GAMENU::keyPressEvent(QKeyEvent* e) { Tecla(e); }

void TF_GAMENU::Tecla(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    Termina(0);
    return;
  }
  const QString t = e->text();
  // Keys with no text (arrows, function keys, modifiers) get the default handling and never reach
  // the buffer.
  if (t.isEmpty()) {
    QMainWindow::keyPressEvent(e);
    return;
  }
  bool sequencia = false;
  // The text is fed one CP1252 byte at a time and only the answer to the last byte is kept, so the
  // sequence must complete on the last character of this event.
  for (char c : uiqt::Cp1252(t)) sequencia = teclas_.Tecla(c);
  // The reference-table load builds whole databases: only for an account that holds everything.
  if (sequencia && inicio_.tudo && abre_carga_nacional) abre_carga_nacional();
}

void TF_GAMENU::closeEvent(QCloseEvent* e) {
  // Closing the window disconnects the database, if the data module exists, and is always
  // accepted.
  if (talmir::TALMIR_Data_Module) talmir::TALMIR_Data_Module->Desconecta_Banco();
  e->accept();
}

void TF_GAMENU::CONUSUClick() {
  // Each menu command opens its dialog modally on the stack; the dialog is destroyed when exec
  // returns.
  TF_GASISUSU janela(this);
  janela.exec();
}

void TF_GAMENU::CONSENClick() {
  TF_GASISPAS janela(this);
  janela.exec();
}

void TF_GAMENU::UTLBKPClick() {
  TFRM_BACKUP_RESTORE janela(this);
  janela.exec();
  // A schema update that failed after a restore ends the program.
  if (janela.fim >= 0) Termina(janela.fim);
}

void TF_GAMENU::SobreoSistema1Click() {
  TF_CeAbout janela(this);
  janela.exec();
}

void TF_GAMENU::LEIAME1Click() {
  TFRM_LEIAME janela(this);
  janela.exec();
}

void TF_GAMENU::LerArquivoTextotxt1Click() {
  TF_LER_ARQ janela(this);
  janela.exec();
}
