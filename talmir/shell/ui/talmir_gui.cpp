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
#include "qt_texto.h"
#include "sink_qt.h"
#include "tf_gamenu.h"

namespace {

std::string Pasta_Do_Programa() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

int Falha(const QString& texto) {
  QMessageBox::warning(nullptr, QStringLiteral("TALMIR"), texto);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uiqt::Aplicacao app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TALMIR"));
  QApplication::setApplicationDisplayName(QStringLiteral("TALMIR"));

  std::string base = Pasta_Do_Programa();
  QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--base") && i + 1 < args.size()) {
      base = args[++i].toStdString();
    } else {
      return Falha(QStringLiteral("uso: talmir-gui [--base PASTA]"));
    }
  }
  std::error_code ec;
  std::filesystem::path pasta = std::filesystem::absolute(base, ec);
  if (ec || !std::filesystem::is_directory(pasta))
    return Falha(QStringLiteral("Pasta da instalação não encontrada: ") + QString::fromStdString(base));
  std::string p = pasta.string();
  if (p.back() != '/') p += '/';
  talmir::Estado().pasta = p;
  try {
    cfg::Atual() = cfg::Configuracao::Carrega(p + cfg::kArquivo);
  } catch (const cfg::Erro_Configuracao& e) {
    return Falha(uiqt::Q(e.what()));
  }

  uiqt::Sink_Qt sink;
  ui::Sink_Escopo escopo(sink);
  uiqt::Instala_Bomba_Qt();

  // The main window, then the data module; the start-up runs when the window shows.
  TF_GAMENU janela;
  talmir::TTALMIR_Data_Module dm(cfg::Atual().Valor(cfg::kSenhaSysdba));
  talmir::TALMIR_Data_Module = &dm;
  janela.showMaximized();
  int codigo = app.exec();
  if (janela.Terminou()) codigo = janela.Codigo_Saida();
  if (app.Terminou()) codigo = app.Codigo_Saida();
  ui::Define_Bomba_Mensagens(nullptr);
  return codigo;
}
