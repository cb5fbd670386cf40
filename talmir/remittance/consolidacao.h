#pragma once
// The consolidation window's work without its widgets: the lists of the
// loaded and the already consolidated managers, and the copy of a verified
// base's movement tables into the consolidated tables, stamped with its
// manager and registered in TB_CNS.
#include <string>
#include <vector>

namespace ui { class Painel; }

namespace talmir {

class Carga_DBF_JUV;
class TTALMIR_Data_Module;

enum class Resultado_Consolidacao {
  Concluida,  // committed with the new keys
  Recusada,   // not verified, another manager in the boxes, or answered No: nothing changed
  Falhou,     // a step or the re-keying failed: rolled back, the earlier consolidation intact
};

// One copy step: destination, source, the values that the manager stamps.
struct Passo_Consolidacao {
  int posicao;               // the gauge's position
  const char* rotulo;        // shown in Label9
  const char* destino;       // consolidated table
  const char* origem;        // movement table
  // Destination columns taken from a parameter ("COLUNA=parametro") or from
  // another source column ("COLUNA=@ORIGEM"); every other column is the
  // source column of the same name.
  std::vector<std::string> frente;
  const char* filtro;        // row filter after "where", or "" for all rows
  const char* por_ups;       // establishment column of a per-establishment step, or ""
  const char* erro;          // message of a failure
  bool com_motivo;           // the message is followed by the engine's text
};
const std::vector<Passo_Consolidacao>& Passos_Consolidacao();

// "Insert into D (columns in the catalogue's order)" + "select ..." for a step.
std::string Sql_Passo(const Passo_Consolidacao& p);

class Consolidacao {
 public:
  // painel: this window's controls; carga: the load window's core (its boxes
  // and its verified-base check); painel_carga: the load window's controls,
  // whose start and end boxes mirror this window's (may be null).
  Consolidacao(TTALMIR_Data_Module& dm, ui::Painel& painel, Carga_DBF_JUV& carga,
               ui::Painel* painel_carga = nullptr);

  // Fills the two lists (items "(" + condition + ") " + code + " - " + name).
  void Timer1Timer();
  // The consolidation of the loaded base. Ends the program (ui::Fim_Programa)
  // when the base is not verified without errors or its keys are corrupt.
  Resultado_Consolidacao BitBtn3Click();

  // Whether the local TB_CNS holds the manager.
  static bool Gestor_Consolidado(const std::string& g);
  // The attestation number of the loaded month's VEPE; " " when there is none.
  std::string Chave_VEPE();

  std::vector<std::string> CheckListBox1, CheckListBox2;  // sorted
  bool consolidar = false;                                // "    Consolidar" enabled
  std::string gestor, condicao;                           // of the last consolidation attempted

 private:
  bool Identifica_Gestor();
  void Horario(const char* caixa, const char* caixa_carga);
  bool Copia(const std::string& cmp);
  TTALMIR_Data_Module& dm_;
  ui::Painel& painel_;
  Carga_DBF_JUV& carga_;
  ui::Painel* painel_carga_;
};

}  // namespace talmir
