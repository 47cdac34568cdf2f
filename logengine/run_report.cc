/*
 * Writes a table of counters, one tab-separated row per log operation and a total, either as the
 * report of an update run or as the statistics of a log. WriteRlogReport only prints what
 * RunCounters and, for a run, RunErrorCounts hold, so they must be filled before it is called.
 * RlogStatistics does that for a log by reading its records one after the other. Both uses share
 * RunCounters.Read, so the statistics replace the read counts of the last update run.
 */
#include "run_report.h"
#include "run_engine.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine_state.h"
#include "error_report.h"
#include "file_services.h"
#include "frame.h"
#include "progress.h"
#include "kit.h"
#include "win.h"
#include "zul.h"

namespace {

constexpr long kMsgOperationsHeading = 3198;
constexpr long kMsgAppliedHeading = 3199;
constexpr long kMsgErrorsHeading = 3200;
constexpr long kMsgWarningsHeading = 5549;
constexpr long kMsgWarningsSection = 5550;
constexpr long kMsgErrorsSection = 5551;
constexpr long kMsgFirstOperationName = 2629;  // then one per operation, and the total row
constexpr long kMsgCountingLog = 3197;
constexpr long kMsgCannotCreateReport = 3006;
constexpr long kMsgCannotOpenLog = 3004;

using File = WinFile;


// Prints the heading even when no slot matches, so a run without messages still shows both
// sections. A slot with count 0 is free, whatever kind it holds.
void WriteMessageSection(std::FILE* f, long headingId, int kind) {
  std::fprintf(f, "\n\n%s\n\n", RlogMessageText(headingId).c_str());
  for (const RunErrorCount& slot : RunErrorCounts) {
    if (slot.Kind != kind || slot.Count == 0) continue;
    // Slots keep 16-bit message numbers.
    const long id = static_cast<uint16_t>(slot.MsgId);
    // The text is padded and cut to 80 characters, which keeps the counts in one column.
    std::fprintf(f, "%-80.80s: %6ld\n", RlogMessageText(id).c_str(), static_cast<long>(slot.Count));
  }
}

// The operation's slot, or -1 for a code outside 1 to 18: such a record is
// counted in the total only.
int SlotOf(unsigned operation) {
  // Operation 1 goes to slot 0 and operation 18 to slot 17; slot 18 is left to the total.
  return operation >= 1 && operation <= kRunTotalSlot ? static_cast<int>(operation) - 1 : -1;
}

}  // namespace

void WriteRlogReport(const char* path, int mode) {
  DbVirtualClose(2);
  // Tested before the open because "w" empties an existing file at once.
  if (!ZulOutputPathAllowed(path)) {
    xvt_dm_post_note(RlogFormat(RlogMessageText(kMsgOutputRefused), path).c_str());
    return;
  }
  // A stored path ("..\log\KENT.rpt"), opened through the file layer.
  File f = WinOpenFile(path, "w");
  if (!f) {
    xvt_dm_post_note(RlogFormat(RlogMessageText(kMsgCannotCreateReport), path).c_str());
    return;
  }
  // Any mode other than kReportRun gets the statistics columns.
  const bool run = mode == kReportRun;
  std::fprintf(f.get(), "%-40.40s\t%8.8s", " ", RlogMessageText(kMsgOperationsHeading).c_str());
  if (run) {
    for (long id : {kMsgAppliedHeading, kMsgErrorsHeading, kMsgWarningsHeading}) {
      std::fprintf(f.get(), "\t%8.8s", RlogMessageText(id).c_str());
    }
  } else {
    std::fprintf(f.get(), "\t%8.8s\t%8.8s", "Lg.1", "Lg.2");
  }
  std::fputc('\n', f.get());
  for (size_t i = 0; i < kRunCounterSlots; ++i) {
    // Message numbers follow the slots: slot 0 takes 2629 and the total in slot 18 takes 2647.
    std::fprintf(f.get(), "%-40.40s\t%8ld", RlogMessageText(kMsgFirstOperationName + static_cast<long>(i)).c_str(),
                 RunCounters.Read[i]);
    if (run) {
      std::fprintf(f.get(), "\t%8ld\t%8ld\t%8ld", RunCounters.Applied[i], RunCounters.Errors[i],
                   RunCounters.Warnings[i]);
    } else {
      std::fprintf(f.get(), "\t%8ld\t%8ld", RunCounters.Language1[i], RunCounters.Language2[i]);
    }
    std::fputc('\n', f.get());
  }
  // The message counts belong to the last update run, not to a log's
  // statistics, so only the run report shows them.
  if (run) {
    WriteMessageSection(f.get(), kMsgWarningsSection, kRlogWarningKind);
    WriteMessageSection(f.get(), kMsgErrorsSection, kRlogErrorKind);
  }
}

void RlogStatistics() {
  // Clears the three counters the statistics use; the applied, error and warning counts of the
  // last run stay.
  for (size_t i = 0; i < kRunCounterSlots; ++i) {
    RunCounters.Read[i] = RunCounters.Language1[i] = RunCounters.Language2[i] = 0;
  }
  const ZulHandle log = ZulOpenRlog(CurrentLogFile, 0, 1);
  if (log == 0) {
    xvt_dm_post_note(RlogFormat(RlogMessageText(kMsgCannotOpenLog), CurrentLogFile, KovraError).c_str());
    // This runs as the progress window's task, so the early way out must close the window as well.
    ProgressClose();
    return;
  }
  const long total = DbCountEntries(log);
  const std::string line1 = RlogMessageText(kMsgCountingLog);
  ProgressUpdate(0, static_cast<int32_t>(total), line1.c_str(), nullptr);
  const std::string report = std::string(CurrentLogFile) + ".rpt";

  // The record's text lives inside RlogRecordBuffer, so no text buffer of
  // its own is needed here.
  long counter = 1;
  // A stop through ProgressContinue ends the loop just as the end of the log does, so the report
  // then holds the counts reached so far.
  for (int mode = kZulFirst; ProgressContinue != 0 && ZulFindFullRlog(log, &RlogRecordBuffer, 0, mode) == 0;
       mode = kZulNext) {
    const int slot = SlotOf(RlogRecordBuffer.Operation);
    // The first character of the text is the language digit: '0' counts as Lg.1, anything else as
    // Lg.2.
    const bool first = RlogRecordBuffer.Text[0] == '0';
    RunCounterRow& language = first ? RunCounters.Language1 : RunCounters.Language2;
    if (slot >= 0) {
      ++RunCounters.Read[slot];
      ++language[slot];
    }
    // Outside the slot test, so a record with an unknown operation such as 250 still counts here.
    ++RunCounters.Read[kRunTotalSlot];
    ++language[kRunTotalSlot];
    ProgressUpdate(static_cast<int32_t>(counter++), static_cast<int32_t>(total), nullptr, nullptr);
  }
  DbCloseFile(log);
  WriteRlogReport(report.c_str(), kReportStatistics);
  ProgressUpdate(100, 100, nullptr, nullptr);
  ProgressClose();
  ShowInViewer(report);
}
