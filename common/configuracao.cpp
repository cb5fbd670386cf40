#include "configuracao.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "texto.h"

namespace cfg {

const std::vector<Definicao>& Definicoes() {
  static const std::vector<Definicao> d = {
      {kSenhaSysdba, "pinecrest", true, "administrator password of every Firebird connection and service"},
      {kFraseChave, "LUPA_VERNOTA", true, "passphrase from which the key cipher derives its keys"},
      {kContaPadrao, "MESTRE", false, "account signed in by the splash window"},
      {kSenhaContaPadrao, "Q", true, "password of the default account"},
      {kFaixaMultiplicador, "7", false, "multiplier of the used-number range key"},
      {kFaixaDivisor, "3", false, "divisor of the used-number range key"},
      {kFaixaDeslocPar, "17,3", false, "range-key shift at even positions: a,b gives a + b x position"},
      {kFaixaDeslocImpar, "5,2", false, "range-key shift at odd positions: a,b gives a + b x position"},
      {"pasta_quirnola", "quirnola", false,
       "QUIRNOLA's folder: production databases, dBase tables, reports (relative: to the program's folder)"},
  };
  return d;
}

Configuracao::Configuracao() {
  for (const auto& d : Definicoes()) valores_[d.chave] = d.padrao;
}

Configuracao Configuracao::Carrega(const std::string& caminho) {
  Configuracao c;
  std::ifstream f(caminho, std::ios::binary);
  if (!f) {
    if (errno == ENOENT) return c;
    throw Erro_Configuracao("Arquivo de configuração ilegível: " + caminho + " (" + std::strerror(errno) + ")");
  }
  std::string linha;
  int numero = 0;
  while (std::getline(f, linha)) {
    ++numero;
    std::string l = texto::Trim(linha);
    if (l.empty() || l[0] == '#' || l[0] == ';') continue;
    auto igual = l.find('=');
    if (igual == std::string::npos)
      throw Erro_Configuracao("Arquivo de configuração inválido: " + caminho + ", linha " + std::to_string(numero));
    std::string chave = texto::Trim(l.substr(0, igual));
    std::string valor = texto::Trim(l.substr(igual + 1));
    if (!c.valores_.count(chave))
      throw Erro_Configuracao("Chave desconhecida no arquivo de configuração " + caminho + ", linha " +
                              std::to_string(numero) + ": " + chave);
    c.valores_[chave] = valor;
  }
  if (f.bad()) throw Erro_Configuracao("Arquivo de configuração ilegível: " + caminho);
  return c;
}

const std::string& Configuracao::Valor(const std::string& chave) const {
  auto it = valores_.find(chave);
  if (it == valores_.end()) throw Erro_Configuracao("Configuração desconhecida: " + chave);
  return it->second;
}

long long Configuracao::Inteiro(const std::string& chave) const {
  const std::string& v = Valor(chave);
  try {
    std::size_t usados = 0;
    long long n = std::stoll(v, &usados);
    if (usados == v.size()) return n;
  } catch (const std::exception&) {
  }
  throw Erro_Configuracao("Configuração " + chave + " deve ser um número inteiro");
}

void Configuracao::Define(const std::string& chave, const std::string& valor) {
  if (!valores_.count(chave)) throw Erro_Configuracao("Configuração desconhecida: " + chave);
  valores_[chave] = valor;
}

std::vector<std::pair<std::string, std::string>> Configuracao::Listagem() const {
  std::vector<std::pair<std::string, std::string>> v;
  for (const auto& d : Definicoes())
    v.emplace_back(d.chave, d.segredo ? std::string("********") : valores_.at(d.chave));
  return v;
}

Configuracao& Atual() {
  static Configuracao c;
  return c;
}

}  // namespace cfg
