#pragma once
// Rows written the way the loaders write them: every key column's text, the
// ordinal of the row, normalised and enciphered into check_sum.
#include <map>
#include <string>
#include <vector>

#include "firebird.h"

namespace teste {

using Linha = std::map<std::string, fb::Valor>;

// Inserts the rows in order (ordinals from primeiro) and commits. Not-null
// columns left out get "0", so that only the columns a test cares about
// need naming.
void Insere_Com_Chaves(fb::Conexao& c, fb::Transacao& tr, const std::string& tabela, const std::vector<Linha>& linhas,
                       long long primeiro = 1);
// The text a value contributes to a key, as the loaders write it.
std::string Texto_Valor(const fb::Valor& v);

}  // namespace teste
