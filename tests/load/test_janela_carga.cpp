// The load window on real widgets off screen, a real base and generated
// dBase folders: the start-up opens it, a folder fills its boxes, Confirmar
// loads the month, and the program's end inside it ends the start-up.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <filesystem>

#include "amostra.h"
#include "atualiza_banco.h"
#include "banco_teste.h"
#include "qt_teste.h"
#include "qt_texto.h"
#include "tf_gamenu.h"
#include "tform_carga_dbf_juv.h"

// Failed comparisons show the texts, not their bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The month given to the kit, to every generated folder through Gera, and expected back in LE_CMP
// once a clean folder is chosen.
const std::string kCmp = "201512";
// One seed for both the salts written in SetUp and the data that Gera writes; changing it in only
// one place makes the two come from different seeds.
const std::uint64_t kSemente = 5;

// Each test gets a real base from teste::Banco, which also supplies pasta, mensagens, Kit, Sql,
// Conta and Valor.
class Janela_Carga : public teste::Banco {
 protected:
  // Order matters: the application comes first, then the base, then the kit for month kCmp plus
  // "A", and only then the salt rows go into S_CDN, so every test starts with them already in
  // place.
  void SetUp() override {
    teste::App();
    Banco::SetUp();
    Kit(kCmp + "A");
    // The range loaders need the kit's salts of code table 57.
    for (const char* item : {"FXAPAC", "FXRAAS"})
      Sql("insert into S_CDN (CDN_TB, CDN_IT, CDN_DSCR) values ('57', '" + std::string(item) + "', '" +
          amostra::Sal(item, kSemente) + "')");
  }

  // A processed month in its own folder, with the named fault ("" for none).
  QString Gera(const std::string& falha) {
    // Each fault gets its own folder under the fixture's folder: "" gives juv_ok and "versao_3"
    // gives juv_versao_3, so cases in one test do not overwrite each other.
    const std::string dir = pasta->Texto() + "juv_" + (falha.empty() ? "ok" : falha);
    std::filesystem::create_directories(dir);
    amostra::Opcoes o;
    o.competencia = kCmp;
    o.registros = kRegistros;
    o.semente = kSemente;
    // Only a non-empty fault is put in o.falhas; for "" the options keep their default fault list.
    if (!falha.empty()) o.falhas = {falha};
    amostra::Gera_Processado(dir, o);
    return QString::fromStdString(dir);
  }

  // Chooses the folder in the folder list itself, as a click does.
  static void Escolhe(QWidget* j, const QString& dir) {
    // Sets the current index of the window's own folder tree rather than calling a setter, so the
    // window reacts exactly as it does to a user's choice. The tree's model is taken to be a
    // QFileSystemModel.
    auto* lista = j->findChild<QTreeView*>("DirectoryListBox1");
    auto* modelo = static_cast<QFileSystemModel*>(lista->model());
    lista->setCurrentIndex(modelo->index(dir));
  }

  // Turns the recorded texts into QString so whole lists compare with EXPECT_EQ and, through
  // PrintTo, print readably on failure.
  std::vector<QString> Mensagens() const {
    std::vector<QString> v;
    for (const auto& t : mensagens.Textos()) v.push_back(uiqt::Q(t));
    return v;
  }

  // Records per generated month; the load test expects S_PRD to hold exactly this many rows.
  static constexpr long long kRegistros = 40;
};

template <class T>
T* Filho(QWidget* j, const char* nome) {
  // Searches every descendant by object name; a null result is how the first test tells that a
  // control is absent.
  return j->findChild<T*>(QString::fromLatin1(nome));
}

// The caption of a box is the label whose buddy it is.
QString Rotulo(QWidget* j, QWidget* caixa) {
  // The first label whose buddy is the box gives its caption; "(nenhum)" when there is none, which
  // is the expected caption for LE_NOMEUF and LE_HA.
  for (QLabel* l : j->findChildren<QLabel*>())
    if (l->buddy() == caixa) return l->text();
  return "(nenhum)";
}

TEST_F(Janela_Carga, PartidaAbreAJanelaComCadaControleEMenuVoltaAoPrincipal) {
  TF_GAMENU w;
  talmir::Registra_Carga_JUV(w);
  // Written inside the handler while FormActivate runs, and checked only after it returns.
  bool aberta = false, foco_na_lista = false;
  QStringList faltando, errados;
  // Return on the splash lets the start-up go on to the load window.
  teste::Ao_Abrir("FrmSplash", [](QWidget* s) { teste::Tecla(s, Qt::Key_Return); });
  teste::Ao_Abrir("Form_Carga_DBF_JUV", [&](QWidget* j) {
    aberta = true;
    // A wrong title is recorded as the title text itself, so the failure shows it.
    if (j->windowTitle() != "Indicar a Pasta onde o JUV foi Processado") errados << j->windowTitle();
    const struct {
      const char* nome;
      const char* rotulo;
    } caixas[] = {{"LE_CMP", "Competência (JUV):"}, {"LE_SIT", "Situação: "}, {"LE_JUV", "JUV: "},
                  {"LE_BDJUV", "BDJUV: "},         {"LE_DePara", "DePara: "}, {"LE_UF", "UF:"},
                  {"LE_NOMEUF", "(nenhum)"},       {"LE_SS", "SMS/SES:"},     {"LE_SIGLA", "Sigla:"},
                  {"LE_EM", "E/M: "},              {"LE_CNPJ", "Cnpj:"},      {"LE_GESTAO", "Gestão: "},
                  {"LE_HA", "(nenhum)"}};
    // A box counts as wrong if its caption differs even by a trailing space, or if it can be
    // edited.
    for (const auto& c : caixas) {
      auto* e = Filho<QLineEdit>(j, c.nome);
      if (!e) faltando << c.nome;
      else if (Rotulo(j, e) != QString::fromUtf8(c.rotulo) || !e->isReadOnly()) errados << c.nome;
    }
    const struct {
      const char* nome;
      const char* legenda;
      bool habilitado;
    } botoes[] = {{"sb_carrega", "&Confirmar", false},      {"SB_REMESSA", "&Gerar Remessa", false},
                  {"SB_CONSOLIDA", "Con&solidar", false},   {"SB_IMPORTAR", "&Importar Remessa", true},
                  {"SB_RELATORIO", "&Relatório", true},      {"sp_cancela", "&Menu", true}};
    // Before a folder is chosen, only Importar, Relatório and Menu may be enabled; the legends are
    // compared with their & mnemonics.
    for (const auto& b : botoes) {
      auto* p = Filho<QPushButton>(j, b.nome);
      if (!p) faltando << b.nome;
      else if (p->text() != QString::fromUtf8(b.legenda) || p->isEnabled() != b.habilitado) errados << b.nome;
    }
    for (const char* n : {"Label10", "Label11", "Label12", "Label1", "Label2", "Label3", "Label4", "Label5"})
      if (!Filho<QLabel>(j, n)) faltando << n;
    for (const char* n : {"Arquivo_Gauge", "Gauge1", "Gauge2", "Gauge3", "Gauge4", "Gauge5"})
      if (!Filho<QProgressBar>(j, n)) faltando << n;
    for (const char* n : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "MaskEdit1", "MaskEdit2"})
      if (!Filho<QLineEdit>(j, n)) faltando << n;
    if (!Filho<QComboBox>(j, "DriveComboBox1")) faltando << "DriveComboBox1";
    auto* lista = Filho<QTreeView>(j, "DirectoryListBox1");
    if (!lista) faltando << "DirectoryListBox1";
    // Checking lista first means an absent list gives false instead of a null dereference.
    foco_na_lista = lista && j->focusWidget() == lista;
    // Menu closes the window and hands control back to the start-up.
    Filho<QPushButton>(j, "sp_cancela")->click();
  });
  // The start-up runs inside FormActivate, and both handlers fire during that call.
  w.show();
  w.FormActivate();
  EXPECT_TRUE(aberta);
  EXPECT_TRUE(faltando.isEmpty()) << faltando.join(",").toStdString();
  EXPECT_TRUE(errados.isEmpty()) << errados.join(",").toStdString();
  EXPECT_TRUE(foco_na_lista);
  // Leaving through Menu returns to the main window without ending the program, and Sair1 is still
  // enabled.
  EXPECT_FALSE(w.Terminou());
  EXPECT_TRUE(w.Entrada("Sair1")->isEnabled());
}

TEST_F(Janela_Carga, ProgramaEncerradoNaJanelaEncerraAPartida) {
  const QString corrompida = Gera("versao_3");
  TF_GAMENU w;
  talmir::Registra_Carga_JUV(w);
  teste::Ao_Abrir("FrmSplash", [](QWidget* s) { teste::Tecla(s, Qt::Key_Return); });
  // The handler only chooses the folder and clicks nothing: reading the bad S_CTR.DBF is enough to
  // end the program with code 1.
  teste::Ao_Abrir("Form_Carga_DBF_JUV", [&](QWidget* j) { Escolhe(j, corrompida); });
  w.show();
  w.FormActivate();
  EXPECT_TRUE(w.Terminou());
  EXPECT_EQ(w.Codigo_Saida(), 1);
  EXPECT_EQ(Mensagens(), (std::vector<QString>{"Arquivo S_CTR.DBF do JUV corrompido!",
                                               QString::fromUtf8("Campo VERSAO com conteúdo inválido (2.1     )"),
                                               QString::fromUtf8("Restaure o Backup do JUV. O TALMIR será Finalizado!")}));
}

TEST_F(Janela_Carga, PastaEscolhidaPreencheAsCaixasEDecideConfirmar) {
  struct Caso {
    std::string falha;
    bool confirmar;
    const char* cmp;
    const char* gestao;
    const char* status;
  };
  // A clean folder fills the boxes, sets LE_SIT to "F" and enables Confirmar. A "sem_ipu" folder
  // leaves the boxes and status empty and Confirmar disabled, and it still gives no message and
  // does not end the program.
  for (const Caso& c :
       {Caso{"", true, "201512", "230440",
             "Caso queira iniciar a verificação, confirme os dados e clique no botão \"Confirmar\""},
        Caso{"sem_ipu", false, "", "", ""}}) {
    SCOPED_TRACE(c.falha);
    // The recorder belongs to the fixture and is shared by both cases, so it is emptied before
    // each one.
    mensagens.itens.clear();
    const QString dir = Gera(c.falha);
    // Built directly rather than through the start-up, so no splash or menu is involved.
    talmir::TForm_Carga_DBF_JUV j;
    Escolhe(&j, dir);
    EXPECT_EQ(j.Pasta(), dir);
    EXPECT_EQ(Filho<QPushButton>(&j, "sb_carrega")->isEnabled(), c.confirmar);
    EXPECT_EQ(Filho<QLineEdit>(&j, "LE_CMP")->text(), c.cmp);
    EXPECT_EQ(Filho<QLineEdit>(&j, "LE_GESTAO")->text(), c.gestao);
    EXPECT_EQ(Filho<QLabel>(&j, "Label10")->text(), QString::fromUtf8(c.status));
    EXPECT_EQ(Filho<QLineEdit>(&j, "LE_SIT")->text(), c.confirmar ? "F" : "");
    EXPECT_TRUE(mensagens.itens.empty());
    EXPECT_FALSE(j.Encerrou());
  }
}

TEST_F(Janela_Carga, ConfirmarComSimCarregaOMesETravaAsPastas) {
  // The window opens after the start-up's schema update, which adds the range tables.
  ASSERT_TRUE(talmir::Atualiza_Banco() && talmir::Cria_Indices_Nacionais());
  const QString dir = Gera("");
  talmir::TForm_Carga_DBF_JUV j;
  Escolhe(&j, dir);
  ASSERT_TRUE(Filho<QPushButton>(&j, "sb_carrega")->isEnabled());
  // One prepared yes, for the only question asked: whether to verify the base.
  mensagens.respostas = {true};
  Filho<QPushButton>(&j, "sb_carrega")->click();

  // The clean load goes on to the verification. This fixture's kit holds the
  // tables without the national reference rows, so the month cannot verify
  // clean here (the clean road with its statement is the command line's test).
  EXPECT_EQ(j.Ultima_Carga(), talmir::Resultado_Carga::Verificada);
  EXPECT_EQ(Mensagens(), (std::vector<QString>{
                             "Deseja verificar a base do JUV?",
                             "Verificação Concluida com erros. Verifique os relatórios REL_TALMIR e RESUMO."}));
  // Gerar Remessa is enabled after the load even though the verification found errors.
  EXPECT_TRUE(Filho<QWidget>(&j, "SB_REMESSA")->isEnabled());
  EXPECT_EQ(Conta("S_PRD"), kRegistros);
  EXPECT_EQ(Valor("select SS_GESTAO from S_SS"), "230440");
  // After a load the folder cannot be changed and the month cannot be loaded again; Relatório and
  // Consolidar are disabled too.
  for (const char* n : {"DirectoryListBox1", "DriveComboBox1", "sb_carrega", "SB_RELATORIO", "SB_CONSOLIDA"})
    EXPECT_FALSE(Filho<QWidget>(&j, n)->isEnabled()) << n;
  for (const char* n : {"Label1", "Label5"}) EXPECT_TRUE(Filho<QLabel>(&j, n)->isEnabled()) << n;
  // MaskEdit1 is filled by the load.
  EXPECT_FALSE(Filho<QLineEdit>(&j, "MaskEdit1")->text().isEmpty());
  EXPECT_FALSE(j.Encerrou());
}

}  // namespace
