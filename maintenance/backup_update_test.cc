// The backup before an update run, through the starters of the runs: the
// lines of each option, the run held back until the list is gone, and a
// backup that fails or is cancelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup.h"
#include "backup_test_util.h"
#include "catalog_choice.h"
#include "maintenance.h"
#include "progress.h"
#include "update_commands.h"

namespace {

namespace fs = std::filesystem;

// What the run saw when it started.
struct RunSeen {
  int runs = 0;
  // Whether the list was still on the disk at the latest start; true would mean the run did not
  // wait for the backup program.
  bool listThere = false;
};
// RecordRun takes no arguments, so the path it looks at and what it finds pass through these two
// globals. SetUp resets both for each test.
RunSeen Seen;
fs::path SeenList;

void RecordRun() {
  ++Seen.runs;
  Seen.listThere = fs::exists(SeenList);
}

// Puts RecordRun in place of both update runs and installs BackupBeforeUpdate as the step before
// them. UpdateFromOwnRlog and UpdateFromTextLog then go through the real backup, but the run
// itself only notes that it started. All of this is global state, so TearDown has to put it back
// before the base class removes its own part.
class BackupBeforeUpdateTest : public BackupInstallation {
 protected:
  void SetUp() override {
    BackupInstallation::SetUp();
    savedCatalog_ = CurrentCatalog;
    ZulClearCatalog(&CurrentCatalog);
    CurrentCatalog.CatalogKind = 1;
    // "velm" in the folder: this backup writes no twin all the same.
    std::snprintf(CurrentCatalog.Repertory.Folder, sizeof CurrentCatalog.Repertory.Folder, "..\\data\\velmar\\");
    std::snprintf(CurrentCatalog.CatalogAbbrev, sizeof CurrentCatalog.CatalogAbbrev, "VEL");
    fs::create_directories(root_ / "data" / "velmar");
    std::ofstream(root_ / "data" / "velmar" / "symptom.dat") << "symptoms";
    // Can be overwritten without saving it here: the base SetUp has already kept the old value,
    // and its TearDown restores it.
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "..\\log\\VEL");
    savedTask_ = RlogRunTask;
    savedTextTask_ = TextLogRunTask;
    RlogRunTask = RecordRun;
    TextLogRunTask = RecordRun;
    UpdateCommandsSetBackup(BackupBeforeUpdate);
    Seen = RunSeen{};
    SeenList = List();
    // Keeps the list it was given and deletes it, as the backup program does.
    WriteFake("keeps.sh", "cp backup/backup.txt seen.txt\nrm backup/backup.txt\n");
  }
  void TearDown() override {
    // Takes the backup step out again, so that later tests can start a run without one.
    UpdateCommandsSetBackup(nullptr);
    RlogRunTask = savedTask_;
    TextLogRunTask = savedTextTask_;
    CurrentCatalog = savedCatalog_;
    BackupInstallation::TearDown();
  }
  std::string Top() const { return Stored(root_); }
  // The copy that keeps.sh made before deleting the list, which is the only way to read the list
  // after the call.
  std::string KeptList() const { return Slurp(Program() / "seen.txt"); }

  CatalogRecord savedCatalog_{};
  UpdateRunTask savedTask_ = nullptr, savedTextTask_ = nullptr;
};

TEST_F(BackupBeforeUpdateTest, TheLinesOfEachOption) {
  WriteSettings("BackupApp=keeps.sh\n");
  struct Case {
    const char* what;
    int repertory, log;
    bool listed;
    // Used as two bits: 1 asks for the repertory line, 2 for the two log lines, so 3 asks for all
    // three.
    int lines;  // 1: line 1; 2: lines 2 and 3; 3: all three
  };
  const Case cases[] = {
      {"both off", 0, 0, false, 0},
      {"the log only", 0, 1, true, 2},
      {"the repertory only", 1, 0, true, 1},
      {"both", 1, 1, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy left by the row before would otherwise pass for this row's list.
    fs::remove(Program() / "seen.txt");
    OptBackupRepertory = c.repertory;
    OptBackupLog = c.log;
    // A value no backup would choose. It must survive when nothing is listed and be replaced when
    // something is.
    std::snprintf(OptBackupFolder, sizeof OptBackupFolder, "edited");
    Seen = RunSeen{};
    Play(kit::Script());
    UpdateFromOwnRlog();

    EXPECT_EQ(Seen.runs, 1);
    // With both options off the program is not started at all, yet the run still takes place.
    EXPECT_EQ(CountPrefix("start: "), c.listed ? 1 : 0) << Lines();
    if (!c.listed) {
      EXPECT_FALSE(fs::exists(Program() / "seen.txt"));
      EXPECT_STREQ(OptBackupFolder, "edited");
      continue;
    }
    // A new time-stamped folder under the base, whatever was edited.
    const std::string b = OptBackupFolder;
    EXPECT_TRUE(b.starts_with(std::string(BackupBaseFolder) + "\\")) << b;
    std::string expected;
    if (c.lines & 1) expected += Top() + "\\data\\velmar\\*.*|" + b + "\\velmar\\*.*\r\n";
    if (c.lines & 2) {
      // The log is listed twice, once relative to the program folder and once by its full path,
      // with the same target for both.
      expected += "..\\log\\VEL.*|" + b + "\\Log\\VEL.*\r\n";
      expected += Top() + "\\log\\VEL.*|" + b + "\\Log\\VEL.*\r\n";
    }
    // Compared as a whole, so the order, the line ends and the absence of further lines are
    // checked too.
    EXPECT_EQ(KeptList(), expected);
    EXPECT_FALSE(Seen.listThere);
  }
}

// No BackupApp is set here, so our own backup program does the copying and real files can be
// checked.
TEST_F(BackupBeforeUpdateTest, TheRunStartsOnlyOnceTheCopiesAreDone) {
  OptBackupRepertory = 1;
  OptBackupLog = 1;
  Play(kit::Script());
  UpdateFromOwnRlog();
  // Has to be an ASSERT: listThere starts as false, so the next check would pass even if no run
  // had started.
  ASSERT_EQ(Seen.runs, 1);
  EXPECT_FALSE(Seen.listThere);
  // The option holds backslashes; the path must be converted before the file system can use it.
  const fs::path backup = fs::path(WinNativePath(OptBackupFolder));
  EXPECT_EQ(Slurp(backup / "velmar" / "symptom.dat"), "symptoms");
  EXPECT_EQ(Slurp(backup / "Log" / "VEL.dat"), "own log");
  // Only the wait's progress line came before the run.
  EXPECT_EQ(CountPrefix("progress: "), 1) << Lines();
  EXPECT_TRUE(HasPrefix("progress: Waiting for the backup program")) << Lines();
}

TEST_F(BackupBeforeUpdateTest, AFailedOrCancelledBackup) {
  MakeHold();
  WriteFake("stays.sh", "exit 0\n");
  struct Case {
    const char* what;
    const char* app;
    // Answer 1 runs the update without a backup, 2 gives it up.
    int answer;  // to question 9953; 0 when none is asked
    bool cancel;
    std::string note;
    int runs;
  };
  const std::string notStarted = "note: The backup program backup\\gone.exe cannot be started.";
  const std::string stayed = "note: The backup program ended before it had copied every file.";
  const Case cases[] = {
      {"not started, run without a backup", "gone.exe", 1, false, notStarted, 1},
      {"not started, no run", "gone.exe", 2, false, notStarted, 0},
      {"exited with the list, run without", "stays.sh", 1, false, stayed, 1},
      {"exited with the list, no run", "stays.sh", 2, false, stayed, 0},
      {"cancelled", "hold.sh", 0, true, "note: The backup was cancelled: the backup program may still be copying.",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(std::string("BackupApp=") + c.app + "\n");
    OptBackupRepertory = 1;
    OptBackupLog = 1;
    Seen = RunSeen{};
    kit::Script script;
    script.PromptCancel();  // the comment of the text log's run
    if (c.cancel) script.Dialog(kProgressWindowRes, {{kit::DialogAction::Press, kProgressCancelCtl}});
    // Scripted only where the question is expected. A cancel drops the run without asking, while a
    // program that fails to start or leaves its list leads to the question.
    if (c.answer != 0) script.Ask(c.answer);
    Play(std::move(script));
    // The text log's starter this time, so the second run task is covered as well.
    UpdateFromTextLog();
    if (c.cancel) ReleaseHold();

    EXPECT_TRUE(Has(c.note)) << Lines();
    EXPECT_EQ(CountPrefix("ask: No backup was made. Run the update without a backup?"), c.answer != 0 ? 1 : 0)
        << Lines();
    EXPECT_EQ(Seen.runs, c.runs);
    EXPECT_FALSE(fs::exists(List()));
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
  }
}

// Unlike a program that cannot be started, a list that cannot be created leads to a note only: no
// answer is scripted, and the run still starts once.
TEST_F(BackupBeforeUpdateTest, AListThatCannotBeCreatedLetsTheRunGoOn) {
  fs::remove_all(Program() / "backup");
  OptBackupLog = 1;
  Play(kit::Script());
  UpdateFromOwnRlog();
  EXPECT_TRUE(Has("note: The list of files to back up, " + ListStored() + ", cannot be created.")) << Lines();
  EXPECT_FALSE(HasPrefix("start: "));
  EXPECT_EQ(Seen.runs, 1);
}

}  // namespace
