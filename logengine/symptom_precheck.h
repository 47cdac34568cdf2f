// The pre-check of a log record that names its symptom by path alone
// (CheckRlogSymptom, declared with the run in run_engine.h), and the two
// ways it creates a missing path: re-rooted under the chapter's holding
// level, or, when converting to a new edition, where the path says.
//
// Both creators build operation-9 and operation-8 records from the record
// under test and apply each with RlogNewSpt (new_symptom.h); a creation
// that fails half-way leaves the levels made before it in place.
#pragma once

#include <cstdio>

#include "rlog_records.h"
#include "zul.h"

// Messages of the pre-check.
inline constexpr long kMsgDestinationExists = 2762;  // warning: operations 7 to 9
inline constexpr long kMsgNoCreatorMemory = 3218;
inline constexpr long kMsgCaseTwin = 5402;           // the next symptom differs only in case
inline constexpr long kMsgHoldingLevel = 5455;       // the holding level's text
inline constexpr long kMsgLevelsNotCreated = 5552;   // warning: the creation of the missing levels failed

// Creates the record's missing path under the holding level of its
// chapter (created too when missing), each level in text order among its
// siblings, and rewrites the record's path to run through the holding
// level. A path that is a chapter alone creates nothing and keeps its
// path. 0 done, 1 a creation failed (its entry is written). The record's
// text is joined on return.
int AddRlogSymptomUnderHoldingLevel(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable,
                                    ZulHandle extractTable, ZulHandle word1Table, ZulHandle word2Table,
                                    ZulHandle noteTable, ZulHandle linkTable, ZulHandle relationTable,
                                    ZulHandle pairedSymptomTable, int checkMode, int createMode, int addNotFound);

// Creates every missing level of the record's path but the chapter, each
// as the first child of the level before it, through an operation-9 record
// that is added to ownLog (when open) once it was applied; a failed add
// has its entry (9881) and is counted, and the creation goes on. The
// applied records take their ids from *nextId counting up, and *nextId
// ends as the next free one; without nextId they count up from the
// record's own id. 0 done, 1 a creation failed. The record's path may
// separate levels by " - ".
int CreateMissingRlogLevels(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable,
                            ZulHandle extractTable, ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable,
                            ZulHandle linkTable, ZulHandle relationTable, ZulHandle pairedSymptomTable,
                            int checkMode, int createMode, int atMode, long* nextId, ZulHandle ownLog);
