// Operation 11: a range of sibling symptoms, each with its subtree, is
// copied under a target symptom T (as its first children) or after T's
// subtree (as T's next siblings); the two move modes then delete the
// sources. The applier, RlogMoveSptRange, is declared with the dispatch
// (dispatch.h). Fields: 1 T (or the record's unique id), 2 the path of the
// first symptom S1, 3 of the last S2, 4 the mode.
//
// The copies are made one symptom at a time through records of operations
// 8 and 9, each its own change: a later failure leaves the copies made so
// far standing (without their marks) and every source in place.
#pragma once

inline constexpr int kMoveUnder = 1;
inline constexpr int kMoveAfter = 2;
inline constexpr int kCopyUnder = 3;  // any other mode copies after T

// Messages of the operation.
inline constexpr long kMsgRangeNoBuffer = 3218;
inline constexpr long kMsgTargetInRange = 5907;
inline constexpr long kMsgRangeTextTooLong = 5908;  // no room for the copy mark
inline constexpr long kMsgRangeCopyFailed = 9901;
inline constexpr long kMsgNotCarriedOver = 9902;
inline constexpr long kMsgRangeNotCopyable = 9903;

// The mark every copy carries while the copy is under way, so that the
// sources' paths stay unique.
inline constexpr char kCopyMark[] = " #";
// The longest text that still takes the mark.
inline constexpr unsigned kMarkableTextChars = 95;
