// The consolidation of a verified month: the copy of every movement table
// into the consolidated tables stamped with the loaded base's manager, its
// registration in TB_CNS, the replacement of an earlier consolidation in one
// transaction, the state base's rule and the upgrade of older consolidated
// tables.
#include <gtest/gtest.h>

#include <map>

#include "apoio_remessa.h"
#include "catalogo.h"
#include "consolidacao.h"
#include "data_module.h"
#include "estrutura.h"
#include "exclusao.h"
#include "integridade.h"
#include "texto.h"
#include "ui.h"

namespace {

using talmir::Consolidacao;
using talmir::Resultado_Consolidacao;

class Consolida : public teste::Mes_Verificado {
 protected:
  Resultado_Consolidacao Executa() {
    janela = ui::Painel_Memoria();
    lista = std::make_unique<Consolidacao>(*dm, janela, *carga, &painel);
    lista->Timer1Timer();
    return lista->BitBtn3Click();
  }
  // Every consolidated table, row by row.
  std::string Retrato() {
    std::string r;
    for (const auto& t : catalogo::Ordem_CONS())
      if (dm->Existe_Tabela(t)) r += t + "\n" + Linhas(t);
    return r;
  }
  std::map<std::string, long long> Contagens() {
    std::map<std::string, long long> m;
    for (const auto& t : catalogo::Ordem_CONS()) m[t] = Conta(t);
    return m;
  }
  long long Num(const std::string& sql) { return std::stoll(Valor(sql)); }
  std::string Ultima() { return mensagens.itens.empty() ? "" : mensagens.itens.back().texto; }

  ui::Painel_Memoria janela;
  std::unique_ptr<Consolidacao> lista;
};

TEST_F(Consolida, CopiaOMesCarimbadoComOGestorERegistraEmTB_CNS) {
  ASSERT_EQ(Executa(), Resultado_Consolidacao::Concluida) << testing::PrintToString(mensagens.Textos());
  EXPECT_EQ(Ultima(), "Consolida\xE7\xE3o conclu\xED" "da");
  // Every table whole, but for the two filtered by the competence.
  for (const auto& p : talmir::Passos_Consolidacao()) {
    SCOPED_TRACE(p.destino);
    std::string origem = p.origem;
    if (std::string(p.destino) == "CNS_IPU") origem += " where IPU_CMP = '201512'";
    if (std::string(p.destino) == "CNS_VPA") origem += " where VPA_CMP = '201512'";
    EXPECT_EQ(Conta(p.destino), Num("select count(*) from " + origem));
  }
  EXPECT_GT(Conta("CNS_PRD"), 0);
  EXPECT_GT(Conta("CNS_VEPE"), 0);
  // Stamped with the manager, its condition and, in some tables, the competence.
  EXPECT_EQ(Num("select count(*) from CNS_PRD where PRD_GESTOR <> '230440' or PRD_CONDIC <> 'GP'"), 0);
  EXPECT_EQ(Num("select count(*) from CNS_UPS where UPS_CMP <> '201512' or UPS_GESTOR <> '230440'"), 0);
  EXPECT_EQ(Num("select count(*) from CNS_VEPE where GESTOR <> '230440' or CONDIC <> 'GP' or DT_MVM <> '201512'"),
            0);
  EXPECT_EQ(Num("select count(*) from CNS_SS where SS_CMP <> '201512' or SS_GESTAO <> '230440'"), 0);

  ASSERT_EQ(Conta("TB_CNS"), 1);
  fb::Consulta q(dm->Juv_Local_IBDatabase, "select * from TB_CNS");
  q.Abre();
  EXPECT_EQ(q["CNS_CMP"].Texto(), "201512");
  EXPECT_EQ(q["CNS_GESTOR"].Texto(), "230440");
  EXPECT_EQ(q["CNS_CONDIC"].Texto(), "GP");
  EXPECT_EQ(q["CNS_DEPARA"].Texto(), Valor("select SS_DPCNES from S_SS"));
  EXPECT_EQ(q["CNS_BDJUV"].Texto(), texto::Trim(carga->caixas["LE_BDJUV"]));
  EXPECT_EQ(q["CNS_JUV"].Texto(), texto::Trim(carga->caixas["LE_JUV"]));
  EXPECT_EQ(q["CNS_BDTALMIR"].Texto(), Valor("select CTR_TAB from S_CTR"));
  EXPECT_EQ(q["CNS_MINTALMIR"].Texto(), Valor("select CTR_EXE from S_CTR"));
  EXPECT_EQ(q["CNS_TALMIR"].Texto(), "03.25");
  EXPECT_EQ(q["CNS_CHAVE"].Texto(), kAtestado);
  q.Fecha();

  // The lists refilled, and the new keys hold.
  ASSERT_EQ(lista->CheckListBox2.size(), 1u);
  EXPECT_EQ(lista->CheckListBox2[0].substr(0, 14), "(GP) 230440 - ");
  EXPECT_TRUE(Consolidacao::Gestor_Consolidado("230440"));
  EXPECT_FALSE(Consolidacao::Gestor_Consolidado("230450"));
  EXPECT_TRUE(talmir::Verifica_Chaves(3)) << testing::PrintToString(mensagens.Textos());
  EXPECT_EQ(janela.progresso["Gauge6"].second, 22);
}

// No leaves everything as it was; Yes replaces the manager with the same counts.
TEST_F(Consolida, SegundaVezSubstituiComAsMesmasContagens) {
  ASSERT_EQ(Executa(), Resultado_Consolidacao::Concluida) << testing::PrintToString(mensagens.Textos());
  const auto contagens = Contagens();
  const std::string antes = Retrato();

  mensagens.itens.clear();
  mensagens.respostas = {false};
  EXPECT_EQ(Executa(), Resultado_Consolidacao::Recusada);
  ASSERT_FALSE(mensagens.itens.empty());
  EXPECT_EQ(mensagens.itens[0].texto, "Gestor (GP)230440 ja consolidado. Deseja Substituir a base consolidada?");
  EXPECT_EQ(Retrato(), antes);

  mensagens.respostas = {true};
  ASSERT_EQ(Executa(), Resultado_Consolidacao::Concluida) << testing::PrintToString(mensagens.Textos());
  EXPECT_EQ(Contagens(), contagens);
  EXPECT_TRUE(talmir::Verifica_Chaves(3));
}

// Programming and local values of another competence stay behind; the other
// tables go whole whatever competence their rows name.
TEST_F(Consolida, SoProgramacaoEValoresLocaisFiltramACompetencia) {
  for (const char* sql : {"update S_IPU set IPU_CMP = '201511' where RDB$DB_KEY = (select first 1 RDB$DB_KEY from S_IPU)",
                          "update S_VPA set VPA_CMP = '201511' where RDB$DB_KEY = (select first 1 RDB$DB_KEY from S_VPA)",
                          "update S_SRV set SRV_CMP = '201511' where RDB$DB_KEY = (select first 1 RDB$DB_KEY from S_SRV)"})
    Sql(sql);
  for (const char* t : {"S_IPU", "S_VPA", "S_SRV"}) {
    ASSERT_GT(Conta(t), 1) << t;
    Rechaveia(t);
  }
  ASSERT_EQ(Executa(), Resultado_Consolidacao::Concluida) << testing::PrintToString(mensagens.Textos());
  EXPECT_EQ(Conta("CNS_IPU"), Conta("S_IPU") - 1);
  EXPECT_EQ(Conta("CNS_VPA"), Conta("S_VPA") - 1);
  EXPECT_EQ(Conta("CNS_SRV"), Conta("S_SRV"));
  EXPECT_EQ(Num("select count(*) from CNS_IPU where IPU_CMP = '201511'"), 0);
}

// The per-establishment steps take rows without an establishment code too
// ("= :CNES" would never match them).
TEST_F(Consolida, LinhasSemEstabelecimentoSaoCopiadas) {
  for (const char* t : {"S_PRD", "S_APA", "S_BPI"}) {
    const std::string uid = std::string(t).substr(2) + "_UID";
    Sql(std::string("update ") + t + " set " + uid + " = null where RDB$DB_KEY = (select first 1 RDB$DB_KEY from " +
        t + ")");
    ASSERT_EQ(Num(std::string("select count(*) from ") + t + " where " + uid + " is null"), 1) << t;
    Rechaveia(t);
  }
  ASSERT_EQ(Executa(), Resultado_Consolidacao::Concluida) << testing::PrintToString(mensagens.Textos());
  EXPECT_EQ(Conta("CNS_PRD"), Conta("S_PRD"));
  EXPECT_EQ(Conta("CNS_APA"), Conta("S_APA"));
  EXPECT_EQ(Conta("CNS_BPI"), Conta("S_BPI"));
}

// Both managers of S_SS are listed and keep their codes in CNS_SS; everything
// else, TB_CNS included, carries the loaded manager.
TEST_F(Consolida, DuasLinhasEmS_SS) {
  Sql("insert into S_SS select SS_UFIBGE, SS_UFSIGL, SS_UFNOME, 'OUTRO GESTOR', SS_SIGL, SS_CGC, SS_IN, SS_ABDV, "
      "SS_CCDV, 'PA', '230450', SS_CONVBB, SS_DPCNES, check_sum from S_SS");
  Rechaveia("S_SS");
  ASSERT_EQ(Executa(), Resultado_Consolidacao::Concluida) << testing::PrintToString(mensagens.Textos());
  Consolidacao c(*dm, janela, *carga);
  c.Timer1Timer();
  ASSERT_EQ(c.CheckListBox1.size(), 2u);
  EXPECT_EQ(c.CheckListBox1[1], "(PA) 230450 - OUTRO GESTOR");
  EXPECT_EQ(Valor("select list(SS_GESTAO || SS_CONDIC, ',') from (select SS_GESTAO, SS_CONDIC from CNS_SS order by 1)"),
            "230440GP,230450PA");
  EXPECT_EQ(Num("select count(*) from TB_CNS where CNS_GESTOR = '230440' and CNS_CONDIC = 'GP'"), 2);
  EXPECT_EQ(Num("select count(*) from CNS_PRD where PRD_GESTOR <> '230440'"), 0);
  EXPECT_TRUE(talmir::Verifica_Chaves(3));
}

// The integrity check of the movement tables ends the program on a corrupt
// table, except for the state base, which skips it and which a flag left by
// an earlier check must not stop; the state base re-keys only TB_CNS.
TEST_F(Consolida, BaseEstadualSemVerificacaoDeChaves) {
  struct Caso {
    const char* gestor;
    const char* condicao;
    bool termina;
  };
  for (const Caso& caso : {Caso{"230440", "GP", true}, Caso{"350000", "PA", false}}) {
    SCOPED_TRACE(caso.gestor);
    amostra::Opcoes o;
    o.registros = 60;
    o.gestor = caso.gestor;
    o.condicao = caso.condicao;
    Mes(o);
    if (HasFatalFailure()) return;
    ASSERT_EQ(carga->caixas["LE_GESTAO"], caso.gestor);
    Sql("update S_PRD set check_sum = 'corrompida' where RDB$DB_KEY = (select first 1 RDB$DB_KEY from S_PRD)");
    talmir::Falha_Integridade() = true;
    if (caso.termina) {
      EXPECT_THROW(Executa(), ui::Fim_Programa);
      EXPECT_FALSE(dm->Existe_Tabela("TB_CNS") && Conta("TB_CNS") > 0);
      continue;
    }
    ASSERT_EQ(Executa(), Resultado_Consolidacao::Concluida) << testing::PrintToString(mensagens.Textos());
    EXPECT_EQ(Valor("select CNS_GESTOR from TB_CNS"), "350000");
    // The production keeps the keys it had in the movement table.
    EXPECT_EQ(Num("select count(*) from CNS_PRD c where exists (select 1 from S_PRD s where s.check_sum = c.check_sum)"),
              Conta("CNS_PRD"));
  }
}

// A failure at a copy step or at the re-keying rolls the whole replacement
// back: the earlier consolidation stays row for row; the next run succeeds.
TEST_F(Consolida, FalhaDeixaAConsolidacaoAnterior) {
  ASSERT_EQ(Executa(), Resultado_Consolidacao::Concluida) << testing::PrintToString(mensagens.Textos());
  const std::string antes = Retrato();
  Sql("create exception E_TESTE 'falha provocada'");
  struct Caso {
    const char* gatilho;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"CNS_UPS before insert", "Erro:2116 - Problemas na Consolida\xE7\xE3o de Estabelecimentos "},
      {"CNS_UPSPRF before insert", "Erro:2124 - Problemas na Consolida\xE7\xE3o do CNS_UPSPRF"},
      {"TB_CNS before insert", "Erro:2123 - Problemas na Consolida\xE7\xE3o de Gestor "},
      {"CNS_PRD before update", "Erro:2125 - Problemas na Consolida\xE7\xE3o"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.gatilho);
    Sql(std::string("create trigger T_TESTE for ") + caso.gatilho + " as begin exception E_TESTE; end");
    mensagens.itens.clear();
    mensagens.respostas = {true};
    EXPECT_EQ(Executa(), Resultado_Consolidacao::Falhou);
    bool achou = false;
    for (const auto& m : mensagens.Textos()) achou |= m.rfind(caso.mensagem, 0) == 0;
    EXPECT_TRUE(achou) << testing::PrintToString(mensagens.Textos());
    EXPECT_EQ(Retrato(), antes);
    Sql("drop trigger T_TESTE");
  }
  mensagens.respostas = {true};
  ASSERT_EQ(Executa(), Resultado_Consolidacao::Concluida) << testing::PrintToString(mensagens.Textos());
  EXPECT_TRUE(talmir::Verifica_Chaves(3));
}

// The manager is the loaded base's: boxes naming another manager or condition
// refuse, and a base not verified clean ends the program.
TEST_F(Consolida, RecusaOutroGestorEBaseComErro) {
  const std::pair<const char*, const char*> caixas[] = {{"230450", "GP"}, {"230440", "PA"}};
  for (const auto& [g, c] : caixas) {
    SCOPED_TRACE(g);
    carga->caixas["LE_GESTAO"] = g;
    carga->caixas["LE_HA"] = c;
    mensagens.itens.clear();
    EXPECT_EQ(Executa(), Resultado_Consolidacao::Recusada);
    EXPECT_EQ(Ultima().rfind("Erro:2126 - A base carregada \xE9 do gestor (GP)230440", 0), 0u) << Ultima();
    EXPECT_EQ(Conta("TB_CNS"), 0);
  }
  carga->caixas["LE_GESTAO"] = "230440";
  carga->caixas["LE_HA"] = "GP";
  Sql("update S_CTR set CTR_RESULT = '1'");
  Consolidacao c(*dm, janela, *carga);
  c.Timer1Timer();
  EXPECT_FALSE(c.consolidar);
  EXPECT_TRUE(c.CheckListBox1.empty());
  EXPECT_FALSE(janela.habilitado["BitBtn3"]);
  EXPECT_THROW(c.BitBtn3Click(), ui::Fim_Programa);
  EXPECT_EQ(Ultima(), "Remessa Com Erro. Verifique Relatorio.");
}

// An older consolidated CNS_PRD (PRD_RUB of 4, no PRD_VL_P and PRD_CPX) and
// CNS_APA (APA_VARIA of 100) reach the current layout with their rows,
// whichever of the table creation and the structure adjustment runs first.
TEST_F(Consolida, TabelasConsolidadasAntigasSaoAtualizadas) {
  for (bool cria_primeiro : {true, false}) {
    SCOPED_TRACE(cria_primeiro);
    // The engine keeps a table altered and then used in this attachment "in
    // use" for a DROP: the second round starts on a new connection.
    dm->Desconecta_Banco();
    ASSERT_TRUE(dm->Conecta_Banco());
    dm->Cria_tabelas_banco("CONS");
    mensagens.itens.clear();
    for (const char* t : {"CNS_PRD", "CNS_APA"}) Sql(std::string("drop table ") + t);
    auto antiga = [](const char* tabela, std::vector<std::pair<std::string, std::string>> trocas) {
      std::string ddl = catalogo::Sql_Cria_Tabela(catalogo::Local(tabela));
      for (const auto& [de, para] : trocas) {
        auto i = ddl.find(de);
        EXPECT_NE(i, std::string::npos) << de;
        if (i != std::string::npos) ddl.replace(i, de.size(), para);
      }
      return ddl;
    };
    Sql(antiga("CNS_PRD", {{"PRD_RUB VARCHAR(6)", "PRD_RUB VARCHAR(4)"},
                           {", PRD_VL_P DOUBLE PRECISION", ""},
                           {", PRD_CPX VARCHAR(1)", ""}}));
    Sql(antiga("CNS_APA", {{"APA_VARIA VARCHAR(141)", "APA_VARIA VARCHAR(100)"}}));
    for (int i = 0; i < 3; ++i)
      Sql("insert into CNS_PRD (PRD_GESTOR, PRD_CONDIC, PRD_UID, PRD_RUB, check_sum) values ('999999', 'GP', '000000" +
          std::to_string(i) + "', 'AB1" + std::to_string(i) + "', 'x')");
    Sql("insert into CNS_APA (APA_GESTOR, APA_VARIA, check_sum) values ('999999', 'VARIA', 'x')");

    if (cria_primeiro) dm->Cria_tabelas_banco("CONS");
    EXPECT_TRUE(talmir::Ajusta_estrutura_cns()) << testing::PrintToString(mensagens.Textos());
    if (!cria_primeiro) dm->Cria_tabelas_banco("CONS");
    EXPECT_TRUE(mensagens.itens.empty()) << testing::PrintToString(mensagens.Textos());
    EXPECT_EQ(Valor("select list(PRD_RUB, ',') from (select PRD_RUB from CNS_PRD order by 1)"), "AB10,AB11,AB12");
    auto tamanho = [&](const char* t, const char* c) {
      return Valor(std::string("select b.RDB$FIELD_LENGTH from RDB$RELATION_FIELDS a, RDB$FIELDS b where "
                               "a.RDB$FIELD_SOURCE = b.RDB$FIELD_NAME and a.RDB$RELATION_NAME = '") +
                   t + "' and a.RDB$FIELD_NAME = '" + c + "'");
    };
    EXPECT_EQ(tamanho("CNS_PRD", "PRD_RUB"), "6");
    EXPECT_EQ(tamanho("CNS_APA", "APA_VARIA"), "141");
    EXPECT_NE(tamanho("CNS_PRD", "PRD_VL_P"), "");
    EXPECT_NE(tamanho("CNS_PRD", "PRD_CPX"), "");
    // A second adjustment finds nothing to do.
    EXPECT_TRUE(talmir::Ajusta_estrutura_cns());

    // The copy names its columns: the added ones at the table's end take the values of their name.
    mensagens.respostas = {true};
    ASSERT_EQ(Executa(), Resultado_Consolidacao::Concluida) << testing::PrintToString(mensagens.Textos());
    EXPECT_EQ(Conta("CNS_PRD"), Conta("S_PRD") + 3);
    EXPECT_EQ(Num("select count(*) from CNS_PRD c where PRD_GESTOR = '230440' and not exists (select 1 from S_PRD s "
                  "where s.PRD_UID = c.PRD_UID and s.PRD_RUB = c.PRD_RUB and s.PRD_CPX is not distinct from c.PRD_CPX)"),
              0);
    ASSERT_TRUE(talmir::Exclui_Gestor_Consolidado("230440"));
  }
}

}  // namespace
