// The program's entry and its task window: from the command line to the
// point where the user or a command-line job works, and the wiring of the
// features above the frame into the frame's services.
#include <cstring>

#include "app.h"
#include "busy.h"
#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "help.h"
#include "hooks.h"
#include "localization.h"
#include "log_prefs_dialog.h"
#include "maintenance.h"
#include "menu.h"
#include "progress.h"
#include "rlog.h"
#include "update_commands.h"

namespace {

// Task-window styles: decorated, iconizable, and maximized for a normal
// start or iconized while a one-argument job runs.
constexpr long kStyleNormal = 0x108F;
constexpr long kStyleJob = 0x18F;

constexpr long kMsgCannotOpenDialog = 23;

// The frame and the engine reach these features of the layers above them
// only through what is handed to them here.
void ConnectLayers() {
  CatalogChoiceSetAutomaticRun(RunChosenRepertory);
  CatalogChoiceSetChosenListener(TransferDlgTakeChoice);
  UpdateCommandsSetBackup(BackupBeforeUpdate);
}

}  // namespace

int ProgramMain(int argc, char** argv) {
  ArgCount = argc;
  ArgList = argv;
  AltIniGiven = 0;
  IniPathSet("kovra.ini");

  long style = kStyleNormal;
  if (argc == 2) {
    DbToUpper(argv[1]);
    if (std::strncmp(argv[1], "/I", 2) == 0) {
      AltIniGiven = 1;
      IniPathSet(argv[1] + 2);
    } else if (std::strcmp(argv[1], "/BACKUP") != 0) {
      style = kStyleJob;
    }
  }
  xvt_vobj_set_attr(NULL_WIN, ATTR_TASKWIN_STYLE, style);

  ConnectLayers();
  AppHooksInstall(ApplicationId);
  CatalogChoiceRegisterResources();
  FileLocalizationRegisterResources();
  MenuRegisterResources();
  AccelRegisterResources();
  ProgressRegisterResources();
  RunOptionsRegisterResources();
  UpdateCommandsRegisterResources();
  CustomLogRegisterResources();
  RepairDatabasesRegisterResources();
  BackupRegisterResources();

  XVT_CONFIG config;
  config.menu_bar_ID = KIT_TASK_MENUBAR;
  config.about_box_ID = 0;
  config.base_appl_name = "x_kalvan";
  config.appl_name = "Document Title";
  config.taskwin_title = "Task Window";
  xvt_app_create(argc, argv, 0, TaskEventHandler, &config);
  return 0;
}

// The data library must not be terminated under a running operation.
int16_t AppCanQuit() { return OperationIsRunning() ? 0 : 1; }

long TaskEventHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      HelpInstallHook();
      InitApplication();
      InitRunOptions(2);
      if (ArgCount == 1 || AltIniGiven == 1) {
        if (xvt_dlg_create_res(WD_MODAL, kSelectRepertoryDlg, EM_ALL, SelectRepertoryDlgHandler,
                               1) == NULL_WIN) {
          xvt_dm_post_error(Message(kMsgCannotOpenDialog));
        }
      } else {
        RunCommandLineSwitch();
      }
      break;
    case E_DESTROY:
      HelpClose();
      break;
    case E_CLOSE:
      // Closing the task window ends the program, but not under a running
      // operation.
      if (!RefuseIfOperationRunning()) ExitApplication();
      break;
    case E_COMMAND:
      TaskMenuCommand(win, ev);
      break;
    case E_QUIT:
      if (ev->v.query) {
        if (AppCanQuit() == 1) xvt_app_allow_quit();
      } else {
        xvt_app_destroy();
      }
      break;
    default:
      break;
  }
  return 0;
}
