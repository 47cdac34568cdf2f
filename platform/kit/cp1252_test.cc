// Windows-1252 to Unicode and back: every byte survives the round trip,
// the 0x80-0x9F range takes its own characters, and what Windows-1252
// lacks becomes '?'.
#include "cp1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1252, EveryByteComesBackUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::u16string wide = kit::Cp1252ToUtf16(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(kit::Cp1252FromUtf16(wide), all);
}

TEST(Cp1252, CharactersBothWays) {
  struct Case {
    unsigned char byte;
    char16_t unicode;
  };
  const Case cases[] = {
      {'A', u'A'},         {0x80, u'\u20AC'},  // euro sign
      {0x8A, u'\u0160'},   {0x96, u'\u2013'},  // en dash
      {0x9F, u'\u0178'},   {0x81, u'\u0081'},  // undefined: its C1 control
      {0xA0, u'\u00A0'},   {0xDF, u'\u00DF'},  {0xFC, u'\u00FC'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(kit::Cp1252ToUnicode(c.byte), c.unicode);
    EXPECT_EQ(static_cast<unsigned char>(kit::Cp1252FromUnicode(c.unicode)), c.byte);
  }
}

TEST(Cp1252, WhatItLacksBecomesAQuestionMark) {
  // U+0080 is a C1 control whose byte holds the euro sign; Cyrillic, CJK
  // and a character outside the BMP (one '?', not two) are not there.
  EXPECT_EQ(kit::Cp1252FromUtf16(u"Fu\u00DF \u0080\u0416\u4E2D\U0001F600."), "Fu\xDF ????.");
  // A lone surrogate is no character either.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(kit::Cp1252FromUtf16(lone), "a?b");
}

}  // namespace
