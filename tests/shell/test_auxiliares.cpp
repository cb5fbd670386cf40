// The auxiliary windows, the backup window and the whole main menu under Qt.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <fstream>

#include "auxiliares.h"
#include "banco_teste.h"
#include "configuracao.h"
#include "estado.h"
#include "janelas_auxiliares.h"
#include "menu.h"
#include "qt_teste.h"
#include "qt_texto.h"
#include "tf_gamenu.h"
#include "tfrm_backup_restore.h"

namespace fs = std::filesystem;

namespace {

// Converts the recorded messages to QString so they can be compared with QString literals.
QStringList Mensagens(const ui::Sink_Gravador& g) {
  QStringList l;
  for (const auto& t : g.Textos()) l << uiqt::Q(t);
  return l;
}

// Written in binary so CR LF pairs and Windows-1252 bytes reach the file exactly as given.
void Grava(const std::string& caminho, const std::string& bytes) {
  std::ofstream f(caminho, std::ios::binary);
  f << bytes;
}

class Auxiliares : public teste::Banco {
 protected:
  void SetUp() override {
    teste::App();
    Banco::SetUp();
    // Windows look for their files in the fixture's temporary base folder.
    talmir::Estado().pasta = pasta->Texto();
  }
};

// With no read-me, there is a single Erro:2045 message naming the full path. The window still
// opens with an empty, read-only, fixed-pitch memo whose scroll bars are always shown.
TEST_F(Auxiliares, LeiameAusenteMostra2045EAJanelaVazia) {
  TFRM_LEIAME w;
  EXPECT_EQ(w.windowTitle(), "FPO_LEIAME");
  ASSERT_EQ(Mensagens(mensagens).size(), 1);
  EXPECT_EQ(Mensagens(mensagens)[0],
            QString::fromStdString("Erro:2045 - Arquivo " + pasta->Texto() + "TALMIR_LEIAME.txt não encontrado"));
  EXPECT_TRUE(w.Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(w.Memo1->isReadOnly());
  EXPECT_TRUE(w.Memo1->font().fixedPitch());
  EXPECT_EQ(w.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(w.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// The raw file holds Windows-1252 bytes. The memo shows the same words as Unicode, with no message
// and no carriage returns left.
TEST_F(Auxiliares, LeiameEntregueEmWindows1252ApareceComAcentos) {
  // The read-me the build places beside the programs.
  fs::copy_file(teste::Bin("TALMIR_LEIAME.txt"), pasta->Texto() + "TALMIR_LEIAME.txt");
  std::string bytes = teste::Le_Arquivo(pasta->Texto() + "TALMIR_LEIAME.txt");
  EXPECT_NE(bytes.find("produ\xE7\xE3o"), std::string::npos) << "Windows-1252 bytes";
  TFRM_LEIAME w;
  EXPECT_TRUE(mensagens.itens.empty());
  const QString t = w.Memo1->toPlainText();
  EXPECT_TRUE(t.contains("Verificador da produção ambulatorial")) << t.left(200).toStdString();
  EXPECT_TRUE(t.contains("Como começar"));
  EXPECT_FALSE(t.contains('\r'));
}

// Of these names, only .txt and .rej files in any letter case are listed, in the order a.txt,
// B.TXT, c.rej, f.REJ. ".bak" after ".txt", a name without a dot, and the sub-folder are all left
// out. The content is decoded from Windows-1252, CR LF becomes LF, and the final line break is
// dropped.
TEST_F(Auxiliares, VisualizadorListaSoTxtERejEODuploCliqueTrocaOConteudo) {
  for (const char* n : {"a.txt", "B.TXT", "c.rej", "d.log", "e.txt.bak", "f.REJ", "gtxt"})
    Grava(pasta->Texto() + n, std::string("linha de ") + n + "\r\nA\xE7\xE3o \x80\r\n");
  fs::create_directory(pasta->Texto() + "sub");
  TF_LER_ARQ w(nullptr, pasta->Texto());
  EXPECT_EQ(w.windowTitle(), "Leitura de Arquivos com extensão TXT");
  QStringList nomes;
  for (int i = 0; i < w.FileListBox1->count(); ++i) nomes << w.FileListBox1->item(i)->text();
  EXPECT_EQ(nomes, (QStringList{"a.txt", "B.TXT", "c.rej", "f.REJ"}));
  // Each double click replaces the memo rather than appending. Row 2 is c.rej, and its text alone
  // is shown.
  w.FileListBox1->setCurrentRow(0);
  w.FileListBox1DblClick();
  EXPECT_EQ(w.Memo1->toPlainText(), "linha de a.txt\nAção €");
  w.FileListBox1->setCurrentRow(2);
  w.FileListBox1DblClick();
  EXPECT_EQ(w.Memo1->toPlainText(), "linha de c.rej\nAção €");
  w.BitBtn2Click();
  EXPECT_TRUE(w.Memo1->toPlainText().isEmpty());
  EXPECT_NE(w.findChild<QPushButton*>("BitBtn2"), nullptr);
  EXPECT_EQ(w.findChild<QPushButton*>("BitBtn2")->text(), "Limpar Conteúdo");
  // Into the sub-folder: no text files there.
  auto itens = w.DirectoryListBox1->findItems("sub", Qt::MatchExactly);
  ASSERT_EQ(itens.size(), 1);
  // Emitting itemActivated enters the sub-folder just as a user's activation would. The file list
  // then empties without raising a message.
  emit w.DirectoryListBox1->itemActivated(itens[0]);
  EXPECT_EQ(w.FileListBox1->count(), 0);
  EXPECT_TRUE(mensagens.itens.empty());
}

// 1,000,000 lines of 99 'x' plus a newline is 100 MB. Carrega_Arquivo stops below 50,000 lines and
// makes its last line a warning, and the window's text ends with "***".
TEST_F(Auxiliares, ArquivoEnormeECortadoComAviso) {
  const std::string grande = pasta->Texto() + "grande.txt";
  {
    std::ofstream f(grande, std::ios::binary);
    std::string linha(99, 'x');
    linha += "\n";
    for (int i = 0; i < 1'000'000; ++i) f << linha;  // 100 MB
  }
  auto t = talmir::Carrega_Arquivo(grande);
  EXPECT_TRUE(t.cortado);
  EXPECT_LT(t.linhas.size(), 50'000u);
  EXPECT_NE(t.linhas.back().find("Arquivo muito grande"), std::string::npos);
  TF_LER_ARQ w(nullptr, pasta->Texto());
  w.FileListBox1->setCurrentRow(0);
  w.FileListBox1DblClick();
  EXPECT_TRUE(w.Memo1->toPlainText().endsWith("***"));
  fs::remove(grande);
}

// The report path is the base folder plus "TLM_" + manager + ".TXT". When the file is missing, it
// is still shown in Cabecalho next to an Erro:2045 message.
TEST_F(Auxiliares, RelatorioDoGestor) {
  TF_rel_talmir sem(nullptr, "351000");
  EXPECT_EQ(sem.windowTitle(), "Relatorio do TALMIR");
  const QString caminho = QString::fromStdString(pasta->Texto() + "TLM_351000.TXT");
  ASSERT_EQ(Mensagens(mensagens).size(), 1);
  EXPECT_EQ(Mensagens(mensagens)[0], "Erro:2045 - Arquivo " + caminho + " não encontrado");
  EXPECT_EQ(sem.Cabecalho->text(), caminho);
  EXPECT_TRUE(sem.Memo1->toPlainText().isEmpty());

  mensagens.itens.clear();
  Grava(pasta->Texto() + "TLM_351000.TXT", "Erro na fase 1: sem programa\xE7\xE3o\r\n");
  TF_rel_talmir com(nullptr, "351000");
  EXPECT_TRUE(mensagens.itens.empty());
  EXPECT_EQ(com.Memo1->toPlainText(), "Erro na fase 1: sem programação");
  // A report that cannot be read: the report viewer's own message, the window still opens.
  mensagens.itens.clear();
  // A directory with the report's name cannot be read as a file, which produces the viewer's own
  // message instead of Erro:2045.
  fs::create_directory(pasta->Texto() + "TLM_359999.TXT");
  TF_rel_talmir ilegivel(nullptr, "359999");
  EXPECT_EQ(Mensagens(mensagens), QStringList{"Erro na abertura/leitura do relatorio"});
  EXPECT_TRUE(ilegivel.Memo1->toPlainText().isEmpty());
  // Opening by function, as the load window's button does; closed by its own button.
  teste::Ao_Abrir("F_rel_talmir", [](QWidget* w) { w->findChild<QPushButton*>("BitBtn1")->click(); });
  Abre_Relatorio_TALMIR(nullptr, "351000");
}

TEST_F(Auxiliares, SobreMostraVersaoEContatoDaInstalacao) {
  // The setting is stored as Windows-1252, and the memo shows it as Unicode.
  cfg::Atual().Define(cfg::kContatoSuporte, "Suporte: Jo\xE3o, ramal 1234");
  TF_CeAbout w;
  EXPECT_EQ(w.windowTitle(), "Sobre o Sistema");
  // exec() blocks, so the checks run inside the handler. Return activates the default OK button,
  // giving Accepted.
  teste::Ao_Abrir("F_CeAbout", [](QWidget* j) {
    EXPECT_EQ(j->findChild<QLabel*>("Label_Versao")->text(), "03.25");
    EXPECT_EQ(j->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "Suporte: João, ramal 1234");
    auto* ok = j->findChild<QPushButton*>("OKButton");
    EXPECT_TRUE(ok->isDefault());
    teste::Tecla(j, Qt::Key_Return);
  });
  EXPECT_EQ(w.exec(), QDialog::Accepted);
  // The configuration is reset so the support contact does not leak into later tests.
  cfg::Atual() = cfg::Configuracao();
}

TEST_F(Auxiliares, JanelaDeBackupComDialogoCanceladoNaoIniciaOServico) {
  Kit("200904A");
  TFRM_BACKUP_RESTORE w;
  EXPECT_EQ(w.windowTitle(), "Backup e Restore do banco");
  // The file choosers are replaced. An empty path stands for a cancelled dialog: both operations
  // report cancelado, show no message, leave the database bytes unchanged, and keep the
  // connection.
  w.escolhe_backup = [] { return std::string(); };
  w.escolhe_restauro = [] { return std::string(); };
  std::string antes = teste::Le_Arquivo(banco);
  w.Button3Click();
  EXPECT_TRUE(w.ultimo.cancelado);
  w.Button2Click();
  EXPECT_TRUE(w.ultimo.cancelado);
  EXPECT_TRUE(mensagens.itens.empty());
  EXPECT_TRUE(w.Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(teste::Le_Arquivo(banco) == antes);
  EXPECT_TRUE(dm->Juv_Local_IBDatabase.Conectado());

  const std::string gdk = pasta->Texto() + "B.GDK";
  w.escolhe_backup = [gdk] { return gdk; };
  w.Button3Click();
  EXPECT_TRUE(w.ultimo.ok);
  EXPECT_EQ(Mensagens(mensagens).back(), "Backup Concluído com Sucesso");
  EXPECT_FALSE(w.Memo1->toPlainText().isEmpty());

  // A restore: the window fades under "BCK" around the re-keying and says so.
  w.Memo1->clear();
  w.escolhe_restauro = [gdk] { return gdk; };
  w.Button2Click();
  EXPECT_TRUE(w.ultimo.ok) << w.ultimo.erro;
  EXPECT_EQ(w.fim, -1);
  EXPECT_EQ(Mensagens(mensagens).back(), "Restauração Concluída com Sucesso");
  EXPECT_TRUE(w.Memo1->toPlainText().contains("finishing, closing, and going home"));
  EXPECT_DOUBLE_EQ(w.windowOpacity(), 250 / 255.0);  // Revela_Janela's last step from 100
  EXPECT_TRUE(dm->Juv_Local_IBDatabase.Conectado());
}

// Every entry of the main menu: the ones that open a window open it, and it closes.
TEST_F(Auxiliares, MenuInteiroAbreEFechaCadaJanela) {
  // Every menu entry is triggered except submenus and "Sair1", which would end the main window, as
  // the final Terminou check shows. The six entries in the map must each open their window, which
  // is then rejected.
  Kit("200904A");
  TF_GAMENU w;
  const std::map<std::string, QString> janelas = {
      {"UTLBKP", "FRM_BACKUP_RESTORE"}, {"SobreoSistema1", "F_CeAbout"},   {"LEIAME1", "FRM_LEIAME"},
      {"LerArquivoTextotxt1", "F_LER_ARQ"}, {"CONUSU", "F_GASISUSU"},       {"CONSEN", "F_GASISPAS"},
  };
  int abertas = 0;
  for (const auto& e : talmir::Entradas_Menu()) {
    QAction* a = w.Entrada(e.nome);
    ASSERT_NE(a, nullptr) << e.nome;
    if (a->menu() || e.nome == "Sair1") continue;
    SCOPED_TRACE(e.nome);
    auto it = janelas.find(e.nome);
    QString aberta;
    if (it != janelas.end())
      teste::Ao_Abrir(it->second, [&aberta](QWidget* j) {
        aberta = j->objectName();
        static_cast<QDialog*>(j)->reject();
      });
    a->setEnabled(true);
    a->trigger();
    if (it != janelas.end()) {
      EXPECT_EQ(aberta, it->second);
      ++abertas;
    }
    // Messages from entries that open no window are cleared, so each entry starts with none.
    mensagens.itens.clear();
  }
  EXPECT_EQ(abertas, 6);
  EXPECT_FALSE(w.Terminou());
}

// Pictures of the four windows with accented text, under a virtual X display
// (run by hand: TALMIR_CAPTURA_PASTA=/tmp/x xvfb-run -a test_shell_auxiliares --gtest_filter=*Captura*).
TEST_F(Auxiliares, CapturaDasJanelas) {
  // Runs only when TALMIR_CAPTURA_PASTA names an output folder. Otherwise the test is skipped.
  const char* destino = std::getenv("TALMIR_CAPTURA_PASTA");
  if (!destino) GTEST_SKIP() << "only under a virtual display";
  fs::copy_file(teste::Bin("TALMIR_LEIAME.txt"), pasta->Texto() + "TALMIR_LEIAME.txt");
  // This file's literals are UTF-8: the files and the setting get Windows-1252.
  Grava(pasta->Texto() + "TLM_351000.TXT",
        uiqt::Cp1252("Relatório de verificação - gestor 351000\r\nErro: procedimento sem programação orçamentária\r\n"));
  Grava(pasta->Texto() + "notas.txt", uiqt::Cp1252("Observações: ação, função, € e “aspas”\r\n"));
  cfg::Atual().Define(cfg::kContatoSuporte, uiqt::Cp1252("Suporte técnico: Secretaria de Saúde, ramal 1234"));
  // Shows the window and waits up to 300 rounds of 10 ms for the display to expose it, then 50
  // more so it can paint. Opacity is forced to 1 so a window that fades in is grabbed fully
  // opaque.
  auto grava = [destino](QDialog* j, const char* nome) {
    j->show();
    for (int i = 0; i < 300 && !(j->windowHandle() && j->windowHandle()->isExposed()); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    j->setWindowOpacity(1.0);
    j->repaint();
    QCoreApplication::processEvents();
    QImage im = j->grab().toImage();
    EXPECT_TRUE(im.save(QString::fromLocal8Bit(destino) + "/" + nome + ".png"));
    j->hide();
  };
  TF_CeAbout sobre;
  grava(&sobre, "sobre");
  TFRM_LEIAME leiame;
  grava(&leiame, "leiame");
  TF_LER_ARQ ler(nullptr, pasta->Texto());
  auto achados = ler.FileListBox1->findItems("notas.txt", Qt::MatchExactly);
  ASSERT_EQ(achados.size(), 1);
  ler.FileListBox1->setCurrentItem(achados[0]);
  ler.FileListBox1DblClick();
  grava(&ler, "ler_arquivo");
  TF_rel_talmir rel(nullptr, "351000");
  grava(&rel, "relatorio");
  // Resets the configuration, whose support contact was changed above.
  cfg::Atual() = cfg::Configuracao();
}

}  // namespace
