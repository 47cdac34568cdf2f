// What the cases download hands the upload that follows it, and the paths
// both take from the cases base path.
#pragma once

#include <ctime>
#include <string>

#include "zul.h"

// The last download of this process. The upload puts its tables in place
// of the live ones only after a download of the same base and dump that
// backed up both data files and wrote both dumps whole.
struct CasesDownloadOutcome {
  std::string base, dump;
  bool data1BackedUp = false, data2BackedUp = false;
  bool dump1Written = false, dump2Written = false;
};
extern CasesDownloadOutcome LastCasesDownload;

// The time of a repair, in seconds since 1970 (a test sets its own).
extern std::time_t (*CasesRepairClock)();

// The cases base path after its last backslash (the whole path without
// one): the name of its backup copies.
std::string CasesBaseName(const std::string& base);
// The temporary tables of the upload: the cases file's folder (the base up
// to and including its last backslash) followed by the dump base.
std::string CasesTemporaryBase(const std::string& base, const std::string& dump);

// Whether two cases base paths name the same files, as the file layer
// opens them (case ignored where the exact name is missing, "." and ".."
// resolved, links followed).
bool SameCasesFile(const std::string& a, const std::string& b);

// The record counts of the rebuild phase's two count lines: opened with
// their indexes; a table that does not open gets its "cannot count" line.
class CasesReport;
void ReportCasesCounts(CasesReport& report, const std::string& base);
// The rebuild phase between its banners: the counts before, the library's
// rebuild or the batch program's, the counts after.
void RebuildCasesPhase(CasesReport& report, const std::string& base);
