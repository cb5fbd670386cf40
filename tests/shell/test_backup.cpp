// Backup and restore of the local database: the round trip, the safe swap,
// failures that leave the live file untouched, and kills in the middle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "apoio_chaves.h"
#include "atualiza_banco.h"
#include "backup.h"
#include "banco_teste.h"
#include "integridade.h"
#include "recalculo.h"

namespace fs = std::filesystem;

namespace {

// The base has the consolidated tables plus two CNS_SS rows for manager 351000. The re-keying
// window is replaced by a function that records each tag and runs Calculo_Chaves on a memory
// panel, so a restore's recalculation runs without a window and can be counted.
class Backup : public teste::Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    Kit_Com_Consolidadas();
    teste::Insere_Com_Chaves(dm->Juv_Local_IBDatabase, dm->JUV_IBTransaction, "CNS_SS",
                             {{{"SS_GESTAO", "351000"}, {"SS_CGC", "1"}}, {{"SS_GESTAO", "351000"}, {"SS_CGC", "2"}}});
    talmir::Define_Janela_Calculo([this](int tag) {
      recalculos.push_back(tag);
      ui::Painel_Memoria p;
      talmir::Calculo_Chaves c(p);
      c.Tag = tag;
      return c.Executa();
    });
  }
  void TearDown() override {
    // Cleared so no later test reaches a function capturing this destroyed fixture.
    talmir::Define_Janela_Calculo(nullptr);
    Banco::TearDown();
  }
  // Every table's rows as sorted texts, and the columns of every table.
  std::map<std::string, std::multiset<std::string>> Conteudo() {
    std::map<std::string, std::multiset<std::string>> m;
    dm->JUV_IBTransaction.Inicia_Se_Inativa();
    for (const auto& t : talmir::Tabelas_Usuario(dm->Juv_Local_IBDatabase, dm->JUV_IBTransaction)) {
      fb::Consulta q(dm->Juv_Local_IBDatabase, dm->JUV_IBTransaction, "SELECT * FROM " + t);
      auto& linhas = m[t];
      for (q.Abre(); !q.Eof(); q.Proximo()) {
        std::string l;
        for (std::size_t i = 0; i < q.Quantos_Campos(); ++i) l += (q[i].Nulo() ? "<nulo>" : q[i].Texto()) + "|";
        linhas.insert(l);
      }
    }
    return m;
  }
  // User columns with their positions, then user index names, each sorted, so two bases compare
  // equal only with the same structure.
  std::string Esquema() {
    return Valor(
        "SELECT LIST(TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) || ':' || RDB$FIELD_POSITION, ' ') "
        "FROM (SELECT RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$FIELD_POSITION FROM RDB$RELATION_FIELDS "
        "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2)") +
           Valor("SELECT LIST(TRIM(RDB$INDEX_NAME), ' ') FROM (SELECT RDB$INDEX_NAME FROM RDB$INDICES "
                 "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1)");
  }
  std::string Gdk() { return pasta->Texto() + "COPIA.GDK"; }
  std::vector<int> recalculos;
};

TEST_F(Backup, BackupERestauracaoDevolvemAsMesmasLinhasComChavesValidas) {
  // The restore ends with the schema update: compare with a base already current.
  ASSERT_TRUE(talmir::Atualiza_Banco());
  auto antes = Conteudo();
  auto esquema = Esquema();
  dm->JUV_IBTransaction.Desfaz();
  talmir::Backup_Restore br;
  std::vector<std::string> memo;
  br.linha = [&memo](const std::string& l) { memo.push_back(l); };
  ASSERT_TRUE(br.Button3Click(Gdk()).ok) << mensagens.Textos().back();
  EXPECT_EQ(mensagens.Textos().back(), "Backup Concluído com Sucesso");
  EXPECT_FALSE(memo.empty());
  ASSERT_TRUE(fs::exists(Gdk()));

  // Something changes after the backup; the restore brings the backed-up rows back.
  Sql("DELETE FROM CNS_SS WHERE SS_CGC = '2'");
  memo.clear();
  auto r = br.Button2Click(Gdk());
  ASSERT_TRUE(r.ok) << r.erro;
  EXPECT_EQ(mensagens.Textos().back(), "Restauração Concluída com Sucesso");
  EXPECT_FALSE(memo.empty());
  EXPECT_EQ(recalculos, std::vector<int>{1});
  EXPECT_TRUE(dm->Juv_Local_IBDatabase.Conectado());
  EXPECT_EQ(Conteudo(), antes);
  EXPECT_EQ(Esquema(), esquema);
  // The restore's own options: pages of 4096 bytes, filled completely.
  EXPECT_EQ(Valor("select MON$PAGE_SIZE from MON$DATABASE"), "4096");
  talmir::Modo_Relatorio() = true;
  EXPECT_TRUE(talmir::Verifica_Chaves(3));
  talmir::Modo_Relatorio() = false;
  // Nothing is left beside the live file.
  EXPECT_FALSE(fs::exists(talmir::Arquivo_Restaurando(banco)));
  EXPECT_FALSE(fs::exists(talmir::Arquivo_Anterior(banco)));

  // The backup file is an ordinary one for the engine's own tool.
  auto g = teste::Executa("gbak -c -user sysdba -password " + std::string("pinecrest ") + Gdk() + " " +
                          pasta->Texto() + "GBAK.GDB 2>&1");
  EXPECT_EQ(g.codigo, 0) << g.texto;
  auto c = teste::Executa("printf 'select count(*) from CNS_SS;\\n' | isql-fb -u sysdba -q " + pasta->Texto() +
                          "GBAK.GDB");
  EXPECT_NE(c.texto.find("2"), std::string::npos) << c.texto;
}

TEST_F(Backup, FalhaOuCancelamentoNaoTocamOBancoVivo) {
  dm->JUV_IBTransaction.Desfaz();
  talmir::Backup_Restore br;
  ASSERT_TRUE(br.Button3Click(Gdk()).ok);
  std::string inteiro = teste::Le_Arquivo(Gdk());
  {
    std::ofstream t(pasta->Texto() + "CORTADO.GDK", std::ios::binary);
    // Half of a valid backup, so the restore fails partway through the data.
    t << inteiro.substr(0, inteiro.size() / 2);
  }
  {
    std::ofstream t(pasta->Texto() + "LIXO.GDK", std::ios::binary);
    t << "isto nao e um backup";
  }
  // mensagem tells apart a cancelled dialog, with no message and cancelado set, from a real
  // failure, which shows exactly one message without "Sucesso". In every case the live file's
  // bytes, the connection, the two CNS_SS rows, and the absence of a restoring file and of any
  // re-keying must all hold.
  struct Caso {
    const char* nome;
    std::string arquivo;
    bool mensagem;
  };
  const Caso casos[] = {
      {"cancelado", "", false},
      {"truncado", pasta->Texto() + "CORTADO.GDK", true},
      {"lixo", pasta->Texto() + "LIXO.GDK", true},
      {"inexistente", pasta->Texto() + "NAO_HA.GDK", true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    dm->JUV_IBTransaction.Desfaz();
    std::string antes = teste::Le_Arquivo(banco);
    mensagens.itens.clear();
    recalculos.clear();
    auto r = br.Button2Click(caso.arquivo);
    std::string saida;
    for (const auto& l : r.linhas) saida += l + "\n";
    EXPECT_FALSE(r.ok) << saida;
    EXPECT_EQ(r.cancelado, !caso.mensagem);
    EXPECT_TRUE(recalculos.empty()) << "no re-keying after a failed restore";
    if (caso.mensagem) {
      ASSERT_EQ(mensagens.itens.size(), 1u);
      EXPECT_FALSE(mensagens.itens[0].texto.empty());
      EXPECT_EQ(mensagens.itens[0].texto.find("Sucesso"), std::string::npos);
    } else {
      EXPECT_TRUE(mensagens.itens.empty());
    }
    EXPECT_TRUE(teste::Le_Arquivo(banco) == antes) << "live database changed";
    EXPECT_TRUE(dm->Juv_Local_IBDatabase.Conectado());
    EXPECT_EQ(Conta("CNS_SS"), 2);
    EXPECT_FALSE(fs::exists(talmir::Arquivo_Restaurando(banco)));
  }
  // A cancelled backup dialog starts nothing either.
  mensagens.itens.clear();
  EXPECT_TRUE(br.Button3Click("").cancelado);
  EXPECT_TRUE(mensagens.itens.empty());
}

TEST_F(Backup, MorteNoMeioDaRestauracaoDeixaUmBancoInteiro) {
  dm->JUV_IBTransaction.Desfaz();
  talmir::Backup_Restore br;
  ASSERT_TRUE(br.Button3Click(Gdk()).ok);
  // The backup has two CNS_SS rows and the live base is left with one, so each count tells which
  // database sits under the live name.
  Sql("DELETE FROM CNS_SS WHERE SS_CGC = '2'");
  dm->Desconecta_Banco();
  const std::string talmir = teste::Bin("talmir") + " --base " + pasta->Texto();
  // The child is killed at each stage of the restore, from starting the service to just after the
  // swap.
  for (const char* ponto : {"restauracao_servico", "restauracao_copia", "restauracao_troca", "restauracao_trocado"}) {
    SCOPED_TRACE(ponto);
    auto r = teste::Executa("TALMIR_MATAR_EM=" + std::string(ponto) + " " + talmir + " restaurar " + Gdk() +
                            " </dev/null 2>&1");
    EXPECT_NE(r.codigo, 0) << r.texto;
    // The live name holds a whole database: the old one (1 row) or the restored one (2).
    auto c = teste::Executa("printf \"select 'N=' || count(*) from CNS_SS; select 'C=' || count(*) from S_CTR;\\n\" | "
                            "isql-fb -u sysdba -q " + banco + " 2>&1");
    EXPECT_EQ(c.codigo, 0) << c.texto;
    // S_CTR must have its single row, which shows the file under the live name is a whole,
    // openable database.
    EXPECT_NE(c.texto.find("C=1"), std::string::npos) << c.texto;
    EXPECT_TRUE(c.texto.find("N=1") != std::string::npos || c.texto.find("N=2") != std::string::npos) << c.texto;
    // The next restore finds its leftovers and completes.
    r = teste::Executa(talmir + " restaurar " + Gdk() + " </dev/null 2>&1");
    EXPECT_EQ(r.codigo, 0) << r.texto;
    EXPECT_FALSE(fs::exists(talmir::Arquivo_Restaurando(banco)));
    EXPECT_FALSE(fs::exists(talmir::Arquivo_Anterior(banco)));
    auto d = teste::Executa(talmir + " verificar-integridade --classe CNS </dev/null 2>&1");
    EXPECT_EQ(d.codigo, 0) << d.texto;
    // Back to the one-row state for the next point.
    auto e = teste::Executa("printf \"delete from CNS_SS where SS_CGC = '2';\\ncommit;\\n\" | isql-fb -u sysdba -q " +
                            banco);
    EXPECT_EQ(e.codigo, 0) << e.texto;
  }
}

}  // namespace
