#include "container.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "arquivo_zip.h"
#include "configuracao.h"
#include "gestor.h"
#include "qxv.h"
#include "rotinas.h"
#include "texto.h"

namespace fs = std::filesystem;

namespace talmir {

namespace {

const char* const kRelVerifica = "REL_TALMIR_VRFREM.TXT";
const char* const kRelUnzip = "REL_TALMIR_UNZIP.TXT";

std::string Caminho(const std::string& pasta, const std::string& arquivo) {
  if (pasta.empty()) return arquivo;
  return pasta.back() == '/' ? pasta + arquivo : pasta + "/" + arquivo;
}

// A base name that names a container and nothing else: 17 characters, no
// folder part, digits where the manager and the competence go. Checked before
// anything in the folder is touched.
void Confere_Base(const std::string& base, const std::string& p) {
  const std::string nome = texto::Utf8_Para_Cp1252(p);
  if (base.size() != 17 || !arquivo_zip::Nome_Simples(base))
    throw Erro_Nome_Remessa("Remessa: " + nome + " - nome de arquivo fora do padrão (AxGGGGGG01LAAAAMM.QXV).");
  if (!qxv::Posicoes_Numericas(base))
    throw Erro_Nome_Remessa("Remessa: " + nome +
                       " - o código do gestor (posições 3 a 8) e a competência (posições 12 a 17) do nome do "
                       "arquivo devem ser numéricos.");
}

// The caller's line or message when the whole-archive test fails.
void Falha_Teste(Leitor_Remessa leitor, const std::string& p) {
  if (leitor == Leitor_Remessa::Descompactacao)
    Grava_Relatorio("Erro:2019 - Erro ao extrair banco de dados do arquivo: " + p, kRelUnzip, false);
  else
    Grava_Relatorio("Erro:2006 - Erro ao extrair banco de dados do arquivo: " + p, kRelVerifica, false);
}

// The caller's line or message when the database cannot be extracted; a
// reason, when there is one, goes first through the same channel.
void Falha_Extracao(Leitor_Remessa leitor, const std::string& p, const std::string& motivo) {
  const bool relatorio = leitor == Leitor_Remessa::Visualizador || leitor == Leitor_Remessa::Validacao;
  if (relatorio) {
    if (!motivo.empty()) Grava_Relatorio(motivo, kRelVerifica, false);
    Grava_Relatorio("Erro:2018 - Remessa: " + p + " inválida.", kRelVerifica, false);
  } else {
    if (!motivo.empty()) Mensagem(motivo);
    Mensagem("Erro:2089 - Remessa: " + p + " inválida.");
  }
}

// An entry name as a sender wrote it, fit for a message or a report line.
std::string Nome_Visivel(const std::string& nome) {
  std::string v = nome.substr(0, 80);
  for (auto& c : v)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return nome.size() > 80 ? v + "..." : v;
}

}  // namespace

std::string Senha_Remessa(const std::string& gestor, const std::string& cmp, bool segunda_forma) {
  if (cmp <= qxv::kUltimaSemSenha) return "";
  const std::string senha =
      qxv::Senha_Derivada(gestor, cmp, cfg::Atual().Inteiro(qxv::kMultiplicador),
                          cfg::Atual().Inteiro(qxv::kParcela), segunda_forma);
  if (senha.empty())
    throw Erro_Remessa("Gestor " + gestor + " e competência " + cmp + " devem ter seis dígitos cada.");
  return senha;
}

bool Abre_Remessa(const std::string& pasta, const std::string& base, Leitor_Remessa leitor) {
  const std::string p = Caminho(pasta, base + ".QXV");
  const std::string p_texto = texto::Utf8_Para_Cp1252(p);
  Confere_Base(base, p);
  const std::string entrada_esperada = base + ".GDB";
  const std::string d = Caminho(pasta, entrada_esperada);

  // A database left by an earlier extraction never survives under this name.
  std::error_code ec;
  fs::remove(d, ec);
  if (ec) {
    Falha_Extracao(leitor, p_texto, "Não consegui apagar o arquivo " + texto::Utf8_Para_Cp1252(d) + ": " +
                                        texto::Utf8_Para_Cp1252(ec.message()));
    return false;
  }

  std::unique_ptr<arquivo_zip::Leitor> zip;
  try {
    zip = std::make_unique<arquivo_zip::Leitor>(p);
  } catch (const arquivo_zip::Erro_Zip& e) {
    // Names the container and why it is no archive.
    throw Erro_Remessa(std::string("Erro na abertura/leitura do QXV: ") + e.what());
  }

  // The container holds exactly the remittance database under its own name;
  // any other entry (a folder part, "..", an absolute path, another file)
  // refuses the container before anything is written.
  std::string entrada;
  const std::vector<std::string> entradas = zip->Entradas();
  for (const auto& e : entradas) {
    if (texto::Iguais_Sem_Caixa(e, entrada_esperada) && entrada.empty()) {
      entrada = e;
      continue;
    }
    Falha_Extracao(leitor, p_texto,
                   "Remessa: " + p_texto + " recusada: a entrada \"" + Nome_Visivel(e) + "\" não é " +
                       entrada_esperada + ". Nada foi extraído.");
    return false;
  }
  if (entrada.empty()) {
    Falha_Extracao(leitor, p_texto,
                   "Remessa: " + p_texto + " não contém " + entrada_esperada + ". Nada foi extraído.");
    return false;
  }

  const std::string gestor = base.substr(2, 6);
  const std::string cmp = base.substr(11, 6);
  if (cmp > qxv::kUltimaSemSenha) {
    std::vector<std::string> candidatas;
    if (leitor == Leitor_Remessa::Descompactacao) candidatas.push_back(Senha_Remessa(gestor, cmp, true));
    candidatas.push_back(Senha_Remessa(gestor, cmp, false));
    bool valida = false;
    for (const auto& s : candidatas) {
      bool ok = false;
      try {
        ok = zip->Senha_Valida(entrada, s);
      } catch (const arquivo_zip::Erro_Zip&) {
        ok = false;
      }
      if (ok) {
        zip->Define_Senha(s);
        valida = true;
        break;
      }
    }
    if (!valida) {
      zip->Define_Senha("");
      Mensagem("Erro:2088 - Não consegui abrir o QXV. Senha inválida.");
      return false;
    }
  }

  if (!zip->Testa().empty()) {
    Falha_Teste(leitor, p_texto);
    return false;
  }

  try {
    zip->Extrai(entrada, pasta.empty() ? "." : pasta, entrada_esperada);
  } catch (const arquivo_zip::Erro_Zip& e) {
    Falha_Extracao(leitor, p_texto, "");
    return false;
  }
  // Said only once the database is really in place.
  if (leitor == Leitor_Remessa::Descompactacao)
    Grava_Relatorio("Banco de Dados do arquivo: " + p_texto + " extraido com sucesso", kRelUnzip, false);
  return true;
}

void Empacota_Remessa(const std::string& pasta, const std::string& base) {
  const std::string p = Caminho(pasta, base + ".QXV");
  Confere_Base(base, p);
  const std::string d = Caminho(pasta, base + ".GDB");
  const std::string senha = Senha_Remessa(base.substr(2, 6), base.substr(11, 6));
  try {
    arquivo_zip::Cria_Com_Uma_Entrada(p, d, base + ".GDB", senha);
  } catch (const arquivo_zip::Erro_Zip& e) {
    // No container of this name may be sent on after a failed pack, not even
    // an older one.
    std::error_code ec;
    fs::remove(p, ec);
    throw Erro_Remessa(e.what());
  }
}

std::string Descricao_Remessa(const std::string& arquivo) {
  const char escopo = arquivo.size() > 1 ? arquivo[1] : ' ';
  std::string palavra = escopo == 'E' ? "Estadual " : escopo == 'M' ? "Municipal" : std::string(1, escopo);
  const std::string codigo = arquivo.size() > 2 ? arquivo.substr(2, 6) : "";
  return arquivo + ": " + palavra + " - " + Nome_Gestor(codigo);
}

}  // namespace talmir
