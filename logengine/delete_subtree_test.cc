/*
 * Runs operation 10 against a small fixture repertory and checks what is left in its tables. The
 * expected state is not written out: a snapshot is taken before the record is applied, the deleted
 * keys are struck from it by Without, and the result must equal a second snapshot. The cases cover
 * successful deletions, the reuse of a freed key, refusals, and saves made to fail partway. Keys
 * are written number/position, as in 10/3.
 */
#include "delete_subtree.h"

#include <gtest/gtest.h>

#include "link_ops.h"
#include "relation_ops.h"
#include "remedy_ops.h"
#include "subtree_fixture_test_util.h"

namespace {

using namespace subtree;

class DeleteSubtreeTest : public SubtreeFixture {
 protected:
  // With paired false the paired symptom table is passed as 0, the handle of a table the run did
  // not open. The At table is 0 as well, and flag is 1.
  int Apply(RlogRecord& r, bool paired = true) {
    return RlogDeleteSpt(r, errors_, csym_, extracts_, words1_, words2_, notes_, paired ? ssym_ : 0, relations_, 0,
                         1, links_);
  }
};

// Field 0 is the language digit, "0" for the first language; field 1 is the symptom's path.
RlogRecord Record(const std::string& path) { return subtree::Record(kRlogDeleteSubtree, {"0", path}); }

TEST_F(DeleteSubtreeTest, TheSubtreeGoesWithEverythingThatNamesIt) {
  const struct Case {
    const char* name;
    std::string path;
    bool paired;
    // The keys expected to vanish, the named symptom first and then its descendants; every other
    // key must stay as it was, since nothing is renumbered.
    Keys gone;
  } cases[] = {
      // 10/4 keeps its key; 10/3 has links, a relation and a remedy.
      {"a leaf", PathOf({"Mind", "Anxiety", "evening"}), true, {{10, 3}}},
      // Plain reference fields in both languages, two children.
      {"a symptom with children", PathOf({"Mind", "Anxiety"}), true, {{10, 1}, {10, 2}, {10, 3}}},
      // Its children lie under another number.
      {"a subtree across numbers", PathOf({"Mind", "Sadness"}), true, {{20, 0}, {20, 1}, {20, 2}}},
      {"a subtree before a sibling", PathOf({"Back", "stiff"}), true, {{50, 1}, {50, 2}}},
      {"a subtree at the end of the table", PathOf({"Back", "cold"}), true, {{50, 3}}},
      // bell twice, by two authors: both chain entries go.
      {"a remedy entered twice", PathOf({"Mind", "Fear"}), true, {{10, 4}}},
      {"without the paired repertory", PathOf({"Mind", "Anxiety", "evening"}), false, {{10, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs the full repertory again. The framework has already called SetUp once and
    // calls TearDown once at the end, so this order keeps the two in balance.
    TearDown();
    SetUp();
    const Snapshot before = Take();
    RlogRecord r = Record(c.path);
    // The applier splits the text in place, so a copy is kept to show that the separators are back
    // when it returns.
    const std::string text = r.Text;
    ASSERT_EQ(Apply(r, c.paired), kRlogApplied);
    EXPECT_EQ(std::string(r.Text), text);
    ExpectSame(Take(), Without(before, c.gone, c.paired));
  }
}

TEST_F(DeleteSubtreeTest, ThreeLevelsBelowGoWhole) {
  // morning gets a child, and that child one of its own: Anxiety has
  // levels 3 to 5 below it, at 10/2 to 10/4, and Fear moves to 10/6.
  for (const auto& [parent, text] : {std::pair{PathOf({"Mind", "Anxiety", "morning"}), "early"},
                                     std::pair{PathOf({"Mind", "Anxiety", "morning", "early"}), "dawn"}}) {
    // Operation 9 adds a first child. The order of the two additions matters: the second parent
    // path ends in "early", which exists only once the first record is applied.
    RlogRecord add = subtree::Record(9, {"0", parent, "0", text});
    ASSERT_EQ(RlogNewSpt(add, errors_, csym_, extracts_, words1_, words2_, notes_, ssym_, relations_, links_, 0, 1,
                         ""),
              kRlogApplied);
  }
  // Taken after the additions, so the expectation already holds the shifted keys: 10/1 to 10/5 go
  // and Fear stays at 10/6.
  const Snapshot before = Take();
  RlogRecord r = Record(PathOf({"Mind", "Anxiety"}));
  ASSERT_EQ(Apply(r), kRlogApplied);
  ExpectSame(Take(), Without(before, {{10, 1}, {10, 2}, {10, 3}, {10, 4}, {10, 5}}, true));
}

// Reusing a freed key would hand any leftover link or note to the new symptom, so the test fills
// 10/3 again and looks for such rows.
TEST_F(DeleteSubtreeTest, TheFreedKeyHoldsNothingOfTheDeletedSymptom) {
  RlogRecord r = Record(PathOf({"Mind", "Anxiety", "evening"}));
  ASSERT_EQ(Apply(r), kRlogApplied);
  // A new sibling of morning takes 10/3 again.
  RlogRecord add{};
  add.RlogId = 2;
  add.Operation = 8;
  // The literal is broken before "0" because a hex escape takes every hex digit that follows:
  // "\x010" would be one character, not a separator and a zero.
  std::snprintf(add.Text, sizeof add.Text, "0\x01%s\x01" "0\x01late", PathOf({"Mind", "Anxiety", "morning"}).c_str());
  ASSERT_EQ(RlogNewSpt(add, errors_, csym_, extracts_, words1_, words2_, notes_, ssym_, relations_, links_, 0, 1, ""),
            kRlogApplied);
  // A line begins with its number and position, so rfind limited to offset 0 tests for the prefix
  // of key 10/3.
  for (const std::string& line : Lines(links_)) EXPECT_NE(line.rfind("10\t3\t", 0), 0u) << line;
  for (const std::string& line : Lines(notes_)) EXPECT_NE(line.rfind("10\t3\t", 0), 0u) << line;
}

TEST_F(DeleteSubtreeTest, RefusalsChangeNothing) {
  const struct Case {
    const char* name;
    std::string path;
    long message;
  } cases[] = {
      {"a chapter", PathOf({"Mind"}), kMsgChapterNotDeleted},
      {"a path that names no symptom", PathOf({"Mind", "Joy"}), kMsgSymptomNotFound},
  };
  // One snapshot serves both cases, as a refusal must leave the tables untouched for the next one.
  const Snapshot before = Take();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RlogRecord r = Record(c.path);
    const std::string text = r.Text;
    // Cleared so that a message left by the previous case cannot pass for this one's.
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Apply(r), kRlogError);
    EXPECT_EQ(std::string(r.Text), text);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    EXPECT_EQ(LastRlogErrorKind, kRlogErrorKind);
    ExpectSame(Take(), before);
  }
}

// A failed chain step undoes the record; any other failed save keeps what
// was removed before it, and the symptom stays while anything of it does.
TEST_F(DeleteSubtreeTest, AFailedSaveStopsTheWalk) {
  const struct Failure {
    const char* name;
    const ZulRecordKind& (*kind)();
    const char* table;
    // Which save to the table fails, counted from 1. With 2 on the symptom table, 10/1 is already
    // gone whole and 10/2 has lost everything but its row, while 10/3 has not been reached.
    int write;
    std::string path;
    long message;
    Keys gone;      // removed whole
    Keys rowsKept;  // everything removed but the rows
    Keys wordsOnly;  // only words and extraction entries removed
  } failures[] = {
      {"a word record", ZulWordKind, "word1", 1, PathOf({"Mind", "Anxiety"}), kMsgDeletedWordsNotRemoved, {}, {}, {}},
      {"an extraction record", ZulExtractKind, "extract", 1, PathOf({"Mind", "Fear"}), kMsgExtractNotSaved, {}, {},
       {}},
      {"a reverse relation", ZulExSpKind, "relation", 1, PathOf({"Mind", "Fear"}), kMsgRelationNotSaved, {}, {}, {}},
      {"a note", ZulNoteKind, "note", 1, PathOf({"Mind", "Anxiety", "morning"}), kMsgDeletedNoteNotDeleted, {}, {},
       {{10, 2}}},
      {"the second symptom", ZulSymptomKind, "csymptom", 2, PathOf({"Mind", "Anxiety"}),
       kMsgDeletedSymptomNotDeleted, {{10, 1}}, {{10, 2}}, {}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    TearDown();
    SetUp();
    const Snapshot before = Take();
    RlogRecord r = Record(f.path);
    // Armed after the fixture is built and the snapshot taken, and disarmed right after Apply, so
    // that only the applier's own saves are hit.
    ZulFaultFailSave(f.kind(), (dir_ / f.table).c_str(), f.write);
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Apply(r), kRlogError);
    ZulFaultDisarm();
    EXPECT_EQ(LastRlogErrorMsgId, f.message);
    EXPECT_EQ(LastRlogErrorKind, kRlogErrorKind);
    // The last argument false leaves the symptom rows in place. For the chain failures both key
    // lists are empty and the expectation is the untouched snapshot.
    Snapshot expected = Without(Without(before, f.gone, true), f.rowsKept, true, false);
    if (!f.wordsOnly.empty()) {
      // A failed note save comes after the words and extractions are gone but before the rest, so
      // only those three tables are taken from the reduced snapshot.
      const Snapshot partly = Without(before, f.wordsOnly, false, false);
      for (const char* table : {"word1", "word2", "extract"}) expected[table] = partly.at(table);
    }
    ExpectSame(Take(), expected);
  }
}

}  // namespace
