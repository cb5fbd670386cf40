/*
 * Checks that senha::Gera_Hash output fits 45 characters, is salted, and is recognised by Eh_Hash,
 * and that Confere accepts both hashes and plain stored text.
 */
#include <gtest/gtest.h>

#include "senha.h"

TEST(Senha, HashCabeNaColunaEConfere) {
  std::string h = senha::Gera_Hash("Q");
  EXPECT_LE(h.size(), 45u);
  EXPECT_TRUE(senha::Eh_Hash(h));
  EXPECT_TRUE(senha::Confere(h, "Q"));
  EXPECT_FALSE(senha::Confere(h, "R"));
  EXPECT_FALSE(senha::Confere(h, ""));
  EXPECT_NE(h, senha::Gera_Hash("Q"));  // salted
}

TEST(Senha, TextoSimplesAindaConfere) {
  EXPECT_FALSE(senha::Eh_Hash("ABC"));
  EXPECT_TRUE(senha::Confere("ABC", "ABC"));
  EXPECT_FALSE(senha::Confere("ABC", "ABD"));
}
