// The dBase reader on real files written in code: what it hands out, the
// checks of structure, and headers that lie about the file.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "amostra.h"
#include "banco_teste.h"
#include "ledbf32.h"
#include "texto.h"
#include "ui.h"

namespace fs = std::filesystem;
using amostra::Campo_DBF;
using talmir::TDBFArquivo;

namespace {

// Exit code of the program-end exception raised by f; -1 when none was raised.
template <class F>
int Codigo_Fim(F&& f) {
  // Only ui::Fim_Programa is caught; any other exception reaches the test. A normal return gives
  // -1, which the tests use to mean "accepted".
  try {
    f();
  } catch (const ui::Fim_Programa& e) {
    return e.codigo;
  }
  return -1;
}

void Altera_Byte(const std::string& caminho, long posicao, unsigned char valor) {
  // Opening for both in and out keeps the rest of the file; only the byte at posicao is
  // overwritten.
  std::fstream f(caminho, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(posicao);
  f.put(static_cast<char>(valor));
}

// Each test gets a fresh folder. escopo is declared after mensagens, so it is built after the
// recorder and destroyed before it, and it sends messages to the recorder for the whole test.
class LeDBF : public ::testing::Test {
 protected:
  teste::Pasta_Temporaria pasta;
  ui::Sink_Gravador mensagens;
  ui::Sink_Escopo escopo{mensagens};

  std::string Caminho(const std::string& nome) { return (pasta.caminho() / nome).string(); }

  // Three fields, three records; the second deleted; Windows-1252 bytes in the text.
  std::string Tabela_Simples(const std::string& nome = "S_TESTE.DBF") {
    // Record length is 1 deletion byte + 12 + 5 + 15 = 33. The header is 32 + 3 × 32 + 1 = 129
    // bytes, which the cut-file test uses to compute its offsets.
    std::string c = Caminho(nome);
    amostra::Escritor_DBF w(c, {{"NOME", 'C', 12}, {"QTD", 'N', 5}, {"VALOR", 'N', 15}}, "20151231");
    const char* nomes[] = {"JO\xC3O", "D'\xC1VILA", "\x80 EURO"};
    for (int i = 0; i < 3; ++i) {
      w.Define("NOME", nomes[i]);
      w.Define("QTD", std::to_string(i + 1));
      // Fills the 15-digit field to its full width.
      w.Define("VALOR", "000000000012345");
      // Apaga before Grava writes the second record marked as deleted.
      if (i == 1) w.Apaga();
      w.Grava();
    }
    w.Fecha();
    return c;
  }
};

TEST_F(LeDBF, HandsOutHeaderFieldsAndRawValues) {
  TDBFArquivo t;
  talmir::Abre_DBF(t, Tabela_Simples());
  EXPECT_EQ(t.estado, 1);
  EXPECT_FALSE(t.tem_memo);
  EXPECT_EQ(t.ultima_atualizacao, "20151231");
  EXPECT_EQ(t.qtd_registros, 3u);
  EXPECT_EQ(t.qtd_campos, 3);
  EXPECT_EQ(t.tam_cabecalho, 32 + 3 * 32 + 1);
  EXPECT_EQ(t.tam_registro, 1 + 12 + 5 + 15);
  ASSERT_EQ(t.campos.size(), 3u);
  EXPECT_EQ(t.campos[1].nome, "QTD");
  EXPECT_EQ(t.campos[1].tipo, 'N');
  EXPECT_EQ(t.campos[1].tamanho, 5);
  // Field offsets count the deletion byte: 1, then 1 + 12 = 13, then 13 + 5 = 18.
  EXPECT_EQ(t.campos[0].deslocamento, 1);
  EXPECT_EQ(t.campos[1].deslocamento, 13);
  EXPECT_EQ(t.campos[2].deslocamento, 18);

  // Indices start at 1, and the name is looked up regardless of the case of the request.
  const int nome = talmir::Indice_Campo(t, "nome"), qtd = talmir::Indice_Campo(t, "QTD");
  const int valor = talmir::Indice_Campo(t, "Valor");
  talmir::Le_Registro(t, 1);
  // Exactly the field's length: trailing blanks and leading blanks of numbers kept.
  EXPECT_EQ(talmir::Valor_Campo(t, nome), std::string("JO\xC3O        "));
  // A number narrower than its field keeps its leading blanks: 1 in N(5) reads "    1".
  EXPECT_EQ(talmir::Valor_Campo(t, qtd), "    1");
  EXPECT_EQ(talmir::Valor_Campo(t, valor), "000000000012345");
  talmir::Le_Registro(t, 2);  // deleted records are returned like any other
  // Byte 0 of the raw record is the deletion flag.
  EXPECT_EQ(t.registro_atual[0], '*');
  // Valor_Campo_Vista gives the same padded bytes as Valor_Campo.
  EXPECT_EQ(talmir::Valor_Campo_Vista(t, nome), "D'\xC1VILA     ");
  talmir::Le_Registro(t, 3);
  EXPECT_EQ(talmir::Valor_Campo(t, nome), std::string("\x80 EURO      "));
  EXPECT_EQ(t.num_registro, 3);
  talmir::Fecha_DBF(t);
  // estado is 1 while the table is open and 0 after Fecha_DBF.
  EXPECT_EQ(t.estado, 0);
  EXPECT_TRUE(mensagens.itens.empty());
}

// Years 0 to 50 land in the 2000s, 51 to 99 in the 1900s, and a byte of 100 or more is added to
// 1900, so 124 gives 2024.
TEST_F(LeDBF, YearByteOfTheLastUpdate) {
  const std::string c = Tabela_Simples();
  const std::pair<unsigned char, const char*> casos[] = {{50, "20500309"}, {51, "19510309"}, {0, "20000309"},
                                                         {124, "20240309"}};
  for (const auto& [ano, esperado] : casos) {
    // Header bytes 1, 2 and 3 hold year, month and day; all three are rewritten in every round.
    Altera_Byte(c, 1, ano);
    Altera_Byte(c, 2, 3);
    Altera_Byte(c, 3, 9);
    TDBFArquivo t;
    talmir::Abre_DBF(t, c);
    EXPECT_EQ(t.ultima_atualizacao, esperado) << int(ano);
  }
}

TEST_F(LeDBF, FieldIndexUpperCasesTheRequestOnlyAndTheLastMatchWins) {
  const std::string c = Caminho("campos.dbf");
  amostra::Escreve_DBF(c, {{"CODIGO", 'C', 2}, {"Misto", 'C', 2}, {"CODIGO", 'C', 3}}, {{"AB", "CD", "EFG"}});
  TDBFArquivo t;
  talmir::Abre_DBF(t, c);
  // Two fields are named CODIGO, and the later one (index 3) is returned.
  EXPECT_EQ(talmir::Indice_Campo(t, "codigo"), 3);
  EXPECT_EQ(talmir::Indice_Campo(t, "Misto"), 0);  // stored in mixed case: never found
  EXPECT_EQ(talmir::Indice_Campo(t, "FALTA"), 0);
  // Before any Le_Registro there is no current record, so every field reads as empty.
  EXPECT_EQ(talmir::Valor_Campo(t, 1), "");  // nothing read yet
  talmir::Le_Registro(t, 1);
  EXPECT_EQ(talmir::Valor_Campo(t, 3), "EFG");
  // A missing field's index reads as empty text, as the loaders pass it on untested.
  EXPECT_EQ(talmir::Valor_Campo(t, 0), "");
  // An index past the last field (4 of 3) reads as empty, as 0 and negatives do.
  EXPECT_EQ(talmir::Valor_Campo(t, 4), "");
  EXPECT_EQ(talmir::Valor_Campo(t, -1), "");
}

// Records of every block come back right, read in order and out of order.
TEST_F(LeDBF, BlocksHoldWholeRecords) {
  // The expected counts equal floor(8000 / record length), never below 1: 8000/100 = 80, 8000/2001
  // = 3, 8000/4001 = 1, and a 9001-byte record still gets 1.
  struct Caso { int tamanho; long long por_bloco; };
  for (const Caso caso : {Caso{99, 80}, Caso{4000, 1}, Caso{2000, 3}, Caso{9000, 1}}) {
    const std::string c = Caminho("bloco" + std::to_string(caso.tamanho) + ".dbf");
    std::vector<Campo_DBF> campos = {{"N", 'N', 7}};
    // The rest of the size is filled with C fields of at most 254 bytes each; 99 gives N(7) plus
    // C(92).
    int resto = caso.tamanho - 7;
    for (int i = 0; resto > 0; ++i) {
      int t = std::min(resto, 254);
      campos.push_back({"F" + std::to_string(i), 'C', t});
      resto -= t;
    }
    std::vector<std::vector<std::string>> registros;
    // Only the first two fields get values; 200 records span three blocks of 80 in the first case.
    for (int i = 1; i <= 200; ++i) registros.push_back({std::to_string(i), "X" + std::to_string(i)});
    amostra::Escreve_DBF(c, campos, registros);
    TDBFArquivo t;
    talmir::Abre_DBF(t, c);
    EXPECT_EQ(t.tam_registro, caso.tamanho + 1);
    EXPECT_EQ(t.registros_por_bloco, caso.por_bloco) << caso.tamanho;
    // Crosses the 80/81 and 160/161 block edges and also goes backwards, so each block is read
    // anew as needed.
    for (long long n : {1LL, 80LL, 81LL, 200LL, 2LL, 161LL, 160LL}) {
      talmir::Le_Registro(t, n);
      EXPECT_EQ(texto::Trim(talmir::Valor_Campo(t, 1)), std::to_string(n));
      EXPECT_EQ(texto::Trim(talmir::Valor_Campo(t, 2)), "X" + std::to_string(n));
    }
  }
}

TEST_F(LeDBF, DeepPathsOpenAndTheShownNameKeepsSixtyFourCharacters) {
  fs::path funda = pasta.caminho();
  // Six long folder names push the path past 200 characters.
  for (int i = 0; i < 6; ++i) funda /= "pasta_com_um_nome_bem_comprido_" + std::to_string(i);
  fs::create_directories(funda);
  const std::string c = (funda / "S_CTR.DBF").string();
  ASSERT_GT(c.size(), 200u);
  amostra::Escreve_DBF(c, {{"CTR_MVM", 'C', 6}}, {{"201512"}});
  TDBFArquivo t;
  talmir::Abre_DBF(t, c);
  // The stored name, and the messages built from it, keep only the first 64 characters.
  EXPECT_EQ(t.nome, c.substr(0, 64));
  talmir::Le_Registro(t, 1);
  EXPECT_EQ(talmir::Valor_Campo(t, 1), "201512");

  TDBFArquivo falta;
  // A file that is not there ends the program with code 0 and exactly one message.
  EXPECT_EQ(Codigo_Fim([&] { talmir::Abre_DBF(falta, (funda / "S_SS.DBF").string()); }), 0);
  ASSERT_EQ(mensagens.itens.size(), 1u);
  EXPECT_EQ(mensagens.itens[0].texto, "OPEN:Arquivo " + c.substr(0, 64) + " não encontrado! O sistema será encerrado!");
}

// JUV's output is never written: a read-only file opens, and the handle cannot write.
TEST_F(LeDBF, OpensReadOnly) {
  const std::string c = Tabela_Simples();
  fs::permissions(c, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TDBFArquivo t;
  talmir::Abre_DBF(t, c);
  // t.arquivo is a POSIX descriptor, and masking its flags with O_ACCMODE gives the access mode it
  // was opened with.
  EXPECT_EQ(::fcntl(t.arquivo, F_GETFL) & O_ACCMODE, O_RDONLY);
  talmir::Le_Registro(t, 3);
  talmir::Fecha_DBF(t);
  EXPECT_TRUE(mensagens.itens.empty());
}

TEST_F(LeDBF, NamesAreFoundIgnoringCase) {
  Tabela_Simples("S_UPS.DBF");
  // Only the case of the name may differ; an extra character means the file is not found.
  EXPECT_TRUE(talmir::Existe_Arquivo_Sem_Caixa(Caminho("s_UPS.dbf")));
  EXPECT_FALSE(talmir::Existe_Arquivo_Sem_Caixa(Caminho("s_UPSX.dbf")));
  TDBFArquivo t;
  talmir::Abre_DBF(t, Caminho("s_ups.dbf"));
  EXPECT_EQ(t.qtd_registros, 3u);
}

TEST_F(LeDBF, RecordNumberOutsideTheTableEndsTheProgram) {
  TDBFArquivo t;
  const std::string c = Tabela_Simples();
  talmir::Abre_DBF(t, c);
  // 0, one past the last record (4 of 3) and a negative number are all refused with code 0.
  for (long long n : {0LL, 4LL, -1LL}) {
    mensagens.itens.clear();
    EXPECT_EQ(Codigo_Fim([&] { talmir::Le_Registro(t, n); }), 0);
    ASSERT_EQ(mensagens.itens.size(), 1u);
    EXPECT_EQ(mensagens.itens[0].texto,
              "Read:Arquivo " + c.substr(0, 64) + " número de reg.inválido " + std::to_string(n) +
                  "! O sistema será encerrado!");
  }
}

TEST_F(LeDBF, ClosedTableEndsTheProgram) {
  TDBFArquivo t;
  const std::string c = Tabela_Simples();
  talmir::Abre_DBF(t, c);
  talmir::Fecha_DBF(t);
  // Reading or closing a table that is already closed ends with code 0; the two messages differ in
  // prefix and case.
  EXPECT_EQ(Codigo_Fim([&] { talmir::Le_Registro(t, 1); }), 0);
  EXPECT_EQ(Codigo_Fim([&] { talmir::Fecha_DBF(t); }), 0);
  ASSERT_EQ(mensagens.itens.size(), 2u);
  EXPECT_EQ(mensagens.itens[0].texto, "Read:Arquivo " + c.substr(0, 64) + " não Aberto! O sistema será encerrado!");
  EXPECT_EQ(mensagens.itens[1].texto, "CLOSE:Arquivo " + c.substr(0, 64) + " não aberto! O sistema será encerrado!");
}

// The widths JUV's own tables must have; anything else was touched by another program.
TEST_F(LeDBF, StructureChecksOfProductionAndUnits) {
  struct Caso {
    const char* arquivo;
    const char* campo;
    int tamanho;
    // Null means the table is accepted, so opening it gives -1 and no message.
    const char* tabela;  // nullptr: accepted
  };
  // Some checks depend on the file name: PRD_IDADE of width 2 is refused only in S_PRD.DBF. Others
  // depend on the field alone: prd_qt_a of width 5 in OUTRA.DBF is still refused and reported as
  // S_PRD.DBF.
  const Caso casos[] = {
      {"S_PRD.DBF", "PRD_IDADE", 2, "S_PRD.DBF"}, {"S_PRD.DBF", "PRD_IDADE", 3, nullptr},
      {"OUTRA.DBF", "PRD_IDADE", 2, nullptr},     {"OUTRA.DBF", "prd_qt_a", 5, "S_PRD.DBF"},
      {"S_PRD.DBF", "PRD_VL_A", 14, "S_PRD.DBF"}, {"S_PRD.DBF", "PRD_VL_A", 15, nullptr},
      {"S_UPS.DBF", "UPS_QT_CM", 4, "S_UPS.DBF"}, {"OUTRA.DBF", "UPS_QT_CM", 4, nullptr},
      {"OUTRA.DBF", "UPS_QT_EO", 2, "S_UPS.DBF"}, {"S_UPS.DBF", "UPS_QT_SG", 3, "S_UPS.DBF"},
      {"S_UPS.DBF", "UPS_QT_SPC", 1, "S_UPS.DBF"}, {"S_UPS.DBF", "UPS_QT_SCA", 2, nullptr},
  };
  int n = 0;
  for (const Caso& caso : casos) {
    // A numbered folder per case, because several cases reuse the same file name.
    fs::path sub = pasta.caminho() / std::to_string(n++);
    fs::create_directories(sub);
    const std::string c = (sub / caso.arquivo).string();
    // ANTES comes first, so the checked field is never the first one.
    amostra::Escreve_DBF(c, {{"ANTES", 'C', 3}, {caso.campo, 'N', caso.tamanho}}, {{"abc", "1"}});
    mensagens.itens.clear();
    TDBFArquivo t;
    int codigo = Codigo_Fim([&] { talmir::Abre_DBF(t, c); });
    if (!caso.tabela) {
      EXPECT_EQ(codigo, -1) << c;
      EXPECT_TRUE(mensagens.itens.empty());
      continue;
    }
    EXPECT_EQ(codigo, 1) << c;
    ASSERT_EQ(mensagens.Textos(), (std::vector<std::string>{
                                      std::string("Arquivo ") + caso.tabela + " do JUV corrompido!",
                                      "Provavel causa: Acesso à base utilizando programa externo ao sistema JUV. "
                                      "O TALMIR será Finalizado!"}))
        << c;
  }
}

// A header that lies gives one clear message naming the file, before any record is read.
TEST_F(LeDBF, LyingHeadersAreRefused) {
  struct Caso {
    amostra::Defeito defeito;
    const char* motivo;
  };
  // Sizes are the 129-byte header plus count × 33: three records need 228 bytes, and 2147483647
  // records need 2147483647 × 33 + 129 = 70866960480.
  const Caso casos[] = {
      {amostra::Defeito::Registro_Zero, "Tamanho do registro igual a zero"},
      {amostra::Defeito::Registro_Curto, "Tamanho do registro (32) menor que seus campos (33)"},
      {amostra::Defeito::Deslocamento_Fora, "Tamanho do registro (33) menor que seus campos (43)"},
      {amostra::Defeito::Cabecalho_Curto, "Tamanho do cabeçalho (20) não cobre os campos"},
      {amostra::Defeito::Truncado, "Arquivo menor (211 bytes) que seus 3 registros (228 bytes)"},
      {amostra::Defeito::Contagem_Enorme, "Arquivo menor (229 bytes) que seus 2147483647 registros (70866960480 bytes)"},
  };
  for (const Caso& caso : casos) {
    const std::string c = Tabela_Simples();
    amostra::Corrompe_DBF(c, caso.defeito);
    mensagens.itens.clear();
    TDBFArquivo t;
    EXPECT_EQ(Codigo_Fim([&] { talmir::Abre_DBF(t, c); }), 1) << caso.motivo;
    ASSERT_EQ(mensagens.itens.size(), 1u);
    // Refusals of a corrupt header end with code 1, and the message names the file by the full
    // path it was opened with.
    EXPECT_EQ(mensagens.itens[0].texto,
              "OPEN:Arquivo " + c + " corrompido! " + caso.motivo + ". O sistema será encerrado!");
  }
}

// A file cut after it was opened: the block read comes short of the record asked for.
TEST_F(LeDBF, FileCutAfterOpeningIsReportedOnRead) {
  const std::string c = Tabela_Simples();
  TDBFArquivo t;
  talmir::Abre_DBF(t, c);
  // 129 + 33 + 10 = 172 bytes: the header, the whole first record and only 10 bytes of the second.
  fs::resize_file(c, 129 + 33 + 10);
  EXPECT_EQ(Codigo_Fim([&] { talmir::Le_Registro(t, 2); }), 1);
  ASSERT_EQ(mensagens.itens.size(), 1u);
  EXPECT_EQ(mensagens.itens[0].texto,
            "Read:Arquivo " + c + " corrompido! Registro 2 além do fim do arquivo. O sistema será encerrado!");
}

TEST_F(LeDBF, HeaderShorterThanItsFirstBytesIsRefused) {
  // Sizes 0, 10 and 31 are shorter than the 32-byte fixed header. At 40, bytes 8 and 10 (the low
  // bytes of the header and record lengths) claim a 97-byte header the file does not have.
  for (std::size_t tamanho : {0u, 10u, 31u, 40u}) {
    const std::string c = Caminho("curto" + std::to_string(tamanho) + ".dbf");
    std::string bytes(tamanho, '\0');
    if (tamanho > 11) bytes[8] = 97, bytes[10] = 10;
    std::ofstream(c, std::ios::binary) << bytes;
    mensagens.itens.clear();
    TDBFArquivo t;
    EXPECT_EQ(Codigo_Fim([&] { talmir::Abre_DBF(t, c); }), 1) << tamanho;
    ASSERT_EQ(mensagens.itens.size(), 1u);
    // Only the path and the word corrompido are checked, because the reason given differs with the
    // size.
    EXPECT_NE(mensagens.itens[0].texto.find(c + " corrompido!"), std::string::npos);
  }
}

}  // namespace
