/*
 * Shows how far a long operation has come and lets the user ask it to stop. ProgressCreate parks
 * the task in PendingTask, and the window's creation event takes it out and runs it, so the whole
 * operation happens inside the creation call. ProgressUpdate turns counts into a percentage,
 * refreshes the controls and lets pending events run; those events may clear ProgressContinue or
 * destroy the window, so the handle is checked again before the blocks are drawn. The handle and
 * percentages are globals shared by the updates and the event handler, which redraws from them.
 */
#include "progress.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "busy.h"
#include "localize.h"
#include "window_helpers.h"

WINDOW ProgressWindow = NULL_WIN;
int32_t ProgressContinue = 0;
RCT ProgressBarRect{};
int32_t ProgressPercent = 0;
int32_t ProgressShownPercent = -1;

namespace {

constexpr long kMsgProgressTitle = 3104;
constexpr long kMsgProgressCancel = 3105;
constexpr int kEscape = 27;
constexpr COLOR kBlockColour = XVT_MAKE_COLOR(0x00, 0x40, 0x80);

constexpr std::array<LocalizationEntry, 2> kProgressEntries{{
    {kProgressCancelCtl, kMsgProgressCancel},
    {0, 0},
}};
const LocalizationTable kProgressLocalization{kProgressWindowRes, kMsgProgressTitle,
                                              kProgressEntries};

// The task of the window being created: its creation event takes it.
ProgressTask PendingTask;
// Whether the open window has drawn blocks, so a redraw brings them back.
bool BlocksDrawn = false;

// ProgressContinue and the percentages keep their values, so a task that outlives its window can
// still read whether the user cancelled.
void ReleaseWindow() {
  ProgressWindow = NULL_WIN;
  BlocksDrawn = false;
}

void DrawBlocks(WINDOW win, int32_t percent) {
  for (const RCT& block : ProgressBlocks(ProgressBarRect, percent)) {
    FillRectSolid(win, block, kBlockColour);
  }
}

// Clearing the window wipes the blocks too, so a repaint has to call DrawBlocks afterwards.
void PaintWindow(WINDOW win) {
  const COLOR back = static_cast<COLOR>(xvt_vobj_get_attr(win, ATTR_BACK_COLOR));
  xvt_dwin_clear(win, back);
  FillRectSolid(win, ProgressBarRect, back);
  DrawSunkenFrame(win, ProgressBarRect);
}

// The bar's place comes from the controls' real rectangles, so they must exist already, and it
// must be set before the first PaintWindow, which fills and frames it.
void SetBarRect(WINDOW win) {
  RCT client{}, line2{}, cancel{};
  xvt_vobj_get_client_rect(win, &client);
  xvt_vobj_get_outer_rect(xvt_win_get_ctl(win, kProgressLine2Ctl), &line2);
  xvt_vobj_get_outer_rect(xvt_win_get_ctl(win, kProgressCancelCtl), &cancel);
  ProgressBarRect = RCT{static_cast<short>(line2.bottom + 3), static_cast<short>(client.left + 20),
                        static_cast<short>(cancel.top - 3), static_cast<short>(client.right - 20)};
  DpiScaleRect(ProgressBarRect, kDpiToScreen);
}

void OnCreate(WINDOW win) {
  ProgressWindow = win;
  BlocksDrawn = false;
  SetBarRect(win);
  DlgLocalize(win, kProgressLocalization);
  DlgSetLookFont(win);
  WinCenterOnScreen(win);
  xvt_vobj_set_visible(win, TRUE);
  xvt_scr_set_focus_vobj(win);
  ProgressContinue = 1;
  PaintWindow(win);
  // The task moves into a local before it runs, which leaves PendingTask empty and keeps the
  // callable alive even if the window is destroyed under it.
  ProgressTask task = std::exchange(PendingTask, {});
  if (task) task(win);
}

std::string ControlText(WINDOW win, int ctl) {
  char text[256] = "";
  xvt_vobj_get_title(xvt_win_get_ctl(win, ctl), text, sizeof text);
  return text;
}

}  // namespace

void ProgressRegisterResources() {
  xvt_res_register_window({kProgressWindowRes, W_DOC, "Progress", 54, 54, 204, 44,
                           WIN_FLAG_INVISIBLE,
                           {
                               {kProgressLine1Ctl, WC_TEXT, "", 10, 2, 195, 9},
                               {kProgressLine2Ctl, WC_TEXT, "", 10, 11, 195, 9},
                               {kProgressPercentCtl, WC_TEXT, "", 10, 30, 50, 9},
                               {kProgressCancelCtl, WC_BUTTON, "Cancel", 80, 30, 46, 12},
                           }});
}

int ProgressCreate(ProgressTask task) {
  // A window the toolkit dropped without telling (a fresh toolkit state)
  // no longer counts.
  if (ProgressWindow != NULL_WIN && !xvt_vobj_is_valid(ProgressWindow)) ReleaseWindow();
  WINDOW created = NULL_WIN;
  if (ProgressWindow == NULL_WIN) {
    // The task is the operation: it holds the busy guard until it returns,
    // whatever becomes of its window meanwhile (the user may close it).
    const bool hasTask = static_cast<bool>(task);
    if (hasTask) OperationBegin();
    // hasTask was read before this move because a moved-from std::function has no specified
    // content.
    PendingTask = std::move(task);
    const WINDOW task_window =
        reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    created = xvt_win_create_res(kProgressWindowRes, task_window, EM_ALL, ProgressEventHandler, 0);
    // When creation fails before any creation event, the task is still parked here; dropping it
    // keeps it from running in a later window.
    PendingTask = {};
    if (hasTask) OperationEnd();
  }
  // Tests the handle creation returned, not ProgressWindow, which is already NULL_WIN when a task
  // has closed its window normally.
  if (created == NULL_WIN) {
    xvt_dm_post_error("Cannot create progression bar");
    return kProgressNotCreated;
  }
  return 0;
}

// Divides twice in whole numbers, so the result can differ slightly from a direct division: 7 of 9
// gives t = 900 / 7 = 128, then 10000 / 128 = 78.
int32_t ProgressPercentOf(int32_t current, int32_t total) {
  if (current == 0) return 0;
  // Nothing to count: the work is done as soon as it has begun.
  if (total == 0) return 100;
  // 64 bits: total * 100 overflows 32 bits above 21,474,836.
  int64_t t = static_cast<int64_t>(total) * 100 / current;
  // t is 0 once current exceeds a hundred times total, as with 20000 of 100; setting it to 100
  // avoids dividing by zero and yields 100 %.
  if (t == 0) t = 100;
  const int64_t percent = 10000 / t;
  return percent > 100 || percent < 0 ? 100 : static_cast<int32_t>(percent);
}

// For a bar with top 10, left 20, bottom 30 and right 226, the inside is 200 by 15, so blocks are
// 11 wide and start every 13. At 50 % the fill is 100 and last is 7, giving eight blocks; at 0 %
// one block still shows.
std::vector<RCT> ProgressBlocks(const RCT& bar, int32_t percent) {
  const RCT inner{static_cast<short>(bar.top + 3), static_cast<short>(bar.left + 3),
                  static_cast<short>(bar.bottom - 2), static_cast<short>(bar.right - 3)};
  const int width = inner.right - inner.left;
  const int height = inner.bottom - inner.top;
  std::vector<RCT> blocks;
  if (width <= 0 || height <= 0) return blocks;
  const int fill = width * std::clamp(percent, 0, 100) / 100;
  const int block = height * 3 / 4;
  const int step = block + 2;
  const int last = fill / step;
  for (int i = 0; i <= last; ++i) {
    const int left = inner.left + i * step;
    const int right = std::min(left + block, static_cast<int>(inner.right));
    // When the inner width is an exact multiple of step, the last block at 100 % would start on
    // the right edge with no width.
    if (right <= left) break;
    blocks.push_back(RCT{inner.top, static_cast<short>(left), inner.bottom, static_cast<short>(right)});
  }
  return blocks;
}

void ProgressUpdate(int32_t current, int32_t total, const char* line1, const char* line2) {
  const WINDOW win = ProgressWindow;
  if (win == NULL_WIN) return;
  // Resetting the shown value to -1 lets a new count start below the old one, and makes even 0 %
  // pass the test that follows.
  if (current <= 1) {
    ProgressShownPercent = -1;
    ProgressPercent = 0;
  }
  ProgressPercent = ProgressPercentOf(current, total);
  if (ProgressPercent <= ProgressShownPercent) return;

  if (line1 != nullptr) xvt_vobj_set_title(xvt_win_get_ctl(win, kProgressLine1Ctl), line1);
  if (line2 != nullptr) xvt_vobj_set_title(xvt_win_get_ctl(win, kProgressLine2Ctl), line2);
  char percent[16];
  std::snprintf(percent, sizeof percent, "%ld %%", static_cast<long>(ProgressPercent));
  xvt_vobj_set_title(xvt_win_get_ctl(win, kProgressPercentCtl), percent);
  // The lines are read back from the controls because a null argument leaves the earlier text
  // standing.
  xvt_headless_report_progress(ControlText(win, kProgressLine1Ctl).c_str(),
                               ControlText(win, kProgressLine2Ctl).c_str(), ProgressPercent);
  // Stored before events run, so a repaint among them draws the blocks at the new percentage.
  ProgressShownPercent = ProgressPercent;

  // Escape and Cancel arrive here; they may also close the window.
  xvt_app_process_pending_events();
  if (ProgressWindow != win || !xvt_vobj_is_valid(win)) return;
  DrawBlocks(win, ProgressShownPercent);
  BlocksDrawn = true;
}

void ProgressClose() {
  if (ProgressWindow == NULL_WIN) return;
  // The copy is needed because the destroy event normally clears ProgressWindow during the next
  // call.
  const WINDOW win = ProgressWindow;
  xvt_vobj_destroy(win);
  // Normally the destroy event has let go already; a window the toolkit no
  // longer knows sends none.
  if (ProgressWindow == win) ReleaseWindow();
}

// Cancel and Escape only lower the flag, and the window stays until the operation closes it.
// Closing the window destroys it but leaves the flag alone, so a running task carries on without a
// display.
long ProgressEventHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      OnCreate(win);
      break;
    case E_UPDATE:
      if (win == ProgressWindow) {
        PaintWindow(win);
        if (BlocksDrawn) DrawBlocks(win, ProgressShownPercent);
      }
      break;
    case E_CHAR:
      if (ev->v.chr.ch == kEscape) ProgressContinue = 0;
      break;
    case E_CONTROL:
      if (ev->v.ctl.id == kProgressCancelCtl) ProgressContinue = 0;
      break;
    case E_CLOSE:
      xvt_vobj_destroy(win);
      break;
    case E_DESTROY:
      if (win == ProgressWindow) ReleaseWindow();
      break;
    default:
      break;
  }
  return 0;
}
