// gera_amostra: writes the national reference files of a competence and the
// processed folder of one manager's month, as JUV leaves them, with chosen faults.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "amostra.h"
#include "configuracao.h"
#include "texto.h"

namespace {

// Usage text, printed to standard output for --ajuda/-h/--help and to standard error after every
// usage error.
const char* kUso =
    "uso: gera_amostra [--referencias DIR] [--processado DIR] [--competencia AAAAMM]\n"
    "                  [--registros N] [--semente N] [--falhas LISTA|ajuda] [--configuracao ARQUIVO]\n"
    "                  [--gestor CODIGO] [--condicao XX]\n"
    "  --referencias DIR   arquivos nacionais de referência (s_cdn.dbf, s_pa.dbf, ...)\n"
    "  --processado DIR    pasta processada do mês de um gestor (S_CTR.DBF, S_PRD.DBF, ...)\n"
    "  --competencia       competência da amostra (padrão 201512)\n"
    "  --registros N       registros de produção (1 a 5000000; padrão 1000); os demais em proporção\n"
    "  --semente N         semente dos dados (padrão 1)\n"
    "  --falhas LISTA      falhas injetadas, separadas por vírgula; \"ajuda\" lista todas\n"
    "  --configuracao ARQ  configuração da instalação (chaves de faixa); padrão: valores internos\n"
    "  --gestor CODIGO     gestor do mês (padrão 230440; terminado em 0000: o gestor estadual)\n"
    "  --condicao XX       condição de gestão do gestor (padrão GP)\n";

// Thrown only for bad command lines, so main can tell them from generation failures: these exit
// with code 2 and the usage text, the others with code 1.
struct Erro_Uso : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole text must be one integer within [min, max]. std::stoll throws on text with no number
// or on overflow; the catch turns both into pos 0 so they fall into the same error. Example: "12x"
// stops at pos 2 of 3 and is rejected.
long long Numero(const std::string& opcao, const std::string& v, long long min, long long max) {
  std::size_t pos = 0;
  long long n = 0;
  try {
    n = std::stoll(v, &pos);
  } catch (...) {
    pos = 0;
  }
  if (v.empty() || pos != v.size() || n < min || n > max)
    throw Erro_Uso(opcao + " deve ser um inteiro de " + std::to_string(min) + " a " + std::to_string(max) + ": " + v);
  return n;
}

// Fault names, descriptions and reports are Windows-1252 text and are converted to UTF-8 for the
// terminal.
void Lista_Falhas() {
  for (const auto& f : amostra::Falhas())
    std::cout << f.nome << " [" << f.familia << "]\n  " << texto::Cp1252_Para_Utf8(f.descricao) << "\n  -> "
              << texto::Cp1252_Para_Utf8(f.relato) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    amostra::Opcoes o;
    std::string referencias, processado, configuracao;
    // Options are read left to right, and a repeated option keeps its last value.
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if (a == "--ajuda" || a == "-h" || a == "--help") {
        std::cout << kUso;
        return 0;
      }
      // The help options are checked first, so "-h" is accepted although every other argument must
      // start with "--".
      if (a.rfind("--", 0) != 0) throw Erro_Uso("argumento inesperado: " + a);
      // Every remaining option takes the next argument as its value.
      if (i + 1 >= argc) throw Erro_Uso("falta o valor de " + a);
      std::string v = argv[++i];
      if (a == "--referencias") referencias = v;
      else if (a == "--processado") processado = v;
      else if (a == "--configuracao") configuracao = v;
      else if (a == "--gestor") {
        Numero(a, v, 110000, 539999);
        // The range check alone would also take a longer spelling of the same number. For example,
        // "0230440" is 230440 and within the range, but it has 7 characters and is rejected here.
        if (v.size() != 6) throw Erro_Uso("--gestor deve ter 6 dígitos: " + v);
        o.gestor = v;
      } else if (a == "--condicao") {
        if (v.size() != 2) throw Erro_Uso("--condicao deve ter 2 caracteres: " + v);
        o.condicao = v;
      }
      else if (a == "--competencia") {
        long long c = Numero(a, v, 200001, 209912);
        // The month is the last two digits and must be 01 to 12: "201513" gives 13 and "201500"
        // gives 0, and both are rejected. The length check rejects forms such as "+201512".
        if (v.size() != 6 || c % 100 < 1 || c % 100 > 12) throw Erro_Uso("--competencia deve ser AAAAMM: " + v);
        o.competencia = v;
      } else if (a == "--registros") o.registros = Numero(a, v, 1, 5000000);
      else if (a == "--semente") o.semente = static_cast<std::uint64_t>(Numero(a, v, 0, 9223372036854775807LL));
      else if (a == "--falhas") {
        if (v == "ajuda") {
          Lista_Falhas();
          return 0;
        }
        // The list is split at commas and each piece is trimmed, and empty pieces are skipped.
        // "a,,b," gives {a, b}: after the final comma p equals the size, the empty tail is
        // skipped, and find returns npos. Duplicates collapse in the set.
        std::size_t p = 0;
        while (p <= v.size()) {
          std::size_t q = v.find(',', p);
          std::string f = texto::Trim(v.substr(p, q == std::string::npos ? std::string::npos : q - p));
          if (!f.empty()) o.falhas.insert(f);
          if (q == std::string::npos) break;
          p = q + 1;
        }
        // Unknown names are reported as a usage error, so they exit with code 2 and not 1.
        try {
          amostra::Confere_Falhas(o.falhas);
        } catch (const std::invalid_argument& e) {
          throw Erro_Uso(std::string(e.what()) + " (--falhas ajuda lista as falhas)");
        }
      } else
        throw Erro_Uso("opção desconhecida: " + a);
    }
    // At least one destination is needed. When both are given, the reference files are written
    // before the processed folder.
    if (referencias.empty() && processado.empty()) throw Erro_Uso("indique --referencias e/ou --processado");
    // The configuration is loaded only after every argument has been checked, and it replaces the
    // global one the generators read. A loading error exits with code 1.
    if (!configuracao.empty()) cfg::Atual() = cfg::Configuracao::Carrega(configuracao);

    // The timing covers only the generation, not the argument parsing.
    auto inicio = std::chrono::steady_clock::now();
    if (!referencias.empty()) amostra::Gera_Referencias(referencias, o);
    if (!processado.empty()) amostra::Gera_Processado(processado, o);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    const std::string& c = o.competencia;
    // The kit line gives the competence as MM/AAAA: "201512" prints "12/2015".
    std::cout << "amostra " << c << ", " << o.registros << " registros de produção, semente " << o.semente << " ("
              << s << " s)\n"
              << "kit: --competencia " << c.substr(4, 2) << "/" << c.substr(0, 4) << " --min-juv "
              << amostra::Versoes::kMinJUV << " --min-depara " << amostra::Versoes::kMinDePara << " --min-bdjuv "
              << amostra::Versoes::BDJUV(c) << "\n";
    return 0;
  } catch (const Erro_Uso& e) {
    std::cerr << "gera_amostra: " << e.what() << "\n" << kUso;
    return 2;
  } catch (const std::exception& e) {
    // Exception texts are Windows-1252 and are converted to UTF-8 for the terminal.
    std::cerr << "gera_amostra: " << texto::Cp1252_Para_Utf8(e.what()) << "\n";
    return 1;
  }
}
