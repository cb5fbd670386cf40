#pragma once
// The remittance tools: the consolidated managers' list and their removal, the
// container viewer's lines, the unpacking of containers and the validation of
// their keys. The windows and the command line only show what these return.
#include <string>
#include <vector>

namespace fb { class Conexao; class Transacao; }
namespace ui { class Painel; }

namespace talmir {

inline constexpr const char* kRelatorio_Descompactacao = "REL_TALMIR_UNZIP.TXT";

// ------------------------------------------------------------ consolidated managers

// One item per CNS_SS row, "(" + condition + ") " + code + " - " + name, by
// code; none when TB_CNS lists no manager. Engine errors reach the caller.
std::vector<std::string> Itens_Gestores_Consolidados();
// The manager code (characters 6-11) and the condition (2-3) of an item.
std::string Gestor_Do_Item(const std::string& item);
std::string Condicao_Do_Item(const std::string& item);

struct Resultado_Exclusao_Gestores {
  std::vector<std::string> excluidos;  // codes gone from the database, committed with their new keys
  std::vector<std::string> falhas;     // codes left in place
  bool chaves = true;                  // the re-keying ran and committed
  bool Ok() const { return falhas.empty() && chaves; }
};

// Removes the managers of the marked items in their order, then re-keys the
// consolidated tables once, which commits removals and keys together. Status
// texts go to Panel1; the window registered under chave fades around the
// re-keying. Ends with the closing message, which names the managers that
// could not be removed. Nothing marked: nothing happens.
Resultado_Exclusao_Gestores Exclui_Gestores_Consolidados(const std::vector<std::string>& itens, ui::Painel& painel,
                                                         const std::string& chave = "CONS_GESTORES");

// ------------------------------------------------------------ container lists

// The list lines (Descricao_Remessa) of every "A*.QXV" file of a folder, sorted.
std::vector<std::string> Linhas_Remessas(const std::string& pasta);
// Whether a file name matches a list mask ('?' any one character, '*' any
// run), letters compared without case as the folder lists do.
bool Confere_Mascara(const std::string& nome, const std::string& mascara);

// ------------------------------------------------------------ container viewer

// "A??????????" + the current competence + ".QXV".
std::string Mascara_Visualizador();
// The two lines shown when another file is selected.
std::vector<std::string> Linhas_Dica_Visualizador();
// The six lines shown while a container is read.
std::vector<std::string> Linhas_Aguarde();

// The eight lines per manager of the open remittance's TB_CNS, with the
// minimum versions; engine errors (no version columns) reach the caller.
std::vector<std::string> Linhas_Versoes_Remessa(fb::Conexao& conexao, fb::Transacao& transacao);

struct Conteudo_Remessa {
  bool lido = false;                // the container's database was extracted and opened
  bool substitui = false;           // the lines replace the memo's text (else they are appended)
  std::vector<std::string> linhas;
};

// Shows a container of folder pasta (the file name's first 21 characters
// count). The remittance connection stays open on its database until another
// container is shown. A missing file gives message 2045 and no line.
Conteudo_Remessa Le_Conteudo_Remessa(const std::string& pasta, const std::string& arquivo);

// ------------------------------------------------------------ unpacking

struct Resultado_Lote {
  std::vector<std::string> falhas;  // file names (21 characters) that failed
  bool interrompido = false;        // a container could not be read at all: the run stopped
  int processadas = 0;
  bool Ok() const { return falhas.empty() && !interrompido; }
};

// Extracts the databases of the marked lines' containers into their folder,
// with the report REL_TALMIR_UNZIP.TXT, Label13 and Gauge7; ends with the
// closing message, a failure when any container failed.
Resultado_Lote Descompacta_Remessas(const std::string& pasta, const std::vector<std::string>& linhas,
                                    ui::Painel& painel);

// ------------------------------------------------------------ key validation

// Checks the keys of the marked lines' containers into REL_TALMIR_VRFREM.TXT,
// status in Panel1; imports nothing and leaves the local database alone. A
// failure is a container with a corrupt table or one that could not be read.
Resultado_Lote Valida_Remessas(const std::string& pasta, const std::vector<std::string>& linhas, ui::Painel& painel);

}  // namespace talmir
