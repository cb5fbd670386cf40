// The opener's window with real widgets (offscreen): names, captions and the
// enabling of its buttons; and one picture of it from a virtual X display
// after a successful extraction.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "../shell/qt_teste.h"
#include "banco_teste.h"
#include "bomba_qt.h"
#include "configuracao.h"
#include "container.h"
#include "estado.h"
#include "tfovantro.h"

namespace fs = std::filesystem;

namespace {

// Set only in the child process: it names the PNG the child writes and decides which of the two
// capture tests runs.
const char* kVariavel = "VANTRO_CAPTURA_ARQUIVO";

class Janela_Vantro : public ::testing::Test {
 protected:
  void SetUp() override {
    teste::App();
    uiqt::Instala_Bomba_Qt();
    cfg::Atual() = cfg::Configuracao();
    talmir::Estado().pasta = pasta.Texto();
    vantro::Senhas s;
    s.arquivo = cfg::Atual().Valor("senha_vantro");
    s.multiplicador = cfg::Atual().Inteiro("remessa_multiplicador");
    s.parcela = cfg::Atual().Inteiro("remessa_parcela");
    janela = std::make_unique<TFoVANTRO>(s);
    janela->show();
  }
  void TearDown() override {
    // The window is destroyed before the message hook is cleared, the reverse of the order in
    // SetUp.
    janela.reset();
    ui::Define_Bomba_Mensagens(nullptr);
  }
  template <typename T>
  T* Filho(const char* nome) {
    // Looks the widget up by object name anywhere under the window; a missing one is reported as a
    // failure that names it.
    T* w = janela->findChild<T*>(QString::fromLatin1(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
  std::string Exporta(const std::string& base) {
    // Writes a database, packs it into a container and removes the database, returning the
    // container's path.
    std::ofstream(pasta.caminho() / (base + ".GDB"), std::ios::binary) << "banco";
    talmir::Empacota_Remessa(pasta.caminho().string(), base);
    fs::remove(pasta.caminho() / (base + ".GDB"));
    return (pasta.caminho() / (base + ".QXV")).string();
  }
  teste::Pasta_Temporaria pasta;
  std::unique_ptr<TFoVANTRO> janela;
};

TEST_F(Janela_Vantro, ControlesDaJanela) {
  // Object names and captions are checked exactly; both buttons start enabled.
  EXPECT_EQ(janela->objectName(), "FoVANTRO");
  EXPECT_EQ(janela->windowTitle(), "Abre QXV");
  auto* rotulo = Filho<QLabel>("Label1");
  EXPECT_EQ(rotulo->text(), "Arquivo QXV");
  EXPECT_TRUE(rotulo->font().bold());
  EXPECT_TRUE(Filho<QLineEdit>("Path_QXV_Edit")->text().isEmpty());
  EXPECT_EQ(Filho<QToolButton>("SpeedButton2")->text(), "...");
  EXPECT_EQ(Filho<QPushButton>("Button1")->text(), "Executar");
  EXPECT_EQ(Filho<QPushButton>("Button2")->text(), "Sair");
  auto* memo = Filho<QPlainTextEdit>("Memo1");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(Filho<QPushButton>("Button1")->isEnabled());
  EXPECT_TRUE(Filho<QPushButton>("Button2")->isEnabled());
}

TEST_F(Janela_Vantro, ExecutarUmaVezSoEOSairSoNoSucesso) {
  Filho<QLineEdit>("Path_QXV_Edit")->setText(QString::fromStdString(Exporta("AM43149001N200905")));
  // After a successful run Executar is disabled so it runs only once, while Sair stays enabled and
  // hides the window.
  Filho<QPushButton>("Button1")->click();
  EXPECT_FALSE(Filho<QPushButton>("Button1")->isEnabled());
  EXPECT_TRUE(Filho<QPushButton>("Button2")->isEnabled());
  const QStringList linhas = Filho<QPlainTextEdit>("Memo1")->toPlainText().split('\n');
  ASSERT_EQ(linhas.size(), 2);
  // Each memo line starts with an HH:MM:SS stamp followed by " - ".
  EXPECT_TRUE(linhas[0].contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d - Abrindo QXV - "))) << linhas[0].toStdString();
  EXPECT_TRUE(linhas[1].endsWith(" - Abertura do QXV concluída.")) << linhas[1].toStdString();
  EXPECT_TRUE(fs::exists(pasta.caminho() / "AM43149001N200905.GDB"));
  Filho<QPushButton>("Button2")->click();
  EXPECT_FALSE(janela->isVisible());
}

TEST_F(Janela_Vantro, DanificadoDesabilitaOsDoisBotoes) {
  const std::string qxv = Exporta("AM43149001N200905");
  // Overwriting the exported container with a few bytes makes the extraction fail, which disables
  // both buttons.
  std::ofstream(qxv, std::ios::binary | std::ios::trunc) << "PK estragado";
  Filho<QLineEdit>("Path_QXV_Edit")->setText(QString::fromStdString(qxv));
  Filho<QPushButton>("Button1")->click();
  EXPECT_FALSE(Filho<QPushButton>("Button1")->isEnabled());
  EXPECT_FALSE(Filho<QPushButton>("Button2")->isEnabled());
  EXPECT_TRUE(Filho<QPlainTextEdit>("Memo1")->toPlainText().contains(" - Erro na extração do BD."));
}

std::string Proprio_Executavel() {
  std::error_code ec;
  // Reads the running executable's path through the Linux /proc link; on failure ec is set and the
  // path comes back empty.
  return fs::read_symlink("/proc/self/exe", ec).string();
}

TEST(Captura_Vantro, JanelaSobXvfbDepoisDaExtracao) {
  // The child run sets the variable, so this test skips there and never starts itself again.
  if (std::getenv(kVariavel)) GTEST_SKIP() << "child run";
  teste::Pasta_Temporaria pasta;
  const std::string png = pasta.Texto() + "vantro.png";
  // Reruns this executable on a virtual X display through xvfb-run with the xcb platform,
  // selecting only the child fixture's tests and passing the PNG path in the variable.
  teste::Saida s = teste::Executa("env QT_QPA_PLATFORM=xcb " + std::string(kVariavel) + "=" + png +
                                  " xvfb-run -a -s '-screen 0 1024x768x24' " + Proprio_Executavel() +
                                  " --gtest_filter=Janela_Vantro_Filho.*");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  // A skipped child also exits 0, so the output must not mention SKIPPED.
  ASSERT_EQ(s.texto.find("SKIPPED"), std::string::npos) << s.texto;
  QImage imagem(QString::fromStdString(png));
  ASSERT_FALSE(imagem.isNull()) << s.texto;
  std::map<QRgb, long> cores;
  for (int y = 0; y < imagem.height(); ++y)
    for (int x = 0; x < imagem.width(); ++x) ++cores[imagem.pixel(x, y)];
  EXPECT_GE(imagem.width(), 300);
  EXPECT_GE(cores.size(), 8u);  // text, frames and buttons, not a blank rectangle
}

class Janela_Vantro_Filho : public Janela_Vantro {
 protected:
  void SetUp() override {
    // Outside the capture run this fixture skips before building the window.
    if (!std::getenv(kVariavel)) GTEST_SKIP() << "runs only under the capture test";
    Janela_Vantro::SetUp();
  }
};

TEST_F(Janela_Vantro_Filho, GravaAImagem) {
  Filho<QLineEdit>("Path_QXV_Edit")->setText(QString::fromStdString(Exporta("AM43149001N200905")));
  Filho<QPushButton>("Button1")->click();
  ASSERT_TRUE(Filho<QPushButton>("Button2")->isEnabled());
  // Waits up to 2000 rounds of at most 10 ms each, about 20 seconds, for the window to have a
  // native handle and be exposed on the display.
  for (int i = 0; i < 2000 && !(janela->windowHandle() && janela->windowHandle()->isExposed()); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(janela->windowHandle()->isExposed());
  // Repainting, draining the events and syncing with the X server make sure the drawing has
  // reached the display before the grab.
  janela->repaint();
  QCoreApplication::processEvents();
  QApplication::sync();
  // Grabs only the window's own area from its screen, not the whole display.
  QImage imagem = janela->screen()->grabWindow(janela->winId()).toImage();
  ASSERT_FALSE(imagem.isNull());
  ASSERT_TRUE(imagem.save(QString::fromLocal8Bit(std::getenv(kVariavel))));
}

}  // namespace
