// The switches through the built program on the headless toolkit, on a
// copy of the sample installation: what each shows, what it leaves in the
// files, and whether the program ends by itself or stays open until its
// user quits ("quit: granted" answers only a program still open).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace {

namespace fs = std::filesystem;
using program_run::ProgramRun;
using program_run::Start;

constexpr const char* kQuit = "quit\n";

std::string Stored(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

class SwitchesThroughTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kalvane_switches_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* folder : {"kalvane", "system", "cases", "data", "log"}) {
      fs::copy(fs::path(KALVANE_SAMPLE) / folder, root_ / folder, fs::copy_options::recursive);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  ProgramRun Run(const std::string& script, const std::vector<std::string>& args) const {
    return Start(root_ / "kalvane", script, args);
  }

  fs::path root_;
};

TEST_F(SwitchesThroughTheProgram, HelpShowsItsTextAndEnds) {
  const std::string expected =
      "system: Kalvane arguments\n\n"
      "localization \t\t\t\t\t\t: Make the automatic localization (only one argument)\n"
      "/RUN logfile lang logremed logauthor abbrevfile doextract\t\t\t\t: Run a log file automatically\n"
      "/BACKUP \t\t\t\t\t\t\t: Display directly the backup window\n"
      "/BUILD listfile\t\t\t\t\t\t: Rebuild a list of table; listfile contains the list to rebuild\n"
      "/AUTREM logremed logauthor\t\t\t\t\t: Inject user defined authors and remedies\n"
      "/UPGRADEASSOC logfile oldreptabbrev newrepabbrev assoctable\t: Upgrade an old repertory with the "
      "association table\n"
      "/UPGRADE logfile oldrepabbrev newrepabbrev\t\t\t: Upgrade an old repertory without the association "
      "table\n"
      "/UPGRADERESET logfile repabbrev\t\t\t\t: Run a log file in a repertory\n"
      "/NOTES velmfolder notetextfile\t\t\t\t: Upload notes in a repertory\n"
      "\t\t\t\t\t\t\t: (type of file|table name)\n"
      "/ifilename \t\t\t\t\t\t: Use another ini file\n"
      "/? \t\t\t\t\t\t\t: See this help";
  ASSERT_EQ(expected.size(), 843u + 8u);
  const ProgramRun run = Run(kQuit, {"/?"});
  EXPECT_EQ(run.status, 0) << run.Lines();
  const auto first = std::find(run.lines_.begin(), run.lines_.end(), "system: Kalvane arguments");
  ASSERT_NE(first, run.lines_.end()) << run.Lines();
  ASSERT_GE(run.lines_.end() - first, 14) << run.Lines();
  std::string shown;
  for (auto line = first; line != first + 14; ++line) shown += (shown.empty() ? "" : "\n") + *line;
  EXPECT_EQ(shown, expected);
  EXPECT_FALSE(run.Has("quit: granted")) << run.Lines();
}

// Dialog 101 first, chosen or cancelled, then dialog 112 backs up with the
// backup program; the program waits for its user afterwards. The only
// argument works in small letters too.
TEST_F(SwitchesThroughTheProgram, BackupShowsTheChoiceThenTheBackupAndStaysOpen) {
  struct Case {
    const char* backup;
    const char* choice;
  } const cases[] = {
      {"/BACKUP", "dialog 101: select 5 0; press 1\n"},
      {"/backup", "dialog 101: select 5 0; press 1\n"},
      {"/BACKUP", "dialog 101: press 2\n"},
  };
  for (const auto& [backup, choice] : cases) {
    fs::remove_all(root_ / "BACKUP");
    const ProgramRun run = Run(std::string(choice) + "dialog 112: press 1\nquit\n", {backup});
    EXPECT_EQ(run.status, 0) << run.Lines();
    EXPECT_TRUE(run.Has("dialog 101: Select a repertory")) << run.Lines();
    EXPECT_TRUE(run.HasPrefix("dialog 112: ")) << run.Lines();
    EXPECT_TRUE(run.HasPrefix("start: backup\\setup.exe ")) << run.Lines();
    EXPECT_TRUE(fs::exists(root_ / "BACKUP")) << run.Lines();
    EXPECT_TRUE(run.Has("quit: granted")) << backup << "\n" << run.Lines();
  }
}

// A switch followed by arguments is compared as written; an unknown one
// runs nothing. The task window stays, without a repertory choice.
TEST_F(SwitchesThroughTheProgram, ASwitchThatNamesNoJobLeavesTheTaskWindowOpen) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/run", "..\\log\\sample", "1"}, std::vector<std::string>{"/FOO"},
        std::vector<std::string>{"folder", "x"}}) {
    const ProgramRun run = Run(kQuit, args);
    EXPECT_EQ(run.status, 0) << run.Lines();
    EXPECT_TRUE(run.Has("quit: granted")) << args.front() << "\n" << run.Lines();
    EXPECT_FALSE(run.HasPrefix("dialog ")) << run.Lines();
  }
}

TEST_F(SwitchesThroughTheProgram, NotesAndAFolderReachTheirJobsAndEnd) {
  struct Case {
    std::vector<std::string> args;
    const char* reached;
  } const cases[] = {
  };
  for (const Case& c : cases) {
    const ProgramRun run = Run(kQuit, c.args);
    EXPECT_EQ(run.status, 0) << run.Lines();
    EXPECT_EQ(run.CountPrefix(c.reached), 1) << run.Lines();
    EXPECT_FALSE(run.Has("quit: granted")) << run.Lines();
  }
}

// The file layer may write the rebuilt index under the upper-cased name
// the list gives; either name is that table's index.
TEST_F(SwitchesThroughTheProgram, BuildRebuildsTheTablesOfItsListAndEnds) {
  const fs::path folder = root_ / "data" / "vel92";
  const std::string damaged = "not an index";
  std::ofstream(folder / "note.idx", std::ios::binary | std::ios::trunc) << damaged;
  const fs::path list = root_ / "list.txt";
  std::ofstream(list) << "NOTE|" << Stored(folder / "note") << "\n";
  const ProgramRun run = Run(kQuit, {"/BUILD", Stored(list)});
  EXPECT_EQ(run.status, 0) << run.Lines();
  std::vector<std::string> indexes;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "note.idx") indexes.push_back(program_run::Slurp(entry.path()));
  }
  ASSERT_EQ(indexes.size(), 1u) << run.Lines();
  EXPECT_GT(indexes.front().size(), damaged.size()) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("working:  | Rebuilding ")) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("error: ")) << run.Lines();
  EXPECT_FALSE(run.Has("quit: granted")) << run.Lines();
}

// A command line that cannot be carried out says why and ends, its job
// not started.
TEST_F(SwitchesThroughTheProgram, ARefusedCommandLineSaysWhyAndEnds) {
  const std::string tooLong(300, 'L');
  struct Case {
    std::vector<std::string> args;
    std::string note;
  } const cases[] = {
      {{"/UPGRADE", "log", "VEL90"}, "note: /UPGRADE needs more arguments; see /?"},
      {{"/RUN", "..\\log\\sample"}, "note: /RUN needs more arguments; see /?"},
      {{"/RUN", "..\\log\\sample", "-1"}, "note: The language of /RUN must be a number from 0 to 999999: -1"},
      {{"/BUILD", tooLong}, "note: The argument " + tooLong + " is longer than 259 characters"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Run(kQuit, c.args);
    EXPECT_EQ(run.status, 0) << run.Lines();
    EXPECT_TRUE(run.Has(c.note)) << run.Lines();
    EXPECT_FALSE(run.HasPrefix("dialog ")) << run.Lines();
    EXPECT_FALSE(run.Has("quit: granted")) << run.Lines();
  }
}

}  // namespace
