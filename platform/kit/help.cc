// The toolkit's help: a help file opened once and the help events and
// commands it takes. How a topic is shown is the back-end's.
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "core.h"

using namespace kit;

namespace {

std::map<uintptr_t, std::string>& Open() {
  static std::map<uintptr_t, std::string> open;
  return open;
}
uintptr_t g_next = 1;

}  // namespace

XVT_HELP_INFO xvt_help_open_helpfile(const FILE_SPEC* fs, unsigned long) {
  if (fs == nullptr) return nullptr;
  const std::string path = kit_file_spec_path(*fs);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) {
    return nullptr;
  }
  Open()[g_next] = path;
  return reinterpret_cast<XVT_HELP_INFO>(g_next++);
}

BOOLEAN xvt_help_process_event(XVT_HELP_INFO help, WINDOW, EVENT* ev) {
  auto it = Open().find(reinterpret_cast<uintptr_t>(help));
  if (it == Open().end() || ev == nullptr) return FALSE;
  if (ev->type == E_HELP) {
    Current().ShowHelp(it->second, ev->v.help.tag);
    return TRUE;
  }
  if (ev->type == E_COMMAND && ev->v.cmd.tag >= KIT_HELP_FIRST && ev->v.cmd.tag <= KIT_HELP_LAST) {
    Current().ShowHelp(it->second, ev->v.cmd.tag);
    return TRUE;
  }
  return FALSE;
}

void xvt_help_close_helpfile(XVT_HELP_INFO help) { Open().erase(reinterpret_cast<uintptr_t>(help)); }
