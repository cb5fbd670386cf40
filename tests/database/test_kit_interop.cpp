// Kit archives as other zip tools read them.
#include <gtest/gtest.h>

#include <fstream>

#include "banco_teste.h"
#include "kit.h"

TEST(Kit_Interop, UnzipE7zAceitamOArquivoDoKit) {
  teste::Pasta_Temporaria pasta;
  const std::string banco = pasta.Texto() + "BDTALMIR.GDB";
  std::filesystem::copy_file(teste::Caminho_Template(), banco);
  const std::string zip = pasta.Texto() + "BDTALMIR201512A.ZIP";
  std::ofstream(zip) << "um arquivo antigo de mesmo nome";
  talmir::Compacta_Kit(banco, zip);

  auto r = teste::Executa("unzip -t " + zip);
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_NE(r.texto.find("testing: BDTALMIR.GDB"), std::string::npos) << r.texto;
  r = teste::Executa("7z t " + zip);
  EXPECT_EQ(r.codigo, 0) << r.texto;
  // What unzip extracts is the base, byte for byte.
  r = teste::Executa("unzip -p " + zip + " BDTALMIR.GDB > " + pasta.Texto() + "copia");
  EXPECT_EQ(teste::Le_Arquivo(pasta.Texto() + "copia"), teste::Le_Arquivo(banco));
}
