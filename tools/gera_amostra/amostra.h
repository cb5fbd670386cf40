#pragma once
// The sample generator's core: the national reference files of a competence
// and the processed folder of one manager's month, as real dBase tables,
// from a seed and a size, with chosen faults. Tests link it to build fixtures.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dbf_escrita.h"

namespace amostra {

// Versions the sample's producer stamps; a kit built for the sample takes
// the minimums below.
struct Versoes {
  static constexpr const char* kJUV = "04.10";
  static constexpr const char* kDePara = "02.80";
  static constexpr const char* kMinJUV = "04.00";
  static constexpr const char* kMinDePara = "02.00";
  static std::string BDJUV(const std::string& cmp) { return cmp + "A"; }
};

struct Opcoes {
  std::string competencia = "201512";  // YYYYMM
  long long registros = 1000;          // production records; the other tables in proportion
  std::uint64_t semente = 1;
  std::set<std::string> falhas;
  std::string gestor = "230440";  // municipal manager (its state is the first two digits);
                                  // a code ending in "0000" is the state's own manager
  std::string condicao = "GP";     // management condition (SS_CONDIC); a state passes on "PA" managers
};

// One injectable fault: its name, what it changes and what the load or the
// verification must report for it.
struct Falha {
  std::string nome;
  std::string familia;  // "carga", "estrutura", "fase1" ... "fase5"
  std::string descricao;
  std::string relato;
};
const std::vector<Falha>& Falhas();
// Throws std::invalid_argument naming the first unknown fault.
void Confere_Falhas(const std::set<std::string>& falhas);

// Writes the national reference files into pasta (created when missing).
void Gera_Referencias(const std::string& pasta, const Opcoes& opcoes);
// Writes the processed folder of the manager's month into pasta.
void Gera_Processado(const std::string& pasta, const Opcoes& opcoes);

// Field layout of a processed or reference file by its file name (any case),
// as the sample writes it; empty for a name the sample does not write.
std::vector<Campo_DBF> Layout(const std::string& arquivo);
// File names the sample writes into each folder.
std::vector<std::string> Arquivos_Processado();
std::vector<std::string> Arquivos_Referencias();

// Salts of code table 57 for a seed (item -> salt), as the reference S_CDN holds them.
std::string Sal(const std::string& item, std::uint64_t semente);

// Competence n months before cmp (YYYYMM).
std::string Competencia_Anterior(const std::string& cmp, int n);

}  // namespace amostra
