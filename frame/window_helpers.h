// Small shared services: the system information box, the abbreviations of
// remedies and authors by number, centring windows, fitting a text to a
// width, converting between 96-per-inch units and the screen, and the
// drawing the progress window uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abbrev.h"
#include "kit.h"
#include "zul.h"

// The system's information box over the task window, titled "Kovra", with
// the text formatted printf-style (cut at 1023 characters). Answers the
// box's answer.
int MsgBoxInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The abbreviations by number, GetRmdAbbrevFromNum and GetAutAbbrevFromNum,
// come from the data library (abbrev.h).

// Moves win so that its client area is centred in rect; a window larger
// than rect overlaps it evenly on both sides.
void WinCenterInRect(WINDOW win, const RCT& rect);
// The same on the whole screen.
void WinCenterOnScreen(WINDOW win);

// Cuts text (a buffer of capacity bytes) until it is at most width pixels
// wide in win's font, or pads it with blanks until it reaches width, the
// buffer is full, or one more blank would add no width. Answers the final
// width.
int StrFitToWidth(WINDOW win, char* text, size_t capacity, int16_t width);

// Direction 2: screen pixels to 96-per-inch units; any other: back. An odd
// axis takes the vertical resolution, an even one the horizontal.
inline constexpr int kDpiToScreen = 1;
inline constexpr int kDpiFromScreen = 2;
void DpiScale(short& coordinate, int axis, int direction);
void DpiScaleRect(RCT& rect, int direction);

// out gets rect with top above bottom and left before right.
void RectNormalize(RCT& out, const RCT& rect);
// Paints the inside of rect in colour, without a border.
void FillRectSolid(WINDOW win, const RCT& rect, COLOR colour);
// A two-pixel sunken frame just inside rect.
void DrawSunkenFrame(WINDOW win, const RCT& rect);
// Gives win's controls the light look font unless the setting LookLight
// ("System section", read once) is 0.
void DlgSetLookFont(WINDOW win);
