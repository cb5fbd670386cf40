// A picture of the main window taken from a virtual X display is not blank.
// The test starts itself again under xvfb-run; the child draws and grabs.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <set>

#include "banco_teste.h"
#include "qt_teste.h"
#include "tf_gamenu.h"

namespace {

const char* kVariavel = "TALMIR_CAPTURA_ARQUIVO";

std::string Proprio_Executavel() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

TEST(Captura, JanelaPrincipalSobXvfbNaoEstaEmBranco) {
  if (std::getenv(kVariavel)) GTEST_SKIP() << "child run";
  teste::Pasta_Temporaria pasta;
  const std::string png = pasta.Texto() + "principal.png";
  teste::Saida s = teste::Executa("env QT_QPA_PLATFORM=xcb " + std::string(kVariavel) + "=" + png +
                                  " xvfb-run -a -s '-screen 0 1024x768x24' " + Proprio_Executavel() +
                                  " --gtest_filter=Captura_Filho.*");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  ASSERT_EQ(s.texto.find("SKIPPED"), std::string::npos) << s.texto;
  QImage imagem(QString::fromStdString(png));
  ASSERT_FALSE(imagem.isNull()) << s.texto;
  EXPECT_GE(imagem.width(), 400);
  EXPECT_GE(imagem.height(), 300);
  std::map<QRgb, long> cores;
  for (int y = 0; y < imagem.height(); ++y)
    for (int x = 0; x < imagem.width(); ++x) ++cores[imagem.pixel(x, y)];
  long maior = 0;
  for (const auto& [cor, n] : cores) maior = std::max(maior, n);
  const long total = static_cast<long>(imagem.width()) * imagem.height();
  // Menu bar, status area and their texts: many colours, none covering nearly all of it.
  EXPECT_GE(cores.size(), 8u);
  EXPECT_LT(maior, total * 99 / 100);
}

class Captura_Filho : public teste::Banco {
 protected:
  void SetUp() override {
    if (!std::getenv(kVariavel)) GTEST_SKIP() << "runs only under the capture test";
    teste::App();
    Banco::SetUp();
    Kit("200904A");
  }
};

TEST_F(Captura_Filho, GravaAImagem) {
  TF_GAMENU w;
  teste::Ao_Abrir("FrmSplash", [](QWidget* s) { teste::Tecla(s, Qt::Key_Return); });
  w.show();
  w.FormActivate();
  ASSERT_FALSE(w.Terminou());
  // Wait until the X server shows the window, then let it paint.
  for (int i = 0; i < 2000 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(w.windowHandle()->isExposed());
  w.repaint();
  QCoreApplication::processEvents();
  QApplication::sync();
  QImage imagem = w.screen()->grabWindow(w.winId()).toImage();
  ASSERT_FALSE(imagem.isNull());
  ASSERT_TRUE(imagem.save(QString::fromLocal8Bit(std::getenv(kVariavel))));
}

}  // namespace
