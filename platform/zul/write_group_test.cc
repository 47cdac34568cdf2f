// Write groups: one transaction per file across many saves, units kept or
// undone whole, checkpoints committed in order, and commits that fail.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fault_hook.h"
#include "table.h"
#include "test_kind.h"

namespace {

// Each test starts with a fresh table of three records, 10, 20 and 30, all with the payload "old",
// created outside a group and so already saved. Old() gives that state as a map for comparison.
class WriteGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_ / "chain";
    table_ = ZulCreateTable(TestKind(), base_.c_str(), 1, 1);
    ASSERT_NE(table_, 0u);
    for (uint32_t id : {10u, 20u, 30u}) Add(table_, id, "old");
  }
  void TearDown() override {
    // The fault is disarmed first so that it cannot strike during the cleanup. The group is ended
    // before the tables are closed, because a group holds on to its tables even without handles.
    ZulFaultDisarm();
    ZulGroupAbort();
    ZulCloseAllTables();
    ZulSetInitialMapSize(0);
  }

  static void Add(ZulHandle h, uint32_t id, const char* payload) {
    TestRecord r = MakeRecord(id, static_cast<uint16_t>(id % 3), "name", payload);
    // A failed ASSERT leaves only this helper, not the calling test, so the test goes on and fails
    // further down as well.
    ASSERT_EQ(ZulSaveRecord(h, &r, kZulAdd), 0) << id;
  }

  // Every record by id, with its payload, walked under key 0; and the
  // same ids walked under key 1, which must agree.
  static std::map<uint32_t, std::string> Contents(ZulHandle h) {
    // Collecting under both keys catches an index that has lost or kept an entry: the maps, and
    // the table's own count, must agree.
    std::map<uint32_t, std::string> byId;
    TestRecord r{};
    for (int rc = ZulFindRecord(h, &r, 0, kZulFirst); rc == 0; rc = ZulFindRecord(h, &r, 0, kZulNext)) {
      byId[r.Id] = r.Payload;
    }
    std::map<uint32_t, std::string> byGroup;
    for (int rc = ZulFindRecord(h, &r, 1, kZulFirst); rc == 0; rc = ZulFindRecord(h, &r, 1, kZulNext)) {
      byGroup[r.Id] = r.Payload;
    }
    EXPECT_EQ(byId, byGroup);
    EXPECT_EQ(DbCountEntries(h), static_cast<long>(byId.size()));
    return byId;
  }

  // The table as a fresh process would find it: reopened, whole.
  std::map<uint32_t, std::string> Reopened(const ZulRecordKind& kind, const std::string& base) {
    // Closes every handle, the fixture's table_ included, so a test must open the table again
    // before using it after this call.
    ZulCloseAllTables();
    EXPECT_EQ(ZulCheckTable(kind, base.c_str()), 0);
    const ZulHandle h = ZulOpenTable(kind, base.c_str(), 0, 1);
    EXPECT_NE(h, 0u);
    return Contents(h);
  }

  static std::map<uint32_t, std::string> Old() { return {{10, "old"}, {20, "old"}, {30, "old"}}; }

  TempFolder dir_;
  std::string base_;
  ZulHandle table_ = 0;
};

TEST_F(WriteGroupTest, FindsThroughAnyHandleSeeTheGroupsWrites) {
  const ZulHandle before = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
  // Opened with 0 as its last argument, where the other handles have 1. It is walked on its own
  // below, since Contents also walks key 1.
  const ZulHandle plain = ZulOpenTable(TestKind(), base_.c_str(), 0, 0);
  ASSERT_EQ(ZulGroupBegin(), 0);
  EXPECT_TRUE(ZulGroupOpen());
  // Groups do not nest, unlike units: a second begin is refused and the first group stays open.
  EXPECT_EQ(ZulGroupBegin(), kZulBadArgument);
  Add(table_, 40, "new");
  // Only the id matters for a find under key 0. The delete takes no record and acts on the one
  // just found, so the find has to come directly before it.
  TestRecord r = MakeRecord(20, 0, "");
  ASSERT_EQ(ZulFindRecord(table_, &r, 0, kZulEqual), 0);
  ASSERT_EQ(ZulDeleteRecord(table_), 0);
  const ZulHandle after = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
  const std::map<uint32_t, std::string> changed{{10, "old"}, {30, "old"}, {40, "new"}};
  // Handles opened before the writes, after them, and the writing one must all show the
  // uncommitted state.
  for (ZulHandle h : {before, after, table_}) EXPECT_EQ(Contents(h), changed);
  std::map<uint32_t, std::string> walked;
  for (int rc = ZulFindRecord(plain, &r, 0, kZulFirst); rc == 0; rc = ZulFindRecord(plain, &r, 0, kZulNext)) {
    walked[r.Id] = r.Payload;
  }
  EXPECT_EQ(walked, changed);
  // The group keeps the table when every handle is gone.
  for (ZulHandle h : {before, after, plain, table_}) DbCloseFile(h);
  const ZulHandle again = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
  // Nothing has been committed yet, so these records can come only from the open group.
  EXPECT_EQ(Contents(again), changed);
  ASSERT_EQ(ZulGroupCommit(0, 1), 0);
  EXPECT_FALSE(ZulGroupOpen());
  EXPECT_EQ(Reopened(TestKind(), base_), changed);
}

TEST_F(WriteGroupTest, UnitsAreKeptOrUndoneWhole) {
  ASSERT_EQ(ZulGroupBegin(), 0);
  // Undone: an add, a rewrite that moves both keys, a delete.
  ASSERT_EQ(ZulUnitBegin(), 0);
  Add(table_, 40, "gone");
  TestRecord r = MakeRecord(30, 0, "");
  ASSERT_EQ(ZulFindRecord(table_, &r, 0, kZulEqual), 0);
  // The rewrite replaces the record just found. The id goes from 30 to 35 and the group from 0 to
  // 2, so the undo has to restore entries under both keys.
  r.Id = 35;
  r.Group = 2;
  ASSERT_EQ(ZulSaveRecord(table_, &r, kZulRewrite), 0);
  r = MakeRecord(10, 0, "");
  ASSERT_EQ(ZulFindRecord(table_, &r, 0, kZulEqual), 0);
  ASSERT_EQ(ZulDeleteRecord(table_), 0);
  ASSERT_EQ(ZulUnitEnd(0), 0);
  EXPECT_EQ(Contents(table_), Old());
  // Looks up the new ids directly, because an entry left behind in the index could still answer a
  // find.
  for (uint32_t gone : {40u, 35u}) {
    r = MakeRecord(gone, 0, "");
    EXPECT_EQ(ZulFindRecord(table_, &r, 0, kZulEqual), kZulEndOfTable) << gone;
  }
  // Kept, in a unit that an inner unit joins.
  ASSERT_EQ(ZulUnitBegin(), 0);
  Add(table_, 50, "kept");
  ASSERT_EQ(ZulUnitBegin(), 0);
  Add(table_, 60, "kept");
  EXPECT_EQ(ZulGroupCommit(1, 0), kZulBadArgument);  // not with a unit open
  ASSERT_EQ(ZulUnitEnd(1), 0);
  // The first end closes the inner unit and the second the outer; only then is the commit
  // accepted.
  ASSERT_EQ(ZulUnitEnd(1), 0);
  ASSERT_EQ(ZulGroupCommit(3, 1), 0);
  auto expected = Old();
  expected[50] = expected[60] = "kept";
  EXPECT_EQ(Reopened(TestKind(), base_), expected);
}

TEST_F(WriteGroupTest, AUnitOutsideAGroupIsItsOwnGroup) {
  ASSERT_EQ(ZulUnitBegin(), 0);
  // The unit opened a group by itself, and ending the unit ends that group too, whether the unit
  // is kept or undone.
  EXPECT_TRUE(ZulGroupOpen());
  Add(table_, 40, "kept");
  ASSERT_EQ(ZulUnitEnd(1), 0);
  EXPECT_FALSE(ZulGroupOpen());
  ASSERT_EQ(ZulUnitBegin(), 0);
  Add(table_, 50, "undone");
  ASSERT_EQ(ZulUnitEnd(0), 0);
  EXPECT_FALSE(ZulGroupOpen());
  // An inner unit that fails undoes the outer one too.
  ASSERT_EQ(ZulUnitBegin(), 0);
  Add(table_, 60, "undone");
  ASSERT_EQ(ZulUnitBegin(), 0);
  Add(table_, 70, "undone");
  ASSERT_EQ(ZulUnitEnd(0), 0);
  // The inner failure has already doomed the outer unit, so asking to keep it is refused. The call
  // still closes the unit and its group.
  EXPECT_EQ(ZulUnitEnd(1), kZulBadArgument);
  EXPECT_FALSE(ZulGroupOpen());
  EXPECT_EQ(ZulUnitEnd(1), kZulBadArgument);  // no unit open
  auto expected = Old();
  expected[40] = "kept";
  EXPECT_EQ(Reopened(TestKind(), base_), expected);
}

TEST_F(WriteGroupTest, CheckpointsAndAbort) {
  const std::string other = dir_ / "other";
  const ZulHandle symptom = ZulCreateTable(SymptomLikeKind(), other.c_str(), 1, 1);
  ASSERT_NE(symptom, 0u);
  // A table that no numbered commit has reached answers 0.
  EXPECT_EQ(ZulTableCheckpoint(table_), 0u);
  ASSERT_EQ(ZulGroupBegin(), 0);
  Add(table_, 40, "one");
  Add(symptom, 1, "one");
  // A second argument of 0 commits and leaves the group open, so the saves below join the same
  // group; 1 commits and ends it.
  ASSERT_EQ(ZulGroupCommit(7, 0), 0);
  EXPECT_EQ(ZulTableCheckpoint(table_), 7u);
  // A table the group touched before records the next checkpoint too,
  // changed or not.
  Add(table_, 50, "two");
  ASSERT_EQ(ZulGroupCommit(8, 0), 0);
  // The symptom table had no save since checkpoint 7 and still moves to 8, so the tables of a
  // group agree on how far they are.
  EXPECT_EQ(ZulTableCheckpoint(symptom), 8u);
  Add(table_, 60, "dropped");
  Add(symptom, 2, "dropped");
  // The abort drops only what came after the last commit: both records added here go, while
  // checkpoints 7 and 8 and their records stay.
  ZulGroupAbort();
  EXPECT_FALSE(ZulGroupOpen());
  auto expected = Old();
  expected[40] = "one";
  expected[50] = "two";
  EXPECT_EQ(Reopened(SymptomLikeKind(), other), (std::map<uint32_t, std::string>{{1, "one"}}));
  EXPECT_EQ(Reopened(TestKind(), base_), expected);
  const ZulHandle h = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
  EXPECT_EQ(ZulTableCheckpoint(h), 8u);
  // The answer 0 alone does not tell a bad handle from a table without a checkpoint; KovraError
  // does.
  EXPECT_EQ(ZulTableCheckpoint(0), 0u);
  EXPECT_EQ(KovraError, kZulBadHandle);
}

TEST_F(WriteGroupTest, AFullMapAnswersRedoAndTheRedoAfterTheCommitSucceeds) {
  // A map of 64 KiB is too small for the 3000 records, so it has to fill up during the group. The
  // size is set before the create, and TearDown puts it back to 0.
  ZulSetInitialMapSize(64 << 10);
  const std::string small = dir_ / "small";
  const ZulHandle h = ZulCreateTable(TestKind(), small.c_str(), 1, 1);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(ZulGroupBegin(), 0);
  std::map<uint32_t, std::string> expected;
  int redos = 0;
  for (uint32_t id = 1; id <= 3000; ++id) {
    // One unit: a record and its neighbour rewritten.
    for (int attempt = 0;; ++attempt) {
      // One retry is allowed for each unit. A second redo for the same id would mean that the
      // commit had not made room.
      ASSERT_LT(attempt, 2) << id;
      ASSERT_EQ(ZulUnitBegin(), 0);
      TestRecord r = MakeRecord(id, static_cast<uint16_t>(id % 5), "name", "added");
      int rc = ZulSaveRecord(h, &r, kZulAdd);
      // The neighbour is the record added in the turn before. Its rewrite can meet the full map
      // after the add has succeeded, which leaves half a unit to undo.
      if (rc == 0 && id > 1) {
        r = MakeRecord(id - 1, 0, "");
        rc = ZulFindRecord(h, &r, 0, kZulEqual);
        EXPECT_EQ(rc, 0);
        strcpy(r.Payload, "rewritten");
        if (rc == 0) rc = ZulSaveRecord(h, &r, kZulRewrite);
      }
      if (rc == 0) {
        ASSERT_EQ(ZulUnitEnd(1), 0);
        break;
      }
      ASSERT_EQ(rc, kZulRedo) << id;
      ++redos;
      // The order matters: the unit is undone first, since a commit is refused while a unit is
      // open, and the commit then lets the retry succeed.
      ASSERT_EQ(ZulUnitEnd(0), 0);
      // All units before this one are still there and nothing of the failed one is.
      ASSERT_EQ(DbCountEntries(h), static_cast<long>(id - 1));
      ASSERT_EQ(ZulGroupCommit(0, 0), 0);
    }
    expected[id] = "added";
    // Each record is rewritten by the unit that follows it, so at the end only record 3000 still
    // says "added".
    if (id > 1) expected[id - 1] = "rewritten";
  }
  ASSERT_EQ(ZulGroupCommit(0, 1), 0);
  // Without at least one redo the test would pass without having tried the full map.
  EXPECT_GT(redos, 0);
  EXPECT_EQ(Reopened(TestKind(), small), expected);
}

TEST_F(WriteGroupTest, AFailedSaveChangesNothing) {
  // The second pass uses ids one higher, because the records of the first pass are still in the
  // table.
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "in a group" : "alone");
    if (grouped) {
      ASSERT_EQ(ZulGroupBegin(), 0);
    }
    // The count starts here: the first save succeeds, the second fails, and the third shows that
    // the table can still be written after the failure.
    ZulFaultFailSave(TestKind(), base_.c_str(), 2);
    Add(table_, grouped ? 41 : 40, "first");
    TestRecord r = MakeRecord(grouped ? 51 : 50, 1, "name");
    EXPECT_EQ(ZulSaveRecord(table_, &r, kZulAdd), kZulIoError);
    // The failed record must not be found, so the save left no trace under key 0.
    EXPECT_EQ(ZulFindRecord(table_, &r, 0, kZulEqual), kZulEndOfTable);
    Add(table_, grouped ? 61 : 60, "third");
    if (grouped) {
      ASSERT_EQ(ZulGroupCommit(0, 1), 0);
    }
  }
  auto expected = Old();
  expected[40] = expected[41] = "first";
  expected[60] = expected[61] = "third";
  EXPECT_EQ(Reopened(TestKind(), base_), expected);
}

TEST_F(WriteGroupTest, ARebuildWaitsForTheGroup) {
  ASSERT_EQ(ZulGroupBegin(), 0);
  Add(table_, 40, "new");
  // The refusal leaves the group intact: the commit after it succeeds, and the same rebuild is
  // then accepted.
  EXPECT_EQ(ZulRebuildTable(TestKind(), base_.c_str()), kZulBadArgument);
  ASSERT_EQ(ZulGroupCommit(0, 1), 0);
  EXPECT_EQ(ZulRebuildTable(TestKind(), base_.c_str()), 0);
}

// A commit whose k-th file commit fails. Files commit in the order
// chain data, symptom data, chain index, symptom index: what committed
// before the failure stays, an index whose data committed without it
// answers 14, and everything else is as at the last commit.
TEST_F(WriteGroupTest, AFailedCommitLeavesTheFilesAsAtTheLastCommit) {
  // An index is stale when its data file committed and it did not. With file 3 failing both data
  // files are through and neither index is, so both are stale; with file 2 failing only the
  // chain's index is.
  struct Case {
    int failingFile;
    bool chainData, symptomData;  // committed the new records
    bool chainIndexStale, symptomIndexStale;
  } cases[] = {
      {1, false, false, false, false},
      {2, true, false, true, false},
      {3, true, true, true, true},
      {4, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingFile);
    // A folder for each case, so that files damaged by one failure do not reach the next.
    TempFolder dir;
    const std::string chain = dir / "chain", symptom = dir / "symptom";
    ZulHandle hc = ZulCreateTable(TestKind(), chain.c_str(), 1, 1);
    ZulHandle hs = ZulCreateTable(SymptomLikeKind(), symptom.c_str(), 1, 1);
    ASSERT_TRUE(hc && hs);
    ASSERT_EQ(ZulGroupBegin(), 0);
    Add(hs, 1, "committed");  // the symptom table joins first, commits last
    Add(hc, 1, "committed");
    ASSERT_EQ(ZulGroupCommit(1, 0), 0);
    Add(hs, 2, "failed");
    Add(hc, 2, "failed");
    // Armed after the first commit, so the count covers only the files of the second one.
    ZulFaultFailFileCommit(c.failingFile);
    EXPECT_EQ(ZulGroupCommit(2, 0), kZulIoError);
    // A failed commit ends the group even though it was asked to keep it open.
    EXPECT_FALSE(ZulGroupOpen());
    ZulCloseAllTables();
    for (const auto& [kind, base, data, stale] :
         {std::tuple{&TestKind(), chain, c.chainData, c.chainIndexStale},
          std::tuple{&SymptomLikeKind(), symptom, c.symptomData, c.symptomIndexStale}}) {
      SCOPED_TRACE(base);
      ZulHandle h = ZulOpenTable(*kind, base.c_str(), 0, 1);
      // Only a table expected to be stale may refuse to open; for the others a handle of 0 fails
      // at the assertion below.
      if (stale && !h) {
        // Unless the open healed it, the index answers 14 until rebuilt.
        EXPECT_EQ(KovraError, kZulIndexStale);
        ASSERT_EQ(ZulRebuildTable(*kind, base.c_str()), 0);
        h = ZulOpenTable(*kind, base.c_str(), 0, 1);
      }
      ASSERT_NE(h, 0u) << KovraError;
      // The checkpoint follows the data file: 2 where the new records were committed, otherwise
      // still 1 from the commit before.
      EXPECT_EQ(ZulTableCheckpoint(h), data ? 2u : 1u);
      std::map<uint32_t, std::string> expected{{1, "committed"}};
      if (data) expected[2] = "failed";
      EXPECT_EQ(Contents(h), expected);
      // Whichever file failed, the table must end up whole, after a rebuild where one was needed.
      EXPECT_EQ(ZulCheckTable(*kind, base.c_str()), 0);
    }
    ZulCloseAllTables();
  }
}

}  // namespace
