// The relocation of data paths: window 109 and the automatic re-rooting.
#include "localization.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "busy.h"
#include "catalog_choice.h"
#include "config.h"
#include "file_services.h"
#include "fill.h"
#include "frame.h"
#include "localize.h"
#include "menu.h"
#include "window_helpers.h"

// Both tables are read by position: the line selected in list 2 is the index of its row here. A
// row points at the setting's own buffer, so storing through variable changes the setting
// directly.
const RelocationRow PersonalFileRelocationTable[2] = {
    {PatientCatalogName, 3316, 3329, "da1"},
    {CasesCatalogName, 3317, 3330, "da1"},
};

// The order matters beyond the display, because kFirstDigitRow and kLastDigitRow are indexes into
// this table. An empty type marks a folder row, for which RelocateCatalogFile keeps the folder of
// the chosen file and drops its name.
const RelocationRow SystemFileRelocationTable[16] = {
    {RemedyCatalogName, 3318, 3331, "dat"},   {AuthorCatalogName, 3319, 3332, "dat"},
    {MessageCatalogName, 3320, 3333, "dat"},  {CatalogCatalogName, 3321, 3334, "dat"},
    {RootsCatalogName, 3322, 3335, "dat"},    {ThesaurusCatalogName, 3323, 3336, "dat"},
    {DiagnoseCatalogName, 3324, 3337, "dat"}, {LogFileDir, 3325, 3338, ""},
    {NetLogFileDir, 4171, 3338, ""},          {LockingFile, 3326, 3339, "dat"},
    {QueryDir, 3327, 3340, ""},               {ImageDir, 3328, 3341, ""},
    {DefaultImage, 3441, 3445, ""},           {DefaultVideo, 3442, 3445, ""},
    {DefaultSound, 3443, 3445, ""},           {Path, 3444, 3445, ""},
};

namespace {

constexpr long kMsgCannotOpenCatalog = 74;
constexpr long kMsgTitle = 3300;
constexpr long kMsgRepertoryPrompt = 3342;
constexpr long kMsgKeynotePrompt = 3343;
constexpr long kMsgFileBoxFailed = 3344;
constexpr long kMsgSymptomsDoNotOpen = 3345;
constexpr long kMsgSaveFailed = 3346;
constexpr long kMsgKeynoteDoesNotOpen = 3347;
constexpr long kMsgAskFolder = 5527;
constexpr long kMsgNotRelocated = 9930;
constexpr long kMsgPathTooLong = 9931;
// In the order of Kind, since the line selected in list 3 is used as the Kind value without any
// translation.
constexpr uint16_t kKindMessages[] = {3305, 3306, 3307, 3308};
constexpr size_t kMaxKeynoteLines = 50;
// The system rows whose tables are several files named by the path and a
// digit.
constexpr int kFirstDigitRow = 4;
// Rows 4 to 6 are RootsCatalogName, ThesaurusCatalogName and DiagnoseCatalogName; inserting a row
// above them means shifting both bounds.
constexpr int kLastDigitRow = 6;

constexpr LocalizationEntry kLocalizationEntries[] = {
    {kLocalizationLabelCtl, 3315},
    {kLocalizationBrowseCtl, 3301},
    {kLocalizationCloseCtl, 3304},
    {0, 0},
};
constexpr LocalizationTable kLocalizationTable = {kFileLocalizationWin, kMsgTitle,
                                                  kLocalizationEntries};

// The values are line indexes of list 3. The catalogue counts its kinds from 1, so kRepertories is
// looked up as CatalogKind 1 and kKeynotes as 2.
enum Kind { kRepertories = 0, kKeynotes = 1, kPersonalFiles = 2, kSystemFiles = 3 };

// The catalogue number shown on each line of list 2, per window 109.
std::map<WINDOW, std::vector<uint16_t>>& LineNumbers() {
  // An entry appears the first time a window's list is filled and is erased on E_DESTROY, so
  // several windows can hold different lists.
  static std::map<WINDOW, std::vector<uint16_t>> lines;
  return lines;
}

// The creator of the window passes the open catalogue handle as its data; the window then owns it
// and closes it on E_DESTROY.
ZulHandle WindowCatalog(WINDOW win) { return static_cast<ZulHandle>(xvt_vobj_get_data(win)); }

void Lower(std::string& text) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values,
  // which accented letters can have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool HasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// Whether a part of the path is "..", which would lead out of the folder the
// path is rooted in.
bool LeadsUp(std::string_view parts) {
  size_t start = 0;
  // The bound is inclusive so that an empty last part, as after a closing backslash, is still
  // visited. After the last part start becomes size + 1 and the loop ends. Whole parts are
  // compared, so a name such as "a..b" passes.
  while (start <= parts.size()) {
    size_t end = parts.find('\\', start);
    if (end == std::string_view::npos) end = parts.size();
    if (parts.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Room counts the closing NUL, so a 60-byte field takes at most 59 characters. A value that is too
// long leaves the field untouched, which lets the callers report it and keep the old path.
bool Store(char* field, size_t room, const std::string& value) {
  if (value.size() >= room) return false;
  std::memcpy(field, value.c_str(), value.size() + 1);
  return true;
}

// When entry is the current repertory or database, it takes the entry's
// paths; any other choice stays as the user made it.
void FollowCurrent(const CatalogRecord& entry) {
  // A zeroed CurrentCatalog means that nothing is chosen, and the test for kind 0 keeps it from
  // matching. The whole record is copied, not just the paths.
  if (CurrentCatalog.CatalogKind != 0 && CurrentCatalog.CatalogKind == entry.CatalogKind &&
      CurrentCatalog.CatalogNumber == entry.CatalogNumber) {
    CurrentCatalog = entry;
  }
}

// The entry serves as search key first and as result afterwards, hence the wipe. Its contents
// count only when the answer is true.
bool FindEntry(ZulHandle catalog, int kind, uint16_t number, CatalogRecord& entry) {
  entry = {};
  entry.CatalogKind = static_cast<uint8_t>(kind);
  entry.CatalogNumber = number;
  return ZulFindFullCatalog(catalog, &entry, 0, kZulEqual) == 0 && entry.CatalogKind == kind;
}

// The settings rows of kind 2 or 3.
std::span<const RelocationRow> RowsOf(int kind) {
  if (kind == kPersonalFiles) return PersonalFileRelocationTable;
  return SystemFileRelocationTable;
}

WINDOW Entries(WINDOW win) { return xvt_win_get_ctl(win, kLocalizationEntriesCtl); }

int SelectedKind(WINDOW win) {
  return xvt_list_get_sel_index(xvt_win_get_ctl(win, kLocalizationKindsCtl));
}

void AddLine(WINDOW win, WINDOW list, int16_t halfWidth, const char* first, const char* path) {
  // The first column is fitted to half the list's width before the path is appended, so the paths
  // line up below each other.
  char text[256];
  std::snprintf(text, sizeof text, "%s", first);
  StrFitToWidth(win, text, sizeof text, halfWidth);
  const std::string line = std::string(text) + path;
  xvt_list_add(list, -1, line.c_str());
}

void TooLong(const std::string& path) {
  xvt_dm_post_note(FillTemplate(Message(kMsgPathTooLong), {path}).c_str());
}

void Refill(WINDOW win, int line) {
  FillLocalizationList(win);
  xvt_list_set_sel(Entries(win), line, TRUE);
}

// The chosen repertory or keynote database, rewritten with its new paths.
void SaveEntry(WINDOW win, int line, const CatalogRecord& entry) {
  // The save comes first: when it fails, neither CurrentCatalog nor the list takes paths that the
  // catalogue does not hold.
  if (ZulSaveCatalog(WindowCatalog(win), &entry, kZulRewrite) != 0) {
    xvt_dm_post_note(FillTemplate(Message(kMsgSaveFailed), {KovraError}).c_str());
    return;
  }
  FollowCurrent(entry);
  Refill(win, line);
}

void RelocateRepertory(WINDOW win, int line, uint16_t number, const std::string& path) {
  // The table is opened just to prove that the chosen file is a symptom table, and is closed again
  // before anything is changed.
  const ZulHandle symptoms = ZulOpenSymptom(path.c_str(), 1, 1);
  if (KovraError != 0) {
    xvt_dm_post_note(Message(kMsgSymptomsDoNotOpen));
    return;
  }
  DbCloseFile(symptoms);
  CatalogRecord entry{};
  if (!FindEntry(WindowCatalog(win), 1, number, entry)) return;
  // The closing backslash stays, so names can be appended directly: "..\data\moved92\symptom"
  // gives "..\data\moved92\". Without a backslash, rfind's npos + 1 wraps to 0 and the folder is
  // empty.
  const std::string folder = path.substr(0, path.rfind('\\') + 1);
  RepertoryDescriptor& d = entry.Repertory;
  const std::pair<char*, const char*> paths[] = {
      {d.SymptomPath, "symptom"}, {d.ChapterPath, "chapter"}, {d.ExtractPath, "extract"},
      {d.Word1Path, "word1"},     {d.Word2Path, "word2"},     {d.ViewPath, "view"},
      {d.Folder, ""},
  };
  // Every path is measured before the first one is stored, so a repertory never ends up with some
  // paths in the new folder and some in the old.
  for (const auto& [field, name] : paths) {
    if (folder.size() + std::strlen(name) >= kDescriptorPathRoom) {
      TooLong(folder + name);
      return;
    }
  }
  for (const auto& [field, name] : paths) Store(field, kDescriptorPathRoom, folder + name);
  SaveEntry(win, line, entry);
}

void RelocateKeynote(WINDOW win, int line, uint16_t number, const std::string& path) {
  const ZulHandle keynotes = ZulOpenKeynote(path.c_str(), 1, 1);
  if (KovraError != 0) {
    xvt_dm_post_note(Message(kMsgKeynoteDoesNotOpen));
    return;
  }
  DbCloseFile(keynotes);
  CatalogRecord entry{};
  if (!FindEntry(WindowCatalog(win), 2, number, entry)) return;
  if (!Store(entry.Keynote.Path, kDescriptorPathRoom, path)) {
    TooLong(path);
    return;
  }
  SaveEntry(win, line, entry);
}

void RelocateSetting(WINDOW win, int line, const RelocationRow& row, const std::string& value,
                     bool system) {
  if (!Store(row.variable, kSettingPathRoom, value)) {
    TooLong(value);
    return;
  }
  // The section is written from the variables in memory, so the new value has to be stored before
  // this call.
  WriteIniSection(kIniSystemSection);
  if (system) WriteIniSection(kIniVudrekSection);
  Refill(win, line);
}

}  // namespace

bool RelocatePath(const char* base, char* path, size_t room, bool isData) {
  std::string root = base;
  while (!root.empty() && root.back() == ' ') root.pop_back();
  while (!root.empty() && root.back() == '\\') root.pop_back();
  root += isData ? "\\data\\" : "\\";

  std::string_view old = path;
  const size_t last = old.rfind('\\');
  std::string_view kept;
  // The test last > 0 keeps last - 1 from wrapping to npos, which would find the same backslash
  // again. For "c:\a\b\c\d" the kept part is "c\d"; for "..\data\rep1\" it is "rep1\", since the
  // closing backslash counts as the last one.
  if (last != std::string_view::npos && last > 0 && old.rfind('\\', last - 1) != std::string_view::npos) {
    kept = old.substr(old.rfind('\\', last - 1) + 1);
  } else {
    // One backslash or none: the whole path, rooted in the base instead of
    // its drive or root.
    kept = old;
    if (HasDrivePrefix(kept)) kept.remove_prefix(2);
    if (!kept.empty() && kept.front() == '\\') kept.remove_prefix(1);
  }
  // Checked on the kept parts alone: the leading ".." of "..\system\remed" has already been
  // dropped, while "..\remed" keeps it and is refused.
  if (LeadsUp(kept)) return false;
  // Kept is a view into path, so the new value is built in a string of its own before path is
  // overwritten.
  return Store(path, room, root + std::string(kept));
}

char* PathMakeParentRelative(char* path, size_t room) {
  std::string text = path;
  Lower(text);
  DIRECTORY dir{};
  xvt_fsys_get_default_dir(&dir);
  char folder[256] = "";
  xvt_fsys_convert_dir_to_str(&dir, folder, sizeof folder);
  std::string parent = folder;
  Lower(parent);
  const size_t cut = parent.rfind('\\');
  // The closing backslash stays in parent, so with the default folder "c:\family\kalvane" a path
  // under "c:\family2" does not match "c:\family\".
  parent = cut == std::string::npos ? std::string() : parent.substr(0, cut + 1);
  if (!parent.empty() && text.starts_with(parent)) {
    const std::string relative = "..\\" + text.substr(parent.size());
    // The relative form can be longer than the original: when parent is just "\", one character is
    // replaced by three.
    if (relative.size() < room) text = relative;
  }
  Store(path, room, text);
  return path;
}

// The catalogue is found through CatalogCatalogName, which is not itself relocated. The entries
// come first and the four settings after them, and the settings move even when the catalogue does
// not open.
int RelocateAllPaths(const char* base) {
  int kept = 0;
  const ZulHandle catalog = ZulOpenCatalog(CatalogCatalogName, 1, 1);
  if (KovraError != 0) {
    xvt_dm_post_error(FillTemplate(Message(kMsgCannotOpenCatalog), {KovraError}).c_str());
  } else {
    // The find's status walks the catalogue; a failed save only counts.
    CatalogRecord entry{};
    for (int16_t found = ZulFindFullCatalog(catalog, &entry, 0, kZulFirst); found == 0;
         found = ZulFindFullCatalog(catalog, &entry, 0, kZulNext)) {
      // These pointers lead into entry, so RelocatePath edits the record in place and the save
      // below writes the result.
      std::vector<char*> fields;
      if (entry.CatalogKind == 1) {
        RepertoryDescriptor& d = entry.Repertory;
        fields = {d.SymptomPath, d.ChapterPath, d.ExtractPath, d.Word1Path,
                  d.Word2Path,   d.ViewPath,    d.Folder};
      } else if (entry.CatalogKind == 2) {
        fields = {entry.Keynote.Path};
      } else {
        continue;
      }
      int tooLong = 0;
      for (char* field : fields) {
        if (!RelocatePath(base, field, kDescriptorPathRoom, true)) ++tooLong;
      }
      if (ZulSaveCatalog(catalog, &entry, kZulRewrite) != 0) {
        // Nothing of this entry reached the catalogue, so all its paths count, 7 for a repertory
        // and 1 for a keynote database. The paths that were too long are among them and are not
        // added again.
        kept += static_cast<int>(fields.size());
        continue;
      }
      kept += tooLong;
      FollowCurrent(entry);
    }
    DbCloseFile(catalog);
  }
  // These settings take no "\data\": the last two parts already hold their folder, so
  // "..\system\remed" becomes base + "\system\remed".
  for (char* setting : {RemedyCatalogName, AuthorCatalogName, PatientCatalogName, CasesCatalogName}) {
    if (!RelocatePath(base, setting, kSettingPathRoom, false)) ++kept;
  }
  WriteIniSection(kIniSystemSection);
  return kept;
}

void LocalizeCatalogPaths(const char* folder) {
  const int kept = RelocateAllPaths(folder);
  if (kept != 0) xvt_dm_post_note(FillTemplate(Message(kMsgNotRelocated), {kept}).c_str());
}

void AskLocalizationFolder() {
  char answer[101] = "";
  // A null answer is Cancel. An empty answer is a valid one and roots the paths in the current
  // drive.
  if (xvt_dm_post_string_prompt(Message(kMsgAskFolder), answer, sizeof answer) == nullptr) return;
  LocalizeCatalogPaths(answer);
}

void FillLocalizationList(WINDOW win) {
  const WINDOW list = Entries(win);
  xvt_list_clear(list);
  RCT outer{};
  xvt_vobj_get_outer_rect(list, &outer);
  const auto halfWidth = static_cast<int16_t>((outer.right - outer.left) / 2);
  std::vector<uint16_t>& numbers = LineNumbers()[win];
  // Cleared for every kind, so the settings lists leave no catalogue numbers of an earlier list
  // behind.
  numbers.clear();
  const int kind = SelectedKind(win);
  if (kind == kRepertories || kind == kKeynotes) {
    const int catalogKind = kind == kRepertories ? 1 : 2;
    const CatalogOrderList& order = kind == kRepertories ? RepertoryOrderList : KeynoteOrderList;
    const size_t count = kind == kRepertories ? order.count() : std::min(order.count(), kMaxKeynoteLines);
    for (size_t i = 0; i < count; ++i) {
      const uint16_t number = CatalogOrderGet(catalogKind, i);
      CatalogRecord entry{};
      // An entry that is not found gets neither a line nor a number. That keeps numbers[line] in
      // step with the list, whereas the index in the order list may differ.
      if (!FindEntry(WindowCatalog(win), catalogKind, number, entry)) continue;
      if (catalogKind == 1) {
        AddLine(win, list, halfWidth, entry.Repertory.Name, entry.Repertory.SymptomPath);
      } else {
        AddLine(win, list, halfWidth, entry.Keynote.Name, entry.Keynote.Path);
      }
      numbers.push_back(number);
    }
  } else if (kind == kPersonalFiles || kind == kSystemFiles) {
    for (const RelocationRow& row : RowsOf(kind)) {
      char label[106];
      AddLine(win, list, halfWidth, MessageInto(row.label, label), row.variable);
    }
  }
  if (xvt_list_count_all(list) > 0) xvt_list_set_sel(list, 0, TRUE);
}

void RelocateCatalogFile(WINDOW win) {
  const int kind = SelectedKind(win);
  const int line = xvt_list_get_sel_index(Entries(win));
  if (kind < 0 || line < 0) return;

  uint16_t number = 0;
  const RelocationRow* row = nullptr;
  std::string prompt;
  const char* type = "dat";
  if (kind == kRepertories || kind == kKeynotes) {
    const std::vector<uint16_t>& numbers = LineNumbers()[win];
    // The number comes from the lines as they were last filled, and the entry is then read afresh
    // from the catalogue.
    if (static_cast<size_t>(line) >= numbers.size()) return;
    number = numbers[static_cast<size_t>(line)];
    CatalogRecord entry{};
    if (!FindEntry(WindowCatalog(win), kind == kRepertories ? 1 : 2, number, entry)) return;
    const std::string label = Message(kind == kRepertories ? kMsgRepertoryPrompt : kMsgKeynotePrompt);
    prompt = FillTemplate("%s (%s)", {label, kind == kRepertories ? entry.Repertory.Name : entry.Keynote.Name});
  } else {
    const std::span<const RelocationRow> rows = RowsOf(kind);
    if (static_cast<size_t>(line) >= rows.size()) return;
    // The pointer outlives the span, because it leads into one of the constant tables.
    row = &rows[static_cast<size_t>(line)];
    prompt = Message(row->prompt);
    type = row->type;
  }

  FILE_SPEC spec{};
  xvt_fsys_get_default_dir(&spec.dir);
  std::snprintf(spec.type, sizeof spec.type, "%s", type);
  // The default folder is saved around the box, since PathMakeParentRelative below measures the
  // chosen path against it.
  xvt_fsys_save_dir();
  const FL_STATUS status = xvt_dm_post_file_open(&spec, prompt.c_str());
  xvt_fsys_restore_dir();
  if (status == FL_CANCEL) return;
  if (status != FL_OK) xvt_dm_post_fatal_exit(Message(kMsgFileBoxFailed));

  char chosen[512];
  FileSpecToPath(&spec, chosen, sizeof chosen);
  PathMakeParentRelative(chosen, sizeof chosen);
  const std::string file = chosen;
  const size_t slash = file.rfind('\\');
  // The extension goes only when the file name has one.
  const size_t dot = file.rfind('.');
  // The dot must come after the last backslash. In "..\log\ab" the last dot belongs to "..", and
  // cutting there would destroy the path; "a.b.dat" loses just ".dat".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string path = hasExtension ? file.substr(0, dot) : file;

  switch (kind) {
    case kRepertories:
      RelocateRepertory(win, line, number, path);
      break;
    case kKeynotes:
      RelocateKeynote(win, line, number, path);
      break;
    case kPersonalFiles:
      RelocateSetting(win, line, *row, path, false);
      break;
    default: {
      std::string value = path;
      if (row->type[0] == '\0') {
        // A folder row keeps the folder of whichever file was shown.
        value = slash == std::string::npos ? std::string() : file.substr(0, slash);
      } else if (line >= kFirstDigitRow && line <= kLastDigitRow && !value.empty() &&
                 std::isdigit(static_cast<unsigned char>(value.back()))) {
        // One digit goes, so choosing "roots1.dat" stores "..\system\roots", the name the numbered
        // files share.
        value.pop_back();
      }
      // System rows are spread over two sections of the settings file, so both are written
      // whichever row changed.
      RelocateSetting(win, line, *row, value, true);
      break;
    }
  }
}

long FileLocalizationWinHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE: {
      DlgLocalize(win, kLocalizationTable);
      // The kinds must be filled and one selected before FillLocalizationList, which reads the
      // selection. The window is registered invisible and shown once it is in place.
      const WINDOW kinds = xvt_win_get_ctl(win, kLocalizationKindsCtl);
      for (const uint16_t id : kKindMessages) xvt_list_add(kinds, -1, Message(id));
      xvt_list_set_sel(kinds, 0, TRUE);
      WinCenterInRect(win, ScreenRefRect);
      xvt_vobj_set_visible(win, TRUE);
      FillLocalizationList(win);
      break;
    }
    case E_UPDATE:
      xvt_dwin_clear(win, static_cast<COLOR>(xvt_vobj_get_attr(win, ATTR_BACK_COLOR)));
      break;
    case E_CLOSE:
      // Destroying leads to E_DESTROY, where the clean-up stands once for both ways of closing.
      xvt_vobj_destroy(win);
      break;
    case E_CONTROL:
      switch (ev->v.ctl.id) {
        case kLocalizationKindsCtl:
          FillLocalizationList(win);
          break;
        case kLocalizationEntriesCtl:
          // The double click is tested first, so a single click that just selects a line never
          // brings up the refusal.
          if (ev->v.ctl.dbl_click && !RefuseIfOperationRunning()) RelocateCatalogFile(win);
          break;
        case kLocalizationBrowseCtl:
          if (!RefuseIfOperationRunning()) RelocateCatalogFile(win);
          break;
        case kLocalizationCloseCtl:
          xvt_vobj_destroy(win);
          break;
        default:
          break;
      }
      break;
    case E_DESTROY:
      // The window's own catalogue, whichever way it was closed.
      DbCloseFile(WindowCatalog(win));
      xvt_vobj_set_data(win, 0);
      // Without this, a later window that got the same handle value would start with the lines of
      // this one.
      LineNumbers().erase(win);
      break;
    default:
      break;
  }
  return 0;
}

void FileLocalizationRegisterResources() {
  xvt_res_register_window({kFileLocalizationWin, W_DOC, "File localisation", 40, 40, 320, 190,
                           WIN_FLAG_INVISIBLE,
                           {
                               {kLocalizationLabelCtl, WC_TEXT, "Select type of files:", 8, 6, 140, 9},
                               {kLocalizationKindsCtl, WC_LISTBOX, "", 8, 16, 200, 40},
                               {kLocalizationEntriesCtl, WC_LISTBOX, "", 8, 62, 304, 104},
                               {kLocalizationBrowseCtl, WC_BUTTON, "&Browse...", 216, 16, 46, 12},
                               {kLocalizationCloseCtl, WC_BUTTON, "&Close", 266, 16, 46, 12},
                           }});
}
