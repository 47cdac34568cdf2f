/*
 * Shows one modeless progress note at a time and mirrors its two lines to the headless back-end.
 * Opening registers the layout, closes a note still open, creates the dialog, fills both lines and
 * then reports them together. WorkingDlgWin is the state shared by the calls and the event
 * handler: it is set after creation succeeds and cleared when the destroy event for that same
 * handle arrives. The text and close calls first go through OpenDialog, which forgets a handle the
 * toolkit no longer knows.
 */
#include "working_dialog.h"

#include <array>
#include <string>

#include "catalog_choice.h"
#include "frame.h"
#include "localize.h"

WINDOW WorkingDlgWin = NULL_WIN;

namespace {

constexpr long kMsgCannotOpenDialog = 23;
constexpr uint16_t kMsgWorkingTitle = 3103;

constexpr std::array<LocalizationEntry, 1> kWorkingEntries{{{0, 0}}};
const LocalizationTable kWorkingLocalization{kWorkingDlgRes, kMsgWorkingTitle, kWorkingEntries};

void RegisterOnce() {
  // A static local runs its initializer on the first call alone, so the resource is registered
  // once however often dialogs are opened.
  static const bool registered = [] {
    // Modeless, not centred, no buttons: the rebuild closes it.
    xvt_res_register_dialog({kWorkingDlgRes, W_DIALOG, "Working ...", 8, 63, 302, 62, 0,
                             {
                                 {kWorkingRepertoryCtl, WC_TEXT, "", 12, 9, 282, 12, CTL_FLAG_CENTERED},
                                 {kWorkingStepCtl, WC_TEXT, "", 12, 32, 282, 12, CTL_FLAG_CENTERED},
                             }});
    return true;
  }();
  (void)registered;
}

WINDOW TaskWindow() { return reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

// The repertory's name, empty while none is chosen.
const char* RepertoryName() { return CurrentCatalog.CatalogKind == 1 ? CurrentCatalog.Repertory.Name : ""; }

// Room for a list file's longest path behind "Rebuilding".
std::string ControlText(WINDOW win, int ctl) {
  char text[1024] = "";
  xvt_vobj_get_title(xvt_win_get_ctl(win, ctl), text, sizeof text);
  return text;
}

void ReportLines(WINDOW win) {
  xvt_headless_report_working(ControlText(win, kWorkingRepertoryCtl).c_str(),
                              ControlText(win, kWorkingStepCtl).c_str());
}

// A dialog the toolkit dropped without its destroy event (a fresh toolkit
// state) no longer counts.
WINDOW OpenDialog() {
  if (WorkingDlgWin != NULL_WIN && !xvt_vobj_is_valid(WorkingDlgWin)) WorkingDlgWin = NULL_WIN;
  return WorkingDlgWin;
}

}  // namespace

void OpenWorkingDlg(const char* text) {
  RegisterOnce();
  CloseWorkingDlg();
  // E_CREATE reaches the handler inside this call, before WorkingDlgWin is set, so the handler has
  // to work with the handle it is given.
  const WINDOW win = xvt_dlg_create_res(WD_MODELESS, kWorkingDlgRes, EM_ALL, WorkingDlgHandler, 0);
  if (win == NULL_WIN) {
    xvt_dm_post_error(Message(kMsgCannotOpenDialog));
  } else {
    WorkingDlgWin = win;
    xvt_vobj_set_title(xvt_win_get_ctl(win, kWorkingStepCtl), text != nullptr ? text : "");
    xvt_vobj_set_title(xvt_win_get_ctl(win, kWorkingRepertoryCtl), RepertoryName());
    ReportLines(win);
  }
  // Set whether or not the dialog came up, since the work goes on either way. Closing the dialog
  // does not change the cursor back.
  xvt_win_set_cursor(TaskWindow(), CURSOR_WAIT);
}

void WorkingDlgSetText(const char* text) {
  const WINDOW win = OpenDialog();
  if (win == NULL_WIN) return;
  xvt_vobj_set_title(xvt_win_get_ctl(win, kWorkingStepCtl), text != nullptr ? text : "");
  ReportLines(win);
}

void CloseWorkingDlg() {
  const WINDOW win = OpenDialog();
  if (win == NULL_WIN) return;
  xvt_vobj_destroy(win);
  // The destroy event lets go; a window the toolkit no longer knows sends none.
  if (WorkingDlgWin == win) {
    WorkingDlgWin = NULL_WIN;
    xvt_headless_report_working(nullptr, nullptr);
  }
}

long WorkingDlgHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      DlgLocalize(win, kWorkingLocalization);
      break;
    case E_CLOSE:
      xvt_vobj_destroy(win);
      break;
    case E_DESTROY:
      // The comparison keeps the end of some other window with this handler from clearing the
      // handle of the current note.
      if (win == WorkingDlgWin) {
        WorkingDlgWin = NULL_WIN;
        xvt_headless_report_working(nullptr, nullptr);
      }
      break;
    default:
      break;
  }
  return 0;
}
