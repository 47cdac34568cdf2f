// The Repair menu's table items on a copy of the sample installation: each
// code's dialog line, deletes, rebuild and notes; all tables; the chains
// of the patient and cases files; a dialog that cannot be made or that the
// user closed under a note; no repertory chosen; the busy guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busy.h"
#include "maintenance.h"
#include "rebuild_test_util.h"

namespace {

using Texts = std::vector<std::string>;

struct Table {
  const char* kind;
  const char* base;  // under the installation's root
};

struct CodeCase {
  int code;
  uint16_t repertory;  // catalogue number of the current repertory
  Texts lines;         // the dialog's second lines
  std::string path;    // the table's path, in the notes
  std::vector<Table> tables;
  std::vector<const char*> data;     // the data files a missing table lacks
  std::vector<const char*> indexes;  // its index files
  bool deletesIndexes;               // before the rebuild
  bool missingPassedOver;            // KovraError 12 shows nothing
};

const std::vector<CodeCase>& CodeCases() {
  static const std::vector<CodeCase> cases{
      {1, 1, {"Rebuilding ..\\data\\vel92\\symptom"}, "..\\data\\vel92\\symptom",
       {{"symptom", "data/vel92/symptom"}}, {"data/vel92/symptom.dat"}, {"data/vel92/symptom.idx"}, true, false},
      {2, 1, {"Rebuilding ..\\data\\vel92\\word1"}, "..\\data\\vel92\\word1",
       {{"word", "data/vel92/word1"}}, {"data/vel92/word1.dat"}, {"data/vel92/word1.idx"}, true, false},
      {3, 1, {"Rebuilding ..\\data\\vel92\\word2"}, "..\\data\\vel92\\word2",
       {{"word", "data/vel92/word2"}}, {"data/vel92/word2.dat"}, {"data/vel92/word2.idx"}, true, false},
      {4, 1, {"Rebuilding ..\\data\\vel92\\extract"}, "..\\data\\vel92\\extract",
       {{"extract", "data/vel92/extract"}}, {"data/vel92/extract.dat"}, {"data/vel92/extract.idx"}, true, false},
      {5, 1, {"Rebuilding ..\\data\\vel92\\view"}, "..\\data\\vel92\\view",
       {{"view", "data/vel92/view"}}, {"data/vel92/view.dat"}, {"data/vel92/view.idx"}, true, false},
      // The line names LogFileDir (..\journal here), the log lies in NetLogFileDir.
      {6, 1, {"Rebuilding ..\\journal\\SVEL92"}, "..\\log\\SVEL92",
       {{"rlog", "log/SVEL92"}}, {"log/SVEL92.dat"}, {"log/SVEL92.idx"}, false, true},
      // The line says "note", the table rebuilt is "Note": the same file.
      {7, 1, {"Rebuilding ..\\data\\vel92\\note"}, "..\\data\\vel92\\Note",
       {{"note", "data/vel92/note"}}, {"data/vel92/note.dat"}, {"data/vel92/note.idx"}, false, true},
      {8, 1, {"Rebuilding ..\\cases\\repert 1", "Rebuilding ..\\cases\\repert 2"}, "..\\cases\\repert",
       {{"cas1", "cases/repert"}, {"cas2", "cases/repert"}}, {"cases/repert.da1", "cases/repert.da2"},
       {"cases/repert.id1", "cases/repert.id2"}, true, false},
      {9, 1,
       {"Rebuilding ..\\patient\\patient 1", "Rebuilding ..\\patient\\patient 2", "Rebuilding ..\\patient\\patient 3",
        "Rebuilding ..\\patient\\patient 4", "Rebuilding ..\\patient\\patient 5"},
       "..\\patient\\patient",
       {{"patient", "patient/patient"}, {"consultation", "patient/patient"}, {"diag", "patient/patient"},
        {"prem", "patient/patient"}, {"defdiag", "system/diag1"}, {"defdiag", "system/diag4"},
        {"defdiag", "system/diag7"}},
       {"patient/patient.da1"}, {"patient/patient.id3"}, false, false},
      {10, 1, {"Rebuilding ..\\data\\vel92\\link"}, "..\\data\\vel92\\Link",
       {{"link", "data/vel92/link"}}, {"data/vel92/link.dat"}, {"data/vel92/link.idx"}, false, true},
      // The relations of the sample's second repertory.
      {11, 2, {"Rebuilding ..\\data\\cvel92\\extrspt"}, "..\\data\\cvel92\\ExtrSpt",
       {{"exsp", "data/cvel92/extrspt"}}, {"data/cvel92/extrspt.dat"}, {"data/cvel92/extrspt.idx"}, false, true},
      {12, 1, {"Rebuilding ..\\system\\author"}, "..\\system\\author",
       {{"author", "system/author"}}, {"system/author.dat"}, {"system/author.idx"}, false, true},
      {13, 1, {"Rebuilding ..\\system\\remed"}, "..\\system\\remed",
       {{"remedy", "system/remed"}}, {"system/remed.dat"}, {"system/remed.idx"}, false, true},
  };
  return cases;
}

std::string RepertoryName(uint16_t number) {
  return number == 2 ? "Corvale Clinical Companion 9.2" : "Velmarine 9.2 English";
}

class TableRebuildTest : public RebuildInstallation {};

TEST_F(TableRebuildTest, EachCodeRebuildsItsTable) {
  for (const CodeCase& c : CodeCases()) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    Choose(c.repertory);

    // The table there: rebuilt, whole afterwards, and a single table says so.
    Play();
    RebuildTablesByCode(c.code);
    Texts expected;
    for (const std::string& line : c.lines) expected.push_back(Working(line, RepertoryName(c.repertory)));
    expected.push_back(Rebuilt(c.path));
    EXPECT_EQ(Shown(), expected) << Lines();
    for (const Table& t : c.tables) EXPECT_EQ(Check(t.kind, t.base), 0) << t.kind << " " << t.base;
    EXPECT_EQ(WorkingDlgWin, NULL_WIN);
    EXPECT_FALSE(OperationIsRunning());

    // The table gone (its data files): code 12, passed over or reported;
    // the index files deleted first or left alone.
    for (const char* data : c.data) Remove(data);
    Play();
    RebuildTablesByCode(c.code);
    Texts failed;
    if (!c.missingPassedOver) {
      failed.push_back(Working(c.lines.front(), RepertoryName(c.repertory)));
      if (c.code == 8) {
        failed.push_back(Failed(c.path, 12));
        failed.push_back(Working(c.lines.back(), RepertoryName(c.repertory)));
      }
      failed.push_back(Failed(c.path, 12));
    } else {
      failed.push_back(Working(c.lines.front(), RepertoryName(c.repertory)));
    }
    EXPECT_EQ(Shown(), failed) << Lines();
    for (const char* index : c.indexes) EXPECT_EQ(Exists(index), !c.deletesIndexes) << index;
  }
}

TEST_F(TableRebuildTest, AllTablesInTheirOrderWithoutThePatientFileOrANote) {
  Remove("patient/patient.id3");
  Play();
  RebuildTablesByCode(0);
  // The sample's first repertory has no relations: passed over in silence.
  const Texts expected{
      Working("Rebuilding ..\\cases\\repert 1"),       Working("Rebuilding ..\\cases\\repert 2"),
      Working("Rebuilding ..\\data\\vel92\\symptom"),  Working("Rebuilding ..\\data\\vel92\\word1"),
      Working("Rebuilding ..\\data\\vel92\\word2"),    Working("Rebuilding ..\\data\\vel92\\extract"),
      Working("Rebuilding ..\\data\\vel92\\view"),     Working("Rebuilding ..\\journal\\SVEL92"),
      Working("Rebuilding ..\\data\\vel92\\note"),     Working("Rebuilding ..\\data\\vel92\\link"),
      Working("Rebuilding ..\\data\\vel92\\extrspt"), Working("Rebuilding ..\\system\\author"),
      Working("Rebuilding ..\\system\\remed"),
  };
  EXPECT_EQ(Shown(), expected) << Lines();
  EXPECT_FALSE(Exists("patient/patient.id3")) << "the patient file is never part of it";
  for (const Table& t : {Table{"symptom", "data/vel92/symptom"}, Table{"rlog", "log/SVEL92"},
                         Table{"cas2", "cases/repert"}, Table{"remedy", "system/remed"}}) {
    EXPECT_EQ(Check(t.kind, t.base), 0) << t.base;
  }

  // A failure is told and the others are still rebuilt.
  Remove("data/vel92/word1.dat");
  Remove("data/vel92/view.idx");
  Remove("system/remed.idx");
  Play();
  RebuildTablesByCode(0);
  Texts withFailure = expected;
  withFailure.insert(withFailure.begin() + 4, Failed("..\\data\\vel92\\word1", 12));
  EXPECT_EQ(Shown(), withFailure) << Lines();
  EXPECT_EQ(Check("view", "data/vel92/view"), 0);
  EXPECT_EQ(Check("remedy", "system/remed"), 0);
}

TEST_F(TableRebuildTest, PatientChainStopsAtItsFirstFailure) {
  // The consultations are gone: one note, no diagnosis or Prem tables, no
  // success note. The rebuild deletes nothing, so an index it would have
  // made again stays missing.
  Remove("patient/patient.da4");
  Remove("patient/patient.id6");
  Remove("system/diag1.idx");
  Play();
  RebuildTablesByCode(9);
  EXPECT_EQ(Shown(), (Texts{Working("Rebuilding ..\\patient\\patient 1"), Working("Rebuilding ..\\patient\\patient 2"),
                            Failed("..\\patient\\patient", 12)}))
      << Lines();
  EXPECT_FALSE(Exists("patient/patient.id6"));
  EXPECT_FALSE(Exists("system/diag1.idx"));
  EXPECT_EQ(WorkingDlgWin, NULL_WIN);
}

TEST_F(TableRebuildTest, PatientChainGoesOnPastAFailingDiagnosisTable) {
  Remove("system/diag3.dat");
  for (int n : {1, 2, 4, 5, 6, 7}) Remove("system/diag" + std::to_string(n) + ".idx");
  Play();
  RebuildTablesByCode(9);
  Texts expected;
  for (int step = 1; step <= 5; ++step) expected.push_back(Working("Rebuilding ..\\patient\\patient " + std::to_string(step)));
  expected.push_back(Failed("..\\system\\diag", 12));  // without the number
  expected.push_back(Rebuilt("..\\patient\\patient"));
  EXPECT_EQ(Shown(), expected) << Lines();
  for (int n : {1, 2, 4, 5, 6, 7}) EXPECT_EQ(Check("defdiag", "system/diag" + std::to_string(n)), 0) << n;
}

TEST_F(TableRebuildTest, CasesPairGoesOnAfterAFailingFirstTable) {
  Remove("cases/repert.da1");
  Play();
  RebuildTablesByCode(8);
  EXPECT_EQ(Shown(), (Texts{Working("Rebuilding ..\\cases\\repert 1"), Failed("..\\cases\\repert", 12),
                            Working("Rebuilding ..\\cases\\repert 2"), Rebuilt("..\\cases\\repert")}))
      << Lines();
  EXPECT_EQ(Check("cas2", "cases/repert"), 0);
  EXPECT_FALSE(Exists("cases/repert.id1"));
}

TEST_F(TableRebuildTest, ADialogThatCannotBeMadeLeavesTheRebuildsGoing) {
  // The toolkit makes no window once the application is ending.
  Play();
  xvt_app_destroy();
  Remove("cases/repert.id2");
  RebuildTablesByCode(8);
  RebuildTablesByCode(9);
  const std::string cannot = "error: The window could not be opened.";
  EXPECT_EQ(Shown(), (Texts{cannot, Rebuilt("..\\cases\\repert"), cannot, Rebuilt("..\\patient\\patient")}))
      << Lines();
  EXPECT_EQ(Check("cas2", "cases/repert"), 0);
  EXPECT_EQ(WorkingDlgWin, NULL_WIN);
}

TEST_F(TableRebuildTest, TheUserClosesTheDialogWhileANoteWaits) {
  // Each note closes the dialog with its close box while it waits; the
  // steps after it change and close no dialog.
  int closed = 0;
  onLine_ = [&](const std::string& line) {
    if (!line.starts_with("note: ") || WorkingDlgWin == NULL_WIN) return;
    EVENT ev{};
    ev.type = E_CLOSE;
    xvt_win_dispatch_event(WorkingDlgWin, &ev);
    ++closed;
  };
  Remove("cases/repert.da1");
  Remove("system/diag2.dat");
  RebuildTablesByCode(8);
  EXPECT_EQ(WorkingDlgWin, NULL_WIN);
  RebuildTablesByCode(9);
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(WorkingDlgWin, NULL_WIN);
  EXPECT_EQ(Shown(), (Texts{Working("Rebuilding ..\\cases\\repert 1"), Failed("..\\cases\\repert", 12),
                            Rebuilt("..\\cases\\repert"),
                            Working("Rebuilding ..\\patient\\patient 1"),
                            Working("Rebuilding ..\\patient\\patient 2"),
                            Working("Rebuilding ..\\patient\\patient 3"),
                            Working("Rebuilding ..\\patient\\patient 4"),
                            Working("Rebuilding ..\\patient\\patient 5"), Failed("..\\system\\diag", 12),
                            Rebuilt("..\\patient\\patient")}))
      << Lines();
  EXPECT_EQ(Check("cas2", "cases/repert"), 0);
  EXPECT_EQ(Check("defdiag", "system/diag7"), 0);
}

TEST_F(TableRebuildTest, NoRepertoryChosen) {
  Choose(0);
  const std::string none = "note: No repertory is chosen: the tables of a repertory were passed over.";
  for (int code : {1, 2, 3, 4, 5, 6, 7, 10, 11}) {
    Play();
    RebuildTablesByCode(code);
    EXPECT_EQ(Shown(), Texts{none}) << code << "\n" << Lines();
  }
  // All tables: one note for the command, the others rebuilt, the first
  // line of the dialog empty.
  Remove("system/author.idx");
  Play();
  RebuildTablesByCode(0);
  EXPECT_EQ(Shown(), (Texts{Working("Rebuilding ..\\cases\\repert 1", ""), Working("Rebuilding ..\\cases\\repert 2", ""),
                            none, Working("Rebuilding ..\\system\\author", ""),
                            Working("Rebuilding ..\\system\\remed", "")}))
      << Lines();
  EXPECT_EQ(Check("author", "system/author"), 0);
  Play();
  RebuildTablesByCode(13);
  EXPECT_EQ(Shown(), (Texts{Working("Rebuilding ..\\system\\remed", ""), Rebuilt("..\\system\\remed")})) << Lines();
}

TEST_F(TableRebuildTest, EveryCommandHoldsTheBusyGuard) {
  Texts guarded;
  onLine_ = [&](const std::string& line) {
    if (line.starts_with("note: ") || line.starts_with("working: ")) guarded.push_back(OperationIsRunning() ? "held" : "free");
  };
  RebuildTablesByCode(12);
  EXPECT_EQ(guarded, (Texts{"held", "held"}));
  EXPECT_FALSE(OperationIsRunning());

  // Under another operation nothing is rebuilt.
  onLine_ = nullptr;
  Remove("system/author.idx");
  OperationBegin();
  Play();
  RebuildTablesByCode(12);
  OperationEnd();
  EXPECT_EQ(Shown().size(), 1u) << Lines();
  EXPECT_TRUE(HasPrefix("note: Another operation is running.")) << Lines();
  EXPECT_FALSE(Exists("system/author.idx"));
}

}  // namespace
