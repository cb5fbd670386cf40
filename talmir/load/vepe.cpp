// The VEPE report: the statement of gross values of a verified month.
#include "verificacao_interna.h"

namespace talmir {}  // namespace talmir
