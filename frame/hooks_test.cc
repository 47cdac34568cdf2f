// The application hooks on the toolkit's events: activation, focus,
// accelerators of table 9001, maximized windows, the companion library's
// private messages and the static-text hook.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "hooks.h"
#include "zul.h"

namespace {

// The recorders hold what the hooks did: names passed to the data library switch, commands that
// reached the task window, and characters that reached the dialog. SetUp empties them; the
// accelerator test also clears the last two before each of its runs.
std::vector<std::string> g_switches;
void RecordSwitch(const char* application) { g_switches.emplace_back(application); }

std::vector<MENU_TAG> g_commands;
std::vector<int> g_dialogChars;
WINDOW g_dialog = NULL_WIN;
// The test's step; it runs inside the application with the task window as its argument, and an
// empty one just lets the run end.
std::function<void(WINDOW task)> g_onIdle;

constexpr int kHookDlg = 901;

long DialogHandler(WINDOW, EVENT* ev) {
  if (ev->type == E_CHAR) g_dialogChars.push_back(ev->v.chr.ch);
  return 0;
}

// The task window opens a dialog, which takes the focus, and then runs the
// test's step with pending events.
long TaskHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      g_dialog = xvt_dlg_create_res(WD_MODELESS, kHookDlg, EM_ALL, DialogHandler, 0);
      // Posted rather than run here, so the step starts only after this creation event has been
      // handled.
      xvt_win_post_event(win, 1, nullptr);
      break;
    case E_USER:
      if (ev->v.user.id == 1) {
        if (g_onIdle) g_onIdle(win);
        // Ends the run, so RunApp returns and the test can check the results.
        xvt_app_destroy();
      }
      break;
    case E_COMMAND:
      g_commands.push_back(ev->v.cmd.tag);
      break;
    default:
      break;
  }
  return 0;
}

class HooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xvt_res_register_dialog({kHookDlg, W_DIALOG, "Hooked", 10, 10, 100, 40, 0,
                             {{1, WC_EDIT, "", 5, 5, 60, 12}}});
    // Set before any run, because starting the application already activates it and would call the
    // real DbSwitch.
    HookDbSwitch = RecordSwitch;
    g_switches.clear();
    g_commands.clear();
    g_dialogChars.clear();
    g_onIdle = {};
    // In this file each UseHeadless is followed by AppHooksInstall before the next run; keep that
    // order in new tests.
    kit::UseHeadless(kit::Script(), [](const std::string&) {});
    AccelRegisterResources();
    AppHooksInstall("A-Kalvane");
  }
  void TearDown() override {
    HookDbSwitch = &DbSwitch;
    g_onIdle = {};
  }
  void RunApp() {
    XVT_CONFIG config;
    static char name[] = "frame_tests";
    static char* argv[] = {name, nullptr};
    // Does not return until the step has run and xvt_app_destroy has ended the event loop, so
    // steps may capture the test's locals by reference.
    xvt_app_create(1, argv, 0, TaskHandler, &config);
  }
};

void Send(WINDOW win, EVENT ev) { xvt_win_dispatch_event(win, &ev); }
EVENT Activation(BOOLEAN active) {
  EVENT ev;
  ev.type = E_ACTIVATE;
  ev.v.activate.active = active;
  return ev;
}

TEST_F(HooksTest, ActivationSwitchesTheDataLibraryOnce) {
  g_onIdle = [](WINDOW task) {
    // The start itself was one activation.
    EXPECT_EQ(g_switches.size(), 1u);
    Send(task, Activation(FALSE));
    EXPECT_EQ(g_switches.size(), 1u);
    // Deactivation added nothing; this activation makes the second entry checked after the run.
    Send(task, Activation(TRUE));
  };
  RunApp();
  EXPECT_EQ(g_switches, (std::vector<std::string>{"A-Kalvane", "A-Kalvane"}));
}

TEST_F(HooksTest, FocusPutsTheStartUpFolderBack) {
  DIRECTORY startup{};
  // Read before the step moves the current folder, so the comparison below has the hook's target.
  xvt_fsys_get_default_dir(&startup);
  const auto elsewhere = std::filesystem::temp_directory_path();
  g_onIdle = [&](WINDOW) {
    std::filesystem::current_path(elsewhere);
    EVENT focus;
    focus.type = E_FOCUS;
    focus.v.focus.active = TRUE;
    Send(g_dialog, focus);
  };
  RunApp();
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(startup.path));
}

// One key press and its outcome. command and handlerSees are separate because a key can be
// swallowed without giving a command, as Alt+7 is.
struct KeyCase {
  int ch;
  bool shift, control, alt;
  MENU_TAG command;  // 0: not translated
  bool handlerSees;
};

TEST_F(HooksTest, AcceleratorsReachTheTaskWindow) {
  // Codes 1 to 26 count as Ctrl with a letter: 3 becomes 'A' + 3 - 1 = 'C' with the control bit
  // added, which matches the copy entry. Backspace, tab and return are left out of that rule;
  // otherwise Alt+Backspace would be looked up as Ctrl+Alt+H and give no undo.
  const KeyCase cases[] = {
      {3, false, false, false, 32028, false},  // Ctrl+C as a control character
      {'c', false, true, false, 32028, false},
      {'V', false, true, false, 32029, false},
      {24, false, true, false, 32027, false},  // Ctrl+X
      {26, false, false, false, 32026, false},  // Ctrl+Z
      {KEY_BACKSPACE, false, false, true, 32026, false},
      {KEY_DEL, true, false, false, 32027, false},
      {KEY_INS, false, true, false, 32028, false},
      {KEY_INS, true, false, false, 32029, false},
      {KEY_DEL, false, true, false, 32030, false},
      {KEY_F1, false, false, true, 32462, false},
      {KEY_F1, false, true, false, 32457, false},
      {'c', false, false, false, 0, true},
      {'\t', false, false, false, 0, true},
      {KEY_BACKSPACE, false, false, false, 0, true},
      // Alt with a letter or digit naming no command goes no further.
      {'a', false, false, true, 0, false},
      {'7', false, false, true, 0, false},
      {'-', false, false, true, 0, true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.ch));
    g_commands.clear();
    g_dialogChars.clear();
    g_onIdle = [&c](WINDOW) {
      EVENT key;
      key.type = E_CHAR;
      key.v.chr.ch = c.ch;
      key.v.chr.shift = c.shift;
      key.v.chr.control = c.control;
      key.v.chr.alt = c.alt;
      Send(g_dialog, key);
    };
    kit::UseHeadless(kit::Script(), [](const std::string&) {});
    AppHooksInstall("A-Kalvane");
    RunApp();
    EXPECT_EQ(g_commands, c.command != 0 ? std::vector<MENU_TAG>{c.command} : std::vector<MENU_TAG>{});
    EXPECT_EQ(g_dialogChars.size(), c.handlerSees ? 1u : 0u);
  }
}

TEST_F(HooksTest, ScriptedKeyInADialogSendsCopyToTheTaskWindow) {
  kit::UseHeadless(kit::Script().Key(3), [](const std::string&) {});
  AppHooksInstall("A-Kalvane");
  g_onIdle = {};
  // The key arrives once the program is idle; the close box then ends it.
  XVT_CONFIG config;
  static char name[] = "frame_tests";
  static char* argv[] = {name, nullptr};
  xvt_app_create(1, argv, 0,
                 [](WINDOW win, EVENT* ev) -> long {
                   if (ev->type == E_CREATE) {
                     g_dialog = xvt_dlg_create_res(WD_MODELESS, kHookDlg, EM_ALL, DialogHandler, 0);
                   } else if (ev->type == E_COMMAND) {
                     g_commands.push_back(ev->v.cmd.tag);
                   } else if (ev->type == E_CLOSE) {
                     // Destroying the task window takes the place of xvt_app_destroy here: nothing
                     // else in this handler ends the run.
                     xvt_vobj_destroy(win);
                   }
                   return 0;
                 },
                 &config);
  EXPECT_EQ(g_commands, std::vector<MENU_TAG>{32028});
  EXPECT_TRUE(g_dialogChars.empty());
}

TEST_F(HooksTest, PrivateMessagesFocusTheTaskWindow) {
  // The list covers both ends of the accepted range, and 0x504 below is the first id past it.
  for (long id : {0x500L, 0x501L, 0x502L, 0x503L}) {
    SCOPED_TRACE(id);
    g_onIdle = [id](WINDOW task) {
      // The dialog gets the focus first, otherwise the move to the task window could not be seen.
      xvt_scr_set_focus_vobj(g_dialog);
      ASSERT_EQ(xvt_scr_get_focus_vobj(), g_dialog);
      EVENT ev;
      ev.type = E_USER;
      ev.v.user.id = id;
      Send(g_dialog, ev);
      EXPECT_EQ(xvt_scr_get_focus_vobj(), task);
    };
    kit::UseHeadless(kit::Script(), [](const std::string&) {});
    AppHooksInstall("A-Kalvane");
    RunApp();
  }
  // Other ids leave the focus.
  g_onIdle = [](WINDOW) {
    xvt_scr_set_focus_vobj(g_dialog);
    EVENT ev;
    ev.type = E_USER;
    ev.v.user.id = 0x504;
    Send(g_dialog, ev);
    EXPECT_EQ(xvt_scr_get_focus_vobj(), g_dialog);
  };
  RunApp();
}

TEST_F(HooksTest, MaximizedSizeKeepsClearOfTheCompanionCorner) {
  MinMaxInfo info;
  // Width is 1024 - 100 = 924. Height takes y off twice and 18 more: 738 - 2 * 50 - 18 = 620.
  MinMaxInfoLimit(info, RECT{0, 0, 1024, 738}, 100, 50);
  EXPECT_EQ(info.maxPositionX, 100);
  EXPECT_EQ(info.maxPositionY, 50);
  EXPECT_EQ(info.maxSizeX, 924);
  EXPECT_EQ(info.maxSizeY, 620);
  EXPECT_EQ(info.maxTrackX, 924);
  EXPECT_EQ(info.maxTrackY, 620);
}

TEST_F(HooksTest, AMaximizedDialogIsLimitedButNotTheTaskWindow) {
  // A size counts as maximized only when it reaches the work area both ways, so the event below
  // must be at least 1024 by 738 for the limit to apply.
  WinSetWorkArea(RECT{0, 0, 1024, 738});
  RCT dialog{}, task{}, taskBefore{};
  g_onIdle = [&](WINDOW taskWin) {
    xvt_vobj_get_client_rect(taskWin, &taskBefore);
    EVENT size;
    size.type = E_SIZE;
    size.v.width = 1024;
    size.v.height = 738;
    Send(g_dialog, size);
    Send(taskWin, size);
    xvt_vobj_get_client_rect(g_dialog, &dialog);
    xvt_vobj_get_client_rect(taskWin, &task);
  };
  RunApp();
  // The companion stand-in's corner is (0, 0).
  EXPECT_EQ(dialog.right - dialog.left, 1024);
  EXPECT_EQ(dialog.bottom - dialog.top, 738 - 18);
  EXPECT_EQ(task.right, taskBefore.right);
  EXPECT_EQ(task.bottom, taskBefore.bottom);
}

TEST_F(HooksTest, StaticTextsShowTheirMnemonic) {
  // Only bit 0x80 may go: 0x81 becomes 0x01 for a Static, while a Button keeps its 0x80.
  unsigned long style = 0x80 | 0x01;
  CtlCreateHook(nullptr, "Static", nullptr, &style);
  EXPECT_EQ(style, 0x01ul);
  style = 0x80;
  CtlCreateHook(nullptr, "Button", nullptr, &style);
  EXPECT_EQ(style, 0x80ul);
}

TEST_F(HooksTest, InstallSetsTheHooks) {
  // Attributes hold the function addresses as long, the form in which AppHooksInstall stores them.
  EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_EVENT_HOOK), reinterpret_cast<long>(&NativeMsgHook));
  EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_CTL_CREATE_HOOK),
            reinterpret_cast<long>(&CtlCreateHook));
}

}  // namespace
