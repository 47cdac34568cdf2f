// The check of an output path against the tables open in the process and
// the other files of a job, under the file layer's rules for names.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "table.h"
#include "test_kind.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

TEST(OutputGuard, RefusesTheFilesOfOpenTablesAndOfTheJob) {
  TempFolder dir;
  const std::string folder = dir / "top";
  fs::create_directories(folder + "/log");
  const std::string base = folder + "/log/SVEL92";
  const ZulHandle table = ZulCreateTable(TestKind(), base.c_str(), 1, 1);
  ASSERT_NE(table, 0u);
  std::ofstream(folder + "/free.txt") << "x";
  fs::create_symlink(base + ".dat", folder + "/alias.dat");
  const std::vector<std::string> taken = {folder + "\\log\\SVEL92.err", folder + "/report.rpt"};

  struct Case {
    std::string path;
    bool allowed;
  };
  const Case cases[] = {
      {base + ".dat", false},
      {base + ".idx", false},
      {folder + "\\log\\SVEL92.dat", false},                // the stored form
      {folder + "\\LOG\\svel92.DAT", false},                 // case ignored
      {folder + "/log/./../log/SVEL92.idx", false},          // "." and ".."
      {folder + "/alias.dat", false},                        // a link to the data file
      {folder + "/log/svel92.ERR", false},                   // another output of the job
      {folder + "\\REPORT.rpt", false},
      {folder + "/log/SVEL92.txt", true},
      {folder + "/free.txt", true},                          // an existing file of nobody's
      {folder + "/missing/folder/out.txt", true},
      {"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZulOutputPathAllowed(c.path, taken), c.allowed) << c.path;
  }
  // KovraError is left as the caller's last call set it.
  KovraError = 14;
  ZulOutputPathAllowed(base + ".dat", taken);
  EXPECT_EQ(KovraError, 14);
  KovraError = 0;

  // A closed table is no longer guarded.
  DbCloseFile(table);
  EXPECT_TRUE(ZulOutputPathAllowed(base + ".dat"));
  ZulCloseAllTables();
}

}  // namespace
