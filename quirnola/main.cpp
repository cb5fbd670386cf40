// quirnola --municipio CODIGO --competencia AAAAMM [--pasta DIR] [--relatorio]:
// the municipality check and the extraction without a window; with
// --relatorio also the report, whose path is printed.
// Exit codes: 0 success, 1 invalid code or no production file, 2 failure.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "configuracao.h"
#include "instalacao.h"
#include "nucleo.h"
#include "texto.h"

namespace {

// Progress on standard error: one status line, redrawn at most every 200 ms.
class Painel_Terminal : public ui::Painel {
 public:
  void Texto(const std::string& nome, const std::string& valor) override {
    if (nome == quirnola::controle::kAtualZok) atual_zok_ = valor;
    else if (nome == quirnola::controle::kTotalZok) total_zok_ = valor;
    else if (nome == quirnola::controle::kAtualJuv) atual_juv_ = valor;
    else if (nome == quirnola::controle::kTotalJuv) total_juv_ = valor;
    else if (nome == quirnola::controle::kPanel1) std::cerr << texto::Cp1252_Para_Utf8(valor) << "\n";
  }
  void Progresso(const std::string&, long long, long long) override {}
  void Cor(const std::string&, unsigned) override {}
  void Habilita(const std::string&, bool) override {}
  void Processa_Mensagens() override {
    auto agora = std::chrono::steady_clock::now();
    if (agora - ultimo_ < std::chrono::milliseconds(200)) return;
    ultimo_ = agora;
    Mostra();
  }
  void Mostra() {
    std::cerr << "\rHospitalar " << atual_zok_ << "/" << total_zok_ << "  Ambulatorial " << atual_juv_ << "/"
              << total_juv_ << "   " << std::flush;
    mostrou_ = true;
  }
  void Fim() {
    if (mostrou_) {
      Mostra();
      std::cerr << "\n";
    }
    mostrou_ = false;
  }

 private:
  std::string atual_zok_ = "0", total_zok_ = "0", atual_juv_ = "0", total_juv_ = "0";
  // A short run shows no status line at all.
  std::chrono::steady_clock::time_point ultimo_ = std::chrono::steady_clock::now();
  bool mostrou_ = false;
};

// Messages start on a line of their own, after the status line.
class Sink_Cli : public ui::Sink_Terminal {
 public:
  explicit Sink_Cli(Painel_Terminal& p) : painel_(p) {}
  void Mensagem(const std::string& t) override {
    painel_.Fim();
    ui::Sink_Terminal::Mensagem(t);
  }

 private:
  Painel_Terminal& painel_;
};

int Uso(const std::string& motivo) {
  std::cerr << motivo << "\nuso: quirnola --municipio CODIGO --competencia AAAAMM [--pasta PASTA] [--relatorio]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> valores;
  bool relatorio = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--relatorio") {
      relatorio = true;
    } else if ((a == "--municipio" || a == "--competencia" || a == "--pasta") && i + 1 < argc) {
      if (valores.count(a)) return Uso("Opção repetida: " + a);
      valores[a] = argv[++i];
    } else {
      return Uso("Opção desconhecida ou sem valor: " + a);
    }
  }
  if (!valores.count("--municipio") || !valores.count("--competencia"))
    return Uso("Informe --municipio e --competencia.");
  quirnola::Instalacao inst;
  try {
    inst = quirnola::Prepara_Instalacao(valores["--pasta"]);
  } catch (const std::exception& e) {
    std::cerr << texto::Cp1252_Para_Utf8(e.what()) << "\n";
    return 2;
  }
  Painel_Terminal painel;
  Sink_Cli sink(painel);
  ui::Sink_Escopo escopo(sink);
  quirnola::FrmPrincipal_Nucleo nucleo(painel, inst.pasta, inst.senha);
  nucleo.caminho_melvor = inst.melvor;
  // The code box keeps six characters in upper case.
  nucleo.Edit1 = texto::Maiusculas_Ascii(texto::Utf8_Para_Cp1252(valores["--municipio"])).substr(0, 6);
  nucleo.ComboBox1 = texto::Utf8_Para_Cp1252(valores["--competencia"]);
  if (!nucleo.Edit1Exit()) return 1;
  auto r = nucleo.Button1Click();
  painel.Fim();
  if (r == quirnola::FrmPrincipal_Nucleo::Extracao::Sem_Arquivos ||
      r == quirnola::FrmPrincipal_Nucleo::Extracao::Sem_Competencia)
    return 1;
  if (r != quirnola::FrmPrincipal_Nucleo::Extracao::Sucesso) return 2;
  if (relatorio) {
    std::string caminho = nucleo.Button3Click(false);
    if (caminho.empty()) return 2;
    std::cout << caminho << "\n";
  }
  nucleo.FormClose();
  return 0;
}
