#pragma once
// What TALMIR and VANTRO agree on about a .QXV container without opening it:
// the positions of its 21-character name and the archive password rule.
#include <string>

namespace qxv {

// Settings of the password rule; they must be the same in every installation
// that exchanges containers.
inline constexpr const char* kMultiplicador = "remessa_multiplicador";
inline constexpr const char* kParcela = "remessa_parcela";
// VANTRO's own archive password, tried before the derived one.
inline constexpr const char* kSenhaVantro = "senha_vantro";

inline constexpr const char* kUltimaSemSenha = "200809";

// Whether positions 3-8 (manager) and 12-17 (competence) of a base name or
// file name are all digits.
bool Posicoes_Numericas(const std::string& nome);

// "" up to "200809"; after it (sum of the manager code and the competence
// read as integers) x multiplicador + parcela, the second form without the
// addend, as decimal digits. Both codes must be six digits (else "").
std::string Senha_Derivada(const std::string& gestor, const std::string& cmp, long long multiplicador,
                           long long parcela, bool segunda_forma);

}  // namespace qxv
