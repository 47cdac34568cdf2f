/*
 * Checks splitting a symptom and merging its first child by running the appliers on freshly loaded
 * tables and comparing what the tables hold afterwards. Most tests take a snapshot first, turn it
 * into the expected state by dropping the removed symptom and editing the lines that should
 * differ, and compare that with a second snapshot, so an unwanted change elsewhere fails too.
 * Failure cases arm a failing save or prepare awkward fields, then check the verdict, the last
 * message id and what stayed in place. In the comments, S is the symptom operated on and K its
 * first child.
 */
#include "split_merge.h"

#include <gtest/gtest.h>

#include "remedy_ops.h"
#include "subtree_fixture_test_util.h"

namespace {

using namespace subtree;

// Symptom rows: the columns of the zultool form.
enum Column { kParentNumber = 4, kParentPosition = 5, kLevel = 7, kRemedyCount = 8, kId = 11, kText1 = 14,
              kText2 = 15, kRefB1 = 16, kRefB2 = 17, kRefA1 = 18, kRefA2 = 19, kRemeds = 20 };

class SplitMergeTest : public SubtreeFixture {
 protected:
  int SplitSpt(const std::string& path, const char* newText, const char* childText, const char* mode) {
    RlogRecord r = Record(kRlogSplitSymptom, {"0", path, newText, childText, mode});
    const std::string text = r.Text;
    // The literal 0 and 1 and the table order must follow the applier's parameter list; the
    // handles share one type, so the compiler does not notice two of them swapped.
    const int verdict = RlogSplitSpt(r, errors_, csym_, extracts_, words1_, words2_, notes_, 0, 1, ssym_,
                                     relations_, links_);
    // The text is compared as a C string, so a field separator left as a zero byte would show up
    // as a shortened text.
    EXPECT_EQ(std::string(r.Text), text);
    return verdict;
  }
  int Merge(const std::string& path, const char* newText, const char* rule) {
    RlogRecord r = Record(kRlogMergeSymptom, {"0", path, newText, rule});
    const std::string text = r.Text;
    const int verdict = RlogMergeSpt(r, errors_, csym_, extracts_, words1_, words2_, notes_, 0, 1, ssym_,
                                     relations_, links_);
    EXPECT_EQ(std::string(r.Text), text);
    return verdict;
  }
  // Adds an entry as operation 3 does (a personal addition).
  void AddEntry(const std::string& path, const char* remedy, const char* author, const char* degree) {
    RlogRecord r = Record(3, {"0", path, remedy, author, degree});
    // A fatal assertion in a helper ends only the helper; the calling test goes on without the
    // entry and fails on its own checks.
    ASSERT_EQ(RlogAddSptRmd(r, errors_, csym_, extracts_, notes_, 0, 1, "", 0), kRlogApplied);
  }
  // Looks the symptom up by number and position in a fresh listing of the table. A missing key
  // gives an empty vector, so test for empty before indexing a column if the row may be gone.
  std::vector<std::string> Row(Key key) {
    for (const std::string& line : Lines(csym_)) {
      const std::vector<std::string> f = Split(line, '\t');
      if (KeyAt(f, 0) == key) return f;
    }
    return {};
  }
};

// The row of key in the snapshot, edited.
void Edit(Snapshot& s, Key key, std::initializer_list<std::pair<int, std::string>> values) {
  // A key without a row changes nothing here; the mistake surfaces only when the snapshots are
  // compared.
  for (std::string& line : s["csymptom"]) {
    std::vector<std::string> f = Split(line, '\t');
    if (KeyAt(f, 0) != key) continue;
    for (const auto& [column, value] : values) f[static_cast<size_t>(column)] = value;
    line = Join(f, '\t');
  }
}

// The word entries of key replaced by added ("word n:p:en:ep").
void Words(Snapshot& s, const char* table, Key key, std::vector<std::string> added) {
  std::vector<std::string>& entries = s[table];
  // The closing colon keeps 10:1 from also matching 10:12. The key is looked for after the last
  // blank of an entry, so for "mind 10:0:20:32000" the prefix "10:0:" is tested against
  // "10:0:20:32000".
  const std::string prefix = std::to_string(key.first) + ':' + std::to_string(key.second) + ':';
  std::erase_if(entries, [&](const std::string& e) { return Split(e, ' ').back().rfind(prefix, 0) == 0; });
  entries.insert(entries.end(), added.begin(), added.end());
  // Snapshots hold word entries sorted and are compared in order, so additions must be sorted in.
  std::sort(entries.begin(), entries.end());
}

// Only a whole line equal to from is replaced, so from must be the line as earlier edits, such as
// Without, have left it.
void Replace(std::vector<std::string>& lines, const std::string& from, const std::string& to) {
  for (std::string& line : lines) {
    if (line == from) line = to;
  }
}

// In the fixture these are symptoms 10:0, 10:1 and 10:4; 10:2 (morning) and 10:3 (evening) are the
// children of Anxiety.
const std::string kMind = PathOf({"Mind"});
const std::string kAnxiety = PathOf({"Mind", "Anxiety"});
const std::string kFear = PathOf({"Mind", "Fear"});

TEST_F(SplitMergeTest, MergingAChildWithTwoChildrenLiftsThem) {
  const Snapshot before = Take();
  ASSERT_EQ(Merge(kMind, "Mind", "0"), kRlogApplied);
  // K is 10:1. Dropping it first also removes its entry from the chain of remedy 1, which the
  // Replace below relies on.
  Snapshot expected = Without(before, {{10, 1}}, true);
  Edit(expected, {10, 0}, {{kRemedyCount, "1"}, {kRefB1, "(= worry)"}, {kRemeds, "1:2:12:0"}});
  // The lifted children keep their own keys. Only the parent position changes, from 1 to 0,
  // because the parent number is 10 before and after.
  for (const Key& child : {Key{10, 2}, Key{10, 3}}) Edit(expected, child, {{kLevel, "2"}, {kParentPosition, "0"}});
  // A list entry reads remedy, degree, author and a last field, while a chain entry has the
  // symptom's key in place of the remedy. So 1:2:12:0 in the list of 10:0 appears as 10:0:2:12:0
  // in the chain of remedy 1.
  Replace(expected["extract"], "1\t0\t10:2:3:12:0,20:1:1:7:0", "1\t0\t10:0:2:12:0,10:2:3:12:0,20:1:1:7:0");
  // Only the first-language field comes over; K's words go with K.
  Words(expected, "word1", {10, 0}, {"mind 10:0:20:32000", "worry 10:0:20:32000"});
  ExpectSame(Take(), expected);
}

TEST_F(SplitMergeTest, MergingALeafMovesItsNotesAndLinks) {
  const Snapshot before = Take();
  // grief: a remedy, a link and relations both ways.
  ASSERT_EQ(Merge(PathOf({"Mind", "Sadness"}), "Sorrow", "0"), kRlogApplied);
  // Passing true also drops the relation records of 20:1 and the entries naming it in other
  // chains, so the merge must not hand relations up to S.
  Snapshot expected = Without(before, {{20, 1}}, true);
  // The link of grief is S's now.
  expected["link"].push_back("20\t0\t0\t0\t0\t2\tGrief sound\tgrief.wav");
  // The link was dropped with 20:1 and put back under 20:0; sorting places it where the table
  // listing will show it.
  std::sort(expected["link"].begin(), expected["link"].end());
  Edit(expected, {20, 0}, {{kText1, "Sorrow"}, {kRemedyCount, "1"}, {kRemeds, "1:1:7:0"}});
  Replace(expected["extract"], "1\t0\t10:1:2:12:0,10:2:3:12:0", "1\t0\t10:1:2:12:0,10:2:3:12:0,20:0:1:7:0");
  // The new text replaces the old one in the index too: no word of the former text may remain
  // under 20:0.
  Words(expected, "word1", {20, 0}, {"sorrow 20:0:20:32000"});
  ExpectSame(Take(), expected);
}

// A leaf has no child, and a record replayed after its only child was
// merged meets the next branch: both leave everything as it was.
TEST_F(SplitMergeTest, NoChildToMergeChangesNothing) {
  const struct Case {
    const char* name;
    bool replay;
    std::string path;
  } cases[] = {
      {"a leaf", false, kFear},
      {"a replay", true, PathOf({"Back", "stiff"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so each case closes those tables before loading
    // its own. The last set is left to the framework's TearDown.
    TearDown();
    SetUp();
    if (c.replay) {
      ASSERT_EQ(Merge(c.path, "stiff", "0"), kRlogApplied);
    }
    const Snapshot before = Take();
    // Cleared so that an id left by an earlier step cannot satisfy the check below.
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(Merge(c.path, "stiff", "0"), kRlogError);
    EXPECT_EQ(LastRlogErrorMsgId, kMsgNoChild);
    EXPECT_EQ(LastRlogErrorKind, kRlogErrorKind);
    ExpectSame(Take(), before);
  }
}

TEST_F(SplitMergeTest, TheRaiseRuleKeepsListAndChainInStep) {
  // S starts with degree 1 and K with degree 3 for the same remedy but different authors, so both
  // entries survive the merge and only the lower degree has to move.
  AddEntry(PathOf({"Back", "stiff"}), "acon", "kent", "1");
  AddEntry(PathOf({"Back", "stiff", "morning"}), "acon", "bog", "3");
  ASSERT_EQ(Merge(PathOf({"Back", "stiff"}), "stiff", "2"), kRlogApplied);
  // kent's entry raised to bog's degree, in the list and in the chain.
  EXPECT_EQ(Row({50, 1})[kRemeds], "1:3:7:0,1:3:32780:0");
  // The list above shows author 32780, which is 32768 + 12, while the chain names the same author
  // as plain 12. The degrees must agree in both places.
  const std::vector<std::string> chains = Lines(extracts_);
  EXPECT_EQ(chains[0], "1\t0\t10:1:2:12:0,10:2:3:12:0,20:1:1:7:0,50:1:3:7:0,50:1:3:12:0");
  EXPECT_TRUE(Row({50, 2}).empty());
}

TEST_F(SplitMergeTest, AChildWithoutRemediesStillHandsUpItsNotes) {
  NoteRecord n{};
  ZulClearNote(&n);
  n.Number = 50;
  n.Position = 2;
  n.Type = 1;
  std::snprintf(n.Text1, sizeof n.Text1, "Early stiffness");
  ASSERT_EQ(ZulSaveNote(notes_, &n, kZulAdd), kZulOk);
  const Snapshot before = Take();
  ASSERT_EQ(Merge(PathOf({"Back", "stiff"}), "stiff", "0"), kRlogApplied);
  // The row of S needs no edit, as its text stays "stiff" and K brings no remedies; only the note
  // changes its key, from 50:2 to 50:1.
  Snapshot expected = Without(before, {{50, 2}}, true);
  expected["note"].push_back("50\t1\t0\t0\t0\t1\tEarly stiffness\t");
  std::sort(expected["note"].begin(), expected["note"].end());
  ExpectSame(Take(), expected);
}

TEST_F(SplitMergeTest, AJoinedFieldPastItsWidthIsRefused) {
  SymptomRecord s;
  ZulClearSymptom(&s);
  s.SymptomNumber = 10;
  s.SymptomPosition = 1;
  // The whole record is read before one field is changed, because the rewrite stores all of it.
  ASSERT_EQ(ZulFindFullSymptom(csym_, &s, 0, kZulEqual), kZulOk);
  // Three characters are left free, so the "y" of K would fit by itself; what is put between the
  // two parts takes the joined field past its width.
  std::snprintf(s.RefB1, sizeof s.RefB1, "%s", std::string(kSymptomRefBChars - 3, 'x').c_str());
  ASSERT_EQ(ZulSaveSymptom(csym_, &s, kZulRewrite), kZulOk);
  SymptomRecord k;
  ZulClearSymptom(&k);
  k.SymptomNumber = 10;
  k.SymptomPosition = 2;
  ASSERT_EQ(ZulFindFullSymptom(csym_, &k, 0, kZulEqual), kZulOk);
  std::snprintf(k.RefB1, sizeof k.RefB1, "y");
  ASSERT_EQ(ZulSaveSymptom(csym_, &k, kZulRewrite), kZulOk);
  // Taken after both fields are prepared. The merge also asks for a new text, "Worry", so equality
  // shows that the width is checked before anything is written.
  const Snapshot before = Take();
  LastRlogErrorMsgId = 0;
  EXPECT_EQ(Merge(kAnxiety, "Worry", "0"), kRlogError);
  EXPECT_EQ(LastRlogErrorMsgId, kMsgJoinedFieldTooLong);
  ExpectSame(Take(), before);
}

// A note that cannot be rewritten stays, and so does K that holds it.
TEST_F(SplitMergeTest, AFailedNoteMoveKeepsTheChild) {
  // The count starts at 1, so the first save to the note table fails.
  ZulFaultFailSave(ZulNoteKind(), (dir_ / "note").c_str(), 1);
  LastRlogErrorMsgId = 0;
  EXPECT_EQ(Merge(kAnxiety, "Anxiety", "0"), kRlogError);
  ZulFaultDisarm();
  EXPECT_EQ(LastRlogErrorMsgId, kMsgNotAllCarried);
  EXPECT_EQ(Row({10, 2})[kText1], "morning");
  std::vector<std::string> notes = Lines(notes_);
  // The tab after the position keeps 10 2 from matching a position such as 20.
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const std::string& l) { return l.rfind("10\t2\t", 0) == 0; }),
            1);
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const std::string& l) { return l.rfind("10\t1\t", 0) == 0; }),
            2);
  // Its entries are on S too.
  EXPECT_EQ(Row({10, 1})[kRemeds], "1:2:12:0,2:1:7:0");
}

// Mode 1 leaves everything on S. Mode 2 moves remedies, notes and reference fields to K. Mode 3
// copies the remedies, so both hold them, moves the notes and leaves the fields on S.
TEST_F(SplitMergeTest, SplitModes) {
  const struct Case {
    const char* mode;
    std::string sRemeds, kRemeds;
    bool notesDown, fieldsDown;
  } cases[] = {
      {"1", "2:1:7:0,2:3:12:0,3:2:7:0", "", false, false},
      {"2", "", "2:1:7:0,2:3:12:0,3:2:7:0", true, true},
      {"3", "2:1:7:0,2:3:12:0,3:2:7:0", "2:1:7:0,2:3:12:0,3:2:7:0", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TearDown();
    SetUp();
    const Snapshot before = Take();
    ASSERT_EQ(SplitSpt(kFear, "Terror", "panic", c.mode), kRlogApplied) << ErrorText();
    const std::vector<std::string> s = Row({10, 4}), k = Row({10, 5});
    ASSERT_FALSE(k.empty());
    EXPECT_EQ(s[kText1], "Terror");
    EXPECT_EQ(k[kText1], "panic");
    EXPECT_EQ(KeyAt(k, kParentNumber), Key(10, 4));
    EXPECT_EQ(k[kLevel], "3");
    EXPECT_EQ(s[kRemeds], c.sRemeds);
    EXPECT_EQ(k[kRemeds], c.kRemeds);
    EXPECT_EQ(s[kRefB1], c.fieldsDown ? "" : "(= dread)");
    EXPECT_EQ(k[kRefB1], c.fieldsDown ? "(= dread)" : "");
    EXPECT_EQ(k[kRefA1], c.fieldsDown ? "see morning" : "");
    const std::vector<std::string> notes = Lines(notes_);
    const auto on = [&](const char* prefix) {
      return std::count_if(notes.begin(), notes.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(on("10\t4\t"), c.notesDown ? 0 : 2);
    EXPECT_EQ(on("10\t5\t"), c.notesDown ? 2 : 0);
    // The chains name each list entry once.
    std::string chains;
    // The comma added after each chain keeps the last entry of one line apart from the first of
    // the next; the empty parts this can produce match no key.
    for (const std::string& line : Lines(extracts_)) chains += Split(line, '\t')[2] + ",";
    for (const auto& [key, remeds] : {std::pair{std::string("10:4:"), c.sRemeds}, {std::string("10:5:"), c.kRemeds}}) {
      size_t n = 0;
      for (const std::string& e : Split(chains, ',')) n += e.rfind(key, 0) == 0;
      // Split returns one empty part for an empty string, so an empty list must be counted as 0
      // separately. In mode 3 each of the two symptoms has three entries.
      EXPECT_EQ(n, remeds.empty() ? 0 : Split(remeds, ',').size()) << key;
    }
    // dread follows its field.
    const std::vector<std::string> words = Take()["word1"];
    const bool dreadOnK =
        std::find(words.begin(), words.end(), "dread 10:5:10:5") != words.end();
    EXPECT_EQ(dreadOnK, c.fieldsDown);
    EXPECT_EQ(std::find(words.begin(), words.end(), "terror 10:4:10:32000") != words.end(), true);
    // Nothing else changed: the relations stay with S; Sadness only moves
    // up one key-2 position.
    const Keys touched = {{10, 4}, {10, 5}, {20, 0}};
    // With relationsToo false the relation table is compared whole, while rows, notes, links,
    // chain entries and words of the touched symptoms are left out on both sides.
    ExpectSame(Without(Take(), touched, false), Without(before, touched, false));
  }
}

// Anxiety has remedy 1 by author 12 at degree 2 and morning has it at degree 3, so the copy meets
// an entry already there and must not lower it.
TEST_F(SplitMergeTest, AnExistingChildTakesTheRemedies) {
  // morning exists: no new child, and S's remedy goes to it.
  ASSERT_EQ(SplitSpt(kAnxiety, "Worry", "morning", "3"), kRlogApplied);
  EXPECT_EQ(Row({10, 1})[kText1], "Worry");
  EXPECT_EQ(Row({10, 2})[kText1], "morning");
  EXPECT_EQ(Row({10, 3})[kText1], "evening");
  EXPECT_EQ(Row({10, 4})[kText1], "Fear");
  // The same remedy by the same author: morning keeps its own degree.
  EXPECT_EQ(Row({10, 2})[kRemeds], "1:3:12:0,2:1:7:0");
}

// Mode 2: an entry not copied, or one whose note could not move, stays on S.
TEST_F(SplitMergeTest, SplitKeepsWhatWasNotCarried) {
  const struct Case {
    const char* name;
    const ZulRecordKind& (*kind)();
    const char* table;
    // Which save to the table fails, counted from 1. With 4, three saves succeed and the copy of
    // the first entry, 2:1:7:0, is refused; the other two are still carried to K.
    int write;
    std::string sRemeds, kRemeds;
    int notesOnS;
  } cases[] = {
      // The order shift, the new child and its parent's count come first.
      {"a refused copy", ZulSymptomKind, "csymptom", 4, "2:1:7:0", "2:3:12:0,3:2:7:0", 0},
      {"a failed note rewrite", ZulNoteKind, "note", 1, "", "2:1:7:0,2:3:12:0,3:2:7:0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Armed only after TearDown, which disarms any fault, and SetUp.
    ZulFaultFailSave(c.kind(), (dir_ / c.table).c_str(), c.write);
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(SplitSpt(kFear, "Terror", "panic", "2"), kRlogError);
    ZulFaultDisarm();
    EXPECT_EQ(LastRlogErrorMsgId, kMsgNotAllCarried);
    // Together the two lists still hold all three entries, each on one side only.
    EXPECT_EQ(Row({10, 4})[kRemeds], c.sRemeds);
    EXPECT_EQ(Row({10, 5})[kRemeds], c.kRemeds);
    const std::vector<std::string> notes = Lines(notes_);
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const std::string& l) { return l.rfind("10\t4\t", 0) == 0; }),
              c.notesOnS);
  }
}

}  // namespace
