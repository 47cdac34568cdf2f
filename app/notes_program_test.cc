// "/NOTES" through the built program on the headless toolkit, on a copy of
// the sample installation and its notes file for SVEL92: both reports, the
// note table after, and the program's end without its user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace {

namespace fs = std::filesystem;
using program_run::ProgramRun;
using program_run::Start;

const std::string kMind = "Gem\xfct \x02 ";
const std::string kMorning = kMind + "Angst \x02 morgens";

std::vector<std::string> LinesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class NotesThroughTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kalvane_notes_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* folder : {"kalvane", "system", "data"}) {
      fs::copy(fs::path(KALVANE_SAMPLE) / folder, root_ / folder, fs::copy_options::recursive);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(NotesThroughTheProgram, TheSampleNotesAreUploadedAndTheProgramEnds) {
  const fs::path table = root_ / "data" / "vel92" / "note";
  const std::vector<std::string> before = program_run::Dump("note", table);
  const ProgramRun run = Start(root_ / "kalvane", "quit\n", {"/NOTES", "..\\data\\vel92", "notes.txt"});
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_FALSE(run.Has("quit: granted")) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("note: ")) << run.Lines();

  const std::vector<std::string> errors = {
      "Symptom not found: " + kMind + "Angst-Furcht | Dash note.",
      "Symptom not found: " + kMind + "Nirgends | Nowhere.",
      "Symptom not found for author note" + kMind + "Nirgends | Nowhere either.",
      "Remedy not found 5 Degree 2 Author Id 1 for symptom " + kMorning,
      "Remedy not found 8 Degree 2 Author Id 3 for symptom " + kMorning,
      "Line 9 not read: a field is longer than its limit",
  };
  EXPECT_EQ(LinesOf(root_ / "kalvane" / "noteerr.txt"), errors);
  EXPECT_EQ(LinesOf(root_ / "kalvane" / "noteerr2.txt"),
            std::vector<std::string>{kMind + "Angst \x02 vor einer Pr\xfc" +
                                     "fung|9|1|Different degree in note (2), replaced by (3)"});

  // The two notes of the file's keys have their texts replaced; the two
  // new ones are added; every other note stays as it was.
  std::vector<std::string> expected;
  for (const std::string& note : before) {
    if (!note.starts_with("4\t0\t0\t0\t0\t1\t") && !note.starts_with("9\t0\t9\t3\t1\t1\t")) expected.push_back(note);
  }
  for (const char* note : {"3\t0\t0\t0\t0\t1\tWorse in the morning.\\x{0A}Better after rising.\tSchlimmer morgens.",
                           "3\t0\t11\t1\t1\t1\tPersonal note.\tEigene Notiz.",
                           "4\t0\t0\t0\t0\t1\tWorse in the evening.\tSchlimmer abends.",
                           "9\t0\t9\t3\t1\t1\tFear of failing.\tFurcht zu versagen."}) {
    expected.push_back(note);
  }
  std::vector<std::string> notes = program_run::Dump("note", table);
  std::sort(notes.begin(), notes.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(notes, expected);
  EXPECT_EQ(before.size(), 6u);
}

// A notes file that is not there: its box, then the program ends by itself.
TEST_F(NotesThroughTheProgram, AStartFailureShowsItsBoxAndEnds) {
  const ProgramRun run = Start(root_ / "kalvane", "quit\n", {"/NOTES", "..\\data\\vel92", "missing.txt"});
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_EQ(run.CountPrefix("note: Input (text)  file is not opened..."), 1) << run.Lines();
  EXPECT_FALSE(run.Has("quit: granted")) << run.Lines();
  EXPECT_FALSE(fs::exists(root_ / "kalvane" / "noteerr.txt"));
}

}  // namespace
