/*
 * Exercises the symptom record from its remedy list through its two serial forms up to the indexed
 * table on disk. Small builders make records, which the codec tests pack or print, read back and
 * compare by their packed bytes. The table tests share a fixture that creates a fresh symptom
 * table, and they save through its handle and then find by key. Finds move the handle's position,
 * and a step, a rewrite or a delete starts from it, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fields.h"
#include "table.h"
#include "test_kind.h"

namespace {

// Builds a small record with both texts alike and the end entry as its whole remedy list.
// ParentPosition stays 0, so a parent used with it has to stand at position 0. strcpy checks no
// length: text1 may have at most 100 characters.
SymptomRecord Symptom(uint32_t number, uint16_t position, uint32_t parent, const char* text1, uint32_t id) {
  SymptomRecord s;
  s.SymptomNumber = number;
  s.SymptomPosition = position;
  s.ParentNumber = parent;
  s.Level = parent ? 2 : 1;
  s.UniqueId = id;
  strcpy(s.Text1, text1);
  strcpy(s.Text2, text1);
  return s;
}

// The span borrows the string's bytes. A temporary passed here lives until the end of the full
// expression, long enough for the unpack call it feeds.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Collects the remedy numbers up to the end entry. The end entry is the loop's only stop, since
// the vector's size is not looked at.
std::vector<uint16_t> Walk(const SymptomRecord& r) {
  std::vector<uint16_t> remedies;
  for (const SymptomRemed* e = r.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) remedies.push_back(e->RemedyNumber);
  return remedies;
}

// A record with many fields at or near their limits: 70000 does not fit 16 bits, and each text
// fills its array up to the final NUL, which the zeroed arrays already hold.
SymptomRecord Full() {
  SymptomRecord s = Symptom(70000, 65535, 69999, "", 999999);
  s.OrderNumber = 12;
  s.OrderPosition = 3;
  s.ParentPosition = 7;
  s.ChapterCode = 200;
  s.Level = 4;
  s.RemedyCount = 2;
  s.ChildCount = 9;
  s.ViewMask = 0xFFFF;
  s.Mark1 = 9;
  s.Mark2 = 1;
  memset(s.Text1, 'a', kSymptomTextChars);  // every text at its full length
  memset(s.Text2, '\xE4', kSymptomTextChars);
  memset(s.RefB1, 'b', kSymptomRefBChars);
  memset(s.RefB2, 'c', kSymptomRefBChars);
  memset(s.RefA1, 'd', kSymptomRefAChars);
  // Tabs separate the fields of the text form, so this field survives the round trip only if they
  // are told apart from separators.
  memset(s.RefA2, '\t', kSymptomRefAChars);
  s.Remeds = {{7, 3, 0, 12, 1}, {9, 2, 0, 0x8003, 0xFFFF}, kSymptomRemedEnd};
  return s;
}

// Compares packed bytes instead of the structs, so padding and whatever follows a text's NUL do
// not count. The check for an empty list comes before back(), which is undefined on an empty
// vector.
void ExpectSame(const SymptomRecord& a, const SymptomRecord& b) {
  std::string pa, pb;
  ZulPackSymptom(a, pa);
  ZulPackSymptom(b, pb);
  EXPECT_EQ(pa, pb);
  EXPECT_EQ(Walk(a), Walk(b));
  ASSERT_FALSE(b.Remeds.empty());
  EXPECT_EQ(ZulIsLastSymptomRemed(&b.Remeds.back()), 2);
}

TEST(SymptomRemedList, IsLastTellsTheEndByItsKeyFields) {
  struct Case {
    SymptomRemed entry;
    int expected;
  } cases[] = {
      {kSymptomRemedEnd, 2},
      {{0, 0, 0, 0, 0}, 2},        // the key fields decide, not the mask
      {{5, 1, 0, 3, 0xFFFF}, 1},   // a real entry in every view
      {{0, 0, 0, 0x8000, 0xFFFF}, 1},
      {{0, 1, 0, 0, 0xFFFF}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ZulIsLastSymptomRemed(&c.entry), c.expected);
  EXPECT_EQ(ZulIsLastSymptomRemed(nullptr), 2);
}

TEST(SymptomRemedList, GrowsByReallocationAndCopiesDeeply) {
  SymptomRecord r;
  EXPECT_TRUE(Walk(r).empty());  // a new record holds the end entry alone
  ASSERT_EQ(r.Remeds.size(), 1u);
  EXPECT_EQ(r.Remeds[0].ViewMask, 0xFFFF);

  // With n entries in the list, n + 2 slots leave one for the new entry and one for the end: 0
  // gives 2, then 1 gives 3, then 2 gives 4.
  for (uint16_t remedy : {4, 8, 15}) {
    const size_t n = Walk(r).size();
    SymptomRemedList grown = ZulAllocSymptomRemed(n + 2);
    ASSERT_EQ(grown.size(), n + 2);
    EXPECT_EQ(ZulIsLastSymptomRemed(&grown[n + 1]), 2);
    std::copy_n(r.Remeds.begin(), n, grown.begin());
    grown[n] = {remedy, 1, 0, 2, 0xFFFF};
    // Freeing comes after the copy, because it cuts the old list down to its end entry.
    ZulFreeSymptomRemed(&r);
    r.Remeds = std::move(grown);
  }
  EXPECT_EQ(Walk(r), (std::vector<uint16_t>{4, 8, 15}));

  SymptomRecord copy = r;
  copy.Remeds[0].RemedyNumber = 99;
  EXPECT_EQ(r.Remeds[0].RemedyNumber, 4);
  ZulFreeSymptomRemed(&r);
  EXPECT_TRUE(Walk(r).empty());
  EXPECT_EQ(Walk(copy).size(), 3u);
  // Zero entries give an empty list, so emptiness means a failed allocation only when n is above
  // 0.
  EXPECT_TRUE(ZulAllocSymptomRemed(0).empty());
}

TEST(SymptomCodec, PacksTheHeadAtItsOffsetsAndRoundTrips) {
  const SymptomRecord s = Full();
  std::string bytes;
  ZulPackSymptom(s, bytes);
  // The cast keeps bytes from 0x80 up positive where char is signed; 200 would otherwise read as
  // -56.
  const auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  // Numbers are stored low byte first: 70000 is 0x011170, so the bytes are 0x70, 0x11 and 0x01.
  EXPECT_EQ(u8(4) | u8(5) << 8 | u8(6) << 16, 70000);
  EXPECT_EQ(u8(8) | u8(9) << 8, 65535);
  EXPECT_EQ(u8(26), 200);
  EXPECT_EQ(u8(27), 4);
  EXPECT_EQ(u8(36) | u8(37) << 8 | u8(38) << 16, 999999);
  EXPECT_EQ(u8(40), 9);
  EXPECT_EQ(u8(45) | u8(46) << 8, 100);  // the first text's length
  // Two entries, not the end entry, close the record.
  EXPECT_EQ(bytes.substr(bytes.size() - 20, 4), std::string("\x02\0\0\0", 4));

  SymptomRecord back;
  ASSERT_TRUE(ZulUnpackSymptom(Bytes(bytes), back));
  ExpectSame(s, back);
  // Unpacking puts back the end entry that packing left out, so two stored entries become three.
  EXPECT_EQ(back.Remeds.size(), 3u);
  EXPECT_EQ(back.Remeds[1].AuthorNumber, 0x8003);

  // An entry list that ends early is cut at its end entry.
  SymptomRecord early = s;
  early.Remeds = {{7, 3, 0, 12, 1}, kSymptomRemedEnd, {9, 2, 0, 3, 1}};
  std::string cut;
  ZulPackSymptom(early, cut);
  ASSERT_TRUE(ZulUnpackSymptom(Bytes(cut), back));
  EXPECT_EQ(Walk(back), (std::vector<uint16_t>{7}));

  // 44 bytes stop just before the first text's length at offset 45, and one byte less than the
  // whole cuts into the last remedy entry.
  for (size_t length : {size_t{0}, size_t{44}, bytes.size() - 1}) {
    EXPECT_FALSE(ZulUnpackSymptom(Bytes(bytes.substr(0, length)), back)) << length;
  }
  EXPECT_FALSE(ZulUnpackSymptom(Bytes(bytes + "x"), back));
}

TEST(SymptomCodec, TextFormRoundTripsAndRejectsBadEntries) {
  const SymptomRecord s = Full();
  std::string line;
  ZulSymptomToLine(s, line);
  // Each entry reads remedy, degree, author and view mask, without the Unused byte; author 0x8003
  // prints as 32771.
  EXPECT_NE(line.find("\t7:3:12:1,9:2:32771:65535"), std::string::npos);
  SymptomRecord back;
  std::string error;
  ASSERT_TRUE(ZulSymptomFromLine(line, back, error)) << error;
  ExpectSame(s, back);

  SymptomRecord none = Symptom(1, 0, 0, "Mind", 1);
  ZulSymptomToLine(none, line);
  EXPECT_EQ(line.back(), '\t');  // an empty list is an empty last field
  ASSERT_TRUE(ZulSymptomFromLine(line, back, error)) << error;
  EXPECT_TRUE(Walk(back).empty());
  EXPECT_EQ(back.Remeds.size(), 1u);

  const std::string head = line.substr(0, line.size());
  // In turn: too few numbers, an empty entry after the last comma, the end entry spelled out, a
  // letter, a degree over 8 bits, too many numbers, and an empty first entry.
  for (const char* remeds : {"1:2", "1:2:3:4,", "0:0:0:65535", "x:1:1:1", "1:256:1:1", "1:2:3:4:5", ",1:2:3:4"}) {
    EXPECT_FALSE(ZulSymptomFromLine(head + remeds, back, error)) << remeds;
    EXPECT_NE(error.find("REMEDS"), std::string::npos) << remeds;
  }
  EXPECT_FALSE(ZulSymptomFromLine(head.substr(0, head.size() - 1), back, error));  // no list field
  EXPECT_FALSE(ZulSymptomFromLine(head + "1:1:1:1\textra", back, error));
}

class SymptomTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_ / "symptom";
    table_ = ZulCreateSymptom(base_.c_str(), 1, 1);
    ASSERT_NE(table_, 0u);
  }
  // Also closes tables a test opened besides table_, and does so before dir_ is destroyed.
  void TearDown() override { ZulCloseAllTables(); }
  // A failed ASSERT leaves only this helper; the test that called it runs on.
  void Add(const SymptomRecord& s) { ASSERT_EQ(ZulSaveSymptom(table_, &s, kZulAdd), 0) << s.Text1; }
  // The first-language texts under key, from the first record on.
  std::vector<std::string> Scan(int key) {
    std::vector<std::string> texts;
    SymptomRecord r;
    // The next step goes by the handle's position, not by what r holds. An error ends the loop
    // just as the end of the table does, and shows as a shorter list.
    for (int rc = ZulFindFullSymptom(table_, &r, key, kZulFirst); rc == 0;
         rc = ZulFindFullSymptom(table_, &r, key, kZulNext)) {
      texts.push_back(r.Text1);
    }
    return texts;
  }
  TempFolder dir_;
  std::string base_;
  ZulHandle table_ = 0;
};

TEST_F(SymptomTableTest, RecordsSurviveCloseOpenAndRebuild) {
  const SymptomRecord s = Full();
  Add(s);
  // Closing the only handle releases the table and its lock, so the rebuild and the open below
  // start from the files.
  DbCloseFile(table_);
  ASSERT_EQ(ZulRebuildSymptom(base_.c_str(), 0, 1), 0);
  table_ = ZulOpenSymptom(base_.c_str(), 1, 1);
  ASSERT_NE(table_, 0u);
  SymptomRecord found;
  found.UniqueId = 999999;
  ASSERT_EQ(ZulFindFullSymptom(table_, &found, 8, kZulEqual), 0);
  ExpectSame(s, found);

  // A rewrite with a longer list, read back through an unindexed handle.
  found.Remeds.insert(found.Remeds.begin(), {1, 1, 0, 1, 0});
  // A rewrite replaces the record this handle found last, so it depends on the find above.
  ASSERT_EQ(ZulSaveSymptom(table_, &found, kZulRewrite), 0);
  DbCloseFile(table_);
  table_ = ZulOpenSymptom(base_.c_str(), 0, 0);
  SymptomRecord plain;
  plain.SymptomNumber = 70000;
  plain.SymptomPosition = 65535;
  ASSERT_EQ(ZulFindFullSymptom(table_, &plain, 0, kZulEqual), 0);
  EXPECT_EQ(Walk(plain), (std::vector<uint16_t>{1, 7, 9}));
}

TEST_F(SymptomTableTest, KeysOrderAndUniqueness) {
  // Siblings under chapter 1, added out of order, with case variants.
  Add(Symptom(1, 0, 0, "Mind", 1));
  Add(Symptom(5, 0, 1, "b", 5));
  Add(Symptom(2, 0, 1, "a", 2));
  Add(Symptom(4, 0, 1, "B", 4));
  Add(Symptom(2, 1, 1, "A", 3));
  Add(Symptom(3, 0, 1, "\xC4rger", 6));  // Ä sorts after Z, as in its upper case
  Add(Symptom(6, 0, 1, "\xE4rger", 7));

  // Under key 1 "A" comes before "a" although "a" was saved earlier, so letter case settles the
  // tie and not the order of adding.
  struct Case {
    int key;
    std::vector<std::string> texts;
  } cases[] = {
      {0, {"Mind", "a", "A", "\xC4rger", "B", "b", "\xE4rger"}},
      {1, {"Mind", "A", "a", "B", "b", "\xC4rger", "\xE4rger"}},
      {4, {"Mind", "a", "A", "\xC4rger", "B", "b", "\xE4rger"}},  // children in tree order after their parent
      {8, {"Mind", "a", "A", "B", "b", "\xC4rger", "\xE4rger"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.key), c.texts) << "key " << c.key;

  // Each refused record breaks one rule alone: this one has a free id but a taken place, the next
  // a free place but a taken id.
  SymptomRecord same_place = Symptom(2, 1, 1, "other", 50);
  EXPECT_EQ(ZulSaveSymptom(table_, &same_place, kZulAdd), kZulDuplicateKey);
  SymptomRecord same_id = Symptom(9, 0, 1, "other", 5);
  EXPECT_EQ(ZulSaveSymptom(table_, &same_id, kZulAdd), kZulDuplicateKey);
  Add(Symptom(9, 0, 1, "a", 51));  // a sibling may repeat a text
  // Seven records from the start plus the repeated "a"; the two refused saves left nothing behind.
  EXPECT_EQ(DbCountEntries(table_), 8);

  // Key 4 from the parent reaches its first child.
  SymptomRecord child;
  // Number and position stay 0, which sorts before every child of chapter 1, while the chapter
  // itself lies earlier under parent 0.
  child.ParentNumber = 1;
  ASSERT_EQ(ZulFindFullSymptom(table_, &child, 4, kZulAtOrAfter), 0);
  EXPECT_EQ(child.SymptomNumber, 2u);
  EXPECT_EQ(child.SymptomPosition, 0);
}

TEST_F(SymptomTableTest, FindByTextIgnoresCase) {
  Add(Symptom(1, 0, 0, "Mind", 1));
  Add(Symptom(2, 0, 1, "Anxiety", 2));
  Add(Symptom(3, 0, 1, "anxiety, night", 3));
  Add(Symptom(4, 0, 1, "Fear", 4));
  struct Case {
    const char* text;
    int mode;
    int rc;
    uint32_t number;
  } cases[] = {
      {"anxiety", kZulAtOrAfter, 0, 2}, {"ANXIETY, N", kZulAtOrAfter, 0, 3}, {"anxiety", kZulEqual, 0, 2},
      {"fEAR", kZulEqual, 0, 4},        {"anx", kZulEqual, 9, 0},            {"zz", kZulAtOrAfter, 9, 0},
  };
  // "anx" fails with the equal mode because the whole text has to match, whereas "ANXIETY, N" at
  // or after reaches the longer "anxiety, night".
  for (const Case& c : cases) {
    SymptomRecord probe;
    probe.ParentNumber = 1;
    strcpy(probe.Text1, c.text);
    EXPECT_EQ(ZulFindFullSymptomByText(table_, &probe, 1, c.mode), c.rc) << c.text;
    if (c.rc == 0) {
      EXPECT_EQ(probe.SymptomNumber, c.number) << c.text;
    }
  }
}

TEST_F(SymptomTableTest, NewUniqueIds) {
  EXPECT_EQ(ZulGetNewSptId(table_, 0), 1u);
  Add(Symptom(1, 0, 0, "a", 1));
  Add(Symptom(2, 0, 0, "b", 7));
  // The highest id counts, not the first gap: with 1 and 7 in use the answer is 8, although 2 is
  // free.
  EXPECT_EQ(ZulGetNewSptId(table_, 0), 8u);
  Add(Symptom(3, 0, 0, "c", 2));
  Add(Symptom(4, 0, 0, "d", 999999));
  EXPECT_EQ(ZulGetNewSptId(table_, 0), 3u);  // the top is taken: the lowest gap
  Add(Symptom(5, 0, 0, "e", 1000005));       // out of range ids do not count
  EXPECT_EQ(ZulGetNewSptId(table_, 0), 3u);
  // 0 is also the answer when the ids run out, so KovraError has to tell the cases apart.
  EXPECT_EQ(ZulGetNewSptId(0, 0), 0u);
  EXPECT_EQ(KovraError, kZulBadHandle);
}

TEST_F(SymptomTableTest, TypedCallsCheckTheirHandle) {
  // This handle is valid but of another kind. The engine's untyped calls go by the handle's kind,
  // so the typed calls must compare kinds before a symptom record reaches them.
  ZulHandle other = ZulCreateTable(ZulMessageKind(), (dir_ / "msg").c_str(), 1, 1);
  SymptomRecord r;
  EXPECT_EQ(ZulFindFullSymptom(other, &r, 0, kZulFirst), kZulBadHandle);
  EXPECT_EQ(ZulSaveSymptom(other, &r, kZulAdd), kZulBadHandle);
  EXPECT_EQ(ZulDeleteSymptom(other), kZulBadHandle);
  EXPECT_EQ(ZulOpenSymptom((dir_ / "none").c_str(), 1, 1), 0u);
  EXPECT_EQ(KovraError, kZulFileMissing);
  Add(Symptom(1, 0, 0, "a", 1));
  // The delete takes the record found last, so a find has to come first.
  ASSERT_EQ(ZulFindFullSymptom(table_, &r, 0, kZulFirst), 0);
  EXPECT_EQ(ZulDeleteSymptom(table_), 0);
  EXPECT_EQ(DbCountEntries(table_), 0);
  ZulClearSymptom(&r);
  EXPECT_EQ(r.SymptomNumber, 0u);
  EXPECT_TRUE(Walk(r).empty());
}

// Case-insensitive lookups start from the upper-cased text, which must
// sort at or before every case variant.
TEST(SymptomKeys, UpperCaseNeverRaisesAByte) {
  // The counter is an int because an 8-bit one would wrap before 256 and never end the loop.
  for (int c = 0; c < 256; ++c) EXPECT_LE(ToUpperWin(c), c) << c;
}

}  // namespace
