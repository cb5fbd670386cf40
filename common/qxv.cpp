#include "qxv.h"

#include <cstdint>

namespace qxv {

namespace {

bool Seis_Digitos(const std::string& s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool Posicoes_Numericas(const std::string& nome) {
  return nome.size() >= 17 && Seis_Digitos(nome.substr(2, 6)) && Seis_Digitos(nome.substr(11, 6));
}

std::string Senha_Derivada(const std::string& gestor, const std::string& cmp, long long multiplicador,
                           long long parcela, bool segunda_forma) {
  if (cmp <= kUltimaSemSenha) return "";
  if (!Seis_Digitos(gestor) || !Seis_Digitos(cmp)) return "";
  // The settings' ranges keep this within 32-bit signed arithmetic, which is
  // what every installation computes.
  const std::int64_t soma = std::stoll(gestor) + std::stoll(cmp);
  std::int64_t v = soma * multiplicador + (segunda_forma ? 0 : parcela);
  if (v < 0 || v > INT32_MAX) return "";
  return std::to_string(v);
}

}  // namespace qxv
