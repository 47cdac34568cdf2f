// Backup and restore through the external backup program: the copy list
// "backup\backup.txt" that it carries out, its start, and the wait until it
// has deleted the list. Dialog 112 and the backup before an update run
// share them.
#pragma once

#include <string>
#include <vector>

#include "kit.h"
#include "win.h"

inline constexpr int kBackupRestoreDlgRes = 112;
enum BackupDlgCtl {
  kBackupOk = 1,
  kBackupCancel = 2,
  kBackupLogBox = 3,
  kBackupFolderButton = 4,
  kBackupFolderEdit = 5,
  kBackupGroup = 6,
  kBackupKeynotesBox = 7,
  kBackupCasesBox = 8,
  kBackupPatientBox = 9,
  kBackupRepertoryBox = 10,
  kBackupHelp = 11,
  kBackupPlotrixBox = 12,
  kBackupFolderCombo = 13,
  kBackupSystemBox = 14,
  kBackupBinBox = 15,
  kBackupFreenotesBox = 16,
};

// The categories of dialog 112 besides OptBackupRepertory and OptBackupLog
// (run_options.h), 0 or 1 each; the values of the last OK.
extern int OptBackupKeynotes;
extern int OptBackupCases;
extern int OptBackupPatient;
extern int OptBackupPlotrix;
extern int OptBackupSystem;
extern int OptBackupBin;
extern int OptBackupFreenotes;

// ---- the copy list ----------------------------------------------------------

// The list, relative to the program folder.
inline constexpr char kBackupCopyList[] = "backup\\backup.txt";

// The program folder in the stored form (the current folder).
std::string BackupProgramFolder();
// The program folder cut at its last backslash (searched from its last
// character down to its second); empty without one.
std::string BackupTopFolder(const std::string& programFolder);
// A configured path beginning with ".." put under the top folder; any
// other path as it is.
std::string BackupParentRule(const std::string& top, const std::string& path);

struct BackupFlags {
  bool repertory = false, log = false, keynotes = false, cases = false, patient = false, plotrix = false,
       system = false, bin = false, freenotes = false;
};
// What the lines are made of: the top folder, the backup folder, the open
// repertory's folder (ending in a backslash; empty while none is open) and
// the configured folders and files.
struct BackupPlaces {
  std::string top, backup, repertory;
  std::string logDir, casesBase, patientBase, plotrixDir;
};
enum class CopyDirection { Backup, Restore };
// The list's lines, each "source|target" and CR LF, in category order; the
// repertory's line is followed by its concepts twin when its folder name
// holds "velm" in any case.
std::vector<std::string> BackupCopyLines(CopyDirection direction, const BackupFlags& flags,
                                         const BackupPlaces& places);
// The lines of the backup before an update run: the repertory's folder,
// then the log about to run and the user's own log of the repertory.
struct PreUpdatePlaces {
  std::string top, backup, repertory, abbrev, currentLog, logDir;
};
std::vector<std::string> PreUpdateCopyLines(bool repertory, bool log, const PreUpdatePlaces& places);

// base, a backslash, the date as eight digits, '_' and the time as six;
// the base stays as it is. At most 255 characters.
std::string TimeStampedBackupDir(const std::string& base);
void MakeTimeStampedDirName(const char* base, char* out);

// Fills a combo box with the plain folders under BackupBaseFolder; its text
// becomes the last one added, or the search pattern when none was.
void FillBackupDirList(WINDOW list);

// ---- the backup program ---------------------------------------------------

// Starts "backup\" + BackupApp on the list's full path in the program
// folder; the started program, or null when it could not be started.
HANDLE LaunchBackupApp();
// "backup\" + BackupApp as the settings name it now.
std::string BackupProgramName();

enum class BackupWaitEnd { Done, NotStarted, ExitedWithList, Cancelled };
// Writes the list anew; false (and a note 5613) when it cannot be created.
bool WriteBackupCopyList(const std::vector<std::string>& lines);
// Starts the program and waits, in a progress window with a Cancel and
// under the busy guard, until the list is gone, the program has ended
// without deleting it, or the user cancels. Every end but Done has had
// its note and the list deleted.
BackupWaitEnd RunBackupProgram();

void BackupSelectedFiles();
void RestoreSelectedFiles();
// Whether a wait of dialog 112's OK is under way (its controls are
// disabled then, and close requests ignored).
bool BackupDialogWaiting();
