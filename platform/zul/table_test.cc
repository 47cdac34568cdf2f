/*
 * Runs a table of records, a data file with an index beside it, through its calls for opening,
 * finding, saving, deleting, checking and rebuilding. The fixture fills a new folder with a table
 * of five known records, and the tests compare the ids that finds and walks return with orders
 * worked out by hand. Position belongs to the handle, so the order of finds, saves and deletes
 * within a test matters. Failures show in two places, the return value and the global KovraError,
 * and several tests check both. Tests that need other files close the fixture's table or build one
 * of their own, pointing base_ and table_ at it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "table.h"
#include "test_kind.h"

namespace {

namespace fs = std::filesystem;

// Five records, added in this order (record numbers 1 to 5). Key 1 order:
// (1,a)20 (1,b)30 (1,b)40 (2,a)10 (2,a)50.
const TestRecord kRecords[] = {MakeRecord(30, 1, "b"), MakeRecord(10, 2, "a"), MakeRecord(20, 1, "a"),
                               MakeRecord(50, 2, "a"), MakeRecord(40, 1, "b")};

// Gives each test an open handle in table_ on the five records of kRecords. TearDown closes the
// tables before the members go, so dir_ removes its folder only after the handles are closed.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_ / "table";
    table_ = ZulCreateTable(TestKind(), base_.c_str(), 1, 1);
    ASSERT_NE(table_, 0u);
    // The add order fixes the record numbers, which decide the walk order when no index is used.
    for (const TestRecord& r : kRecords) ASSERT_EQ(ZulSaveRecord(table_, &r, kZulAdd), 0);
  }
  // Some tests also call this by hand to drop the fixture's table before building another. It then
  // runs a second time when the test ends.
  void TearDown() override { ZulCloseAllTables(); }

  // The id found, or -code when nothing was found.
  long Find(ZulHandle table, int key, int mode, TestRecord probe = {}) {
    // The probe is a copy, so the found record overwrites it without touching the caller's. Ids
    // used here are above zero and error codes are negated, so one number tells both outcomes: 30
    // is a hit on id 30, and -kZulEndOfTable is a miss.
    const int16_t rc = ZulFindRecord(table, &probe, key, mode);
    return rc == 0 ? static_cast<long>(probe.Id) : -rc;
  }
  long Find(int key, int mode, TestRecord probe = {}) { return Find(table_, key, mode, probe); }

  // Collects ids from the first find until a find fails. An error ends the list just as the end of
  // the table does, which is why callers compare the whole list. With kZulAtOrAfter the zeroed
  // record acts as the probe: group 0 and an empty name sort before all five records.
  std::vector<uint32_t> Walk(ZulHandle table, int key, int first, int step) {
    std::vector<uint32_t> ids;
    TestRecord r{};
    for (int rc = ZulFindRecord(table, &r, key, first); rc == 0; rc = ZulFindRecord(table, &r, key, step)) {
      ids.push_back(r.Id);
    }
    return ids;
  }

  TempFolder dir_;
  std::string base_;
  ZulHandle table_ = 0;
};

TEST_F(TableTest, FindModes) {
  // In expected, a positive number is the id found and a negative one is the error code with its
  // sign turned, as Find returns them.
  struct Case {
    int key, mode;
    TestRecord probe;
    long expected;
  } cases[] = {
      {0, kZulFirst, {}, 10},
      {0, kZulLast, {}, 50},
      {0, kZulEqual, MakeRecord(30, 0, ""), 30},
      {0, kZulEqual, MakeRecord(35, 0, ""), -kZulEndOfTable},
      {0, kZulAtOrAfter, MakeRecord(35, 0, ""), 40},
      {0, kZulAtOrAfter, MakeRecord(60, 0, ""), -kZulEndOfTable},
      {1, kZulFirst, {}, 20},
      {1, kZulLast, {}, 50},
      {1, kZulEqual, MakeRecord(0, 1, "b"), 30},  // the first duplicate
      {1, kZulEqual, MakeRecord(0, 1, "B"), 30},  // names ignore case
      {1, kZulEqual, MakeRecord(0, 1, "c"), -kZulEndOfTable},
      {1, kZulAtOrAfter, MakeRecord(0, 2, ""), 10},  // partial key: group only
      {1, kZulAtOrAfter, MakeRecord(0, 1, "aa"), 30},
      {1, kZulNext, {}, 20},      // no position yet: first
      {1, kZulPrevious, {}, 50},  // no position yet: last
      {2, kZulFirst, {}, -kZulBadArgument},
      {0, 6, {}, -kZulBadArgument},
  };
  for (const Case& c : cases) {
    // Each case gets a handle that has found nothing yet. On a shared handle the kZulNext and
    // kZulPrevious cases would step from the previous case's record instead of starting at an end.
    ZulHandle fresh = ZulOpenTable(TestKind(), base_.c_str(), 1, 1);
    EXPECT_EQ(Find(fresh, c.key, c.mode, c.probe), c.expected) << "key " << c.key << " mode " << c.mode;
    // KovraError must be 0 after a hit, and after a miss the same code that the find returned.
    EXPECT_EQ(KovraError, c.expected > 0 ? 0 : -c.expected);
    DbCloseFile(fresh);
  }
}

TEST_F(TableTest, WalksBothWaysUnderEachKey) {
  EXPECT_EQ(Walk(table_, 0, kZulFirst, kZulNext), (std::vector<uint32_t>{10, 20, 30, 40, 50}));
  EXPECT_EQ(Walk(table_, 0, kZulLast, kZulPrevious), (std::vector<uint32_t>{50, 40, 30, 20, 10}));
  // Duplicates come out in the order they were added: in (1,b) 30 is record 1 and 40 is record 5,
  // in (2,a) 10 is record 2 and 50 is record 4.
  EXPECT_EQ(Walk(table_, 1, kZulFirst, kZulNext), (std::vector<uint32_t>{20, 30, 40, 10, 50}));
  EXPECT_EQ(Walk(table_, 1, kZulLast, kZulPrevious), (std::vector<uint32_t>{50, 10, 40, 30, 20}));
  // A scan from a partial key.
  EXPECT_EQ(Walk(table_, 1, kZulAtOrAfter, kZulNext).size(), 5u);
}

// The handle remembers where it stands. What the caller does to the buffer between two finds must
// not move it, and a find that fails must leave both alone.
TEST_F(TableTest, PositionIsTheHandlesNotTheBuffers) {
  TestRecord r = MakeRecord(20, 0, "");
  ASSERT_EQ(ZulFindRecord(table_, &r, 0, kZulEqual), 0);
  memset(&r, 0x5A, sizeof r);  // the caller reuses its buffer
  // The buffer now holds an id made of 0x5A bytes. A step that read its key from there would not
  // reach 30, the record after 20.
  ASSERT_EQ(ZulFindRecord(table_, &r, 0, kZulNext), 0);
  EXPECT_EQ(r.Id, 30u);

  // A miss leaves buffer and position as they were.
  TestRecord probe = MakeRecord(35, 0, "", "mine");
  EXPECT_EQ(ZulFindRecord(table_, &probe, 0, kZulEqual), kZulEndOfTable);
  EXPECT_EQ(KovraError, kZulEndOfTable);
  EXPECT_EQ(probe.Id, 35u);
  EXPECT_STREQ(probe.Payload, "mine");
  // The handle still stands on 30 after the miss, so the next record is 40 and not one counted
  // from the probe's 35.
  EXPECT_EQ(Find(0, kZulNext), 40);

  // After a find under key 1, next under key 0 follows that record.
  EXPECT_EQ(Find(1, kZulEqual, MakeRecord(0, 2, "a")), 10);
  // By id, 20 follows 10. The step also moves the position to 20, from which the next one under
  // key 1 starts.
  EXPECT_EQ(Find(0, kZulNext), 20);
  EXPECT_EQ(Find(1, kZulNext), 30);  // after 20 = (1,a)
  EXPECT_EQ(Find(1, kZulEqual, MakeRecord(0, 2, "a")), 10);
  EXPECT_EQ(Find(1, kZulNext), 50);  // 10 is the first of (2,a); 50 follows
  EXPECT_EQ(Find(1, kZulNext), -kZulEndOfTable);
  EXPECT_EQ(Find(1, kZulPrevious), 10);  // the end left the position at 50
}

// Each case changes every record during the walk and saves it before stepping on. The step goes
// from the key the record had when found. In the last case 10 moves from (2,a) to (0,a), and a
// step from that new key would lead back to records already rewritten instead of on to 50.
TEST_F(TableTest, WalkThatRewritesItsRecords) {
  struct Case {
    const char* what;
    int key;
    void (*change)(TestRecord&);
    std::vector<uint32_t> visited;
  } cases[] = {
      {"keys kept", 1, [](TestRecord& r) { strcpy(r.Payload, "seen"); }, {20, 30, 40, 10, 50}},
      {"other key changed", 1, [](TestRecord& r) { r.Id += 1000; }, {20, 30, 40, 10, 50}},
      {"walked key moved back", 0, [](TestRecord& r) { r.Id -= 5; }, {10, 20, 30, 40, 50}},
      {"walked key of duplicates changed", 1, [](TestRecord& r) { r.Group = 0; }, {20, 30, 40, 10, 50}},
  };
  for (const Case& c : cases) {
    // Closes the table of the case before, or the fixture's own in the first pass, before base_
    // and table_ are pointed at a new one.
    TearDown();
    TempFolder folder;
    base_ = folder / "walk";
    table_ = ZulCreateTable(TestKind(), base_.c_str(), 1, 1);
    for (const TestRecord& r : kRecords) ASSERT_EQ(ZulSaveRecord(table_, &r, kZulAdd), 0);
    std::vector<uint32_t> visited;
    TestRecord r{};
    for (int rc = ZulFindRecord(table_, &r, c.key, kZulFirst); rc == 0;
         rc = ZulFindRecord(table_, &r, c.key, kZulNext)) {
      // The id is noted before the change, so the expected lists hold the ids as they were found,
      // such as 10 and not 5.
      visited.push_back(r.Id);
      c.change(r);
      // A rewrite replaces the record the handle last found, not the one whose id is in the
      // buffer. That is what lets a walk change the id itself.
      ASSERT_EQ(ZulSaveRecord(table_, &r, kZulRewrite), 0) << c.what;
    }
    EXPECT_EQ(visited, c.visited) << c.what;
    // Rewrites replace, so five records remain even though their keys changed.
    EXPECT_EQ(DbCountEntries(table_), 5);
    EXPECT_EQ(ZulCheckTable(TestKind(), base_.c_str()), 0) << c.what;
  }
}

// A find leaves one position, the record's, under every key: a step under
// another key goes on from that record's entry there, also when the find
// before it stepped a kept cursor under its own key.
TEST_F(TableTest, FindLeavesOnePositionUnderEveryKey) {
  // A find under one key, the id it must give, then a single step under the other key and the id
  // that must follow.
  struct Case {
    int findKey, findMode;
    TestRecord probe;
    long found;
    int stepKey, stepMode;
    long next;
  } cases[] = {
      {0, kZulEqual, MakeRecord(40, 0, ""), 40, 1, kZulNext, 10},      // (1,b)40 -> (2,a)10
      {0, kZulEqual, MakeRecord(40, 0, ""), 40, 1, kZulPrevious, 30},  // -> (1,b)30
      {0, kZulEqual, MakeRecord(10, 0, ""), 10, 1, kZulNext, 50},      // first of (2,a)
      {0, kZulEqual, MakeRecord(10, 0, ""), 10, 1, kZulPrevious, 40},
      {1, kZulFirst, {}, 20, 0, kZulNext, 30},
      {1, kZulLast, {}, 50, 0, kZulPrevious, 40},
  };
  // The cases share table_ without disturbing each other, since every one begins with a find that
  // sets a new position.
  for (const Case& c : cases) {
    EXPECT_EQ(Find(c.findKey, c.findMode, c.probe), c.found);
    EXPECT_EQ(Find(c.stepKey, c.stepMode), c.next) << c.found << " then key " << c.stepKey;
  }
  // Steps that switch keys midway.
  EXPECT_EQ(Find(1, kZulFirst), 20);
  // Under key 1 the step goes from (1,a)20 to (1,b)30. By id 40 follows 30, and under key 1
  // (2,a)10 follows (1,b)40. As 10 is the lowest id, stepping back under key 0 fails and leaves
  // the position there, so the last step back under key 1 gives 40.
  EXPECT_EQ(Find(1, kZulNext), 30);
  EXPECT_EQ(Find(0, kZulNext), 40);
  EXPECT_EQ(Find(1, kZulNext), 10);
  EXPECT_EQ(Find(0, kZulPrevious), -kZulEndOfTable);
  EXPECT_EQ(Find(1, kZulPrevious), 40);
}

// A walk's next find sees what was written between its steps, through
// another handle of the table, in a group, or undone: a walk never
// steps on from a view older than the last write.
TEST_F(TableTest, WalkSeesWritesBetweenItsSteps) {
  using Action = void (*)(ZulHandle other);
  static constexpr Action kNothing = [](ZulHandle) {};
  // Joins the table to a group, so the walk reads through its transaction.
  static constexpr Action kGroupJoined = [](ZulHandle other) {
    // Leaves the group open on purpose, so that the walk that follows begins inside it. Only the
    // payload of 50 is changed, which keeps the keys and the walk order as they were.
    ASSERT_EQ(ZulGroupBegin(), 0);
    TestRecord r = MakeRecord(50, 0, "");
    ASSERT_EQ(ZulFindRecord(other, &r, 0, kZulEqual), 0);
    strcpy(r.Payload, "in the group");
    ASSERT_EQ(ZulUnitBegin(), 0);
    ASSERT_EQ(ZulSaveRecord(other, &r, kZulRewrite), 0);
    ASSERT_EQ(ZulUnitEnd(1), 0);
  };
  static constexpr Action kAdd25 = [](ZulHandle other) {
    // Id 25 falls between 20, where the indexed walker stands when this runs, and 30, the record
    // it would have met next. A step from an old view would miss it.
    TestRecord r = MakeRecord(25, 1, "c");
    ASSERT_EQ(ZulSaveRecord(other, &r, kZulAdd), 0);
  };
  // The action in before runs ahead of the walker's first find, and the one in between runs after
  // its second. With indexed 0 the walker is opened without the index and goes by record number.
  struct Case {
    const char* what;
    int indexed;
    Action before, between;
    std::vector<uint32_t> walked;
  } cases[] = {
      {"add", 1, kNothing, kAdd25, {10, 20, 25, 30, 40, 50}},
      {"delete", 1, kNothing,
       [](ZulHandle other) {
         // Takes away the very record the walker would meet next, so a step from an old view would
         // still return 30.
         TestRecord r = MakeRecord(30, 0, "");
         ASSERT_EQ(ZulFindRecord(other, &r, 0, kZulEqual), 0);
         ASSERT_EQ(ZulDeleteRecord(other), 0);
       },
       {10, 20, 40, 50}},
      {"rewrite moving the next record on", 1, kNothing,
       [](ZulHandle other) {
         TestRecord r = MakeRecord(30, 0, "");
         ASSERT_EQ(ZulFindRecord(other, &r, 0, kZulEqual), 0);
         // The walker stands on 20 while 30 becomes 45. It must go on to 40 and then meet the
         // moved record once, at its new place.
         r.Id = 45;
         ASSERT_EQ(ZulSaveRecord(other, &r, kZulRewrite), 0);
       },
       {10, 20, 40, 45, 50}},
      {"unit of its own kept", 1, kNothing,
       [](ZulHandle other) {
         ASSERT_EQ(ZulUnitBegin(), 0);
         kAdd25(other);
         ASSERT_EQ(ZulUnitEnd(1), 0);
       },
       {10, 20, 25, 30, 40, 50}},
      {"unit of its own undone", 1, kNothing,
       [](ZulHandle other) {
         ASSERT_EQ(ZulUnitBegin(), 0);
         kAdd25(other);
         // Ending the unit with 0 undoes the add, so 25 must not turn up in the walk. The cases
         // that end it with 1 keep the add.
         ASSERT_EQ(ZulUnitEnd(0), 0);
       },
       {10, 20, 30, 40, 50}},
      {"group committed and ended", 1, kNothing,
       [](ZulHandle other) {
         ASSERT_EQ(ZulGroupBegin(), 0);
         ASSERT_EQ(ZulUnitBegin(), 0);
         kAdd25(other);
         ASSERT_EQ(ZulUnitEnd(1), 0);
         ASSERT_EQ(ZulGroupCommit(1, 1), 0);
       },
       {10, 20, 25, 30, 40, 50}},
      {"group aborted", 1, kNothing,
       [](ZulHandle other) {
         ASSERT_EQ(ZulGroupBegin(), 0);
         ASSERT_EQ(ZulUnitBegin(), 0);
         kAdd25(other);
         ASSERT_EQ(ZulUnitEnd(1), 0);
         // The unit inside was kept, but aborting the group takes its add back as well.
         ZulGroupAbort();
       },
       {10, 20, 30, 40, 50}},
      {"in a group, a unit", 1, kGroupJoined,
       [](ZulHandle other) {
         ASSERT_EQ(ZulUnitBegin(), 0);
         kAdd25(other);
         ASSERT_EQ(ZulUnitEnd(1), 0);
       },
       {10, 20, 25, 30, 40, 50}},
      {"in a group, a unit undone", 1, kGroupJoined,
       [](ZulHandle other) {
         ASSERT_EQ(ZulUnitBegin(), 0);
         kAdd25(other);
         ASSERT_EQ(ZulUnitEnd(0), 0);
       },
       {10, 20, 30, 40, 50}},
      {"in a group, a commit", 1, kGroupJoined,
       [](ZulHandle other) {
         ASSERT_EQ(ZulUnitBegin(), 0);
         kAdd25(other);
         ASSERT_EQ(ZulUnitEnd(1), 0);
         // Unlike the case that passes 1 and 1, this commit leaves the group open, and the walk
         // goes on inside it.
         ASSERT_EQ(ZulGroupCommit(1, 0), 0);
       },
       {10, 20, 25, 30, 40, 50}},
      {"in a group, aborted", 1, kGroupJoined,
       [](ZulHandle other) {
         kAdd25(other);  // a save outside a unit goes into the group too
         ZulGroupAbort();
       },
       {10, 20, 30, 40, 50}},
      // Without an index the walk goes by record number: 30 10 20 50 40.
      {"add, no index", 0, kNothing, kAdd25, {30, 10, 20, 50, 40, 25}},
      {"delete, no index", 0, kNothing,
       [](ZulHandle other) {
         // By record number the walker has met 30 and 10, so 20 would come next. Its removal must
         // take the walk straight to 50.
         TestRecord r = MakeRecord(20, 0, "");
         ASSERT_EQ(ZulFindRecord(other, &r, 0, kZulEqual), 0);
         ASSERT_EQ(ZulDeleteRecord(other), 0);
       },
       {30, 10, 50, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    TempFolder folder;
    base_ = folder / "walk";
    ZulHandle other = ZulCreateTable(TestKind(), base_.c_str(), 1, 1);
    for (const TestRecord& r : kRecords) ASSERT_EQ(ZulSaveRecord(other, &r, kZulAdd), 0);
    // A second handle on the same table with a position of its own. The finds and writes made
    // through the other handle don't move it.
    ZulHandle walker = ZulOpenTable(TestKind(), base_.c_str(), 1, c.indexed);
    ASSERT_NE(walker, 0u);
    c.before(other);
    std::vector<uint32_t> walked;
    TestRecord r{};
    // Two finds bring the walker into the middle of the table before anything is written: to 20 by
    // id, or to 10 by record number.
    ASSERT_EQ(ZulFindRecord(walker, &r, 0, kZulFirst), 0);
    walked.push_back(r.Id);
    ASSERT_EQ(ZulFindRecord(walker, &r, 0, kZulNext), 0);
    walked.push_back(r.Id);
    c.between(other);
    while (ZulFindRecord(walker, &r, 0, kZulNext) == 0) walked.push_back(r.Id);
    // The loop above stops at any failure, so this makes sure that it was the end of the table
    // that stopped it.
    EXPECT_EQ(KovraError, kZulEndOfTable);
    EXPECT_EQ(walked, c.walked);
    // And back again over the same view.
    std::vector<uint32_t> back{r.Id};
    while (ZulFindRecord(walker, &r, 0, kZulPrevious) == 0) back.push_back(r.Id);
    // The way back started with the last record, still in the buffer because a miss leaves it
    // alone. Turned round, the list must equal the way forward.
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, c.walked);
    // Cases that began or went on inside a group may still have it open. It is ended here, before
    // the files are checked and the next case starts.
    if (ZulGroupOpen()) {
      ASSERT_EQ(ZulGroupCommit(0, 1), 0);
    }
    EXPECT_EQ(ZulCheckTable(TestKind(), base_.c_str()), 0);
  }
}

// A renumbering that makes room: each key from the last down moves up by
// one onto the key its upper neighbour has just left. The walk goes on
// before the key the record had when found, so it meets every record once.
TEST_F(TableTest, UpwardKeyShiftWalkedFromTheLastDown) {
  // The fixture's five records would get in the way of ids 1 to 6, so the test closes that table
  // and builds its own.
  TearDown();
  TempFolder folder;
  base_ = folder / "shift";
  table_ = ZulCreateTable(TestKind(), base_.c_str(), 1, 1);
  // Added out of order, so that record numbers and ids disagree and a walk by record number would
  // show.
  for (uint32_t id : {3u, 1u, 4u, 2u, 6u, 5u}) {
    const TestRecord added = MakeRecord(id, 1, "n");
    ASSERT_EQ(ZulSaveRecord(table_, &added, kZulAdd), 0);
  }
  std::vector<uint32_t> visited;
  TestRecord r{};
  for (int rc = ZulFindRecord(table_, &r, 0, kZulLast); rc == 0; rc = ZulFindRecord(table_, &r, 0, kZulPrevious)) {
    visited.push_back(r.Id);
    // First 6 becomes 7, then 5 takes the free 6, and so on until 1 becomes 2. Done from the first
    // up, 1 would run into the 2 still in place and be refused as a duplicate.
    ++r.Id;
    ASSERT_EQ(ZulSaveRecord(table_, &r, kZulRewrite), 0) << "from " << r.Id - 1;
  }
  EXPECT_EQ(visited, (std::vector<uint32_t>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Walk(table_, 0, kZulFirst, kZulNext), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(ZulCheckTable(TestKind(), base_.c_str()), 0);
}

// A rewrite may change all keys of the current record, but taking the id of another record is
// refused whole: neither the record nor its entry under the second key may change.
TEST_F(TableTest, RewriteChangesKeysOrRefusesACollision) {
  EXPECT_EQ(Find(0, kZulEqual, MakeRecord(20, 0, "")), 20);
  TestRecord r = MakeRecord(25, 3, "z", "moved");
  // The current record is 20, so it becomes 25, though no record with id 25 existed.
  ASSERT_EQ(ZulSaveRecord(table_, &r, kZulRewrite), 0);
  EXPECT_EQ(Find(0, kZulEqual, MakeRecord(20, 0, "")), -kZulEndOfTable);
  // Group 3 is above the groups 1 and 2 of the others, so the moved record is now last under key
  // 1. This find also sets the position for the step by id to 30.
  EXPECT_EQ(Find(1, kZulLast), 25);
  EXPECT_EQ(Find(0, kZulNext), 30);

  // 30 is current; taking 40's id fails and changes nothing.
  TestRecord clash = MakeRecord(40, 9, "q", "clash");
  EXPECT_EQ(ZulSaveRecord(table_, &clash, kZulRewrite), kZulDuplicateKey);
  EXPECT_EQ(KovraError, kZulDuplicateKey);
  TestRecord again = MakeRecord(30, 0, "");
  ASSERT_EQ(ZulFindRecord(table_, &again, 0, kZulEqual), 0);
  // Record 30 is read back with its old group and payload, which shows that the refused rewrite
  // wrote no data.
  EXPECT_EQ(again.Group, 1);
  EXPECT_STREQ(again.Payload, "");
  // An entry for (9,q) here would mean that the refused rewrite had changed the second key before
  // the clash was noticed.
  EXPECT_EQ(Find(1, kZulEqual, MakeRecord(0, 9, "q")), -kZulEndOfTable);

  // Adding an existing id fails too.
  TestRecord dup = MakeRecord(10, 5, "new");
  EXPECT_EQ(ZulSaveRecord(table_, &dup, kZulAdd), kZulDuplicateKey);
  EXPECT_EQ(DbCountEntries(table_), 5);
  EXPECT_EQ(ZulCheckTable(TestKind(), base_.c_str()), 0);
}

// A delete takes away the current record but keeps the place where it stood, so steps in both
// directions still work from there.
TEST_F(TableTest, DeleteTheLastFoundThenGoOn) {
  EXPECT_EQ(Find(0, kZulEqual, MakeRecord(20, 0, "")), 20);
  EXPECT_EQ(ZulDeleteRecord(table_), 0);
  EXPECT_EQ(ZulDeleteRecord(table_), kZulNoCurrent);  // already gone
  // The place of the deleted 20 still counts, so the next id is 30. After 30 is deleted too,
  // stepping back from its place passes the gap and gives 10.
  EXPECT_EQ(Find(0, kZulNext), 30);
  EXPECT_EQ(ZulDeleteRecord(table_), 0);
  EXPECT_EQ(Find(0, kZulPrevious), 10);
  EXPECT_EQ(DbCountEntries(table_), 3);
  EXPECT_EQ(Walk(table_, 1, kZulFirst, kZulNext), (std::vector<uint32_t>{40, 10, 50}));

  ZulHandle fresh = ZulOpenTable(TestKind(), base_.c_str(), 1, 1);
  EXPECT_EQ(ZulDeleteRecord(fresh), kZulNoCurrent);
  TestRecord r{};
  EXPECT_EQ(ZulSaveRecord(fresh, &r, kZulRewrite), kZulNoCurrent);
  // The save mode is judged before the current record: 3 is a bad argument even on a handle that
  // has found nothing.
  EXPECT_EQ(ZulSaveRecord(fresh, &r, 3), kZulBadArgument);
}

TEST_F(TableTest, TwoHandlesKeepTheirOwnPositions) {
  ZulHandle other = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
  ASSERT_NE(other, 0u);
  EXPECT_NE(other, table_);
  EXPECT_EQ(Find(table_, 0, kZulFirst), 10);
  EXPECT_EQ(Find(table_, 0, kZulNext), 20);
  EXPECT_EQ(Find(other, 0, kZulFirst), 10);
  // The first find through the other handle must not pull this one back to 10; it goes on from 20
  // to 30.
  EXPECT_EQ(Find(table_, 0, kZulNext), 30);
  EXPECT_EQ(Find(other, 0, kZulNext), 20);
  // What one handle writes the other sees.
  TestRecord r = MakeRecord(15, 1, "c");
  ASSERT_EQ(ZulSaveRecord(other, &r, kZulAdd), 0);
  EXPECT_EQ(Find(table_, 0, kZulEqual, MakeRecord(15, 0, "")), 15);
  DbCloseFile(other);
  // A closed handle answers with an error of its own, not with the end of the table.
  EXPECT_EQ(Find(other, 0, kZulFirst), -kZulBadHandle);
  DbCloseFile(other);  // a closed handle again, and no handle: harmless
  DbCloseFile(0);
  // The find of 15 above left this handle there, so 20 is next. Closing the other handle has not
  // disturbed it.
  EXPECT_EQ(Find(table_, 0, kZulNext), 20);
}

TEST_F(TableTest, OpenWithoutIndexWalksRecordNumbers) {
  DbCloseFile(table_);
  fs::remove(base_ + ".idx");
  // Asking for the index when its file is gone fails with no handle; it is not quietly opened
  // without one.
  EXPECT_EQ(ZulOpenTable(TestKind(), base_.c_str(), 0, 1), 0u);
  EXPECT_EQ(KovraError, kZulFileMissing);
  ZulHandle plain = ZulOpenTable(TestKind(), base_.c_str(), 0, 0);
  ASSERT_NE(plain, 0u);
  EXPECT_EQ(Walk(plain, 0, kZulFirst, kZulNext), (std::vector<uint32_t>{30, 10, 20, 50, 40}));
  EXPECT_EQ(Walk(plain, 0, kZulLast, kZulPrevious), (std::vector<uint32_t>{40, 50, 20, 10, 30}));
  // Finds by key work without the index, but steps follow record numbers: 20 is record 3, so the
  // next is record 4, id 50, and not 30.
  EXPECT_EQ(Find(plain, 0, kZulEqual, MakeRecord(20, 0, "")), 20);
  EXPECT_EQ(Find(plain, 0, kZulNext), 50);
  EXPECT_EQ(Find(plain, 1, kZulAtOrAfter, MakeRecord(0, 2, "")), 10);
  EXPECT_EQ(Find(plain, 0, kZulAtOrAfter, MakeRecord(60, 0, "")), -kZulEndOfTable);
  // Saves without an index still keep unique keys unique.
  TestRecord dup = MakeRecord(50, 0, "x");
  EXPECT_EQ(ZulSaveRecord(plain, &dup, kZulAdd), kZulDuplicateKey);
  EXPECT_EQ(DbCountEntries(plain), 5);
}

void CopyFile(const std::string& from, const std::string& to) {
  // Without the overwrite option the copy would fail when the target exists, and the cases below
  // copy over files already in place.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Prepares indexes of three ages: old.idx knows five records, the kept pair six, ahead.idx seven.
// Each case puts the kept pair back, spoils one file and opens the table. An index that is behind
// or damaged is rebuilt with one report line; one that is ahead or belongs to another table is
// refused.
TEST_F(TableTest, MissingStaleAndForeignFilesAnswerOrHeal) {
  const std::string idx = base_ + ".idx", dat = base_ + ".dat", old = dir_ / "old.idx";
  // An index one commit behind: copied aside before one more save.
  CopyFile(idx, old);
  TestRecord r = MakeRecord(60, 1, "n");
  ASSERT_EQ(ZulSaveRecord(table_, &r, kZulAdd), 0);
  DbCloseFile(table_);
  // An index ahead: the data file as it was one save later is put back
  // after the copy of this one.
  const std::string keepDat = dir_ / "keep.dat", keepIdx = dir_ / "keep.idx", ahead = dir_ / "ahead.idx";
  CopyFile(dat, keepDat);
  CopyFile(idx, keepIdx);
  {
    const ZulHandle h = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
    TestRecord more = MakeRecord(70, 1, "m");
    ASSERT_EQ(ZulSaveRecord(h, &more, kZulAdd), 0);
    DbCloseFile(h);
    CopyFile(idx, ahead);
  }
  // The index of another table of the same kind.
  const std::string other = dir_ / "other";
  // Created empty and never filled: only its index file is needed, to be copied over this table's
  // index.
  ASSERT_NE(ZulCreateTable(TestKind(), other.c_str(), 1, 1), 0u);
  ZulCloseAllTables();

  using Spoil = void (*)(const std::string& dat, const std::string& idx, const std::string& dir);
  struct Case {
    const char* what;
    Spoil spoil;
    int indexed, expected;
    const char* report;  // the start of the line told, or nullptr for none
  } cases[] = {
      {"whole", [](const std::string&, const std::string&, const std::string&) {}, 1, 0, nullptr},
      {"index one commit behind",
       [](const std::string&, const std::string& idx, const std::string& dir) { CopyFile(dir + "/old.idx", idx); }, 1,
       0, "the index was behind its data file"},
      {"index behind, opened without",
       [](const std::string&, const std::string& idx, const std::string& dir) { CopyFile(dir + "/old.idx", idx); }, 0,
       0, "the index was behind its data file"},
      {"index of garbage",
       [](const std::string&, const std::string& idx, const std::string&) {
         std::ofstream(idx, std::ios::trunc) << std::string(9000, 'x');
       },
       1, 0, "the index was damaged"},
      {"index cut to half",
       [](const std::string&, const std::string& idx, const std::string&) {
         fs::resize_file(idx, fs::file_size(idx) / 2);
       },
       1, 0, "the index was damaged"},
      {"index ahead of its data file",
       [](const std::string&, const std::string& idx, const std::string& dir) { CopyFile(dir + "/ahead.idx", idx); },
       1, kZulIndexStale, nullptr},
      {"index of another table",
       [](const std::string&, const std::string& idx, const std::string& dir) { CopyFile(dir + "/other.idx", idx); },
       1, kZulIndexStale, nullptr},
      {"index missing", [](const std::string&, const std::string& idx, const std::string&) { fs::remove(idx); }, 1,
       kZulFileMissing, nullptr},
      {"index missing, opened without",
       [](const std::string&, const std::string& idx, const std::string&) { fs::remove(idx); }, 0, 0, nullptr},
      {"data missing", [](const std::string& dat, const std::string&, const std::string&) { fs::remove(dat); }, 1,
       kZulFileMissing, nullptr},
      {"data missing, opened without",
       [](const std::string& dat, const std::string&, const std::string&) { fs::remove(dat); }, 0, kZulFileMissing,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are put back for every case, since a case may have removed, cut or rebuilt them.
    CopyFile(keepDat, dat);
    CopyFile(keepIdx, idx);
    c.spoil(dat, idx, dir_.root());
    ReportCapture reports;
    // Neither 0 nor an expected code, so the check below also proves that a successful open sets
    // KovraError to 0.
    KovraError = -1;
    const ZulHandle h = ZulOpenTable(TestKind(), base_.c_str(), 0, c.indexed);
    EXPECT_EQ(KovraError, c.expected);
    EXPECT_EQ(h != 0, c.expected == 0);
    if (c.report) {
      // Stops the test when there is no line, because the next check reads the first one.
      ASSERT_EQ(ReportCapture::Lines().size(), 1u);
      EXPECT_EQ(ReportCapture::Lines()[0],
                fs::path(dat).string() + ": " + c.report + "; the index has been rebuilt.");
      // Healed whole: every record, the one saved after the copy too.
      EXPECT_EQ(ZulCheckTable(TestKind(), base_.c_str()), 0);
      // The case may have opened the table without its index, so a separate handle walks through
      // the rebuilt one. Id 60 is the record that old.idx doesn't know.
      const ZulHandle indexed = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
      EXPECT_EQ(Walk(indexed, 0, kZulFirst, kZulNext), (std::vector<uint32_t>{10, 20, 30, 40, 50, 60}));
      DbCloseFile(indexed);
    } else {
      EXPECT_TRUE(ReportCapture::Lines().empty());
    }
    // After a refused open this is handle 0, which closing accepts.
    DbCloseFile(h);
    if (c.expected == kZulIndexStale) {
      // Not ours to overwrite on open; a rebuild makes the table whole.
      EXPECT_EQ(ZulCheckTable(TestKind(), base_.c_str()), kZulIndexStale);
      // A rebuild that is asked for makes the index anew from the data file, even where opening
      // refused to.
      EXPECT_EQ(ZulRebuildTable(TestKind(), base_.c_str()), 0);
      EXPECT_EQ(ZulCheckTable(TestKind(), base_.c_str()), 0);
    }
  }
  EXPECT_EQ(ZulRebuildTable(TestKind(), (dir_ / "none").c_str()), kZulFileMissing);
}

TEST_F(TableTest, RebuildAfterTheIndexWasDeleted) {
  DbCloseFile(table_);
  fs::remove(base_ + ".idx");
  EXPECT_EQ(ZulCheckTable(TestKind(), base_.c_str()), kZulFileMissing);
  EXPECT_EQ(ZulRebuildTable(TestKind(), base_.c_str()), 0);
  EXPECT_EQ(KovraError, 0);
  // No temporary index file may stay behind after a finished rebuild.
  EXPECT_FALSE(fs::exists(base_ + ".idx.tmp"));
  table_ = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
  ASSERT_NE(table_, 0u);
  EXPECT_EQ(Walk(table_, 1, kZulFirst, kZulNext), (std::vector<uint32_t>{20, 30, 40, 10, 50}));
  EXPECT_EQ(ZulCheckTable(TestKind(), base_.c_str()), 0);
}

// A handle opened before the rebuild keeps its position, 30, and can still step and save on the
// new index.
TEST_F(TableTest, RebuildWhileOpenKeepsHandlesWorking) {
  EXPECT_EQ(Find(0, kZulEqual, MakeRecord(30, 0, "")), 30);
  EXPECT_EQ(ZulRebuildTable(TestKind(), base_.c_str()), 0);
  EXPECT_EQ(Find(0, kZulNext), 40);
  TestRecord r = MakeRecord(70, 1, "n");
  EXPECT_EQ(ZulSaveRecord(table_, &r, kZulAdd), 0);
  EXPECT_EQ(ZulCheckTable(TestKind(), base_.c_str()), 0);
}

TEST_F(TableTest, CreateKeepsAnExistingTable) {
  DbCloseFile(table_);
  ZulHandle h = ZulCreateTable(TestKind(), base_.c_str(), 1, 1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(DbCountEntries(h), 5);
  DbCloseFile(h);
  fs::remove(base_ + ".idx");
  // With only the index gone, creating makes it again from the data file: no error is set and the
  // highest id is still 50.
  h = ZulCreateTable(TestKind(), base_.c_str(), 1, 1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(KovraError, 0);
  EXPECT_EQ(Find(h, 0, kZulLast), 50);
  DbCloseFile(h);
  // Only a data file deleted first starts empty.
  fs::remove(base_ + ".dat");
  // The index of the old table is still in the folder, but without a data file the new table must
  // not take any records from it.
  h = ZulCreateTable(TestKind(), base_.c_str(), 1, 1);
  EXPECT_EQ(DbCountEntries(h), 0);
  EXPECT_EQ(Find(h, 0, kZulFirst), -kZulEndOfTable);
  // Folders on the way to the table are not created, so this gives no handle and sets an error.
  EXPECT_EQ(ZulCreateTable(TestKind(), (dir_ / "no/such/folder/t").c_str(), 1, 1), 0u);
  EXPECT_NE(KovraError, 0);
}

TEST_F(TableTest, StoredWindowsPathsFindTheFiles) {
  DbCloseFile(table_);
  fs::create_directories(dir_ / "Data/Rep");
  fs::rename(base_ + ".dat", dir_ / "Data/Rep/TABLE.dat");
  fs::rename(base_ + ".idx", dir_ / "Data/Rep/TABLE.idx");
  // The path has backslashes and a different case from the folders and files on disk, so opening
  // must match the names without regard to either.
  const std::string stored = dir_.root() + "\\DATA\\rep\\table";
  ZulHandle h = ZulOpenTable(TestKind(), stored.c_str(), 0, 1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(DbCountEntries(h), 5);
}

TEST_F(TableTest, AnotherProcessIsRefused) {
  // Tries to open the table in a forked child and returns 0 when that worked, otherwise the error
  // code passed as exit status, or -1 when the child did not exit normally.
  auto childOpen = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      const ZulHandle h = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
      // Leaves at once, without the exit handlers and buffered output that the child has copied
      // from the test program.
      _exit(h ? 0 : KovraError);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The parent still has the table open, so the child is refused, although it was forked with a
  // copy of the parent's state.
  EXPECT_EQ(childOpen(), kZulInUse);
  EXPECT_EQ(ZulRebuildTable(TestKind(), base_.c_str()), 0);  // our own process may
  ZulCloseAllTables();
  EXPECT_EQ(childOpen(), 0);
  // Closing everything left no lock behind in this process either.
  table_ = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
  EXPECT_NE(table_, 0u);
}

TEST_F(TableTest, HandlesAreNeverReused) {
  ZulHandle a = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
  DbCloseFile(a);
  ZulHandle b = ZulOpenTable(TestKind(), base_.c_str(), 0, 1);
  // Numbers go up even after a close, so an old handle kept by mistake can't come to mean a table
  // opened later.
  EXPECT_GT(b, a);
  DbTerminate("test");
  // A count of 0 is also what an empty table gives; only KovraError tells that the handle is no
  // longer valid.
  EXPECT_EQ(DbCountEntries(b), 0);
  EXPECT_EQ(KovraError, kZulBadHandle);
}

TEST_F(TableTest, FullMapsGrow) {
  // Small first maps, so the saves run out of room many times.
  ZulSetInitialMapSize(64 << 10);
  const std::string grown = dir_ / "grown";
  ZulHandle h = ZulCreateTable(TestKind(), grown.c_str(), 1, 1);
  ASSERT_NE(h, 0u);
  for (uint32_t i = 0; i < 1500; ++i) {
    TestRecord r = MakeRecord(i, static_cast<uint16_t>(i % 7), "name", "payload");
    ASSERT_EQ(ZulSaveRecord(h, &r, kZulAdd), 0) << i;
    // Counting after each save shows at which one a record was lost or added twice while the map
    // grew.
    ASSERT_EQ(DbCountEntries(h), i + 1) << i;
  }
  std::vector<std::string> packed;
  for (uint32_t i = 0; i < 20000; ++i) {
    TestRecord r = MakeRecord(i, static_cast<uint16_t>(i % 7), "name", "payload");
    packed.emplace_back();
    // The pack function appends to its string, so each record gets an empty one.
    TestKind().pack(&r, packed.back());
  }
  const std::string bulk = dir_ / "bulk";
  EXPECT_EQ(ZulWriteNewTable(TestKind(), bulk.c_str(), packed), 0);
  // The rebuild runs while h is open and the small first size is still set; the checks after it
  // use that same handle.
  EXPECT_EQ(ZulRebuildTable(TestKind(), grown.c_str()), 0);
  // The call names no table, so the size is set back here for tables made later.
  ZulSetInitialMapSize(0);
  EXPECT_EQ(DbCountEntries(h), 1500);
  // Group is the id modulo 7, so group 6 holds 6, 13, 20 and so on, all with the same name. The
  // first duplicate is 6, and NAME matches name because case is ignored.
  EXPECT_EQ(Find(h, 1, kZulEqual, MakeRecord(0, 6, "NAME")), 6);
  EXPECT_EQ(ZulCheckTable(TestKind(), grown.c_str()), 0);
  EXPECT_EQ(ZulCheckTable(TestKind(), bulk.c_str()), 0);
}

}  // namespace
