/*
 * Exercises the chain rule on tables created in a temporary directory and checks where entries
 * land, how records split and whether neighbouring chains stay untouched. The extraction tests
 * share a fixture: Put lays out records directly through the table's save, Insert and Remove go
 * through the rule, and ChainOf reads the result back with the table's own find, so a layout is
 * judged independently of the search being tested. Word and relation chains get a test each for
 * what sets them apart, their chain keys. Tables are closed before the directory holding their
 * files is removed.
 */
#include "inverse_list.h"

#include "table.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Owns a fresh directory for the lifetime of the object. Removal uses the error_code overload, so
// a failed clean-up neither throws out of the destructor nor fails a test.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/inverse-list-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

using Key = std::pair<uint32_t, uint16_t>;

// The default author 7 matters to removals: the extraction match compares authors, so Remove(5,
// Ex(50)) finds only an entry written with the same author.
ExtractSymptom Ex(uint32_t number, uint16_t position = 1, uint16_t author = 7) {
  return ExtractSymptom{number, position, 2, author, 0};
}

// Every record of the extraction chain of a remedy, in continuation order,
// as the symptom keys of its entries; stops at the first record of another
// remedy, and checks the continuations are gapless (else lists them in
// *continuations).
std::vector<std::vector<Key>> ChainOf(ZulHandle table, uint16_t remedy, std::vector<int>* continuations = nullptr) {
  std::vector<std::vector<Key>> chain;
  ExtractRecord r{};
  ZulClearExtract(&r);
  r.RemedyNumber = remedy;
  // Starting at or after continuation 0 lets a chain whose record 0 is missing be read too; the
  // remedy check ends the walk at the next chain.
  for (int rc = ZulFindFullExtract(table, &r, 0, kZulAtOrAfter, nullptr); rc == 0 && r.RemedyNumber == remedy;
       rc = ZulFindFullExtract(table, &r, 0, kZulNext, nullptr)) {
    if (continuations != nullptr) {
      continuations->push_back(r.Continuation);
    } else {
      // The record is not yet appended, so chain.size() is the number of records already read,
      // which is the continuation expected here when there is no gap.
      EXPECT_EQ(r.Continuation, chain.size());
    }
    // Appended before its entries are read, so an emptied record shows up as an empty vector and
    // as size 0 in Sizes.
    chain.emplace_back();
    for (int i = 0; ZulIsLastExtractSymptom(&r.Symptoms[i]) == 1; ++i) {
      chain.back().emplace_back(r.Symptoms[i].SymptomNumber, r.Symptoms[i].SymptomPosition);
    }
  }
  return chain;
}

std::vector<size_t> Sizes(const std::vector<std::vector<Key>>& chain) {
  std::vector<size_t> sizes;
  for (const auto& record : chain) sizes.push_back(record.size());
  return sizes;
}

// previous carries over from one record to the next, so the order is checked across record
// boundaries as well. Equal keys pass, since the rule lets them repeat.
bool Ascending(const std::vector<std::vector<Key>>& chain) {
  Key previous{0, 0};
  for (const auto& record : chain) {
    for (const Key& k : record) {
      if (k < previous) return false;
      previous = k;
    }
  }
  return true;
}

// Each test gets its own fixture object, hence its own directory and an empty table. TearDown runs
// before the members are destroyed, so the table is closed by the time dir_ deletes its file.
class ExtractChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = ZulCreateExtract((dir_ / "extract").c_str(), 1, 1);
    ASSERT_NE(table_, 0u);
  }
  void TearDown() override { ZulCloseAllTables(); }

  int Insert(uint16_t remedy, const ExtractSymptom& e) {
    ExtractRecord buffer{};
    ZulClearExtract(&buffer);
    buffer.RemedyNumber = remedy;
    buffer.Continuation = 99;  // ignored: the chain key alone names the chain
    return InverseListInsert<ExtractChain>(table_, buffer, e);
  }
  int Remove(uint16_t remedy, const ExtractSymptom& e) {
    ExtractRecord buffer{};
    buffer.RemedyNumber = remedy;
    return InverseListRemove<ExtractChain>(table_, buffer, e);
  }
  // Writes a chain record as it stands, as the rebuild or another program
  // would.
  void Put(uint16_t remedy, uint8_t continuation, const std::vector<uint32_t>& numbers) {
    // Slots beyond the given numbers keep what ZulClearExtract left there, so an empty list writes
    // a record without entries. The ASSERT only leaves this helper; the calling test records the
    // failure and runs on.
    ExtractRecord r{};
    ZulClearExtract(&r);
    r.RemedyNumber = remedy;
    r.Continuation = continuation;
    for (size_t i = 0; i < numbers.size(); ++i) r.Symptoms[i] = Ex(numbers[i]);
    ASSERT_EQ(ZulSaveExtract(table_, &r, kZulAdd), 0);
  }
  // Builds count numbers from `from` upwards: Range(10, 248, 10) ends at 10 + 247 * 10 = 2480.
  static std::vector<uint32_t> Range(uint32_t from, uint32_t count, uint32_t step = 1) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < count; ++i) v.push_back(from + i * step);
    return v;
  }

  TempDir dir_;
  ZulHandle table_ = 0;
};

TEST_F(ExtractChainTest, FirstAdditionMakesRecordZero) {
  ASSERT_EQ(Insert(5, Ex(40)), 0);
  EXPECT_EQ(ChainOf(table_, 5), (std::vector<std::vector<Key>>{{{40, 1}}}));
  // An equal entry of another author goes before the one there.
  ASSERT_EQ(Insert(5, Ex(40, 1, 9)), 0);
  // The zeroed record names continuation 0, which the exact find below needs as part of the key.
  ExtractRecord r{};
  r.RemedyNumber = 5;
  ASSERT_EQ(ZulFindFullExtract(table_, &r, 0, kZulEqual, nullptr), 0);
  EXPECT_EQ(r.Symptoms[0].AuthorNumber, 9);
  EXPECT_EQ(r.Symptoms[1].AuthorNumber, 7);
}

// A remedy chain of two records, 10..30 and 50..70, with remedy 4 before it
// and remedy 6 after it, so the searches run into neighbouring chains.
TEST_F(ExtractChainTest, InsertionPointAcrossTwoRecords) {
  struct Case {
    const char* what;
    ExtractSymptom entry;
    std::vector<size_t> sizes;
    size_t record;
    size_t slot;
  };
  // Number 40 passes all of record 0, meets 50 at the head of record 1 and steps back to slot 3 of
  // record 0. Key (50, 0) goes on into record 1, because only a first number above the searched
  // one stops the search, and lands before (50, 1). 0x80000000 would sort first if numbers were
  // compared as signed.
  const Case cases[] = {
      {"below everything", Ex(5), {4, 3}, 0, 0},
      {"between the records", Ex(40), {4, 3}, 0, 3},
      {"above everything", Ex(90), {3, 4}, 1, 3},
      {"equal to record 1's first number", Ex(50, 0), {3, 4}, 1, 0},
      {"equal number, higher position", Ex(30, 5), {4, 3}, 0, 3},
      {"unsigned numbers", Ex(0x80000000u), {3, 4}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closes the table from SetUp or from the previous case; each case then works on a file named
    // after its label.
    ZulCloseAllTables();
    table_ = ZulCreateExtract((dir_ / c.what).c_str(), 1, 1);
    ASSERT_NE(table_, 0u);
    Put(4, 0, {1000});
    Put(5, 0, {10, 20, 30});
    Put(5, 1, {50, 60, 70});
    // Remedy 6 starts at 1, which is not above 90, so for the highest keys only the chain-key
    // comparison keeps the search from running on into this record.
    Put(6, 0, {1});
    ASSERT_EQ(Insert(5, c.entry), 0);
    const auto chain = ChainOf(table_, 5);
    EXPECT_EQ(Sizes(chain), c.sizes);
    ASSERT_LT(c.record, chain.size());
    EXPECT_EQ(chain[c.record][c.slot], Key(c.entry.SymptomNumber, c.entry.SymptomPosition));
    EXPECT_TRUE(Ascending(chain));
    EXPECT_EQ(ChainOf(table_, 6), (std::vector<std::vector<Key>>{{{1, 1}}}));
    EXPECT_EQ(ChainOf(table_, 4), (std::vector<std::vector<Key>>{{{1000, 1}}}));
  }
}

TEST_F(ExtractChainTest, RecordOf248TakesOneThenSplitsAndRenumbers) {
  Put(5, 0, Range(10, 248, 10));  // 10 .. 2480
  Put(5, 1, {5000});
  Put(5, 2, {6000});
  Put(6, 0, {1});
  // 248 entries are still below kChainSplitAt, so the entry is slotted in and records 1 and 2 keep
  // their numbers.
  ASSERT_EQ(Insert(5, Ex(15)), 0);
  EXPECT_EQ(Sizes(ChainOf(table_, 5)), (std::vector<size_t>{249, 1, 1}));

  // The next insertion splits record 0 at the insertion point (slot 3):
  // the entry closes record 0, the rest opens record 1.
  ASSERT_EQ(Insert(5, Ex(25)), 0);
  const auto chain = ChainOf(table_, 5);
  // Of the 249 entries, 10, 15 and 20 stay and are joined by 25, making 4; the other 246 move to
  // the new record 1. Old records 1 and 2 become 2 and 3.
  EXPECT_EQ(Sizes(chain), (std::vector<size_t>{4, 246, 1, 1}));
  EXPECT_EQ(chain[0].back(), Key(25, 1));
  EXPECT_EQ(chain[1].front(), Key(30, 1));
  EXPECT_EQ(chain[2].front(), Key(5000, 1));
  EXPECT_EQ(chain[3].front(), Key(6000, 1));
  EXPECT_TRUE(Ascending(chain));
  EXPECT_EQ(Sizes(ChainOf(table_, 6)), (std::vector<size_t>{1}));
}

TEST_F(ExtractChainTest, LargestKeyIntoALastRecordOf249AddsAnEmptyRecord) {
  Put(5, 0, Range(10, 249, 10));
  Put(6, 0, {1});
  // The insertion point is slot 249, past the last entry, so the split moves nothing: record 0
  // grows to 250 and the new record 1 is empty.
  ASSERT_EQ(Insert(5, Ex(9000)), 0);
  EXPECT_EQ(Sizes(ChainOf(table_, 5)), (std::vector<size_t>{250, 0}));
  // All of record 0 is below 9500 and an empty record does not stop the search, so the entry goes
  // into record 1 rather than splitting record 0 again.
  ASSERT_EQ(Insert(5, Ex(9500)), 0);
  const auto chain = ChainOf(table_, 5);
  EXPECT_EQ(Sizes(chain), (std::vector<size_t>{250, 1}));
  EXPECT_EQ(chain[1][0], Key(9500, 1));
  // A key below the last of record 0 splits record 0 before its last entry.
  ASSERT_EQ(Insert(5, Ex(2485)), 0);
  const auto split = ChainOf(table_, 5);
  // Record 0 held 10 to 2490 and then 9000. Key 2485 takes slot 248, so 248 entries plus the new
  // one stay, 2490 and 9000 move to record 1, and the record with 9500 becomes record 2.
  EXPECT_EQ(Sizes(split), (std::vector<size_t>{249, 2, 1}));
  EXPECT_EQ(split[0].back(), Key(2485, 1));
  EXPECT_EQ(split[2].front(), Key(9500, 1));
}

TEST_F(ExtractChainTest, FullRecordOf300TakesALargerKeyInANewRecord) {
  Put(5, 0, Range(1, 300));
  // The insertion point equals kChainEntries, so unlike the split of a 249-entry record the new
  // entry does not join record 0 but becomes the sole entry of record 1.
  ASSERT_EQ(Insert(5, Ex(1000)), 0);
  const auto chain = ChainOf(table_, 5);
  EXPECT_EQ(Sizes(chain), (std::vector<size_t>{300, 1}));
  EXPECT_EQ(chain[1][0], Key(1000, 1));
}

TEST_F(ExtractChainTest, RemovalLeavesEmptyRecordsThatLaterInsertionsFill) {
  Put(5, 0, {10, 20});
  Put(5, 1, {50});
  Put(6, 0, {1});
  ASSERT_EQ(Remove(5, Ex(50)), 0);
  EXPECT_EQ(Sizes(ChainOf(table_, 5)), (std::vector<size_t>{2, 0}));
  // Record 0 ends below 30 and the emptied record 1 passes as a candidate, so 30 fills it instead
  // of being appended to record 0.
  ASSERT_EQ(Insert(5, Ex(30)), 0);
  EXPECT_EQ(ChainOf(table_, 5), (std::vector<std::vector<Key>>{{{10, 1}, {20, 1}}, {{30, 1}}}));

  // The author takes part in the match (bit 15 masked); a missing entry
  // changes nothing.
  EXPECT_EQ(Remove(5, Ex(10, 1, 8)), kZulEndOfTable);
  // 0x8007 masked with 0x7FFF is 7, the author stored by Put.
  ASSERT_EQ(Remove(5, Ex(10, 1, 0x8007)), 0);
  EXPECT_EQ(Remove(5, Ex(99)), kZulEndOfTable);
  EXPECT_EQ(Remove(7, Ex(1)), kZulEndOfTable);
  EXPECT_EQ(ChainOf(table_, 5), (std::vector<std::vector<Key>>{{{20, 1}}, {{30, 1}}}));
  ASSERT_EQ(Remove(5, Ex(20)), 0);
  EXPECT_EQ(Sizes(ChainOf(table_, 5)), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(Sizes(ChainOf(table_, 6)), (std::vector<size_t>{1}));
}

// An emptied record in the middle passes the search on, so a key above the
// next record's first entry still lands in order.
TEST_F(ExtractChainTest, EmptyRecordInTheMiddleKeepsTheOrder) {
  Put(5, 0, {10});
  Put(5, 1, {});
  Put(5, 2, {50, 60});
  // 55 passes record 0 and the empty record 1 and lands between 50 and 60. 20 also reaches record
  // 1, but record 2 starts at 50, above it, so the search steps back and fills record 1.
  ASSERT_EQ(Insert(5, Ex(55)), 0);
  ASSERT_EQ(Insert(5, Ex(20)), 0);
  EXPECT_EQ(ChainOf(table_, 5), (std::vector<std::vector<Key>>{{{10, 1}}, {{20, 1}}, {{50, 1}, {55, 1}, {60, 1}}}));
}

TEST_F(ExtractChainTest, FindPositionsOnTheRecordForARewrite) {
  Put(5, 0, {10, 20});
  Put(5, 1, {50, 60});
  ExtractRecord buffer{};
  buffer.RemedyNumber = 5;
  int slot = -1;
  ASSERT_EQ(InverseListFind<ExtractChain>(table_, buffer, Ex(60), &slot), 0);
  EXPECT_EQ(buffer.Continuation, 1);
  EXPECT_EQ(slot, 1);
  buffer.Symptoms[slot].Degree = 4;
  // The rewrite goes to the record the find left the table positioned on; any other find in
  // between would move that position.
  ASSERT_EQ(ZulSaveExtract(table_, &buffer, kZulRewrite), 0);
  // Read into a separate record, so the degree checked comes from the table and not from the
  // buffer just changed.
  ExtractRecord again{};
  again.RemedyNumber = 5;
  again.Continuation = 1;
  ASSERT_EQ(ZulFindFullExtract(table_, &again, 0, kZulEqual, nullptr), 0);
  EXPECT_EQ(again.Symptoms[1].Degree, 4);
  EXPECT_EQ(InverseListFind<ExtractChain>(table_, buffer, Ex(61), &slot), kZulEndOfTable);
}

// The 8-bit continuation: a split that would need record 256 is refused and
// nothing changes.
TEST_F(ExtractChainTest, RenumberingPast256ContinuationsIsRefused) {
  Put(5, 0, Range(1000, 249));
  // The counter is an int because a uint8_t would wrap after 255 and the loop would not end.
  for (int k = 1; k <= 255; ++k) Put(5, static_cast<uint8_t>(k), {static_cast<uint32_t>(100000 + k)});
  Put(6, 0, {1});
  // The split point lies inside record 0, and the run of following records reaches continuation
  // 255. The refusal comes before the first save, so the chain below is compared with its initial
  // layout.
  EXPECT_EQ(Insert(5, Ex(1001, 5)), kChainTooLong);
  EXPECT_EQ(KovraError, kChainTooLong);
  auto chain = ChainOf(table_, 5);
  ASSERT_EQ(chain.size(), 256u);
  EXPECT_EQ(chain[0].size(), 249u);
  EXPECT_EQ(chain[255].front(), Key(100255, 1));
  EXPECT_EQ(Sizes(ChainOf(table_, 6)), (std::vector<size_t>{1}));
  // One record fewer: the split is made and the last record becomes 255.
  ExtractRecord last{};
  last.RemedyNumber = 5;
  last.Continuation = 255;
  ASSERT_EQ(ZulFindFullExtract(table_, &last, 0, kZulEqual, nullptr), 0);
  // The delete takes no key: it removes the record that the find above positioned the table on.
  ASSERT_EQ(ZulDeleteExtract(table_), 0);
  ASSERT_EQ(Insert(5, Ex(1001, 5)), 0);
  chain = ChainOf(table_, 5);
  ASSERT_EQ(chain.size(), 256u);
  EXPECT_EQ(chain[1].front(), Key(1002, 1));
  // Records 1 to 254 moved up by one to make room for the tail of record 0, so the entry written
  // at continuation 254 is now in record 255.
  EXPECT_EQ(chain[255].front(), Key(100254, 1));
  // A filled small record still takes entries in place.
  EXPECT_EQ(Insert(5, Ex(100100, 2)), 0);
}

// A chain with a gap, as a kill in a split left them before splits were
// whole: it is read by key range, so finds, insertions and removals reach
// the records after the gap, and a split moves only the records up to it.
TEST_F(ExtractChainTest, ChainWithAGapStillWorks) {
  Put(4, 0, {1000});
  Put(5, 0, {10, 20});
  Put(5, 2, {50, 60});
  Put(6, 0, {1});
  ExtractRecord buffer{};
  buffer.RemedyNumber = 5;
  int slot = -1;
  ASSERT_EQ(InverseListFind<ExtractChain>(table_, buffer, Ex(60), &slot), 0);
  EXPECT_EQ(buffer.Continuation, 2);
  EXPECT_EQ(slot, 1);
  ASSERT_EQ(Insert(5, Ex(55)), 0);
  ASSERT_EQ(Insert(5, Ex(30)), 0);
  ASSERT_EQ(Remove(5, Ex(50)), 0);
  ASSERT_EQ(Remove(5, Ex(10)), 0);
  // Passing the list turns off ChainOf's gapless check, which this chain would fail.
  std::vector<int> continuations;
  EXPECT_EQ(ChainOf(table_, 5, &continuations),
            (std::vector<std::vector<Key>>{{{20, 1}, {30, 1}}, {{55, 1}, {60, 1}}}));
  EXPECT_EQ(continuations, (std::vector<int>{0, 2}));

  // A chain whose record 0 is missing starts at its first record.
  Put(7, 1, {5});
  // The insertion adds no record 0: 3 goes into slot 0 of record 1 and pushes 5 to slot 1, as the
  // find below shows.
  ASSERT_EQ(Insert(7, Ex(3)), 0);
  buffer.RemedyNumber = 7;
  ASSERT_EQ(InverseListFind<ExtractChain>(table_, buffer, Ex(5), &slot), 0);
  EXPECT_EQ(buffer.Continuation, 1);
  EXPECT_EQ(slot, 1);

  struct Case {
    const char* what;
    std::vector<uint8_t> after;  // the records after the full record 0
    std::vector<int> continuations;
  };
  // With {2, 3} no record follows directly, so nothing moves and the tail fills number 1. With {1,
  // 3} record 1 moves to 2 and 3 stays. With {1, 2, 5} record 2 moves to 3, then 1 to 2, and 5
  // stays.
  const Case cases[] = {
      {"gap right after the split record", {2, 3}, {0, 1, 2, 3}},
      {"gap after one record", {1, 3}, {0, 1, 2, 3}},
      {"gap after two records", {1, 2, 5}, {0, 1, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZulCloseAllTables();
    table_ = ZulCreateExtract((dir_ / c.what).c_str(), 1, 1);
    ASSERT_NE(table_, 0u);
    Put(5, 0, Range(10, 249, 10));  // 10 .. 2490
    for (uint8_t k : c.after) Put(5, k, {static_cast<uint32_t>(5000 + k)});
    Put(6, 0, {1});
    ASSERT_EQ(Insert(5, Ex(25)), 0);
    std::vector<int> got;
    const auto chain = ChainOf(table_, 5, &got);
    EXPECT_EQ(got, c.continuations);
    // The two extra records are record 0 and the tail split from it.
    ASSERT_EQ(chain.size(), c.after.size() + 2);
    EXPECT_EQ(chain[0].back(), Key(25, 1));
    EXPECT_EQ(chain[1].front(), Key(30, 1));
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(chain[i + 2], (std::vector<Key>{{5000 + c.after[i], 1}}));
    EXPECT_TRUE(Ascending(chain));
    EXPECT_EQ(Sizes(ChainOf(table_, 6)), (std::vector<size_t>{1}));
  }
}

TEST(WordChainTest, EntriesOfOneWordStayApartFromItsNeighbours) {
  TempDir dir;
  ZulHandle table = ZulCreateWord((dir / "word").c_str(), 1, 1);
  ASSERT_NE(table, 0u);
  auto insert = [&](const char* word, uint32_t number) {
    WordRecord buffer{};
    ZulClearWord(&buffer);
    ZulSetWordKey(&buffer, word, strlen(word));
    return InverseListInsert<WordChain>(table, buffer, WordSymptom{number, 1, number, 9});
  };
  // Descending numbers put each entry at slot 0. After 249 of them, 51 splits record 0 at its
  // start: it alone stays there and the 249 others move to record 1.
  for (uint32_t n = 300; n >= 1; --n) ASSERT_EQ(insert("head", n), 0) << n;
  ASSERT_EQ(insert("heat", 7), 0);
  ASSERT_EQ(insert("HEAD", 500), 0);  // the key is the lower-case word
  std::vector<size_t> sizes;
  WordRecord r{};
  ZulClearWord(&r);
  ZulSetWordKey(&r, "head", 4);
  uint32_t previous = 0;
  for (int rc = ZulFindFullWord(table, &r, 0, kZulEqual, nullptr); rc == 0 && strcmp(r.Word, "head") == 0;
       rc = ZulFindFullWord(table, &r, 0, kZulNext, nullptr)) {
    EXPECT_EQ(r.Continuation, sizes.size());
    sizes.push_back(InverseListCount<WordChain>(r));
    for (size_t i = 0; i < sizes.back(); ++i) {
      // The numbers inserted under this word are distinct and start at 1, so a strict comparison
      // from 0 holds across all its records.
      EXPECT_GT(r.Symptoms[i].SymptomNumber, previous);
      previous = r.Symptoms[i].SymptomNumber;
    }
  }
  size_t total = 0;
  for (size_t s : sizes) total += s;
  EXPECT_EQ(total, 301u);
  EXPECT_GT(sizes.size(), 1u);
  EXPECT_EQ(previous, 500u);

  WordRecord buffer{};
  ZulSetWordKey(&buffer, "heat", 4);
  // Word entries match on number and position alone, so the last two fields may differ from the
  // inserted 7 and 9.
  ASSERT_EQ(InverseListRemove<WordChain>(table, buffer, WordSymptom{7, 1, 0, 0}), 0);
  EXPECT_EQ(buffer.Continuation, 0);
  EXPECT_EQ(InverseListCount<WordChain>(buffer), 0);
  ZulCloseAllTables();
}

TEST(ExSpChainTest, ChainKeyIncludesTheDirection) {
  TempDir dir;
  ZulHandle table = ZulCreateExSp((dir / "exsp").c_str(), 1, 1);
  ASSERT_NE(table, 0u);
  auto insert = [&](uint8_t direction, uint32_t number) {
    // Only the three chain-key fields are set; the insertion clears the rest of the buffer itself
    // before it searches.
    ExSpRecord buffer{};
    buffer.SymptomNumber = 3;
    buffer.SymptomPosition = 2;
    buffer.Direction = direction;
    return InverseListInsert<ExSpChain>(table, buffer, ExSpSymptom{number, 0, 0, 0});
  };
  ASSERT_EQ(insert(2, 5), 0);
  ASSERT_EQ(insert(1, 9), 0);
  ASSERT_EQ(insert(1, 0), 0);  // symptom (0, 0) is an entry here
  ExSpRecord r{};
  r.SymptomNumber = 3;
  r.SymptomPosition = 2;
  r.Direction = 1;
  int entries = -1;
  ASSERT_EQ(ZulFindFullExSp(table, &r, 0, kZulEqual, &entries), 0);
  // The entry under direction 2 is not counted, although it shares the symptom number and
  // position.
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(r.Symptoms[0].SymptomNumber, 0u);
  EXPECT_EQ(r.Symptoms[1].SymptomNumber, 9u);
  // Because symptom (0, 0) is a real entry, the end of the list has to be recognised by the end
  // entry and not by a zero number.
  EXPECT_EQ(ZulIsLastExSpSymptom(&r.Symptoms[2]), 2);
  ZulCloseAllTables();
}

}  // namespace
