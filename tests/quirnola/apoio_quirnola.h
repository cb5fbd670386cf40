/*
 * Test support for the extraction, command-line and window tests: a gtest fixture that fills a
 * temporary folder with the report tables and builds a core object bound to that folder, plus
 * helpers that write production databases and read the work table back. SetUp creates the recorder
 * scope before the core, and TearDown destroys the core before the scope, so the scope spans the
 * core's whole life. Tests write databases with Hospitalar or Ambulatorial, run Extrai, then check
 * mensagens, painel, foco and the rows from Trabalho.
 */
#pragma once
// A QUIRNOLA folder in a temporary directory: the report tables, and
// production databases written row by row.
#include <map>
#include <string>
#include <vector>

#include "amostra_quirnola.h"
#include "banco_teste.h"
#include "dbf.h"
#include "nucleo.h"

namespace teste {

// One work-table row, field name -> raw text at full width.
using Registro = std::map<std::string, std::string>;
// Reads each record in file order and maps every field name to its Texto, so tests index rows by
// position; an empty table gives an empty vector.
inline std::vector<Registro> Le_Trabalho(const std::string& caminho) {
  dbf::Tabela t = dbf::Tabela::Abre(caminho, false);
  std::vector<Registro> v;
  for (int i = 0; i < t.Registros(); ++i) {
    t.Le(i);
    Registro r;
    for (std::size_t c = 0; c < t.Campos().size(); ++c) r[t.Campos()[c].nome] = t.Texto(static_cast<int>(c));
    v.push_back(r);
  }
  return v;
}

// Pads with spaces or truncates to exactly n characters, the width fixed fields read back at;
// Pad("MAC", 40) is "MAC" followed by 37 spaces.
inline std::string Pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

class Pasta_Quirnola : public ::testing::Test {
 protected:
  void SetUp() override {
    escopo = std::make_unique<ui::Sink_Escopo>(mensagens);
    // The same sampled averages go into both arguments of the table writer.
    auto medias = amostra::Medias_Sorteadas(7);
    amostra::Escreve_Tabelas_Melvor(pasta.Texto(), medias, medias);
    nucleo = std::make_unique<quirnola::FrmPrincipal_Nucleo>(painel, pasta.Texto(), "pinecrest");
    nucleo->caminho_melvor = Bin("melvor");
    // Keeps the last focus target so tests can check where the core sends focus after each action.
    nucleo->Foca = [this](const std::string& c) { foco = c; };
  }
  void TearDown() override {
    // The core goes before the recorder scope, the reverse of SetUp.
    nucleo.reset();
    escopo.reset();
  }
  std::string Caminho(const std::string& prefixo, const std::string& mun = "230440", const std::string& cmp = "201906") {
    return pasta.Texto() + amostra::Nome_Producao(prefixo, mun, cmp);
  }
  void Hospitalar(const std::vector<amostra::Aih>& aihs, const std::vector<amostra::Pa>& pas,
                  const std::string& mun = "230440", const std::string& cmp = "201906") {
    amostra::Banco_Producao b(Caminho("HM", mun, cmp), amostra::Banco_Producao::Sistema::Hospitalar);
    for (const auto& a : aihs) b.Insere(a);
    for (const auto& p : pas) b.Insere(p);
    // Conclui comes after every row is inserted and before Extrai reads the file.
    b.Conclui();
  }
  void Ambulatorial(const std::vector<amostra::Prd>& prds, const std::vector<amostra::Apa>& apas,
                    const std::string& mun = "230440", const std::string& cmp = "201906") {
    amostra::Banco_Producao b(Caminho("AM", mun, cmp), amostra::Banco_Producao::Sistema::Ambulatorial);
    for (const auto& p : prds) b.Insere(p);
    for (const auto& a : apas) b.Insere(a);
    b.Conclui();
  }
  quirnola::FrmPrincipal_Nucleo::Extracao Extrai(const std::string& mun = "230440", const std::string& cmp = "201906") {
    // Clearing first means each extraction's checks see only its own messages.
    mensagens.itens.clear();
    nucleo->Edit1 = mun;
    nucleo->ComboBox1 = cmp;
    // Button1Click extracts for the code and competence set just above.
    return nucleo->Button1Click();
  }
  std::vector<Registro> Trabalho() { return Le_Trabalho(pasta.Texto() + "quirnola.dbf"); }

  Pasta_Temporaria pasta;
  ui::Sink_Gravador mensagens;
  std::unique_ptr<ui::Sink_Escopo> escopo;
  ui::Painel_Memoria painel;
  std::unique_ptr<quirnola::FrmPrincipal_Nucleo> nucleo;
  std::string foco;
};

}  // namespace teste
