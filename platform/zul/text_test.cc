/*
 * Checks the Windows-1252 case mapping and the in-place string edits declared in zul.h. The case
 * tests try single characters in both directions, then whole texts. The edit tests are tables of
 * inputs and expected results: each row is copied into a local buffer, edited there, and compared
 * through the pointer the call returns, so they check the returned pointer along with the text.
 * Rows at and past the end of the text fix how out-of-range positions behave.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zul.h"

namespace {

TEST(CaseMapping, Windows1252Letters) {
  struct Pair {
    unsigned char upper, lower;
  } pairs[] = {
      {'A', 'a'},
      {'Z', 'z'},
      {0xC0, 0xE0} /* À à */,
      {0xC9, 0xE9} /* É é */,
      {0xD6, 0xF6} /* Ö ö */,
      {0xD8, 0xF8} /* Ø ø */,
      {0xDE, 0xFE} /* Þ þ */,
      {0x8A, 0x9A} /* Š š */,
      {0x8C, 0x9C} /* Œ œ */,
      {0x8E, 0x9E} /* Ž ž */,
      {0x9F, 0xFF} /* Ÿ ÿ */,
  };
  // Each pair is tried both ways, and each letter is also mapped to the case it already has, which
  // must leave it alone.
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::Message() << "0x" << std::hex << int(p.upper));
    EXPECT_EQ(ToLowerWin(p.upper), p.lower);
    EXPECT_EQ(ToUpperWin(p.lower), p.upper);
    EXPECT_EQ(ToLowerWin(p.lower), p.lower);
    EXPECT_EQ(ToUpperWin(p.upper), p.upper);
  }
  // No case: signs, digits, sharp s, the micro sign, the multiplication and
  // division signs.
  for (int c : {int{'0'}, int{'9'}, int{' '}, int{'@'}, int{'['}, int{'`'}, int{'{'}, 0xDF, 0xB5,
                0xD7, 0xF7, 0x80, 0xA0}) {
    EXPECT_EQ(ToLowerWin(c), c) << c;
    EXPECT_EQ(ToUpperWin(c), c) << c;
  }
  // A char value of a high letter comes back as a char value.
  EXPECT_EQ(ToLowerWin(static_cast<char>(0xC9)), static_cast<char>(0xE9));
}

TEST(CaseMapping, WholeTextsInPlace) {
  // The literal is split after \x9C and \xDF because the next letters, d and e, are hex digits and
  // would be read as part of the escape. It is an array because the mapping writes into it.
  char text[] =
      "M\xE9lancolie \xE0 l'\xE9t\xE9 - \x9C"
      "dema stra\xDF"
      "e 12";
  // This compares pointers: the answer is the caller's own buffer, not a copy.
  EXPECT_EQ(DbToUpper(text), text);
  EXPECT_STREQ(text,
               "M\xC9LANCOLIE \xC0 L'\xC9T\xC9 - \x8C"
               "DEMA STRA\xDF"
               "E 12");
  DbToLower(text);
  EXPECT_STREQ(text,
               "m\xE9lancolie \xE0 l'\xE9t\xE9 - \x9C"
               "dema stra\xDF"
               "e 12");
  char empty[] = "";
  EXPECT_STREQ(DbToUpper(empty), "");
}

TEST(TextEdits, RemoveTrailer) {
  struct Case {
    const char* text;
    int character;
    const char* expected;
  } cases[] = {
      {"line\r\n", '\n', "line\r"},
      {"path\\\\\\", '\\', "path"},
      {"abc   ", ' ', "abc"},
      {"   ", ' ', ""},
      {"", ' ', ""},
      {"a b", ' ', "a b"},
      {"x\xA0\xA0", 0xA0, "x"},
  };
  // Only the run of the given character at the very end goes: "line\r\n" loses its '\n' and stops
  // at '\r', and the inner blank of "a b" stays.
  for (const Case& c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.text);
    EXPECT_STREQ(StrRemoveTrailer(buffer, c.character), c.expected) << c.text;
  }
}

TEST(TextEdits, Cut) {
  struct Case {
    const char* text;
    int position, count;
    const char* expected;
  } cases[] = {
      {"abcdef", 0, 2, "cdef"},
      {"abcdef", 2, 2, "abef"},
      {"abcdef", 4, 10, "abcd"},
      {"abcdef", 6, 1, "abcdef"},
      {"abcdef", 9, 1, "abcdef"},
      {"abcdef", 1, 0, "abcdef"},
      {"", 0, 3, ""},
      {"abc", 0, 3, ""},
  };
  // A count past the end cuts to the end, as (4, 10) on six characters leaves "abcd"; a position
  // at or past the end cuts nothing.
  for (const Case& c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.text);
    EXPECT_STREQ(StrCut(buffer, c.position, c.count), c.expected)
        << c.text << " " << c.position << " " << c.count;
  }
}

TEST(TextEdits, Insert) {
  struct Case {
    const char* text;
    const char* insertion;
    int position;
    const char* expected;
  } cases[] = {
      {"world", "hello ", 0, "hello world"},
      {"ac", "b", 1, "abc"},
      {"ab", "cd", 2, "abcd"},
      {"ab", "cd", 7, "abcd"},
      {"", "x", 0, "x"},
      {"abc", "", 1, "abc"},
  };
  // A position past the end appends: "cd" at 7 in "ab" gives "abcd".
  for (const Case& c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.text);
    EXPECT_STREQ(StrInsert(buffer, c.insertion, c.position), c.expected) << c.text;
  }
  // The buffer is larger than its text because the insertion grows it in place, here from three
  // characters to six.
  char self[32] = "abc";
  EXPECT_STREQ(StrInsert(self, self, 1), "aabcbc");  // an insertion taken from the text itself
}

}  // namespace
