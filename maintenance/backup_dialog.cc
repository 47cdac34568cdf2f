// Dialog 112 "Backup / Restore": the categories to copy and the backup
// folder, a new time-stamped one for a backup or one listed under the base
// folder for a restore.
#include <array>
#include <cstdio>
#include <string>

#include "backup.h"
#include "catalog_choice.h"
#include "file_services.h"
#include "fill.h"
#include "frame.h"
#include "localize.h"
#include "maintenance.h"
#include "run_options.h"
#include "window_helpers.h"

namespace {

constexpr long kMsgBackupTitle = 5636;
constexpr long kMsgRestoreTitle = 5637;
constexpr long kMsgBackupGroup = 5638;
constexpr long kMsgRestoreGroup = 5639;
// Same number as the kBackupRepertoryBox entry of kEntries. Create builds the longer title from
// it, so the two have to change together.
constexpr long kMsgRepertoryBox = 5641;
constexpr long kMsgFolderTitle = 5601;

// The {0, 0} entry closes the table and counts towards the 14; control ids start at 1, so it
// matches no control. kBackupGroup has no entry because its text depends on the mode, and Create
// sets it.
constexpr std::array<LocalizationEntry, 14> kEntries{{{kBackupLogBox, 5640},
                                                      {kBackupFreenotesBox, 7460},
                                                      {kBackupRepertoryBox, 5641},
                                                      {kBackupKeynotesBox, 5642},
                                                      {kBackupCasesBox, 5643},
                                                      {kBackupPatientBox, 5644},
                                                      {kBackupPlotrixBox, 7057},
                                                      {kBackupFolderButton, 5645},
                                                      {kBackupOk, 5646},
                                                      {kBackupCancel, 5647},
                                                      {kBackupHelp, 5648},
                                                      {kBackupBinBox, 7144},
                                                      {kBackupSystemBox, 3308},
                                                      {0, 0}}};
// The title given here is the backup one; Create replaces it once it knows the mode.
const LocalizationTable kLocalization{kBackupRestoreDlgRes, kMsgBackupTitle, kEntries};

// The boxes and the category each one selects.
struct Box {
  int control;
  int* option;
};
// Create and Ok both walk this table, so a category missing here would be neither preset on
// opening nor stored on OK.
const Box kBoxes[] = {{kBackupRepertoryBox, &OptBackupRepertory}, {kBackupLogBox, &OptBackupLog},
                      {kBackupKeynotesBox, &OptBackupKeynotes},   {kBackupCasesBox, &OptBackupCases},
                      {kBackupPatientBox, &OptBackupPatient},     {kBackupPlotrixBox, &OptBackupPlotrix},
                      {kBackupSystemBox, &OptBackupSystem},       {kBackupBinBox, &OptBackupBin},
                      {kBackupFreenotesBox, &OptBackupFreenotes}};

// The dialog whose OK waits for the backup program, else NULL_WIN.
WINDOW WaitingDialog = NULL_WIN;

// Returns a std::string, so the text outlives the local buffer.
std::string Text(long id) {
  char buffer[106];
  return MessageInto(id, buffer);
}

WINDOW Ctl(WINDOW win, int id) { return xvt_win_get_ctl(win, id); }
bool Checked(WINDOW win, int id) { return xvt_ctl_is_checked(Ctl(win, id)) != FALSE; }
void SetChecked(WINDOW win, int id, bool on) { xvt_ctl_set_checked(Ctl(win, id), on ? TRUE : FALSE); }

// The window's data chooses the mode: 1 is a backup, any other value a restore. DlgLocalize runs
// first because the titles set after it replace some of its texts; in the other order the generic
// texts would win.
void Create(WINDOW win) {
  const bool backup = xvt_vobj_get_data(win) == 1;
  DlgLocalize(win, kLocalization);
  if (CurrentCatalog.CatalogKind == 1) {
    char text[200];
    // With the message "Velmarine" and the name "X" the box reads "Velmarine (X)". Text beyond 199
    // characters is cut off.
    std::snprintf(text, sizeof text, "%s (%s)", Text(kMsgRepertoryBox).c_str(), CurrentCatalog.Repertory.Name);
    xvt_vobj_set_title(Ctl(win, kBackupRepertoryBox), text);
  }
  xvt_vobj_set_title(win, Text(backup ? kMsgBackupTitle : kMsgRestoreTitle).c_str());
  xvt_vobj_set_title(Ctl(win, kBackupGroup), Text(backup ? kMsgBackupGroup : kMsgRestoreGroup).c_str());
  // A backup starts with every category ticked, a restore with none. The options stored by the
  // last OK are not read back.
  for (const Box& box : kBoxes) SetChecked(win, box.control, backup);
  if (backup) {
    // Writes the new folder name straight into OptBackupFolder, from which the edit field is
    // filled below.
    MakeTimeStampedDirName(BackupBaseFolder, OptBackupFolder);
  } else {
    // OptBackupFolder keeps its earlier value here; the list's own text is what Ok reads for a
    // restore.
    FillBackupDirList(Ctl(win, kBackupFolderCombo));
  }
  xvt_vobj_set_visible(Ctl(win, kBackupFolderCombo), backup ? FALSE : TRUE);
  xvt_vobj_set_visible(Ctl(win, kBackupFolderEdit), backup ? TRUE : FALSE);
  xvt_vobj_set_title(Ctl(win, kBackupFolderEdit), OptBackupFolder);
  WinCenterInRect(win, ScreenRefRect);
  xvt_vobj_set_visible(win, TRUE);
}

// Counts through the control ids from 1 to 16, so it relies on BackupDlgCtl having no gaps and on
// kBackupFreenotesBox staying the highest. A control numbered above it would remain usable during
// the wait.
void SetControlsEnabled(WINDOW win, bool enabled) {
  for (int id = kBackupOk; id <= kBackupFreenotesBox; ++id) xvt_vobj_set_enabled(Ctl(win, id), enabled ? TRUE : FALSE);
}

// The boxes and the folder are stored in the options before the copy starts. The folder comes from
// the control that is visible in this mode, and becomes empty when its title cannot be read.
void Ok(WINDOW win) {
  const bool backup = xvt_vobj_get_data(win) == 1;
  for (const Box& box : kBoxes) *box.option = Checked(win, box.control) ? 1 : 0;
  const int source = backup ? kBackupFolderEdit : kBackupFolderCombo;
  if (xvt_vobj_get_title(Ctl(win, source), OptBackupFolder, kRunPathRoom) == nullptr) OptBackupFolder[0] = '\0';
  // While the program copies, the dialog is neither changed nor closed, and
  // a second OK cannot start a backup within this one.
  WaitingDialog = win;
  SetControlsEnabled(win, false);
  if (backup) {
    BackupSelectedFiles();
  } else {
    RestoreSelectedFiles();
  }
  WaitingDialog = NULL_WIN;
  // The window can be destroyed while the copy runs, so its handle is tested before it is used
  // again.
  if (xvt_vobj_is_valid(win)) xvt_vobj_destroy(win);
}

// A null or empty choice leaves the folder as it was. Otherwise both folder controls get the text,
// so Ok finds it in either mode.
void ChooseFolder(WINDOW win) {
  const std::string title = Text(kMsgFolderTitle);
  const char* chosen = FolderBrowse(nullptr, title.c_str());
  if (chosen == nullptr || *chosen == '\0') return;
  const std::string folder = chosen;
  xvt_vobj_set_title(Ctl(win, kBackupFolderEdit), folder.c_str());
  xvt_vobj_set_title(Ctl(win, kBackupFolderCombo), folder.c_str());
}

void OnControl(WINDOW win, int id) {
  switch (id) {
    case kBackupOk: Ok(win); break;
    case kBackupCancel: xvt_vobj_destroy(win); break;
    case kBackupFolderButton: ChooseFolder(win); break;
    case kBackupFolderEdit:
    case kBackupGroup:
    case kBackupHelp:
    case kBackupFolderCombo: break;
    // The ids left over are the nine check boxes, whose tick is turned over here. A new control of
    // another kind needs its own case, or a click on it would be handled as a tick.
    default: SetChecked(win, id, !Checked(win, id)); break;
  }
}

}  // namespace

bool BackupDialogWaiting() { return WaitingDialog != NULL_WIN; }

long BackupRestoreDlgHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE: Create(win); break;
    case E_CONTROL:
      // While Ok waits, events still reach this handler; clicks and close requests for the waiting
      // dialog are dropped here.
      if (win != WaitingDialog) OnControl(win, ev->v.ctl.id);
      break;
    case E_CLOSE:
      if (win != WaitingDialog) xvt_vobj_destroy(win);
      break;
    case E_DESTROY:
      // Covers a dialog destroyed during the wait: BackupDialogWaiting turns false at once,
      // without waiting for Ok to return.
      if (win == WaitingDialog) WaitingDialog = NULL_WIN;
      break;
    default: break;
  }
  return 0;
}

// The dialog is registered invisible, and Create shows it after texts, boxes and position are set.
// The folder edit and the folder list occupy nearly the same place, and Create makes one of them
// visible.
void BackupRegisterResources() {
  xvt_res_register_dialog(
      {kBackupRestoreDlgRes, W_DIALOG, "Backup / Restore", 0, 0, 369, 176, WIN_FLAG_INVISIBLE,
       {
           {kBackupOk, WC_BUTTON, "OK", 108, 159, 45, 12, CTL_FLAG_DEFAULT},
           {kBackupCancel, WC_BUTTON, "Cancel", 161, 159, 59, 12, CTL_FLAG_CANCEL},
           {kBackupLogBox, WC_CHECKBOX, "The log file containing personal addition", 11, 18, 325, 9},
           {kBackupFolderButton, WC_BUTTON, "&Directory for the backup", 8, 132, 105, 12},
           {kBackupFolderEdit, WC_EDIT, "", 119, 132, 230, 12, CTL_FLAG_INVISIBLE},
           {kBackupGroup, WC_GROUPBOX, "Select what you want to back up", 3, 4, 358, 149},
           {kBackupKeynotesBox, WC_CHECKBOX, "The personal keynotes", 11, 41, 325, 9},
           {kBackupCasesBox, WC_CHECKBOX, "Your cases", 11, 52, 325, 9},
           {kBackupPatientBox, WC_CHECKBOX, "The Kovra patient file", 11, 64, 325, 9},
           {kBackupRepertoryBox, WC_CHECKBOX, "Velmarine", 11, 29, 325, 9},
           {kBackupHelp, WC_BUTTON, "&Help", 226, 159, 38, 12},
           {kBackupPlotrixBox, WC_CHECKBOX, "The Plotrix files", 11, 75, 325, 9},
           {kBackupFolderCombo, WC_LISTEDIT, "", 122, 132, 230, 59, CTL_FLAG_SORTED},
           {kBackupSystemBox, WC_CHECKBOX, "The system files", 11, 87, 325, 9},
           {kBackupBinBox, WC_CHECKBOX, "The current version of the program (bin folder)", 11, 98, 325, 9},
           {kBackupFreenotesBox, WC_CHECKBOX, "Freenotes", 11, 110, 325, 9},
       }});
}
