#include "hooks.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "companion.h"
#include "zul.h"

void (*HookDbSwitch)(const char* application) = &DbSwitch;

namespace {

std::string g_application;

// Toolkit attributes the program sets beside its hooks; the toolkit keeps
// the ones it does not act on.
constexpr long kAttrTrimLeadingBlanks = 713;
constexpr long kAttrKeepFocus = 704;
constexpr long kAttrNoNativeScroll = 10028;
constexpr long kAttrDialogStyle = 708;
constexpr long kAttrQuitCallback = 706;

constexpr unsigned kStaticNoPrefix = 0x80;

// Table 9001 in its order; the last Ctrl+C doubles the earlier one, and the
// first entry that matches wins.
constexpr MENU_TAG kEditUndo = 32026, kEditCut = 32027, kEditCopy = 32028, kEditPaste = 32029,
                   kEditClear = 32030, kHelpContents = 32462, kHelpOnWindow = 32457;
const std::array<KIT_ACCEL_RES, 12> kAccelKeys{{
    {KEY_BACKSPACE, ACC_ALT, kEditUndo},
    {KEY_DEL, ACC_SHIFT, kEditCut},
    {KEY_INS, ACC_CONTROL, kEditCopy},
    {KEY_INS, ACC_SHIFT, kEditPaste},
    {KEY_DEL, ACC_CONTROL, kEditClear},
    {'Z', ACC_CONTROL, kEditUndo},
    {'X', ACC_CONTROL, kEditCut},
    {'C', ACC_CONTROL, kEditCopy},
    {'V', ACC_CONTROL, kEditPaste},
    {KEY_F1, ACC_ALT, kHelpContents},
    {KEY_F1, ACC_CONTROL, kHelpOnWindow},
    {'C', ACC_CONTROL, kEditCopy},
}};

long AnswerYes() { return 1; }

WINDOW TaskWindow() { return reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

// A character event as a key of the table: control characters are
// Ctrl with a letter, letters are compared in capitals.
KIT_ACCEL_RES KeyOf(const EVENT& ev) {
  KIT_ACCEL_RES key;
  key.key = ev.v.chr.ch;
  if (ev.v.chr.shift) key.mods |= ACC_SHIFT;
  if (ev.v.chr.control) key.mods |= ACC_CONTROL;
  if (ev.v.chr.alt) key.mods |= ACC_ALT;
  const int ch = ev.v.chr.ch;
  if (ch >= 1 && ch <= 26 && ch != KEY_BACKSPACE && ch != '\t' && ch != '\r') {
    key.key = 'A' + ch - 1;
    key.mods |= ACC_CONTROL;
  } else if (ch >= 'a' && ch <= 'z') {
    key.key = std::toupper(ch);
  }
  return key;
}

bool IsLetterOrDigit(int ch) { return ch >= 0 && ch < 128 && std::isalnum(ch); }

// A window grown over the whole work area is maximized: it keeps clear of
// the companion application's corner. The task window is left alone.
void LimitMaximized(WINDOW win, const EVENT& ev) {
  if (win == TaskWindow()) return;
  RECT work{};
  if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) == 0) return;
  if (ev.v.width < work.right - work.left || ev.v.height < work.bottom - work.top) return;
  MinMaxInfo info;
  MinMaxInfoAdjust(info);
  const RCT rect{static_cast<short>(info.maxPositionY), static_cast<short>(info.maxPositionX),
                 static_cast<short>(info.maxPositionY + info.maxSizeY),
                 static_cast<short>(info.maxPositionX + info.maxSizeX)};
  xvt_vobj_move(win, &rect);
}

}  // namespace

void AppHooksInstall(const char* application) {
  g_application = application != nullptr ? application : "";
  xvt_vobj_set_attr(NULL_WIN, kAttrTrimLeadingBlanks, 1);
  xvt_vobj_set_attr(NULL_WIN, kAttrKeepFocus, 1);
  xvt_vobj_set_attr(NULL_WIN, kAttrNoNativeScroll, 0);
  xvt_vobj_set_attr(NULL_WIN, ATTR_EVENT_HOOK, reinterpret_cast<long>(&NativeMsgHook));
  xvt_vobj_set_attr(NULL_WIN, ATTR_CTL_CREATE_HOOK, reinterpret_cast<long>(&CtlCreateHook));
  if (xvt_vobj_get_attr(NULL_WIN, ATTR_KIT_VERSION) >= 4) {
    xvt_vobj_set_attr(NULL_WIN, kAttrDialogStyle, 4);
  }
  xvt_vobj_set_attr(NULL_WIN, kAttrQuitCallback, reinterpret_cast<long>(&AnswerYes));
}

void AccelRegisterResources() {
  xvt_res_register_accel(kAccelTable, std::vector<KIT_ACCEL_RES>(kAccelKeys.begin(), kAccelKeys.end()));
}

BOOLEAN NativeMsgHook(WINDOW win, EVENT* ev) {
  if (ev == nullptr) return TRUE;
  switch (ev->type) {
    case E_ACTIVATE:
      if (ev->v.activate.active) {
        HookDbSwitch(g_application.c_str());
        xvt_app_process_pending_events();
      }
      return TRUE;
    case E_FOCUS:
      // A file box may have left another folder current; relative paths
      // are the program folder's.
      if (ev->v.focus.active) xvt_fsys_set_dir_startup();
      return TRUE;
    case E_SIZE:
      LimitMaximized(win, *ev);
      return TRUE;
    case E_CHAR: {
      if (AccelTranslate(win, ev) != 0) return FALSE;
      // Alt with a letter or digit that names no command goes no further.
      if (ev->v.chr.alt && IsLetterOrDigit(ev->v.chr.ch)) return FALSE;
      return TRUE;
    }
    case E_USER:
      if (ev->v.user.id >= kPrivateMsgFirst && ev->v.user.id <= kPrivateMsgLast) {
        xvt_scr_set_focus_vobj(TaskWindow());
        if (ev->v.user.id == kPrivateMsgLumoResult) DllPwtReceiveLumoResult();
      }
      return TRUE;
    default:
      return TRUE;
  }
}

int AccelTranslate(WINDOW /*win*/, EVENT* ev) {
  if (ev == nullptr || ev->type != E_CHAR || ev->v.chr.ch == '\t') return 0;
  const KIT_ACCEL_RES key = KeyOf(*ev);
  for (const KIT_ACCEL_RES& entry : kAccelKeys) {
    if (entry.key != key.key || entry.mods != key.mods) continue;
    // The command goes to the task window, not to the window with the key.
    EVENT command;
    command.type = E_COMMAND;
    command.v.cmd.tag = entry.command;
    command.v.cmd.shift = (key.mods & ACC_SHIFT) ? TRUE : FALSE;
    command.v.cmd.control = (key.mods & ACC_CONTROL) ? TRUE : FALSE;
    WINDOW task = TaskWindow();
    if (task == NULL_WIN) return 0;
    xvt_win_dispatch_event(task, &command);
    return 1;
  }
  return 0;
}

void MinMaxInfoLimit(MinMaxInfo& info, const RECT& workArea, int x, int y) {
  info.maxPositionX = x;
  info.maxPositionY = y;
  info.maxSizeX = info.maxTrackX = workArea.right - x;
  info.maxSizeY = info.maxTrackY = workArea.bottom - 2L * y - 18;
}

void MinMaxInfoAdjust(MinMaxInfo& info) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  int y = 0, x = 0;
  DllGetUpperLeftPoint(&y, &x);
  MinMaxInfoLimit(info, work, x, y);
}

void CtlCreateHook(void* /*parent*/, const char* className, void* /*reserved*/,
                   unsigned long* style) {
  if (className != nullptr && style != nullptr && std::strcmp(className, "Static") == 0) {
    *style &= ~static_cast<unsigned long>(kStaticNoPrefix);
  }
}
