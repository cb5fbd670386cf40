// The remittance export from the command line: the processed folder names
// the operating manager and receives the container; the managers exported are
// those the window would mark, or the ones named.
#include <iostream>

#include "cli.h"
#include "data_module.h"
#include "estado.h"
#include "exportacao.h"
#include "progresso.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace cli {
namespace {

// Without --gestor, any plain word is an error. With it, the --gestor value and every plain word
// are split at commas and trimmed, empty pieces are dropped, and each code must be six digits.
// Example: --gestor "350000, 310000" 330000 gives {350000, 310000, 330000}; "35000" is refused.
std::vector<std::string> Gestores_Pedidos(const Argumentos& a) {
  std::vector<std::string> pedidos;
  auto junta = [&](const std::string& lista) {
    std::string atual;
    // The appended comma flushes the last piece without a separate step after the loop.
    for (char c : lista + ",") {
      if (c == ',') {
        if (!texto::Trim(atual).empty()) pedidos.push_back(texto::Trim(atual));
        atual.clear();
      } else {
        atual += c;
      }
    }
  };
  if (!a.Tem("gestor")) {
    if (!a.Posicionais().empty()) throw Erro_Uso("argumento inesperado: " + Nome(a.Posicionais().front()));
    return pedidos;
  }
  junta(a.Valor("gestor"));
  for (const auto& p : a.Posicionais()) junta(p);
  for (const auto& g : pedidos)
    if (g.size() != 6 || g.find_first_not_of("0123456789") != std::string::npos)
      throw Erro_Uso("código de gestor inválido: " + Nome(g));
  return pedidos;
}

int Exportar(const Argumentos& a) {
  const std::string pasta = a.Obrigatorio("pasta");
  const std::string letra = a.Obrigatorio("letra");
  const std::vector<std::string> pedidos = Gestores_Pedidos(a);

  auto dm = Conecta_Local();
  if (!dm) return 2;
  Painel_Progresso painel;
  talmir::Exportacao_BDTALMIR exp(*dm, painel);
  exp.FormShow({}, pasta);
  exp.DirectoryListBox1Click(pasta);
  // A blank E/M box after the folder examination means the folder lacks the processed control
  // tables.
  if (texto::Trim(exp.caixas["LE_EM"]).empty()) {
    talmir::Mensagem("A pasta " + Nome(pasta) + " não tem as tabelas S_CTR, S_SS e S_CDN do JUV processado");
    return 1;
  }
  Escreve("Gestão: " + texto::Trim(exp.caixas["LE_GESTAO"]) + " (" + texto::Trim(exp.caixas["LE_EM"]) + ")");
  if (!pedidos.empty()) {
    // Only managers the operator may transmit can be asked for.
    for (const auto& g : pedidos) {
      bool achou = false;
      for (const auto& i : exp.itens)
        if (talmir::Exportacao_BDTALMIR::Codigo_Item(i.texto) == g) achou = achou || i.habilitado;
      if (!achou) {
        talmir::Mensagem("O gestor " + g + " não está consolidado ou não pode ser transmitido pelo gestor " +
                         texto::Trim(exp.caixas["LE_GESTAO"]));
        return 1;
      }
    }
    // With codes requested, the window's own marks are replaced: only enabled, requested items
    // stay marked. Without a request, the marks FormShow and the examination set are kept.
    for (auto& i : exp.itens) {
      const std::string codigo = talmir::Exportacao_BDTALMIR::Codigo_Item(i.texto);
      bool pedido = false;
      for (const auto& g : pedidos) pedido = pedido || g == codigo;
      i.marcado = i.habilitado && pedido;
    }
  }
  for (const auto& i : exp.itens)
    if (i.marcado) Escreve("  " + i.texto);
  // The letter is placed in the window's box, since BitBtn1Click reads its inputs from the boxes.
  exp.caixas["LE_LETRA"] = letra;
  talmir::Resultado_Exportacao r = exp.BitBtn1Click();
  painel.Termina_Tabela();
  dm->Desconecta_Banco();
  if (r != talmir::Resultado_Exportacao::Gerada) return 1;
  // Written with std::cout as it stands, without Escreve's conversion, as the last line of a
  // successful run.
  std::cout << exp.container << std::endl;
  return 0;
}

}  // namespace

void Registra_Comandos_Exportacao(Registro& r) {
  // The limit of 1000 plain words lets many manager codes follow --gestor; Gestores_Pedidos
  // rejects them when --gestor is absent.
  r["exportar"] = {"--pasta PASTA --letra L [--gestor CODIGO ...]: gera a remessa (.QXV) na pasta do JUV "
                   "processado com os gestores consolidados que o gestor da pasta pode transmitir (ou os indicados) "
                   "e mostra o caminho do arquivo; sai com 0 só se a remessa foi gerada",
                   {"pasta", "letra", "gestor"}, {}, Exportar, 1000};
}

}  // namespace cli
