/*
 * Holds the state behind the users window: the account list read from SYSUAF, one row per
 * grantable option from APLICAC, and a mark on each row the selected account holds in ACESSO.
 * FormActivate loads the accounts, then the options, then the marks. Seleciona and
 * Usuario_ComboBoxEnter redo the marks for a new selection, while Alterna flips a single mark in
 * memory only. The database is written only by Grava_ButtonClick, Adiciona, Altera_Senha and
 * Elimina, each inside one transaction; reads go through the data module's shared QryAux query.
 * Errors are reported through Mensagem and turned into a false return.
 */
#include "usuarios.h"

#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "menu.h"
#include "rotinas.h"
#include "senha.h"
#include "texto.h"
#include "ui.h"

namespace talmir {
namespace {

// Every database call here goes through the global data module, which must exist before any
// handler runs.
TTALMIR_Data_Module& DM() { return *TALMIR_Data_Module; }
// Only equality with kMarca counts as granted. The loaders write one blank and Alterna writes
// three blanks when it clears a mark.
const std::string kMarca = " > ";

}  // namespace

std::string Descricao_Indentada(const std::string& modulo, const std::string& rotina, const std::string& funcao,
                                const std::string& descricao) {
  bool m = !texto::Trim(modulo).empty(), r = !texto::Trim(rotina).empty(), f = !texto::Trim(funcao).empty();
  // Indents 3 spaces per filled level, stopping at the first empty one. A module alone gives 3
  // spaces, module and routine give 6, all three give 9, and an empty module gives 0 even when the
  // routine is filled.
  int n = !m ? 0 : !r ? 3 : !f ? 6 : 9;
  return std::string(static_cast<std::size_t>(n), ' ') + descricao;
}

const std::string& Usuarios_Nucleo::Usuario() const {
  static const std::string vazio;
  // An out-of-range selection yields a static empty string, so callers test Usuario().empty()
  // rather than the index.
  return selecionado >= 0 && selecionado < static_cast<int>(usuarios.size()) ? usuarios[selecionado] : vazio;
}

void Usuarios_Nucleo::Carrega_Usuarios() {
  usuarios.clear();
  fb::Consulta& q = DM().QryAux;
  q.Fecha();
  q.SQL("select username from sysuaf order by username");
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    std::string nome = texto::Trim(q[0].Texto());
    // The query is ordered, so repeated names arrive together; comparing each name with the last
    // one kept drops the repeats.
    if (usuarios.empty() || usuarios.back() != nome) usuarios.push_back(nome);
  }
  q.Fecha();
  // The first account is selected, or -1 when the table is empty.
  selecionado = usuarios.empty() ? -1 : 0;
}

void Usuarios_Nucleo::Carrega_Opcoes() {
  linhas.clear();
  // A synthetic TUDO row always comes first. The query leaves out stored TUDO rows, so this row
  // appears only once.
  linhas.push_back({" ", "Todas as Opcoes do Sistema", "TUDO", "", ""});
  fb::Consulta& q = DM().QryAux;
  q.Fecha();
  q.SQL("select * from aplicac where modulo <> 'TUDO'");
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    Linha_Opcao l;
    l.marca = " ";
    l.modulo = q["MODULO"].Texto();
    l.rotina = q["ROTINA"].Texto();
    l.funcao = q["FUNCAO"].Texto();
    l.descricao = Descricao_Indentada(l.modulo, l.rotina, l.funcao, q["DESCRICAO"].Texto());
    linhas.push_back(std::move(l));
  }
  q.Fecha();
}

void Usuarios_Nucleo::FormActivate() {
  try {
    Carrega_Usuarios();
    Carrega_Opcoes();
    // Marks come last because they are matched against the rows just loaded.
    Usuario_ComboBoxEnter();
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro:2184 - Erro ao ler os usuários: ") + e.what());
  }
}

void Usuarios_Nucleo::Seleciona(int indice) {
  selecionado = indice >= 0 && indice < static_cast<int>(usuarios.size()) ? indice : -1;
  Usuario_ComboBoxEnter();
}

void Usuarios_Nucleo::Usuario_ComboBoxEnter() {
  // Every mark is cleared first, so rows from the previous account do not stay marked. With no
  // selection, all rows stay blank.
  for (auto& l : linhas) l.marca = " ";
  if (Usuario().empty()) return;
  try {
    fb::Consulta& q = DM().QryAux;
    q.Fecha();
    q.SQL("select Modulo,Rotina,Funcao from acesso \nwhere username =:parametro0");
    q.Param("parametro0", Usuario());
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      std::string m = texto::Trim(q[0].Texto()), r = texto::Trim(q[1].Texto()), f = texto::Trim(q[2].Texto());
      for (auto& l : linhas) {
        std::string lm = texto::Trim(l.modulo), lr = texto::Trim(l.rotina), lf = texto::Trim(l.funcao);
        bool igual = lm == m && lr == r && lf == f;
        // A module heading row (routine and function empty) is marked when the account has any
        // right in that module. For example, a right (M, R, F) marks both the row (M, R, F) and
        // the row (M, "", "").
        bool submenu = lr.empty() && lf.empty() && lm == m;
        if (igual || submenu) l.marca = kMarca;
      }
    }
    q.Fecha();
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro:2184 - Erro ao ler os usuários: ") + e.what());
  }
}

void Usuarios_Nucleo::Alterna(int linha) {
  if (linha < 0 || linha >= static_cast<int>(linhas.size())) return;
  Linha_Opcao& l = linhas[linha];
  l.marca = l.marca == kMarca ? "   " : kMarca;
}

bool Usuarios_Nucleo::Grava_ButtonClick() {
  if (Usuario().empty()) return false;
  // The signed-in default account must keep the way back into this window:
  // without it a few clicks would lock every user out of every menu.
  if (Usuario() == Estado().usuario && Usuario() == cfg::Atual().Valor(cfg::kContaPadrao)) {
    std::vector<Direito> marcados;
    for (const auto& l : linhas)
      if (l.marca == kMarca) marcados.push_back({Usuario(), l.modulo, l.rotina, l.funcao});
    // Applies the marked rows to a fresh menu state and checks that UTL stays enabled and visible
    // and that CONUSU stays enabled.
    Situacao_Menu menu = Situacao_Inicial_Menu();
    talmir::Aplica_Direitos(menu, Usuario(), marcados);
    const bool alcanca = menu["UTL"].habilitada && menu["UTL"].visivel && menu["CONUSU"].habilitada;
    if (!alcanca) {
      Mensagem("Erro:2187 - A conta padrão " + Usuario() +
               " não pode ficar sem os acessos que abrem esta janela (MANUTENÇÃO e USUÁRIOS E ACESSOS, ou TUDO): "
               "ninguém mais conseguiria alterar os acessos. Nada foi gravado.");
      return false;
    }
  }
  // The question comes after the guard, so a refused save never asks it.
  if (!ui::Sink_Atual().Pergunta("Deseja Gravar as Alterações?")) return false;
  try {
    // Removing the old rights and inserting the new ones is one unit: a failed
    // insert must not leave the account with part of its rights.
    fb::Em_Transacao(DM().Juv_Local_IBDatabase, [&](fb::Transacao& tr) {
      fb::Conexao& c = DM().Juv_Local_IBDatabase;
      // Delete, then insert, replaces the whole set: a grid with no marks leaves the account with
      // no rights. The TUDO row is inserted like any other row.
      fb::Consulta apaga(c, tr, "delete from acesso \nwhere username =:parametro0");
      apaga.Param("parametro0", Usuario());
      apaga.Executa();
      // One insert statement is reused for each marked row, with its parameters set again every
      // time.
      fb::Consulta insere(c, tr,
                          "insert into acesso (username,modulo,rotina,funcao)\n"
                          "            values ( :parametro0,\n"
                          "                     :parametro1,\n"
                          "                     :parametro2,\n"
                          "                     :parametro3)");
      for (const auto& l : linhas) {
        if (l.marca != kMarca) continue;
        insere.Param("parametro0", Usuario());
        insere.Param("parametro1", l.modulo);
        insere.Param("parametro2", l.rotina);
        insere.Param("parametro3", l.funcao);
        insere.Executa();
      }
    });
  } catch (const std::exception& e) {
    Mensagem("Erro:2181 - Erro ao gravar os acessos do usuário " + Usuario() +
             "; nada foi alterado: " + e.what());
    return false;
  }
  return true;
}

bool Usuarios_Nucleo::Adiciona(const std::string& nome_digitado, const std::string& senha_digitada) {
  // The name is upper-cased and trimmed. The password is only upper-cased, so spaces around it are
  // kept.
  std::string nome = texto::Trim(texto::Maiusculas(nome_digitado));
  std::string senha_nova = texto::Maiusculas(senha_digitada);
  if (nome.empty()) {
    Mensagem("Erro:2020 - Usuário inválido.");
    return false;
  }
  if (senha_nova.empty()) {
    Mensagem("Erro:2021 - Senha inválida.");
    return false;
  }
  try {
    fb::Consulta& q = DM().QryAux;
    q.Fecha();
    q.SQL("select username from sysuaf \nwhere username =:parametro0");
    q.Param("parametro0", nome);
    q.Abre();
    // The existence check runs before, and outside, the write transaction.
    bool existe = !q.Eof();
    q.Fecha();
    if (existe) {
      Mensagem("Erro:2022 - Usuário já existe.");
      return false;
    }
    fb::Em_Transacao(DM().Juv_Local_IBDatabase, [&](fb::Transacao& tr) {
      fb::Consulta insere(DM().Juv_Local_IBDatabase, tr,
                          "insert into sysuaf (username,senha)\n"
                          "            values ( :parametro0,\n"
                          "                     :parametro1)");
      insere.Param("parametro0", nome);
      // Only the value from senha::Gera_Hash is stored, not the typed text.
      insere.Param("parametro1", senha::Gera_Hash(senha_nova));
      insere.Executa();
    });
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro:2185 - Erro ao incluir o usuário: ") + e.what());
    return false;
  }
  // The new name is appended without re-sorting, so the order may differ from a reload. The first
  // account is selected only when none was selected.
  usuarios.push_back(nome);
  if (selecionado < 0) Seleciona(0);
  return true;
}

bool Usuarios_Nucleo::Altera_Senha(const std::string& nova_digitada) {
  std::string nova = texto::Maiusculas(nova_digitada);
  // An empty password or no selection returns false without any message.
  if (nova.empty() || Usuario().empty()) return false;
  try {
    fb::Em_Transacao(DM().Juv_Local_IBDatabase, [&](fb::Transacao& tr) {
      fb::Consulta q(DM().Juv_Local_IBDatabase, tr,
                     "update sysuaf set senha =:parametro0\n"
                     "       where username =:parametro1");
      q.Param("parametro0", senha::Gera_Hash(nova));
      q.Param("parametro1", Usuario());
      q.Executa();
    });
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro:2183 - Erro ao alterar a senha: ") + e.what());
    return false;
  }
  return true;
}

bool Usuarios_Nucleo::Elimina() {
  if (Usuario().empty()) return false;
  // Every start signs in with the installation's default account, so removing
  // it would lock the program out.
  if (texto::Maiusculas(Usuario()) == texto::Maiusculas(texto::Trim(cfg::Atual().Valor(cfg::kContaPadrao)))) {
    Mensagem("Erro:2180 - A conta " + Usuario() +
             " é a conta padrão da instalação e não pode ser eliminada.");
    return false;
  }
  if (!ui::Sink_Atual().Pergunta("Confirma Exclusão do Usuário?")) return false;
  try {
    fb::Em_Transacao(DM().Juv_Local_IBDatabase, [&](fb::Transacao& tr) {
      fb::Conexao& c = DM().Juv_Local_IBDatabase;
      // The account and its rights are removed together; a failure in either step rolls back both.
      fb::Consulta a(c, tr, "delete from sysuaf\n       where username =:parametro0");
      a.Param("parametro0", Usuario());
      a.Executa();
      fb::Consulta b(c, tr, "delete from acesso\n       where username =:parametro0");
      b.Param("parametro0", Usuario());
      b.Executa();
    });
    // The reload selects the first account again; its marks are applied after the catch.
    Carrega_Usuarios();
  } catch (const std::exception& e) {
    Mensagem(std::string("Erro:2186 - Erro ao eliminar o usuário: ") + e.what());
    return false;
  }
  Usuario_ComboBoxEnter();
  return true;
}

}  // namespace talmir
