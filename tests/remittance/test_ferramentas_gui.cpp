// The remittance tool windows on real widgets off screen: names, captions,
// enabling rules, and each window's work reaching the core; the main menu
// entries open them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "apoio_importacao.h"
#include "estado.h"
#include "importacao.h"
#include "qt_teste.h"
#include "texto.h"
#include "tf_cons_gestores.h"
#include "tf_gamenu.h"
#include "tf_ler_qxv.h"
#include "tf_unzip_remessa.h"
#include "tf_valida_checksum.h"

// Lets gtest print a QString in a failed expectation as quoted text, converted through
// toStdString, instead of as raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Window tests built on the import fixture: each test gets the local database, the message sink
// and a fresh remittance folder, and can import real containers before opening a window.
class Janelas_Ferramentas : public teste::Base_Importacao {
 protected:
  void SetUp() override {
    teste::App();
    Base_Importacao::SetUp();
    // The trailing slash matters: Pasta() removes exactly one last character to give the windows
    // the folder path without it.
    dir = pasta->Texto() + "remessas/";
    std::filesystem::create_directories(dir);
  }
  // Window messages are held in CP-1252, so each one is converted to UTF-8 before it is compared
  // with plain UTF-8 literals such as "Exclusão concluida com sucesso".
  std::vector<std::string> Mensagens_Utf8() {
    std::vector<std::string> v;
    for (const auto& t : mensagens.Textos()) v.push_back(texto::Cp1252_Para_Utf8(t));
    return v;
  }
  // Drops the final '/' of dir, so ".../remessas/" becomes ".../remessas"; dir is never empty once
  // SetUp has run.
  QString Pasta() const { return QString::fromStdString(dir.substr(0, dir.size() - 1)); }
  // A manager record with only its code set; every other field keeps the default of
  // teste::Gestor_Remessa.
  static teste::Gestor_Remessa G(const std::string& g) {
    teste::Gestor_Remessa r;
    r.gestor = g;
    return r;
  }
  std::string dir;
  // Panel handed to Importacao_BDTALMIR as its display, so imports run with no visible window.
  ui::Painel_Memoria painel;
};

// Empty database: the timer is already armed at construction, FormShow puts up the waiting
// caption, and the timer handler finds no consolidated manager, so it reports 2087, stops the
// timer and hides the window.
TEST_F(Janelas_Ferramentas, ConsultaGestoresSemGestorAvisaEFecha) {
  talmir::TF_CONS_GESTORES j;
  EXPECT_EQ(j.objectName(), "F_CONS_GESTORES");
  EXPECT_EQ(j.windowTitle(), "Consulta Gestores");
  EXPECT_TRUE(j.Timer()->isActive());
  auto* excluir = j.findChild<QPushButton*>("BitBtn1");
  auto* todos = j.findChild<QCheckBox*>("cb_todos");
  EXPECT_EQ(excluir->text(), "&Excluir");
  EXPECT_FALSE(excluir->isEnabled());
  EXPECT_EQ(j.findChild<QPushButton*>("BitBtn2")->text(), "&Sair");
  EXPECT_EQ(todos->text(), "Marcar Todos os Gestores");
  j.FormShow();
  EXPECT_EQ(j.findChild<QLabel*>("Panel1")->text(), "Aguarde, verificando base de dados...");
  // Shown first so that the later isVisible check proves the handler closed the window, not that
  // it was never opened.
  j.show();
  // The handler is called directly instead of waiting for the QTimer, which keeps the test
  // synchronous.
  j.Timer1Timer();
  EXPECT_FALSE(j.Timer()->isActive());
  EXPECT_EQ(Mensagens_Utf8(), std::vector<std::string>{"Erro:2087 - NENHUM GESTOR CONSOLIDADO"});
  EXPECT_FALSE(excluir->isEnabled());
  EXPECT_FALSE(j.isVisible());
  // An empty list unticks the box.
  todos->click();
  EXPECT_FALSE(todos->isChecked());
}

// Two managers are imported, then the list order, the select-all box and a Delete that acts only
// on ticked items are checked.
TEST_F(Janelas_Ferramentas, ConsultaGestoresListaMarcaEExclui) {
  const std::string nome = Cria_Remessa(dir, {G("431490"), G("430010")});
  talmir::Importacao_BDTALMIR imp(*dm, painel);
  ASSERT_EQ(imp.Importa(dir, {nome})[0].desfecho, talmir::Desfecho_Remessa::Importada);
  // Clears the import's own messages, so the checks below see only what the window reports.
  mensagens.itens.clear();

  talmir::TF_CONS_GESTORES j;
  j.Timer1Timer();
  QListWidget* lista = j.Lista();
  ASSERT_EQ(lista->count(), 2);
  // Items come out ordered by code: 430010 is listed before 431490 although it was created second.
  EXPECT_EQ(lista->item(0)->text(), "(PM) 430010 - SMS 430010");
  EXPECT_EQ(lista->item(1)->text(), "(PM) 431490 - SMS 431490");
  auto* excluir = j.findChild<QPushButton*>("BitBtn1");
  auto* todos = j.findChild<QCheckBox*>("cb_todos");
  EXPECT_TRUE(excluir->isEnabled());
  EXPECT_EQ(j.findChild<QLabel*>("Panel1")->text(), "");
  // Nothing marked: nothing happens.
  excluir->click();
  EXPECT_TRUE(mensagens.itens.empty());
  todos->click();
  EXPECT_EQ(lista->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(lista->item(1)->checkState(), Qt::Checked);
  // A second click on the box unticks every item again.
  todos->click();
  EXPECT_EQ(lista->item(1)->checkState(), Qt::Unchecked);
  // Ticking one item by hand leaves only 431490 selected, so only that manager should be removed.
  lista->item(1)->setCheckState(Qt::Checked);
  excluir->click();
  EXPECT_EQ(j.Resultado().excluidos, std::vector<std::string>{"431490"});
  EXPECT_EQ(Mensagens_Utf8(), std::vector<std::string>{"Exclusão concluida com sucesso"});
  // Removed managers stay listed until the window opens again.
  EXPECT_EQ(lista->count(), 2);
  EXPECT_EQ(j.findChild<QLabel*>("Panel1")->text(), "");
  // The database is read on the main transaction, as Chaves_Consolidadas_Conferem does in the
  // import tests; only 430010 left in TB_CNS shows the deletion reached the consolidated data.
  dm->JUV_IBTransaction.Desfaz();
  EXPECT_EQ(Valor("select list(CNS_GESTOR) from TB_CNS"), "430010");
}

// There are two containers, one of the database's competence and one of 200809. FormActivate lists
// only the first, selecting it shows the notice naming the database competence, and a double-click
// shows the container's contents.
TEST_F(Janelas_Ferramentas, VisualizadorListaACompetenciaEMostraAsVersoes) {
  const std::string nome = Cria_Remessa(dir, {G("431490")});
  Cria_Remessa(dir, {G("430010")}, "200809");
  // The folder is passed without its slash; Label2 shows it in canonical form.
  talmir::TF_LER_QXV j(nullptr, Pasta());
  EXPECT_EQ(j.objectName(), "F_LER_QXV");
  EXPECT_EQ(j.windowTitle(), "Leitura de Arquivos de Remessa (*.QXV)");
  EXPECT_EQ(j.findChild<QLabel*>("Label1")->text(), "Dê Duplo-Clique no arquivo para ver seu conteúdo:");
  EXPECT_EQ(j.Label2->text(), QDir(Pasta()).canonicalPath());
  EXPECT_EQ(j.findChild<QPushButton*>("BitBtn1")->text(), "&Sair");
  EXPECT_EQ(j.findChild<QPushButton*>("BitBtn2")->text(), "Limpar Conteúdo");
  EXPECT_TRUE(j.Memo1->isReadOnly());
  j.FormActivate();
  // Exactly one file: the 200809 container is left out of this list.
  ASSERT_EQ(j.FileListBox1->count(), 1);
  EXPECT_EQ(j.FileListBox1->item(0)->text().toStdString(), nome);
  j.FileListBox1->setCurrentRow(0);
  EXPECT_EQ(j.Memo1->toPlainText().toStdString(),
            "AS VERSÕES MINIMAS DE CADA SISTEMA SERÃO EXIBIDAS APENAS PARA\n"
            "AS REMESSAS DA MESMA COMPETENCIA DO BANCO DE DADOS (200904)");
  j.FileListBox1DblClick();
  const QStringList linhas = j.Memo1->toPlainText().split('\n');
  ASSERT_EQ(linhas.size(), 8);
  EXPECT_EQ(linhas[0], "Gestor: 431490 - PM");
  EXPECT_EQ(linhas[4], QString::fromStdString("        JUV        : 03.00   (Minima: " + talmir::Estado().min_juv + ")"));
  // The clearing button empties the memo without closing the window.
  j.findChild<QPushButton*>("BitBtn2")->click();
  EXPECT_TRUE(j.Memo1->toPlainText().isEmpty());
}

// The two folder windows: every container of the folder, the button enabled
// while a line is marked, the work of the button.
TEST_F(Janelas_Ferramentas, DescompactacaoEVerificacaoListamTodasAsRemessas) {
  // Unlike the reader window, both folder windows list the 200809 container b as well as a.
  const std::string a = Cria_Remessa(dir, {G("431490")});
  const std::string b = Cria_Remessa(dir, {G("430010")}, "200809");
  // One row per window: expected object name, caption and button text, and whether it is the
  // checksum window, which also has Panel1 and leaves the gauge at 0.
  struct Caso {
    QString nome, titulo, acao;
    bool status;
  };
  for (const Caso& c : {Caso{"F_UNZIP_REMESSA", "F_UNZIP_REMESSA", "&Descompactar", false},
                        Caso{"F_Valida_CheckSum", "Verifica Chave de Segurança", "&Verificar", true}}) {
    SCOPED_TRACE(c.nome.toStdString());
    mensagens.itens.clear();
    // Both windows are held through their common base Janela_Pasta_Remessas, so Lista() and
    // Resultado() are checked the same way.
    std::unique_ptr<talmir::Janela_Pasta_Remessas> j;
    if (c.status)
      j = std::make_unique<talmir::TF_Valida_CheckSum>(nullptr, Pasta());
    else
      j = std::make_unique<talmir::TF_UNZIP_REMESSA>(nullptr, Pasta());
    EXPECT_EQ(j->objectName(), c.nome);
    EXPECT_EQ(j->windowTitle(), c.titulo);
    EXPECT_EQ(j->findChild<QLabel*>("Panel1") != nullptr, c.status);
    for (const char* nome : {"Label13", "DriveComboBox1", "DirectoryListBox1", "FileListBox1", "Gauge7"})
      EXPECT_NE(j->findChild<QWidget*>(nome), nullptr) << nome;
    auto* botao = j->findChild<QPushButton*>("BitBtn1");
    auto* todos = j->findChild<QCheckBox*>("cb_todos");
    EXPECT_EQ(botao->text(), c.acao);
    EXPECT_EQ(todos->text(), "Marcar Todas as Remessas");
    EXPECT_FALSE(botao->isEnabled());
    QListWidget* lista = j->Lista();
    ASSERT_EQ(lista->count(), 2);
    // b is listed first although it was created second; each line begins with the file name, and
    // for b it goes on with ": Municipal - ".
    EXPECT_TRUE(lista->item(0)->text().startsWith(QString::fromStdString(b) + ": Municipal - "));
    EXPECT_TRUE(lista->item(1)->text().startsWith(QString::fromStdString(a)));
    EXPECT_EQ(j->findChild<QListWidget*>("FileListBox1")->count(), 2);
    // The button follows the tick state of the list items themselves, not only clicks on the
    // select-all box.
    lista->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(botao->isEnabled());
    lista->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(botao->isEnabled());
    todos->click();
    EXPECT_TRUE(botao->isEnabled());
    botao->click();
    EXPECT_TRUE(j->Resultado().Ok());
    EXPECT_EQ(j->Resultado().processadas, 2);
    // After the run the gauge stands at 2 for unzipping, one step per container, and at 0 for
    // verification.
    EXPECT_EQ(j->findChild<QProgressBar*>("Gauge7")->value(), c.status ? 0 : 2);
    // A run over two containers still ends with a single closing message.
    ASSERT_EQ(mensagens.Textos().size(), 1u);
    EXPECT_EQ(texto::Cp1252_Para_Utf8(mensagens.Textos()[0]),
              c.status ? "Verificação concluida. Veja Arquivo REL_TALMIR_VRFREM.TXT" : "Remessas Descompactadas com Sucesso");
    // The second click unticks everything, which disables the button again.
    todos->click();
    EXPECT_FALSE(botao->isEnabled());
  }
}

// Each entry is triggered on the real main menu; teste::Ao_Abrir hooks the window with that object
// name, records the name and rejects the dialog, so trigger() returns.
TEST_F(Janelas_Ferramentas, MenuAbreAsJanelas) {
  TF_GAMENU w;
  talmir::Registra_Ferramentas_Remessa(w);
  const std::vector<std::pair<std::string, QString>> janelas = {
      {"CONSULTARGESTORESDOQXV1", "F_LER_QXV"},
      {"DESCOMPACTARQXVABRINDOOGDB1", "F_UNZIP_REMESSA"},
      {"VERIFICARCHAVEDESEGURANADEREMESSAQXV1", "F_Valida_CheckSum"},
  };
  for (const auto& [entrada, nome] : janelas) {
    SCOPED_TRACE(entrada);
    QString aberta;
    teste::Ao_Abrir(nome, [&aberta](QWidget* j) {
      aberta = j->objectName();
      static_cast<QDialog*>(j)->reject();
    });
    QAction* a = w.Entrada(entrada);
    ASSERT_NE(a, nullptr);
    // Enabled first, since trigger() on a disabled QAction does nothing.
    a->setEnabled(true);
    a->trigger();
    EXPECT_EQ(aberta, nome);
  }
  // The managers' window runs its timer and, with no manager, closes itself.
  QAction* a = w.Entrada("VERIFICARGESTORES1");
  a->setEnabled(true);
  a->trigger();
  EXPECT_EQ(Mensagens_Utf8(), std::vector<std::string>{"Erro:2087 - NENHUM GESTOR CONSOLIDADO"});
}

}  // namespace
