/*
 * Checks the text form on three levels: escaping of single fields, reading a line with limits, and
 * describing a reader instead of running it. The expected messages and form texts are compared
 * word for word, so a change of wording in the reader shows up here. The description test runs one
 * lambda under ZulDescribeTextForm and then makes matching calls on a real line.
 */
#include <gtest/gtest.h>

#include "textform.h"

namespace {

TEST(TextForm, EscapesOnlyWhatWouldBreakALine) {
  // The members are std::string and not char pointers so that a row can hold a NUL byte; its
  // length is then given explicitly.
  struct Case {
    std::string raw, escaped;
  } cases[] = {
      {"plain text", "plain text"},
      {"..\\data\\rep\\", "..\\data\\rep\\"},  // path backslashes stand
      {"a\tb\nc\rd", "a\\x{09}b\\x{0A}c\\x{0D}d"},
      {std::string("nul\0x", 5), "nul\\x{00}x"},
      {"\x7F", "\\x{7F}"},
      {"\xE9t\xE9", "\xE9t\xE9"},  // Windows-1252 letters stand
      {"\\x{41}", "\\x{5C}x{41}"},
      {"\\x", "\\x"},
      {"end\\", "end\\"},
  };
  // Each row is also read back, since a field that escapes correctly but does not return to the
  // same bytes would change data on a dump and load.
  for (const Case& c : cases) {
    EXPECT_EQ(ZulEscapeField(c.raw), c.escaped);
    std::string back, error;
    ASSERT_TRUE(ZulUnescapeField(c.escaped, back, error)) << c.escaped;
    EXPECT_EQ(back, c.raw);
  }
}

TEST(TextForm, RejectsBrokenEscapes) {
  // In turn: too short, a digit that is not hex, a third digit where the brace belongs, and a text
  // that ends inside the escape.
  for (const char* bad : {"\\x{4}", "\\x{4G}", "\\x{414}", "a\\x{"}) {
    std::string out, error;
    EXPECT_FALSE(ZulUnescapeField(bad, out, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(TextForm, ReadsFieldsWithLimits) {
  ZulLineReader r("12\tabc\t-3");
  // Four bytes hold three characters and the NUL, which is where the limit in "longer than 3
  // bytes" comes from.
  char text[4];
  EXPECT_EQ(r.Number("N", 100), 12u);
  r.Text("T", text, sizeof text);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(r.SignedNumber("S", -5, 5), -3);
  EXPECT_TRUE(r.Finish());

  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"x\tabc", "field 1 (N): not a number: \"x\""},
      {"101\tabc", "field 1 (N): number above 100"},
      {"1\tabcd", "field 2 (T): text longer than 3 bytes"},
      {"1", "field 2 (T): missing"},
      {"1\ta\tb", "3 fields, expected 2"},
  };
  // Both reads are made even when the first fails; the error must still be that of the first
  // failure.
  for (const Case& c : cases) {
    ZulLineReader bad(c.line);
    bad.Number("N", 100);
    bad.Text("T", text, sizeof text);
    EXPECT_FALSE(bad.Finish()) << c.line;
    EXPECT_EQ(bad.error(), c.error);
  }
}

// A reader with a selector and an optional tail, described.
TEST(TextForm, DescribesWhatAReaderAsks) {
  // The line's content plays no part while describing. The selector's answer decides whether ITEMS
  // is asked for, and the field count whether NOTE is.
  const auto read = [] {
    ZulLineReader r("ignored");
    const size_t fields = r.FieldCount();
    char text[8];
    if (r.Selector("SORT", 9, {1, 2}) == 2) r.List("ITEMS", "a:b");
    r.SignedNumber("DELTA", -4, 4);
    if (fields > 3) r.Text("NOTE", text, sizeof text);
    r.Finish();
  };
  const std::vector<ZulTextForm> forms = ZulDescribeTextForm(read);
  auto text = [](const ZulTextForm& form) {
    std::string out = form.when + ":";
    for (const ZulTextField& f : form.fields) out += " " + f.name + "=" + f.form + (f.optional ? "?" : "");
    return out;
  };
  // One form for each shaping value and one for the rest. NOTE is marked optional because only the
  // run with a large field count asks for it.
  ASSERT_EQ(forms.size(), 3u);
  EXPECT_EQ(text(forms[0]), "SORT 1: SORT=1 DELTA=number -4..4 NOTE=text of at most 7 bytes?");
  EXPECT_EQ(text(forms[1]),
            "SORT 2: SORT=2 ITEMS=list separated by commas, or empty; each entry a:b DELTA=number -4..4 "
            "NOTE=text of at most 7 bytes?");
  EXPECT_EQ(text(forms[2]),
            "SORT other than 1 or 2: SORT=number 0..9, not 1 or 2 DELTA=number -4..4 NOTE=text of at most 7 bytes?");

  // Outside a description the same reader reads its line.
  ZulLineReader plain("2\tx:y\t-1");
  // With three fields the lambda's test for more than three would be false, so NOTE is not read
  // here and Finish finds nothing left over.
  EXPECT_EQ(plain.FieldCount(), 3u);
  EXPECT_EQ(plain.Selector("SORT", 9, {1, 2}), 2u);
  EXPECT_EQ(plain.List("ITEMS", "a:b"), "x:y");
  EXPECT_EQ(plain.SignedNumber("DELTA", -4, 4), -1);
  EXPECT_TRUE(plain.Finish());
}

}  // namespace
