// "Update from a text file" (menu 1037) through the built program on the
// headless back-end: the sample listing DEMOTEXT.lst, the text form of the
// sample log DEMO, against the log run of DEMO (menu 1033), each on a copy
// of the sample installation; and dialog 111's refusal of outputs that
// would overwrite the listing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace fs = std::filesystem;

namespace {

using program_run::ProgramRun;
using program_run::Slurp;
using program_run::RecordNumbers;

// A path as the program names it (the stored, Windows form).
std::string Stored(const fs::path& path) {
  std::string text = path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// A note's line breaks come back from a listing as LF (the reader's rule),
// where the log may hold CR LF.
std::vector<std::string> WithLfBreaks(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    for (size_t at; (at = line.find("\\x{0D}\\x{0A}")) != std::string::npos;) line.erase(at, 6);
  }
  return lines;
}

constexpr char kChooseRepertory[] = "dialog 101: select 5 0; press 1\n";

class TextRunProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("kalvane_textrun_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    for (const char* copy : {"log", "text"}) {
      fs::create_directories(base_);
      fs::copy(fs::path(KALVANE_SAMPLE), base_ / copy, fs::copy_options::recursive);
      // The program runs from the build tree; the stand-ins stay.
      fs::remove(base_ / copy / "kalvane" / "kalvane");
    }
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path Root(const char* copy) const { return base_ / copy; }
  fs::path Log(const char* copy, const char* name) const { return Root(copy) / "log" / name; }
  ProgramRun Start(const char* copy, const std::string& script) const {
    return program_run::Start(Root(copy) / "kalvane", kChooseRepertory + script);
  }

  fs::path base_;
};

TEST_F(TextRunProgram, TheListingChangesTheRepertoryAsItsLogDoes) {
  const ProgramRun logRun = Start("log",
                                  "menu 1033\nfile: DEMO.dat\ndialog 111: press 1\n"
                                  "prompt: \nprompt: \nask: 2\n");
  ASSERT_EQ(logRun.status, 0) << logRun.Lines();

  const ProgramRun textRun = Start("text",
                                   "menu 1037\nfile: DEMOTEXT.lst\ndialog 111: press 1\n"
                                   "prompt: \nask: 1\n");
  ASSERT_EQ(textRun.status, 0) << textRun.Lines();
  EXPECT_TRUE(textRun.Has("note: The text file is read entry by entry; the entries not applied go to the text log."))
      << textRun.Lines();
  EXPECT_TRUE(textRun.HasPrefix("ask: The update ended with ")) << textRun.Lines();
  // OK shows the error file and the report, named after the listing.
  EXPECT_TRUE(textRun.Has("start: WRITE.EXE \"" + Stored(Log("text", "DEMOTEXT.err")) + "\"")) << textRun.Lines();
  EXPECT_TRUE(textRun.Has("start: WRITE.EXE \"" + Stored(Log("text", "DEMOTEXT.rpt")) + "\"")) << textRun.Lines();
  // The viewer of the sample installation shows both.
  EXPECT_TRUE(textRun.Has("WRITE.EXE: " + Stored(Log("text", "DEMOTEXT.err")))) << textRun.Lines();
  EXPECT_TRUE(textRun.Has("WRITE.EXE: " + Stored(Log("text", "DEMOTEXT.rpt")))) << textRun.Lines();
  EXPECT_TRUE(fs::exists(Log("text", "DEMOTEXT.rpt")));
  EXPECT_NE(Slurp(Log("text", "DEMOTEXT.rpt")), "");

  for (const char* table : {"symptom", "extract", "note", "link", "view", "word1", "word2"}) {
    SCOPED_TRACE(table);
    const std::string kind = std::string(table).starts_with("word") ? "word" : table;
    const auto logTable = WithLfBreaks(program_run::Dump(kind.c_str(), Root("log") / "data" / "vel92" / table));
    EXPECT_FALSE(logTable.empty());
    EXPECT_EQ(program_run::Dump(kind.c_str(), Root("text") / "data" / "vel92" / table), logTable);
  }
  const std::vector<int> applied = RecordNumbers(Slurp(Log("log", "DEMO.edt")));
  EXPECT_FALSE(applied.empty());
  EXPECT_EQ(RecordNumbers(Slurp(Log("text", "logtext.ok"))), applied);
  // What was not applied, as the listing has it.
  const std::vector<int> left = RecordNumbers(Slurp(Log("log", "DEMO.txt")));
  EXPECT_EQ(RecordNumbers(Slurp(Log("text", "DEMOTEXT.edt"))), left);
  // The listing is read, never written.
  EXPECT_EQ(Slurp(Log("text", "DEMOTEXT.lst")), Slurp(fs::path(KALVANE_SAMPLE) / "log" / "DEMOTEXT.lst"));
}

// An output that would be the listing, or another output, is refused at
// OK with note 9830, and the dialog stays open: Cancel then ends the
// command and nothing is opened.
TEST_F(TextRunProgram, Dialog111RefusesOutputsThatClash) {
  const std::string copy = Stored(Log("text", "DEMOCOPY.edt"));
  const std::string listing = Stored(Log("text", "DEMOTEXT.lst"));
  const std::string logtext = Stored(Log("text", "logtext.txt"));
  struct Case {
    const char* name;
    const char* file;
    std::string edits;  // the dialog's edits before OK
    std::string refused;
  };
  const Case cases[] = {
      {"the text log's default is the listing", "DEMOCOPY.edt", "", copy},
      {"the error file is the listing", "DEMOTEXT.lst", "set 18 " + listing + "; ", listing},
      {"the report is the listing", "DEMOTEXT.lst", "set 17 " + listing + "; ", listing},
      {"the emptied text log is the error file", "DEMOTEXT.lst", "set 19 ; set 18 " + logtext + "; ",
       "..\\log\\logtext.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path input = Log("text", c.file);
    const std::string before = Slurp(input);
    const ProgramRun run =
        Start("text", std::string("menu 1037\nfile: ") + c.file + "\ndialog 111: " + c.edits + "press 1; press 2\n");
    EXPECT_EQ(run.status, 0) << run.Lines();
    EXPECT_TRUE(run.HasPrefix("note: The file " + c.refused + " cannot be written")) << run.Lines();
    EXPECT_FALSE(run.HasPrefix("start: ")) << run.Lines();
    EXPECT_FALSE(run.HasPrefix("prompt: ")) << run.Lines();
    EXPECT_EQ(Slurp(input), before);
    EXPECT_FALSE(fs::exists(Log("text", "logtext.ok")));
  }
}

}  // namespace
