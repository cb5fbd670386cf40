/*
 * Holds the process-wide state behind the ui interface: the installed sink, the message pump and
 * the map of window opacity setters. The file also provides the terminal and recording sinks.
 * Terminal output converts Windows-1252 to UTF-8 and normalises line breaks. Sink_Escopo saves and
 * restores the global sink pointer, so scopes nest.
 */
#include "ui.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "texto.h"

namespace ui {
namespace {
// A function-local static is built on its first use, so the fallback sink and the window map exist
// whenever they are first needed.
Sink_Terminal& Terminal() {
  static Sink_Terminal t;
  return t;
}
Sink* g_sink = nullptr;
std::function<void()> g_bomba;
std::map<std::string, std::function<void(int)>>& Janelas() {
  static std::map<std::string, std::function<void(int)>> m;
  return m;
}
}  // namespace

void Define_Sink(Sink* sink) { g_sink = sink; }
// With no sink installed, or after Define_Sink(nullptr), every message goes to the terminal sink.
Sink& Sink_Atual() { return g_sink ? *g_sink : Terminal(); }

namespace {
// Messages written for a window break lines with a lone carriage return; on a
// terminal that would overwrite the line, so every break becomes a line feed.
std::string Para_Terminal(const std::string& texto) {
  std::string s = texto::Cp1252_Para_Utf8(texto);
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      // A CR LF pair keeps only its LF, so "a\r\nb" and "a\rb" both print as two lines.
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;
      r += '\n';
    } else {
      r += s[i];
    }
  }
  return r;
}
}  // namespace

void Sink_Terminal::Mensagem(const std::string& texto) { std::cerr << Para_Terminal(texto) << std::endl; }

void Sink_Terminal::Aviso(const std::string& texto, const std::string& titulo) {
  std::cerr << Para_Terminal(titulo) << ": " << Para_Terminal(texto) << std::endl;
}

bool Sink_Terminal::Pergunta(const std::string& texto) {
  std::cerr << Para_Terminal(texto) << " [s/N] ";
  if (fixa_) {
    std::cerr << (resposta_ ? "s" : "n") << std::endl;
    return resposta_;
  }
  // When standard input is not a terminal the answer is No, echoed as "n", so unattended runs
  // never wait for input.
  if (!isatty(STDIN_FILENO)) {
    std::cerr << "n" << std::endl;
    return false;
  }
  std::string linha;
  if (!std::getline(std::cin, linha)) return false;
  // Any line beginning with s or y, in either case, counts as Yes. An empty line or end of input
  // counts as No.
  return !linha.empty() && (linha[0] == 's' || linha[0] == 'S' || linha[0] == 'y' || linha[0] == 'Y');
}

void Sink_Gravador::Mensagem(const std::string& texto) { itens.push_back({"mensagem", texto, ""}); }
void Sink_Gravador::Aviso(const std::string& texto, const std::string& titulo) {
  itens.push_back({"aviso", texto, titulo});
}
bool Sink_Gravador::Pergunta(const std::string& texto) {
  itens.push_back({"pergunta", texto, ""});
  // Each question consumes the front of the queue, and once the queue is empty every answer is No.
  if (respostas.empty()) return false;
  bool r = respostas.front();
  respostas.erase(respostas.begin());
  return r;
}
std::vector<std::string> Sink_Gravador::Textos() const {
  std::vector<std::string> v;
  for (const auto& i : itens) v.push_back(i.texto);
  return v;
}

// Stores whatever sink was current, nullptr included, so the destructor restores exactly that
// state and nested scopes unwind in order.
Sink_Escopo::Sink_Escopo(Sink& s) : anterior_(g_sink) { g_sink = &s; }
Sink_Escopo::~Sink_Escopo() { g_sink = anterior_; }

void Define_Bomba_Mensagens(std::function<void()> bomba) { g_bomba = std::move(bomba); }
void Processa_Mensagens() {
  if (g_bomba) g_bomba();
}

void Ponto_De_Morte(const char* nome) {
  // The environment is read once, on the first call, so setting the variable later has no effect.
  static const char* alvo = std::getenv("TALMIR_MATAR_EM");
  if (alvo && std::strcmp(alvo, nome) == 0) std::raise(SIGKILL);
}

void Registra_Janela(const std::string& chave, std::function<void(int)> opacidade) {
  // Registering a key a second time replaces the earlier setter.
  Janelas()[chave] = std::move(opacidade);
}
void Remove_Janela(const std::string& chave) { Janelas().erase(chave); }
// The setter runs synchronously on the caller's thread.
bool Ajusta_Opacidade(const std::string& chave, int valor) {
  auto it = Janelas().find(chave);
  if (it == Janelas().end()) return false;
  it->second(valor);
  return true;
}

}  // namespace ui
