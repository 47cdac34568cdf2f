// The check every writer of text output makes before it opens its file.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "table.h"
#include "win.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

// One file as the check compares it: its resolved path and, when it
// exists, its identity (a second name of the same file is the same file).
struct FileKey {
  std::string path;
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;

  // Names of files still to be made compare as the program's paths do,
  // case ignored: on the original system they would be one file.
  bool operator==(const FileKey& other) const {
    if (exists && other.exists) return dev == other.dev && ino == other.ino;
    if (path.size() != other.path.size()) return false;
    for (size_t i = 0; i < path.size(); ++i) {
      if (ToLowerWin(static_cast<unsigned char>(path[i])) != ToLowerWin(static_cast<unsigned char>(other.path[i]))) {
        return false;
      }
    }
    return true;
  }
};

FileKey KeyOfNative(const std::string& native) {
  FileKey key;
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(native, ec), ec);
  if (ec) resolved = fs::absolute(native).lexically_normal();
  key.path = resolved.string();
  struct stat st;
  if (stat(key.path.c_str(), &st) == 0) {
    key.exists = true;
    key.dev = st.st_dev;
    key.ino = st.st_ino;
  }
  return key;
}

FileKey KeyOfStored(std::string_view stored) { return KeyOfNative(WinNativePath(stored)); }

}  // namespace

bool ZulOutputPathAllowed(std::string_view path, std::span<const std::string> taken) {
  if (path.empty()) return true;  // names no file: the open fails on its own
  const FileKey output = KeyOfStored(path);
  for (const std::string& file : ZulOpenTableFiles()) {
    if (KeyOfNative(file) == output) return false;
  }
  for (const std::string& other : taken) {
    if (!other.empty() && KeyOfStored(other) == output) return false;
  }
  return true;
}
