/*
 * Exercises the note-saving applier against note tables loaded afresh for each case, mostly by
 * calling RlogSaveNote directly and once through the dispatch. A case builds an operation-4
 * record, may alter one stored note or arm a write failure, applies the record, then compares the
 * verdict, the message id, the report entry and the symptom's remaining notes. Notes are read back
 * as one-line strings, so an expected table is a plain list. The symptom table and the error
 * stream come from the fixture and are shared between cases, which is why the loop notes the
 * stream position and resets the message id before applying.
 */
#include "note_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dispatch.h"
#include "fault_hook.h"
#include "remedy_ops.h"
#include "repertory_fixture_test_util.h"

namespace {

using fixture::Path;
using fixture::Record;
namespace fs = std::filesystem;

// The cases below address these symptoms in the note table by number: Anxiety 2, Fear 3, Sadness
// 4, Head 5.
const std::string kAnxiety = Path("Mind", "Anxiety");
const std::string kFear = Path("Mind", "Fear");
const std::string kSadness = Path("Mind", "Sadness");
const std::string kHead = Path("Head");
// A std::string copy, because the expected texts are built with + and a string_view does not join
// to a string that way.
const std::string kLine(kNoteSeparator);

// An operation-4 record: symptom, type, remedy, author, degree, slot, the
// slot's previous text and its new one.
RlogRecord Note(const std::string& symptom, const char* type, const char* remedy, const char* author,
                const char* degree, const char* slot, const std::string& previous, const std::string& next) {
  // The leading "0" is field 0, so symptom is field 1 and type to new text are fields 2 to 8, the
  // indexes the applier reads.
  return Record(4, {"0", symptom, type, remedy, author, degree, slot, previous, next});
}

// Fear (3) holds bell by kent at degree 2; its notes, from
// note_ops_notes.txt, as "remedy:degree:author:type:text1|text2":
const std::vector<std::string> kFearNotes = {
    "0:0:0:1:Symptom note|", "0:0:0:2:Erste|Zweite", "2:0:12:3:<<old>>|", "2:2:7:1:Bog on bell|",
    "2:2:12:1:Kent on bell|"};

class NoteOpsTest : public fixture::Repertory {
 protected:
  // A fresh note table of its own for each case.
  ZulHandle FreshNotes(const std::string& name) {
    // Kept in base_ because the write failure is armed by the path of this same table; call
    // FreshNotes before arming.
    base_ = dir_ / name;
    fs::create_directories(base_);
    return ZulOpenNote(fixture::Load(base_, "note", "note_ops_notes.txt").c_str(), 0, 1);
  }
  // Lists the notes of a symptom in table order, in the form of kFearNotes. The cleared record
  // with only Number set starts the search at the symptom's first note; the walk ends at another
  // number or a nonzero code, so a symptom without notes gives an empty list.
  std::vector<std::string> Notes(ZulHandle table, uint32_t number) {
    std::vector<std::string> notes;
    NoteRecord n{};
    ZulClearNote(&n);
    n.Number = number;
    for (int rc = ZulFindFullNote(table, &n, 0, kZulAtOrAfter); rc == 0 && n.Number == number;
         rc = ZulFindFullNote(table, &n, 0, kZulNext)) {
      notes.push_back(std::to_string(n.Remedy) + ':' + std::to_string(n.Degree) + ':' + std::to_string(n.Author) +
                      ':' + std::to_string(n.Type) + ':' + n.Text1 + '|' + n.Text2);
    }
    return notes;
  }
  // Sets the first text of the symptom note of Fear (type 1).
  void SetSymptomNote(ZulHandle table, const std::string& text) {
    NoteRecord n{};
    ZulClearNote(&n);
    n.Number = 3;
    n.Type = 1;
    // The exact find loads the whole note, so the rewrite below changes the first text and leaves
    // the other fields as stored.
    ASSERT_EQ(ZulFindFullNote(table, &n, 0, kZulEqual), 0);
    std::snprintf(n.Text1, sizeof n.Text1, "%s", text.c_str());
    ASSERT_EQ(ZulSaveNote(table, &n, kZulRewrite), 0);
  }
  fs::path base_;
};

TEST_F(NoteOpsTest, NoteTextsAreCreatedReplacedMergedAndDeleted) {
  // Lengths on both sides of the limits: 3975 + 100 + 21 is 4096, which still merges, while 4000 +
  // 100 + 21 is 4121 and replaces. A new text of 4096 characters is accepted and one of 4097 is
  // refused.
  const std::string a3975(3975, 'a'), a4000(4000, 'a'), b100(100, 'b'), c4096(4096, 'c'), c4097(4097, 'c');
  struct Case {
    const char* name;
    RlogRecord record;
    int flag;
    std::string stored;  // the symptom note's first text before, when not empty
    int failingSave;     // the k-th write of the note table fails, 0 none
    int verdict;
    long message;         // of the entry written, 0 none
    std::string heading;  // the entry's first line
    uint32_t symptom;
    std::vector<std::string> notes;  // the symptom's afterwards
  };
  // Fear's full list with the note at index i exchanged, so a case also proves that the other four
  // notes stayed untouched. Index 4 is the bell note by kent, 0 and 1 are the symptom notes of
  // types 1 and 2.
  auto fearWith = [&](size_t i, const std::string& note) {
    std::vector<std::string> notes = kFearNotes;
    notes[i] = note;
    return notes;
  };
  // Verdict and heading are separate expectations: a missing entry is reported as a WARNING yet
  // returns kRlogError, while a differing degree returns kRlogWarning. Slot "7" shows that any
  // nonzero number selects the second text.
  const std::vector<Case> cases = {
      {"text equals field 7: replaced", Note(kFear, "1", "bell", "kent", "2", "0", "Kent on bell", "Kent anew"), 0,
       "", 0, 0, 0, "", 3, fearWith(4, "2:2:12:1:Kent anew|")},
      {"changed text, replace option on: replaced",
       Note(kFear, "1", "bell", "kent", "2", "0", "Kent before", "Kent anew"), 1, "", 0, 0, 0, "", 3,
       fearWith(4, "2:2:12:1:Kent anew|")},
      {"changed text, replace option off: merged",
       Note(kFear, "1", "bell", "kent", "2", "0", "Kent before", "Kent anew"), 0, "", 0, 0, 0, "", 3,
       fearWith(4, "2:2:12:1:Kent on bell" + kLine + "Kent anew|")},
      {"4000 and 100 characters: replaced", Note(kFear, "1", "0", "0", "0", "0", "other", b100), 0, a4000, 0, 0, 0,
       "", 3, fearWith(0, "0:0:0:1:" + b100 + "|")},
      {"3975 and 100 characters and the reserve fill 4096: merged",
       Note(kFear, "1", "0", "0", "0", "0", "other", b100), 0, a3975, 0, 0, 0, "", 3,
       fearWith(0, "0:0:0:1:" + a3975 + kLine + b100 + "|")},
      {"empty field 8, other text empty: deleted", Note(kFear, "1", "0", "0", "0", "0", "Symptom note", ""), 0, "", 0,
       0, 0, "", 3, {kFearNotes.begin() + 1, kFearNotes.end()}},
      {"empty field 8, other text kept: rewritten", Note(kFear, "2", "0", "0", "0", "0", "Erste", ""), 0, "", 0, 0, 0,
       "", 3, fearWith(1, "0:0:0:2:|Zweite")},
      {"remedy 0 and author 0: a new note of the symptom, no list check",
       Note(kSadness, "1", "0", "0", "0", "0", "", "Sad"), 0, "", 0, 0, 0, "", 4,
       {"0:0:0:1:Sad|", "1:2:12:3:<<old>>|"}},
      {"a new remedy note after the search met another symptom",
       Note(kAnxiety, "1", "acon", "kent", "3", "0", "", "Acon note"), 0, "", 0, 0, 0, "", 2, {"1:3:12:1:Acon note|"}},
      {"the entry has another degree: 5364", Note(kFear, "1", "bell", "kent", "3", "0", "Kent on bell", "x"), 0, "", 0,
       kRlogWarning, kMsgDegreeDisagrees, "WARNING: Degree disagrees (H-0)", 3, kFearNotes},
      {"no entry of the pair: 2738", Note(kFear, "1", "bell", "bog", "2", "0", "Bog on bell", "x"), 0, "", 0,
       kRlogError, kMsgEntryMissing, "WARNING: No such entry (H-0)", 3, kFearNotes},
      {"remedy unknown: 2736", Note(kFear, "1", "xyz", "kent", "2", "0", "", "x"), 0, "", 0, kRlogError,
       kMsgRemedyUnknown, "ERROR: Remedy unknown (H-9)", 3, kFearNotes},
      {"author unknown: 2737", Note(kFear, "1", "bell", "nobody", "2", "0", "", "x"), 0, "", 0, kRlogError,
       kMsgAuthorUnknown, "ERROR: Author unknown (H-9)", 3, kFearNotes},
      {"found by author and type under another degree, which it keeps",
       Note(kFear, "3", "bell", "kent", "2", "0", "<<old>>", "<<new>>"), 0, "", 0, 0, 0, "", 3,
       fearWith(2, "2:0:12:3:<<new>>|")},
      {"second-language slot: replaced", Note(kFear, "2", "0", "0", "0", "1", "Zweite", "Second"), 0, "", 0, 0, 0,
       "", 3, fearWith(1, "0:0:0:2:Erste|Second")},
      {"second-language slot: merged", Note(kHead, "1", "0", "0", "0", "1", "Deutsch", "Neu"), 0, "", 0, 0, 0, "", 5,
       {"0:0:0:1:|Nur deutsch" + kLine + "Neu"}},
      {"second-language slot of a new note", Note(kSadness, "2", "0", "0", "0", "7", "", "Zwei"), 0, "", 0, 0, 0, "",
       4, {"0:0:0:2:|Zwei", "1:2:12:3:<<old>>|"}},
      {"field 8 of 4096 characters: replaced", Note(kFear, "1", "bell", "kent", "2", "0", "Kent on bell", c4096), 0,
       "", 0, 0, 0, "", 3, fearWith(4, "2:2:12:1:" + c4096 + "|")},
      {"field 8 of 4097 characters: 9860, note unchanged",
       Note(kFear, "1", "bell", "kent", "2", "0", "Kent on bell", c4097), 1, "", 0, kRlogError, kMsgNoteTextTooLong,
       "ERROR: Note text too long (H-0)", 3, kFearNotes},
      {"a failed add: 9861 with the save's code", Note(kSadness, "1", "0", "0", "0", "0", "", "Sad"), 0, "", 1,
       kRlogError, kMsgNoteNotAdded, "ERROR: Note not added (H-24)", 4, {"1:2:12:3:<<old>>|"}},
      {"a failed rewrite: 2750", Note(kFear, "1", "bell", "kent", "2", "0", "Kent on bell", "x"), 0, "", 1,
       kRlogError, kMsgNoteNotSaved, "ERROR: Note not saved (H-24)", 3, kFearNotes},
      {"a failed delete: 2751", Note(kFear, "1", "0", "0", "0", "0", "Symptom note", ""), 0, "", 1, kRlogError,
       kMsgNoteNotDeleted, "ERROR: Note not deleted (H-24)", 3, kFearNotes},
      {"symptom not found: 2628", Note(Path("Mind", "Joy"), "1", "0", "0", "0", "0", "", "x"), 0, "", 0, kRlogError,
       kMsgSymptomNotFound, "ERROR: Symptom not found (H-9)", 3, kFearNotes},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZulHandle notes = FreshNotes("case" + std::to_string(index++));
    ASSERT_NE(notes, 0u);
    // Must come before the failure is armed, since this helper writes to the note table too and
    // would use up the counted write.
    if (!c.stored.empty()) SetSymptomNote(notes, c.stored);
    // The error stream runs on through the cases; this position cuts out what the current one
    // writes.
    const long written = std::ftell(errors_);
    // The applier saves or deletes once per record, so a count of 1 hits exactly that write.
    if (c.failingSave != 0) ZulFaultFailSave(ZulNoteKind(), (base_ / "note").c_str(), c.failingSave);
    // The applier works on the record's text in place; the copy leaves c.record as the reference
    // for the comparison below.
    RlogRecord r = c.record;
    // A successful case reports nothing, so without the reset the id of an earlier failure would
    // still be there.
    LastRlogErrorMsgId = 0;
    const int verdict = RlogSaveNote(r, errors_, symptoms_, notes, 0, c.flag);
    ZulFaultDisarm();
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    // Checked for failing cases as well, because RlogSaveNote restores the separators whatever the
    // verdict.
    EXPECT_EQ(std::string(r.Text), std::string(c.record.Text)) << "separators restored";
    const std::string entry = ErrorText().substr(static_cast<size_t>(written));
    if (c.heading.empty()) {
      EXPECT_EQ(entry, "");
    } else {
      EXPECT_EQ(entry.substr(0, entry.find('\n')), c.heading);
      // The record's fields follow, whole.
      RlogRecord fields = c.record;
      RlogFieldOffsets offsets;
      // Splits the copy so that each offset starts a string of its own; the case's record stays
      // whole.
      GetRlogFieldOffsets(fields.Text, offsets);
      // Remedy, author and degree are fields 3 to 5, then type is field 2 and slot field 6: the
      // entry's order differs from the record's.
      const std::string details = std::string("Note ") + (fields.Text + offsets[3]) + " by " +
                                  (fields.Text + offsets[4]) + " degree " + (fields.Text + offsets[5]) + " type " +
                                  (fields.Text + offsets[2]) + " slot " + (fields.Text + offsets[6]) +
                                  "\nBefore: " + (fields.Text + offsets[7]) + "\nAfter: " + (fields.Text + offsets[8]) +
                                  "\n" + std::string(76, '-') + "\n";
      // Only the heading and this tail are compared, so lines between them are left open.
      EXPECT_TRUE(entry.ends_with(details)) << entry;
    }
    // For a refused or failed record the expected list is the loaded one, which shows that nothing
    // was stored.
    EXPECT_EQ(Notes(notes, c.symptom), c.notes);
    DbCloseFile(notes);
  }
}

// The dispatch passes the run's replace option as the flag.
TEST_F(NoteOpsTest, TheDispatchPassesTheReplaceOption) {
  // Field 7 differs from the stored "Kent on bell", so the flag alone decides: 0 merges under the
  // line, 1 replaces.
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    const ZulHandle notes = FreshNotes("flag" + std::to_string(flag));
    ASSERT_NE(notes, 0u);
    RlogRecord r = Note(kFear, "1", "bell", "kent", "2", "0", "Kent before", "Kent anew");
    EXPECT_EQ(ApplyRlogOperation(r, errors_, symptoms_, extracts_, 0, 0, notes, 0, 0, 0, 0, flag, "run", views_),
              kRlogApplied);
    // The note by kent sorts last among Fear's notes, hence back().
    EXPECT_EQ(Notes(notes, 3).back(),
              flag != 0 ? "2:2:12:1:Kent anew|" : "2:2:12:1:Kent on bell" + kLine + "Kent anew|");
    DbCloseFile(notes);
  }
}

}  // namespace
