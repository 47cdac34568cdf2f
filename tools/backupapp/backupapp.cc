// backup\setup.exe, our own: the backup program the utility hands its copy
// list to. Its one argument is the list's path (stored or native). Each
// line "source|target" names a folder and a pattern on each side ("*.*",
// or "BASE.*" for every file of one table); the files of the source folder
// that the source pattern matches, in any case, are copied under their own
// names into the target folder, which is made with its missing parents.
// Relative folders are taken from the working folder. What could not be
// done goes into "backup.log" beside the list. The list is deleted once
// every line has been handled: that deletion is what the utility waits for,
// so a list that cannot be read is left in place (status 1).
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "win.h"

namespace {

constexpr int kDone = 0;
constexpr int kListNotRead = 1;
constexpr int kUsage = 2;

constexpr std::string_view kSeparators = "\\/";

// Lower-case ASCII compare, as stored names compare.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// One side of a line: its folder and its pattern.
struct Side {
  std::string folder;
  std::string pattern;
};

Side SplitSide(std::string_view side) {
  const size_t cut = side.find_last_of(kSeparators);
  if (cut == std::string_view::npos) return {".", std::string(side)};
  // "\*.*" is the root's files.
  return {std::string(side.substr(0, cut == 0 ? 1 : cut)), std::string(side.substr(cut + 1))};
}

// Whether a file's name is matched by a "*.*" or "BASE.*" pattern; a
// pattern of another form matches nothing (valid() false).
class Pattern {
 public:
  explicit Pattern(std::string_view text) {
    if (text == "*.*") {
      all_ = true;
      valid_ = true;
    } else if (text.size() > 2 && text.ends_with(".*") && text.find_first_of("*?") == text.size() - 1) {
      base_ = text.substr(0, text.size() - 2);
      valid_ = true;
    }
  }
  bool valid() const { return valid_; }
  bool Matches(std::string_view name) const {
    if (all_) return true;
    if (!valid_ || name.size() < base_.size()) return false;
    if (!EqualNoCase(name.substr(0, base_.size()), base_)) return false;
    return name.size() == base_.size() || name[base_.size()] == '.';
  }

 private:
  bool valid_ = false;
  bool all_ = false;
  std::string base_;
};

// What could not be done, one line each (CR LF, as the list).
class Log {
 public:
  explicit Log(const std::string& path) : file_(WinOpenFile(path, "wb")) {}
  void Line(size_t number, std::string_view what, std::string_view detail) {
    Write("line " + std::to_string(number) + ": " + std::string(what) + ": " + std::string(detail));
  }
  void List(std::string_view what, std::string_view path) {
    Write(std::string(what) + ": " + std::string(path));
  }

 private:
  void Write(const std::string& text) {
    std::cerr << "setup: " << text << "\n";
    if (!file_) return;
    std::fputs(text.c_str(), file_.get());
    std::fputs("\r\n", file_.get());
  }

  WinFile file_;
};

bool IsFolder(const std::string& path) { return GetFileAttributesA(path.c_str()) == FILE_ATTRIBUTE_DIRECTORY; }

// Makes folder and its missing parents; false when one cannot be made.
bool MakeFolders(const std::string& folder) {
  for (size_t at = folder.find_first_of(kSeparators, 1);; at = folder.find_first_of(kSeparators, at + 1)) {
    const std::string prefix = folder.substr(0, at);
    const bool drive = prefix.size() == 2 && prefix[1] == ':';
    if (!drive && !prefix.empty() && !IsFolder(prefix) && !CreateDirectoryA(prefix.c_str(), nullptr) &&
        !IsFolder(prefix)) {
      return false;
    }
    if (at == std::string::npos) return true;
  }
}

// The names of the files (not folders) of a folder that pattern matches.
std::vector<std::string> MatchingFiles(const std::string& folder, const Pattern& pattern) {
  std::vector<std::string> names;
  const std::string search = folder + "\\*.*";
  WIN32_FIND_DATAA found;
  WinFindHandle handle = FindFirstFileA(search.c_str(), &found);
  if (handle == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && pattern.Matches(found.cFileName)) {
      names.emplace_back(found.cFileName);
    }
  } while (FindNextFileA(handle, &found));
  FindClose(handle);
  return names;
}

void CarryOut(size_t number, std::string_view line, Log& log) {
  const size_t bar = line.find('|');
  if (bar == std::string_view::npos) {
    log.Line(number, "no '|'", line);
    return;
  }
  const Side source = SplitSide(line.substr(0, bar));
  const Side target = SplitSide(line.substr(bar + 1));
  const Pattern pattern(source.pattern);
  if (!pattern.valid()) {
    log.Line(number, "not a pattern of a folder or a table", source.pattern);
    return;
  }
  if (!IsFolder(source.folder)) {
    log.Line(number, "source folder missing", source.folder);
    return;
  }
  if (!MakeFolders(target.folder)) {
    log.Line(number, "cannot create folder", target.folder);
    return;
  }
  for (const std::string& name : MatchingFiles(source.folder, pattern)) {
    const std::string from = source.folder + "\\" + name, to = target.folder + "\\" + name;
    if (!CopyFileA(from.c_str(), to.c_str(), 0)) log.Line(number, "cannot copy", from + " to " + to);
  }
}

// The whole list, or false when it cannot be read.
bool ReadList(const std::string& path, std::string* text) {
  WinFile list = WinOpenFile(path, "rb");
  if (!list) return false;
  char buffer[1 << 14];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, list.get())) > 0) text->append(buffer, n);
  return !std::ferror(list.get());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: setup.exe LIST   carries out the copy list LIST, then deletes it\n";
    return kUsage;
  }
  const std::string listPath = argv[1];
  const size_t cut = listPath.find_last_of(kSeparators);
  Log log(cut == std::string::npos ? "backup.log" : listPath.substr(0, cut + 1) + "backup.log");

  std::string text;
  if (!ReadList(listPath, &text)) {
    log.List("cannot read the list", listPath);
    return kListNotRead;
  }
  size_t number = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) CarryOut(number, line, log);
  }
  if (!DeleteFileA(listPath.c_str())) {
    log.List("cannot delete the list", listPath);
    return kListNotRead;
  }
  return kDone;
}
