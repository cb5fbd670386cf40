#include "progresso.h"

#include <cstdio>
#include <iostream>

#include "texto.h"

namespace cli {

void Painel_Progresso::Texto(const std::string& nome, const std::string& valor) {
  if (nome != "Label10") return;
  // The loaders' per-record texts carry " (n/m)" or a bare record number
  // after the table's title; the title alone says which table is running.
  std::string titulo = valor;
  if (!titulo.empty() && titulo.back() == ')') {
    auto abre = titulo.rfind(" (");
    if (abre != std::string::npos && titulo.find('/', abre) != std::string::npos) titulo.erase(abre);
  }
  while (!titulo.empty() && titulo.back() >= '0' && titulo.back() <= '9') titulo.pop_back();
  if (texto::Iguais_Sem_Caixa(titulo, tabela_)) return;
  Termina_Tabela();
  tabela_ = titulo;
  if (titulo.empty()) return;
  feito_ = total_ = 0;
  aberta_ = true;
  inicio_ = ultimo_ = std::chrono::steady_clock::now();
}

void Painel_Progresso::Progresso(const std::string& nome, long long posicao, long long maximo) {
  if (nome != "Arquivo_Gauge" || !aberta_) return;
  if (maximo <= 1 && posicao == 0 && total_ > 0) return;  // the gauge reset at the end
  feito_ = posicao;
  total_ = maximo;
  if (posicao >= maximo && maximo > 0) {
    Termina_Tabela();
    return;
  }
  if (!terminal_) return;
  auto agora = std::chrono::steady_clock::now();
  if (agora - ultimo_ < std::chrono::milliseconds(200)) return;
  ultimo_ = agora;
  std::cerr << "\r" << Linha() << "\x1b[K" << std::flush;
}

// A status text without a gauge (a step, a question's outcome) is one plain line.
void Painel_Progresso::Termina_Tabela() {
  if (!aberta_) return;
  aberta_ = false;
  const std::string linha = total_ > 0 ? Linha() : texto::Cp1252_Para_Utf8(tabela_);
  std::cerr << (terminal_ ? "\r" : "") << linha << (terminal_ ? "\x1b[K" : "") << "\n" << std::flush;
}

std::string Painel_Progresso::Linha() const {
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
  long long taxa = s > 0 ? static_cast<long long>(feito_ / s) : 0;
  char buf[96];
  std::snprintf(buf, sizeof buf, ": %lld/%lld registros, %lld reg/s", feito_, total_, taxa);
  return texto::Cp1252_Para_Utf8(tabela_) + buf;
}

}  // namespace cli
