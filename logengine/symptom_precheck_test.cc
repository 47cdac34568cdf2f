/*
 * Runs the pre-check of log records against a small symptom tree in real tables and compares its
 * answer, its last message, the rewritten record and the tree left behind. Small builders make
 * records of separator-joined fields, and the fixture wraps the long calls so that a test names
 * only what varies. One test drives a table of single records, each on a fresh tree. The other two
 * run several calls on one tree, because what an earlier call created decides what a later one
 * finds. The engine also reads globals, so the fixture's table and the last message id must be set
 * before a check.
 */
#include "symptom_precheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch.h"
#include "repertory_fixture_test_util.h"
#include "run_engine.h"

namespace {

using fixture::Path;
using fixture::Record;
namespace fs = std::filesystem;

// Paths of testdata/precheck_symptom.txt: Mind (Anxiety (Night), Fear,
// fear, Sadness), Head; and the holding level's text of the test messages.
const std::string kHolding = "Holding";
// Joins the levels from the chapter down with the fixture's Path; the first level is taken as it
// stands, so a single level gives the chapter alone.
std::string P(std::initializer_list<std::string> levels) {
  std::string path;
  for (const std::string& level : levels) path = path.empty() ? level : Path(path, level);
  return path;
}
const std::string kAnxiety = P({"Mind", "Anxiety"});
const std::string kNight = P({"Mind", "Anxiety", "Night"});

// Fields are the path's language (0 is the first), the path, and three values that stay the same,
// so operation and path alone decide the outcome.
RlogRecord Remedy(int operation, const std::string& path) {
  return Record(operation, {"0", path, "acon", "kent", "2"});
}
// The path in field 1 is the reference symptom, not the new one: operation 9 puts text below it,
// operation 8 beside it. The own log's records have this same field layout.
RlogRecord NewSymptom(int operation, const std::string& path, const std::string& text) {
  return Record(operation, {"0", path, "0", text, "1", ""});
}
// Carries a single language, old text, new text triple from field 2 on; with no second triple the
// other language's text is left out of the change.
RlogRecord Rename(const std::string& path, const std::string& from, const std::string& to) {
  return Record(7, {"0", path, "0", from, to});
}

// The fixture's tables with the pre-check's own tree, empty word, link,
// note and extraction tables, and an own log.
class PrecheckTest : public fixture::Repertory {
 protected:
  // The base tables are closed before their handles are overwritten, since nothing would hold the
  // old handles afterwards.
  void SetUp() override {
    fixture::Repertory::SetUp();
    DbCloseFile(symptoms_);
    DbCloseFile(extracts_);
    DbCloseFile(notes_);
    const fs::path own = dir_ / "precheck";
    fs::create_directories(own);
    symptoms_ = ZulOpenSymptom(fixture::Load(own, "symptom", "precheck_symptom.txt").c_str(), 0, 1);
    // The engine's global handle must follow the replaced table, or code that reads it would still
    // use the one just closed.
    SymptomTable = symptoms_;
    extracts_ = ZulCreateExtract((own / "extract").c_str(), 0, 1);
    notes_ = ZulCreateNote((own / "note").c_str(), 0, 1);
    words1_ = ZulCreateWord((own / "word1").c_str(), 0, 1);
    words2_ = ZulCreateWord((own / "word2").c_str(), 0, 1);
    links_ = ZulCreateLink((own / "link").c_str(), 0, 1);
    ownLog_ = ZulCreateRlog((own / "own").c_str(), 0, 1, 3);
    // A handle of 0 means the table did not open; stopping here keeps a test from running on half
    // a set of tables.
    for (ZulHandle h : {symptoms_, extracts_, notes_, words1_, words2_, links_, ownLog_}) ASSERT_NE(h, 0u);
  }

  // Answers 1 when the record may go on and 0 when it is turned down. The record is changed in
  // place when its path is re-rooted, so a caller that needs the original keeps a copy.
  int Check(RlogRecord& record, int addNotFound, int atMode, long* nextId = nullptr) {
    return CheckRlogSymptom(record, errors_, symptoms_, extracts_, words1_, words2_, notes_, links_, 0, 0, 1,
                            addNotFound, atMode, nextId, ownLog_, 0);
  }
  // Calls the At mode's creator directly, without relation or paired symptom table, so its return
  // value is the reverse of Check's: 0 is success.
  int CreateMissing(RlogRecord& record, long* nextId) {
    return CreateMissingRlogLevels(record, errors_, symptoms_, extracts_, words1_, words2_, notes_, links_, 0, 0,
                                   0, 1, 1, nextId, ownLog_);
  }
  // Languages count from 1 in this lookup but from 0 in a record's field, so the default 1 is the
  // language a record writes as "0". The match is exact, which keeps Fear and fear apart.
  bool Exists(const std::string& path, int language = 1) {
    uint32_t number = 0;
    uint16_t position = 0;
    return GetSptNumFromExactText(symptoms_, language, path.c_str(), &number, &position) == 0;
  }
  // The first-language texts of the children of path, in tree order.
  std::vector<std::string> Children(const std::string& path) {
    uint32_t number = 0;
    uint16_t position = 0;
    // A missing parent gives one marker text instead of an empty list, so it cannot pass for a
    // symptom without children and the failed comparison shows the path.
    if (GetSptNumFromExactText(symptoms_, 1, path.c_str(), &number, &position) != 0) return {"<no " + path + ">"};
    std::vector<std::string> texts;
    SymptomRecord s;
    ZulClearSymptom(&s);
    s.ParentNumber = number;
    s.ParentPosition = position;
    // With only the parent's key set and the rest cleared, the first read lands on the parent's
    // first child. The scan depends on index 4 keeping siblings together and ends at the first
    // record of another parent.
    for (int rc = ZulFindFullSymptom(symptoms_, &s, 4, kZulAtOrAfter);
         rc == 0 && s.ParentNumber == number && s.ParentPosition == position;
         rc = ZulFindFullSymptom(symptoms_, &s, 4, kZulNext)) {
      texts.emplace_back(s.Text1);
    }
    return texts;
  }
  long Count() { return DbCountEntries(symptoms_); }
  std::vector<RlogRecord> OwnLog() {
    std::vector<RlogRecord> records;
    RlogRecord r{};
    for (int rc = ZulFindFullRlog(ownLog_, &r, 0, kZulFirst); rc == 0; rc = ZulFindFullRlog(ownLog_, &r, 0, kZulNext))
      records.push_back(r);
    return records;
  }
  // Takes what lies between the first two separators: in "0", "Mind", "acon" the path starts at
  // offset 2 and runs 4 characters. The text must be joined again, because a split record would
  // end at its first field. Without a second separator the count is huge and substr stops at the
  // end of the text.
  static std::string PathField(const RlogRecord& r) {
    const std::string text = r.Text;
    const size_t start = text.find('\x01') + 1;
    return text.substr(start, text.find('\x01', start) - start);
  }

  ZulHandle words1_ = 0, words2_ = 0, links_ = 0, ownLog_ = 0;
};

TEST_F(PrecheckTest, PathsAndOperations) {
  // Answer and message are checked apart because they can disagree: the second-language path in At
  // mode passes with 1 although an entry was written.
  struct Case {
    const char* name;
    RlogRecord record;
    int addNotFound;
    int atMode;
    int answer;
    long message;  // the last entry's, 0 none
    std::string pathAfter;  // field 1 when the pre-check is done
    long created;
    std::vector<std::string> exist;  // paths there afterwards
  };
  // With one separator between its nine fields the record comes to 9999 characters, however long
  // Path's own joiner is: 8 separators, 3 single digits, 9 letters of Mind and Grief, the joiner,
  // and a note shortened by that same joiner. Running the path through the holding level adds at
  // least 7 more and passes 10000.
  const std::string longNote(9990 - kAnxiety.size(), 'n');
  // The created counts include the holding level: Head, Pain, Dull gives 3, as only the chapter
  // was there. For operation 9 the count is 2, since the pre-check makes the reference Pain but
  // leaves the new symptom Dull to the operation itself. At mode adds no holding level, so only
  // Waking counts.
  const std::vector<Case> cases = {
      {"a path found", Remedy(3, kAnxiety), 0, 0, 1, 0, kAnxiety, 0, {}},
      {"missing: created under a new holding level", Remedy(3, P({"Head", "Pain", "Dull"})), 1, 0, 1, 0,
       P({"Head", kHolding, "Pain", "Dull"}), 3, {P({"Head", kHolding, "Pain", "Dull"})}},
      {"missing: a note's level made too", Record(4, {"0", P({"Mind", "Grief"}), "", "", "", "3", "0", "", "x"}), 1,
       0, 1, 0, P({"Mind", kHolding, "Grief"}), 2, {P({"Mind", kHolding, "Grief"})}},
      {"missing: a new symptom's reference made too", NewSymptom(9, P({"Head", "Pain"}), "Dull"), 1, 0, 1, 0,
       P({"Head", kHolding, "Pain"}), 2, {P({"Head", kHolding, "Pain"})}},
      {"missing: a chapter that is not there", Remedy(3, P({"Legs", "Pain"})), 1, 0, 0, kMsgSymptomNotFound,
       P({"Legs", "Pain"}), 0, {}},
      {"missing: a chapter alone creates nothing", Remedy(3, "Legs"), 1, 0, 1, 0, "Legs", 0, {}},
      {"missing: operation 1 takes from a symptom", Record(1, {"0", P({"Head", "Pain"}), "acon", "kent", "1", "2"}),
       1, 0, 0, kMsgSymptomNotFound, P({"Head", "Pain"}), 0, {}},
      {"missing: operation 2 too", Remedy(2, P({"Head", "Pain"})), 1, 0, 0, kMsgSymptomNotFound, P({"Head", "Pain"}),
       0, {}},
      {"missing: operation 10 too", Record(10, {"0", P({"Head", "Pain"})}), 1, 0, 0, kMsgSymptomNotFound,
       P({"Head", "Pain"}), 0, {}},
      {"missing: operation 15 too", Record(15, {"0", P({"Head", "Pain"}), "acon", "kent", "2", "a", "b", "c"}), 1, 0,
       0, kMsgSymptomNotFound, P({"Head", "Pain"}), 0, {}},
      {"missing: operation 11 is not created for", Record(11, {"0", P({"Head", "Pain"}), "1", kAnxiety}), 1, 0, 0,
       kMsgSymptomNotFound, P({"Head", "Pain"}), 0, {}},
      {"missing: operation 12", Record(12, {"0", P({"Head", "Pain"}), "Dull"}), 1, 0, 0, kMsgSymptomNotFound,
       P({"Head", "Pain"}), 0, {}},
      {"missing: operation 13", Record(13, {"0", P({"Head", "Pain"})}), 1, 0, 0, kMsgSymptomNotFound,
       P({"Head", "Pain"}), 0, {}},
      {"missing: a re-rooted text past 10000 characters",
       Record(4, {"0", P({"Mind", "Grief"}), "", "", "", "3", "0", "", longNote}), 1, 0, 0, kMsgSymptomNotFound,
       P({"Mind", "Grief"}), 0, {}},
      {"missing, nothing to be created", Remedy(3, P({"Head", "Pain"})), 0, 0, 0, kMsgSymptomNotFound,
       P({"Head", "Pain"}), 0, {}},
      {"At mode: the levels created where the path says", Remedy(3, P({"Mind", "Anxiety", "Night", "Waking"})), 0, 1,
       1, 0, P({"Mind", "Anxiety", "Night", "Waking"}), 1, {P({"Mind", "Anxiety", "Night", "Waking"})}},
      {"At mode: a creation that fails", Remedy(3, P({"Nowhere", "Pain"})), 0, 1, 0, kMsgLevelsNotCreated,
       P({"Nowhere", "Pain"}), 0, {}},
      {"At mode: a second-language path", Record(3, {"1", P({"Gemuet", "Angst", "Wach"}), "acon", "kent", "2"}), 0, 1,
       1, kMsgSymptomNotFound, P({"Gemuet", "Angst", "Wach"}), 0, {}},
      {"operation 9: the child exists", NewSymptom(9, "Mind", "Fear"), 0, 0, 0, kMsgDestinationExists, "Mind", 0, {}},
      {"operation 9: a new child", NewSymptom(9, "Mind", "Courage"), 0, 0, 1, 0, "Mind", 0, {}},
      {"operation 8: the sibling exists", NewSymptom(8, kAnxiety, "Sadness"), 0, 0, 0, kMsgDestinationExists,
       kAnxiety, 0, {}},
      {"operation 8: not the child's text", NewSymptom(8, kAnxiety, "Night"), 0, 0, 1, 0, kAnxiety, 0, {}},
      {"operation 7: the new text exists", Rename(kAnxiety, "Anxiety", "Fear"), 0, 0, 0, kMsgDestinationExists,
       kAnxiety, 0, {}},
      {"operation 7: the text unchanged", Rename(kAnxiety, "Anxiety", "Anxiety"), 0, 0, 1, 0, kAnxiety, 0, {}},
      {"operation 8 on a chapter: the chapter exists", NewSymptom(8, "Mind", "Head"), 0, 0, 0, kMsgDestinationExists,
       "Mind", 0, {}},
      {"operation 8 on a chapter: a new one", NewSymptom(8, "Mind", "Legs"), 0, 0, 1, 0, "Mind", 0, {}},
      {"operation 7 on a chapter: the new text exists", Rename("Head", "Head", "Mind"), 0, 0, 0,
       kMsgDestinationExists, "Head", 0, {}},
      {"operation 7 on a chapter: a new text", Rename("Head", "Head", "Caput"), 0, 0, 1, 0, "Head", 0, {}},
      {"a twin in case follows", Remedy(3, P({"Mind", "Fear"})), 0, 0, 0, kMsgCaseTwin, P({"Mind", "Fear"}), 0, {}},
      {"the second twin looks only forward", Remedy(3, P({"Mind", "fear"})), 0, 0, 1, 0, P({"Mind", "fear"}), 0, {}},
      {"the last symptom in text order", Remedy(3, kNight), 0, 0, 1, 0, kNight, 0, {}},
      {"operation 16 passes at once", Record(16, {"0", P({"Head", "Pain"}), "1", "x"}), 1, 1, 1, 0,
       P({"Head", "Pain"}), 0, {}},
      {"operation 17 passes at once", Record(17, {"0", P({"Head", "Pain"}), "1", "x"}), 0, 0, 1, 0,
       P({"Head", "Pain"}), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs the untouched tree: the levels left under Head by the second case would let
    // the later operation 9 case find its reference and create 0 instead of 2. The first round
    // drops the tables the test framework had just set up.
    TearDown();
    SetUp();
    // The id is global and outlives a case, so without the reset a case that writes no entry would
    // show the message of the one before.
    LastRlogErrorMsgId = 0;
    const long before = Count();
    RlogRecord r = c.record;
    long nextId = 50;
    EXPECT_EQ(Check(r, c.addNotFound, c.atMode, &nextId), c.answer);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    EXPECT_EQ(PathField(r), c.pathAfter);
    EXPECT_EQ(Count() - before, c.created);
    for (const std::string& path : c.exist) EXPECT_TRUE(Exists(path)) << path;
    // Beyond its path the record is as it came, its separators joined.
    std::string rest = r.Text;
    // Puts the original path back over the rewritten one, so that a single comparison covers all
    // the other fields and the separators.
    rest.replace(rest.find('\x01') + 1, PathField(r).size(), PathField(c.record));
    EXPECT_EQ(rest, std::string(c.record.Text));
  }
}

// One holding level per chapter; each new level goes after the last
// sibling that sorts before it or with it, else first.
TEST_F(PrecheckTest, HoldingLevelKeepsItsLevelsInTextOrder) {
  // Kept as the unchanged original, because the first check rewrites its copy to run through the
  // holding level and a repeat must start from the plain path again.
  const RlogRecord dull = Remedy(3, P({"Head", "Pain", "Dull"}));
  RlogRecord r = dull;
  ASSERT_EQ(Check(r, 1, 0), 1);
  const long afterFirst = Count();

  r = dull;  // the same record again: found through the holding level
  ASSERT_EQ(Check(r, 1, 0), 1);
  EXPECT_EQ(PathField(r), P({"Head", kHolding, "Pain", "Dull"}));
  EXPECT_EQ(Count(), afterFirst);

  // Dull is already there. Sharp goes after it, Burning sorts before both and becomes first,
  // Pressing lands between Dull and Sharp, and the second Dull is found and adds nothing.
  for (const char* level : {"Sharp", "Burning", "Pressing", "Dull"}) {
    r = Remedy(3, P({"Head", "Pain", level}));
    ASSERT_EQ(Check(r, 1, 0), 1) << level;
  }
  for (const char* level : {"Stomach", "Ache"}) {
    r = Remedy(3, P({"Head", level}));
    ASSERT_EQ(Check(r, 1, 0), 1) << level;
  }
  // The chapter's only child is the holding level, so none of the new levels was placed directly
  // under Head.
  EXPECT_EQ(Children("Head"), std::vector<std::string>{kHolding});
  EXPECT_EQ(Children(P({"Head", kHolding})), (std::vector<std::string>{"Ache", "Pain", "Stomach"}));
  EXPECT_EQ(Children(P({"Head", kHolding, "Pain"})),
            (std::vector<std::string>{"Burning", "Dull", "Pressing", "Sharp"}));
  EXPECT_EQ(ErrorText(), "");
}

// The At mode's levels are recorded in the own log with the ids handed in,
// and the next free one comes back.
TEST_F(PrecheckTest, MissingLevelsBecomeOwnLogRecordsWithTheGivenIds) {
  // Mind, Anxiety and Night exist, so two levels are missing: Waking and "3 - 5 h". The last one
  // stays whole, although it contains the same " - " that separates levels.
  RlogRecord r = Remedy(3, "Mind - Anxiety - Night - Waking - 3 - 5 h");
  // Differs from the 40 handed in, so the ids in the own log show that the counter is used and not
  // the record's own id.
  r.RlogId = 7;
  r.Date = 739000;
  r.Time = 3600;
  r.User = 12;
  const RlogRecord before = r;
  long nextId = 40;
  ASSERT_EQ(CreateMissing(r, &nextId), 0);
  EXPECT_EQ(nextId, 42);
  // Unlike the creation under a holding level, this one leaves the record's path as it came, " - "
  // included.
  EXPECT_EQ(std::string(r.Text), std::string(before.Text));
  EXPECT_TRUE(Exists(P({"Mind", "Anxiety", "Night", "Waking", "3 - 5 h"})));

  const std::vector<RlogRecord> own = OwnLog();
  ASSERT_EQ(own.size(), 2u);
  const std::string levels[] = {"Waking", "3 - 5 h"};
  // The second record's parent is the level the first one made, so the records work only when
  // applied in this order.
  const std::string parents[] = {kNight, P({"Mind", "Anxiety", "Night", "Waking"})};
  for (size_t i = 0; i < own.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(own[i].RlogId, static_cast<int32_t>(40 + i));
    EXPECT_EQ(own[i].Operation, 9);
    EXPECT_EQ(own[i].SymptomId, 0);
    EXPECT_EQ(own[i].Date, before.Date);
    EXPECT_EQ(own[i].Time, before.Time);
    EXPECT_EQ(own[i].User, before.User);
    EXPECT_STREQ(own[i].Comment, "");
    // The literals are split because a hex escape takes in every hex digit that follows: "\x010"
    // would be one character, not a separator and a 0.
    EXPECT_EQ(std::string(own[i].Text), "0\x01" + parents[i] + "\x01" "0\x01" + levels[i] + "\x01" "1\x01");
  }
  EXPECT_EQ(ErrorText(), "");

  // Nothing missing: no record, no id used.
  r = before;
  // All levels are there by now, so the run succeeds, the counter stays at 42 and the own log
  // keeps its two records.
  ASSERT_EQ(CreateMissing(r, &nextId), 0);
  EXPECT_EQ(nextId, 42);
  EXPECT_EQ(OwnLog().size(), 2u);
}

}  // namespace
