// A small program on the toolkit, for the script tests: a task window
// with a menu bar, a modal dialog at start-up, a question, a progress
// report, a modeless dialog from the menu and a program start.
#include <cstring>
#include <string>

#include "kit.h"
#include "win.h"

namespace {

// Set by main before the application is created and read by TaskHandler at E_CREATE.
bool g_fatal = false;

void RegisterResources() {
  // The item ids are the command tags that TaskHandler compares: 1009 opens the dialog again and
  // 1012 ends the program.
  xvt_res_register_menubar(1000, {{1001, "&File", {{1009, "&Open..."}, {0, nullptr, {}, true},
                                                   {1012, "E&xit"}}}});
  // ChooseHandler finds the controls by these ids, so a change here must be made there and in the
  // test scripts too.
  xvt_res_register_dialog({101, W_DIALOG, "Choose", 28, 50, 300, 170, 0,
                           {{1, WC_BUTTON, "OK", 253, 17, 40, 12, CTL_FLAG_DEFAULT},
                            {2, WC_BUTTON, "Cancel", 253, 33, 40, 12, CTL_FLAG_CANCEL},
                            {3, WC_EDIT, "", 8, 4, 136, 12, 0},
                            {4, WC_CHECKBOX, "&Verbose", 8, 150, 100, 10, 0},
                            {5, WC_LISTBOX, nullptr, 8, 16, 240, 130, 0}}});
}

// Serves both the modal dialog at start-up and the modeless one from the menu, and keeps no state
// between calls: what it reports is read from the controls.
long ChooseHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      for (const char* line : {"alpha", "beta", "gamma"}) xvt_list_add(xvt_win_get_ctl(win, 5), -1, line);
      // The first line is selected from the start, so pressing OK without a choice reports
      // "alpha".
      xvt_list_set_sel(xvt_win_get_ctl(win, 5), 0, TRUE);
      break;
    case E_CONTROL:
      if (ev->v.ctl.id == 4) {
        // The handler flips the mark itself, from whatever state the box has now.
        xvt_ctl_set_checked(ev->v.ctl.win, !xvt_ctl_is_checked(ev->v.ctl.win));
      } else if (ev->v.ctl.id == 1 || (ev->v.ctl.id == 5 && ev->v.ctl.dbl_click)) {
        char name[64], line[64] = "";
        xvt_vobj_get_title(xvt_win_get_ctl(win, 3), name, sizeof name);
        const WINDOW list = xvt_win_get_ctl(win, 5);
        xvt_list_get_elt(list, xvt_list_get_sel_index(list), line, sizeof line);
        // The whole text is put together before the window is destroyed, since it is read from
        // that window's controls.
        const std::string text = std::string("chose ") + line + " as " + name +
                                 (xvt_ctl_is_checked(xvt_win_get_ctl(win, 4)) ? ", verbose" : "");
        xvt_vobj_destroy(win);
        xvt_dm_post_note(text.c_str());
      } else if (ev->v.ctl.id == 2) {
        xvt_vobj_destroy(win);
      }
      break;
    case E_CLOSE:
      xvt_vobj_destroy(win);
      break;
    default:
      break;
  }
  return 0;
}

long TaskHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE: {
      // Comes first, so that a run with --fatal reports nothing but the fatal message, not even
      // the title.
      if (g_fatal) xvt_dm_post_fatal_exit("Can't initialize Databases manager ( H-3 ) ");
      xvt_win_set_doc_title(win, "Demo 1.0");
      // The dialog is modal, so the question below is asked after it has closed.
      if (xvt_dlg_create_res(WD_MODAL, 101, EM_ALL, ChooseHandler, 1) == NULL_WIN) {
        xvt_dm_post_error("no dialog");
      }
      if (xvt_dm_post_ask("Yes", "No", nullptr, "Count?") == RESP_DEFAULT) {
        // Reports 0, 50 and 100, three lines in the output.
        for (int i = 0; i <= 100; i += 50) xvt_headless_report_progress("Counting", "", i);
      }
      char name[32] = "";
      // A null result skips the program start.
      if (xvt_dm_post_string_prompt("Name", name, sizeof name) != nullptr) {
        WinExec((std::string("WRITE.EXE ") + name).c_str(), SW_SHOWNORMAL);
      }
      break;
    }
    case E_COMMAND:
      if (ev->v.cmd.tag == 1009) xvt_dlg_create_res(WD_MODELESS, 101, EM_ALL, ChooseHandler, 1);
      if (ev->v.cmd.tag == 1012) xvt_app_destroy();
      break;
    case E_CLOSE:
      // Posted on E_CLOSE alone; the Exit command ends the program without this note.
      xvt_dm_post_note("bye");
      xvt_app_destroy();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_fatal = argc > 1 && std::strcmp(argv[1], "--fatal") == 0;
  // Must precede xvt_app_create, because the task window's E_CREATE already opens dialog 101.
  RegisterResources();
  XVT_CONFIG config;
  config.taskwin_title = "Task Window";
  xvt_app_create(argc, argv, 0, TaskHandler, &config);
  return 0;
}
