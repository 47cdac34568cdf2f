// Boxes: notes, questions, prompts, file and folder boxes, the fatal box
// and the system message box. The back-end shows or answers them.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "win.h"

using namespace kit;

namespace {

// Callers may pass null for a text; building a std::string from null would be undefined.
std::string Text(const char* text) { return text != nullptr ? text : ""; }


// File boxes must leave the current folder as they found it.
struct KeepFolder {
  // Taken at construction and restored by the destructor, so each return path of a box function is
  // covered.
  std::string folder = WinCurrentFolder();
  ~KeepFolder() {
    if (chdir(folder.c_str()) != 0) {
      // Nothing to restore to; the box changed nothing we can undo.
    }
  }
};

// Splits at the last slash: "/tmp/some folder/log.dat" gives "/tmp/some folder" and "log.dat",
// "/x" gives "/" and "x", and a bare "rel.da1" gets the current folder. Parts longer than their
// fields are cut and still terminated.
void FillSpec(FILE_SPEC* fs, const std::string& path) {
  const size_t cut = path.rfind('/');
  const std::string dir = cut == std::string::npos ? WinCurrentFolder()
                          : cut == 0               ? std::string("/")
                                                   : path.substr(0, cut);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::snprintf(fs->dir.path, sizeof fs->dir.path, "%s", dir.c_str());
  std::snprintf(fs->name, sizeof fs->name, "%s", name.c_str());
}

FL_STATUS FileBox(bool save, FILE_SPEC* fs, const char* prompt,
                  const std::vector<KIT_FILE_FILTER>& filters) {
  if (fs == nullptr) return FL_BAD;
  KeepFolder keep;
  std::string path;
  // The spec is input as well as output: its present folder and name go to the back-end with the
  // request. They are replaced on FL_OK alone, so a cancelled or failed box leaves the caller's
  // spec as it was.
  const FL_STATUS status = Current().FileBox(save, Text(prompt), fs->dir.path, fs->name, filters,
                                             &path);
  if (status == FL_OK) FillSpec(fs, path);
  return status;
}

// The files of the spec's type, then any file.
std::vector<KIT_FILE_FILTER> TypeFilters(const FILE_SPEC* fs) {
  if (fs == nullptr || fs->type[0] == '\0') return {};
  // strnlen stops at the field's end, so a type that fills its array without a terminator is read
  // no further. Type "dat" gives the patterns "*.dat" and then "*"; an empty type gives no
  // filters.
  return {{"", {std::string("*.") + std::string(fs->type, strnlen(fs->type, sizeof fs->type))}},
          {"", {"*"}}};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void xvt_dm_post_note(const char* text) { Current().Note("note", Text(text)); }
void xvt_dm_post_error(const char* text) { Current().Note("error", Text(text)); }
void xvt_dm_post_warning(const char* text) { Current().Note("warning", Text(text)); }

ASK_RESPONSE xvt_dm_post_ask(const char* btn1, const char* btn2, const char* btn3,
                             const char* text) {
  std::vector<std::string> buttons{Text(btn1), Text(btn2)};
  // A null or empty third text makes it a two-button question.
  if (btn3 != nullptr && *btn3 != '\0') buttons.push_back(btn3);
  const int answer = Current().Ask(Text(text), buttons);
  // Answers count from 1; whatever is neither 2 nor 3 comes back as the default response.
  return answer == 2 ? RESP_2 : answer == 3 ? RESP_3 : RESP_DEFAULT;
}

char* xvt_dm_post_string_prompt(const char* text, char* response, long response_len) {
  if (response == nullptr || response_len <= 0) return nullptr;
  // One byte is kept for the terminator: a response_len of 6 leaves 5 characters, so "1999-12-31"
  // comes back as "1999-".
  const size_t max_len = static_cast<size_t>(response_len - 1);
  auto answer = Current().Prompt(Text(text), std::string(response, strnlen(response, max_len)),
                                 max_len);
  // Cancel returns null and leaves response alone, while an empty answer confirmed with OK returns
  // response holding "". Callers tell the two apart by the pointer.
  if (!answer) return nullptr;
  const size_t n = std::min(answer->size(), max_len);
  std::memcpy(response, answer->data(), n);
  response[n] = '\0';
  return response;
}

void xvt_dm_post_fatal_exit(const char* text) {
  // The box comes first, while the windows still exist. Then the windows get their destroy events,
  // because std::exit does not unwind the stack or close them by itself.
  Current().Fatal(Text(text));
  xvt_app_destroy();
  std::fflush(stdout);
  std::exit(1);
}

FL_STATUS xvt_dm_post_file_open(FILE_SPEC* fs, const char* prompt) {
  return FileBox(false, fs, prompt, TypeFilters(fs));
}

FL_STATUS xvt_dm_post_file_save(FILE_SPEC* fs, const char* prompt) {
  return FileBox(true, fs, prompt, TypeFilters(fs));
}

FL_STATUS kit_dm_post_file_open_filtered(FILE_SPEC* fs, const char* prompt,
                                         const std::vector<KIT_FILE_FILTER>& filters) {
  return FileBox(false, fs, prompt, filters);
}

FL_STATUS kit_dm_post_file_save_filtered(FILE_SPEC* fs, const char* prompt,
                                         const std::vector<KIT_FILE_FILTER>& filters) {
  return FileBox(true, fs, prompt, filters);
}

// Builds "text (patterns)" from a filter, with the patterns separated by blanks.
std::string kit_file_filter_label(const KIT_FILE_FILTER& filter) {
  // Filter texts often list their patterns themselves ("Logs (*.dat;*.da1)"):
  // that list goes, the patterns are given once, in one form.
  std::string_view text = filter.text;
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // A closing parenthesis at the very end marks the list to drop, from the last opening one on.
  // "Logs (*.dat;*.da1)" becomes "Logs ", trimmed below, and "(*.*)" becomes empty.
  if (!text.empty() && text.back() == ')') {
    if (const size_t open = text.rfind('('); open != std::string_view::npos) text = text.substr(0, open);
  }
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  std::string patterns;
  for (const std::string& pattern : filter.patterns) {
    if (pattern.empty()) continue;
    if (!patterns.empty()) patterns += ' ';
    patterns += pattern;
  }
  // With one part missing the other stands alone without parentheses: an emptied text and "*.*"
  // give "*.*", and "All" without patterns stays "All".
  if (text.empty() || patterns.empty()) return text.empty() ? patterns : std::string(text);
  return std::string(text) + " (" + patterns + ")";
}

FL_STATUS xvt_dm_post_folder_browse(const char* title, char* path, long size) {
  if (path == nullptr || size <= 0) return FL_BAD;
  KeepFolder keep;
  std::string chosen;
  const FL_STATUS status = Current().FolderBox(Text(title), path, &chosen);
  // path also carried the starting folder in, so it is overwritten only after a choice; a result
  // longer than size - 1 is cut.
  if (status == FL_OK) std::snprintf(path, static_cast<size_t>(size), "%s", chosen.c_str());
  return status;
}

int MessageBoxA(void*, const char* text, const char* title, unsigned type) {
  std::vector<std::string> buttons;
  std::vector<int> ids;
  // The low four bits of type select the buttons; the icon flags lie above them and must be masked
  // off before the comparison.
  switch (type & 0xF) {
    case MB_OKCANCEL:
      buttons = {"OK", "Cancel"};
      ids = {IDOK, IDCANCEL};
      break;
    case MB_YESNOCANCEL:
      buttons = {"Yes", "No", "Cancel"};
      ids = {IDYES, IDNO, IDCANCEL};
      break;
    case MB_YESNO:
      buttons = {"Yes", "No"};
      ids = {IDYES, IDNO};
      break;
    default:
      buttons = {"OK"};
      ids = {IDOK};
      break;
  }
  const int answer = Current().SystemBox(Text(text), Text(title), buttons, type);
  // Answers count from 1 and ids from 0: for MB_YESNO, answer 2 picks ids[1], IDNO. The clamp
  // keeps an answer outside the button range from indexing past the vector, so 0 counts as the
  // first button.
  return ids[static_cast<size_t>(std::clamp(answer, 1, static_cast<int>(ids.size())) - 1)];
}
