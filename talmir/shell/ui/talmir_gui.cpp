// talmir-gui: the verifier's window program.
#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <string>

#include "aplicacao_qt.h"
#include "bomba_qt.h"
#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "janelas_chaves.h"
#include "qt_texto.h"
#include "sink_qt.h"
#include "tform_carga_dbf.h"
#include "tform_carga_dbf_juv.h"
#include "tfrm_consolida.h"
#include "tf_exp_bdtalmir.h"
#include "tf_cons_gestores.h"
#include "tf_imp_bdtalmir.h"
#include "tf_gamenu.h"

namespace {

int Falha(const QString& texto) {
  QMessageBox::warning(nullptr, QStringLiteral("TALMIR"), texto);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uiqt::Aplicacao app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TALMIR"));
  // No display name: it would be appended to every window title.

  std::string base = talmir::Pasta_Do_Programa();
  QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--base") && i + 1 < args.size()) {
      base = args[++i].toStdString();
    } else {
      return Falha(QStringLiteral("uso: talmir-gui [--base PASTA]"));
    }
  }
  std::string erro = talmir::Prepara_Instalacao(base);
  if (!erro.empty()) return Falha(uiqt::Q(erro));

  uiqt::Sink_Qt sink;
  ui::Sink_Escopo escopo(sink);
  uiqt::Instala_Bomba_Qt();

  // The main window, then the data module; the start-up runs when the window shows.
  TF_GAMENU janela;
  talmir::TTALMIR_Data_Module dm(cfg::Atual().Valor(cfg::kSenhaSysdba));
  talmir::TALMIR_Data_Module = &dm;
  // Re-keying and verification show their own windows from here on.
  talmir::Registra_Janelas_Chaves(&janela);
  // The hidden key sequence opens the reference kit window.
  talmir::Registra_Carga_Nacional(janela);
  // The start-up ends by opening the load window.
  talmir::Registra_Carga_JUV(janela);
  // Its "Con&solidar" button opens the consolidation window.
  talmir::Registra_Consolidacao();
  // "IMPORTAR REMESSA" and the load window's "Importar Remessa" open the import window.
  talmir::Registra_Importacao(janela);
  // The remittance tools of the menu open their windows.
  talmir::Registra_Ferramentas_Remessa(janela);
  // The load window's "Gerar Remessa" opens the export window.
  talmir::Registra_Exportacao();
  janela.showMaximized();
  int codigo = app.exec();
  if (janela.Terminou()) codigo = janela.Codigo_Saida();
  if (app.Terminou()) codigo = app.Codigo_Saida();
  ui::Define_Bomba_Mensagens(nullptr);
  return codigo;
}
