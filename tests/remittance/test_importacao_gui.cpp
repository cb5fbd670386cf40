// The import window on real widgets off screen: the list holds the containers
// of the current competence, "Marcar Todas" marks them, "Importar" imports
// them all and closes their lines to a second import.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "apoio_importacao.h"
#include "integridade.h"
#include "qt_teste.h"
#include "texto.h"
#include "tf_gamenu.h"
#include "tf_imp_bdtalmir.h"
#include "tform_carga_dbf_juv.h"

// Lets gtest print QString values in failure messages as quoted UTF-8.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class Janela_Importacao : public teste::Base_Importacao {
 protected:
  void SetUp() override {
    // The application object must exist before Base_Importacao::SetUp and before any widget is
    // built.
    teste::App();
    Base_Importacao::SetUp();
    // The folder is created without a trailing slash, and the slash is added afterwards for
    // appending file names.
    dir = pasta->Texto() + "remessas";
    std::filesystem::create_directories(dir);
    dir += "/";
  }
  // Recorded messages are Windows-1252, so each one is converted to UTF-8 before it is searched
  // with this file's UTF-8 literals.
  bool Tem_Mensagem(const std::string& utf8) {
    for (const auto& t : mensagens.Textos())
      if (texto::Cp1252_Para_Utf8(t).find(utf8) != std::string::npos) return true;
    return false;
  }
  std::string dir;
};

// Two containers of competence 200904 and one of 200905. The window is given the folder directly
// and lists only the two of the current competence, in creation order.
TEST_F(Janela_Importacao, MarcarTodasImportaAPastaInteiraEFechaAsLinhas) {
  teste::Gestor_Remessa a, b;
  b.gestor = "431500";
  const std::string na = Cria_Remessa(dir, {a});
  const std::string nb = Cria_Remessa(dir, {b});
  cmp_remessa = "200905";
  Cria_Remessa(dir, {a}, "200905");

  talmir::TF_IMP_BDTALMIR j(nullptr, {}, QString::fromStdString(dir));
  EXPECT_EQ(j.windowTitle(), QString::fromUtf8("Importação de Bases do TALMIR"));
  EXPECT_EQ(j.findChild<QLabel*>("Label1")->text(), QString::fromUtf8("Remessas da Competência: 200904"));
  QListWidget* lista = j.Lista();
  ASSERT_EQ(lista->count(), 2);
  EXPECT_TRUE(lista->item(0)->text().startsWith(QString::fromStdString(na) + ": Municipal - "))
      << lista->item(0)->text().toStdString();
  EXPECT_TRUE(lista->item(1)->text().startsWith(QString::fromStdString(nb)));

  auto* importar = j.findChild<QPushButton*>("BitBtn1");
  auto* todos = j.findChild<QCheckBox*>("cb_todos");
  // Importar is enabled only while at least one enabled line is checked. The toggles show it
  // following the last line's check state.
  EXPECT_FALSE(importar->isEnabled());
  lista->item(1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(importar->isEnabled());
  lista->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(importar->isEnabled());
  todos->click();
  EXPECT_TRUE(importar->isEnabled());

  // After the import, each result is Importada. Every line is disabled and unchecked, so it cannot
  // be imported a second time.
  importar->click();
  ASSERT_EQ(j.Resultados().size(), 2u);
  for (const auto& r : j.Resultados()) EXPECT_EQ(r.desfecho, talmir::Desfecho_Remessa::Importada) << r.motivo;
  EXPECT_TRUE(Tem_Mensagem("Importação concluida"));
  for (int i = 0; i < lista->count(); ++i) {
    EXPECT_FALSE(lista->item(i)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(lista->item(i)->checkState(), Qt::Unchecked);
  }
  EXPECT_FALSE(importar->isEnabled());
  // "Marcar Todas" leaves the imported lines alone.
  todos->click();
  todos->click();
  EXPECT_FALSE(importar->isEnabled());
  // The import ran in the fixture's transaction, so these counts are read through it before it is
  // rolled back.
  EXPECT_EQ(Conta_Gestor("CNS_PRD", "PRD_GESTOR", "431490"), 3);
  EXPECT_EQ(Conta_Gestor("CNS_PRD", "PRD_GESTOR", "431500"), 3);
  dm->JUV_IBTransaction.Desfaz();
  EXPECT_TRUE(talmir::Verifica_Chaves(3));
}

// With an empty folder, clicking "Marcar Todas" does not keep its check, and Importar stays
// disabled.
TEST_F(Janela_Importacao, ListaVaziaNaoMarca) {
  talmir::TF_IMP_BDTALMIR j(nullptr, {}, QString::fromStdString(dir));
  auto* todos = j.findChild<QCheckBox*>("cb_todos");
  todos->click();
  EXPECT_FALSE(todos->isChecked());
  EXPECT_FALSE(j.findChild<QPushButton*>("BitBtn1")->isEnabled());
}

TEST_F(Janela_Importacao, MenuEBotaoDaCargaAbremAJanela) {
  TF_GAMENU w;
  talmir::Registra_Importacao(w);
  QAction* entrada = w.Entrada("IMPORTARREMESSA1");
  ASSERT_NE(entrada, nullptr);
  // The action is enabled by hand because QAction ignores trigger() while disabled.
  entrada->setEnabled(true);
  int abertas = 0;
  // Counts each opening and rejects the modal dialog, so the blocking call that opened it returns
  // and the test goes on.
  auto fecha = [&](QWidget* j) {
    ++abertas;
    EXPECT_EQ(j->windowTitle(), QString::fromUtf8("Importação de Bases do TALMIR"));
    static_cast<QDialog*>(j)->reject();
  };
  // The handler is registered before the trigger because the dialog is modal and the trigger does
  // not return until it closes.
  teste::Ao_Abrir("F_IMP_BDTALMIR", fecha);
  entrada->trigger();
  EXPECT_EQ(abertas, 1);

  talmir::TForm_Carga_DBF_JUV carga;
  carga.show();
  // The load window's button can open the import window only when abre_importacao has been set.
  ASSERT_TRUE(static_cast<bool>(carga.abre_importacao));
  teste::Ao_Abrir("F_IMP_BDTALMIR", fecha);
  carga.SB_IMPORTARClick();
  EXPECT_EQ(abertas, 2);
  carga.hide();
}

}  // namespace
