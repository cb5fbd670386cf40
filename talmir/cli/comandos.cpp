// Database administration commands.
#include <cctype>
#include <filesystem>
#include <iostream>

#include "atualiza_banco.h"
#include "cli.h"
#include "configuracao.h"
#include "data_module.h"
#include "estado.h"
#include "inicio.h"
#include "rotinas.h"
#include "texto.h"

namespace cli {

// Walks the words once, left to right; a "--" word is looked up in flags before opcoes, so a name
// in both lists acts as a flag. Example: {"--banco","x.gdb","--relatorio","a"} with opcoes
// {"banco"}, flags {"relatorio"} and posicionais 1 gives valores_ {banco: x.gdb, relatorio: 1} and
// posicionais_ {a}.
Argumentos::Argumentos(const std::vector<std::string>& args, const std::vector<std::string>& opcoes,
                       const std::vector<std::string>& flags, std::size_t posicionais) {
  auto consta = [](const std::vector<std::string>& lista, const std::string& nome) {
    for (const auto& o : lista)
      if (o == nome) return true;
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) == 0) {
      std::string nome = a.substr(2);
      // The repeat check comes before the name is classified, so a second "--banco" or a second
      // flag is refused even though the first was accepted.
      if (valores_.count(nome)) throw Erro_Uso("opção repetida: " + Nome(a));
      if (consta(flags, nome)) {
        valores_[nome] = "1";
      } else if (consta(opcoes, nome)) {
        // "--banco --rotulo X" must not create a file named "--rotulo".
        if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) throw Erro_Uso("falta o valor de " + Nome(a));
        // Pre-increment consumes the value word, so the loop does not see it again as a plain
        // word.
        valores_[nome] = args[++i];
      } else {
        throw Erro_Uso("opção desconhecida: " + Nome(a));
      }
    } else {
      // With the default limit of 0, any plain word at all is a usage error.
      if (posicionais_.size() >= posicionais) throw Erro_Uso("argumento inesperado: " + Nome(a));
      posicionais_.push_back(a);
    }
  }
}

// A flag that was given reads back as "1"; an absent name yields padrao.
std::string Argumentos::Valor(const std::string& nome, const std::string& padrao) const {
  auto it = valores_.find(nome);
  return it == valores_.end() ? padrao : it->second;
}

std::string Argumentos::Obrigatorio(const std::string& nome) const {
  auto it = valores_.find(nome);
  if (it == valores_.end()) throw Erro_Uso("falta a opção --" + nome);
  return it->second;
}

// std::endl flushes each line, so output interleaves in order with what goes to standard error.
void Escreve(const std::string& linha) { std::cout << texto::Cp1252_Para_Utf8(linha) << std::endl; }

std::string Nome(const std::string& caminho) { return texto::Utf8_Para_Cp1252(caminho); }

namespace {

// Makes the path absolute against the current directory and gives the folder a trailing '/'.
// Example: "dados/X.GDB" run from /home/u yields pasta "/home/u/dados/" and nome "X.GDB".
void Divide_Caminho(const std::string& arquivo, std::string& pasta, std::string& nome) {
  std::filesystem::path p = std::filesystem::absolute(arquivo);
  pasta = p.parent_path().string();
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  nome = p.filename().string();
}

// Creates arquivo from the installation's template when it does not exist
// yet; criado tells whether this run made it (and must remove it on failure).
bool Garante_Banco(const std::string& arquivo, bool& criado) {
  // Starts false, so every early return reports that this run made no file.
  criado = false;
  std::error_code ec;
  // The error_code overloads keep filesystem errors from throwing; they surface only as false
  // returns or a set ec.
  if (std::filesystem::exists(arquivo, ec)) return true;
  std::string modelo = talmir::Estado().pasta + "BDTALMIR.NEW";
  if (!std::filesystem::exists(modelo, ec)) {
    talmir::Mensagem("Arquivo modelo " + Nome(modelo) + " não encontrado");
    return false;
  }
  std::filesystem::copy_file(modelo, arquivo, ec);
  if (ec) {
    talmir::Mensagem("Não foi possível criar " + Nome(arquivo) + " a partir de " + Nome(modelo) + ": " +
                     texto::Utf8_Para_Cp1252(ec.message()));
    // Removes whatever a failed copy left; this reuses ec, so a failure to remove goes unreported.
    std::filesystem::remove(arquivo, ec);
    return false;
  }
  criado = true;
  Escreve("Criado " + Nome(arquivo) + " a partir de " + Nome(modelo));
  return true;
}

// Every option is checked before Garante_Banco runs, so a usage error never leaves a new file
// behind.
int Criar_Tabelas(const Argumentos& a) {
  std::string arquivo = a.Obrigatorio("banco");
  std::string variante = a.Obrigatorio("variante");
  if (variante != "MOV" && variante != "CONS" && variante != "KIT" && variante != "EXP")
    throw Erro_Uso("variante deve ser MOV, CONS, KIT ou EXP");
  std::string rotulo = a.Valor("rotulo", " ");
  // Only KIT and EXP need a label: seven characters, the first non-digit at index 6, and that
  // character uppercase. "200904A" passes (6, 'A'); "2009041" fails because find_first_not_of
  // gives npos; "20094AB" fails because it gives 5. Other variants keep the default " " unchecked.
  if ((variante == "KIT" || variante == "EXP") &&
      (rotulo.size() != 7 || rotulo.find_first_not_of("0123456789") != 6 ||
       !std::isupper(static_cast<unsigned char>(rotulo[6]))))
    throw Erro_Uso("--rotulo deve ser AAAAMM seguido de uma letra maiúscula (ex.: 200904A)");
  bool criado = false;
  if (!Garante_Banco(arquivo, criado)) return 2;

  std::string pasta, nome;
  Divide_Caminho(arquivo, pasta, nome);
  int resultado = 0;
  {
    // The data module lives in this inner block, so it is destroyed before the half-built file is
    // removed below.
    talmir::TTALMIR_Data_Module dm(cfg::Atual().Valor(cfg::kSenhaSysdba));
    // Published through the global pointer for code that reaches the module that way; it is reset
    // to nullptr before the block closes, so the global is cleared before dm goes away.
    talmir::TALMIR_Data_Module = &dm;
    bool remessa = variante == "EXP";
    bool conectado;
    // EXP opens the file as a remittance database and works in the EXP transaction; the other
    // variants define it as the local database and use the JUV transaction.
    if (remessa) {
      dm.Abre_Banco_Remessa(pasta, nome);
      conectado = dm.EXP_IBDatabase.Conectado();
    } else {
      dm.Define_Banco(pasta, nome);
      conectado = dm.Conecta_Banco();
    }
    if (!conectado) {
      talmir::Mensagem("Não foi possível abrir o banco " + Nome(arquivo) + ".\r" +
                       talmir::Motivo_Conexao(dm.Erro_Conexao));
      resultado = 2;
    } else {
      fb::Transacao& tr = remessa ? dm.EXP_IBTransaction : dm.JUV_IBTransaction;
      try {
        tr.Inicia_Se_Inativa();
        dm.Cria_tabelas_banco(variante, rotulo, a.Valor("min-talmir", " "), a.Valor("min-depara", " "),
                              a.Valor("min-bdjuv", " "), a.Valor("min-juv", " "));
        // The start-if-inactive step is repeated just before Commit, so the commit does not depend
        // on the state Cria_tabelas_banco leaves the transaction in.
        tr.Inicia_Se_Inativa();
        tr.Commit();
      } catch (const std::exception& e) {
        // Any exception undoes the transaction and gives exit code 1; the connection is closed in
        // both outcomes.
        tr.Desfaz();
        talmir::Mensagem("Erro ao criar as tabelas (" + variante + "): " + e.what());
        resultado = 1;
      }
      if (remessa) dm.Fecha_Banco_Remessa();
      else dm.Desconecta_Banco();
    }
    talmir::TALMIR_Data_Module = nullptr;
  }
  // Exit codes: 2 when the file could not be created or opened, 1 when creating the tables failed,
  // 0 on success.
  if (resultado != 0) {
    // A file this run made and could not finish is not left half-built.
    std::error_code ec;
    if (criado) std::filesystem::remove(arquivo, ec);
    return resultado;
  }
  Escreve("Tabelas da variante " + variante + " criadas em " + Nome(arquivo));
  return 0;
}

int Atualizar_Banco(const Argumentos& a) {
  // Connection failure gives 2; a failed schema update or index creation gives 1.
  auto dm = Conecta_Local(a.Valor("banco"));
  if (!dm) return 2;
  Escreve("Atualizando a estrutura do banco " + Nome(dm->Juv_Local_IBDatabase.arquivo));
  if (!talmir::Atualiza_Banco()) return 1;
  Escreve("Criando os índices das tabelas nacionais");
  if (!talmir::Cria_Indices_Nacionais()) return 1;
  dm->Desconecta_Banco();
  Escreve("Banco de dados atualizado");
  return 0;
}

// The settings in force; secrets show as asterisks.
int Configuracao(const Argumentos&) {
  Escreve("Configuração: " + Nome(talmir::Estado().pasta + cfg::kArquivo));
  for (const auto& [chave, valor] : cfg::Atual().Listagem()) Escreve("  " + chave + " = " + valor);
  return 0;
}

}  // namespace

// Without arquivo it opens BDTALMIR.GDB in the installation folder. The file must exist before any
// data module is built, and the module is published through the global pointer before the
// connection is attempted.
std::unique_ptr<talmir::TTALMIR_Data_Module> Conecta_Local(const std::string& arquivo) {
  std::string pasta = talmir::Estado().pasta, nome = "BDTALMIR.GDB";
  if (!arquivo.empty()) Divide_Caminho(arquivo, pasta, nome);
  std::error_code ec;
  if (!std::filesystem::exists(pasta + nome, ec)) {
    talmir::Mensagem("Erro:2047 - Arquivo " + Nome(pasta + nome) + " não encontrado!");
    return nullptr;
  }
  auto dm = std::make_unique<talmir::TTALMIR_Data_Module>(cfg::Atual().Valor(cfg::kSenhaSysdba));
  talmir::TALMIR_Data_Module = dm.get();
  dm->Define_Banco(pasta, nome);
  if (!dm->Conecta_Banco()) {
    talmir::Mensagem("Sem conexão com banco de dados, ou o arquivo " + Nome(pasta + nome) +
                     " não é um banco de dados válido.\r" + talmir::Motivo_Conexao(dm->Erro_Conexao));
    return nullptr;
  }
  // Every command sees the control row as the start-up does: the competence,
  // the version labels of report headers and the minimum versions.
  if (dm->Existe_Tabela("S_CTR")) {
    talmir::Muda_Label_CMP();
    talmir::Define_Versoes_Minimas();
  }
  return dm;
}

// None of these sets posicionais, so all three refuse plain words.
void Registra_Comandos_Banco(Registro& r) {
  r["criar-tabelas"] = {"--banco ARQUIVO --variante MOV|CONS|KIT|EXP [--rotulo L] [--min-talmir V] "
                        "[--min-depara V] [--min-bdjuv V] [--min-juv V]: cria uma família de tabelas",
                        {"banco", "variante", "rotulo", "min-talmir", "min-depara", "min-bdjuv", "min-juv"},
                        {},
                        Criar_Tabelas};
  r["configuracao"] = {": mostra a configuração da instalação (sem os segredos)", {}, {}, Configuracao};
  r["atualizar-banco"] = {"[--banco ARQUIVO]: atualiza a estrutura do banco e cria os índices nacionais",
                          {"banco"}, {}, Atualizar_Banco};
}

}  // namespace cli
