/*
 * Creates a work table with the fields from melvor::Campos_Quirnola and writes one record per
 * Linha_Trabalho, so report tests can state their input rows as plain brace lists.
 */
#pragma once
// Writes work tables (quirnola.dbf) row by row for the report tests.
#include <string>
#include <vector>

#include "dbf.h"
#include "melvor.h"

namespace teste {

// Member order is the order of the brace initialisers used in the tests; situacao may be left out.
struct Linha_Trabalho {
  std::string sistema, datcpt;
  int codmnc;
  std::string espec, tp, proc, fin, car;
  double qtde, valor;
  // Defaults to "0"; the tests pass "5" for a row meant as not approved.
  std::string situacao = "0";
};

inline void Escreve_Trabalho(const std::string& caminho, const std::vector<Linha_Trabalho>& linhas) {
  dbf::Tabela t = dbf::Tabela::Cria(caminho, melvor::Campos_Quirnola());
  auto c = [&](const char* n) { return t.Indice_Obrigatorio(n); };
  for (const auto& l : linhas) {
    // Novo opens a record, the Define calls fill it, and Grava writes it.
    t.Novo();
    t.Define_Texto(c("SISTEMA"), l.sistema);
    t.Define_Texto(c("DATCPT"), l.datcpt);
    t.Define_Numero(c("CODMNC"), l.codmnc);
    t.Define_Texto(c("ESPEC"), l.espec);
    t.Define_Texto(c("TP_APC_AIH"), l.tp);
    t.Define_Texto(c("TP_PROC"), l.proc);
    t.Define_Texto(c("TP_FINANCI"), l.fin);
    t.Define_Texto(c("CAR_ATEND"), l.car);
    t.Define_Numero(c("QTDE"), l.qtde);
    t.Define_Numero(c("VALOR"), l.valor);
    t.Define_Texto(c("SITUACAO"), l.situacao);
    t.Grava();
  }
}

}  // namespace teste
