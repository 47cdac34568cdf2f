/*
 * Runs the log preferences dialog: the handler copies the global run options into the controls
 * when the window is created, and OK copies them back and starts an update run. Two small tables
 * pair check boxes and edit fields with the options they show, so that FillControls and
 * StoreControls walk the same lists in opposite directions. The window's data holds the mode of
 * the run, which has to be set by whoever opens the dialog. Cancel and the close box destroy the
 * window without storing anything. Registration supplies the layout, and the localization table
 * supplies captions by control id.
 */
#include "log_prefs_dialog.h"


#include <array>
#include <cstring>
#include <string>

#include "error_report.h"
#include "file_services.h"
#include "frame.h"
#include "localize.h"
#include "window_helpers.h"
#include "update_commands.h"
#include "rlog.h"
#include "run_engine.h"
#include "run_options.h"
#include "text_run.h"

namespace {

// The top text is set by the handler itself, since control 22 has no row in kEntries.
constexpr long kMsgTopText = 5632;
constexpr long kMsgFolderTitle = 5601;
constexpr long kMsgStatisticsTitle = 5602;
constexpr long kMsgErrorTitle = 5603;
constexpr long kMsgTextLogTitle = 5604;

// Each row pairs a control id of the dialog with a message number, and {0, 0} closes the list. The
// size counts that closing row: 17 captions and the end make 18. The edit fields have no row,
// because they show option values instead of captions.
constexpr std::array<LocalizationEntry, 18> kEntries{{{8, 5615},
                                                      {13, 5616},
                                                      {20, 5617},
                                                      {4, 5618},
                                                      {5, 5619},
                                                      {6, 5620},
                                                      {9, 5621},
                                                      {10, 5622},
                                                      {11, 5623},
                                                      {12, 5624},
                                                      {21, 5625},
                                                      {14, 5626},
                                                      {15, 5627},
                                                      {16, 5628},
                                                      {1, 5629},
                                                      {2, 5630},
                                                      {3, 5631},
                                                      {0, 0}}};

// The check boxes and the option each one shows. Box 11 shows the inverse
// of OptReplaceNotes (ticked means append), so it is handled apart.
struct IntBox {
  // Options come in two widths, and storing through a pointer of the wrong width would miss or
  // overrun the variable. That is why int options and byte options have separate tables.
  int control;
  int* option;
};
struct ByteBox {
  int control;
  uint8_t* option;
};
const IntBox kIntBoxes[] = {{kPrefsBackupLog, &OptBackupLog},
                            {kPrefsBackupRepertory, &OptBackupRepertory},
                            {kPrefsKeepOwnLog, &OptKeepOwnLog},
                            {kPrefsDoubleNotes, &OptCheckDoubleNotes}};
const ByteBox kByteBoxes[] = {{kPrefsFirstLanguage, &OptLogFirstLanguage}, {kPrefsAddNotFound, &OptAddNotFound}};

struct EditOption {
  int control;
  // Points at the option's own buffer, which StoreControls fills directly; the buffer must have
  // room for kRunPathRoom characters.
  char* option;
};
const EditOption kEdits[] = {{kPrefsBackupFolder, OptBackupFolder},
                             {kPrefsStatisticsFile, OptStatisticsFile},
                             {kPrefsErrorFile, OptErrorFile},
                             {kPrefsTextLogFile, OptTextLogFile}};

bool Checked(WINDOW win, int control) { return xvt_ctl_is_checked(xvt_win_get_ctl(win, control)) != FALSE; }
void SetChecked(WINDOW win, int control, bool on) {
  xvt_ctl_set_checked(xvt_win_get_ctl(win, control), on ? TRUE : FALSE);
}

// Any nonzero option shows as ticked, while StoreControls writes back exactly 1 or 0. An option
// added to one of the tables is covered by both functions without further code.
void FillControls(WINDOW win) {
  for (const IntBox& box : kIntBoxes) SetChecked(win, box.control, *box.option != 0);
  for (const ByteBox& box : kByteBoxes) SetChecked(win, box.control, *box.option != 0);
  SetChecked(win, kPrefsAppendNotes, OptReplaceNotes == 0);
  for (const EditOption& edit : kEdits) xvt_vobj_set_title(xvt_win_get_ctl(win, edit.control), edit.option);
}

void StoreControls(WINDOW win) {
  for (const IntBox& box : kIntBoxes) *box.option = Checked(win, box.control) ? 1 : 0;
  for (const ByteBox& box : kByteBoxes) *box.option = Checked(win, box.control) ? 1 : 0;
  // Mirrors the inversion in FillControls: a ticked box stores 0, an empty one 1. Both places must
  // change together.
  OptReplaceNotes = Checked(win, kPrefsAppendNotes) ? 0 : 1;
  for (const EditOption& edit : kEdits) {
    // When the title can't be read, the option becomes an empty string, so no half-filled or
    // earlier path is left in it.
    if (xvt_vobj_get_title(xvt_win_get_ctl(win, edit.control), edit.option, kRunPathRoom) == nullptr) {
      edit.option[0] = '\0';
    }
  }
}

void ChooseFolder(WINDOW win) {
  const std::string title = RlogMessageText(kMsgFolderTitle);
  const char* chosen = FolderBrowse(nullptr, title.c_str());
  // A null or empty answer leaves the folder in the edit field as it was. The choice goes to the
  // control only; the option follows on OK.
  if (chosen != nullptr && *chosen != '\0') xvt_vobj_set_title(xvt_win_get_ctl(win, kPrefsBackupFolder), chosen);
}

// A save box in the log's folder; its answer names one output file.
void ChooseOutputFile(WINDOW win, long titleId, int edit) {
  std::string folder = CurrentLogFile;
  const size_t cut = folder.rfind('\\');
  // Keeps the backslash: "C:\logs\a.log" gives "C:\logs\". A name without a backslash gives an
  // empty folder.
  folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
  const std::string title = RlogMessageText(titleId);
  // Description and pattern are each ended by a NUL, and the literal's own final NUL closes the
  // list. An array is used because a std::string built from the literal would stop at the first
  // NUL.
  static constexpr char kFilter[] = "(*.*)\0*.*\0";
  char chosen[kRunPathRoom] = "";
  FileSaveDialog(win, title.c_str(), folder.c_str(), kFilter, chosen, sizeof chosen, nullptr);
  // The buffer starts empty, so it still is when the box gave no name, and the edit field keeps
  // its text.
  if (chosen[0] != '\0') xvt_vobj_set_title(xvt_win_get_ctl(win, edit), chosen);
}

// Modes other than 2, 3 and 4 start nothing: OK then just stores the options and closes the
// dialog.
void StartRun(long mode) {
  switch (mode) {
    case 2: UpdateFromOwnRlog(); break;
    case 3: UpdateFromOtherRlog(); break;
    case 4: UpdateFromTextLog(); break;
    default: break;
  }
}

void OnControl(WINDOW win, int control) {
  switch (control) {
    case kPrefsBackupLog:
    case kPrefsBackupRepertory:
    case kPrefsFirstLanguage:
    case kPrefsAddNotFound:
    case kPrefsAppendNotes:
    case kPrefsKeepOwnLog:
    case kPrefsDoubleNotes:
      // The click only reports the control, so the new state is set here. One statement serves all
      // seven boxes, as the inverse meaning of the append box matters only when filling and
      // storing.
      SetChecked(win, control, !Checked(win, control));
      break;
    case kPrefsBackupFolderButton: ChooseFolder(win); break;
    case kPrefsStatisticsButton: ChooseOutputFile(win, kMsgStatisticsTitle, kPrefsStatisticsFile); break;
    case kPrefsErrorButton: ChooseOutputFile(win, kMsgErrorTitle, kPrefsErrorFile); break;
    case kPrefsTextLogButton: ChooseOutputFile(win, kMsgTextLogTitle, kPrefsTextLogFile); break;
    case kPrefsOk: {
      // Storing comes before the check because the check functions take no arguments and can only
      // look at the options, not at the controls. After a refusal the options therefore already
      // hold what the dialog shows.
      StoreControls(win);
      // Read while the window still exists; it is needed again after the window has been
      // destroyed.
      const long mode = xvt_vobj_get_data(win);
      // An output named like a table, like the listing or like another
      // output would destroy it: the dialog stays open for another name.
      if (const std::string refused = mode == 4 ? RefusedTextRunOutput() : RefusedRunOutput(); !refused.empty()) {
        // The refused name is put into the message. The break skips both the destruction and the
        // run, so the user can correct the field and press OK again.
        xvt_dm_post_note(RlogFormat(RlogMessageText(kMsgOutputRefused), refused.c_str()).c_str());
        break;
      }
      // The run starts once the dialog is gone, so it has the screen.
      xvt_vobj_destroy(win);
      StartRun(mode);
      break;
    }
    case kPrefsCancel: xvt_vobj_destroy(win); break;
    default: break;  // Help, the edits and the static texts
  }
}

}  // namespace

// Visible outside this file although const, because the header declares it extern first.
const LocalizationTable LogPrefsLocalization{kLogPrefsDlgRes, 5614,
                                             kEntries};

// Handles creation, control events and closing, and returns 0 for every event.
long LogPrefsDlgHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      // The window is registered invisible and shown last, so captions, option values and position
      // are all in place before the user sees it.
      DlgLocalize(win, LogPrefsLocalization);
      xvt_vobj_set_title(xvt_win_get_ctl(win, kPrefsTopText), RlogMessageText(kMsgTopText).c_str());
      FillControls(win);
      WinCenterInRect(win, ScreenRefRect);
      xvt_vobj_set_visible(win, TRUE);
      break;
    case E_CONTROL: OnControl(win, ev->v.ctl.id); break;
    case E_CLOSE: xvt_vobj_destroy(win); break;
    default: break;
  }
  return 0;
}

// Must have run before the dialog can be opened by its resource id. The group boxes 8, 13 and 20
// have no enumerator, so their numbers here have to agree with the rows of kEntries. The edit
// fields start empty and get their text from FillControls.
void RunOptionsRegisterResources() {
  xvt_res_register_dialog(
      {kLogPrefsDlgRes, W_DIALOG, "Log file preferences", 0, 0, 330, 290, WIN_FLAG_INVISIBLE,
       {
           {kPrefsTopText, WC_TEXT, "", 8, 4, 314, 18},
           {8, WC_GROUPBOX, "Backup", 6, 24, 318, 58},
           {kPrefsBackupLog, WC_CHECKBOX, "&Make a backup of your log file before", 12, 34, 300, 10},
           {kPrefsBackupRepertory, WC_CHECKBOX, "Make a &backup of your Velmarine before", 12, 46, 300, 10},
           {kPrefsBackupFolderButton, WC_BUTTON, "&Directory for the backup", 12, 62, 100, 14},
           {kPrefsBackupFolder, WC_EDIT, "", 118, 62, 200, 14},
           {13, WC_GROUPBOX, "Additions", 6, 86, 318, 66},
           {kPrefsFirstLanguage, WC_CHECKBOX,
            "Yes, the &language in the log file is the same as the first language of the repertory", 12, 96, 306,
            10},
           {kPrefsAddNotFound, WC_CHECKBOX, "Yes, I want to automatically add the symptoms not &found", 12, 108,
            306, 10},
           {kPrefsAppendNotes, WC_CHECKBOX, "Yes, I want to append &notes to existing notes", 12, 120, 306, 10},
           {kPrefsKeepOwnLog, WC_CHECKBOX, "Yes, I want to &keep the operations in my own log file", 12, 132,
            306, 10},
           {20, WC_GROUPBOX, "Files", 6, 156, 318, 72},
           {kPrefsStatisticsButton, WC_BUTTON, "File name for &statistics", 12, 166, 100, 14},
           {kPrefsStatisticsFile, WC_EDIT, "", 118, 166, 200, 14},
           {kPrefsErrorButton, WC_BUTTON, "File name for &errors", 12, 186, 100, 14},
           {kPrefsErrorFile, WC_EDIT, "", 118, 186, 200, 14},
           {kPrefsTextLogButton, WC_BUTTON, "File name for &text log file", 12, 206, 100, 14},
           {kPrefsTextLogFile, WC_EDIT, "", 118, 206, 200, 14},
           {kPrefsDoubleNotes, WC_CHECKBOX, "Yes, I want to &check if my Velmarine contains some double notes", 12,
            236, 306, 10},
           {kPrefsOk, WC_BUTTON, "OK", 60, 262, 60, 16, CTL_FLAG_DEFAULT},
           {kPrefsCancel, WC_BUTTON, "Cancel", 135, 262, 60, 16, CTL_FLAG_CANCEL},
           {kPrefsHelp, WC_BUTTON, "&Help", 210, 262, 60, 16},
       }});
}
