/*
 * Checks the cases tables at two levels: the packed and text forms of single records, and real
 * table files in a temporary folder. Small builders make records, and two of them fill fields to
 * their limits. Round trips are judged by packing both records and comparing the bytes, so the
 * byte offsets are checked on their own as well. The table tests share a fixture that creates both
 * tables under one base name and closes them after each test; finds there move a position that the
 * next find, rewrite or delete starts from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "table.h"
#include "test_kind.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Clears the whole field first, so the text ends in a NUL whatever its length. Longer text is cut
// without notice: a 31-byte name takes 30 characters.
void Put(char* field, size_t width, const std::string& text) {
  memset(field, 0, width);
  text.copy(field, std::min(text.size(), width - 1));
}

// The number is key 0 and the name key 1, so two cases meant for one table must differ in both.
Cas1Record Case(uint16_t number, const std::string& name, uint16_t state = 0) {
  Cas1Record c{};
  c.State = state;
  c.CaseNumber = number;
  Put(c.Name, sizeof c.Name, name);
  return c;
}

// Text1 spells out the key, as "5/1/2" for case 5, clipboard 1, position 2, so a test can tell
// from the text which entry a find returned. The end entry is added here; callers pass the real
// entries alone.
Cas2Record Entry(uint16_t number, uint8_t clipboard, uint16_t position, std::vector<Cas2Remed> remeds = {}) {
  Cas2Record e;
  e.CaseNumber = number;
  e.Clipboard = clipboard;
  e.Position = position;
  snprintf(e.Text1, sizeof e.Text1, "%u/%u/%u", number, clipboard, position);
  remeds.push_back(kCas2RemedEnd);
  e.RemedyList = remeds;
  return e;
}

// The walk has no bound but the end entry, so the list must hold one.
std::vector<uint16_t> Remedies(const Cas2Record& r) {
  std::vector<uint16_t> remedies;
  for (const Cas2Remed* e = r.RemedyList.data(); ZulIsLastCas2SymptomRemed(e) != 2; ++e) remedies.push_back(e->Remedy);
  return remedies;
}

// Every field at its full width, with the bytes the repair's own dump
// once broke on.
Cas1Record FullCase() {
  // 29 letters and the bar make 30 characters, the most a name holds beside its NUL.
  Cas1Record c = Case(65535, std::string(29, 'n') + "|");
  c.State = 0;
  c.Long1 = INT32_MIN;
  c.Long2 = INT32_MAX;
  // Each count differs, 65535 down to 65526, and each name has its own letter, so a swapped or
  // shifted clipboard shows. 24 letters and a tab fill the 25 characters; the tab also separates
  // fields in the text form, so it must come back escaped.
  for (size_t i = 0; i < kCasClipboards; ++i) {
    c.ClipboardCounts[i] = static_cast<uint16_t>(65535 - i);
    Put(c.ClipboardNames[i], kCas1ClipNameSize, std::string(24, static_cast<char>('a' + i)) + "\t");
  }
  // The special bytes sit at both ends as well as inside, so a loss at either edge of the 512
  // characters is noticed.
  std::string text(512, 'x');
  text[0] = '\n';
  text[100] = '|';
  text[200] = '\r';
  text[511] = '\xE9';
  Put(c.Text, sizeof c.Text, text);
  return c;
}

Cas2Record FullEntry() {
  // The middle entry has remedy 0 and Value16 0 but Value8 1, so it is not the end entry. A test
  // of the remedy alone would lose it and the entry behind it.
  Cas2Record e = Entry(65535, 9, 65535, {{7, 20001, 255}, {0, 0, 1}, {65535, 65535, 0}});
  e.Attr1 = -128;
  e.Attr2 = 255;
  e.Attr3 = 4;
  e.Attr4 = 16;
  e.Attr5 = 15;
  e.Attr6 = 65535;
  e.Attr7 = 1;
  e.Attr8 = 'z';
  e.Attr9 = INT32_MIN;
  e.Attr10 = 21;
  e.Attr11 = 20;
  std::string text(1024, 't');
  text[0] = '|';
  text[1023] = '\n';
  Put(e.Text1, sizeof e.Text1, text);
  // A backslash begins the text form's escapes, so a field full of them must still be read back
  // unchanged.
  Put(e.Text2, sizeof e.Text2, std::string(1024, '\\'));
  return e;
}

// Serves as the equality of two records: bytes after a text's NUL and room after the end entry do
// not take part.
std::string Packed(const Cas1Record& c) {
  std::string out;
  ZulPackCas1(c, out);
  return out;
}
std::string Packed(const Cas2Record& e) {
  std::string out;
  ZulPackCas2(e, out);
  return out;
}

TEST(Cas2RemedList, EndEntryAllocAndOwnership) {
  // Each of the last three entries has a single field that is not 0, which is enough to make it a
  // real entry.
  struct Case {
    Cas2Remed entry;
    int expected;
  } cases[] = {{kCas2RemedEnd, 2}, {{1, 0, 0}, 1}, {{0, 1, 0}, 1}, {{0, 0, 1}, 1}};
  for (const Case& c : cases) EXPECT_EQ(ZulIsLastCas2SymptomRemed(&c.entry), c.expected);
  EXPECT_EQ(ZulIsLastCas2SymptomRemed(nullptr), 2);

  Cas2Record r;
  EXPECT_TRUE(Remedies(r).empty());  // a new record holds the end entry alone
  Cas2RemedList list = ZulAllocCas2SymptomRemed(2 + 3);
  ASSERT_EQ(list.size(), 5u);
  for (const Cas2Remed& e : list) EXPECT_EQ(ZulIsLastCas2SymptomRemed(&e), 2);
  list[0] = {4, 1, 2};
  list[1] = {8, 3, 4};
  ZulFreeCas2SymptomRemed(&r);
  r.RemedyList = std::move(list);
  // The copy owns its own list: the change to 99 does not reach r, and clearing r leaves the
  // copy's two entries.
  Cas2Record copy = r;
  copy.RemedyList[0].Remedy = 99;
  EXPECT_EQ(Remedies(r), (std::vector<uint16_t>{4, 8}));
  ZulClearCas2(&r);
  EXPECT_TRUE(Remedies(r).empty());
  EXPECT_EQ(r.RemedyList.size(), 1u);
  EXPECT_EQ(Remedies(copy), (std::vector<uint16_t>{99, 8}));
  // An empty list is the right answer for 0 and also the sign of no memory, so callers compare the
  // size with what they asked for.
  EXPECT_TRUE(ZulAllocCas2SymptomRemed(0).empty());
}

TEST(CasesCodec, Cas1PacksTheHeadAtItsOffsetsAndRoundTrips) {
  const Cas1Record c = FullCase();
  const std::string bytes = Packed(c);
  // The cast matters where char is signed: 0xFF would widen to -1 and spoil the values put
  // together below.
  const auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  EXPECT_EQ(u8(2) | u8(3) << 8, 65535);
  // The low byte comes first, so INT32_MIN is stored as 00 00 00 80.
  EXPECT_EQ(u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24, 0x80000000u);
  EXPECT_EQ(u8(12) | u8(13) << 8, 65535);
  // The tenth count stands at 12 + 9 * 2 = 30 and holds 65535 - 9 = 65526.
  EXPECT_EQ(u8(30) | u8(31) << 8, 65526);
  EXPECT_EQ(u8(32) | u8(33) << 8, 30);  // the name's length

  Cas1Record back;
  ASSERT_TRUE(ZulUnpackCas1(Bytes(bytes), back));
  EXPECT_EQ(Packed(back), bytes);
  EXPECT_STREQ(back.Text, c.Text);
  EXPECT_EQ(strlen(back.Text), 512u);
  EXPECT_STREQ(back.ClipboardNames[9], c.ClipboardNames[9]);
  // Nothing at all, a head one byte short, and a last text one byte short.
  for (size_t length : {size_t{0}, size_t{31}, bytes.size() - 1}) {
    EXPECT_FALSE(ZulUnpackCas1(Bytes(bytes.substr(0, length)), back)) << length;
  }
  EXPECT_FALSE(ZulUnpackCas1(Bytes(bytes + "x"), back));

  std::string line, error;
  ZulCas1ToLine(c, line);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  ASSERT_TRUE(ZulCas1FromLine(line, back, error)) << error;
  EXPECT_EQ(Packed(back), bytes);
  // Fields longer than their widths are refused, not cut.
  Cas1Record wide = c;
  ZulCas1ToLine(Case(1, "x"), line);
  // Only numbers stand before the name, so the first "x" between tabs is the name. It is replaced
  // by 31 letters, one more than fits, and both tabs stay.
  const std::string tooLong = line.substr(0, line.find("\tx\t") + 1) + std::string(31, 'n') +
                              line.substr(line.find("\tx\t") + 2);
  EXPECT_FALSE(ZulCas1FromLine(tooLong, wide, error));
  EXPECT_NE(error.find("NAME"), std::string::npos) << error;
}

TEST(CasesCodec, Cas2RoundTripsWithAListAndWithoutOne) {
  const Cas2Record e = FullEntry();
  const std::string bytes = Packed(e);
  const auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  EXPECT_EQ(u8(2) | u8(3) << 8, 65535);  // case number
  EXPECT_EQ(u8(6) | u8(7) << 8, 1);      // Attr7
  EXPECT_EQ(u8(14), 9);                  // clipboard
  EXPECT_EQ(u8(16), 4);                  // Attr3
  EXPECT_EQ(u8(19), 'z');                // Attr8
  EXPECT_EQ(u8(20), 0x80);               // Attr1
  EXPECT_EQ(u8(21), 21);                 // Attr10
  // Text1 follows the 24-byte head. At the other end, the u32 count and three entries of 6 bytes
  // take 4 + 3 * 6 = 22 bytes.
  EXPECT_EQ(u8(24) | u8(25) << 8, 1024); // Text1's length
  // Three entries, not the end entry, close the record.
  EXPECT_EQ(bytes.substr(bytes.size() - 22, 4), std::string("\x03\0\0\0", 4));

  Cas2Record back;
  ASSERT_TRUE(ZulUnpackCas2(Bytes(bytes), back));
  EXPECT_EQ(Packed(back), bytes);
  // Three stored entries and the end entry that unpacking puts back.
  EXPECT_EQ(back.RemedyList.size(), 4u);
  EXPECT_EQ(back.RemedyList[0].Value16, 20001);
  EXPECT_EQ(back.RemedyList[1].Value8, 1);
  EXPECT_EQ(ZulIsLastCas2SymptomRemed(&back.RemedyList.back()), 2);
  EXPECT_EQ(back.Attr1, -128);
  EXPECT_EQ(back.Attr9, INT32_MIN);

  std::string line, error;
  ZulCas2ToLine(e, line);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find("\t7:20001:255,0:0:1,65535:65535:0"), std::string::npos);
  ASSERT_TRUE(ZulCas2FromLine(line, back, error)) << error;
  EXPECT_EQ(Packed(back), bytes);

  // The room after the end entry is not stored; an empty list is an empty
  // last field.
  Cas2Record empty = Entry(3, 0, 1);
  // All three elements are end entries, so the first one already closes the list and a count of 0
  // is stored.
  empty.RemedyList = ZulAllocCas2SymptomRemed(3);
  ASSERT_TRUE(ZulUnpackCas2(Bytes(Packed(empty)), back));
  EXPECT_EQ(back.RemedyList.size(), 1u);
  ZulCas2ToLine(empty, line);
  // REMEDS is the last field, so an empty one leaves its tab at the end. The loop below relies on
  // this: whatever it appends becomes the REMEDS field.
  EXPECT_EQ(line.back(), '\t');
  ASSERT_TRUE(ZulCas2FromLine(line, back, error)) << error;
  EXPECT_TRUE(Remedies(back).empty());
  EXPECT_EQ(Packed(back), Packed(empty));

  // In turn: a missing part, a comma at the end, the end entry given as an entry, Value16 and
  // Value8 one past their range, a letter for a number, and a comma at the start.
  for (const char* remeds : {"1:2", "1:2:3,", "0:0:0", "1:65536:1", "1:1:256", "x:1:1", ",1:1:1"}) {
    EXPECT_FALSE(ZulCas2FromLine(line + remeds, back, error)) << remeds;
    EXPECT_NE(error.find("REMEDS"), std::string::npos) << remeds;
  }
  // Without the last tab the field is missing, which is refused, unlike an empty one.
  EXPECT_FALSE(ZulCas2FromLine(line.substr(0, line.size() - 1), back, error));
}

class CasesTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_ / "cases";
    cas1_ = ZulCreateCas1(base_.c_str(), 1, 1);
    cas2_ = ZulCreateCas2(base_.c_str(), 1, 1);
    ASSERT_NE(cas1_, 0u);
    ASSERT_NE(cas2_, 0u);
  }
  // Runs before the fixture's members are destroyed, so the tables are closed by the time dir_
  // goes, also when an assertion has ended the test early.
  void TearDown() override { ZulCloseAllTables(); }
  // Collects case numbers until a find returns a code other than 0. An error ends the walk just as
  // the end of the table does, and shows as a shorter list. Pass kZulLast and kZulPrevious to walk
  // backwards.
  std::vector<uint16_t> Numbers(ZulHandle h, int key, int first = kZulFirst, int next = kZulNext) {
    std::vector<uint16_t> numbers;
    Cas1Record c{};
    for (int rc = ZulFindFullCas1(h, &c, key, first); rc == 0; rc = ZulFindFullCas1(h, &c, key, next)) {
      numbers.push_back(c.CaseNumber);
    }
    return numbers;
  }
  TempFolder dir_;
  std::string base_;
  ZulHandle cas1_ = 0, cas2_ = 0;
};

TEST_F(CasesTableTest, FilesAndKeys) {
  // Saved in neither number nor name order, so the sorted walks below can't succeed by stored
  // order.
  for (const Cas1Record& c : {Case(5, "Ellen"), Case(2, "Bruno"), Case(9, "Carla"), Case(3, "")}) {
    ASSERT_EQ(ZulSaveCas1(cas1_, &c, kZulAdd), 0) << c.Name;
  }
  for (const char* ext : {".da1", ".id1", ".da2", ".id2"}) EXPECT_TRUE(std::filesystem::exists(base_ + ext)) << ext;

  // Key 0 unique; mode 3 is the last case, the next number's source.
  Cas1Record last{};
  ASSERT_EQ(ZulFindFullCas1(cas1_, &last, 0, kZulLast), 0);
  EXPECT_EQ(last.CaseNumber, 9);
  // The name is new, so the refusal can come from the number alone; the twin below has a new
  // number and a taken name.
  Cas1Record taken = Case(9, "Other");
  EXPECT_EQ(ZulSaveCas1(cas1_, &taken, kZulAdd), kZulDuplicateKey);
  // Key 1 unique by name, byte for byte: the merge's "+" retry.
  Cas1Record twin = Case(10, "Carla");
  EXPECT_EQ(ZulSaveCas1(cas1_, &twin, kZulAdd), kZulDuplicateKey);
  Put(twin.Name, sizeof twin.Name, "Carla+");
  EXPECT_EQ(ZulSaveCas1(cas1_, &twin, kZulAdd), 0);
  Cas1Record otherCase = Case(11, "carla");
  EXPECT_EQ(ZulSaveCas1(cas1_, &otherCase, kZulAdd), 0);
  Cas1Record secondEmpty = Case(12, "");
  EXPECT_EQ(ZulSaveCas1(cas1_, &secondEmpty, kZulAdd), kZulDuplicateKey);
  EXPECT_EQ(Numbers(cas1_, 0), (std::vector<uint16_t>{2, 3, 5, 9, 10, 11}));
  // By bytes the names run "", "Bruno", "Carla", "Carla+", "Ellen", "carla": a prefix comes before
  // the longer name, and capitals before small letters.
  EXPECT_EQ(Numbers(cas1_, 1), (std::vector<uint16_t>{3, 2, 9, 10, 5, 11}));
  Cas1Record byName = Case(0, "Carla+");
  ASSERT_EQ(ZulFindFullCas1(cas1_, &byName, 1, kZulEqual), 0);
  EXPECT_EQ(byName.CaseNumber, 10);

  // Cas2 key 0 (case, clipboard, position) unique; mode 5 from (n, 0, 0)
  // reaches case n's first entry whatever its clipboard.
  for (const Cas2Record& e : {Entry(5, 3, 0), Entry(2, 0, 1), Entry(5, 1, 2), Entry(9, 0, 0), Entry(5, 1, 1)}) {
    ASSERT_EQ(ZulSaveCas2(cas2_, &e, kZulAdd), 0) << e.Text1;
  }
  const Cas2Record again = Entry(5, 1, 1);
  EXPECT_EQ(ZulSaveCas2(cas2_, &again, kZulAdd), kZulDuplicateKey);
  struct Case {
    uint16_t number;
    // Case 3 has no entries, so its search lands on case 5's first one. A caller must compare the
    // case number before using what it found.
    const char* first;
  } cases[] = {{5, "5/1/1"}, {2, "2/0/1"}, {3, "5/1/1"}, {9, "9/0/0"}};
  for (const Case& c : cases) {
    Cas2Record key = Entry(c.number, 0, 0);
    ASSERT_EQ(ZulFindFullCas2(cas2_, &key, 0, kZulAtOrAfter), 0) << c.number;
    EXPECT_STREQ(key.Text1, c.first);
  }
  Cas2Record past = Entry(10, 0, 0);
  EXPECT_EQ(ZulFindFullCas2(cas2_, &past, 0, kZulAtOrAfter), kZulEndOfTable);
  // Case 5's entries walk on in clipboard and position order.
  Cas2Record walk = Entry(5, 0, 0);
  std::vector<std::string> texts;
  // The test of the case number ends the walk, since the entry after 5/3/0 is 9/0/0.
  for (int rc = ZulFindFullCas2(cas2_, &walk, 0, kZulAtOrAfter); rc == 0 && walk.CaseNumber == 5;
       rc = ZulFindFullCas2(cas2_, &walk, 0, kZulNext)) {
    texts.push_back(walk.Text1);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"5/1/1", "5/1/2", "5/3/0"}));
}

TEST_F(CasesTableTest, RemedyListsSurviveTheTable) {
  // The full entry is saved first but has the highest key, so the walk under key 0 must return the
  // bare one first.
  const Cas2Record full = FullEntry();
  const Cas2Record bare = Entry(1, 0, 0);
  ASSERT_EQ(ZulSaveCas2(cas2_, &full, kZulAdd), 0);
  ASSERT_EQ(ZulSaveCas2(cas2_, &bare, kZulAdd), 0);
  DbCloseFile(cas2_);
  ASSERT_EQ(ZulRebuildCas2(base_.c_str(), 0, 1), 0);
  cas2_ = ZulOpenCas2(base_.c_str(), 1, 1);
  ASSERT_NE(cas2_, 0u);
  Cas2Record found = FullEntry();  // a list the find replaces
  ASSERT_EQ(ZulFindFullCas2(cas2_, &found, 0, kZulFirst), 0);
  EXPECT_EQ(Packed(found), Packed(bare));
  EXPECT_EQ(found.RemedyList.size(), 1u);
  ASSERT_EQ(ZulFindFullCas2(cas2_, &found, 0, kZulNext), 0);
  EXPECT_EQ(Packed(found), Packed(full));
  EXPECT_EQ(Remedies(found), (std::vector<uint16_t>{7, 0, 65535}));
  EXPECT_EQ(DbCountEntries(cas2_), 2);
}

// Key -1 walks record numbers on every handle; a handle without its index
// knows no other order worth having, and needs no index file at all.
TEST_F(CasesTableTest, StoredOrderWalkWithAndWithoutTheIndex) {
  for (const Cas1Record& c : {Case(5, "e"), Case(2, "b"), Case(9, "c"), Case(3, "d")}) {
    ASSERT_EQ(ZulSaveCas1(cas1_, &c, kZulAdd), 0);
  }
  const std::vector<uint16_t> stored{5, 2, 9, 3};
  const std::vector<uint16_t> backwards{3, 9, 2, 5};
  EXPECT_EQ(Numbers(cas1_, kZulStoredOrder), stored);
  EXPECT_EQ(Numbers(cas1_, kZulStoredOrder, kZulLast, kZulPrevious), backwards);
  // A walk under key 0 goes on under -1 from the record it stood on.
  Cas1Record c = Case(3, "");
  ASSERT_EQ(ZulFindFullCas1(cas1_, &c, 0, kZulEqual), 0);
  // Stored order is 5, 2, 9, 3, so the record before 3 is 9. By number the order is 2, 3, 5, 9, so
  // the step back from 9 under key 0 reaches 5.
  ASSERT_EQ(ZulFindFullCas1(cas1_, &c, kZulStoredOrder, kZulPrevious), 0);
  EXPECT_EQ(c.CaseNumber, 9);
  ASSERT_EQ(ZulFindFullCas1(cas1_, &c, 0, kZulPrevious), 0);  // and back under key 0
  EXPECT_EQ(c.CaseNumber, 5);
  // A walk that writes meets what it added at the end, and each record once.
  std::vector<uint16_t> met;
  for (int rc = ZulFindFullCas1(cas1_, &c, kZulStoredOrder, kZulFirst); rc == 0;
       rc = ZulFindFullCas1(cas1_, &c, kZulStoredOrder, kZulNext)) {
    met.push_back(c.CaseNumber);
    // The add falls between the find of case 2 and its rewrite. The rewrite must still reach case
    // 2, and the next step must go on to 9.
    if (c.CaseNumber == 2) {
      const Cas1Record added = Case(1, "a");
      ASSERT_EQ(ZulSaveCas1(cas1_, &added, kZulAdd), 0);
    }
    // Long1 is part of no key, so the rewrite moves no record in either key's order.
    c.Long1 = 7;
    ASSERT_EQ(ZulSaveCas1(cas1_, &c, kZulRewrite), 0);
  }
  EXPECT_EQ(met, (std::vector<uint16_t>{5, 2, 9, 3, 1}));
  // The delete takes no record: it removes the one the handle stands on, leaving the four cases
  // the checks below expect.
  ASSERT_EQ(ZulDeleteCas1(cas1_), 0);  // the last one met, case 1
  DbCloseFile(cas1_);

  std::filesystem::remove(base_ + ".id1");
  EXPECT_EQ(ZulOpenCas1(base_.c_str(), 1, 1), 0u);
  EXPECT_EQ(KovraError, kZulFileMissing);
  const ZulHandle plain = ZulOpenCas1(base_.c_str(), 1, 0);
  ASSERT_NE(plain, 0u);
  EXPECT_EQ(Numbers(plain, kZulStoredOrder), stored);
  EXPECT_EQ(Numbers(plain, kZulStoredOrder, kZulLast, kZulPrevious), backwards);
  EXPECT_EQ(DbCountEntries(plain), 4);
  for (int mode : {kZulEqual, kZulAtOrAfter}) {
    Cas1Record key = Case(2, "b");
    EXPECT_EQ(ZulFindFullCas1(plain, &key, kZulStoredOrder, mode), kZulBadArgument) << mode;
  }
  Cas1Record any{};
  // Cas1 has keys 0 and 1 besides the stored order at -1, so -2 and 2 are the nearest numbers
  // outside the range.
  EXPECT_EQ(ZulFindFullCas1(plain, &any, -2, kZulFirst), kZulBadArgument);
  EXPECT_EQ(ZulFindFullCas1(plain, &any, 2, kZulFirst), kZulBadArgument);
  DbCloseFile(plain);

  // The rebuild makes the index again, and replaces one that is there.
  ASSERT_EQ(ZulRebuildCas1(base_.c_str(), 0, 1), 0);
  ASSERT_EQ(ZulRebuildCas1(base_.c_str(), 0, 1), 0);
  const ZulHandle indexed = ZulOpenCas1(base_.c_str(), 1, 1);
  ASSERT_NE(indexed, 0u);
  // The deleted case 1 must not come back when the index is made from the data file.
  EXPECT_EQ(Numbers(indexed, 0), (std::vector<uint16_t>{2, 3, 5, 9}));
  DbCloseFile(indexed);
  // The rebuild reads the data file, so without it there is nothing to build from and a code must
  // be returned.
  std::filesystem::remove(base_ + ".da1");
  EXPECT_NE(ZulRebuildCas1(base_.c_str(), 0, 1), 0);
}

}  // namespace
