#pragma once
// The archive operations the containers need: one deflated entry written with
// the traditional PKWARE encryption when a password is given, and reading
// that tests, checks a password and extracts one entry into a folder.
// Entry names are plain bytes (no Unicode flag); no Zip64 records. (Named so
// as not to shadow libzip's own <zip.h> on the include path.)
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct zip;

namespace arquivo_zip {

struct Erro_Zip : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Creates destino (replacing it) with one entry named nome that holds the file
// origem: deflate at the fastest level, encrypted when senha is not empty.
// Throws Erro_Zip; a failed write leaves destino as it was.
void Cria_Com_Uma_Entrada(const std::string& destino, const std::string& origem, const std::string& nome,
                          const std::string& senha);

// A name that can only land inside the folder it is extracted into: no folder
// part, no "." or "..", no drive letter, no absolute path, no control bytes.
bool Nome_Simples(const std::string& nome);

class Leitor {
 public:
  // Opens for reading with the consistency checks on; Erro_Zip when the file
  // is missing or not an archive.
  explicit Leitor(const std::string& caminho);
  ~Leitor();
  Leitor(const Leitor&) = delete;
  Leitor& operator=(const Leitor&) = delete;

  // Entry names in archive order, as stored.
  std::vector<std::string> Entradas() const;
  bool Cifrada(const std::string& nome) const;
  // Whether senha opens the entry: the header check byte and then the first
  // block decrypted and inflated (the check byte alone lets about one wrong
  // password in 256 through). An entry without encryption: true.
  bool Senha_Valida(const std::string& nome, const std::string& senha);
  // The password used by Testa and Extrai (empty: none).
  void Define_Senha(const std::string& senha);
  // Reads every entry through, checking its CRC: "" or the reason.
  std::string Testa();
  // Writes the entry nome into pasta under nome_destino (empty: nome), first
  // into a temporary file of that folder that takes the name only when the
  // whole entry was written and its CRC checked. Throws Erro_Zip; refuses names
  // that are not simple, so nothing is ever written outside pasta.
  void Extrai(const std::string& nome, const std::string& pasta, const std::string& nome_destino = "");

 private:
  long long Indice(const std::string& nome) const;
  std::string caminho_;
  std::string senha_;
  struct zip* z_ = nullptr;
};

}  // namespace arquivo_zip
