// The start-up sequence on a real database: connection, version gate,
// competence labels, minimum versions and the rights of the signed-in account.
#include <gtest/gtest.h>

#include "acesso.h"
#include "banco_teste.h"
#include "estado.h"
#include "inicio.h"
#include "integridade.h"
#include "senha.h"

namespace {

// Installs kit 200904A and points the global state's main panel at an in-memory panel, so the
// labels written during start-up can be read back.
class Inicio : public teste::Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    Kit("200904A");
    talmir::Estado().principal = &painel;
  }
  // Clears the pointer before the base teardown, so the global state never keeps the address of
  // the destroyed panel.
  void TearDown() override {
    talmir::Estado().principal = nullptr;
    Banco::TearDown();
  }
  // Signs the default account in, as the splash does when it succeeds.
  talmir::Ganchos_Inicio Ganchos() {
    talmir::Ganchos_Inicio g;
    // Counts every call, so a test can show that start-up stopped before sign-in (entradas stays
    // 0). The user is stored only when Confere_Entrada returns Ok.
    g.entra = [this] {
      ++entradas;
      auto c = talmir::Credenciais_Padrao();
      if (talmir::Confere_Entrada(c.usuario, c.senha) != talmir::Resultado_Entrada::Ok) return false;
      talmir::Estado().usuario = c.usuario;
      return true;
    };
    g.abre_carga = [this] { ++cargas; };
    return g;
  }
  ui::Painel_Memoria painel;
  int entradas = 0, cargas = 0;
};

TEST_F(Inicio, PartidaCompletaComContaPadraoHabilitaTudo) {
  // Set before Executa to show that the start-up switches report mode off.
  talmir::Modo_Relatorio() = true;
  talmir::Inicio_Programa inicio(Ganchos());
  inicio.Executa();
  EXPECT_FALSE(talmir::Modo_Relatorio());
  EXPECT_TRUE(mensagens.itens.empty()) << mensagens.Textos()[0];
  EXPECT_EQ(entradas, 1);
  // Together with tudo and every entry enabled and visible, this is the outcome for an account
  // holding TUDO.
  EXPECT_EQ(cargas, 1);  // the reference indexes were created, so the load window opens
  EXPECT_TRUE(inicio.tudo);
  for (const auto& e : talmir::Entradas_Menu()) {
    EXPECT_TRUE(inicio.menu.at(e.nome).habilitada) << e.nome;
    EXPECT_TRUE(inicio.menu.at(e.nome).visivel) << e.nome;
  }
  EXPECT_EQ(painel.textos["F_GAMENU"], "Talmir - 03.25");
  EXPECT_EQ(painel.textos["Versao_Label"], "03.25");
  EXPECT_EQ(painel.textos["AnoMes_Label"], "ABR/2009");
  EXPECT_EQ(painel.textos["Estado_Sistema_Label"], "200904A");
  EXPECT_EQ(painel.textos["Label1"], std::string(52, ' '));
  // The kit's competence 200904 is split into mes "04" and ano "2009".
  EXPECT_EQ(talmir::Estado().cmp, "200904");
  EXPECT_EQ(talmir::Estado().mes, "04");
  EXPECT_EQ(talmir::Estado().ano, "2009");
  EXPECT_EQ(talmir::Estado().versao_banco, "200904A");
}

TEST_F(Inicio, BancoAusenteMostra2047DepoisAvisoEEncerra) {
  // An empty folder has no BDTALMIR.GDB. Two messages must follow in order, the 2047 error and
  // then the AVISO warning, before Fim_Programa is thrown. Recorded texts use \r where the
  // command-line output shows \n.
  teste::Pasta_Temporaria vazia;
  talmir::Estado().pasta = vazia.Texto();
  talmir::Inicio_Programa inicio(Ganchos());
  EXPECT_THROW(inicio.Executa(), ui::Fim_Programa);
  ASSERT_EQ(mensagens.itens.size(), 2u);
  EXPECT_EQ(mensagens.itens[0].tipo, "mensagem");
  EXPECT_EQ(mensagens.itens[0].texto, "Erro:2047 - Arquivo " + vazia.Texto() + "BDTALMIR.GDB não encontrado!");
  EXPECT_EQ(mensagens.itens[1].tipo, "aviso");
  EXPECT_EQ(mensagens.itens[1].titulo, "AVISO");
  EXPECT_EQ(mensagens.itens[1].texto,
            "Sem conexão com banco de dados, ou não foi encontrado o arquivo BDTALMIR.GDB.\rO programa será encerrado");
  EXPECT_EQ(entradas, 0);
}

TEST_F(Inicio, VersaoMinimaDoExecutavel) {
  const struct {
    const char* exe;
    bool encerra;
  } casos[] = {{"03.30", true}, {"03.25", false}, {"", false}, {"03.1", false}, {"3.0", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.exe);
    Sql(std::string("update S_CTR set CTR_EXE = '") + c.exe + "'");
    // Messages and labels are cleared for each case so that it checks only its own run; entradas
    // is reset at the end of the loop.
    mensagens.itens.clear();
    painel.textos.clear();
    talmir::Inicio_Programa inicio(Ganchos());
    if (c.encerra) {
      EXPECT_THROW(inicio.Executa(), ui::Fim_Programa);
      ASSERT_EQ(mensagens.Textos().size(), 1u);
      EXPECT_EQ(mensagens.Textos()[0],
                std::string("Erro:2048 - Versão do executável (03.25) incompativel com Banco de Dados\r\r"
                            "Versão Mínima Obrigatória: ") + c.exe);
      EXPECT_EQ(entradas, 0);  // ends before anybody signs in
      // No AnoMes_Label means the competence labels are only written after the version gate
      // passes.
      EXPECT_EQ(painel.textos.count("AnoMes_Label"), 0u);
    } else {
      EXPECT_NO_THROW(inicio.Executa());
      EXPECT_TRUE(mensagens.itens.empty());
    }
    entradas = 0;
  }
}

TEST_F(Inicio, EntradaCanceladaEncerra) {
  // Sign-in cancelled (the splash's Escape): the program ends after the version check.
  talmir::Ganchos_Inicio g = Ganchos();
  // Returning false stands for the Escape in the splash. usuario keeps its default "." and no
  // message is shown.
  g.entra = [] { return false; };
  talmir::Inicio_Programa cancelada(g);
  EXPECT_THROW(cancelada.Executa(), ui::Fim_Programa);
  EXPECT_EQ(talmir::Estado().usuario, ".");
  EXPECT_TRUE(mensagens.itens.empty());
}

TEST_F(Inicio, CompetenciaNoRotuloDoStatus) {
  const struct {
    const char *mvm, *ano_mes, *mes, *ano;
  } casos[] = {{"200603", "MAR/2006", "03", "2006"}, {"2006AB", "XXX/XXXX", "AB", "2006"},
               {"200612", "DEZ/2006", "12", "2006"}, {"", "XXX/XXXX", "", ""}};
  // Set once, so every case also checks that Sigla_Label and Condic_Label come from CTR_MN and
  // CTR_TIPO.
  Sql("update S_CTR set CTR_MN = '355030', CTR_TIPO = 'M'");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mvm);
    Sql(std::string("update S_CTR set CTR_MVM = '") + c.mvm + "'");
    talmir::Muda_Label_CMP();
    EXPECT_EQ(painel.textos["AnoMes_Label"], c.ano_mes);
    EXPECT_EQ(painel.textos["Sigla_Label"], "355030");
    EXPECT_EQ(painel.textos["Condic_Label"], "M");
    EXPECT_EQ(talmir::Estado().mes, c.mes);
    EXPECT_EQ(talmir::Estado().ano, c.ano);
  }
}

TEST_F(Inicio, VersoesMinimasPelaCompetencia) {
  const struct {
    const char *mvm, *dir_cns, *depara, *bdjuv, *juv;
  } casos[] = {
      {"200803", "01.00     200801A   02.10     ", "00.00", "200001A", "02.00"},
      {"200804", "01.00     200801A   02.10     ", "01.00", "200801A", "02.10"},
      {"200804", "01.00     200801A   01.90     ", "01.00", "200801A", "02.00"},
      {"200905", "  01.50   200902B", "01.50", "200902B", "02.00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.mvm) + " " + c.dir_cns);
    Sql(std::string("update S_CTR set CTR_MVM = '") + c.mvm + "', CTR_DIR_CNS = '" + c.dir_cns + "'");
    talmir::Muda_Label_CMP();
    talmir::Define_Versoes_Minimas();
    EXPECT_EQ(talmir::Estado().min_depara, c.depara);
    EXPECT_EQ(talmir::Estado().min_bdjuv, c.bdjuv);
    EXPECT_EQ(talmir::Estado().min_juv, c.juv);
  }
  // A competence after 200803 with no control row: "XXX" stands for it.
  Sql("update S_CTR set CTR_MVM = '200904'");
  talmir::Muda_Label_CMP();
  // Deleting the control row after the labels were set keeps the competence in state but leaves no
  // CTR_DIR_CNS to read.
  Sql("delete from S_CTR");
  talmir::Define_Versoes_Minimas();
  EXPECT_EQ(talmir::Estado().min_depara, "XXX");
  EXPECT_EQ(talmir::Estado().min_juv, "02.00");
}

TEST_F(Inicio, DireitosDaContaEntradaHabilitaSoAEntrada) {
  // The only right is the BKP entry under UTL. It enables that entry plus Sair1, while the UTL
  // submenu stays hidden and tudo is false.
  Sql("delete from ACESSO");
  Sql("insert into ACESSO values ('MESTRE', 'UTL', 'BKP', ' ')");
  talmir::Inicio_Programa inicio(Ganchos());
  inicio.Executa();
  EXPECT_EQ(talmir::Entradas_Habilitadas(inicio.menu), (std::vector<std::string>{"UTLBKP", "Sair1"}));
  EXPECT_FALSE(inicio.menu.at("UTL").visivel);
  EXPECT_FALSE(inicio.tudo);
}

TEST_F(Inicio, EntradaComSenhaEmTextoPuroPassaAHash) {
  // Stores a plain-text password. After signing in with it, the stored value must be a hash that
  // still verifies "Q".
  Sql("update SYSUAF set SENHA = 'Q' where USERNAME = 'MESTRE'");
  talmir::Inicio_Programa inicio(Ganchos());
  inicio.Executa();
  std::string armazenada = Valor("select SENHA from SYSUAF where USERNAME = 'MESTRE'");
  EXPECT_TRUE(senha::Eh_Hash(armazenada));
  EXPECT_TRUE(senha::Confere(armazenada, "Q"));
}

}  // namespace

namespace {

TEST_F(Inicio, FalhaNaAtualizacaoDoBancoMostra2044EEncerra) {
  // Two equal ranges make the range table's primary key impossible.
  Sql("create table S_FXAPAC (FX_INI varchar(10) not null, FX_FIM varchar(10) not null, check_sum varchar(200))");
  Sql("insert into S_FXAPAC values ('1', '2', 'x')");
  Sql("insert into S_FXAPAC values ('1', '2', 'x')");
  // Sign-in happens (entradas 1) but the database update fails. The 2044 message comes last, the
  // load window never opens and only Sair1 stays enabled.
  talmir::Inicio_Programa inicio(Ganchos());
  EXPECT_THROW(inicio.Executa(), ui::Fim_Programa);
  ASSERT_FALSE(mensagens.itens.empty());
  EXPECT_EQ(mensagens.Textos().back(),
            "Erro:2044 -  Problemas para Atualizar Banco de Dados\rO programa será finalizado");
  EXPECT_EQ(entradas, 1);
  EXPECT_EQ(cargas, 0);
  EXPECT_EQ(talmir::Entradas_Habilitadas(inicio.menu), std::vector<std::string>{"Sair1"});
}

}  // namespace
