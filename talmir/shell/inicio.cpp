/*
 * Runs the program's start-up in a fixed order: connect to BDTALMIR.GDB in the program folder,
 * read the S_CTR control row into the program-wide state and the main window's labels, sign a user
 * in through the caller's hook, set the minimum file versions, bring the schema up to date, then
 * read and apply the user's menu rights. The steps share one data module and its single query
 * object, which each reader closes before and after use. Any failure ends in ui::Fim_Programa,
 * thrown either directly or after a numbered error message.
 */
#include "inicio.h"

#include <filesystem>

#include "atualiza_banco.h"
#include "data_module.h"
#include "estado.h"
#include "integridade.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace talmir {
namespace {

TTALMIR_Data_Module& DM() { return *TALMIR_Data_Module; }

// Does nothing when no main window is registered in the state, so the same sequence also runs
// without windows.
void Texto_Principal(const std::string& nome, const std::string& valor) {
  if (Estado().principal) Estado().principal->Texto(nome, valor);
}

void Mostra_Versao() {
  Texto_Principal("F_GAMENU", "Talmir - " + Estado().versao);
  Texto_Principal("Versao_Label", Estado().versao);
}

[[noreturn]] void Encerra(const std::string& motivo) { throw ui::Fim_Programa(1, motivo); }

}  // namespace

void Muda_Label_CMP() {
  Estado_Programa& e = Estado();
  fb::Consulta& q = DM().JUV_IBQuery;
  q.Fecha();
  q.SQL("SELECT * FROM S_CTR");
  q.Abre();
  // A missing row or a NULL column reads as an empty string, so an empty S_CTR leaves every value
  // empty instead of failing.
  auto campo = [&](const char* nome) { return q.Eof() || q[nome].Nulo() ? std::string() : q[nome].Texto(); };
  std::string mvm = campo("CTR_MVM"), tab = campo("CTR_TAB"), exe = campo("CTR_EXE");
  std::string mn = campo("CTR_MN"), tipo = campo("CTR_TIPO");
  q.Fecha();

  e.cmp = mvm;
  e.versao_banco = tab;
  e.versao_minima = exe;
  // Version labels compare as text, character by character.
  if (!texto::Trim(exe).empty() && exe > e.versao) {
    // Example: a minimum of "02.10" against an executable "02.09" first differs at the fourth
    // character, '1' > '0', so the program stops; a blank minimum never stops it.
    Mensagem("Erro:2048 - Versão do executável (" + e.versao + ") incompativel com Banco de Dados\r\r" +
             "Versão Mínima Obrigatória: " + exe);
    Encerra("Versão Mínima Obrigatória: " + exe);
  }
  Texto_Principal("AnoMes_Label", Texto_AnoMes(mvm));
  Texto_Principal("Sigla_Label", mn);
  Texto_Principal("Condic_Label", tipo);
  Texto_Principal("Estado_Sistema_Label", tab);
  Mostra_Versao();
  // The competence is year then month: "200803" gives ano "2008" and mes "03"; four characters or
  // fewer give no month, and an empty value gives an empty year.
  e.mes = mvm.size() > 4 ? mvm.substr(4, 2) : "";
  e.ano = mvm.substr(0, 4);
}

void Define_Versoes_Minimas() {
  Estado_Programa& e = Estado();
  // Competences compare as text, year first: "200804" reads the stored minimums, while "200803"
  // and anything that sorts before it take the fixed defaults.
  if (e.cmp > "200803") {
    std::string v = Le_Versoes_Minimas();
    // The stored value holds three fields of ten characters at offsets 0, 10 and 20, each trimmed;
    // a field past the end of a short value comes out empty.
    auto campo = [&](std::size_t i) { return i < v.size() ? texto::Trim(v.substr(i, 10)) : std::string(); };
    e.min_depara = campo(0);
    e.min_bdjuv = campo(10);
    e.min_juv = campo(20);
    // Also compared as text, so an empty or lower JUV minimum is raised to "02.00".
    if (e.min_juv < "02.00") e.min_juv = "02.00";
  } else {
    e.min_depara = "00.00";
    e.min_bdjuv = "200001A";
    e.min_juv = "02.00";
  }
}

void Inicio_Programa::Informa(const std::string& texto) {
  if (ganchos_.passo) ganchos_.passo(texto);
}

void Inicio_Programa::Conecta() {
  const std::string pasta = Estado().pasta;
  const std::string nome = "BDTALMIR.GDB";
  bool ok = false;
  std::error_code ec;
  // Cleared first so the reason kept below comes only from this attempt; when the file is missing
  // no attempt is made and the reason stays empty.
  DM().Erro_Conexao.clear();
  if (std::filesystem::exists(pasta + nome, ec)) {
    DM().Define_Banco(pasta, nome);
    try {
      ok = DM().Conecta_Banco();
    } catch (const std::exception&) {
      ok = false;
    }
  } else {
    Mensagem("Erro:2047 - Arquivo " + pasta + nome + " não encontrado!");
  }
  // The direct attempt's reason tells what is wrong with the file itself (a
  // missing file has had its own message).
  const std::string motivo = ok ? std::string() : DM().Erro_Conexao;
  if (!ok) {
    DM().Define_Banco("localhost:" + pasta, nome);
    // The server path gets a second attempt when its first one fails.
    if (!DM().Conecta_Banco()) DM().Conecta_Banco();
  }
  // Success is judged by the connection's state rather than by the return values, so whichever
  // attempt worked counts.
  if (!DM().Juv_Local_IBDatabase.Conectado()) {
    ui::Sink_Atual().Aviso(
        "Sem conexão com banco de dados, ou não foi encontrado o arquivo BDTALMIR.GDB.\r" +
            (motivo.empty() ? std::string() : Motivo_Conexao(motivo) + "\r") + "O programa será encerrado",
        "AVISO");
    Encerra("Sem conexão com banco de dados");
  }
}

void Inicio_Programa::Aplica_Direitos() {
  const std::string usuario = Estado().usuario;
  direitos = Le_Direitos(usuario);
  talmir::Aplica_Direitos(menu, usuario, direitos);
  tudo = Tem_Direito_Tudo(usuario, direitos);
}

void Inicio_Programa::Executa() {
  try {
    Informa("Talmir - " + Estado().versao);
    Mostra_Versao();
    // Outside a remittance validation a corrupt table ends the program.
    Modo_Relatorio() = false;

    Informa("Conectando ao banco " + Estado().pasta + "BDTALMIR.GDB");
    Conecta();

    Informa("Lendo o registro de controle");
    // Comes after Conecta because it reads through the data module's connection, and before
    // Define_Versoes_Minimas, which depends on the competence it stores.
    Muda_Label_CMP();

    Informa("Entrando no sistema");
    if (!ganchos_.entra || !ganchos_.entra()) throw ui::Fim_Programa(1, "Entrada cancelada");

    const std::string aguarde = "Aguarde alguns segundos... verificando integridade do Banco de Dados";
    Informa(aguarde);
    Texto_Principal("Label1", aguarde);
    // Lets the waiting text paint before the slower steps that follow.
    ui::Processa_Mensagens();

    Informa("Versões mínimas dos arquivos do JUV");
    Define_Versoes_Minimas();

    Informa("Atualizando o banco de dados");
    if (!Atualiza_Banco()) {
      Mensagem("Erro:2044 -  Problemas para Atualizar Banco de Dados\rO programa será finalizado");
      Encerra("Problemas para Atualizar Banco de Dados");
    }
    // The load window opens only when Cria_Indices_Nacionais returns true and the caller supplied
    // the hook.
    if (Cria_Indices_Nacionais() && ganchos_.abre_carga) ganchos_.abre_carga();
    Texto_Principal("Label1", std::string(52, ' '));

    Informa("Acessos do usuário " + Estado().usuario);
    Aplica_Direitos();
  } catch (const ui::Fim_Programa&) {
    // Rethrown untouched so a deliberate end keeps its own reason and is not reported again as
    // error 2182.
    throw;
  } catch (const std::exception& e) {
    // An engine failure before the program is ready leaves nothing usable.
    Mensagem(std::string("Erro:2182 - Erro ao iniciar o sistema: ") + e.what());
    Encerra(e.what());
  }
}

}  // namespace talmir
