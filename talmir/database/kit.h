#pragma once
// The reference kit builder: a copy of the empty template holding the control
// row, the default account and the national reference tables of one
// competence, read from the reference dBase files, packed into a zip archive.
// No widgets here: the window and the command line drive it through a panel
// (Label10 shows the step, Arquivo_Gauge the records) and the message sink.
#include <set>
#include <string>
#include <vector>

namespace ui { class Painel; }

namespace talmir {

// What the operator enters; versions as typed (NN.NN, BDJUV six digits and a letter).
struct Pedido_Kit {
  std::string pasta;        // folder of the reference files; the kit is written there
  std::string competencia;  // MM/YYYY as typed
  std::string letra;        // revision letter
  std::string min_talmir, min_depara, min_juv, min_bdjuv;
};

// The window's rule for a typed competence MM/YYYY: month "01".."12" as text
// and a year of four characters.
bool Competencia_Valida(const std::string& mm_aaaa);
// YYYYMM from MM/YYYY.
std::string Competencia_Digitada(const std::string& mm_aaaa);
// The competence n months before cmp (YYYYMM).
std::string Competencia_Antes(const std::string& cmp, int n);

class Carga_Nacional {
 public:
  explicit Carga_Nacional(ui::Painel& painel) : painel_(painel) {}

  // The whole build ("Confirmar"): true when the archive was written and
  // "Processo Finalizado com sucesso" shown; the caller then ends the program.
  // Any failure after the kit database was created rolls back, deletes that
  // database and reconnects the program to its own one.
  bool Constroi(const Pedido_Kit& pedido);

  // Creates the kit database in pasta from the template and opens it.
  bool Cria_Kit(const std::string& cmp, const std::string& pasta, const std::string& rotulo,
                const std::string& min_juv, const std::string& min_bdjuv, const std::string& min_depara,
                const std::string& variante, const std::string& min_talmir);

  // The loaders, each reading its file in pasta; false when the file is
  // missing (named in a message) or the load failed (its message shown).
  bool Carrega_CDN(const std::string& pasta);
  bool Carrega_Proc(const std::string& pasta);
  bool Carrega_Rubrica(const std::string& pasta);
  bool Carrega_UPS_AUT(const std::string& pasta) { return true; }
  bool Carrega_CID(const std::string& pasta);
  bool Carrega_CIDM(const std::string& pasta);
  bool Carrega_PACBO(const std::string& pasta);
  bool Carrega_PACID(const std::string& pasta);
  bool Carrega_PA_HA(const std::string& pasta);
  bool Carrega_PAIN(const std::string& pasta);
  bool Carrega_PAPA(const std::string& pasta);
  bool Carrega_PASRV(const std::string& pasta);

  // The archive the last successful build wrote.
  const std::string& Arquivo_Zip() const { return zip_; }
  // The current competence and the five before it, kept by the build.
  std::vector<std::string> competencias;

 private:
  bool Carrega_Relacao(const std::string& pasta, const std::string& arquivo, const std::string& tabela,
                       const std::string& passo, const std::string& erro);
  bool Carrega_Atualizando(const std::string& pasta, const std::string& arquivo, const std::string& tabela,
                           const std::string& passo, const std::string& erro);
  bool Existe(const std::string& pasta, const std::string& arquivo);
  void Desfaz_Kit();

  ui::Painel& painel_;
  std::string zip_;
  std::string alvo_;               // the kit database this run created ("" when none)
  std::string banco_anterior_;     // the program's own database, to reconnect to
  bool estava_conectado_ = false;
};

// Installing a kit archive as an installation's BDTALMIR.GDB.
enum class Instalacao_Kit { Instalado, Ja_Existe, Recusado };
// Takes only the entry BDTALMIR.GDB (any case); an archive holding any entry
// whose name is not a plain file name is refused whole. The unpacked base
// must open as a database before it takes the place of anything. With
// substituir an existing base is kept as BDTALMIR_YYYYMMDD_HHMMSS.GDB (its
// name in guardado). Refusals show their message.
Instalacao_Kit Instala_Kit(const std::string& arquivo_zip, const std::string& pasta, bool substituir,
                           std::string* guardado = nullptr);
// True for a zip entry name that is a plain file name.
bool Nome_Simples(const std::string& entrada);

// Writes arquivo_zip holding banco under its plain file name, deflated at the
// fastest level; an archive of that name is replaced only once the new one is whole.
void Compacta_Kit(const std::string& banco, const std::string& arquivo_zip);

}  // namespace talmir
