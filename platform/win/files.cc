// File copy, move and delete, folder creation and removal, attributes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "internal.h"
#include "win.h"

namespace win_detail {

// Each pass drops the bytes already taken from the front of the view, so a short write resumes at
// the first unwritten byte. Empty data returns true without calling write.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      // An interrupted call wrote nothing, so the same view is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

namespace {

// Renames from over to, or with noReplace only when to does not exist.
bool RenameInto(const std::string& from, const std::string& to, bool noReplace) {
  if (!noReplace) return rename(from.c_str(), to.c_str()) == 0;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two errors say that the flag or the call is unsupported. Others, such as EEXIST,
  // are real answers and must not reach the fallback.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename: a hard link cannot replace.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // Both names lead to the same file here, so dropping the old one completes the rename.
  unlink(from.c_str());
  return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& target, const std::function<bool(int fd)>& fill,
                           std::optional<mode_t> mode, bool noReplace) {
  // The process id keeps temporaries of different processes apart, the counter those of different
  // calls and threads. With process id 42 the first temporary for "a/x.ini" is "a/.x.ini.tmp42.0".
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  // The slash stays on the folder part. The temporary must be in the target's folder because
  // rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (!mode) {
    struct stat st;
    // When there is no target, mode stays empty and the new file keeps 0666 less the umask.
    if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "." + name + ".tmp" + std::to_string(getpid()) + "." +
           std::to_string(counter.fetch_add(1));
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is worth another attempt; a missing or unwritable folder would
    // fail every time.
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = fill(fd);
  // The mode given to open is reduced by the umask, so exact permissions need fchmod.
  if (ok && mode) ok = fchmod(fd, *mode) == 0;
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (ok) ok = fsync(fd) == 0;
  // The descriptor is closed whatever happened before, and a late write error reported here still
  // stops the rename.
  if (close(fd) != 0) ok = false;
  if (ok) ok = RenameInto(temp, target, noReplace);
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace win_detail

using namespace win_detail;

namespace {

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool Exists(const std::string& native) {
  struct stat st;
  return lstat(native.c_str(), &st) == 0;
}

bool CopyContents(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
}

// Copies source onto target through a temporary beside it, keeping the
// source's permissions and modification time as Windows does.
bool CopyNative(const std::string& source, const std::string& target, bool failIfExists) {
  // This check only avoids a useless copy. A target that appears later is caught by the no-replace
  // rename.
  if (failIfExists && Exists(target)) return false;
  const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  struct stat st;
  // A folder can be opened for reading too, so it is refused here, before a temporary is made.
  bool ok = fstat(from, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    ok = ReplaceFileAtomically(
        target,
        [&](int to) {
          if (!CopyContents(from, to)) return false;
          // The times are set after the last write because writing would change the modification
          // time again.
          const timespec times[2] = {st.st_atim, st.st_mtim};
          return futimens(to, times) == 0;
        },
        st.st_mode & 07777, failIfExists);
  }
  close(from);
  return ok;
}

}  // namespace

int CopyFileA(const char* source, const char* target, int failIfExists) {
  if (source == nullptr || target == nullptr) return 0;
  return CopyNative(WinNativePath(source), WinNativePath(target), failIfExists != 0) ? 1 : 0;
}

int MoveFileA(const char* source, const char* target) {
  if (source == nullptr || target == nullptr) return 0;
  const std::string from = WinNativePath(source);
  const std::string to = WinNativePath(target);
  if (!Exists(from)) return 0;
  // Windows refuses to move onto an existing file.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
  // If the plain rename below fails, errno is then its own, so a crossing of file systems is
  // noticed after either attempt.
  if (errno == EINVAL || errno == ENOSYS) {
    if (Exists(to)) return 0;
    if (rename(from.c_str(), to.c_str()) == 0) return 1;
  }
  // Another file system: copy, then remove the source.
  if (errno == EXDEV && CopyNative(from, to, true)) {
    // The source goes only once the copy is complete under its new name. CopyNative takes regular
    // files only, so a folder is not moved between file systems.
    unlink(from.c_str());
    return 1;
  }
  return 0;
}

// unlink refuses folders, so those answer 0 and need RemoveDirectoryA.
int DeleteFileA(const char* file) {
  if (file == nullptr) return 0;
  return unlink(WinNativePath(file).c_str()) == 0 ? 1 : 0;
}

// Creates one level only: a missing parent or an existing entry answers 0.
int CreateDirectoryA(const char* folder, void* /*security*/) {
  if (folder == nullptr) return 0;
  return mkdir(WinNativePath(folder).c_str(), 0777) == 0 ? 1 : 0;
}

int RemoveDirectoryA(const char* folder) {
  if (folder == nullptr) return 0;
  return rmdir(WinNativePath(folder).c_str()) == 0 ? 1 : 0;
}

uint32_t GetFileAttributesA(const char* path) {
  if (path == nullptr) return INVALID_FILE_ATTRIBUTES;
  const std::string native = WinNativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  // Folders are settled before the write check, so a read-only folder still answers
  // FILE_ATTRIBUTE_DIRECTORY alone.
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if (access(native.c_str(), W_OK) != 0) return FILE_ATTRIBUTE_READONLY;
  return FILE_ATTRIBUTE_NORMAL;
}

WinFile WinOpenFile(std::string_view path, const char* mode) {
  return WinFile(std::fopen(WinNativePath(path).c_str(), mode));
}
