/*
 * Checks the three chain kinds at two levels. The ChainRecordsTest cases need no table: they drive
 * the kinds' pack, unpack, text and key functions directly on sample records and compare bytes,
 * offsets and order. The ChainTableTest cases create real tables in a temporary folder, save,
 * close, reopen and find records through the typed calls, and end with a rebuild once the handles
 * are closed. The Sample functions supply shared records with edge values, and SameBytes is the
 * common test of equality.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "table.h"
#include "test_kind.h"

namespace {

// Only a view: the string must outlive it. A temporary such as e.substr(0, 3619) lasts until the
// end of the full expression, which is long enough for one unpack call.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Reads little-endian by starting at the highest byte: D0 C0 B0 A0 gives 0xA0B0C0D0. The cast to
// uint8_t keeps a byte above 0x7F from being sign-extended into the upper bits.
uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The bytes of 0x1234 and 0x01020304 all differ, so a swapped byte order shows. The second entry
// carries the number and position that end a relation chain, which for extracts must still be an
// ordinary entry.
ExtractRecord SampleExtract() {
  ExtractRecord r{};
  ZulClearExtract(&r);
  r.RemedyNumber = 0x1234;
  r.Continuation = 3;
  r.Symptoms[0] = {0x01020304, 0x0506, 3, 0x0708, 0xFFFF};  // a real view mask of 0xFFFF
  r.Symptoms[1] = {0xFFFFFFFFu, 0xFFFF, 0xFF, 0x7FFF, 0};
  return r;
}

// The capital K makes the sample depend on the lower-casing in ZulSetWordKey. The first entry
// shares its end position 0xFFFF with the end entry, and the second has numbers with the top bit
// set.
WordRecord SampleWord() {
  WordRecord r{};
  ZulClearWord(&r);
  ZulSetWordKey(&r, "Kopfschmerz", 11);
  r.Continuation = 1;
  r.Symptoms[0] = {7, 2, 9, 0xFFFF};
  r.Symptoms[1] = {0x80000000u, 1, 0x80000001u, 3};
  return r;
}

// Continuation 255 is the largest its byte can hold.
ExSpRecord SampleExSp() {
  ExSpRecord r{};
  ZulClearExSp(&r);
  r.SymptomNumber = 0xA0B0C0D0;
  r.SymptomPosition = 0x0102;
  r.Direction = 2;
  r.Continuation = 255;
  r.Symptoms[0] = {0, 0, 0, 0};  // symptom (0, 0) is a relation entry
  r.Symptoms[1] = {5, 6, 0x11223344, 0x55};
  return r;
}

// Compares packed forms rather than memory, where padding bytes may differ. All 301 slots take
// part, including those behind the end entry.
template <class Record>
bool SameBytes(const ZulRecordKind& kind, const Record& a, const Record& b) {
  std::string x, y;
  kind.pack(&a, x);
  kind.pack(&b, y);
  return x == y;
}

TEST(ChainRecordsTest, PackedLayouts) {
  std::string e, w, x;
  const ExtractRecord er = SampleExtract();
  const WordRecord wr = SampleWord();
  const ExSpRecord xr = SampleExSp();
  ZulExtractKind().pack(&er, e);
  ZulWordKind().pack(&wr, w);
  ZulExSpKind().pack(&xr, x);
  ASSERT_EQ(e.size(), 3620u);
  ASSERT_EQ(w.size(), 4860u);
  ASSERT_EQ(x.size(), 4828u);

  EXPECT_EQ(static_cast<uint8_t>(e[2]), 0x34);
  EXPECT_EQ(static_cast<uint8_t>(e[3]), 0x12);
  EXPECT_EQ(e[4], 3);
  EXPECT_EQ(U32At(e, 8), 0x01020304u);
  EXPECT_EQ(static_cast<uint8_t>(e[8 + 6]), 3);
  EXPECT_EQ(static_cast<uint8_t>(e[8 + 8]), 0x08);
  EXPECT_EQ(static_cast<uint8_t>(e[8 + 10]), 0xFF);
  // Two entries are set, so the third slot, at 8 + 2 * 12 = 32, is the first end entry; its view
  // word lies at 42.
  EXPECT_EQ(U32At(e, 8 + 2 * 12), 0u);               // the end entry ...
  EXPECT_EQ(static_cast<uint8_t>(e[8 + 2 * 12 + 10]), 0xFF);  // ... with its 0xFFFF word

  EXPECT_EQ(w[8], 1);
  // The explicit length 12 keeps the NUL in the expected string; without it the constructor would
  // stop at 11 characters.
  EXPECT_EQ(w.substr(12, 12), std::string("kopfschmerz\0", 12));
  EXPECT_EQ(U32At(w, 44), 7u);
  EXPECT_EQ(U32At(w, 44 + 8), 9u);
  EXPECT_EQ(static_cast<uint8_t>(w[44 + 12]), 0xFF);

  EXPECT_EQ(U32At(x, 4), 0xA0B0C0D0u);
  EXPECT_EQ(static_cast<uint8_t>(x[8]), 0x02);
  EXPECT_EQ(x[10], 2);
  EXPECT_EQ(static_cast<uint8_t>(x[11]), 255);
  // The second slot starts at 12 + 16 = 28, which puts its Value8 at 36 and its Value12 at 40.
  EXPECT_EQ(U32At(x, 12 + 16 + 8), 0x11223344u);
  EXPECT_EQ(x[12 + 16 + 12], 0x55);
  EXPECT_EQ(U32At(x, 12 + 32), 0xFFFFFFFFu);  // the end entry

  ExtractRecord eb{};
  WordRecord wb{};
  ExSpRecord xb{};
  ASSERT_TRUE(ZulExtractKind().unpack(Bytes(e), &eb));
  ASSERT_TRUE(ZulWordKind().unpack(Bytes(w), &wb));
  ASSERT_TRUE(ZulExSpKind().unpack(Bytes(x), &xb));
  EXPECT_TRUE(SameBytes(ZulExtractKind(), er, eb));
  EXPECT_TRUE(SameBytes(ZulWordKind(), wr, wb));
  EXPECT_TRUE(SameBytes(ZulExSpKind(), xr, xb));
  // One byte too few and one byte too many must both be refused.
  EXPECT_FALSE(ZulExtractKind().unpack(Bytes(e.substr(0, 3619)), &eb));
  EXPECT_FALSE(ZulWordKind().unpack(Bytes(w + "x"), &wb));
}

TEST(ChainRecordsTest, EndEntriesAreToldByTheirKeyFields) {
  struct Case {
    const char* what;
    int got;
    int want;
  };
  const ExtractSymptom viewAll{12, 1, 2, 3, 0xFFFF};
  // This is what a slot of a value-initialised record looks like; it ends the chain although its
  // view mask is not 0xFFFF.
  const ExtractSymptom zero{0, 0, 0, 0, 0};
  const WordSymptom wordEnd{0, 0, 0, 0xFFFF};
  // An end position of 0xFFFF beside a nonzero number must not be taken for the end entry.
  const WordSymptom wordOpen{4, 0, 0, 0xFFFF};
  const ExSpSymptom exspZero{0, 0, 0, 0};
  const ExSpSymptom exspHalf{0xFFFFFFFFu, 3, 0, 0};
  const Case cases[] = {
      {"extract end", ZulIsLastExtractSymptom(&kExtractEnd), 2},
      {"extract view mask 0xFFFF", ZulIsLastExtractSymptom(&viewAll), 1},
      {"extract cleared slot", ZulIsLastExtractSymptom(&zero), 2},
      {"word end", ZulIsLastWordSymptom(&wordEnd), 2},
      {"word entry with an open end position", ZulIsLastWordSymptom(&wordOpen), 1},
      {"exsp end", ZulIsLastExSpSymptom(&kExSpEnd), 2},
      {"exsp symptom (0, 0)", ZulIsLastExSpSymptom(&exspZero), 1},
      {"exsp number alone", ZulIsLastExSpSymptom(&exspHalf), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  ExSpRecord cleared;
  // All-zero slots would read as relation entries, so the checks below pass only if the clear call
  // really fills the first and the last slot.
  memset(&cleared, 0, sizeof cleared);
  ZulClearExSp(&cleared);
  EXPECT_EQ(ZulIsLastExSpSymptom(&cleared.Symptoms[0]), 2);
  EXPECT_EQ(ZulIsLastExSpSymptom(&cleared.Symptoms[kChainSlots - 1]), 2);
}

TEST(ChainRecordsTest, TextFormRoundTripsAndRejectsBadEntries) {
  std::string line, error;
  const ExtractRecord er = SampleExtract();
  ZulExtractKind().toLine(&er, line);
  // The hexadecimal sample values in decimal: 0x1234 is 4660, 0x0506 is 1286 and 0x0708 is 1800.
  EXPECT_EQ(line, "4660\t3\t16909060:1286:3:1800:65535,4294967295:65535:255:32767:0");
  ExtractRecord eb{};
  ASSERT_TRUE(ZulExtractKind().fromLine(line, &eb, error)) << error;
  EXPECT_TRUE(SameBytes(ZulExtractKind(), er, eb));

  const WordRecord wr = SampleWord();
  ZulWordKind().toLine(&wr, line);
  // Eleven letters, a tab, one digit and a tab make the 14 characters.
  EXPECT_EQ(line.substr(0, 14), "kopfschmerz\t1\t");
  WordRecord wb{};
  ASSERT_TRUE(ZulWordKind().fromLine(line, &wb, error)) << error;
  EXPECT_TRUE(SameBytes(ZulWordKind(), wr, wb));

  const ExSpRecord xr = SampleExSp();
  ZulExSpKind().toLine(&xr, line);
  ExSpRecord xb{};
  ASSERT_TRUE(ZulExSpKind().fromLine(line, &xb, error)) << error;
  EXPECT_TRUE(SameBytes(ZulExSpKind(), xr, xb));

  ExtractRecord empty{};
  // The third column is present but empty, which means no entries. The same line without its
  // second tab lacks the column and is among the bad ones below.
  ASSERT_TRUE(ZulExtractKind().fromLine("7\t0\t", &empty, error)) << error;
  EXPECT_EQ(ZulIsLastExtractSymptom(&empty.Symptoms[0]), 2);

  const char* bad[] = {
      "7\t0\t1:2:3:4",          // a field short
      "7\t0\t1:2:3:4:5:6",      // a field over
      "7\t0\t1:2:256:4:5",      // degree over 8 bits
      "7\t0\t1:2:3:4:5,",       // trailing comma
      "7\t0\t0:0:0:0:5",        // the end entry as an entry
      "7\t0\t1:x:3:4:5",
      "7\t256\t1:2:3:4:5",
      "7\t0",
  };
  for (const char* text : bad) EXPECT_FALSE(ZulExtractKind().fromLine(text, &eb, error)) << text;
  // Each of the 301 entries is valid in itself, so only the limit of 300 can cause the refusal.
  std::string many;
  for (int i = 1; i <= 301; ++i) {
    if (i > 1) many += ',';
    many += std::to_string(i);
    many += ":1:1:1:0";
  }
  EXPECT_FALSE(ZulExtractKind().fromLine("7\t0\t" + many, &eb, error));
}

TEST(ChainRecordsTest, WordKeysAreLowerCaseAndCut) {
  WordRecord r{};
  // The hex escape ends before R, which is not a hex digit, so the text is five bytes long.
  ZulSetWordKey(&r, "\xC4RGER", 5);  // Windows-1252 A umlaut
  EXPECT_STREQ(r.Word, "\xE4rger");
  const std::string longWord(40, 'Q');
  ZulSetWordKey(&r, longWord.c_str(), longWord.size());
  EXPECT_EQ(std::string(r.Word), std::string(31, 'q'));
  // The length cuts the word at the hyphen. The record still holds 31 letters from the step
  // before, so this also shows that the old tail is wiped.
  ZulSetWordKey(&r, "head-ache", 4);
  EXPECT_STREQ(r.Word, "head");
}

// Builds key 0 for pairs of records and compares the strings, which std::string orders by unsigned
// bytes. In each pair the lower key often has the larger minor field, so a wrong field order would
// turn the result round.
TEST(ChainRecordsTest, KeyOrder) {
  auto extractKey = [](uint16_t remedy, uint8_t continuation) {
    ExtractRecord r{};
    r.RemedyNumber = remedy;
    r.Continuation = continuation;
    std::string k;
    ZulExtractKind().keys[0].build(&r, k);
    return k;
  };
  auto wordKey = [](const char* word, uint8_t continuation) {
    WordRecord r{};
    // A plain copy keeps the capitals that ZulSetWordKey would fold; the case variants below need
    // them.
    strcpy(r.Word, word);
    r.Continuation = continuation;
    std::string k;
    ZulWordKind().keys[0].build(&r, k);
    return k;
  };
  auto exspKey = [](uint32_t number, uint16_t position, uint8_t direction, uint8_t continuation) {
    ExSpRecord r{};
    r.SymptomNumber = number;
    r.SymptomPosition = position;
    r.Direction = direction;
    r.Continuation = continuation;
    std::string k;
    ZulExSpKind().keys[0].build(&r, k);
    return k;
  };
  struct Case {
    const char* what;
    std::string lower, higher;
  };
  const Case cases[] = {
      {"continuations of one remedy", extractKey(5, 1), extractKey(5, 2)},
      {"a chain before the next remedy", extractKey(5, 255), extractKey(6, 0)},
      {"remedy numbers unsigned", extractKey(0x7FFF, 0), extractKey(0x8000, 0)},
      {"a word's records together", wordKey("head", 200), wordKey("heads", 0)},
      {"a prefix first", wordKey("hea", 9), wordKey("head", 0)},
      {"case variants next to each other", wordKey("Head", 0), wordKey("head", 0)},
      {"case folded first", wordKey("head", 0), wordKey("HEAT", 0)},
      {"relation: position after number", exspKey(1, 0xFFFF, 2, 9), exspKey(2, 0, 1, 0)},
      {"relation: direction before continuation", exspKey(1, 1, 1, 255), exspKey(1, 1, 2, 0)},
      {"relation: numbers unsigned", exspKey(0x7FFFFFFF, 0, 1, 0), exspKey(0x80000000u, 0, 1, 0)},
  };
  for (const Case& c : cases) EXPECT_LT(c.lower, c.higher) << c.what;
  EXPECT_TRUE(ZulExtractKind().keys.size() == 1 && ZulExtractKind().keys[0].unique);
  EXPECT_TRUE(ZulWordKind().keys[0].unique && ZulExSpKind().keys[0].unique);
}

class ChainTableTest : public ::testing::Test {
 protected:
  // Runs before dir_ is destroyed, so handles left open by a failed ASSERT are closed while the
  // folder object still exists.
  void TearDown() override { ZulCloseAllTables(); }
  TempFolder dir_;
};

// Records survive the table, and an is-last walk counts a chain's entries
// across its continuation records, stopping at the next chain.
TEST_F(ChainTableTest, IsLastWalksAcrossContinuationRecords) {
  const std::string base = dir_ / "extract";
  ZulHandle h = ZulCreateExtract(base.c_str(), 1, 1);
  ASSERT_NE(h, 0u);
  // Numbers per continuation record 0 to 3. The empty second one shows that a record without
  // entries does not end the chain.
  const std::vector<std::vector<uint32_t>> chain = {{1, 2, 3}, {}, {4, 5}, {6}};
  for (size_t c = 0; c < chain.size(); ++c) {
    ExtractRecord r{};
    ZulClearExtract(&r);
    r.RemedyNumber = 9;
    r.Continuation = static_cast<uint8_t>(c);
    for (size_t i = 0; i < chain[c].size(); ++i) r.Symptoms[i] = {chain[c][i], 1, 1, 1, 0xFFFF};
    ASSERT_EQ(ZulSaveExtract(h, &r, kZulAdd), 0);
  }
  ExtractRecord other = SampleExtract();
  other.RemedyNumber = 10;
  other.Continuation = 0;
  ASSERT_EQ(ZulSaveExtract(h, &other, kZulAdd), 0);
  // Same remedy 10 and continuation 0 as the record just saved, so the unique key must refuse it.
  ExtractRecord clash = other;
  EXPECT_EQ(ZulSaveExtract(h, &clash, kZulAdd), kZulDuplicateKey);
  DbCloseFile(h);

  h = ZulOpenExtract(base.c_str(), 1, 1);
  ASSERT_NE(h, 0u);
  ExtractRecord r{};
  r.RemedyNumber = 9;
  std::vector<uint32_t> seen;
  std::vector<int> counts;
  // The search key is (9, 0), as the continuation is still zero. The walk then steps in key order;
  // reading remedy 10 ends it before that record is counted.
  for (int entries = -1, rc = ZulFindFullExtract(h, &r, 0, kZulEqual, &entries); rc == 0 && r.RemedyNumber == 9;
       rc = ZulFindFullExtract(h, &r, 0, kZulNext, &entries)) {
    counts.push_back(entries);
    // No index bound is needed, because slot 300 holds an end entry.
    for (int i = 0; ZulIsLastExtractSymptom(&r.Symptoms[i]) == 1; ++i) seen.push_back(r.Symptoms[i].SymptomNumber);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(counts, (std::vector<int>{3, 0, 2, 1}));

  ExtractRecord back{};
  back.RemedyNumber = 10;
  ASSERT_EQ(ZulFindFullExtract(h, &back, 0, kZulEqual, nullptr), 0);
  EXPECT_TRUE(SameBytes(ZulExtractKind(), back, other));
  // Deletes the record found just above, that of remedy 10.
  ASSERT_EQ(ZulDeleteExtract(h), 0);
  // Five records were stored and one deleted; the refused duplicate adds nothing.
  EXPECT_EQ(DbCountEntries(h), 4);
  DbCloseFile(h);
  EXPECT_EQ(ZulRebuildExtract(base.c_str(), 1, 1), 0);
}

TEST_F(ChainTableTest, WordAndRelationTablesRoundTrip) {
  const std::string words = dir_ / "word1";
  const std::string exsp = dir_ / "exsp";
  ZulHandle w = ZulCreateWord(words.c_str(), 1, 1);
  ZulHandle x = ZulCreateExSp(exsp.c_str(), 1, 1);
  ASSERT_NE(w, 0u);
  ASSERT_NE(x, 0u);
  const WordRecord wr = SampleWord();
  const ExSpRecord xr = SampleExSp();
  ASSERT_EQ(ZulSaveWord(w, &wr, kZulAdd), 0);
  ASSERT_EQ(ZulSaveExSp(x, &xr, kZulAdd), 0);
  DbCloseFile(w);
  DbCloseFile(x);
  w = ZulOpenWord(words.c_str(), 1, 1);
  x = ZulOpenExSp(exsp.c_str(), 1, 1);

  WordRecord wb{};
  ZulSetWordKey(&wb, "kopfschmerz", 11);
  wb.Continuation = 1;
  // Starts as x so that the comparison below can succeed only if the find has written to it.
  char word[kWordChars + 1] = "x";
  ASSERT_EQ(ZulFindFullWord(w, &wb, 0, kZulEqual, word), 0);
  EXPECT_STREQ(word, "kopfschmerz");
  EXPECT_TRUE(SameBytes(ZulWordKind(), wb, wr));

  ExSpRecord xb{};
  xb.SymptomNumber = xr.SymptomNumber;
  xb.SymptomPosition = xr.SymptomPosition;
  xb.Direction = 2;
  // An equal find uses the whole key, so the continuation has to be set as well as the three chain
  // key fields.
  xb.Continuation = 255;
  int entries = -1;
  ASSERT_EQ(ZulFindFullExSp(x, &xb, 0, kZulEqual, &entries), 0);
  EXPECT_EQ(entries, 2);
  EXPECT_TRUE(SameBytes(ZulExSpKind(), xb, xr));
  ASSERT_EQ(ZulDeleteExSp(x), 0);
  // The deleted record was the only one, and an equal find without a match reports the end of the
  // table.
  EXPECT_EQ(ZulFindFullExSp(x, &xb, 0, kZulEqual, nullptr), kZulEndOfTable);

  // Typed calls refuse a handle of another kind.
  EXPECT_EQ(ZulFindFullExtract(w, nullptr, 0, kZulFirst, nullptr), kZulBadHandle);
  EXPECT_EQ(ZulSaveWord(x, &wr, kZulAdd), kZulBadHandle);
  EXPECT_EQ(ZulDeleteExSp(w), kZulBadHandle);
  // An open that fails returns handle 0 and leaves the reason in KovraError.
  EXPECT_EQ(ZulOpenWord((dir_ / "none").c_str(), 1, 1), 0u);
  EXPECT_EQ(KovraError, kZulFileMissing);
  ASSERT_NE(ZulKindByName("word"), nullptr);
  // Compares the pack functions, the same mark by which the typed calls recognise their own
  // tables.
  EXPECT_EQ(ZulKindByName("word")->pack, ZulWordKind().pack);
  ASSERT_NE(ZulKindByName("exsp"), nullptr);
  EXPECT_EQ(ZulKindByName("exsp")->pack, ZulExSpKind().pack);
  ASSERT_NE(ZulKindByName("extract"), nullptr);
  EXPECT_EQ(ZulKindByName("extract")->pack, ZulExtractKind().pack);
  DbCloseFile(w);
  DbCloseFile(x);
  EXPECT_EQ(ZulRebuildWord(words.c_str(), 1, 1), 0);
  EXPECT_EQ(ZulRebuildExSp(exsp.c_str(), 1, 1), 0);
}

}  // namespace
