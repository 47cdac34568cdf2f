// The log run: applies every record of the log CurrentLogFile to the
// current repertory, writes what it did into the run's output files, copies
// applied records into the user's own log when asked, and ends with the
// end-of-run box, the report and the viewer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "rlog_records.h"
#include "zul.h"

// Per-operation counts of the last run (slot operation - 1), the last slot
// the total over all codes. The run fills read to warnings; the statistics
// fill the two language rows.
inline constexpr size_t kRunCounterSlots = 19;
inline constexpr size_t kRunTotalSlot = kRunCounterSlots - 1;
using RunCounterRow = std::array<long, kRunCounterSlots>;
struct RunCounterTable {
  RunCounterRow Read{};
  RunCounterRow Applied{};
  RunCounterRow Errors{};
  RunCounterRow Warnings{};
  RunCounterRow Language1{};
  RunCounterRow Language2{};
};
extern RunCounterTable RunCounters;
// The records the last run copied into the user's own log (0 when it kept
// none).
extern long OwnLogCopies;

// Run-mode flags: the conversion to a new edition, and an unattended run
// (which moves its log into "done" and ends the program).
extern uint8_t AtMode;
extern int BatchRun;
// 1 when a "/RUN" job asked for the extraction rebuild after its run.
extern int DoExtract;
// 2 when the current repertory's descriptor asks for the second
// cross-reference style, else 1; set when a run starts.
extern uint8_t CrossRefStyle;

// The note work buffers of a run, nullptr outside one; NoteWorkTextSize
// bytes each.
inline constexpr size_t kRunNoteWorkSize = 4097;
extern char* NoteWorkText1;
extern char* NoteWorkText2;
extern size_t NoteWorkTextSize;

// The tables only the run itself opens, 0 outside a run: the log being
// run, the user's own log, the paired repertory's symptom table and the
// symptom-relations table.
extern ZulHandle RunLogTable;
extern ZulHandle OwnLogTable;
extern ZulHandle PairedSymptomTable;
extern ZulHandle RelationTable;

// Messages of the run.
inline constexpr long kMsgRunProgress = 3150;
inline constexpr long kMsgLogNotOpened = 3004;   // path, code
inline constexpr long kMsgNoMemory = 31;
inline constexpr long kMsgTableNotOpened = 2626;  // path, code
inline constexpr long kMsgFileNotCreated = 2627;  // path
inline constexpr long kMsgRunClean = 7063;
inline constexpr long kMsgRunHadErrors = 5605;  // errors total
inline constexpr long kMsgCancelButton = 45;
inline constexpr long kMsgLogReadFailed = 9820;   // code
inline constexpr long kMsgOwnLogIsRunLog = 9821;  // path
inline constexpr long kMsgBadRange = 9822;        // answer
inline constexpr long kMsgOutputRefused = 9830;   // path
inline constexpr long kMsgCheckpointLost = 9832;  // records, code
inline constexpr long kMsgTablesBehind = 9833;    // table paths

// The first of the run's outputs (text log, applied records, error file,
// report) that may not be written because it names a table open now, a
// file of the log to run or of the current repertory's tables, or another
// of the outputs; empty when all four may be written.
std::string RefusedRunOutput();

// Starts the text viewer on the file at path (a run's outputs, a listing).
void ShowInViewer(const std::string& path);

// Runs CurrentLogFile against CurrentCatalog with the run options; the task
// of the progress window.
void ApplyRlogFile();

// The record range of an answer "n", "n-m", "n-" or "": RunFirstRecord is
// the number at the start (0 when none), RunLastRecord 99999999 unless a
// number follows the '-'. Answers 0 and leaves both alone when the answer
// holds anything but digits, blanks and one '-'.
int ParseRunRange(const char* answer, long* first, long* last);
// The same into RunFirstRecord and RunLastRecord; a refused answer shows
// note 9822 and answers 0.
int SetRunRange(const char* answer);

// ---- calls of the run into the pre-check and the extraction rebuild -------

// The pre-check of a record found by its path: 1 the record may go on, 0
// rejected (its entry is in the error file).
int CheckRlogSymptom(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                     ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle linkTable,
                     ZulHandle relationTable, ZulHandle pairedSymptomTable, int checkMode, int addNotFound,
                     int atMode, long* nextFreeId, ZulHandle ownLog, ZulHandle runLog);
void RemoveDoubleNotes();
// Rebuilds the extraction table from the symptoms (extract_rebuild.cc).
void RebuildExtractTable();
