#pragma once
// The remittance export without its widgets: the identity of the processed
// folder, the list of consolidated managers and which of them the operating
// manager may transmit, the letter rules, the remittance database filled from
// the consolidated tables, its re-keying and its packing into the container.
#include <map>
#include <string>
#include <vector>

namespace ui { class Painel; }

namespace talmir {

class TTALMIR_Data_Module;

// One line of the manager list: "(" + condition + ") " + code + " - " + name.
struct Item_Gestor {
  std::string texto;
  bool marcado = false;
  bool habilitado = true;
};

// How a click of "&Gerar QXV" ended.
enum class Resultado_Exportacao {
  Recusada,  // a precondition or the letter refused it; nothing written
  Falhou,    // the database or the packing failed; its message was shown
  Gerada,    // the container is in the folder
};

class Exportacao_BDTALMIR {
 public:
  // painel: the export window's controls; carga: the load window's, which
  // mirror the progress and the times (may be null).
  Exportacao_BDTALMIR(TTALMIR_Data_Module& dm, ui::Painel& painel, ui::Painel* carga = nullptr);

  // Fills the window from the load window's boxes and the consolidated managers.
  void FormShow(const std::map<std::string, std::string>& caixas_carga, const std::string& pasta_carga);
  // Re-reads the identity of a folder (S_CTR, S_SS and S_CDN) and the marks.
  void DirectoryListBox1Click(const std::string& pasta);
  void cb_todosClick(bool marcado);
  void Marca_Gestor();
  bool marcou_gestor_estadual() const;
  Resultado_Exportacao BitBtn1Click();
  bool Carrega_Tabela_EXP();
  bool Cria_Banco_Remessa(const std::string& pasta, const std::string& base, const std::string& cmp_letra);

  // The list as shown; marks and enabled flags are the window's check boxes.
  std::vector<Item_Gestor> itens;
  std::map<std::string, std::string> caixas;  // LE_CMP, LE_EM, LE_GESTAO, LE_LETRA, ...
  std::string pasta;                          // the folder list's directory, ending in '/'
  bool todos = true;                          // cb_todos
  bool habilita_gerar = false;                // "&Gerar QXV"
  bool mostra_letra = false;                  // Panel8 shown
  std::string foco;                           // control a refusal asks to focus
  std::string container;                      // path of the last container written
  std::vector<std::string> falhas;            // the folder's warnings, in order

  // Manager code of a list item (characters 6-11).
  static std::string Codigo_Item(const std::string& item);

 private:
  void Caixa(const std::string& nome, const std::string& valor);
  void Ambos_Texto(const std::string& nome, const std::string& valor);
  void Ambos_Progresso(long long posicao, long long maximo);
  void Atualiza_Botao();
  void Legenda_Todos();
  void Preenche_Lista();
  void Apaga_Banco_Solto(const std::string& caminho);
  TTALMIR_Data_Module& dm_;
  ui::Painel& painel_;
  ui::Painel* carga_;
  bool parcial_ = false;  // fewer managers marked than listed: the copy is re-keyed
  bool criado_ = false;   // this run copied the template into the folder
  std::string motivo_;    // the engine's reason when the new database could not be prepared
};

// Short description of the running system: kernel name and release, at most
// as wide as the remittance column that stores it.
std::string Versao_Windows();

}  // namespace talmir
