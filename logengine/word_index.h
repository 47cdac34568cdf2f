// The word index: the two word tables of a repertory (first-language and
// second-language texts) kept in step with the symptom table when a
// symptom gets a text, loses one or changes its key.
//
// A text's words are what lies between delimiters: blank . , ; : ( ) { }
// [ ] ' " and the text's end. Everything else belongs to a word (hyphens,
// slashes, digits); a word that occurs twice counts twice. Each word is
// keyed by ZulSetWordKey (lower case, cut to 31 characters), so adding,
// removing and renumbering find the same chain for the same word.
//
// Each call is one unit of change (ZulUnitBegin): inside a record's unit it
// joins that one, so a failure undoes the whole record; on its own, a
// failure leaves the word tables as they were. The calls open nothing and
// leave the caller's symptom buffer as it was, with the symptom table's
// position on S. The record and error file are passed through, unused.
#pragma once

#include <cstdint>
#include <cstdio>

#include "rlog_records.h"
#include "symptom_records.h"
#include "zul.h"

// The word record every call here works in, and nothing else.
extern WordRecord WordBuffer;

// Enters S (the symptom in the buffer, by its key) with the end key of its
// subtree under every word of text1 into words1 and of text2 into words2.
// A null or empty text is skipped. 0, or 1 when a save failed (a chain
// that cannot grow counts as one).
int AddSptWords(RlogRecord& record, std::FILE* errorFile, SymptomRecord& symptom, const char* text1,
                const char* text2, ZulHandle symptomTable, ZulHandle words1, ZulHandle words2);

// Takes S's entry out under every word of the texts as they were (they
// may differ from S's texts now). A word without S is passed over. A first
// record left empty is deleted when no later record of its word follows;
// otherwise it stays, and the next entry of its range fills it. 0 or 1.
int DeleteSptWords(RlogRecord& record, std::FILE* errorFile, SymptomRecord& symptom, const char* text1,
                   const char* text2, ZulHandle symptomTable, ZulHandle words1, ZulHandle words2);

// Gives S's entries under every word of its texts the new key in place;
// an entry whose end key is S's own (the old number, a position not above
// the old one) gets the new key as its end key too. 0 or 1.
int RenumSptWords(RlogRecord& record, std::FILE* errorFile, ZulHandle words1, ZulHandle words2,
                  SymptomRecord& symptom, const char* text1, const char* text2, uint32_t newNumber,
                  uint16_t newPosition);
