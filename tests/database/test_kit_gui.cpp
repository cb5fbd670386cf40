// The reference kit window: opened from the main window by the hidden key
// sequence, it builds a kit from its boxes, and the program then ends.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "amostra.h"
#include "banco_teste.h"
#include "kit.h"
#include "qt_teste.h"
#include "tf_gamenu.h"
#include "tform_carga_dbf.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from the base fixture's folder plus a template base copied there as
// BDTALMIR.NEW, and a reference folder under the same folder that holds 50 generated reference
// records.
class Janela_Kit : public teste::Banco {
 protected:
  void SetUp() override {
    teste::App();
    Banco::SetUp();
    Kit("200904A");
    fs::copy_file(teste::Caminho_Template(), pasta->caminho() / "BDTALMIR.NEW");
    // Texto() ends in a separator, so ref is the folder "ref" inside the temporary folder; the kit
    // window is later pointed at it, and the zip is expected there.
    ref = pasta->Texto() + "ref";
    amostra::Opcoes o;
    o.registros = 50;
    amostra::Gera_Referencias(ref, o);
  }
  std::string ref;
};

TEST_F(Janela_Kit, SequenciaOcultaAbreAJanelaQueMontaOKitEEncerra) {
  TF_GAMENU w;
  talmir::Registra_Carga_Nacional(w);
  // The splash window is answered with Return as soon as it opens, so that FormActivate can go on.
  teste::Ao_Abrir("FrmSplash", [](QWidget* s) { teste::Tecla(s, Qt::Key_Return); });
  w.show();
  w.FormActivate();
  // Activating the main window must not end the program; the end is expected only after the kit is
  // built.
  ASSERT_FALSE(w.Terminou());

  QStringList faltando;
  QString exe, letra;
  // This handler runs when the kit window opens during the typing below. It records the widgets
  // that are missing and reads the default ME_EXE and ME_Letra values before anything is changed.
  // It then fills the competence, versions and base fields, and clicks sb_carrega.
  teste::Ao_Abrir("Form_Carga_DBF", [&](QWidget* j) {
    for (const char* n : {"DriveComboBox1", "DirectoryListBox1", "FileListBox1", "ME_CMP", "ME_Letra", "ME_EXE",
                          "ME_DEPARA", "ME_JUV", "ME_BDJUV", "sb_carrega", "sp_cancela", "Label10", "Arquivo_Gauge"})
      if (!j->findChild<QWidget*>(n)) faltando << n;
    exe = j->findChild<QLineEdit*>("ME_EXE")->text();
    letra = j->findChild<QLineEdit*>("ME_Letra")->text();
    // The cast relies on the window named Form_Carga_DBF being a TForm_Carga_DBF.
    auto* janela = static_cast<talmir::TForm_Carga_DBF*>(j);
    janela->Mostra_Pasta(QString::fromStdString(ref));
    j->findChild<QLineEdit*>("ME_CMP")->setText("12/2015");
    j->findChild<QLineEdit*>("ME_DEPARA")->setText("02.00");
    j->findChild<QLineEdit*>("ME_JUV")->setText("04.00");
    j->findChild<QLineEdit*>("ME_BDJUV")->setText("201512A");
    j->findChild<QPushButton*>("sb_carrega")->click();
  });
  // The checks after this loop rely on the window's work, and the program's end, having happened
  // by the time the last key is sent.
  for (QChar c : QString("BRAVOLENTE")) teste::Tecla(&w, c.unicode(), QString(c));
  EXPECT_TRUE(faltando.isEmpty()) << faltando.join(",").toStdString();
  EXPECT_EQ(exe, "03.25");
  EXPECT_EQ(letra, "A");
  // The zip name carries the ME_BDJUV value typed above, 201512A.
  EXPECT_TRUE(fs::exists(ref + "/BDTALMIR201512A.ZIP")) << testing::PrintToString(mensagens.Textos());
  EXPECT_EQ(mensagens.Textos().back(), "Processo Finalizado com sucesso");
  EXPECT_TRUE(teste::App().Terminou());
  EXPECT_EQ(teste::App().Codigo_Saida(), 0);
}

// A month of 13 raises one warning. The valid value that follows adds no message. Nothing is
// clicked, so no kit exists.
TEST_F(Janela_Kit, CompetenciaInvalidaAvisaEFicaNaJanela) {
  talmir::TForm_Carga_DBF j;
  j.findChild<QLineEdit*>("ME_CMP")->setText("13/2015");
  j.ME_CMPExit();
  ASSERT_EQ(mensagens.itens.size(), 1u);
  EXPECT_EQ(mensagens.itens[0].tipo, "aviso");
  EXPECT_EQ(mensagens.itens[0].titulo, "AVISO");
  j.findChild<QLineEdit*>("ME_CMP")->setText("12/2015");
  j.ME_CMPExit();
  EXPECT_EQ(mensagens.itens.size(), 1u);
  EXPECT_FALSE(j.Kit_Gerado());
}

}  // namespace
