// The remedy and author kinds: codecs, keys and a real table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalog_records.h"
#include "table.h"
#include "test_kind.h"

namespace {

// The copies are unbounded, so an abbreviation may have at most 15 characters and a name at most
// 50. Fields not set here are zero.
RemedyRecord Remedy(uint16_t number, const char* abbrev, const char* name) {
  RemedyRecord r{};
  r.RemedyNumber = number;
  strcpy(r.Abbrev, abbrev);
  strcpy(r.Name, name);
  return r;
}

AuthorRecord Author(uint16_t number, const char* abbrev, const char* name) {
  AuthorRecord a{};
  a.AuthorNumber = number;
  strcpy(a.Abbrev, abbrev);
  strcpy(a.Name, name);
  return a;
}

// Every numeric field gets a different value, so two fields swapped in a codec would show up. The
// abbreviation has the full 15 characters.
RemedyRecord FullRemedy() {
  RemedyRecord r = Remedy(0xBEEF, "Abcdefghijklmno", "");
  r.Digit1 = 7;
  r.Digit2 = 9;
  r.Number1 = 0x1234;
  r.Number2 = 0xFEDC;
  memset(r.Name, 'n', 50);  // at its full length
  // The tab is also the column separator of the text form, so these texts survive the round trip
  // only if the codec escapes it.
  for (int i = 0; i < 7; ++i) snprintf(r.Texts[i], sizeof r.Texts[i], "text %d\twith tab", i + 1);
  return r;
}

// Each text is filled to one byte short of its array; the terminator is the zero left by Author.
AuthorRecord FullAuthor() {
  AuthorRecord a = Author(0x0376, "abcdefghijklmnopqrst", "");
  a.Number1 = 0x4321;
  a.Digit1 = 5;
  memset(a.Name, 'N', 70);
  memset(a.Text1, '1', 200);
  memset(a.Text2, '2', 149);
  memset(a.Text3, '3', 254);
  return a;
}

// Compares raw memory, so bytes after a terminator count too, as does the one byte of padding that
// brings the 703 bytes of AuthorRecord fields to 704.
template <class Record>
bool Same(const Record& a, const Record& b) {
  return memcmp(&a, &b, sizeof a) == 0;
}

// The record is filled with 0xAA beforehand. Any byte that unpack fails to set then stays visible
// to Same, where a zeroed record would hide it.
template <class Record>
Record Unpacked(const ZulRecordKind& kind, const std::string& bytes) {
  Record out;
  memset(&out, 0xAA, sizeof out);
  EXPECT_TRUE(kind.unpack({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &out));
  return out;
}

template <class Record>
Record FromLine(const ZulRecordKind& kind, const std::string& line) {
  Record out{};
  std::string error;
  EXPECT_TRUE(kind.fromLine(line, &out, error)) << error;
  return out;
}

TEST(RemedyRecordTest, PacksAtItsOffsetsAndRoundTrips) {
  const RemedyRecord r = FullRemedy();
  std::string bytes;
  ZulRemedKind().pack(&r, bytes);
  ASSERT_EQ(bytes.size(), kRemedyPackedSize);
  // The length is given explicitly because the literal starts with zero bytes. 0xBEEF is stored
  // low byte first, as EF BE.
  EXPECT_EQ(bytes.substr(0, 10), std::string("\0\0\xEF\xBE\x07\x09\x34\x12\xDC\xFE", 10));
  EXPECT_EQ(bytes.substr(10, 16), std::string("Abcdefghijklmno\0", 16));
  EXPECT_EQ(bytes.substr(26, 51), std::string(50, 'n') + '\0');
  // The seventh text starts at 77 + 6 * 51 = 383.
  EXPECT_EQ(bytes.substr(383, 6), "text 7");
  EXPECT_TRUE(Same(r, Unpacked<RemedyRecord>(ZulRemedKind(), bytes)));

  std::string line;
  ZulRemedKind().toLine(&r, line);
  EXPECT_TRUE(Same(r, FromLine<RemedyRecord>(ZulRemedKind(), line))) << line;
}

TEST(AuthorRecordTest, PacksAtItsOffsetsAndRoundTrips) {
  const AuthorRecord a = FullAuthor();
  std::string bytes;
  ZulAuthorKind().pack(&a, bytes);
  ASSERT_EQ(bytes.size(), kAuthorPackedSize);
  EXPECT_EQ(bytes.substr(0, 7), std::string("\0\0\x76\x03\x21\x43\x05", 7));
  EXPECT_EQ(bytes.substr(7, 21), std::string("abcdefghijklmnopqrst\0", 21));
  EXPECT_EQ(bytes.substr(28, 3), "NNN");
  EXPECT_EQ(bytes.substr(99, 1), "1");
  EXPECT_EQ(bytes.substr(300, 1), "2");
  EXPECT_EQ(bytes.substr(450, 1), "3");
  // Text 3 starts at 450 and takes 255 bytes, so 704 is the last byte of the record and holds its
  // terminator.
  EXPECT_EQ(bytes[704], '\0');
  EXPECT_TRUE(Same(a, Unpacked<AuthorRecord>(ZulAuthorKind(), bytes)));

  std::string line;
  ZulAuthorKind().toLine(&a, line);
  EXPECT_TRUE(Same(a, FromLine<AuthorRecord>(ZulAuthorKind(), line)));
}

TEST(CatalogRecordsTest, TextFormTakesShortLinesAndRejectsBadOnes) {
  // Only the first three columns are required. Those missing at the end of the line leave their
  // fields zero or empty.
  const RemedyRecord r = FromLine<RemedyRecord>(ZulRemedKind(), "12\tSulph.\tSulphur");
  EXPECT_EQ(r.RemedyNumber, 12);
  EXPECT_STREQ(r.Abbrev, "Sulph.");
  EXPECT_STREQ(r.Name, "Sulphur");
  EXPECT_EQ(r.Digit1, 0);
  EXPECT_STREQ(r.Texts[6], "");
  const AuthorRecord a = FromLine<AuthorRecord>(ZulAuthorKind(), "3\tmorv\tMorvane\tfirst");
  EXPECT_STREQ(a.Text1, "first");
  EXPECT_EQ(a.Digit1, 0);

  // Each line breaks a single rule. The last has nine columns, one more than an author has fields.
  struct Case {
    const ZulRecordKind* kind;
    const char* line;
  } bad[] = {
      {&ZulRemedKind(), "12\tSulph."},                          // no name
      {&ZulRemedKind(), "x\tSulph.\tSulphur"},                  // number
      {&ZulRemedKind(), "12\tSulph.\tSulphur\t10"},             // a digit above 9
      {&ZulRemedKind(), "12\tAbcdefghijklmnop\tSulphur"},       // 16 characters
      {&ZulAuthorKind(), "3\tabcdefghijklmnopqrstu\tMorvane"},  // 21 characters
      {&ZulAuthorKind(), "70000\tmorv\tMorvane"},               // above 16 bits
      {&ZulAuthorKind(), "3\tm\tM\t\t\t\t1\t2\textra"},
  };
  for (const Case& c : bad) {
    // The two kinds differ in record size, so the buffer is sized from the kind.
    std::vector<char> record(c.kind->recordSize);
    std::string error;
    EXPECT_FALSE(c.kind->fromLine(c.line, record.data(), error)) << c.line;
    EXPECT_FALSE(error.empty()) << c.line;
  }
}

TEST(CatalogRecordsTest, AbbreviationKeyIgnoresCaseWithARawTieBreak) {
  // Each abbreviation sorts before the next.
  const char* order[] = {"ARS", "Ars", "ars", "Ars.", "Bry", "\xC9lap", "\xE9lap"};
  // Folded text decides first, raw bytes only on a tie: "ARS", "Ars" and "ars" fold alike and go
  // by their bytes, while the longer "Ars." follows all three. Bytes above 0x7F must sort after
  // the letters. Neighbours are enough to prove the whole order.
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    std::string a, b;
    const RemedyRecord x = Remedy(1, order[i], ""), y = Remedy(1, order[i + 1], "");
    ZulRemedKind().keys[1].build(&x, a);
    ZulRemedKind().keys[1].build(&y, b);
    EXPECT_LT(a, b) << order[i] << " / " << order[i + 1];
    const AuthorRecord p = Author(1, order[i], ""), q = Author(1, order[i + 1], "");
    // The author keys must start from empty strings, as the remedy keys did.
    a.clear(), b.clear();
    ZulAuthorKind().keys[1].build(&p, a);
    ZulAuthorKind().keys[1].build(&q, b);
    EXPECT_LT(a, b) << order[i];
  }
  // Numbers compare unsigned.
  std::string lo, hi;
  // Read as signed, 0x8000 would be negative and sort first. Stored low byte first, 00 80 would
  // also come before FF 00. Only an unsigned key with its high byte in front passes.
  const RemedyRecord a = Remedy(0x00FF, "", ""), b = Remedy(0x8000, "", "");
  ZulRemedKind().keys[0].build(&a, lo);
  ZulRemedKind().keys[0].build(&b, hi);
  EXPECT_LT(lo, hi);
}

class CatalogTablesTest : public ::testing::Test {
 protected:
  // Runs before dir_ is destroyed and also after a failed assertion, so no table is still open
  // when the folder goes.
  void TearDown() override { ZulCloseAllTables(); }
  TempFolder dir_;
};

TEST_F(CatalogTablesTest, RemediesThroughARealTable) {
  const std::string base = dir_ / "remed";
  ZulHandle h = ZulCreateRemed(base.c_str(), 1, 1);
  ASSERT_NE(h, 0u) << KovraError;
  const RemedyRecord full = FullRemedy();
  // Added out of number order, so the scan below shows the order of the key and not that of
  // insertion.
  for (const RemedyRecord& r : {Remedy(20, "Sulph.", "Sulphur"), Remedy(3, "Ars.", "Arsenicum album"), full}) {
    ASSERT_EQ(ZulSaveRemed(h, &r, kZulAdd), 0);
  }
  // A taken number or abbreviation is refused.
  RemedyRecord twin = Remedy(20, "Other", "");
  EXPECT_EQ(ZulSaveRemed(h, &twin, kZulAdd), kZulDuplicateKey);
  twin = Remedy(21, "Sulph.", "");
  EXPECT_EQ(ZulSaveRemed(h, &twin, kZulAdd), kZulDuplicateKey);
  // A case variant is an entry of its own.
  twin = Remedy(22, "SULPH.", "");
  EXPECT_EQ(ZulSaveRemed(h, &twin, kZulAdd), 0);
  // Closing and reopening makes the finds below depend on what reached the files.
  DbCloseFile(h);

  h = ZulOpenRemed(base.c_str(), 1, 1);
  ASSERT_NE(h, 0u);
  RemedyRecord r{};
  ZulClearRemed(&r);
  r.RemedyNumber = full.RemedyNumber;
  ASSERT_EQ(ZulFindFullRemed(h, &r, 0, kZulEqual), 0);
  EXPECT_EQ(memcmp(&r, &full, sizeof r), 0);
  ZulClearRemed(&r);
  // The number is 0 here and plays no part, since key 1 is built from the abbreviation alone.
  strcpy(r.Abbrev, "Ars.");
  ASSERT_EQ(ZulFindFullRemed(h, &r, 1, kZulEqual), 0);
  EXPECT_EQ(r.RemedyNumber, 3);
  // Rewrite of the one found.
  strcpy(r.Name, "Arsenicum");
  ASSERT_EQ(ZulSaveRemed(h, &r, kZulRewrite), 0);
  // Not there: the record stays as it was.
  RemedyRecord missing = Remedy(999, "Zzz", "keep");
  EXPECT_EQ(ZulFindFullRemed(h, &missing, 0, kZulEqual), kZulEndOfTable);
  EXPECT_STREQ(missing.Name, "keep");
  // Number order under key 0.
  std::vector<uint16_t> numbers;
  // 21 is absent because its add was refused, while 22 came in as the case variant. 0xBEEF comes
  // last, as numbers are unsigned.
  for (int16_t rc = ZulFindFullRemed(h, &r, 0, kZulFirst); rc == 0; rc = ZulFindFullRemed(h, &r, 0, kZulNext)) {
    numbers.push_back(r.RemedyNumber);
  }
  EXPECT_EQ(numbers, (std::vector<uint16_t>{3, 20, 22, 0xBEEF}));
  // Another kind's handle is refused.
  AuthorRecord a{};
  EXPECT_EQ(ZulFindFullAuthor(h, &a, 0, kZulFirst), kZulBadHandle);
  DbCloseFile(h);

  // The table is closed for the rebuild and opened again afterwards. The rewritten name must come
  // through, not the one first added.
  ASSERT_EQ(ZulRebuildRemed(base.c_str(), 1, 1), 0);
  h = ZulOpenRemed(base.c_str(), 1, 1);
  ZulClearRemed(&r);
  r.RemedyNumber = 3;
  ASSERT_EQ(ZulFindFullRemed(h, &r, 0, kZulEqual), 0);
  EXPECT_STREQ(r.Name, "Arsenicum");
  DbCloseFile(h);
}

TEST_F(CatalogTablesTest, AuthorsThroughARealTable) {
  const std::string base = dir_ / "author";
  ZulHandle h = ZulCreateAuthor(base.c_str(), 1, 1);
  ASSERT_NE(h, 0u) << KovraError;
  const AuthorRecord full = FullAuthor();
  for (const AuthorRecord& a : {Author(1, "morv", "Morvane"), full}) ASSERT_EQ(ZulSaveAuthor(h, &a, kZulAdd), 0);
  DbCloseFile(h);
  h = ZulOpenAuthor(base.c_str(), 1, 1);
  AuthorRecord a{};
  ZulClearAuthor(&a);
  // Looks up an abbreviation of 20 characters, the longest an author can have.
  strcpy(a.Abbrev, full.Abbrev);
  ASSERT_EQ(ZulFindFullAuthor(h, &a, 1, kZulEqual), 0);
  EXPECT_EQ(memcmp(&a, &full, sizeof a), 0);
  // Deletes the entry just found. The record in memory keeps its abbreviation, so the same search
  // can be repeated to show that the entry is gone.
  ASSERT_EQ(ZulDeleteAuthor(h), 0);
  EXPECT_EQ(ZulFindFullAuthor(h, &a, 1, kZulEqual), kZulEndOfTable);
  DbCloseFile(h);
  EXPECT_EQ(ZulRebuildAuthor(base.c_str(), 1, 1), 0);
}

}  // namespace
