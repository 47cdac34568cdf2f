// The dump's lines: escapes, round trips at full width, the download's
// checks, the reload's rules and the lines it refuses.
#include "cases_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

namespace {

using namespace cases_dump;

std::string Full(size_t n, char c) { return std::string(n, c); }

// The record is cleared first, so the bytes not set here are the same as in the cleared record
// that the round trip reads into. The numbers sit at the ends of their ranges, and the texts hold
// the characters that need escaping.
Cas1Record SampleHeader() {
  Cas1Record h;
  ZulClearCas1(&h);
  h.CaseNumber = 65535;
  // The lowest int32_t, written as a subtraction because the literal 2147483648 does not fit an
  // int.
  h.Long1 = -2147483647 - 1;
  h.Long2 = 2147483647;
  for (size_t i = 0; i < kCasClipboards; ++i) h.ClipboardCounts[i] = static_cast<uint16_t>(i * 7000);
  // Thirty characters without a NUL: the zero left by the clearing ends the name. The last
  // clipboard name below relies on the same.
  std::memcpy(h.Name, Full(30, 'N').data(), 30);
  const std::string text = "line one\r\nline | two \\ end  " + Full(512 - 29, 't');
  std::memcpy(h.Text, text.data(), 512);
  std::strcpy(h.ClipboardNames[0], "Acute|1");
  std::memcpy(h.ClipboardNames[9], Full(25, 'c').data(), 25);
  return h;
}

TEST(CasesDumpEscape, EveryTextComesBackAndNoLineOrFieldIsAdded) {
  // The hard ones are a backslash before a real p, which must not come back as a bar, doubled
  // backslashes, and one at the very end.
  const std::string texts[] = {"", "plain", "a|b", "\\", "\\p is not |", "cr\rlf\n", "\\\\n", "end\\"};
  for (const std::string& t : texts) {
    const std::string e = Escape(t);
    // With none of the three separators left in the escaped text, it can neither split a field nor
    // end a line early.
    EXPECT_EQ(e.find_first_of("|\r\n"), std::string::npos) << e;
    EXPECT_EQ(Unescape(e), t);
  }
  EXPECT_EQ(Escape("a|b\\c\r\n"), "a\\pb\\\\c\\r\\n");
  EXPECT_EQ(Unescape("\\q\\"), "\\q\\");  // unknown escapes stay
}

TEST(CasesDumpHeader, RoundTripAtFullWidth) {
  const Cas1Record h = SampleHeader();
  std::string line;
  AppendHeaderLine(h, line);
  ASSERT_EQ(line.back(), '\n');
  // The parser takes a line without its line feed; left on, it would become part of the last
  // field, the text.
  line.pop_back();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  Cas1Record back;
  ZulClearCas1(&back);
  Cuts cuts;
  ASSERT_TRUE(ParseHeaderLine(line, back, cuts));
  EXPECT_TRUE(cuts.empty());
  // The whole struct is compared byte for byte, fields that the dump does not carry included. That
  // works only because both records were cleared before being filled.
  EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
}

TEST(CasesDumpHeader, TheFieldsInTheirOrder) {
  Cas1Record h;
  ZulClearCas1(&h);
  h.CaseNumber = 2;
  h.Long1 = 20251110;
  h.Long2 = -3;
  h.ClipboardCounts[0] = 1;
  h.ClipboardCounts[2] = 2;
  std::strcpy(h.Name, "Marek");
  std::strcpy(h.Text, "Text ");
  std::strcpy(h.ClipboardNames[0], "Head");
  std::string line;
  AppendHeaderLine(h, line);
  // After the name and three numbers come ten counts, then ten clipboard names of which nine are
  // empty, then the text. Its trailing blank has to survive.
  EXPECT_EQ(line, "Marek|2|20251110|-3|1|0|2|0|0|0|0|0|0|0|Head||||||||||Text \n");
}

TEST(CasesDumpHeader, LongValuesAreCutAndNamed) {
  // Each of the three texts is one character longer than its room: 31 for 30, 26 for 25 and 513
  // for 512. The ten bars after the clipboard name enclose the nine empty ones.
  const std::string line = Full(31, 'n') + "|1|0|0|0|0|0|0|0|0|0|0|0|0|" + Full(26, 'c') + "|||||||||" +
                           "|" + Full(513, 't');
  Cas1Record h;
  ZulClearCas1(&h);
  Cuts cuts;
  ASSERT_TRUE(ParseHeaderLine(line, h, cuts));
  EXPECT_EQ(std::string(h.Name), Full(30, 'n'));
  EXPECT_EQ(std::string(h.ClipboardNames[0]), Full(25, 'c'));
  EXPECT_EQ(std::string(h.Text), Full(512, 't'));
  // The names stand in the order in which the fields are parsed, and clipboards are numbered from
  // 1, so index 0 is "Clipboard name 1".
  EXPECT_EQ(cuts, (Cuts{"Name", "Clipboard name 1", "Text"}));
}

TEST(CasesDumpHeader, AWrongNumberOfFieldsIsNoHeader) {
  Cas1Record h;
  Cuts cuts;
  EXPECT_FALSE(ParseHeaderLine("name|1|2", h, cuts));
  // An empty line splits into one empty field, not into none, and is refused by the same count.
  EXPECT_FALSE(ParseHeaderLine("", h, cuts));
  // One field too many, 26, is refused just like too few; the next line is the same without "more"
  // and has the 25 required.
  EXPECT_FALSE(ParseHeaderLine("a|1|0|0|0|0|0|0|0|0|0|0|0|0|||||||||||text|more", h, cuts));
  EXPECT_TRUE(ParseHeaderLine("a|1|0|0|0|0|0|0|0|0|0|0|0|0|||||||||||text", h, cuts));
}

// The values lie within the download's checks, many of them at the upper bound, and the texts fill
// their room of 1024 characters exactly, so nothing may be cut on the way back.
Cas2Record SampleEntry(size_t remedies) {
  Cas2Record e;
  ZulClearCas2(&e);
  e.CaseNumber = 7;
  e.Clipboard = 9;
  e.Position = 65535;
  e.Attr1 = 10;
  e.Attr2 = 255;
  e.Attr3 = 3;
  e.Attr4 = 15;
  e.Attr5 = 0;
  e.Attr6 = 65535;
  e.Attr7 = 12;
  e.Attr8 = 'z';
  e.Attr9 = -5;
  e.Attr10 = 20;
  e.Attr11 = 0;
  // The six characters in front, a bar, a line feed and a backslash among them, grow when escaped.
  // The line is longer than 1024 there, but the unescaped text still fits.
  const std::string t1 = "a|b\nc\\" + Full(1024 - 6, 'x');
  std::memcpy(e.Text1, t1.data(), 1024);
  std::memcpy(e.Text2, Full(1024, 'y').data(), 1024);
  // One element more than there are remedies: the untouched last one is where AppendEntryLines
  // stops counting. With 0 remedies it is the whole list.
  e.RemedyList = ZulAllocCas2SymptomRemed(remedies + 1);
  for (size_t i = 0; i < remedies; ++i) {
    // The order is Remedy, Value16, Value8. Value16 starts at the limit of 20000 and goes down, so
    // the replacement by 444 does not set in.
    e.RemedyList[i] = {static_cast<uint16_t>(65535 - i), static_cast<uint16_t>(20000 - i), static_cast<uint8_t>(255 - i)};
  }
  return e;
}

// Every field but the list, comparable.
auto Fields(const Cas2Record& e) {
  // The texts are compared as strings up to their NUL. A memcmp as for the headers would also
  // compare the list members, which belong to two separate allocations.
  return std::make_tuple(e.CaseNumber, e.Clipboard, e.Position, e.Attr1, e.Attr2, e.Attr3, e.Attr4, e.Attr5,
                         e.Attr6, e.Attr7, e.Attr8, std::string(e.Text1), std::string(e.Text2), e.Attr9, e.Attr10,
                         e.Attr11);
}

// The entry line and its remedy lines read back as the upload reads them.
Cas2Record ReadBack(const std::string& lines, uint32_t* count) {
  Cas2Record back;
  ZulClearCas2(&back);
  const size_t end = lines.find('\n');
  Cuts cuts;
  EXPECT_TRUE(ParseEntryLine(std::string_view(lines).substr(0, end), back, *count, cuts));
  EXPECT_TRUE(cuts.empty());
  // ParseEntryLine has set the count by now. The spare elements stay as allocated and end the
  // list.
  back.RemedyList = ZulAllocCas2SymptomRemed(*count + 3);
  size_t at = end + 1, n = 0;
  while (at < lines.size()) {
    const size_t next = lines.find('\n', at);
    const std::string_view line = std::string_view(lines).substr(at, next - at);
    // This is the rule by which a reader tells a remedy line from the next entry line, so it is
    // checked on real output.
    EXPECT_LT(line.size(), kRemedyLineBelow);
    back.RemedyList[n++] = ParseRemedyLine(line);
    at = next + 1;
  }
  EXPECT_EQ(n, *count);
  return back;
}

TEST(CasesDumpEntry, RoundTripWithAListAndWithout) {
  for (size_t remedies : {size_t{0}, size_t{3}}) {
    SCOPED_TRACE(remedies);
    const Cas2Record e = SampleEntry(remedies);
    std::string lines;
    AppendEntryLines(e, lines);
    // The position of the first line feed is the length of the entry line, which must not fall
    // below 31.
    EXPECT_GE(lines.find('\n'), 31u);
    uint32_t count = 0;
    const Cas2Record back = ReadBack(lines, &count);
    EXPECT_EQ(count, remedies);
    EXPECT_EQ(Fields(back), Fields(e));
    // The loop runs one past the last remedy, so the element that ends the list is compared too.
    for (size_t i = 0; i <= remedies; ++i) {
      EXPECT_EQ(back.RemedyList[i].Remedy, e.RemedyList[i].Remedy);
      EXPECT_EQ(back.RemedyList[i].Value16, e.RemedyList[i].Value16);
      EXPECT_EQ(back.RemedyList[i].Value8, e.RemedyList[i].Value8);
    }
  }
}

TEST(CasesDumpEntry, TheShortestEntryLineIsLongerThanTheLongestRemedyLine) {
  Cas2Record e;
  ZulClearCas2(&e);
  std::string lines;
  AppendEntryLines(e, lines);
  EXPECT_EQ(lines, "0|0|0|0|0|0|0|0|0|0|0|||0|0|0|0\n");
  // Seventeen fields make 16 bars, and 15 of them hold at least one digit while the two texts may
  // be empty: 31 characters, one above the limit of 30.
  EXPECT_GT(lines.size() - 1, kRemedyLineBelow);
  EXPECT_EQ(std::string_view("65535|255|65535").size(), 15u);
}

TEST(CasesDumpEntry, Value16Above20000ComesBackAs444) {
  // The expected values are listed as Remedy, Value16, Value8, while the line has Value8 in the
  // middle.
  struct Case {
    const char* line;
    uint16_t remedy, value16;
    uint8_t value8;
  };
  const Case cases[] = {
      {"12|3|20000", 12, 20000, 3},
      {"12|3|20001", 12, 444, 3},
      {"3161|255|65535", 3161, 444, 255},
      {"5|1|0", 5, 0, 1},
  };
  for (const Case& c : cases) {
    const Cas2Remed r = ParseRemedyLine(c.line);
    EXPECT_EQ(r.Remedy, c.remedy) << c.line;
    EXPECT_EQ(r.Value16, c.value16) << c.line;
    EXPECT_EQ(r.Value8, c.value8) << c.line;
  }
}

TEST(CasesDumpEntry, ARemedyCountThatIsNoNumberFrom0To65535IsABadLine) {
  // The head has 13 fields, each with its bar, so the count under test lands in field 13, counted
  // from 0.
  const std::string head = "1|0|0|1|0|0|0|0|0|0|0|text|text|", tail = "|0|0|0";
  struct Case {
    const char* count;
    bool good;
  };
  // 65536 fails by its value and 999999 already by its length. " 2" and "2x" are refused although
  // the other number fields would read both as 2.
  const Case cases[] = {{"0", true}, {"65535", true}, {"65536", false}, {"-1", false},
                        {"", false},  {"2x", false},   {" 2", false},   {"999999", false}};
  for (const Case& c : cases) {
    Cas2Record e;
    ZulClearCas2(&e);
    uint32_t count = 99;
    Cuts cuts;
    EXPECT_EQ(ParseEntryLine(head + c.count + tail, e, count, cuts), c.good) << c.count;
  }
  Cas2Record e;
  uint32_t count = 0;
  Cuts cuts;
  // With only four fields the line is refused before a count is looked for.
  EXPECT_FALSE(ParseEntryLine("1|0|0|1", e, count, cuts));
}

TEST(CasesDumpEntry, LongTextsAreCutAndNamed) {
  // One character too many and six too many give the same result: a cut to 1024 and one note for
  // the field.
  const std::string line = "1|0|0|1|0|0|0|0|0|0|0|" + Full(1025, 'a') + "|" + Full(1030, 'b') + "|0|0|0|0";
  Cas2Record e;
  ZulClearCas2(&e);
  uint32_t count = 0;
  Cuts cuts;
  ASSERT_TRUE(ParseEntryLine(line, e, count, cuts));
  EXPECT_EQ(std::string(e.Text1), Full(1024, 'a'));
  EXPECT_EQ(std::string(e.Text2), Full(1024, 'b'));
  EXPECT_EQ(cuts, (Cuts{"Text1", "Text2"}));
}

TEST(CasesDumpChecks, Table) {
  // Lambdas without captures convert to these function pointers, so a row can carry both its
  // change and its check.
  struct Case {
    const char* what;
    void (*set)(Cas2Record&);
    void (*expect)(const Cas2Record&);
  };
  const Case cases[] = {
      {"Attr1 -1", [](Cas2Record& e) { e.Attr1 = -1; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr1, 1); }},
      {"Attr1 11", [](Cas2Record& e) { e.Attr1 = 11; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr1, 1); }},
      {"Attr1 10 stays", [](Cas2Record& e) { e.Attr1 = 10; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr1, 10); }},
      {"Attr3 4", [](Cas2Record& e) { e.Attr3 = 4; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr3, 0); }},
      {"Attr3 3 stays", [](Cas2Record& e) { e.Attr3 = 3; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr3, 3); }},
      {"Attr4 16", [](Cas2Record& e) { e.Attr4 = 16; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr4, 1); }},
      {"Attr5 16", [](Cas2Record& e) { e.Attr5 = 16; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr5, 1); }},
      {"Attr4 15 stays", [](Cas2Record& e) { e.Attr4 = 15; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr4, 15); }},
      {"Attr8 '1'", [](Cas2Record& e) { e.Attr8 = '1'; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr8, 0); }},
      {"Attr8 0xE9", [](Cas2Record& e) { e.Attr8 = 0xE9; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr8, 0); }},
      {"Attr8 'Z' stays", [](Cas2Record& e) { e.Attr8 = 'Z'; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr8, 'Z'); }},
      {"Attr10 21", [](Cas2Record& e) { e.Attr10 = 21; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr10, 0); }},
      {"Attr11 21", [](Cas2Record& e) { e.Attr11 = 21; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr11, 0); }},
      {"Attr10 20 stays", [](Cas2Record& e) { e.Attr10 = 20; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr10, 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cas2Record e;
    ZulClearCas2(&e);
    // Attr1 and Attr8 start at values the checks accept, so a row's outcome comes from the one
    // field it sets.
    e.Attr1 = 5;
    e.Attr8 = 'a';
    c.set(e);
    ApplyDownloadChecks(e);
    c.expect(e);
  }
}

}  // namespace
