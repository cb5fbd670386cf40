#pragma once
// The narrow interface through which core code talks to a window, a terminal
// or a test: message boxes go through one process-wide sink, controls are set
// by name through a panel, and "the program ends" is an exception.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {

// Thrown where a routine ends the program; caught at the top of each program.
struct Fim_Programa : std::runtime_error {
  explicit Fim_Programa(int codigo_saida, const std::string& motivo = "")
      : std::runtime_error(motivo), codigo(codigo_saida) {}
  int codigo;
};

// Message boxes. Texts are Windows-1252.
class Sink {
 public:
  virtual ~Sink() = default;
  // Confirmation-kind box (question icon) with a single OK button.
  virtual void Mensagem(const std::string& texto) = 0;
  // Warning box with its own caption.
  virtual void Aviso(const std::string& texto, const std::string& titulo) = 0;
  // Yes/No question; true for Yes.
  virtual bool Pergunta(const std::string& texto) = 0;
};

void Define_Sink(Sink* sink);  // nullptr restores the terminal sink
Sink& Sink_Atual();

// Writes messages to standard error in UTF-8; questions are answered from a
// fixed answer when one is set, else read from the terminal (no terminal: No).
class Sink_Terminal : public Sink {
 public:
  void Mensagem(const std::string& texto) override;
  void Aviso(const std::string& texto, const std::string& titulo) override;
  bool Pergunta(const std::string& texto) override;
  void Resposta_Fixa(bool sim) { fixa_ = true; resposta_ = sim; }

 private:
  bool fixa_ = false;
  bool resposta_ = false;
};

// Records every message; answers questions from a queue (default No).
class Sink_Gravador : public Sink {
 public:
  struct Item { std::string tipo, texto, titulo; };
  void Mensagem(const std::string& texto) override;
  void Aviso(const std::string& texto, const std::string& titulo) override;
  bool Pergunta(const std::string& texto) override;
  std::vector<Item> itens;
  std::vector<bool> respostas;
  std::vector<std::string> Textos() const;
};

// Installs a sink for the lifetime of this object (tests).
class Sink_Escopo {
 public:
  explicit Sink_Escopo(Sink& s);
  ~Sink_Escopo();
 private:
  Sink* anterior_;
};

// Controls of one window, set by name.
class Painel {
 public:
  virtual ~Painel() = default;
  virtual void Texto(const std::string& nome, const std::string& valor) = 0;
  virtual void Progresso(const std::string& nome, long long posicao, long long maximo) = 0;
  virtual void Cor(const std::string& nome, unsigned rgb) = 0;  // 0xRRGGBB
  virtual void Habilita(const std::string& nome, bool sim) = 0;
  virtual void Processa_Mensagens() {}
};

// Keeps the last value of every control (tests, headless runs).
class Painel_Memoria : public Painel {
 public:
  void Texto(const std::string& nome, const std::string& valor) override { textos[nome] = valor; }
  void Progresso(const std::string& nome, long long p, long long m) override { progresso[nome] = {p, m}; }
  void Cor(const std::string& nome, unsigned rgb) override { cores[nome] = rgb; }
  void Habilita(const std::string& nome, bool sim) override { habilitado[nome] = sim; }
  std::map<std::string, std::string> textos;
  std::map<std::string, std::pair<long long, long long>> progresso;
  std::map<std::string, unsigned> cores;
  std::map<std::string, bool> habilitado;
};

// Lets pending window messages run; the Qt side installs its pump.
void Define_Bomba_Mensagens(std::function<void()> bomba);
void Processa_Mensagens();

// Named moments at which tests kill the process (TALMIR_MATAR_EM=nome) to
// show that work spanning them survives a crash; nothing happens otherwise.
void Ponto_De_Morte(const char* nome);

// Windows that fade register their opacity setter under a window key.
void Registra_Janela(const std::string& chave, std::function<void(int)> opacidade);
void Remove_Janela(const std::string& chave);
bool Ajusta_Opacidade(const std::string& chave, int valor);  // false: no such window

}  // namespace ui
