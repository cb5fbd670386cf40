// Integrity-key commands: verify the keys of a class of tables, re-key a class.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "chaves.h"
#include "cli.h"
#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "integridade.h"
#include "recalculo.h"
#include "rotinas.h"
#include "texto.h"
#include "ui.h"

namespace cli {
namespace {

// Table titles go to standard output as they are taken; the row counter to
// the terminal's standard error, a few times a second at most.
class Painel_Terminal : public ui::Painel {
 public:
  // Panel2 clears any counter line, then prints the title. Edit1 is shown only on a terminal, at
  // most once per 200 ms. Any other name is ignored.
  void Texto(const std::string& nome, const std::string& valor) override {
    if (nome == "Panel2") {
      Limpa_Contador();
      Escreve(valor);
    } else if (nome == "Edit1" && terminal_) {
      auto agora = std::chrono::steady_clock::now();
      // ultimo_ starts at the clock's epoch, so the first count always passes this check.
      if (agora - ultimo_ < std::chrono::milliseconds(200)) return;
      ultimo_ = agora;
      // The carriage return rewrites the same line; the trailing spaces cover the end of a longer
      // previous count.
      std::cerr << "\r" << valor << "   " << std::flush;
      contador_ = true;
    }
  }
  void Progresso(const std::string&, long long, long long) override {}
  void Cor(const std::string&, unsigned) override {}
  void Habilita(const std::string&, bool) override {}
  void Limpa_Contador() {
    // Blanks 40 columns and returns the cursor, so the next stdout line does not start after a
    // leftover count.
    if (contador_) std::cerr << "\r" << std::string(40, ' ') << "\r" << std::flush;
    contador_ = false;
  }

 private:
  bool terminal_ = isatty(2);
  bool contador_ = false;
  std::chrono::steady_clock::time_point ultimo_{};
};

// Turns the path into a folder with a trailing '/' plus a file name for Abre_Banco_Remessa; a path
// that cannot be made absolute counts as not found.
bool Abre_Remessa(talmir::TTALMIR_Data_Module& dm, const std::string& arquivo) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(arquivo, ec);
  if (ec || !std::filesystem::exists(p, ec)) {
    talmir::Mensagem("Erro:2047 - Arquivo " + Nome(arquivo) + " não encontrado!");
    return false;
  }
  std::string pasta = p.parent_path().string() + "/";
  dm.Abre_Banco_Remessa(pasta, p.filename().string());
  if (!dm.EXP_IBDatabase.Conectado()) {
    talmir::Mensagem("Não foi possível abrir o banco " + Nome(arquivo) + ".\r" +
                     talmir::Motivo_Conexao(dm.Erro_Conexao));
    return false;
  }
  return true;
}

int Verificar_Integridade(const Argumentos& a) {
  const std::string classe = a.Obrigatorio("classe");
  // MOV, CNS and EXP become tags 2, 3 and 4; 0 marks an unknown class.
  int tag = classe == "MOV" ? 2 : classe == "CNS" ? 3 : classe == "EXP" ? 4 : 0;
  if (!tag) throw Erro_Uso("--classe deve ser MOV, CNS ou EXP");
  std::unique_ptr<talmir::TTALMIR_Data_Module> dm;
  if (tag == 4) {
    const std::string remessa = a.Obrigatorio("banco");
    // The installation's control row gives the report header its version
    // label, as every other road does; a bare container check works without it.
    std::error_code ec;
    // The local database is tried only when its file exists. If that fails, a bare module
    // published through the global pointer still allows the remittance check.
    if (std::filesystem::exists(talmir::Estado().pasta + "BDTALMIR.GDB", ec)) dm = Conecta_Local();
    if (!dm) {
      dm = std::make_unique<talmir::TTALMIR_Data_Module>(cfg::Atual().Valor(cfg::kSenhaSysdba));
      talmir::TALMIR_Data_Module = dm.get();
    }
    if (!Abre_Remessa(*dm, remessa)) return 2;
  } else {
    dm = Conecta_Local(a.Valor("banco"));
    if (!dm) return 2;
  }
  Painel_Terminal painel;
  talmir::Verificacao_Integridade v(painel);
  v.Tag = tag;
  // Modo_Relatorio returns a reference, so this sets report mode from --relatorio for the check
  // that follows.
  talmir::Modo_Relatorio() = a.Tem("relatorio");
  bool intacta = v.Verifica_Integridade();
  painel.Limpa_Contador();
  if (intacta) Escreve("Integridade verificada: nenhuma tabela corrompida");
  return intacta ? 0 : 1;
}

int Gerar_Chaves(const Argumentos& a) {
  const std::string classe = a.Obrigatorio("classe");
  // CNS and EXP are tags 1 and 2 here, unlike the integrity check's numbering.
  int tag = classe == "CNS" ? 1 : classe == "EXP" ? 2 : 0;
  if (!tag) throw Erro_Uso("--classe deve ser CNS ou EXP");
  // The remittance class is re-keyed in the file given; the local database
  // still says whether the manager "350000" is consolidated.
  auto dm = Conecta_Local(tag == 1 ? a.Valor("banco") : "");
  if (!dm) return 2;
  if (tag == 2 && !Abre_Remessa(*dm, a.Obrigatorio("banco"))) return 2;
  Painel_Terminal painel;
  talmir::Calculo_Chaves c(painel);
  c.Tag = tag;
  bool ok = c.Executa();
  painel.Limpa_Contador();
  // EXP commits on success, starting a transaction first if none is active; on failure it rolls
  // back only an active transaction. A commit error turns the result into failure, and the
  // remittance is closed either way.
  if (tag == 2) {
    try {
      if (ok) {
        dm->EXP_IBTransaction.Inicia_Se_Inativa();
        dm->EXP_IBTransaction.Commit();
      } else if (dm->EXP_IBTransaction.Ativa()) {
        dm->EXP_IBTransaction.Rollback();
      }
    } catch (const std::exception& e) {
      talmir::Mensagem(std::string("Erro:2103 - Erro ao gerar chave de segurança: ") + e.what());
      ok = false;
    }
    dm->Fecha_Banco_Remessa();
  }
  if (ok) Escreve("Chaves de segurança geradas");
  return ok ? 0 : 1;
}

}  // namespace

void Registra_Comandos_Chaves(Registro& r) {
  r["verificar-integridade"] = {"--classe MOV|CNS|EXP [--banco ARQUIVO] [--relatorio]: verifica as chaves de "
                                "segurança (EXP: no banco de remessa dado); sai com 1 se houver tabela corrompida",
                                {"classe", "banco"}, {"relatorio"}, Verificar_Integridade};
  r["gerar-chaves"] = {"--classe CNS|EXP [--banco ARQUIVO]: gera novamente as chaves de segurança das tabelas "
                       "consolidadas (CNS) ou de um banco de remessa (EXP)",
                       {"classe", "banco"}, {}, Gerar_Chaves};
}

}  // namespace cli
