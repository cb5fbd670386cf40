#pragma once
// Progress of long work on the terminal: one line per table on standard
// error, with records done, total and records per second, rewritten in place
// on a terminal; elsewhere one plain line when the table ends.
#include <unistd.h>

#include <chrono>
#include <string>

#include "ui.h"

namespace cli {

class Painel_Progresso : public ui::Painel {
 public:
  // The status line names the table; a trailing " (n/m)" is the loaders'
  // per-record progress and does not start a new table.
  void Texto(const std::string& nome, const std::string& valor) override;
  void Progresso(const std::string& nome, long long posicao, long long maximo) override;
  void Cor(const std::string&, unsigned) override {}
  void Habilita(const std::string&, bool) override {}
  // Ends the line of a table cut short (a failure in its middle).
  void Termina_Tabela();

 private:
  std::string Linha() const;
  bool terminal_ = isatty(2);
  bool aberta_ = false;
  std::string tabela_;
  long long feito_ = 0, total_ = 0;
  std::chrono::steady_clock::time_point inicio_, ultimo_;
};

}  // namespace cli
