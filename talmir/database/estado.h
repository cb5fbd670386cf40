#pragma once
// Program-wide values that every window reads: version labels, the current
// competence, the minimum versions of the ambulatory system's files, the
// signed-in user and the installation folder.
#include <string>

namespace ui { class Painel; }

namespace talmir {

inline constexpr const char* kVersaoPrograma = "03.25";

struct Estado_Programa {
  std::string versao = kVersaoPrograma;  // program version label
  std::string cmp;                       // current competence YYYYMM
  std::string mes, ano;                  // its month (characters 5-6) and year (1-4)
  std::string versao_banco;              // S_CTR.CTR_TAB
  std::string versao_minima;             // S_CTR.CTR_EXE
  std::string min_depara = "00.00";
  std::string min_bdjuv = "200001A";
  std::string min_juv = "02.00";
  std::string usuario = ".";
  std::string pasta;                     // installation folder, ending in '/'
  ui::Painel* principal = nullptr;       // the main window's status area, when shown
};

Estado_Programa& Estado();

// The folder of the running executable.
std::string Pasta_Do_Programa();
// Makes base the installation folder of this process and loads its settings
// file; answers "" or the message for the user (a missing folder, an
// unreadable or malformed settings file).
std::string Prepara_Instalacao(const std::string& base);

// "MAR/2006" for "200603"; "XXX/XXXX" when the month is not a number from 01 to 12.
std::string Texto_AnoMes(const std::string& cmp);
// Makes label's competence (its first six characters) the current one and shows
// label and competence on the main window.
void Aplica_Rotulo(const std::string& rotulo);

}  // namespace talmir
