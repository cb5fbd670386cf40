/*
 * Builds remittance fixtures for the import tests. SetUp prepares a local installation with the
 * 200904A kit and the consolidated tables. Monta_Banco_Remessa copies the template, creates the
 * remittance tables, inserts a fixed set of rows for each Gestor_Remessa through Insere, keys them
 * and closes the base. It saves the program state before switching to the remittance base and
 * restores it at the end, so the installation is left as it was. Cria_Remessa packs that base into
 * its container and deletes the loose .GDB, while Conta_Gestor and Retrato_Consolidado read the
 * local base back for assertions.
 */
#include "apoio_importacao.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "catalogo.h"
#include "chaves.h"
#include "cifra.h"
#include "container.h"
#include "estado.h"
#include "inicio.h"
#include "recalculo.h"
#include "texto.h"

namespace teste {
namespace {

using Linha = std::map<std::string, fb::Valor>;

// Inserts one row into a remittance table; not-null columns left out get "0"
// and the key a readable stand-in that the re-keying replaces.
void Insere(fb::Conexao& c, fb::Transacao& tr, const std::string& tabela, Linha l) {
  const catalogo::Tabela& t = catalogo::Remessa(tabela);
  for (const auto& col : t.colunas)
    if (col.not_null && !l.count(col.nome)) l[col.nome] = fb::Valor("0");
  // Set on every row, overwriting any check_sum the caller passed.
  l["check_sum"] = talmir::Cifra_Texto(talmir::Compoe_Chave(1, {"X"}));
  std::string cols, vals;
  int i = 0;
  // std::map walks columns in name order, and the parameter loop walks the same map, so each :p_
  // name lines up with its column; {A, B} gives "(A, B) values (:p_A, :p_B)".
  for (const auto& [nome, v] : l) {
    cols += (i ? ", " : "") + nome;
    vals += (i ? ", :p_" : ":p_") + nome;
    ++i;
  }
  // Table and column names go into the SQL text; only the values are bound as parameters.
  fb::Consulta q(c, tr, "insert into " + tabela + " (" + cols + ") values (" + vals + ")");
  for (const auto& [nome, v] : l) q.Param("p_" + nome, v);
  q.Executa();
}

}  // namespace

void Base_Importacao::SetUp() {
  Banco::SetUp();
  Kit("200904A");
  talmir::Muda_Label_CMP();
  talmir::Define_Versoes_Minimas();
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  dm->Cria_tabelas_banco("CONS");
}

std::string Base_Importacao::Nome_Remessa(const std::string& gestor, const std::string& cmp, char letra) {
  // Characters 2 to 5 of the manager code pick the scope: "0000" there gives 'E', anything else
  // 'M'. "431490" with "200904" gives "AM43149001N200904.QXV", whose first 17 characters are the
  // base name.
  const char escopo = gestor.substr(2, 4) == "0000" ? 'E' : 'M';
  return std::string("A") + escopo + gestor + "01" + letra + cmp + ".QXV";
}

void Base_Importacao::Monta_Banco_Remessa(const std::string& pasta, const std::string& base,
                                          const std::vector<Gestor_Remessa>& gs) {
  const talmir::Estado_Programa antes = talmir::Estado();
  // overwrite_existing lets a test build the same base name more than once.
  std::filesystem::copy_file(Caminho_Template(), pasta + base + ".GDB",
                             std::filesystem::copy_options::overwrite_existing);
  dm->Abre_Banco_Remessa(pasta, base + ".GDB");
  ASSERT_TRUE(dm->EXP_IBDatabase.Conectado()) << dm->Erro_Conexao;
  fb::Conexao& c = dm->EXP_IBDatabase;
  fb::Transacao& tr = dm->EXP_IBTransaction;
  tr.Inicia_Se_Inativa();
  // Remittance tables take the installation's recorded base version, or 200904A when none is
  // recorded.
  dm->Cria_tabelas_banco("EXP", antes.versao_banco.empty() ? "200904A" : antes.versao_banco);
  tr.Commit();
  // Table creation is committed first, and the rows go in a new transaction.
  tr.Inicia();
  const std::string cmp = cmp_remessa;
  for (const Gestor_Remessa& g : gs) {
    const std::string G = g.gestor, C = g.condic;
    Insere(c, tr, "TB_CNS",
           {{"CNS_CMP", cmp}, {"CNS_GESTOR", G}, {"CNS_CONDIC", C}, {"CNS_DEPARA", g.depara}, {"CNS_BDJUV", g.bdjuv},
            {"CNS_JUV", g.juv}, {"CNS_BDTALMIR", "200904A"}, {"CNS_MINTALMIR", "03.00"}, {"CNS_TALMIR", "03.25"},
            {"CNS_CHAVE", "1234567890"}});
    Insere(c, tr, "TB_SS",
           {{"SS_CMP", cmp}, {"SS_UFIBGE", G.substr(0, 2)}, {"SS_UFSIGL", "RS"}, {"SS_UFNOME", "RIO GRANDE DO SUL"},
            {"SS_NM", "SMS " + G}, {"SS_SIGL", "SMS"}, {"SS_CGC", "12345678000199"}, {"SS_IN", "M"},
            {"SS_CONDIC", C}, {"SS_GESTAO", G}, {"SS_DPCNES", g.depara}});
    // producao rows per manager with sequences "01", "02" and so on; values grow with i, so i = 2
    // gives PRD_IDADE 32, quantities 2 and values 21.0.
    for (int i = 1; i <= g.producao; ++i)
      Insere(c, tr, "TB_PRD",
             {{"PRD_GESTOR", G}, {"PRD_CONDIC", C}, {"PRD_UID", "2233445"}, {"PRD_CMP", cmp}, {"PRD_FLH", "001"},
              {"PRD_SEQ", (i < 10 ? "0" : "") + std::to_string(i)}, {"PRD_PA", "0301010072"}, {"PRD_CBO", "225125"},
              {"PRD_IDADE", 30 + i}, {"PRD_QT_P", i}, {"PRD_QT_A", i}, {"PRD_VL_P", 10.5 * i}, {"PRD_VL_A", 10.5 * i},
              {"PRD_MVM", cmp}, {"PRD_FLQT", "1"}, {"PRD_FLPA", "0"}, {"PRD_FLCBO", "0"}, {"PRD_FLCA", "0"},
              {"PRD_FLIDA", "0"}, {"PRD_VL_FED", "12.34"}});
    Insere(c, tr, "TB_IPU",
           {{"IPU_GESTOR", G}, {"IPU_CONDIC", C}, {"IPU_UID", "2233445"}, {"IPU_CMP", cmp}, {"IPU_TPFIN", "1"},
            {"IPU_PA", "030101007"}, {"IPU_QT_O", 10}, {"IPU_VL_O", 105.25}, {"IPU_MVM", cmp}});
    Insere(c, tr, "TB_UPS",
           {{"UPS_CMP", cmp}, {"UPS_GESTOR", G}, {"UPS_CONDIC", C}, {"UPS_ID", "2233445"},
            {"UPS_RZSC", "HOSPITAL DE TESTE"}, {"UPS_QT_CM", 12}});
    // Two identical occupation rows arrive once.
    for (int i = 0; i < 2; ++i)
      Insere(c, tr, "TB_CBO",
             {{"CBO_GESTOR", G}, {"CBO_CONDIC", C}, {"CBO_UID", "2233445"}, {"CBO_CMP", cmp}, {"CBO_CBO", "225125"},
              {"CBO_QT_PR", 2}, {"CBO_QT_HR", 40}});
    Insere(c, tr, "TB_VEPE",
           {{"CHAVE", "1234567890"}, {"GESTOR", G}, {"CONDIC", C}, {"GRUPO", "01"}, {"ITEM", "000001"},
            {"DESCRICAO", "VALOR BRUTO"}, {"VALOR", "105.25"}, {"DT_MVM", cmp}});
    Insere(c, tr, "TB_TRMOTC", {{"GESTOR", G}, {"TRMOTC_A00", cmp}, {"TRMOTC_A02", "4309100012345"}});
    Insere(c, tr, "TB_RAS", {{"RA_GESTOR", G}, {"RA_UID", "2233445"}, {"RA_CMP", cmp}, {"RA_NMPCN", "FULANO"}});
    Insere(c, tr, "TB_UPSPRF",
           {{"PRF_GESTOR", G}, {"PRF_CMP", cmp}, {"PRF_CNES", "2233445"}, {"PRF_CNS", "123456789012345"},
            {"PRF_NOME", "BELTRANO"}});
    Insere(c, tr, "TB_EQUIPE",
           {{"EQP_GESTOR", G}, {"EQP_CMP", cmp}, {"EQP_CNES", "2233445"}, {"EQP_NOME", "EQUIPE UM"}});
    Insere(c, tr, "TB_PRDREP",
           {{"PRD_GESTOR", G}, {"PRD_CONDIC", C}, {"PRD_UID", "2233445"}, {"PRD_CMP", cmp}, {"PRD_QT_P", 1},
            {"PRD_VL_FED", "1.50"}});
  }
  // Rows are committed before keying so Calcula_Chaves works on them.
  tr.Commit();
  // The keys of the remittance class, as the export leaves them.
  ASSERT_TRUE(talmir::Calcula_Chaves(2));
  // Started if idle and committed so no transaction is open when the base closes.
  tr.Inicia_Se_Inativa();
  tr.Commit();
  dm->Fecha_Banco_Remessa();
  talmir::Estado() = antes;
}

std::string Base_Importacao::Cria_Remessa(const std::string& pasta, const std::vector<Gestor_Remessa>& gs,
                                          const std::string& cmp, char letra) {
  // With no managers the name uses "431490", the Gestor_Remessa default, and the base gets its
  // tables but no rows.
  const std::string nome = Nome_Remessa(gs.empty() ? "431490" : gs.front().gestor, cmp, letra);
  // The name without ".QXV", shared by the .GDB and the container.
  const std::string base = nome.substr(0, 17);
  Monta_Banco_Remessa(pasta, base, gs);
  talmir::Empacota_Remessa(pasta, base);
  std::error_code ec;
  // The error_code form means a missing file neither throws nor fails.
  std::filesystem::remove(pasta + base + ".GDB", ec);
  return nome;
}

long long Base_Importacao::Conta_Gestor(const std::string& tabela, const std::string& coluna,
                                        const std::string& gestor) {
  // Valor returns the count as text, which stoll turns into a number.
  return std::stoll(Valor("select count(*) from " + tabela + " where " + coluna + " = '" + gestor + "'"));
}

std::vector<std::string> Base_Importacao::Retrato_Consolidado() {
  std::vector<std::string> linhas;
  for (const auto& nome : catalogo::Ordem_CONS()) {
    // Tables the base lacks are skipped rather than queried.
    if (!dm->Existe_Tabela(nome)) continue;
    fb::Consulta q(dm->Juv_Local_IBDatabase, "select * from " + nome);
    for (q.Abre(); !q.Eof(); q.Proximo()) {
      std::string l = nome + ":";
      // Each row becomes "TABLE:|v1|v2|..." in column order.
      for (std::size_t i = 0; i < q.Quantos_Campos(); ++i) l += "|" + q[i].Texto();
      linhas.push_back(l);
    }
    q.Fecha();
  }
  // Sorting makes the snapshot independent of the engine's row order, so two snapshots holding the
  // same rows compare equal.
  std::sort(linhas.begin(), linhas.end());
  return linhas;
}

}  // namespace teste
