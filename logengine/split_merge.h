// Operations 12 and 13 of the log: a symptom is split (it gets a new first
// child, which can take over its remedies, notes and reference fields) or
// its first child is merged into it. The appliers, RlogSplitSpt and
// RlogMergeSpt, are declared with the dispatch.
//
// Both apply the steps other kinds already do through records of those
// kinds built in memory (9, 3, 2, 7 and 10); each such record names its
// symptom by unique id and by its path. They move notes and links, join
// reference fields and lift levels themselves.
//
// The record is one unit of change: a failed step of a chain (in a sub-
// record) undoes it whole. Any other failure keeps what was done before
// it, and nothing that still holds an entry, a note or a link that could
// not be carried over is removed (entry 9902, verdict 1).
#pragma once

inline constexpr int kRlogSplitSymptom = 12;
inline constexpr int kRlogMergeSymptom = 13;

// Messages of these operations.
inline constexpr long kMsgNoChild = 9900;          // S has no child to merge or to hand down to
inline constexpr long kMsgNotAllCarried = 9902;    // the symptom that holds them was kept
inline constexpr long kMsgJoinedFieldTooLong = 9904;
inline constexpr long kMsgNoTextBuffer = 3218;     // a built record's text passes its buffer
