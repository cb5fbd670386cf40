#pragma once
// The remittance container (.QXV): its 21-character name, the archive
// password rule, the common reading sequence and the list text.
#include <stdexcept>
#include <string>

namespace talmir {

// A container that cannot be read at all (not an archive, a name whose
// manager or competence positions are not digits): the caller skips it.
struct Erro_Remessa : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The kind of Erro_Remessa raised for the file name alone (not 17 plain
// characters, or manager or competence positions that are not digits): only
// that container is affected, the file itself was never touched.
struct Erro_Nome_Remessa : Erro_Remessa {
  using Erro_Remessa::Erro_Remessa;
};

// The archive password for a manager and competence: empty up to "200809";
// the second form (sum times multiplier, no addend) is the one the unpacking
// window tries first. Multiplier and addend are installation settings.
std::string Senha_Remessa(const std::string& gestor, const std::string& cmp, bool segunda_forma = false);

// Who reads the container: decides the report lines and messages used.
enum class Leitor_Remessa { Importacao, Visualizador, Validacao, Descompactacao };

// Extracts folder/base.GDB out of folder/base.QXV (a loose base.GDB is deleted
// first). False when the container was skipped (its message or report line
// already given); Erro_Remessa when it cannot be read at all.
bool Abre_Remessa(const std::string& pasta, const std::string& base, Leitor_Remessa leitor);

// Packs folder/base.GDB into folder/base.QXV (replaced when present), with the
// password of Senha_Remessa for the base name's manager and competence.
// Throws on failure; a failed pack leaves no container behind.
void Empacota_Remessa(const std::string& pasta, const std::string& base);

// "AM43149001N200905.QXV: Municipal - " + the manager's name.
std::string Descricao_Remessa(const std::string& arquivo);

}  // namespace talmir
