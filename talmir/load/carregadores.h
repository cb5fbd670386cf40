#pragma once
// The table loaders of the load window: one per table of the processed JUV
// folder. Each reads its dBase table record by record, keeps the records that
// belong to the load, converts some values, composes the row key and inserts
// the row into the movement table of the same name through the data module's
// prepared insert. Loaders never commit; the driver owns the transaction.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ui { class Painel; }

namespace talmir {

class TTALMIR_Data_Module;

// What the load window gives its loaders.
struct Entrada_Carga {
  std::string pasta;                        // the chosen folder, ending in '/'
  std::string le_cmp, le_gestao, le_bdjuv;  // the boxes LE_CMP, LE_GESTAO (normalised), LE_BDJUV, as shown
  std::string cmp;                          // the verifier's competence CMP
  std::array<std::string, 6> janela;        // CMP, CMP-1 .. CMP-5
};

// Money as JUV writes it, kept exactly: a whole number of hundredths (the
// columns hold two decimals; no rounding ever happens on the way in).
struct Dinheiro {
  long long centesimos = 0;
  // "123.45", "100", "0", "-0.5": the key text, and the text bound to the
  // column so that the engine converts it exactly.
  std::string Texto() const;
  double Real() const { return static_cast<double>(centesimos) / 100.0; }
};

// Every "." and "," removed, the rest read as hundredths; 0 when not a number.
Dinheiro Valor_Monetario(std::string_view campo);
// Trimmed decimal integer; 0 when empty or not a number.
long long Valor_Inteiro(std::string_view campo);
// Accented letters to plain ones; other characters outside codes 40..125 to blanks.
std::string Remove_Acentos(std::string_view texto);

// The national total and description of a procedure, read from S_PA in the
// load transaction (single look-ups; the loaders keep their own copy in memory).
double Valor_Total_Procedimento(TTALMIR_Data_Module& dm, const std::string& cmp, const std::string& pa);
std::string Descricao_Procedimento(TTALMIR_Data_Module& dm, const std::string& pa, const std::string& cmp);

// Records read and stored by one loader run.
struct Contagem_Carga {
  std::string tabela;  // movement table, e.g. "S_PRD"
  long long lidos = 0, gravados = 0;
};

class Carregadores_JUV {
 public:
  Carregadores_JUV(TTALMIR_Data_Module& dm, ui::Painel& painel, const Entrada_Carga& entrada);

  // Each loader: true on success; on failure its message has been shown. Never commits.
  bool Carrega_UPS();
  bool Carrega_RAS();
  bool Carrega_BPI();
  bool Carrega_CFA();
  bool Carrega_CRD();
  bool Carrega_APA();
  bool Carrega_DPG();
  bool Carrega_FORNEC();
  bool Carrega_IPU();
  bool Carrega_MNT();
  bool Carrega_PRD();
  bool Carrega_SRV();
  bool Carrega_EMU();
  bool Carrega_SS();
  bool Carrega_VPA();
  bool Carrega_CADMUN();
  bool Carrega_ADESAO();
  bool Carrega_UPSHA();
  bool Carrega_TRMOTC();
  bool Carrega_UPSPRF();
  bool Carrega_EQUIPE();
  bool Carrega_PAREGR();
  bool Carrega_PRDREP();
  bool Carrega_PRDHST();
  bool Carrega_FXRAAS();
  bool Carrega_FXAPAC();

  // Counters other parts read.
  long long qtd_apac = 0, qtd_raas = 0, qtd_crd = 0, qtd_vpa = 0;
  bool srv_anterior = false, emu_anterior = false;  // a record of an earlier competence of the window was stored

  // Per loader run, in call order: records read and stored (progress line, benchmark).
  std::vector<Contagem_Carga> contagens;
  // The last run of the loader of that table; nullptr when it has not run.
  const Contagem_Carga* Contagem(const std::string& tabela) const;

  // Status line and file gauge of the load window.
  static constexpr const char* kStatus = "Label10";
  static constexpr const char* kGauge = "Arquivo_Gauge";

 // The working state of one loader run (defined with the loaders).
  struct Plano;

 private:
  bool Carrega_Producao(bool repetida);
  bool Carrega_Cadastro(bool emu);
  bool Carrega_Faixas(bool raas);

  TTALMIR_Data_Module& dm_;
  ui::Painel& painel_;
  Entrada_Carga e_;
};

}  // namespace talmir
