#pragma once
// The remittance import without its widgets: the containers of a folder for
// the current competence, the checks of each container (competence,
// duplicates, versions, integrity keys), the copy of its tables into the
// consolidated tables, the re-keying and the summary of the run.
#include <map>
#include <string>
#include <vector>

namespace ui { class Painel; }

namespace talmir {

class TTALMIR_Data_Module;

inline constexpr const char* kRelatorio_Importacao = "REL_TALMIR_IMP.TXT";

// How one container of a run ended.
enum class Desfecho_Remessa {
  Importada,  // its rows are in the consolidated tables (committed at the end of the run)
  Mantida,    // every manager it carries was already imported and kept: nothing copied
  Recusada,   // a check refused it (competence, duplicates, versions, keys, empty); nothing copied
  Falhou,     // it could not be opened or its copy failed: nothing of it stays
};

struct Resultado_Remessa {
  std::string arquivo;  // name N (21 characters)
  Desfecho_Remessa desfecho = Desfecho_Remessa::Falhou;
  std::string motivo;  // why it was refused or failed
  // Refused by its integrity verification: that window has reported it.
  bool chaves = false;
  std::vector<std::string> importados, substituidos, mantidos;  // "(condição)gestor"
};

// What Carrega_Tabela_IMP did with the opened remittance.
enum class Carga_IMP {
  Copiada,  // rows were copied into the local transaction
  Vazia,    // the remittance holds no control row (2012, 2092)
  Mantida,  // every manager was declined: nothing left to copy
};

class Importacao_BDTALMIR {
 public:
  // painel: the import window's controls (Panel1, Label13, Gauge7).
  Importacao_BDTALMIR(TTALMIR_Data_Module& dm, ui::Painel& painel);

  // Containers of the folder (mask "A*.QXV") whose competence is cmp, sorted.
  static std::vector<std::string> Lista_Remessas(const std::string& pasta, const std::string& cmp);

  // The work of "&Importar" for the given file names of the folder, in order:
  // one local transaction for the whole run, each container inside a
  // savepoint so that its failure leaves nothing of it; the re-keying of the
  // consolidated tables commits everything at the end.
  std::vector<Resultado_Remessa> Importa(const std::string& pasta, const std::vector<std::string>& arquivos);

  bool a_base_e_da_mesma_competencia(const std::string& cmp);
  bool Controle_Versoes_OK();
  // Copies the opened remittance into the local transaction, asking about
  // managers already imported; engine errors reach the caller (the whole
  // container is then rolled back). Importa has prepared the consolidated
  // tables beforehand, since that preparation commits.
  Carga_IMP Carrega_Tabela_IMP(const std::string& n, Resultado_Remessa& r);
  // Deletes manager g from every remittance table present; true on success.
  bool Exclui_Gestor_Remessa(const std::string& g);

  // The load window's boxes (LE_CMP, LE_GESTAO, ...) for the report's header;
  // empty when the import was opened from the menu or the command line.
  std::map<std::string, std::string> caixas;

  // After Importa: true when something was committed; the closing message;
  // whether every container ended as asked (imported or kept).
  bool importou = false;
  std::string mensagem_final;
  bool tudo_certo = false;
  // The summary lines of the last run (also written to the report).
  std::vector<std::string> resumo;

 private:
  Resultado_Remessa Importa_Uma(const std::string& pasta, const std::string& n);
  void Cabecalho();
  void Escreve_Resumo(const std::vector<Resultado_Remessa>& r);
  void Status(const std::string& texto);
  void Progresso(const std::string& texto);
  void Copia_Tabela(int passo, const std::string& rotulo, const std::string& sql, const std::string& destino,
                    const std::string& contagem, const std::string& texto_progresso, const std::string& erro);
  TTALMIR_Data_Module& dm_;
  ui::Painel& painel_;
  bool perdida_ = false;  // the run's transaction was rolled back by the last container
};

}  // namespace talmir
