// Operations 8 and 9: a new symptom as the next sibling of the record's
// symptom (after its whole subtree) or as its first child. The applier,
// RlogNewSpt, is declared with the dispatch (dispatch.h); the creators of
// missing levels call it with records of their own, built as
//   field 0 language digit, field 1 the path of the reference symptom,
//   field 2 language digit of text 1, field 3 text 1,
//   field 4 language digit of text 2, field 5 text 2
// (a digit '0' names the first language, any other the second).
//
// The record is one unit of change: a refused or failed record leaves
// every table as it was and uses no unique id up. The one exception is a
// marker that no longer fits its note: the symptom stays, and the record
// still ends with entry 2750.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dispatch.h"

inline constexpr int kRlogNewSibling = 8;
inline constexpr int kRlogNewChild = 9;

// Messages of these operations (the renumbering's own are in renumber.h).
inline constexpr long kMsgNewSymptomNotAdded = 2767;
inline constexpr long kMsgNewSymptomWordsNotAdded = 2771;
inline constexpr long kMsgNewSymptomTextTooLong = 9874;  // a text over 100 characters
inline constexpr long kMsgPositionOverflow = 9875;       // a position would pass 65535

// The key of the symptom the last applied record of operation 8 or 9
// created (an operation that copies symptoms works on from there).
struct NewSymptomKey {
  uint32_t Number = 0;
  uint16_t Position = 0;
};
extern NewSymptomKey LastNewSymptomKey;

// The room of a note text a marker may be appended into.
inline constexpr size_t kMarkerNoteRoom = 4096;
