// The lines of the copy list: which folders and tables a backup copies and
// a restore puts back, in the category order the backup program carries
// them out.
#include <cstdio>
#include <string>
#include <vector>

#include "backup.h"
#include "kit.h"
#include "run_options.h"
#include "zul.h"

namespace {

constexpr char kEnd[] = "\r\n";

std::string Line(const std::string& source, const std::string& target) { return source + "|" + target + kEnd; }

// x cut at its last backslash (x itself without one).
std::string FolderOf(const std::string& path) {
  const size_t cut = path.rfind('\\');
  return cut == std::string::npos ? path : path.substr(0, cut);
}
// x after its last backslash (x itself without one).
std::string NameOf(const std::string& path) {
  const size_t cut = path.rfind('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
// The repertory folder's last name with its trailing backslash.
std::string LastFolderName(const std::string& folder) {
  std::string trimmed = folder;
  if (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
  return NameOf(trimmed) + "\\";
}

std::string Lower(std::string text) {
  DbToLower(text.data());
  return text;
}

// The twin's side of one pattern: head, then the folder name N with its
// first "velm" made "cpts", then tail; all lower-cased. Only N changes, so
// a top or backup folder that holds "velm" keeps its own name.
bool TwinSide(const std::string& head, const std::string& name, const std::string& tail, std::string& out) {
  std::string n = Lower(name);
  const size_t at = n.find("velm");
  if (at == std::string::npos) return false;
  n.replace(at, 4, "cpts");
  out = Lower(head) + n + Lower(tail);
  return true;
}

// Line 1 of the repertory and its twin, in the direction asked.
void RepertoryLines(CopyDirection direction, const BackupPlaces& p, std::vector<std::string>& lines) {
  const std::string n = LastFolderName(p.repertory);
  std::string live = BackupParentRule(p.top, p.repertory);
  // R(F) ends in N: the twin changes that part only.
  const std::string liveHead = live.ends_with(n) ? live.substr(0, live.size() - n.size()) : live;
  const std::string liveName = live.ends_with(n) ? n : std::string();
  const std::string savedHead = p.backup + "\\";
  const bool backup = direction == CopyDirection::Backup;
  lines.push_back(backup ? Line(live + "*.*", savedHead + n + "*.*") : Line(savedHead + n + "*.*", live + "*.*"));
  std::string liveTwin, savedTwin;
  if (!TwinSide(liveHead, liveName, "*.*", liveTwin) || !TwinSide(savedHead, n, "*.*", savedTwin)) return;
  lines.push_back(backup ? Line(liveTwin, savedTwin) : Line(savedTwin, liveTwin));
}

}  // namespace

std::string BackupProgramFolder() {
  DIRECTORY dir{};
  char text[256] = "";
  if (xvt_fsys_get_dir(&dir) == FALSE || xvt_fsys_convert_dir_to_str(&dir, text, sizeof text) == FALSE) return {};
  return text;
}

std::string BackupTopFolder(const std::string& programFolder) {
  for (size_t i = programFolder.size(); i-- > 1;) {
    if (programFolder[i] == '\\') return programFolder.substr(0, i);
  }
  return {};
}

std::string BackupParentRule(const std::string& top, const std::string& path) {
  return path.starts_with("..") ? top + path.substr(2) : path;
}

std::vector<std::string> BackupCopyLines(CopyDirection direction, const BackupFlags& f, const BackupPlaces& p) {
  const bool backup = direction == CopyDirection::Backup;
  std::vector<std::string> lines;
  // A pair in the backup's direction; a restore exchanges its sides.
  auto add = [&](const std::string& live, const std::string& saved) {
    lines.push_back(backup ? Line(live, saved) : Line(saved, live));
  };
  const std::string& b = p.backup;
  const std::string& t = p.top;
  if (f.repertory && !p.repertory.empty()) RepertoryLines(direction, p, lines);
  if (f.log) add(BackupParentRule(t, p.logDir) + "\\*.*", b + "\\Log\\*.*");
  if (f.keynotes) add(t + "\\data\\keynotes\\*.*", b + "\\Keynotes\\*.*");
  // A restore puts back only the configured cases and patient files.
  if (f.cases) {
    if (backup) {
      add(FolderOf(BackupParentRule(t, p.casesBase)) + "\\*.*", b + "\\Cases\\*.*");
    } else {
      add(BackupParentRule(t, p.casesBase) + ".*", b + "\\Cases\\" + NameOf(p.casesBase) + ".*");
    }
  }
  if (f.patient) {
    if (backup) {
      add(FolderOf(BackupParentRule(t, p.patientBase)) + "\\*.*", b + "\\Patient\\*.*");
    } else {
      add(BackupParentRule(t, p.patientBase) + ".*", b + "\\Patient\\" + NameOf(p.patientBase) + ".*");
    }
  }
  if (f.plotrix) add(BackupParentRule(t, p.plotrixDir) + "\\FilePati\\*.*", b + "\\Plotrix\\*.*");
  if (f.system) add(t + "\\System\\*.*", b + "\\System\\*.*");
  if (f.bin) add(t + "\\Bin\\*.*", b + "\\Bin\\*.*");
  if (f.freenotes) add(t + "\\Freenotes\\*.*", b + "\\Freenotes\\*.*");
  return lines;
}

std::vector<std::string> PreUpdateCopyLines(bool repertory, bool log, const PreUpdatePlaces& p) {
  std::vector<std::string> lines;
  if (repertory) {
    lines.push_back(Line(BackupParentRule(p.top, p.repertory) + "*.*",
                         p.backup + "\\" + LastFolderName(p.repertory) + "*.*"));
  }
  if (log) {
    // The log about to run is written as the run names it.
    lines.push_back(Line(p.currentLog + ".*", p.backup + "\\Log\\" + NameOf(p.currentLog) + ".*"));
    lines.push_back(Line(BackupParentRule(p.top, p.logDir) + "\\" + p.abbrev + ".*",
                         p.backup + "\\Log\\" + p.abbrev + ".*"));
  }
  return lines;
}

std::string TimeStampedBackupDir(const std::string& base) {
  long day = 0, now = 0;
  DateToday(&day);
  TimeNow(&now);
  int century = 0, year = 0, month = 0, dayOfMonth = 0;
  DateLongToYMD(day, &century, &year, &month, &dayOfMonth);
  char date[48];
  std::snprintf(date, sizeof date, "%02d%02d%02d%02d", century, year, month, dayOfMonth);
  char time[32] = "";
  TimeLongToChar(1, now, "hh:mm:ss", time);
  // Separators are taken from the date and time only: the base folder is
  // the one restore lists, so it must stay as configured.
  std::string stamp = std::string(date) + "_" + time;
  std::erase_if(stamp, [](char c) { return c == ':' || c == '/' || c == '-'; });
  std::string name = base + "\\" + stamp;
  if (name.size() > 255) name.resize(255);
  return name;
}

void MakeTimeStampedDirName(const char* base, char* out) {
  const std::string name = TimeStampedBackupDir(base);
  std::snprintf(out, 256, "%s", name.c_str());
}

void FillBackupDirList(WINDOW list) {
  const std::string base = BackupBaseFolder;
  const std::string pattern = base + "\\*.*";
  std::string last = pattern;
  WIN32_FIND_DATAA found{};
  WinFindHandle search = FindFirstFileA(pattern.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY && found.cFileName[0] != '.') {
        last = base + "\\" + found.cFileName;
        xvt_list_add(list, -1, last.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  xvt_vobj_set_title(list, last.c_str());
}
