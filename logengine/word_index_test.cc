/*
 * Drives the adding, deleting and renumbering of a symptom's words on real tables and reads the
 * word tables back as plain maps and lists that compare with ==. The fixture loads a small symptom
 * tree and creates two empty word tables; its Add, Delete and Renum fetch the symptom by key
 * first, which also puts the symptom table on it, and then make the call. Chains that ordinary
 * adds would not produce are written record by record with Put. Tests that loop over cases share
 * one pair of tables, so each case must leave them empty for the next. The last suite rebuilds the
 * word tables of whole sample repertories and compares them with the stored ones.
 */
#include "word_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "chain_records.h"
#include "fault_hook.h"
#include "inverse_list.h"
#include "repertory_fixture_test_util.h"
#include "table.h"

namespace {

namespace fs = std::filesystem;

// Symptom 3 at position 5 shows as "3/5".
std::string KeyOf(uint32_t number, uint16_t position) {
  return std::to_string(number) + "/" + std::to_string(position);
}
// The symptom's own key, then the end key of its subtree: "3/5-3/32000".
std::string Show(const WordSymptom& e) {
  return KeyOf(e.SymptomNumber, e.SymptomPosition) + "-" + KeyOf(e.EndNumber, e.EndPosition);
}

// Every word of a table with its entries in chain order, across its
// records; the records of each word must have continuations 0, 1, 2 ...
using Index = std::map<std::string, std::vector<std::string>>;
// Walks the whole table in key order and joins the records of a word, so it shows what is indexed
// but not where one record ends and the next begins. ChainOf shows the borders.
Index IndexOf(ZulHandle table) {
  Index index;
  std::map<std::string, int> records;
  WordRecord r{};
  ZulClearWord(&r);
  for (int rc = ZulFindFullWord(table, &r, 0, kZulFirst, nullptr); rc == 0;
       rc = ZulFindFullWord(table, &r, 0, kZulNext, nullptr)) {
    const std::string word(r.Word);
    // The counter starts at 0 for a new word and goes up with each record, so a gap or a repeat in
    // the continuations fails here.
    EXPECT_EQ(r.Continuation, records[word]++) << word;
    // The word enters the map before its entries are read. A record kept without entries therefore
    // shows as a word with an empty list, and an empty map means that no record is left at all.
    std::vector<std::string>& entries = index[word];
    // The loop goes on while ZulIsLastWordSymptom answers 1; the first entry with another answer
    // ends the record.
    for (int i = 0; ZulIsLastWordSymptom(&r.Symptoms[i]) == 1; ++i) entries.push_back(Show(r.Symptoms[i]));
  }
  return index;
}

// The records of one word as the symptom keys of their entries.
using Chain = std::vector<std::vector<std::string>>;
// Keeps the record borders: no record gives {}, one empty record gives {{}}. The word must be
// given as it is stored, in lower case and at most 31 characters, since strcmp compares it with
// the stored key.
Chain ChainOf(ZulHandle table, const char* word) {
  Chain chain;
  WordRecord r{};
  ZulClearWord(&r);
  ZulSetWordKey(&r, word, strlen(word));
  // The search takes the first record at or after the key, which may already belong to a later
  // word; the comparison ends the walk there.
  for (int rc = ZulFindFullWord(table, &r, 0, kZulAtOrAfter, nullptr); rc == 0 && strcmp(r.Word, word) == 0;
       rc = ZulFindFullWord(table, &r, 0, kZulNext, nullptr)) {
    EXPECT_EQ(r.Continuation, chain.size()) << word;
    chain.emplace_back();
    for (int i = 0; ZulIsLastWordSymptom(&r.Symptoms[i]) == 1; ++i)
      chain.back().push_back(KeyOf(r.Symptoms[i].SymptomNumber, r.Symptoms[i].SymptomPosition));
  }
  return chain;
}

// A table of zultool's text form at path, loaded into dir.
std::string LoadFile(const fs::path& dir, const char* kind, const fs::path& source, const char* name) {
  // The path is returned even when the load failed. The failure is recorded here, and callers
  // check the handle they open on it.
  const std::string base = (dir / name).string();
  const std::string command = std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + source.string();
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return base;
}

// The tree of testdata/word_symptom.txt: 1 (2 (3, 3/5, 4/2), 5 (6)), 7,
// with empty word tables beside it.
class WordIndexTest : public ::testing::Test {
 protected:
  // Each test starts with word tables that have no records, so whatever it finds there it has put
  // there itself.
  void SetUp() override {
    char pattern[] = "/tmp/word-index-XXXXXX";
    dir_ = mkdtemp(pattern);
    symptoms_ = ZulOpenSymptom(fixture::Load(dir_, "symptom", "word_symptom.txt").c_str(), 0, 1);
    words1_ = ZulCreateWord(Base("word1").c_str(), 1, 1);
    words2_ = ZulCreateWord(Base("word2").c_str(), 1, 1);
    ASSERT_NE(symptoms_, 0u);
    ASSERT_NE(words1_, 0u);
    ASSERT_NE(words2_, 0u);
  }
  void TearDown() override {
    // A test that stopped early may have left a fault armed, which would fail a save in a later
    // test.
    ZulFaultDisarm();
    ZulCloseAllTables();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Base(const char* name) const { return (dir_ / name).string(); }

  // Besides the record this leaves the symptom table standing on S, which is where the calls must
  // leave it as well. EXPECT and not ASSERT, because ASSERT cannot be used in a function that
  // returns a value.
  SymptomRecord Symptom(uint32_t number, uint16_t position) {
    SymptomRecord s;
    ZulClearSymptom(&s);
    s.SymptomNumber = number;
    s.SymptomPosition = position;
    EXPECT_EQ(ZulFindFullSymptom(symptoms_, &s, 0, kZulEqual), 0) << KeyOf(number, position);
    return s;
  }
  // A text2 left out is null and leaves the second table alone.
  int Add(uint32_t number, uint16_t position, const char* text1, const char* text2 = nullptr) {
    SymptomRecord s = Symptom(number, position);
    return AddSptWords(record_, nullptr, s, text1, text2, symptoms_, words1_, words2_);
  }
  // The texts given here decide which words are searched; the texts stored with the symptom are
  // not looked at.
  int Delete(uint32_t number, uint16_t position, const char* text1, const char* text2 = nullptr) {
    SymptomRecord s = Symptom(number, position);
    return DeleteSptWords(record_, nullptr, s, text1, text2, symptoms_, words1_, words2_);
  }
  // The word tables come before the symptom in this call, and no symptom table is passed: the
  // symptom keeps its old key there, and only the word entries change.
  int Renum(uint32_t number, uint16_t position, const char* text1, const char* text2, uint32_t newNumber,
            uint16_t newPosition) {
    SymptomRecord s = Symptom(number, position);
    return RenumSptWords(record_, nullptr, words1_, words2_, s, text1, text2, newNumber, newPosition);
  }
  // Writes the records of a chain of table 1 as given.
  void Put(const char* word, const std::vector<std::vector<WordSymptom>>& records) {
    // Saved directly, without the insertion rule, so a test can set up empty records and entries
    // out of order. Each inner list must fit into one record's Symptoms.
    for (size_t c = 0; c < records.size(); ++c) {
      WordRecord r{};
      ZulClearWord(&r);
      ZulSetWordKey(&r, word, strlen(word));
      // The continuation is one byte, so a chain can have the records 0 to 255 and no more.
      r.Continuation = static_cast<uint8_t>(c);
      for (size_t i = 0; i < records[c].size(); ++i) r.Symptoms[i] = records[c][i];
      // A failed ASSERT leaves Put alone; the calling test runs on.
      ASSERT_EQ(ZulSaveWord(words1_, &r, kZulAdd), 0);
    }
  }

  fs::path dir_;
  ZulHandle symptoms_ = 0, words1_ = 0, words2_ = 0;
  RlogRecord record_{};
};

// Leaf 7 enters its own key under each word.
Index UnderSeven(const std::vector<std::string>& words) {
  Index index;
  // A word listed twice gets two equal entries, as the index keeps one for each occurrence.
  for (const std::string& w : words) index[w].push_back("7/0-7/0");
  return index;
}

// Each case adds one text to symptom 7, compares the words and deletes the same text again.
// Symptom 7 has no children and no later sibling, so its entries are all alike and only the words
// differ.
TEST_F(WordIndexTest, AWordIsWhatLiesBetweenDelimitersLowerCased) {
  const std::string longWord = "Abcdefghijklmnopqrstuvwxyz0123456789";  // 36 characters
  const std::string cut = "abcdefghijklmnopqrstuvwxyz01234";          // its first 31, lower case
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> words;  // with repeats
  };
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xDC" and
  // "BEL" in one piece would read B and E as part of the number. In the case of long words "!" is
  // no delimiter, so the last word has 32 characters and is cut to the same 31 as the one before
  // it.
  const std::vector<Case> cases = {
      {"one word", "Kopfschmerz", {"kopfschmerz"}},
      {"accented capitals (Windows-1252)", "\xC4RGER \xDC" "BEL \xC9T\xC9", {"\xE4rger", "\xFC" "bel", "\xE9t\xE9"}},
      {"caron, ligature and Y diaeresis", "\x8A\x8C\x8E\x9F", {"\x9A\x9C\x9E\xFF"}},
      {"sharp s and the multiplication sign have no other case", "Stra\xDF" "e 3\xD7" "4",
       {"stra\xDF" "e", "3\xD7" "4"}},
      {"hyphens and slashes inside words", "Head-ache 1/2 and/or - x", {"head-ache", "1/2", "and/or", "-", "x"}},
      {"characters outside the 13 delimiters", "50% a!b\tc?", {"50%", "a!b\tc?"}},
      {"a word twice in any mix of case", "Head, head HEAD hEaD", {"head", "head", "head", "head"}},
      {"longer than 31 characters", "x " + longWord + " " + longWord.substr(0, 31) + "!", {"x", cut, cut}},
      {"delimiters around a word", "  (Fear).", {"fear"}},
      {"only delimiters", " .,;:(){}[]'\"", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Add(7, 0, c.text.c_str()), 0);
    EXPECT_EQ(IndexOf(words1_), UnderSeven(c.words));
    EXPECT_TRUE(IndexOf(words2_).empty());
    // The same text takes every entry out again, the records with them.
    ASSERT_EQ(Delete(7, 0, c.text.c_str()), 0);
    EXPECT_TRUE(IndexOf(words1_).empty());
  }
}

// The delimiter stands in front, between the words and twice at the end, so leading and doubled
// delimiters must not give empty words.
TEST_F(WordIndexTest, EachDelimiterEndsAWord) {
  const std::string delimiters = " .,;:(){}[]'\"";
  ASSERT_EQ(delimiters.size(), 13u);
  for (const char d : delimiters) {
    SCOPED_TRACE(std::string("delimiter ") + d);
    const std::string text = std::string(1, d) + "Left" + d + "right" + d + d;
    ASSERT_EQ(Add(7, 0, text.c_str()), 0);
    EXPECT_EQ(IndexOf(words1_), UnderSeven({"left", "right"}));
    ASSERT_EQ(Delete(7, 0, text.c_str()), 0);
    EXPECT_TRUE(IndexOf(words1_).empty());
  }
}

// The two texts are indexed apart, and a call with only one of them leaves the other table as it
// was.
TEST_F(WordIndexTest, EachTextGoesToItsLanguagesTable) {
  ASSERT_EQ(Add(7, 0, "Head pain", "Kopf"), 0);
  EXPECT_EQ(IndexOf(words1_), UnderSeven({"head", "pain"}));
  EXPECT_EQ(IndexOf(words2_), UnderSeven({"kopf"}));
  ASSERT_EQ(Add(6, 0, nullptr, "Kopf"), 0);  // a null text is skipped
  ASSERT_EQ(Add(5, 0, "", nullptr), 0);
  EXPECT_EQ(IndexOf(words1_), UnderSeven({"head", "pain"}));
  // 6/0 was added after 7/0 but comes first: entries are kept in order of the symptom key.
  EXPECT_EQ(IndexOf(words2_), (Index{{"kopf", {"6/0-6/0", "7/0-7/0"}}}));
  ASSERT_EQ(Delete(7, 0, nullptr, "KOPF"), 0);
  EXPECT_EQ(IndexOf(words1_), UnderSeven({"head", "pain"}));
  EXPECT_EQ(IndexOf(words2_), (Index{{"kopf", {"6/0-6/0"}}}));
}

// For 1/0 the next sibling is 7/0 and the symptom before that is 6/0, which gives the end 6/32000.
// For 3/0 the next sibling is 3/5 and the symptom before it is 3/0 itself, so the end is 3/32000.
// 5/0 has no next sibling, but it has a child, and keeps its own number with 32000.
TEST_F(WordIndexTest, EndKeyCoversTheSubtreeAndTheBufferStaysOnS) {
  struct Case {
    uint32_t number;
    uint16_t position;
    const char* entry;
    const char* why;
  };
  // In key order, so the chain of "w" lists them as here.
  const std::vector<Case> cases = {
      {1, 0, "1/0-6/32000", "next sibling 7: up to the symptom before it"},
      {2, 0, "2/0-4/32000", "next sibling 5, after a subtree ending in 4/2"},
      {3, 0, "3/0-3/32000", "next sibling 3/5 of the same number"},
      {3, 5, "3/5-3/32000", "next sibling 4/2"},
      {4, 2, "4/2-4/2", "a last leaf: its own key"},
      {5, 0, "5/0-5/32000", "children and no next sibling"},
      {6, 0, "6/0-6/0", "a last leaf"},
      {7, 0, "7/0-7/0", "the last chapter, without children"},
  };
  std::vector<std::string> expected;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.why);
    SymptomRecord s = Symptom(c.number, c.position);
    // If the call read S again into the caller's buffer, the 9 would be gone.
    s.Mark1 = 9;  // not stored: the call must not reload the buffer
    ASSERT_EQ(AddSptWords(record_, nullptr, s, "w", nullptr, symptoms_, words1_, words2_), 0);
    expected.push_back(c.entry);
    // The list grows with each case, so this also checks that the earlier entries stay as they
    // were.
    EXPECT_EQ(IndexOf(words1_)["w"], expected);
    EXPECT_EQ(KeyOf(s.SymptomNumber, s.SymptomPosition), KeyOf(c.number, c.position));
    EXPECT_EQ(s.Mark1, 9);
    // The table stands on S: the next symptom by key 0 is S's successor.
    SymptomRecord next;
    ZulClearSymptom(&next);
    // next is cleared, so the answer depends on the table's position alone. Working out the end
    // key moves that position to siblings and children, and the call has to bring it back to S.
    const int rc = ZulFindFullSymptom(symptoms_, &next, 0, kZulNext);
    if (i + 1 < cases.size()) {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(KeyOf(next.SymptomNumber, next.SymptomPosition), KeyOf(cases[i + 1].number, cases[i + 1].position));
    } else {
      // 7/0 is the last symptom of the tree, so nothing follows it.
      EXPECT_NE(rc, 0);
    }
  }
}

// "gamma" has no record and "beta" has one without 3/0. Neither may stop the call, or "alpha" at
// the end of the text would keep its entry.
TEST_F(WordIndexTest, RemovingPassesOverWordsWithoutS) {
  ASSERT_EQ(Add(3, 0, "alpha"), 0);
  ASSERT_EQ(Add(5, 0, "alpha beta"), 0);
  ASSERT_EQ(Delete(3, 0, "gamma beta alpha"), 0);  // no gamma, no 3 under beta
  EXPECT_EQ(IndexOf(words1_), (Index{{"alpha", {"5/0-5/32000"}}, {"beta", {"5/0-5/32000"}}}));
}

// A word whose chain spans several records. Record 0 emptied is deleted
// only when no record follows it; a kept empty record is filled again by
// the next entry of its range.
TEST_F(WordIndexTest, AnEmptiedFirstRecordStaysWhileALaterOneFollows) {
  // An entry whose end key is its own key, since only the places in the chain matter here.
  auto e = [](uint32_t n, uint16_t p) { return WordSymptom{n, p, n, p}; };
  struct Case {
    const char* name;
    std::vector<std::vector<WordSymptom>> chain;
    uint32_t removed;
    uint16_t removedAt;
    Chain afterRemoval;
    uint32_t added;
    uint16_t addedAt;
    Chain afterAdd;
  };
  // The deciding question is whether another record of the word follows, not whether that record
  // has entries: an empty record 1 is enough to keep record 0. When a later record is emptied, it
  // stays whatever follows. 4/2 sorts below the 5/0 that opens record 1, so it goes into the empty
  // record 0.
  const std::vector<Case> cases = {
      {"record 0 alone: deleted", {{e(3, 0)}}, 3, 0, {}, 2, 0, {{"2/0"}}},
      {"record 1 follows: kept empty, then filled", {{e(3, 0)}, {e(5, 0), e(6, 0)}}, 3, 0,
       {{}, {"5/0", "6/0"}}, 2, 0, {{"2/0"}, {"5/0", "6/0"}}},
      {"a key between the records fills the kept record too", {{e(3, 0)}, {e(5, 0)}}, 3, 0, {{}, {"5/0"}}, 4, 2,
       {{"4/2"}, {"5/0"}}},
      {"an empty record 1 follows: kept", {{e(3, 0)}, {}}, 3, 0, {{}, {}}, 7, 0, {{}, {"7/0"}}},
      {"record 0 not emptied", {{e(3, 0), e(3, 5)}, {e(5, 0)}}, 3, 0, {{"3/5"}, {"5/0"}}, 2, 0,
       {{"2/0", "3/5"}, {"5/0"}}},
      {"a later record emptied stays", {{e(3, 0)}, {e(5, 0)}}, 5, 0, {{"3/0"}, {}}, 6, 0, {{"3/0"}, {"6/0"}}},
      {"removal past an empty record 0", {{}, {e(5, 0), e(6, 0)}}, 6, 0, {{}, {"5/0"}}, 2, 0, {{"2/0"}, {"5/0"}}},
      {"a symptom not under the word", {{e(3, 0)}, {e(5, 0)}}, 4, 2, {{"3/0"}, {"5/0"}}, 6, 0,
       {{"3/0"}, {"5/0", "6/0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("w", c.chain);
    ASSERT_EQ(Delete(c.removed, c.removedAt, "w"), 0);
    // Compared record by record, since IndexOf would show the same for an entry in record 0 or in
    // record 1.
    EXPECT_EQ(ChainOf(words1_, "w"), c.afterRemoval);
    ASSERT_EQ(Add(c.added, c.addedAt, "w"), 0);
    EXPECT_EQ(ChainOf(words1_, "w"), c.afterAdd);
    // Clear the word for the next case.
    WordRecord r{};
    ZulClearWord(&r);
    ZulSetWordKey(&r, "w", 1);
    // The delete call keeps some emptied records, so they are removed directly. Each search starts
    // at the key of the record just deleted and finds the next one of the word.
    while (ZulFindFullWord(words1_, &r, 0, kZulAtOrAfter, nullptr) == 0 && strcmp(r.Word, "w") == 0)
      ASSERT_EQ(ZulDeleteWord(words1_), 0);
  }
}

// An entry changes where it stands and is not moved to its new place in the order. Its end key
// follows only if it has the old number and a position not above the old one.
TEST_F(WordIndexTest, RenumberingMovesTheKeyAndAnOwnEndKey) {
  struct Case {
    const char* name;
    std::vector<std::vector<WordSymptom>> chain;
    uint32_t from;
    uint16_t fromAt;
    const char* text;
    uint32_t to;
    uint16_t toAt;
    std::vector<std::string> entries;
  };
  // With the old key 3/5, an end of 3/2 moves because 2 is not above 5, while 3/7 stays. In "w W"
  // the first word already changes both entries and the second finds nothing more. The last case
  // is out of order on purpose: the scan stops at number 5, as it is above 3, and never reaches
  // the 3/0 behind it.
  const std::vector<Case> cases = {
      {"a leaf's own end key moves along", {{{3, 0, 3, 0}}}, 3, 0, "w", 8, 1, {"8/1-8/1"}},
      {"an end key of the old number at 32000 stays", {{{3, 0, 3, 32000}}}, 3, 0, "w", 8, 1, {"8/1-3/32000"}},
      {"an end key of another number stays", {{{2, 0, 4, 32000}}}, 2, 0, "w", 9, 0, {"9/0-4/32000"}},
      {"an end position below the old one moves", {{{3, 5, 3, 2}}}, 3, 5, "w", 3, 6, {"3/6-3/6"}},
      {"an end position above the old one stays", {{{3, 5, 3, 7}}}, 3, 5, "w", 4, 0, {"4/0-3/7"}},
      {"only the entry of the old key", {{{3, 0, 3, 0}, {3, 5, 3, 5}}}, 3, 5, "w", 3, 6, {"3/0-3/0", "3/6-3/6"}},
      {"a word twice: every entry", {{{3, 0, 3, 0}, {3, 0, 3, 0}}}, 3, 0, "w W", 3, 1, {"3/1-3/1", "3/1-3/1"}},
      {"a symptom not under the word", {{{3, 0, 3, 0}}}, 4, 2, "w", 8, 0, {"3/0-3/0"}},
      {"past an empty record 0", {{}, {{3, 0, 3, 0}}}, 3, 0, "w", 3, 1, {"3/1-3/1"}},
      {"into the next record", {{{2, 0, 2, 0}}, {{3, 0, 3, 0}}}, 3, 0, "w", 3, 1, {"2/0-2/0", "3/1-3/1"}},
      {"the scan ends at a higher number", {{{5, 0, 5, 0}, {3, 0, 3, 0}}}, 3, 0, "w", 3, 1, {"5/0-5/0", "3/0-3/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("w", c.chain);
    ASSERT_EQ(Renum(c.from, c.fromAt, c.text, nullptr, c.to, c.toAt), 0);
    Index index = IndexOf(words1_);
    EXPECT_EQ(index["w"], c.entries);
    // Entries are rewritten inside their records, so the chain keeps its length even where a
    // record is empty.
    EXPECT_EQ(ChainOf(words1_, "w").size(), c.chain.size());  // no record added or deleted
    WordRecord r{};
    ZulClearWord(&r);
    ZulSetWordKey(&r, "w", 1);
    while (ZulFindFullWord(words1_, &r, 0, kZulAtOrAfter, nullptr) == 0 && strcmp(r.Word, "w") == 0)
      ASSERT_EQ(ZulDeleteWord(words1_), 0);
  }
}

TEST_F(WordIndexTest, ALongWordIsKeyedAlikeByAllThree) {
  // 31 characters fill the key exactly, so whatever follows the stem within the same word is cut
  // off.
  const std::string stem(31, 'Q');
  ASSERT_EQ(Add(4, 2, (stem + "one, Morning").c_str(), (stem + "EINS").c_str()), 0);
  // Past 31 characters the words may differ: the key is the same.
  ASSERT_EQ(Renum(4, 2, (stem + "two morning").c_str(), (stem + "zwei").c_str(), 8, 1), 0);
  const std::string key(31, 'q');
  EXPECT_EQ(IndexOf(words1_), (Index{{key, {"8/1-8/1"}}, {"morning", {"8/1-8/1"}}}));
  EXPECT_EQ(IndexOf(words2_), (Index{{key, {"8/1-8/1"}}}));
  // 8/1 is no symptom of the table; the removal needs only its key.
  SymptomRecord s;
  // The record is made by hand, as Symptom() would fail on a key that is not in the table.
  // Deleting uses the key of S and the given texts, not the symptom table.
  ZulClearSymptom(&s);
  s.SymptomNumber = 8;
  s.SymptomPosition = 1;
  ASSERT_EQ(DeleteSptWords(record_, nullptr, s, (stem + "three MORNING").c_str(), (stem + "drei").c_str(), symptoms_,
                           words1_, words2_),
            0);
  EXPECT_TRUE(IndexOf(words1_).empty());
  EXPECT_TRUE(IndexOf(words2_).empty());
}

// Every call is one unit: a failed save (or a chain that cannot grow)
// answers 1 and leaves both word tables as they were.
TEST_F(WordIndexTest, AFailedSaveAnswersOneAndChangesNothing) {
  struct Case {
    const char* name;
    const char* table;  // whose write fails
    int write;          // the k-th write of the call
    char operation;     // 'a' add, 'd' delete, 'r' renumber
  };
  // Writes are counted per call. Deleting "beta alpha" rewrites beta (1), rewrites alpha without
  // its only entry (2) and then deletes that emptied record (3). A fault in word2 strikes after
  // word1 has been changed, so the undo has to reach across both tables.
  const std::vector<Case> cases = {
      {"add, first table, second word", "word1", 2, 'a'},
      {"add, second table", "word2", 1, 'a'},
      {"delete, a rewrite", "word1", 2, 'd'},
      {"delete, the deletion of an emptied first record", "word1", 3, 'd'},
      {"delete, second table", "word2", 1, 'd'},
      {"renumber, second word", "word1", 2, 'r'},
      {"renumber, second table", "word2", 1, 'r'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Before: 3/0 under alpha alone, 3/0 and 5/0 under beta, 3/0 under kopf.
    ASSERT_EQ(Add(5, 0, "beta"), 0);
    ASSERT_EQ(Add(3, 0, "alpha beta", "kopf"), 0);
    // Taken before the fault is set, as the state both tables must return to.
    const Index before1 = IndexOf(words1_), before2 = IndexOf(words2_);
    ZulFaultFailSave(ZulWordKind(), Base(c.table).c_str(), c.write);
    int rc = -1;
    switch (c.operation) {
      case 'a': rc = Add(3, 5, "gamma delta", "kopf"); break;
      case 'd': rc = Delete(3, 0, "beta alpha", "kopf"); break;
      default: rc = Renum(3, 0, "alpha beta", "kopf", 3, 1); break;
    }
    // The clean-up below saves too and must not meet the fault.
    ZulFaultDisarm();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(IndexOf(words1_), before1);
    EXPECT_EQ(IndexOf(words2_), before2);
    // Clean up for the next case.
    ASSERT_EQ(Delete(3, 0, "alpha beta", "kopf"), 0);
    ASSERT_EQ(Delete(5, 0, "beta"), 0);
    // Whatever was left here would be taken for the starting state of the next case.
    ASSERT_TRUE(IndexOf(words1_).empty());
  }
}

// The new entry 7/0 sorts behind all others and so goes to the last record, which has to split.
// The record this needs would be number 256, beyond the one byte of the continuation.
TEST_F(WordIndexTest, AChainThatCannotGrowIsAFailedSave) {
  // 256 records, the last of them due to split: a 257th cannot be numbered.
  std::vector<std::vector<WordSymptom>> chain(256);
  // Records 0 to 254 get one entry each; the last one is filled by the next loop.
  for (uint16_t k = 0; k < 255; ++k) chain[k] = {{1, k, 1, k}};
  for (uint16_t p = 0; p < kChainSplitAt; ++p) chain[255].push_back({2, p, 2, p});
  Put("w", chain);
  // Gives "v" an entry from before, so the undo can be told from a word that was never there.
  ASSERT_EQ(Add(6, 0, "v"), 0);
  // "v" takes its new entry before "w" fails, so that entry has to go again. The second text is
  // not reached.
  ASSERT_EQ(Add(7, 0, "v w", "kopf"), 1);
  // The code of the failure outlasts the undo, so a caller can tell a full chain from another
  // failed save.
  EXPECT_EQ(KovraError, kChainTooLong);
  const Index index = IndexOf(words1_);
  EXPECT_EQ(index.at("v"), std::vector<std::string>{"6/0-6/0"});
  EXPECT_EQ(index.at("w").size(), 255u + kChainSplitAt);
  EXPECT_TRUE(IndexOf(words2_).empty());
}

// Inside a record's unit, a failure undoes the record's other saves too.
TEST_F(WordIndexTest, AFailureInsideARecordsUnitUndoesTheRecord) {
  // This stands for the unit of a whole record; the two adds below join it instead of committing
  // on their own.
  ASSERT_EQ(ZulUnitBegin(), 0);
  ASSERT_EQ(Add(5, 0, "beta"), 0);
  ZulFaultFailSave(ZulWordKind(), Base("word1").c_str(), 1);
  EXPECT_EQ(Add(3, 0, "alpha"), 1);
  // A commit is asked for, but the failed add has spoilt the whole unit, so it is refused.
  EXPECT_NE(ZulUnitEnd(1), 0);
  // "beta" was added without error and is gone all the same.
  EXPECT_TRUE(IndexOf(words1_).empty());
}

// The sample repertories' word tables are derived by repgen on its own;
// entering every symptom with AddSptWords must give the same entries, word
// by word (repgen packs more entries into a record than the rule keeps).
class SampleWordTables : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/word-sample-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override {
    ZulCloseAllTables();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_P(SampleWordTables, AddingEverySymptomGivesTheSampleEntries) {
  // The parameter names a directory of the sample data, which must hold symptom.txt, word1.txt and
  // word2.txt.
  const fs::path source = fs::path(__FILE__).parent_path().parent_path() / "sample" / "data" / GetParam();
  const ZulHandle symptoms = ZulOpenSymptom(LoadFile(dir_, "symptom", source / "symptom.txt", "symptom").c_str(), 0, 1);
  const ZulHandle sample1 = ZulOpenWord(LoadFile(dir_, "word", source / "word1.txt", "sample1").c_str(), 0, 1);
  const ZulHandle sample2 = ZulOpenWord(LoadFile(dir_, "word", source / "word2.txt", "sample2").c_str(), 0, 1);
  // These two are filled by the calls under test, next to the loaded sample tables they are
  // compared with.
  const ZulHandle words1 = ZulCreateWord((dir_ / "word1").c_str(), 1, 1);
  const ZulHandle words2 = ZulCreateWord((dir_ / "word2").c_str(), 1, 1);
  ASSERT_NE(symptoms, 0u);
  ASSERT_NE(sample1, 0u);
  ASSERT_NE(sample2, 0u);
  ASSERT_NE(words1, 0u);
  ASSERT_NE(words2, 0u);

  // All keys are gathered before the first add, so this walk does not lean on the table position
  // that AddSptWords moves and puts back.
  std::vector<std::pair<uint32_t, uint16_t>> keys;
  SymptomRecord s;
  ZulClearSymptom(&s);
  for (int rc = ZulFindFullSymptom(symptoms, &s, 0, kZulFirst); rc == 0;
       rc = ZulFindFullSymptom(symptoms, &s, 0, kZulNext))
    keys.emplace_back(s.SymptomNumber, s.SymptomPosition);
  ASSERT_FALSE(keys.empty());

  RlogRecord record{};
  // All adds run inside one group, which is committed before the tables are read back. A failed
  // ASSERT in the loop leaves the test before that commit.
  ASSERT_EQ(ZulGroupBegin(), 0);
  for (const auto& [number, position] : keys) {
    ZulClearSymptom(&s);
    s.SymptomNumber = number;
    s.SymptomPosition = position;
    // Fetches the texts and puts the symptom table on S, as the call expects.
    ASSERT_EQ(ZulFindFullSymptom(symptoms, &s, 0, kZulEqual), 0);
    ASSERT_EQ(AddSptWords(record, nullptr, s, s.Text1, s.Text2, symptoms, words1, words2), 0) << number;
  }
  ASSERT_EQ(ZulGroupCommit(0, 1), 0);

  // Read through IndexOf, which joins the records of a word, so the different packing of the two
  // sides does not matter.
  const Index expected1 = IndexOf(sample1), expected2 = IndexOf(sample2);
  // Two empty maps would be equal as well, so the samples must have words for the comparison to
  // mean anything.
  EXPECT_FALSE(expected1.empty());
  EXPECT_FALSE(expected2.empty());
  EXPECT_EQ(IndexOf(words1), expected1);
  EXPECT_EQ(IndexOf(words2), expected2);
}

INSTANTIATE_TEST_SUITE_P(Repertories, SampleWordTables, ::testing::Values("vel92", "cvel92"));

}  // namespace
