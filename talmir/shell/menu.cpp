/*
 * Holds the fixed table of main-menu entries and turns an account's ACESSO rows into each entry's
 * enabled and visible flags. The state starts from Situacao_Inicial_Menu, the rows are read by
 * Le_Direitos through the data module's shared query, and only Aplica_Direitos changes the flags,
 * never disabling or hiding. Teclas_Principal keeps its own key buffer apart from the menu.
 */
#include "menu.h"

#include "data_module.h"
#include "texto.h"

namespace talmir {

const std::vector<Entrada_Menu>& Entradas_Menu() {
  // Built once on first call and kept for the program's life; its order is the order
  // Entradas_Habilitadas reports.
  static const std::vector<Entrada_Menu> m = {
      {"UTL", "", "MANUTENÇÃO", ""},
      {"UTLBKP", "UTL", "BACKUP/RESTAURAÇÃO DA BASE",
       "Backup e Restore da Base de Dados. Pode ser feito a qualquer momento"},
      {"VERIFICARCHAVEDESEGURANADEREMESSAQXV1", "UTL", "VERIFICAR CHAVE DE SEGURANÇA DE REMESSA (*.QXV)", ""},
      // The users window and the password change are reachable through the menu
      // like every other window, under the same rights rule.
      {"CONUSU", "UTL", "USUÁRIOS E ACESSOS", "Inclui e elimina usuários, altera senhas e define os acessos"},
      {"CONSEN", "UTL", "ALTERAR MINHA SENHA", "Altera a senha do usuário conectado"},
      {"ORC", "", "BASE DE DADOS", ""},
      {"ORCJUV", "ORC", "GERAR REMESSA PARA QZ/KORVANE", "Exporta a FPO e a Tabela Local de Valores para o JUVKAZ"},
      {"IMPORTARREMESSA1", "ORC", "IMPORTAR REMESSA", ""},
      {"VERIFICARGESTORES1", "ORC", "CONSULTAR GESTORES", ""},
      {"CONSULTARGESTORESDOQXV1", "ORC", "CONSULTAR GESTORES DO QXV", ""},
      {"DESCOMPACTARQXVABRINDOOGDB1", "ORC", "DESCOMPACTAR QXV \"ABRINDO\" O GDB", ""},
      {"HLP", "", "AJUDA", ""},
      {"SobreoSistema1", "HLP", "SOBRE", ""},
      {"LEIAME1", "HLP", "LEIA-ME", ""},
      {"LerArquivoTextotxt1", "HLP", "Ler Arquivo Texto (*.txt)", ""},
      {"Sair1", "", "&Sair", ""},
  };
  return m;
}

Situacao_Menu Situacao_Inicial_Menu() {
  Situacao_Menu s;
  for (const auto& e : Entradas_Menu()) {
    Situacao_Entrada& x = s[e.nome];
    // Example: UTLBKP starts visible but disabled and UTL starts hidden; only rights change
    // either.
    x.habilitada = e.nome == "Sair1";
    x.visivel = e.nome != "UTL" && e.nome != "ORC" && e.nome != "SobreoSistema1";
  }
  return s;
}

namespace {

// The rows that count: those before the first row of another account.
template <typename F>
void Para_Cada_Direito(const std::string& usuario, const std::vector<Direito>& direitos, F f) {
  for (const auto& d : direitos) {
    // Trimmed because CHAR columns keep trailing blanks; reading stops, rather than skips, at the
    // first row of another account, so later rows are ignored even if they match again.
    if (texto::Trim(d.usuario) != usuario) break;
    f(d);
  }
}

}  // namespace

void Aplica_Direitos(Situacao_Menu& menu, const std::string& usuario, const std::vector<Direito>& direitos) {
  Para_Cada_Direito(usuario, direitos, [&](const Direito& d) {
    std::string modulo = texto::Trim(d.modulo);
    // Example: module "UTL ", routine "BKP" and an empty function, trimmed and joined, give
    // "UTLBKP".
    std::string completo = modulo + texto::Trim(d.rotina) + texto::Trim(d.funcao);
    // A right names exactly one entry: UTL + BKP reaches UTLBKP and not the
    // submenu UTL, which only a right of its own shows.
    for (auto& [nome, situacao] : menu) {
      // A module of TUDO enables and shows every entry, whatever the routine and function.
      if (modulo == "TUDO" || nome == completo) {
        situacao.habilitada = true;
        situacao.visivel = true;
      }
    }
  });
}

bool Tem_Direito_Tudo(const std::string& usuario, const std::vector<Direito>& direitos) {
  bool tudo = false;
  Para_Cada_Direito(usuario, direitos, [&](const Direito& d) { tudo |= texto::Trim(d.modulo) == "TUDO"; });
  return tudo;
}

std::vector<Direito> Le_Direitos(const std::string& usuario) {
  fb::Consulta& q = TALMIR_Data_Module->JUV_IBQuery;
  q.Fecha();
  q.SQL("SELECT * FROM Acesso\nWHERE Username =:Parametro0");
  q.Param("Parametro0", usuario);
  std::vector<Direito> v;
  for (q.Abre(); !q.Eof(); q.Proximo())
    v.push_back({q["USERNAME"].Texto(), q["MODULO"].Texto(), q["ROTINA"].Texto(), q["FUNCAO"].Texto()});
  q.Fecha();
  return v;
}

std::vector<std::string> Entradas_Habilitadas(const Situacao_Menu& menu) {
  std::vector<std::string> v;
  // Walks the menu table rather than the map, whose keys run in alphabetical order, to keep menu
  // order; names absent from the map are skipped.
  for (const auto& e : Entradas_Menu()) {
    auto it = menu.find(e.nome);
    if (it != menu.end() && it->second.habilitada) v.push_back(e.nome);
  }
  return v;
}

bool Teclas_Principal::Tecla(char c) {
  // The whole buffer must equal the sequence, so other keys typed before it keep it from matching
  // until a C empties the buffer.
  buffer_ += texto::Maiusculas(std::string(1, c));
  if (c == 'c' || c == 'C') buffer_.clear();
  return buffer_ == "BRAVOLENTE";
}

}  // namespace talmir
