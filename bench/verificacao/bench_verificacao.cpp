// The whole verification (phases 1 to 5 and the VEPE statement) on a large
// generated sample, against the load of the same sample in the same run.
//   bench_verificacao   (TALMIR_BENCH_REGISTROS: production records of the
//   sample, 1 000 000 by default)
//
// The kit is built and installed by the command line once; the load and the
// verification then run in this process, as the load window runs them. Peak
// memory: the process's high-water mark is reset when the verification starts
// (/proc/self/clear_refs), so the figure is the verification's own peak.
//
// Measured on the shared two-core build machine (debug build, load average
// 7 to 11, embedded Firebird 3, forced writes on), phases 4 and 5 not built:
//   production records                1 000 000      100 000
//   load                                172.9 s        8.0 s
//   verification, phases 1-3             59.9 s        2.5 s
//   ratio verification / load             0.35         0.32
//   phase 1 (cadastre), records/s         9 100       52 000
//   phase 2 (programming), records/s     84 000      137 000
//   phase 3 (PRD + DPG), records/s       17 200       40 300
//   peak memory of the load              107 MB        60 MB
//   peak memory of the verification       55 MB        46 MB
// With all five phases and the VEPE statement (same machine, load average
// 7 to 10):
//   production records                1 000 000      100 000
//   load                                216.2 s       45.8 s
//   verification, phases 1-5 + VEPE      81.9 s       18.0 s
//   of which the VEPE statement           7.9 s        2.8 s
//   ratio verification / load             0.38         0.39
//   phase 4 (BPA-I, APAC, RAAS), rec/s   18 750        7 670
//   peak memory of the load              228 MB       115 MB
//   peak memory of the verification      233 MB       129 MB
// At 1 000 000 records the sample's approved values take the attestation sum
// to 3 736 083 046, past the signed 32-bit limit, so the statement is refused
// after all its queries ran; the time is still the statement's.
// Phase 3 reads one unit's records at a time and keeps only the reference
// rows it looked up (bounded by the national tables) and the current unit's
// cadastre, so its memory stays near flat while the sample grows tenfold.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "amostra.h"
#include "atualiza_banco.h"
#include "carga_juv.h"
#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "texto.h"
#include "inicio.h"
#include "ui.h"
#include "verificacao.h"

namespace {

namespace fs = std::filesystem;

long long Registros() {
  const char* v = std::getenv("TALMIR_BENCH_REGISTROS");
  return v && *v ? std::atoll(v) : 1000000;
}
double Segundos(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
std::string Bin(const std::string& p) { return std::string(TALMIR_BIN_DIR) + "/" + p; }

int Executa(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  pid_t pid;
  int r = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) return -1;
  int estado = 0;
  waitpid(pid, &estado, 0);
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// "VmHWM" of this process, in MB.
double Pico_MB() {
  std::ifstream f("/proc/self/status");
  std::string l;
  while (std::getline(f, l))
    if (l.rfind("VmHWM:", 0) == 0) return std::atof(l.c_str() + 6) / 1024.0;
  return 0;
}
void Zera_Pico() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

void Verificacao_Completa(benchmark::State& s) {
  ui::Sink_Gravador mensagens;
  ui::Sink_Escopo escopo(mensagens);
  const long long n = Registros();
  const fs::path pasta = fs::temp_directory_path() / ("talmir-bench-verificacao-" + std::to_string(getpid()));
  fs::remove_all(pasta);
  fs::create_directories(pasta);
  amostra::Opcoes o;
  o.registros = n;
  amostra::Gera_Referencias((pasta / "ref").string(), o);
  amostra::Gera_Processado((pasta / "juv").string(), o);
  fs::copy_file(Bin("BDTALMIR.NEW"), pasta / "BDTALMIR.NEW");
  if (Executa({Bin("talmir"), "--base", pasta.string() + "/", "kit", "--pasta", (pasta / "ref").string(),
               "--competencia", "12/2015", "--letra", "C", "--min-depara", amostra::Versoes::kMinDePara, "--min-juv",
               amostra::Versoes::kMinJUV, "--min-bdjuv", amostra::Versoes::BDJUV("201512")},
              pasta / "kit.log") != 0 ||
      Executa({Bin("talmir"), "--base", pasta.string() + "/", "instalar-kit",
               (pasta / "ref" / "BDTALMIR201512C.ZIP").string()},
              pasta / "instalar.log") != 0) {
    s.SkipWithError("kit não construído; veja kit.log e instalar.log");
    return;
  }
  for (auto _ : s) {
    const std::string erro = talmir::Prepara_Instalacao(pasta.string() + "/");
    if (!erro.empty()) {
      s.SkipWithError(erro.c_str());
      return;
    }
    talmir::TTALMIR_Data_Module dm(cfg::Atual().Valor(cfg::kSenhaSysdba));
    talmir::TALMIR_Data_Module = &dm;
    dm.Define_Banco(pasta.string() + "/", "BDTALMIR.GDB");
    if (!dm.Conecta_Banco()) {
      s.SkipWithError(dm.Erro_Conexao.c_str());
      return;
    }
    talmir::Muda_Label_CMP();
    talmir::Define_Versoes_Minimas();
    talmir::Atualiza_Banco();
    talmir::Cria_Indices_Nacionais();

    ui::Painel_Memoria painel;
    talmir::Carga_DBF_JUV carga(dm, painel);
    talmir::Resultado_Verificacao r;
    double seg_verificacao = 0, pico_carga = 0, pico_verificacao = 0;
    carga.verificacao = [&](talmir::Carga_DBF_JUV& c) {
      pico_carga = Pico_MB();
      Zera_Pico();
      auto t0 = std::chrono::steady_clock::now();
      talmir::Verificacao v(dm, painel, c);
      r = v.RODA_TALMIR();
      seg_verificacao = Segundos(t0);
      pico_verificacao = Pico_MB();
    };
    carga.DirectoryListBox1Click(pasta.string() + "/juv/");
    mensagens.respostas = {true};
    auto t0 = std::chrono::steady_clock::now();
    const auto resultado = carga.sb_carregaClick();
    const double seg_total = Segundos(t0);
    if (resultado != talmir::Resultado_Carga::Verificada) {
      std::string m = "a carga não chegou à verificação:";
      for (const auto& t : mensagens.Textos()) m += "\n" + t;
      s.SkipWithError(m.c_str());
      return;
    }
    const double seg_carga = seg_total - seg_verificacao;
    double seg_fases = 0;
    for (int f = 0; f < 5; ++f) {
      seg_fases += r.segundos[f];
      s.counters["fase " + std::to_string(f + 1) + " reg/s"] = static_cast<double>(r.registros[f]) / r.segundos[f];
      std::printf("fase %d: %lld registros em %.2f s = %.0f reg/s (%s)\n", f + 1, r.registros[f], r.segundos[f],
                  static_cast<double>(r.registros[f]) / r.segundos[f],
                  r.fases[f] == talmir::Resultado_Fase::Sem_Erros ? "sem erros" : "com erros");
    }
    s.SetIterationTime(seg_verificacao);
    s.counters["verificacao/carga"] = seg_verificacao / seg_carga;
    s.counters["VEPE s"] = r.segundos_vepe;
    std::fputs(texto::Cp1252_Para_Utf8("VEPE: " + std::to_string(r.segundos_vepe) + " s (" +
                                       (r.vepe.empty() ? "não gerado: " + r.erro_vepe : r.vepe) + ")\n")
                   .c_str(),
               stdout);
    s.counters["pico carga MB"] = pico_carga;
    s.counters["pico verificacao MB"] = pico_verificacao;
    char linha[400];
    std::snprintf(linha, sizeof linha,
                  "amostra de %lld registros de produção: carga %.1f s, verificação %.1f s (fases 1-5 %.1f s, "
                  "VEPE %.1f s), razão %.2f; pico de memória da carga %.0f MB, da verificação %.0f MB\n",
                  n, seg_carga, seg_verificacao, seg_fases, r.segundos_vepe, seg_verificacao / seg_carga, pico_carga,
                  pico_verificacao);
    std::fputs(texto::Cp1252_Para_Utf8(linha).c_str(), stdout);
    dm.Desconecta_Banco();
    talmir::TALMIR_Data_Module = nullptr;
  }
  std::error_code ec;
  fs::remove_all(pasta, ec);
}
BENCHMARK(Verificacao_Completa)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
