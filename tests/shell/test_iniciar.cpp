// "talmir iniciar": the start-up without windows, as a user runs it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "banco_teste.h"
#include "texto.h"

namespace {

// Runs the built talmir binary against a test database in the temporary folder, with kit 200904A
// installed.
class Iniciar : public teste::Banco {
 public:
  using Banco::pasta;
  using Banco::Sql;

 protected:
  void SetUp() override {
    Banco::SetUp();
    Kit("200904A");
  }
  // Disconnects the fixture's own connection before starting the child process, then returns its
  // exit code and captured output.
  teste::Saida Roda() {
    dm->Desconecta_Banco();
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta->Texto() + " iniciar");
  }
};

TEST_F(Iniciar, ProntoMostraPassosStatusEMenu) {
  teste::Saida s = Roda();
  EXPECT_EQ(s.codigo, 0) << s.texto;
  // Each fragment is written in Windows-1252 and converted to UTF-8 before searching the program's
  // output.
  for (const char* trecho : {"2. Conectando ao banco", "3. Lendo o registro de controle", "4. Entrando no sistema", "8. Acessos do usuário MESTRE",
                             "AnoMes_Label: ABR/2009", "LM_USERNAME: MESTRE", "Versao_Label: 03.25", "Versões mínimas: DePara 01.00, BDJUV 200801A, JUV 02.10",
                             "Menu habilitado: UTL UTLBKP VERIFICARCHAVEDESEGURANADEREMESSAQXV1 CONUSU CONSEN ORC "
                             "ORCJUV IMPORTARREMESSA1 VERIFICARGESTORES1 CONSULTARGESTORESDOQXV1 "
                             "DESCOMPACTARQXVABRINDOOGDB1 HLP SobreoSistema1 LEIAME1 LerArquivoTextotxt1 Sair1\n",
                             "TALMIR pronto"})
    EXPECT_NE(s.texto.find(texto::Cp1252_Para_Utf8(trecho)), std::string::npos) << trecho << "\n" << s.texto;
}

TEST_F(Iniciar, TerminaComAMensagemDoPrograma) {
  // Each case breaks one start-up condition. The program must exit with code 1, never print
  // "TALMIR pronto", and show the listed fragments.
  const struct {
    const char* nome;
    std::function<void(Iniciar&)> prepara;
    std::vector<std::string> trechos;
  } casos[] = {
      {"versao", [](Iniciar& t) { t.Sql("update S_CTR set CTR_EXE = '03.30'"); },
       {"Erro:2048 - Versão do executável (03.25) incompativel com Banco de Dados\n\nVersão Mínima Obrigatória: 03.30"}},
      {"senha", [](Iniciar& t) { std::ofstream(t.pasta->caminho() / "talmir.conf") << "senha_conta_padrao = X\n"; },
       {"Senha Inválida: MESTRE"}},
      {"conta", [](Iniciar& t) { std::ofstream(t.pasta->caminho() / "talmir.conf") << "conta_padrao = ZE\n"; },
       {"Usuário não cadastrado: ZE"}},
      {"banco", [](Iniciar& t) { std::filesystem::remove(t.pasta->caminho() / "BDTALMIR.GDB"); },
       {"Erro:2047 - Arquivo ", "BDTALMIR.GDB não encontrado!",
        "AVISO: Sem conexão com banco de dados, ou não foi encontrado o arquivo BDTALMIR.GDB.\nO programa será encerrado"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Reconnects because Roda disconnected in the previous case. CTR_EXE is then reset to 03.00,
    // so one case's version change never carries into the next.
    ASSERT_TRUE(dm->Conecta_Banco());
    Sql("update S_CTR set CTR_EXE = '03.00'");
    c.prepara(*this);
    teste::Saida s = Roda();
    EXPECT_EQ(s.codigo, 1) << s.texto;
    EXPECT_EQ(s.texto.find("TALMIR pronto"), std::string::npos);
    for (const auto& t : c.trechos) EXPECT_NE(s.texto.find(texto::Cp1252_Para_Utf8(t)), std::string::npos) << t << "\n" << s.texto;
    // Drops the settings file some cases wrote, so the next case runs with defaults; removing an
    // absent file just returns false.
    std::filesystem::remove(pasta->caminho() / "talmir.conf");
  }
}

}  // namespace
