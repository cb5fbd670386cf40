// The remittance import from the command line: named containers, or every
// container of a folder for the current competence, with one summary at the
// end; the exit code says whether everything asked for was imported.
#include <algorithm>
#include <filesystem>
#include <map>

#include "atualiza_banco.h"
#include "cli.h"
#include "data_module.h"
#include "estado.h"
#include "importacao.h"
#include "progresso.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace cli {
namespace {

// The import window's controls on the terminal: the step label and its
// gauge as the progress lines of the loads, the status as a plain line.
class Painel_Importacao : public ui::Painel {
 public:
  void Texto(const std::string& nome, const std::string& valor) override {
    if (nome == "Panel1") {
      progresso_.Termina_Tabela();
      if (!texto::Trim(valor).empty()) Escreve(valor);
    } else if (nome == "Label13") {
      // Per-row texts end in "(n/m)"; the step's own label names the table.
      if (!valor.empty() && valor.back() == ')' && valor.find('/', valor.rfind('(')) != std::string::npos) return;
      progresso_.Texto("Label10", texto::Trim(valor));
    }
  }
  void Progresso(const std::string& nome, long long posicao, long long maximo) override {
    if (nome == "Gauge7") progresso_.Progresso("Arquivo_Gauge", posicao, maximo);
  }
  void Cor(const std::string&, unsigned) override {}
  void Habilita(const std::string&, bool) override {}
  void Termina() { progresso_.Termina_Tabela(); }

 private:
  Painel_Progresso progresso_;
};

int Importar(const Argumentos& a) {
  if (a.Tem("substituir") && a.Tem("manter")) throw Erro_Uso("use --substituir ou --manter, não os dois");
  const bool por_pasta = a.Tem("pasta");
  if (por_pasta == !a.Posicionais().empty())
    throw Erro_Uso("indique os arquivos .QXV ou --pasta PASTA (um dos dois)");
  ui::Sink_Terminal respostas;
  if (a.Tem("substituir") || a.Tem("manter")) respostas.Resposta_Fixa(a.Tem("substituir"));
  ui::Sink_Escopo escopo(respostas);

  // Which containers of which folder, in the order given.
  std::vector<std::pair<std::string, std::vector<std::string>>> grupos;
  if (por_pasta) {
    std::error_code ec;
    const std::string pasta = a.Valor("pasta");
    if (!std::filesystem::is_directory(pasta, ec)) {
      talmir::Mensagem("A pasta " + Nome(pasta) + " não existe.");
      return 1;
    }
    grupos.push_back({pasta, {}});
  } else {
    for (const std::string& arquivo : a.Posicionais()) {
      std::error_code ec;
      std::filesystem::path p = std::filesystem::absolute(arquivo, ec);
      if (ec || !std::filesystem::is_regular_file(p, ec)) {
        talmir::Mensagem("Erro:2047 - Arquivo " + Nome(arquivo) + " não encontrado!");
        return 1;
      }
      const std::string pasta = p.parent_path().string() + "/";
      if (grupos.empty() || grupos.back().first != pasta) grupos.push_back({pasta, {}});
      grupos.back().second.push_back(p.filename().string());
    }
  }

  auto dm = Conecta_Local();
  if (!dm) return 2;
  // The window opens after the start-up's schema update; so does this command.
  if (!talmir::Atualiza_Banco()) return 1;
  const std::string cmp = talmir::Estado().cmp;
  if (por_pasta) {
    grupos.front().second = talmir::Importacao_BDTALMIR::Lista_Remessas(grupos.front().first, cmp);
    if (grupos.front().second.empty()) {
      talmir::Mensagem("Nenhuma remessa (A*.QXV) da competência " + cmp + " na pasta " + Nome(grupos.front().first));
      return 1;
    }
  }

  // Containers of other competences are not listed, as in the window; they are named.
  std::vector<std::string> outras;
  if (por_pasta) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(grupos.front().first, ec), fim; !ec && it != fim; it.increment(ec)) {
      const std::string n = it->path().filename().string();
      const auto& lista = grupos.front().second;
      if (n.size() > 4 && (n[0] == 'A' || n[0] == 'a') && texto::Iguais_Sem_Caixa(n.substr(n.size() - 4), ".QXV") &&
          std::find(lista.begin(), lista.end(), n) == lista.end())
        outras.push_back(n);
    }
    std::sort(outras.begin(), outras.end());
  }

  Painel_Importacao painel;
  bool certo = true;
  for (const auto& [pasta, arquivos] : grupos) {
    talmir::Importacao_BDTALMIR imp(*dm, painel);
    imp.Importa(pasta, arquivos);
    painel.Termina();
    for (const auto& linha : imp.resumo) Escreve(linha);
    certo = certo && imp.tudo_certo;
  }
  if (!outras.empty()) {
    Escreve("Remessas de outra competência (não listadas): " + std::to_string(outras.size()));
    for (const auto& n : outras) Escreve("   " + Nome(n));
  }
  dm->Desconecta_Banco();
  return certo ? 0 : 1;
}

}  // namespace

void Registra_Comandos_Importacao(Registro& r) {
  Comando c{"(ARQUIVO.QXV ... | --pasta PASTA) [--substituir|--manter]: importa remessas para as tabelas "
            "consolidadas (com --pasta, todas as da competência da base); --substituir ou --manter responde à "
            "pergunta sobre gestor já importado; sai com 0 só se todas forem importadas",
            {"pasta"}, {"substituir", "manter"}, Importar};
  c.posicionais = 10000;
  r["importar"] = c;
}

}  // namespace cli
