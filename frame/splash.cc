/*
 * Shows a picture centred on the screen in a borderless window, with the user's name and a version
 * text drawn over it. SplashShow reads the picture and hands it to the window as its data; from
 * then on SplashEventHandler draws it on E_UPDATE and frees it on E_DESTROY. SplashWindow links
 * the ways of closing: SplashShow (0), a click and Escape all test it first, so a window already
 * gone is not destroyed again.
 */
#include "splash.h"

#include <cstdio>
#include <string>

#include "companion.h"
#include "config.h"
#include "file_services.h"
#include "frame.h"
#include "win.h"
#include "zul.h"

WINDOW SplashWindow = NULL_WIN;

namespace {

constexpr const char* kSplashPicture = "kovra9.bmp";
constexpr long kMsgVersion = 5459;

XVT_IMAGE PictureOf(WINDOW win) { return reinterpret_cast<XVT_IMAGE>(xvt_vobj_get_data(win)); }

void DrawSplash(WINDOW win) {
  XVT_IMAGE picture = PictureOf(win);
  if (picture != nullptr) {
    short width = 0, height = 0;
    xvt_image_get_dimensions(picture, &width, &height);
    const RCT source{0, 0, height, width};
    RCT dest{};
    xvt_vobj_get_client_rect(win, &dest);
    xvt_dwin_draw_image(win, picture, &dest, &source);
  }
  xvt_dwin_set_fore_color(win, COLOR_BLACK);
  xvt_dwin_draw_text(win, 120, 50, UserName, -1);
  char version[160];
  std::snprintf(version, sizeof version, "%s %d.%d%s ", Message(kMsgVersion), 10, 5, ".");
  xvt_dwin_draw_text(win, 120, 70, version, -1);
}

void DestroySplash(WINDOW win) {
  if (SplashWindow != NULL_WIN) xvt_vobj_destroy(win);
}

}  // namespace

void SplashShow(int mode) {
  if (mode == 0) {
    if (SplashWindow != NULL_WIN) {
      WINDOW win = SplashWindow;
      // Cleared before the destroy, so that DestroySplash does nothing if an event arrives while
      // the window goes down.
      SplashWindow = NULL_WIN;
      xvt_vobj_destroy(win);
    }
    return;
  }
  DbVirtualClose(2);
  const std::string path = WinNativePath(PathJoin(ImageDir, kSplashPicture));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  std::fclose(file);
  XVT_IMAGE picture = xvt_image_read(path.c_str());
  if (picture == nullptr) return;

  short width = 0, height = 0;
  xvt_image_get_dimensions(picture, &width, &height);
  const long screenHeight = xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_HEIGHT);
  const long screenWidth = xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WIDTH);
  RCT rect{};
  // On a screen 768 high, a picture 300 high gets top (768 - 300) / 2 = 234 and bottom 534.
  rect.top = static_cast<short>((screenHeight - height) / 2);
  rect.left = static_cast<short>((screenWidth - width) / 2);
  rect.bottom = static_cast<short>(rect.top + height);
  rect.right = static_cast<short>(rect.left + width);

  if (DllIsAnalysisVisible() != 0) DllShowAnalysis(0, 0);

  WINDOW task = reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
  WINDOW win = xvt_win_create(W_NO_BORDER, &rect, "", 0, task, 0, EM_ALL, SplashEventHandler,
                              reinterpret_cast<long>(picture));
  if (win == NULL_WIN) {
    // No window took the picture over, so no E_DESTROY will free it.
    xvt_image_destroy(picture);
    return;
  }
  SplashWindow = win;
  // InitApplication works on without returning to the event loop: the pending E_UPDATE has to be
  // handled here for the picture to appear.
  xvt_app_process_pending_events();
}

long SplashEventHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      SplashWindow = win;
      break;
    case E_DESTROY:
      SplashWindow = NULL_WIN;
      // The picture belongs to the window.
      xvt_image_destroy(PictureOf(win));
      xvt_vobj_set_data(win, 0);
      break;
    case E_UPDATE:
      DrawSplash(win);
      break;
    case E_MOUSE_DOWN:
      DestroySplash(win);
      break;
    case E_CHAR:
      if (ev->v.chr.ch == KEY_ESC) DestroySplash(win);
      break;
    default:
      break;
  }
  return 0;
}
