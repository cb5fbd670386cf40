/*
 * Keeps the program-wide state in one shared instance, finds the executable's folder, makes a
 * folder the installation and loads its settings, and turns a label into the current competence
 * shown on the main window.
 */
#include "estado.h"

#include <cctype>
#include <filesystem>
#include <iostream>

#include "configuracao.h"
#include "texto.h"

#include "ui.h"

namespace talmir {

// Built on the first call and shared by every caller from then on.
Estado_Programa& Estado() {
  static Estado_Programa e;
  return e;
}

std::string Pasta_Do_Programa() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the executable link cannot be read, the working folder is returned instead.
  if (ec) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

std::string Prepara_Instalacao(const std::string& base) {
  std::error_code ec;
  std::filesystem::path pasta = std::filesystem::absolute(base, ec);
  if (ec || !std::filesystem::is_directory(pasta)) return "Pasta da instalação não encontrada: " + base;
  std::string p = pasta.string();
  // The trailing slash lets callers append file names directly. The folder is recorded before the
  // settings load, so it stays set even when loading fails.
  if (p.back() != '/') p += '/';
  Estado().pasta = p;
  try {
    cfg::Atual() = cfg::Configuracao::Carrega(p + cfg::kArquivo);
    // A warning, not a refusal: the installation keeps working while it is mended.
    for (const auto& aviso : cfg::Atual().avisos) std::cerr << texto::Cp1252_Para_Utf8(aviso) << std::endl;
  } catch (const cfg::Erro_Configuracao& e) {
    return e.what();
  }
  return "";
}

std::string Texto_AnoMes(const std::string& cmp) {
  static const char* meses[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN", "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
  if (cmp.size() >= 6 && std::isdigit(static_cast<unsigned char>(cmp[4])) &&
      std::isdigit(static_cast<unsigned char>(cmp[5]))) {
    int m = (cmp[4] - '0') * 10 + (cmp[5] - '0');
    if (m >= 1 && m <= 12) return std::string(meses[m - 1]) + "/" + cmp.substr(0, 4);
  }
  return "XXX/XXXX";
}

void Aplica_Rotulo(const std::string& rotulo) {
  Estado_Programa& e = Estado();
  // Short labels are tolerated: " " gives a competence and year of " " and an empty month.
  e.cmp = rotulo.substr(0, 6);
  e.ano = e.cmp.substr(0, 4);
  e.mes = e.cmp.size() >= 6 ? e.cmp.substr(4, 2) : "";
  if (e.principal) {
    e.principal->Texto("Estado_Sistema_Label", rotulo);
    e.principal->Texto("AnoMes_Label", Texto_AnoMes(e.cmp));
  }
}

}  // namespace talmir
