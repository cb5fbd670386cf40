// The key text cipher: stored keys are a file format, so the whole chain is
// pinned by known answers besides the round-trip properties.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "cifra.h"
#include "configuracao.h"

using namespace talmir;

namespace {

// Each byte becomes two lowercase hex digits; b has room for two digits and the terminator.
std::string Hex(const unsigned char* p, std::size_t n) {
  std::string s;
  char b[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Each test starts from the default configuration, and so from the default passphrase.
class Cifra : public ::testing::Test {
 protected:
  void SetUp() override { cfg::Atual() = cfg::Configuracao(); }
};

}  // namespace

TEST_F(Cifra, ChavesDerivadasDaFrasePadraoSaoFixas) {
  Chaves_Cifra k = Gera_Chaves_Cifra("LUPA_VERNOTA");
  EXPECT_EQ(Hex(k.k16.data(), 16), "033e5b04bfc39b261d691b7e1c0b666c");
  // Every length is the start of the same finished ring.
  unsigned char anel[256];
  Resumo_Chave(anel, 256, "LUPA_VERNOTA");
  EXPECT_EQ(Hex(k.k8.data(), 8), Hex(anel, 8));
  EXPECT_EQ(Hex(k.k24.data(), 24), Hex(anel, 24));
  EXPECT_EQ(Hex(k.k32.data(), 32), Hex(anel, 32));
  EXPECT_EQ(Hex(Gera_Chaves_Cifra("LUPA_VERNOTA").k16.data(), 16), Hex(k.k16.data(), 16));
  // Each input byte and the input length change the digest.
  EXPECT_NE(Hex(Gera_Chaves_Cifra("LUPA_VERNOTB").k16.data(), 16), Hex(k.k16.data(), 16));
  // The trailing NUL changes the digest, so the whole length of the string counts, not a C string.
  EXPECT_NE(Hex(Gera_Chaves_Cifra(std::string("LUPA_VERNOTA\0", 13)).k16.data(), 16), Hex(k.k16.data(), 16));
}

// Fixing the first block, which is random in Cifra_Texto, makes the output repeatable and lets it
// be pinned.
TEST_F(Cifra, ChaveArmazenadaComPrimeiroBlocoFixo) {
  const unsigned char primeiro[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const Contexto_BF& ctx = Contexto_Da_Frase("LUPA_VERNOTA");
  EXPECT_EQ(Codifica_Base64(Cifra_Fluxo(ctx, "00000001ABC\xE7\xE3o", true, primeiro)), "eCeIbgf0IzkxMjM0NTY3OQlV+7nUqxMO");
  EXPECT_EQ(Codifica_Base64(Cifra_Fluxo(ctx, "", true, primeiro)), "eCeIbgf0IzkBAgMEBQYHCA==");
}

// The table holds the 18 P words followed by the four S boxes. Index 1041 is 18 + 4 × 256 − 1, the
// last entry of S3.
TEST_F(Cifra, ContextoPartindoDosDigitosDePi) {
  EXPECT_EQ(kPi_Hex[0], 0x243F6A88u);
  EXPECT_EQ(kPi_Hex[17], 0x8979FB1Bu);
  EXPECT_EQ(kPi_Hex[18], 0xD1310BA6u);  // S0[0]
  EXPECT_EQ(kPi_Hex[1041], 0x3AC372E6u);  // S3[255]
}

// Each F is applied eight times to the same word and cancels: the block
// operation XORs L and R with the odd and even P words.
TEST_F(Cifra, OperacaoDeBlocoComoDefinida) {
  // xl is the XOR of the nine even P words P[0] to P[16], and xr the XOR of the odd words P[1] to
  // P[17].
  const Contexto_BF& ctx = Contexto_Da_Frase("LUPA_VERNOTA");
  std::uint32_t xl = 0, xr = 0;
  for (int i = 0; i <= 16; i += 2) xl ^= ctx.P[i];
  for (int i = 1; i <= 17; i += 2) xr ^= ctx.P[i];
  unsigned char bloco[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  unsigned char original[8];
  std::memcpy(original, bloco, 8);
  // true encrypts and false decrypts, as the round trip at the end shows. The words are compared
  // in host byte order, read with memcpy.
  EncryptBF(ctx, bloco, true);
  std::uint32_t l, r, l0, r0;
  std::memcpy(&l, bloco, 4);
  std::memcpy(&r, bloco + 4, 4);
  std::memcpy(&l0, original, 4);
  std::memcpy(&r0, original + 4, 4);
  EXPECT_EQ(l, l0 ^ xl);
  EXPECT_EQ(r, r0 ^ xr);
  EncryptBF(ctx, bloco, false);
  EXPECT_EQ(Hex(bloco, 8), Hex(original, 8));
}

TEST_F(Cifra, IdaEVoltaDeTodosOsTamanhos) {
  const std::string letras = "ABCabc0123456789\xE1\xE0\xE3\xE2\xE7\xC7\xF1\xD1\xFF\x9F\xC9\xF5";
  std::string t;
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string armazenada = Cifra_Texto(t);
    // A text of n bytes is stored as n/8 + 2 blocks of eight bytes. For n = 0 that is 16 bytes, or
    // 24 Base64 characters; for n = 8 it is 24 bytes, or 32 characters.
    EXPECT_EQ(armazenada.size(), 4 * ((8 * (n / 8 + 2) + 2) / 3)) << n;
    EXPECT_EQ(armazenada.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(Decifra_Texto(armazenada), t) << n;
    // The character is appended after the checks, so t has exactly n characters when they run.
    t += letras[n % letras.size()];
  }
  std::string vazia = Cifra_Texto("");
  EXPECT_EQ(vazia.size(), 24u);
  EXPECT_EQ(vazia.substr(22), "==");
  EXPECT_EQ(Cifra_Texto("00000001").size(), 32u);
}

TEST_F(Cifra, MesmoTextoDuasVezesDaChavesDiferentes) {
  std::set<std::string> chaves;
  // The random first block makes each of the 20 ciphertexts different, yet every one decrypts to
  // the same text.
  for (int i = 0; i < 20; ++i) chaves.insert(Cifra_Texto("00000001ABC"));
  EXPECT_EQ(chaves.size(), 20u);
  for (const auto& c : chaves) EXPECT_EQ(Decifra_Texto(c), "00000001ABC");
}

TEST_F(Cifra, UmCaractereTrocadoNaoConfere) {
  const std::string texto = "00000007351234PROCEDIMENTO2024";
  std::string armazenada = Cifra_Texto(texto);
  for (std::size_t i = 0; i < armazenada.size(); ++i) {
    // Padding characters are skipped. Every other character is swapped, and the result must either
    // be refused or decrypt to another text.
    if (armazenada[i] == '=') continue;
    std::string mudada = armazenada;
    mudada[i] = mudada[i] == 'A' ? 'B' : 'A';
    std::string lida;
    try {
      lida = Decifra_Texto(mudada);
    } catch (const Erro_Cifra&) {
      continue;
    }
    EXPECT_NE(lida, texto) << i;
  }
}

TEST_F(Cifra, ChavesInvalidas) {
  std::string boa = Cifra_Texto("");
  std::string bytes = Decodifica_Base64(boa);
  // Byte 15 is the last byte of the 16 bytes that the empty text produces.
  bytes[15] = static_cast<char>(bytes[15] ^ 0x80);  // the last block now states 128 bytes
  std::string enchimento = Decodifica_Base64(Cifra_Texto("abc"));
  enchimento[12] = static_cast<char>(enchimento[12] ^ 0x01);  // a filler byte of the last block
  const struct {
    std::string entrada;
    const char* erro;
  } casos[] = {
      {"", "Invalid file format"},
      {"QUJD", "Invalid file format"},                        // 3 bytes
      {Codifica_Base64(std::string(20, 'x')), "Invalid file format"},  // not a multiple of 8
      {Codifica_Base64(bytes), "Invalid file format"},
      {boa.substr(0, 10) + "~" + boa.substr(11), "Invalid Base64 Character"},
      {boa.substr(0, 10) + " " + boa.substr(11), "Invalid Base64 Character"},
      {boa.substr(0, 10) + "-" + boa.substr(11), "Invalid Base64 Character"},
      {Codifica_Base64(enchimento), "Invalid file format"},
      {boa.substr(0, 23), "Invalid file format"},
      {boa.substr(0, 21) + "B==", "Invalid Base64 Character"},  // bits past the last byte
  };
  // Each case must throw Erro_Cifra with exactly the listed message; returning normally counts as
  // a failure.
  for (const auto& c : casos) {
    try {
      Decifra_Texto(c.entrada);
      ADD_FAILURE() << "aceitou " << c.entrada;
    } catch (const Erro_Cifra& e) {
      EXPECT_STREQ(e.what(), c.erro) << c.entrada;
    }
  }
}

TEST_F(Cifra, Base64Padrao) {
  const std::pair<const char*, const char*> casos[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"}};
  for (const auto& [bruto, codificado] : casos) {
    EXPECT_EQ(Codifica_Base64(bruto), codificado);
    EXPECT_EQ(Decodifica_Base64(codificado), bruto);
  }
  std::string longo(100, '\x5A');  // beyond the 45-byte pieces of the encoder
  // 100 bytes cross the piece boundaries at 45 and 90, so the joins between pieces are exercised.
  EXPECT_EQ(Decodifica_Base64(Codifica_Base64(longo)), longo);
}

TEST_F(Cifra, FraseDaInstalacaoEGuardadaPorFrase) {
  std::string padrao = Cifra_Texto("00000001XYZ");
  cfg::Atual().Define(cfg::kFraseChave, "OUTRA_FRASE");
  std::string outra = Cifra_Texto("00000001XYZ");
  EXPECT_EQ(Decifra_Texto(outra), "00000001XYZ");
  // The cached context gives what a fresh derivation gives.
  EXPECT_EQ(Cifra_String(outra, Gera_Chaves_Cifra("OUTRA_FRASE").k16.data(), false), "00000001XYZ");
  EXPECT_EQ(&Contexto_Da_Frase("OUTRA_FRASE"), &Contexto_Da_Frase("OUTRA_FRASE"));
  // A key stored under another passphrase does not read back the same.
  std::string lida;
  // A throw leaves lida empty, which also differs from the text.
  try {
    lida = Decifra_Texto(padrao);
  } catch (const Erro_Cifra&) {
  }
  EXPECT_NE(lida, "00000001XYZ");
}

TEST(XorMemPrim, PalavrasEResto) {
  unsigned char a[7] = {1, 2, 3, 4, 5, 6, 7}, b[7] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
  // The XOR is done in place into a: 0x01 ^ 0xFF = 0xFE, and 0x02 ^ 0x00 stays 0x02. Seven bytes
  // cover both a word part and a remainder.
  XorMemPrim(a, b, 7);
  EXPECT_EQ(Hex(a, 7), "fe02fc04fa06f8");
}
