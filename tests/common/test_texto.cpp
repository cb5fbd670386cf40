#include <gtest/gtest.h>

#include "texto.h"

TEST(Texto, Cp1252IdaEVolta) {
  // "ação €‚" (written as escapes: this file is compiled to Windows-1252) in Windows-1252: 0xE7 0xE3 for ç ã, 0x80 for €, 0x82 for ‚.
  const std::string cp = "a\xE7\xE3o \x80\x82";
  const std::string utf8 = "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC\xE2\x80\x9A";
  EXPECT_EQ(texto::Cp1252_Para_Utf8(cp), utf8);
  EXPECT_EQ(texto::Utf8_Para_Cp1252(utf8), cp);
}

TEST(Texto, LiteralDoFonteViraCp1252) {
  // Sources are compiled so that this literal holds single Windows-1252 bytes.
  const std::string s = "ã";
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xE3);
}

TEST(Texto, CaracteresSemFormaViramInterrogacao) {
  EXPECT_EQ(texto::Utf8_Para_Cp1252("a\xE4\xB8\xAD" "b"), "a?b");  // a CJK letter
  EXPECT_EQ(texto::Utf8_Para_Cp1252("\xFF"), "?");                 // not UTF-8 at all
}

TEST(Texto, TrimEMaiusculas) {
  EXPECT_EQ(texto::Trim("  ab c \t"), "ab c");
  EXPECT_EQ(texto::Trim_Direita("MESTRE         "), "MESTRE");
  EXPECT_EQ(texto::Maiusculas("jo\xE3o \xE7"), "JO\xC3O \xC7");
  EXPECT_EQ(texto::Maiusculas_Ascii("jo\xE3o"), "JO\xE3O");
  EXPECT_TRUE(texto::Iguais_Sem_Caixa("check_sum", "CHECK_SUM"));
  EXPECT_FALSE(texto::Iguais_Sem_Caixa("check_sum", "CHECK_SUMS"));
}
