/*
 * Shared helpers for the rest of the program. They forward messages to the current sink, write
 * report and plain lines into files in the program's folder, and fade windows out and in. They
 * also pad numbers and text, check whether any managers are consolidated, map state codes to UF
 * abbreviations and turn connection errors into readable reasons. Report files are truncated on a
 * run's first write and extended afterwards.
 */
#include "rotinas.h"

#include "texto.h"

#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "data_module.h"
#include "estado.h"
#include "ui.h"

namespace talmir {

void Mensagem(const std::string& texto) { ui::Sink_Atual().Mensagem(texto); }

namespace {

// Local time as dd/mm/yy HH:MM:SS, which is the stamp at the top of each report header.
std::string Agora() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%y %H:%M:%S", &tm);
  return buf;
}

const std::string kSeparador(95, '-');

// Appends unless inicio is set or the file does not exist yet, and only a freshly started file
// gets the header. Lines end in CRLF. Flushing before the check lets a failed write, not only a
// failed open, raise message 2035.
void Grava(const std::string& linha, const std::string& arquivo, bool inicio, bool cabecalho) {
  std::string caminho = Estado().pasta + arquivo;
  std::error_code ec;
  bool acrescenta = !inicio && std::filesystem::exists(caminho, ec);
  std::ofstream f(caminho, std::ios::binary | (acrescenta ? std::ios::app : std::ios::trunc));
  if (f) {
    if (!acrescenta && cabecalho) f << Cabecalho_Relatorio(Agora());
    f << linha << "\r\n";
    f.flush();
  }
  if (!f) Mensagem("Erro:2035 - Erro na gravação do arquivo: " + caminho);
}

}  // namespace

std::string Cabecalho_Relatorio(const std::string& data_hora) {
  const Estado_Programa& e = Estado();
  return data_hora + "  TALMIR - RELATÓRIO DE CONSISTÊNCIA DAS INFORMAÇÕES AMBULATORIAIS\r\n" + kSeparador +
         "\r\n MENSAGEM - (Versões utilizadas: TALMIR: " + e.versao + " - BDTALMIR: " + e.versao_banco + ")\r\n" +
         kSeparador + "\r\n";
}

void Grava_Relatorio(const std::string& linha, const std::string& arquivo, bool inicio) {
  Grava(linha, arquivo, inicio, true);
}

void Grava_Linha(const std::string& linha, const std::string& arquivo, bool inicio) {
  Grava(linha, arquivo, inicio, false);
}

// Lowers opacity in steps of 5 while it stays above piso. With piso 200 it sets 255, 250, …, 205.
// Pumping messages each step lets every level be drawn.
void Esmaece_Janela(const std::string& chave, int piso) {
  for (int v = 255; v > piso; v -= 5) {
    ui::Ajusta_Opacidade(chave, v);
    ui::Processa_Mensagens();
  }
}

// Raises opacity from inicio in steps of 5 while below 255, pumping messages so each level shows.
void Revela_Janela(const std::string& chave, int inicio) {
  for (int v = inicio; v < 255; v += 5) {
    ui::Ajusta_Opacidade(chave, v);
    ui::Processa_Mensagens();
  }
}

void Libera_Memoria() {
  malloc_trim(0);  // gives freed heap pages back to the system
  ui::Processa_Mensagens();
}

std::string Formata_Numero(long long valor, int largura) {
  char buf[48];
  // The precision on an integer is a minimum digit count, so 42 with width 5 gives "00042". A
  // negative width counts as 0.
  std::snprintf(buf, sizeof buf, "%.*lld", largura < 0 ? 0 : largura, valor);
  return buf;
}

std::string Espacos(int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string(); }

// Keeps the leading characters when too long: "abcdef" at width 4 gives "abcd", and "abc" at width
// 5 gives "  abc".
std::string Alinha_Direita(const std::string& texto, int largura) {
  if (largura <= 0) return "";
  std::size_t l = static_cast<std::size_t>(largura);
  if (texto.size() >= l) return texto.substr(0, l);
  return std::string(l - texto.size(), ' ') + texto;
}

// Never truncates. "7" at width 3 gives "007".
std::string Completa_Zeros(const std::string& texto, int largura) {
  if (largura <= 0 || texto.size() >= static_cast<std::size_t>(largura)) return texto;
  return std::string(static_cast<std::size_t>(largura) - texto.size(), '0') + texto;
}

// True when TB_CNS has at least one row. JUV_IBQuery2 is left open on this query.
bool Existem_Gestores_Consolidados() {
  fb::Consulta& q = TALMIR_Data_Module->JUV_IBQuery2;
  q.Fecha();
  q.SQL("Select CNS_GESTOR,CNS_CONDIC\nFrom   TB_CNS\norder  by CNS_GESTOR");
  q.Abre();
  return !q.Eof();
}

std::string Sigla_UF(const std::string& codigo) {
  static const std::map<std::string, std::string> ufs = {
      {"11", "RO"}, {"12", "AC"}, {"13", "AM"}, {"14", "RR"}, {"15", "PA"}, {"16", "AP"}, {"17", "TO"},
      {"21", "MA"}, {"22", "PI"}, {"23", "CE"}, {"24", "RN"}, {"25", "PB"}, {"26", "PE"}, {"27", "AL"},
      {"28", "SE"}, {"29", "BA"}, {"31", "MG"}, {"32", "ES"}, {"33", "RJ"}, {"35", "SP"}, {"41", "PR"},
      {"42", "SC"}, {"43", "RS"}, {"50", "MS"}, {"51", "MT"}, {"52", "GO"}, {"53", "DF"}};
  auto it = ufs.find(codigo);
  // Any code missing from the table gives "XX".
  return it == ufs.end() ? "XX" : it->second;
}

// An empty error gives an empty reason. The shown text is trimmed, converted to CP1252 and
// flattened to one line, while the lock test searches the original text.
std::string Motivo_Conexao(const std::string& erro_banco) {
  if (erro_banco.empty()) return "";
  std::string e = texto::Utf8_Para_Cp1252(texto::Trim(erro_banco));
  for (auto& c : e)
    if (c == '\n' || c == '\r') c = ' ';
  // The embedded engine holds the file for its process: a second program
  // opening the same base is refused with this reason.
  if (erro_banco.find("already opened") != std::string::npos || erro_banco.find("lock") != std::string::npos)
    return "Outro programa está usando a base (feche-o e tente de novo). Motivo: " + e;
  return "Motivo: " + e;
}

}  // namespace talmir
