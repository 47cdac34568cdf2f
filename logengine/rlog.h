// The log engine: log records, their replay against a repertory, runs,
// listings and reports.
#pragma once

#include "kit.h"
#include "run_options.h"

// Dialog 111 "Log file preferences" (log_prefs_dialog.cc); its application
// data is the run mode.
long LogPrefsDlgHandler(WINDOW win, EVENT* ev);
// The statistics of CurrentLogFile, a task of the progress window
// (run_report.cc).
void RlogStatistics();

// Dialog 110, the transfer of additions to a new repertory
// (update_commands.cc).
long TransferAdditionsDlgHandler(WINDOW win, EVENT* ev);

// The List menu's listings and dialog 106 (rlog_listing.h,
// custom_log_dialog.h).
#include "custom_log_dialog.h"
#include "rlog_listing.h"

// Brings the user-defined remedies or authors up to date from their list
// files (user_udef.h); with noteFlag 1 and outside the At mode a note ends
// a complete run, and a line not applied is named in a note always.
void UpdateUserRemedies(int noteFlag);
void UpdateUserAuthors(int noteFlag);

// ---- the transfer dialog and the automatic run of "/RUN" ------------------

// The transfer dialog (110) while it is open, else NULL_WIN, and the
// repertory field that the next choice in dialog 101 fills: 1 the old
// repertory (control 10), any other the new one (control 5). Defined with
// the dialog (update_commands.cc).
extern WINDOW TransferDlg;
extern int TransferDlgField;
// The automatic run of "/RUN" on the repertory chosen in dialog 101 (the
// dialog in its automatic mode); the run takes over the dialog and its
// catalogue.
void RunChosenRepertory(WINDOW dialog);
