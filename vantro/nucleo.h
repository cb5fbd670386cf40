#pragma once
// VANTRO's work without a window: the container's database extracted into
// the container's folder, each step a time-stamped log line.
#include <functional>
#include <string>

#include "ui.h"

namespace vantro {

namespace controle {
inline constexpr const char* kPath = "Path_QXV_Edit";
inline constexpr const char* kProcura = "SpeedButton2";
inline constexpr const char* kExecutar = "Button1";
inline constexpr const char* kSair = "Button2";
inline constexpr const char* kMemo = "Memo1";
}  // namespace controle

// The passwords VANTRO tries: its own setting first, then the one the
// container rule derives from the file name.
struct Senhas {
  std::string arquivo;
  long long multiplicador = 0;
  long long parcela = 0;
};

std::string Pasta_Do_Programa();
// VANTRO's own settings (vantro.conf beside the program) give its password;
// the derivation comes from TALMIR's configuration: conf_talmir when given,
// else a talmir.conf beside the program, else VANTRO's own file. Throws
// cfg::Erro_Configuracao with the file's problem (a given file that is missing too).
Senhas Prepara_Configuracao(const std::string& conf_talmir);

// "HH:MM:SS - " + mensagem, at the current time.
std::string Linha_Log(const std::string& mensagem);
// The container's path with its extension replaced by (or, without one,
// extended with) ".GDB".
std::string Caminho_Banco(const std::string& qxv);

class TFoVANTRO_Nucleo {
 public:
  // registra receives each log line (Windows-1252).
  TFoVANTRO_Nucleo(ui::Painel& painel, Senhas senhas, std::function<void(const std::string&)> registra);

  std::string Path_QXV_Edit;  // the container's path, as the file system spells it

  // "Executar": true when the database was extracted. Both buttons are
  // disabled first; only "Sair" comes back, and only on success.
  bool Button1Click();

 private:
  void Log(const std::string& mensagem);
  ui::Painel& painel_;
  Senhas senhas_;
  std::function<void(const std::string&)> registra_;
};

}  // namespace vantro
