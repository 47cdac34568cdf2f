// Adding a record to the user's own log during a run: every add is
// tested, and a record that did not get there is named in the error file
// and counted, so that the run can say how many are missing.
#pragma once

#include <cstdio>

#include "rlog_records.h"
#include "zul.h"

inline constexpr long kMsgOwnLogAddFailed = 9881;  // entry: the record's id, the library code
inline constexpr long kMsgOwnLogMissing = 9882;    // note: how many records were not added

// The failed adds since the last ClearOwnLogAddFailures (a run clears it
// at its start).
extern long OwnLogAddFailures;
void ClearOwnLogAddFailures();

// Adds record to ownLog. 0 done; otherwise the save's code, with an error
// entry (9881, the id the entry shows is entryId) in errorFile when that
// is open, and the failure counted. record is left as it was.
int AddToOwnLog(ZulHandle ownLog, const RlogRecord& record, std::FILE* errorFile, int32_t entryId);
