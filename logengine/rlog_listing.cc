#include "rlog_listing.h"

#include <cstdio>
#include <string>
#include <vector>

#include "catalog_choice.h"
#include "custom_log_dialog.h"
#include "engine_state.h"
#include "error_report.h"
#include "fill.h"
#include "frame.h"
#include "progress.h"
#include "run_engine.h"
#include "text_listing.h"
#include "win.h"

namespace {

void Note(const std::string& text) { xvt_dm_post_note(text.c_str()); }
std::string Fill(long id, std::initializer_list<FillArg> args) { return FillTemplate(RlogMessageText(id), args); }

std::string ListingPath() { return std::string(CurrentLogFile) + ".txt"; }
std::string ExportPath() { return std::string(CurrentLogFile) + "_2.txt"; }

// Which part of the log a listing walks, and what it does with a record.
struct ListingJob {
  bool complete = false;  // every record by id, with the export
  RlogListFilter filter;  // otherwise the records of the filter's dates
};

// Everything a listing takes, released in one place whichever way it ends;
// every end closes the progress window.
struct ListingResources {
  ZulHandle log = 0;
  WinFile listing, exportFile;

  ~ListingResources() {
    DbCloseFile(log);
    DbCloseFile(SymptomTable);
    SymptomTable = 0;
    listing.reset();
    exportFile.reset();
    ProgressUpdate(100, 100, nullptr, nullptr);
    ProgressClose();
  }
};

// Creates an output file after the output check: it may name neither the
// log, nor the repertory's symptom table, nor the listing's other file.
WinFile CreateOutput(const std::string& path, const std::string& other) {
  const std::string log = CurrentLogFile;
  std::vector<std::string> taken = {log + ".dat", log + ".idx", other};
  if (const char* symptoms = CurrentCatalog.Repertory.SymptomPath; *symptoms != '\0') {
    taken.push_back(std::string(symptoms) + ".dat");
    taken.push_back(std::string(symptoms) + ".idx");
  }
  if (!ZulOutputPathAllowed(path, taken)) {
    Note(Fill(kMsgOutputRefused, {path}));
    return {};
  }
  // Binary: every line of a listing ends with the CR LF it writes itself.
  WinFile file = WinOpenFile(path, "wb");
  if (!file) Note(Fill(kMsgListingFileNotCreated, {path}));
  return file;
}

// Opens the current repertory's symptom table for the numbers and
// positions; answers the library's code when it does not open (12 when no
// repertory has been chosen, so there is no table to open).
int OpenSymptomTable() {
  const char* path = CurrentCatalog.Repertory.SymptomPath;
  if (*path == '\0') return kZulFileMissing;
  SymptomTable = ZulOpenSymptom(path, 0, 1);
  return SymptomTable != 0 ? 0 : (KovraError != 0 ? KovraError : kZulFileMissing);
}

// The first record at or after day by date; 0 when there is one.
int FirstOfDay(ZulHandle log, RlogRecord& record, long day) {
  ZulClearRlog(&record);
  record.Date = static_cast<uint32_t>(day);
  record.Time = 0;
  record.Operation = 0;
  return ZulFindFullRlog(log, &record, 2, kZulAtOrAfter);
}

// Answers true when it got as far as its listing, which is then to be shown
// (the resources have closed the progress window by then).
bool ListInto(const ListingJob& job) {
  ListingResources res;
  const std::string log = CurrentLogFile;
  res.log = ZulOpenRlog(log.c_str(), 0, 1);
  if (res.log == 0 && job.complete) res.log = ZulOpenRlog(log.c_str(), 0, 0);
  if (res.log == 0) {
    Note(Fill(kMsgLogNotOpened, {log, KovraError}));
    return false;
  }
  long total = job.complete ? DbCountEntries(res.log) : 0;
  const std::string progressLine = RlogMessageText(kMsgListingProgress);
  ProgressUpdate(0, 100, progressLine.c_str(), "");

  DbVirtualClose(job.complete ? 3 : 2);
  if (job.complete) {
    res.exportFile = CreateOutput(ExportPath(), ListingPath());
    if (!res.exportFile) return false;
  }
  res.listing = CreateOutput(ListingPath(), job.complete ? ExportPath() : std::string());
  if (!res.listing) return false;
  // The record holds its text (10000 characters and the NUL), so the
  // listing takes no buffer of its own.
  RlogRecord& record = RlogRecordBuffer;

  const long lastDay = job.filter.lastDay;
  if (!job.complete) {
    for (int rc = FirstOfDay(res.log, record, job.filter.firstDay); rc == 0 && record.Date <= lastDay;
         rc = ZulFindFullRlog(res.log, &record, 2, kZulNext)) {
      ++total;
    }
  }

  // Without the table every record is listed all the same, without its
  // numbers, and the end says so: an empty listing would look like an
  // empty log.
  const int symptomError = OpenSymptomTable();
  const TextListingSettings settings = EngineListingSettings();
  int rc = 0;
  if (job.complete) {
    ZulClearRlog(&record);
    rc = ZulFindFullRlog(res.log, &record, 0, kZulFirst);
  } else {
    rc = FirstOfDay(res.log, record, job.filter.firstDay);
  }
  long n = 0;
  while (ProgressContinue && rc == 0 && (job.complete || record.Date <= lastDay)) {
    if (job.complete || job.filter.Takes(record)) {
      RlogFieldOffsets offsets{};
      GetRlogFieldOffsets(record.Text, offsets);
      PrintRlogRecord(res.listing.get(), res.exportFile.get(), record, &offsets, settings);
    }
    ++n;
    ProgressUpdate(static_cast<int32_t>(n), static_cast<int32_t>(total), nullptr, nullptr);
    rc = ZulFindFullRlog(res.log, &record, job.complete ? 0 : 2, kZulNext);
  }
  DbCloseFile(res.log);
  res.log = 0;
  if (symptomError != 0) Note(Fill(kMsgListingNoNumbers, {symptomError}));
  return true;
}

void List(const ListingJob& job) {
  if (ListInto(job)) ShowRlogListing();
}

}  // namespace

bool RlogListFilter::Takes(const RlogRecord& record) const {
  if (record.Date < static_cast<uint32_t>(firstDay) || record.Date > static_cast<uint32_t>(lastDay)) return false;
  if (userChoice != 0 && record.User != userChoice - 1) return false;
  if (everyOperation) return true;
  return record.Operation >= 1 && record.Operation < operations.size() && operations[record.Operation];
}

void ShowRlogListing() { ShowInViewer(ListingPath()); }

void ListRlogComplete(WINDOW /*progress*/) { List({.complete = true, .filter = {}}); }

void ListRlogForDate(WINDOW /*progress*/) {
  const std::string question = RlogFormat("%s (%s)", RlogMessageText(kMsgListingDatePrompt), DateFormat);
  char answer[16] = "";
  if (xvt_dm_post_string_prompt(question.c_str(), answer, sizeof answer) == nullptr) {
    ProgressClose();
    return;
  }
  long day = 0;
  if (DateCharToLong(Language, &day, DateFormat, answer) == 0 || day < kListingFirstDay) {
    xvt_dm_post_error(RlogMessageText(kMsgListingBadDate).c_str());
    ProgressClose();
    return;
  }
  ListingJob job;
  job.filter.firstDay = job.filter.lastDay = day;
  List(job);
}

void ListRlogCustom(WINDOW /*progress*/) {
  ListingJob job;
  if (const long error = ReadCustomLogFilter(CustomLogDlg, &job.filter); error != 0) {
    // The dialog stays open for other dates.
    xvt_dm_post_error(RlogMessageText(error).c_str());
    ProgressClose();
    return;
  }
  if (CustomLogDlg != NULL_WIN) xvt_vobj_destroy(CustomLogDlg);
  CustomLogDlg = NULL_WIN;
  List(job);
}
