// vantro [--talmir-conf ARQUIVO] ARQUIVO.QXV: the container's database
// extracted into its folder without a window; the log lines go to standard
// output. Exit codes: 0 extracted, 1 not extracted, 2 wrong usage.
#include <iostream>
#include <string>

#include "nucleo.h"
#include "texto.h"

namespace {

int Uso(const std::string& motivo) {
  std::cerr << motivo << "\nuso: vantro [--talmir-conf ARQUIVO] ARQUIVO.QXV\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string conf, qxv;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--talmir-conf" && i + 1 < argc) conf = argv[++i];
    else if (!a.empty() && a[0] != '-' && qxv.empty()) qxv = a;
    else return Uso("Opção desconhecida ou repetida: " + a);
  }
  if (qxv.empty()) return Uso("Informe o arquivo QXV.");
  vantro::Senhas senhas;
  try {
    senhas = vantro::Prepara_Configuracao(conf);
  } catch (const std::exception& e) {
    std::cerr << texto::Cp1252_Para_Utf8(e.what()) << "\n";
    return 1;
  }
  ui::Painel_Memoria painel;
  vantro::TFoVANTRO_Nucleo nucleo(painel, senhas,
                                  [](const std::string& l) { std::cout << texto::Cp1252_Para_Utf8(l) << std::endl; });
  nucleo.Path_QXV_Edit = qxv;
  return nucleo.Button1Click() ? 0 : 1;
}
