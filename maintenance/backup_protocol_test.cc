// The protocol with the backup program, with our own and with fakes named
// through BackupApp: the list carried out and deleted, every way the wait
// ends, and what a backup and a restore do after each.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "backup.h"
#include "backup_test_util.h"
#include "busy.h"
#include "progress.h"

namespace {

namespace fs = std::filesystem;

// Runs BackupSelectedFiles and RestoreSelectedFiles on a test installation and checks the files,
// the settings and the recorded output lines they leave. Each test sets the option flags and
// OptBackupFolder first, then hands Play the script of the windows it expects, and only then makes
// the call. The fixture's counters are filled from inside the progress window, so they show what
// held during the wait and not merely after it.
class BackupProtocolTest : public BackupInstallation {
 protected:
  // The progress window of the wait, looked at when it opens.
  std::function<void(WINDOW)> Inspect() {
    return [this](WINDOW) {
      ++waits_;
      // Counted apart from the openings: waits_ equal to guarded_ means the operation guard was up
      // each time the window opened.
      guarded_ += OperationIsRunning() ? 1 : 0;
    };
  }
  kit::Script WaitScript() {
    kit::Script script;
    script.Dialog(kProgressWindowRes, {{kit::DialogAction::Call, 0, "", 0, Inspect()}});
    return script;
  }
  // The same folder as BackupNative, but with backslashes, as the program's options and messages
  // spell it. Use BackupNative for looking at the disk.
  std::string Backup() const { return Stored(root_ / "BACKUP" / "20251219_135509"); }
  fs::path BackupNative() const { return root_ / "BACKUP" / "20251219_135509"; }

  int waits_ = 0, guarded_ = 0;
};

TEST_F(BackupProtocolTest, OurProgramCarriesTheListOutAndDeletesIt) {
  OptBackupLog = 1;
  std::snprintf(OptBackupFolder, sizeof OptBackupFolder, "%s", Backup().c_str());
  Play(WaitScript());
  // Taken before the call so that the stored BackupDate can be bracketed between two clock
  // readings.
  const std::time_t before = std::time(nullptr);
  BackupSelectedFiles();

  EXPECT_EQ(Slurp(BackupNative() / "Log" / "VEL.dat"), "own log");
  EXPECT_EQ(Slurp(BackupNative() / "Log" / "VEL.idx"), "own index");
  EXPECT_FALSE(fs::exists(List()));
  EXPECT_EQ(waits_, 1);
  EXPECT_EQ(guarded_, 1);
  EXPECT_FALSE(OperationIsRunning());
  // The list's full path, quoted, is the only parameter.
  EXPECT_TRUE(Has("start: backup\\setup.exe \"" + ListStored() + "\"")) << Lines();
  EXPECT_TRUE(Has("progress: Waiting for the backup program ... | " + ListStored() + " | 0 %")) << Lines();
  // A new folder gets no marker.
  EXPECT_FALSE(fs::exists(BackupNative() / "backup.txt"));
  // A missing value gives an empty string, which atol turns into 0, so the lower bound below fails
  // for it too.
  const long date = std::atol(SettingsValue("BackupDate").c_str());
  EXPECT_GE(date, before);
  EXPECT_LE(date, std::time(nullptr));
  EXPECT_TRUE(Has("system: Your files were backed up in " + Backup() +
                  ".\n\nKeep this folder in a safe place, or copy it onto another disk.\n\n"
                  "To put the files back, choose Restore files in the Backup menu\n"
                  "and select this folder. Close every other program of the family first."))
      << Lines();
  // Nothing left over means the scripted progress window was really used.
  EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
}

TEST_F(BackupProtocolTest, AnExistingFolderGetsTheMarker) {
  // The only difference from the test before: the folder is there already, and that alone brings
  // the marker file.
  fs::create_directories(BackupNative());
  OptBackupLog = 1;
  std::snprintf(OptBackupFolder, sizeof OptBackupFolder, "%s", Backup().c_str());
  Play(WaitScript());
  BackupSelectedFiles();
  EXPECT_EQ(Slurp(BackupNative() / "backup.txt"), "Kovra backup...");
  EXPECT_TRUE(fs::exists(BackupNative() / "Log" / "VEL.dat"));
}

// One row for each way the wait can go wrong. None of them may store a BackupDate or show the
// closing box, and the list must be gone afterwards.
TEST_F(BackupProtocolTest, AWaitThatDoesNotEndWithTheListGone) {
  MakeHold();
  WriteFake("stays.sh", "exit 0\n");
  struct Case {
    const char* what;
    const char* app;  // BackupApp
    bool cancel;
    std::string note;
    // 0 when the program never starts, since no progress window opens then; 1 otherwise. It serves
    // as the expected value of both counters.
    int waits;
  };
  const Case cases[] = {
      {"no such program", "gone.exe", false, "note: The backup program backup\\gone.exe cannot be started.", 0},
      {"ends without deleting the list", "stays.sh", false,
       "note: The backup program ended before it had copied every file.", 1},
      {"the user cancels", "hold.sh", true,
       "note: The backup was cancelled: the backup program may still be copying.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(std::string("BackupApp=") + c.app + "\n");
    ClearFlags();
    OptBackupLog = 1;
    std::snprintf(OptBackupFolder, sizeof OptBackupFolder, "%s", Backup().c_str());
    // The counters belong to the fixture and would add up over the rows without this.
    waits_ = guarded_ = 0;
    kit::Script script;
    std::vector<kit::DialogAction> actions = {{kit::DialogAction::Call, 0, "", 0, Inspect()}};
    // Pressed after Inspect in the same window, so the opening is counted before the cancel ends
    // the wait.
    if (c.cancel) actions.push_back({kit::DialogAction::Press, kProgressCancelCtl});
    if (c.waits > 0) script.Dialog(kProgressWindowRes, actions);
    Play(std::move(script));
    BackupSelectedFiles();
    // The cancel ends the wait, not the fake, which still blocks on its pipe. Without this the
    // process would outlive its row.
    if (c.cancel) ReleaseHold();

    EXPECT_TRUE(Has(c.note)) << Lines();
    EXPECT_EQ(waits_, c.waits);
    EXPECT_EQ(guarded_, c.waits);
    EXPECT_FALSE(OperationIsRunning());
    // None of the fakes deletes the list, so its absence is the work of BackupSelectedFiles.
    EXPECT_FALSE(fs::exists(List()));
    EXPECT_EQ(SettingsValue("BackupDate"), "");
    EXPECT_FALSE(HasPrefix("system: ")) << Lines();
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
  }
}

TEST_F(BackupProtocolTest, AListThatCannotBeCreated) {
  // The list is written into this folder, so removing it makes the creation fail before there is
  // anything to start.
  fs::remove_all(Program() / "backup");
  OptBackupLog = 1;
  std::snprintf(OptBackupFolder, sizeof OptBackupFolder, "%s", Backup().c_str());
  Play(kit::Script());
  BackupSelectedFiles();
  EXPECT_TRUE(Has("note: The list of files to back up, " + ListStored() + ", cannot be created.")) << Lines();
  EXPECT_FALSE(HasPrefix("start: "));
  EXPECT_FALSE(HasPrefix("progress: "));
  EXPECT_EQ(SettingsValue("BackupDate"), "");
  EXPECT_FALSE(HasPrefix("system: "));
}

// SetUp cleared every flag. The named folder does not exist either, yet the restore gives no note
// about it: an empty selection ends the call before the folder matters.
TEST_F(BackupProtocolTest, NothingSelectedWritesAndStartsNothing) {
  std::snprintf(OptBackupFolder, sizeof OptBackupFolder, "%s", Backup().c_str());
  Play(kit::Script());
  BackupSelectedFiles();
  RestoreSelectedFiles();
  EXPECT_TRUE(lines_.empty()) << Lines();
  EXPECT_FALSE(fs::exists(List()));
}

TEST_F(BackupProtocolTest, ARestorePutsBackTheConfiguredCasesFileOnly) {
  const std::string original = Slurp(Cases() / "repert.da1");
  OptBackupCases = 1;
  std::snprintf(OptBackupFolder, sizeof OptBackupFolder, "%s", Backup().c_str());
  Play(WaitScript());
  BackupSelectedFiles();
  // Without the second file in the backup, finding it unrestored below would prove nothing.
  ASSERT_TRUE(fs::exists(BackupNative() / "Cases" / "second.da1"));
  std::ofstream(Cases() / "repert.da1") << "changed";
  std::ofstream(Cases() / "second.da1") << "changed too";

  // The first script's window is used up, so the restore needs its own. The lines must start
  // afresh as well, because the backup did show a closing box.
  Play(WaitScript());
  RestoreSelectedFiles();
  EXPECT_EQ(Slurp(Cases() / "repert.da1"), original);
  // The backup holds both files, but only the configured one comes back; the other keeps its later
  // change.
  EXPECT_EQ(Slurp(Cases() / "second.da1"), "changed too");
  EXPECT_FALSE(fs::exists(List()));
  // A restore shows no closing box.
  EXPECT_FALSE(HasPrefix("system: ")) << Lines();
}

// With the log selected, the missing folder is what stops the restore, before a list is left or a
// program started.
TEST_F(BackupProtocolTest, ARestoreFromAFolderThatIsNotThere) {
  OptBackupLog = 1;
  std::snprintf(OptBackupFolder, sizeof OptBackupFolder, "%s", Backup().c_str());
  Play(kit::Script());
  RestoreSelectedFiles();
  EXPECT_TRUE(Has("note: The backup folder " + Backup() + " does not exist.")) << Lines();
  EXPECT_FALSE(HasPrefix("start: "));
  EXPECT_FALSE(fs::exists(List()));
}

}  // namespace
