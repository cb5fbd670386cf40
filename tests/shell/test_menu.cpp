// The menu-rights rule, the typed-key buffer and the option indentation, without a database.
#include <gtest/gtest.h>

#include "menu.h"
#include "usuarios.h"

using talmir::Direito;

namespace {

// Names of every menu entry in Entradas_Menu order, which is the expected enabled list for the
// TUDO right.
std::vector<std::string> Todas() {
  std::vector<std::string> v;
  for (const auto& e : talmir::Entradas_Menu()) v.push_back(e.nome);
  return v;
}

struct Caso_Direitos {
  const char* nome;
  std::vector<Direito> direitos;
  std::vector<std::string> habilitadas;
  std::vector<std::string> visiveis_extra;  // entries hidden at start that must now show
};

// Named prints keep the discovered test names short and the same in every run.
void PrintTo(const Caso_Direitos& c, std::ostream* os) { *os << c.nome; }

class Direitos_Menu : public ::testing::TestWithParam<Caso_Direitos> {};

TEST_P(Direitos_Menu, HabilitaExatamenteAsEntradasDosDireitos) {
  const Caso_Direitos& c = GetParam();
  talmir::Situacao_Menu menu = talmir::Situacao_Inicial_Menu();
  talmir::Aplica_Direitos(menu, "ANA", c.direitos);
  EXPECT_EQ(talmir::Entradas_Habilitadas(menu), c.habilitadas);
  for (const auto& n : c.visiveis_extra) EXPECT_TRUE(menu.at(n).visivel) << n;
}

const std::string b10(10, ' ');
// Each right row holds an account, a menu, a submenu and a third part. UTL with BKP enables
// UTLBKP, while UTL with a blank submenu enables UTL itself and makes it visible. The parts join
// up, as CON with USU gives CONUSU and LerArquivo with Textotxt1 gives LerArquivoTextotxt1. A TUDO
// row with padded account and code enables everything.
INSTANTIATE_TEST_SUITE_P(
    Casos, Direitos_Menu,
    ::testing::Values(
        Caso_Direitos{"Tudo", {{"ANA            ", "TUDO      ", b10, b10}}, Todas(), {"UTL", "ORC", "SobreoSistema1"}},
        Caso_Direitos{"Nenhum", {}, {"Sair1"}, {}},
        Caso_Direitos{"EntradaSemSubmenu", {{"ANA", "UTL", "BKP", " "}}, {"UTLBKP", "Sair1"}, {}},
        Caso_Direitos{"SubmenuSemEntradas", {{"ANA", "UTL", " ", " "}}, {"UTL", "Sair1"}, {"UTL"}},
        Caso_Direitos{"ComandosDeUsuarios", {{"ANA", "CON", "USU", ""}, {"ANA", "CONSEN", "", ""}},
                      {"CONUSU", "CONSEN", "Sair1"}, {}},
        Caso_Direitos{"TresPartes", {{"ANA", "LerArquivo", "Textotxt1", ""}}, {"LerArquivoTextotxt1", "Sair1"}, {}},
        // Rows are read up to the first one of another account.
        Caso_Direitos{"ParaNaPrimeiraLinhaDeOutraConta",
                      {{"ANA", "HLP", "", ""}, {"BIA", "TUDO", "", ""}, {"ANA", "ORC", "", ""}},
                      {"HLP", "Sair1"}, {}}),
    [](const auto& i) { return std::string(i.param.nome); });

TEST(Menu, EstadoInicialSoSairHabilitadoETresOcultas) {
  talmir::Situacao_Menu m = talmir::Situacao_Inicial_Menu();
  EXPECT_EQ(talmir::Entradas_Habilitadas(m), std::vector<std::string>{"Sair1"});
  // At start, only UTL, ORC and SobreoSistema1 are hidden; every other entry is visible.
  for (const auto& [nome, s] : m)
    EXPECT_EQ(s.visivel, nome != "UTL" && nome != "ORC" && nome != "SobreoSistema1") << nome;
}

TEST(Menu, TudoSoComDireitoTudoDaPropriaConta) {
  // TUDO counts only in a row of the account asked about. Trailing padding on "TUDO" still
  // matches.
  EXPECT_TRUE(talmir::Tem_Direito_Tudo("ANA", {{"ANA", "TUDO      ", " ", " "}}));
  EXPECT_FALSE(talmir::Tem_Direito_Tudo("ANA", {{"ANA", "UTL", "BKP", " "}}));
  EXPECT_FALSE(talmir::Tem_Direito_Tudo("ANA", {{"BIA", "TUDO", " ", " "}}));
}

struct Caso_Teclas {
  const char* teclas;
  bool abre_no_fim;
};

void PrintTo(const Caso_Teclas& c, std::ostream* os) { *os << c.teclas; }

class Sequencia_Oculta : public ::testing::TestWithParam<Caso_Teclas> {};

TEST_P(Sequencia_Oculta, AbreSomenteComOBufferIgualASequencia) {
  talmir::Teclas_Principal t;
  bool ultima = false;
  // Tecla takes one character and returns whether the sequence opens on it; only the result for
  // the last character is checked.
  for (const char* p = GetParam().teclas; *p; ++p) ultima = t.Tecla(*p);
  EXPECT_EQ(ultima, GetParam().abre_no_fim) << GetParam().teclas << " -> " << t.Buffer();
}

INSTANTIATE_TEST_SUITE_P(Casos, Sequencia_Oculta,
                         ::testing::Values(Caso_Teclas{"BRAVOLENTE", true}, Caso_Teclas{"bravolente", true},
                                           Caso_Teclas{"XBRAVOLENTE", false}, Caso_Teclas{"XCBRAVOLENTE", true},
                                           Caso_Teclas{"XcBRAVOLENTE", true},
                                           // Not emptied after opening: typing it again needs a C first.
                                           Caso_Teclas{"BRAVOLENTEBRAVOLENTE", false},
                                           Caso_Teclas{"BRAVOLENTECBRAVOLENTE", true},
                                           Caso_Teclas{"BRAVOLENTC", false}),
                         [](const ::testing::TestParamInfo<Caso_Teclas>& i) {
                           // The index prefix keeps names unique. Every case string is letters
                           // only, which gtest accepts in a name.
                           return std::to_string(i.index) + "_" + i.param.teclas;
                         });

TEST(Opcoes, DescricaoIndentadaPeloNivel) {
  const struct {
    const char *m, *r, *f, *esperado;
  } casos[] = {
      {"UTL       ", "          ", "          ", "   Manut"},
      {"UTL", "BKP", " ", "      Manut"},
      {"UTL", "BKP", "X", "         Manut"},
      {" ", " ", " ", "Manut"},
  };
  // Each non-blank level among m, r and f adds three spaces, and padding does not count as a
  // level. UTL alone gives three, UTL/BKP six, UTL/BKP/X nine, and all blank none.
  for (const auto& c : casos) EXPECT_EQ(talmir::Descricao_Indentada(c.m, c.r, c.f, "Manut"), c.esperado);
}

}  // namespace
