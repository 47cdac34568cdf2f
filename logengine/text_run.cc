// The run of a text listing: the log run's set-up, tables, checkpoints and
// end (run_parts.h), with the listing read entry by entry instead of a log
// table.
#include "text_run.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "config.h"
#include "dispatch.h"
#include "engine_state.h"
#include "frame.h"
#include "error_report.h"
#include "kit.h"
#include "progress.h"
#include "run_engine.h"
#include "run_lookups.h"
#include "run_options.h"
#include "run_parts.h"
#include "text_entry_reader.h"
#include "text_listing.h"
#include "update_commands.h"
#include "win.h"

using namespace run_parts;

namespace {

constexpr size_t kSeparatorDashes = 10;
constexpr size_t kCountedLineRoom = 512;  // 511 characters and the end

std::string InLogFolder(const char* name) { return std::string(LogFileDir) + "\\" + name; }

// Lines whose first ten characters are dashes, each read as at most 511
// characters; the input is back at its start afterwards.
long CountSeparators(std::FILE* input) {
  long count = 0;
  char line[kCountedLineRoom];
  bool lineStart = true;
  while (std::fgets(line, sizeof line, input) != nullptr) {
    const size_t length = std::strlen(line);
    if (lineStart && length >= kSeparatorDashes && std::strspn(line, "-") >= kSeparatorDashes) ++count;
    lineStart = length > 0 && line[length - 1] == '\n';
  }
  std::clearerr(input);
  std::fseek(input, 0, SEEK_SET);
  return count;
}

struct TextRunOutcome {
  long errors = 0;
  long warnings = 0;
  bool noteApplied = false;
  bool ownLogSkipped = false;
  bool setUpDone = false;
};

TextRunOutcome Run() {
  TextRunOutcome out;
  ResetRunCounts();
  const RunLookupScope lookups;
  RunResources run;
  if (!AllocateNoteWork(run, kTextRunNoteWorkSize)) return out;
  OptLogFirstLanguage = 1;

  DbVirtualClose(2);
  // Binary: the reader's places are byte offsets.
  const WinFile input = WinOpenFile(CurrentLogFile, "rb");
  if (!input) {
    Note(Fill(kMsgFileNotCreated, {CurrentLogFile}));
    return out;
  }
  Note(RlogMessageText(kMsgTextRunStarts));
  const long total = CountSeparators(input.get());
  if (total == 0) {
    std::string question = RlogMessageText(kMsgNoSeparator);
    // The question follows the statement in the same line.
    if (!question.empty() && question.back() != ' ') question += ' ';
    question += RlogMessageText(kMsgNoSeparatorAsk);
    const std::string yes = RlogMessageText(kMsgYesButton);
    const std::string no = RlogMessageText(kMsgNoButton);
    if (xvt_dm_post_ask(yes.c_str(), no.c_str(), nullptr, question.c_str()) != RESP_DEFAULT) return out;
  }
  const std::string progressLine = RlogMessageText(kMsgRunProgress);
  ProgressUpdate(0, 100, progressLine.c_str(), "");

  RlogRecord& record = RlogRecordBuffer;
  bool keepOwnLog = false;
  long nextOwnId = 1;
  if (!OpenOwnLog(CurrentLogFile, keepOwnLog, out.ownLogSkipped, nextOwnId)) return out;
  if (OpenRepertoryTables(run) == 0) return out;
  // A relations table that cannot be opened is left out without a word.
  const bool currentIsC = OpenPairedTables(false) == 1;

  if (const std::string refused = RefusedTextRunOutput(); !refused.empty()) {
    Note(Fill(kMsgOutputRefused, {refused}));
    return out;
  }
  run.textLog = OpenOutput(TextRunOutput(TextRunFile::kTextLog));
  run.applied = OpenOutput(TextRunOutput(TextRunFile::kApplied));
  run.errors = OpenOutput(TextRunOutput(TextRunFile::kErrors));
  RunCheckpoints checkpoints({run.textLog.get(), run.applied.get(), run.errors.get()}, {&out.errors, &out.warnings});
  if (!BeginCheckpoints(run, checkpoints)) return out;
  const RunCheckpoints::Outputs lines = checkpoints.Streams();
  std::FILE* const errorFile = lines.errors;
  const TextListingSettings listing = EngineListingSettings();
  out.setUpDone = true;

  auto count = [](RunCounterRow& row, int slot) {
    if (slot >= 0 && slot < static_cast<int>(kRunTotalSlot)) ++row[slot];
    ++row[kRunTotalSlot];
  };
  // The places of the entries of the checkpoint being made, to name them
  // again when a commit fails.
  std::map<int32_t, TextEntryPlace> places;

  TextEntryPlace place;
  bool parsed = false;
  // The next entry; a rejected one is already reported and copied, and
  // counts once in the run's errors. false at the end of the input.
  auto readNext = [&] {
    const int answer = ReadRlogEntryFromText(input.get(), errorFile, lines.textLog, record, listing, &place);
    if (answer == 1 && KovraError == kTextInputEnd) return false;
    if (answer == 0) ++out.errors;
    parsed = answer == 1;
    return true;
  };
  // The entry again as the listing has it.
  auto reread = [&](const TextEntryPlace& at, RlogRecord& into) {
    std::fseek(input.get(), at.start, SEEK_SET);
    ReadRlogEntryFromText(input.get(), nullptr, nullptr, into, listing, nullptr);
    std::fseek(input.get(), at.end, SEEK_SET);
  };
  auto copyToTextLog = [&] {
    if (lines.textLog) CopyTextEntryToFile(input.get(), lines.textLog, place);
  };

  long counter = 0;
  bool more = readNext();
  while (ProgressContinue && more && static_cast<uint32_t>(record.RlogId) <= static_cast<uint32_t>(RunLastRecord)) {
    xvt_app_process_pending_events();
    const TextEntryPlace entry = place;
    const bool process = parsed && static_cast<uint32_t>(record.RlogId) >= static_cast<uint32_t>(RunFirstRecord) &&
                         record.Operation != 0;
    if (process) {
      const int32_t recordId = record.RlogId;
      places[recordId] = entry;
      checkpoints.RecordBegin(recordId);
      const int slot = record.Operation - 1;
      count(RunCounters.Read, slot);
      const bool pairFirst = currentIsC && (record.Operation == 16 || record.Operation == 17);
      const ZulHandle symptoms = pairFirst ? PairedSymptomTable : SymptomTable;
      const ZulHandle paired = pairFirst ? SymptomTable : PairedSymptomTable;
      auto reject = [&](bool isError) {
        CountRunError();
        if (isError) {
          ++out.errors;
          count(RunCounters.Errors, slot);
        } else {
          ++out.warnings;
          count(RunCounters.Warnings, slot);
        }
      };
      if (record.SymptomId == 0 &&
          CheckRlogSymptom(record, errorFile, symptoms, run.extracts, run.word1, run.word2, run.notes, run.links,
                           RelationTable, paired, 1, OptAddNotFound, 0, nullptr, 0, 0) == 0) {
        // Whatever the kind of its entry, a rejection is an error here.
        reject(true);
        copyToTextLog();
      } else {
        const int flag = record.Operation == 4 ? OptReplaceNotes : 1;
        const int verdict = ApplyRlogOperation(record, errorFile, symptoms, run.extracts, run.word1, run.word2,
                                               run.notes, run.links, RelationTable, paired, 0, flag, RunComment,
                                               run.views);
        if (verdict == kRlogApplied) {
          count(RunCounters.Applied, slot);
          if (record.Operation == 4) out.noteApplied = true;
          reread(entry, record);
          if (lines.applied) ReportRlogError(lines.applied, kAppliedRecordMsg, record, nullptr, 0);
          if (keepOwnLog) {
            // Its unique id as the listing gives it.
            SaveOwnLogCopy(record, nextOwnId, errorFile, recordId);
            record.RlogId = recordId;
            DbVirtualClose(1);
          }
        } else {
          // Operation 10 too: an error is an error here.
          reject(verdict == kRlogError);
          DbVirtualClose(1);
          copyToTextLog();
        }
      }
      const RunCheckpoints::Next next = checkpoints.RecordEnd();
      if (next == RunCheckpoints::Next::kStop) break;
      if (next == RunCheckpoints::Next::kSameRecord) {
        std::fseek(input.get(), entry.start, SEEK_SET);
        more = readNext();
        continue;
      }
    }
    ProgressUpdate(static_cast<int32_t>(counter), static_cast<int32_t>(total), nullptr, nullptr);
    ++counter;
    more = readNext();
  }

  bool lostCheckpoint = !checkpoints.lost().empty();
  if (!lostCheckpoint && !checkpoints.Finish()) lostCheckpoint = true;
  if (lostCheckpoint) {
    ReportLostCheckpoint(
        run, checkpoints.lost(),
        [&](int32_t id, RlogRecord& r) {
          const auto at = places.find(id);
          if (at == places.end()) return false;
          reread(at->second, r);
          return true;
        },
        record, out.errors);
  }
  return out;
}

}  // namespace

std::string TextRunOutput(TextRunFile file) {
  switch (file) {
    case TextRunFile::kTextLog:
      return OptTextLogFile[0] != '\0' ? std::string(OptTextLogFile) : InLogFolder("logtext.txt");
    case TextRunFile::kApplied: return InLogFolder("logtext.ok");
    case TextRunFile::kErrors:
      return OptErrorFile[0] != '\0' ? std::string(OptErrorFile) : InLogFolder("logtext.err");
    case TextRunFile::kReport: return WithDefault(OptStatisticsFile, ".rpt");
  }
  return {};
}

std::string RefusedTextRunOutput() {
  const std::array<std::string, 4> outputs = {
      TextRunOutput(TextRunFile::kTextLog), TextRunOutput(TextRunFile::kApplied),
      TextRunOutput(TextRunFile::kErrors), TextRunOutput(TextRunFile::kReport)};
  // The listing is the input being read.
  return FirstRefusedOutput(outputs, {CurrentLogFile});
}

void ApplyTextLogFile() {
  const TextRunOutcome out = Run();
  if (!out.setUpDone) return;
  if (OptCheckDoubleNotes && out.noteApplied) RemoveDoubleNotes();
  if (out.ownLogSkipped) Note(Fill(kMsgOwnLogIsRunLog, {CurrentLogFile}));
  // Asked after a clean run too, with its 0.
  AskShowErrors(out.errors, TextRunOutput(TextRunFile::kErrors));
}
