// The checker's tables and rules that need no database.
#include <gtest/gtest.h>

#include "melvor.h"
#include "municipios.h"
#include "nucleo.h"

namespace {

TEST(Quirnola, ProcedimentosEletivos) {
  EXPECT_EQ(quirnola::Procedimentos_Eletivos().size(), 53u);
  struct Caso { const char* codigo; bool eletivo; };
  // Matching accepts the code both without and with one trailing blank, rejects empty and
  // all-blank codes, and rejects the neighbouring code 0405050098.
  const Caso casos[] = {
      {"0405050097", true},  // its entry ends with a blank
      {"0405050100", true},  {"0403020123", true},  {"0405050372", true},
      {"0301010072", false}, {"", false},           {"          ", false},
      {"0405050097 ", true},  // as the entry is written
      {"0405050098", false},
  };
  for (const auto& c : casos) EXPECT_EQ(quirnola::Eletivo(c.codigo), c.eletivo) << "'" << c.codigo << "'";
}

TEST(Quirnola, Descricoes) {
  // Descriptions are fixed-width, padded to 37 characters; codes without an entry (type 11,
  // financing 3, attendance 7) give an empty string.
  EXPECT_EQ(quirnola::Descricao_Tipo(50), "AIH Eletiva Federal                  ");
  EXPECT_EQ(quirnola::Descricao_Tipo(50).size(), 37u);
  EXPECT_EQ(quirnola::Descricao_Tipo(25), "APAC Medicamento Especializado-BREXO ");
  EXPECT_EQ(quirnola::Descricao_Tipo(11), "");
  EXPECT_EQ(quirnola::Descricao_Financiamento(3), "");
  EXPECT_EQ(quirnola::Descricao_Financiamento(6), "MAC");
  EXPECT_EQ(quirnola::Descricao_Atendimento(99), "CARATER DE ATENDIMENTO N ESPEFICICADO");
  EXPECT_EQ(quirnola::Descricao_Atendimento(7), "");
}

TEST(Quirnola, Competencias) {
  // Layout: 2021 ascending at 0 to 11, "-" at 12, 2020 ascending from 13, 2019 from 25 up to
  // 201906 at 30 then 201908 at 31 with no 201907, then 2018 descending from 201812 at 32 to
  // 201808 at 36.
  const auto& c = quirnola::Competencias();
  ASSERT_EQ(c.size(), 37u);
  EXPECT_EQ(c.front(), "202101");
  EXPECT_EQ(c[11], "202112");
  EXPECT_EQ(c[12], "-");
  EXPECT_EQ(c[13], "202001");
  EXPECT_EQ(c[25], "201901");
  EXPECT_EQ(c[30], "201906");
  EXPECT_EQ(c[31], "201908");
  EXPECT_EQ(c[32], "201812");
  EXPECT_EQ(c.back(), "201808");
}

TEST(Quirnola, TabelaDeMunicipios) {
  // 1401 slots, most empty; the 184 filled names are padded or cut to 23 characters (index 416 is
  // cut) and some words are joined by underscores.
  const auto& t = quirnola::Tabela_Municipios();
  ASSERT_EQ(t.size(), 1401u);
  int nomes = 0;
  for (const auto& n : t)
    if (!n.empty()) {
      ++nomes;
      EXPECT_EQ(n.size(), 23u);
    }
  EXPECT_EQ(nomes, 184);
  EXPECT_EQ(t[0], "ABAIARA                ");
  EXPECT_EQ(t[430], "FORTALEZA              ");
  EXPECT_EQ(t[1400], "VICOSA_DO CEARA        ");
  EXPECT_EQ(t[416], "DEPUTADO_IRAPUAN_PINHEI");
  EXPECT_TRUE(t[1].empty());
}

TEST(Quirnola, VerificacaoDoMunicipio) {
  struct Caso { const char* codigo; bool aceito; const char* painel; const char* mensagem; };
  // 240440 still shows a name in the panel but is refused; 230011 shows the code with no name;
  // 23A440 and 239999 leave the panel empty; an empty box asks for a code, and every refusal sends
  // focus back to Edit1.
  const Caso casos[] = {
      {"230440", true, "230440 - FORTALEZA              ", nullptr},
      {"240440", false, "240440 - FORTALEZA              ", "Codigo do municipio Invalido ou Nao encontrado."},
      {"230011", false, "230011 - ", "Codigo do municipio Invalido ou Nao encontrado."},
      {"23A440", false, "", "Codigo do municipio Invalido ou Nao encontrado."},
      {"239999", false, "", "Codigo do municipio Invalido ou Nao encontrado."},
      {"", false, "", "Informe o codigo do municipio."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    // Recorder, scope, panel and core are rebuilt on each pass, so no message, panel text or focus
    // carries over between cases.
    ui::Sink_Gravador mensagens;
    ui::Sink_Escopo escopo(mensagens);
    ui::Painel_Memoria painel;
    // The folder does not exist; these checks need no files.
    quirnola::FrmPrincipal_Nucleo n(painel, "/nao/existe", "pinecrest");
    std::string foco;
    n.Foca = [&](const std::string& f) { foco = f; };
    n.Edit1 = c.codigo;
    EXPECT_EQ(n.Edit1Exit(), c.aceito);
    EXPECT_EQ(painel.textos["Panel1"], c.painel);
    if (c.mensagem) {
      EXPECT_EQ(mensagens.Textos(), std::vector<std::string>{c.mensagem});
      EXPECT_EQ(foco, "Edit1");
    } else {
      EXPECT_TRUE(mensagens.Textos().empty());
    }
  }
}

TEST(Quirnola, CaminhosDeArquivo) {
  // The name is folder, prefix, municipality, "01N", competence and ".GDB"; a municipality holding
  // path characters or the "-" competence gives "" instead of a path.
  EXPECT_EQ(quirnola::Arquivo_Producao("/q", "HM", "230440", "201906"), "/q/HM23044001N201906.GDB");
  EXPECT_EQ(quirnola::Arquivo_Producao("/q", "AM", "230440", "201906"), "/q/AM23044001N201906.GDB");
  EXPECT_EQ(quirnola::Arquivo_Producao("/q", "HM", "../x", "201906"), "");
  EXPECT_EQ(quirnola::Arquivo_Producao("/q", "HM", "230440", "-"), "");
  melvor::Medias m;
  // Only entry 440 is filled, yet the name carries the full code 230440, the name without its
  // padding, and the competence split as year_month.
  m.med15[440] = {440, "FORTALEZA              ", 1};
  std::string nome = melvor::Arquivo_Relatorio(m, 440, "201906");
  EXPECT_EQ(nome, "MUNICIPIO_230440_FORTALEZA_2019_06.TXT");
  EXPECT_EQ(nome.substr(nome.size() - 12), "_2019_06.TXT");
}

}  // namespace
