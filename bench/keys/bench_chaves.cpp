// Cost of the key cipher and of verifying a production-shaped table of
// 1 000 000 rows, against a plain read of the same columns.
//   bench_chaves [--benchmark_filter=...]   (TALMIR_BENCH_LINHAS changes the row count)
//
// Measured on the two-core build machine (embedded Firebird 3, 1 000 000 rows
// of CNS_PRD, other builds running): enciphering a 60-character key text
// 1.1 us, deciphering 0.9 us, deriving the key material 14 us; plain read of
// the key columns and check_sum 100 000 rows/s, verification 59 000 rows/s
// (1.7 times the plain read), re-keying walk with nothing to write 52 000 rows/s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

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

// One temporary installation with CNS_PRD filled by the loaders' rule, built once.
struct Base_Bench {
  std::filesystem::path pasta;
  std::unique_ptr<talmir::TTALMIR_Data_Module> dm;
  ui::Sink_Gravador mensagens;
  std::unique_ptr<ui::Sink_Escopo> escopo;

  Base_Bench() {
    pasta = std::filesystem::temp_directory_path() / ("talmir-bench-chaves-" + std::to_string(getpid()));
    std::filesystem::create_directories(pasta);
    std::filesystem::copy_file(std::string(TALMIR_BIN_DIR) + "/BDTALMIR.NEW", pasta / "BDTALMIR.GDB",
                               std::filesystem::copy_options::overwrite_existing);
    escopo = std::make_unique<ui::Sink_Escopo>(mensagens);
    talmir::Estado().pasta = pasta.string() + "/";
    dm = std::make_unique<talmir::TTALMIR_Data_Module>(cfg::Atual().Valor(cfg::kSenhaSysdba));
    talmir::TALMIR_Data_Module = dm.get();
    dm->Define_Banco(pasta.string() + "/", "BDTALMIR.GDB");
    if (!dm->Conecta_Banco()) throw std::runtime_error("sem banco");
    fb::Conexao& c = dm->Juv_Local_IBDatabase;
    fb::Transacao& tr = dm->JUV_IBTransaction;
    tr.Inicia();
    // Tables only: an index would make the load, not the walk, the subject.
    c.Executa(catalogo::Sql_Cria_Tabela(catalogo::Local("CNS_PRD")));
    c.Executa(catalogo::Sql_Cria_Tabela(catalogo::Local("TB_CNS")));
    tr.Commit();
    tr.Inicia();
    const auto& colunas = *talmir::Colunas_Chave("CNS_PRD");
    std::string sql = "insert into CNS_PRD (PRD_GESTOR, PRD_CONDIC";
    std::string valores = ") values ('351000', 'PM'";
    for (const auto& col : colunas) {
      sql += ", " + col;
      valores += ", :" + col;
    }
    fb::Consulta q(c, tr, sql + ", check_sum" + valores + ", :check_sum)");
    std::vector<std::string> textos(colunas.size());
    for (long long i = 1; i <= Linhas(); ++i) {
      std::string n = std::to_string(i);
      textos = {"35" + std::to_string(10000 + i % 5000), "200904", std::to_string(i / 99 % 1000), std::to_string(i % 99),
                "03010100" + std::to_string(10 + i % 80), "225125", std::to_string(i % 100), std::to_string(1 + i % 7),
                std::to_string(1 + i % 5), "200904", "", "0" + std::to_string(100 + i % 20), "6", "", "A00" + std::to_string(i % 10),
                "", "", talmir::Texto_Numero((i % 10000) / 100.0)};
      for (std::size_t k = 0; k < colunas.size(); ++k) q.Param(colunas[k], textos[k]);
      q.Param("check_sum", talmir::Cifra_Texto(talmir::Compoe_Chave(i, textos)));
      q.Executa();
    }
    tr.Commit();
  }
  ~Base_Bench() {
    dm->Juv_Local_IBDatabase.Fecha_Silencioso();
    std::error_code ec;
    std::filesystem::remove_all(pasta, ec);
  }
};

Base_Bench& Base() {
  static Base_Bench b;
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

}  // namespace

BENCHMARK_MAIN();
