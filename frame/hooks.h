// The application hooks: what the program does with the toolkit's events
// of all its windows before their handlers see them. Activation tells the
// data library that this program is the active one, a focus change puts
// the start-up folder back, the keys of accelerator table 9001 become
// commands of the task window, maximized windows keep clear of the
// companion application's corner, and the companion library's private
// messages (E_USER events 0x500 to 0x503) reach the task window.
#pragma once

#include "kit.h"
#include "win.h"

inline constexpr int kAccelTable = KIT_TASK_ACCEL;  // 9001
// The companion library's private messages, as E_USER event ids.
inline constexpr long kPrivateMsgFirst = 0x500;
inline constexpr long kPrivateMsgLumoResult = 0x501;
inline constexpr long kPrivateMsgLast = 0x503;

// Keeps the application name for DbSwitch and installs the hooks; called
// once before the toolkit application is created.
void AppHooksInstall(const char* application);
// Registers accelerator table 9001 with the toolkit (before the task
// window is created).
void AccelRegisterResources();

// The event hook: TRUE lets the window's handler have the event, FALSE
// ends it here.
BOOLEAN NativeMsgHook(WINDOW win, EVENT* ev);
// Turns a key of table 9001 into a command sent to the task window,
// whichever window had the key. Not 0 when the key was translated.
int AccelTranslate(WINDOW win, EVENT* ev);

// The size a window may take when maximized, in screen pixels.
struct MinMaxInfo {
  long maxPositionX = 0, maxPositionY = 0;
  long maxSizeX = 0, maxSizeY = 0;
  long maxTrackX = 0, maxTrackY = 0;
};
// Limits info to the work area less the companion library's corner.
void MinMaxInfoAdjust(MinMaxInfo& info);
// The same with the work area and the corner (x, y) given.
void MinMaxInfoLimit(MinMaxInfo& info, const RECT& workArea, int x, int y);

// The static-text creation hook: "&" in a static text marks its mnemonic.
// style is the control's style, whose no-prefix bit it clears.
void CtlCreateHook(void* parent, const char* className, void* reserved, unsigned long* style);

// The data library's switch as the activation calls it; tests put an
// observer in its place.
extern void (*HookDbSwitch)(const char* application);
