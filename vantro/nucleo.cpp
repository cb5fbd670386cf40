/*
 * Extracts a container's database next to it, logging each step through a callback.
 * Prepara_Configuracao reads the settings first: VANTRO's own file gives the fixed password, and a
 * TALMIR file, or VANTRO's own as a fallback, gives the derivation numbers. The caller then builds
 * TFoVANTRO_Nucleo with a panel and those passwords, sets Path_QXV_Edit, and calls Button1Click.
 * That call opens the zip, finds the entry named after the container with a .GDB extension, tries
 * the passwords in order, and extracts it. All failures become one logged reason and a false
 * result.
 */
#include "nucleo.h"

#include <ctime>
#include <filesystem>
#include <vector>

#include "arquivo_zip.h"
#include "configuracao.h"
#include "qxv.h"
#include "texto.h"

namespace fs = std::filesystem;

namespace vantro {

// Resolved through /proc/self/exe; when that link cannot be read, the current working directory is
// used instead.
std::string Pasta_Do_Programa() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path().string();
  return p.parent_path().string();
}

Senhas Prepara_Configuracao(const std::string& conf_talmir) {
  const fs::path programa = Pasta_Do_Programa();
  const cfg::Configuracao propria = cfg::Configuracao::Carrega((programa / "vantro.conf").string());
  Senhas s;
  s.arquivo = propria.Valor(qxv::kSenhaVantro);
  fs::path talmir = conf_talmir.empty() ? programa / cfg::kArquivo : fs::path(conf_talmir);
  std::error_code ec;
  // Only a path given explicitly must exist; a missing default talmir.conf simply falls back to
  // VANTRO's own settings.
  if (!conf_talmir.empty() && !fs::is_regular_file(talmir, ec))
    throw cfg::Erro_Configuracao("Arquivo de configuração não encontrado: " + texto::Utf8_Para_Cp1252(conf_talmir));
  const cfg::Configuracao regra =
      fs::is_regular_file(talmir, ec) ? cfg::Configuracao::Carrega(talmir.string()) : propria;
  s.multiplicador = regra.Inteiro(qxv::kMultiplicador);
  s.parcela = regra.Inteiro(qxv::kParcela);
  return s;
}

std::string Linha_Log(const std::string& mensagem) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's tm, so no shared static buffer is involved. "HH:MM:SS" needs 9
  // bytes, which fits in buf.
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return std::string(buf) + " - " + mensagem;
}

// "/dados/A.QXV" becomes "/dados/A.GDB", and "arq" becomes "arq.GDB".
std::string Caminho_Banco(const std::string& qxv) { return fs::path(qxv).replace_extension(".GDB").string(); }

TFoVANTRO_Nucleo::TFoVANTRO_Nucleo(ui::Painel& painel, Senhas senhas,
                                   std::function<void(const std::string&)> registra)
    : painel_(painel), senhas_(std::move(senhas)), registra_(std::move(registra)) {}

void TFoVANTRO_Nucleo::Log(const std::string& mensagem) {
  // Without a callback, log lines are dropped.
  if (registra_) registra_(Linha_Log(mensagem));
}

bool TFoVANTRO_Nucleo::Button1Click() {
  painel_.Habilita(controle::kExecutar, false);
  painel_.Habilita(controle::kSair, false);
  // The path is copied once, so the whole run uses the same text even if the box changes while
  // events are processed.
  const std::string p = Path_QXV_Edit;
  const fs::path d = Caminho_Banco(p);
  Log("Abrindo QXV - " + texto::Utf8_Para_Cp1252(p));
  painel_.Processa_Mensagens();

  std::string motivo;
  bool substituiu = false;
  try {
    arquivo_zip::Leitor zip(p);
    // Only the entry named after the container, written under that name
    // without any folder part the archive may carry.
    const std::string nome = d.filename().string();
    std::string entrada;
    for (const auto& e : zip.Entradas())
      if (texto::Iguais_Sem_Caixa(e, nome)) entrada = e;
    if (entrada.empty()) throw arquivo_zip::Erro_Zip("o arquivo não contém " + texto::Utf8_Para_Cp1252(nome));
    if (zip.Cifrada(entrada)) {
      // The configured password is tried first; the derived one is added only when the name passes
      // Posicoes_Numericas and the derivation is not empty.
      std::vector<std::string> candidatas = {senhas_.arquivo};
      const std::string base = d.stem().string();
      if (qxv::Posicoes_Numericas(base)) {
        std::string derivada = qxv::Senha_Derivada(base.substr(2, 6), base.substr(11, 6), senhas_.multiplicador,
                                                   senhas_.parcela, false);
        if (!derivada.empty()) candidatas.push_back(derivada);
      }
      bool aberta = false;
      for (const auto& s : candidatas) {
        // Each candidate is checked against the entry before it is set, so a wrong password never
        // reaches extraction.
        if (!zip.Senha_Valida(entrada, s)) continue;
        zip.Define_Senha(s);
        aberta = true;
        break;
      }
      if (!aberta) throw arquivo_zip::Erro_Zip("senha inválida");
    }
    std::error_code ec;
    // Checked before extracting, so the success log can say an existing file was replaced.
    substituiu = fs::exists(d, ec);
    // Written beside the target under a temporary name; an older file of the
    // same name gives way only to a whole, checked copy.
    zip.Extrai(entrada, d.has_parent_path() ? d.parent_path().string() : std::string("."), nome);
  } catch (const std::exception& e) {
    // Any exception's text becomes the logged reason; an empty text is replaced so the failure
    // branch below is still taken.
    motivo = e.what();
    if (motivo.empty()) motivo = "falha desconhecida";
  }
  if (!motivo.empty()) {
    Log("Erro na extração do BD.");
    Log("Motivo: " + motivo);
    return false;
  }
  if (substituiu) Log("Arquivo existente substituído: " + texto::Utf8_Para_Cp1252(d.string()));
  Log("Abertura do QXV concluída.");
  // Executar stays disabled even after success; on failure, both buttons stay disabled.
  painel_.Habilita(controle::kSair, true);
  return true;
}

}  // namespace vantro
