// Start-up of the program without windows.
#include <iostream>

#include "acesso.h"
#include "cli.h"
#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "inicio.h"
#include "texto.h"
#include "ui.h"

namespace cli {
namespace {

int Iniciar(const Argumentos&) {
  ui::Painel_Memoria status;
  // The in-memory panel receives the start-up's status texts in place of the main window, and they
  // are read back below.
  talmir::Estado().principal = &status;
  talmir::TTALMIR_Data_Module dm(cfg::Atual().Valor(cfg::kSenhaSysdba));
  talmir::TALMIR_Data_Module = &dm;
  struct Limpa {
    // Declared last, so it is destroyed first: the global panel pointer is cleared on every exit,
    // exceptions included, before status itself goes away.
    ~Limpa() { talmir::Estado().principal = nullptr; }
  } limpa;

  talmir::Ganchos_Inicio g;
  int etapa = 0;
  // Steps are numbered from 1 in the order the start-up reports them.
  g.passo = [&etapa](const std::string& t) { Escreve(std::to_string(++etapa) + ". " + t); };
  // Without a splash the default account signs in once; a failure ends the run.
  g.entra = [&status] {
    talmir::Credenciais c = talmir::Credenciais_Padrao();
    talmir::Resultado_Entrada r = talmir::Confere_Entrada(c.usuario, c.senha);
    if (r != talmir::Resultado_Entrada::Ok) {
      // An empty password gets a message of its own; every other refusal uses Texto_Entrada's
      // wording.
      std::string motivo = r == talmir::Resultado_Entrada::Senha_Vazia ? "Senha da conta padrão vazia"
                                                                        : talmir::Texto_Entrada(r);
      std::cerr << texto::Cp1252_Para_Utf8(motivo + ": " + c.usuario) << std::endl;
      return false;
    }
    talmir::Estado().usuario = c.usuario;
    // The user name is written into the panel so that it is printed with the other labels.
    status.Texto("LM_USERNAME", c.usuario);
    return true;
  };
  talmir::Inicio_Programa inicio(g);
  inicio.Executa();

  for (const char* nome : {"Sigla_Label", "Condic_Label", "AnoMes_Label", "Estado_Sistema_Label", "LM_USERNAME",
                           "Versao_Label"})
    Escreve(std::string(nome) + ": " + status.textos[nome]);
  const talmir::Estado_Programa& e = talmir::Estado();
  Escreve("Versões mínimas: DePara " + e.min_depara + ", BDJUV " + e.min_bdjuv + ", JUV " + e.min_juv);
  std::string entradas;
  // Enabled menu entries are joined with single spaces.
  for (const auto& e : talmir::Entradas_Habilitadas(inicio.menu)) entradas += (entradas.empty() ? "" : " ") + e;
  Escreve("Menu habilitado: " + entradas);
  // The database is disconnected before the final message.
  dm.Desconecta_Banco();
  Escreve("TALMIR pronto");
  return 0;
}

}  // namespace

void Registra_Comandos_Shell(Registro& r) {
  r["iniciar"] = {"executa a partida do programa sem janelas: conexão, versão, entrada com a conta padrão, "
                  "atualização do banco e acessos do usuário",
                  {}, {}, Iniciar};
}

}  // namespace cli
