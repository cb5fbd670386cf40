#pragma once
// The talmir command line: every task a window runs, without a display.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace talmir { class TTALMIR_Data_Module; }

namespace cli {

struct Erro_Uso : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Options of one subcommand: "--nome valor" pairs and bare "--flag"s. Only the
// options and flags named are accepted, a value never starts with "--", and
// at most `posicionais` plain words may stand; anything else is Erro_Uso.
class Argumentos {
 public:
  Argumentos(const std::vector<std::string>& args, const std::vector<std::string>& opcoes = {},
             const std::vector<std::string>& flags = {}, std::size_t posicionais = 0);
  bool Tem(const std::string& nome) const { return valores_.count(nome) > 0; }
  std::string Valor(const std::string& nome, const std::string& padrao = "") const;
  std::string Obrigatorio(const std::string& nome) const;  // throws Erro_Uso
  const std::vector<std::string>& Posicionais() const { return posicionais_; }

 private:
  std::map<std::string, std::string> valores_;
  std::vector<std::string> posicionais_;
};

struct Comando {
  std::string resumo;
  std::vector<std::string> opcoes;  // options that take a value
  std::vector<std::string> flags;   // options that take no value
  std::function<int(const Argumentos&)> executa;
  std::size_t posicionais = 0;      // plain words accepted (file names)
};

using Registro = std::map<std::string, Comando>;

void Registra_Comandos_Banco(Registro& r);
void Registra_Comandos_Chaves(Registro& r);
void Registra_Comandos_Shell(Registro& r);
void Registra_Comandos_Kit(Registro& r);
void Registra_Comandos_Carga(Registro& r);
void Registra_Comandos_Backup(Registro& r);
void Registra_Comandos_Consolidacao(Registro& r);
void Registra_Comandos_Exportacao(Registro& r);
void Registra_Comandos_Importacao(Registro& r);
void Registra_Comandos_Ferramentas(Registro& r);

// Prints a line (Windows-1252 text) on standard output in the terminal's UTF-8.
void Escreve(const std::string& linha);
// A file name (the system's UTF-8 bytes) as Windows-1252 text for a message.
std::string Nome(const std::string& caminho);

// The installation's data module connected to BDTALMIR.GDB (or another file);
// prints the program's message and returns nullptr when it cannot connect.
std::unique_ptr<talmir::TTALMIR_Data_Module> Conecta_Local(const std::string& arquivo = "");

}  // namespace cli
