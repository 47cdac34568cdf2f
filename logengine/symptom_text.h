// Operations 5 and 6 (cross-reference fields A and B) and 7 (a symptom's
// texts); the appliers, RlogSaveCrossRef and RlogChangeSptText, are
// declared with the dispatch.
//
// For a run of a log through these appliers (the end-to-end test):
// - Fields: 5/6 "lang, path, language digit of the field ('0' first),
//   old text, new text"; 7 "lang, path" and one or two triples "language
//   digit, old text, new text". A line break (LF, CR or CRLF) in a 5/6 new
//   text stands for " / ".
// - The list is brought into form by CrossRefStyle, which the run sets
//   from the descriptor (SVEL92 style 1, CVEL92 style 2). Style 1 cuts
//   each level to its shortest unambiguous words, upper-cases chapters,
//   capitalises level 2, lower-cases deeper levels and leaves S's own
//   leading ancestors out; style 2 writes each resolvable multi-level item
//   from its destination's path ("2" + path below the chapter in S's own
//   chapter, "1" + full path elsewhere). Both drop duplicates and sort:
//   higher first byte first (so letters before digits, "(= ...)" after),
//   then by the upper-cased rest.
// - Style 2 resolves a level as written before upper-cased, and the text
//   keys put case variants in byte order ("Fear" before "fear"): a level
//   written in lower case can resolve to a longer sibling ("2fear" to
//   "Fear (cats - dogs)" rather than "Fear"). Sample logs that write the
//   levels as the repertory does, or in upper case, resolve as expected.
//   Style 1 searches in any case and has no such turn.
// - A new text that does not begin with a digit becomes "(= text)" and its
//   words (the log's text, without the brackets) are entered under S in
//   the field language's word table; the log's old text's words are
//   removed first unless it begins with a digit. Lists enter no words.
// - Operation 7 removes the words of S's texts as they stand in the
//   repertory (not the log's old texts) and enters the new ones; a
//   language whose new text is empty, or equal to the present one, keeps
//   its text and its words.
// - Refusals (error entry, kind 1, verdict 1) change nothing: 2628 symptom
//   not found; 2739 a 5/6 old or new text over 2048 characters, or S not
//   saved; 3228 a merge text over 4096 characters, a result longer than
//   its field (2048 A, 1024 B), more than 255 items or an item over 1023;
//   9876 an operation-7 new text over 100 characters; 2771 a word step
//   failed (the whole record is undone: each record is one unit).
#pragma once

#include <cstddef>

// The item buffers of a list.
inline constexpr size_t kRefMaxItems = 255;
inline constexpr size_t kRefItemChars = 1023;
// A log text of operations 5 and 6 beyond this is refused (2739).
inline constexpr size_t kRefLogTextChars = 2048;

// Messages of the operations.
inline constexpr long kMsgRefListTooLong = 3228;
inline constexpr long kMsgSptWordsNotSaved = 2771;
inline constexpr long kMsgSptTextTooLong = 9876;

// Shown when the item buffers cannot be had; the field then takes the
// merged text as it is.
inline constexpr const char* kRefNoMemoryText = "Not enough memory for cross-references";
