// The signed-in default account keeps the rights that reopen the users window.
#include <gtest/gtest.h>

#include <set>

#include "banco_teste.h"
#include "estado.h"
#include "texto.h"
#include "usuarios.h"

namespace {

class Conta_Padrao : public teste::Banco {
 protected:
  // Adds the UTL and CONUSU module headers, the UTL/BKP entry and a second account, OUTRO, to the
  // fixture's base.
  void SetUp() override {
    Banco::SetUp();
    Kit("200904A");
    Sql("insert into APLICAC values ('UTL', ' ', ' ', 'Manutencao')");
    Sql("insert into APLICAC values ('CONUSU', ' ', ' ', 'Usuarios')");
    Sql("insert into APLICAC values ('UTL', 'BKP', ' ', 'Backup')");
    Sql("insert into SYSUAF values ('OUTRO', 'X')");
  }
  void TearDown() override {
    // Resets the global state, since the test sets the signed-in user.
    talmir::Estado() = talmir::Estado_Programa();
    Banco::TearDown();
  }
  // Marks exactly the named modules (MODULO+ROTINA) of the selected account.
  void Marca(talmir::Usuarios_Nucleo& n, const std::set<std::string>& quais) {
    // The key is the trimmed module plus the routine, so a header is named by its module alone,
    // UTL, and an entry as UTLBKP; only lines whose mark differs from the wanted one are toggled,
    // so an empty set clears every mark.
    for (std::size_t i = 0; i < n.linhas.size(); ++i) {
      const auto& l = n.linhas[i];
      bool quer = quais.count(texto::Trim(l.modulo) + texto::Trim(l.rotina)) > 0;
      if (quer != (l.marca == " > ")) n.Alterna(static_cast<int>(i));
    }
  }
  int Seleciona(talmir::Usuarios_Nucleo& n, const std::string& conta) {
    // Selects the account whose trimmed name matches and returns the selection index that results.
    for (std::size_t i = 0; i < n.usuarios.size(); ++i)
      if (texto::Trim(n.usuarios[i]) == conta) n.Seleciona(static_cast<int>(i));
    return n.selecionado;
  }
};

TEST_F(Conta_Padrao, NaoGravaASiMesmaSemOAcessoAJanela) {
  talmir::Estado().usuario = "MESTRE";
  const struct {
    const char* conta;
    std::set<std::string> marcas;
    bool grava;
  } casos[] = {
      {"MESTRE", {}, false},
      {"MESTRE", {"UTLBKP"}, false},
      {"MESTRE", {"UTL"}, false},
      {"MESTRE", {"CONUSU"}, false},
      {"MESTRE", {"UTL", "CONUSU"}, true},
      {"MESTRE", {"TUDO"}, true},
      {"OUTRO", {}, true},  // another account may lose every right
  };
  // The cases run in turn on one base, so a save that succeeds changes MESTRE's rights for the
  // cases after it.
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.conta) + " " + std::to_string(c.marcas.size()));
    talmir::Usuarios_Nucleo n;
    n.FormActivate();
    ASSERT_GE(Seleciona(n, c.conta), 0);
    Marca(n, c.marcas);
    mensagens.itens.clear();
    mensagens.respostas = {true};
    // With MESTRE signed in, saving MESTRE's own rights needs both UTL and CONUSU, or TUDO; any
    // smaller set, UTLBKP alone included, is refused with Erro:2187.
    EXPECT_EQ(n.Grava_ButtonClick(), c.grava);
    if (!c.grava) {
      ASSERT_FALSE(mensagens.itens.empty());
      EXPECT_NE(mensagens.itens.back().texto.find("Erro:2187"), std::string::npos);
      // The question is not even asked, and nothing changed.
      EXPECT_EQ(mensagens.respostas.size(), 1u);
    }
    if (std::string(c.conta) == "MESTRE") {
      // MESTRE can always reach the window again.
      std::string direitos = Valor("select list(trim(MODULO) || trim(ROTINA), ',') from ACESSO where USERNAME = 'MESTRE'");
      EXPECT_TRUE(direitos.find("TUDO") != std::string::npos || direitos.find("CONUSU") != std::string::npos)
          << direitos;
    }
  }
}

}  // namespace
