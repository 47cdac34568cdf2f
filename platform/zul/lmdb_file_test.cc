/*
 * Checks that ZulLmdbFileShape tells a sound table file from missing, empty, cut and altered ones.
 * One real table is written and closed, then serves as the master: each case spoils a fresh copy
 * of it and compares the shape reported. The header cases overwrite one 32-bit field in both meta
 * pages, which takes the system's page size to be the file's.
 */
#include "lmdb_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "table.h"
#include "test_kind.h"

namespace {

namespace fs = std::filesystem;

// Writes value at offset of both meta pages (page 0 and page 1).
void PatchBothMetas(const std::string& path, size_t offset, uint32_t value) {
  const auto pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Opening for both reading and writing keeps the contents; opening for output alone would
  // truncate the file.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  for (size_t page : {size_t{0}, pageSize}) {
    f.seekp(static_cast<std::streamoff>(page + offset));
    f.write(reinterpret_cast<const char*>(&value), sizeof value);
  }
}

TEST(LmdbFileShape, TellsWholeFilesFromDamagedOnes) {
  TempFolder dir;
  const std::string base = dir / "m";
  // At 106 packed bytes each, 500 messages come to 53,000 bytes, so the file reaches well past its
  // two meta pages. The copy cut by one page thus still has both metas and fails on the page count
  // instead.
  std::vector<std::string> packed;
  for (uint32_t id = 1; id <= 500; ++id) {
    MessageRecord m{id, 1, "a text of some length to fill pages"};
    packed.emplace_back();
    ZulMessageKind().pack(&m, packed.back());
  }
  ASSERT_EQ(ZulWriteNewTable(ZulMessageKind(), base.c_str(), packed), 0);
  ZulCloseAllTables();
  const std::string whole = base + ".dat", file = dir / "spoiled";
  const auto pageSize = static_cast<uintmax_t>(sysconf(_SC_PAGESIZE));

  // The patched offsets follow the 16-byte page header: magic at 16, version at 20, page size at
  // 40. 5000 lies within the allowed range, so only the power-of-two test can refuse it.
  struct Case {
    const char* what;
    void (*spoil)(const std::string& file, uintmax_t pageSize);
    ZulFileShape expected;
  } cases[] = {
      {"whole", [](const std::string&, uintmax_t) {}, ZulFileShape::kWhole},
      {"missing", [](const std::string& f, uintmax_t) { fs::remove(f); }, ZulFileShape::kMissing},
      {"empty", [](const std::string& f, uintmax_t) { fs::resize_file(f, 0); }, ZulFileShape::kEmpty},
      {"one page short",
       [](const std::string& f, uintmax_t page) { fs::resize_file(f, fs::file_size(f) - page); },
       ZulFileShape::kDamaged},
      {"shorter than its two meta pages", [](const std::string& f, uintmax_t page) { fs::resize_file(f, page); },
       ZulFileShape::kDamaged},
      {"not LMDB's magic", [](const std::string& f, uintmax_t) { PatchBothMetas(f, 16, 0x12345678); },
       ZulFileShape::kDamaged},
      {"another format version", [](const std::string& f, uintmax_t) { PatchBothMetas(f, 20, 2); },
       ZulFileShape::kDamaged},
      {"a page size of no power of two", [](const std::string& f, uintmax_t) { PatchBothMetas(f, 40, 5000); },
       ZulFileShape::kDamaged},
      {"text", [](const std::string& f, uintmax_t) { std::ofstream(f, std::ios::trunc) << std::string(9000, 'x'); },
       ZulFileShape::kDamaged},
  };
  for (const Case& c : cases) {
    // Overwriting restores the copy that the case before damaged or removed.
    fs::copy_file(whole, file, fs::copy_options::overwrite_existing);
    c.spoil(file, pageSize);
    EXPECT_EQ(ZulLmdbFileShape(file), c.expected) << c.what;
  }
}

}  // namespace
