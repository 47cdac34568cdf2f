// The catalogue abbreviations by number, centring, fitting texts,
// resolution scaling and the progress window's drawing.
#include "window_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config.h"
#include "win.h"

// Insets rect on each side by half the difference in size. A client area 65 high in a rect 100
// high gives dy = 17 and the edges 17 and 83: with an odd difference the new height is one pixel
// off, here 66.
void WinCenterInRect(WINDOW win, const RCT& rect) {
  RCT client{};
  if (xvt_vobj_get_client_rect(win, &client) == nullptr || !xvt_vobj_is_valid(win)) return;
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  const int dx = (w - (client.right - client.left)) / 2;
  const int dy = (h - (client.bottom - client.top)) / 2;
  const RCT moved{static_cast<short>(rect.top + dy), static_cast<short>(rect.left + dx),
                  static_cast<short>(rect.bottom - dy), static_cast<short>(rect.right - dx)};
  xvt_vobj_move(win, &moved);
}

void WinCenterOnScreen(WINDOW win) {
  const WINDOW task = reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
  const RCT screen{0, 0, static_cast<short>(xvt_vobj_get_attr(task, ATTR_SCREEN_HEIGHT)),
                   static_cast<short>(xvt_vobj_get_attr(task, ATTR_SCREEN_WIDTH))};
  WinCenterInRect(win, screen);
}

int StrFitToWidth(WINDOW win, char* text, size_t capacity, int16_t width) {
  if (text == nullptr || capacity == 0) return 0;
  // The search stops at capacity - 1, so a buffer without a terminator is ended inside its bounds:
  // "abcd" in 4 bytes becomes "abc".
  size_t len = strnlen(text, capacity - 1);
  text[len] = '\0';
  auto measure = [&] { return xvt_dwin_get_text_width(win, text, static_cast<int>(len)); };
  int drawn = measure();
  // A text that was cut is not padded afterwards: at six pixels a character, "abcdefgh" for width
  // 31 ends as "abcde", 30 wide.
  if (drawn > width) {
    while (len > 0 && drawn > width) {
      text[--len] = '\0';
      drawn = measure();
    }
    return drawn;
  }
  // One byte stays free for the terminator. The last blank may pass the width: "ab" for 31 grows
  // to 36.
  while (drawn < width && len + 1 < capacity) {
    text[len++] = ' ';
    text[len] = '\0';
    const int wider = measure();
    if (wider <= drawn) {  // a blank that adds nothing would pad for ever
      text[--len] = '\0';
      break;
    }
    drawn = wider;
  }
  return drawn;
}

// Multiplies before dividing and cuts toward zero, so a round trip can lose a unit: at 120 dots
// per inch 7 becomes 8 (8.75), and 8 goes back to 6 (6.4).
void DpiScale(short& coordinate, int axis, int direction) {
  const long res = xvt_vobj_get_attr(NULL_WIN, (axis & 1) != 0 ? ATTR_SCREEN_VRES : ATTR_SCREEN_HRES);
  // Without a usable resolution the coordinate stays as it is; zero would be a divisor below.
  if (res <= 0) return;
  const long value = direction == kDpiFromScreen ? coordinate * 96L / res : coordinate * res / 96L;
  coordinate = static_cast<short>(value);
}

void DpiScaleRect(RCT& rect, int direction) {
  DpiScale(rect.top, 1, direction);
  DpiScale(rect.bottom, 1, direction);
  DpiScale(rect.left, 0, direction);
  DpiScale(rect.right, 0, direction);
}

// The new rectangle is complete before it is assigned, so out and rect may be the same object.
void RectNormalize(RCT& out, const RCT& rect) {
  out = RCT{std::min(rect.top, rect.bottom), std::min(rect.left, rect.right),
            std::max(rect.top, rect.bottom), std::max(rect.left, rect.right)};
}

void FillRectSolid(WINDOW win, const RCT& rect, COLOR colour) {
  RCT inside;
  RectNormalize(inside, rect);
  const CBRUSH brush{PAT_SOLID, colour};
  xvt_dwin_set_cbrush(win, &brush);
  // The hollow pen keeps the border out; brush and pen stay set on win afterwards.
  xvt_dwin_set_cpen(win, &kit_hollow_cpen);
  xvt_dwin_draw_rect(win, &inside);
}

namespace {

// One frame: left and top edges in the first colour, from the bottom-left
// corner up and across; right and bottom edges in the second, down and back.
void DrawFrame(WINDOW win, short top, short left, short bottom, short right, COLOR light_side,
               COLOR dark_side) {
  const CPEN first{1, PAT_SOLID, light_side};
  const CPEN second{1, PAT_SOLID, dark_side};
  xvt_dwin_set_cpen(win, &first);
  xvt_dwin_draw_set_pos(win, PNT{bottom, left});
  xvt_dwin_draw_line(win, PNT{top, left});
  xvt_dwin_draw_line(win, PNT{top, right});
  xvt_dwin_set_cpen(win, &second);
  // Goes on from the top right corner, where the first pen stopped.
  xvt_dwin_draw_line(win, PNT{bottom, right});
  xvt_dwin_draw_line(win, PNT{bottom, left});
}

}  // namespace

// For a rect of 0,0,20,50 the outer frame runs from 0,0 to 19,49 and the inner one from 1,1 to
// 18,48.
void DrawSunkenFrame(WINDOW win, const RCT& rect) {
  RCT r;
  RectNormalize(r, rect);
  // Right and bottom are outside the rectangle: the frame lies on the last
  // pixels inside it.
  const short right = static_cast<short>(r.right - 1);
  const short bottom = static_cast<short>(r.bottom - 1);
  DrawFrame(win, r.top, r.left, bottom, right, COLOR_GRAY, COLOR_WHITE);
  DrawFrame(win, static_cast<short>(r.top + 1), static_cast<short>(r.left + 1),
            static_cast<short>(bottom - 1), static_cast<short>(right - 1), COLOR_DKGRAY,
            COLOR_LTGRAY);
}

void DlgSetLookFont(WINDOW win) {
  // Read at the first call and kept, so IniFilePath must be set by then and a later change of the
  // setting has no effect until the next start.
  static const unsigned lookLight =
      GetPrivateProfileIntA("System section", "LookLight", 1, IniFilePath);
  if (lookLight == 0) return;
  const XVT_FNTID font = xvt_font_create();
  if (font == nullptr) return;
  xvt_font_deserialize(font, "01\\ms sans serif\\0\\9\\");
  xvt_win_set_ctl_font(win, font);
  xvt_font_destroy(font);
}

