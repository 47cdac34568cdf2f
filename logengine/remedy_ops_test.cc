/*
 * Runs the three remedy operations, and AddSptRmd under its different rules, against the fixture's
 * small tables and reads back what was stored. A list entry reads as remedy:degree:author:view
 * mask, with 32768 added to the author of a personal addition; a chain entry reads as
 * symptom:position:degree:author, with the plain author number. Tests that write case after case
 * rebuild the fixture before each one, so no case sees another's changes. The tests of failed
 * steps record list, chain, notes and counter, arm a failing save, run the operation and expect
 * the same state again.
 */
#include "remedy_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dispatch.h"
#include "fault_hook.h"
#include "inverse_list.h"
#include "repertory_fixture_test_util.h"

namespace {

using fixture::Path;
using fixture::Record;

const std::string kAnxiety = Path("Mind", "Anxiety");
const std::string kFear = Path("Mind", "Fear");
const std::string kSadness = Path("Mind", "Sadness");
const std::string kHead = Path("Head");

// Add and Counter shorten the tests to what varies: the record, the rule and the marker. The error
// file, tables and views come from the fixture and must be set up before either is called.
class RemedyOpsTest : public fixture::Repertory {
 protected:
  // Works on a copy, because AddSptRmd takes the record by reference and may write into its text.
  // The caller's record stays as the pattern for the comparison and can be used again.
  int Add(const RlogRecord& in, int rule = kDegreeRuleStrict, int personal = 1, const char* marker = "") {
    RlogRecord r = in;
    const int verdict = AddSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1, personal, rule, marker, views_);
    // The text is compared only for an applied addition; a refused one is judged by its verdict
    // and message alone.
    if (verdict == 0) {
      EXPECT_EQ(std::string(r.Text), std::string(in.Text)) << "separators restored";
    }
    return verdict;
  }
  std::string Counter() {
    ResourceRecord counter{};
    counter.Id = kAdditionsCounterId;
    counter.SubId = kAdditionsCounterSubId;
    if (DbGetResource(symptoms_, &counter, &counter, 2) != 0) return "<none>";
    return std::string(counter.Text, counter.Length);
  }
};

// Symptom 2 holds acon/kent 3, bell/bog 2, calc/kent 1; kent (12) is in
// views 1 and 3, allen (9) in views 3 and 20, bog (7) in none.
TEST_F(RemedyOpsTest, AdditionsFollowTheDegreeRulesAndTheListOrder) {
  // The symptom is the one whose list is read back afterwards. For a record whose own symptom
  // cannot be found it is symptom 2, which must then be untouched.
  struct Case {
    const char* name;
    RlogRecord record;
    int rule;
    int personal;
    int verdict;
    long message;  // of the entry written, 0 none
    uint32_t symptom;
    std::string list;
  };
  // In 2:2:32780:5 the author is 12 + 32768 and the last number is kent's mask, 1 for view 1 plus
  // 4 for view 3. Asking degree 3 for bell/kent while bell/bog has 2 gives verdict 2 under the
  // strict rule, but user 99 gets the entry with degree 2. Degree 0 for acon/allen takes the 3 of
  // acon/kent, whereas in an empty list it stays 0. The record with id 104 reaches symptom 4
  // although its path names nothing.
  const std::vector<Case> cases = {
      {"new remedy at the end", Record(3, {"0", kAnxiety, "sulph", "bog", "2"}), kDegreeRuleStrict, 1, 0, 0, 2,
       "1:3:12:0,2:2:7:0,3:1:12:0,6:2:32775:0"},
      {"same remedy, other author, after it", Record(3, {"0", kAnxiety, "bell", "kent", "2"}), kDegreeRuleStrict, 1,
       0, 0, 2, "1:3:12:0,2:2:7:0,2:2:32780:5,3:1:12:0"},
      {"strict rule refuses another degree", Record(3, {"0", kAnxiety, "bell", "kent", "3"}), kDegreeRuleStrict, 1,
       2, kMsgDegreeDisagrees, 2, "1:3:12:0,2:2:7:0,3:1:12:0"},
      {"user 99 adopts the degree", Record(3, {"0", kAnxiety, "bell", "kent", "3"}, 0, 99), kDegreeRuleStrict, 1, 0,
       0, 2, "1:3:12:0,2:2:7:0,2:2:32780:5,3:1:12:0"},
      {"entry already there", Record(3, {"0", kAnxiety, "acon", "kent", "3"}), kDegreeRuleStrict, 1, 2,
       kMsgEntryPresent, 2, "1:3:12:0,2:2:7:0,3:1:12:0"},
      {"degree 0 takes the first entry's, author before", Record(3, {"0", kAnxiety, "acon", "allen", "0"}),
       kDegreeRuleStrict, 1, 0, 0, 2, "1:3:32777:4,1:3:12:0,2:2:7:0,3:1:12:0"},
      {"rule 1 lowers the other author's degree", Record(3, {"0", kAnxiety, "bell", "kent", "1"}), kDegreeRuleLower, 1,
       0, 0, 2, "1:3:12:0,2:1:7:0,2:1:32780:5,3:1:12:0"},
      {"rule 2 raises it", Record(3, {"0", kAnxiety, "bell", "kent", "4"}), kDegreeRuleRaise, 0, 0, 0, 2,
       "1:3:12:0,2:4:7:0,2:4:12:5,3:1:12:0"},
      {"no rule leaves it", Record(3, {"0", kAnxiety, "bell", "kent", "4"}), 0, 0, 0, 0, 2,
       "1:3:12:0,2:2:7:0,2:4:12:5,3:1:12:0"},
      {"degree 0 into an empty list", Record(3, {"0", kSadness, "calc", "bog", "0"}), kDegreeRuleStrict, 1, 0, 0, 4,
       "3:0:32775:0"},
      {"by unique id", Record(3, {"0", "no such path", "calc", "bog", " +3x"}, 104), kDegreeRuleStrict, 1, 0, 0, 4,
       "3:3:32775:0"},
      {"remedy unknown", Record(3, {"0", kAnxiety, "xyz", "kent", "2"}), kDegreeRuleStrict, 1, 1, kMsgRemedyUnknown,
       2, "1:3:12:0,2:2:7:0,3:1:12:0"},
      {"author unknown", Record(3, {"0", kAnxiety, "calc", "xyz", "2"}), kDegreeRuleStrict, 1, 1, kMsgAuthorUnknown,
       2, "1:3:12:0,2:2:7:0,3:1:12:0"},
      {"symptom not found", Record(3, {"0", Path("Mind", "Nothing"), "calc", "bog", "2"}), kDegreeRuleStrict, 1, 1,
       kMsgSymptomNotFound, 2, "1:3:12:0,2:2:7:0,3:1:12:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilding by hand gives the case fresh tables. TearDown comes first because the framework
    // has already run SetUp once, and the SetUp after it leaves the tables open for the
    // framework's final TearDown.
    TearDown();
    SetUp();
    // The last message number is a global that outlives a case. Without the reset a successful
    // case would read the number of an earlier refusal.
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Add(c.record, c.rule, c.personal), c.verdict);
    EXPECT_EQ(ListOf(c.symptom), c.list);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    // Message number and error text must agree: an applied record writes nothing to the error
    // file, a refused one does.
    EXPECT_EQ(ErrorText().empty(), c.message == 0);
  }
}

// One addition touches the list, the symptom's remedy count and view mask, and the remedy's chain.
// The second addition runs on the result of the first, so the expected values build up.
TEST_F(RemedyOpsTest, AdditionKeepsCountsViewMaskAndChainInStep) {
  ASSERT_EQ(Add(Record(3, {"0", kAnxiety, "bell", "kent", "2"})), 0);
  SymptomRecord s = Symptom(2);
  // The count is of distinct remedies, not of entries: the list now has four entries but still
  // three remedies. Sulph below is a new remedy and raises it to 4.
  EXPECT_EQ(s.RemedyCount, 3);  // bell was there already
  EXPECT_EQ(s.ViewMask, 5);
  EXPECT_EQ(ChainOf(2), "2:0:2:12,2:0:2:7,3:0:2:12");  // a new equal key goes first

  ASSERT_EQ(Add(Record(3, {"0", kAnxiety, "sulph", "allen", "1"})), 0);
  s = Symptom(2);
  EXPECT_EQ(s.RemedyCount, 4);
  // Allen is in views 3 and 20, but a 16-bit mask has no bit for view 20. He therefore adds only
  // 4, which kent's 5 already contains.
  EXPECT_EQ(s.ViewMask, 5 | 4);
  // Sulph has no chain entries in the fixture, so this addition also covers the start of a new
  // chain.
  EXPECT_EQ(ChainOf(6), "2:0:1:9");
}

// By plain byte value '-' (45) comes before '.' (46); compared as '/' (47) it comes after. Adding
// nux-v (4) first and nux.v (5) second therefore makes the second addition go in front of the
// first.
TEST_F(RemedyOpsTest, DashSortsAsSlashAfterDot) {
  ASSERT_EQ(Add(Record(3, {"0", kSadness, "nux-v", "kent", "2"})), 0);
  ASSERT_EQ(Add(Record(3, {"0", kSadness, "nux.v", "kent", "2"})), 0);
  EXPECT_EQ(ListOf(4), "5:2:32780:5,4:2:32780:5");
  EXPECT_LT(CompareRmdAutOrder("nux.v", "kent", "nux-v", "kent"), 0);
  // The remedies decide before the authors are looked at: "nux" is a prefix of "nux-v" and sorts
  // first, although "zz" is after "a".
  EXPECT_LT(CompareRmdAutOrder("nux", "zz", "nux-v", "a"), 0);
  EXPECT_GT(CompareRmdAutOrder("bell", "kent", "bell", "bog"), 0);
  EXPECT_EQ(CompareRmdAutOrder("bell", "kent", "bell", "kent"), 0);
  // 0xE9 is 233 as an unsigned byte and lies above 'z' (122). Compared as a signed char it would
  // be -23 and the order would turn round.
  EXPECT_GT(CompareRmdAutOrder("\xE9t", "a", "zz", "a"), 0);  // unsigned bytes
}

// The steps share one set of tables, so each expected counter and note list includes what the
// earlier steps left. Their order matters.
TEST_F(RemedyOpsTest, OperationThreeCountsAndMarksItsAdditions) {
  const RlogRecord first = Record(3, {"0", kAnxiety, "sulph", "bog", "2"});
  RlogRecord r = first;
  EXPECT_EQ(Counter(), "<none>");
  ASSERT_EQ(RlogAddSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1, "<<run1>>", views_), 0);
  EXPECT_EQ(Counter(), "1");
  EXPECT_EQ(NotesOf(2), std::vector<std::string>{"6:2:7:3:<<run1>>"});

  r = first;  // the same again: a warning, one marker
  // Verdict 2 must leave no trace: the counter stays at 1 and the note does not get the marker a
  // second time.
  EXPECT_EQ(RlogAddSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1, "<<run1>>", views_), 2);
  EXPECT_EQ(Counter(), "1");
  EXPECT_EQ(NotesOf(2), std::vector<std::string>{"6:2:7:3:<<run1>>"});

  r = Record(3, {"0", kAnxiety, "calc", "allen", "1"});
  ASSERT_EQ(RlogAddSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1, "<<run1>>", views_), 0);
  EXPECT_EQ(Counter(), "2");
  // The notes are read back by remedy, so the later note on calc (3) stands before the one on
  // sulph (6).
  EXPECT_EQ(NotesOf(2), (std::vector<std::string>{"3:1:9:3:<<run1>>", "6:2:7:3:<<run1>>"}));

  // A marker note of the pair is there already: the marker is appended.
  r = Record(3, {"0", kSadness, "acon", "kent", "2"});
  ASSERT_EQ(RlogAddSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1, "<<new>>", views_), 0);
  EXPECT_EQ(NotesOf(4), std::vector<std::string>{"1:2:12:3:<<old>>\n<<new>>"});
  EXPECT_EQ(Counter(), "3");

  // No marker: no note.
  r = Record(3, {"0", kHead, "acon", "kent", "2"});
  ASSERT_EQ(RlogAddSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1, "", views_), 0);
  EXPECT_EQ(NotesOf(5), std::vector<std::string>{});
  EXPECT_EQ(Counter(), "4");
}

// Field 4 is the degree the record gives as the present one and field 5 the new one. Verdict,
// message and kind are checked along with list and chain, because a verdict of 1 does not by
// itself mean that nothing was stored.
TEST_F(RemedyOpsTest, ChangeDegree) {
  struct Case {
    const char* name;
    RlogRecord record;
    int verdict;
    long message;
    int kind;
    uint32_t symptom;
    std::string list;
    uint16_t remedy;
    std::string chain;
  };
  // On the main path calc/kent goes from 1 to 4 in both places: the list shows author 32780, since
  // the entry becomes a personal addition, while the chain keeps the plain 12. For sulph on the
  // Head symptom the chain has no entry to change; the verdict is 1, yet the list already shows
  // degree 3.
  const std::vector<Case> cases = {
      {"main path", Record(1, {"0", kAnxiety, "calc", "kent", "1", "4"}), 0, 0, 0, 2, "1:3:12:0,2:2:7:0,3:4:32780:0",
       3, "2:0:4:12,5:0:2:7"},
      {"remedy unknown", Record(1, {"0", kAnxiety, "xyz", "kent", "1", "4"}), 1, kMsgRemedyUnknown, 2, 2,
       "1:3:12:0,2:2:7:0,3:1:12:0", 3, "2:0:1:12,5:0:2:7"},
      {"author unknown", Record(1, {"0", kAnxiety, "calc", "xyz", "1", "4"}), 1, kMsgAuthorUnknown, 2, 2,
       "1:3:12:0,2:2:7:0,3:1:12:0", 3, "2:0:1:12,5:0:2:7"},
      {"no such entry", Record(1, {"0", kAnxiety, "calc", "bog", "1", "4"}), 1, kMsgEntryMissing, 2, 2,
       "1:3:12:0,2:2:7:0,3:1:12:0", 3, "2:0:1:12,5:0:2:7"},
      {"chain lacks the symptom: the list still changes", Record(1, {"0", kHead, "sulph", "kent", "1", "3"}), 1,
       kMsgExtractEntryMissing, 1, 5, "3:2:7:0,6:3:32780:0", 6, ""},
      {"symptom not found", Record(1, {"0", Path("Nothing"), "calc", "kent", "1", "4"}), 1, kMsgSymptomNotFound, 1,
       2, "1:3:12:0,2:2:7:0,3:1:12:0", 3, "2:0:1:12,5:0:2:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    LastRlogErrorMsgId = 0;
    // The kind is a global like the message number, and a case that succeeds must read 0 for both.
    LastRlogErrorKind = 0;
    RlogRecord r = c.record;
    EXPECT_EQ(RlogChangeRmdDegree(r, errors_, symptoms_, extracts_, 0, 1), c.verdict);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    EXPECT_EQ(LastRlogErrorKind, c.kind);
    EXPECT_EQ(ListOf(c.symptom), c.list);
    EXPECT_EQ(ChainOf(c.remedy), c.chain);
  }
}

// Fear holds a single entry, so its deletion shows the limit case: an empty list, a remedy count
// of 0 and a chain that loses symptom 3 but keeps symptom 2.
TEST_F(RemedyOpsTest, DeleteRemovesEntryPairNotesAndChainEntry) {
  RlogRecord r = Record(2, {"0", kFear, "bell", "kent", "2"});
  ASSERT_EQ(RlogDeleteSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1), 0);
  // The record's text must come back whole, so it is compared with one built afresh from the same
  // fields.
  EXPECT_EQ(std::string(r.Text), std::string(Record(2, {"0", kFear, "bell", "kent", "2"}).Text));
  EXPECT_EQ(ListOf(3), "");
  const SymptomRecord s = Symptom(3);
  EXPECT_EQ(s.RemedyCount, 0);
  EXPECT_EQ(s.Remeds.size(), 1u);  // the end entry alone
  // Kent's notes on bell go, of every degree and type; the others stay.
  EXPECT_EQ(NotesOf(3), (std::vector<std::string>{"0:0:0:1:Symptom note", "2:2:7:1:Boenninghausen on bell"}));
  EXPECT_EQ(ChainOf(2), "2:0:2:7");
  EXPECT_EQ(r.SymptomId, 103);  // found by path: the id is the symptom's
}

// Checks the recount, which goes from 3 to 2 when bell's only entry leaves symptom 2, and the
// refusals, where count and list stay.
TEST_F(RemedyOpsTest, DeleteRecountsAndRejects) {
  struct Case {
    const char* name;
    RlogRecord record;
    int verdict;
    long message;
    int kind;
    uint32_t symptom;
    std::string list;
    int remedyCount;
  };
  // A chain without the symptom is no error for a deletion: sulph leaves the Head list with
  // verdict 0 and no message. A change of degree answers 1 with a message for the same gap.
  const std::vector<Case> cases = {
      {"middle entry", Record(2, {"0", kAnxiety, "bell", "bog", "2"}), 0, 0, 0, 2, "1:3:12:0,3:1:12:0", 2},
      {"chain lacks the symptom", Record(2, {"0", kHead, "sulph", "kent", "1"}), 0, 0, 0, 5, "3:2:7:0", 1},
      {"remedy unknown", Record(2, {"0", kAnxiety, "xyz", "bog", "2"}), 1, kMsgRemedyUnknown, 1, 2,
       "1:3:12:0,2:2:7:0,3:1:12:0", 3},
      {"author unknown", Record(2, {"0", kAnxiety, "bell", "xyz", "2"}), 1, kMsgAuthorUnknown, 1, 2,
       "1:3:12:0,2:2:7:0,3:1:12:0", 3},
      {"entry not there", Record(2, {"0", kAnxiety, "bell", "kent", "2"}), 1, kMsgEntryMissing, 2, 2,
       "1:3:12:0,2:2:7:0,3:1:12:0", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    LastRlogErrorMsgId = 0;
    LastRlogErrorKind = 0;
    RlogRecord r = c.record;
    EXPECT_EQ(RlogDeleteSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1), c.verdict);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    EXPECT_EQ(LastRlogErrorKind, c.kind);
    EXPECT_EQ(ListOf(c.symptom), c.list);
    EXPECT_EQ(Symptom(c.symptom).RemedyCount, c.remedyCount);
  }
  // The tables are still those of the last case, a refused deletion on bell, so calc's chain must
  // read as the fixture set it up.
  EXPECT_EQ(ChainOf(3), "2:0:1:12,5:0:2:7");
}

// The list keeps a degree in one byte: a degree outside 0 to 255 is an
// error of the record, never stored wrapped (300 as 44, -3 as 253).
TEST_F(RemedyOpsTest, DegreeOutsideItsByteIsAnError) {
  struct Case {
    int operation;
    const char* degree;
    int verdict;
    long message;  // 0 none
    std::string list;
    std::string chain;  // of calc (3)
  };
  const std::string calcChain = "2:0:1:12,5:0:2:7";
  // The edges are 0 and 255 on the accepted side and -1 and 256 on the refused side. "-0" and
  // "abc" both give 0, and " +7x" gives 7. The twenty nines do not fit a 64-bit integer and must
  // be refused as well, not cut to some value within the byte. Refused additions leave calc's
  // chain without symptom 4.
  const std::vector<Case> cases = {
      // Operation 3 into the empty list of symptom 4.
      {3, "0", 0, 0, "3:0:32775:0", "2:0:1:12,4:0:0:7,5:0:2:7"},
      {3, "255", 0, 0, "3:255:32775:0", "2:0:1:12,4:0:255:7,5:0:2:7"},
      {3, " +7x", 0, 0, "3:7:32775:0", "2:0:1:12,4:0:7:7,5:0:2:7"},
      {3, "abc", 0, 0, "3:0:32775:0", "2:0:1:12,4:0:0:7,5:0:2:7"},
      {3, "-0", 0, 0, "3:0:32775:0", "2:0:1:12,4:0:0:7,5:0:2:7"},
      {3, "256", 1, kMsgDegreeOutOfRange, "", calcChain},
      {3, "300", 1, kMsgDegreeOutOfRange, "", calcChain},
      {3, "-3", 1, kMsgDegreeOutOfRange, "", calcChain},
      {3, "-1", 1, kMsgDegreeOutOfRange, "", calcChain},
      {3, "99999999999999999999", 1, kMsgDegreeOutOfRange, "", calcChain},
      // Operation 1 on calc by kent, degree 1, of symptom 2.
      {1, "255", 0, 0, "1:3:12:0,2:2:7:0,3:255:32780:0", "2:0:255:12,5:0:2:7"},
      {1, "0", 0, 0, "1:3:12:0,2:2:7:0,3:0:32780:0", "2:0:0:12,5:0:2:7"},
      {1, "300", 1, kMsgDegreeOutOfRange, "1:3:12:0,2:2:7:0,3:1:12:0", calcChain},
      {1, "-3", 1, kMsgDegreeOutOfRange, "1:3:12:0,2:2:7:0,3:1:12:0", calcChain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.operation) + " degree \"" + c.degree + "\"");
    TearDown();
    SetUp();
    LastRlogErrorMsgId = 0;
    LastRlogErrorKind = 0;
    // Starts at a value that none of the expected verdicts has, so a branch that failed to set it
    // would show.
    int verdict = -1;
    uint32_t symptom = 0;
    if (c.operation == 3) {
      // Symptom 4 starts with an empty list, so degree 0 finds no earlier entry to take a degree
      // from and is stored as 0.
      symptom = 4;
      verdict = Add(Record(3, {"0", kSadness, "calc", "bog", c.degree}));
    } else {
      symptom = 2;
      RlogRecord r = Record(1, {"0", kAnxiety, "calc", "kent", "1", c.degree});
      verdict = RlogChangeRmdDegree(r, errors_, symptoms_, extracts_, 0, 1);
    }
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    EXPECT_EQ(LastRlogErrorKind, c.message == 0 ? 0 : kRlogErrorKind);
    EXPECT_EQ(ListOf(symptom), c.list);
    EXPECT_EQ(ChainOf(3), c.chain);
    EXPECT_EQ(ErrorText().find("Degree out of range") != std::string::npos, c.message != 0);
  }
}

// The insertion place is found by the abbreviations of the entries before
// it; an entry whose remedy or author the catalogues lack leaves the order
// unknown, and the addition is refused with the list as it was.
TEST_F(RemedyOpsTest, AdditionNeedsTheAbbreviationsOfTheEntriesBeforeItsPlace) {
  struct Case {
    const char* name;
    std::vector<SymptomRemed> entries;  // symptom 4's list before the addition
    int verdict;
    long message;
    std::string list;
  };
  // Remedy 77 and author 55 have no catalogue record. The entries are looked at from the front
  // until the place is found: calc sorts after acon (1), so the search goes on to 77 and is
  // refused, but it sorts before sulph (6), so there the 77 behind it does no harm. For 55 with
  // bit 15 set, stored as 32823, the lookup fails just as for 55.
  const std::vector<Case> cases = {
      {"remedy not in its catalogue", {{77, 1, 0, 12, 0}}, 1, kMsgListAbbrevMissing, "77:1:12:0"},
      {"author not in its catalogue", {{1, 1, 0, 55, 0}}, 1, kMsgListAbbrevMissing, "1:1:55:0"},
      {"a personal addition of an unknown author", {{1, 1, 0, 55 | kPersonalAuthorBit, 0}}, 1,
       kMsgListAbbrevMissing, "1:1:32823:0"},
      {"unknown entry after a known one", {{1, 1, 0, 12, 0}, {77, 1, 0, 12, 0}}, 1, kMsgListAbbrevMissing,
       "1:1:12:0,77:1:12:0"},
      {"the fixed author 32000 needs no catalogue", {{1, 1, 0, 32000, 0}}, 0, 0, "1:1:32000:0,3:2:32775:0"},
      {"an entry after the place is not looked at", {{6, 1, 0, 12, 0}, {77, 1, 0, 12, 0}}, 0, 0,
       "3:2:32775:0,6:1:12:0,77:1:12:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SymptomRecord s = Symptom(4);
    s.Remeds = c.entries;
    // The end entry closes the list. Code that walks the entries stops at it and not at a length,
    // so it must be put back after the entries are replaced.
    s.Remeds.push_back(kSymptomRemedEnd);
    ASSERT_EQ(ZulSaveSymptom(symptoms_, &s, kZulRewrite), 0);
    LastRlogErrorMsgId = 0;
    LastRlogErrorKind = 0;
    EXPECT_EQ(Add(Record(3, {"0", kSadness, "calc", "bog", "2"})), c.verdict);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    EXPECT_EQ(LastRlogErrorKind, c.message == 0 ? 0 : kRlogErrorKind);
    EXPECT_EQ(ListOf(4), c.list);
    EXPECT_EQ(ErrorText().find("List entry not in the catalogues") != std::string::npos, c.message != 0);
    if (c.message != 0) {
      // The refusal must come without a change to calc's chain; an entry for symptom 4 here would
      // have no partner in the list.
      EXPECT_EQ(ChainOf(3), "2:0:1:12,5:0:2:7");
    }
  }
}

// A failed step of the chain rule undoes the whole record: the symptom's
// list, its notes, the additions counter and the chain stay as they were,
// and the record is an error entry naming the remedy.
TEST_F(RemedyOpsTest, AFailedChainStepUndoesTheRecord) {
  // Writes chain records as they stand, in one commit.
  auto put = [&](uint16_t remedy, uint8_t continuation, uint32_t first, int count) {
    ExtractRecord r{};
    ZulClearExtract(&r);
    r.RemedyNumber = remedy;
    r.Continuation = continuation;
    // The entries have consecutive symptom numbers, all at position 0 with degree 1 and author 7,
    // so 100 and 249 give symptoms 100 to 348.
    for (int i = 0; i < count; ++i) r.Symptoms[i] = ExtractSymptom{first + static_cast<uint32_t>(i), 0, 1, 7, 0};
    // A failed ASSERT inside a lambda leaves the lambda only. The test would go on with an
    // incomplete chain, but it is marked as failed.
    ASSERT_EQ(ZulSaveExtract(extracts_, &r, kZulAdd), 0);
  };
  // Sulph's chain: a record 0 of 249 entries above every symptom, so an
  // addition splits it, and two records after it that the split renumbers.
  auto sulphToSplit = [&] {
    put(6, 0, 100, 249);
    put(6, 1, 1000, 1);
    put(6, 2, 2000, 1);
  };
  // Sulph's chain at its last continuation: no split is possible.
  auto sulphFull = [&] {
    ASSERT_EQ(ZulGroupBegin(), 0);
    put(6, 0, 100, 249);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    // With record 0 the chain then uses all 256 values of its one-byte continuation.
    for (int k = 1; k <= 255; ++k) put(6, static_cast<uint8_t>(k), 1000 + static_cast<uint32_t>(k), 1);
    ASSERT_EQ(ZulGroupCommit(0, 1), 0);
  };
  struct Case {
    const char* name;
    RlogRecord record;
    uint32_t symptom;
    uint16_t remedy;
    std::function<void()> chain;
    int failingWrite;  // of the extraction table, 0 none
  };
  // With sulphToSplit the failing write chooses the step of the split: writes 1 and 2 renumber the
  // two later records, 3 adds the new one and 4 rewrites record 0. A failure at 2 or later leaves
  // earlier writes to be undone. With sulphFull no fault is armed, since the chain itself refuses
  // the addition.
  const std::vector<Case> cases = {
      {"addition, its insertion fails", Record(3, {"0", kSadness, "calc", "bog", "2"}), 4, 3, [] {}, 1},
      {"addition, the split's renumbering fails", Record(3, {"0", kAnxiety, "sulph", "bog", "1"}), 2, 6, sulphToSplit,
       2},
      {"addition, the split's new record fails", Record(3, {"0", kAnxiety, "sulph", "bog", "1"}), 2, 6, sulphToSplit,
       3},
      {"addition, the split's last rewrite fails", Record(3, {"0", kAnxiety, "sulph", "bog", "1"}), 2, 6,
       sulphToSplit, 4},
      {"addition to a chain that cannot split", Record(3, {"0", kAnxiety, "sulph", "bog", "1"}), 2, 6, sulphFull, 0},
      {"deletion, its removal fails", Record(2, {"0", kFear, "bell", "kent", "2"}), 3, 2, [] {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.chain();
    // The state is taken after the case's chain is built and before the fault is armed, so it is
    // exactly what the failed operation has to leave behind.
    const std::string list = ListOf(c.symptom);
    const std::string chain = ChainOf(c.remedy);
    const std::vector<std::string> notes = NotesOf(c.symptom);
    const std::string counter = Counter();
    // Arming comes after the chain is built; otherwise the saves that build it would use up the
    // count and the failure would hit the wrong write.
    if (c.failingWrite != 0) ZulFaultFailSave(ZulExtractKind(), (dir_ / "extract").c_str(), c.failingWrite);
    RlogRecord r = c.record;
    const int verdict = r.Operation == 3
                            ? RlogAddSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1, "<<run>>", views_)
                            : RlogDeleteSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1);
    // Disarmed before the checks, so that a fault that was not reached cannot hit the set-up of
    // the next case.
    ZulFaultDisarm();
    EXPECT_EQ(verdict, kRlogError);
    EXPECT_EQ(LastRlogErrorMsgId, kMsgChainNotChanged);
    EXPECT_EQ(LastRlogErrorKind, kRlogErrorKind);
    const std::string remedy = r.Operation == 3 ? (c.remedy == 6 ? "sulph" : "calc") : "bell";
    // The code in the message tells the causes apart: an injected failure appears as the I/O
    // error, a chain without room for a split as kChainTooLong.
    const int code = c.failingWrite != 0 ? kZulIoError : kChainTooLong;
    EXPECT_NE(ErrorText().find("Chain of " + remedy + " not changed (H-" + std::to_string(code) + ")"),
              std::string::npos)
        << ErrorText();
    EXPECT_EQ(ListOf(c.symptom), list);
    EXPECT_EQ(ChainOf(c.remedy), chain);
    EXPECT_EQ(NotesOf(c.symptom), notes);
    // No operation 3 has succeeded in these tables, so an undone addition must leave the counter
    // absent, not created with 0.
    EXPECT_EQ(Counter(), counter);
  }
}

// The marker note cannot be written: the record is refused whole, so the
// symptom keeps its list and the chain its entries.
TEST_F(RemedyOpsTest, AnAdditionWhoseMarkerCannotBeWrittenIsUndone) {
  struct Case {
    const char* name;
    RlogRecord record;
    uint32_t symptom;
    uint16_t remedy;
    long message;
  };
  // Sulph/bog on Anxiety has no marker note, so one has to be added; acon/kent on Sadness has
  // "<<old>>", which has to be rewritten. The two ways fail with different messages.
  const std::vector<Case> cases = {
      {"a new marker note", Record(3, {"0", kAnxiety, "sulph", "bog", "2"}), 2, 6, kMsgMarkerNoteNotAdded},
      {"the marker appended to a note", Record(3, {"0", kSadness, "acon", "kent", "2"}), 4, 1,
       kMsgMarkerNoteNotSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::string list = ListOf(c.symptom);
    const std::string chain = ChainOf(c.remedy);
    const std::vector<std::string> notes = NotesOf(c.symptom);
    const std::string counter = Counter();
    // The first save in the note table fails, while the symptom and chain tables accept theirs.
    // Whatever was stored there has to be taken back.
    ZulFaultFailSave(ZulNoteKind(), (dir_ / "note").c_str(), 1);
    RlogRecord r = c.record;
    const int verdict = RlogAddSptRmd(r, errors_, symptoms_, extracts_, notes_, 0, 1, "<<run>>", views_);
    ZulFaultDisarm();
    EXPECT_EQ(verdict, kRlogError);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    EXPECT_EQ(ListOf(c.symptom), list);
    EXPECT_EQ(ChainOf(c.remedy), chain);
    EXPECT_EQ(NotesOf(c.symptom), notes);
    EXPECT_EQ(Counter(), counter);
  }
}

TEST_F(RemedyOpsTest, ViewMaskOfAnAuthor) {
  struct Case {
    uint16_t author;
    uint16_t mask;
  };
  // Kent gives 5 with and without bit 15, and allen gives 4 because view 20 has no bit in the
  // mask. 16391 and 16392 lie on two sides of a byte edge (8 x 2049 = 16392), and 0x7FFF is the
  // largest author number without bit 15.
  for (const Case& c : std::vector<Case>{{12, 5}, {12 | 0x8000, 5}, {9, 4}, {7, 0}, {16391, 0}, {16392, 0},
                                          {0x7FFF, 0}}) {
    EXPECT_EQ(GetAutViewMask(views_, c.author), c.mask) << c.author;
  }
}

}  // namespace
