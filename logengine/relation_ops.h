// Operations 16 and 17 of the log: a relation between a symptom of the
// 'S' repertory and one of its paired 'C' repertory is added or deleted,
// one direction per pass of the dispatch (ApplyInTwoPasses). The
// appliers themselves are declared with the dispatch (dispatch.h).
//
// The symptom table is the 'S' repertory's, the paired one the 'C'
// repertory's, on either side's run; the relation table is the 'C'
// repertory's. Field 1 names a symptom of 'C', field 2 one of 'S'. Pass 1
// writes direction 1 (under the 'C' symptom, the 'S' one), pass 2
// direction 2 (the reverse).
#pragma once

inline constexpr long kMsgRelationNotSaved = 5071;
inline constexpr long kMsgPairedSymptomNotFound = 5073;
inline constexpr long kMsgRelationMissing = 5074;
