// The user-defined remedies (3161-3259) and authors (886-984): their list
// files "rem_udef.lst" and "aut_udef.lst" beside the catalogues, and the
// pipe files of "/RUN" that carry whole catalogue records.
//
// UpdateUserRemedies / UpdateUserAuthors are declared in rlog.h, and
// ImportUserRemedies / ImportUserAuthors in update_commands.h.
#pragma once

#include <string>

inline constexpr long kMsgUdefUpToDate = 5100;
inline constexpr long kMsgUdefListNotOpened = 5096;  // path
inline constexpr long kMsgUdefImportNotOpened = 5611;  // path
inline constexpr long kMsgUdefNotApplied = 9911;  // file, line numbers

// The list file beside a catalogue: the catalogue path up to and with its
// last backslash (or slash), then name; a path without one gives name alone.
std::string UdefListPath(const char* catalogPath, const char* name);
