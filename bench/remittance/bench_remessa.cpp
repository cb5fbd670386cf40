// Consolidation, export and import of a large generated month, each against
// the bare insert floor measured in the same run.
//   bench_remessa   (TALMIR_BENCH_REGISTROS: production records of the
//   sample, 1 000 000 by default)
//
// The three operations run through the command line, as an operator runs
// them. Their rows are the rows of the consolidated tables of the manager.
// The floor: the same rows read from the consolidated tables and inserted by
// one prepared statement per table into tables without keys or indexes of a
// fresh database, the indexes built afterwards. Ratio = rows/s of the
// operation / rows/s of the floor.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "amostra.h"
#include "catalogo.h"
#include "configuracao.h"
#include "firebird.h"

namespace {

namespace fs = std::filesystem;

// Reads the sample size from TALMIR_BENCH_REGISTROS; unset or empty gives 1 000 000, and a
// non-numeric value gives 0 through atoll.
long long Registros() {
  const char* v = std::getenv("TALMIR_BENCH_REGISTROS");
  return v && *v ? std::atoll(v) : 1000000;
}
// Wall-clock seconds since t0 on the steady clock, so changes to the system clock do not distort a
// measurement.
double Segundos(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
std::string Bin(const std::string& p) { return std::string(TALMIR_BIN_DIR) + "/" + p; }

// Runs args[0] by its full path, since posix_spawn does no PATH search. Stdin comes from /dev/null
// so a prompt cannot block the run, and stdout and stderr both go to a log truncated on each call.
// Returns the exit code, or -1 if the spawn failed or the child did not exit normally.
int Executa(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in order, so fd 1 is already the log when it is duplicated onto fd 2.
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  pid_t pid;
  int r = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) return -1;
  int estado = 0;
  waitpid(pid, &estado, 0);
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// Only the password comes from the configuration; every other field keeps the default of
// fb::Parametros.
fb::Parametros Parametros() {
  fb::Parametros p;
  p.senha = cfg::Atual().Valor(cfg::kSenhaSysdba);
  return p;
}

// The consolidated rows of a base, table by table.
std::vector<std::pair<const catalogo::Tabela*, long long>> Linhas_Consolidadas(fb::Conexao& c) {
  // Counts the rows of each local consolidated table. A table whose count query throws Erro_Banco
  // is skipped silently, so totals cover only the tables that answered.
  std::vector<std::pair<const catalogo::Tabela*, long long>> v;
  for (const auto& t : catalogo::Tabelas()) {
    if (t.base != catalogo::Base::Local || t.familia != catalogo::Familia::Consolidada) continue;
    try {
      fb::Consulta q(c, "select count(*) from " + t.nome);
      q.Abre();
      v.emplace_back(&t, q[0].Inteiro());
    } catch (const fb::Erro_Banco&) {
    }
  }
  return v;
}

// Seconds to copy every consolidated row of origem into a fresh database by
// one prepared insert per table, indexes built after the rows.
double Piso(fb::Conexao& origem, const fs::path& destino) {
  // The clock starts before the database is created, so creating the file, the tables, the keys
  // and the indexes all count toward the floor.
  const auto t0 = std::chrono::steady_clock::now();
  fb::Conexao::Cria_Banco(destino.string(), Parametros());
  fb::Conexao d;
  d.parametros = Parametros();
  d.arquivo = destino.string();
  d.Conecta();
  // Commits only when a transaction is active, so it can follow any statement.
  auto confirma = [&d] {
    if (d.transacao().Ativa()) d.transacao().Commit();
  };
  for (const auto& [t, n] : Linhas_Consolidadas(origem)) {
    // Works on a copy of the catalog entry stripped of key and indexes, so the inserts maintain
    // none; the key and indexes are built after the rows are in.
    catalogo::Tabela sem_indices = *t;
    sem_indices.chave.reset();
    sem_indices.indices.clear();
    d.Executa(catalogo::Sql_Cria_Tabela(sem_indices));
    confirma();
    std::string marcas;
    // One marker per column, e.g. three columns give "?,?,?".
    for (std::size_t i = 0; i < t->colunas.size(); ++i) marcas += i ? ",?" : "?";
    fb::Consulta ins(d, "insert into " + t->nome + " (" + catalogo::Lista_Colunas(*t) + ") values (" + marcas + ")");
    fb::Consulta sel(origem, "select " + catalogo::Lista_Colunas(*t) + " from " + t->nome);
    for (sel.Abre(); !sel.Eof(); sel.Proximo()) {
      for (std::size_t i = 0; i < t->colunas.size(); ++i) {
        const fb::Campo& f = sel[i];
        // Each column is bound as its text form; a null source field binds a default Valor().
        ins.Param(i, f.Nulo() ? fb::Valor() : fb::Valor(f.Texto()));
      }
      ins.Executa();
    }
    sel.Fecha();
    confirma();
    if (t->chave) d.Executa(catalogo::Sql_Chave(*t));
    for (const auto& i : t->indices) d.Executa(catalogo::Sql_Indice(*t, i));
    confirma();
  }
  d.Desconecta();
  return Segundos(t0);
}

void Remessa(benchmark::State& s) {
  const long long n = Registros();
  // The process id keeps concurrent runs apart, and the remove_all clears whatever a crashed
  // earlier run left behind.
  const fs::path pasta = fs::temp_directory_path() / ("talmir-bench-remessa-" + std::to_string(getpid()));
  fs::remove_all(pasta);
  fs::create_directories(pasta / "a");
  fs::create_directories(pasta / "b");
  amostra::Opcoes o;
  o.registros = n;
  o.condicao = "PA";
  amostra::Gera_Referencias((pasta / "ref").string(), o);
  amostra::Gera_Processado((pasta / "juv").string(), o);
  // Prepends the binary and "--base <installation>/" to every command; the output goes to
  // <log>.log inside pasta.
  auto talmir = [&](const std::string& inst, std::vector<std::string> args, const std::string& log) {
    args.insert(args.begin(), {Bin("talmir"), "--base", (pasta / inst).string() + "/"});
    return Executa(args, pasta / (log + ".log"));
  };
  // Installation a consolidates and exports, and b imports that export, so the import lands on a
  // separate database.
  for (const char* inst : {"a", "b"}) fs::copy_file(Bin("BDTALMIR.NEW"), pasta / inst / "BDTALMIR.NEW");
  const std::string kit = (pasta / "ref" / "BDTALMIR201512C.ZIP").string();
  // Setup runs outside the timed loop. Short-circuiting stops at the first nonzero exit, and any
  // failure skips the benchmark.
  if (talmir("a", {"kit", "--pasta", (pasta / "ref").string(), "--competencia", "12/2015", "--letra", "C",
                   "--min-depara", amostra::Versoes::kMinDePara, "--min-juv", amostra::Versoes::kMinJUV,
                   "--min-bdjuv", amostra::Versoes::BDJUV("201512")},
             "kit") != 0 ||
      talmir("a", {"instalar-kit", kit}, "instalar-a") != 0 || talmir("b", {"instalar-kit", kit}, "instalar-b") != 0) {
    s.SkipWithError("kit não construído; veja kit.log e instalar-*.log");
    return;
  }
  // Consolidation is measured only on a sample that verifies without errors.
  if (talmir("a", {"verificar", "--pasta", (pasta / "juv").string(), "--sim"}, "verificar") != 0) {
    s.SkipWithError("a amostra não foi verificada sem erros; veja verificar.log");
    return;
  }
  for (auto _ : s) {
    auto t0 = std::chrono::steady_clock::now();
    if (talmir("a", {"consolidar", "--pasta", (pasta / "juv").string(), "--sim"}, "consolidar") != 0) {
      s.SkipWithError("consolidar falhou; veja consolidar.log");
      return;
    }
    const double seg_consolida = Segundos(t0);
    t0 = std::chrono::steady_clock::now();
    if (talmir("a", {"exportar", "--pasta", (pasta / "juv").string(), "--letra", "N"}, "exportar") != 0) {
      s.SkipWithError("exportar falhou; veja exportar.log");
      return;
    }
    const double seg_exporta = Segundos(t0);
    // The .QXV the export left in juv; if there are several, the last one the iterator yields
    // wins.
    fs::path qxv;
    for (const auto& e : fs::directory_iterator(pasta / "juv"))
      if (e.path().extension() == ".QXV") qxv = e.path();
    t0 = std::chrono::steady_clock::now();
    if (talmir("b", {"importar", qxv.string(), "--substituir"}, "importar") != 0) {
      s.SkipWithError("importar falhou; veja importar.log");
      return;
    }
    const double seg_importa = Segundos(t0);

    // The rows counted in a after the export define linhas, the numerator of every ratio.
    fb::Conexao a;
    a.parametros = Parametros();
    a.arquivo = (pasta / "a" / "BDTALMIR.GDB").string();
    a.Conecta();
    long long linhas = 0;
    for (const auto& [t, q] : Linhas_Consolidadas(a)) linhas += q;
    const double seg_piso = Piso(a, pasta / "piso.gdb");
    a.Desconecta();

    // For example, 2 000 000 rows and a floor of 40 s give 50 000 rows/s; consolidation in 100 s
    // gives 20 000 rows/s, a ratio of 0.4.
    const double piso = linhas / seg_piso;
    s.counters["linhas"] = static_cast<double>(linhas);
    s.counters["piso_linhas_s"] = piso;
    s.counters["consolidar_s"] = seg_consolida;
    s.counters["exportar_s"] = seg_exporta;
    s.counters["importar_s"] = seg_importa;
    s.counters["consolidar_razao"] = linhas / seg_consolida / piso;
    s.counters["exportar_razao"] = linhas / seg_exporta / piso;
    s.counters["importar_razao"] = linhas / seg_importa / piso;
  }
  // Reached only on normal completion; each early return leaves pasta on disk.
  fs::remove_all(pasta);
}
BENCHMARK(Remessa)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
