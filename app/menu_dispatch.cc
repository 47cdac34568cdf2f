// The dispatch of the task window's menu commands to the features that
// carry them out.
#include <cstdio>
#include <cstring>
#include <string>

#include "app.h"
#include "busy.h"
#include "catalog_choice.h"
#include "config.h"
#include "file_services.h"
#include "fill.h"
#include "frame.h"
#include "maintenance.h"
#include "menu.h"
#include "progress.h"
#include "rlog.h"

namespace {

constexpr long kMsgCannotOpenDialog = 23;
constexpr long kMsgCannotOpenCatalog = 74;
constexpr long kMsgChooseLog = 3154;
constexpr const char* kCannotOpenDialogText = "Can't open dialog";

WINDOW TaskWindow() { return reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

void CannotOpenDialog() { xvt_dm_post_error(Message(kMsgCannotOpenDialog)); }

// The List menu's log: chosen in the log folder and named by its path
// without the extension. false on Cancel, CurrentLogFile then unchanged.
bool ChooseLog() {
  FILE_SPEC spec{};
  if (FileOpenDialogKit("dat", &spec, kMsgChooseLog, LogFileDir) == 0) return false;
  char path[sizeof CurrentLogFile] = "";
  FileSpecToPath(&spec, path, sizeof path);
  const size_t length = std::strlen(path);
  path[length >= 4 ? length - 4 : 0] = '\0';
  std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", path);
  return true;
}

void RunInProgress(ProgressTask task) {
  if (!ChooseLog()) return;
  ProgressCreate(std::move(task));
  // A task closes the window itself; one that did not leaves none behind.
  ProgressClose();
}

void OpenModal(int resource, EVENT_HANDLER handler, long appData, bool kitText) {
  if (xvt_dlg_create_res(WD_MODAL, resource, EM_ALL, handler, appData) == NULL_WIN) {
    if (kitText) {
      xvt_dm_post_error(kCannotOpenDialogText);
    } else {
      CannotOpenDialog();
    }
  }
}

void UpdateWithOptions(int mode) {
  // A cancelled file box of the run options ends the command.
  if (InitRunOptions(mode) != 1) return;
  OpenModal(kLogPrefsDlg, LogPrefsDlgHandler, mode, false);
}

// Window 109 gets a catalogue handle of its own as its application data and
// closes it when destroyed; dialog 101's handle is left alone.
void OpenFileLocalization() {
  const ZulHandle catalog = ZulOpenCatalog(CatalogCatalogName, 1, 1);
  if (KovraError != 0) {
    xvt_dm_post_error(FillTemplate(Message(kMsgCannotOpenCatalog), {KovraError}).c_str());
    return;
  }
  if (xvt_win_create_res(kFileLocalizationWin, TaskWindow(), EM_ALL, FileLocalizationWinHandler,
                         static_cast<long>(catalog)) == NULL_WIN) {
    CannotOpenDialog();
    // No window will close the catalogue.
    DbCloseFile(catalog);
  }
}

void OpenCustomList() {
  if (!ChooseLog()) return;
  const WINDOW dialog =
      xvt_dlg_create_res(WD_MODAL, kCustomLogDlg, EM_ALL, CustomLogListDlgHandler, 0);
  // A modal dialog has closed when its creation answers.
  CustomLogDlg = NULL_WIN;
  if (dialog == NULL_WIN) CannotOpenDialog();
}

struct MenuCommand {
  MENU_TAG tag;
  void (*run)();
};

struct RebuildItem {
  MENU_TAG tag;
  int code;
};
constexpr RebuildItem kRebuildItems[] = {
    {kItemRebuildSymptoms, 1},   {kItemRebuildWord1, 2},   {kItemRebuildWord2, 3},
    {kItemRebuildExtractions, 4}, {kItemRebuildViews, 5},   {kItemRebuildLog, 6},
    {kItemRebuildNotes, 7},      {kItemRebuildMedia, 10},  {kItemRebuildConcepts, 11},
    {kItemRebuildPatients, 9},   {kItemRebuildCases, 8},   {kItemRebuildAuthors, 12},
    {kItemRebuildRemedies, 13},  {kItemRebuildAll, 0},
};

const MenuCommand kCommands[] = {
    {kItemOpenRepertory,
     [] {
       if (xvt_dlg_create_res(WD_MODELESS, kSelectRepertoryDlg, EM_ALL, SelectRepertoryDlgHandler,
                              1) == NULL_WIN) {
         CannotOpenDialog();
       }
     }},
    {kItemAutoLocalization, [] { AskLocalizationFolder(); }},
    {kItemManualLocalization, [] { OpenFileLocalization(); }},
    {kItemExit, [] { ExitApplication(); }},
    {kItemUpdateOwnLog, [] { UpdateWithOptions(2); }},
    {kItemUpdateOtherLog, [] { UpdateWithOptions(3); }},
    {kItemUpdateTextFile, [] { UpdateWithOptions(4); }},
    {kItemTransferAdditions,
     [] { OpenModal(kTransferDlg, TransferAdditionsDlgHandler, 0, false); }},
    {kItemUserRemedies, [] { UpdateUserRemedies(1); }},
    {kItemUserAuthors, [] { UpdateUserAuthors(1); }},
    {kItemMergeCases, [] { MergeCaseCatalog(); }},
    {kItemRepairSelection,
     [] {
       if (xvt_dlg_create_res(WD_MODELESS, kRepairDatabasesDlg, EM_ALL, RepairDatabasesDlgHandler,
                              0) == NULL_WIN) {
         xvt_dm_post_error(kCannotOpenDialogText);
       }
     }},
    {kItemListComplete, [] { RunInProgress(ListRlogComplete); }},
    {kItemListForDate, [] { RunInProgress(ListRlogForDate); }},
    {kItemListCustom, [] { OpenCustomList(); }},
    {kItemLogStatistics, [] { RunInProgress([](WINDOW) { RlogStatistics(); }); }},
    {kItemBackup, [] { OpenModal(kBackupRestoreDlg, BackupRestoreDlgHandler, 1, true); }},
    {kItemRestore, [] { OpenModal(kBackupRestoreDlg, BackupRestoreDlgHandler, 2, true); }},
};

}  // namespace

void TaskMenuCommand(WINDOW /*win*/, EVENT* ev) {
  const MENU_TAG tag = ev->v.cmd.tag;
  if (tag == 0) return;
  for (const RebuildItem& item : kRebuildItems) {
    if (item.tag != tag) continue;
    if (RefuseIfOperationRunning()) return;
    RebuildTablesByCode(item.code);
    return;
  }
  for (const MenuCommand& command : kCommands) {
    if (command.tag != tag) continue;
    // Every item starts an operation, changes the current log or
    // repertory, or ends the program: none while an operation runs.
    if (RefuseIfOperationRunning()) return;
    command.run();
    return;
  }
}
