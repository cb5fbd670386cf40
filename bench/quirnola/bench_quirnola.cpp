// Extraction of a large month (1 000 000 ambulatory lines, 100 000 AIHs)
// against a plain sequential read of the same production tables, in one run.
// Sizes can be lowered for a quick look: QUIRNOLA_BENCH_LINHAS, QUIRNOLA_BENCH_AIHS.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "amostra_quirnola.h"
#include "nucleo.h"
#include "texto.h"

namespace {

namespace fs = std::filesystem;

long Tamanho(const char* variavel, long padrao) {
  const char* v = std::getenv(variavel);
  return v && *v ? std::atol(v) : padrao;
}

struct Amostra {
  Amostra() {
    std::string modelo = (fs::temp_directory_path() / "quirnola-bench-XXXXXX").string();
    pasta = mkdtemp(modelo.data());
    amostra::Opcoes o;
    o.pasta = pasta;
    o.aihs = Tamanho("QUIRNOLA_BENCH_AIHS", 100000);
    o.linhas = Tamanho("QUIRNOLA_BENCH_LINHAS", 1000000);
    o.semente = 42;
    o.progresso = [](const std::string& t) { std::cerr << texto::Cp1252_Para_Utf8(t) << std::endl; };
    auto inicio = std::chrono::steady_clock::now();
    amostra::Gera(o);
    std::cerr << "amostra gerada em "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count() << " s\n";
    linhas = o.aihs + o.linhas;
  }
  ~Amostra() { fs::remove_all(pasta); }
  std::string Banco(const char* prefixo) const {
    return (fs::path(pasta) / amostra::Nome_Producao(prefixo, "230440", "201906")).string();
  }
  std::string pasta;
  long linhas = 0;
};

Amostra& A() {
  static Amostra a;
  return a;
}

// Every row and column the extraction reads, through the same layer, nothing written.
long long Le_Tudo(const std::string& arquivo, const std::vector<const char*>& consultas) {
  fb::Conexao c;
  c.arquivo = arquivo;
  c.parametros.usuario = "SYSDBA";
  c.parametros.senha = "pinecrest";
  c.parametros.dialeto = 1;
  c.Conecta();
  c.transacao().Inicia();
  long long bytes = 0;
  for (const char* sql : consultas) {
    fb::Consulta q(c, c.transacao(), sql);
    for (q.Abre(); !q.Eof(); q.Proximo())
      for (std::size_t i = 0; i < q.Quantos_Campos(); ++i) bytes += q[i].Texto().size();
  }
  c.transacao().Commit();
  c.Desconecta();
  return bytes;
}

// Each iteration reads the tables plainly, then extracts them: both measured
// in the same process on the same files, alternating so neither has the
// cache to itself.
void Razao(benchmark::State& st) {
  Amostra& a = A();
  double t_leitura = 0, t_extracao = 0;
  for (auto _ : st) {
    auto i0 = std::chrono::steady_clock::now();
    Le_Tudo(a.Banco("HM"), {"select * from TB_AIH", "select * from tb_pa"});
    Le_Tudo(a.Banco("AM"), {"select * from TB_PRD", "select * from TB_APA"});
    auto i1 = std::chrono::steady_clock::now();
    ui::Sink_Gravador mensagens;
    ui::Sink_Escopo escopo(mensagens);
    ui::Painel_Memoria painel;
    quirnola::FrmPrincipal_Nucleo n(painel, a.pasta, "pinecrest");
    n.Edit1 = "230440";
    n.ComboBox1 = "201906";
    if (n.Button1Click() != quirnola::FrmPrincipal_Nucleo::Extracao::Sucesso) {
      st.SkipWithError("extraction failed");
      return;
    }
    auto i2 = std::chrono::steady_clock::now();
    t_leitura += std::chrono::duration<double>(i1 - i0).count();
    t_extracao += std::chrono::duration<double>(i2 - i1).count();
  }
  st.counters["linhas_por_s_leitura"] = a.linhas * st.iterations() / t_leitura;
  st.counters["linhas_por_s_extracao"] = a.linhas * st.iterations() / t_extracao;
  st.counters["razao_extracao_leitura"] = t_leitura / t_extracao;
  st.SetItemsProcessed(st.iterations() * a.linhas);
}
BENCHMARK(Razao)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
