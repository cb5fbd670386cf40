// The checker's window with real widgets (offscreen): its controls, the
// municipality check on leaving the code box, and both buttons end to end.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../shell/qt_teste.h"
#include "apoio_quirnola.h"
#include "bomba_qt.h"
#include "tfrmprincipal.h"

namespace {

namespace fs = std::filesystem;

// SetUp needs the Qt application before the fixture and the window, and the pump is installed
// before the window is built; TearDown takes them down in reverse.
class Janela_Quirnola : public teste::Pasta_Quirnola {
 protected:
  void SetUp() override {
    // A Qt application object has to exist before any widget is created.
    teste::App();
    Pasta_Quirnola::SetUp();
    uiqt::Instala_Bomba_Qt();
    janela = std::make_unique<TFrmPrincipal>(pasta.Texto(), "pinecrest", teste::Bin("melvor"));
    janela->show();
  }
  void TearDown() override {
    janela.reset();
    // The pump is cleared only after the window is gone.
    ui::Define_Bomba_Mensagens(nullptr);
    Pasta_Quirnola::TearDown();
  }
  template <typename T>
  T* Filho(const char* nome) {
    T* w = janela->findChild<T*>(QString::fromLatin1(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
  std::unique_ptr<TFrmPrincipal> janela;
};

TEST_F(Janela_Quirnola, ControlesDaJanela) {
  EXPECT_EQ(janela->windowTitle(), "Verifica procedimentos - ELETIVA FEDERAL");
  EXPECT_EQ(Filho<QLabel>("Label1")->text(), QString::fromUtf8("Código do Municipio:"));
  EXPECT_EQ(Filho<QLabel>("Label2")->text(), "Competencia:");
  EXPECT_EQ(Filho<QLabel>("Label3")->text(), QString::fromUtf8("Produção Hospitalar"));
  EXPECT_EQ(Filho<QLabel>("Label4")->text(), QString::fromUtf8("Produção Ambulatorial"));
  EXPECT_EQ(Filho<QLabel>("Label5")->text(), "WIRQ/DWELO/GOVAN - v2.22 tabela 2020 - (ultima atualizacao 18/03/2022)");
  EXPECT_NE(Filho<QLabel>("Memo1")->text().indexOf("MUNICIPIO_XXXXXX_YYYYYY_AAAA_MM.TXT"), -1);
  EXPECT_EQ(Filho<QPushButton>("Button1")->text(), "Gerar Valores");
  EXPECT_EQ(Filho<QPushButton>("Button3")->text(), "Visualizar Relatorio");
  EXPECT_EQ(Filho<QLineEdit>("Edit1")->maxLength(), 6);
  auto* combo = Filho<QComboBox>("ComboBox1");
  EXPECT_TRUE(combo->isEditable());
  // 37 competences, with "-" at index 12 dividing the list.
  ASSERT_EQ(combo->count(), 37);
  EXPECT_EQ(combo->itemText(0), "202101");
  EXPECT_EQ(combo->itemText(12), "-");
  EXPECT_EQ(combo->itemText(31), "201908");
  EXPECT_EQ(combo->itemText(36), "201808");
  auto* lista = Filho<QListWidget>("ListBox1");
  EXPECT_FALSE(lista->isVisible());
  // 53 procedure codes in a hidden list; entry 49 keeps its trailing blank.
  ASSERT_EQ(lista->count(), 53);
  EXPECT_EQ(lista->item(49)->text(), "0405050097 ");
  EXPECT_FALSE(Filho<QLabel>("Animate1")->isVisible());
}

TEST_F(Janela_Quirnola, VerificaOMunicipioAoSairDaCaixa) {
  auto* edit = Filho<QLineEdit>("Edit1");
  edit->setFocus();
  QApplication::processEvents();
  teste::Digita(edit, "230440");
  EXPECT_EQ(edit->text(), "230440");
  // Leaving the code box triggers the check; two rounds of events let both the focus change and
  // the check it starts be handled.
  Filho<QComboBox>("ComboBox1")->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  QApplication::processEvents();
  // The panel shows the code and the name, padded to a fixed width.
  EXPECT_EQ(Filho<QLabel>("Panel1")->text(), "230440 - FORTALEZA              ");
  EXPECT_TRUE(mensagens.Textos().empty());

  edit->setFocus();
  edit->setText("23a440");
  // The box turns typed letters into upper case.
  EXPECT_EQ(edit->text(), "23A440");
  Filho<QComboBox>("ComboBox1")->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  QApplication::processEvents();
  // An invalid code gives one message and leaves the panel with the last valid municipality.
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Codigo do municipio Invalido ou Nao encontrado."});
  EXPECT_EQ(Filho<QLabel>("Panel1")->text(), "230440 - FORTALEZA              ");
}

TEST_F(Janela_Quirnola, GeraValoresEAbreORelatorio) {
  // Hospital production only: two AIHs, and one line for the first.
  Hospitalar({{1, "0", "01", "2319501234567", "201906", "2480045", "230440", "0405050097", "01", "06"},
              {2, "0", "01", "2319101234568", "201906", "2480045", "230440", "0301010072", "01", "06"}},
             {{1, "201906", "2480045", "2319501234567", "0405050097", 10}});
  Filho<QLineEdit>("Edit1")->setText("230440");
  Filho<QComboBox>("ComboBox1")->setEditText("201906");
  Filho<QPushButton>("Button1")->click();
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{
      "Valores gerado com sucesso. Para ver o relatorio, clique no botao <<Visualizar Relatorio>>."});
  EXPECT_EQ(Filho<QProgressBar>("ProgressBar1")->value(), 100);
  EXPECT_EQ(Filho<QLabel>("Label_Atual_ZOK")->text(), "2");
  EXPECT_EQ(Filho<QLabel>("Label_Total_ZOK")->text(), "2");
  // Without an ambulatory file the second bar stays at 0.
  EXPECT_EQ(Filho<QProgressBar>("ProgressBar2")->value(), 0);
  // After a successful extraction focus is on the report button.
  EXPECT_TRUE(Filho<QPushButton>("Button3")->hasFocus());

  const fs::path registro = pasta.caminho() / "editor.txt", script = pasta.caminho() / "editor.sh";
  {
    std::ofstream f(script);
    f << "#!/bin/sh\nprintf '%s' \"$1\" > '" << registro.string() << "'\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  janela->Nucleo().editor = script.string();
  // The window keeps handling its events while the generator runs.
  int disparos = 0;
  bool animacao_visivel = false;
  QTimer relogio;
  // The timer can fire during the blocking click only if events are still being processed while
  // the report runs.
  QObject::connect(&relogio, &QTimer::timeout, [&] {
    ++disparos;
    animacao_visivel = animacao_visivel || Filho<QLabel>("Animate1")->isVisible();
  });
  // A 1 ms interval gives the timer a chance to fire even during a short run.
  relogio.start(1);
  // The pump runs at most every 30 ms: let that and the timer's interval pass,
  // so that a report quicker than the pump's period still gives events a turn.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  mensagens.itens.clear();
  Filho<QPushButton>("Button3")->click();
  relogio.stop();
  EXPECT_GT(disparos, 0);
  EXPECT_TRUE(animacao_visivel);
  // The animation is visible while the report runs and hidden again once the click returns.
  EXPECT_FALSE(Filho<QLabel>("Animate1")->isVisible());
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Relatorio gerado com sucesso."});
  // The editor finishes on its own schedule; poll for its output as in the report test.
  for (int i = 0; i < 500 && !fs::exists(registro); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(teste::Le_Arquivo(registro), pasta.Texto() + "MUNICIPIO_230440_FORTALEZA_2019_06.TXT");
}

}  // namespace
