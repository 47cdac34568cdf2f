/*
 * Compares whole entries as text and then follows the same path through the state it leaves
 * behind. Records come from the fixture, get a fixed date, time and id, and are split into fields
 * before RlogErrorEntry renders them; ReportRlogError does that split itself when it is given no
 * offsets, so it needs the text joined. It also sets the two Last globals, which CountRunError
 * reads, so the counting test sets those globals directly and needs no record or file.
 */
#include "error_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "repertory_fixture_test_util.h"

namespace {

namespace fs = std::filesystem;
using fixture::Path;
using fixture::Record;

const std::string kDashes(76, '-');

class ErrorReportTest : public fixture::Repertory {
 protected:
  // Takes the record by value and returns the stamped copy, so the calls can stand inside the case
  // table. The date is checked with EXPECT because an ASSERT can't be used in a function that
  // returns a value.
  RlogRecord Dated(RlogRecord r) {
    long day = 0;
    EXPECT_NE(DateCharToLong(1, &day, "dd.mm.yyyy", "18.12.2026"), 0);
    r.Date = static_cast<uint32_t>(day);
    // Seconds since midnight: 3723 = 1 * 3600 + 2 * 60 + 3, which the entries must show as
    // 01:02:03.
    r.Time = 3723;
    r.RlogId = 42;
    return r;
  }
};

TEST_F(ErrorReportTest, EntriesPerKindAndOperation) {
  const std::string record = "Record 42 of 18.12.2026 at 01:02:03, user 5\n";
  struct Case {
    const char* name;
    RlogRecord record;
    long message;
    int kind;
    int libraryError;
    std::string entry;
  };
  // The applied case passes library error 7 and expects no code at all, while the errors and
  // warnings show theirs even when it is 0. For operation 16 the second path is the entry's
  // symptom and the first one stands under "Other".
  const std::vector<Case> cases = {
      {"error of operation 1 with the library's code",
       Dated(Record(1, {"0", Path("Mind", "Anxiety"), "xyz", "kent", "1", "4"})), 2736, 1, 14,
       "ERROR: Remedy unknown (H-14)\n" + record + "Symptom [0] Mind \x02 Anxiety\nOperation: Degree changed\n" +
           "xyz by kent from 1 to 4\n" + kDashes + "\n"},
      {"warning of operation 3, code 0", Dated(Record(3, {"0", Path("Mind"), "acon", "kent", "3"})), 2745, 2, 0,
       "WARNING: Entry already there (H-0)\n" + record + "Symptom [0] Mind\nOperation: Remedy added\n" +
           "acon by kent degree 3\n" + kDashes + "\n"},
      {"applied record", Dated(Record(2, {"1", Path("Kopf"), "calc", "bog", "2"})), 5383, 0, 7,
       "APPLIED\n" + record + "Symptom [1] Kopf\nOperation: Remedy deleted\ncalc by bog degree 2\n" + kDashes +
           "\n"},
      {"operation 16: no symptom line, both symptoms in the details",
       Dated(Record(16, {"0", Path("Mind", "Fear"), Path("Head")})), 2628, 1, 0,
       "ERROR: Symptom not found (H-0)\n" + record + "Operation: Relation added\nSymptom [0] Head\n" +
           "Other [0] Mind \x02 Fear\n" + kDashes + "\n"},
      {"operation 18", Dated(Record(18, {"0", Path("Head"), "3", "0"})), 2652, 2, 0,
       "WARNING: Not applied by this version (H-0)\n" + record + "Symptom [0] Head\nOperation: Marks\nMarks 3 0\n" +
           kDashes + "\n"},
      {"a code without a name", Dated(Record(77, {"0", Path("Head")})), 2651, 1, 0,
       "ERROR: Unknown operation (H-0)\n" + record + "Symptom [0] Head\nOperation: 77\n" + kDashes + "\n"},
      {"a failed chain step names the remedy, which is never a template",
       Dated(Record(3, {"0", Path("Mind"), "a%sb%d", "kent", "3"})), kMsgChainNotChanged, 1, 24,
       "ERROR: Chain of a%sb%d not changed (H-24)\n" + record + "Symptom [0] Mind\nOperation: Remedy added\n" +
           "a%sb%d by kent degree 3\n" + kDashes + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Splitting changes the text in place, so it works on a copy of the constant case.
    RlogRecord r = c.record;
    RlogFieldOffsets offsets;
    GetRlogFieldOffsets(r.Text, offsets);
    EXPECT_EQ(RlogErrorEntry(c.message, r, offsets, c.kind, c.libraryError), c.entry);
  }
}

TEST_F(ErrorReportTest, ReportWritesRemembersAndKeepsKovraError) {
  // Kept unsplit: it gives both the text to compare with and the length a later restore needs.
  const RlogRecord joined = Dated(Record(3, {"0", Path("Mind"), "acon", "kent", "3"}));
  RlogRecord r = joined;
  // The entry takes its "(H-14)" from this global, and the value must still be there after the
  // writing.
  KovraError = 14;
  ReportRlogError(errors_, 2745, r, nullptr, 2);
  EXPECT_EQ(KovraError, 14);
  EXPECT_EQ(LastRlogErrorMsgId, 2745);
  EXPECT_EQ(LastRlogErrorKind, 2);
  const std::string text = ErrorText();
  EXPECT_EQ(text.substr(0, text.find('\n')), "WARNING: Entry already there (H-14)");
  EXPECT_EQ(std::string(r.Text), "0");  // split here and left split
  // The length has to come from the joined copy: strlen of the split text stops at the first
  // separator and would give 1.
  RestoreRlogSeparators(r.Text, std::strlen(joined.Text));
  EXPECT_EQ(std::string(r.Text), std::string(joined.Text));

  // An applied record's entry leaves the kind at 0; with no file nothing
  // is written but the message is still remembered.
  ReportRlogError(errors_, kAppliedRecordMsg, r, nullptr, 0);
  EXPECT_EQ(LastRlogErrorKind, 0);
  // The file's size is the reference for the next call, which has no file and must leave it
  // unchanged.
  const size_t written = ErrorText().size();
  ReportRlogError(nullptr, 2738, r, nullptr, 2);
  EXPECT_EQ(LastRlogErrorMsgId, 2738);
  EXPECT_EQ(LastRlogErrorKind, 2);
  EXPECT_EQ(ErrorText().size(), written);
}

TEST_F(ErrorReportTest, LongNoteTextsAreWrittenWhole) {
  const std::string previous(5000, 'p');
  RlogRecord r = Dated(Record(4, {"0", Path("Head"), "1", "acon", "kent", "2", "0", previous, "new"}));
  RlogFieldOffsets offsets;
  GetRlogFieldOffsets(r.Text, offsets);
  const std::string entry = RlogErrorEntry(2652, r, offsets, 2, 0);
  // The line feeds around both texts are part of what is searched for, so a "Before" line cut
  // short of its 5000 characters can't match.
  EXPECT_NE(entry.find("Note acon by kent degree 2 type 1 slot 0\nBefore: " + previous + "\nAfter: new\n"),
            std::string::npos);
}

// The message table of a translator whose texts ask for more, fewer or
// other values than the entry gives: every entry is still written, filled
// as far as it goes, and texts given as values are never filled.
TEST_F(ErrorReportTest, MessagesWithOtherConversionsAreWrittenAsFarAsTheyFill) {
  const fs::path source = dir_ / "reworded.txt";
  {
    // The inner block closes the stream, which writes the text out before zultool reads it.
    std::ofstream out(source);
    out << "2729\t1\tRecord %ld of %s at %s, user %d %s %s %s %n\n"  // more than the four values
           "2732\t1\tERROR %s: \n"                                  // shown as it is
           "2733\t1\tSymptom %q [%s] %x %-8s| 100%% %\n"            // unknown conversions
           "2734\t1\t%s by %s\n"                                    // fewer than the four values
           "2736\t1\tRemedy %s unknown (%d)\n"                      // a value of the first line
           "2629\t1\tDegree %s changed\n"
           "2730\t1\tOperation: \n";
  }
  const std::string base = (dir_ / "reworded").string();
  const std::string command = std::string(ZULTOOL_PATH) + " load message " + base + " <" + source.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The fixture's table is closed first, since the next line overwrites the only handle this test
  // has for it.
  DbCloseFile(MessageTable);
  MessageTable = MsgOpen(base.c_str(), 0, 1);
  ASSERT_NE(MessageTable, 0u);

  RlogRecord r = Dated(Record(1, {"0", Path("Mind", "Anxiety"), "xyz", "kent", "1", "4"}));
  const std::string joined = r.Text;
  // Four values fill the first four conversions of the record line; its three further %s become
  // empty, which leaves four spaces before the untouched %n. In the symptom line %q and %x stay as
  // they are and take no value, so "0" and the path go to the two string conversions. "%s by %s"
  // drops the last two values, 1 and 4. The remedy and degree texts are themselves values here, so
  // their own %s and %d remain.
  const std::string expected = "ERROR %s: Remedy %s unknown (%d) (H-14)\n"
                               "Record 42 of 18.12.2026 at 01:02:03, user 5    %n\n"
                               "Symptom %q [0] %x Mind \x02 Anxiety| 100% %\n"
                               "Operation: Degree %s changed\n"
                               "xyz by kent\n" +
                               kDashes + "\n";
  RlogFieldOffsets offsets;
  GetRlogFieldOffsets(r.Text, offsets);
  EXPECT_EQ(RlogErrorEntry(2736, r, offsets, kRlogErrorKind, 14), expected);

  // ReportRlogError splits the text again, and without the separators it would find only the first
  // field.
  RestoreRlogSeparators(r.Text, joined.size());
  KovraError = 14;
  ReportRlogError(errors_, 2736, r, nullptr, kRlogErrorKind);
  EXPECT_EQ(ErrorText(), expected);
}

TEST(RunErrorCountsTest, CountsPerMessageAndKindInTwentyFiveSlots) {
  ClearRunErrorCounts();
  // Stands in for a report: CountRunError takes no arguments and reads the message and kind from
  // these two globals.
  auto count = [](int32_t id, int32_t kind) {
    LastRlogErrorMsgId = id;
    LastRlogErrorKind = kind;
    CountRunError();
  };
  count(2736, 1);
  count(2736, 2);  // same message, other kind: a slot of its own
  count(2736, 1);
  // The two pairs of 2736 hold indexes 0 and 1, so these 23 messages take indexes 2 to 24 and fill
  // the table.
  for (int32_t id = 3000; id < 3023; ++id) count(id, 1);  // slots 3 to 25
  count(4000, 1);                                          // the 26th: not counted
  count(3010, 1);                                          // counted already: still counts
  EXPECT_EQ(RunErrorCounts[0].Count, 2);
  EXPECT_EQ(RunErrorCounts[0].MsgId, 2736);
  EXPECT_EQ(RunErrorCounts[0].Kind, 1);
  EXPECT_EQ(RunErrorCounts[1].Count, 1);
  EXPECT_EQ(RunErrorCounts[1].Kind, 2);
  // Index 2 + (3010 - 3000) = 12; its count of 2 shows that a full table still counts the pairs it
  // already has.
  EXPECT_EQ(RunErrorCounts[12].MsgId, 3010);
  EXPECT_EQ(RunErrorCounts[12].Count, 2);
  EXPECT_EQ(RunErrorCounts[24].MsgId, 3022);
  for (const RunErrorCount& slot : RunErrorCounts) EXPECT_NE(slot.MsgId, 4000);
  ClearRunErrorCounts();
  // The count alone is checked, because a count of 0 is what makes a slot free.
  EXPECT_EQ(RunErrorCounts[0].Count, 0);
}

}  // namespace
