#pragma once
// The shared data module: the local and the remittance connection with their
// transactions, the general-purpose queries, the bulk insert statements
// generated from the catalogue, the catalogue probes and the table creation.
#include <map>
#include <memory>
#include <string>

#include "catalogo.h"
#include "firebird.h"

namespace talmir {

class TTALMIR_Data_Module {
 public:
  // The administrator password comes from the installation settings.
  explicit TTALMIR_Data_Module(const std::string& senha_sysdba);
  ~TTALMIR_Data_Module();

  fb::Conexao Juv_Local_IBDatabase;
  fb::Conexao EXP_IBDatabase;
  fb::Transacao& JUV_IBTransaction;
  fb::Transacao& EXP_IBTransaction;

  // General-purpose queries on the local connection.
  fb::Consulta JUV_IBQuery, JUV_IBQuery2, JUV_IBQuery3, JUV_IBQuery_Consiste, JUV_IBQuery_Consulta,
      JUV_IBQuery_Grava_Status, QryAux, IBQuery1, qry_consulta, Query;
  // General-purpose queries on the remittance connection.
  fb::Consulta EXP_IBQuery, EXP_IBQuery2;

  // The bulk insert statement of that name (UPS_Query_insert, EXP_UPS_Query_Insert, ...),
  // prepared on first use and kept prepared; its parameters are set by name per row.
  fb::Consulta& Insercao(const std::string& objeto);

  void Define_Banco(const std::string& pasta, const std::string& arquivo);
  // False when the engine refused; its reason stays in Erro_Conexao.
  bool Conecta_Banco();
  std::string Erro_Conexao;
  bool Desconecta_Banco();
  void Abre_Banco_Remessa(const std::string& pasta, const std::string& arquivo);
  bool Fecha_Banco_Remessa();

  // Creates one family of tables: "MOV", "CONS", "KIT" or "EXP"; any other text
  // creates nothing. Engine errors reach the caller.
  void Cria_tabelas_banco(const std::string& variante, const std::string& rotulo = " ",
                          const std::string& min_talmir = " ", const std::string& min_depara = " ",
                          const std::string& min_bdjuv = " ", const std::string& min_juv = " ");
  bool Existe_Tabela(const std::string& nome);
  bool Existe_Tabela_Remessa(const std::string& nome);
  bool Existe_Indice(const std::string& nome);

  fb::Servicos Servicos() const;

 private:
  bool Existe_Tabela_Em(fb::Consulta& q, const std::string& nome);
  void Cria_MOV();
  void Cria_CONS();
  void Cria_KIT(const std::string& rotulo, const std::string& min_talmir, const std::string& min_depara,
                const std::string& min_bdjuv, const std::string& min_juv);
  void Cria_EXP(const std::string& rotulo);
  void Cria_Com_Chave(fb::Conexao& c, const catalogo::Tabela& t);
  void Acrescenta_Colunas_Faltantes(const catalogo::Tabela& t);

  std::map<std::string, std::unique_ptr<fb::Consulta>> insercoes_;
};

// The single instance of the running program (set by the program entry or a test).
extern TTALMIR_Data_Module* TALMIR_Data_Module;

}  // namespace talmir
