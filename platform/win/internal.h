// Helpers shared by the files of this folder; not part of its interface.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace win_detail {

// ASCII case folding, the folding the stored Windows names need.
bool EqualNoCase(std::string_view a, std::string_view b);
// Orders names case-insensitively, ties by their bytes, so listings are
// stable across runs and file systems.
bool LessNoCase(std::string_view a, std::string_view b);

// The entry of folder (native form, "" for the current folder) named name
// in any case: the exact name when it exists, otherwise the first match in
// LessNoCase order; nothing when no entry matches.
std::optional<std::string> FindEntryNoCase(const std::string& folder, std::string_view name);

// Joins a native folder and a name ("" folder: the name alone).
std::string JoinNative(const std::string& folder, std::string_view name);

// An absolute native path for a path relative to the current folder.
std::string AbsoluteNative(const std::string& nativePath);

// Writes target through a temporary file beside it: fill writes the
// temporary (given its descriptor), which is then renamed over target, so a
// failure at any step leaves target as it was and no temporary behind.
// With noReplace an existing target makes it fail. mode: the new file's
// permissions (nothing: those of the file it replaces, or the defaults).
bool ReplaceFileAtomically(const std::string& target, const std::function<bool(int fd)>& fill,
                           std::optional<mode_t> mode, bool noReplace);

// Writes all of data to fd, retrying short writes.
bool WriteAll(int fd, std::string_view data);

}  // namespace win_detail
