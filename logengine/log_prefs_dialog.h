// Dialog 111 "Log file preferences": shows the run options before an
// update command and starts the run on OK. Its handler is declared in
// rlog.h (LogPrefsDlgHandler); the registration in run_options.h.
#pragma once

// The table type is the frame's (frame/localize.h).
struct LocalizationTable;

inline constexpr int kLogPrefsDlgRes = 111;

// Controls of dialog 111.
enum LogPrefsControl {
  kPrefsOk = 1,
  kPrefsCancel = 2,
  kPrefsHelp = 3,
  kPrefsBackupLog = 4,
  kPrefsBackupRepertory = 5,
  kPrefsBackupFolderButton = 6,
  kPrefsBackupFolder = 7,
  kPrefsFirstLanguage = 9,
  kPrefsAddNotFound = 10,
  kPrefsAppendNotes = 11,
  kPrefsKeepOwnLog = 12,
  kPrefsStatisticsButton = 14,
  kPrefsErrorButton = 15,
  kPrefsTextLogButton = 16,
  kPrefsStatisticsFile = 17,
  kPrefsErrorFile = 18,
  kPrefsTextLogFile = 19,
  kPrefsDoubleNotes = 21,
  kPrefsTopText = 22,
};

extern const LocalizationTable LogPrefsLocalization;
