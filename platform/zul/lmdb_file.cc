// The two meta pages at the head of an LMDB file, as the library lays them
// out on a 64-bit build (format version 1): a 16-byte page header, then
// the meta record. The page size is kept in the free database's pad word
// of the first meta; the live meta is the one with the higher transaction
// id, and its last page number tells how long the file must be.
#include "lmdb_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kMetaMagic = 0xBEEFC0DE;
constexpr uint32_t kFormatVersion = 1;
constexpr uint16_t kMetaPageFlag = 0x08;
constexpr size_t kPageHeader = 16;
// Offsets inside a meta page.
constexpr size_t kFlagsAt = 10, kMagicAt = kPageHeader, kVersionAt = kPageHeader + 4,
                 kPageSizeAt = kPageHeader + 24, kLastPageAt = kPageHeader + 120,
                 kTxnIdAt = kPageHeader + 128, kMetaBytes = kPageHeader + 136;

template <class T>
T At(const unsigned char* page, size_t offset) {
  T value;
  memcpy(&value, page + offset, sizeof value);
  return value;
}

struct Meta {
  bool valid = false;
  uint64_t lastPage = 0, txnId = 0;
};

Meta ReadMeta(const unsigned char* page) {
  Meta m;
  m.valid = (At<uint16_t>(page, kFlagsAt) & kMetaPageFlag) != 0 && At<uint32_t>(page, kMagicAt) == kMetaMagic &&
            At<uint32_t>(page, kVersionAt) == kFormatVersion;
  m.lastPage = At<uint64_t>(page, kLastPageAt);
  m.txnId = At<uint64_t>(page, kTxnIdAt);
  return m;
}

bool ReadAt(int fd, unsigned char* out, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, out + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ZulFileShape ZulLmdbFileShape(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ZulFileShape::kMissing : ZulFileShape::kUnreadable;
  struct stat st;
  ZulFileShape shape = ZulFileShape::kDamaged;
  unsigned char first[kMetaBytes], second[kMetaBytes];
  if (fstat(fd, &st) != 0) {
    shape = ZulFileShape::kUnreadable;
  } else if (st.st_size == 0) {
    shape = ZulFileShape::kEmpty;
  } else if (ReadAt(fd, first, sizeof first, 0)) {
    const uint64_t pageSize = At<uint32_t>(first, kPageSizeAt);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // Page sizes are powers of two from 512 bytes to 64 KiB.
    if (pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0 && size >= 2 * pageSize &&
        ReadAt(fd, second, sizeof second, static_cast<off_t>(pageSize))) {
      const Meta a = ReadMeta(first), b = ReadMeta(second);
      // LMDB refuses a file unless both metas are its own.
      if (a.valid && b.valid) {
        const Meta& live = a.txnId >= b.txnId ? a : b;
        if (live.lastPage >= 1 && live.lastPage < size / pageSize) shape = ZulFileShape::kWhole;
      }
    }
  }
  close(fd);
  return shape;
}
