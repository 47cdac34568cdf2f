/*
 * Serves help along two separate paths. HelpShow opens one topic of the family's help file,
 * through the external viewer when the current folder holds it, otherwise through a toolkit handle
 * opened and closed within the call. Other help goes through HelpHook, which the toolkit can call
 * once HelpInstallHook has run. The first help event opens the toolkit help file through
 * HelpOpenFile, and the handle stays in HelpFile for later events until HelpClose.
 */
#include "help.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "win.h"
#include "zul.h"

XVT_HELP_INFO HelpFile = nullptr;

namespace {

constexpr const char* kPrivateViewer = "winhlp32.exe";
constexpr const char* kFamilyHelpFile = "KOVRA.HLP";
constexpr const char* kToolkitHelpName = "x_kalvan";

bool IsToolkitHelpCommand(const EVENT& ev) {
  return ev.type == E_COMMAND && ev.v.cmd.tag >= KIT_HELP_FIRST && ev.v.cmd.tag <= KIT_HELP_LAST;
}

BOOLEAN Process(XVT_HELP_INFO file, WINDOW win, EVENT* ev) {
  // The toolkit call answers whether help took the event, while a hook answers whether the event
  // should go on, so the result is inverted.
  return xvt_help_process_event(file, win, ev) ? FALSE : TRUE;
}


}  // namespace

void HelpShow(WINDOW win, int context) {
  DbVirtualClose(2);
  void* owner = reinterpret_cast<void*>(xvt_vobj_get_attr(win, ATTR_NATIVE_WINDOW));
  if (std::FILE* viewer = std::fopen(kPrivateViewer, "r")) {
    std::fclose(viewer);
    const std::string folder = WinCurrentFolder();
    const std::string arguments = "-N" + std::to_string(context) + " kovra.hlp";
    ShellExecuteA(owner, nullptr, kPrivateViewer, arguments.c_str(), folder.c_str(),
                  SW_SHOWNORMAL);
    return;
  }
  // No viewer of the family here: the toolkit's help shows the file at the
  // topic, when the file is there.
  FILE_SPEC spec{};
  xvt_fsys_get_dir(&spec.dir);
  std::snprintf(spec.name, sizeof spec.name, "%s", kFamilyHelpFile);
  XVT_HELP_INFO help = xvt_help_open_helpfile(&spec, 0);
  if (help == nullptr) {
    xvt_dm_post_error("Help is not available: KOVRA.HLP was not found.");
    return;
  }
  EVENT ev;
  ev.type = E_HELP;
  ev.v.help.tag = context;
  ev.v.help.obj = win;
  xvt_help_process_event(help, win, &ev);
  xvt_help_close_helpfile(help);
}

void HelpInstallHook() {
  xvt_vobj_set_attr(NULL_WIN, ATTR_HELP_HOOK, reinterpret_cast<long>(&HelpHook));
}

BOOLEAN HelpHook(XVT_HELP_INFO file, WINDOW win, EVENT* ev) {
  if (ev == nullptr) return TRUE;
  // With a file open each event is offered to help, not just help commands; a file passed by the
  // caller wins over HelpFile.
  if (HelpFile != nullptr) return Process(file != nullptr ? file : HelpFile, win, ev);
  if (ev->type != E_HELP && !IsToolkitHelpCommand(*ev)) return TRUE;
  HelpOpenFile();
  // Still null after a Cancel or a failed box: the event goes on as usual, and the next help event
  // searches again.
  if (HelpFile == nullptr) return TRUE;
  return Process(HelpFile, win, ev);
}

void HelpOpenFile() {
  if (HelpFile != nullptr) return;
  FILE_SPEC spec{};
  xvt_fsys_get_default_dir(&spec.dir);
  std::snprintf(spec.name, sizeof spec.name, "%s", kToolkitHelpName);
  HelpFile = xvt_help_open_helpfile(&spec, 0);
  // The box works on the same spec, so each pass tests and opens the latest choice.
  while (HelpFile == nullptr) {
    // A box that fails ends the search as a Cancel does: asking again
    // would only fail again.
    if (xvt_dm_post_file_open(&spec, "Please Find and Open help file...") != FL_OK) return;
    if (!xvt_fsys_get_file_attr(&spec, XVT_FILE_ATTR_READ)) {
      xvt_dm_post_error("Help file is unreadable, please choose another.");
      continue;
    }
    if (xvt_fsys_get_file_attr(&spec, XVT_FILE_ATTR_DIRECTORY)) {
      xvt_dm_post_error("Invalid help file, please choose another.");
      continue;
    }
    HelpFile = xvt_help_open_helpfile(&spec, 0);
    if (HelpFile == nullptr) xvt_dm_post_note("Invalid help file, please choose another.");
  }
}

void HelpClose() {
  if (HelpFile != nullptr) xvt_help_close_helpfile(HelpFile);
  HelpFile = nullptr;
}
