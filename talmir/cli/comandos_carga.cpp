// The month's load from the command line: the folder examination, the load
// with its progress, the duplicate analysis, then the verification run.
#include <unistd.h>

#include <iostream>

#include "atualiza_banco.h"
#include "carga_juv.h"
#include "cli.h"
#include "data_module.h"
#include "estado.h"
#include "progresso.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"
#include "verificacao.h"

namespace cli {
namespace {

// The boxes of the load window, with their captions, in the window's order.
const std::pair<const char*, const char*> kCaixas[] = {
    {"LE_CMP", "Competência (JUV):"}, {"LE_SIT", "Situação: "}, {"LE_JUV", "JUV: "},
    {"LE_BDJUV", "BDJUV: "},         {"LE_DePara", "DePara: "}, {"LE_UF", "UF:"},
    {"LE_NOMEUF", ""},               {"LE_SS", "SMS/SES:"},     {"LE_SIGLA", "Sigla:"},
    {"LE_EM", "E/M: "},              {"LE_CNPJ", "Cnpj:"},      {"LE_GESTAO", "Gestão: "},
    {"LE_HA", ""}};

// --sim or --nao fixes the answer to every question the terminal sink would ask. escopo lives
// until the function returns, so it covers the load and the verification below.
int Verificar(const Argumentos& a) {
  if (a.Tem("sim") && a.Tem("nao")) throw Erro_Uso("use --sim ou --nao, não os dois");
  std::string pasta = a.Obrigatorio("pasta");
  ui::Sink_Terminal respostas;
  if (a.Tem("sim") || a.Tem("nao")) respostas.Resposta_Fixa(a.Tem("sim"));
  ui::Sink_Escopo escopo(respostas);

  auto dm = Conecta_Local();
  if (!dm) return 2;
  // The window opens after the start-up's schema update; so does this command.
  if (!talmir::Atualiza_Banco() || !talmir::Cria_Indices_Nacionais()) return 1;

  Painel_Progresso painel;
  talmir::Carga_DBF_JUV carga(*dm, painel);
  // Registered before the load runs, so its phases, errors and VEPE fields are filled while
  // sb_carregaClick reaches the verification.
  auto verificacao = talmir::Registra_Verificacao(carga, *dm, painel);
  carga.DirectoryListBox1Click(pasta);
  // An empty set of boxes means the folder examination found no processed JUV tables.
  if (carga.caixas.empty()) {
    talmir::Mensagem("A pasta " + Nome(pasta) +
                     " não tem as tabelas S_CTR, S_SS, S_CDN, S_UPS, S_PRD e S_IPU do JUV processado");
    return 1;
  }
  // Boxes with an empty caption (LE_NOMEUF, LE_HA) are printed indented by two spaces.
  for (const auto& [nome, rotulo] : kCaixas) Escreve(std::string(rotulo).empty() ? std::string("  ") + carga.caixas[nome]
                                                                                  : rotulo + carga.caixas[nome]);
  // Failures are coloured red only when standard error is a terminal; redirected output gets plain
  // text.
  const bool cor = isatty(2);
  for (const auto& f : carga.falhas)
    std::cerr << (cor ? "\x1b[31m" : "") << texto::Cp1252_Para_Utf8(f) << (cor ? "\x1b[0m" : "") << std::endl;
  // When the examination does not allow the load, it exits with 1 before anything is loaded.
  if (!carga.confirmar) return 1;

  talmir::Resultado_Carga r = carga.sb_carregaClick();
  painel.Termina_Tabela();
  // Only the Verificada branch can return 0; a load without verification, a base awaiting
  // consolidation and any other result all give 1.
  switch (r) {
    case talmir::Resultado_Carga::Carregada:
      Escreve("Base carregada sem registros duplicados; a verificação não foi executada.");
      dm->Desconecta_Banco();
      return 1;
    case talmir::Resultado_Carga::Verificada: {
      for (std::size_t i = 0; i < verificacao->fases.size(); ++i) {
        const auto f = verificacao->fases[i];
        Escreve("FASE " + std::to_string(i + 1) + ": " +
                (f == talmir::Resultado_Fase::Sem_Erros   ? "SEM ERROS"
                 : f == talmir::Resultado_Fase::Com_Erros ? "COM ERROS"
                                                          : "NÃO VERIFICADA"));
      }
      // A clean run needs all four: no error message, every phase free of errors, a VEPE report
      // path, and the base marked as verified without error.
      const bool limpa = verificacao->erro.empty() && verificacao->Sem_Erros() && !verificacao->vepe.empty() &&
                         carga.Base_Verificada_Sem_Erro();
      dm->Desconecta_Banco();
      // The report files the run left beside the program.
      const std::string pasta_inst = talmir::Estado().pasta, gestao = carga.caixas["LE_GESTAO"];
      // The report names come from the managing box. Example: LE_GESTAO "350000" gives
      // TLM_350000.TXT and TLM_350000.CSV in the installation folder.
      if (verificacao->erro.empty()) {
        Escreve("Relatório da verificação: " + pasta_inst + "TLM_" + gestao + ".TXT");
        Escreve("Lista de erros: " + pasta_inst + "TLM_" + gestao + ".CSV");
        Escreve("Resumo: " + pasta_inst + "RESUMO.TXT");
      }
      if (!verificacao->vepe.empty()) {
        Escreve("Relatório VEPE: " + verificacao->vepe);
        if (verificacao->atestado) Escreve("Número do atestado: " + std::to_string(*verificacao->atestado));
      }
      if (!verificacao->erro_vepe.empty()) Escreve("Relatório VEPE não gerado: " + verificacao->erro_vepe);
      return limpa ? 0 : 1;
    }
    case talmir::Resultado_Carga::Consolidar:
      Escreve("A base verificada anteriormente aguarda a consolidação.");
      return 1;
    default:
      return 1;
  }
}

}  // namespace

void Registra_Comandos_Carga(Registro& r) {
  r["verificar"] = {"--pasta PASTA [--sim|--nao]: examina a pasta do JUV processado, carrega o mês, analisa "
                    "duplicidades e verifica; sai com 0 só se a base ficar verificada sem erros e com o relatório VEPE gerado (1: erros "
                    "encontrados ou base não verificada)",
                    {"pasta"}, {"sim", "nao"}, Verificar};
}

}  // namespace cli
