// Dialog 106 "Create a custom log file": the date range, the operations and
// the user of the custom listing. Modal; its OK runs the listing in the
// progress window while the dialog is still open.
#pragma once

#include "kit.h"
#include "localize.h"
#include "rlog_listing.h"

inline constexpr int kCustomLogDlgRes = 106;
// Controls of dialog 106.
inline constexpr int kCustomLogOk = 1;
inline constexpr int kCustomLogCancel = 2;
inline constexpr int kCustomLogFromLabel = 3;
inline constexpr int kCustomLogUntilLabel = 4;
inline constexpr int kCustomLogFirstDate = 5;
inline constexpr int kCustomLogLastDate = 6;
inline constexpr int kCustomLogDateForm = 7;
inline constexpr int kCustomLogOperationsLabel = 8;
inline constexpr int kCustomLogUserLabel = 9;
inline constexpr int kCustomLogUsers = 10;       // item 0 every user, k user k - 1
inline constexpr int kCustomLogOperations = 11;  // item 0 every operation, i operation i

// The dialog while it is open, else NULL_WIN.
extern WINDOW CustomLogDlg;
extern const LocalizationTable CustomLogLocalization;

long CustomLogListDlgHandler(WINDOW win, EVENT* ev);
// Registers dialog 106 (once, at start-up).
void CustomLogRegisterResources();

// The filter the dialog shows. Answers 0, or the message of the date error
// (3122 a date that is not valid, 3123 the last before the first).
long ReadCustomLogFilter(WINDOW dialog, RlogListFilter* filter);
