// The file, folder and program services on the headless back-end: their
// answers when a file is chosen, the box is cancelled or fails, that the
// current folder never moves, the move by copy and the program starts.
#include "file_services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// Does the slash change separately from the tested code, so that a mistake there cannot also slip
// into the expected paths.
std::string Stored(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// Runs each test in a scratch folder with "work" as the current folder, so a box that moved it is
// caught by comparing with root_ / "work". Use installs the scripted answers for the boxes and
// gathers the lines that the back-end reports.
class FileServices : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "frame_files_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "logs");
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    // Leaves the scratch folder before removing it, so the process is not left in a folder that no
    // longer exists.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  void Use(kit::Script script) {
    // Lines from an earlier script must not count towards the next one.
    lines_.clear();
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
  }
  static void Write(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk when Write
    // returns.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path previous_, root_;
  std::vector<std::string> lines_;
};

TEST_F(FileServices, ToolkitFileBoxAnswers) {
  const std::string logs = (root_ / "logs").string();
  const std::string chosen = (root_ / "logs" / "kent.dat").string();
  // The answers are used in order, one for each of the four FileOpenDialogKit calls below.
  Use(kit::Script().File(chosen).FileCancel().FileFail().FileCancel());
  DIRECTORY startup{};
  xvt_fsys_get_default_dir(&startup);

  FILE_SPEC spec{};
  // An old name in spec shows that the choice really replaces it.
  std::snprintf(spec.name, sizeof spec.name, "%s", "old.dat");
  EXPECT_EQ(FileOpenDialogKit("dat", &spec, 3130, logs.c_str()), 1);
  EXPECT_STREQ(spec.name, "kent.dat");
  EXPECT_STREQ(spec.type, "dat");
  char path[300];
  FileSpecToPath(&spec, path, sizeof path);
  EXPECT_EQ(std::string(path), Stored(chosen));
  EXPECT_EQ(fs::current_path(), root_ / "work");

  // Cancel leaves the name empty; the box started in the existing initial
  // folder, or in the start-up folder when the initial one is missing.
  EXPECT_EQ(FileOpenDialogKit("da1", &spec, 3130, logs.c_str()), 0);
  EXPECT_STREQ(spec.name, "");
  EXPECT_EQ(fs::path(spec.dir.path), root_ / "logs");
  // "toolong" is cut to its first five characters even though the box fails.
  EXPECT_EQ(FileOpenDialogKit("toolong", &spec, 3130, "\\no\\such\\folder"), 0);  // fails
  EXPECT_STREQ(spec.type, "toolo");
  EXPECT_STREQ(spec.dir.path, startup.path);
  EXPECT_EQ(FileOpenDialogKit("dat", &spec, 3130, ""), 0);
  EXPECT_STREQ(spec.dir.path, startup.path);
  EXPECT_EQ(fs::current_path(), root_ / "work");
  // No answer is left over, so all four calls did post their box.
  EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
}

TEST_F(FileServices, SpecToPathJoinsWithOneBackslash) {
  struct Case {
    const char* dir;
    const char* name;
    const char* path;
  };
  // The root and a folder with a closing slash must not get a second backslash, and an empty
  // folder gives just the name.
  const Case cases[] = {
      {"/", "kent.dat", "\\kent.dat"},
      {"/data/log", "kent.dat", "\\data\\log\\kent.dat"},
      {"/data/log/", "kent.dat", "\\data\\log\\kent.dat"},
      {"", "kent.dat", "kent.dat"},
  };
  for (const Case& c : cases) {
    FILE_SPEC spec{};
    std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", c.dir);
    std::snprintf(spec.name, sizeof spec.name, "%s", c.name);
    char out[64];
    FileSpecToPath(&spec, out, sizeof out);
    EXPECT_STREQ(out, c.path) << c.dir;
  }
  FILE_SPEC spec{};
  std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", "/data");
  std::snprintf(spec.name, sizeof spec.name, "%s", "kent.dat");
  // Seven characters and the NUL fit, so "\data\kent.dat" ends after the k.
  char small[8];
  FileSpecToPath(&spec, small, sizeof small);
  EXPECT_STREQ(small, "\\data\\k");
}

TEST_F(FileServices, SystemFileBoxesAnswerAPathOrAnEmptyText) {
  const std::string logs = (root_ / "logs").string();
  const std::string picked = (root_ / "logs" / "kent.dat").string();
  const std::string saved_bare = (root_ / "logs" / "report").string();
  const std::string saved_ext = (root_ / "logs" / "report.txt").string();
  // The first three answers go to the open box and the last three to the save box.
  Use(kit::Script().File(picked).FileCancel().FileFail().File(saved_bare).File(saved_ext).FileCancel());
  // The literal's own closing NUL is the second one that ends the list.
  const char filter[] = "Log files\0*.dat;*.da1\0All\0*.*\0";
  char out[300] = "stale";

  EXPECT_EQ(FileOpenDialog(NULL_WIN, "Browse", logs.c_str(), filter, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), Stored(picked));
  EXPECT_EQ(FileOpenDialog(NULL_WIN, "Browse", logs.c_str(), filter, out, sizeof out), 1);
  EXPECT_STREQ(out, "");  // cancelled
  // The Cancel above left out empty, so it is filled again to show that a failure clears it too.
  std::snprintf(out, sizeof out, "%s", "stale");
  EXPECT_EQ(FileOpenDialog(NULL_WIN, "Browse", "\\missing", nullptr, out, sizeof out), 1);
  EXPECT_STREQ(out, "");  // failed

  // "report" has no dot and becomes "report.rpt", while "report.txt" below keeps its own
  // extension.
  EXPECT_EQ(FileSaveDialog(NULL_WIN, "Save", logs.c_str(), filter, out, sizeof out, "rpt"), 1);
  EXPECT_EQ(std::string(out), Stored(saved_bare) + ".rpt");
  EXPECT_EQ(FileSaveDialog(NULL_WIN, "Save", logs.c_str(), filter, out, sizeof out, "rpt"), 1);
  EXPECT_EQ(std::string(out), Stored(saved_ext));
  EXPECT_EQ(FileSaveDialog(NULL_WIN, "Save", logs.c_str(), filter, out, sizeof out, "rpt"), 1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(fs::current_path(), root_ / "work");
}

TEST_F(FileServices, SystemFileBoxesOfferEveryPatternOfTheFilter) {
  // The box that no script line answers names what it offers.
  struct Case {
    const char* name;
    // A std::string with the s suffix keeps the NULs inside, where a plain C text would stop at
    // the first.
    std::string filter;  // NULs inside
    const char* offered;
  };
  using namespace std::string_literals;
  // These are regular expressions, so dots, stars and brackets are escaped. In the second case the
  // blanks and the empty piece after the last ";" vanish, and the list inside the text is not
  // shown twice. In the third, the "]" and line end right after Reports show that Broken was
  // dropped.
  const Case cases[] = {
      {"two kinds", "Log files\0*.dat;*.da1\0All\0*.*\0\0"s,
       "\\[Log files \\(\\*\\.dat \\*\\.da1\\); All \\(\\*\\.\\*\\)\\]"},
      {"blanks and own list", "Logs (*.dat; *.da1)\0 *.dat ; *.da1 ;\0\0"s,
       "\\[Logs \\(\\*\\.dat \\*\\.da1\\)\\]"},
      {"text without pattern", "Reports\0*.rpt\0Broken\0\0"s, "\\[Reports \\(\\*\\.rpt\\)\\]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[300];
    for (const bool save : {false, true}) {
      // With an empty script the box ends the process with code 2 and names what it offered.
      // EXPECT_EXIT runs that in a child process, so the test itself goes on.
      Use(kit::Script());
      EXPECT_EXIT(save ? FileSaveDialog(NULL_WIN, "Save", nullptr, c.filter.c_str(), out, sizeof out, "rpt")
                       : FileOpenDialog(NULL_WIN, "Browse", nullptr, c.filter.c_str(), out, sizeof out),
                  ::testing::ExitedWithCode(2),
                  std::string(save ? "unanswered: file save: Save " : "unanswered: file: Browse ") + c.offered);
    }
  }
  // No filter: any file, nothing named.
  char out[300];
  Use(kit::Script());
  EXPECT_EXIT(FileOpenDialog(NULL_WIN, "Browse", nullptr, nullptr, out, sizeof out),
              ::testing::ExitedWithCode(2), "unanswered: file: Browse\n");
}

TEST_F(FileServices, FolderBrowseCancelAnswersEmpty) {
  Use(kit::Script().FolderCancel().Folder("/data/backup").FolderCancel());
  // Each answer is compared at once, because the next call overwrites the same buffer.
  EXPECT_STREQ(FolderBrowse(nullptr, "Backup folder"), "");
  EXPECT_STREQ(FolderBrowse(nullptr, "Backup folder"), "\\data\\backup");
  // A Cancel after a choice is no choice either.
  EXPECT_STREQ(FolderBrowse(nullptr, "Backup folder"), "");
  EXPECT_EQ(fs::current_path(), root_ / "work");
}

TEST_F(FileServices, MoveByCopyAnswers) {
  const fs::path source = root_ / "logs" / "kent.dat";
  const fs::path done = root_ / "done";
  fs::create_directories(done);

  Write(source, "records");
  Write(done / "kent.dat", "older");
  EXPECT_EQ(FileMoveByCopy(source.c_str(), (done / "kent.dat").c_str()), 0);
  EXPECT_EQ(Read(done / "kent.dat"), "records");  // replaced
  EXPECT_FALSE(fs::exists(source));

  // The copy fails: nothing moves.
  EXPECT_EQ(FileMoveByCopy(source.c_str(), (done / "x.dat").c_str()), kMoveCopyFailed);
  Write(source, "records");
  // Now the source exists but the destination's folder does not, and the source has to stay.
  EXPECT_EQ(FileMoveByCopy(source.c_str(), (root_ / "none" / "kent.dat").c_str()), kMoveCopyFailed);
  EXPECT_TRUE(fs::exists(source));

  // The copy is made but the source cannot be deleted (a file of the
  // kernel's, which no one may remove).
  EXPECT_EQ(FileMoveByCopy("/proc/self/cmdline", (done / "cmdline").c_str()), kMoveDeleteFailed);
  EXPECT_TRUE(fs::exists(done / "cmdline"));
}

TEST_F(FileServices, PathJoin) {
  EXPECT_STREQ(PathJoin("..\\images", "kovra9.bmp"), "..\\images\\kovra9.bmp");
  // An empty folder still gets its backslash, so the result starts at the root.
  EXPECT_STREQ(PathJoin("", "a"), "\\a");
}

TEST_F(FileServices, ProgramStartsNeverGoThroughAShell) {
  Use(kit::Script());
  // A command hidden in a name is taken as a program's name and not found:
  // nothing starts at all.
  EXPECT_EQ(ProgramRun("true;touch PWNED"), 2u);
  EXPECT_EQ(ProgramShellRun("true;touch PWNED", nullptr, "$(touch PWNED2)"), 2);
  EXPECT_EQ(DocumentOpen("missing.txt", NULL_WIN), 2);
  // A missing working folder answers 3, path not found, where the missing programs above answer 2,
  // file not found.
  EXPECT_EQ(ProgramShellRun("setup.exe", "\\no\\such\\folder", "backup.txt"), 3);
  // A shell would have run touch in the current folder, so that is where the files are looked for.
  EXPECT_FALSE(fs::exists("PWNED"));
  EXPECT_FALSE(fs::exists("PWNED2"));
  // Failed starts are reported too. The list is checked before the last start, which is not in it.
  EXPECT_THAT(lines_, ElementsAre("start: true;touch PWNED", "start: true;touch PWNED $(touch PWNED2)",
                                  "start: missing.txt", "start: setup.exe backup.txt"));
  // A program that exists starts.
  EXPECT_GT(ProgramRun("true \"a b\""), 31u);
}

// The stand-in text viewer prints its file when there is no display and
// takes the name as data only.
TEST_F(FileServices, TextViewerStandInPrintsItsFile) {
  const std::string viewer = std::string(KALVANE_SAMPLE) + "/kalvane/WRITE.EXE";
  if (!fs::exists(viewer)) GTEST_SKIP() << "no sample layout";
  // The names hold backslashes, blanks with shell characters, and a leading dash that could pass
  // for an option. All three must come out unchanged.
  for (const std::string name : {"..\\log\\kent.rpt", "a b;$(touch PWNED) `touch PWNED`.err", "-x"}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child's standard output goes into the pipe. Without the two display variables the
      // viewer prints instead of opening a window.
      dup2(out[1], 1);
      close(out[0]);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      // The argument list has to end with a null pointer, and the cast gives it pointer type in a
      // variadic call.
      execl(viewer.c_str(), viewer.c_str(), name.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit ends the child without running the test program's
      // exit handlers, and 127 then fails the status check below.
      _exit(127);
    }
    // As long as the parent holds the writing end open, read never sees the end of the data and
    // the loop below would hang.
    close(out[1]);
    std::string printed;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    // Waits only after reading everything, since a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(printed, "WRITE.EXE: " + name + "\n");
  }
  EXPECT_FALSE(fs::exists("PWNED"));
}

}  // namespace
