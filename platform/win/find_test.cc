/*
 * Checks which names a search returns, in what order, and with what attributes and sizes. The
 * fixture fills one folder with files and subfolders, and its helper runs a search from first call
 * to close, so a table of patterns can be compared with plain lists. Separate tests look at the
 * returned data, closed handles and patterns relative to the current folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"
#include "win.h"

namespace {

class FindTest : public testing::Test {
 protected:
  void SetUp() override {
    // Cases are mixed and the files are not created in order, so a listing in creation order or
    // plain byte order would fail the comparison.
    tree.Write("backup/b.txt", "12345");
    tree.Write("backup/A.DAT", "");
    tree.Write("backup/c.dat", "x");
    tree.Write("backup/README", "");
    tree.Folder("backup/20240101_120000");
    tree.Folder("backup/Zeta");
  }
  // The names a search hands out, in order.
  std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    WinFindHandle search = FindFirstFileA(pattern.c_str(), &data);
    // No match and a missing folder both give an empty list, and there is no handle to close.
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled data, so the name is stored before the next entry is asked
    // for.
    do names.push_back(data.cFileName);
    while (FindNextFileA(search, &data));
    EXPECT_EQ(FindClose(search), 1);
    return names;
  }
  TempTree tree;
};

TEST_F(FindTest, PatternsMatchAsOnWindows) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    Names names;
  } cases[] = {
      {"\\BACKUP\\*.*",
       {".", "..", "20240101_120000", "A.DAT", "b.txt", "c.dat", "README", "Zeta"}},
      {"\\backup\\*", {".", "..", "20240101_120000", "A.DAT", "b.txt", "c.dat", "README", "Zeta"}},
      {"\\backup\\*.dat", {"A.DAT", "c.dat"}},
      {"\\backup\\?.DAT", {"A.DAT", "c.dat"}},
      {"\\backup\\*e*", {"README", "Zeta"}},
      {"\\backup\\b.t?t", {"b.txt"}},
      {"\\backup\\B.TXT", {"b.txt"}},  // no wildcard: the one file, in its own case
      {"\\backup\\zeta", {"Zeta"}},
      {"\\backup\\*.xyz", {}},
      {"\\nofolder\\*.*", {}},
  };
  // The local alias Names hides the fixture's method, so the call needs this->.
  for (const Case& c : cases) EXPECT_EQ(this->Names(tree.root() + c.pattern), c.names) << c.pattern;
}

TEST_F(FindTest, FillsAttributesAndSize) {
  WIN32_FIND_DATAA data;
  // "b.*" matches b.txt alone, whose five bytes "12345" give the size below.
  WinFindHandle search = FindFirstFileA((tree.root() + "\\backup\\b.*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(FindNextFileA(search, &data), 0);
  EXPECT_EQ(FindClose(search), 1);
  EXPECT_EQ(FindClose(search), 0);  // a closed search is refused, not reused

  search = FindFirstFileA((tree.root() + "\\backup\\2*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(search);
}

TEST_F(FindTest, RelativePatterns) {
  CurrentFolder here(tree / "backup");
  EXPECT_EQ(Names("*.DAT"), (std::vector<std::string>{"A.DAT", "c.dat"}));
  // The folder part is resolved too: "..\Backup" finds the folder "backup".
  EXPECT_EQ(Names("..\\Backup\\c.*"), (std::vector<std::string>{"c.dat"}));
}

}  // namespace
