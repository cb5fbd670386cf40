#include "backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "atualiza_banco.h"
#include "data_module.h"
#include "firebird.h"
#include "recalculo.h"
#include "rotinas.h"
#include "ui.h"

namespace talmir {
namespace {

namespace fs = std::filesystem;

TTALMIR_Data_Module& DM() { return *TALMIR_Data_Module; }

// The live database as a local path (a "localhost:" prefix names the same file).
std::string Caminho_Local(const std::string& banco) { return banco.substr(fb::Prefixo_Servidor(banco).size()); }

std::string Erro_Sistema(const std::string& o_que, const std::string& caminho) {
  return o_que + " " + caminho + ": " + std::strerror(errno);
}

// Data and the folder entry reach the disk before the next step relies on them.
bool Sincroniza(const std::string& caminho) {
  int fd = ::open(caminho.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}
void Sincroniza_Pasta(const std::string& arquivo) {
  std::string pasta = fs::path(arquivo).parent_path().string();
  Sincroniza(pasta.empty() ? "." : pasta);
}

void Remove_Se_Existe(const std::string& caminho) {
  std::error_code ec;
  fs::remove(caminho, ec);
}

// The restored copy must open and hold the control table before it may replace anything.
void Confere_Copia(const std::string& arquivo) {
  fb::Conexao c;
  c.parametros = DM().Juv_Local_IBDatabase.parametros;
  c.arquivo = arquivo;
  c.Conecta();
  {
    fb::Consulta q(c, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'S_CTR'");
    q.Abre();
    bool tem = !q.Eof() && q[0].Inteiro() > 0;
    q.Fecha();
    c.transacao().Desfaz();
    if (!tem) {
      c.Fecha_Silencioso();
      throw std::runtime_error("o arquivo restaurado não contém a tabela de controle S_CTR");
    }
  }
  c.Desconecta();
}

// While the service runs, standard input is empty: on a truncated file the
// engine asks for the next volume there and would wait for an answer.
class Sem_Entrada {
 public:
  Sem_Entrada() {
    salvo_ = ::dup(STDIN_FILENO);
    int nulo = ::open("/dev/null", O_RDONLY);
    if (nulo >= 0) {
      ::dup2(nulo, STDIN_FILENO);
      ::close(nulo);
    }
  }
  ~Sem_Entrada() {
    if (salvo_ >= 0) {
      ::dup2(salvo_, STDIN_FILENO);
      ::close(salvo_);
    }
  }

 private:
  int salvo_ = -1;
};

}  // namespace

std::string Arquivo_Restaurando(const std::string& banco) { return banco + ".restaurando"; }
std::string Arquivo_Anterior(const std::string& banco) { return banco + ".anterior"; }

Resultado_Servico Faz_Backup(const std::string& arquivo) {
  Resultado_Servico r;
  if (arquivo.empty()) {
    r.cancelado = true;
    return r;
  }
  try {
    fb::Servicos s = DM().Servicos();
    s.ignora_limbo = true;
    s.nao_transportavel = true;
    r.linhas = s.Backup(DM().Juv_Local_IBDatabase.arquivo, arquivo);
    r.ok = true;
  } catch (const std::exception& e) {
    r.erro = e.what();
  }
  return r;
}

Resultado_Servico Restaura_Backup(const std::string& arquivo) {
  Resultado_Servico r;
  if (arquivo.empty()) {
    r.cancelado = true;
    return r;
  }
  const std::string banco = DM().Juv_Local_IBDatabase.arquivo;
  const std::string prefixo = fb::Prefixo_Servidor(banco);
  const std::string vivo = Caminho_Local(banco);
  const std::string novo = Arquivo_Restaurando(vivo), anterior = Arquivo_Anterior(vivo);

  // 1. Restore beside the live file; the live connection stays open meanwhile.
  try {
    Remove_Se_Existe(novo);
    ui::Ponto_De_Morte("restauracao_servico");
    {
      Sem_Entrada sem_entrada;
      fb::Servicos s = DM().Servicos();
      s.usa_todo_espaco = true;
      s.tamanho_pagina = 4096;
      s.paginas_buffer = 3000;
      r.linhas = s.Restaura(arquivo, prefixo + novo, false);
    }
    ui::Ponto_De_Morte("restauracao_copia");
    Confere_Copia(prefixo + novo);
    if (!Sincroniza(novo)) throw std::runtime_error(Erro_Sistema("falha ao gravar", novo));
  } catch (const std::exception& e) {
    r.erro = e.what();
    Remove_Se_Existe(novo);
    return r;
  }

  // 2. Swap. The previous file keeps a second name until the new one is in
  // place and opens; rename replaces the live name atomically, so a kill at
  // any point leaves a whole database under the live name.
  DM().JUV_IBTransaction.Desfaz();
  DM().Desconecta_Banco();
  std::error_code ec;
  Remove_Se_Existe(anterior);
  fs::create_hard_link(vivo, anterior, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(vivo, anterior, ec);
    if (!ec && !Sincroniza(anterior)) ec = std::make_error_code(std::errc::io_error);
  }
  if (ec) {
    r.erro = "Não foi possível guardar o banco anterior " + anterior + ": " + ec.message();
    Remove_Se_Existe(anterior);
    Remove_Se_Existe(novo);
    DM().Conecta_Banco();
    return r;
  }
  Sincroniza_Pasta(vivo);
  ui::Ponto_De_Morte("restauracao_troca");
  if (::rename(novo.c_str(), vivo.c_str()) != 0) {
    r.erro = Erro_Sistema("Não foi possível substituir o banco", vivo);
    Remove_Se_Existe(anterior);
    Remove_Se_Existe(novo);
    DM().Conecta_Banco();
    return r;
  }
  Sincroniza_Pasta(vivo);
  ui::Ponto_De_Morte("restauracao_trocado");

  // 3. Reconnect; if the new file does not open, the previous one goes back.
  if (!DM().Conecta_Banco()) {
    r.erro = "O banco restaurado não abriu: " + DM().Erro_Conexao;
    if (::rename(anterior.c_str(), vivo.c_str()) == 0) Sincroniza_Pasta(vivo);
    DM().Conecta_Banco();
    return r;
  }
  Remove_Se_Existe(anterior);
  r.ok = true;
  return r;
}

namespace {

void Repassa(Backup_Restore& br, const Resultado_Servico& r) {
  if (br.linha)
    for (const auto& l : r.linhas) br.linha(l);
}

}  // namespace

Resultado_Servico Backup_Restore::Button3Click(const std::string& arquivo) {
  Resultado_Servico r = Faz_Backup(arquivo);
  if (r.cancelado) return r;
  Repassa(*this, r);
  if (r.ok)
    Mensagem("Backup Concluído com Sucesso");
  else
    Mensagem(r.erro);
  return r;
}

Resultado_Servico Backup_Restore::Button2Click(const std::string& arquivo) {
  Resultado_Servico r = Restaura_Backup(arquivo);
  if (r.cancelado) return r;
  Repassa(*this, r);
  if (!DM().Juv_Local_IBDatabase.Conectado()) DM().Conecta_Banco();
  if (!r.ok) {
    // Nothing changed: no schema update, and above all no re-keying, which
    // would sign whatever the database holds.
    Mensagem(r.erro);
    return r;
  }
  if (!Atualiza_Banco()) {
    Mensagem("Erro:2044 - Problemas para Atualizar Banco de Dados\rO programa será finalizado");
    throw ui::Fim_Programa(1, "Problemas para Atualizar Banco de Dados");
  }
  Esmaece_Janela("BCK", 100);
  bool chaves = Calcula_Chaves(1);
  Revela_Janela("BCK", 100);
  if (!chaves) {
    r.ok = false;
    r.erro = "Chaves de segurança não regeneradas";
    return r;
  }
  Mensagem("Restauração Concluída com Sucesso");
  return r;
}

}  // namespace talmir
