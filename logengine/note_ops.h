// Operation 4 of the log: one text of a note is created, replaced or
// merged under a dashed line, and a note left with two empty texts goes.
// The applier itself, RlogSaveNote, is declared with the dispatch.
#pragma once

#include <cstddef>
#include <string_view>

// Characters of one note text as the program edits it; the record has
// room for more, so a longer new text is refused rather than stored.
inline constexpr size_t kNoteTextLimit = 4096;
// Between the repertory's text and the record's when both are kept.
inline constexpr std::string_view kNoteSeparator = "\n-----------------\n";
// What a merge reserves beside the two texts; more than the separator.
inline constexpr size_t kNoteMergeReserve = 21;
// What the note search leaves in KovraError when it ran past the notes of
// the symptom and remedy.
inline constexpr int kNoteSearchEnded = 101;

// Messages of the operation.
inline constexpr long kMsgNoteTextTooLong = 9860;
inline constexpr long kMsgNoteNotAdded = 9861;  // 2749 is the report's "New text" line
inline constexpr long kMsgNoteNotSaved = 2750;
inline constexpr long kMsgNoteNotDeleted = 2751;
