// What a log run on the headless toolkit showed, for the engine's tests,
// which run against the real frame.
#pragma once

#include <string>
#include <vector>

#include "run_engine.h"
#include "run_options.h"

namespace run_test {

// The command lines of the programs started while the lines were printed
// (the headless back-end prints each start as "start: COMMAND").
std::vector<std::string> Started(const std::vector<std::string>& lines);
// The run options of a plain run: nothing copied into the own log, the
// log's language as the repertory's first, no double-notes check, the
// whole log, the outputs named after it, not a batch.
// Inline, so the benchmark, which links no test library, shares it.
inline void UsePlainRunOptions() {
  OptKeepOwnLog = 0;
  OptLogFirstLanguage = 1;
  OptCheckDoubleNotes = 0;
  RunFirstRecord = 0;
  RunLastRecord = 99999999;
  OptTextLogFile[0] = OptErrorFile[0] = OptStatisticsFile[0] = '\0';
  BatchRun = 0;
}
// True once the program's one exit routine has run (it closes the message
// table, which a test opens before its run).
bool ProgramEnded();

}  // namespace run_test
