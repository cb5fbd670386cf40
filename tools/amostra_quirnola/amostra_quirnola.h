#pragma once
// Sample data of the elective-procedure checker: the production databases of
// one municipality and competence (Firebird, SQL dialect 1) and the dBase
// tables the report generator reads. Used by the sample program, the tests
// and the benchmark. Texts are Windows-1252.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firebird.h"

namespace amostra {

struct Aih {
  long seq;
  std::string situacao, espec, num, cmpt, cnes, mun, proc, car, fin;
};
struct Pa {
  long seq_princ;
  std::string cmpt, cnes, num_aih, proc;
  double valor;
};
struct Prd {
  std::string gestor, uid, cmp, pa;
  long qt;
  double vl;
  std::string apanum, rub;
};
struct Apa {
  std::string uid, num, cmp, catend;
};

// A production database being written: created empty with its system's tables,
// rows appended through prepared statements, one commit at the end.
class Banco_Producao {
 public:
  enum class Sistema { Hospitalar, Ambulatorial };
  Banco_Producao(const std::string& caminho, Sistema s, const std::string& senha = "pinecrest");
  ~Banco_Producao();
  void Insere(const Aih& a);
  void Insere(const Pa& p);
  void Insere(const Prd& p);
  void Insere(const Apa& a);
  void Conclui();  // commits and disconnects

 private:
  fb::Conexao con_;
  std::unique_ptr<fb::Consulta> q1_, q2_;
};

// HM/AM + municipality + "01N" + competence + ".GDB".
std::string Nome_Producao(const std::string& prefixo, const std::string& municipio, const std::string& competencia);

// A municipality line of an average table.
struct Linha_Media {
  int codmnc;
  std::string nome;
  double media;
};
// The lookup tables (ctd, fnc, apaaih, tbfed19, tbfed20), the two average
// tables with the given lines, and empty quirnola.dbf and vidmnc.dbf.
void Escreve_Tabelas_Melvor(const std::string& pasta, const std::vector<Linha_Media>& med15,
                            const std::vector<Linha_Media>& med18);
// Averages for every named municipality of the state, drawn from the seed.
std::vector<Linha_Media> Medias_Sorteadas(unsigned semente);

struct Opcoes {
  std::string pasta, municipio = "230440", competencia = "201906";
  unsigned semente = 1;
  long aihs = 200, linhas = 2000;
  bool hospitalar = true, ambulatorial = true;
  std::function<void(const std::string&)> progresso;  // a line now and then
};
// The whole sample: production databases and the dBase tables.
void Gera(const Opcoes& o);

}  // namespace amostra
