// Backup and restore through the built program on the headless toolkit, on
// a copy of the sample installation with our backup program: a backup from
// the Backup menu, a table changed, the restore from the folder it made,
// and the backup an update run takes before it starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace {

namespace fs = std::filesystem;
using program_run::Dump;
using program_run::ProgramRun;
using program_run::Slurp;
using program_run::Start;

std::string Stored(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

// The folders made under BACKUP.
std::vector<fs::path> Backups(const fs::path& base) {
  std::vector<fs::path> found;
  // Iterating over a folder that does not exist would throw, so a missing base counts as no
  // backups.
  if (!fs::exists(base)) return found;
  for (const auto& entry : fs::directory_iterator(base)) {
    if (entry.is_directory()) found.push_back(entry.path());
  }
  // The iterator promises no order, so callers check that there is exactly one folder before they
  // take front().
  return found;
}

// Each run works in a scratch folder named after the process id, cleared before use in case an
// earlier process with the same id left one. The program starts in its kalvane subfolder, with
// system, cases, data and log beside it, so the relative layout of the installation is kept.
class BackupThroughTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kalvane_backup_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* folder : {"kalvane", "system", "cases", "data", "log"}) {
      fs::copy(fs::path(KALVANE_SAMPLE) / folder, root_ / folder, fs::copy_options::recursive);
    }
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(BackupThroughTheProgram, BackUpChangeRestoreAndTheBackupBeforeARun) {
  const fs::path notes = root_ / "data" / "vel92" / "note";
  // This dump is the reference for the whole test: its first line becomes the changed table in
  // step 2, which is why it must not be empty, and step 3 must bring back all of it.
  const std::vector<std::string> before = Dump("note", notes);
  ASSERT_FALSE(before.empty());

  // 1. The backup with every box ticked.
  const ProgramRun backup = Start(root_ / "kalvane",
                                  "dialog 101: select 5 0; press 1\n"
                                  "menu 1042\n"
                                  "dialog 112: press 1\n");
  EXPECT_EQ(backup.status, 0) << backup.Lines();
  const std::vector<fs::path> made = Backups(root_ / "BACKUP");
  // The program chooses the folder's name, so the test finds it on disk first and then builds the
  // expected message from it. Stopping here also guards front() against an empty list.
  ASSERT_EQ(made.size(), 1u) << backup.Lines();
  const fs::path b = made.front();
  EXPECT_TRUE(backup.HasPrefix("system: Your files were backed up in " + Stored(b) + ".")) << backup.Lines();
  EXPECT_TRUE(backup.Has("start: backup\\setup.exe \"" + Stored(root_ / "kalvane" / "backup" / "backup.txt") + "\""))
      << backup.Lines();
  // The loop goes over the live tables, so a file missing from the backup shows up as a
  // difference. An extra file in the backup would go unnoticed.
  for (const auto& entry : fs::directory_iterator(root_ / "data" / "vel92")) {
    EXPECT_EQ(Slurp(b / "vel92" / entry.path().filename()), Slurp(entry.path())) << entry.path();
  }
  EXPECT_EQ(Slurp(b / "Log" / "SVEL92.dat"), Slurp(root_ / "log" / "SVEL92.dat"));
  EXPECT_EQ(Slurp(b / "Cases" / "repert.da1"), Slurp(root_ / "cases" / "repert.da1"));
  EXPECT_EQ(Slurp(b / "System" / "catalog.dat"), Slurp(root_ / "system" / "catalog.dat"));
  // The start line above names this list file, but it must be gone once the program has ended.
  // That is why the test checks the command line and not the file's contents.
  EXPECT_FALSE(fs::exists(root_ / "kalvane" / "backup" / "backup.txt"));

  // 2. A table changed.
  const fs::path text = root_ / "notes.txt";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the load tool reads it.
  std::ofstream(text) << before.front() << "\n";
  const std::string load = std::string("'") + ZULTOOL_PATH + "' load --replace note '" + notes.string() + "' < '" +
                           text.string() + "'";
  ASSERT_EQ(std::system(load.c_str()), 0);
  // The table must really differ now. Otherwise step 3 would pass even if the restore did nothing.
  ASSERT_NE(Dump("note", notes), before);

  // 3. The repertory put back from that folder.
  const ProgramRun restore = Start(root_ / "kalvane",
                                   "dialog 101: select 5 0; press 1\n"
                                   "menu 1043\n"
                                   "dialog 112: check 10 on; select 13 0; press 1\n");
  EXPECT_EQ(restore.status, 0) << restore.Lines();
  EXPECT_FALSE(restore.HasPrefix("system: ")) << restore.Lines();
  EXPECT_EQ(Dump("note", notes), before);

  // 4. An update run with both backup options on: the copies are made
  // before its first progress line.
  fs::remove_all(root_ / "BACKUP");
  const ProgramRun run = Start(root_ / "kalvane",
                               "dialog 101: select 5 0; press 1\n"
                               "menu 1031\n"
                               "dialog 111: check 4 on; check 5 on; press 1\n"
                               "ask: 2\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  const std::vector<fs::path> again = Backups(root_ / "BACKUP");
  // BACKUP was cleared just before, so the single folder found here can only come from this run.
  ASSERT_EQ(again.size(), 1u) << run.Lines();
  EXPECT_TRUE(fs::exists(again.front() / "vel92" / "symptom.dat"));
  EXPECT_TRUE(fs::exists(again.front() / "Log" / "SVEL92.dat"));
  // The line count stands for "not found" in both variables, and each is set only by its first
  // match. With waiting lines at 3 and 5 and another progress line at 7, the loop ends with waited
  // = 3 and ran = 7.
  size_t waited = run.lines_.size(), ran = run.lines_.size();
  for (size_t i = 0; i < run.lines_.size(); ++i) {
    const std::string& line = run.lines_[i];
    if (line.starts_with("progress: Waiting for the backup program") && waited == run.lines_.size()) waited = i;
    if (line.starts_with("progress: ") && !line.starts_with("progress: Waiting") && ran == run.lines_.size()) ran = i;
  }
  // If no waiting line appeared, waited equals the line count and cannot be below ran, so this
  // check fails then too.
  EXPECT_LT(waited, ran) << run.Lines();
  // This one is needed as well: without any update progress, ran would be the line count and the
  // check above could still pass.
  EXPECT_LT(ran, run.lines_.size()) << run.Lines();
}

}  // namespace
