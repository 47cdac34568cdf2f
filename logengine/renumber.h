// The tables that refer to a symptom by its key, carried along when the
// symptom X moves to a new key: its children, its entries in the
// extraction chains, its notes and links, and its relations to the paired
// repertory (the words: RenumSptWords, word_index.h).
//
// Each call takes X in symptom (under its old key, which it leaves as it
// is) and answers 0 done or 1 when a save failed; it writes no entry, the
// caller does. The saves join the caller's unit of change, so a failure
// there undoes the record whole. The record and error file are passed
// through, unused.
#pragma once

#include <cstdint>
#include <cstdio>

#include "rlog_records.h"
#include "symptom_records.h"
#include "zul.h"

// Messages of a failed renumbering step.
inline constexpr long kMsgChildrenNotRenumbered = 2805;
inline constexpr long kMsgChainsNotRenumbered = 2769;    // extractions, relations
inline constexpr long kMsgReferencesNotRenumbered = 2770;  // notes, links, words

// The resource of the symptom table that tells its side of a pair: text
// "3" on the 'C' repertory, whose own relation records carry direction 1.
inline constexpr uint32_t kPairSideResourceId = 65537;
inline constexpr uint32_t kPairSideResourceSubId = 2;

// Every child of X gets the new key as its parent key.
int RenumSptChildren(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, const SymptomRecord& symptom,
                     uint32_t newNumber, uint16_t newPosition);
// X's entries in the extraction chains of the remedies of its list.
int RenumSptInExtracts(RlogRecord& record, std::FILE* errorFile, ZulHandle extractTable,
                       const SymptomRecord& symptom, uint32_t newNumber, uint16_t newPosition);
// Every note of X (of the symptom and of its remedies).
int RenumSptNotes(RlogRecord& record, std::FILE* errorFile, ZulHandle noteTable, const SymptomRecord& symptom,
                  uint32_t newNumber, uint16_t newPosition);
// Every link of X.
int RenumSptLinks(RlogRecord& record, std::FILE* errorFile, ZulHandle linkTable, const SymptomRecord& symptom,
                  uint32_t newNumber, uint16_t newPosition);
// X's relations in both directions: its entry in the reverse records of
// every related symptom, then its own records, which take the new key (a
// stale record already holding that key goes). Nothing when relationTable
// is 0. The side comes from symptomTable's resource 65537/2.
int RenumSptInExSp(RlogRecord& record, std::FILE* errorFile, ZulHandle relationTable, const SymptomRecord& symptom,
                   uint32_t newNumber, uint16_t newPosition, ZulHandle symptomTable);

// The direction of the symptom table's own relation records: 1 on the 'C'
// side (resource 65537/2 reads "3"), else 2.
uint8_t OwnRelationDirection(ZulHandle symptomTable);
