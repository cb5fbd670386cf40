// Cost of the bulk insert road: one prepared statement, parameters set by name,
// one execution per row, on an embedded database with forced writes on.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "catalogo.h"
#include "data_module.h"

namespace {

// Measures the per-row cost of inserting into S_PRD through one prepared statement with parameters
// bound by name, and of reading those rows back through a cursor. Base_Temporaria gives each
// benchmark its own database: the template is copied into a fresh temporary folder, connected, and
// given the movement tables in a committed transaction. Its destructor closes the connection
// before it removes the folder. The insert benchmark maps each column's declared type once, before
// the timed loop, and every timed row shares one transaction that is committed after the loop.
struct Base_Temporaria {
  Base_Temporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "talmir-bench-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in modelo's own buffer, so each run gets its own folder.
    pasta = mkdtemp(modelo.data());
    std::filesystem::copy_file(std::string(TALMIR_BIN_DIR) + "/BDTALMIR.NEW", pasta + "/B.GDB");
    dm.Define_Banco(pasta + "/", "B.GDB");
    dm.Conecta_Banco();
    dm.JUV_IBTransaction.Inicia();
    dm.Cria_tabelas_banco("MOV");
    dm.JUV_IBTransaction.Commit();
  }
  ~Base_Temporaria() {
    dm.Juv_Local_IBDatabase.Fecha_Silencioso();
    std::filesystem::remove_all(pasta);
  }
  std::string pasta;
  talmir::TTALMIR_Data_Module dm{"pinecrest"};
};

// A production row: 50 columns, texts, integers and money values.
void Insercao_S_PRD(benchmark::State& st) {
  Base_Temporaria b;
  const auto& ins = catalogo::Insercao_Por_Nome("PRD_Query_insert");
  const auto& tabela = catalogo::Local("S_PRD");
  fb::Consulta& q = b.dm.Insercao("PRD_Query_insert");
  enum { Texto, Inteiro, Real };
  std::vector<int> tipos;
  for (const auto& c : ins.colunas) {
    const std::string& tipo = tabela.Procura_Coluna(c)->tipo;
    // INTEGER binds as an integer, types starting with DOUBLE or NUMERIC as a real, and anything
    // else as text.
    tipos.push_back(tipo == "INTEGER" ? Inteiro
                    : (tipo.rfind("DOUBLE", 0) == 0 || tipo.rfind("NUMERIC", 0) == 0) ? Real : Texto);
  }
  long long n = 0;
  for (auto _ : st) {
    for (std::size_t i = 0; i < ins.colunas.size(); ++i) {
      // Integers cycle with the row count: row 1234 binds 234.
      if (tipos[i] == Inteiro) q.Param(ins.parametros[i], n % 1000);
      else if (tipos[i] == Real) q.Param(ins.parametros[i], 12.5);
      else q.Param(ins.parametros[i], "1");
    }
    q.Executa();
    ++n;
  }
  b.dm.JUV_IBTransaction.Commit();
  st.SetItemsProcessed(n);
}
BENCHMARK(Insercao_S_PRD)->Unit(benchmark::kMicrosecond)->Iterations(100000);

// Reading the same rows back through a cursor, by field name.
void Leitura_S_PRD(benchmark::State& st) {
  Base_Temporaria b;
  fb::Consulta& q = b.dm.Insercao("PRD_Query_insert");
  const auto& ins = catalogo::Insercao_Por_Nome("PRD_Query_insert");
  // The rows are filled before timing starts, with every parameter bound as the text "1".
  for (int r = 0; r < 100000; ++r) {
    for (const auto& p : ins.parametros) q.Param(p, std::string("1"));
    q.Executa();
  }
  b.dm.JUV_IBTransaction.Commit();
  long long n = 0;
  for (auto _ : st) {
    // A new cursor on each iteration rereads every row, and n counts the rows across all three
    // iterations.
    fb::Consulta c(b.dm.Juv_Local_IBDatabase, "select * from S_PRD");
    for (c.Abre(); !c.Eof(); c.Proximo()) {
      benchmark::DoNotOptimize(c["PRD_UID"].Texto());
      ++n;
    }
  }
  st.SetItemsProcessed(n);
}
BENCHMARK(Leitura_S_PRD)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
