// A temporary folder tree for the tests of this folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempTree {
 public:
  TempTree() {
    // mkdtemp writes the folder's final name over the six X in place, so it needs a writable
    // buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "wintest.XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~TempTree() {
    // With an error code remove_all reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // A copy would remove the same folder a second time, while the other object may still be using
  // it.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string operator/(const std::string& relative) const { return root_ + "/" + relative; }

  // Writes a file (making its folders); answers its path.
  std::string Write(const std::string& relative, const std::string& contents,
                    std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write) const {
    const std::filesystem::path path = root_ + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the contents are written before
    // perms, which may forbid writing, take effect.
    std::ofstream(path, std::ios::binary) << contents;
    std::filesystem::permissions(path, perms);
    return path.string();
  }
  void Folder(const std::string& relative) const {
    std::filesystem::create_directories(root_ + "/" + relative);
  }

 private:
  std::string root_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  // A file that cannot be opened gives an empty string, just as an empty file does.
  all << in.rdbuf();
  return all.str();
}

inline bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

// Runs the test body in another current folder, restoring it after.
class CurrentFolder {
 public:
  // Declare it after the TempTree whose folder it enters: it is then destroyed first and leaves
  // the folder before that is removed.
  explicit CurrentFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(saved_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path saved_;
};
