/*
 * Derives cipher keys from a passphrase and enciphers key texts so they can be read back.
 * Resumo_Chave feeds input bytes into a 256-byte ring and a mixed accumulator, then enciphers the
 * ring with a small block cipher keyed by the accumulator; prefixes of that ring are the 8- to
 * 32-byte keys. InitEncryptBF expands a 16-byte key over the kPi_Hex words into a Contexto_BF.
 * Cifra_Fluxo uses that context to chain 8-byte blocks behind an enciphered first block and a
 * closing length block. Cifra_Texto and Decifra_Texto wrap the stream in Base64 and take the
 * context from a per-passphrase cache, so each distinct passphrase is derived once.
 */
#include "cifra.h"

#include <cstring>
#include <map>
#include <memory>

#include "configuracao.h"
#include "senha.h"

namespace talmir {
namespace {

// ---------------------------------------------------------------- key digest
//
// The digest's fixed values come from one documented rule, so that they can be
// rebuilt anywhere: the SplitMix64 stream started from state 0 gives, in order,
// 32 outputs for the 256-byte ring start table, 2 for the 16-byte accumulator
// start pattern and 2 for the four seed words (every output little-endian, low
// word first). Known-answer tests pin the whole chain.

struct Valores_Fixos {
  unsigned char anel[256];
  unsigned char acumulador[16];
  std::uint32_t sementes[4];
};

// One SplitMix64 step: it advances the state by the fixed increment and returns the mixed value.
// It is constexpr so that kFixos can be computed at compile time.
constexpr std::uint64_t Proximo_SplitMix(std::uint64_t& estado) {
  estado += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = estado;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

constexpr Valores_Fixos Gera_Valores_Fixos() {
  Valores_Fixos v{};
  std::uint64_t estado = 0;
  for (int i = 0; i < 32; ++i) {
    std::uint64_t z = Proximo_SplitMix(estado);
    for (int b = 0; b < 8; ++b) v.anel[i * 8 + b] = static_cast<unsigned char>(z >> (8 * b));
  }
  for (int i = 0; i < 2; ++i) {
    std::uint64_t z = Proximo_SplitMix(estado);
    for (int b = 0; b < 8; ++b) v.acumulador[i * 8 + b] = static_cast<unsigned char>(z >> (8 * b));
  }
  for (int i = 0; i < 2; ++i) {
    std::uint64_t z = Proximo_SplitMix(estado);
    v.sementes[i * 2] = static_cast<std::uint32_t>(z);
    v.sementes[i * 2 + 1] = static_cast<std::uint32_t>(z >> 32);
  }
  return v;
}

// Built at compile time. Any change to the generator or to the order of draws changes every
// digest, and so every stored key.
constexpr Valores_Fixos kFixos = Gera_Valores_Fixos();

// Reads 32 bits little-endian whatever the host byte order is; Grava32 is the exact inverse.
std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Grava32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// One pass of the accumulator mix; every step can be undone, so no state is lost.
void Passo_Mistura(std::uint32_t w[4]) {
  w[0] += w[3] ^ (w[1] << 7);
  w[1] ^= w[0] + (w[2] >> 9);
  w[2] += w[1] ^ (w[3] << 13);
  w[3] ^= w[2] + (w[0] >> 11);
}

void Mistura_Acumulador(unsigned char acc[16]) {
  // The mix covers all 16 bytes. The last 8 bytes take no input, but they still carry state from
  // earlier groups into the next one.
  std::uint32_t w[4] = {Le32(acc), Le32(acc + 4), Le32(acc + 8), Le32(acc + 12)};
  for (int i = 0; i < 4; ++i) Passo_Mistura(w);
  for (int i = 0; i < 4; ++i) Grava32(acc + 4 * i, w[i]);
}

// The digest's own 128-bit block cipher, 8 rounds.
struct Cifra_Resumo {
  std::uint32_t rodada[8][4];

  // Key schedule. The 16-byte key and the four seeds fill eight words. Each of the eight rounds
  // stirs seed r/2 plus r into the first word and updates every word in turn from neighbours that
  // may already be updated. The round key is the XOR of the two halves.
  explicit Cifra_Resumo(const unsigned char chave[16]) {
    static constexpr int kDireita[8] = {3, 7, 11, 5, 13, 9, 6, 10};
    static constexpr int kEsquerda[8] = {8, 4, 12, 6, 2, 10, 14, 7};
    std::uint32_t st[8] = {Le32(chave),          Le32(chave + 4),      Le32(chave + 8),
                           Le32(chave + 12),     kFixos.sementes[0],   kFixos.sementes[1],
                           kFixos.sementes[2],   kFixos.sementes[3]};
    for (std::uint32_t r = 0; r < 8; ++r) {
      st[0] += kFixos.sementes[r / 2] + r;
      for (int i = 0; i < 8; ++i) {
        st[i] += st[(i + 7) & 7] ^ (st[(i + 2) & 7] >> kDireita[i]);
        st[i] ^= st[(i + 5) & 7] << kEsquerda[i];
      }
      for (int k = 0; k < 4; ++k) rodada[r][k] = st[k] ^ st[k + 4];
    }
  }

  void Cifra(unsigned char bloco[16]) const {
    // Feistel-style rounds: each one mixes the right half with the round key twice, XORs the
    // result into the left half and swaps the halves.
    std::uint32_t e0 = Le32(bloco), e1 = Le32(bloco + 4), d0 = Le32(bloco + 8), d1 = Le32(bloco + 12);
    for (const auto& rk : rodada) {
      std::uint32_t w[4] = {d0 ^ rk[0], d1 ^ rk[1], rk[2], rk[3]};
      Passo_Mistura(w);
      Passo_Mistura(w);
      e0 ^= w[0];
      e1 ^= w[1];
      std::swap(e0, d0);
      std::swap(e1, d1);
    }
    Grava32(bloco, e0);
    Grava32(bloco + 4, e1);
    Grava32(bloco + 8, d0);
    Grava32(bloco + 12, d1);
  }
};

// Digest state. Input bytes XOR into the ring round-robin, so byte 256 wraps back to position 0.
// They also XOR into the accumulator, which is mixed after every eight bytes.
struct Estado_Resumo {
  unsigned char anel[256];
  unsigned ia = 0;
  unsigned char acc[16];
  unsigned ic = 0;

  Estado_Resumo() {
    std::memcpy(anel, kFixos.anel, sizeof anel);
    std::memcpy(acc, kFixos.acumulador, sizeof acc);
  }

  void Byte(unsigned char b) {
    anel[ia] ^= b;
    ia = (ia + 1) & 255;
    acc[ic] ^= b;  // only the first 8 accumulator bytes take input
    if (++ic == 8) {
      Mistura_Acumulador(acc);
      ic = 0;
    }
  }

  void Finaliza() {
    // Pads with a 1 and then zeros up to the next group of eight, so the accumulator is always
    // mixed at least once. For input "ab", ic is 2 and faltam is 6; the 1 and five zeros also XOR
    // into ring positions 2 to 7.
    unsigned faltam = 8 - ic;
    Byte(1);
    for (unsigned i = 1; i < faltam; ++i) Byte(0);
    // The finished accumulator keys a cipher that enciphers the ring in place as sixteen 16-byte
    // blocks, so each block depends on the whole input.
    Cifra_Resumo c(acc);
    for (int b = 0; b < 16; ++b) c.Cifra(anel + 16 * b);
  }
};

// ---------------------------------------------------------------- block cipher

inline std::uint32_t F(const Contexto_BF& c, std::uint32_t x) {
  return ((c.S[0][x >> 24] + c.S[1][(x >> 16) & 255]) ^ c.S[2][(x >> 8) & 255]) + c.S[3][x & 255];
}

// Every F is computed from the words as they entered, never as they change.
inline void Bloco(const Contexto_BF& c, std::uint32_t& L, std::uint32_t& R, bool cifra) {
  const std::uint32_t L0 = L, R0 = R;
  const std::uint32_t fl = F(c, L0), fr = F(c, R0);
  if (cifra) {
    L ^= c.P[0];
    for (int i = 1; i <= 15; i += 2) {
      R ^= c.P[i] ^ fl;
      L ^= c.P[i + 1] ^ fr;
    }
    R ^= c.P[17];
  } else {
    // Deciphering applies the same P words in the reverse order, which undoes the enciphering
    // path.
    R ^= c.P[17];
    for (int i = 16; i >= 2; i -= 2) {
      L ^= c.P[i] ^ fr;
      R ^= c.P[i - 1] ^ fl;
    }
    L ^= c.P[0];
  }
}

// First blocks come from the cryptographic source, drawn a page at a time:
// one draw per key would cost more than the whole encipherment.
void Bloco_Aleatorio(unsigned char destino[8]) {
  // A static reserve shared by every call. usados starts at the end, so the first call fills it,
  // and each refill serves 512 blocks. Used bytes are zeroed so that a drawn first block is not
  // left in the reserve.
  static unsigned char reserva[4096];
  static std::size_t usados = sizeof reserva;
  if (usados + 8 > sizeof reserva) {
    senha::Bytes_Aleatorios(reserva, sizeof reserva);
    usados = 0;
  }
  std::memcpy(destino, reserva + usados, 8);
  std::memset(reserva + usados, 0, 8);
  usados += 8;
}

const char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Valor_Base64(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  throw Erro_Cifra("Invalid Base64 Character");
}

}  // namespace

// An n above 256 is clamped to the ring size, so at most 256 bytes are written.
void Resumo_Chave(unsigned char* saida, std::size_t n, std::string_view entrada) {
  if (n > 256) n = 256;
  Estado_Resumo e;
  for (char ch : entrada) e.Byte(static_cast<unsigned char>(ch));
  e.Finaliza();
  std::memcpy(saida, e.anel, n);
}

// All four keys are prefixes of the same digest, so k8 equals the first 8 bytes of k16, and so on.
// The digest is recomputed for each key.
Chaves_Cifra Gera_Chaves_Cifra(std::string_view frase) {
  Chaves_Cifra k;
  Resumo_Chave(k.k8.data(), k.k8.size(), frase);
  Resumo_Chave(k.k16.data(), k.k16.size(), frase);
  Resumo_Chave(k.k24.data(), k.k24.size(), frase);
  Resumo_Chave(k.k32.data(), k.k32.size(), frase);
  return k;
}

// Fills the 18 P words with kPi_Hex XORed with the key read as big-endian words. The 16 key bytes
// are cycled: 72 bytes are needed, so the key repeats four and a half times. The four S tables get
// the next 1024 kPi_Hex words.
void InitEncryptBF(const unsigned char chave[16], Contexto_BF& ctx) {
  int j = 0;
  for (int i = 0; i < 18; ++i) {
    std::uint32_t d = 0;
    for (int k = 0; k < 4; ++k) {
      d = (d << 8) | chave[j];
      j = (j + 1) % 16;
    }
    ctx.P[i] = kPi_Hex[i] ^ d;
  }
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 256; ++i) ctx.S[s][i] = kPi_Hex[18 + 256 * s + i];
  // A zero block is enciphered again and again, and each result replaces the next P pair and then
  // the S entries. Each encipherment uses the entries already replaced, so this order is part of
  // the stored format.
  std::uint32_t L = 0, R = 0;
  for (int i = 0; i < 18; i += 2) {
    Bloco(ctx, L, R, true);
    ctx.P[i] = L;
    ctx.P[i + 1] = R;
  }
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 256; i += 2) {
      Bloco(ctx, L, R, true);
      ctx.S[s][i] = L;
      ctx.S[s][i + 1] = R;
    }
}

// Block words are read little-endian, unlike the big-endian key words in InitEncryptBF.
void EncryptBF(const Contexto_BF& ctx, unsigned char bloco[8], bool cifra) {
  std::uint32_t L = Le32(bloco), R = Le32(bloco + 4);
  Bloco(ctx, L, R, cifra);
  Grava32(bloco, L);
  Grava32(bloco + 4, R);
}

void XorMemPrim(void* destino, const void* origem, std::size_t n) {
  auto* d = static_cast<unsigned char*>(destino);
  const auto* o = static_cast<const unsigned char*>(origem);
  std::size_t i = 0;
  // Works four bytes at a time through memcpy, so neither area needs alignment; the loop below
  // XORs any remaining bytes.
  for (; i + 4 <= n; i += 4) {
    std::uint32_t a, b;
    std::memcpy(&a, d + i, 4);
    std::memcpy(&b, o + i, 4);
    a ^= b;
    std::memcpy(d + i, &a, 4);
  }
  for (; i < n; ++i) d[i] ^= o[i];
}

std::string Cifra_Fluxo(const Contexto_BF& ctx, std::string_view entrada, bool cifra,
                        const unsigned char* primeiro_bloco) {
  std::string saida;
  unsigned char cadeia[8], bloco[8];
  if (cifra) {
    const std::size_t n = entrada.size(), inteiros = n / 8, resto = n % 8;
    saida.reserve(8 * (inteiros + 2));
    // The plain first block is enciphered and written out as the first 8 bytes. It is also the
    // chaining value for the first text block.
    if (primeiro_bloco) std::memcpy(cadeia, primeiro_bloco, 8);
    else Bloco_Aleatorio(cadeia);
    EncryptBF(ctx, cadeia, true);
    saida.append(reinterpret_cast<const char*>(cadeia), 8);
    for (std::size_t b = 0; b < inteiros; ++b) {
      std::memcpy(bloco, entrada.data() + 8 * b, 8);
      XorMemPrim(bloco, cadeia, 8);
      EncryptBF(ctx, bloco, true);
      saida.append(reinterpret_cast<const char*>(bloco), 8);
      std::memcpy(cadeia, bloco, 8);
    }
    std::memset(bloco, 0, 8);
    std::memcpy(bloco, entrada.data() + 8 * inteiros, resto);
    // The last block holds the remaining 0 to 7 text bytes, zero filler and the count in byte 7.
    // For 13 text bytes, resto is 5 and the output is 24 bytes: first block, one chained block and
    // the length block. An empty text gives 16 bytes.
    bloco[7] = static_cast<unsigned char>(resto);
    XorMemPrim(bloco, cadeia, 8);
    EncryptBF(ctx, bloco, true);
    saida.append(reinterpret_cast<const char*>(bloco), 8);
    return saida;
  }

  const std::size_t m = entrada.size();
  // Valid input holds at least the first block and the length block, in whole 8-byte blocks.
  if (m < 16 || m % 8 != 0) throw Erro_Cifra("Invalid file format");
  // Room for the middle blocks plus at most 7 bytes from the length block.
  saida.reserve(m - 16 + 7);
  // The stored first block is the chaining value exactly as written, so it is used without
  // deciphering.
  std::memcpy(cadeia, entrada.data(), 8);
  const std::size_t meio = m / 8 - 2;
  for (std::size_t b = 1; b <= meio; ++b) {
    std::memcpy(bloco, entrada.data() + 8 * b, 8);
    EncryptBF(ctx, bloco, false);
    XorMemPrim(bloco, cadeia, 8);
    saida.append(reinterpret_cast<const char*>(bloco), 8);
    // The chain is the stored enciphered block, not the deciphered one.
    std::memcpy(cadeia, entrada.data() + 8 * b, 8);
  }
  std::memcpy(bloco, entrada.data() + m - 8, 8);
  EncryptBF(ctx, bloco, false);
  XorMemPrim(bloco, cadeia, 8);
  // A count above 7 cannot come from the writer, which stores 0 to 7.
  if (bloco[7] > 7) throw Erro_Cifra("Invalid file format");
  // The filler between the text and the count is always zero when written;
  // anything else is a changed key, which must not read back as the same text.
  for (int k = bloco[7]; k < 7; ++k)
    if (bloco[k] != 0) throw Erro_Cifra("Invalid file format");
  saida.append(reinterpret_cast<const char*>(bloco), bloco[7]);
  return saida;
}

std::string Codifica_Base64(std::string_view bytes) {
  std::string s;
  // Four characters for each started group of three bytes.
  s.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    s += kAlfabeto[v >> 18];
    s += kAlfabeto[(v >> 12) & 63];
    s += kAlfabeto[(v >> 6) & 63];
    s += kAlfabeto[v & 63];
  }
  // One leftover byte gives two characters and two '='. For "A" (65), v>>18 is 16 and (v>>12)&63
  // is 16, giving "QQ==".
  if (bytes.size() - i == 1) {
    std::uint32_t v = b(i) << 16;
    s += kAlfabeto[v >> 18];
    s += kAlfabeto[(v >> 12) & 63];
    s += "==";
  } else if (bytes.size() - i == 2) {
    std::uint32_t v = b(i) << 16 | b(i + 1) << 8;
    s += kAlfabeto[v >> 18];
    s += kAlfabeto[(v >> 12) & 63];
    s += kAlfabeto[(v >> 6) & 63];
    s += '=';
  }
  return s;
}

std::string Decodifica_Base64(std::string_view texto) {
  std::string s;
  s.reserve(texto.size() / 4 * 3);
  // Decodes in groups of four. For "QQ==", a and b are both 16, b & 15 is 0, and the single byte
  // is (16 << 2) | (16 >> 4) = 65.
  for (std::size_t i = 0; i < texto.size(); i += 4) {
    // A short group cannot be whole: refuse it rather than drop characters.
    if (i + 4 > texto.size()) throw Erro_Cifra("Invalid file format");
    const char* g = texto.data() + i;
    // Valor_Base64 throws for '=' or any other character outside the alphabet, so '=' is accepted
    // only in the third and fourth positions.
    std::uint32_t a = Valor_Base64(g[0]), b = Valor_Base64(g[1]);
    // Bits beyond the last byte must be zero, so that no two texts give the same bytes.
    if (g[2] == '=') {
      if (g[3] != '=' || (b & 15) != 0) throw Erro_Cifra("Invalid Base64 Character");
      s += static_cast<char>((a << 2) | (b >> 4));
      continue;
    }
    std::uint32_t c = Valor_Base64(g[2]);
    if (g[3] == '=') {
      if ((c & 3) != 0) throw Erro_Cifra("Invalid Base64 Character");
      s += static_cast<char>((a << 2) | (b >> 4));
      s += static_cast<char>(((b & 15) << 4) | (c >> 2));
      continue;
    }
    std::uint32_t d = Valor_Base64(g[3]);
    std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
    s += static_cast<char>(v >> 16);
    s += static_cast<char>((v >> 8) & 255);
    s += static_cast<char>(v & 255);
  }
  return s;
}

// Builds a fresh context from the 16-byte key on every call. Enciphered output is Base64 text, and
// deciphering expects the same.
std::string Cifra_String(std::string_view texto, const unsigned char chave[16], bool cifra) {
  Contexto_BF ctx;
  InitEncryptBF(chave, ctx);
  if (cifra) return Codifica_Base64(Cifra_Fluxo(ctx, texto, true));
  return Cifra_Fluxo(ctx, Decodifica_Base64(texto), false);
}

const Contexto_BF& Contexto_Da_Frase(const std::string& frase) {
  // Entries are kept for the life of the process. Each context has its own heap allocation, so a
  // returned reference stays valid as other passphrases are added.
  static std::map<std::string, std::unique_ptr<Contexto_BF>> cache;
  auto& c = cache[frase];
  if (!c) {
    c = std::make_unique<Contexto_BF>();
    InitEncryptBF(Gera_Chaves_Cifra(frase).k16.data(), *c);
  }
  return *c;
}

std::string Cifra_Texto(std::string_view texto) {
  // The passphrase is read from the settings on each call, so a changed setting finds or builds
  // its own cached context.
  return Codifica_Base64(Cifra_Fluxo(Contexto_Da_Frase(cfg::Atual().Valor(cfg::kFraseChave)), texto, true));
}

std::string Decifra_Texto(std::string_view armazenada) {
  return Cifra_Fluxo(Contexto_Da_Frase(cfg::Atual().Valor(cfg::kFraseChave)), Decodifica_Base64(armazenada), false);
}

}  // namespace talmir
