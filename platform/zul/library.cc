// The library's life cycle and its last-error code.
#include <sys/stat.h>

#include <string>

#include "table.h"
#include "win.h"

int KovraError = 0;

namespace {

// What the program told the library at start-up; kept for diagnostics,
// since the tables size themselves.
struct Settings {
  unsigned buffers = 0, files = 0, sectors = 0;
  std::string application, lockingFile;
  long extendSize = 0;
} g_settings;

}  // namespace

int16_t DbInitialize(uint16_t buffers, uint16_t files, uint16_t sectors, const char* application,
                     const char* lockingFile, long extendSize) {
  g_settings.buffers = buffers;
  g_settings.files = files;
  g_settings.sectors = sectors;
  g_settings.application = application ? application : "";
  g_settings.lockingFile = lockingFile ? lockingFile : "";
  g_settings.extendSize = extendSize;
  // The tables lock themselves, so no locking file is made; but a locking
  // file that could not be made in its folder is a set-up error to report.
  const std::string native = WinNativePath(g_settings.lockingFile);
  const size_t slash = native.rfind('/');
  struct stat st;
  if (slash != std::string::npos && slash > 0 &&
      (stat(native.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    KovraError = kZulFileMissing;
    return 1;
  }
  KovraError = kZulOk;
  return 0;
}

void DbSwitch(const char* application) {
  if (application) g_settings.application = application;
}

void DbTerminate(const char* /*application*/) { ZulCloseAllTables(); }

// Each table holds two files open for as long as it has handles; there is
// no pool to release from, and every handle stays valid.
void DbVirtualClose(int /*n*/) {}
