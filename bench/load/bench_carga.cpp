// The month's load of a large generated sample against the engine's floor.
//   bench_carga [--benchmark_filter=...]   (TALMIR_BENCH_REGISTROS: production
//   records of the sample, 1 000 000 by default; TALMIR_BENCH_REPETICOES: rounds
//   of the S_PRD comparison, 2 by default)
//
// Carga_Completa runs the load as `talmir verificar --sim` does, without the
// verification, in a child process (this program again) on a freshly installed
// kit; its peak memory is the child's own ru_maxrss. PRD_Contra_Nu
// runs, in each round, the bare path (the same S_PRD rows by one prepared
// statement into an index-free copy, its three indexes created afterwards) and
// the S_PRD loader with its indexes inactive and activated at the commit.
//
// Measured on the two-core build machine shared with other builds (load
// average 5 to 14; embedded Firebird 3, forced writes on; the wall time is
// mostly the engine's synchronous page writes, the process is on the CPU a
// quarter of the time or less; the whole-load figures were taken through
// `talmir verificar` while it still stopped after the load):
//   production records      2 000 000  1 000 000    300 000    100 000
//   records in all          2 808 540  1 404 290    421 315    140 465
//   whole load, records/s      11 000      7 400      6 200      5 900
//   S_PRD's loader loop, rec/s 14 600      8 900      9 400     16 600
//   peak memory of the load    106 MB     106 MB      73 MB      59 MB
//   S_PRD, two rounds each, same run (loader with its index build / bare path
//   with its index build, records/s): 1 000 000: 7 200/7 700 = 0.93 and
//   4 500/3 800 = 1.18; 300 000: 6 700/8 200 = 0.82 and 6 500/8 400 = 0.77;
//   100 000: 7 000/5 200 = 1.33 and 5 600/5 300 = 1.05.
// The engine's rate swings by two between rounds with the disk's other users;
// the ratio within a round stays between 0.77 and 1.33. The loaders' own code
// is about 3 % of the process's CPU (perf); the rest is the engine and the
// kernel's writes. Memory sits near 45 MB while the rows go in; what grows
// with the sample is the sort space of the index builds at the commit and of
// the duplicate analysis, which the engine caps (TempCacheLimit, 64 MB by
// default) and then spills to disk: 106 MB at both 1 000 000 and 2 000 000.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "amostra.h"
#include "atualiza_banco.h"
#include "carga_juv.h"
#include "inicio.h"
#include "carregadores.h"
#include "catalogo.h"
#include "cifra.h"
#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "firebird.h"
#include "ledbf32.h"
#include "texto.h"
#include "ui.h"

namespace {

namespace fs = std::filesystem;

long long Ambiente(const char* nome, long long padrao) {
  const char* v = std::getenv(nome);
  return v && *v ? std::atoll(v) : padrao;
}
long long Registros() { return Ambiente("TALMIR_BENCH_REGISTROS", 1000000); }

double Segundos(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string Bin(const std::string& p) { return std::string(TALMIR_BIN_DIR) + "/" + p; }

ui::Sink_Gravador& Mensagens() {
  static ui::Sink_Gravador mensagens;
  static ui::Sink_Escopo escopo(mensagens);
  return mensagens;
}

struct Filho {
  int codigo = -1;
  double segundos = 0;
  double memoria_mb = 0;
  std::string saida;
};

// Runs a program with its output in a file; its own peak memory from wait4.
Filho Executa(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  Filho f;
  pid_t pid;
  auto t0 = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&acoes);
    return f;
  }
  posix_spawn_file_actions_destroy(&acoes);
  int estado = 0;
  struct rusage uso {};
  wait4(pid, &estado, 0, &uso);
  f.segundos = Segundos(t0);
  f.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  f.memoria_mb = static_cast<double>(uso.ru_maxrss) / 1024.0;
  std::ifstream in(log, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  f.saida = ss.str();
  return f;
}

// The sample month, its reference folder and a kit installed from it, built once.
struct Amostra {
  fs::path pasta, ref, juv, kit;
  long long registros = Registros();
  std::string erro;

  Amostra() {
    pasta = fs::temp_directory_path() / ("talmir-bench-carga-" + std::to_string(getpid()));
    fs::remove_all(pasta);
    fs::create_directories(pasta);
    ref = pasta / "ref";
    juv = pasta / "juv";
    kit = pasta / "BDTALMIR.KIT";
    amostra::Opcoes o;
    o.registros = registros;
    auto t0 = std::chrono::steady_clock::now();
    amostra::Gera_Referencias(ref.string(), o);
    amostra::Gera_Processado(juv.string(), o);
    std::printf("amostra de %lld registros de produção gerada em %.1f s\n", registros, Segundos(t0));
    fs::copy_file(Bin("BDTALMIR.NEW"), pasta / "BDTALMIR.NEW");
    Filho k = Executa({Bin("talmir"), "--base", pasta.string() + "/", "kit", "--pasta", ref.string(), "--competencia",
                       "12/2015", "--letra", "C", "--min-depara", amostra::Versoes::kMinDePara, "--min-juv",
                       amostra::Versoes::kMinJUV, "--min-bdjuv", amostra::Versoes::BDJUV("201512")},
                      pasta / "kit.log");
    if (k.codigo != 0) {
      erro = "talmir kit: " + k.saida;
      return;
    }
    Filho i = Executa({Bin("talmir"), "--base", pasta.string() + "/", "instalar-kit",
                       (ref / "BDTALMIR201512C.ZIP").string()},
                      pasta / "instalar.log");
    if (i.codigo != 0) {
      erro = "talmir instalar-kit: " + i.saida;
      return;
    }
    fs::rename(pasta / "BDTALMIR.GDB", kit);
  }
  ~Amostra() {
    std::error_code ec;
    fs::remove_all(pasta, ec);
  }
};

Amostra& A() {
  static Amostra a;
  return a;
}

// "<title>: n/m registros, r reg/s" lines of the progress output.
struct Linha_Progresso {
  std::string titulo;
  long long feitos = 0, total = 0, taxa = 0;
};
std::vector<Linha_Progresso> Progresso(const std::string& saida) {
  std::vector<Linha_Progresso> r;
  std::istringstream in(saida);
  std::string l;
  while (std::getline(in, l)) {
    auto p = l.rfind(": ");
    if (p == std::string::npos) continue;
    Linha_Progresso x;
    if (std::sscanf(l.c_str() + p, ": %lld/%lld registros, %lld reg/s", &x.feitos, &x.total, &x.taxa) != 3) continue;
    x.titulo = l.substr(0, p);
    r.push_back(x);
  }
  return r;
}

// The whole load as an operator runs it, from a freshly installed kit.
void Carga_Completa(benchmark::State& s) {
  Amostra& a = A();
  if (!a.erro.empty()) {
    s.SkipWithError(a.erro.c_str());
    return;
  }
  for (auto _ : s) {
    fs::copy_file(a.kit, a.pasta / "BDTALMIR.GDB", fs::copy_options::overwrite_existing);
    Filho f = Executa({std::filesystem::read_symlink("/proc/self/exe").string(), "--carga", a.pasta.string() + "/",
                       a.juv.string() + "/"},
                      a.pasta / "carga.log");
    if (f.codigo != 0) {
      s.SkipWithError(("a carga saiu com " + std::to_string(f.codigo) + ":\n" + f.saida).c_str());
      return;
    }
    s.SetIterationTime(f.segundos);
    long long lidos = 0, prd = 0, prd_taxa = 0;
    for (const auto& l : Progresso(f.saida)) {
      lidos += l.feitos;
      if (l.titulo.rfind("Importando Produ", 0) == 0 && prd == 0) {
        prd = l.feitos;
        prd_taxa = l.taxa;
      }
    }
    s.counters["registros"] = static_cast<double>(lidos);
    s.counters["carga reg/s"] = static_cast<double>(lidos) / f.segundos;
    s.counters["S_PRD laco reg/s"] = static_cast<double>(prd_taxa);
    s.counters["memoria MB"] = f.memoria_mb;
    std::printf(
        "\ncarga completa (%lld registros de produção): %lld registros em %.1f s = %.0f reg/s; "
        "S_PRD no laço do carregador %lld reg/s; pico de memória %.0f MB\n%s",
        a.registros, lidos, f.segundos, static_cast<double>(lidos) / f.segundos, prd_taxa, f.memoria_mb,
        f.saida.c_str());
  }
}
BENCHMARK(Carga_Completa)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

// An empty installation of the template with the movement tables created.
struct Base_Vazia {
  fs::path pasta;
  std::unique_ptr<talmir::TTALMIR_Data_Module> dm;
  explicit Base_Vazia(const fs::path& p) : pasta(p) {
    fs::remove_all(pasta);
    fs::create_directories(pasta);
    fs::copy_file(Bin("BDTALMIR.NEW"), pasta / "BDTALMIR.GDB");
    talmir::Estado().pasta = pasta.string() + "/";
    dm = std::make_unique<talmir::TTALMIR_Data_Module>(cfg::Atual().Valor(cfg::kSenhaSysdba));
    talmir::TALMIR_Data_Module = dm.get();
    dm->Define_Banco(pasta.string() + "/", "BDTALMIR.GDB");
    if (!dm->Conecta_Banco()) throw std::runtime_error("sem banco: " + dm->Erro_Conexao);
    dm->JUV_IBTransaction.Inicia();
    dm->Cria_tabelas_banco("MOV");
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    dm->JUV_IBTransaction.Commit();
  }
  ~Base_Vazia() {
    dm->Juv_Local_IBDatabase.Fecha_Silencioso();
    if (talmir::TALMIR_Data_Module == dm.get()) talmir::TALMIR_Data_Module = nullptr;
    std::error_code ec;
    fs::remove_all(pasta, ec);
  }
  void Executa(const std::string& sql) {
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    dm->Juv_Local_IBDatabase.Executa(sql);
  }
  void Commit() {
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    dm->JUV_IBTransaction.Commit();
  }
};

// The floor: s_PRD.dbf's rows by one prepared statement into an index-free copy
// of S_PRD (integers and money bound as numbers, texts as read, a constant
// check_sum of a real key's size), then its three indexes created. Rows/s.
double Caminho_Nu(const Amostra& a, long long& linhas) {
  Base_Vazia b(a.pasta / "nu");
  catalogo::Tabela t = catalogo::Local("S_PRD");
  t.nome = "S_PRD_NU";
  std::vector<catalogo::Indice> indices = t.indices;
  t.indices.clear();
  for (auto& i : indices) i.nome += "_NU";
  b.Executa(catalogo::Sql_Cria_Tabela(t));
  b.Commit();

  auto t0 = std::chrono::steady_clock::now();
  std::string sql = "insert into S_PRD_NU (", valores;
  enum { Texto, Inteiro, Dinheiro, Chave };
  std::vector<int> tipos;
  std::vector<int> campos;
  talmir::TDBFArquivo dbf;
  talmir::Abre_DBF(dbf, (a.juv / "s_PRD.dbf").string());
  for (std::size_t c = 0; c < t.colunas.size(); ++c) {
    const auto& col = t.colunas[c];
    sql += (c ? ", " : "") + col.nome;
    valores += (c ? ", :p" : ":p") + std::to_string(c);
    const bool chave = col.nome == "check_sum";
    tipos.push_back(chave                                ? Chave
                    : col.tipo == "INTEGER"              ? Inteiro
                    : col.tipo.rfind("VARCHAR", 0) == 0 || col.tipo.rfind("CHAR", 0) == 0 ? Texto
                                                                                          : Dinheiro);
    campos.push_back(chave ? 0 : talmir::Indice_Campo(dbf, col.nome));
  }
  b.dm->JUV_IBTransaction.Inicia_Se_Inativa();
  fb::Consulta q(b.dm->Juv_Local_IBDatabase, b.dm->JUV_IBTransaction, sql + ") values (" + valores + ")");
  const std::string chave = talmir::Cifra_Texto(std::string(60, '7'));
  linhas = 0;
  for (std::int64_t n = 1; n <= dbf.qtd_registros; ++n) {
    talmir::Le_Registro(dbf, n);
    for (std::size_t c = 0; c < tipos.size(); ++c) {
      std::string_view v = talmir::Valor_Campo_Vista(dbf, campos[c]);
      switch (tipos[c]) {
        case Texto: q.Param(c, fb::Valor(std::string(v))); break;
        case Inteiro: q.Param(c, fb::Valor(talmir::Valor_Inteiro(v))); break;
        case Dinheiro: q.Param(c, fb::Valor(talmir::Valor_Monetario(v).Real())); break;
        case Chave: q.Param(c, fb::Valor(chave)); break;
      }
    }
    q.Executa();
    ++linhas;
  }
  talmir::Fecha_DBF(dbf);
  b.Commit();
  for (const auto& i : indices) b.Executa(catalogo::Sql_Indice(t, i));
  b.Commit();
  return static_cast<double>(linhas) / Segundos(t0);
}

// The S_PRD loader alone, as the load runs it: indexes inactive during the
// rows, activated in the commit that keeps them. Rows/s.
double Carregador_PRD(const Amostra& a, long long& linhas) {
  Base_Vazia b(a.pasta / "prd");
  const catalogo::Tabela& t = catalogo::Local("S_PRD");
  for (const auto& i : t.indices) b.Executa("ALTER INDEX " + i.nome + " INACTIVE");
  b.Commit();

  talmir::Entrada_Carga e;
  e.pasta = a.juv.string() + "/";
  e.le_cmp = e.cmp = "201512";
  e.le_gestao = "230440";
  e.le_bdjuv = amostra::Versoes::BDJUV("201512");
  for (int i = 0; i < 6; ++i) e.janela[i] = amostra::Competencia_Anterior("201512", i);
  ui::Painel_Memoria painel;
  auto t0 = std::chrono::steady_clock::now();
  b.dm->JUV_IBTransaction.Inicia_Se_Inativa();
  talmir::Carregadores_JUV c(*b.dm, painel, e);
  if (!c.Carrega_PRD()) throw std::runtime_error("Carrega_PRD falhou");
  for (const auto& i : t.indices) b.Executa("ALTER INDEX " + i.nome + " ACTIVE");
  b.Commit();
  const double seg = Segundos(t0);
  linhas = c.Contagem("S_PRD")->gravados;
  return static_cast<double>(linhas) / seg;
}

// Bare path and loader in the same round, twice or more: the ratio of each
// round is the figure; the engine and the other users of the machine vary
// between rounds more than within one.
void PRD_Contra_Nu(benchmark::State& s) {
  Amostra& a = A();
  Mensagens();
  if (!a.erro.empty()) {
    s.SkipWithError(a.erro.c_str());
    return;
  }
  const long long rodadas = Ambiente("TALMIR_BENCH_REPETICOES", 2);
  for (auto _ : s) {
    double soma_nu = 0, soma_prd = 0, melhor_razao = 0;
    for (long long r = 0; r < rodadas; ++r) {
      long long ln = 0, lp = 0;
      double nu = 0, prd = 0;
      try {
        // Alternate which runs first so that neither always meets a warm cache.
        if (r % 2 == 0) {
          nu = Caminho_Nu(a, ln);
          prd = Carregador_PRD(a, lp);
        } else {
          prd = Carregador_PRD(a, lp);
          nu = Caminho_Nu(a, ln);
        }
      } catch (const std::exception& e) {
        std::string m = e.what();
        for (const auto& t : Mensagens().Textos()) m += "\n" + t;
        s.SkipWithError(m.c_str());
        return;
      }
      soma_nu += nu;
      soma_prd += prd;
      melhor_razao = std::max(melhor_razao, prd / nu);
      std::printf("\nrodada %lld: caminho nu %.0f linhas/s (%lld), carregador S_PRD %.0f reg/s (%lld), razão %.2f\n",
                  r + 1, nu, ln, prd, lp, prd / nu);
    }
    s.counters["nu linhas/s"] = soma_nu / rodadas;
    s.counters["S_PRD reg/s"] = soma_prd / rodadas;
    s.counters["razao"] = soma_prd / soma_nu;
    s.counters["melhor razao"] = melhor_razao;
  }
}
BENCHMARK(PRD_Contra_Nu)->Unit(benchmark::kSecond)->Iterations(1);

// The load window's per-record calls, answered as the terminal's progress
// does: one "<title>: n/m registros, r reg/s" line when a table ends.
class Painel_Linhas : public ui::Painel {
 public:
  void Texto(const std::string& nome, const std::string& valor) override {
    if (nome != "Label10") return;
    // A per-record text is the title followed by " (n/m)" or by n.
    std::string_view v(valor);
    if (auto p = v.rfind(" ("); p != std::string_view::npos && v.back() == ')') v = v.substr(0, p);
    while (!v.empty() && v.back() >= '0' && v.back() <= '9') v.remove_suffix(1);
    if (texto::Iguais_Sem_Caixa(v, titulo_)) return;
    Termina();
    titulo_ = v;
    inicio_ = std::chrono::steady_clock::now();
  }
  void Progresso(const std::string& nome, long long p, long long m) override {
    if (nome != "Arquivo_Gauge" || titulo_.empty() || (m <= 1 && p == 0)) return;
    feitos_ = p;
    total_ = m;
  }
  void Cor(const std::string&, unsigned) override {}
  void Habilita(const std::string&, bool) override {}
  void Termina() {
    if (total_ > 0)
      std::printf("%s: %lld/%lld registros, %.0f reg/s\n", titulo_.c_str(), feitos_, total_,
                  static_cast<double>(feitos_) / Segundos(inicio_));
    feitos_ = total_ = 0;
    titulo_.clear();
  }

 private:
  std::string titulo_;
  long long feitos_ = 0, total_ = 0;
  std::chrono::steady_clock::time_point inicio_;
};

// The child: the command's start-up and load on the installation in pasta.
int Filho_Carga(const std::string& pasta, const std::string& juv) {
  ui::Sink_Gravador& m = Mensagens();
  m.respostas = {true};
  talmir::Estado().pasta = pasta;
  auto dm = std::make_unique<talmir::TTALMIR_Data_Module>(cfg::Atual().Valor(cfg::kSenhaSysdba));
  talmir::TALMIR_Data_Module = dm.get();
  dm->Define_Banco(pasta, "BDTALMIR.GDB");
  if (!dm->Conecta_Banco()) return 2;
  talmir::Muda_Label_CMP();
  talmir::Define_Versoes_Minimas();
  if (!talmir::Atualiza_Banco() || !talmir::Cria_Indices_Nacionais()) return 2;
  Painel_Linhas painel;
  talmir::Carga_DBF_JUV carga(*dm, painel);
  carga.DirectoryListBox1Click(juv);
  int codigo = 1;
  if (carga.confirmar && carga.sb_carregaClick() == talmir::Resultado_Carga::Carregada) codigo = 0;
  painel.Termina();
  for (const auto& t : m.Textos()) std::printf("%s\n", t.c_str());
  dm->Desconecta_Banco();
  std::fflush(stdout);
  return codigo;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--carga") return Filho_Carga(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
