#include <gtest/gtest.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"
#include "win.h"

namespace {

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"WRITE.EXE", {"WRITE.EXE"}},
      {"  a   b\tc  ", {"a", "b", "c"}},
      {"WRITE.EXE \"..\\log\\my log.txt\"", {"WRITE.EXE", "..\\log\\my log.txt"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"\"\" x", {"", "x"}},
      {"a\\\\b \\c", {"a\\\\b", "\\c"}},  // backslashes without a quote stay
      {"a\\\"b", {"a\"b"}},               // 1 backslash and a quote: a quote
      {"a\\\\\"b c\"", {"a\\b c"}},       // 2: one backslash, the quote groups
      {"a\\\\\\\"b", {"a\\\"b"}},         // 3: one backslash and a quote
      {"\"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
      {"\"unended quote", {"unended quote"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WinSplitCommandLine(c.line), c.args) << c.line;
}

// Waits for a file a started program renames into its folder; the programs
// run on their own, so the wait is for the folder's change itself, however
// long a loaded machine takes (the test's time limit is ctest's).
std::string WaitForFile(const std::string& path) {
  const int watch = inotify_init1(IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  if (watch < 0) return "";
  // Watched before the first look, so no rename falls between the two.
  EXPECT_GE(inotify_add_watch(watch, std::filesystem::path(path).parent_path().c_str(),
                              IN_MOVED_TO | IN_CLOSE_WRITE),
            0);
  while (!FileExists(path)) {
    alignas(inotify_event) char events[4096];
    if (read(watch, events, sizeof events) < 0 && errno != EINTR) break;
  }
  close(watch);
  return ReadFile(path);
}

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The stand-in writes its folder and arguments, one a line, into a
    // marker (written aside, then renamed, so it appears whole).
    Script("prog/WRITE.EXE", tree / "marker");
    Script("prog/backup/Setup.exe", tree / "marker");
    Script("bin/xdg-open", tree / "opened");
    tree.Write("prog/notes.TXT", "a document");
    tree.Folder("empty");
    WinSetProgramStartObserver([this](const std::string& line) { seen.push_back(line); });
  }
  void TearDown() override {
    WinSetProgramStartObserver({});
    setenv("PATH", savedPath.c_str(), 1);
  }
  void Script(const std::string& relative, const std::string& marker) {
    tree.Write(relative,
               "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + marker +
                   ".part'\nmv '" + marker + ".part' '" + marker + "'\n",
               std::filesystem::perms::owner_all);
  }
  static void ExpectNoChildLeft() {
    int status;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }

  TempTree tree;
  std::string savedPath;
  std::vector<std::string> seen;
};

TEST_F(ProgramTest, WinExecStartsTheProgramInAnyCase) {
  CurrentFolder here(tree / "prog");
  const char* line = "write.exe \"..\\log\\my log.txt\" second";
  EXPECT_GT(WinExec(line, SW_SHOWNORMAL), 31u);
  EXPECT_EQ(WaitForFile(tree / "marker"), tree / "prog\n..\\log\\my log.txt\nsecond\n");
  EXPECT_EQ(seen, std::vector<std::string>{line});
  ExpectNoChildLeft();
}

TEST_F(ProgramTest, NoFileNameRunsACommand) {
  CurrentFolder here(tree / "prog");
  const std::string name = "a;touch bad1;$(touch bad2)`touch bad3`'\"|touch bad4&.txt";
  EXPECT_GT(WinExec("WRITE.EXE \"a;touch bad1;$(touch bad2)`touch bad3`'\\\"|touch bad4&.txt\"",
                    SW_SHOWNORMAL),
            31u);
  EXPECT_EQ(WaitForFile(tree / "marker"), tree / "prog\n" + name + "\n");
  for (const char* bad : {"bad1", "bad2", "bad3", "bad4"})
    EXPECT_FALSE(FileExists(tree / ("prog/" + std::string(bad))));
}

TEST_F(ProgramTest, WinExecFindsProgramsOnThePath) {
  setenv("PATH", (tree / "prog/backup:" + savedPath).c_str(), 1);
  CurrentFolder here(tree / "empty");
  EXPECT_GT(WinExec("SETUP.EXE x", SW_SHOWNORMAL), 31u);
  EXPECT_EQ(WaitForFile(tree / "marker"), tree / "empty\nx\n");
}

TEST_F(ProgramTest, WinExecAnswersNotFound) {
  CurrentFolder here(tree / "empty");
  setenv("PATH", (tree / "empty").c_str(), 1);
  EXPECT_EQ(WinExec("NOSUCH.EXE file.txt", SW_SHOWNORMAL), 2u);
  EXPECT_EQ(WinExec("", SW_SHOWNORMAL), 2u);
  EXPECT_EQ(WinExec("..\\prog\\notes.txt", SW_SHOWNORMAL), 2u);  // not a program
  EXPECT_EQ(seen.front(), "NOSUCH.EXE file.txt");                // failed starts are seen too
}

TEST_F(ProgramTest, ShellExecuteStartsAProgramInItsFolder) {
  CurrentFolder here(tree / "empty");
  const std::string folder = tree.root() + "\\PROG";
  const std::string list = tree.root() + "\\prog\\backup\\backup.txt";
  EXPECT_GT(ShellExecuteA(nullptr, nullptr, "backup\\setup.exe", list.c_str(), folder.c_str(),
                          SW_SHOWNORMAL),
            32);
  EXPECT_EQ(WaitForFile(tree / "marker"), tree / "prog\n" + list + "\n");
  EXPECT_EQ(seen, std::vector<std::string>{"backup\\setup.exe " + list});
  EXPECT_EQ(std::filesystem::current_path(), tree / "empty");  // ours is unchanged
  ExpectNoChildLeft();
}

TEST_F(ProgramTest, ShellExecuteOpensADocumentWithTheDesktopOpener) {
  setenv("PATH", (tree / "bin:" + savedPath).c_str(), 1);
  CurrentFolder here(tree / "prog");
  EXPECT_GT(ShellExecuteA(nullptr, "open", "NOTES.txt", nullptr, nullptr, SW_SHOWNORMAL), 32);
  EXPECT_EQ(WaitForFile(tree / "opened"), tree / "prog\n" + tree / "prog/notes.TXT\n");
  EXPECT_EQ(seen, std::vector<std::string>{"NOTES.txt"});

  // A document with the execute bit, as on some mounted file systems.
  std::filesystem::remove(tree / "opened");
  tree.Write("prog/plain.txt", "no program", std::filesystem::perms::owner_all);
  EXPECT_GT(ShellExecuteA(nullptr, "open", "plain.txt", nullptr, nullptr, SW_SHOWNORMAL), 32);
  EXPECT_EQ(WaitForFile(tree / "opened"), tree / "prog\n" + tree / "prog/plain.txt\n");
}

TEST_F(ProgramTest, ShellExecuteFailures) {
  setenv("PATH", (tree / "empty").c_str(), 1);
  CurrentFolder here(tree / "prog");
  EXPECT_EQ(ShellExecuteA(nullptr, "open", "notes.txt", nullptr, nullptr, SW_SHOWNORMAL), 31);
  EXPECT_EQ(ShellExecuteA(nullptr, "open", "missing.txt", nullptr, nullptr, SW_SHOWNORMAL), 2);
  EXPECT_EQ(
      ShellExecuteA(nullptr, nullptr, "backup\\setup.exe", "x", "..\\nofolder", SW_SHOWNORMAL), 3);
  EXPECT_EQ(ShellExecuteA(nullptr, nullptr, "", nullptr, nullptr, SW_SHOWNORMAL), 2);
}

// The started program handed back tells whether it still runs: the repair
// waits on it for a marker that a failed program never makes.
TEST_F(ProgramTest, ShellExecuteProgramHandsBackTheStartedProgram) {
  CurrentFolder here(tree / "prog");
  ASSERT_EQ(mkfifo((tree / "prog/go").c_str(), 0600), 0);
  tree.Write("prog/held.exe", "#!/bin/sh\nread line < go\n", std::filesystem::perms::owner_all);
  WinStartedProgram held;
  ASSERT_GT(ShellExecuteProgramA(nullptr, nullptr, "held.exe", nullptr, nullptr, SW_SHOWMINIMIZED, &held), 32);
  ASSERT_TRUE(held.Held());
  EXPECT_TRUE(held.StillRunning());  // it waits for our line
  WinStartedProgram moved = std::move(held);
  EXPECT_FALSE(held.Held());
  EXPECT_FALSE(held.StillRunning());
  EXPECT_TRUE(moved.StillRunning());
  {
    std::FILE* go = std::fopen((tree / "prog/go").c_str(), "w");
    ASSERT_NE(go, nullptr);
    std::fputs("done\n", go);
    std::fclose(go);
  }
  while (moved.StillRunning()) sched_yield();  // the program's end is the event
  EXPECT_FALSE(moved.StillRunning());
  ExpectNoChildLeft();

  // A program that ends at once is seen to end; one that cannot start is
  // not held.
  WinStartedProgram quick;
  ASSERT_GT(ShellExecuteProgramA(nullptr, nullptr, "WRITE.EXE", "x", nullptr, SW_SHOWMINIMIZED, &quick), 32);
  EXPECT_EQ(WaitForFile(tree / "marker"), tree / "prog\nx\n");
  while (quick.StillRunning()) sched_yield();
  WinStartedProgram none = std::move(quick);
  EXPECT_EQ(ShellExecuteProgramA(nullptr, nullptr, "missing.exe", nullptr, nullptr, SW_SHOWMINIMIZED, &none), 2);
  EXPECT_FALSE(none.Held());
  EXPECT_FALSE(none.StillRunning());
  EXPECT_EQ(seen, (std::vector<std::string>{"held.exe", "WRITE.EXE x", "missing.exe"}));
  ExpectNoChildLeft();
}

// ShellExecuteExA with SEE_MASK_NOCLOSEPROCESS, GetExitCodeProcess and
// CloseHandle, as the backup's wait uses them. The program writes its
// folder and arguments ("STATUS [hold]") into a marker, with "hold" waits
// for a line on the fifo "go", writes "ran on" into a second marker and
// exits with STATUS.
class ProcessHandleTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_EQ(mkfifo((tree / "go").c_str(), 0600), 0);
    tree.Write("prog/backup/run.exe",
               "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + tree / "marker.part" +
                   "'\nmv '" + tree / "marker.part' '" + tree / "marker" + "'\n" +
                   "if [ \"$2\" = hold ]; then read line < '" + tree / "go" + "'; fi\n" +
                   "echo 'ran on' > '" + tree / "after.part" + "'\nmv '" + tree / "after.part' '" + tree / "after" +
                   "'\n[ \"$1\" = killed ] && kill -9 $$\nexit \"$1\"\n",
               std::filesystem::perms::owner_all);
  }
  void Release() {
    std::FILE* go = std::fopen((tree / "go").c_str(), "w");  // opens once the program reads
    ASSERT_NE(go, nullptr);
    std::fputs("go\n", go);
    std::fclose(go);
  }
  static uint32_t WaitForEnd(HANDLE process) {
    uint32_t code = STILL_ACTIVE;
    while (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE) sched_yield();  // its end is the event
    return code;
  }
};

TEST_F(ProcessHandleTest, StartsAndFollowsTheProgram) {
  struct Case {
    const char* what;
    const char* file;
    const char* parameters;
    const char* folder;  // under the tree; null: none
    uint32_t mask;
    int show;
    bool hold;          // still active until released
    bool closeRunning;  // CloseHandle while it runs
    intptr_t instApp;   // 33 for any success
    const char* ranIn;  // the program's folder under the tree; null: not started
    uint32_t status;
  } cases[] = {
      {"started, ended with its status", "backup\\run.exe", "7", nullptr, SEE_MASK_NOCLOSEPROCESS,
       SW_SHOWNORMAL, false, false, 33, "prog", 7},
      {"still active while it runs", "backup\\RUN.EXE", "0 hold", nullptr, SEE_MASK_NOCLOSEPROCESS,
       SW_SHOWMINIMIZED, true, false, 33, "prog", 0},
      {"ended by a signal", "backup\\run.exe", "killed hold", nullptr, SEE_MASK_NOCLOSEPROCESS, SW_SHOWNORMAL,
       true, false, 33, "prog", 128 + 9},
      {"closed while it runs, runs on", "backup\\run.exe", "3 hold", nullptr, SEE_MASK_NOCLOSEPROCESS,
       SW_SHOWNORMAL, true, true, 33, "prog", 0},
      {"without the mask, no handle", "backup\\run.exe", "0", nullptr, 0, SW_SHOWNORMAL, false, false, 33,
       "prog", 0},
      {"the working folder, in any case", "BACKUP\\run.exe", "5", "PROG\\Backup", SEE_MASK_NOCLOSEPROCESS,
       SW_SHOWNORMAL, false, false, 33, "prog/backup", 5},
      {"relative to the working folder", "run.exe", "0", "prog\\backup", SEE_MASK_NOCLOSEPROCESS, SW_HIDE,
       false, false, 33, "prog/backup", 0},
      {"shown maximized", "backup\\run.exe", "0", nullptr, SEE_MASK_NOCLOSEPROCESS, SW_SHOWMAXIMIZED, false,
       false, 33, "prog", 0},
      {"a program that does not exist", "backup\\none.exe", "0", nullptr, SEE_MASK_NOCLOSEPROCESS,
       SW_SHOWNORMAL, false, false, 2, nullptr, 0},
      {"a working folder that does not exist", "backup\\run.exe", "0", "nofolder", SEE_MASK_NOCLOSEPROCESS,
       SW_SHOWNORMAL, false, false, 3, nullptr, 0},
  };
  CurrentFolder here(tree / "prog");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tree / "marker");
    std::filesystem::remove(tree / "after");
    const std::string folder = c.folder ? tree.root() + "\\" + c.folder : "";
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = c.mask;
    info.lpVerb = "open";
    info.lpFile = c.file;
    info.lpParameters = c.parameters;
    info.lpDirectory = c.folder ? folder.c_str() : nullptr;
    info.nShow = c.show;
    info.hProcess = &info;  // overwritten in every case
    const int ok = ShellExecuteExA(&info);
    if (!c.ranIn) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(info.hInstApp, c.instApp);
      // The answer ShellExecuteA gives for the same start.
      EXPECT_EQ(info.hInstApp, ShellExecuteA(nullptr, "open", c.file, c.parameters, info.lpDirectory, c.show));
      EXPECT_EQ(info.hProcess, nullptr);
      continue;
    }
    ASSERT_NE(ok, 0);
    EXPECT_GT(info.hInstApp, 32);
    const bool handed = (c.mask & SEE_MASK_NOCLOSEPROCESS) != 0;
    EXPECT_EQ(info.hProcess != nullptr, handed);
    std::string expected = tree / c.ranIn + "\n";
    for (const std::string& arg : WinSplitCommandLine(c.parameters)) expected += arg + "\n";
    EXPECT_EQ(WaitForFile(tree / "marker"), expected);
    uint32_t code = 0;
    if (c.hold) {
      ASSERT_NE(GetExitCodeProcess(info.hProcess, &code), 0);
      EXPECT_EQ(code, STILL_ACTIVE);  // it waits for our line
    }
    if (c.closeRunning) {
      EXPECT_NE(CloseHandle(info.hProcess), 0);
      EXPECT_EQ(GetExitCodeProcess(info.hProcess, &code), 0);
    }
    if (c.hold) Release();
    EXPECT_EQ(WaitForFile(tree / "after"), "ran on\n");
    if (handed && !c.closeRunning) {
      EXPECT_EQ(WaitForEnd(info.hProcess), c.status);
      // The status stays readable until the handle goes.
      ASSERT_NE(GetExitCodeProcess(info.hProcess, &code), 0);
      EXPECT_EQ(code, c.status);
      EXPECT_NE(CloseHandle(info.hProcess), 0);
    }
  }
  ExpectNoChildLeft();
}

// Files we hold open (a table, its lock) stay ours: neither the program nor
// the watcher that waits for it keeps them, so a pipe we close reads its
// end at once while the program still runs.
TEST_F(ProcessHandleTest, NeitherTheProgramNorItsWatcherKeepsOurFiles) {
  CurrentFolder here(tree / "prog");
  int ours[2];
  ASSERT_EQ(pipe(ours), 0);  // inherited across exec, unlike our own descriptors
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = "backup\\run.exe";
  info.lpParameters = "0 hold";
  ASSERT_NE(ShellExecuteExA(&info), 0);
  EXPECT_EQ(WaitForFile(tree / "marker"), tree / "prog\n0\nhold\n");
  close(ours[1]);
  char byte;
  EXPECT_EQ(read(ours[0], &byte, 1), 0);  // would wait for the program if either held it
  close(ours[0]);
  uint32_t code = 0;
  ASSERT_NE(GetExitCodeProcess(info.hProcess, &code), 0);
  EXPECT_EQ(code, STILL_ACTIVE);
  Release();
  EXPECT_EQ(WaitForEnd(info.hProcess), 0u);
  EXPECT_NE(CloseHandle(info.hProcess), 0);
}

TEST_F(ProcessHandleTest, RefusesWhatIsNotAnOpenHandle) {
  CurrentFolder here(tree / "prog");
  uint32_t code = 0;
  EXPECT_EQ(GetExitCodeProcess(nullptr, &code), 0);
  EXPECT_EQ(CloseHandle(nullptr), 0);

  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info - 1;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = "backup\\run.exe";
  info.lpParameters = "0";
  EXPECT_EQ(ShellExecuteExA(&info), 0);  // a wrong size starts nothing
  EXPECT_EQ(info.hInstApp, 0);
  EXPECT_EQ(ShellExecuteExA(nullptr), 0);
  EXPECT_TRUE(seen.empty());

  info.cbSize = sizeof info;
  ASSERT_NE(ShellExecuteExA(&info), 0);
  EXPECT_EQ(WaitForEnd(info.hProcess), 0u);
  EXPECT_NE(CloseHandle(info.hProcess), 0);
  EXPECT_EQ(CloseHandle(info.hProcess), 0);  // closed already
  EXPECT_EQ(GetExitCodeProcess(info.hProcess, &code), 0);
}

}  // namespace
