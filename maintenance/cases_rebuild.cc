// The rebuild phase of the cases repair: the record counts before and
// after, and the index rebuild, by the data library or, when the setting
// RebuildVersion8 is not 0, by the external "caserep8.bat".
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "cases_repair.h"
#include "cases_report.h"
#include "config.h"
#include "frame.h"
#include "kit.h"
#include "progress.h"
#include "win.h"

namespace {

constexpr long kMsgRebuilding = 3003;  // "%s": the table being rebuilt
constexpr char kBatchProgram[] = "caserep8.bat";
constexpr char kBatchBase[] = "..\\cases\\casedbr";
constexpr char kBatchMarker[] = "caserep.ok";
constexpr const char* kExtensions[] = {".da1", ".id1", ".da2", ".id2"};

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int RebuildVersion() {
  char value[15] = "0";
  GetPrivateProfileStringA("System section", "RebuildVersion8", "0", value, sizeof value, IniFilePath);
  return std::atoi(value);
}

void LibraryRebuild(CasesReport& report, const std::string& base) {
  report.Print("---> REBUILD WITH VERSION 10 TOOLS <-----\n\n");
  report.Print("---> REBUILD DA1\n");
  const int16_t result1 = static_cast<int16_t>(ZulRebuildCas1(base.c_str(), 0, 1));
  report.Print("                Result = %d\n", {result1});
  report.Print("---> REBUILD DA2\n\n");
  const int16_t result2 = static_cast<int16_t>(ZulRebuildCas2(base.c_str(), 0, 1));
  report.Print("                Result = %d\n", {result2});
}

// Deletes the batch exchange's files; false when one of them is still
// there afterwards.
bool ClearBatchFiles(CasesReport& report, bool withMarker) {
  bool cleared = true;
  for (const char* ext : kExtensions) {
    const std::string file = std::string(kBatchBase) + ext;
    if (Exists(file)) DeleteFileA(file.c_str());
    if (Exists(file)) {
      report.Print("---> %s cannot be deleted\n", {file});
      cleared = false;
    }
  }
  if (withMarker) {
    if (Exists(kBatchMarker)) DeleteFileA(kBatchMarker);
    if (Exists(kBatchMarker)) {
      report.Print("---> %s cannot be deleted\n", {kBatchMarker});
      cleared = false;
    }
  }
  return cleared;
}

// Whether the marker can be opened for reading.
bool MarkerThere() { return WinOpenFile(kBatchMarker, "rb") != nullptr; }

// Waits, keeping the interface alive, until the marker appears or the
// program has ended; answers whether the marker appeared.
bool WaitForMarker(const WinStartedProgram& program) {
  for (;;) {
    if (MarkerThere()) return true;
    if (!program.StillRunning()) {
      // It may have made the marker just before it ended.
      return MarkerThere();
    }
    xvt_app_process_pending_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void BatchRebuild(CasesReport& report, const std::string& base) {
  report.Print("---> REBUILD WITH VERSION 8 TOOLS <-----\n\n");
  const std::string line = FillTemplate(Message(kMsgRebuilding), {base});
  ProgressUpdate(0, 100, line.c_str(), nullptr);
  report.Print("\n");

  // Files of an earlier repair are never handed over or copied back, and
  // a marker left behind would end the wait at once.
  if (!ClearBatchFiles(report, true)) {
    report.Print("---> The rebuild with caserep8.bat is not done: nothing is copied back\n\n");
    return;
  }
  for (const char* ext : {".da1", ".da2"}) {
    const std::string source = base + ext, copy = std::string(kBatchBase) + ext;
    if (!CopyFileA(source.c_str(), copy.c_str(), 1)) {
      report.Print("Cannot copy %s on %s\n", {source, copy});
      report.Print("---> The rebuild with caserep8.bat is not done: nothing is copied back\n\n");
      ClearBatchFiles(report, false);
      return;
    }
    report.Print("Copy %s on %s\n", {source, copy});
  }
  report.Close();

  WinStartedProgram program;
  const bool started =
      ShellExecuteProgramA(nullptr, "open", kBatchProgram, kBatchBase, nullptr, SW_SHOWMINIMIZED, &program) > 32 &&
      program.Held();
  const bool done = started && WaitForMarker(program);

  report.Open();
  if (!started) {
    report.Print("---> caserep8.bat cannot be started: nothing is copied back\n\n");
    ClearBatchFiles(report, false);
    return;
  }
  if (!done) {
    report.Print("---> caserep8.bat ended without caserep.ok: nothing is copied back\n\n");
    ClearBatchFiles(report, false);
    return;
  }
  for (const char* ext : kExtensions) {
    const std::string from = std::string(kBatchBase) + ext, to = base + ext;
    if (CopyFileA(from.c_str(), to.c_str(), 0)) {
      report.Print("Re-Copy %s on %s\n", {from, to});
    } else {
      report.Print("Cannot re-copy %s on %s\n", {from, to});
    }
  }
  report.Print("\n");
  ClearBatchFiles(report, false);
}

}  // namespace

void ReportCasesCounts(CasesReport& report, const std::string& base) {
  ZulHandle cases = ZulOpenCas1(base.c_str(), 1, 1);
  if (KovraError == 0 && cases != 0) {
    report.Print("      Number of cases: %ld\n", {DbCountEntries(cases)});
  } else {
    report.Print("     Cannot count cases, index in corrupted\n");
  }
  DbCloseFile(cases);
  ZulHandle entries = ZulOpenCas2(base.c_str(), 1, 1);
  if (KovraError == 0 && entries != 0) {
    report.Print("      Number of symptoms: %ld\n", {DbCountEntries(entries)});
  } else {
    report.Print("     Cannot count symptoms, index in corrupted\n");
  }
  DbCloseFile(entries);
}

void RebuildCasesPhase(CasesReport& report, const std::string& base) {
  report.Banner("REBUILD PHASE");
  report.Print("Number of records before rebuild:\n\n");
  ReportCasesCounts(report, base);
  report.Print("\n");
  if (RebuildVersion() == 0) {
    LibraryRebuild(report, base);
  } else {
    BatchRebuild(report, base);
  }
  report.Print("Number of records after rebuild:\n\n");
  ReportCasesCounts(report, base);
  report.Print("\n\n");
  report.Banner("END OF REBUILD PHASE");
}
