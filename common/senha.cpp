/*
 * Hashes and checks account passwords with OpenSSL's PBKDF2-HMAC-SHA256. Gera_Hash draws a fresh
 * random salt, derives the hash and writes the prefix, the Base64 salt, a dollar sign and the
 * Base64 hash. Confere recognises that fixed layout through Eh_Hash and decodes both parts back to
 * bytes. It then derives again from the typed text with the same salt and iteration count and
 * compares the two results in constant time.
 */
#include "senha.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

#include "texto.h"

namespace senha {
namespace {

constexpr const char* kPrefixo = "P1$";
constexpr int kIteracoes = 60000;
// Both sizes are multiples of three, so their Base64 has no '=' padding and the text lengths are
// exact, which lets Eh_Hash and Confere read the parts at fixed offsets.
constexpr std::size_t kSal = 9;     // 12 Base64 characters
constexpr std::size_t kHash = 21;   // 28 Base64 characters

std::string Base64(const unsigned char* p, std::size_t n) {
  std::vector<unsigned char> out(4 * ((n + 2) / 3) + 1);
  int len = EVP_EncodeBlock(out.data(), p, static_cast<int>(n));
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(len));
}

std::vector<unsigned char> De_Base64(const std::string& s) {
  std::vector<unsigned char> out(3 * (s.size() / 4) + 3);
  int len = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  if (len < 0) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::vector<unsigned char> Deriva(const std::string& senha, const unsigned char* sal, std::size_t n_sal) {
  std::vector<unsigned char> h(kHash);
  if (PKCS5_PBKDF2_HMAC(senha.data(), static_cast<int>(senha.size()), sal, static_cast<int>(n_sal), kIteracoes,
                        EVP_sha256(), static_cast<int>(h.size()), h.data()) != 1)
    throw std::runtime_error("Falha ao calcular o resumo da senha");
  return h;
}

}  // namespace

void Bytes_Aleatorios(unsigned char* destino, std::size_t n) {
  if (RAND_bytes(destino, static_cast<int>(n)) != 1) throw std::runtime_error("Fonte de números aleatórios indisponível");
}

std::string Gera_Hash(const std::string& s) {
  unsigned char sal[kSal];
  Bytes_Aleatorios(sal, kSal);
  auto h = Deriva(s, sal, kSal);
  return std::string(kPrefixo) + Base64(sal, kSal) + "$" + Base64(h.data(), h.size());
}

bool Eh_Hash(const std::string& a) {
  std::string t = texto::Trim_Direita(a);
  // 44 = 3 of prefix + 12 of salt + 1 separator + 28 of hash, so the separator sits at index 15
  // and the hash starts at 16. Trailing blanks are ignored.
  return t.size() == 3 + 12 + 1 + 28 && t.compare(0, 3, kPrefixo) == 0 && t[15] == '$';
}

bool Confere(const std::string& armazenada, const std::string& digitada) {
  std::string t = texto::Trim_Direita(armazenada);
  // A plain stored value must equal the typed text exactly, including case and any leading blanks.
  if (!Eh_Hash(t)) return t == digitada;
  auto sal = De_Base64(t.substr(3, 12));
  auto esperado = De_Base64(t.substr(16));
  // Without padding, 12 characters decode to exactly 9 bytes and 28 to 21, so any other length
  // means a damaged value and the check fails.
  if (sal.size() != kSal || esperado.size() != kHash) return false;
  auto h = Deriva(digitada, sal.data(), sal.size());
  // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how
  // much of the hash matched.
  return CRYPTO_memcmp(h.data(), esperado.data(), kHash) == 0;
}

}  // namespace senha
