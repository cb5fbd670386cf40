// The consolidation of a verified month from the command line: the folder
// the month was loaded from names the manager and the versions, as the load
// window's boxes do for the window.
#include <iostream>

#include "atualiza_banco.h"
#include "carga_juv.h"
#include "cli.h"
#include "consolidacao.h"
#include "data_module.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace cli {
namespace {

// Each step's label once, on standard error.
class Painel_Passos : public ui::Painel {
 public:
  // Prints only Label9 values, skipping empty ones and any value equal to the last printed, so
  // each step appears once.
  void Texto(const std::string& nome, const std::string& valor) override {
    if (nome != "Label9" || valor.empty() || valor == ultimo_) return;
    ultimo_ = valor;
    std::cerr << texto::Cp1252_Para_Utf8(valor) << std::endl;
  }
  void Progresso(const std::string&, long long, long long) override {}
  void Cor(const std::string&, unsigned) override {}
  void Habilita(const std::string&, bool) override {}

 private:
  std::string ultimo_;
};

// Exit codes: 2 without a connection, 1 on schema-update failure, an unusable folder, a rejected
// check or an unfinished consolidation, and 0 only when the result is Concluida.
int Consolidar(const Argumentos& a) {
  if (a.Tem("sim") && a.Tem("nao")) throw Erro_Uso("use --sim ou --nao, não os dois");
  const std::string pasta = a.Obrigatorio("pasta");
  ui::Sink_Terminal respostas;
  if (a.Tem("sim") || a.Tem("nao")) respostas.Resposta_Fixa(a.Tem("sim"));
  ui::Sink_Escopo escopo(respostas);

  auto dm = Conecta_Local();
  if (!dm) return 2;
  if (!talmir::Atualiza_Banco()) return 1;

  // The load's boxes go to an in-memory panel; they are read, not printed.
  ui::Painel_Memoria caixas;
  talmir::Carga_DBF_JUV carga(*dm, caixas);
  carga.DirectoryListBox1Click(pasta);
  if (carga.caixas.empty()) {
    talmir::Mensagem("A pasta " + Nome(pasta) +
                     " não tem as tabelas S_CTR, S_SS, S_CDN, S_UPS, S_PRD e S_IPU do JUV processado");
    return 1;
  }
  Painel_Passos painel;
  talmir::Consolidacao c(*dm, painel, carga);
  // Runs the check first; a false consolidar stops here, before BitBtn3Click can change anything.
  c.Timer1Timer();
  for (const auto& item : c.CheckListBox1) Escreve("Gestor verificado: " + item);
  if (!c.consolidar) {
    talmir::Mensagem("Remessa Com Erro. Verifique Relatorio.");
    return 1;
  }
  const talmir::Resultado_Consolidacao r = c.BitBtn3Click();
  if (r == talmir::Resultado_Consolidacao::Concluida)
    for (const auto& item : c.CheckListBox2) Escreve("Gestor consolidado: " + item);
  dm->Desconecta_Banco();
  return r == talmir::Resultado_Consolidacao::Concluida ? 0 : 1;
}

}  // namespace

void Registra_Comandos_Consolidacao(Registro& r) {
  r["consolidar"] = {"--pasta PASTA [--sim|--nao]: consolida a base verificada sem erros, carregada da pasta do JUV "
                     "indicada (que dá o gestor e as versões); --sim/--nao responde se um gestor já consolidado "
                     "deve ser substituído; sai com 0 só se a consolidação for concluída",
                     {"pasta"}, {"sim", "nao"}, Consolidar};
}

}  // namespace cli
