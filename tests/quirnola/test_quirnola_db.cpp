// The extraction into the work table and the report launch, on real dialect-1
// production databases and real dBase files in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apoio_quirnola.h"

namespace {

namespace fs = std::filesystem;
using teste::Pad;
using Extracao = quirnola::FrmPrincipal_Nucleo::Extracao;

// Tests compare the whole text, not just a part of it.
const char* kSucesso = "Valores gerado com sucesso. Para ver o relatorio, clique no botao <<Visualizar Relatorio>>.";

class Extracao_Quirnola : public teste::Pasta_Quirnola {
 protected:
  // Three AIHs with three AIH lines, four ambulatory lines and one TB_APA row, all for
  // municipality 230440 in competence 201906.
  void Mes_Completo() {
    // The third AIH line belongs to AIH 1 but is at CNES 9999999, so its 1000 is not counted: AIH
    // 1 is worth 100.25 + 50 = 150.25.
    Hospitalar({{1, "0", "01", "2319501234567", "201906", "2480045", "230440", "0405050097", "01", "06"},
                {2, "1", "03", "2319111234568", "201906", "2480045", "230370", "0301010072", "02", "04"},
                {3, "0", "01", "2319101234569", "201906", "2528800", "230440", "", "01", "06"}},
               {{1, "201906", "2480045", "2319501234567", "0405050097", 100.25},
                {1, "201906", "2480045", "2319501234567", "0405050097", 50},
                {1, "201906", "9999999", "2319501234567", "0405050097", 1000}});
    // The last line's number starts with "11", not "23", and its quantity and value are 0.
    Ambulatorial({{"230440", "2528800", "201906", "0405050097", 2, 30.5, "2319601111111", "060000"},
                  {"230440", "2528800", "201906", "0301010072", 1, 5, "", "010000"},
                  {"230440", "2528800", "201906", "0405050100", 3, 7.25, "2319202222222", "040000"},
                  {"230440", "2561492", "201906", "0301010072", 0, 0, "1111111111111", "070000"}},
                 {{"2528800", "2319601111111", "201906", "01"}});
  }
};

TEST_F(Extracao_Quirnola, CadaLinhaDeProducaoViraUmRegistro) {
  Mes_Completo();
  // Each extraction runs against a fresh folder, so rows come back in insertion order: the three
  // AIHs, then the four ambulatory lines.
  ASSERT_EQ(Extrai(), Extracao::Sucesso);
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{kSucesso});
  // On success focus moves to the report button.
  EXPECT_EQ(foco, "Button3");
  auto r = Trabalho();
  // 3 AIHs + 4 ambulatory lines = 7 rows.
  ASSERT_EQ(r.size(), 7u);

  // An elective federal AIH ("50"), its value the sum of its own lines.
  EXPECT_EQ(r[0]["SISTEMA"], "ZOK");
  EXPECT_EQ(r[0]["DATCPT"], "201906");
  // The last three digits of 230440 are right-aligned in four characters: " 440".
  EXPECT_EQ(r[0]["CODMNC"], " 440");
  EXPECT_EQ(r[0]["CNES"], "2480045");
  EXPECT_EQ(r[0]["ESPEC"], "01");
  // The first six digits of AIH number 2319501234567 give "231950".
  EXPECT_EQ(r[0]["TP_APC_AIH"], "231950");
  EXPECT_EQ(r[0]["DSCR_TIPO"], Pad("AIH Eletiva Federal", 40));
  EXPECT_EQ(r[0]["TP_PROC"], "1");  // 0405050097 although its entry ends with a blank
  EXPECT_EQ(r[0]["DSCR_PROC"], "Eletiva Federal");
  EXPECT_EQ(r[0]["TP_FINANCI"], "06");
  EXPECT_EQ(r[0]["DSCR_FINAN"], Pad("MAC", 40));
  EXPECT_EQ(r[0]["CAR_ATEND"], "01");
  EXPECT_EQ(r[0]["DSCR_ATEND"], Pad("ELETIVO", 40));
  // QTDE is right-aligned in 12 characters, VALOR in 16 with two decimals: 150.25.
  EXPECT_EQ(r[0]["QTDE"], "           1");
  EXPECT_EQ(r[0]["VALOR"], "          150.25");
  EXPECT_EQ(r[0]["N_AIH"], "2319501234567");
  EXPECT_EQ(r[0]["SITUACAO"], "0");
  // Type "11" has no description; an AIH without lines is worth 0; the
  // hospital's own municipality.
  EXPECT_EQ(r[1]["DSCR_TIPO"], Pad("", 40));
  EXPECT_EQ(r[1]["VALOR"], "            0.00");
  EXPECT_EQ(r[1]["QTDE"], "           1");
  // 230370 gives " 370".
  EXPECT_EQ(r[1]["CODMNC"], " 370");
  EXPECT_EQ(r[1]["SITUACAO"], "1");
  EXPECT_EQ(r[1]["DSCR_FINAN"], Pad("FAEC", 40));
  EXPECT_EQ(r[1]["DSCR_ATEND"], Pad("URGENCIA", 40));
  // An empty procedure code is not elective.
  EXPECT_EQ(r[2]["TP_PROC"], "2");
  // DSCR_PROC is 15 wide; "Eletiva Federal" fills it exactly, so r[0] needs no padding.
  EXPECT_EQ(r[2]["DSCR_PROC"], Pad("Rotina", 15));

  // Ambulatory: an APAC found in TB_APA.
  EXPECT_EQ(r[3]["SISTEMA"], "JUV");
  EXPECT_EQ(r[3]["ESPEC"], "01");
  // APAC 2319601111111 gives "231960", and its TB_APA row supplies CAR_ATEND "01".
  EXPECT_EQ(r[3]["TP_APC_AIH"], "231960");
  EXPECT_EQ(r[3]["DSCR_TIPO"], Pad("APAC Eletiva Federal", 40));
  EXPECT_EQ(r[3]["CAR_ATEND"], "01");
  EXPECT_EQ(r[3]["QTDE"], "           2");
  EXPECT_EQ(r[3]["VALOR"], "           30.50");
  EXPECT_EQ(r[3]["SITUACAO"], "0");
  EXPECT_EQ(r[3]["N_AIH"], "2319601111111");
  // No APAC number: "999999"; no TB_APA row: "99".
  EXPECT_EQ(r[4]["ESPEC"], "80");
  EXPECT_EQ(r[4]["TP_APC_AIH"], "999999");
  EXPECT_EQ(r[4]["DSCR_TIPO"], Pad("OUTROS PROCEDIMENTOS", 40));
  EXPECT_EQ(r[4]["CAR_ATEND"], "99");
  EXPECT_EQ(r[4]["DSCR_ATEND"], Pad("CARATER DE ATENDIMENTO N ESPEFICICADO", 40));
  EXPECT_EQ(r[4]["DSCR_FINAN"], Pad("PAB", 40));
  // An APAC missing from TB_APA; 0405050100 is elective too.
  EXPECT_EQ(r[5]["TP_APC_AIH"], "231920");
  EXPECT_EQ(r[5]["CAR_ATEND"], "99");
  EXPECT_EQ(r[5]["TP_PROC"], "1");
  // A number without "23" is no APAC of the state.
  EXPECT_EQ(r[6]["TP_APC_AIH"], "999999");
  // A zero quantity is written as 0 and not skipped.
  EXPECT_EQ(r[6]["QTDE"], "           0");

  // Both bars end at 100 out of 100 once both systems are processed.
  EXPECT_EQ(painel.progresso["ProgressBar1"], std::make_pair(100LL, 100LL));
  EXPECT_EQ(painel.progresso["ProgressBar2"], std::make_pair(100LL, 100LL));
  // The counters show 3 hospital rows and 4 ambulatory rows, each finished.
  EXPECT_EQ(painel.textos["Label_Atual_ZOK"], "3");
  EXPECT_EQ(painel.textos["Label_Total_ZOK"], "3");
  EXPECT_EQ(painel.textos["Label_Atual_JUV"], "4");
  EXPECT_EQ(painel.textos["Label_Total_JUV"], "4");
}

TEST_F(Extracao_Quirnola, SoAmbulatorialEOutroMunicipioDepois) {
  Mes_Completo();
  ASSERT_EQ(Extrai(), Extracao::Sucesso);
  // Only an ambulatory file exists for 230010, and the work table still holds the first run's
  // rows.
  Ambulatorial({{"230010", "2528800", "201906", "0301010072", 1, 5, "", "010000"}}, {}, "230010");
  ASSERT_EQ(Extrai("230010"), Extracao::Sucesso);
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{kSucesso});
  auto r = Trabalho();
  // The second extraction replaces the table; it does not append to it.
  ASSERT_EQ(r.size(), 1u);  // nothing of the first run is left
  EXPECT_EQ(r[0]["SISTEMA"], "JUV");
  // 230010 gives "010", written as "  10".
  EXPECT_EQ(r[0]["CODMNC"], "  10");
}

TEST_F(Extracao_Quirnola, CompetenciaAusenteOuSemArquivos) {
  Mes_Completo();
  struct Caso { const char* competencia; Extracao resultado; const char* mensagem; const char* foco; };
  // An empty competence is caught before any file lookup; "-" (the combo's separator entry), a
  // month with no files and a value with directory parts all end in Sem_Arquivos.
  const Caso casos[] = {
      {"", Extracao::Sem_Competencia, "Informe a competencia.", "ComboBox1"},
      {"-", Extracao::Sem_Arquivos, "Atenção! não existe arquivos de Produção JUV/ZOK.", "Button1"},
      {"202001", Extracao::Sem_Arquivos, "Atenção! não existe arquivos de Produção JUV/ZOK.", "Button1"},
      {"../../201906", Extracao::Sem_Arquivos, "Atenção! não existe arquivos de Produção JUV/ZOK.", "Button1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.competencia);
    EXPECT_EQ(Extrai("230440", c.competencia), c.resultado);
    EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{c.mensagem});
    EXPECT_EQ(foco, c.foco);
  }
  // The message holds Windows-1252 bytes.
  EXPECT_NE(mensagens.Textos()[0].find("\xE7\xE3o"), std::string::npos);
}

TEST_F(Extracao_Quirnola, FalhaNoMeioNaoDeixaTabelaParcial) {
  // The second AIH has a financing code that is not a number.
  Hospitalar({{1, "0", "01", "2319501234567", "201906", "2480045", "230440", "0405050097", "01", "06"},
              {2, "0", "01", "2319501234568", "201906", "2480045", "230440", "0405050097", "01", "X6"}},
             {});
  // The first AIH is valid, yet the whole extraction fails.
  EXPECT_EQ(Extrai(), Extracao::Falha);
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  // The message quotes the bad value and names its source field.
  EXPECT_NE(mensagens.Textos()[0].find("'X6'"), std::string::npos) << mensagens.Textos()[0];
  EXPECT_NE(mensagens.Textos()[0].find("AH_FINANCIAMENTO"), std::string::npos);
  // Nothing of the valid first AIH stays in the table.
  EXPECT_TRUE(Trabalho().empty());
  mensagens.itens.clear();
  // After a failed extraction the report is refused and points back to the extraction button.
  EXPECT_EQ(nucleo->Button3Click(false), "");
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  EXPECT_NE(mensagens.Textos()[0].find("<<Gerar Valores>>"), std::string::npos);
}

TEST_F(Extracao_Quirnola, ArquivoDanificadoMostraAMensagemDoBanco) {
  Mes_Completo();
  {
    // The hospital database is replaced by 9000 bytes that are not a database.
    std::ofstream f(Caminho("HM"), std::ios::binary | std::ios::trunc);
    f << std::string(9000, 'x');
  }
  EXPECT_EQ(Extrai(), Extracao::Falha);
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  // The engine's own reason, not a text of ours alone.
  EXPECT_NE(mensagens.Textos()[0].find("not a valid database"), std::string::npos) << mensagens.Textos()[0];
  EXPECT_TRUE(Trabalho().empty());
}

TEST_F(Extracao_Quirnola, TabelaDeTrabalhoAusenteOuEstranha) {
  Mes_Completo();
  // With the work table gone, extraction fails with a message that names the file.
  fs::remove(pasta.caminho() / "quirnola.dbf");
  EXPECT_EQ(Extrai(), Extracao::Falha);
  EXPECT_NE(mensagens.Textos().at(0).find("quirnola.dbf"), std::string::npos);
  // Another table under that name is left as it is.
  fs::copy_file(pasta.caminho() / "ctd.dbf", pasta.caminho() / "quirnola.dbf");
  EXPECT_EQ(Extrai(), Extracao::Falha);
  EXPECT_NE(mensagens.Textos().at(0).find("SISTEMA"), std::string::npos);
  EXPECT_EQ(teste::Le_Arquivo(pasta.caminho() / "quirnola.dbf"), teste::Le_Arquivo(pasta.caminho() / "ctd.dbf"));
}

// Opens each production database in dialect 1 and asks the monitoring table which dialect the
// database itself has.
TEST_F(Extracao_Quirnola, BancosDeProducaoDialeto1) {
  Mes_Completo();
  for (const char* prefixo : {"HM", "AM"}) {
    fb::Conexao c;
    c.arquivo = Caminho(prefixo);
    c.parametros.senha = "pinecrest";
    c.parametros.dialeto = 1;
    c.Conecta();
    c.transacao().Inicia();
    fb::Consulta q(c, c.transacao(), "select mon$sql_dialect from mon$database");
    q.Abre();
    EXPECT_EQ(q[0].Inteiro(), 1) << prefixo;
    q.Fecha();
    c.transacao().Commit();
  }
}

// Same fixture and month as the extraction tests; only the report button is exercised.
class Relatorio_Quirnola : public Extracao_Quirnola {};

TEST_F(Relatorio_Quirnola, RecusaOutroMunicipioOuCompetencia) {
  Mes_Completo();
  ASSERT_EQ(Extrai(), Extracao::Sucesso);
  struct Caso { const char* municipio; const char* competencia; };
  // Another municipality or another month than the one extracted is refused, and the message names
  // the extracted municipality.
  for (const Caso& c : {Caso{"230010", "201906"}, Caso{"230440", "201907"}}) {
    mensagens.itens.clear();
    nucleo->Edit1 = c.municipio;
    nucleo->ComboBox1 = c.competencia;
    EXPECT_EQ(nucleo->Button3Click(false), "");
    ASSERT_EQ(mensagens.Textos().size(), 1u);
    EXPECT_NE(mensagens.Textos()[0].find("230440"), std::string::npos);
    EXPECT_NE(mensagens.Textos()[0].find(std::string("Gerar Valores")), std::string::npos);
  }
  mensagens.itens.clear();
  // An empty competence is refused before the extraction is compared, and focus goes to the combo
  // box.
  nucleo->ComboBox1 = "";
  EXPECT_EQ(nucleo->Button3Click(false), "");
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Informe a competencia."});
  EXPECT_EQ(foco, "ComboBox1");
}

TEST_F(Relatorio_Quirnola, AbreORelatorioQueOGeradorGravou) {
  // A 21-character name: the generator's file carries two "_" before the year.
  Ambulatorial({{"231250", "2528800", "201906", "0405050097", 2, 30.5, "", "060000"}}, {}, "231250");
  ASSERT_EQ(Extrai("231250"), Extracao::Sucesso);
  const fs::path registro = pasta.caminho() / "editor.txt";
  const fs::path script = pasta.caminho() / "editor.sh";
  {
    std::ofstream f(script);
    f << "#!/bin/sh\nprintf '%s' \"$1\" > '" << registro.string() << "'\n";
  }
  // owner_all makes the script executable.
  fs::permissions(script, fs::perms::owner_all);
  nucleo->editor = script.string();
  bool animou = false;
  // Records whether the animation was switched on at least once during the call.
  nucleo->Animacao = [&](bool sim) { animou = animou || sim; };
  mensagens.itens.clear();
  std::string caminho = nucleo->Button3Click(true);
  EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{"Relatorio gerado com sucesso."});
  EXPECT_TRUE(animou);
  ASSERT_EQ(fs::path(caminho).filename(), "MUNICIPIO_231250_SAO_JOAO_DO_JAGUARIBE__2019_06.TXT");
  EXPECT_GT(fs::file_size(caminho), 0u);
  // The editor is not waited on by Button3Click: poll up to 500 × 10 ms for its output, then wait
  // a little more so printf has finished.
  for (int i = 0; i < 500 && !fs::exists(registro); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(teste::Le_Arquivo(registro), caminho);
}

TEST_F(Relatorio_Quirnola, SemProducaoAprovadaNenhumArquivoEAberto) {
  // The only AIH has SITUACAO "1", so no approved production exists.
  Hospitalar({{1, "1", "01", "2319501234567", "201906", "2480045", "230440", "0405050097", "01", "06"}}, {});
  ASSERT_EQ(Extrai(), Extracao::Sucesso);
  mensagens.itens.clear();
  // A path that does not exist shows whether any launch was attempted.
  nucleo->editor = "/bin/false-nao-existe";
  EXPECT_EQ(nucleo->Button3Click(true), "");
  ASSERT_EQ(mensagens.Textos().size(), 1u);
  // The single message names the report file, and an empty path comes back.
  EXPECT_NE(mensagens.Textos()[0].find("MUNICIPIO_230440_FORTALEZA_2019_06.TXT"), std::string::npos);
}

}  // namespace
