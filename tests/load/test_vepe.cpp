// The VEPE statement of a verified month: the report of a clean generated
// month against its golden copy, the S_VEPE rows with their keys and the
// attestation number read back after a restart, the sections' edge cases,
// and a statement that cannot be written leaving the base not verified.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "amostra.h"
#include "apoio_carga.h"
#include "carga_juv.h"
#include "chaves.h"
#include "cifra.h"
#include "configuracao.h"
#include "estado.h"
#include "rotinas.h"
#include "texto.h"
#include "verificacao.h"
#include "vepe.h"

namespace fs = std::filesystem;

namespace {

using teste::Linhas;

using talmir::Carga_DBF_JUV;
using talmir::Resultado_Carga;
using talmir::Verificacao;

std::string Le(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A label followed by its amount right-aligned in 15 characters.
std::string L(const std::string& rotulo, const std::string& valor) { return rotulo + talmir::Alinha_Direita(valor, 15); }
// A code's line: the description filled with blanks to the section's width.
std::string D(const std::string& inicio, const std::string& descricao, int largura, const std::string& valor) {
  return L(inicio + descricao + talmir::Espacos(largura - static_cast<int>(descricao.size())), valor);
}
const std::string kPF = "      PESSOA FÍSICA                                     ";
const std::string kPJ = "      PESSOA JURÍDICA                                   ";
const std::string kTotal = "      TOTAL                                             ";

bool Tem(const std::vector<std::string>& l, const std::string& prefixo) {
  for (const auto& x : l)
    if (x.rfind(prefixo, 0) == 0) return true;
  return false;
}

// The emission line carries the moment and the program's version.
std::string Normaliza(std::string s) {
  const std::string marca = "Emissão ";
  const auto i = s.find(marca);
  if (i == std::string::npos) return s;
  const auto fim = s.find("\r\n", i);
  const auto comp = s.find("      Competência: ", i);
  return s.substr(0, i) + marca + "<MOMENTO>      Versão: <VERSAO>" + s.substr(comp, fim - comp) + s.substr(fim);
}

const std::string kGolden = fs::path(__FILE__).parent_path().string() + "/golden/VEPE_230440_201512.TXT";
const std::string kVepe = "VEPE_230440_201512.TXT";

class Vepe : public teste::Base_Com_Kit {
 protected:
  void Carrega(bool verifica) {
    fs::remove_all(juv);
    amostra::Opcoes o;
    o.registros = 60;
    amostra::Gera_Processado(juv, o);
    carga = std::make_unique<Carga_DBF_JUV>(*dm, painel);
    if (verifica) resultado = talmir::Registra_Verificacao(*carga, *dm, painel);
    carga->DirectoryListBox1Click(juv);
    ASSERT_TRUE(carga->confirmar) << testing::PrintToString(carga->falhas);
    mensagens.respostas = {true};
    ASSERT_EQ(carga->sb_carregaClick(), verifica ? Resultado_Carga::Verificada : Resultado_Carga::Carregada)
        << testing::PrintToString(mensagens.Textos());
  }
  // The statement alone, on the loaded month as the SQL left it.
  std::vector<std::string> Relatorio(bool* ok = nullptr) {
    v = std::make_unique<Verificacao>(*dm, painel, *carga);
    const bool r = v->Gera_VEPE();
    if (ok) *ok = r;
    return Linhas(talmir::Estado().pasta + kVepe);
  }
  std::string Ctr() { return texto::Trim(Valor("select CTR_RESULT from S_CTR")); }
  // The run's statements belong to the data module: they go before it does.
  void TearDown() override {
    v.reset();
    carga.reset();
    Base_Com_Kit::TearDown();
  }
  std::unique_ptr<Carga_DBF_JUV> carga;
  std::unique_ptr<Verificacao> v;
  std::shared_ptr<talmir::Resultado_Verificacao> resultado;
};

// A clean month: the whole run writes the statement, its rows, marks the
// base verified; the report matches the golden copy byte for byte.
TEST_F(Vepe, MesLimpoConfereComORelatorioGuardado) {
  ASSERT_NO_FATAL_FAILURE(Carrega(true));
  ASSERT_TRUE(resultado->Sem_Erros()) << testing::PrintToString(mensagens.Textos());
  const std::string caminho = talmir::Estado().pasta + kVepe;
  EXPECT_EQ(resultado->vepe, caminho);
  ASSERT_TRUE(resultado->atestado);
  EXPECT_TRUE(resultado->erro_vepe.empty());
  EXPECT_EQ(Ctr(), "0");
  EXPECT_TRUE(painel.habilitado["SB_CONSOLIDA"]);
  EXPECT_EQ(mensagens.Textos().back(), "Verificação Concluida sem erros.\r\rRELATORIO " + kVepe + "\rGERADO na pasta " +
                                           talmir::Estado().pasta + "\r\rBase pronta para Consolidação.");

  const std::string feito = Le(caminho);
  if (std::getenv("TALMIR_GRAVA_GOLDEN")) std::ofstream(kGolden, std::ios::binary) << Normaliza(feito);
  EXPECT_EQ(Normaliza(feito), Le(kGolden));
  // No report header: the title is the first line.
  EXPECT_EQ(feito.rfind("JUV/KAZ      RELATÓRIO DE VALORES BRUTOS DE PROD.AMBULAT.      PÁGINA 1\r\n", 0), 0u);
  const auto l = Linhas(caminho);
  EXPECT_EQ(l.back(), std::to_string(*resultado->atestado) +
                          " DATA ____/____/_____    ASSINATURA DO GESTOR ____________________________");

  // S_VEPE: the empty element first, then one row per item, each with the
  // attestation number and a key built from its position and columns.
  fb::Consulta q(dm->Juv_Local_IBDatabase, dm->JUV_IBTransaction,
                 "select CHAVE, GESTOR, GRUPO, ITEM, DESCRICAO, VALOR, DT_MVM, CONDIC, check_sum from S_VEPE");
  dm->JUV_IBTransaction.Inicia_Se_Inativa();
  long long n = 0;
  std::set<std::string> grupos;
  for (q.Abre(); !q.Eof(); q.Proximo()) {
    ++n;
    const auto T = [&](const char* c) { return texto::Trim(q[c].Texto()); };
    EXPECT_EQ(T("CHAVE"), std::to_string(*resultado->atestado));
    EXPECT_EQ(T("GESTOR"), "230440");
    EXPECT_EQ(T("DT_MVM"), "201512");
    EXPECT_EQ(T("CONDIC"), "");
    grupos.insert(T("GRUPO"));
    if (n == 1) {
      EXPECT_EQ(T("GRUPO"), "0");
      EXPECT_EQ(T("ITEM"), "0");
      EXPECT_EQ(T("DESCRICAO"), "");
      EXPECT_EQ(T("VALOR"), "0");
    }
    const std::string texto = talmir::Formata_Numero(n, 8) + T("CHAVE") + T("GESTOR") + T("DESCRICAO") + T("VALOR") +
                              T("DT_MVM");
    EXPECT_EQ(talmir::Decifra_Texto(T("check_sum")), talmir::Texto_Chave(texto));
  }
  q.Fecha();
  EXPECT_GT(n, 10);
  EXPECT_EQ(grupos, (std::set<std::string>{"0", "1", "2", "3", "4", "5"}));

  // The attestation number survives a restart: it is read from S_VEPE.
  dm->Desconecta_Banco();
  ASSERT_TRUE(dm->Conecta_Banco());
  EXPECT_EQ(talmir::Numero_Atestado_VEPE(*dm), resultado->atestado);
  EXPECT_FALSE(dm->JUV_IBTransaction.Ativa());
}

// The sections' edge cases, each on the loaded month changed by SQL.
TEST_F(Vepe, CasosDasSecoes) {
  ASSERT_NO_FATAL_FAILURE(Carrega(false));
  auto& tr = dm->JUV_IBTransaction;
  auto Roda = [&](const std::vector<std::string>& sql) {
    tr.Inicia_Se_Inativa();
    for (const auto& s : sql) dm->Juv_Local_IBDatabase.Executa(s, tr);
    bool ok = false;
    auto l = Relatorio(&ok);
    EXPECT_TRUE(ok) << v->Falha_VEPE();
    return l;
  };
  const std::string bdp = "      =============== BOLETIM DE DIFERENÇA DE PAGAMENTO ===============";
  const std::string bdp02 = "      =BOLETIM DE DIFERENCA DE PAGAMENTO EXCLUIDOS DO TOTAL DO VEPE (*)=";
  {
    SCOPED_TRACE("sem credito");
    auto l = Roda({"delete from S_CRD"});
    EXPECT_TRUE(Tem(l, L(kPF, "0.00"))) << testing::PrintToString(l);
    EXPECT_TRUE(Tem(l, L(kPJ, "0.00")));
    EXPECT_TRUE(Tem(l, L(kTotal, "0.00")));
    const auto& it = v->Itens_VEPE();
    ASSERT_GE(it.size(), 3u);
    EXPECT_EQ(it[0].grupo, 0);
    EXPECT_EQ(it[0].descricao, "");
    EXPECT_EQ(it[1].grupo, 1);
    EXPECT_EQ(it[1].item, 1);
    EXPECT_EQ(it[1].valor, 0);
    EXPECT_EQ(it[2].item, 2);
    EXPECT_EQ(it[2].valor, 0);
    tr.Rollback();
  }
  {
    SCOPED_TRACE("CRD_IN_PF em branco conta como PJ");
    auto l = Roda({"update S_CRD set CRD_IN_PF = ' ', CRD_VL = 1000.5",
                   "update S_CRD set CRD_IN_PF = 'F', CRD_VL = 1234567.125 where CRD_CGCCPF = '20000000000100'"});
    EXPECT_TRUE(Tem(l, L(kPF, "1,234,567.13"))) << testing::PrintToString(l);
    EXPECT_TRUE(Tem(l, L(kPJ, "3,001.50")));
    EXPECT_TRUE(Tem(l, L(kTotal, "1,237,568.63")));
    tr.Rollback();
  }
  {
    SCOPED_TRACE("sem diferencas de pagamento");
    auto l = Roda({"delete from S_DPG"});
    EXPECT_FALSE(Tem(l, bdp)) << testing::PrintToString(l);
    EXPECT_FALSE(Tem(l, bdp02));
    tr.Rollback();
  }
  {
    SCOPED_TRACE("so do tipo 02, com as regras");
    auto l = Roda({"delete from S_DPG where DPG_PA <> '030101019' and DPG_RC = '0000'"});
    EXPECT_TRUE(Tem(l, bdp02)) << testing::PrintToString(l);
    EXPECT_TRUE(Tem(l, D("        02: ", "ASSISTENCIA FARMACEUTICA", 44, "3.50")));
    EXPECT_TRUE(Tem(l, D("      0001: ", "CONTRATO DE METAS", 44, "4.00")));
    EXPECT_TRUE(Tem(l, L(kTotal, "7.50")));
    EXPECT_FALSE(Tem(l, "      TOTAL DE BDP"));
    tr.Rollback();
  }
  {
    SCOPED_TRACE("so regras fora do 02: nenhuma secao");
    auto l = Roda({"delete from S_DPG where DPG_RC = '0000'"});
    EXPECT_FALSE(Tem(l, bdp)) << testing::PrintToString(l);
    EXPECT_FALSE(Tem(l, bdp02));
    EXPECT_FALSE(Tem(l, D("      0001: ", "CONTRATO DE METAS", 44, "4.00")));
    tr.Rollback();
  }
  {
    SCOPED_TRACE("FAEC e tipo 06");
    auto l = Roda({});
    // The FAEC code whole with its subtype's description; type 06 by its type's.
    const std::string rot_faec = "040012: TRANSPLANTES DE ORGAOS - AMBULATORIAL";
    const std::string mac = "06    : MEDIA E ALTA COMPLEXIDADE (MAC)";
    EXPECT_TRUE(Tem(l, "      " + rot_faec + talmir::Espacos(50 - static_cast<int>(rot_faec.size())) + " "))
        << testing::PrintToString(l);
    EXPECT_TRUE(Tem(l, "      " + mac + talmir::Espacos(50 - static_cast<int>(mac.size())) + " "));
    EXPECT_TRUE(Tem(l, "      TOTAL FAEC                                        "));
    bool faec = false;
    for (const auto& e : v->Itens_VEPE()) faec = faec || (e.grupo == 4 && e.item == 40012);
    EXPECT_TRUE(faec);
    tr.Rollback();
  }
}

// A statement that cannot be written is no success: its rows are rolled
// back, the base stays not verified ("9") and the user is told why.
struct Caso_Falha {
  const char* nome;
  std::vector<std::string> sql;
  std::string peso;
  std::string mensagem;
};

class Vepe_Falha : public Vepe, public ::testing::WithParamInterface<Caso_Falha> {
 protected:
  void Confere_Falhas(const std::vector<Caso_Falha>& casos) {
    for (const auto& c : casos) {
      SCOPED_TRACE(c.nome);
      ASSERT_NO_FATAL_FAILURE(Carrega(true));
      ASSERT_EQ(Ctr(), "0");
      cfg::Atual().Define("peso_atestado_vepe", c.peso);
      for (const auto& s : c.sql) {
        // A folder where the report should be: the file cannot be written.
        if (s == "pasta") {
          fs::remove(talmir::Estado().pasta + kVepe);
          fs::create_directory(talmir::Estado().pasta + kVepe);
        } else {
          Sql(s);
        }
      }
      mensagens.itens.clear();
      carga->verificacao(*carga);
      cfg::Atual().Define("peso_atestado_vepe", "1");
      const auto t = mensagens.Textos();
      ASSERT_GE(t.size(), 2u);
      EXPECT_EQ(t[t.size() - 2].rfind(c.mensagem, 0), 0u) << t[t.size() - 2];
      EXPECT_EQ(t.back().rfind("Verificação Concluida sem erros, mas o RELATORIO " + kVepe + " não foi gerado.\r", 0), 0u)
          << t.back();
      EXPECT_TRUE(resultado->Sem_Erros());
      EXPECT_TRUE(resultado->vepe.empty());
      EXPECT_FALSE(resultado->atestado);
      EXPECT_FALSE(resultado->erro_vepe.empty());
      EXPECT_EQ(Ctr(), "9");
      EXPECT_EQ(Valor("select count(*) from S_VEPE"), "0");
      if (c.sql.empty() || c.sql[0] != "pasta") {
        EXPECT_FALSE(fs::exists(talmir::Estado().pasta + kVepe));
      }
      fs::remove(talmir::Estado().pasta + kVepe);
      EXPECT_FALSE(painel.habilitado["SB_CONSOLIDA"]);
      EXPECT_FALSE(talmir::Numero_Atestado_VEPE(*dm));
      const auto resumo = Linhas(talmir::Estado().pasta + "RESUMO.TXT");
      EXPECT_TRUE(Tem(resumo, "RELATORIO VEPE NÃO GERADO: ")) << testing::PrintToString(resumo);
      // The checks above read in the production transaction; the next load drops the tables.
      if (dm->JUV_IBTransaction.Ativa()) dm->JUV_IBTransaction.Commit();
    }
  }
};

// Each case on a base of its own. A load that follows a failed statement in
// the same process can find S_VEPE still held by the engine ("object in use"),
// which is not what these cases are about.
TEST_P(Vepe_Falha, FalhaDoVepeNaoMarcaABaseVerificada) { Confere_Falhas({GetParam()}); }

INSTANTIATE_TEST_SUITE_P(
    Casos, Vepe_Falha,
    ::testing::Values(
        Caso_Falha{"numero do atestado acima de 32 bits", {}, "1000000",
                   "Atenção. Ocorreu o seguinte erro.\rREGRAS CONTRATUAIS\r"},
        Caso_Falha{"erro ao inserir uma linha",
                   {"alter table S_VEPE add constraint CK_VEPE_TESTE check (GRUPO <> '4')"}, "1",
                   "Atenção. Ocorreu o seguinte erro.\rREGRAS CONTRATUAIS\r"},
        Caso_Falha{"arquivo do relatorio impossivel de gravar", {"pasta"}, "1",
                   "Erro:2035 - Erro na gravação do arquivo: "},
        Caso_Falha{"secao com erro do banco", {"drop table S_RUB"}, "1",
                   "Atenção. Ocorreu o seguinte erro.\rTIPO E SUBTIPO DE FINANCIAMENTO\r"}));

}  // namespace
