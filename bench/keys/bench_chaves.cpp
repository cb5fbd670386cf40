// Cost of the key cipher, of verifying a production-shaped table of 1 000 000
// rows against a plain read of the same columns, and of re-keying it when every
// key changes (the first row deleted), against the bare insert of its rows.
//   bench_chaves [--benchmark_filter=...]   (TALMIR_BENCH_LINHAS changes the row
//   count, TALMIR_BENCH_CACHE sets the connection's page cache in pages)
//
// Measured on the two-core build machine (embedded Firebird 3, 1 000 000 rows
// of CNS_PRD, other builds running): enciphering a 60-character key text
// 1.1 us, deciphering 0.9 us, deriving the key material 14 us; plain read of
// the key columns and check_sum 100 000 rows/s, verification 59 000 rows/s
// (1.7 times the plain read), re-keying walk with nothing to write 52 000 rows/s.
//
// Full rewrite, forced writes on, measured with the machine loaded (load
// average 9 to 17, a synchronous page write costing several ms): the time is
// the page writes, almost all caused by the new keys landing at random places
// of the check_sum index. Page writes per row, which the load does not change:
//   200 000 rows, default cache (2048 pages), batches of 10 000 by row address:
//     0.36 writes/row, 876 rows/s, 0.07 of the insert floor;
//   same with a 16 384-page cache: 0.16 writes/row, 1 540 rows/s, ratio 0.31;
//   1 000 000 rows, 16 384 pages, by row address: 0.29 writes/row, 1 555 rows/s,
//     ratio 0.11 (the index outgrows the cache);
//   200 000 rows, default cache, batches of 40 000 written in new-key order:
//     0.135 writes/row, 2 334 rows/s, ratio 0.26.
//   1 000 000 rows, default cache, batches of 40 000 in new-key order: 0.39
//     writes/row, 1 288 rows/s, ratio 0.06: each batch sweeps an index of
//     some 27 000 pages, so the batch must be many times the index to gain.
//   1 000 000 rows, 16 384 pages, batches of 250 000 in new-key order (batch
//     size changed by hand for the trial): 0.117 writes/row, 4 052 rows/s,
//     ratio 0.52. So the cache and the batch go together: a batch's data pages
//     must fit the cache, and the batch must be several times the index.
// Half a rewrite of 100 000 rows abandoned: rollback 7.0 s and next re-keying
// 39 s; without the undo log (isc_tpb_no_auto_undo) rollback 1 ms but the next
// re-keying 51.5 s, as it cleans the dead versions up: no gain overall. Killed
// at half (16 384 pages): the killed process peaked at 115 MB, the next open
// took 0.33 s and open plus re-keying 66 s against 39 s for a clean run.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogo.h"
#include "chaves.h"
#include "cifra.h"
#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "integridade.h"
#include "recalculo.h"
#include "ui.h"

namespace {

const std::string kTexto60 = "00000001351234520090400101030101007222512545101020090400000";

void BM_Cifra_Texto(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(talmir::Cifra_Texto(kTexto60));
}
BENCHMARK(BM_Cifra_Texto);

void BM_Decifra_Texto(benchmark::State& s) {
  std::string armazenada = talmir::Cifra_Texto(kTexto60);
  for (auto _ : s) benchmark::DoNotOptimize(talmir::Decifra_Texto(armazenada));
}
BENCHMARK(BM_Decifra_Texto);

// Deriving the key material from the passphrase, which the cache saves per call.
void BM_Deriva_Chaves(benchmark::State& s) {
  for (auto _ : s) {
    talmir::Contexto_BF ctx;
    talmir::InitEncryptBF(talmir::Gera_Chaves_Cifra("LUPA_VERNOTA").k16.data(), ctx);
    benchmark::DoNotOptimize(ctx.P[0]);
  }
}
BENCHMARK(BM_Deriva_Chaves);

long long Linhas() {
  const char* n = std::getenv("TALMIR_BENCH_LINHAS");
  return n ? std::atoll(n) : 1000000;
}

// Column texts of the production row number i (key columns of CNS_PRD, in order).
std::vector<std::string> Textos_Linha(long long i) {
  return {"35" + std::to_string(10000 + i % 5000), "200904", std::to_string(i / 99 % 1000), std::to_string(i % 99),
          "03010100" + std::to_string(10 + i % 80), "225125", std::to_string(i % 100), std::to_string(1 + i % 7),
          std::to_string(1 + i % 5), "200904", "", "0" + std::to_string(100 + i % 20), "6", "", "A00" + std::to_string(i % 10),
          "", "", talmir::Texto_Numero((i % 10000) / 100.0)};
}

// Inserts rows 1..linhas into CNS_PRD through one prepared statement, each
// keyed as if it stood desloc places further on (desloc 1: every key is wrong,
// as after the deletion of the first row).
void Insere_Linhas(fb::Conexao& c, fb::Transacao& tr, long long linhas, long long desloc) {
  const auto& colunas = *talmir::Colunas_Chave("CNS_PRD");
  std::string sql = "insert into CNS_PRD (PRD_GESTOR, PRD_CONDIC";
  std::string valores = ") values ('351000', 'PM'";
  for (const auto& col : colunas) {
    sql += ", " + col;
    valores += ", :" + col;
  }
  tr.Inicia_Se_Inativa();
  fb::Consulta q(c, tr, sql + ", check_sum" + valores + ", :check_sum)");
  for (long long i = 1; i <= linhas; ++i) {
    auto textos = Textos_Linha(i);
    for (std::size_t k = 0; k < colunas.size(); ++k) q.Param(colunas[k], textos[k]);
    q.Param("check_sum", talmir::Cifra_Texto(talmir::Compoe_Chave(i + desloc, textos)));
    q.Executa();
  }
}

// A temporary installation: folder, database copied from the template, data
// module connected as the program connects it, CNS_PRD and TB_CNS created
// without indexes, CNS_PRD left empty.
struct Instalacao {
  std::filesystem::path pasta;
  std::unique_ptr<talmir::TTALMIR_Data_Module> dm;

  bool dona;  // removes its folder when done

  explicit Instalacao(const std::string& nome, bool cria = true) : dona(cria) {
    pasta = std::filesystem::temp_directory_path() / nome;
    if (cria) {
      std::filesystem::remove_all(pasta);
      std::filesystem::create_directories(pasta);
      std::filesystem::copy_file(std::string(TALMIR_BIN_DIR) + "/BDTALMIR.NEW", pasta / "BDTALMIR.GDB",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    talmir::Estado().pasta = pasta.string() + "/";
    dm = std::make_unique<talmir::TTALMIR_Data_Module>(cfg::Atual().Valor(cfg::kSenhaSysdba));
    talmir::TALMIR_Data_Module = dm.get();
    dm->Define_Banco(pasta.string() + "/", "BDTALMIR.GDB");
    if (const char* p = std::getenv("TALMIR_BENCH_CACHE")) dm->Juv_Local_IBDatabase.parametros.paginas_cache = std::atoi(p);
    Conecta();
    if (cria) {
      fb::Transacao& tr = dm->JUV_IBTransaction;
      tr.Inicia();
      // Tables only: an index would make the load, not the walk, the subject.
      dm->Juv_Local_IBDatabase.Executa(catalogo::Sql_Cria_Tabela(catalogo::Local("CNS_PRD")));
      dm->Juv_Local_IBDatabase.Executa(catalogo::Sql_Cria_Tabela(catalogo::Local("TB_CNS")));
      tr.Commit();
    }
  }
  void Conecta() {
    talmir::TALMIR_Data_Module = dm.get();
    if (!dm->Conecta_Banco()) throw std::runtime_error("sem banco: " + dm->Erro_Conexao);
  }
  fb::Conexao& Conexao() { return dm->Juv_Local_IBDatabase; }
  fb::Transacao& Transacao() { return dm->JUV_IBTransaction; }
  ~Instalacao() {
    dm->Juv_Local_IBDatabase.Fecha_Silencioso();
    if (talmir::TALMIR_Data_Module == dm.get()) talmir::TALMIR_Data_Module = nullptr;
    std::error_code ec;
    if (dona) std::filesystem::remove_all(pasta, ec);
  }
};

std::string Nome_Pasta(const std::string& caso) { return "talmir-bench-" + caso + "-" + std::to_string(getpid()); }

ui::Sink_Gravador& Mensagens() {
  static ui::Sink_Gravador mensagens;
  static ui::Sink_Escopo escopo(mensagens);
  return mensagens;
}

// One installation with CNS_PRD filled by the loaders' rule, built once.
struct Base_Bench {
  Instalacao inst{Nome_Pasta("chaves")};
  std::unique_ptr<talmir::TTALMIR_Data_Module>& dm = inst.dm;
  Base_Bench() {
    Mensagens();
    Insere_Linhas(inst.Conexao(), inst.Transacao(), Linhas(), 0);
    inst.Transacao().Commit();
  }
};

Base_Bench& Base() {
  static Base_Bench b;
  talmir::TALMIR_Data_Module = b.dm.get();
  return b;
}

void BM_Leitura_Simples(benchmark::State& s) {
  Base_Bench& b = Base();
  std::string sql = "Select ";
  for (const auto& c : *talmir::Colunas_Chave("CNS_PRD")) sql += c + ", ";
  sql += "check_sum From CNS_PRD";
  long long linhas = 0;
  for (auto _ : s) {
    b.dm->JUV_IBTransaction.Inicia_Se_Inativa();
    fb::Consulta q(b.dm->Juv_Local_IBDatabase, b.dm->JUV_IBTransaction, sql);
    std::size_t bytes = 0;
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      for (std::size_t i = 0; i < q.Quantos_Campos(); ++i) bytes += q[i].Texto().size();
      ++linhas;
    }
    benchmark::DoNotOptimize(bytes);
  }
  s.counters["linhas/s"] = benchmark::Counter(static_cast<double>(linhas), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Leitura_Simples)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Verificacao(benchmark::State& s) {
  Base();  // builds the table on first use
  long long linhas = 0;
  for (auto _ : s) {
    ui::Painel_Memoria painel;
    talmir::Verificacao_Integridade v(painel);
    v.Tag = 3;
    if (!v.Verifica_Integridade()) s.SkipWithError("tabela corrompida");
    linhas += Linhas();
  }
  s.counters["linhas/s"] = benchmark::Counter(static_cast<double>(linhas), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Verificacao)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Re-keying a table whose keys are all right: the walk without writes.
void BM_Recalculo_Sem_Mudanca(benchmark::State& s) {
  Base_Bench& b = Base();
  long long linhas = 0;
  for (auto _ : s) {
    b.dm->JUV_IBTransaction.Inicia_Se_Inativa();
    auto r = talmir::Recalcula_Tabela(b.dm->Juv_Local_IBDatabase, b.dm->JUV_IBTransaction, "CNS_PRD",
                                      *talmir::Colunas_Chave("CNS_PRD"));
    if (r.reescritas) s.SkipWithError("chaves reescritas");
    linhas += r.linhas;
  }
  s.counters["linhas/s"] = benchmark::Counter(static_cast<double>(linhas), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Recalculo_Sem_Mudanca)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The indexes the consolidated table has in a real installation (one of them
// on check_sum), built after the rows as a load builds them.
void Cria_Indices(Instalacao& inst) {
  const auto& t = catalogo::Local("CNS_PRD");
  inst.Transacao().Inicia_Se_Inativa();
  for (const auto& i : t.indices) inst.Conexao().Executa(catalogo::Sql_Indice(t, i));
  inst.Transacao().Commit();
}

double Segundos(std::chrono::steady_clock::time_point desde) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

// Pages the engine wrote for this connection so far, and its page cache.
std::pair<long long, long long> Paginas(fb::Conexao& c) {
  fb::Transacao tr(c);
  tr.Inicia();
  fb::Consulta q(c, tr,
                 "select i.MON$PAGE_WRITES as ESCRITAS, d.MON$PAGE_BUFFERS as CACHE\n"
                 "from MON$ATTACHMENTS a join MON$IO_STATS i on i.MON$STAT_ID = a.MON$STAT_ID cross join MON$DATABASE d\n"
                 "where a.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
  q.Abre();
  std::pair<long long, long long> r{q["ESCRITAS"].Inteiro(), q["CACHE"].Inteiro()};
  q.Fecha();
  tr.Commit();
  return r;
}

// Re-keying of the consolidated table and its one commit, as the program runs
// it after a deletion; returns the rows rewritten.
long long Recalcula_E_Grava(Instalacao& inst, const std::function<void(long long)>& por_linha = {}) {
  inst.Transacao().Inicia_Se_Inativa();
  auto r = talmir::Recalcula_Tabela(inst.Conexao(), inst.Transacao(), "CNS_PRD", *talmir::Colunas_Chave("CNS_PRD"),
                                    por_linha);
  inst.Transacao().Commit();
  return r.reescritas;
}

// Every key changes (the first row of a consolidated table was deleted): the
// whole table is rewritten. In the same iteration, the insert of the same rows
// by one prepared statement into the index-free table is the floor.
void BM_Recalculo_Todas_Mudam(benchmark::State& s) {
  Mensagens();
  const long long n = Linhas();
  double insercao = 0, recalculo = 0;
  long long escritas = 0, cache = 0;
  for (auto _ : s) {
    Instalacao inst(Nome_Pasta("reescrita"));
    auto t0 = std::chrono::steady_clock::now();
    Insere_Linhas(inst.Conexao(), inst.Transacao(), n, 1);
    inst.Transacao().Commit();
    insercao += Segundos(t0);
    Cria_Indices(inst);
    const auto antes = Paginas(inst.Conexao());
    auto t1 = std::chrono::steady_clock::now();
    const long long reescritas = Recalcula_E_Grava(inst);
    const double t = Segundos(t1);
    recalculo += t;
    s.SetIterationTime(t);
    const auto depois = Paginas(inst.Conexao());
    escritas += depois.first - antes.first;
    cache = depois.second;
    if (reescritas != n) s.SkipWithError("nem todas as chaves foram reescritas");
  }
  const double it = static_cast<double>(s.iterations());
  s.counters["recalculo linhas/s"] = static_cast<double>(n) * it / recalculo;
  s.counters["insercao linhas/s"] = static_cast<double>(n) * it / insercao;
  s.counters["razao"] = insercao / recalculo;
  s.counters["paginas gravadas/linha"] = static_cast<double>(escritas) / (static_cast<double>(n) * it);
  s.counters["cache paginas"] = static_cast<double>(cache);
}
BENCHMARK(BM_Recalculo_Todas_Mudam)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Half a full rewrite abandoned by a rollback, then the next complete
// re-keying. Argument 0: the engine undoes the half-written versions during the
// rollback; 1: the transaction runs without the undo log (isc_tpb_no_auto_undo),
// the rollback only marks it dead and the next walk cleans the versions up.
void BM_Recalculo_Desfeito(benchmark::State& s) {
  Mensagens();
  const long long n = Linhas();
  for (auto _ : s) {
    Instalacao inst(Nome_Pasta("desfeito"));
    Insere_Linhas(inst.Conexao(), inst.Transacao(), n, 1);
    inst.Transacao().Commit();
    Cria_Indices(inst);
    fb::Transacao tr(inst.Conexao());
    tr.sem_desfazer_automatico = s.range(0) == 1;
    tr.Inicia();
    auto t0 = std::chrono::steady_clock::now();
    try {
      talmir::Recalcula_Tabela(inst.Conexao(), tr, "CNS_PRD", *talmir::Colunas_Chave("CNS_PRD"), [&](long long linha) {
        if (linha == n / 2) throw std::runtime_error("interrompido");
      });
    } catch (const std::runtime_error&) {
    }
    s.counters["meia execucao s"] = Segundos(t0);
    auto t1 = std::chrono::steady_clock::now();
    tr.Rollback();
    const double desfazer = Segundos(t1);
    s.counters["desfazer s"] = desfazer;
    auto t2 = std::chrono::steady_clock::now();
    const long long reescritas = Recalcula_E_Grava(inst);
    const double seguinte = Segundos(t2);
    s.counters["recalculo seguinte s"] = seguinte;
    s.SetIterationTime(desfazer + seguinte);
    if (reescritas != n) s.SkipWithError("nem todas as chaves foram reescritas");
  }
}
BENCHMARK(BM_Recalculo_Desfeito)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The child run of BM_Recalculo_Apos_Morte: re-keys the installation in
// TALMIR_BENCH_FILHO and kills itself when the walk reaches row TALMIR_BENCH_MORTE.
int Filho(const std::string& nome, long long morte) {
  Mensagens();
  Instalacao inst(nome, false);
  Recalcula_E_Grava(inst, [&](long long linha) {
    if (linha == morte) raise(SIGKILL);
  });
  return 0;
}

// A kill in the middle of a full rewrite, then the next open and re-keying: the
// engine has to undo the half-written versions of the dead transaction. Also
// the peak memory of the killed process.
void BM_Recalculo_Apos_Morte(benchmark::State& s) {
  Mensagens();
  const long long n = Linhas();
  for (auto _ : s) {
    const std::string nome = Nome_Pasta("morte");
    auto inst = std::make_unique<Instalacao>(nome);
    Insere_Linhas(inst->Conexao(), inst->Transacao(), n, 1);
    inst->Transacao().Commit();
    Cria_Indices(*inst);

    inst->Conexao().Desconecta();

    // Half a run killed in a child process; the next open and re-keying timed.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string env_filho = "TALMIR_BENCH_FILHO=" + nome;
    const std::string env_morte = "TALMIR_BENCH_MORTE=" + std::to_string(n / 2);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(env_filho.c_str()));
    env.push_back(const_cast<char*>(env_morte.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid;
    auto t2 = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
      s.SkipWithError("posix_spawn");
      return;
    }
    int estado = 0;
    struct rusage uso{};
    wait4(pid, &estado, 0, &uso);
    s.counters["filho ate a morte s"] = Segundos(t2);
    s.counters["filho memoria MB"] = static_cast<double>(uso.ru_maxrss) / 1024.0;
    if (!WIFSIGNALED(estado)) s.SkipWithError("o filho não morreu");

    auto t3 = std::chrono::steady_clock::now();
    inst->Conecta();
    const double abertura = Segundos(t3);
    const long long reescritas = Recalcula_E_Grava(*inst);
    const double total = Segundos(t3);
    s.SetIterationTime(total);
    s.counters["reabertura s"] = abertura;
    s.counters["reabertura+recalculo s"] = total;
    s.counters["recalculo linhas/s"] = static_cast<double>(n) / total;
    if (reescritas != n) s.SkipWithError("nem todas as chaves foram reescritas");
  }
}
BENCHMARK(BM_Recalculo_Apos_Morte)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (const char* filho = std::getenv("TALMIR_BENCH_FILHO")) {
    const char* morte = std::getenv("TALMIR_BENCH_MORTE");
    return Filho(filho, morte ? std::atoll(morte) : 0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
