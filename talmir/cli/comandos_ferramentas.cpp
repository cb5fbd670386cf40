// The remittance tools from the command line: the consolidated managers and
// their removal, a container's contents, the unpacking of containers and the
// validation of their keys, with the same reports and messages as the windows.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "cli.h"
#include "configuracao.h"
#include "container.h"
#include "data_module.h"
#include "estado.h"
#include "ferramentas.h"
#include "integridade.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace cli {
namespace {

// The windows' status texts as plain lines.
class Painel_Status : public ui::Painel {
 public:
  // Only the two status controls become output lines, and texts that trim to nothing are dropped;
  // progress, colour and enabling calls are ignored, so the terminal shows just the messages the
  // windows put in their status bar.
  void Texto(const std::string& nome, const std::string& valor) override {
    if ((nome == "Panel1" || nome == "Label13") && !texto::Trim(valor).empty()) Escreve(valor);
  }
  void Progresso(const std::string&, long long, long long) override {}
  void Cor(const std::string&, unsigned) override {}
  void Habilita(const std::string&, bool) override {}
};

// The local database when the installation has one (report headers, the
// competence and the minimum versions); a bare data module otherwise, which
// is all that reading containers needs.
std::unique_ptr<talmir::TTALMIR_Data_Module> Modulo_Remessas() {
  std::error_code ec;
  // The error_code overload does not throw: a folder that cannot be checked counts as "no
  // database" and falls back to the bare module.
  if (std::filesystem::exists(talmir::Estado().pasta + "BDTALMIR.GDB", ec)) return Conecta_Local();
  auto dm = std::make_unique<talmir::TTALMIR_Data_Module>(cfg::Atual().Valor(cfg::kSenhaSysdba));
  // The global points into the returned module, so it stays valid only while the caller keeps the
  // returned pointer alive.
  talmir::TALMIR_Data_Module = dm.get();
  return dm;
}

// Containers named on the command line: one folder and the file names in it.
// False (message given) when a file is missing.
bool Remessas_Dadas(const std::vector<std::string>& arquivos, std::string& pasta, std::vector<std::string>& nomes) {
  // The first file that is not a regular file stops the loop with a message and false. A bad name
  // or a second folder throws Erro_Uso, which main reports with the command's usage and exit code
  // 2. Because the output parameters are filled as the loop goes, the caller should pass in an
  // empty folder and list.
  for (const std::string& arquivo : arquivos) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(arquivo, ec);
    if (ec || !std::filesystem::is_regular_file(p, ec)) {
      talmir::Mensagem("Erro:2047 - Arquivo " + Nome(arquivo) + " não encontrado!");
      return false;
    }
    const std::string nome = p.filename().string();
    // The length check pins the mask to exactly 21 characters: "A", then 16 characters, then
    // ".QXV", so 1 + 16 + 4 = 21.
    if (nome.size() != 21 || !talmir::Confere_Mascara(nome, "A????????????????.QXV"))
      throw Erro_Uso("nome de remessa inválido: " + Nome(nome) + " (esperado A + 16 caracteres + .QXV)");
    const std::string sua_pasta = p.parent_path().string();
    // The first file sets the folder, and every later one must have the same absolute parent path,
    // compared as text.
    if (!pasta.empty() && pasta != sua_pasta) throw Erro_Uso("as remessas devem estar numa mesma pasta");
    pasta = sua_pasta;
    // Names keep the order given, and repeats are kept.
    nomes.push_back(nome);
  }
  return true;
}

void Mostra_Relatorio(const char* arquivo) { Escreve("Relatório: " + Nome(talmir::Estado().pasta + arquivo)); }

int Gestores(const Argumentos& a) {
  const bool exclui = a.Tem("excluir");
  // Exactly one of the two must hold. For example, --excluir with no codes gives true == true and
  // is refused, and codes without --excluir gives false == false and is also refused.
  if (exclui == a.Posicionais().empty())
    throw Erro_Uso(exclui ? "indique os códigos dos gestores a excluir" : "códigos de gestor só com --excluir");
  auto dm = Conecta_Local();
  if (!dm) return 2;
  std::vector<std::string> itens;
  try {
    itens = talmir::Itens_Gestores_Consolidados();
  } catch (const std::exception& e) {
    // A failed read undoes the local transaction before returning 2, so nothing half-read stays
    // open.
    dm->JUV_IBTransaction.Desfaz();
    talmir::Mensagem(std::string("Erro ao ler os gestores consolidados: ") + e.what());
    return 2;
  }
  if (!exclui) {
    // An empty list is reported, but listing still exits with 0.
    if (itens.empty()) talmir::Mensagem("Erro:2087 - NENHUM GESTOR CONSOLIDADO");
    for (const auto& item : itens) Escreve(item);
    return 0;
  }
  // Every code must name a listed manager before anything is removed.
  std::vector<std::string> marcados;
  for (const std::string& codigo : a.Posicionais()) {
    bool achou = false;
    for (const auto& item : itens) {
      // One code can match several items, and an item is added only once even when its code is
      // given twice.
      if (talmir::Gestor_Do_Item(item) != codigo) continue;
      achou = true;
      if (std::find(marcados.begin(), marcados.end(), item) == marcados.end()) marcados.push_back(item);
    }
    if (!achou) {
      // Refusing at the first unknown code, before any deletion, keeps a partly valid list from
      // removing only some managers.
      talmir::Mensagem("Gestor " + Nome(codigo) + " não está consolidado nesta base. Nenhum gestor foi excluido");
      return 2;
    }
  }
  // In the window's order: its list is sorted.
  std::sort(marcados.begin(), marcados.end());
  Painel_Status painel;
  auto r = talmir::Exclui_Gestores_Consolidados(marcados, painel);
  // The removal's own result decides the exit code: 0 on success, 1 otherwise.
  return r.Ok() ? 0 : 1;
}

int Ler_Remessa(const Argumentos& a) {
  if (a.Posicionais().size() != 1) throw Erro_Uso("indique um arquivo .QXV");
  std::string pasta;
  std::vector<std::string> nomes;
  if (!Remessas_Dadas(a.Posicionais(), pasta, nomes)) return 1;
  auto dm = Modulo_Remessas();
  if (!dm) return 2;
  // The content lines are printed even when the read fails; only c.lido decides the exit code.
  auto c = talmir::Le_Conteudo_Remessa(pasta, nomes[0]);
  for (const auto& l : c.linhas) Escreve(l);
  // The container's transaction is undone before its database is closed, since reading writes
  // nothing.
  dm->EXP_IBTransaction.Desfaz();
  dm->Fecha_Banco_Remessa();
  return c.lido ? 0 : 1;
}

int Descompactar(const Argumentos& a) {
  if (a.Posicionais().empty()) throw Erro_Uso("indique os arquivos .QXV");
  std::string pasta;
  std::vector<std::string> nomes;
  if (!Remessas_Dadas(a.Posicionais(), pasta, nomes)) return 1;
  auto dm = Modulo_Remessas();
  if (!dm) return 2;
  Painel_Status painel;
  auto r = talmir::Descompacta_Remessas(pasta, nomes, painel);
  // The report name is shown whether or not every container unpacked.
  Mostra_Relatorio(talmir::kRelatorio_Descompactacao);
  return r.Ok() ? 0 : 1;
}

int Validar_Remessa(const Argumentos& a) {
  const bool por_pasta = a.Tem("pasta");
  // Either --pasta or files, never both and never neither; the check has the same shape as in
  // Gestores.
  if (por_pasta == !a.Posicionais().empty())
    throw Erro_Uso("indique os arquivos .QXV ou --pasta PASTA (um dos dois)");
  std::string pasta;
  std::vector<std::string> linhas;
  if (por_pasta) {
    std::error_code ec;
    pasta = std::filesystem::absolute(a.Valor("pasta"), ec).string();
    if (ec || !std::filesystem::is_directory(pasta, ec)) {
      talmir::Mensagem("A pasta " + Nome(a.Valor("pasta")) + " não existe.");
      return 1;
    }
    while (pasta.size() > 1 && pasta.back() == '/') pasta.pop_back();
  } else if (!Remessas_Dadas(a.Posicionais(), pasta, linhas)) {
    return 1;
  }
  // The database is opened only after the paths are checked, so bad arguments never touch it.
  auto dm = Modulo_Remessas();
  if (!dm) return 2;
  if (por_pasta) {
    // The folder is listed only once the module is open, because Linhas_Remessas needs it.
    linhas = talmir::Linhas_Remessas(pasta);
    if (linhas.empty()) {
      talmir::Mensagem("Nenhuma remessa (A*.QXV) na pasta " + Nome(pasta));
      return 1;
    }
  }
  Painel_Status painel;
  auto r = talmir::Valida_Remessas(pasta, linhas, painel);
  Mostra_Relatorio(talmir::kRelatorio_Validacao);
  return r.Ok() ? 0 : 1;
}

}  // namespace

void Registra_Comandos_Ferramentas(Registro& r) {
  Comando gestores{"[--excluir CODIGO ...]: lista os gestores consolidados; com --excluir, exclui os gestores dados e "
                   "gera novamente as chaves de segurança (sai com 1 se algum não foi excluido)",
                   {}, {"excluir"}, Gestores};
  // The large positional limit lets any practical number of manager codes be given.
  gestores.posicionais = 10000;
  r["gestores"] = gestores;
  // The trailing 1 allows exactly one positional file; Ler_Remessa checks it again.
  r["ler-remessa"] = {"ARQUIVO.QXV: mostra os gestores, competências e versões de uma remessa", {}, {}, Ler_Remessa,
                      1};
  Comando descompactar{"ARQUIVO.QXV ...: extrai o banco de dados das remessas na pasta delas (relatório "
                       "REL_TALMIR_UNZIP.TXT); sai com 1 se alguma falhou",
                       {}, {}, Descompactar};
  descompactar.posicionais = 10000;
  r["descompactar"] = descompactar;
  Comando validar{"(ARQUIVO.QXV ... | --pasta PASTA): verifica a chave de segurança das remessas sem importá-las "
                  "(relatório REL_TALMIR_VRFREM.TXT); sai com 0 se todas estão íntegras, 1 se não",
                  {"pasta"}, {}, Validar_Remessa};
  validar.posicionais = 10000;
  r["validar-remessa"] = validar;
}

}  // namespace cli
