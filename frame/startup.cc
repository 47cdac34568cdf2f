// From the program's entry to the point where the user or a command-line
// job can work, and the one routine that ends the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "busy.h"
#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "help.h"
#include "hooks.h"
#include "localize.h"
#include "menu.h"
#include "progress.h"
#include "splash.h"
#include "log_prefs_dialog.h"
#include "rlog.h"
#include "update_commands.h"
#include "win.h"

int ArgCount = 0;
char** ArgList = nullptr;
int16_t AltIniGiven = 0;
const char ApplicationId[] = "A-Kalvane";
ZulHandle MessageTable = 0;
char MessageBuffer[106];
RCT ScreenRefRect{};

namespace {

// Task-window styles: decorated, iconizable, and maximized for a normal
// start or iconized while a one-argument job runs.
constexpr long kStyleNormal = 0x108F;
constexpr long kStyleJob = 0x18F;

constexpr long kMsgCannotOpenDialog = 23;
constexpr long kMsgWindowTitle = 3000;

// The message table is not open before InitApplication's step 7; an empty
// text then, as for a missing id.
const char* MessageOrEmpty(long id) {
  if (MessageTable == 0) {
    MessageBuffer[5] = '\0';
    return MessageBuffer + 5;
  }
  return KovraMessage(MessageTable, id, Language, MessageBuffer);
}

void SetWindowTitle(WINDOW task) {
  // The title is built in toolkit memory: without it the title stays empty.
  constexpr size_t kTitleRoom = 150;
  char* title = static_cast<char*>(xvt_mem_alloc(kTitleRoom));
  if (title == nullptr) return;
  std::snprintf(title, kTitleRoom, Message(kMsgWindowTitle), "10.5", "Windows");
  xvt_win_set_doc_title(task, title);
  xvt_mem_free(title);
}

// One toolkit font object for each configured font and one for the
// keynotes font; the settings reader gives them their family, style, size.
void CreateFontObjects() {
  for (FontObject& font : FontObjects) font.handle = xvt_font_create();
  KeynotesFont = xvt_font_create();
}

long ReadExtendSize() {
  char text[15] = "";
  GetPrivateProfileStringA("System section", "ExtendSize", "0", text, sizeof text, IniFilePath);
  return std::strtol(text, nullptr, 10);
}

}  // namespace

const char* Message(long id) { return MessageOrEmpty(id); }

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

  AppHooksInstall(ApplicationId);
  CatalogChoiceRegisterResources();
  MenuRegisterResources();
  AccelRegisterResources();
  ProgressRegisterResources();
  RunOptionsRegisterResources();
  UpdateCommandsRegisterResources();

  XVT_CONFIG config;
  config.menu_bar_ID = KIT_TASK_MENUBAR;
  config.about_box_ID = 0;
  config.base_appl_name = "x_kalvan";
  config.appl_name = "Document Title";
  config.taskwin_title = "Task Window";
  xvt_app_create(argc, argv, 0, TaskEventHandler, &config);
  return 0;
}

int16_t AppCanQuit() { return 1; }

void InitApplication() {
  WINDOW task = reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
  xvt_win_set_cursor(task, CURSOR_WAIT);
  xvt_win_set_doc_title(task, "");
  xvt_vobj_get_client_rect(task, &ScreenRefRect);

  CreateFontObjects();
  ReadIniFile();
  long extendSize = ReadExtendSize();

  if (DbInitialize(static_cast<uint16_t>(DbBuffers), static_cast<uint16_t>(DbFiles),
                   static_cast<uint16_t>(DbSectors), ApplicationId, LockingFile,
                   extendSize) != 0) {
    char text[120];
    std::snprintf(text, sizeof text, "Can't initialize Databases manager ( H-%d ) ", KovraError);
    xvt_dm_post_fatal_exit(text);
  }
  MessageTable = MsgOpen(MessageCatalogName, 1, 1);
  if (KovraError != 0) {
    MessageTable = 0;
    char text[200];
    std::snprintf(text, sizeof text, "Can't open Messages table '%s' ( see kovra.ini ) ( H-%d ) ",
                  MessageCatalogName, KovraError);
    xvt_dm_post_fatal_exit(text);
  }

  SplashShow(1);
  MenuLocalize(task, MenuMsgIdTable.titles, &MenuMsgIdTable.items[0][0], 5, 20);
  CatalogOrderBuild(1);
  CatalogOrderBuild(2);
  SetWindowTitle(task);
  SplashShow(0);
  xvt_menu_update(task);
  xvt_win_set_cursor(task, CURSOR_ARROW);
}

void ExitApplication() {
  DbCloseFile(MessageTable);
  MessageTable = 0;
  DbTerminate(ApplicationId);
  xvt_app_destroy();
}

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

extern "C" void DllGetInfoFromPwt() {}
