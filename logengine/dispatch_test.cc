#include "dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remedy_ops.h"
#include "repertory_fixture_test_util.h"

namespace {

using fixture::Path;
using fixture::Record;

// Symptom 2 of the fixture, with unique id 102; the expected lists and ids below rest on that.
const std::string kAnxiety = Path("Mind", "Anxiety");

class DispatchTest : public fixture::Repertory {
 protected:
  // The word, link, relation, paired symptom and At tables are passed as 0, as in a run that did
  // not open them, so an applier that needs one cannot complete here. Flag is 1, which lets a
  // comment become a marker.
  int Apply(RlogRecord& r, const char* comment = "") {
    return ApplyRlogOperation(r, errors_, symptoms_, extracts_, 0, 0, notes_, 0, 0, 0, 0, 1, comment, views_);
  }
};

// Either a flag of 0 or a missing comment gives an empty marker, and the last case crosses the
// limit of 50 characters.
TEST(AdditionsMarkerTest, BuiltFromTheCommentWhenTheFlagIsSet) {
  EXPECT_EQ(MakeAdditionsMarker(1, "run 7"), "<<run 7>>");
  EXPECT_EQ(MakeAdditionsMarker(0, "run 7"), "");
  EXPECT_EQ(MakeAdditionsMarker(1, ""), "");
  EXPECT_EQ(MakeAdditionsMarker(1, nullptr), "");
  EXPECT_EQ(MakeAdditionsMarker(1, std::string(60, 'c').c_str()), "<<" + std::string(50, 'c') + ">>");
}

// Each record adds the same remedy, so the symptom whose list grows shows which one the prologue
// found.
TEST_F(DispatchTest, PrologueFindsTheSymptomByIdOrByPath) {
  struct Case {
    const char* name;
    RlogRecord record;
    int verdict;
    uint32_t symptom;  // whose list gained the entry, 0 none
    // The id the record holds afterwards: one out of range is kept, one not held is replaced by
    // the symptom's own, and when the path fails too it stays 0.
    int32_t idAfter;
  };
  const std::vector<Case> cases = {
      {"id out of range: by path, id kept", Record(3, {"0", kAnxiety, "sulph", "bog", "2"}, 1000000), 0, 2, 1000000},
      {"id 2000000 likewise", Record(3, {"0", kAnxiety, "sulph", "bog", "2"}, 2000000), 0, 2, 2000000},
      {"id not held: by path, the symptom's id", Record(3, {"0", kAnxiety, "sulph", "bog", "2"}, 12), 0, 2, 102},
      {"id held wins over the path", Record(3, {"0", Path("Head"), "sulph", "bog", "2"}, 102), 0, 2, 102},
      {"second language", Record(3, {"1", Path("Gemuet", "Angst"), "sulph", "bog", "2"}), 0, 2, 102},
      {"path not found", Record(3, {"0", Path("Mind", "Nothing"), "sulph", "bog", "2"}), 1, 0, 0},
      {"id not held, path not found", Record(3, {"0", Path("Nothing"), "sulph", "bog", "2"}, 12), 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for each case, because adding the same remedy a second time would be answered with a
    // warning.
    TearDown();
    SetUp();
    RlogRecord r = c.record;
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Apply(r), c.verdict);
    EXPECT_EQ(r.SymptomId, c.idAfter);
    if (c.symptom != 0) {
      // The last entry, 6:2:32775:0, is the new one: sulph with degree 2, the record's last field.
      // The three before it were there already.
      EXPECT_EQ(ListOf(c.symptom), "1:3:12:0,2:2:7:0,3:1:12:0,6:2:32775:0");
    } else {
      EXPECT_EQ(LastRlogErrorMsgId, kMsgSymptomNotFound);
      EXPECT_EQ(LastRlogErrorKind, 1);
    }
  }
}

// The expected verdict and message of each code show that its own applier was reached. The cases
// share one repertory without a reset, so their order matters.
TEST_F(DispatchTest, OperationsReachTheirAppliers) {
  struct Case {
    int operation;
    int verdict;
    long message;  // last entry's, 0 none
  };
  // The codes just outside the range at both ends, and the largest 16-bit value.
  std::vector<Case> cases = {{0, 1, kMsgBadOperation}, {19, 1, kMsgBadOperation}, {65535, 1, kMsgBadOperation}};
  // Field 3 is the old text; an absent new text empties field A or B, or keeps S's text.
  for (int op : {5, 6, 7}) cases.push_back({op, kRlogApplied, 0});
  // 8 and 9 add a symptom with the text of field 3 (field 2 names its language).
  for (int op : {8, 9}) cases.push_back({op, kRlogApplied, 0});
  cases.push_back({10, kRlogApplied, 0});  // on Sadness, which the later cases leave alone
  cases.push_back({11, kRlogError, kMsgSymptomNotFound});  // field 2 names no first symptom of a range
  // 12 and 13 give S a new text, whose words need the word tables: the
  // record is undone whole.
  for (int op : {12, 13}) cases.push_back({op, kRlogError, 2771});
  // Field 2 names the link's remedy, field 3 the marks; with no pair 16 and 17 apply.
  for (int op : {14, 15}) cases.push_back({op, kRlogError, kMsgRemedyUnknown});
  for (int op : {16, 17}) cases.push_back({op, kRlogApplied, 0});
  cases.push_back({18, kRlogError, 9877});
  cases.push_back({4, kRlogError, kMsgRemedyUnknown});  // field 3 names the note's remedy
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // One set of fields serves every operation; each applier reads "x" and "y" in its own way.
    // Operation 10 gets another path because it would delete the symptom the later cases look up.
    RlogRecord r = Record(c.operation, {"0", c.operation == 10 ? Path("Mind", "Sadness") : kAnxiety, "x", "y"});
    const std::string joined = r.Text;
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Apply(r), c.verdict);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    // Whatever the verdict, the text must come back joined, as the caller still owns the record.
    EXPECT_EQ(std::string(r.Text), joined);
  }
  const std::string text = ErrorText();
  EXPECT_NE(text.find("ERROR: Unknown operation (H-0)"), std::string::npos);
  // The code has to be printed unsigned, as 65535 and not as -1.
  EXPECT_NE(text.find("Operation: 65535\n"), std::string::npos);

  // Operations 1 to 3 change the list.
  RlogRecord r = Record(3, {"0", kAnxiety, "sulph", "bog", "2"});
  ASSERT_EQ(Apply(r, "run"), 0);
  // The run's comment reaches the note as a marker, which only happens because Apply passes flag
  // 1.
  EXPECT_EQ(NotesOf(2), std::vector<std::string>{"6:2:7:3:<<run>>"});
  r = Record(1, {"0", kAnxiety, "sulph", "bog", "2", "4"});
  ASSERT_EQ(Apply(r), 0);
  r = Record(2, {"0", kAnxiety, "acon", "kent", "3"});
  ASSERT_EQ(Apply(r), 0);
  EXPECT_EQ(ListOf(2), "2:2:7:0,3:1:12:0,6:4:32775:0");
  // The extraction chain of remedy 6 must carry the new degree 4 too, not the 2 it was added with.
  EXPECT_EQ(ChainOf(6), "2:0:4:7");
}

// The second pass answers 2, so a verdict of 2 after an accepted first pass can only be the
// second's; the list of passes tells it from a first pass that warns.
TEST_F(DispatchTest, TwoPassesJoinTheTextBetweenThem) {
  struct Case {
    const char* name;
    int firstVerdict;
    int verdict;
    std::vector<int> passes;
  };
  for (const Case& c : std::vector<Case>{{"first pass accepts", 0, 2, {1, 2}},
                                         {"first pass fails", 1, 1, {1}},
                                         {"first pass warns", 2, 2, {1}}}) {
    SCOPED_TRACE(c.name);
    RlogRecord r = Record(16, {"0", kAnxiety, Path("Head")});
    const size_t length = std::strlen(r.Text);
    std::vector<int> passes;
    const int verdict = ApplyInTwoPasses(r, [&](int pass) {
      passes.push_back(pass);
      if (pass == 1) {
        RlogFieldOffsets offsets;
        // The split makes strlen stop at the first field, so the length check in pass 2 fails
        // unless the text was joined in between.
        GetRlogFieldOffsets(r.Text, offsets);  // as a first pass leaves it
        return c.firstVerdict;
      }
      EXPECT_EQ(std::strlen(r.Text), length) << "joined before the second pass";
      return 2;
    });
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(passes, c.passes);
  }
}

// A run's verdicts and statistics for a mix of records.
TEST_F(DispatchTest, MixedRunCountsEveryRejection) {
  const std::vector<RlogRecord> run = {
      Record(3, {"0", kAnxiety, "sulph", "bog", "2"}),             // applied
      Record(3, {"0", kAnxiety, "sulph", "bog", "2"}),             // 2745 warning
      Record(1, {"0", kAnxiety, "xyz", "kent", "1", "2"}),         // 2736 kind 2, verdict 1
      Record(2, {"0", kAnxiety, "xyz", "kent", "1"}),              // 2736 kind 1
      Record(2, {"0", Path("Mind", "Nothing"), "acon", "kent", "1"}),  // 2628
      Record(3, {"0", Path("Mind", "Nothing"), "acon", "kent", "1"}),  // 2628
      Record(42, {"0", kAnxiety}),                                 // 2651
      Record(13, {"0", kAnxiety, "x", "y", "z"}),                  // 9900: no child
  };
  int errors = 0;
  int warnings = 0;
  std::vector<int> verdicts;
  // Taken by value: the appliers write to the record they are given, and the run is const.
  for (RlogRecord r : run) {
    const int verdict = Apply(r);
    verdicts.push_back(verdict);
    if (verdict == 0) continue;
    (verdict == 1 ? errors : warnings)++;
    // Takes no arguments and counts the error reported last, so it has to be called before the
    // next record is applied.
    CountRunError();
  }
  EXPECT_EQ(verdicts, (std::vector<int>{0, 2, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(errors, 6);
  EXPECT_EQ(warnings, 1);
  struct Slot {
    int32_t count, id, kind;
  };
  // A slot is a pair of message and kind. Message 2736 fills two slots because it came once with
  // kind 2 and once with kind 1, while the two 2628 entries share one. The counts add up to the 7
  // rejections: 6 errors and 1 warning.
  const std::vector<Slot> expected = {{1, 2745, 2}, {1, 2736, 2}, {1, 2736, 1}, {2, 2628, 1}, {1, 2651, 1}, {1, 9900, 1}};
  for (size_t i = 0; i < kRunErrorSlots; ++i) {
    SCOPED_TRACE(i);
    // Slots past the sixth must have a count of 0; their id and kind are not looked at.
    const Slot want = i < expected.size() ? expected[i] : Slot{0, 0, 0};
    EXPECT_EQ(RunErrorCounts[i].Count, want.count);
    if (want.count == 0) continue;
    EXPECT_EQ(RunErrorCounts[i].MsgId, want.id);
    EXPECT_EQ(RunErrorCounts[i].Kind, want.kind);
  }
  // One entry a rejection, each closed by its dashes.
  const std::string text = ErrorText();
  size_t entries = 0;
  // The search moves on by one character, so a line of 77 dashes would count twice. A total of 7
  // therefore also holds each closing line to exactly 76.
  for (size_t at = text.find(std::string(76, '-')); at != std::string::npos; at = text.find(std::string(76, '-'), at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, 7u);
}

}  // namespace
