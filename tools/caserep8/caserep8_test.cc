#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "win.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

// A program folder beside a cases folder, as the sample lays them out.
class Caserep8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "caserep8.XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "kalvane");
    fs::create_directories(root_ / "cases");
    base_ = (root_ / "cases/casedbr").string();
    const ZulHandle h1 = ZulCreateCas1(base_.c_str(), 1, 1);
    const ZulHandle h2 = ZulCreateCas2(base_.c_str(), 1, 1);
    ASSERT_NE(h1, 0u);
    ASSERT_NE(h2, 0u);
    for (uint16_t n : {4, 1, 7}) {
      Cas1Record c{};
      c.CaseNumber = n;
      snprintf(c.Name, sizeof c.Name, "case %u", n);
      ASSERT_EQ(ZulSaveCas1(h1, &c, kZulAdd), 0);
      Cas2Record e;
      e.CaseNumber = n;
      e.RemedyList = {{12, 1, 2}, kCas2RemedEnd};
      ASSERT_EQ(ZulSaveCas2(h2, &e, kZulAdd), 0);
    }
    DbCloseFile(h1);
    DbCloseFile(h2);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Runs the stand-in in the program folder; its exit status.
  int Run(const std::string& args) {
    const std::string command =
        "cd '" + (root_ / "kalvane").string() + "' && '" + CASEREP8_PATH + "' " + args + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Marker() const { return fs::exists(root_ / "kalvane/caserep.ok"); }
  // The cases in key order through the rebuilt index.
  std::string Cases() {
    const ZulHandle h = ZulOpenCas1(base_.c_str(), 1, 1);
    if (!h) return "no index (" + std::to_string(KovraError) + ")";
    std::string names;
    Cas1Record c{};
    for (int rc = ZulFindFullCas1(h, &c, 0, kZulFirst); rc == 0; rc = ZulFindFullCas1(h, &c, 0, kZulNext)) {
      names += std::string(c.Name) + ";";
    }
    DbCloseFile(h);
    return names;
  }
  long Entries() {
    const ZulHandle h = ZulOpenCas2(base_.c_str(), 1, 1);
    const long n = h ? DbCountEntries(h) : -1;
    DbCloseFile(h);
    return n;
  }
  fs::path root_;
  std::string base_;
};

TEST_F(Caserep8Test, RebuildsBothIndexesThenMakesTheMarker) {
  fs::remove(base_ + ".id1");  // the repair hands over data copies alone
  fs::remove(base_ + ".id2");
  EXPECT_EQ(Run("..\\\\cases\\\\casedbr"), 0);
  EXPECT_TRUE(Marker());
  EXPECT_EQ(Cases(), "case 1;case 4;case 7;");
  EXPECT_EQ(Entries(), 3);

  // An index that is there, even a damaged one, is replaced.
  fs::remove(root_ / "kalvane/caserep.ok");
  std::ofstream(base_ + ".id1", std::ios::binary | std::ios::trunc) << "not an index";
  EXPECT_EQ(Run("'..\\cases\\casedbr'"), 0);
  EXPECT_TRUE(Marker());
  EXPECT_EQ(Cases(), "case 1;case 4;case 7;");
}

TEST_F(Caserep8Test, AFailedRebuildMakesNoMarker) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& base);
    std::string args;
  };
  const Case cases[] = {
      {"entries data missing", [](const std::string& base) { fs::remove(base + ".da2"); }, "'..\\cases\\casedbr'"},
      {"headers data damaged", [](const std::string& base) {
         std::ofstream(base + ".da1", std::ios::binary | std::ios::trunc) << "damaged";
       }, "'..\\cases\\casedbr'"},
      {"another base", nullptr, "'..\\cases\\nosuch'"},
      {"no argument", nullptr, ""},
      {"two arguments", nullptr, "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();  // a cases file of its own for each case
    SetUp();
    if (c.spoil) c.spoil(base_);
    EXPECT_NE(Run(c.args), 0);
    EXPECT_FALSE(Marker());
  }
}

// The road the cases repair takes: the sample's copy of its cases file,
// the stand-in as the layout installs it, started from the program folder
// and followed until it ends.
TEST(Caserep8Sample, StartedAsTheBatchProgramOnTheSampleCases) {
  const fs::path sample = KALVANE_SAMPLE;
  std::string pattern = (fs::temp_directory_path() / "caserep8.XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  fs::create_directories(root / "kalvane");
  fs::create_directories(root / "cases");
  fs::copy_file(sample / "kalvane/caserep8.bat", root / "kalvane/caserep8.bat");
  fs::copy_file(sample / "cases/repert.da1", root / "cases/casedbr.da1");
  fs::copy_file(sample / "cases/repert.da2", root / "cases/casedbr.da2");
  const fs::path saved = fs::current_path();
  fs::current_path(root / "kalvane");
  WinStartedProgram batch;
  EXPECT_GT(ShellExecuteProgramA(nullptr, nullptr, "caserep8.bat", "..\\cases\\casedbr", nullptr, SW_SHOWMINIMIZED,
                                 &batch),
            32);
  while (batch.StillRunning()) sched_yield();  // its end is the event waited for
  EXPECT_TRUE(fs::exists("caserep.ok"));
  const ZulHandle h1 = ZulOpenCas1("..\\cases\\casedbr", 1, 1);
  const ZulHandle h2 = ZulOpenCas2("..\\cases\\casedbr", 1, 1);
  EXPECT_EQ(DbCountEntries(h1), 5);
  EXPECT_EQ(DbCountEntries(h2), 9);
  Cas2Record first;
  first.CaseNumber = 2;
  ASSERT_EQ(ZulFindFullCas2(h2, &first, 0, kZulAtOrAfter), 0);
  EXPECT_STREQ(first.Text2, "Throbbing | left side first");
  DbCloseFile(h1);
  DbCloseFile(h2);
  fs::current_path(saved);
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
