/*
 * Runs the starters and dialog 110 with a scripted user instead of windows, and looks at the
 * options each run would start with. SeeRun takes the place of both run tasks and copies the
 * global options into g_runs, so no log is applied. The fixture loads a small catalogue and
 * message table into a temporary folder and points the globals at them. A test hands its answers
 * to Play first, then calls a starter or opens the dialog, and last checks g_runs and the lines
 * the headless kit printed.
 */
#include "update_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_state.h"
#include "run_engine.h"
#include "run_options.h"
#include "run_test_support.h"
#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "progress.h"

namespace {

namespace fs = std::filesystem;

// What a run was started with.
struct RunSeen {
  // Texts are held as std::string copies, because the globals they come from are buffers that the
  // next run overwrites.
  std::string log;
  long first, last;
  int keepOwnLog;
  int atMode;
  int firstLanguage, addNotFound, replaceNotes;
  std::string comment, textLog, errorFile, statistics;
  int batch;
  std::string repertory, oldRepertory;
};
// One entry per started run; empty after a starter means that it refused or was cancelled. Tests
// that loop over cases clear it themselves.
std::vector<RunSeen> g_runs;

void SeeRun() {
  // The values go in by position, so their order must match the fields of RunSeen. They are taken
  // during the run because some do not outlast it: a transfer shows AtMode 1 here and 0 once the
  // starter is back.
  g_runs.push_back({CurrentLogFile, RunFirstRecord, RunLastRecord, OptKeepOwnLog, AtMode,
                    OptLogFirstLanguage, OptAddNotFound, OptReplaceNotes, RunComment,
                    OptTextLogFile, OptErrorFile, OptStatisticsFile, BatchRun,
                    CurrentCatalog.CatalogAbbrev, OldRepAbbrev});
}

// kind serves twice, as the table type given to the tool and as the base name in dir. SetUp later
// opens the table under that same base path.
void LoadTable(const fs::path& dir, const char* kind, const std::string& lines) {
  const fs::path source = dir / (std::string(kind) + ".txt");
  std::ofstream(source) << lines;
  const std::string base = (dir / kind).string();
  // The paths go to the shell unquoted, so dir must hold no blanks or shell characters; the
  // mkdtemp name meets this.
  const std::string command = std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + source.string();
  const int status = std::system(command.c_str());
  // WEXITSTATUS means something only after a normal exit, hence WIFEXITED first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

// Each row starts with number, kind and abbreviation. Entry 1 is the current repertory after
// SetUp, entry 3 serves as the old edition in the transfers, and entry 2 is run by its number. The
// tests rely on 99 being absent.
const char kCatalog[] =
    "1\t1\tSVEL92\tVelmarine 9.2\t0\ts\tc\te\tw1\tw2\tv\t\\data\\vel92\\\n"
    "2\t1\tCVEL92\tCorvale 9.2\t5\ts\tc\te\tw1\tw2\tv\t\\data\\cvel92\\\n"
    "3\t1\tVEL90\tVelmarine 9.0\t0\ts\tc\te\tw1\tw2\tv\t\\data\\vel90\\\n";

// The expected prompt "Records to run: n, n-m or n-" is 5326 and 5327 joined by a blank, so
// changing either text changes the range test too.
const char kMessages[] =
    "23\t1\tThe window could not be opened.\n"
    "5326\t1\tRecords to run:\n"
    "5327\t1\tn, n-m or n-\n"
    "5574\t1\tTransfert additions\n"
    "9822\t1\tNot a range: %s\n";

class UpdateCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/upd-XXXXXX";
    dir_ = mkdtemp(pattern);
    LoadTable(dir_, "catalog", kCatalog);
    LoadTable(dir_, "message", kMessages);
    MessageTable = MsgOpen((dir_ / "message").c_str(), 0, 1);
    ASSERT_NE(MessageTable, 0u);
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (dir_ / "catalog").c_str());
    UpdateCommandsRegisterResources();
    ProgressRegisterResources();
    RlogRunTask = &SeeRun;
    TextLogRunTask = &SeeRun;
    g_runs.clear();
    CurrentLogFile[0] = '\0';
    OldRepAbbrev[0] = '\0';
    AtMode = 0;
    BatchRun = 0;
    // A range that no starter sets by itself: a test that still finds 7 and 8 knows the range was
    // left alone.
    RunFirstRecord = 7;
    RunLastRecord = 8;
    // Must come after CatalogCatalogName is set, since it opens the catalogue by that name.
    MakeCurrent(1);
  }
  void TearDown() override {
    DbCloseFile(MessageTable);
    MessageTable = 0;
    // The task pointers are global and outlive the fixture, so the real runs are put back.
    RlogRunTask = &ApplyRlogFile;
    TextLogRunTask = &ApplyTextLogFile;
    // With an error_code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Looks the entry up by kind and number through a handle of its own, so CatalogHandle stays
  // untouched for the starters. The record is cleared first so that only the two key fields count.
  void MakeCurrent(uint16_t number) {
    const ZulHandle catalog = ZulOpenCatalog(CatalogCatalogName, 1, 1);
    ASSERT_NE(catalog, 0u);
    ZulClearCatalog(&CurrentCatalog);
    CurrentCatalog.CatalogKind = 1;
    CurrentCatalog.CatalogNumber = number;
    ASSERT_EQ(ZulFindFullCatalog(catalog, &CurrentCatalog, 0, kZulEqual), 0);
    DbCloseFile(catalog);
  }

  // Forgets the lines of the script before, so Printed speaks only of the latest one. The sink
  // captures this and must not be called after the fixture is gone.
  void Play(kit::Script script) {
    lines_.clear();
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
  }
  // Compares whole lines, so the expected text needs its prefix, such as "note: " or "error: ".
  bool Printed(const std::string& line) const {
    for (const auto& l : lines_) {
      if (l == line) return true;
    }
    return false;
  }
  std::string Lines() const {
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }

  fs::path dir_;
  std::vector<std::string> lines_;
};

// ---- the range prompt --------------------------------------------------------

struct RangeCase {
  const char* answer;  // nullptr: Cancel
  bool runs;
  // Read only when runs is true; the refused cases carry zeros.
  long first, last;
};

// A single number means from there to the end: "250" gives 250 to 99999999, not 250 to 250. An
// empty answer and "-" both give the whole log, and blanks around the numbers are ignored.
TEST_F(UpdateCommandsTest, OtherLogRunsTheRangeTheAnswerGives) {
  const RangeCase cases[] = {
      {"250", true, 250, 99999999},     {"250-300", true, 250, 300}, {"250-", true, 250, 99999999},
      {"", true, 0, 99999999},          {" 12 - 40 ", true, 12, 40}, {"-", true, 0, 99999999},
      {"abc", false, 0, 0},             {"12x-5", false, 0, 0},      {"1-2-3", false, 0, 0},
      {nullptr, false, 0, 0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(cancel)");
    g_runs.clear();
    kit::Script script;
    // The comment is asked before the range, and the script must answer in that order.
    script.Prompt("after the seminar");
    if (c.answer) {
      script.Prompt(c.answer);
    } else {
      script.PromptCancel();
    }
    Play(std::move(script));
    UpdateFromOtherRlog();
    // An answer left over would mean that the starter skipped one of its two questions.
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
    ASSERT_EQ(g_runs.size(), c.runs ? 1u : 0u) << Lines();
    // Also keeps the null answer of the Cancel case away from the string built below.
    if (!c.runs) continue;
    EXPECT_EQ(g_runs[0].first, c.first);
    EXPECT_EQ(g_runs[0].last, c.last);
    EXPECT_EQ(g_runs[0].comment, "after the seminar");
    EXPECT_TRUE(Printed(std::string("prompt: Records to run: n, n-m or n- -> ") + c.answer)) << Lines();
  }
}

TEST_F(UpdateCommandsTest, RangeNotNumbersIsRefusedWithANoteAndKeepsTheRange) {
  Play(kit::Script().Prompt("x").Prompt("ten"));
  UpdateFromOtherRlog();
  EXPECT_TRUE(g_runs.empty());
  EXPECT_TRUE(Printed("note: Not a range: ten")) << Lines();
  EXPECT_EQ(RunFirstRecord, 7);
  EXPECT_EQ(RunLastRecord, 8);
}

// Cancel at the comment does not stop the run, unlike Cancel at the range; it only empties the old
// comment.
TEST_F(UpdateCommandsTest, CommentCancelGoesOnWithAnEmptyComment) {
  std::snprintf(RunComment, sizeof RunComment, "old");
  Play(kit::Script().PromptCancel().Prompt("3"));
  UpdateFromOtherRlog();
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0].comment, "");
  EXPECT_EQ(g_runs[0].first, 3);
}

// The script holds one answer, and the 7 and 8 of SetUp reach the run unchanged.
TEST_F(UpdateCommandsTest, TextLogAsksTheCommentOnlyAndKeepsTheRange) {
  Play(kit::Script().Prompt("text run"));
  UpdateFromTextLog();
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0].comment, "text run");
  EXPECT_EQ(g_runs[0].first, 7);
  EXPECT_EQ(g_runs[0].last, 8);
}

// ---- the user's own log ----------------------------------------------------------

TEST_F(UpdateCommandsTest, OwnLogRunsTheLogOfTheLogFolderAndTheAbbreviation) {
  std::snprintf(LogFileDir, sizeof LogFileDir, "\\users\\kalvane\\log");
  // This starter asks no comment, so it has to empty the one left by an earlier run.
  std::snprintf(RunComment, sizeof RunComment, "left over");
  Play(kit::Script());
  ASSERT_EQ(InitRunOptions(2), 1);
  UpdateFromOwnRlog();
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0].log, "\\users\\kalvane\\log\\SVEL92");
  EXPECT_EQ(g_runs[0].comment, "");
  EXPECT_EQ(g_runs[0].atMode, 0);
}

// ---- runs of a catalogue entry -------------------------------------------------------

TEST_F(UpdateCommandsTest, RepertoryUpdateReadsTheEntryAndRunsTheWholeLogAsABatch) {
  // Entry 2 is not the current one, so CVEL92 in the run proves that the starter read the
  // catalogue. The range 7 to 8 must likewise give way to the whole log.
  std::snprintf(RunComment, sizeof RunComment, "left over");
  Play(kit::Script());
  StartRepertoryUpdate(2, 1);
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0].repertory, "CVEL92");
  EXPECT_EQ(g_runs[0].batch, 1);
  EXPECT_EQ(g_runs[0].first, 0);
  EXPECT_EQ(g_runs[0].last, 99999999);
  EXPECT_EQ(g_runs[0].comment, "");
  EXPECT_EQ(CatalogHandle, 0u);
}

TEST_F(UpdateCommandsTest, RunWithCurrentCatalogIsABatchRunOfTheCurrentRepertory) {
  MakeCurrent(3);
  Play(kit::Script());
  RunLogWithCurrentCatalog();
  ASSERT_EQ(g_runs.size(), 1u);
  EXPECT_EQ(g_runs[0].repertory, "VEL90");
  EXPECT_EQ(g_runs[0].batch, 1);
}

TEST_F(UpdateCommandsTest, RepertoryUpdateOfAMissingEntryRunsNothingAndABatchEnds) {
  Play(kit::Script());
  StartRepertoryUpdate(99, 1);
  EXPECT_TRUE(g_runs.empty());
  EXPECT_TRUE(Printed("error: The repertory 99 is not in the catalogue.")) << Lines();
  EXPECT_TRUE(run_test::ProgramEnded());
  // A failed lookup leaves the current repertory as it was.
  EXPECT_EQ(CurrentCatalog.CatalogNumber, 1);
}

// ---- dialog 110 and the transfer ----------------------------------------------------

kit::DialogAction ChooseOld(uint16_t number) {
  // Stands for a choice in dialog 101: the field's data item carries the catalogue number. The
  // number is captured by value because the step runs after this function has returned.
  return {kit::DialogAction::Call, 0, "", 0, [number](WINDOW dialog) {
            xvt_vobj_set_data(xvt_win_get_ctl(dialog, kTransferOldCtl), number);
          }};
}
kit::DialogAction SetLog(const char* path) { return {kit::DialogAction::Set, kTransferLogCtl, path}; }
kit::DialogAction Press(int ctl) { return {kit::DialogAction::Press, ctl}; }

// The dialog is modal, so the script must be set before this call, and the tests read the results
// right after it.
void OpenTransferDialog() {
  ASSERT_NE(xvt_dlg_create_res(WD_MODAL, kTransferDlgRes, EM_ALL, TransferAdditionsDlgHandler, 0), NULL_WIN);
}

TEST_F(UpdateCommandsTest, TransferShowsTheCurrentRepertoryAsTheNewOne) {
  std::string shown;
  long number = 0;
  // The fields are read in a Call step because they exist only while the dialog is open;
  // TransferDlg is checked there and again after the close.
  Play(kit::Script().Dialog(kTransferDlgRes, {{kit::DialogAction::Call, 0, "", 0,
                                               [&](WINDOW dialog) {
                                                 char text[100];
                                                 WINDOW field = xvt_win_get_ctl(dialog, kTransferNewCtl);
                                                 shown = xvt_vobj_get_title(field, text, sizeof text);
                                                 number = xvt_vobj_get_data(field);
                                                 EXPECT_EQ(TransferDlg, dialog);
                                               }},
                                              {kit::DialogAction::Close}}));
  OpenTransferDialog();
  EXPECT_EQ(shown, "Velmarine 9.2 (SVEL92)");
  EXPECT_EQ(number, 1);
  EXPECT_EQ(TransferDlg, NULL_WIN);
  EXPECT_TRUE(g_runs.empty());
}

TEST_F(UpdateCommandsTest, TransferRunsTheUpperCasedLogWithoutItsExtensionInTheAtMode) {
  // Every option set here is the opposite of what a transfer needs, so each later check shows that
  // the starter set it and did not just inherit it.
  std::snprintf(OptErrorFile, sizeof OptErrorFile, "old.err");
  std::snprintf(OptTextLogFile, sizeof OptTextLogFile, "old.txt");
  std::snprintf(OptStatisticsFile, sizeof OptStatisticsFile, "old.rpt");
  OptKeepOwnLog = 0;
  OptAddNotFound = 1;
  OptReplaceNotes = 0;
  OptLogFirstLanguage = 0;
  // The transfer first updates the user-defined entries, which needs both catalogues. Their list
  // files are written beside them, which is why they are looked for in dir_ below.
  std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", (dir_ / "remedy").c_str());
  std::snprintf(AuthorCatalogName, sizeof AuthorCatalogName, "%s", (dir_ / "author").c_str());
  DbCloseFile(ZulCreateRemed(RemedyCatalogName, 0, 1));
  DbCloseFile(ZulCreateAuthor(AuthorCatalogName, 0, 1));
  Play(kit::Script().Dialog(kTransferDlgRes,
                            {ChooseOld(3), SetLog("\\users\\ann\\kent.dat"), Press(kTransferStartCtl)}));
  OpenTransferDialog();
  ASSERT_EQ(g_runs.size(), 1u) << Lines();
  const RunSeen& run = g_runs[0];
  EXPECT_EQ(run.log, "\\USERS\\ANN\\KENT");
  EXPECT_EQ(run.atMode, 1);
  EXPECT_EQ(run.first, 0);
  // Nine nines, where the range prompt gives eight for an open end.
  EXPECT_EQ(run.last, 999999999);
  EXPECT_EQ(run.keepOwnLog, 1);
  EXPECT_EQ(run.firstLanguage, 1);
  EXPECT_EQ(run.addNotFound, 0);
  EXPECT_EQ(run.replaceNotes, 1);
  // The joined text is empty only if all four are.
  EXPECT_EQ(run.comment + run.textLog + run.errorFile + run.statistics, "");
  EXPECT_EQ(run.oldRepertory, "VEL90");
  EXPECT_EQ(run.repertory, "SVEL92");
  EXPECT_EQ(AtMode, 0);
  EXPECT_EQ(TransferDlg, NULL_WIN);
  // The user-defined entries were brought up to date first, silently.
  EXPECT_TRUE(fs::exists(dir_ / "rem_udef.lst"));
  EXPECT_TRUE(fs::exists(dir_ / "aut_udef.lst"));
  // The update of the user-defined entries notes its success only while AtMode is 0, so no note
  // may appear here.
  EXPECT_EQ(Lines().find("note: "), std::string::npos) << Lines();
}

// A leading '+' makes the start ask for a range. The sign and the extension are then dropped:
// "+kent.DAT" runs as "KENT".
TEST_F(UpdateCommandsTest, TransferOfAPlusLogAsksTheRange) {
  struct Case {
    const char* answer;  // nullptr: Cancel
    bool runs;
    long first, last;
  };
  const Case cases[] = {{"5-9", true, 5, 9}, {"40", true, 40, 99999999}, {nullptr, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(cancel)");
    g_runs.clear();
    kit::Script script;
    script.Dialog(kTransferDlgRes, {ChooseOld(3), SetLog("+kent.DAT"), Press(kTransferStartCtl)});
    if (c.answer) {
      script.Prompt(c.answer);
    } else {
      script.PromptCancel();
    }
    Play(std::move(script));
    OpenTransferDialog();
    // Holds after Cancel too: an abandoned transfer must not leave the mode on for the next run.
    EXPECT_EQ(AtMode, 0);
    ASSERT_EQ(g_runs.size(), c.runs ? 1u : 0u) << Lines();
    if (!c.runs) continue;
    EXPECT_EQ(g_runs[0].log, "KENT");
    EXPECT_EQ(g_runs[0].first, c.first);
    EXPECT_EQ(g_runs[0].last, c.last);
  }
}

// A refused start leaves the dialog open, so both scripts end with a Close step. The first half
// lacks the old edition; the second clears CurrentCatalog before opening, so the new one is
// missing.
TEST_F(UpdateCommandsTest, TransferStartWaitsForBothEditions) {
  Play(kit::Script().Dialog(kTransferDlgRes, {SetLog("kent"), Press(kTransferStartCtl), {kit::DialogAction::Close}}));
  OpenTransferDialog();
  EXPECT_TRUE(g_runs.empty());
  EXPECT_TRUE(Printed("note: Choose the old repertory first.")) << Lines();

  ZulClearCatalog(&CurrentCatalog);
  Play(kit::Script().Dialog(kTransferDlgRes,
                            {ChooseOld(3), SetLog("kent"), Press(kTransferStartCtl), {kit::DialogAction::Close}}));
  OpenTransferDialog();
  EXPECT_TRUE(g_runs.empty());
  EXPECT_TRUE(Printed("note: Choose the new repertory first.")) << Lines();
}

TEST_F(UpdateCommandsTest, TransferBrowseForTheLogWritesTheChosenPath) {
  std::string shown;
  Play(kit::Script()
           .Dialog(kTransferDlgRes, {Press(kTransferLogBrowseCtl),
                                     {kit::DialogAction::Call, 0, "", 0,
                                      [&](WINDOW dialog) {
                                        char text[260];
                                        shown = xvt_vobj_get_title(xvt_win_get_ctl(dialog, kTransferLogCtl),
                                                                   text, sizeof text);
                                      }},
                                     {kit::DialogAction::Close}})
           .File("/tmp/ann/Kent.dat"));
  OpenTransferDialog();
  // Only the last folder and the name are compared, with either separator. The name keeps its case
  // here; upper-casing comes with the start.
  EXPECT_TRUE(shown.ends_with("ann\\Kent.dat") || shown.ends_with("ann/Kent.dat")) << shown;
  EXPECT_TRUE(g_runs.empty());
}

TEST_F(UpdateCommandsTest, TransferBrowseForARepertoryThatCannotOpenSaysSo) {
  Play(kit::Script().Dialog(kTransferDlgRes, {Press(kTransferOldBrowseCtl), {kit::DialogAction::Close}}));
  OpenTransferDialog();
  // The field waiting for the choice is marked before dialog 101 opens, so the mark stands even
  // though the opening fails.
  EXPECT_EQ(TransferDlgField, 1);
  // Dialog 101 is the frame's and not registered here.
  EXPECT_TRUE(Printed("error: The window could not be opened.")) << Lines();
}

}  // namespace
