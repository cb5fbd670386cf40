#pragma once
// The load window's work without its widgets: examining a folder that JUV
// processed, loading it into the movement tables in one transaction, the
// duplicate analysis, and handing over to the verification run.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "carregadores.h"

namespace ui { class Painel; }

namespace talmir {

class TTALMIR_Data_Module;

// How a load ended, for the window and the command line.
enum class Resultado_Carga {
  Recusada,       // not asked for, refused by a check, or answered No
  Consolidar,     // No to re-verifying: the base verified earlier waits for "Consolidar"
  Falhou,         // a loader or the engine failed: rolled back, message shown
  Duplicada,      // loaded, but duplicated records stop the verification
  Carregada,      // loaded; no verification run is registered
  Verificada,     // loaded and verified; the control row says how
};

class Carga_DBF_JUV {
 public:
  Carga_DBF_JUV(TTALMIR_Data_Module& dm, ui::Painel& painel);

  // Examines the folder (its path ending in '/' or not): fills the boxes,
  // applies the checks and enables the buttons. Ends the program (after its
  // messages) on a control table with a corrupt version field.
  void DirectoryListBox1Click(const std::string& pasta);
  // The load and, when it succeeds, the verification run.
  Resultado_Carga sb_carregaClick();

  static std::string Competencia_Anterior(const std::string& cmp, int n);
  bool Base_Verificada_Sem_Erro();
  std::string Gestor_Nao_Consolidado();
  void Limpa_Faixas_APAC_Outras_UF(const std::string& uf);
  bool Confere_Faixas_APAC(const std::string& uf);
  // "LOC": the movement tables just loaded; "EXP": the remittance tables of
  // the export connection. The number of duplicated groups that count.
  long long Analisa_Duplicidade(const std::string& modo);

  // The verification run (RODA_TALMIR), registered by whoever provides it.
  std::function<void(Carga_DBF_JUV&)> verificacao;

  // What the window shows and the loaders read.
  std::string pasta;                           // chosen folder, ending in '/'
  std::map<std::string, std::string> caixas;   // LE_CMP, LE_SIT, ... as shown
  std::vector<std::string> falhas;             // the failed folder checks' messages, in order
  bool confirmar = false, consolidar = false;  // the two buttons' state after the examination
  bool julho_2016 = false;                     // the folder is of a competence the program no longer takes
  Entrada_Carga entrada;                       // filled by the load for its loaders
  std::vector<Contagem_Carga> contagens;       // records read and stored, per table, of the last load
  long long qtd_apac = 0, qtd_raas = 0, qtd_crd = 0, qtd_vpa = 0;
  bool srv_anterior = false, emu_anterior = false;

  static constexpr unsigned kVermelho = 0xFF0000;
  static constexpr unsigned kNormal = 0xFFFFFF;      // a box's background
  static constexpr unsigned kTextoNormal = 0x000000;  // the status line's text

 private:
  void Status(const std::string& texto, bool vermelho = false);
  void Caixa(const std::string& nome, const std::string& valor);
  bool Carrega_Tabelas();
  bool Deixa_Nao_Verificada();
  void Indices_Movimento(bool ativos);
  TTALMIR_Data_Module& dm_;
  ui::Painel& painel_;
  bool faixas_apagadas_ = false;
};

// Dated moment for the start and end boxes: "dd/mm/yyyy hh:mm:ss - hh:mm:ss".
std::string Momento_Caixa();

}  // namespace talmir
