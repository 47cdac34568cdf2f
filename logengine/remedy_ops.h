// Operations 1 to 3 of the log: a remedy entry of a symptom's list gets a
// new degree, is deleted or is added, with the remedy's extraction chain
// kept in step.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "rlog_records.h"
#include "zul.h"

// Degree rules of AddSptRmd for the entries of the same remedy by other
// authors.
inline constexpr int kDegreeRuleLower = 1;
inline constexpr int kDegreeRuleRaise = 2;
inline constexpr int kDegreeRuleStrict = 4;

// The user whose records adopt the existing degree under the strict rule.
inline constexpr uint8_t kAdoptingUser = 99;

// The resource of the symptom table that counts the remedy additions.
inline constexpr uint32_t kAdditionsCounterId = 69452;
inline constexpr uint32_t kAdditionsCounterSubId = 1;

// Messages of these operations.
inline constexpr long kMsgRemedyUnknown = 2736;
inline constexpr long kMsgAuthorUnknown = 2737;
inline constexpr long kMsgEntryMissing = 2738;
inline constexpr long kMsgSymptomNotSaved = 2739;
inline constexpr long kMsgExtractEntryMissing = 2740;
inline constexpr long kMsgExtractNotSaved = 2741;
inline constexpr long kMsgNoListMemory = 2743;
inline constexpr long kMsgEntryPresent = 2745;
inline constexpr long kMsgMarkerNoteNotAdded = 9861;  // 2749 is the report's "New text" line
inline constexpr long kMsgMarkerNoteNotSaved = 2750;
inline constexpr long kMsgListAbbrevMissing = 2653;  // an entry's remedy or author not in its catalogue
inline constexpr long kMsgDegreeDisagrees = 5364;
inline constexpr long kMsgDegreeOutOfRange = 2654;  // below 0 or above 255: the list keeps one byte

struct RlogPrologue;

// A number field that fills one byte (a degree, a type): decimal text,
// leading blanks and a sign allowed, reading stops at the first non-digit,
// no digits give 0. One outside 0 to 255 is refused rather than wrapped.
bool RlogByteField(const char* text, uint8_t& value);

// The remedy named by field remedyField and the author named by field
// authorField, found in their catalogues (RemedyBuffer, AuthorBuffer);
// with noneAllowed, "0" names none (number 0). 0, or 1 with the entry
// 2736 or 2737 of kind written. *author is without bit 15.
int FindRlogRemedyAndAuthor(RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p, int remedyField,
                            int authorField, bool noneAllowed, int kind, uint16_t* remedy, uint16_t* author);

// Operation 1: field 5 becomes the degree of the entry (fields 2 and 3),
// which becomes a personal addition.
int RlogChangeRmdDegree(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                        ZulHandle atTable, int flag);
// Operation 2: the entry and the notes of the pair go.
int RlogDeleteSptRmd(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                     ZulHandle noteTable, ZulHandle atTable, int flag);
// Operation 3: AddSptRmd as a personal addition under the strict rule;
// once applied, the additions counter goes up.
int RlogAddSptRmd(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                  ZulHandle noteTable, ZulHandle atTable, int flag, const char* marker, ZulHandle viewTable);
// Adds the entry of fields 2 and 3 with the degree of field 4 in list
// order. personal 1 sets bit 15 of its author; marker (may be empty) goes
// into the pair's type-3 note; viewTable may be 0. Answers a verdict.
int AddSptRmd(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
              ZulHandle noteTable, ZulHandle atTable, int flag, int personal, int rule, const char* marker,
              ZulHandle viewTable);

// Bit n-1 for every view n whose author bitmap holds author (bit 15
// ignored); an author beyond the bitmap is in no view.
uint16_t GetAutViewMask(ZulHandle viewTable, uint16_t author);
// Raises the additions counter of table by one (adds it as 1).
void IncrementResourceCounter(ZulHandle table);

// The list order: -1, 0 or 1 as (remedy a, author a) sorts before, with or
// after (remedy b, author b); '-' in a remedy compares as '/'.
int CompareRmdAutOrder(std::string_view remedyA, std::string_view authorA, std::string_view remedyB,
                       std::string_view authorB);
