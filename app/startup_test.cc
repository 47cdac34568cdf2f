// The program from its start to its end, driven through the headless
// toolkit's script on a small installation of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace fs = std::filesystem;

namespace {

using program_run::ProgramRun;
using program_run::Slurp;

// An installation: the program folder with the sample's system tables
// beside it. The program itself runs from the build tree.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kalvane_start_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "kalvane");
    fs::copy(fs::path(KALVANE_SAMPLE) / "system", root_ / "system", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Program() const { return root_ / "kalvane"; }

  void WriteSettings(const std::string& name, const std::string& text) const {
    std::ofstream(Program() / name) << text;
  }

  ProgramRun Start(const std::string& script, const std::vector<std::string>& args = {}) const {
    return program_run::Start(Program(), script, args);
  }

  fs::path root_;
};

TEST_F(StartupTest, NoArgumentAsksForTheRepertoryAndEndsThroughTheCloseBox) {
  const ProgramRun run = Start("dialog 101: press 2\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.Has("dialog 101: Select a repertory")) << run.Lines();
  EXPECT_TRUE(run.Has("title: Kalvane 10.5 (Windows)")) << run.Lines();
  // A missing settings file is written with every default.
  EXPECT_TRUE(fs::exists(Program() / "kovra.ini"));
  EXPECT_TRUE(fs::exists(Program() / "kovraerror.txt"));
}

TEST_F(StartupTest, ALanguageWithoutTextsShowsTheFirstLanguagesAndSaysSo) {
  WriteSettings("kovra.ini", "[System section]\nLanguage=7\n");
  const ProgramRun run = Start("dialog 101: press 2\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.Has("title: Kalvane 10.5 (Windows)")) << run.Lines();
  const std::string errors = Slurp(Program() / "kovraerror.txt");
  EXPECT_NE(errors.find("Language=7: the message table has no texts in this language"), std::string::npos)
      << errors;
}

TEST_F(StartupTest, TheRepertoryChoiceIsModal) {
  const ProgramRun run = Start("");
  EXPECT_EQ(run.status, 2) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("unanswered: dialog 101")) << run.Lines();
}

TEST_F(StartupTest, MissingMessageTableEndsWithTheFatalBox) {
  WriteSettings("kovra.ini", "[System section]\nMessageCatalogName=..\\system\\nosuch\n");
  const ProgramRun run = Start("");
  EXPECT_EQ(run.status, 1) << run.Lines();
  EXPECT_TRUE(
      run.Has("fatal: Can't open Messages table '..\\system\\nosuch' ( see kovra.ini ) ( H-12 ) "))
      << run.Lines();
  EXPECT_FALSE(run.HasPrefix("dialog 101"));
}

void CutToHalf(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }

// A damaged message index is rebuilt at start-up and the program says so in
// "kovraerror.txt"; a damaged data file, or the index of another table,
// ends with the fatal box and its code.
TEST_F(StartupTest, DamagedMessageTableHealsOrAnswersItsCode) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& system);
    const char* fatal;  // nullptr: the program starts
  } cases[] = {
      {"index cut to half",
       [](const fs::path& system) { CutToHalf(system / "kovramsg.idx"); },
       nullptr},
      {"data cut to half",
       [](const fs::path& system) { CutToHalf(system / "kovramsg.dat"); },
       "( H-25 )"},
      {"index of another table",
       [](const fs::path& system) {
         fs::copy_file(system / "remed.idx", system / "kovramsg.idx", fs::copy_options::overwrite_existing);
       },
       "( H-14 )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "system");
    fs::remove(Program() / "kovraerror.txt");
    fs::copy(fs::path(KALVANE_SAMPLE) / "system", root_ / "system", fs::copy_options::recursive);
    c.spoil(root_ / "system");
    const ProgramRun run = Start("dialog 101: press 2\n");
    const std::string errors = Slurp(Program() / "kovraerror.txt");
    if (c.fatal) {
      EXPECT_EQ(run.status, 1) << run.Lines();
      EXPECT_TRUE(run.HasPrefix("fatal: Can't open Messages table")) << run.Lines();
      EXPECT_NE(run.Lines().find(c.fatal), std::string::npos) << run.Lines();
    } else {
      EXPECT_EQ(run.status, 0) << run.Lines();
      EXPECT_NE(errors.find("kovramsg.dat: the index was damaged; the index has been rebuilt.\n"), std::string::npos)
          << errors;
    }
  }
}

TEST_F(StartupTest, DataLibraryThatCannotStartEndsWithTheFatalBox) {
  // The locking file cannot be made in a folder that does not exist.
  WriteSettings("kovra.ini", "[System section]\nLockingFile=..\\nosuch\\kovlock\n");
  const ProgramRun run = Start("");
  EXPECT_EQ(run.status, 1) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("fatal: Can't initialize Databases manager ( H-")) << run.Lines();
}

// "/I" names another settings file, taken upper-cased in the current folder;
// the program then starts as without arguments. With further arguments it is
// no settings-file argument at all.
TEST_F(StartupTest, OtherSettingsFileForms) {
  WriteSettings("other.ini", "[System section]\nMessageCatalogName=..\\system\\elsewhere\n");
  struct Case {
    std::vector<std::string> args;
    std::string script;
    int status;
    std::string expected;  // a line of the run
  } cases[] = {
      {{"/iother.ini"}, "", 1,
       "fatal: Can't open Messages table '..\\system\\elsewhere' ( see kovra.ini ) ( H-12 ) "},
      {{"/IOTHER.INI"}, "", 1,
       "fatal: Can't open Messages table '..\\system\\elsewhere' ( see kovra.ini ) ( H-12 ) "},
      {{"/Iother.ini", "more"}, "", 0, "title: Kalvane 10.5 (Windows)"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Start(c.script, c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << "\n" << run.Lines();
    EXPECT_TRUE(run.Has(c.expected)) << c.args[0] << "\n" << run.Lines();
    EXPECT_FALSE(run.HasPrefix("dialog 101")) << c.args[0];
  }
  // The other file is read, never replaced by the defaults.
  std::ifstream in(Program() / "other.ini");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[System section]\nMessageCatalogName=..\\system\\elsewhere\n");
}

TEST_F(StartupTest, AnArgumentThatNamesNoSwitchLeavesTheTaskWindowOpen) {
  const ProgramRun run = Start("", {"/NOSUCH"});
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("dialog 101"));
  EXPECT_TRUE(run.Has("title: Kalvane 10.5 (Windows)")) << run.Lines();
}

// Two additions to "Mind - Anxiety" as zultool text: a known remedy and an
// unknown one; loaded as the log table at base.
void LoadTwoAdditions(const fs::path& base) {
  const fs::path text = base.parent_path() / "additions.txt";
  std::ofstream(text) << "1\t3\t739000\t3600\t0\t5\t0\t\t0\\x{01}Mind \\x{02} Anxiety"
                         "\\x{01}Arn.\\x{01}hald\\x{01}2\n"
                         "2\t3\t739000\t3601\t0\t5\t0\t\t0\\x{01}Mind \\x{02} Anxiety"
                         "\\x{01}Nosuch.\\x{01}hald\\x{01}2\n";
  const std::string load = std::string("'") + ZULTOOL_PATH + "' load rlog '" + base.string() + "' < '" +
                           text.string() + "'";
  ASSERT_EQ(std::system(load.c_str()), 0);
}

// The main road: a repertory chosen, "Update repertory from your log file",
// dialog 111's OK, the run of the user's own log in the progress window, the
// end question, the error file and the report opened in the viewer.
TEST_F(StartupTest, UpdateFromTheOwnLogEndToEnd) {
  fs::copy(fs::path(KALVANE_SAMPLE) / "data", root_ / "data", fs::copy_options::recursive);
  fs::create_directories(root_ / "log");
  LoadTwoAdditions(root_ / "log" / "SVEL92");

  const ProgramRun run = Start(
      "dialog 101: select 5 0; press 1\n"
      "menu 1031\n"
      "dialog 111: press 1\n"
      "ask: 1\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.Has("title: Kalvane 10.5 (Windows) - Velmarine 9.2 English")) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("progress: ")) << run.Lines();
  EXPECT_TRUE(run.Has("start: WRITE.EXE \"..\\log\\SVEL92.err\"")) << run.Lines();
  EXPECT_TRUE(run.Has("start: WRITE.EXE \"..\\log\\SVEL92.rpt\"")) << run.Lines();
  for (const char* output : {"SVEL92.edt", "SVEL92.txt", "SVEL92.err", "SVEL92.rpt"})
    EXPECT_TRUE(fs::exists(root_ / "log" / output)) << output;
  // Nothing is written under a stored name in the program folder.
  for (const auto& entry : fs::directory_iterator(Program()))
    EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos)
        << entry.path();
}

// Another log, chosen in the file box, with a comment and a range that
// takes only its first record: a clean run, its outputs beside that log.
TEST_F(StartupTest, UpdateFromAnotherLogWithARange) {
  fs::copy(fs::path(KALVANE_SAMPLE) / "data", root_ / "data", fs::copy_options::recursive);
  fs::create_directories(root_ / "other");
  fs::create_directories(root_ / "log");  // the own log's folder: the run copies into it
  LoadTwoAdditions(root_ / "other" / "KENT");
  const ProgramRun run = Start("dialog 101: select 5 0; press 1\n"
                               "menu 1033\n"
                               "file: " + (root_ / "other" / "KENT.dat").string() + "\n"
                               "dialog 111: press 1\n"
                               "prompt: my additions\n"
                               "prompt: 1-1\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("note: ")) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("ask: ")) << run.Lines();
  for (const char* output : {"KENT.edt", "KENT.txt", "KENT.err", "KENT.rpt"})
    EXPECT_TRUE(fs::exists(root_ / "other" / output)) << output;
  // The applied record is copied into the user's own log, made for the run.
  EXPECT_TRUE(fs::exists(root_ / "log" / "SVEL92.dat"));
}

// Writes the log records (zultool's rlog lines) over the installation's own
// log, which the sample brings.
void LoadOverOwnLog(const fs::path& base, const std::string& lines) {
  const fs::path text = base.parent_path() / "records.txt";
  std::ofstream(text) << lines;
  const std::string load = std::string("'") + ZULTOOL_PATH + "' load --replace rlog '" + base.string() +
                           "' < '" + text.string() + "'";
  ASSERT_EQ(std::system(load.c_str()), 0);
}

// Notes through the own log with "append notes" and "double notes" ticked:
// a note made, a second-language text replaced, the same text appended
// twice, and the check that leaves one of the two appended sections and
// mends the sample's note that repeats its section.
TEST_F(StartupTest, NotesAreWrittenAndDoubleSectionsRemovedEndToEnd) {
  for (const char* folder : {"data", "log"}) {
    fs::copy(fs::path(KALVANE_SAMPLE) / folder, root_ / folder, fs::copy_options::recursive);
  }
  const std::string exam = "0\\x{01}Mind \\x{02} Anxiety \\x{02} before an exam\\x{01}1\\x{01}Lyc.\\x{01}morv\\x{01}3";
  LoadOverOwnLog(root_ / "log" / "SVEL92",
                 "1\t4\t739000\t3600\t0\t5\t0\t\t0\\x{01}Mind \\x{02} Anxiety \\x{02} morning"
                 "\\x{01}1\\x{01}0\\x{01}0\\x{01}0\\x{01}0\\x{01}\\x{01}Better in open air.\n"
                 "2\t4\t739000\t3601\t0\t5\t0\t\t" + exam +
                 "\\x{01}1\\x{01}Eher Furcht vor dem Versagen als vor der Pr\\x{fc}fung selbst."
                 "\\x{01}Angst zu versagen.\n"
                 "3\t4\t739000\t3602\t0\t5\t0\t\t" + exam +
                 "\\x{01}0\\x{01}an older text\\x{01}Weeps before the exam.\n"
                 "4\t4\t739000\t3603\t0\t5\t0\t\t" + exam +
                 "\\x{01}0\\x{01}an older text\\x{01}Weeps before the exam.\n");

  const ProgramRun run = Start(
      "dialog 101: select 5 0; press 1\n"
      "menu 1031\n"
      "dialog 111: check 11 on; check 21 on; press 1\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("progress: Removing double notes")) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("note: ")) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("ask: ")) << run.Lines();

  std::vector<std::string> expected{
      "3\t0\t0\t0\t0\t1\tBetter in open air.\t",
      "4\t0\t0\t0\t0\t1\t\\x{0A}Worse lying down.\tSchlimmer im Liegen.",
      "9\t0\t9\t3\t1\t1\tFear of failure rather than of the exam itself.\\x{0A}-----------------\\x{0A}"
      "\\x{0A}Weeps before the exam.\tAngst zu versagen.",
      "33\t0\t11\t3\t2\t1\tSeeks company and is soothed by it.\tSucht Gesellschaft und wird durch sie beruhigt.",
      "54\t0\t6\t4\t3\t1\tEven moving the eyes aggravates.\tSchon das Bewegen der Augen verschlimmert.",
      "121\t0\t0\t0\t0\t1\tDry mouth and no thirst: a striking pairing.\tTrockener Mund ohne Durst: ein auffallendes "
      "Paar.",
      "166\t0\t9\t4\t4\t1\tMust loosen the clothing after a few mouthfuls.\tMuss nach wenigen Bissen die Kleidung "
      "lockern.",
  };
  // zultool lists in file order, where the new note stands last.
  std::vector<std::string> notes = program_run::Dump("note", root_ / "data" / "vel92" / "note");
  std::sort(notes.begin(), notes.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(notes, expected);
}

// The road that "setup.sh run" takes without a display, on the sample's own
// log: five additions apply, the unknown remedy is refused.
TEST_F(StartupTest, TheSampleRoadRunsOnTheBundledLog) {
  for (const char* folder : {"data", "log"}) {
    fs::copy(fs::path(KALVANE_SAMPLE) / folder, root_ / folder, fs::copy_options::recursive);
  }
  const std::string script = Slurp(fs::path(__FILE__).parent_path().parent_path() / "scripts" / "sample-road.txt");
  ASSERT_FALSE(script.empty());
  const ProgramRun run = Start(script);
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("ask: The update ended with 1 errors.")) << run.Lines();
  auto slurp = [&](const char* name) { return Slurp(root_ / "log" / name); };
  const std::string applied = slurp("SVEL92.edt");
  size_t count = 0;
  for (size_t at = applied.find("Record applied"); at != std::string::npos; at = applied.find("Record applied", at + 1)) ++count;
  EXPECT_EQ(count, 5u) << applied;
  EXPECT_NE(slurp("SVEL92.err").find("Kali-x."), std::string::npos);
  EXPECT_FALSE(slurp("SVEL92.rpt").empty());
}

}  // namespace
