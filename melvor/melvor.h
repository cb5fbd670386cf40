#pragma once
// MELVOR: the municipality report of elective production, computed from the
// work table quirnola.dbf against the municipalities' monthly averages.
// Texts are Windows-1252.
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dbf.h"

namespace melvor {

// Structures of the tables the two programs share.
const std::vector<dbf::Campo>& Campos_Quirnola();  // quirnola.dbf, the work table
const std::vector<dbf::Campo>& Campos_Vidmnc();    // vidmnc.dbf, the summary table
const std::vector<dbf::Campo>& Campos_Media();     // medmnc15 / medmnc18
const std::vector<dbf::Campo>& Campos_Ctd();
const std::vector<dbf::Campo>& Campos_Fnc();
const std::vector<dbf::Campo>& Campos_Apaaih();
const std::vector<dbf::Campo>& Campos_Tbfed();

// A municipality's line of an average table.
struct Media {
  int codmnc = 0;
  std::string nmemnc;  // 23 characters
  double media = 0;
};

// Both average tables of a folder, first line per municipality.
class Medias {
 public:
  static Medias Le(const std::string& pasta);
  // The table that applies to a competence: 2015 averages for 2018 and 2019, else 2018's.
  const std::map<int, Media>& Para(std::string_view datcpt) const;
  static std::string Titulo(std::string_view datcpt);
  std::map<int, Media> med15, med18;
};

// The report's file name without extension, for municipality codmnc (4
// digits) named nmemnc in the average table and competence datcpt. Both
// programs name the report through this one rule; the name part keeps only
// letters, digits and "_".
std::string Nome_Relatorio(int codmnc, std::string_view nmemnc, std::string_view datcpt);
// The report file (name + ".TXT") that a run writes for this municipality and
// competence, given the averages of the folder.
std::string Arquivo_Relatorio(const Medias& medias, int codmnc, std::string_view datcpt);

// xBase pictures: "@E" number with inteiros digits (thousands marked by '.')
// and decimais decimals after ','; right-aligned in the picture's width;
// asterisks when the number does not fit.
std::string Quadro(double valor, int inteiros, int decimais);
inline std::string Quantidade(double v) { return Quadro(v, 8, 0); }  // "@E 99,999,999"
inline std::string Valor(double v) { return Quadro(v, 9, 2); }       // "@E 999,999,999.99"
std::string Competencia_R(std::string_view datcpt);                 // "@R 9999/99"

struct Opcoes {
  std::string pasta = ".";
  std::string data;   // dd/mm/yyyy printed in the page head
  std::string hora;   // hh:mm:ss
  std::ostream* tela = nullptr;  // the console
};

struct Resultado {
  std::vector<std::string> relatorios;  // file names written, in order
  long long linhas_lidas = 0;           // work-table rows past the filter
};

// The whole run; throws dbf::Erro_Dbf (or std::runtime_error) with the table
// layer's message when a table cannot be opened or written, before any report.
Resultado Executa(const Opcoes& opcoes);

inline constexpr const char* kVersao = "15.04.2021 V.01.10";

}  // namespace melvor
