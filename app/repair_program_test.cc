// The Repair menu through the built program on the headless toolkit, on a
// copy of the sample installation whose index files are all gone: all
// tables, the patient file, dialog 113 with every box, and then the main
// road on the own log, which must give what it gives on an untouched copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace {

namespace fs = std::filesystem;
using program_run::ProgramRun;

// The index files of the tables the repairs rebuild, by their kinds.
struct Table {
  const char* kind;
  const char* base;   // under the installation
  const char* index;  // the index file's extension
};
const std::vector<Table>& Tables() {
  static const std::vector<Table> tables{
      {"symptom", "data/vel92/symptom", ".idx"}, {"word", "data/vel92/word1", ".idx"},
      {"word", "data/vel92/word2", ".idx"},      {"extract", "data/vel92/extract", ".idx"},
      {"view", "data/vel92/view", ".idx"},       {"note", "data/vel92/note", ".idx"},
      {"link", "data/vel92/link", ".idx"},       {"remedy", "system/remed", ".idx"},
      {"author", "system/author", ".idx"},       {"rlog", "log/SVEL92", ".idx"},
      {"cas1", "cases/repert", ".id1"},          {"cas2", "cases/repert", ".id2"},
      {"patient", "patient/patient", ".id3"},    {"consultation", "patient/patient", ".id4"},
      {"diag", "patient/patient", ".id5"},       {"prem", "patient/patient", ".id6"},
  };
  return tables;
}

class RepairProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("kalvane_repair_" + std::to_string(getpid()));
    fs::remove_all(base_);
    for (const char* copy : {"repaired", "untouched"}) {
      fs::create_directories(base_ / copy);
      fs::copy(fs::path(KALVANE_SAMPLE), base_ / copy, fs::copy_options::recursive);
    }
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path Root(const char* copy) const { return base_ / copy; }
  static ProgramRun Start(const fs::path& root, const std::string& script) {
    return program_run::Start(root / "kalvane", script);
  }
  static int Check(const char* kind, const fs::path& base) {
    return program_run::Lines(std::string("'") + ZULTOOL_PATH + "' check " + kind + " '" + base.string() + "' 2>&1")
        .status;
  }

  fs::path base_;
};

TEST_F(RepairProgramTest, TheRepairMenuRebuildsEveryIndexAndTheMainRoadRunsAsBefore) {
  const fs::path root = Root("repaired");
  // Every index file of the repertory, the catalogues, the own log, the
  // cases file and the patient file goes.
  for (const auto& entry : fs::directory_iterator(root / "data" / "vel92")) {
    if (entry.path().extension() == ".idx") fs::remove(entry.path());
  }
  for (const Table& t : Tables()) fs::remove(root / (std::string(t.base) + t.index));
  for (const Table& t : Tables()) ASSERT_FALSE(fs::exists(root / (std::string(t.base) + t.index))) << t.base;

  // All tables, then the patient file, then dialog 113 with every box.
  const ProgramRun all = Start(root,
                               "dialog 101: select 5 0; press 1\n"
                               "menu 1016\n");
  EXPECT_EQ(all.status, 0) << all.Lines();
  EXPECT_FALSE(all.HasPrefix("note: ")) << all.Lines();
  EXPECT_FALSE(all.HasPrefix("error: ")) << all.Lines();
  for (const Table& t : Tables()) {
    if (std::string(t.base) == "patient/patient") {
      EXPECT_FALSE(fs::exists(root / (std::string(t.base) + t.index))) << "code 0 leaves the patient file";
    } else {
      EXPECT_EQ(Check(t.kind, root / t.base), 0) << t.base;
    }
  }

  const ProgramRun patient = Start(root,
                                   "dialog 101: select 5 0; press 1\n"
                                   "menu 1019\n");
  EXPECT_EQ(patient.status, 0) << patient.Lines();
  EXPECT_EQ(patient.CountPrefix("note: "), 1) << patient.Lines();
  EXPECT_TRUE(patient.HasPrefix("note: ")) << patient.Lines();
  EXPECT_NE(patient.Lines().find("..\\patient\\patient"), std::string::npos) << patient.Lines();
  for (const Table& t : Tables()) EXPECT_EQ(Check(t.kind, root / t.base), 0) << t.base;

  const ProgramRun dialog = Start(root,
                                  "dialog 101: select 5 0; press 1\n"
                                  "menu 1046\n"
                                  "dialog 113: press 24; press 1\n");
  EXPECT_EQ(dialog.status, 0) << dialog.Lines();
  EXPECT_TRUE(dialog.Has("dialog 113: Advanced repair selection...")) << dialog.Lines();
  EXPECT_TRUE(dialog.Has("note: The repair has ended without errors.")) << dialog.Lines();
  EXPECT_EQ(dialog.CountPrefix("note: "), 1) << dialog.Lines();
  for (const Table& t : Tables()) EXPECT_EQ(Check(t.kind, root / t.base), 0) << t.base;

  // The main road on both copies: the same outputs.
  const std::string road =
      program_run::Slurp(fs::path(__FILE__).parent_path().parent_path() / "scripts" / "sample-road.txt");
  ASSERT_FALSE(road.empty());
  for (const char* copy : {"repaired", "untouched"}) {
    const ProgramRun run = Start(Root(copy), road);
    EXPECT_EQ(run.status, 0) << copy << "\n" << run.Lines();
  }
  for (const char* output : {"SVEL92.edt", "SVEL92.err", "SVEL92.rpt"}) {
    const std::string repaired = program_run::Slurp(Root("repaired") / "log" / output);
    EXPECT_FALSE(repaired.empty()) << output;
    EXPECT_EQ(repaired, program_run::Slurp(Root("untouched") / "log" / output)) << output;
  }
}

}  // namespace
