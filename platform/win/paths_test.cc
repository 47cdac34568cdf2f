/*
 * Checks how stored Windows paths become native ones: separators, drive letters, and the case of
 * each component as found on disk. The fixture's tree mixes upper and lower case so that a path
 * copied unchanged would differ from the expected one. The last test covers the program's own
 * folder and needs no tree.
 */
#include <gtest/gtest.h>

#include "test_util.h"
#include "win.h"

namespace {

class PathsTest : public testing::Test {
 protected:
  void SetUp() override {
    tree.Write("data/rep/SYMPTOM.dat", "x");
    tree.Write("data/rep/Chapter.IDX", "x");
    tree.Folder("prog");
    tree.Folder("Log");
  }
  TempTree tree;
};

TEST_F(PathsTest, ResolvesEachComponentInAnyCase) {
  struct Case {
    const char* stored;
    const char* native;  // relative to the tree's root
  } cases[] = {
      {"\\data\\rep\\SYMPTOM.dat", "/data/rep/SYMPTOM.dat"},  // exact
      {"\\DATA\\Rep\\symptom.dat", "/data/rep/SYMPTOM.dat"},
      {"/data/REP/chapter.idx", "/data/rep/Chapter.IDX"},
      {"\\log\\own.dat", "/Log/own.dat"},           // a file to be created
      {"\\LOG\\New\\own.dat", "/Log/New/own.dat"},  // below a missing folder
      {"\\missing\\Data\\x", "/missing/Data/x"},    // nothing resolves below
      {"\\data\\rep\\", "/data/rep/"},
      {"\\Data\\Rep\\", "/data/rep/"},
  };
  for (const Case& c : cases) {
    // The root is put before both sides, so only the part below it is resolved in another case.
    EXPECT_EQ(WinNativePath(tree.root() + c.stored), tree.root() + c.native) << c.stored;
  }
}

TEST_F(PathsTest, RelativePathsStartAtTheCurrentFolder) {
  CurrentFolder here(tree / "prog");
  EXPECT_EQ(WinNativePath("..\\DATA\\Rep\\symptom.dat"), "../data/rep/SYMPTOM.dat");
  EXPECT_EQ(WinNativePath("..\\log\\x.txt"), "../Log/x.txt");
  EXPECT_EQ(WinNativePath("temp.ini"), "temp.ini");
  // No such file exists, so the name keeps the case it was given.
  EXPECT_EQ(WinNativePath(".\\Temp.ini"), "./Temp.ini");
  EXPECT_EQ(WinNativePath(""), "");
}

TEST_F(PathsTest, DriveLettersNameTheRoot) {
  EXPECT_EQ(WinNativePath("C:\\"), "/");
  // With the drive removed the path starts at the tree's absolute root.
  EXPECT_EQ(WinNativePath("c:" + tree.root() + "\\DATA"), tree.root() + "/data");
  CurrentFolder here(tree.root());
  // No separator follows the drive, so the result stays relative to the folder entered above.
  EXPECT_EQ(WinNativePath("D:data\\REP"), "data/rep");
}

TEST(ProgramFolder, IsTheFolderOfTheRunningTest) {
  const std::string folder = WinProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  // This holds only while the test program is named win_tests.
  EXPECT_TRUE(FileExists(folder + "/win_tests"));
}

}  // namespace
