/*
 * Puts relation records through the log's dispatch, and in one test straight through the two
 * appliers, then compares the whole relation table with a written list. A case loads a relation
 * table of its own, so its expected list reads as kStart plus the case's change. Apply hands the
 * record over, LastRlogErrorMsgId tells which entry came last, and Relations turns the table into
 * text. Simulated save failures need base_, which FreshRelations sets, so the table is opened
 * before a failure is armed.
 */
#include "relation_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dispatch.h"
#include "fault_hook.h"
#include "record_unit.h"
#include "repertory_fixture_test_util.h"

namespace {

using fixture::Path;
using fixture::Record;
namespace fs = std::filesystem;

// The 'S' side is symptom.txt, the 'C' side relation_symptom.txt.
const std::string kDread = Path("Spirit", "Dread");    // C 2
const std::string kWorry = Path("Spirit", "Worry");    // C 3
const std::string kFear = Path("Mind", "Fear");        // S 3
// The start table has no record under this symptom, nor one in direction 1 under Worry, so adding
// that pair must create a new record each way.
const std::string kSadness = Path("Mind", "Sadness");  // S 4

// The relations of testdata/relation.txt as "key number:direction:
// continuation entries", the entries' numbers joined by ','.
const std::vector<std::string> kStart = {"2:1:0 3", "2:2:0 3", "3:2:0 2"};

class RelationOpsTest : public fixture::Repertory {
 protected:
  void SetUp() override {
    fixture::Repertory::SetUp();
    fs::create_directories(dir_ / "c");
    // The table is loaded under the plain name symptom, so a directory of its own keeps it apart
    // from any symptom table in dir_.
    paired_ = ZulOpenSymptom(fixture::Load(dir_ / "c", "symptom", "relation_symptom.txt").c_str(), 0, 1);
    // With a zero handle the appliers would skip their work and still report the record as
    // applied, so a failed open stops the test here.
    ASSERT_NE(paired_, 0u);
  }
  // A fresh relation table of its own for each case.
  ZulHandle FreshRelations(const std::string& name) {
    // Kept in the fixture because the simulated failures name the table's file by this path.
    base_ = dir_ / name;
    fs::create_directories(base_);
    return ZulOpenExSp(fixture::Load(base_, "exsp", "relation.txt").c_str(), 0, 1);
  }
  std::vector<std::string> Relations(ZulHandle table) {
    std::vector<std::string> relations;
    ExSpRecord r;
    ZulClearExSp(&r);
    for (int rc = ZulFindFullExSp(table, &r, 0, kZulFirst, nullptr); rc == 0;
         rc = ZulFindFullExSp(table, &r, 0, kZulNext, nullptr)) {
      // The blank after the continuation is written before any entry, so a record that lost its
      // last entry reads "2:1:0 " and still shows up in the comparison.
      std::string line = std::to_string(r.SymptomNumber) + ':' + std::to_string(r.Direction) + ':' +
                         std::to_string(r.Continuation) + ' ';
      // The result 1 marks a real entry; the walk stops at the end entry.
      for (int i = 0; ZulIsLastExSpSymptom(&r.Symptoms[i]) == 1; ++i) {
        if (i) line += ',';
        line += std::to_string(r.Symptoms[i].SymptomNumber);
      }
      relations.push_back(line);
    }
    return relations;
  }
  // The paired table is a parameter rather than paired_ itself, so that a test can pass 0 for a
  // run without the pair.
  int Apply(RlogRecord& r, ZulHandle relations, ZulHandle paired) {
    return ApplyRlogOperation(r, errors_, symptoms_, 0, 0, 0, 0, 0, relations, paired, 0, 1, "", 0);
  }
  fs::path base_;
  ZulHandle paired_ = 0;
};

TEST_F(RelationOpsTest, RelationsAreAddedAndDeletedInBothDirections) {
  struct Case {
    const char* name;
    RlogRecord record;
    int failingSave;  // the k-th write of the relation table fails, 0 none
    int verdict;
    long message;  // of the last entry, 0 none
    std::vector<std::string> relations;
  };
  // Traced for Worry (C 3) and Sadness (S 4): pass 1 puts 4 under key 3 in direction 1, "3:1:0 4",
  // and pass 2 puts 3 under key 4 in direction 2, "4:2:0 3". Where pass 1 fails, kStart is
  // expected whole, which also proves that pass 2 did not write its direction.
  const std::vector<Case> cases = {
      {"16: a new relation, pass 1 under Worry, pass 2 under Sadness", Record(16, {"0", kWorry, kSadness}), 0, 0, 0,
       {"2:1:0 3", "2:2:0 3", "3:1:0 4", "3:2:0 2", "4:2:0 3"}},
      {"16: both paths found in the second language",
       Record(16, {"0", Path("Geist", "Sorge"), Path("Gemuet", "Trauer")}), 0, 0, 0,
       {"2:1:0 3", "2:2:0 3", "3:1:0 4", "3:2:0 2", "4:2:0 3"}},
      {"16: a second-language record found in the first language", Record(16, {"1", kWorry, kSadness}), 0, 0, 0,
       {"2:1:0 3", "2:2:0 3", "3:1:0 4", "3:2:0 2", "4:2:0 3"}},
      {"16: an equal relation is inserted once more each way", Record(16, {"0", kDread, kFear}), 0, 0, 0,
       {"2:1:0 3,3", "2:2:0 3", "3:2:0 2,2"}},
      {"16: field 2 not in the symptom table: 2628", Record(16, {"0", kWorry, Path("Mind", "Joy")}), 0, kRlogError,
       kMsgSymptomNotFound, kStart},
      {"16: field 1 not in the paired table: 5073", Record(16, {"0", Path("Spirit", "Joy"), kFear}), 0, kRlogError,
       kMsgPairedSymptomNotFound, kStart},
      {"16: the 'C' path is not looked for in the 'S' table", Record(16, {"0", kFear, kFear}), 0, kRlogError,
       kMsgPairedSymptomNotFound, kStart},
      {"16: a failed save of pass 1: 5071", Record(16, {"0", kWorry, kSadness}), 1, kRlogError,
       kMsgRelationNotSaved, kStart},
      {"17: both directions, the emptied records stay", Record(17, {"0", kDread, kFear}), 0, 0, 0,
       {"2:1:0 ", "2:2:0 3", "3:2:0 "}},
      {"17: a second-language path is not tried in the other language: 2628",
       Record(17, {"0", kDread, Path("Gemuet", "Furcht")}), 0, kRlogError, kMsgSymptomNotFound, kStart},
      {"17: field 1 in the other language: 5073", Record(17, {"0", Path("Geist", "Grauen"), kFear}), 0, kRlogError,
       kMsgPairedSymptomNotFound, kStart},
      {"17: pass 1 finds no entry: 5074, and direction 2 keeps its entry",
       Record(17, {"0", kWorry, Path("Mind", "Anxiety")}), 0, kRlogError, kMsgRelationMissing, kStart},
      {"17: a failed rewrite: 5071", Record(17, {"0", kDread, kFear}), 1, kRlogError, kMsgRelationNotSaved, kStart},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZulHandle relations = FreshRelations("case" + std::to_string(index++));
    ASSERT_NE(relations, 0u);
    // Armed after the load because base_ belongs to the table just opened.
    if (c.failingSave != 0) ZulFaultFailSave(ZulExSpKind(), (base_ / "exsp").c_str(), c.failingSave);
    // The appliers cut the text apart in place, so they get a copy and the case's own record stays
    // available for the comparison below.
    RlogRecord r = c.record;
    // Cleared so that an entry left over from the case before cannot pass for this one's.
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Apply(r, relations, paired_), c.verdict);
    // A failure that was armed but not reached must not hit the next case.
    ZulFaultDisarm();
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    // The kind is not reset between cases, so it says something only when an entry was expected.
    if (c.message != 0) {
      EXPECT_EQ(LastRlogErrorKind, kRlogErrorKind);
    }
    // Holds for rejected records as well, since the shared frame restores the text after a failed
    // lookup or change too.
    EXPECT_EQ(std::string(r.Text), std::string(c.record.Text)) << "separators restored";
    EXPECT_EQ(Relations(relations), c.relations);
    DbCloseFile(relations);
  }
}

// Each pass alone writes its own direction.
TEST_F(RelationOpsTest, EachPassWritesOneDirection) {
  struct Case {
    int pass;
    std::vector<std::string> added, deleted;
  };
  // The deletion works on the table the addition left. In pass 1 Dread's record "2:1:0 3" is
  // emptied while Fear's "3:2:0 2" stays; in pass 2 it is the other way round.
  const std::vector<Case> cases = {
      {1, {"2:1:0 3", "2:2:0 3", "3:1:0 4", "3:2:0 2"}, {"2:1:0 ", "2:2:0 3", "3:1:0 4", "3:2:0 2"}},
      {2, {"2:1:0 3", "2:2:0 3", "3:2:0 2", "4:2:0 3"}, {"2:1:0 3", "2:2:0 3", "3:2:0 ", "4:2:0 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass);
    const ZulHandle relations = FreshRelations("pass" + std::to_string(c.pass));
    RlogRecord r = Record(16, {"0", kWorry, kSadness});
    // Called without the dispatch, which would run both passes.
    EXPECT_EQ(RlogAddExSp(r, errors_, symptoms_, paired_, relations, 0, c.pass, 1), kRlogApplied);
    EXPECT_EQ(Relations(relations), c.added);
    r = Record(17, {"0", kDread, kFear});
    EXPECT_EQ(RlogDeleteExSp(r, errors_, symptoms_, paired_, relations, 0, c.pass, 1), kRlogApplied);
    EXPECT_EQ(Relations(relations), c.deleted);
    DbCloseFile(relations);
  }
}

// Inside the record's unit, as a run holds it, a failed pass 2 leaves
// pass 1 undone too.
TEST_F(RelationOpsTest, AFailedSecondPassUndoesTheFirstInTheRecordsUnit) {
  const ZulHandle relations = FreshRelations("unit");
  // The first write of the table is pass 1's, the second pass 2's, so this failure strikes when
  // direction 1 is already saved.
  ZulFaultFailSave(ZulExSpKind(), (base_ / "exsp").c_str(), 2);
  RlogRecord r = Record(16, {"0", kWorry, kSadness});
  {
    // The block ends the unit before the table is read. The test itself never calls Undo, and the
    // destructor ends an open unit as kept.
    RecordUnit unit;
    EXPECT_EQ(Apply(r, relations, paired_), kRlogError);
  }
  ZulFaultDisarm();
  EXPECT_EQ(LastRlogErrorMsgId, kMsgRelationNotSaved);
  EXPECT_EQ(Relations(relations), kStart);
}

// Without the paired repertory or its relations the record applies and
// nothing is written.
TEST_F(RelationOpsTest, NoPairAppliesAndWritesNothing) {
  const ZulHandle relations = FreshRelations("nopair");
  for (int op : {16, 17}) {
    for (const bool withPair : {false, true}) {
      SCOPED_TRACE(std::to_string(op) + (withPair ? " without relations" : " without pair"));
      // Joy is not in the symptom table, so any attempt to resolve the paths would write an entry
      // and fail the record.
      RlogRecord r = Record(op, {"0", kDread, Path("Mind", "Joy")});
      LastRlogErrorMsgId = 0;
      // One handle is zero in each round: the paired table's when withPair is false, the relation
      // table's when it is true.
      EXPECT_EQ(Apply(r, withPair ? 0 : relations, withPair ? paired_ : 0), kRlogApplied);
      EXPECT_EQ(LastRlogErrorMsgId, 0);
    }
  }
  EXPECT_EQ(Relations(relations), kStart);
  EXPECT_EQ(ErrorText(), "");
}

// The entry of a relation record shows both paths.
TEST_F(RelationOpsTest, TheEntryShowsBothSymptoms) {
  const ZulHandle relations = FreshRelations("entry");
  RlogRecord r = Record(17, {"0", kWorry, Path("Mind", "Anxiety")});
  EXPECT_EQ(Apply(r, relations, paired_), kRlogError);
  const std::string text = ErrorText();
  EXPECT_NE(text.find("ERROR: No such relation (H-"), std::string::npos) << text;
  // The entry shows field 2 first and field 1 second, the reverse of their order in the record.
  EXPECT_NE(text.find("Symptom [0] " + Path("Mind", "Anxiety") + "\nOther [0] " + kWorry + "\n"), std::string::npos)
      << text;
}

}  // namespace
