/*
 * Builds the fixed-size main window and connects it to the FrmPrincipal_Nucleo that does the work.
 * Each action first copies the code box and the competence into the core as Windows-1252 text,
 * then calls the matching core method. The core reaches back through the Foca and Animacao
 * callbacks and through painel_, whose controls carry the object names set here. An event filter
 * on the code box starts the municipality check when the box loses focus.
 */
#include "tfrmprincipal.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "qt_texto.h"

namespace {

QLabel* Rotulo(QWidget* pai, const char* nome, const QString& texto) {
  auto* l = new QLabel(texto, pai);
  l->setObjectName(QString::fromLatin1(nome));
  return l;
}

}  // namespace

TFrmPrincipal::TFrmPrincipal(const std::string& pasta, const std::string& senha, const std::string& melvor,
                             QWidget* pai)
    : QWidget(pai, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint),
      painel_(this),
      nucleo_(painel_, pasta, senha) {
  setObjectName(QStringLiteral("FrmPrincipal"));
  setWindowTitle(QStringLiteral("Verifica procedimentos - ELETIVA FEDERAL"));
  nucleo_.caminho_melvor = melvor;

  auto* grade = new QGridLayout;
  grade->addWidget(Rotulo(this, "Label1", QStringLiteral("Código do Municipio:")), 0, 0);
  // Limited to six upper-case characters; the filter installed next watches the box for focus
  // loss.
  Edit1 = uiqt::Caixa_Maiusculas(this, QStringLiteral("Edit1"), 6, false);
  Edit1->installEventFilter(this);
  grade->addWidget(Edit1, 0, 1);
  grade->addWidget(Rotulo(this, "Label2", QStringLiteral("Competencia:")), 1, 0);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  for (const auto& c : quirnola::Competencias()) ComboBox1->addItem(uiqt::Q(c));
  // No item is preselected and the edit text is blank, so the competence stays empty until the
  // user picks or types one.
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(QString());
  grade->addWidget(ComboBox1, 1, 1);
  Button1 = new QPushButton(QStringLiteral("Gerar Valores"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button3 = new QPushButton(QStringLiteral("Visualizar Relatorio"), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  grade->addWidget(Button1, 0, 2);
  grade->addWidget(Button3, 1, 2);
  Panel1 = Rotulo(this, "Panel1", QString());
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setMinimumHeight(24);

  // Adds one row: a caption, a 0–100 bar, and current and total counters named after the controle
  // constants the core writes to.
  auto barra = [this](QGridLayout* g, int linha, const char* rotulo, const QString& texto, const char* barra_nome,
                      const char* atual, const char* total) {
    g->addWidget(Rotulo(this, rotulo, texto), linha, 0);
    auto* b = new QProgressBar(this);
    b->setObjectName(QString::fromLatin1(barra_nome));
    b->setRange(0, 100);
    b->setValue(0);
    g->addWidget(b, linha, 1);
    g->addWidget(Rotulo(this, atual, QStringLiteral("0")), linha, 2);
    g->addWidget(Rotulo(this, "", QStringLiteral("/")), linha, 3);
    g->addWidget(Rotulo(this, total, QStringLiteral("0")), linha, 4);
    return b;
  };
  auto* barras = new QGridLayout;
  ProgressBar1 = barra(barras, 0, "Label3", QStringLiteral("Produção Hospitalar"), "ProgressBar1",
                       quirnola::controle::kAtualZok, quirnola::controle::kTotalZok);
  ProgressBar2 = barra(barras, 1, "Label4", QStringLiteral("Produção Ambulatorial"), "ProgressBar2",
                       quirnola::controle::kAtualJuv, quirnola::controle::kTotalJuv);

  auto* memo = Rotulo(
      this, "Memo1",
      QStringLiteral(
          "Este programa verifica a produção de cirurgias eletivas de um município na competência escolhida: "
          "lê a produção hospitalar (ZOK) e ambulatorial (JUV) do município e gera um relatório com os critérios:\n"
          "- quantidade de procedimentos cirúrgicos eletivos acima da média de 2018;\n"
          "- numeração eletiva federal: AIH iniciada por 23215 (hospitalar) e APAC iniciada por 23216 "
          "(ambulatorial);\n"
          "- caráter de atendimento 01 - eletivo.\n"
          "O arquivo gerado tem o nome MUNICIPIO_XXXXXX_YYYYYY_AAAA_MM.TXT (código do município, nome do "
          "município, ano e mês de faturamento)."));
  memo->setWordWrap(true);
  memo->setFrameStyle(QFrame::Box);
  auto* versao = Rotulo(this, "Label5",
                        QStringLiteral("WIRQ/DWELO/GOVAN - v2.22 tabela 2020 - (ultima atualizacao 18/03/2022)"));

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  // Kept hidden; it only mirrors Procedimentos_Eletivos.
  for (const auto& p : quirnola::Procedimentos_Eletivos()) ListBox1->addItem(uiqt::Q(p));
  ListBox1->hide();
  Animate1 = Rotulo(this, "Animate1", QString());
  Animate1->hide();
  animacao_ = new QTimer(this);
  animacao_->setInterval(150);
  // Each 150 ms tick shows the next of six frames; quadro_ keeps growing, and % 6 picks the frame.
  connect(animacao_, &QTimer::timeout, this, [this] {
    static const char* quadros[] = {"[>     ]", "[ >    ]", "[  >   ]", "[   >  ]", "[    > ]", "[     >]"};
    Animate1->setText(QStringLiteral("Gerando relatório ") + QString::fromLatin1(quadros[quadro_++ % 6]));
  });

  auto* principal = new QVBoxLayout(this);
  principal->addLayout(grade);
  principal->addWidget(Panel1);
  principal->addLayout(barras);
  principal->addWidget(memo);
  principal->addWidget(Animate1);
  principal->addWidget(versao);
  principal->addWidget(ListBox1);
  resize(560, 420);
  // The size is fixed at the layout's preferred size, but never below 560 by 380.
  setFixedSize(sizeHint().expandedTo(QSize(560, 380)));

  // Controls are named by object name; a name not found is ignored.
  nucleo_.Foca = [this](const std::string& nome) {
    // A button disabled while its work runs takes the focus once enabled again.
    if (auto* w = findChild<QWidget*>(QString::fromStdString(nome))) {
      if (w->isEnabled()) w->setFocus();
      else foco_pendente_ = w;
    }
  };
  nucleo_.Animacao = [this](bool sim) { Mostra_Animacao(sim); };
  connect(Button1, &QPushButton::clicked, this, &TFrmPrincipal::Button1Click);
  connect(Button3, &QPushButton::clicked, this, &TFrmPrincipal::Button3Click);
}

// Every action calls this first so that the core sees the current text.
void TFrmPrincipal::Passa_Entradas() {
  nucleo_.Edit1 = uiqt::Cp1252(Edit1->text());
  nucleo_.ComboBox1 = uiqt::Cp1252(ComboBox1->currentText());
}

bool TFrmPrincipal::eventFilter(QObject* alvo, QEvent* evento) {
  // Leaving the code box for another control of the window checks the code;
  // a message box taking the focus does not.
  if (alvo == Edit1 && evento->type() == QEvent::FocusOut) {
    auto r = static_cast<QFocusEvent*>(evento)->reason();
    // Posted with a zero timer, so the check runs after the focus change has finished, outside
    // this event.
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason ||
        r == Qt::OtherFocusReason)
      QTimer::singleShot(0, this, &TFrmPrincipal::Edit1Exit);
  }
  return QWidget::eventFilter(alvo, evento);
}

void TFrmPrincipal::Edit1Exit() {
  Passa_Entradas();
  nucleo_.Edit1Exit();
}

// Both buttons stay disabled during the extraction, which processes messages; a focus request made
// meanwhile is applied once they are enabled again.
void TFrmPrincipal::Button1Click() {
  Passa_Entradas();
  Button1->setEnabled(false);
  Button3->setEnabled(false);
  nucleo_.Button1Click();
  Button1->setEnabled(true);
  Button3->setEnabled(true);
  if (foco_pendente_) foco_pendente_->setFocus();
  foco_pendente_ = nullptr;
}

void TFrmPrincipal::Button3Click() {
  Passa_Entradas();
  // The core disables and re-enables the buttons around the generator run itself.
  nucleo_.Button3Click(true);
}

// Shows the label and runs the frame timer only while the report is being generated.
void TFrmPrincipal::Mostra_Animacao(bool sim) {
  Animate1->setVisible(sim);
  if (sim) animacao_->start();
  else animacao_->stop();
}

void TFrmPrincipal::closeEvent(QCloseEvent* e) {
  // Closes the database connections before the widget's own close handling.
  nucleo_.FormClose();
  QWidget::closeEvent(e);
}
