// Operation 10 of the log: the record's symptom goes with its whole
// subtree. The applier, RlogDeleteSpt, is declared with the dispatch.
//
// Each removed symptom leaves the word index (its texts and the plain
// texts of its reference fields), the extraction chains of its remedies,
// the note table, the link table and both directions of its relations;
// keys are not renumbered, so the freed positions may be taken again.
//
// The record is one unit of change. A failed step of a chain (words 2809,
// extractions 2741, relations 5071) undoes the whole record; any other
// failed save (a note 2811, a link 3425, the symptom 2810) keeps what was
// removed before it.
#pragma once

inline constexpr int kRlogDeleteSubtree = 10;

// Messages of the operation.
inline constexpr long kMsgChapterNotDeleted = 5612;
inline constexpr long kMsgDeletedWordsNotRemoved = 2809;
inline constexpr long kMsgDeletedSymptomNotDeleted = 2810;
inline constexpr long kMsgDeletedNoteNotDeleted = 2811;
