/*
 * Converts between Windows-1252 bytes and UTF-8, and trims and upper-cases Windows-1252 text.
 * Bytes 0x80-0x9F go through a 32-entry table of code points, and every other byte equals its own
 * code point. Decoding therefore never needs more than three UTF-8 bytes. Encoding back maps a
 * code point to a byte directly or by searching the table, falling back to '?'. Trimming treats
 * every byte up to and including the space as blank.
 */
#include "texto.h"

#include <array>
#include <cstdint>

namespace texto {
namespace {

// Unicode code points of bytes 0x80-0x9F in Windows-1252 (0 = undefined byte).
constexpr std::array<std::uint16_t, 32> kAlto = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Callers only pass table entries or single bytes, all at most 0xFFFF, so the four-byte form is
// never needed. For example, 0xE9 gives 0xC3 0xA9.
void Acrescenta_Utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char Byte_De(std::uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kAlto.size(); ++i)
    if (kAlto[i] == cp && cp != 0) return static_cast<char>(0x80 + i);
  return '?';
}

bool Branco(unsigned char c) { return c <= ' '; }

}  // namespace

std::string Cp1252_Para_Utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      std::uint32_t cp = kAlto[c - 0x80];
      // A byte the table leaves undefined keeps its own value as a control character, so 0x81
      // becomes U+0081 (0xC2 0x81). On the way back Byte_De finds no table entry for it and gives
      // '?'.
      Acrescenta_Utf8(out, cp ? cp : c);
    } else {
      Acrescenta_Utf8(out, c);
    }
  }
  return out;
}

std::string Utf8_Para_Cp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    std::uint32_t cp;
    std::size_t n;
    // The lead byte fixes the sequence length and supplies its payload bits. A stray continuation
    // byte or 0xF8-0xFF as a lead gives '?' and advances one byte.
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
    else { out += '?'; ++i; continue; }
    // A sequence cut off by the end of the input yields one '?' and ends the conversion.
    if (i + n > s.size()) { out += '?'; break; }
    bool valido = true;
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char d = s[i + k];
      if ((d & 0xC0) != 0x80) { valido = false; break; }
      cp = (cp << 6) | (d & 0x3F);
    }
    // A bad continuation byte gives '?' for the lead only. Scanning resumes at the next byte, so
    // the following bytes are judged on their own.
    if (!valido) { out += '?'; ++i; continue; }
    // Code points above 0xFFFF are never in the table and become '?'.
    out += Byte_De(cp);
    i += n;
  }
  return out;
}

std::string Trim_Direita(std::string_view s) {
  std::size_t fim = s.size();
  while (fim > 0 && Branco(s[fim - 1])) --fim;
  return std::string(s.substr(0, fim));
}

std::string Trim_Esquerda(std::string_view s) {
  std::size_t ini = 0;
  while (ini < s.size() && Branco(s[ini])) ++ini;
  return std::string(s.substr(ini));
}

std::string Trim(std::string_view s) { return Trim_Esquerda(Trim_Direita(s)); }

std::string Maiusculas_Ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string Maiusculas(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    unsigned char c = ch;
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) ch = static_cast<char>(c - 32);
    else if (c == 0x9A || c == 0x9C || c == 0x9E) ch = static_cast<char>(c - 16);  // š œ ž
    else if (c == 0xFF) ch = static_cast<char>(0x9F);                               // ÿ
  }
  return out;
}

// Only ASCII letters fold, so accented bytes must match exactly.
bool Iguais_Sem_Caixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace texto
