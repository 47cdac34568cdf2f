// The protocol with the external backup program: the list written anew, the
// program started on it, and the wait until it has deleted the list; then
// what a backup, a restore and the backup before an update run do with
// the outcome.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "backup.h"
#include "catalog_choice.h"
#include "config.h"
#include "fill.h"
#include "frame.h"
#include "kit.h"
#include "maintenance.h"
#include "operation_guard.h"
#include "progress.h"
#include "run_options.h"
#include "win.h"

int OptBackupKeynotes = 0;
int OptBackupCases = 0;
int OptBackupPatient = 0;
int OptBackupPlotrix = 0;
int OptBackupSystem = 0;
int OptBackupBin = 0;
int OptBackupFreenotes = 0;

namespace {

constexpr long kMsgListNotCreated = 5613;  // "%s": the list
constexpr long kMsgDoneText = 7058;        // "%s": the backup folder
constexpr long kMsgNotStarted = 9950;      // "%s": the program
constexpr long kMsgExitedWithList = 9951;
constexpr long kMsgCancelled = 9952;
constexpr long kMsgRunWithoutBackup = 9953;
constexpr long kMsgWaiting = 9954;
constexpr long kMsgNoBackupFolder = 9955;  // "%s": the folder
constexpr long kMsgOkButton = 837;
constexpr long kMsgCancelButton = 838;

constexpr char kSection[] = "System section";
constexpr char kMarkerName[] = "backup.txt";
constexpr char kMarkerText[] = "Kovra backup...";
constexpr auto kPollPause = std::chrono::milliseconds(10);

std::string Text(long id) {
  char buffer[106];
  return MessageInto(id, buffer);
}

std::string ListPath() { return BackupProgramFolder() + "\\" + kBackupCopyList; }

bool ListThere() { return WinOpenFile(kBackupCopyList, "rb") != nullptr; }

// Whether the started program still runs.
bool Running(HANDLE program) {
  uint32_t code = 0;
  return GetExitCodeProcess(program, &code) != 0 && code == STILL_ACTIVE;
}

BackupWaitEnd Wait(HANDLE program) {
  // Other commands are refused while the program copies: the window has
  // no task, so it holds no guard of its own.
  OperationGuard guard;
  // Without its window (an error box said so) the wait still runs: the
  // program copies already, and ends or deletes the list in time.
  const bool window = ProgressCreate() == 0;
  if (window) {
    const std::string line1 = Text(kMsgWaiting), line2 = ListPath();
    ProgressUpdate(0, 1, line1.c_str(), line2.c_str());
  }
  BackupWaitEnd end = BackupWaitEnd::Done;
  for (;;) {
    if (!ListThere()) break;
    if (!Running(program)) {
      // It may have deleted the list just before it ended.
      if (ListThere()) end = BackupWaitEnd::ExitedWithList;
      break;
    }
    xvt_app_process_pending_events();
    if (window && (ProgressContinue == 0 || ProgressWindow == NULL_WIN)) {
      end = BackupWaitEnd::Cancelled;
      break;
    }
    std::this_thread::sleep_for(kPollPause);
  }
  xvt_app_process_pending_events();
  ProgressClose();
  return end;
}

void WriteMarker(const std::string& folder) {
  WinFile marker = WinOpenFile(folder + "\\" + kMarkerName, "wb");
  if (marker) std::fputs(kMarkerText, marker.get());
}

void StoreBackupDate() {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%ld", static_cast<long>(std::time(nullptr)));
  WritePrivateProfileStringA(kSection, "BackupDate", seconds, IniFilePath);
}

void ShowClosingBox(const std::string& folder) {
  const std::string text = FillTemplate(Text(kMsgDoneText), {folder}) + "\n\n" + Text(7059) + "\n\n" + Text(7060) +
                           "\n" + Text(7061) + Text(7062);
  MessageBoxA(nullptr, text.c_str(), "Kalvane", MB_OK | MB_ICONWARNING);
}

BackupFlags SelectedFlags() {
  BackupFlags f;
  f.repertory = OptBackupRepertory != 0;
  f.log = OptBackupLog != 0;
  f.keynotes = OptBackupKeynotes != 0;
  f.cases = OptBackupCases != 0;
  f.patient = OptBackupPatient != 0;
  f.plotrix = OptBackupPlotrix != 0;
  f.system = OptBackupSystem != 0;
  f.bin = OptBackupBin != 0;
  f.freenotes = OptBackupFreenotes != 0;
  return f;
}
bool AnySelected(const BackupFlags& f) {
  return f.repertory || f.log || f.keynotes || f.cases || f.patient || f.plotrix || f.system || f.bin ||
         f.freenotes;
}

bool RepertoryOpen() { return CurrentCatalog.CatalogKind == 1 && CurrentCatalog.Repertory.Folder[0] != '\0'; }

BackupPlaces SelectedPlaces() {
  BackupPlaces p;
  p.top = BackupTopFolder(BackupProgramFolder());
  p.backup = OptBackupFolder;
  if (RepertoryOpen()) p.repertory = CurrentCatalog.Repertory.Folder;
  p.logDir = LogFileDir;
  p.casesBase = CasesCatalogName;
  p.patientBase = PatientCatalogName;
  p.plotrixDir = PlotrixDir;
  return p;
}

// The selected copies carried out; true when the program deleted the list.
bool CarryOut(CopyDirection direction) {
  if (!WriteBackupCopyList(BackupCopyLines(direction, SelectedFlags(), SelectedPlaces()))) return false;
  return RunBackupProgram() == BackupWaitEnd::Done;
}

}  // namespace

std::string BackupProgramName() {
  char value[256] = "";
  GetPrivateProfileStringA(kSection, "BackupApp", "setup.exe", value, sizeof value, IniFilePath);
  return std::string("backup\\") + value;
}

HANDLE LaunchBackupApp() {
  const std::string program = BackupProgramName();
  const std::string folder = BackupProgramFolder();
  // The layer splits parameters at blanks: the path goes in quotes.
  const std::string parameters = "\"" + folder + "\\" + kBackupCopyList + "\"";
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExA(&info) == 0 || info.hInstApp <= 32 || info.hProcess == nullptr) {
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    return nullptr;
  }
  return info.hProcess;
}

bool WriteBackupCopyList(const std::vector<std::string>& lines) {
  WinFile list = WinOpenFile(kBackupCopyList, "wb");
  if (!list) {
    xvt_dm_post_note(FillTemplate(Text(kMsgListNotCreated), {ListPath()}).c_str());
    return false;
  }
  for (const std::string& line : lines) std::fputs(line.c_str(), list.get());
  return std::fflush(list.get()) == 0;
}

BackupWaitEnd RunBackupProgram() {
  const std::string program = BackupProgramName();
  HANDLE started = LaunchBackupApp();
  BackupWaitEnd end = BackupWaitEnd::NotStarted;
  if (started != nullptr) {
    end = Wait(started);
    CloseHandle(started);
  }
  switch (end) {
    case BackupWaitEnd::Done: return end;
    case BackupWaitEnd::NotStarted: xvt_dm_post_note(FillTemplate(Text(kMsgNotStarted), {program}).c_str()); break;
    case BackupWaitEnd::ExitedWithList: xvt_dm_post_note(Text(kMsgExitedWithList).c_str()); break;
    case BackupWaitEnd::Cancelled: xvt_dm_post_note(Text(kMsgCancelled).c_str()); break;
  }
  // A list left behind would be carried out by whatever starts next.
  DeleteFileA(kBackupCopyList);
  return end;
}

void BackupSelectedFiles() {
  if (!AnySelected(SelectedFlags())) return;
  DbVirtualClose(2);
  const std::string folder = OptBackupFolder;
  WriteMarker(folder);
  if (!CarryOut(CopyDirection::Backup)) return;
  StoreBackupDate();
  ShowClosingBox(folder);
}

void RestoreSelectedFiles() {
  if (!AnySelected(SelectedFlags())) return;
  // A folder typed or chosen that is not there would restore nothing.
  const uint32_t attributes = GetFileAttributesA(OptBackupFolder);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    xvt_dm_post_note(FillTemplate(Text(kMsgNoBackupFolder), {std::string(OptBackupFolder)}).c_str());
    return;
  }
  DbVirtualClose(2);
  CarryOut(CopyDirection::Restore);
}

bool BackupBeforeUpdate(const char* folder, const char* abbrev) {
  if (OptBackupRepertory == 0 && OptBackupLog == 0) return true;
  DeleteFileA(kBackupCopyList);
  const std::string backup = TimeStampedBackupDir(BackupBaseFolder);
  std::snprintf(OptBackupFolder, sizeof OptBackupFolder, "%s", backup.c_str());
  PreUpdatePlaces p;
  p.top = BackupTopFolder(BackupProgramFolder());
  p.backup = OptBackupFolder;
  p.repertory = folder != nullptr ? folder : "";
  p.abbrev = abbrev != nullptr ? abbrev : "";
  p.currentLog = CurrentLogFile;
  p.logDir = LogFileDir;
  // A list that cannot be made leaves the run as it would be without one.
  if (!WriteBackupCopyList(PreUpdateCopyLines(OptBackupRepertory != 0, OptBackupLog != 0, p))) return true;
  switch (RunBackupProgram()) {
    case BackupWaitEnd::Done: return true;
    // The program may still be copying the tables the run would change.
    case BackupWaitEnd::Cancelled: return false;
    case BackupWaitEnd::NotStarted:
    case BackupWaitEnd::ExitedWithList: break;
  }
  const std::string ok = Text(kMsgOkButton), cancel = Text(kMsgCancelButton);
  return xvt_dm_post_ask(ok.c_str(), cancel.c_str(), nullptr, Text(kMsgRunWithoutBackup).c_str()) == RESP_DEFAULT;
}
