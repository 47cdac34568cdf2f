// The chained inverse lists of a repertory: the extraction table (per
// remedy, the symptoms listing it), the word tables (per word, the
// symptoms whose text holds it) and the symptom-relation table (per
// symptom of one repertory of a pair, the related symptoms of the other).
//
// A chain is the set of records sharing a chain key; its records carry a
// continuation number 0, 1, 2 ... and key 0 is (chain key, continuation).
// Each record has 301 slots: up to 300 entries, then an end entry. The
// end entry is told by its key fields (symptom number and position), never
// by a 0xFFFF word alone: a real view mask may be 0xFFFF. Clear calls fill
// every slot with the kind's end entry, so a cleared record holds none.
//
// The rule that keeps a chain ordered (insertion with splits, removal)
// lives with the log engine; these calls only store and find records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zul.h"

constexpr int kChainSlots = 301;     // 300 entries and the end entry
constexpr int kChainEntries = 300;
constexpr size_t kWordChars = 31;    // a word key holds at most 31 characters

// One symptom of a remedy's extraction chain (12 bytes packed).
struct ExtractSymptom {
  uint32_t SymptomNumber;
  uint16_t SymptomPosition;
  uint8_t Degree;
  uint16_t AuthorNumber;  // without the personal bit 15
  uint16_t ViewMask;      // the remedy entry's view mask; 0 from the appliers
};

// Packed 3620 bytes. Bytes 0-1 and 5-7 carry nothing the program reads and
// are written as zeros.
struct ExtractRecord {
  uint16_t RemedyNumber;  // chain key
  uint8_t Continuation;
  ExtractSymptom Symptoms[kChainSlots];
};

// One symptom of a word's chain with the end key of its subtree (16 bytes).
struct WordSymptom {
  uint32_t SymptomNumber;
  uint16_t SymptomPosition;
  uint32_t EndNumber;
  uint16_t EndPosition;
};

// Packed 4860 bytes. Bytes 0-7 and 9-11 are written as zeros.
struct WordRecord {
  uint8_t Continuation;
  char Word[kWordChars + 1];  // chain key: lower case, NUL-terminated
  WordSymptom Symptoms[kChainSlots];
};

// One related symptom of a relation chain (16 bytes).
struct ExSpSymptom {
  uint32_t SymptomNumber;
  uint16_t SymptomPosition;
  uint32_t Value8;  // 0 in the entries the program makes
  uint8_t Value12;  // 0 in the entries the program makes
};

// Packed 4828 bytes. Bytes 0-3 are written as zeros.
struct ExSpRecord {
  uint32_t SymptomNumber;  // chain key: the key symptom ...
  uint16_t SymptomPosition;
  uint8_t Direction;  // ... and 1 (key in the 'C' repertory) or 2 (in 'S')
  uint8_t Continuation;
  ExSpSymptom Symptoms[kChainSlots];
};

// The end entries the program writes.
constexpr ExtractSymptom kExtractEnd{0, 0, 0, 0, 0xFFFF};
constexpr WordSymptom kWordEnd{0, 0, 0, 0xFFFF};
constexpr ExSpSymptom kExSpEnd{0xFFFFFFFFu, 0xFFFF, 0, 0};

// Is-last calls: 1 for an entry, 2 for the end entry (and for no entry).
int ZulIsLastExtractSymptom(const ExtractSymptom* entry);
int ZulIsLastWordSymptom(const WordSymptom* entry);
int ZulIsLastExSpSymptom(const ExSpSymptom* entry);

// The extraction table. The find's last argument, when given, receives
// the number of entries of the record found.
ZulHandle ZulOpenExtract(const char* base, int access, int indexed);
ZulHandle ZulCreateExtract(const char* base, int access, int indexed);
int16_t ZulFindFullExtract(ZulHandle table, ExtractRecord* record, int key, int mode, int* entries);
int16_t ZulSaveExtract(ZulHandle table, const ExtractRecord* record, int mode);
int16_t ZulDeleteExtract(ZulHandle table);
void ZulClearExtract(ExtractRecord* record);
int ZulRebuildExtract(const char* base, int access, int indexed);

// A word table. The find's last argument, when given, receives the word of
// the record found (kWordChars + 1 bytes).
ZulHandle ZulOpenWord(const char* base, int access, int indexed);
ZulHandle ZulCreateWord(const char* base, int access, int indexed);
int16_t ZulFindFullWord(ZulHandle table, WordRecord* record, int key, int mode, char* word);
int16_t ZulSaveWord(ZulHandle table, const WordRecord* record, int mode);
int16_t ZulDeleteWord(ZulHandle table);
void ZulClearWord(WordRecord* record);
int ZulRebuildWord(const char* base, int access, int indexed);
// Sets the record's word key from a word of a text: lower-cased in
// Windows-1252 and cut to kWordChars bytes, so adding, removing and
// renumbering derive the same key from the same word.
void ZulSetWordKey(WordRecord* record, const char* word, size_t length);

// The symptom-relation table. The find's last argument as for extracts.
ZulHandle ZulOpenExSp(const char* base, int access, int indexed);
ZulHandle ZulCreateExSp(const char* base, int access, int indexed);
int16_t ZulFindFullExSp(ZulHandle table, ExSpRecord* record, int key, int mode, int* entries);
int16_t ZulSaveExSp(ZulHandle table, const ExSpRecord* record, int mode);
int16_t ZulDeleteExSp(ZulHandle table);
void ZulClearExSp(ExSpRecord* record);
int ZulRebuildExSp(const char* base, int access, int indexed);

struct ZulRecordKind;
const ZulRecordKind& ZulExtractKind();
const ZulRecordKind& ZulWordKind();
const ZulRecordKind& ZulExSpKind();
