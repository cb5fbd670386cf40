#pragma once
// The VEPE statement of a verified month, as others read it back.
#include <optional>

namespace talmir {

class TTALMIR_Data_Module;

// The attestation number of the month's VEPE, read from the local S_VEPE
// (every row holds it), so that it survives a restart of the program.
// Empty when the month has no VEPE rows. Runs in the production transaction
// (started when none is active) and leaves it as it was found.
std::optional<long long> Numero_Atestado_VEPE(TTALMIR_Data_Module& dm);

}  // namespace talmir
