#include "apoio_carga.h"

#include <filesystem>

#include "amostra.h"
#include "atualiza_banco.h"
#include "inicio.h"
#include "kit.h"

namespace fs = std::filesystem;

namespace teste {

void Base_Com_Kit::SetUp() {
  Banco::SetUp();
  fs::copy_file(Caminho_Template(), pasta->caminho() / "BDTALMIR.NEW");
  const std::string ref = pasta->Texto() + "ref";
  amostra::Opcoes o;
  o.registros = 60;
  amostra::Gera_Referencias(ref, o);
  talmir::Pedido_Kit pedido{ref,
                            "12/2015",
                            "A",
                            "03.25",
                            amostra::Versoes::kMinDePara,
                            amostra::Versoes::kMinJUV,
                            amostra::Versoes::BDJUV("201512")};
  talmir::Carga_Nacional kit(painel);
  ASSERT_TRUE(kit.Constroi(pedido)) << testing::PrintToString(mensagens.Textos());
  fs::create_directories(pasta->caminho() / "inst");
  ASSERT_EQ(talmir::Instala_Kit(kit.Arquivo_Zip(), pasta->Texto() + "inst", false), talmir::Instalacao_Kit::Instalado);
  dm->Define_Banco(pasta->Texto() + "inst/", "BDTALMIR.GDB");
  ASSERT_TRUE(dm->Conecta_Banco());
  talmir::Muda_Label_CMP();
  talmir::Define_Versoes_Minimas();
  ASSERT_TRUE(talmir::Atualiza_Banco());
  ASSERT_TRUE(talmir::Cria_Indices_Nacionais());
  mensagens.itens.clear();
  juv = pasta->Texto() + "juv/";
}

}  // namespace teste
