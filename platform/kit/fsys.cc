// Folders: the start-up and current folders, their text forms, file
// attributes. The text form is the stored one the program builds paths in.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "win.h"
#include "core.h"

namespace {


// The folder the program was started in: taken when the library loads and
// again when the application is created, so a program (or a test) that
// settles its folder before the toolkit starts gets that one.
std::string g_startup = WinCurrentFolder();

std::vector<std::string>& Saved() {
  static std::vector<std::string> saved;
  return saved;
}

void Fill(DIRECTORY* dir, const std::string& path) {
  if (dir == nullptr) return;
  const size_t n = std::min(path.size(), sizeof dir->path - 1);
  std::memcpy(dir->path, path.data(), n);
  dir->path[n] = '\0';
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void KitRecordStartupFolder() { g_startup = WinCurrentFolder(); }

void xvt_fsys_get_default_dir(DIRECTORY* dir) { Fill(dir, g_startup); }

BOOLEAN xvt_fsys_set_dir_startup() { return chdir(g_startup.c_str()) == 0 ? TRUE : FALSE; }

BOOLEAN xvt_fsys_get_dir(DIRECTORY* dir) {
  Fill(dir, WinCurrentFolder());
  return TRUE;
}

BOOLEAN xvt_fsys_set_dir(const DIRECTORY* dir) {
  return dir != nullptr && chdir(dir->path) == 0 ? TRUE : FALSE;
}

void xvt_fsys_save_dir() { Saved().push_back(WinCurrentFolder()); }

void xvt_fsys_restore_dir() {
  if (Saved().empty()) return;
  const std::string folder = Saved().back();
  Saved().pop_back();
  if (chdir(folder.c_str()) != 0) {
    // The saved folder went away meanwhile; the current one stays.
  }
}

BOOLEAN xvt_fsys_convert_dir_to_str(const DIRECTORY* dir, char* out, long size) {
  if (dir == nullptr || out == nullptr || size <= 0) return FALSE;
  std::string text = dir->path;
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  if (text.size() >= static_cast<size_t>(size)) return FALSE;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return TRUE;
}

BOOLEAN xvt_fsys_convert_str_to_dir(const char* text, DIRECTORY* dir) {
  if (text == nullptr || *text == '\0' || dir == nullptr) return FALSE;
  std::string native = WinNativePath(text);
  if (native.empty() || !IsFolder(native)) return FALSE;
  if (native[0] != '/') native = WinCurrentFolder() + "/" + native;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  Fill(dir, native);
  return TRUE;
}

std::string kit_file_spec_path(const FILE_SPEC& fs) {
  std::string path = fs.dir.path;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + fs.name;
}

BOOLEAN xvt_fsys_get_file_attr(const FILE_SPEC* fs, long attr) {
  if (fs == nullptr) return FALSE;
  const std::string path = kit_file_spec_path(*fs);
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  switch (attr) {
    case XVT_FILE_ATTR_EXIST:
      return exists ? TRUE : FALSE;
    case XVT_FILE_ATTR_READ:
      return exists && access(path.c_str(), R_OK) == 0 ? TRUE : FALSE;
    case XVT_FILE_ATTR_WRITE:
      return exists && access(path.c_str(), W_OK) == 0 ? TRUE : FALSE;
    case XVT_FILE_ATTR_EXECUTE:
      return exists && access(path.c_str(), X_OK) == 0 ? TRUE : FALSE;
    case XVT_FILE_ATTR_DIRECTORY:
      return exists && S_ISDIR(st.st_mode) ? TRUE : FALSE;
    default:
      return FALSE;
  }
}
