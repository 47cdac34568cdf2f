// One log record applied to the open repertory: the dispatch by operation
// code, the prologue every applier of a single symptom begins with, and
// the appliers' declarations.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "rlog_text.h"
#include "zul.h"

// Verdicts of an applier.
inline constexpr int kRlogApplied = 0;
inline constexpr int kRlogError = 1;
inline constexpr int kRlogWarning = 2;

inline constexpr int kFirstRlogOperation = 1;
inline constexpr int kLastRlogOperation = 18;
inline constexpr uint32_t kNoSymptomId = 0;

// Messages of the dispatch.
inline constexpr long kMsgSymptomNotFound = 2628;
inline constexpr long kMsgBadOperation = 2651;      // a code outside 1 to 18

// Applies record through the applier of its operation code and answers
// its verdict. A table the run did not open is 0. flag is the replace
// option for operation 4 and 1 for the others; comment is the run's
// comment, which becomes the additions marker of operations 3, 8 and 9.
// A code outside 1 to 18 is an error entry of its own (verdict 1).
int ApplyRlogOperation(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                       ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle linkTable,
                       ZulHandle relationTable, ZulHandle pairedSymptomTable, ZulHandle atTable, int flag,
                       const char* comment, ZulHandle viewTable);

// "<<comment>>" (the comment cut at 50 characters) when flag is not 0 and
// the comment is not empty, else empty.
std::string MakeAdditionsMarker(int flag, const char* comment);

// Operations 16 and 17: pass 1, and only when it answers 0 the text joined
// again and pass 2, whose verdict is the answer.
int ApplyInTwoPasses(RlogRecord& record, const std::function<int(int pass)>& applier);

// What the prologue leaves for the applier.
struct RlogPrologue {
  RlogFieldOffsets Offsets{};
  size_t Length = 0;   // of the text before its split
  int LanguageNumber = 1;
  uint32_t Number = 0;
  uint16_t Position = 0;
  const char* Field(const RlogRecord& record, int i) const { return record.Text + Offsets[i]; }
};

// Splits the record's text and loads its symptom into SymptomBuffer, by
// unique id (1 to 999999) or else by its path in the record's language;
// an id the table does not hold becomes 0, and an id of 0 becomes the
// symptom's. 0 found; 1 when the path names no symptom (entry 2628).
int RlogApplierPrologue(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, RlogPrologue& prologue);

// Operation 4 (note_ops.cc): one text of a note is created, replaced or
// merged; flag not 0 makes the new text replace the note's always.
int RlogSaveNote(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle noteTable,
                 ZulHandle atTable, int flag);

// ---- appliers of operations 5 to 18: 5 to 7 in symptom_text.cc, 14 and
// 15 in link_ops.cc, 16 and 17 (one pass each call) in relation_ops.cc,
// 18 in mark_ops.cc, 8 and 9 in new_symptom.cc, 10 in delete_subtree.cc,
// 11 in move_range.cc, 12 and 13 in split_merge.cc.
int RlogSaveCrossRef(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle word1Table,
                     ZulHandle word2Table, ZulHandle atTable, int flag);
int RlogChangeSptText(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle word1Table,
                      ZulHandle word2Table, ZulHandle atTable, ZulHandle extractTable, ZulHandle noteTable,
                      ZulHandle pairedSymptomTable, ZulHandle relationTable, ZulHandle linkTable, int flag);
// Operations 8 and 9, built (new_symptom.h): a new next sibling or first
// child; the paired symptom table, the At table and flag are not read.
int RlogNewSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
               ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle pairedSymptomTable,
               ZulHandle relationTable, ZulHandle linkTable, ZulHandle atTable, int flag, const char* marker);
// Operation 10 (delete_subtree.h): the symptom and its subtree, with
// their links too; the At table and flag are not read.
int RlogDeleteSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                  ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle pairedSymptomTable,
                  ZulHandle relationTable, ZulHandle atTable, int flag, ZulHandle linkTable);
int RlogMoveSptRange(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                     ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle atTable, int flag,
                     ZulHandle pairedSymptomTable, ZulHandle relationTable, ZulHandle linkTable);
int RlogSplitSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                 ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle atTable, int flag,
                 ZulHandle pairedSymptomTable, ZulHandle relationTable, ZulHandle linkTable);
int RlogMergeSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                 ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle atTable, int flag,
                 ZulHandle pairedSymptomTable, ZulHandle relationTable, ZulHandle linkTable);
int RlogAddLink(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle linkTable,
                ZulHandle atTable, int flag);
int RlogDeleteLink(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle linkTable,
                   ZulHandle atTable, int flag);
int RlogAddExSp(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle pairedSymptomTable,
                ZulHandle relationTable, ZulHandle atTable, int pass, int flag);
int RlogDeleteExSp(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle pairedSymptomTable,
                   ZulHandle relationTable, ZulHandle atTable, int pass, int flag);
int RlogSetSptMarks(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle atTable, int flag);
