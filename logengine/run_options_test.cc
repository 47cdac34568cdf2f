/*
 * Checks what InitRunOptions leaves for each mode, how RunOptionsTextBase cuts a path, the order
 * of the dialog's localization table, and dialog 111 itself, driven by scripted answers. The
 * fixture gives the log folder, the abbreviation and the current log known values and replaces
 * both run tasks with lambdas that only record that they were called. A dialog test works in two
 * steps: InitRunOptions runs under one script, then a second script is installed and the dialog is
 * created, since the dialog shows the options the first step set.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "localize.h"
#include "progress.h"
#include "kit.h"
#include "log_prefs_dialog.h"
#include "rlog.h"
#include "run_options.h"
#include "update_commands.h"

namespace {

// Both lists stand at namespace scope so that the lambdas of the fixture can append to them
// without capturing anything. Lines takes the text the headless toolkit reports.
std::vector<std::string> Lines;
// One entry a started run: "log " or "text " tells which task was called, and the rest is
// CurrentLogFile at that moment.
std::vector<std::string> RunsStarted;

class RunOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lists and the options are globals that outlive a test, so what an earlier test left has
    // to go first.
    Lines.clear();
    RunsStarted.clear();
    std::snprintf(LogFileDir, sizeof LogFileDir, "%s", "\\data\\log");
    std::snprintf(CurrentCatalog.CatalogAbbrev, sizeof CurrentCatalog.CatalogAbbrev, "%s", "KNT");
    // Differs from the own log "\data\log\KNT", so a mode that sets the log can be told from one
    // that leaves it alone.
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", "\\given\\run");
    RlogRunTask = [] { RunsStarted.push_back(std::string("log ") + CurrentLogFile); };
    TextLogRunTask = [] { RunsStarted.push_back(std::string("text ") + CurrentLogFile); };
    ProgressRegisterResources();
  }
  // Installs a new script but does not clear Lines; a test that counts lines from one step must
  // clear them itself.
  void Use(kit::Script script) {
    kit::UseHeadless(std::move(script), [](const std::string& line) { Lines.push_back(line); });
  }
};

// What InitRunOptions leaves, one row a mode.
struct ModeCase {
  int mode;
  const char* chosenFile;  // answer of the file box, nullptr when none is shown
  const char* log;
  // The output names without their extension. It differs from log only where mode 4 cuts the
  // listing's own extension.
  const char* base;
  const char* textLogExtension;
  int replaceNotes, keepOwnLog, doubleNotes;
};

TEST_F(RunOptionsTest, DefaultsPerMode) {
  const ModeCase cases[] = {
      {1, nullptr, "\\given\\run", "\\given\\run", ".txt", 0, 1, 1},
      {2, nullptr, "\\data\\log\\KNT", "\\data\\log\\KNT", ".txt", 1, 0, 0},
      // The file box answers a native path; the options keep the stored form.
      {3, "/tmp/logs/other.dat", "\\tmp\\logs\\other", "\\tmp\\logs\\other", ".txt", 1, 1, 0},
      {4, "/tmp/a.b/list.txt", "\\tmp\\a.b\\list.txt", "\\tmp\\a.b\\list", ".edt", 1, 1, 0},
      {4, "/tmp/a.b/list", "\\tmp\\a.b\\list", "\\tmp\\a.b\\list", ".edt", 1, 1, 0},
      {5, nullptr, "\\data\\log\\KNT", "\\data\\log\\KNT", ".txt", 1, 1, 0},
      {6, nullptr, "\\given\\run", "\\given\\run", ".txt", 1, 1, 0},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.chosenFile ? std::string(" ") + c.chosenFile : ""));
    // The row before may have changed the log, and modes 1 and 6 derive their names from it, so
    // each row starts from the same one.
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", "\\given\\run");
    kit::Script script;
    // An answer is queued only for rows that expect a file box; the check for leftover script
    // lines at the end of the loop would show a box that never came.
    if (c.chosenFile) script.File(c.chosenFile);
    Use(std::move(script));
    // Leftovers of an earlier run must not survive.
    OptBackupLog = OptBackupRepertory = 0;
    OptAddNotFound = 1;
    OptLogFirstLanguage = 0;
    RunFirstRecord = 7;
    RunLastRecord = 9;

    ASSERT_EQ(InitRunOptions(c.mode), 1);
    EXPECT_STREQ(CurrentLogFile, c.log);
    EXPECT_EQ(std::string(OptErrorFile), std::string(c.base) + ".err");
    EXPECT_EQ(std::string(OptStatisticsFile), std::string(c.base) + ".rpt");
    EXPECT_EQ(std::string(OptTextLogFile), std::string(c.base) + c.textLogExtension);
    EXPECT_EQ(OptReplaceNotes, c.replaceNotes);
    EXPECT_EQ(OptKeepOwnLog, c.keepOwnLog);
    EXPECT_EQ(OptCheckDoubleNotes, c.doubleNotes);
    EXPECT_EQ(OptBackupLog, 1);
    EXPECT_EQ(OptBackupRepertory, 1);
    EXPECT_EQ(OptAddNotFound, 0);
    EXPECT_EQ(OptLogFirstLanguage, 1);
    EXPECT_EQ(RunFirstRecord, 0);
    EXPECT_EQ(RunLastRecord, 99999999);
    const std::string backup = OptBackupFolder;
    // "\BACKUP" has 7 characters. Only this tail is compared, because the part before it depends
    // on the folder the test is started in.
    EXPECT_EQ(backup.substr(backup.size() - 7), "\\BACKUP");
    EXPECT_STREQ(BackupBaseFolder, OptBackupFolder);
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
  }
}

TEST_F(RunOptionsTest, CancelledFileBoxKeepsTheLogAndSetsTheDefaults) {
  for (int mode : {3, 4}) {
    Use(kit::Script().FileCancel());
    // A value unlike the default serves as a probe: back at 0 it shows that SetDefaults ran
    // although the box was cancelled.
    OptAddNotFound = 1;
    EXPECT_EQ(InitRunOptions(mode), 0);
    EXPECT_STREQ(CurrentLogFile, "\\given\\run");
    EXPECT_EQ(OptAddNotFound, 0);
  }
  // The same probe the other way round: it must still be 1 after modes 0 and 7, which are turned
  // away before the defaults are set.
  OptAddNotFound = 1;
  EXPECT_EQ(InitRunOptions(0), 0);
  EXPECT_EQ(InitRunOptions(7), 0);
  EXPECT_EQ(OptAddNotFound, 1);  // a mode outside 1 to 6 changes nothing
}

TEST(RunOptionsTextBaseTest, OnlyTheFileNamesExtensionIsCut) {
  EXPECT_EQ(RunOptionsTextBase("\\a.b\\list.txt"), "\\a.b\\list");
  EXPECT_EQ(RunOptionsTextBase("\\a.b\\list"), "\\a.b\\list");
  // Only the last extension goes, so "list.old.txt" keeps its ".old".
  EXPECT_EQ(RunOptionsTextBase("\\a\\list.old.txt"), "\\a\\list.old");
  EXPECT_EQ(RunOptionsTextBase("list"), "list");
}

TEST(LogPrefsLocalizationTest, TitleThenControlsInOrder) {
  EXPECT_EQ(LogPrefsLocalization.titleMessage, 5614);
  std::vector<std::pair<int, int>> entries;
  for (const LocalizationEntry& e : LogPrefsLocalization.entries) {
    // Control 0 marks the end of the used entries.
    if (e.control == 0) break;
    entries.emplace_back(e.control, e.message);
  }
  // The messages run from 5615 to 5631 without a gap while the control numbers jump, so the order
  // of the pairs is part of what is tested.
  const std::vector<std::pair<int, int>> expected = {
      {8, 5615},  {13, 5616}, {20, 5617}, {4, 5618},  {5, 5619},  {6, 5620},  {9, 5621},  {10, 5622}, {11, 5623},
      {12, 5624}, {21, 5625}, {14, 5626}, {15, 5627}, {16, 5628}, {1, 5629},  {2, 5630},  {3, 5631}};
  EXPECT_EQ(entries, expected);
}

using Action = kit::DialogAction;

// The state of the dialog's controls as it opens.
struct Shown {
  // Numbers of the ticked boxes, in the order in which Capture visits them.
  std::vector<int> checked;
  // Texts of edits 7, 17, 18 and 19: backup folder, statistics, error file and text log.
  std::vector<std::string> edits;
};

// Builds a script step that reads the controls while the dialog is still open. The step keeps a
// reference to shown, which must therefore outlive the dialog.
Action Capture(Shown& shown) {
  return {Action::Call, 0, "", 0, [&shown](WINDOW win) {
            // Unticked boxes are left out, so an expected list names just the ticked ones, in this
            // order.
            for (int box : {4, 5, 9, 10, 11, 12, 21}) {
              if (xvt_ctl_is_checked(xvt_win_get_ctl(win, box))) shown.checked.push_back(box);
            }
            for (int edit : {7, 17, 18, 19}) {
              char text[256] = "";
              xvt_vobj_get_title(xvt_win_get_ctl(win, edit), text, sizeof text);
              shown.edits.push_back(text);
            }
          }};
}

TEST_F(RunOptionsTest, DialogShowsTheOptionsOfModeTwo) {
  RunOptionsRegisterResources();
  Use(kit::Script());
  ASSERT_EQ(InitRunOptions(2), 1);
  Shown shown;
  Use(kit::Script().Dialog(kLogPrefsDlgRes, {Capture(shown), {Action::Press, kPrefsCancel}}));
  // The last argument repeats the mode given to InitRunOptions. The checks below can follow at
  // once because a modal dialog has ended when this call returns.
  xvt_dlg_create_res(WD_MODAL, kLogPrefsDlgRes, EM_ALL, LogPrefsDlgHandler, 2);
  // Box 12 unticked in mode 2; box 11 ticked means append, so it is off
  // while notes are replaced.
  EXPECT_EQ(shown.checked, (std::vector<int>{4, 5, 9}));
  EXPECT_EQ(shown.edits, (std::vector<std::string>{OptBackupFolder, "\\data\\log\\KNT.rpt", "\\data\\log\\KNT.err",
                                                   "\\data\\log\\KNT.txt"}));
  EXPECT_TRUE(RunsStarted.empty());  // Cancel runs nothing
  EXPECT_EQ(OptReplaceNotes, 1);
}

// The script sets all seven boxes to the opposite of what mode 2 shows, so a box that OK failed to
// store would leave its old value and fail a check below.
TEST_F(RunOptionsTest, OkStoresTheControlsAndStartsTheModesRun) {
  RunOptionsRegisterResources();
  Use(kit::Script());
  ASSERT_EQ(InitRunOptions(2), 1);
  // The three answers after the dialog are used in the order of the button presses: the folder for
  // the backup button, the file for the statistics button and the cancel for the error button.
  Use(kit::Script()
          .Dialog(kLogPrefsDlgRes, {{Action::Check, kPrefsBackupLog, "", 0},
                                    {Action::Check, kPrefsBackupRepertory, "", 0},
                                    {Action::Check, kPrefsFirstLanguage, "", 0},
                                    {Action::Check, kPrefsAddNotFound, "", 1},
                                    {Action::Check, kPrefsAppendNotes, "", 1},
                                    {Action::Check, kPrefsKeepOwnLog, "", 1},
                                    {Action::Check, kPrefsDoubleNotes, "", 1},
                                    {Action::Press, kPrefsBackupFolderButton},
                                    {Action::Press, kPrefsStatisticsButton},
                                    {Action::Press, kPrefsErrorButton},
                                    {Action::Set, kPrefsTextLogFile, "\\out\\left.txt"},
                                    {Action::Press, kPrefsOk}})
          .Folder("\\saved")
          .File("/tmp/out/stats.rpt")
          .FileCancel());
  xvt_dlg_create_res(WD_MODAL, kLogPrefsDlgRes, EM_ALL, LogPrefsDlgHandler, 2);
  EXPECT_EQ(OptBackupLog, 0);
  EXPECT_EQ(OptBackupRepertory, 0);
  EXPECT_EQ(OptLogFirstLanguage, 0);
  EXPECT_EQ(OptAddNotFound, 1);
  // The box means append and the option means replace, so a tick is stored as 0.
  EXPECT_EQ(OptReplaceNotes, 0);
  EXPECT_EQ(OptKeepOwnLog, 1);
  EXPECT_EQ(OptCheckDoubleNotes, 1);
  EXPECT_STREQ(OptBackupFolder, "\\saved");
  EXPECT_STREQ(OptStatisticsFile, "\\tmp\\out\\stats.rpt");  // the stored form
  EXPECT_STREQ(OptErrorFile, "\\data\\log\\KNT.err");  // a cancelled box keeps the edit
  EXPECT_STREQ(OptTextLogFile, "\\out\\left.txt");
  EXPECT_EQ(RunsStarted, (std::vector<std::string>{"log \\data\\log\\KNT"}));
  EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
}

TEST_F(RunOptionsTest, OkRefusesAnOutputNamedLikeTheLogAndStaysOpen) {
  RunOptionsRegisterResources();
  Use(kit::Script());
  ASSERT_EQ(InitRunOptions(2), 1);
  // Drops what the first step reported, so that the notes counted below come from the dialog
  // alone.
  Lines.clear();
  // The log's data file, in other case, as the text log: the first OK is
  // refused, the dialog stays and its Cancel ends it without a run.
  Use(kit::Script().Dialog(kLogPrefsDlgRes, {{Action::Set, kPrefsTextLogFile, "\\DATA\\LOG\\knt.dat"},
                                             {Action::Press, kPrefsOk},
                                             {Action::Press, kPrefsCancel}}));
  xvt_dlg_create_res(WD_MODAL, kLogPrefsDlgRes, EM_ALL, LogPrefsDlgHandler, 2);
  // Exactly one note is expected: the refused OK gives it, and Cancel must add none.
  EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(), [](const std::string& l) { return l.starts_with("note:"); }),
            1)
      << ::testing::PrintToString(Lines);
  EXPECT_TRUE(RunsStarted.empty());
  EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
}

TEST_F(RunOptionsTest, TextListingModeStartsTheTextRun) {
  RunOptionsRegisterResources();
  Use(kit::Script().File("/tmp/lists/mine.txt"));
  ASSERT_EQ(InitRunOptions(4), 1);
  Use(kit::Script()
          .Dialog(kLogPrefsDlgRes, {{Action::Check, kPrefsBackupLog, "", 0},
                                    {Action::Check, kPrefsBackupRepertory, "", 0},
                                    {Action::Press, kPrefsOk}})
          .Prompt(""));
  xvt_dlg_create_res(WD_MODAL, kLogPrefsDlgRes, EM_ALL, LogPrefsDlgHandler, 4);
  // The prefix shows that TextLogRunTask was started and not RlogRunTask; the name still has its
  // ".txt", as mode 4 keeps the listing's full path.
  EXPECT_EQ(RunsStarted, (std::vector<std::string>{"text \\tmp\\lists\\mine.txt"}));
}

}  // namespace
