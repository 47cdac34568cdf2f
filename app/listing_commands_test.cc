// The List menu's commands through the built program on the headless
// back-end, on a copy of the sample installation and its log DEMO.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "program_run_test_util.h"
#include "rlog_records.h"
#include "rlog_text.h"
#include "symptom_records.h"
#include "zul.h"

namespace fs = std::filesystem;

namespace {

using program_run::ProgramRun;
using program_run::Slurp;

// The ids of a listing's entries, in their order ("Log record number: N").
std::vector<int> Listed(const std::string& listing) {
  std::vector<int> ids;
  static const std::regex record("Log record number: (\\d+)");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), record); it != std::sregex_iterator(); ++it) {
    ids.push_back(std::stoi((*it)[1]));
  }
  return ids;
}

// Chooses the sample repertory SVEL92 (item 0 of dialog 101).
constexpr char kChooseRepertory[] = "dialog 101: select 5 0; press 1\n";
// The file box's answer: the sample log DEMO, named in the log folder
// where the box opens.
constexpr char kDemoLog[] = "file: DEMO.dat\n";

class ListingCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kalvane_list_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::copy(fs::path(KALVANE_SAMPLE), root_, fs::copy_options::recursive);
    // The program runs from the build tree.
    fs::remove(root_ / "kalvane" / "kalvane");
  }
  void TearDown() override { fs::remove_all(root_); }

  ProgramRun Start(const std::string& script) const { return program_run::Start(root_ / "kalvane", script); }

  fs::path Log(const char* name) const { return root_ / "log" / name; }
  // The viewer's command line for a file of the log folder, as the program
  // names it (the file box's path in the stored form).
  std::string Viewer(const char* name) const {
    std::string path = Log(name).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return "start: WRITE.EXE \"" + path + "\"";
  }

  fs::path root_;
};

TEST_F(ListingCommands, CompleteListingWritesTheListingAndTheExport) {
  const ProgramRun run = Start(std::string(kChooseRepertory) + "menu 1017\n" + kDemoLog);
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.Has(Viewer("DEMO.txt"))) << run.Lines();
  std::vector<int> all(20);
  for (int i = 0; i < 20; ++i) all[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(Listed(Slurp(Log("DEMO.txt"))), all);
  // The three additions, each with the symptom's number in the repertory.
  const std::string exported = Slurp(Log("DEMO_2.txt"));
  EXPECT_EQ(exported,
            "0|2|0|Mind - Anxiety|Sulph.|quin|2\r\n"
            "0|47|0|Head - Heat - flushes|Lach.|hald|3\r\n"
            "0|40|0|Vertigo - rising, on - from bed|Calc.|morv|2\r\n");
  EXPECT_FALSE(run.HasPrefix("note: ")) << run.Lines();
}

TEST_F(ListingCommands, DayListingListsTheDayOfThePrompt) {
  const ProgramRun run = Start(std::string(kChooseRepertory) + "menu 1025\n" + kDemoLog + "prompt: 01.12.2026\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.Has("prompt: Date of the records to list (dd.mm.yyyy) -> 01.12.2026")) << run.Lines();
  EXPECT_TRUE(run.Has(Viewer("DEMO.txt"))) << run.Lines();
  EXPECT_EQ(Listed(Slurp(Log("DEMO.txt"))), (std::vector<int>{6, 7, 8, 9, 10, 11}));
  EXPECT_FALSE(fs::exists(Log("DEMO_2.txt")));
}

TEST_F(ListingCommands, CustomListingTakesTheDatesOperationsAndUserOfDialog106) {
  // 30 November to 1 December, operations 3, 4 and 7, user 2 (item 3).
  const ProgramRun run = Start(std::string(kChooseRepertory) + "menu 1018\n" + kDemoLog +
                               "dialog 106: set 5 30.11.2026; set 6 01.12.2026; unselect 11 0; select 11 3; "
                               "select 11 4; select 11 7; select 10 3; press 1\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.Has("dialog 106: Create a custom log file")) << run.Lines();
  EXPECT_TRUE(run.Has(Viewer("DEMO.txt"))) << run.Lines();
  EXPECT_EQ(Listed(Slurp(Log("DEMO.txt"))), (std::vector<int>{4, 11}));
}

// Cancel in the progress window at the fourth report, the one after the
// third record (each record of the 20 is a new percentage, and each wait
// lets one report by): those three records are listed and shown.
TEST_F(ListingCommands, CancelInTheProgressWindowShowsWhatWasListed) {
  const ProgramRun run =
      Start(std::string(kChooseRepertory) + "menu 1017\n" + kDemoLog + "dialog 213: wait; wait; wait; press 4\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.Has(Viewer("DEMO.txt"))) << run.Lines();
  EXPECT_EQ(Listed(Slurp(Log("DEMO.txt"))), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Slurp(Log("DEMO_2.txt")), "0|2|0|Mind - Anxiety|Sulph.|quin|2\r\n");
}

TEST_F(ListingCommands, ALogThatDoesNotOpenEndsWithNote3004) {
  std::ofstream(Log("BROKEN.dat")) << "not a log";
  const ProgramRun run = Start(std::string(kChooseRepertory) + "menu 1017\nfile: BROKEN.dat\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  std::string base = Log("BROKEN").string();
  std::replace(base.begin(), base.end(), '/', '\\');
  EXPECT_TRUE(run.HasPrefix("note: The log file " + base + " cannot be opened (H-")) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("start: ")) << run.Lines();
  EXPECT_FALSE(fs::exists(Log("BROKEN.txt")));
}

// The sample log as the layout made it: every kind of record, several days
// and users, and every path it names is a symptom of the sample repertory.
TEST(SampleDemoLog, HoldsEveryOperationAndNamesSymptomsOfTheSampleRepertory) {
  const fs::path sample = KALVANE_SAMPLE;
  const ZulHandle log = ZulOpenRlog((sample / "log" / "DEMO").c_str(), 0, 1);
  ASSERT_NE(log, 0u) << KovraError;
  const ZulHandle symptoms = ZulOpenSymptom((sample / "data" / "vel92" / "symptom").c_str(), 0, 1);
  ASSERT_NE(symptoms, 0u) << KovraError;
  std::set<int> operations, users;
  std::set<uint32_t> days;
  RlogRecord record{};
  for (int rc = ZulFindFullRlog(log, &record, 0, kZulFirst); rc == 0; rc = ZulFindFullRlog(log, &record, 0, kZulNext)) {
    operations.insert(record.Operation);
    users.insert(record.User);
    days.insert(record.Date);
    RlogText text(record.Text);
    std::vector<std::string> paths = {std::string(text.Field(1))};
    if (record.Operation == 11) paths.insert(paths.end(), {std::string(text.Field(2)), std::string(text.Field(3))});
    if (record.Operation == 16 || record.Operation == 17) paths.emplace_back(text.Field(2));
    for (const std::string& path : paths) {
      uint32_t number = 0;
      uint16_t position = 0;
      EXPECT_EQ(GetSptNumFromText(symptoms, 1, path.c_str(), &number, &position), 0)
          << "record " << record.RlogId << ": " << path;
    }
  }
  std::set<int> every;
  for (int code = 1; code <= 18; ++code) every.insert(code);
  EXPECT_EQ(operations, every);
  EXPECT_GE(days.size(), 3u);
  EXPECT_GE(users.size(), 3u);
  DbCloseFile(log);
  DbCloseFile(symptoms);
}

}  // namespace
