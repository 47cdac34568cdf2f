// The symptom table of a repertory: SymptomRecord with its remedy list,
// the typed table calls, and the symptom path lookups.
//
// The remedy list is a std::vector<SymptomRemed> owned by the record (a
// copy of a record is a deep copy) that ends with the end entry. A record
// filled by the library or by ZulClearSymptom always holds the end entry,
// so a walk
//
//   for (const SymptomRemed* e = r.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e)
//
// is safe on every record. To grow a list by one entry:
//
//   SymptomRemedList grown = ZulAllocSymptomRemed(n + 2);  // n entries, new, end
//   if (grown.size() != n + 2) ... no memory ...
//   std::copy_n(r.Remeds.begin(), n, grown.begin());
//   grown[n] = entry;  // grown[n + 1] is already the end entry
//   ZulFreeSymptomRemed(&r);
//   r.Remeds = std::move(grown);
//
// The end entry is told by its key fields (remedy 0, degree 0, author 0),
// never by its view mask alone: a real entry may carry the mask 0xFFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zul.h"

constexpr size_t kSymptomTextChars = 100;
constexpr size_t kSymptomRefBChars = 1024;
constexpr size_t kSymptomRefAChars = 2048;
constexpr uint32_t kSymptomMaxUniqueId = 999999;
constexpr uint16_t kPersonalAuthorBit = 0x8000;

// One entry of a symptom's remedy list (8 bytes packed).
struct SymptomRemed {
  uint16_t RemedyNumber;
  uint8_t Degree;  // 1 to 4
  uint8_t Unused;
  uint16_t AuthorNumber;  // bit 15: a personal addition
  uint16_t ViewMask;      // bit n-1 for view n
};

constexpr SymptomRemed kSymptomRemedEnd{0, 0, 0, 0, 0xFFFF};

using SymptomRemedList = std::vector<SymptomRemed>;

// The fields of a symptom besides its remedy list.
struct SymptomFields {
  uint32_t SymptomNumber{};  // with the position, key 0
  uint16_t SymptomPosition{};
  uint32_t OrderNumber{};  // second ordering (key 2); 0 = none
  uint16_t OrderPosition{};
  uint32_t ParentNumber{};  // 0 for a chapter
  uint16_t ParentPosition{};
  uint8_t ChapterCode{};
  uint8_t Level{};          // 1 for a chapter
  uint16_t RemedyCount{};   // distinct remedies of the list
  uint16_t ChildCount{};
  uint16_t ViewMask{};      // every view bit of the remedy entries
  uint32_t UniqueId{};      // 1 to 999999 (key 8)
  char Text1[kSymptomTextChars + 1]{};
  char Text2[kSymptomTextChars + 1]{};
  char RefB1[kSymptomRefBChars + 1]{};  // cross-reference field B
  char RefB2[kSymptomRefBChars + 1]{};
  char RefA1[kSymptomRefAChars + 1]{};  // cross-reference field A
  char RefA2[kSymptomRefAChars + 1]{};
  uint8_t Mark1{};  // 0 to 9
  uint8_t Mark2{};
};

struct SymptomRecord : SymptomFields {
  SymptomRemedList Remeds{kSymptomRemedEnd};
};

// 1 for an entry, 2 for the end entry (and for nullptr).
int ZulIsLastSymptomRemed(const SymptomRemed* entry);
// Room for n entries, each set to the end entry; an empty list when the
// memory is not there (n > 0).
SymptomRemedList ZulAllocSymptomRemed(size_t n);
// Releases the record's list; the record keeps the end entry alone.
void ZulFreeSymptomRemed(SymptomRecord* record);

// Keys: 0 (number, position) unique; 1 (parent, first-language text);
// 2 (second ordering); 3 (parent, second-language text); 4 (parent, then
// number and position: the children in tree order) unique; 8 unique id,
// unique. Texts in keys 1 and 3 ignore case (Windows-1252).
ZulHandle ZulOpenSymptom(const char* base, int access, int indexed);
ZulHandle ZulCreateSymptom(const char* base, int access, int indexed);
int16_t ZulFindFullSymptom(ZulHandle table, SymptomRecord* record, int key, int mode);
// As ZulFindFullSymptom, but for keys 1 and 3 with modes 4 and 5 the
// record's text is matched ignoring case: mode 5 reaches the first symptom
// of the parent whose text is at or after it in any case.
int16_t ZulFindFullSymptomByText(ZulHandle table, SymptomRecord* record, int key, int mode);
int16_t ZulSaveSymptom(ZulHandle table, const SymptomRecord* record, int mode);
int16_t ZulDeleteSymptom(ZulHandle table);
void ZulClearSymptom(SymptomRecord* record);
int ZulRebuildSymptom(const char* base, int access, int indexed);
// One above the highest unique id in use; when 999999 is taken, the
// lowest free id; 0 when every id is taken (KovraError 9) or on an error.
uint32_t ZulGetNewSptId(ZulHandle table, int flags);

// The codec and text form of the kind, on a record.
void ZulPackSymptom(const SymptomRecord& record, std::string& out);
bool ZulUnpackSymptom(std::span<const uint8_t> bytes, SymptomRecord& record);
void ZulSymptomToLine(const SymptomRecord& record, std::string& line);
bool ZulSymptomFromLine(std::string_view line, SymptomRecord& record, std::string& error);

// Paths. The stored form joins the level texts by a blank, the byte 0x02
// and a blank; the display form by " - ". Language 1 or 2 picks the text.
inline constexpr std::string_view kSymptomLevelJoin{" \x02 "};
// 0 found (number and position set), 9 when a level is missing (both set
// to 0), or an error code. The exact call compares level texts byte for
// byte, the other ignoring case.
int GetSptNumFromExactText(ZulHandle table, int language, const char* path, uint32_t* number,
                           uint16_t* position);
int GetSptNumFromText(ZulHandle table, int language, const char* path, uint32_t* number,
                      uint16_t* position);
// Fill output (capacity bytes with the NUL) with the symptom's path: 0 done,
// 9 a symptom of the path missing, 23 the output too small (cut to fit).
int GetLevelsFromSptNum(ZulHandle table, int language, char* output, size_t capacity, uint32_t number,
                        uint16_t position);
int GetTextFromSptNum(ZulHandle table, int language, char* output, size_t capacity, uint32_t number,
                      uint16_t position);

struct ZulRecordKind;
const ZulRecordKind& ZulSymptomKind();
