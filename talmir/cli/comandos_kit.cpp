// Reference kit commands: build a kit from the national reference files, and
// install a kit archive as the installation's database.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "cli.h"
#include "progresso.h"
#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "kit.h"
#include "texto.h"
#include "ui.h"

namespace cli {
namespace {

bool Digitos(const std::string& s, std::size_t de, std::size_t ate) {
  // Checks that positions [de, ate) are ASCII digits; a position past the end fails, so a short
  // string never passes.
  for (std::size_t i = de; i < ate; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

// NN.NN, as the window's mask takes it.
std::string Versao(const Argumentos& a, const std::string& nome, const std::string& padrao = "") {
  // With no default the option is required; with one it may be left out, and the default is still
  // checked. For example, "03.15" passes and "3.15" fails on its length.
  std::string v = padrao.empty() ? a.Obrigatorio(nome) : a.Valor(nome, padrao);
  if (v.size() != 5 || !Digitos(v, 0, 2) || v[2] != '.' || !Digitos(v, 3, 5))
    throw Erro_Uso("--" + nome + " deve ter a forma NN.NN");
  return v;
}

int Kit(const Argumentos& a) {
  talmir::Pedido_Kit p;
  p.pasta = a.Obrigatorio("pasta");
  p.competencia = a.Obrigatorio("competencia");
  const std::string& c = p.competencia;
  // For "07/2023": 7 characters, digits at 0–1, "/" at 2, digits at 3–6, and then
  // Competencia_Valida must accept it.
  if (c.size() != 7 || !Digitos(c, 0, 2) || c[2] != '/' || !Digitos(c, 3, 7) || !talmir::Competencia_Valida(c))
    throw Erro_Uso("--competencia deve ter a forma MM/AAAA, com mês de 01 a 12");
  p.letra = a.Valor("letra", "A");
  // The default "A" passes this check too; only one ASCII uppercase letter is accepted.
  if (p.letra.size() != 1 || p.letra[0] < 'A' || p.letra[0] > 'Z') throw Erro_Uso("--letra deve ser uma letra maiúscula");
  p.min_talmir = Versao(a, "min-talmir", talmir::kVersaoPrograma);
  p.min_depara = Versao(a, "min-depara");
  p.min_juv = Versao(a, "min-juv");
  p.min_bdjuv = a.Obrigatorio("min-bdjuv");
  // Seven characters: six digits followed by one uppercase letter.
  if (p.min_bdjuv.size() != 7 || !Digitos(p.min_bdjuv, 0, 6) || p.min_bdjuv[6] < 'A' || p.min_bdjuv[6] > 'Z')
    throw Erro_Uso("--min-bdjuv deve ter seis dígitos e uma letra maiúscula (AAAAMM e a letra)");

  talmir::TTALMIR_Data_Module dm(cfg::Atual().Valor(cfg::kSenhaSysdba));
  // The global points at this local module only for the build and is cleared on both exits, so no
  // pointer outlives dm.
  talmir::TALMIR_Data_Module = &dm;
  Painel_Progresso painel;
  talmir::Carga_Nacional carga(painel);
  bool ok = false;
  try {
    ok = carga.Constroi(p);
  } catch (...) {
    // On any exception the open progress line is ended and the global cleared before rethrowing,
    // since dm is destroyed during unwinding.
    painel.Termina_Tabela();
    talmir::TALMIR_Data_Module = nullptr;
    throw;
  }
  painel.Termina_Tabela();
  talmir::TALMIR_Data_Module = nullptr;
  if (!ok) return 1;
  Escreve("Kit gravado em " + Nome(carga.Arquivo_Zip()));
  return 0;
}

int Instalar_Kit(const Argumentos& a) {
  if (a.Posicionais().size() != 1) throw Erro_Uso("falta o arquivo do kit (ARQUIVO.ZIP)");
  std::string guardado;
  auto r = talmir::Instala_Kit(a.Posicionais()[0], talmir::Estado().pasta, a.Tem("substituir"), &guardado);
  // Only an existing database gets the --substituir hint; any other result except Instalado exits
  // 1 with no message here.
  if (r == talmir::Instalacao_Kit::Ja_Existe) {
    std::cerr << texto::Cp1252_Para_Utf8("Use --substituir para trocá-lo (o atual é guardado com a data no nome).")
              << "\n";
    return 1;
  }
  if (r != talmir::Instalacao_Kit::Instalado) return 1;
  // guardado is filled only when a previous database was set aside.
  if (!guardado.empty()) Escreve("Banco anterior guardado como " + Nome(guardado));
  Escreve("Kit instalado em " + Nome(talmir::Estado().pasta + "BDTALMIR.GDB"));
  return 0;
}

}  // namespace

void Registra_Comandos_Kit(Registro& r) {
  r["kit"] = {"--pasta DIR --competencia MM/AAAA [--letra L] [--min-talmir NN.NN] --min-depara NN.NN "
              "--min-juv NN.NN --min-bdjuv AAAAMML: monta o kit das tabelas nacionais a partir dos arquivos "
              "de referência da pasta e o compacta em DIR/BDTALMIRAAAAMML.ZIP",
              {"pasta", "competencia", "letra", "min-talmir", "min-depara", "min-juv", "min-bdjuv"},
              {},
              Kit};
  r["instalar-kit"] = {"ARQUIVO.ZIP [--substituir]: instala o kit como BDTALMIR.GDB da instalação (com "
                       "--substituir, o banco atual é guardado com a data no nome)",
                       {},
                       {"substituir"},
                       Instalar_Kit,
                       1};
}

}  // namespace cli
