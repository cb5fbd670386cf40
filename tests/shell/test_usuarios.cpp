// Sign-in, the password change and the users window's work on a real database.
#include <gtest/gtest.h>

#include "acesso.h"
#include "banco_teste.h"
#include "configuracao.h"
#include "estado.h"
#include "inicio.h"
#include "senha.h"
#include "texto.h"
#include "usuarios.h"

namespace {

using talmir::Resultado_Entrada;

class Contas : public teste::Banco {
 protected:
  // After setup, as the tests below expect, SYSUAF holds only MESTRE with password Q, and ACESSO
  // holds one row for it, its TUDO right.
  void SetUp() override {
    Banco::SetUp();
    Kit("200904A");
  }
  // Writes the stored column exactly as given, plain text or hash, with no hashing, and commits so
  // the checks that follow read the new value.
  void Grava_Senha(const std::string& usuario, const std::string& armazenada) {
    fb::Consulta q(dm->Juv_Local_IBDatabase, "update SYSUAF set SENHA = :s where USERNAME = :u");
    q.Param("s", armazenada);
    q.Param("u", usuario);
    q.Executa();
    dm->JUV_IBTransaction.Commit();
  }
  // Returns the raw stored value, which the tests pass to senha::Eh_Hash to tell a plain-text
  // password from a hash.
  std::string Senha_De(const std::string& usuario) {
    return Valor("select SENHA from SYSUAF where USERNAME = '" + usuario + "'");
  }
  // Menu entries the account would get at start.
  std::vector<std::string> Menu_De(const std::string& usuario) {
    // This sets the global state's user, so a later step in the same test runs as whichever
    // account was last asked for.
    talmir::Estado().usuario = usuario;
    talmir::Inicio_Programa inicio({});
    inicio.Aplica_Direitos();
    // In every case below the result ends with Sair1, even for an account with no rights.
    return talmir::Entradas_Habilitadas(inicio.menu);
  }
  // Extra options of the catalogue, as whoever prepares a database may add.
  void Opcoes() {
    // Rows with a blank routine are module headers and the others are their entries; with MESTRE's
    // row, the users window then lists five lines.
    Sql("insert into APLICAC values ('UTL', ' ', ' ', 'Manutencao')");
    Sql("insert into APLICAC values ('UTL', 'BKP', ' ', 'Backup')");
    Sql("insert into APLICAC values ('ORC', ' ', ' ', 'Base de dados')");
    Sql("insert into APLICAC values ('ORC', 'JUV', 'X', 'Remessa')");
  }
  // Both sides are trimmed, so a module header, stored with a blank routine, is found by passing
  // an empty rotina; the result is -1 when no line matches.
  int Linha(const talmir::Usuarios_Nucleo& n, const std::string& modulo, const std::string& rotina) {
    for (std::size_t i = 0; i < n.linhas.size(); ++i)
      if (texto::Trim(n.linhas[i].modulo) == modulo && texto::Trim(n.linhas[i].rotina) == rotina)
        return static_cast<int>(i);
    return -1;
  }
  // A marked line carries " > " and an unmarked one three blanks; descriptions come back trimmed,
  // so the six-space indent of entries is dropped.
  std::vector<std::string> Marcadas(const talmir::Usuarios_Nucleo& n) {
    std::vector<std::string> v;
    for (const auto& l : n.linhas)
      if (l.marca == " > ") v.push_back(texto::Trim(l.descricao));
    return v;
  }
};

TEST_F(Contas, EntradaConfereContaESenha) {
  // TEXTO is added with its password stored as the plain text ABC, so lookups also run against an
  // unhashed value.
  Sql("insert into SYSUAF values ('TEXTO', 'ABC')");
  const struct {
    const char *usuario, *senha;
    Resultado_Entrada esperado;
  } casos[] = {
      {"MESTRE", "Q", Resultado_Entrada::Ok},
      {"MESTRE", "X", Resultado_Entrada::Senha_Invalida},
      {"MESTRE", "", Resultado_Entrada::Senha_Vazia},
      {"NINGUEM", "Q", Resultado_Entrada::Nao_Cadastrado},
      {"TEXTO", "ABD", Resultado_Entrada::Senha_Invalida},
      {"TEXTO", "ABC", Resultado_Entrada::Ok},
  };
  // The streamed user and password name the failing case in the report.
  for (const auto& c : casos) EXPECT_EQ(talmir::Confere_Entrada(c.usuario, c.senha), c.esperado) << c.usuario << c.senha;
  EXPECT_EQ(talmir::Texto_Entrada(Resultado_Entrada::Senha_Invalida), "Senha Inválida");
  EXPECT_EQ(talmir::Texto_Entrada(Resultado_Entrada::Nao_Cadastrado), "Usuário não cadastrado");
}

TEST_F(Contas, SenhaEmTextoPuroViraHashSoNaEntradaCerta) {
  // The wrong attempt must leave the plain value untouched; only the successful one rewrites it as
  // a hash, and the third call shows the hash still accepts Q.
  Grava_Senha("MESTRE", "Q");
  EXPECT_EQ(talmir::Confere_Entrada("MESTRE", "X"), Resultado_Entrada::Senha_Invalida);
  EXPECT_EQ(Senha_De("MESTRE"), "Q");
  EXPECT_EQ(talmir::Confere_Entrada("MESTRE", "Q"), Resultado_Entrada::Ok);
  EXPECT_TRUE(senha::Eh_Hash(Senha_De("MESTRE")));
  EXPECT_EQ(talmir::Confere_Entrada("MESTRE", "Q"), Resultado_Entrada::Ok);
}

TEST_F(Contas, CredenciaisPadraoComoAsCaixasAsGuardam) {
  cfg::Atual().Define(cfg::kContaPadrao, "mestre");
  cfg::Atual().Define(cfg::kSenhaContaPadrao, "senha1");
  // Both values come back upper-cased, mestre as MESTRE and senha1 as SENHA1; senha1 has six
  // characters, the most the box holds, while senha123 has eight.
  talmir::Credenciais c = talmir::Credenciais_Padrao();
  EXPECT_EQ(c.usuario, "MESTRE");
  EXPECT_EQ(c.senha, "SENHA1");
  // A password the six-character box could never hold is refused, not cut.
  EXPECT_THROW(cfg::Atual().Define(cfg::kSenhaContaPadrao, "senha123"), cfg::Erro_Configuracao);
}

TEST_F(Contas, AlteracaoDaPropriaSenhaNaOrdemDasVerificacoes) {
  const struct {
    const char *usuario, *anterior, *nova, *verificacao, *mensagem;
  } casos[] = {
      {"MESTRE", "", "", "", "Erro:2023 - Nova Senha é obrigatória."},
      {"MESTRE", "X", "", "Y", "Erro:2023 - Nova Senha é obrigatória."},
      {"MESTRE", "Q", "Q", "Z", "Erro:2024 - Nova Senha deve ser diferente da Anterior."},
      {"MESTRE", "Q", "A", "B", "Erro:2025 - Nova Senha diferente da Verificação."},
      {"NINGUEM", "X", "A", "A", "Erro:2027 - Usuário não cadastrado !"},
      {"MESTRE", "X", "A", "A", "Erro:2026 - Senha Anterior Inválida."},
  };
  // The cases fix the order of the checks: an empty new password wins even when the previous one
  // is empty, equality with the previous beats a wrong verification, and an unknown account is
  // reported before a wrong previous password.
  for (const auto& c : casos) {
    mensagens.itens.clear();
    EXPECT_FALSE(talmir::Altera_Senha_Propria(c.usuario, c.anterior, c.nova, c.verificacao));
    EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{c.mensagem});
    // Every refusal leaves MESTRE's password Q in place.
    EXPECT_TRUE(talmir::Confere_Senha("MESTRE", "Q"));
  }
  mensagens.itens.clear();
  // On success the new password is stored hashed and accepted, and the old one no longer works.
  EXPECT_TRUE(talmir::Altera_Senha_Propria("MESTRE", "Q", "NOVA", "NOVA"));
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Senha Alterada !"});
  EXPECT_TRUE(senha::Eh_Hash(Senha_De("MESTRE")));
  EXPECT_TRUE(talmir::Confere_Senha("MESTRE", "NOVA"));
  EXPECT_FALSE(talmir::Confere_Senha("MESTRE", "Q"));
}

TEST_F(Contas, BancoNovoMostraSoMestreComTodasAsOpcoes) {
  talmir::Usuarios_Nucleo n;
  // FormActivate loads the accounts and the option lines; calling it again after new catalogue
  // rows rereads them.
  n.FormActivate();
  EXPECT_EQ(n.usuarios, std::vector<std::string>{"MESTRE"});
  EXPECT_EQ(n.Usuario(), "MESTRE");
  ASSERT_EQ(n.linhas.size(), 1u);
  EXPECT_EQ(n.linhas[0].descricao, "Todas as Opcoes do Sistema");
  EXPECT_EQ(n.linhas[0].marca, " > ");

  Opcoes();
  n.FormActivate();
  ASSERT_EQ(n.linhas.size(), 5u);
  // Index 2 puts Backup right after its header: the all-options line first, then Manutencao, then
  // its entry.
  EXPECT_EQ(n.linhas[2].descricao, "      Backup");  // an entry is indented by six
  // New options start unmarked; MESTRE's only right stays the all-options line.
  EXPECT_EQ(Marcadas(n), std::vector<std::string>{"Todas as Opcoes do Sistema"});
}

TEST_F(Contas, GravarSemNenhumaMarcaDeixaSoSair) {
  talmir::Usuarios_Nucleo n;
  n.FormActivate();
  n.Alterna(0);
  EXPECT_EQ(n.linhas[0].marca, "   ");
  // mensagens.respostas queues the answers the next questions receive; false answers No, so
  // nothing is written and ACESSO keeps its row.
  mensagens.respostas = {false};
  EXPECT_FALSE(n.Grava_ButtonClick());  // "No" keeps everything
  EXPECT_EQ(Conta("ACESSO"), 1);
  mensagens.respostas = {true};
  EXPECT_TRUE(n.Grava_ButtonClick());
  // The question is the last message, so saving an empty set reports nothing else; afterwards
  // MESTRE's menu holds only Sair1.
  EXPECT_EQ(mensagens.Textos().back(), "Deseja Gravar as Alterações?");
  EXPECT_EQ(Conta("ACESSO"), 0);
  EXPECT_EQ(Menu_De("MESTRE"), std::vector<std::string>{"Sair1"});
}

TEST_F(Contas, DireitoDeEntradaMarcaOSubmenuEHabilitaSoAEntrada) {
  Opcoes();
  talmir::Usuarios_Nucleo n;
  n.FormActivate();
  n.Alterna(0);                       // no longer everything
  // Linha finds the entry by trimmed module and routine, UTL and BKP, so its place in the list
  // does not matter.
  n.Alterna(Linha(n, "UTL", "BKP"));  // only the backup entry
  mensagens.respostas = {true};
  ASSERT_TRUE(n.Grava_ButtonClick());
  EXPECT_EQ(Valor("select trim(MODULO) || '/' || trim(ROTINA) from ACESSO"), "UTL/BKP");
  // Reselecting rereads the stored rights: the header Manutencao shows as marked although only
  // UTL/BKP is stored.
  n.Seleciona(0);
  EXPECT_EQ(Marcadas(n), (std::vector<std::string>{"Manutencao", "Backup"}));
  // Menu names join module and routine, so UTL and BKP give UTLBKP.
  EXPECT_EQ(Menu_De("MESTRE"), (std::vector<std::string>{"UTLBKP", "Sair1"}));
}

TEST_F(Contas, FalhaAoGravarDireitosDesfazTudo) {
  Opcoes();
  talmir::Usuarios_Nucleo n;
  n.FormActivate();
  n.Alterna(Linha(n, "ORC", ""));
  // The same option twice: the second insert breaks the key after the delete ran.
  n.linhas.push_back(n.linhas[Linha(n, "ORC", "")]);
  mensagens.respostas = {true};
  EXPECT_FALSE(n.Grava_ButtonClick());
  ASSERT_FALSE(mensagens.itens.empty());
  // rfind from position 0 tests that the text starts with the error prefix.
  EXPECT_EQ(mensagens.itens.back().texto.rfind("Erro:2181 - ", 0), 0u) << mensagens.itens.back().texto;
  // The failed save is rolled back, so the delete that ran first is undone and MESTRE's single
  // TUDO row remains.
  EXPECT_EQ(Valor("select trim(MODULO) from ACESSO where USERNAME = 'MESTRE'"), "TUDO");
  EXPECT_EQ(Conta("ACESSO"), 1);
}

TEST_F(Contas, InclusaoRecusadaNaoAlteraNada) {
  const struct {
    const char *nome, *senha, *mensagem;
  } casos[] = {
      {"", "A", "Erro:2020 - Usuário inválido."},
      {"   ", "A", "Erro:2020 - Usuário inválido."},
      {"ANA", "", "Erro:2021 - Senha inválida."},
      {"MESTRE", "X", "Erro:2022 - Usuário já existe."},
      {"mestre", "X", "Erro:2022 - Usuário já existe."},
  };
  talmir::Usuarios_Nucleo n;
  n.FormActivate();
  const std::string antes = Senha_De("MESTRE");
  // A name of blanks counts as empty, and the existing-account check ignores case, so mestre
  // matches MESTRE.
  for (const auto& c : casos) {
    mensagens.itens.clear();
    EXPECT_FALSE(n.Adiciona(c.nome, c.senha));
    EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{c.mensagem});
  }
  // None of the refusals wrote anything: there is still one account, with its password and the
  // window's list unchanged.
  EXPECT_EQ(Conta("SYSUAF"), 1);
  EXPECT_EQ(Senha_De("MESTRE"), antes);
  EXPECT_EQ(n.usuarios, std::vector<std::string>{"MESTRE"});
}

TEST_F(Contas, IncluirTrocarSenhaEEliminar) {
  talmir::Usuarios_Nucleo n;
  n.FormActivate();
  // The name is upper-cased and appended after MESTRE; the password abc is stored hashed and
  // checked as ABC.
  ASSERT_TRUE(n.Adiciona("ana", "abc"));
  EXPECT_EQ(n.usuarios, (std::vector<std::string>{"MESTRE", "ANA"}));  // at the end, not sorted
  EXPECT_TRUE(senha::Eh_Hash(Senha_De("ANA")));
  EXPECT_TRUE(talmir::Confere_Senha("ANA", "ABC"));
  EXPECT_EQ(Menu_De("ANA"), std::vector<std::string>{"Sair1"});  // no rights until saved

  // Index 1 is ANA, so the password calls below act on it.
  n.Seleciona(1);
  EXPECT_FALSE(n.Altera_Senha(""));  // an empty box changes nothing
  EXPECT_TRUE(talmir::Confere_Senha("ANA", "ABC"));
  // xyz is upper-cased like the inclusion's password, so XYZ is what passes.
  EXPECT_TRUE(n.Altera_Senha("xyz"));
  EXPECT_TRUE(talmir::Confere_Senha("ANA", "XYZ"));

  n.Alterna(0);
  mensagens.respostas = {true};
  ASSERT_TRUE(n.Grava_ButtonClick());
  mensagens.itens.clear();
  mensagens.respostas = {true};
  // The deletion asks once; on yes it drops the account and its ACESSO rows and selects MESTRE
  // again, whose marks are then shown.
  ASSERT_TRUE(n.Elimina());
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Confirma Exclusão do Usuário?"});
  EXPECT_EQ(n.usuarios, std::vector<std::string>{"MESTRE"});
  EXPECT_EQ(n.Usuario(), "MESTRE");
  EXPECT_EQ(Marcadas(n), std::vector<std::string>{"Todas as Opcoes do Sistema"});
  EXPECT_EQ(Valor("select count(*) from ACESSO where USERNAME = 'ANA'"), "0");
}

TEST_F(Contas, ContaPadraoNaoPodeSerEliminada) {
  talmir::Usuarios_Nucleo n;
  n.FormActivate();
  mensagens.respostas = {true};
  // Only one answer is queued; the refusal comes before any question, so that answer is never
  // used.
  EXPECT_FALSE(n.Elimina());
  ASSERT_EQ(mensagens.itens.size(), 1u);  // refused before asking
  // The message must start with Erro:2180; SYSUAF and ACESSO are unchanged, and MESTRE still signs
  // in with Q.
  EXPECT_EQ(mensagens.itens[0].texto.rfind("Erro:2180 - ", 0), 0u);
  EXPECT_EQ(Conta("SYSUAF"), 1);
  EXPECT_EQ(Conta("ACESSO"), 1);
  EXPECT_EQ(talmir::Confere_Entrada("MESTRE", "Q"), Resultado_Entrada::Ok);
}

}  // namespace
