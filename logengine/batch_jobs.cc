#include "batch_jobs.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>

#include "catalog_choice.h"
#include "config.h"
#include "error_report.h"
#include "fill.h"
#include "frame.h"
#include "rlog.h"
#include "rlog_records.h"
#include "run_engine.h"
#include "run_options.h"
#include "update_commands.h"
#include "win.h"
#include "zul.h"

char NewRepAbbrev[kRepAbbrevSize] = "";

namespace {

constexpr long kMsgCannotOpenDialog = 23;
constexpr long kMsgCannotOpenCatalog = 74;   // code
constexpr long kMsgIndexNotRebuilt = 3001;   // path, answer
constexpr long kMsgNotInCatalog = 7461;      // abbreviation
constexpr long kMsgConfirmReset = 7462;      // new name
constexpr long kMsgConfirmUpgrade = 7463;    // old name, new name
constexpr long kMsgConfirmAssoc = 7464;      // old name, new name

constexpr int kListCtl = 5;
constexpr size_t kListLineRoom = 201;
constexpr int kCatalogByAbbrev = 1;
constexpr uint8_t kRepertoryKind = 1;
const char kMarkerName[] = "running.log";
const char kConfirmTitle[] = "Kalvane";

std::string Fill(long id, std::initializer_list<FillArg> args) { return FillTemplate(RlogMessageText(id), args); }

void Copy(char* to, size_t room, std::string_view from) {
  std::snprintf(to, room, "%.*s", static_cast<int>(from.size()), from.data());
}

// A repertory's entry by its abbreviation. Only a repertory will do: a
// keynote database under that abbreviation has a number the runs would
// read as some other repertory's.
bool FindRepertoryByAbbrev(ZulHandle catalog, const char* abbrev, CatalogRecord& entry) {
  ZulClearCatalog(&entry);
  Copy(entry.CatalogAbbrev, sizeof entry.CatalogAbbrev, abbrev);
  return ZulFindFullCatalog(catalog, &entry, kCatalogByAbbrev, kZulEqual) == 0 && entry.CatalogKind == kRepertoryKind;
}

enum class Upgrade { kReset, kPlain, kAssoc };

struct UpgradeRow {
  int optionsMode;
  bool fromOldLog;  // the old repertory's own log runs, else the new one's
  long confirmation;
};

UpgradeRow RowOf(Upgrade job) {
  switch (job) {
    case Upgrade::kReset:
      return {2, false, kMsgConfirmReset};
    case Upgrade::kPlain:
      return {6, true, kMsgConfirmUpgrade};
    case Upgrade::kAssoc:
      return {5, true, kMsgConfirmAssoc};
  }
  return {2, false, kMsgConfirmReset};
}

// Steps 5 to 7 of an upgrade: the catalogue, both entries, the
// confirmation and the run. Whatever happens, the caller ends the program.
void ConfirmAndRun(const UpgradeRow& row) {
  CatalogHandle = ZulOpenCatalog(CatalogCatalogName, 1, 1);
  if (CatalogHandle == 0) {
    xvt_dm_post_note(Fill(kMsgCannotOpenCatalog, {KovraError}).c_str());
    return;
  }
  auto giveUp = [](const char* abbrev) {
    DbCloseFile(CatalogHandle);
    CatalogHandle = 0;
    xvt_dm_post_note(Fill(kMsgNotInCatalog, {abbrev}).c_str());
  };
  CatalogRecord old{};
  if (row.fromOldLog && !FindRepertoryByAbbrev(CatalogHandle, OldRepAbbrev, old)) {
    // The confirmation would name no old repertory.
    giveUp(OldRepAbbrev);
    return;
  }
  CatalogRecord target{};
  if (!FindRepertoryByAbbrev(CatalogHandle, NewRepAbbrev, target)) {
    giveUp(NewRepAbbrev);
    return;
  }
  CurrentCatalog = target;
  const std::string question = row.fromOldLog
                                   ? Fill(row.confirmation, {old.Repertory.Name, target.Repertory.Name})
                                   : Fill(row.confirmation, {target.Repertory.Name});
  if (MessageBoxA(nullptr, question.c_str(), kConfirmTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    DbCloseFile(CatalogHandle);
    CatalogHandle = 0;
    return;
  }
  UpdateUserRemedies(0);
  UpdateUserAuthors(0);
  // Closes the catalogue, takes the backup and runs to the end-of-run box.
  StartRepertoryUpdate(CurrentCatalog.CatalogNumber, 0);
}

void RunUpgrade(Upgrade job) {
  const UpgradeRow row = RowOf(job);
  const std::string folder = LogFileDir;
  const std::string marker = folder + "\\" + kMarkerName;
  // Only a mark for whoever looks at the folder: a failure changes nothing.
  WinOpenFile(marker, "w");

  InitRunOptions(row.optionsMode);
  if (job == Upgrade::kAssoc) AtMode = 1;
  const std::string target = folder + "\\" + NewRepAbbrev;
  Copy(CurrentLogFile, sizeof CurrentLogFile, row.fromOldLog ? folder + "\\" + OldRepAbbrev : target);
  Copy(OptTextLogFile, sizeof OptTextLogFile, target + ".txt");
  Copy(OptErrorFile, sizeof OptErrorFile, target + ".err");
  Copy(OptStatisticsFile, sizeof OptStatisticsFile, target + ".rpt");
  DbToUpper(NewRepAbbrev);
  if (row.fromOldLog) DbToUpper(OldRepAbbrev);
  BatchRun = 0;

  ConfirmAndRun(row);

  DeleteFileA(marker.c_str());
  ExitApplication();
}

}  // namespace

long ChosenLineNumber(std::string_view line) {
  size_t start = line.size();
  while (start > 0 && (line[start - 1] == ')' || std::isdigit(static_cast<unsigned char>(line[start - 1])))) {
    --start;
  }
  long number = 0;
  const std::from_chars_result read = std::from_chars(line.data() + start, line.data() + line.size(), number);
  return read.ec == std::errc() ? number : 0;
}

void RunLogFileBatch(const char* log, int language) {
  // A stale index would hide records of a log copied in by hand.
  const std::string path = log;
  DeleteFileA((path + ".idx").c_str());
  if (const int answer = ZulRebuildRlog(path.c_str(), 0, 1); answer != 0) {
    xvt_dm_post_note(Fill(kMsgIndexNotRebuilt, {path, answer}).c_str());
  }
  Copy(CurrentLogFile, sizeof CurrentLogFile, path);

  // The choice opens the catalogue itself; this only finds out early that
  // it cannot.
  const ZulHandle probe = ZulOpenCatalog(CatalogCatalogName, 1, 1);
  if (KovraError != 0) {
    DbCloseFile(probe);
    xvt_dm_post_error(Fill(kMsgCannotOpenCatalog, {KovraError}).c_str());
    ExitApplication();
    return;
  }
  DbCloseFile(probe);

  const long automatic = -(static_cast<long>(language) * 100 + kRepertoryKind);
  if (xvt_dlg_create_res(WD_MODELESS, kSelectRepertoryDlg, EM_ALL, SelectRepertoryDlgHandler, automatic) ==
      NULL_WIN) {
    xvt_dm_post_error(RlogMessageText(kMsgCannotOpenDialog).c_str());
  }
}

void RunChosenRepertory(WINDOW dialog) {
  const WINDOW list = xvt_win_get_ctl(dialog, kListCtl);
  const int selected = xvt_list_get_sel_index(list);
  if (selected < 0) return;
  char line[kListLineRoom] = "";
  if (xvt_list_get_elt(list, selected, line, sizeof line) == nullptr) return;
  const long number = ChosenLineNumber(line);
  // A line without a number runs nothing; the choice stays open.
  if (number <= 0 || number > UINT16_MAX) return;

  // The run reads the entry from the choice's catalogue and closes it.
  CatalogHandle = RepertoryChoiceTakeCatalog(dialog);
  xvt_vobj_destroy(dialog);
  CurrentCatalog.CatalogKind = kRepertoryKind;
  CurrentCatalog.CatalogNumber = static_cast<uint16_t>(number);
  RunLogWithCurrentCatalog();
}

void InjectUserRmdAut() {
  // Silent completion notes: nobody watches the job.
  AtMode = 1;
  if (UserRemediesLog[0] != '\0') UpdateUserRemedies(1);
  if (UserAuthorsLog[0] != '\0') UpdateUserAuthors(1);
}

void UpgradeResetBatch() { RunUpgrade(Upgrade::kReset); }
void UpgradeBatch() { RunUpgrade(Upgrade::kPlain); }
void UpgradeAssocBatch() { RunUpgrade(Upgrade::kAssoc); }
