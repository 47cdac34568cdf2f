// Stand-ins for the log engine's features that are not built yet: the
// menus reach them under their final names, and each says it was reached.
#include <string>

#include "rlog.h"

WINDOW CustomLogDlg = NULL_WIN;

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

long CustomLogListDlgHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_DESTROY) CustomLogDlg = NULL_WIN;
  return PlaceholderDialog("CustomLogListDlgHandler", win, ev);
}

void ListRlogComplete(WINDOW /*progress*/) { Reached("ListRlogComplete"); }
void ListRlogForDate(WINDOW /*progress*/) { Reached("ListRlogForDate"); }
void UpdateUserRemedies(int noteFlag) { Reached("UpdateUserRemedies " + std::to_string(noteFlag)); }
void UpdateUserAuthors(int noteFlag) { Reached("UpdateUserAuthors " + std::to_string(noteFlag)); }
void RunChosenRepertory(WINDOW /*dialog*/) { Reached("RunChosenRepertory"); }
