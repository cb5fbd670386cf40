#pragma once
// The consolidated tables of older installations brought to the current
// layout before rows are copied into them.
namespace talmir {

// Widens CNS_APA.APA_VARIA to 141 and CNS_PRD.PRD_RUB to 6 characters and adds
// PRD_VL_P and PRD_CPX to CNS_PRD, each only where the local database still
// lacks it, so that a base already upgraded (by the "CONS" creation or an
// earlier run) passes untouched; rows are kept. Commits the local transaction:
// call it before any data change of the caller's unit of work. True on
// success; on failure the transaction is rolled back, message 2042 is shown
// and the result is false.
bool Ajusta_estrutura_cns();

}  // namespace talmir
