// The shell's windows under Qt (offscreen): names, captions, enabled states,
// the start-up through the splash, the password change and the users window.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

#include "acesso.h"
#include "banco_teste.h"
#include "estado.h"
#include "qt_teste.h"
#include "qt_texto.h"
#include "senha.h"
#include "tf_gamenu.h"
#include "tf_gasispas.h"
#include "tf_gasisusu.h"
#include "tfrm_splash.h"

namespace {

// This file is compiled with UTF-8 literals; messages recorded from core code are Windows-1252.
QStringList Mensagens(const ui::Sink_Gravador& g) {
  QStringList l;
  for (const auto& t : g.Textos()) l << uiqt::Q(t);
  return l;
}

template <typename T>
T* Filho(QObject* pai, const char* nome) {
  // A missing child is reported as a failure naming it, and null is returned, so callers skip that
  // widget's checks instead of dereferencing null.
  T* w = pai->findChild<T*>(QString::fromLatin1(nome));
  EXPECT_NE(w, nullptr) << nome;
  return w;
}

TEST(Janela_Principal, NomesLegendasDicasEEstadoInicial) {
  teste::App();
  // Resets the global state so the window starts from defaults, such as "." in LM_USERNAME.
  talmir::Estado() = talmir::Estado_Programa();
  TF_GAMENU w;
  EXPECT_EQ(w.objectName(), "F_GAMENU");
  EXPECT_EQ(w.windowTitle(), "Talmir - 03.25");
  EXPECT_EQ(w.menuBar()->objectName(), "MainMenu1");
  EXPECT_EQ(w.statusBar()->objectName(), "StatusBar1");
  EXPECT_NE(w.findChild<QWidget*>("Panel1"), nullptr);
  EXPECT_NE(w.findChild<QWidget*>("Panel2"), nullptr);
  EXPECT_NE(w.findChild<QLabel*>("Label1"), nullptr);

  const struct {
    const char* nome;
    QString legenda;
    bool habilitada, visivel;
  } entradas[] = {
      {"UTL", "MANUTENÇÃO", false, false},
      {"UTLBKP", "BACKUP/RESTAURAÇÃO DA BASE", false, true},
      {"VERIFICARCHAVEDESEGURANADEREMESSAQXV1", "VERIFICAR CHAVE DE SEGURANÇA DE REMESSA (*.QXV)", false, true},
      {"CONUSU", "USUÁRIOS E ACESSOS", false, true},
      {"CONSEN", "ALTERAR MINHA SENHA", false, true},
      {"ORC", "BASE DE DADOS", false, false},
      {"ORCJUV", "GERAR REMESSA PARA QZ/KORVANE", false, true},
      {"IMPORTARREMESSA1", "IMPORTAR REMESSA", false, true},
      {"VERIFICARGESTORES1", "CONSULTAR GESTORES", false, true},
      {"CONSULTARGESTORESDOQXV1", "CONSULTAR GESTORES DO QXV", false, true},
      {"DESCOMPACTARQXVABRINDOOGDB1", "DESCOMPACTAR QXV \"ABRINDO\" O GDB", false, true},
      {"HLP", "AJUDA", false, true},
      {"SobreoSistema1", "SOBRE", false, false},
      {"LEIAME1", "LEIA-ME", false, true},
      {"LerArquivoTextotxt1", "Ler Arquivo Texto (*.txt)", false, true},
      {"Sair1", "&Sair", true, true},
  };
  for (const auto& e : entradas) {
    QAction* a = Filho<QAction>(&w, e.nome);
    if (!a) continue;
    EXPECT_EQ(a->text(), e.legenda) << e.nome;
    EXPECT_EQ(a->isEnabled(), e.habilitada) << e.nome;
    EXPECT_EQ(a->isVisible(), e.visivel) << e.nome;
  }
  // The hint of the entry under the mouse goes to the status bar.
  QAction* bkp = w.Entrada("UTLBKP");
  EXPECT_EQ(bkp->statusTip(), "Backup e Restore da Base de Dados. Pode ser feito a qualquer momento");
  // showStatusText sends the action's tip to the window, which must show it as the status bar's
  // current message.
  bkp->showStatusText(&w);
  EXPECT_EQ(w.statusBar()->currentMessage(), bkp->statusTip());
  EXPECT_EQ(w.Entrada("ORCJUV")->statusTip(), "Exporta a FPO e a Tabela Local de Valores para o JUVKAZ");

  const struct {
    const char* nome;
    QString texto, dica;
  } rotulos[] = {
      {"Sigla_Label", "", "Instalação"},       {"Condic_Label", "", "Gestão"},
      {"AnoMes_Label", "", "Competencia"},     {"Estado_Sistema_Label", "", "Estado do Sistema"},
      {"RAINHA_LABEL", "KORVANE", ""},         {"LM_USERNAME", ".", "Usuário"},
      {"Versao_Label", "03.25", "Versão"},
  };
  for (const auto& r : rotulos) {
    QLabel* l = Filho<QLabel>(&w, r.nome);
    if (!l) continue;
    EXPECT_EQ(l->text(), r.texto) << r.nome;
    EXPECT_EQ(l->toolTip(), r.dica) << r.nome;
  }
}

class Janelas : public teste::Banco {
 protected:
  void SetUp() override {
    teste::App();
    Banco::SetUp();
    Kit("200904A");
  }
};

TEST_F(Janelas, PartidaPeloSplashComEnterHabilitaOMenuESequenciaOculta) {
  TF_GAMENU w;
  int cargas_nacionais = 0;
  w.abre_carga_nacional = [&] { ++cargas_nacionais; };
  bool timer_ativo = false;
  int intervalo = 0;
  QString versao, usuario_visivel;
  // Runs when the splash opens. It records Timer1's state, the version label and whether USERNAME
  // is visible, then presses Return to sign in.
  teste::Ao_Abrir("FrmSplash", [&](QWidget* s) {
    auto* t = s->findChild<QTimer*>("Timer1");
    timer_ativo = t && t->isActive();
    intervalo = t ? t->interval() : 0;
    versao = s->findChild<QLabel*>("Label13")->text();
    usuario_visivel = s->findChild<QLineEdit*>("USERNAME")->isVisible() ? "sim" : "nao";
    teste::Tecla(s, Qt::Key_Return);
  });
  w.show();
  w.FormActivate();
  EXPECT_FALSE(w.Terminou());
  EXPECT_TRUE(timer_ativo);
  // The splash's Timer1 must be running with a 2000 ms interval, and the USERNAME field must be
  // hidden.
  EXPECT_EQ(intervalo, 2000);
  EXPECT_EQ(versao, "03.25");
  EXPECT_EQ(usuario_visivel, "nao");
  EXPECT_TRUE(mensagens.itens.empty());
  EXPECT_EQ(w.findChild<QLabel*>("LM_USERNAME")->text(), "MESTRE");
  EXPECT_EQ(w.findChild<QLabel*>("AnoMes_Label")->text(), "ABR/2009");
  EXPECT_EQ(w.findChild<QLabel*>("Estado_Sistema_Label")->text(), "200904A");
  EXPECT_EQ(w.findChild<QLabel*>("Label1")->text(), QString(52, ' '));
  for (const auto& e : talmir::Entradas_Menu()) {
    QAction* a = w.Entrada(e.nome);
    EXPECT_TRUE(a->isEnabled() && a->isVisible()) << e.nome;
  }

  // "XBRAVOLENTE" does not open the national load. The same sequence after a "c", sent with the
  // upper-case key code, opens it once.
  for (QChar c : QString("XBRAVOLENTE")) teste::Tecla(&w, c.unicode(), QString(c));
  EXPECT_EQ(cargas_nacionais, 0);
  for (QChar c : QString("cbravolente")) teste::Tecla(&w, c.toUpper().unicode(), QString(c));
  EXPECT_EQ(cargas_nacionais, 1);

  // Escape on the main window ends the program with exit code 0.
  teste::Tecla(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.Terminou());
  EXPECT_EQ(w.Codigo_Saida(), 0);
}

TEST_F(Janelas, SequenciaOcultaNaoAbreSemDireitoTudo) {
  // This account holds only HLP, not TUDO, so the hidden sequence never opens the national load.
  Sql("delete from ACESSO");
  Sql("insert into ACESSO values ('MESTRE', 'HLP', ' ', ' ')");
  TF_GAMENU w;
  int cargas_nacionais = 0;
  w.abre_carga_nacional = [&] { ++cargas_nacionais; };
  teste::Ao_Abrir("FrmSplash", [](QWidget* s) { teste::Tecla(s, Qt::Key_Enter); });
  w.show();
  w.FormActivate();
  EXPECT_TRUE(w.Entrada("HLP")->isEnabled());
  EXPECT_FALSE(w.Entrada("LEIAME1")->isEnabled());
  for (QChar c : QString("BRAVOLENTE")) teste::Tecla(&w, c.unicode(), QString(c));
  EXPECT_EQ(cargas_nacionais, 0);
  // "&Sair" closes the window, which disconnects the database.
  w.Entrada("Sair1")->trigger();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(dm->Juv_Local_IBDatabase.Conectado());
}

TEST_F(Janelas, SplashComSenhaTrocadaNuncaFechaSozinho) {
  // Replaces every account's password with the hash of another value, so the default credentials
  // no longer match.
  fb::Consulta q(dm->Juv_Local_IBDatabase, "update SYSUAF set SENHA = :s");
  q.Param("s", senha::Gera_Hash("OUTRA"));
  q.Executa();
  dm->JUV_IBTransaction.Commit();

  TFrmSplash s;
  s.show();
  // The splash reports Bloqueado at once. Two timer ticks do not close it, and it shows "Senha
  // Inválida".
  EXPECT_TRUE(s.Bloqueado());
  s.Timer1Timer();
  s.Timer1Timer();
  EXPECT_TRUE(s.isVisible());
  EXPECT_EQ(s.findChild<QLabel*>("Mensagem_Label")->text(), "Senha Inválida");
  s.close();  // closing by the system is refused
  EXPECT_TRUE(s.isVisible());
  // Only Escape closes it, as Rejected, and the user stays ".".
  teste::Tecla(&s, Qt::Key_Escape);
  EXPECT_FALSE(s.isVisible());
  EXPECT_EQ(s.result(), QDialog::Rejected);
  EXPECT_EQ(talmir::Estado().usuario, ".");
}

TEST_F(Janelas, SplashComContaCertaFechaEMostraOUsuario) {
  TF_GAMENU w;  // holds the status area that receives the user
  TFrmSplash s;
  s.show();
  // One timer tick with the default account signs in, accepts the dialog and writes the user into
  // the main window's LM_USERNAME label.
  s.Timer1Timer();
  EXPECT_FALSE(s.isVisible());
  EXPECT_EQ(s.result(), QDialog::Accepted);
  EXPECT_EQ(talmir::Estado().usuario, "MESTRE");
  EXPECT_EQ(w.findChild<QLabel*>("LM_USERNAME")->text(), "MESTRE");
}

TEST_F(Janelas, AlteraSenhaFicaAbertaAteDarCerto) {
  talmir::Estado().usuario = "MESTRE";
  TF_GASISPAS d;
  d.show();
  EXPECT_EQ(d.windowTitle(), "Altera Senha");
  EXPECT_EQ(d.findChild<QLabel*>("USERNAME_LABEL")->text(), "MESTRE");
  auto* anterior = Filho<QLineEdit>(&d, "oldpass_edt");
  auto* nova = Filho<QLineEdit>(&d, "newpass_edt");
  auto* verificacao = Filho<QLineEdit>(&d, "verificpass_edt");
  // The old-password field takes at most six characters and masks them.
  EXPECT_EQ(anterior->maxLength(), 6);
  EXPECT_EQ(anterior->echoMode(), QLineEdit::Password);
  teste::Digita(anterior, "q");
  EXPECT_EQ(anterior->text(), "Q");  // typed in upper case
  teste::Tecla(verificacao, Qt::Key_Return);  // Enter moves on, it does not press OK
  EXPECT_TRUE(mensagens.itens.empty());

  auto* ok = Filho<QPushButton>(&d, "OKBtn");
  // OK with no new password shows error 2023 and keeps the dialog open. Once new and verification
  // match, OK shows "Senha Alterada !", accepts the dialog and stores the new password.
  ok->click();
  EXPECT_EQ(Mensagens(mensagens), QStringList{"Erro:2023 - Nova Senha é obrigatória."});
  EXPECT_TRUE(d.isVisible());
  nova->setText("NOVA");
  verificacao->setText("NOVA");
  ok->click();
  EXPECT_EQ(Mensagens(mensagens).back(), "Senha Alterada !");
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(talmir::Confere_Senha("MESTRE", "NOVA"));
}

TEST_F(Janelas, UsuariosComDialogosDeInclusaoSenhaEExclusao) {
  TF_GASISUSU u;
  u.show();
  EXPECT_EQ(u.windowTitle(), "Usuários");
  auto* combo = Filho<QComboBox>(&u, "Usuario_ComboBox");
  auto* grade = Filho<QTableWidget>(&u, "Opcoes_StringGrid");
  ASSERT_TRUE(combo && grade);
  EXPECT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->currentText(), "MESTRE");
  ASSERT_EQ(grade->rowCount(), 1);
  EXPECT_EQ(grade->columnCount(), 5);
  // With MESTRE holding TUDO the grid has one row: marker, description and code. Only the marker
  // and description columns show, at widths 24 and 540.
  EXPECT_EQ(grade->item(0, 0)->text(), " > ");
  EXPECT_EQ(grade->item(0, 1)->text(), "Todas as Opcoes do Sistema");
  EXPECT_EQ(grade->item(0, 2)->text(), "TUDO");
  EXPECT_EQ(grade->columnWidth(0), 24);
  EXPECT_EQ(grade->columnWidth(1), 540);
  for (int c : {2, 3, 4}) EXPECT_TRUE(grade->isColumnHidden(c)) << c;
  const struct {
    const char* nome;
    QString texto, dica;
  } botoes[] = {{"ADICIONAR_BUTTON", "Adicionar", "Adicionar Novo Usuario"},
                {"ALTERA_BUTTON", "Alt. Senha", "Altera Password de Usuario Existente"},
                {"ELIMINAR_BUTTON", "Eliminar", "Eliminar Usuario"},
                {"Grava_Button", "&Gravar", ""},
                {"Button3", "&Sair", ""}};
  for (const auto& b : botoes) {
    auto* p = Filho<QPushButton>(&u, b.nome);
    if (!p) continue;
    EXPECT_EQ(p->text(), b.texto);
    EXPECT_EQ(p->toolTip(), b.dica);
  }

  grade->setCurrentCell(0, 1);
  // Return and a double click each toggle the current row's marker, between " > " and three
  // spaces.
  teste::Tecla(grade, Qt::Key_Return);
  EXPECT_EQ(grade->item(0, 0)->text(), "   ");
  emit grade->cellDoubleClicked(0, 1);
  EXPECT_EQ(grade->item(0, 0)->text(), " > ");

  // Answers the add dialog when it opens, creating account ANA with password ABC.
  teste::Ao_Abrir("F_SISUSU03", [](QWidget* d) {
    d->findChild<QLineEdit*>("ADD_USERNAME_EDT")->setText("ANA");
    d->findChild<QLineEdit*>("add_password_edt")->setText("ABC");
    d->findChild<QPushButton*>("OKBtn")->click();
  });
  Filho<QPushButton>(&u, "ADICIONAR_BUTTON")->click();
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(1), "ANA");
  teste::Digita(combo, "A");  // typing never picks an account
  EXPECT_EQ(combo->currentText(), "MESTRE");

  combo->setCurrentIndex(1);
  // An account with no rights gets a single-space marker, not the three spaces left by toggling.
  EXPECT_EQ(grade->item(0, 0)->text(), " ");  // ANA has no rights yet
  teste::Ao_Abrir("F_SISUSU02", [](QWidget* d) {
    d->findChild<QLineEdit*>("NOVA_PASSWORD_EDT")->setText("XYZ");
    d->findChild<QPushButton*>("OKBtn")->click();
  });
  Filho<QPushButton>(&u, "ALTERA_BUTTON")->click();
  EXPECT_TRUE(talmir::Confere_Senha("ANA", "XYZ"));

  // The queued true answers the delete question. Afterwards only MESTRE remains in the combo, in
  // the grid marker and in SYSUAF.
  mensagens.respostas = {true};
  Filho<QPushButton>(&u, "ELIMINAR_BUTTON")->click();
  EXPECT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->currentText(), "MESTRE");
  EXPECT_EQ(grade->item(0, 0)->text(), " > ");
  EXPECT_EQ(Conta("SYSUAF"), 1);
}

TEST_F(Janelas, NovaSenhaVaziaEhCancelamento) {
  TF_SISUSU02 d;
  d.show();
  EXPECT_EQ(d.windowTitle(), "Altera Senha");
  d.findChild<QPushButton*>("OKBtn")->click();
  // OK with an empty new password rejects the dialog rather than showing an error.
  EXPECT_EQ(d.result(), QDialog::Rejected);
  TF_SISUSU03 a;
  EXPECT_EQ(a.windowTitle(), "Adiciona Usuário");
  EXPECT_EQ(a.findChild<QLineEdit*>("ADD_USERNAME_EDT")->maxLength(), 15);
}

TEST(Aplicacao, ErrosDosTratadoresNaoAtravessamOLacoDeEventos) {
  teste::App();
  ui::Sink_Gravador gravador;
  ui::Sink_Escopo escopo(gravador);
  // An exception thrown in a handler reaches the active sink as a message, and the application
  // keeps running. A Fim_Programa instead ends it with its code, here 3.
  QTimer::singleShot(0, [] { throw std::runtime_error("falhou"); });
  QCoreApplication::processEvents();
  EXPECT_EQ(gravador.Textos(), std::vector<std::string>{"falhou"});
  EXPECT_FALSE(teste::App().Terminou());
  QTimer::singleShot(0, [] { throw ui::Fim_Programa(3, "fim"); });
  QCoreApplication::processEvents();
  EXPECT_TRUE(teste::App().Terminou());
  EXPECT_EQ(teste::App().Codigo_Saida(), 3);
}

}  // namespace
