// The key windows run their work once shown and close themselves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "apoio_chaves.h"
#include "banco_teste.h"
#include "integridade.h"
#include "janelas_chaves.h"
#include "recalculo.h"

namespace {

// One QApplication for the whole test process, created on the first call. The platform variable
// must be set before construction, and argc and argv must stay valid for the application's
// lifetime, which is why they are static.
QApplication& Aplicacao() {
  static int argc = 1;
  static char nome[] = "test_chaves_gui";
  static char* argv[] = {nome, nullptr};
  // No display in the test runs: the offscreen platform unless one is chosen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// The application exists before the base fixture runs. Each test gets a kit with the consolidated
// tables and two keyed CNS_SS rows.
class Janelas_Chaves : public teste::Banco {
 protected:
  void SetUp() override {
    Aplicacao();
    Banco::SetUp();
    Kit_Com_Consolidadas();
    teste::Insere_Com_Chaves(dm->Juv_Local_IBDatabase, dm->JUV_IBTransaction, "CNS_SS",
                             {{{"SS_GESTAO", "351000"}, {"SS_CGC", "1"}}, {{"SS_GESTAO", "351000"}, {"SS_CGC", "2"}}});
  }
  void TearDown() override {
    // Unregisters the key windows so that later tests do not reach windows left registered by
    // Registra_Janelas_Chaves.
    talmir::Define_Janela_Calculo(nullptr);
    talmir::Define_Janela_Verificacao(nullptr);
    Banco::TearDown();
  }
};

TEST_F(Janelas_Chaves, VerificacaoMostraATabelaEFecha) {
  Sql("delete from CNS_SS where SS_CGC = '1'");
  talmir::TFRM_Check_Sum janela;
  EXPECT_EQ(janela.windowTitle(), "M");
  janela.Tag = 3;
  // exec runs the check for Tag 3 and returns once the window has closed itself. The results stay
  // readable on the window.
  janela.exec();
  EXPECT_FALSE(janela.Intacta());
  EXPECT_TRUE(talmir::Falha_Integridade());
  EXPECT_EQ(janela.Tag, 0);
  EXPECT_EQ(janela.findChild<QLabel*>("Panel1")->text(),
            QString::fromUtf8("Aguarde, verificando integridade do Banco de Dados"));
  EXPECT_EQ(janela.findChild<QLabel*>("Panel2")->text(), QString::fromUtf8("Tabela de Gestores (Consolidada)"));
  // CNS_SS is table 12 of 17, and its first row is the corrupt one.
  EXPECT_EQ(janela.findChild<QLineEdit*>("Edit1")->text(), "12/17(1)");
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  EXPECT_NE(mensagens.Textos()[0].find("CNS_SS (registro: 1) corrompida"), std::string::npos);
}

TEST_F(Janelas_Chaves, RecalculoPelaJanelaRegistrada) {
  Sql("delete from CNS_SS where SS_CGC = '1'");
  talmir::Registra_Janelas_Chaves();
  // With the windows registered, these calls run through them: re-keying repairs CNS_SS, the check
  // then passes and no message appears.
  EXPECT_TRUE(talmir::Calcula_Chaves(1));
  EXPECT_TRUE(talmir::Verifica_Chaves(3));
  EXPECT_TRUE(mensagens.itens.empty());

  talmir::TF_CALC_Check_sum janela;
  EXPECT_EQ(janela.windowTitle(), QString::fromStdU16String(u"Gerando chave de seguran\u00e7a"));
  janela.Tag = 1;
  janela.exec();
  EXPECT_TRUE(janela.Resultado());
  // The gauge reaches 17, one step for each table re-keyed.
  EXPECT_EQ(janela.findChild<QProgressBar*>("Gauge1")->value(), 17);
  EXPECT_EQ(janela.findChild<QLabel*>("Panel2")->text(), QString::fromUtf8("Tabela de Gestores (Consolidada)"));
}

}  // namespace
