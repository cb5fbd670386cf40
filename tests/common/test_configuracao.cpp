#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "banco_teste.h"
#include "configuracao.h"

TEST(Configuracao, PadroesSemArquivo) {
  teste::Pasta_Temporaria p;
  auto c = cfg::Configuracao::Carrega((p.caminho() / "nao-existe.conf").string());
  EXPECT_EQ(c.Valor(cfg::kSenhaSysdba), "pinecrest");
  EXPECT_EQ(c.Valor(cfg::kFraseChave), "LUPA_VERNOTA");
  EXPECT_EQ(c.Valor(cfg::kContaPadrao), "MESTRE");
  EXPECT_EQ(c.Valor(cfg::kSenhaContaPadrao).size(), 1u);
}

TEST(Configuracao, ArquivoSubstituiPadroesEListagemEscondeSegredos) {
  teste::Pasta_Temporaria p;
  auto arq = p.caminho() / "talmir.conf";
  std::ofstream(arq) << "# comentario\nsenha_sysdba = outra\n\nconta_padrao=CHEFE\n";
  auto c = cfg::Configuracao::Carrega(arq.string());
  EXPECT_EQ(c.Valor(cfg::kSenhaSysdba), "outra");
  EXPECT_EQ(c.Valor(cfg::kContaPadrao), "CHEFE");
  for (const auto& [chave, valor] : c.Listagem()) {
    EXPECT_NE(valor, "outra") << chave;
    EXPECT_NE(valor, "LUPA_VERNOTA") << chave;
  }
}

TEST(Configuracao, ArquivoRuimDaErroClaro) {
  teste::Pasta_Temporaria p;
  struct Caso { std::string conteudo; std::string trecho; };
  for (const Caso& caso : {Caso{"senha_sysdba\n", "linha 1"}, Caso{"x = 1\n", "Chave desconhecida"}}) {
    auto arq = p.caminho() / "talmir.conf";
    std::ofstream(arq, std::ios::trunc) << caso.conteudo;
    try {
      cfg::Configuracao::Carrega(arq.string());
      ADD_FAILURE() << caso.conteudo;
    } catch (const cfg::Erro_Configuracao& e) {
      EXPECT_NE(std::string(e.what()).find(caso.trecho), std::string::npos) << e.what();
    }
  }
  // A folder where the file should be cannot be read as one.
  std::filesystem::create_directory(p.caminho() / "pasta.conf");
  EXPECT_THROW(cfg::Configuracao::Carrega((p.caminho() / "pasta.conf").string()), cfg::Erro_Configuracao);
}
