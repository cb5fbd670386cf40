/*
 * Checks the text helpers by known answers, then the report writer in a temporary folder, then the
 * window fade steps. The Relatorio fixture resets the program state, points its folder at a fresh
 * temporary directory and fixes the base version, so the version line in the header is
 * predictable. A recording sink held in scope catches every message the writer shows. The fade
 * test registers a window callback and a message pump, and removes both at the end so that later
 * tests see neither.
 */
#include <gtest/gtest.h>

#include <set>

#include "banco_teste.h"
#include "estado.h"
#include "rotinas.h"
#include "ui.h"

using namespace talmir;

TEST(Rotinas, FormatacaoDeNumerosETextos) {
  EXPECT_EQ(Formata_Numero(7, 8), "00000007");
  // The width is a minimum: a nine-digit number keeps all nine digits.
  EXPECT_EQ(Formata_Numero(123456789, 8), "123456789");
  // The sign goes before the zeros, which pad only the digits to width 3.
  EXPECT_EQ(Formata_Numero(-5, 3), "-005");
  EXPECT_EQ(Espacos(3), "   ");
  EXPECT_EQ(Espacos(-1), "");
  // A text longer than the width keeps its left part; a shorter one is padded with spaces on the
  // left.
  EXPECT_EQ(Alinha_Direita("ABCDE", 3), "ABC");
  EXPECT_EQ(Alinha_Direita("ABCDE", 8), "   ABCDE");
  // A zip named BDTALMIR201512A.ZIP sits beside the kit when the program builds it.
  EXPECT_EQ(Completa_Zeros("123", 6), "000123");
  EXPECT_EQ(Completa_Zeros("1234567", 6), "1234567");
}

TEST(Rotinas, SiglaUF) {
  struct { const char* codigo; const char* sigla; } casos[] = {
      {"11", "RO"}, {"29", "BA"}, {"35", "SP"}, {"53", "DF"}, {"34", "XX"}, {"", "XX"}, {"3", "XX"}};
  for (const auto& c : casos) EXPECT_EQ(Sigla_UF(c.codigo), c.sigla) << c.codigo;
}

TEST(Rotinas, TextoAnoMes) {
  EXPECT_EQ(Texto_AnoMes("200603"), "MAR/2006");
  EXPECT_EQ(Texto_AnoMes("200612"), "DEZ/2006");
  // A month that is not digits, or that is above 12, gives the placeholder text.
  EXPECT_EQ(Texto_AnoMes("2006AB"), "XXX/XXXX");
  EXPECT_EQ(Texto_AnoMes("200613"), "XXX/XXXX");
}

class Relatorio : public ::testing::Test {
 protected:
  void SetUp() override {
    Estado() = Estado_Programa();
    Estado().pasta = pasta.Texto();
    Estado().versao_banco = "200904A";
  }
  std::string Le() { return teste::Le_Arquivo(pasta.caminho() / "REL.TXT"); }
  teste::Pasta_Temporaria pasta;
  ui::Sink_Gravador mensagens;
  // Members are built in declaration order, so the sink exists before the scope takes it.
  ui::Sink_Escopo escopo{mensagens};
};

TEST_F(Relatorio, CabecalhoExatoEmCp1252ComCrLf) {
  Grava_Relatorio("linha com ã", "REL.TXT", true);
  std::string s = Le();
  std::string tracos(95, '-');
  // The date and time lead the first line: "dd/mm/yy hh:mm:ss".
  ASSERT_GT(s.size(), 17u);
  EXPECT_EQ(s[2], '/');
  EXPECT_EQ(s[5], '/');
  EXPECT_EQ(s[11], ':');
  std::string esperado =
      "  TALMIR - RELAT\xD3RIO DE CONSIST\xCANCIA DAS INFORMA\xC7\xD5" "ES AMBULATORIAIS\r\n" + tracos +
      "\r\n MENSAGEM - (Vers\xF5" "es utilizadas: TALMIR: 03.25 - BDTALMIR: 200904A)\r\n" + tracos +
      "\r\nlinha com \xE3\r\n";
  EXPECT_EQ(s.substr(17), esperado);
  EXPECT_NE(s.find('\xE3'), std::string::npos);
}

TEST_F(Relatorio, InicioSubstituiEAcrescimoVemDepois) {
  Grava_Relatorio("velha", "REL.TXT", true);
  Grava_Relatorio("primeira", "REL.TXT", true);
  Grava_Relatorio("segunda", "REL.TXT", false);
  std::string s = Le();
  EXPECT_EQ(s.find("velha"), std::string::npos);
  EXPECT_LT(s.find("primeira\r\n"), s.find("segunda\r\n"));
  // The 19 characters are "primeira\r\n" (10) and "segunda\r\n" (9), so nothing follows the second
  // line.
  EXPECT_EQ(s.substr(s.size() - 19), "primeira\r\nsegunda\r\n");
}

TEST_F(Relatorio, AcrescimoEmArquivoAusenteEscreveCabecalho) {
  Grava_Relatorio("so", "REL.TXT", false);
  EXPECT_NE(Le().find("TALMIR - RELAT"), std::string::npos);
}

TEST_F(Relatorio, GravaLinhaNuncaEscreveCabecalho) {
  Grava_Linha("um", "REL.TXT", false);
  Grava_Linha("dois", "REL.TXT", false);
  EXPECT_EQ(Le(), "um\r\ndois\r\n");
  Grava_Linha("tres", "REL.TXT", true);
  EXPECT_EQ(Le(), "tres\r\n");
}

TEST_F(Relatorio, FalhaDeGravacaoMostra2035) {
  // The open cannot succeed on a directory, so the writer shows error 2035 with the full path.
  std::filesystem::create_directory(pasta.caminho() / "REL.TXT");  // a folder in the file's place
  Grava_Relatorio("x", "REL.TXT", true);
  ASSERT_EQ(mensagens.itens.size(), 1u);
  EXPECT_EQ(mensagens.itens[0].texto, "Erro:2035 - Erro na grava\xE7\xE3o do arquivo: " + pasta.Texto() + "REL.TXT");
}

TEST(Fades, PassosDeOpacidadePorChave) {
  std::vector<int> valores;
  ui::Registra_Janela("EXP", [&](int v) { valores.push_back(v); });
  int bombeadas = 0;
  ui::Define_Bomba_Mensagens([&] { ++bombeadas; });
  // The fade starts from 255 and ends at 105. The reveal starts at the given 100 and ends at 250.
  // Only the first and last values are pinned.
  Esmaece_Janela("EXP", 100);
  ASSERT_FALSE(valores.empty());
  EXPECT_EQ(valores.front(), 255);
  EXPECT_EQ(valores.back(), 105);
  valores.clear();
  Revela_Janela("EXP", 100);
  EXPECT_EQ(valores.front(), 100);
  EXPECT_EQ(valores.back(), 250);
  // An unknown key changes no window but still lets messages run.
  valores.clear();
  int antes = bombeadas;
  Esmaece_Janela("NENHUMA", 100);
  EXPECT_TRUE(valores.empty());
  // The number of pumps comes from the step loop alone, so 31 pumps run even with no window to
  // change.
  EXPECT_EQ(bombeadas - antes, 31);
  ui::Remove_Janela("EXP");
  ui::Define_Bomba_Mensagens(nullptr);
}
