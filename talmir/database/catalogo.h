#pragma once
// Every table the system creates, as data: columns with types and not-null
// marks, primary key and indexes. DDL, insert statements and column lists are
// generated from here, and tests compare it with the engine's system tables.
#include <optional>
#include <string>
#include <vector>

namespace catalogo {

enum class Base { Local, Remessa };
enum class Familia { Controle, Referencia, Movimento, Consolidada, Remessa };

struct Coluna {
  std::string nome;
  std::string tipo;  // dialect-3 type as written in DDL: VARCHAR(6), DOUBLE PRECISION, NUMERIC(15,2)
  bool not_null = false;
};

struct Indice {
  std::string nome;
  std::vector<std::string> colunas;
};

struct Tabela {
  std::string nome;
  Base base;
  Familia familia;
  std::vector<Coluna> colunas;
  std::optional<Indice> chave;
  std::vector<Indice> indices;

  const Coluna* Procura_Coluna(const std::string& nome) const;  // case-insensitive
};

const std::vector<Tabela>& Tabelas();
// Throws std::out_of_range for a name the catalogue does not hold.
const Tabela& Local(const std::string& nome);
const Tabela& Remessa(const std::string& nome);
const Tabela* Procura(Base base, const std::string& nome);

// Creation orders of the variants.
const std::vector<std::string>& Ordem_MOV();
const std::vector<std::string>& Ordem_CONS();
const std::vector<std::string>& Ordem_KIT();
const std::vector<std::string>& Ordem_EXP();

std::string Sql_Cria_Tabela(const Tabela& t);
std::string Sql_Chave(const Tabela& t);  // empty when the table has no primary key
std::string Sql_Indice(const Tabela& t, const Indice& i);
std::string Lista_Colunas(const Tabela& t);  // "A, B, C"

// One bulk insert statement of the data module.
struct Insercao {
  std::string objeto;  // UPS_Query_insert, EXP_UPS_Query_Insert, ...
  Base base;
  std::string tabela;
  std::vector<std::string> colunas;     // inserted columns in table order
  std::vector<std::string> parametros;  // parameter name of each column
  std::string Sql() const;              // "Insert Into T (A, B) Values (:vA, :vB)"
};
const std::vector<Insercao>& Insercoes();
const Insercao& Insercao_Por_Nome(const std::string& objeto);

}  // namespace catalogo
