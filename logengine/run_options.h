// The options of one update run: what to back up first, how to read the
// log's language, whether missing symptoms are created, how notes merge,
// whether applied records are copied into the user's own log, which
// records run and where the output files go. InitRunOptions sets the
// defaults of a mode; dialog 111 and the starters change them.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kRunPathRoom = 256;  // up to 255 characters
inline constexpr int kRunCommentRoom = 51;

extern int OptBackupRepertory;
extern int OptBackupLog;
extern char OptBackupFolder[kRunPathRoom];
extern char BackupBaseFolder[kRunPathRoom];
extern uint8_t OptLogFirstLanguage;
extern uint8_t OptAddNotFound;
extern uint8_t OptReplaceNotes;
extern int OptKeepOwnLog;
extern int OptCheckDoubleNotes;
extern long RunFirstRecord;
extern long RunLastRecord;
extern char RunComment[kRunCommentRoom];
extern char OptStatisticsFile[kRunPathRoom];
extern char OptErrorFile[kRunPathRoom];
extern char OptTextLogFile[kRunPathRoom];

// Modes: 1 automatic run, 2 the user's own log, 3 another log, 4 a text
// listing, 5 upgrade with association tables, 6 upgrade. Answers 1 when the
// options are set, 0 when the file box of mode 3 or 4 was cancelled (the
// defaults are set then too) or when the mode is outside 1 to 6 (nothing
// changes).
int InitRunOptions(int mode);

// The base of a text listing's output names: path without the extension of
// its file name (a '.' in a folder's name is no extension).
std::string RunOptionsTextBase(const std::string& path);

// Registers dialog 111 "Log file preferences" (once, at start-up).
void RunOptionsRegisterResources();
