// The pieces of the log run that the run of a text listing shares with it:
// counters, note buffers, own log, the repertory's tables and its pair,
// the outputs and their check, the checkpoints' start and the end of the
// run. Only the two runs use them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fill.h"
#include "rlog_records.h"
#include "run_at.h"
#include "run_checkpoint.h"
#include "win.h"
#include "zul.h"

namespace run_parts {

// A message text filled in order by args (paths and answers are values,
// never templates).
std::string Fill(long id, std::initializer_list<FillArg> args);
void Note(const std::string& text);
// option, or CurrentLogFile with extension when option is empty.
std::string WithDefault(const char* option, const char* extension);

// An output file of the run, closed when the run ends.
using OutputFile = WinFile;
// Opens an output for writing; a note names a file that cannot be made.
OutputFile OpenOutput(const std::string& path);

// Everything a run opens, released in one place whichever way it ends
// (the progress window closed too).
struct RunResources {
  ZulHandle extracts = 0, word1 = 0, word2 = 0, notes = 0, links = 0, views = 0;
  std::unique_ptr<char[]> note1, note2;
  OutputFile textLog, applied, errors;
  // The At mode's tables, lists and buffer; none outside that mode.
  std::unique_ptr<AtRun> at;
  ~RunResources();
};

// Counters, error counts, own-log copies and the cross-reference style of
// the current repertory, as a run starts.
void ResetRunCounts();
// Allocates the note work buffers of size bytes; false (its note shown)
// when it cannot.
bool AllocateNoteWork(RunResources& run, size_t size);

// The user's own log when OptKeepOwnLog asks for it. keep says whether
// copies are made (not into the log being read, readPath, which sets
// skipped), nextId the id of the next copy. false when the own log can be
// neither opened nor created (its note shown).
bool OpenOwnLog(const std::string& readPath, bool& keep, bool& skipped, long& nextId);
// Adds record to the own log under the next id, its comment emptied; a
// copy that fails gets its error entry, naming entryId (AddToOwnLog).
void SaveOwnLogCopy(RlogRecord& record, long& nextId, std::FILE* errorFile, int32_t entryId);

// Opens the repertory's tables; 0 when one failed (its note shown).
int OpenRepertoryTables(RunResources& run);
// Opens the pair's symptom table and the relations table; CurrentCatalog
// ends as it began. Answers 1 when the current repertory is the 'C' side.
// noteMissingRelations: a relations table that cannot be opened is noted.
int OpenPairedTables(bool noteMissingRelations);

// The first of outputs that may not be written: it names a table open
// now, one of read, a file of the current repertory's tables, or another
// of outputs; empty when all may be written.
std::string FirstRefusedOutput(std::span<const std::string> outputs, std::vector<std::string> read);

// Says once which tables an earlier run left behind, then opens the
// checkpoint group over the repertory's tables; false (its note shown)
// when the group cannot be opened.
bool BeginCheckpoints(const RunResources& run, RunCheckpoints& checkpoints);

// After a failed commit: the error file names the records that did not
// reach the tables (refind reads one back by id into record), and the run
// counts the failure once in errors.
void ReportLostCheckpoint(const RunResources& run, const std::vector<int32_t>& lost,
                          const std::function<bool(int32_t, RlogRecord&)>& refind, RlogRecord& record, long& errors);

// The question of message 5605 with errors; "OK" shows errorFile and then
// writes and shows the report.
void AskShowErrors(long errors, const std::string& errorFile);
// Writes the report (OptStatisticsFile, or CurrentLogFile with ".rpt") and
// shows it.
void WriteAndShowReport();

}  // namespace run_parts
