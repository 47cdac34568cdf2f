/*
 * Puts the toolkit's file and folder boxes, path building, a move by copy and program starts
 * behind functions that take plain C texts. Both system file boxes run through SystemFileBox,
 * which parses the filter, posts the box and copies the chosen path out with backslashes.
 * FileOpenDialogKit instead fills a FILE_SPEC, which FileSpecToPath can then turn into a path.
 * FolderBrowse and PathJoin return pointers into storage shared by all their callers, so a result
 * must be copied before the same function is called again.
 */
#include "file_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame.h"
#include "win.h"
#include "zul.h"

namespace {

// Every box puts the current folder back, whatever it did meanwhile.
class KeepCurrentFolder {
 public:
  // Saves here and restores in the destructor, so an early return restores too. Declare it before
  // anything that may change the folder.
  KeepCurrentFolder() { xvt_fsys_save_dir(); }
  ~KeepCurrentFolder() { xvt_fsys_restore_dir(); }
  KeepCurrentFolder(const KeepCurrentFolder&) = delete;
  KeepCurrentFolder& operator=(const KeepCurrentFolder&) = delete;
};

// Cuts to outSize - 1 bytes and always ends the text: "\data\kent.dat" in a buffer of 8 becomes
// "\data\k". With a null buffer or size 0 nothing is written.
void CopyText(std::string_view text, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  const size_t n = std::min(text.size(), outSize - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

std::string StoredForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void SetType(FILE_SPEC* spec, std::string_view type) {
  CopyText(type.substr(0, sizeof spec->type - 1), spec->type, sizeof spec->type);
}

// The box's kinds of file from a filter of text and pattern pairs
// ("Log files\0*.dat;*.da1\0All\0*.*\0\0"), every pattern of each; a
// text without its pattern ends the list.
std::vector<KIT_FILE_FILTER> FileFilters(const char* filter) {
  std::vector<KIT_FILE_FILTER> filters;
  if (filter == nullptr) return filters;
  for (const char* at = filter; *at != '\0';) {
    KIT_FILE_FILTER kind{at, {}};
    // Steps over the text and its NUL to the pattern. If that is empty the list ends, and the text
    // just read is dropped.
    at += kind.text.size() + 1;
    if (*at == '\0') break;
    const std::string_view patterns(at);
    at += patterns.size() + 1;
    // For "*.dat;*.da1", 11 characters long, the pieces are 0 to 5 and 6 to 11. Then start becomes
    // 12 and the loop ends. A closing ";" leaves an empty piece, which is not added.
    for (size_t start = 0; start <= patterns.size();) {
      size_t end = patterns.find(';', start);
      if (end == std::string_view::npos) end = patterns.size();
      std::string_view pattern = patterns.substr(start, end - start);
      while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
      while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
      if (!pattern.empty()) kind.patterns.emplace_back(pattern);
      start = end + 1;
    }
    filters.push_back(std::move(kind));
  }
  return filters;
}

void SetStartFolder(FILE_SPEC* spec, const char* initialFolder) {
  // The folder text is converted only when there is one. A null, empty or unusable text leaves the
  // box in the current folder.
  if (initialFolder == nullptr || *initialFolder == '\0' ||
      !xvt_fsys_convert_str_to_dir(initialFolder, &spec->dir)) {
    xvt_fsys_get_dir(&spec->dir);
  }
}

int SystemFileBox(bool save, const char* title, const char* initialFolder, const char* filter,
                  char* out, size_t outSize, const char* defaultExtension) {
  KeepCurrentFolder keep;
  FILE_SPEC spec{};
  SetStartFolder(&spec, initialFolder);
  const std::vector<KIT_FILE_FILTER> filters = FileFilters(filter);
  const char* prompt = title != nullptr ? title : "";
  const FL_STATUS status = save ? kit_dm_post_file_save_filtered(&spec, prompt, filters)
                                : kit_dm_post_file_open_filtered(&spec, prompt, filters);
  std::string chosen;
  // A success without a file name counts as no choice, so chosen stays empty.
  if (status == FL_OK && spec.name[0] != '\0') {
    chosen = StoredForm(kit_file_spec_path(spec));
    // Looks for the dot in the name alone, so one in a folder does not count: "report" in
    // "\logs.old" still gets its extension. "report." already has a dot and stays as it is.
    if (save && defaultExtension != nullptr && *defaultExtension != '\0' &&
        std::strchr(spec.name, '.') == nullptr) {
      chosen += '.';
      chosen += defaultExtension;
    }
  }
  CopyText(chosen, out, outSize);
  return 1;
}

void* NativeOwner(WINDOW owner) {
  return reinterpret_cast<void*>(xvt_vobj_get_attr(owner, ATTR_NATIVE_WINDOW));
}

constexpr size_t kFolderRoom = 260;
char ChosenFolder[kFolderRoom] = "";
std::string JoinedPath;

}  // namespace

int FileOpenDialogKit(const char* type, FILE_SPEC* spec, long promptId, const char* initialFolder) {
  if (spec == nullptr) return 0;
  // Cleared before the box is posted, so a Cancel cannot leave an earlier name behind.
  spec->name[0] = '\0';
  SetType(spec, type != nullptr ? type : "");
  DbVirtualClose(2);

  KeepCurrentFolder keep;
  xvt_fsys_get_default_dir(&spec->dir);
  // Converted into a variable of its own, so a failed conversion cannot spoil the start-up folder
  // already in spec->dir.
  DIRECTORY initial{};
  if (initialFolder != nullptr && *initialFolder != '\0' &&
      xvt_fsys_convert_str_to_dir(initialFolder, &initial)) {
    spec->dir = initial;
    // The current folder moves along with spec->dir, and keep undoes this on return.
    xvt_fsys_set_dir(&initial);
  }
  // The prompt is copied: the message buffer is shared.
  const std::string prompt = Message(promptId);
  return xvt_dm_post_file_open(spec, prompt.c_str()) == FL_OK ? 1 : 0;
}

void FileSpecToPath(const FILE_SPEC* spec, char* out, size_t outSize) {
  if (spec == nullptr) {
    CopyText("", out, outSize);
    return;
  }
  char folder[256] = "";
  if (!xvt_fsys_convert_dir_to_str(&spec->dir, folder, sizeof folder)) folder[0] = '\0';
  std::string path = folder;
  // "\data" gets a backslash and "\" does not get a second one. An empty folder adds none, so the
  // result is the bare name.
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += spec->name;
  CopyText(path, out, outSize);
}

int FileOpenDialog(WINDOW /*owner*/, const char* title, const char* initialFolder,
                   const char* filter, char* out, size_t outSize) {
  return SystemFileBox(false, title, initialFolder, filter, out, outSize, nullptr);
}

int FileSaveDialog(WINDOW /*owner*/, const char* title, const char* initialFolder,
                   const char* filter, char* out, size_t outSize, const char* defaultExtension) {
  return SystemFileBox(true, title, initialFolder, filter, out, outSize, defaultExtension);
}

const char* FolderBrowse(void* /*unused*/, const char* title) {
  KeepCurrentFolder keep;
  char path[kFolderRoom] = "";
  // Cancel gives an empty text: callers take any text as a choice.
  if (xvt_dm_post_folder_browse(title != nullptr ? title : "", path, sizeof path) == FL_OK) {
    CopyText(StoredForm(path), ChosenFolder, sizeof ChosenFolder);
  } else {
    ChosenFolder[0] = '\0';
  }
  return ChosenFolder;
}

int FileMoveByCopy(const char* source, const char* destination) {
  if (source == nullptr || destination == nullptr) return kMoveCopyFailed;
  // The 0 lets the copy replace an existing destination. The source is deleted only after the copy
  // succeeded, so a failed copy never costs the file.
  if (CopyFileA(source, destination, 0) == 0) return kMoveCopyFailed;
  return DeleteFileA(source) != 0 ? 0 : kMoveDeleteFailed;
}

const char* PathJoin(const char* folder, const char* name) {
  // This overwrites the previous result, so name must not point into an earlier answer of
  // PathJoin. The backslash is added even after an empty folder: "" and "a" give "\a".
  JoinedPath = folder != nullptr ? folder : "";
  JoinedPath += '\\';
  JoinedPath += name != nullptr ? name : "";
  return JoinedPath.c_str();
}

intptr_t DocumentOpen(const char* file, WINDOW owner) {
  return ShellExecuteA(NativeOwner(owner), "open", file, nullptr, nullptr, SW_SHOWNORMAL);
}

uint32_t ProgramRun(const char* commandLine) { return WinExec(commandLine, SW_SHOWNORMAL); }

intptr_t ProgramShellRun(const char* file, const char* folder, const char* parameters) {
  return ShellExecuteA(nullptr, nullptr, file, parameters, folder, SW_SHOWNORMAL);
}
