/*
 * Prepares the global options of one update run from a mode number. InitRunOptions first resets
 * the backup folder and the defaults, then lets the mode change flags and, in modes 2 to 5,
 * CurrentLogFile. The output names come last because they are built from the log name that this
 * leaves. Everything is kept in globals, so a call overwrites what an earlier run or a dialog
 * stored in the options it sets.
 */
#include "run_options.h"

#include <cstring>
#include <string>

#include "catalog_choice.h"
#include "config.h"
#include "file_services.h"
#include "frame.h"
#include "kit.h"

int OptBackupRepertory = 1;
int OptBackupLog = 1;
char OptBackupFolder[kRunPathRoom] = "";
char BackupBaseFolder[kRunPathRoom] = "";
uint8_t OptLogFirstLanguage = 1;
uint8_t OptAddNotFound = 0;
uint8_t OptReplaceNotes = 0;
int OptKeepOwnLog = 1;
int OptCheckDoubleNotes = 0;
long RunFirstRecord = 0;
long RunLastRecord = 99999999;
char RunComment[kRunCommentRoom] = "";
char OptStatisticsFile[kRunPathRoom] = "";
char OptErrorFile[kRunPathRoom] = "";
char OptTextLogFile[kRunPathRoom] = "";

namespace {

constexpr long kMsgChooseLogPrompt = 3154;
constexpr long kMsgChooseTextPrompt = 5342;

// Cuts text to size - 1 characters and always ends it with a zero byte: 300 characters into a room
// of 256 keep the first 255. size must be at least 1, as size - 1 would wrap at 0.
void CopyText(const std::string& text, char* out, size_t size) {
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The start-up folder's parent with "\BACKUP": the backups sit beside the
// program's folder.
void SetBackupFolder() {
  DIRECTORY dir{};
  xvt_fsys_get_default_dir(&dir);
  char folder[kRunPathRoom] = "";
  // A folder that cannot be converted counts as empty; no backslash is then found and the result
  // is plain "\BACKUP".
  if (!xvt_fsys_convert_dir_to_str(&dir, folder, sizeof folder)) folder[0] = '\0';
  std::string parent = folder;
  const size_t cut = parent.rfind('\\');
  // For example "C:\PROG\APP" is cut to "C:\PROG", which gives "C:\PROG\BACKUP".
  parent = cut == std::string::npos ? std::string() : parent.substr(0, cut);
  CopyText(parent + "\\BACKUP", OptBackupFolder, sizeof OptBackupFolder);
  CopyText(OptBackupFolder, BackupBaseFolder, sizeof BackupBaseFolder);
}

void SetDefaults() {
  OptBackupRepertory = 1;
  OptBackupLog = 1;
  OptLogFirstLanguage = 1;
  OptAddNotFound = 0;
  OptReplaceNotes = 0;
  OptKeepOwnLog = 1;
  OptCheckDoubleNotes = 0;
  RunFirstRecord = 0;
  RunLastRecord = 99999999;
}

// The user's own log: LogFileDir, a backslash and the repertory's
// abbreviation (before any choice only the backslash).
void SetOwnLog() {
  CopyText(std::string(LogFileDir) + "\\" + CurrentCatalog.CatalogAbbrev, CurrentLogFile,
           sizeof CurrentLogFile);
}

// The file box of modes 3 and 4; an empty text on Cancel.
std::string ChooseFile(const char* type, long promptId) {
  FILE_SPEC spec{};
  if (FileOpenDialogKit(type, &spec, promptId, LogFileDir) != 1) return {};
  char path[260] = "";
  FileSpecToPath(&spec, path, sizeof path);
  return path;
}

}  // namespace

std::string RunOptionsTextBase(const std::string& path) {
  // Either separator: the boxes may answer native paths.
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.rfind('.');
  // In "\a.b\list" the last '.' is at 2 and the last separator at 4, so the '.' belongs to the
  // folder and the path comes back whole.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

int InitRunOptions(int mode) {
  if (mode < 1 || mode > 6) return 0;
  SetBackupFolder();
  SetDefaults();
  std::string base;
  switch (mode) {
    case 1:
      OptCheckDoubleNotes = 1;
      break;
    case 2:
      OptKeepOwnLog = 0;
      OptReplaceNotes = 1;
      SetOwnLog();
      break;
    case 3: {
      OptReplaceNotes = 1;
      const std::string chosen = ChooseFile("dat", kMsgChooseLogPrompt);
      // Leaves before CurrentLogFile is written, so after Cancel the log and the three output
      // names keep their earlier values.
      if (chosen.empty()) return 0;
      // The log is named without its ".dat".
      CopyText(chosen.size() > 4 ? chosen.substr(0, chosen.size() - 4) : std::string(), CurrentLogFile,
               sizeof CurrentLogFile);
      break;
    }
    case 4: {
      OptReplaceNotes = 1;
      const std::string chosen = ChooseFile("*", kMsgChooseTextPrompt);
      if (chosen.empty()) return 0;
      CopyText(chosen, CurrentLogFile, sizeof CurrentLogFile);
      // CurrentLogFile keeps the listing's extension, while the output names drop it:
      // "\tmp\list.txt" gives "\tmp\list.err".
      base = RunOptionsTextBase(chosen);
      break;
    }
    case 5:
      OptReplaceNotes = 1;
      SetOwnLog();
      break;
    default:
      OptReplaceNotes = 1;
      break;
  }
  // Modes 1 and 6 leave CurrentLogFile alone, so the caller must have set it before; their output
  // names follow from it.
  if (mode != 4) base = CurrentLogFile;
  CopyText(base + ".err", OptErrorFile, sizeof OptErrorFile);
  CopyText(base + ".rpt", OptStatisticsFile, sizeof OptStatisticsFile);
  // A text listing's leftovers must not overwrite the listing itself.
  CopyText(base + (mode == 4 ? ".edt" : ".txt"), OptTextLogFile, sizeof OptTextLogFile);
  return 1;
}
