/*
 * Runs the copy, move, delete, folder and attribute calls on real files in a temporary tree and
 * inspects the results on disk. Each test starts with its own Log/OWN.rlg and done/old.rlg. Many
 * paths use backslashes and another case than the disk, so path resolution is exercised along with
 * the operation. Steps inside a test build on each other, so their order matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "test_util.h"
#include "win.h"

namespace {

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    source = tree.Write("Log/OWN.rlg", "records");
    tree.Write("done/old.rlg", "old");
  }
  // The iterator leaves out "." and ".." but counts other dot names, so a leftover such as
  // ".old.rlg.tmp42.0" would raise the number.
  size_t EntriesIn(const std::string& relative) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tree / relative)) ++n;
    return n;
  }
  TempTree tree;
  std::string source;
};

TEST_F(FilesTest, CopyReplacesUnlessToldNot) {
  const std::string from = tree.root() + "\\log\\own.rlg";
  const std::string onto = tree.root() + "\\DONE\\OLD.rlg";
  EXPECT_EQ(CopyFileA(from.c_str(), onto.c_str(), 1), 0);
  EXPECT_EQ(ReadFile(tree / "done/old.rlg"), "old");
  // The refused copy above left "old" in place; the same call without the flag now replaces it.
  EXPECT_EQ(CopyFileA(from.c_str(), onto.c_str(), 0), 1);
  EXPECT_EQ(ReadFile(tree / "done/old.rlg"), "records");
  EXPECT_EQ(CopyFileA(from.c_str(), (tree.root() + "\\Done\\new.rlg").c_str(), 1), 1);
  EXPECT_EQ(ReadFile(tree / "done/new.rlg"), "records");
  EXPECT_EQ(EntriesIn("done"), 2u);  // no temporary left beside the copies
  EXPECT_EQ(ReadFile(source), "records");
}

TEST_F(FilesTest, FailedCopiesLeaveNothing) {
  // The three copies fail at different points: the source cannot be opened, the temporary cannot
  // be created in a missing folder, and the source is no regular file.
  EXPECT_EQ(CopyFileA((tree / "log/none.rlg").c_str(), (tree / "done/x").c_str(), 0), 0);
  EXPECT_EQ(CopyFileA(source.c_str(), (tree / "nofolder/x").c_str(), 0), 0);
  EXPECT_EQ(CopyFileA((tree / "Log").c_str(), (tree / "done/x").c_str(), 0), 0);  // a folder
  // The one entry is old.rlg from SetUp.
  EXPECT_EQ(EntriesIn("done"), 1u);
}

TEST_F(FilesTest, CopyKeepsPermissions) {
  // 0640 differs from the 0644 that a usual umask of 022 gives, so a copy that ignored the
  // source's mode would show.
  chmod(source.c_str(), 0640);
  ASSERT_EQ(CopyFileA(source.c_str(), (tree / "done/copy").c_str(), 1), 1);
  struct stat st;
  ASSERT_EQ(stat((tree / "done/copy").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FilesTest, MoveDeleteAndFolders) {
  const std::string moved = tree.root() + "\\DONE\\moved.rlg";
  EXPECT_EQ(MoveFileA((tree.root() + "\\log\\own.RLG").c_str(), moved.c_str()), 1);
  EXPECT_FALSE(FileExists(source));
  EXPECT_EQ(ReadFile(tree / "done/moved.rlg"), "records");
  // The refused move must leave moved.rlg where it is, since the deletion below needs it.
  EXPECT_EQ(MoveFileA(moved.c_str(), (tree / "done/old.rlg").c_str()), 0);  // target exists
  EXPECT_EQ(MoveFileA((tree / "none").c_str(), (tree / "x").c_str()), 0);

  EXPECT_EQ(DeleteFileA((tree.root() + "\\Done\\Moved.RLG").c_str()), 1);
  // The file is already gone, so a second deletion fails.
  EXPECT_EQ(DeleteFileA((tree / "done/moved.rlg").c_str()), 0);
  EXPECT_EQ(DeleteFileA((tree / "done").c_str()), 0);

  EXPECT_EQ(CreateDirectoryA((tree.root() + "\\Backup").c_str(), nullptr), 1);
  EXPECT_EQ(CreateDirectoryA((tree.root() + "\\BACKUP").c_str(), nullptr), 0);  // exists
  EXPECT_EQ(CreateDirectoryA((tree.root() + "\\backup\\20240101_120000").c_str(), nullptr), 1);
  EXPECT_TRUE(FileExists(tree / "Backup/20240101_120000"));
  // Only the last component is created, so a missing parent makes the call fail.
  EXPECT_EQ(CreateDirectoryA((tree.root() + "\\none\\sub").c_str(), nullptr), 0);
  EXPECT_EQ(RemoveDirectoryA((tree.root() + "\\backup").c_str()), 0);  // not empty
  // The inner folder has to go first; after that the same call on the outer one succeeds.
  EXPECT_EQ(RemoveDirectoryA((tree.root() + "\\backup\\20240101_120000").c_str()), 1);
  EXPECT_EQ(RemoveDirectoryA((tree.root() + "\\backup").c_str()), 1);
}

TEST_F(FilesTest, Attributes) {
  EXPECT_EQ(GetFileAttributesA((tree.root() + "\\LOG").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA((tree.root() + "\\log\\own.rlg").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA((tree / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
  if (geteuid() != 0) {  // root may write everything
    // The mode is changed last because the check for FILE_ATTRIBUTE_NORMAL above needs a writable
    // file.
    chmod(source.c_str(), 0444);
    EXPECT_EQ(GetFileAttributesA(source.c_str()), FILE_ATTRIBUTE_READONLY);
  }
}

}  // namespace
