/*
 * Prepares and starts the runs that change a repertory, and serves the dialog that transfers
 * additions from an old edition to a new one. Each command first fills the globals the run reads,
 * such as the record range, the comment and CurrentCatalog, and then hands a task to the progress
 * window. The update commands also pass through a backup hook, which can stop them before anything
 * is run. In the dialog, the chosen catalogue numbers are kept as data on the edit fields; Start
 * looks them up, sets the globals, closes the dialog and begins the transfer.
 */
#include "update_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "catalog_choice.h"
#include "config.h"
#include "engine_state.h"
#include "file_services.h"
#include "fill.h"
#include "frame.h"
#include "localize.h"
#include "progress.h"
#include "run_engine.h"
#include "run_options.h"
#include "window_helpers.h"
#include "zul.h"

// Set when the dialog is created and back to NULL_WIN when it is destroyed, so a value other than
// NULL_WIN means that the dialog is open.
WINDOW TransferDlg = NULL_WIN;
// Which field the next choice fills: 1 for the old repertory, otherwise the new one.
int TransferDlgField = 0;

// The commands call their runs through these pointers, so another task can be put in place without
// touching the commands.
UpdateRunTask RlogRunTask = &ApplyRlogFile;
UpdateRunTask TextLogRunTask = &ApplyTextLogFile;

namespace {

// Null means that no backup is set, and the commands then go on without one.
PreUpdateBackup TakeBackup = nullptr;

constexpr long kMsgCannotOpenDialog = 23;
constexpr long kMsgCannotOpenCatalog = 74;
constexpr long kMsgRangeQuestion = 5326;
constexpr long kMsgRangeHint = 5327;
constexpr long kMsgChooseLogPrompt = 5342;
constexpr long kMsgTransferTitle = 5574;

constexpr long kWholeLogLast = 99999999;
constexpr long kTransferLast = 999999999;
constexpr size_t kCommentLength = 50;
constexpr size_t kRangeLength = 30;
constexpr size_t kTransferLogLength = 100;
constexpr int kCatalogByNumber = 0;
constexpr uint8_t kRepertoryKind = 1;

const char kCommentPrompt[] = "Enter the comment for additions";
const char kNoOldRepertory[] = "Choose the old repertory first.";
const char kNoNewRepertory[] = "Choose the new repertory first.";
const char kEntryMissing[] = "The repertory %u is not in the catalogue.";

// Returned as a string of its own, because the buffer ends with the call.
std::string MessageText(long id) {
  char buffer[106];
  return MessageInto(id, buffer);
}

// Cuts a text that is too long and still terminates it, so room must be the full size of the
// target.
void Copy(char* to, size_t room, const char* from) { std::snprintf(to, room, "%s", from); }

// The comment for the additions marker; Cancel leaves it empty and the
// command goes on.
void AskRunComment() {
  RunComment[0] = '\0';
  char answer[kCommentLength + 1] = "";
  if (xvt_dm_post_string_prompt(kCommentPrompt, answer, sizeof answer) != nullptr) {
    Copy(RunComment, sizeof RunComment, answer);
  }
}

bool BackupCurrentRepertory() {
  // True lets the command go on, which includes the case of no hook; callers stop on false.
  return TakeBackup == nullptr || TakeBackup(CurrentCatalog.Repertory.Folder, CurrentCatalog.CatalogAbbrev);
}

// The run as the progress window's task; the window is gone afterwards,
// however the run ended.
void RunInProgress(UpdateRunTask run) {
  ProgressCreate([run](WINDOW) { run(); });
  ProgressClose();
}

// Reads one catalogue entry of kind 1 by number.
bool FindRepertory(ZulHandle catalog, uint16_t number, CatalogRecord& entry) {
  // Cleared before the two key fields are set, so no leftover from the caller takes part in the
  // search. The entry is meaningful only when the result is true.
  ZulClearCatalog(&entry);
  entry.CatalogKind = kRepertoryKind;
  entry.CatalogNumber = number;
  return ZulFindFullCatalog(catalog, &entry, kCatalogByNumber, kZulEqual) == 0;
}

}  // namespace

// False covers both Cancel and a range that SetRunRange does not accept; callers must not start
// the run on either.
bool AskRecordRange() {
  const std::string question = MessageText(kMsgRangeQuestion) + " " + MessageText(kMsgRangeHint);
  char answer[kRangeLength + 1] = "";
  if (xvt_dm_post_string_prompt(question.c_str(), answer, sizeof answer) == nullptr) return false;
  // A range that is not numbers is refused with a note.
  return SetRunRange(answer) == 1;
}

// Neither asks for a comment nor for a range: the comment is emptied so that one from an earlier
// command is not used again.
void UpdateFromOwnRlog() {
  RunComment[0] = '\0';
  if (!BackupCurrentRepertory()) return;
  RunInProgress(RlogRunTask);
}

void UpdateFromOtherRlog() {
  AskRunComment();
  if (!AskRecordRange()) return;
  // The backup comes after the questions, so a cancelled range costs no backup.
  if (!BackupCurrentRepertory()) return;
  RunInProgress(RlogRunTask);
}

void UpdateFromTextLog() {
  AskRunComment();
  if (!BackupCurrentRepertory()) return;
  RunInProgress(TextLogRunTask);
}

// Updates the repertory with the given catalogue number from the whole log. User remedies and
// authors are imported first where a log for them is named. With batch set, a missing entry or a
// refused backup ends the application, as nobody is there to go on.
void StartRepertoryUpdate(uint16_t number, int batch) {
  if (UserRemediesLog[0] != '\0') ImportUserRemedies();
  if (UserAuthorsLog[0] != '\0') ImportUserAuthors();

  if (CatalogHandle == 0) CatalogHandle = ZulOpenCatalog(CatalogCatalogName, 1, 1);
  CatalogRecord entry;
  const bool found = CatalogHandle != 0 && FindRepertory(CatalogHandle, number, entry);
  DbCloseFile(CatalogHandle);
  // Zeroed after closing, since a value other than 0 is taken as an open catalogue by the test
  // above.
  CatalogHandle = 0;
  if (!found) {
    // Running on an entry that is not there would write into no repertory.
    xvt_dm_post_error(FillTemplate(kEntryMissing, {number}).c_str());
    // An unattended job still ends.
    if (batch) ExitApplication();
    return;
  }
  // Assigned only once the entry is found, so a failed search leaves the current repertory as it
  // was.
  CurrentCatalog = entry;

  RunFirstRecord = 0;
  RunLastRecord = kWholeLogLast;
  RunComment[0] = '\0';
  BatchRun = batch;
  if (!BackupCurrentRepertory()) {
    // An unattended job still ends.
    if (batch) ExitApplication();
    return;
  }
  RunInProgress(RlogRunTask);
}

// Passes the number alone, so the entry is read again from the catalogue, and runs as a batch job,
// which exits on failure.
void RunLogWithCurrentCatalog() { StartRepertoryUpdate(CurrentCatalog.CatalogNumber, 1); }

void StartTransferAdditions() {
  // The full range is set first; a log name with a leading '+' then replaces it through the
  // prompt. AtMode goes back to 0 on both ways out, while the options set here keep their values.
  RunFirstRecord = 0;
  RunLastRecord = kTransferLast;
  OptKeepOwnLog = 1;
  AtMode = 1;
  OptLogFirstLanguage = 1;
  OptAddNotFound = 0;

  // A log typed with a leading '+' runs a range of its records only.
  if (CurrentLogFile[0] == '+') {
    // The length still counts the '+', so it equals the rest of the name plus its terminator: for
    // "+AB" it is 3 and moves "AB" with its final zero. The two areas overlap, hence memmove.
    std::memmove(CurrentLogFile, CurrentLogFile + 1, std::strlen(CurrentLogFile));
    if (!AskRecordRange()) {
      AtMode = 0;
      return;
    }
  }

  OptReplaceNotes = 1;
  // Empty names: the run names its outputs after the log.
  RunComment[0] = '\0';
  OptTextLogFile[0] = '\0';
  OptErrorFile[0] = '\0';
  OptStatisticsFile[0] = '\0';

  UpdateUserRemedies(0);
  UpdateUserAuthors(0);
  RunInProgress(RlogRunTask);
  AtMode = 0;
}

// ---- dialog 110 ---------------------------------------------------------------

namespace {

// Pairs of control and message number; the pair of zeros ends the table.
constexpr LocalizationEntry kTransferLocalization[] = {
    {kTransferNewLabelCtl, 5575}, {kTransferLogLabelCtl, 5576}, {kTransferNewBrowseCtl, 5577},
    {kTransferLogBrowseCtl, 5578}, {kTransferOldBrowseCtl, 5578}, {kTransferOldLabelCtl, 7002},
    {kTransferStartCtl, 5579},     {kTransferCancelCtl, 5580},    {0, 0},
};
const LocalizationTable kTransferTable{kTransferDlgRes, kMsgTransferTitle, kTransferLocalization};

void ChooseRepertoryFor(int field) {
  // Stored before the chooser opens. The chooser is modeless, so its result arrives later through
  // TransferDlgTakeChoice, which reads this to find the field.
  TransferDlgField = field;
  if (xvt_dlg_create_res(WD_MODELESS, 101, EM_ALL, SelectRepertoryDlgHandler, 1) == NULL_WIN) {
    xvt_dm_post_error(MessageText(kMsgCannotOpenDialog).c_str());
  }
}

void ChooseLogFile(WINDOW dialog) {
  FILE_SPEC spec{};
  // Cancel leaves the path already in the field untouched.
  if (FileOpenDialogKit("dat", &spec, kMsgChooseLogPrompt, LogFileDir) == 0) return;
  char path[sizeof CurrentLogFile] = "";
  FileSpecToPath(&spec, path, sizeof path);
  xvt_vobj_set_title(xvt_win_get_ctl(dialog, kTransferLogCtl), path);
}

// The log path as the run takes it: upper-cased, without ".DAT".
void TakeLogPath(WINDOW dialog) {
  char text[kTransferLogLength + 1] = "";
  xvt_vobj_get_title(xvt_win_get_ctl(dialog, kTransferLogCtl), text, sizeof text);
  // Upper-cased before the ending is compared, so ".dat" is found too: "c:\logs\a.dat" becomes
  // "C:\LOGS\A". A leading '+' passes through for StartTransferAdditions to handle.
  DbToUpper(text);
  const size_t length = std::strlen(text);
  // The length test keeps the comparison from starting before the beginning of a short text.
  if (length >= 4 && std::strcmp(text + length - 4, ".DAT") == 0) text[length - 4] = '\0';
  Copy(CurrentLogFile, sizeof CurrentLogFile, text);
}

// Start: reads both editions from the catalogue and runs the transfer. A
// missing edition or catalogue keeps the dialog open, so that no transfer
// runs against an edition nobody chose.
void StartFromDialog(WINDOW dialog) {
  // The numbers come from the data stored on the fields, not from their text; 0 or less counts as
  // nothing chosen.
  const long oldNumber = xvt_vobj_get_data(xvt_win_get_ctl(dialog, kTransferOldCtl));
  const long newNumber = xvt_vobj_get_data(xvt_win_get_ctl(dialog, kTransferNewCtl));
  if (oldNumber <= 0) {
    xvt_dm_post_note(kNoOldRepertory);
    return;
  }
  if (newNumber <= 0) {
    xvt_dm_post_note(kNoNewRepertory);
    return;
  }
  const ZulHandle catalog = ZulOpenCatalog(CatalogCatalogName, 1, 1);
  if (catalog == 0) {
    xvt_dm_post_error(FillTemplate(MessageText(kMsgCannotOpenCatalog), {KovraError}).c_str());
    return;
  }
  CatalogRecord oldEntry, newEntry;
  const bool oldFound = FindRepertory(catalog, static_cast<uint16_t>(oldNumber), oldEntry);
  const bool newFound = FindRepertory(catalog, static_cast<uint16_t>(newNumber), newEntry);
  DbCloseFile(catalog);
  if (!oldFound || !newFound) {
    // When both entries are missing, the old one is named.
    xvt_dm_post_error(FillTemplate(kEntryMissing, {static_cast<unsigned>(oldFound ? newNumber : oldNumber)}).c_str());
    return;
  }
  // Globals are changed only after all checks have passed. The log path has to be read before the
  // dialog is destroyed, as it lives in one of its controls, and the dialog is gone before the run
  // opens its progress window.
  Copy(OldRepAbbrev, sizeof OldRepAbbrev, oldEntry.CatalogAbbrev);
  CurrentCatalog = newEntry;
  TakeLogPath(dialog);
  xvt_vobj_destroy(dialog);
  StartTransferAdditions();
}

void ShowCurrentRepertory(WINDOW dialog) {
  if (CurrentCatalog.CatalogKind == 0) return;  // none chosen yet
  char text[100];
  std::snprintf(text, sizeof text, "%s (%s)", CurrentCatalog.Repertory.Name,
                CurrentCatalog.CatalogAbbrev);
  WINDOW field = xvt_win_get_ctl(dialog, kTransferNewCtl);
  xvt_vobj_set_title(field, text);
  // The number must go with the title: Start reads this and would otherwise report that no new
  // repertory was chosen.
  xvt_vobj_set_data(field, CurrentCatalog.CatalogNumber);
}

}  // namespace

long TransferAdditionsDlgHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      DlgLocalize(win, kTransferTable);
      TransferDlg = win;
      // Emptied so that the log of an earlier command is not taken over; Start fills it again from
      // the field.
      CurrentLogFile[0] = '\0';
      ShowCurrentRepertory(win);
      WinCenterInRect(win, ScreenRefRect);
      // The dialog is registered invisible and shown here, once its texts and position are set, so
      // the user does not see it change.
      xvt_vobj_set_visible(win, TRUE);
      break;
    case E_CONTROL:
      switch (ev->v.ctl.id) {
        case kTransferNewBrowseCtl: ChooseRepertoryFor(0); break;
        case kTransferOldBrowseCtl: ChooseRepertoryFor(1); break;
        case kTransferLogBrowseCtl: ChooseLogFile(win); break;
        case kTransferStartCtl: StartFromDialog(win); break;
        case kTransferCancelCtl: xvt_vobj_destroy(win); break;
        default: break;
      }
      break;
    case E_CLOSE:
      xvt_vobj_destroy(win);
      break;
    case E_DESTROY:
      // Start, Cancel and closing the window all destroy the dialog, so clearing the handle here
      // serves every way out.
      TransferDlg = NULL_WIN;
      break;
    default:
      break;
  }
  return 0;
}

// The captions given here are replaced by those of the message table when the dialog is created.
// Both repertory fields are read-only because a typed name would carry no catalogue number; the
// log field can be typed in, which is how a leading '+' gets there.
void UpdateCommandsRegisterResources() {
  xvt_res_register_dialog(
      {kTransferDlgRes,
       W_DIALOG,
       "Transfert additions",
       0,
       0,
       270,
       112,
       WIN_FLAG_INVISIBLE,
       {
           {kTransferGroupCtl, WC_GROUPBOX, "", 6, 4, 258, 78},
           {kTransferOldLabelCtl, WC_TEXT, "Old repertory:", 12, 16, 62, 10},
           {kTransferOldCtl, WC_EDIT, "", 76, 14, 136, 12, CTL_FLAG_READONLY},
           {kTransferOldBrowseCtl, WC_BUTTON, "Browse", 216, 14, 42, 13},
           {kTransferNewLabelCtl, WC_TEXT, "New repertory:", 12, 38, 62, 10},
           {kTransferNewCtl, WC_EDIT, "", 76, 36, 136, 12, CTL_FLAG_READONLY},
           {kTransferNewBrowseCtl, WC_BUTTON, "Browse", 216, 36, 42, 13},
           {kTransferLogLabelCtl, WC_TEXT, "Log file:", 12, 60, 62, 10},
           {kTransferLogCtl, WC_EDIT, "", 76, 58, 136, 12},
           {kTransferLogBrowseCtl, WC_BUTTON, "Browse", 216, 58, 42, 13},
           {kTransferStartCtl, WC_BUTTON, "Start", 70, 90, 56, 14, CTL_FLAG_DEFAULT},
           {kTransferCancelCtl, WC_BUTTON, "Cancel", 144, 90, 56, 14, CTL_FLAG_CANCEL},
       }});
}

void UpdateCommandsSetBackup(PreUpdateBackup backup) { TakeBackup = backup; }

void TransferDlgTakeChoice(const CatalogRecord& chosen) {
  // The modeless chooser can outlive the transfer dialog, and its choice then has nowhere to go.
  if (TransferDlg == NULL_WIN) return;
  char text[100];
  std::snprintf(text, sizeof text, "%s (%s)", chosen.Repertory.Name, chosen.CatalogAbbrev);
  WINDOW field = xvt_win_get_ctl(TransferDlg, TransferDlgField == 1 ? kTransferOldCtl : kTransferNewCtl);
  xvt_vobj_set_title(field, text);
  xvt_vobj_set_data(field, chosen.CatalogNumber);
}
