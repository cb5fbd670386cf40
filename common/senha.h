#pragma once
// Account passwords are stored as salted PBKDF2-HMAC-SHA256 hashes that fit
// the 45-character password column.
#include <string>

namespace senha {

// "P1$" + 12 Base64 characters of salt + "$" + 28 of hash: 44 characters.
std::string Gera_Hash(const std::string& senha);
bool Eh_Hash(const std::string& armazenada);
// A stored value without the hashed form is compared with the typed text directly.
bool Confere(const std::string& armazenada, const std::string& digitada);
// Random bytes from the cryptographic source.
void Bytes_Aleatorios(unsigned char* destino, std::size_t n);

}  // namespace senha
