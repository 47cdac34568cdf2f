// The relocation of data paths after the installation moved: by hand, one
// entry at a time, in window 109 "File localisation"; all at once under a
// new base folder (AskLocalizationFolder and LocalizeCatalogPaths, declared
// in frame.h). A path that does not fit its field is never stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit.h"

// One settings path the window offers: the variable (of type text 60), the
// label of its line, the prompt of its file box and the box's file type
// ("" for a folder, which the box shows through any of its files).
struct RelocationRow {
  char* variable;
  uint16_t label;
  uint16_t prompt;
  const char* type;
};
extern const RelocationRow PersonalFileRelocationTable[2];
extern const RelocationRow SystemFileRelocationTable[16];

// The room of a settings path and of a catalogue descriptor path, with the
// closing NUL.
inline constexpr size_t kSettingPathRoom = 60;
inline constexpr size_t kDescriptorPathRoom = 101;

// Re-roots path (a buffer of room bytes) under base: base without its
// trailing blanks and backslashes, "\data\" when isData else "\", then the
// path's last two parts (with one backslash the whole path less a drive
// prefix and a leading backslash; with none the whole path). False, with
// path unchanged, when the result does not fit or the kept parts hold a
// ".." that would lead out of the base.
bool RelocatePath(const char* base, char* path, size_t room, bool isData);

// The moved installation's relocation, answering how many paths kept their
// old value (a failed rewrite counts the entry's paths); a catalogue that
// does not open is told with message 74. LocalizeCatalogPaths is this with
// note 9930 when the count is not 0.
int RelocateAllPaths(const char* base);

// Lower-cases path in place and, when it lies under the parent folder of
// the toolkit's default folder, rewrites it as "..\" and the rest (when
// that fits room). Answers path.
char* PathMakeParentRelative(char* path, size_t room);

// The window's list 2 for the kind chosen in list 3, first line selected.
void FillLocalizationList(WINDOW win);
// Relocates the entry selected in list 2 through a file-open box; nothing
// when no line is selected.
void RelocateCatalogFile(WINDOW win);

// Window 109's controls.
inline constexpr int kLocalizationEntriesCtl = 2;
inline constexpr int kLocalizationKindsCtl = 3;
inline constexpr int kLocalizationBrowseCtl = 4;
inline constexpr int kLocalizationLabelCtl = 5;
inline constexpr int kLocalizationCloseCtl = 1;

// Registers window 109.
void FileLocalizationRegisterResources();
