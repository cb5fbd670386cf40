/*
 * Turns a manager code into a display name. The local CADMUN row comes first; then, for a code
 * whose digits 3-6 are "0000", the state text keyed by its first two digits; else a fixed
 * placeholder.
 */
#include "gestor.h"

#include <map>

#include "data_module.h"
#include "texto.h"

namespace talmir {

std::string Nome_Estado_Gestor(const std::string& uf) {
  static const std::map<std::string, std::string> estados = {
      {"11", "RONDÔNIA"},        {"12", "ACRE"},           {"13", "AMAZONAS"},        {"14", "RORAIMA"},
      {"15", "PARÁ"},            {"16", "AMAPÁ"},          {"17", "TOCANTINS"},       {"21", "MARANHÃO"},
      {"22", "PIAUÍ"},           {"23", "CEARÁ"},          {"24", "RIO G. DO NORTE"}, {"25", "PARAÍBA"},
      {"26", "PERNAMBUCO"},      {"27", "ALAGOAS"},        {"28", "SERGIPE"},         {"29", "BAHIA"},
      {"31", "MINAS GERAIS"},    {"32", "ESPRÍTO SANTO"},  {"33", "RIO DE JANEIRO"},  {"35", "SÃO PAULO"},
      {"41", "PARANÁ"},          {"42", "SANTA CATARINA"}, {"43", "RIO G. DO SUL"},   {"50", "MATO G. DO SUL"},
      {"51", "MATO GROSSO"},     {"52", "GOIÁS"},          {"53", "DIST.FEDERAL"}};
  // A key that is not in the table gives an empty string, and Nome_Gestor takes that as no state.
  const auto i = estados.find(uf);
  return i == estados.end() ? std::string() : "Gestor Estadual: " + i->second;
}

std::string Nome_Gestor(const std::string& codigo) {
  try {
    TTALMIR_Data_Module& dm = *TALMIR_Data_Module;
    // The local transaction is started if it is inactive, so the lookup works on its own. Any
    // engine error becomes the "Gestor: " + code fallback.
    dm.JUV_IBTransaction.Inicia_Se_Inativa();
    fb::Consulta q(dm.Juv_Local_IBDatabase, dm.JUV_IBTransaction,
                   "SELECT Gestao,Nome,Condic from CADMUN\nWhere  Gestao=:Param0");
    q.Param("Param0", codigo);
    q.Abre();
    if (!q.Eof()) return texto::Trim(q["NOME"].Texto());
    if (codigo.size() >= 6 && codigo.substr(2, 4) == "0000") {
      const std::string estado = Nome_Estado_Gestor(codigo.substr(0, 2));
      if (!estado.empty()) return estado;
    }
    return "Gestor não identificado";
  } catch (const std::exception&) {
    return "Gestor: " + codigo;
  }
}

}  // namespace talmir
