/*
 * Starts the built backup program as a child process on a small temporary tree and checks what it
 * leaves behind: the copied files, the log, the list and the exit status. The fixture makes a
 * fresh tree for each test; a test writes its copy list into kalvane/backup, runs the program with
 * kalvane as the working folder and reads the tree back. Since fork gives the child its own
 * working folder, the tests' own folder stays as it was. The last test starts the installed copy
 * through ShellExecuteExA instead, to cover the quoting of the list's path.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "win.h"

namespace {

namespace fs = std::filesystem;

// A program folder with its "backup" folder, beside a repertory folder and
// a log folder, as the sample lays them out.
class BackupAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The space in the name puts one into every path of the tree, so an argument split at spaces
    // would show. mkdtemp replaces the six X in place, which is why the string is not const.
    std::string pattern = (fs::temp_directory_path() / "backup app.XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    // Write makes the parent folders, so this file only serves to create kalvane/backup; its
    // removal below leaves that folder empty.
    Write("kalvane/backup/.keep", "");
    Write("data/Vel92/SYMPTOM.DAT", "symptoms");
    Write("data/Vel92/symptom.idx", "index");
    // Begins with "symptom" but goes on with 'x' where Pattern wants a '.', so "symptom.*" must
    // pass it over while "*.*" takes it.
    Write("data/Vel92/symptomx.dat", "another table");
    Write("data/Vel92/note.dat", "notes");
    // Lies one folder deeper: the program copies files of the source folder itself and must not go
    // down into Sub.
    Write("data/Vel92/Sub/inner.dat", "not copied");
    Write("log/SVEL92.dat", "log");
    fs::remove(root_ / "kalvane/backup/.keep");
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up cannot turn a passed
    // test into a failed one.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Replaces a file that is already there. Binary mode keeps the CR LF of lists and logs exactly
  // as given.
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  // A missing file reads as "", the same as an empty one, so a test that has to tell them apart
  // also asks Exists.
  std::string Read(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  bool Exists(const std::string& relative) const { return fs::exists(root_ / relative); }
  // The stored (Windows) form of a path under the tree.
  std::string Stored(const std::string& relative) const {
    // Only the separators change: "/tmp/x/log" becomes "\tmp\x\log", without a drive letter.
    std::string path = (root_ / relative).string();
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  // Runs the stand-in in the program folder with exactly these arguments;
  // its exit status.
  int Run(const std::vector<std::string>& args) {
    // The first entry is the program's name, so args holds one element when the program sees argc
    // == 2. The pointers borrow from args, which outlives the call, and execv needs the closing
    // null.
    std::vector<char*> argv{const_cast<char*>("setup.exe")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string folder = (root_ / "kalvane").string();
    const pid_t child = fork();
    // If chdir or execv fails, the child must not return into the test code and run the tests a
    // second time. _exit also skips the exit handlers and buffers inherited from the parent, and
    // 127 differs from the program's own 0, 1 and 2.
    if (child == 0) {
      if (chdir(folder.c_str()) == 0) execv(BACKUPAPP_PATH, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status; -1 matches none that a test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Every file under a folder of the tree, "path: contents" a line.
  std::string Files(const std::string& relative) const {
    std::vector<std::string> lines;
    // Keeps a folder that was never made apart from one without files, which gives "".
    if (!fs::exists(root_ / relative)) return "(no folder)";
    for (const auto& entry : fs::recursive_directory_iterator(root_ / relative)) {
      if (entry.is_regular_file()) {
        const std::string path = fs::relative(entry.path(), root_ / relative).string();
        lines.push_back(path + ": " + Read(relative + "/" + path));
      }
    }
    // Directory order is unspecified, so the lines are sorted to compare with fixed text. The
    // order is by bytes, capitals first: "SYMPTOM.DAT" comes before "note.dat".
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }

  fs::path root_;
};

// Each case is one list with the files and the log text it must give. The bk folder is rebuilt for
// each case with two obstacles, which only the last two cases run into.
TEST_F(BackupAppTest, CarriesOutTheLines) {
  struct Case {
    const char* what;
    std::string list;
    std::string copied;  // the files under "bk" afterwards
    std::string log;
  } cases[] = {
      {"relative source, every file but no folder, names in any case",
       "..\\DATA\\vel92\\*.*|..\\bk\\vel92\\*.*\r\n",
       "vel92/SYMPTOM.DAT: symptoms\nvel92/note.dat: notes\nvel92/symptom.idx: index\n"
       "vel92/symptomx.dat: another table\n",
       ""},
      {"absolute stored source and target", Stored("data/vel92") + "\\*.*|" + Stored("bk/Log") + "\\*.*\r\n" +
                                                Stored("log") + "\\*.*|" + Stored("bk/Log") + "\\*.*\r\n",
       "Log/SVEL92.dat: log\nLog/SYMPTOM.DAT: symptoms\nLog/note.dat: notes\nLog/symptom.idx: index\n"
       "Log/symptomx.dat: another table\n",
       ""},
      {"one table's files, in any case", "..\\data\\Vel92\\symptom.*|..\\bk\\rep\\SYMPTOM.*\r\n",
       "rep/SYMPTOM.DAT: symptoms\nrep/symptom.idx: index\n", ""},
      {"missing parents made, lines with LF only", "..\\log\\*.*|..\\bk\\a\\b\\c\\*.*\n..\\log\\svel92.*|bk2\\*.*",
       "a/b/c/SVEL92.dat: log\n", ""},
      {"a missing source folder is reported, the next line still done",
       "..\\data\\nosuch\\*.*|..\\bk\\none\\*.*\r\n..\\log\\*.*|..\\bk\\log\\*.*\r\n", "log/SVEL92.dat: log\n",
       "line 1: source folder missing: ..\\data\\nosuch\r\n"},
      {"a line without '|' and one without a pattern are reported",
       "..\\log\\*.*\r\n\r\n..\\log\\SVEL92.dat|..\\bk\\x\\*.*\r\n..\\log\\*.*|..\\bk\\log\\*.*\r\n",
       "log/SVEL92.dat: log\n",
       "line 1: no '|': ..\\log\\*.*\r\nline 3: not a pattern of a folder or a table: SVEL92.dat\r\n"},
      {"a folder that cannot be made", "..\\log\\*.*|..\\bk\\file\\sub\\*.*\r\n", "",
       "line 1: cannot create folder: ..\\bk\\file\\sub\r\n"},
      {"a failed copy, the other files still copied", "..\\data\\vel92\\*.*|..\\bk\\blocked\\*.*\r\n",
       "blocked/SYMPTOM.DAT: symptoms\nblocked/symptom.idx: index\nblocked/symptomx.dat: another table\n",
       "line 1: cannot copy: ..\\data\\vel92\\note.dat to ..\\bk\\blocked\\note.dat\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "bk");
    Write("bk/file", "in the way");                         // a file where a folder goes
    fs::create_directories(root_ / "bk/blocked/note.dat");  // a folder where a copy goes
    Write("kalvane/backup/backup.txt", c.list);
    // Lines that could not be carried out still give 0: the status tells only whether the list was
    // read and deleted, and the log holds the rest.
    EXPECT_EQ(Run({Stored("kalvane/backup/backup.txt")}), 0);
    // The obstacle has to go before the listing, or "file: in the way" would appear in every case.
    // The blocked/note.dat folder can stay, as Files lists regular files only.
    fs::remove(root_ / "bk/file");
    EXPECT_EQ(Files("bk"), c.copied);
    // The program opens its log with "wb", so the text is from this case alone, without lines of
    // earlier ones.
    EXPECT_EQ(Read("kalvane/backup/backup.log"), c.log);
    EXPECT_FALSE(Exists("kalvane/backup/backup.txt"));
  }
  // Comes from the second line of the LF-only case. The loop clears bk but not bk2, so the file is
  // still there.
  EXPECT_EQ(Files("kalvane/bk2"), "SVEL92.dat: log\n");  // relative to the working folder
}

TEST_F(BackupAppTest, ReplacesFilesThereAndKeepsOthers) {
  Write("bk/vel92/NOTE.dat", "old notes");
  Write("bk/vel92/keep.txt", "kept");
  Write("bk/vel92/note.dat", "old");
  Write("kalvane/backup/backup.txt", "..\\data\\vel92\\note.*|..\\bk\\vel92\\*.*\r\n");
  Write("kalvane/backup/backup.log", "an earlier run\r\n");
  EXPECT_EQ(Run({"backup\\backup.txt"}), 0);  // a relative stored path
  EXPECT_EQ(Files("bk"), "vel92/NOTE.dat: old notes\nvel92/keep.txt: kept\nvel92/note.dat: notes\n");
  EXPECT_EQ(Read("kalvane/backup/backup.log"), "");  // made anew
  EXPECT_FALSE(Exists("kalvane/backup/backup.txt"));
}

// With '/' in the argument the program must still find the list's folder for its log. Exists is
// asked for the log because Read would give "" for a missing one too.
TEST_F(BackupAppTest, TakesTheListInNativeForm) {
  Write("kalvane/backup/backup.txt", "..\\log\\*.*|..\\bk\\*.*\r\n");
  EXPECT_EQ(Run({(root_ / "kalvane/backup/backup.txt").string()}), 0);
  EXPECT_EQ(Files("bk"), "SVEL92.dat: log\n");
  EXPECT_TRUE(Exists("kalvane/backup/backup.log"));
  EXPECT_FALSE(Exists("kalvane/backup/backup.txt"));
}

TEST_F(BackupAppTest, AnyOtherArgumentCountTouchesNothing) {
  const std::string list = "..\\log\\*.*|..\\bk\\*.*\r\n";
  Write("kalvane/backup/backup.txt", list);
  // None, two and three arguments. The program returns before it opens its log or reads the list,
  // so even a good list named first has no effect.
  const std::vector<std::vector<std::string>> counts{
      {}, {"backup\\backup.txt", "backup\\backup.txt"}, {"backup\\backup.txt", "x", "y"}};
  for (const auto& args : counts) {
    EXPECT_EQ(Run(args), 2) << args.size();
    EXPECT_EQ(Read("kalvane/backup/backup.txt"), list);
    EXPECT_FALSE(Exists("kalvane/backup/backup.log"));
    EXPECT_FALSE(Exists("bk"));
  }
}

TEST_F(BackupAppTest, AListThatCannotBeReadIsLeftInPlace) {
  EXPECT_EQ(Run({"backup\\backup.txt"}), 1);  // none there
  EXPECT_EQ(Read("kalvane/backup/backup.log"), "cannot read the list: backup\\backup.txt\r\n");
  fs::create_directories(root_ / "kalvane/backup/backup.txt");  // opens, but reads fail
  // This time the list opens and the read error is what counts. The log again holds one line, not
  // two, because each run starts it anew.
  EXPECT_EQ(Run({"backup\\backup.txt"}), 1);
  EXPECT_TRUE(fs::is_directory(root_ / "kalvane/backup/backup.txt"));
  EXPECT_EQ(Read("kalvane/backup/backup.log"), "cannot read the list: backup\\backup.txt\r\n");
}

// The sample installation's copy, started as the utility starts it: in the
// program folder, with the list's full path quoted as its one parameter.
TEST_F(BackupAppTest, TheInstalledCopyIsStartedAsTheUtilityStartsIt) {
  fs::copy_file(fs::path(KALVANE_SAMPLE) / "kalvane/backup/setup.exe", root_ / "kalvane/backup/setup.exe");
  fs::create_directories(root_ / "my data");
  // The space in "my data" needs no quotes inside the list, where a line is split at '|' alone.
  Write("kalvane/backup/backup.txt", "..\\log\\*.*|..\\my data\\Log\\*.*\r\n");
  const std::string folder = Stored("kalvane");
  // Without the quotes, the space in the tree's own name would split the path into several
  // arguments and the program would end with its usage status 2.
  const std::string list = "\"" + folder + "\\backup\\backup.txt\"";
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // Asks for the process handle in hProcess, which the wait below needs; the caller then has to
  // close it.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = "backup\\setup.exe";
  info.lpParameters = list.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = SW_SHOWMINIMIZED;
  ASSERT_NE(ShellExecuteExA(&info), 0);
  // Starts as STILL_ACTIVE so that a status never fetched cannot pass for 0.
  uint32_t code = STILL_ACTIVE;
  while (GetExitCodeProcess(info.hProcess, &code) && code == STILL_ACTIVE) sched_yield();  // its end is the event
  EXPECT_EQ(code, 0u);
  EXPECT_NE(CloseHandle(info.hProcess), 0);
  EXPECT_FALSE(Exists("kalvane/backup/backup.txt"));
  EXPECT_EQ(Files("my data"), "Log/SVEL92.dat: log\n");
}

}  // namespace
