// The starters of the update runs: each gives the run the options of its
// kind, takes the backup before it and starts the run in the progress
// window. Also the transfer dialog (110), which carries a user's additions
// over to a new repertory edition.
#pragma once

#include <cstdint>

#include "kit.h"
#include "rlog.h"
#include "zul.h"

inline constexpr int kTransferDlgRes = 110;
inline constexpr int kTransferStartCtl = 1;
inline constexpr int kTransferCancelCtl = 2;
inline constexpr int kTransferNewLabelCtl = 3;
inline constexpr int kTransferLogLabelCtl = 4;
inline constexpr int kTransferNewCtl = 5;
inline constexpr int kTransferLogCtl = 6;
inline constexpr int kTransferNewBrowseCtl = 7;
inline constexpr int kTransferLogBrowseCtl = 8;
inline constexpr int kTransferOldLabelCtl = 9;
inline constexpr int kTransferOldCtl = 10;
inline constexpr int kTransferOldBrowseCtl = 11;
inline constexpr int kTransferGroupCtl = 12;

// Registers dialog 110 (once, at start-up).
void UpdateCommandsRegisterResources();

// The user's own log, another log (asks a comment and a record range) and
// a text listing (asks a comment), started by OK of dialog 111.
void UpdateFromOwnRlog();
void UpdateFromOtherRlog();
void UpdateFromTextLog();
// Runs the log on the catalogue entry of that number (kind 1); batch 1 for
// "/RUN". Closes CatalogHandle, opening it first when the caller has not.
void StartRepertoryUpdate(uint16_t number, int batch);
// StartRepertoryUpdate on the current repertory, as a batch run.
void RunLogWithCurrentCatalog();
// The transfer of additions to the new edition: the log is CurrentLogFile,
// the old edition OldRepAbbrev and the new one CurrentCatalog.
void StartTransferAdditions();
// TransferAdditionsDlgHandler (rlog.h) is dialog 110's handler.

// Asks for the record range ("n", "n-m", "n-", or empty for the whole log)
// and sets RunFirstRecord and RunLastRecord. false on Cancel, and on an
// answer that is not a range (a note says so); the range then stays as it
// was.
bool AskRecordRange();

// What the starters run in the progress window. Tests put their own to see
// the options a run starts with.
using UpdateRunTask = void (*)();
extern UpdateRunTask RlogRunTask;     // ApplyRlogFile
extern UpdateRunTask TextLogRunTask;  // ApplyTextLogFile

// ---- shared state of the runs ---------------------------------------------

// The old edition's abbreviation of the last transfer or upgrade.
extern char OldRepAbbrev[11];
// The files of user-defined remedies and authors named on the command line
// (empty: none).
extern char UserRemediesLog[260];
extern char UserAuthorsLog[260];

// The run of a text listing (text_run.cc).
void ApplyTextLogFile();

// The backup a starter takes before its run (of the repertory's folder, for
// that abbreviation), handed over at start-up by the program; it answers
// whether the run may go on, and the starter stops when it may not. Unset,
// the runs go on as with both backup options off.
using PreUpdateBackup = bool (*)(const char* folder, const char* abbrev);
void UpdateCommandsSetBackup(PreUpdateBackup backup);

// Fills the transfer dialog's repertory field (TransferDlgField) with a
// repertory just chosen in dialog 101; nothing while the dialog is closed.
void TransferDlgTakeChoice(const CatalogRecord& chosen);
// Bring the catalogues up to date from UserRemediesLog / UserAuthorsLog
// (user_udef.cc).
void ImportUserRemedies();
void ImportUserAuthors();
