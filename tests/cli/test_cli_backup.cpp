// talmir backup, restaurar and relatorio end to end.
#include <gtest/gtest.h>

#include <fstream>

#include "banco_teste.h"

namespace {

// Each test starts from a database with consolidated data, disconnected in SetUp before every
// command runs as a separate talmir process.
class Cli_Backup : public teste::Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    Kit_Com_Consolidadas();
    dm->Desconecta_Banco();
  }
  teste::Saida Talmir(const std::string& args) {
    // Standard input comes from /dev/null so no prompt can wait for input, and standard error is
    // merged so r.texto holds both output streams.
    return teste::Executa(teste::Bin("talmir") + " --base " + pasta->Texto() + " " + args + " </dev/null 2>&1");
  }
};

TEST_F(Cli_Backup, BackupRestauraERelatorio) {
  const std::string gdk = pasta->Texto() + "COPIA.GDK";
  auto r = Talmir("backup " + gdk);
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Backup Conclu"), std::string::npos) << r.texto;

  r = Talmir("restaurar " + gdk);
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("Restaura\xC3\xA7\xC3\xA3o Conclu\xC3\xAD" "da com Sucesso"), std::string::npos) << r.texto;
  // The integrity check after the restore confirms that the restored base can be used.
  EXPECT_EQ(Talmir("verificar-integridade --classe CNS").codigo, 0);

  const struct {
    std::string args;
    int codigo;
  } erros[] = {
      {"restaurar", 2}, {"backup", 2}, {"restaurar a.GDK b.GDK", 2}, {"restaurar " + pasta->Texto() + "NAO.GDK", 1},
      {"relatorio 351000 x", 2},
  };
  for (const auto& e : erros) EXPECT_EQ(Talmir(e.args).codigo, e.codigo) << e.args;

  r = Talmir("relatorio 351000");
  EXPECT_EQ(r.codigo, 1);
  EXPECT_NE(r.texto.find("Erro:2045 - Arquivo " + pasta->Texto() + "TLM_351000.TXT n"), std::string::npos) << r.texto;
  // The file is written with CRLF line ends and with bytes that differ from the expected output,
  // so the relatorio command must convert both the text and the line ends.
  std::ofstream(pasta->Texto() + "TLM_351000.TXT", std::ios::binary) << "Linha com a\xE7\xE3o\r\nfim\r\n";
  r = Talmir("relatorio 351000");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(r.texto, "Linha com a\xC3\xA7\xC3\xA3o\nfim\n");
  // Without a loaded month there is no manager to take.
  EXPECT_EQ(Talmir("relatorio").codigo, 1);
}

}  // namespace
