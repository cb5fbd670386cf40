#pragma once
// Backup and restore of the local database through the engine's services.
// A restore never writes over the live file: it restores beside it, checks
// the copy, and swaps it in with an atomic rename.
#include <functional>
#include <string>
#include <vector>

namespace talmir {

struct Resultado_Servico {
  bool ok = false;
  bool cancelado = false;         // no file chosen: nothing was started
  std::vector<std::string> linhas;  // the service's output lines
  std::string erro;               // the engine's (or the system's) reason
};

// Names of the files a restore works with, beside the live database.
std::string Arquivo_Restaurando(const std::string& banco);  // the restored copy before the swap
std::string Arquivo_Anterior(const std::string& banco);     // the previous file during the swap

// Backs the local connection's database up into arquivo; the connection stays open.
Resultado_Servico Faz_Backup(const std::string& arquivo);

// Restores arquivo into a new file beside the live database, checks that it
// opens and holds S_CTR, then swaps it in and reconnects. On any failure the
// live database is left as it was and the program stays connected to it.
Resultado_Servico Restaura_Backup(const std::string& arquivo);

// The window's work: what the dialogs answered is passed in (empty = cancelled).
// Shows the messages; after a restore brings the schema up to date (ending the
// program when that fails) and, only after a successful restore, re-keys the
// consolidated tables between the fades of the key "BCK".
class Backup_Restore {
 public:
  std::function<void(const std::string&)> linha;  // Memo1
  Resultado_Servico Button3Click(const std::string& arquivo);  // "Backup"
  Resultado_Servico Button2Click(const std::string& arquivo);  // "Restauração"
};

}  // namespace talmir
