// File search: "folder\pattern" with the * and ? wildcards.
//
// A search reads the whole folder at its first call and hands the entries
// out sorted, so the order does not depend on the file system.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal.h"
#include "win.h"

using namespace win_detail;

namespace {

// A search that has been handed out holds at least one entry. next is the index of the entry
// FindNextFileA gives out next.
struct Search {
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

// Guards the set and the position inside each search. FindNextFileA holds it while copying, so
// FindClose on another thread cannot delete the search in use.
std::mutex searchesLock;
std::set<Search*> searches;  // the live handles, so a stale one is refused

unsigned char Fold(char c) {
  // tolower is undefined for negative values, which a plain char above 127 can have, hence the
  // inner cast.
  return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

// * matches any run of characters, ? exactly one, both in any case.
bool Matches(std::string_view pattern, std::string_view name) {
  // starP is the last * seen and starN the place in name where its run currently ends.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // A star first stands for an empty run; it grows only when a later character fails to match.
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes one more character and the rest of the pattern starts
      // over. With "*.dat" and "a.b.dat", the first dot matches but b is not d, so the star grows
      // until it covers "a.b" and ".dat" fits.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool Fill(const std::string& folder, const std::string& name, WIN32_FIND_DATAA* out) {
  // A name as long as the buffer would leave no room for its NUL, so the entry is skipped, not
  // cut.
  if (name.size() >= sizeof out->cFileName) return false;
  WIN32_FIND_DATAA data{};
  struct stat st;
  const std::string path = JoinNative(folder, name);
  // A link is described by what it points to; one whose target is gone is described by itself.
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    data.dwFileAttributes =
        access(path.c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The size is split into two 32-bit halves: 5 GiB (5368709120) gives high 1 and low
    // 1073741824.
    data.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
    data.nFileSizeLow = static_cast<uint32_t>(size);
  }
  std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
  *out = data;
  return true;
}

// The native folder of a pattern's folder part ("\\" alone is the root).
std::string SearchFolder(std::string_view stored) {
  std::string folder = WinNativePath(stored);
  if (folder.empty()) folder.push_back('/');
  return folder;
}

}  // namespace

WinFindHandle FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* found) {
  if (pattern == nullptr || found == nullptr) return INVALID_HANDLE_VALUE;
  std::string_view whole(pattern);
  // "\BACKUP\*.*" splits into the folder "\BACKUP\" and the name pattern "*.*". Without a
  // separator the folder stays empty, which means the current one.
  const size_t cut = whole.find_last_of("\\/");
  const std::string folder =
      cut == std::string_view::npos ? std::string() : SearchFolder(whole.substr(0, cut + 1));
  std::string_view namePattern = cut == std::string_view::npos ? whole : whole.substr(cut + 1);
  if (namePattern.empty()) return INVALID_HANDLE_VALUE;
  if (namePattern == "*.*") namePattern = "*";  // every name, with a dot or not

  std::vector<std::string> names;
  if (namePattern.find_first_of("*?") == std::string_view::npos) {
    // A plain name gives one entry at most, even where several names differ only in case.
    if (auto name = FindEntryNoCase(folder, namePattern)) names.push_back(*name);
  } else {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()),
                                            closedir);
    if (!dir) return INVALID_HANDLE_VALUE;
    const bool root = folder == "/";  // a drive's root lists no "." and ".."
    while (dirent* entry = readdir(dir.get())) {
      const std::string_view name(entry->d_name);
      if (root && (name == "." || name == "..")) continue;
      if (Matches(namePattern, name)) names.emplace_back(name);
    }
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // The dot entries go first explicitly, since a name starting with "!" would otherwise sort
    // before them.
    const bool dotsA = a == "." || a == "..", dotsB = b == "." || b == "..";
    if (dotsA != dotsB) return dotsA;
    return LessNoCase(a, b);
  });

  auto search = std::make_unique<Search>();
  for (const std::string& name : names) {
    WIN32_FIND_DATAA data;
    // An entry that vanished after the listing or has too long a name is left out, so the result
    // can be empty even when names matched.
    if (Fill(folder, name, &data)) search->entries.push_back(data);
  }
  if (search->entries.empty()) return INVALID_HANDLE_VALUE;
  *found = search->entries[0];
  // Entry 0 has just been given to the caller.
  search->next = 1;
  std::lock_guard lock(searchesLock);
  // Ownership passes to the handle here; FindClose deletes it.
  Search* handle = search.release();
  searches.insert(handle);
  return handle;
}

int FindNextFileA(WinFindHandle handle, WIN32_FIND_DATAA* found) {
  std::lock_guard lock(searchesLock);
  // The handle is only compared with the live ones before use, so a closed or invalid one answers
  // 0 without being dereferenced.
  auto it = searches.find(static_cast<Search*>(handle));
  if (it == searches.end() || found == nullptr) return 0;
  Search& search = **it;
  // At the end the position stays put, so further calls keep answering 0 and leave found
  // untouched.
  if (search.next >= search.entries.size()) return 0;
  *found = search.entries[search.next++];
  return 1;
}

int FindClose(WinFindHandle handle) {
  std::lock_guard lock(searchesLock);
  auto it = searches.find(static_cast<Search*>(handle));
  if (it == searches.end()) return 0;
  delete *it;
  searches.erase(it);
  return 1;
}
