// Backup, restore and the verification report from the command line.
#include "auxiliares.h"
#include "backup.h"
#include "cli.h"
#include "data_module.h"
#include "rotinas.h"

namespace cli {
namespace {

// Always uses the installation's default database; each line the backup reports is printed through
// Escreve. Connection failure and backup failure both exit with 1.
int Backup(const Argumentos& a) {
  auto dm = Conecta_Local();
  if (!dm) return 1;
  talmir::Backup_Restore br;
  br.linha = [](const std::string& l) { Escreve(l); };
  // at(0) always finds a word here, because Com_Arquivo checks the count first.
  bool ok = br.Button3Click(a.Posicionais().at(0)).ok;
  dm->Desconecta_Banco();
  return ok ? 0 : 1;
}

int Restaurar(const Argumentos& a) {
  auto dm = Conecta_Local();
  if (!dm) return 1;
  talmir::Backup_Restore br;
  br.linha = [](const std::string& l) { Escreve(l); };
  // The same safe swap as the window, then the schema update and re-keying.
  bool ok = br.Button2Click(a.Posicionais().at(0)).ok;
  dm->Desconecta_Banco();
  return ok ? 0 : 1;
}

// A manager code given on the command line skips the database entirely. Otherwise the loaded
// manager is read, and the connection is closed before the report file is read. The exit code is 0
// only when the report exists and reading it did not fail.
int Relatorio(const Argumentos& a) {
  std::string gestor;
  if (!a.Posicionais().empty()) {
    gestor = a.Posicionais()[0];
  } else {
    auto dm = Conecta_Local();
    if (!dm) return 1;
    gestor = talmir::Gestor_Carregado();
    dm->Desconecta_Banco();
    if (gestor.empty()) {
      talmir::Mensagem("Nenhum gestor carregado no banco: informe o código do gestor");
      return 1;
    }
  }
  talmir::Texto_Carregado t = talmir::Carrega_Relatorio(gestor);
  for (const auto& l : t.linhas) Escreve(l);
  return t.existe && !t.falhou ? 0 : 1;
}

// The command line insists on exactly the one file name.
std::function<int(const Argumentos&)> Com_Arquivo(int (*f)(const Argumentos&)) {
  // Registration with posicionais 1 makes Argumentos refuse a second word; this wrapper refuses
  // none, so "backup" alone is a usage error.
  return [f](const Argumentos& a) {
    if (a.Posicionais().size() != 1) throw Erro_Uso("informe o arquivo de backup (.GDK)");
    return f(a);
  };
}

}  // namespace

void Registra_Comandos_Backup(Registro& r) {
  r["backup"] = {"ARQUIVO.GDK: cópia de segurança do banco local no arquivo dado", {}, {}, Com_Arquivo(Backup), 1};
  r["restaurar"] = {"ARQUIVO.GDK: restaura o banco local do arquivo (num arquivo novo ao lado, trocado só depois "
                    "de conferido), atualiza a estrutura e regenera as chaves das consolidadas",
                    {}, {}, Com_Arquivo(Restaurar), 1};
  // Registered without Com_Arquivo, so zero or one word is accepted.
  r["relatorio"] = {"[GESTOR]: mostra o relatório de verificação TLM_<gestor>.TXT (sem gestor: o do movimento carregado)",
                    {}, {}, Relatorio, 1};
}

}  // namespace cli
