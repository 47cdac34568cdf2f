// Dialog 102 "Working ...": the modeless note that the index rebuilds show
// while a table is rebuilt. Line 1 names the current repertory (empty when
// none is chosen), line 2 the step. At most one is open; the step that
// opens it closes it. The headless back-end prints its lines as
// "working: LINE1 | LINE2" whenever they change.
#pragma once

#include "kit.h"

inline constexpr int kWorkingDlgRes = 102;
inline constexpr int kWorkingRepertoryCtl = 1;
inline constexpr int kWorkingStepCtl = 2;

// The open dialog, NULL_WIN when there is none, however it went (its close
// box while a note waits included).
extern WINDOW WorkingDlgWin;

// Opens the dialog with text as its second line and gives the task window
// the wait cursor. When the dialog cannot be made an error box shows
// message 23 and the caller goes on without it. A dialog still open is
// closed first.
void OpenWorkingDlg(const char* text);
// Changes the second line of the open dialog; nothing when there is none.
void WorkingDlgSetText(const char* text);
// Destroys the open dialog; nothing when there is none.
void CloseWorkingDlg();
long WorkingDlgHandler(WINDOW win, EVENT* ev);
