// The frame's part of start-up (fonts, settings, data library, message
// table, splash, menus, title) and the one routine that ends the program.
// The program's own layer (app/) calls them from its entry and task window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog_choice.h"
#include "config.h"
#include "fill.h"
#include "frame.h"
#include "localize.h"
#include "splash.h"
#include "win.h"

int ArgCount = 0;
char** ArgList = nullptr;
int16_t AltIniGiven = 0;
const char ApplicationId[] = "A-Kalvane";
ZulHandle MessageTable = 0;
char MessageBuffer[106];
RCT ScreenRefRect{};

namespace {

constexpr long kMsgWindowTitle = 3000;

// A language with no texts in the message table would leave titles and
// boxes blank: start-up tells of it once in "kovraerror.txt".
void NoteMissingLanguage() {
  if (Language == 1) return;
  char probe[106];
  if (*KovraMessage(MessageTable, kMsgWindowTitle, Language, probe) != '\0') return;
  if (WinFile errors = WinOpenFile("kovraerror.txt", "ab")) {
    std::fprintf(errors.get(), "Language=%d: the message table has no texts in this language; texts are "
                               "shown in language 1.\n", static_cast<int>(Language));
  }
}

void SetWindowTitle(WINDOW task) {
  // The title is built in toolkit memory: without it the title stays empty.
  constexpr size_t kTitleRoom = 150;
  char* title = static_cast<char*>(xvt_mem_alloc(kTitleRoom));
  if (title == nullptr) return;
  FillTemplateInto({title, kTitleRoom}, Message(kMsgWindowTitle), {"10.5", "Windows"});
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

const char* MessageInto(long id, char (&buffer)[106]) {
  // The message table is not open before InitApplication's step 7; an
  // empty text then, as for a missing id.
  if (MessageTable == 0) {
    buffer[5] = '\0';
    return buffer + 5;
  }
  const char* text = KovraMessage(MessageTable, id, Language, buffer);
  if (*text == '\0' && Language != 1) text = KovraMessage(MessageTable, id, 1, buffer);
  return text;
}

const char* Message(long id) { return MessageInto(id, MessageBuffer); }

void InitApplication() {
  WINDOW task = reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
  xvt_win_set_cursor(task, CURSOR_WAIT);
  xvt_win_set_doc_title(task, "");
  xvt_vobj_get_client_rect(task, &ScreenRefRect);

  CreateFontObjects();
  ReadIniFile();
  long extendSize = ReadExtendSize();

  // The data library's own repairs (an index rebuilt at open) are told here.
  ZulSetReportHook([](std::string_view line) {
    if (WinFile errors = WinOpenFile("kovraerror.txt", "ab")) {
      std::fprintf(errors.get(), "%.*s\n", static_cast<int>(line.size()), line.data());
    }
  });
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
  NoteMissingLanguage();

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

extern "C" void DllGetInfoFromPwt() {}
