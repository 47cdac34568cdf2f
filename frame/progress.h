// The progress window (window 213): two lines of text, a percentage, a bar
// of blocks and a Cancel button. A long operation either hands it a task,
// which runs inside the window's creation, or creates it without one and
// works itself; either way it reports with ProgressUpdate, stops when
// ProgressContinue is 0 and ends with ProgressClose. One exists at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kit.h"

inline constexpr int kProgressWindowRes = 213;
inline constexpr int kProgressLine1Ctl = 1;
inline constexpr int kProgressLine2Ctl = 2;
inline constexpr int kProgressPercentCtl = 3;
inline constexpr int kProgressCancelCtl = 4;

// The window while it exists, NULL_WIN otherwise (however it went).
extern WINDOW ProgressWindow;
// 1 from the window's creation; 0 once the user pressed Escape or Cancel.
extern int32_t ProgressContinue;
// The bar, fixed at creation.
extern RCT ProgressBarRect;
// The percentage last computed and the one last drawn (-1 when a new count
// starts).
extern int32_t ProgressPercent;
extern int32_t ProgressShownPercent;

// A task gets the progress window and does the whole operation.
using ProgressTask = std::function<void(WINDOW)>;

// Registers window 213 with the toolkit (once, at start-up).
void ProgressRegisterResources();

// Creates the window. With a task, answers only when the task has ended;
// the task holds the busy guard (busy.h) from before the window is made
// until it returns, even when the user closes the window under it. Without
// a task the window holds no guard: the caller, which does the work, holds
// it itself for the whole operation (OperationBegin/OperationEnd).
// Answers 0 when the window was created, 1 when it could not be (an error
// box said so, the task did not run, and the caller ends its command).
// While a progress window exists a second one is refused the same way.
int ProgressCreate(ProgressTask task = {});
inline constexpr int kProgressNotCreated = 1;

// Reports current of total; a null line keeps its control's text. Redraws
// and lets pending events run only when the whole percentage grows. Does
// nothing while there is no window.
void ProgressUpdate(int32_t current, int32_t total, const char* line1, const char* line2);
// Destroys the window when there is one.
void ProgressClose();
long ProgressEventHandler(WINDOW win, EVENT* ev);

// The percentage shown for current of total (0 to 100). A total of 0 shows
// 100 % once current is above 0.
int32_t ProgressPercentOf(int32_t current, int32_t total);
// The blocks of the bar at a percentage, left to right, each cut at the
// bar's inner right edge.
std::vector<RCT> ProgressBlocks(const RCT& bar, int32_t percent);
