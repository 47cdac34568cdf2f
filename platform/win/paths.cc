// Stored Windows paths to native paths, resolving case where needed.
//
// The settings and tables keep paths as the Windows program wrote them,
// and users' file names differ in case from what the tables say. Every
// file operation of this folder passes its paths through WinNativePath.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <memory>
#include <vector>

#include "internal.h"
#include "win.h"

namespace win_detail {

namespace {
unsigned char Fold(unsigned char c) { return static_cast<unsigned char>(std::tolower(c)); }
}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool LessNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string JoinNative(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out = folder;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::optional<std::string> FindEntryNoCase(const std::string& folder, std::string_view name) {
  struct stat st;
  if (lstat(JoinNative(folder, name).c_str(), &st) == 0) return std::string(name);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir.get())) {
    const std::string_view candidate(entry->d_name);
    if (!EqualNoCase(candidate, name)) continue;
    if (!best || LessNoCase(candidate, *best)) best = std::string(candidate);
  }
  return best;
}

std::string AbsoluteNative(const std::string& nativePath) {
  if (!nativePath.empty() && nativePath[0] == '/') return nativePath;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return nativePath;
  return JoinNative(cwd, nativePath);
}

}  // namespace win_detail

using namespace win_detail;

std::string WinNativePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  // A drive letter names the one root this system has: "C:\x" is "/x";
  // a drive-relative "C:x" stays relative to the current folder.
  if (native.size() >= 2 && native[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(native[0]))) {
    native.erase(0, 2);
  }
  if (native.empty()) return native;

  // Most paths are written in the case the files have: one stat settles it.
  struct stat st;
  if (stat(native.c_str(), &st) == 0) return native;

  const bool absolute = native[0] == '/';
  std::vector<std::string_view> parts;
  {
    std::string_view rest(native);
    while (!rest.empty()) {
      const size_t cut = rest.find('/');
      const std::string_view part = rest.substr(0, cut);
      if (!part.empty()) parts.push_back(part);
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  std::string out = absolute ? "/" : "";
  bool missing = false;  // below a missing component nothing can exist
  for (const std::string_view part : parts) {
    std::string name(part);
    if (!missing && part != "." && part != "..") {
      if (auto found = FindEntryNoCase(out, part)) {
        name = *found;
      } else {
        missing = true;
      }
    }
    out = JoinNative(out, name);
  }
  if (native.back() == '/' && !out.empty() && out.back() != '/') out += '/';
  return out;
}

std::string WinProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string exe(buffer, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return exe.substr(0, slash);
}

std::string WinCurrentFolder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string(".");
}
