// Stand-ins for the maintenance features that are not built yet: the menus
// reach them under their final names, and each says it was reached.
#include <string>

#include "maintenance.h"

namespace {

void Reached(const std::string& what) { kit_trace("placeholder: " + what); }

// A dialog that says it opened (with its application data) and closes.
long PlaceholderDialog(const char* name, WINDOW win, EVENT* ev) {
  if (ev->type == E_CREATE) {
    Reached(std::string(name) + " " + std::to_string(xvt_vobj_get_data(win)));
  } else if (ev->type == E_CLOSE) {
    xvt_vobj_destroy(win);
  }
  return 0;
}

}  // namespace

long BackupRestoreDlgHandler(WINDOW win, EVENT* ev) {
  return PlaceholderDialog("BackupRestoreDlgHandler", win, ev);
}
// Until the backup stands, a run goes on as with both backup options off.
void BackupBeforeUpdate(const char* /*folder*/, const char* /*abbrev*/) {}
