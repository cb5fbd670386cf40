#pragma once
// System text is Windows-1252 bytes held in std::string; these helpers convert
// at the screen and terminal boundary and do the trimming and casing the
// programs need. Keep non-ASCII literals out of this header.
#include <string>
#include <string_view>

namespace texto {

std::string Cp1252_Para_Utf8(std::string_view cp1252);
// Characters with no Windows-1252 form become '?'.
std::string Utf8_Para_Cp1252(std::string_view utf8);

std::string Trim(std::string_view s);        // blanks and control characters at both ends
std::string Trim_Direita(std::string_view s);
std::string Trim_Esquerda(std::string_view s);
std::string Maiusculas(std::string_view s);  // Windows-1252 letters, accented ones included
std::string Maiusculas_Ascii(std::string_view s);
bool Iguais_Sem_Caixa(std::string_view a, std::string_view b);  // ASCII case-insensitive

}  // namespace texto
