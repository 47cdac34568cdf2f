// The statistics report of the eighteen log operations: after an update
// run (read, applied, refused as errors or warnings, and the run's message
// counts) and for the List menu's statistics of a log (read per language).
#pragma once

// RunCounters (run_engine.h): read, applied, errors and warnings of the
// last run, or read and the two languages of the last statistics.
#include "run_engine.h"

inline constexpr int kReportStatistics = 0;
inline constexpr int kReportRun = 1;

// Writes the report anew at path: mode 1 the run report with its message
// sections, 0 the statistics (per language, without message sections).
void WriteRlogReport(const char* path, int mode);

// The List menu's statistics of CurrentLogFile (the task of the progress
// window); rlog.h declares it for the frame.
void RlogStatistics();
