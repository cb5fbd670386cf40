#pragma once
// QUIRNOLA's work without the window: the municipality check, the extraction
// of one municipality's production into the work table quirnola.dbf, and the
// report launch through MELVOR. Texts are Windows-1252.
#include <sys/types.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "firebird.h"
#include "ui.h"

namespace quirnola {

// Descriptions of the authorisation type (padded to 37), financing type and
// character of care, by code; unknown codes give "".
std::string Descricao_Tipo(long codigo);
std::string Descricao_Financiamento(long codigo);
std::string Descricao_Atendimento(long codigo);

// The 53 federally funded elective procedures, as the hidden list holds them.
const std::vector<std::string>& Procedimentos_Eletivos();
// Elective when some entry begins with the code (case aside); an empty code is not.
bool Eletivo(std::string_view codigo);

// The competences the window offers, in order ("-" is a separator).
const std::vector<std::string>& Competencias();

// A code read as a whole number (blanks around it allowed); false otherwise.
bool Le_Inteiro(std::string_view s, long& valor);

// The production database of a municipality and competence ("HM" hospital,
// "AM" ambulatory); "" when the code or the competence is not made of letters
// and digits only, so typed text never leaves the folder.
std::string Arquivo_Producao(const std::string& pasta, const std::string& prefixo, const std::string& municipio,
                             const std::string& competencia);

// A code that is not a number where the extraction needs one.
struct Erro_Conversao : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the last successful extraction left in the work table.
struct Execucao {
  std::string municipio, competencia;
  long long registros = 0;
};
// Reads quirnola.ctl of the folder; false when there is none (no run finished).
bool Le_Execucao(const std::string& pasta, Execucao& e);

// Names of the window's controls that the core sets.
namespace controle {
inline constexpr const char* kPanel1 = "Panel1";
inline constexpr const char* kBarraZok = "ProgressBar1";
inline constexpr const char* kBarraJuv = "ProgressBar2";
inline constexpr const char* kAtualZok = "Label_Atual_ZOK";
inline constexpr const char* kTotalZok = "Label_Total_ZOK";
inline constexpr const char* kAtualJuv = "Label_Atual_JUV";
inline constexpr const char* kTotalJuv = "Label_Total_JUV";
inline constexpr const char* kEdit1 = "Edit1";
inline constexpr const char* kComboBox1 = "ComboBox1";
inline constexpr const char* kButton1 = "Button1";
inline constexpr const char* kButton3 = "Button3";
inline constexpr const char* kAnimate1 = "Animate1";
}  // namespace controle

class FrmPrincipal_Nucleo {
 public:
  FrmPrincipal_Nucleo(ui::Painel& painel, std::string pasta, std::string senha);
  ~FrmPrincipal_Nucleo();

  // The window's inputs.
  std::string Edit1;      // municipality code (at most 6, upper case)
  std::string ComboBox1;  // competence
  // The name found by the last municipality check (23 characters or "").
  std::string Nome_Atual;

  // Where the window moves the focus; shows or hides the search animation.
  std::function<void(const std::string& controle)> Foca;
  std::function<void(bool)> Animacao;
  std::string caminho_melvor;  // the generator's program
  // The text viewer; "" picks $VISUAL or xdg-open.
  std::string editor;

  // Municipality check; true when the code is accepted.
  bool Edit1Exit();

  enum class Extracao { Sucesso, Sem_Arquivos, Sem_Competencia, Falha };
  Extracao Button1Click();
  long long linhas_zok = 0, linhas_juv = 0;

  // Report launch: starts MELVOR, waits for it while window messages run, and
  // returns the report it wrote for this municipality and competence ("" when
  // refused or failed, after saying why). Opens it in the viewer on request.
  std::string Button3Click(bool abre_editor = true);

  void FormClose();

 private:
  void Foco(const char* controle) { if (Foca) Foca(controle); }
  void Extrai_Zok(const std::string& arquivo, class Gravador& g);
  void Extrai_Juv(const std::string& arquivo, class Gravador& g);
  int Roda_Melvor(std::string& saida);
  bool Abre_Editor(const std::string& caminho);
  void Recolhe_Editores();

  ui::Painel& painel_;
  std::string pasta_;
  fb::Conexao zok_, juv_;
  std::vector<pid_t> editores_;
};

}  // namespace quirnola
