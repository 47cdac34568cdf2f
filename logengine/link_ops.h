// Operations 14 and 15 of the log: a multimedia link of a symptom, or of
// one of its remedies, is added or deleted. The appliers themselves are
// declared with the dispatch (dispatch.h).
#pragma once

#include <string_view>

// Messages of these operations.
inline constexpr long kMsgLinkNotAdded = 3422;
inline constexpr long kMsgLinkNotDeleted = 3425;
inline constexpr long kMsgLinkTextTooLong = 9876;  // a description or file name longer than its field

// The file name as a link keeps it: without the default folder of its
// type (DefaultVideo, DefaultSound, DefaultImage for 1 to 3) when the name
// lies in that folder, that is, begins with it (case counting) followed by
// '\' or '/'. An empty folder, another type or another folder keep the
// name whole.
std::string_view LinkFileName(std::string_view name, int type);
