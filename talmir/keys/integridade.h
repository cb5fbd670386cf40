#pragma once
// Integrity verification: recomputes the key text of every row of one class of
// tables and compares it with the stored key; stops at the first corrupt table.
#include <functional>
#include <string>

namespace fb { class Consulta; }
namespace ui { class Painel; }

namespace talmir {

class Formas_Colunas;

// Process-wide: set when a verification finds a corrupt table, cleared when one starts.
bool& Falha_Integridade();
// Process-wide: when on, a corrupt table becomes a line of the remittance
// validation report instead of a message that ends the program.
bool& Modo_Relatorio();
// Report mode for one validation: switched off again on every way out, an
// exception included, so that a later verification elsewhere still stops.
class Modo_Relatorio_Escopo {
 public:
  Modo_Relatorio_Escopo() { Modo_Relatorio() = true; }
  ~Modo_Relatorio_Escopo() { Modo_Relatorio() = false; }
  Modo_Relatorio_Escopo(const Modo_Relatorio_Escopo&) = delete;
  Modo_Relatorio_Escopo& operator=(const Modo_Relatorio_Escopo&) = delete;
};

inline constexpr const char* kRelatorio_Validacao = "REL_TALMIR_VRFREM.TXT";

// Runs the verification of a tag through the window the program registered,
// or without a display when none is; true when intact (the flag says the same).
bool Verifica_Chaves(int tag);
void Define_Janela_Verificacao(std::function<bool(int tag)> janela);

// Title shown for a table checked under a tag; empty when the tag does not check it.
std::string Titulo_Verificacao(const std::string& tabela, int tag);

// The work of the verification window: tag 2 the movement tables, tag 3 the
// consolidated tables and TB_CNS (local database), tag 4 the remittance tables
// (export connection). Controls: Panel2 (table title), Gauge1, Edit1 (counter).
class Verificacao_Integridade {
 public:
  explicit Verificacao_Integridade(ui::Painel& painel) : painel_(painel) {}
  int Tag = 0;
  // True when every table checked is intact; the tag is reset to 0.
  bool Verifica_Integridade();
  // Rows of the table just opened in q (key columns then check_sum); true when corrupt.
  bool Checa_EXP(const std::string& tabela, fb::Consulta& q);
  // The range-key check of S_FXAPAC; true when corrupt.
  bool VerificarCheckSumAPAC(fb::Consulta& q);
  std::string Tabela_Corrompida;  // name of the corrupt table found, if any
  long long Registro_Corrompido = 0;

 private:
  void Contador(long long linha);
  ui::Painel& painel_;
  long long posicao_ = 0, maximo_ = 0;
  Formas_Colunas* formas_ = nullptr;
};

}  // namespace talmir
