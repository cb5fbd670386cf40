#pragma once
// The reversible cipher of row key texts: a key digest of the passphrase, a
// 64-bit block operation, chaining from a random first block, a length block
// and Base64. Stored keys must be read back by every installation, so every
// constant here is part of the stored format.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talmir {

// "Invalid file format" and "Invalid Base64 Character".
struct Erro_Cifra : std::runtime_error {
  using std::runtime_error::runtime_error;
};

extern const std::uint32_t kPi_Hex[1042];

// The key digest: first n (up to 256) bytes of the finished ring.
void Resumo_Chave(unsigned char* saida, std::size_t n, std::string_view entrada);

struct Chaves_Cifra {
  std::array<unsigned char, 8> k8;
  std::array<unsigned char, 16> k16;
  std::array<unsigned char, 24> k24;
  std::array<unsigned char, 32> k32;
};
Chaves_Cifra Gera_Chaves_Cifra(std::string_view frase);

struct Contexto_BF {
  std::uint32_t P[18];
  std::uint32_t S[4][256];
};
void InitEncryptBF(const unsigned char chave[16], Contexto_BF& ctx);
// Enciphers (cifra true) or deciphers one 8-byte block in place.
void EncryptBF(const Contexto_BF& ctx, unsigned char bloco[8], bool cifra);
// XORs the second area into the first.
void XorMemPrim(void* destino, const void* origem, std::size_t n);

// The chained stream. When enciphering, primeiro_bloco gives the first block's
// plain value; null takes it from the cryptographic random source.
std::string Cifra_Fluxo(const Contexto_BF& ctx, std::string_view entrada, bool cifra,
                        const unsigned char* primeiro_bloco = nullptr);

std::string Codifica_Base64(std::string_view bytes);
std::string Decodifica_Base64(std::string_view texto);

std::string Cifra_String(std::string_view texto, const unsigned char chave[16], bool cifra);

// Key text -> stored key and back, with the installation's passphrase. The
// derived context is kept per passphrase: deriving costs far more than a key.
std::string Cifra_Texto(std::string_view texto);
std::string Decifra_Texto(std::string_view armazenada);
// The block context derived from a passphrase (cached).
const Contexto_BF& Contexto_Da_Frase(const std::string& frase);

}  // namespace talmir
