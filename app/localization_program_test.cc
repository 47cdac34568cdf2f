// The moved installation through the built program on the headless
// toolkit: a copy of the sample installation relocated under its own folder,
// by the single argument of the command line and by menu item 1038, then a
// log run on SVEL92 in the copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace {

namespace fs = std::filesystem;
using program_run::Dump;
using program_run::ProgramRun;

// Gives a path the form in which the program stores and prints it, so /tmp/Copy becomes \tmp\Copy.
// The tests use it both for what they pass in and for what they expect.
std::string Stored(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

std::string Upper(std::string text) {
  // The cast matters because toupper is undefined for negative values, which a plain char may hold
  // for letters outside ASCII.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Splits a dumped line at its tabs. An empty field in the middle is kept, so "a", tab, tab, "b"
// gives three, but an empty one at the very end is dropped; callers therefore use at(), which
// throws if the field is not there.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) out.push_back(field);
  return out;
}

// Each test gets a full copy of the sample, which the program relocates from inside. Setting and
// ExpectEverythingUnder then read the settings file and the catalogue from disk, so they check
// what was saved.
class MovedInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: the settings paths hold 59 characters.
    static int round = 0;
    // The counter lives as long as the process, so tests run in one process get different folders,
    // such as kmv1234_1 and kmv1234_2.
    root_ = fs::temp_directory_path() / ("kmv" + std::to_string(getpid()) + "_" + std::to_string(++round));
    fs::remove_all(root_);
    copy_ = root_ / "Copy";
    fs::create_directories(copy_);
    fs::copy(fs::path(KALVANE_SAMPLE), copy_, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(root_); }

  ProgramRun Start(const std::vector<std::string>& args, const std::string& script) const {
    return program_run::Start(copy_ / "kalvane", script + "quit\n", args);
  }
  std::string Setting(const std::string& key) const {
    const std::string text = program_run::Slurp(copy_ / "kalvane" / "kovra.ini");
    // The leading newline ties the match to the start of a line, so a key that merely ends in the
    // same letters is not taken. A key on the very first line of the file would not be found.
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "<missing>";
    // The 2 skips the newline and the equals sign. For ImageDir, with 8 letters, the value starts
    // 10 characters after the match.
    const size_t start = at + key.size() + 2;
    // On a last line without a newline the length becomes huge, and substr cuts it at the end of
    // the text. A carriage return left over from a Windows line end is removed next.
    std::string value = text.substr(start, text.find('\n', start) - start);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
  }
  // Every catalogue path and the four settings lie under base.
  void ExpectEverythingUnder(const std::string& base) const {
    const std::vector<std::string> entries = Dump("catalog", copy_ / "system" / "catalog");
    ASSERT_EQ(entries.size(), 6u);
    for (const std::string& line : entries) {
      const std::vector<std::string> f = Fields(line);
      // Where the paths begin depends on the second field: an entry with "1" there has one more
      // field before them. The loop then covers everything up to the end of the line.
      const size_t first = f.at(1) == "1" ? 5 : 4;
      for (size_t i = first; i < f.size(); ++i) {
        EXPECT_TRUE(f[i].starts_with(base + "\\data\\")) << line;
      }
    }
    // The folder field keeps its closing backslash, while the table paths and the settings have
    // none.
    EXPECT_EQ(Fields(entries[0]).at(11), base + "\\data\\vel92\\");
    EXPECT_EQ(Setting("RemedyCatalogName"), base + "\\system\\remed");
    EXPECT_EQ(Setting("AuthorCatalogName"), base + "\\system\\author");
    EXPECT_EQ(Setting("PatientCatalogName"), base + "\\patient\\patient");
    EXPECT_EQ(Setting("CasesCatalogName"), base + "\\cases\\repert");
  }

  fs::path root_;
  fs::path copy_;
};

// Relocating alone would only prove that text was rewritten. The log run afterwards has to open
// the tables through the new catalogue paths, and so shows that they lead to real files.
TEST_F(MovedInstallation, TheFolderArgumentRelocatesEndsAndALogRunApplies) {
  const ProgramRun run = Start({Stored(copy_)}, "");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("quit: ")) << "the program ended by itself\n" << run.Lines();
  EXPECT_FALSE(run.HasPrefix("note: ")) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("error: ")) << run.Lines();
  // The argument arrives upper-cased; the file layer still finds the copy.
  ExpectEverythingUnder(Upper(Stored(copy_)));

  // The dump is taken after the relocation and just before the log run, so a difference at the end
  // can only come from the log.
  const std::vector<std::string> shipped = Dump("symptom", copy_ / "data" / "vel92" / "symptom");
  const ProgramRun log = Start({"/RUN", "..\\log\\sample", "1"}, "dialog 101: select 5 0; press 1\n");
  EXPECT_EQ(log.status, 0) << log.Lines();
  EXPECT_TRUE(log.Has("note: The log was applied without errors or warnings.")) << log.Lines();
  EXPECT_NE(Dump("symptom", copy_ / "data" / "vel92" / "symptom"), shipped);
}

TEST_F(MovedInstallation, MenuItem1038AsksTheFolderAndTheProgramStaysOpen) {
  const ProgramRun cancelled = Start({}, "menu 1038\nprompt: cancel\n");
  EXPECT_TRUE(cancelled.Has("quit: granted")) << cancelled.Lines();
  // Cancelling the prompt leaves the relative path of the sample as it was, which also gives the
  // second run an unchanged start.
  EXPECT_EQ(Setting("RemedyCatalogName"), "..\\system\\remed");

  // The folder is given with a closing backslash and a blank, yet the saved paths must have a
  // single separator, as in \Copy\system\remed. Unlike the command-line argument, it keeps its
  // upper and lower case.
  const ProgramRun run = Start({}, "menu 1038\nprompt: " + Stored(copy_) + "\\ \n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("prompt: New base folder of the installation: -> ")) << run.Lines();
  EXPECT_TRUE(run.Has("quit: granted")) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("note: ")) << run.Lines();
  ExpectEverythingUnder(Stored(copy_));
}

TEST_F(MovedInstallation, MenuItem1024RelocatesOneEntryByHand) {
  fs::create_directories(copy_ / "Pictures");
  // The picture's content does not matter, since only the folder it lies in ends up in the
  // setting.
  std::ofstream(copy_ / "Pictures" / "a.bmp") << "x";
  const ProgramRun run =
      Start({}, "menu 1024\ndialog 109: select 3 3; select 2 11; press 4; select 3 0; dblclick 2 1; press 1\n"
                "file: " + (copy_ / "Pictures" / "a.bmp").string() + "\n"
                "file: " + (copy_ / "data" / "vel92" / "symptom.dat").string() + "\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.Has("dialog 109: File localisation")) << run.Lines();
  EXPECT_TRUE(run.Has("quit: granted")) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("note: ")) << run.Lines();
  // The chosen file is reduced to its folder, written in lower case and relative to the kalvane
  // folder, so Pictures/a.bmp in the copy gives ..\pictures.
  EXPECT_EQ(Setting("ImageDir"), "..\\pictures");
  // CVEL92, the second line, now names SVEL92's folder.
  const std::vector<std::string> entries = Dump("catalog", copy_ / "system" / "catalog");
  ASSERT_GE(entries.size(), 2u);
  // The entry holds the table's path without its .dat extension, and the folder field below
  // follows from the same chosen file.
  EXPECT_EQ(Fields(entries[1]).at(5), "..\\data\\vel92\\symptom");
  EXPECT_EQ(Fields(entries[1]).at(11), "..\\data\\vel92\\");
}

}  // namespace
