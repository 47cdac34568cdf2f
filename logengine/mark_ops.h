// Operation 18 of the log: a symptom's two one-digit marks are set. The
// applier itself is declared with the dispatch (dispatch.h).
#pragma once

// Field 3 is not two digits '0' to '9'.
inline constexpr long kMsgMarksNotDigits = 9877;
