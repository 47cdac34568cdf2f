// The Qt back-end on Qt's offscreen platform: the task window with its
// menu bar, a dialog from resources opened and closed, a window that draws
// a bar and is cancelled through its Cancel button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit.h"

namespace {

std::vector<std::string> g_log;
bool g_cancelled = false;
int g_updates = 0;
std::string g_png;

QWidget* Native(WINDOW win) { return reinterpret_cast<QWidget*>(xvt_vobj_get_attr(win, ATTR_NATIVE_WINDOW)); }

void Register() {
  xvt_res_register_menubar(1000, {{1001, "&File", {{1009, "&Open..."}, {0, nullptr, {}, true},
                                                   {1012, "E&xit"}}}});
  xvt_res_register_dialog({501, W_DIALOG, "Inner", 30, 30, 120, 60, 0,
                           {{1, WC_BUTTON, "OK", 70, 10, 40, 12, CTL_FLAG_DEFAULT},
                            {3, WC_LISTBOX, nullptr, 8, 8, 50, 40, 0},
                            {4, WC_CHECKBOX, "&Flag", 8, 48, 50, 10, 0}}});
  xvt_res_register_window({213, W_DOC, "Progress", 54, 54, 204, 44, WIN_FLAG_INVISIBLE,
                           {{1, WC_TEXT, "", 10, 2, 195, 9},
                            {2, WC_TEXT, "", 10, 11, 195, 9},
                            {4, WC_BUTTON, "Cancel", 80, 30, 46, 12}}});
}

long DialogHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      xvt_list_add(xvt_win_get_ctl(win, 3), -1, "one");
      break;
    case E_CONTROL:
      g_log.push_back("control " + std::to_string(ev->v.ctl.id));
      if (ev->v.ctl.id == 4) xvt_ctl_set_checked(ev->v.ctl.win, !xvt_ctl_is_checked(ev->v.ctl.win));
      if (ev->v.ctl.id == 1) xvt_vobj_destroy(win);
      break;
    case E_CHAR: g_log.push_back("char " + std::to_string(ev->v.chr.ch)); break;
    case E_CLOSE: g_log.push_back("close"); break;
    case E_USER: {
      // The user's clicks, through the real widgets.
      if (auto* box = dynamic_cast<QAbstractButton*>(Native(xvt_win_get_ctl(win, 4)))) box->click();
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(Native(win), &escape);
      Native(win)->close();
      g_log.push_back(std::string("checked ") + (xvt_ctl_is_checked(xvt_win_get_ctl(win, 4)) ? "1" : "0"));
      if (auto* ok = dynamic_cast<QAbstractButton*>(Native(xvt_win_get_ctl(win, 1)))) ok->click();
      break;
    }
    case E_DESTROY: g_log.push_back("destroy"); break;
    default: break;
  }
  return 0;
}

long ProgressHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE: {
      xvt_vobj_set_visible(win, TRUE);
      xvt_dwin_clear(win, static_cast<COLOR>(xvt_vobj_get_attr(win, ATTR_BACK_COLOR)));
      const CBRUSH brush{PAT_SOLID, XVT_MAKE_COLOR(0, 0x40, 0x80)};
      xvt_dwin_set_cbrush(win, &brush);
      xvt_dwin_set_cpen(win, &kit_hollow_cpen);
      const RCT whole{40, 30, 56, 230};
      xvt_dwin_draw_rect(win, &whole);
      xvt_win_post_event(win, 1, nullptr);
      for (int step = 0; step < 100000 && !g_cancelled; ++step) {
        const RCT bar{40, 30, 56, static_cast<short>(30 + step % 200)};
        xvt_dwin_draw_rect(win, &bar);
        xvt_app_process_pending_events();
      }
      EXPECT_TRUE(kit_save_window_png(win, g_png.c_str()));
      xvt_vobj_destroy(win);
      break;
    }
    case E_USER:
      if (auto* cancel = dynamic_cast<QAbstractButton*>(Native(xvt_win_get_ctl(win, 4)))) cancel->click();
      break;
    case E_CONTROL:
      if (ev->v.ctl.id == 4) g_cancelled = true;
      break;
    case E_UPDATE: ++g_updates; break;
    default: break;
  }
  return 0;
}

long TaskHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_CREATE) {
    EXPECT_STREQ(kit_backend_name(), "qt");
    auto* main = dynamic_cast<QMainWindow*>(Native(win));
    EXPECT_NE(main, nullptr);
    if (main != nullptr) {
      EXPECT_EQ(main->menuBar()->actions().size(), 1);
    }
    // A modal dialog: the posted event clicks its controls, OK ends it.
    const WINDOW dlg = xvt_dlg_create_res(WD_MODELESS, 501, EM_ALL, DialogHandler, 0);
    EXPECT_NE(dlg, NULL_WIN);
    xvt_vobj_destroy(dlg);
    g_log.push_back("modeless closed");
    xvt_dlg_create_res(WD_MODAL, 501, EM_ALL, [](WINDOW w, EVENT* e) -> long {
      if (e->type == E_CREATE) xvt_win_post_event(w, 1, nullptr);
      return DialogHandler(w, e);
    }, 0);
    g_log.push_back("modal returned");
    EXPECT_NE(xvt_win_create_res(213, win, EM_ALL, ProgressHandler, 0), NULL_WIN);
    g_log.push_back("progress returned");
    xvt_app_destroy();
  }
  return 0;
}

TEST(QtBackend, TaskWindowDialogAndCancelledProgress) {
  setenv("KALVANE_KIT", "qt", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  g_png = ::testing::TempDir() + "kit_progress.png";
  std::filesystem::remove(g_png);
  Register();
  XVT_CONFIG config;
  config.taskwin_title = "Task Window";
  xvt_app_create(0, nullptr, 0, TaskHandler, &config);
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy", "modeless closed", "control 4", "char 27",
                                             "close", "checked 1", "control 1", "destroy",
                                             "modal returned", "progress returned"}));
  EXPECT_TRUE(g_cancelled);
  EXPECT_TRUE(std::filesystem::exists(g_png));
  EXPECT_GT(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_HRES), 0);
}

}  // namespace
