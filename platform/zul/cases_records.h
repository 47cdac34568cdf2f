// The two tables of a cases file: the case headers (kind "cas1", files
// base + ".da1" and ".id1") and the case entries (kind "cas2", files
// base + ".da2" and ".id2"), each entry with its remedy list.
//
// The remedy list is a std::vector<Cas2Remed> owned by the record (a copy
// of a record is a deep copy) that ends with the end entry, whose three
// fields are 0. A record filled by the library or by ZulClearCas2 always
// holds the end entry, so a walk
//
//   for (const Cas2Remed* e = r.RemedyList.data(); ZulIsLastCas2SymptomRemed(e) != 2; ++e)
//
// is safe on every record. To give a record n entries:
//
//   Cas2RemedList list = ZulAllocCas2SymptomRemed(n + 3);  // all end entries
//   if (list.size() != n + 3) ... no memory ...
//   ... list[0] to list[n - 1] = the entries; list[n] stays the end entry ...
//   ZulFreeCas2SymptomRemed(&r);
//   r.RemedyList = std::move(list);
//
// A save stores the entries before the first end entry; what follows it
// is room and is not stored.
//
// A file whose index is broken is read without it (opened with indexed 0)
// in stored order: key number -1 (kZulStoredOrder) walks record numbers on
// every handle, with or without its index, in modes 0 to 3; modes 4 and 5
// under it answer kZulBadArgument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zul.h"

struct ZulRecordKind;

inline constexpr size_t kCasClipboards = 10;
inline constexpr size_t kCas1NameSize = 31;       // 30 characters and the NUL
inline constexpr size_t kCas1TextSize = 513;      // 512 characters and the NUL
inline constexpr size_t kCas1ClipNameSize = 26;   // 25 characters and the NUL
inline constexpr size_t kCas2TextSize = 1025;     // 1024 characters and the NUL

// A case header. Packed field by field: State, CaseNumber, Long1, Long2,
// the ten counts, then each text by its length and its characters.
struct Cas1Record {
  uint16_t State;       // 0: a case in use
  uint16_t CaseNumber;  // key 0
  int32_t Long1;
  int32_t Long2;
  uint16_t ClipboardCounts[kCasClipboards];  // entries of clipboards 1 to 10
  char Name[kCas1NameSize];                  // key 1
  char Text[kCas1TextSize];
  char ClipboardNames[kCasClipboards][kCas1ClipNameSize];
};
static_assert(std::is_trivially_copyable_v<Cas1Record>);

// One entry of a case entry's remedy list (6 bytes packed).
struct Cas2Remed {
  uint16_t Remedy;  // the remedy number
  uint16_t Value16;
  uint8_t Value8;
};

inline constexpr Cas2Remed kCas2RemedEnd{0, 0, 0};

using Cas2RemedList = std::vector<Cas2Remed>;

// The fields of a case entry besides its remedy list.
struct Cas2Fields {
  uint16_t CaseNumber{};  // key 0: (CaseNumber, Clipboard, Position)
  uint16_t Position{};
  uint16_t Attr7{};
  int32_t Attr9{};
  uint16_t Attr6{};
  uint8_t Clipboard{};  // 0 to 9: clipboards 1 to 10
  uint8_t Attr2{};
  uint8_t Attr3{};
  uint8_t Attr4{};
  uint8_t Attr5{};
  uint8_t Attr8{};
  int8_t Attr1{};
  uint8_t Attr10{};
  uint8_t Attr11{};
  char Text1[kCas2TextSize]{};
  char Text2[kCas2TextSize]{};
};

struct Cas2Record : Cas2Fields {
  Cas2RemedList RemedyList{kCas2RemedEnd};
};

// 1 for an entry, 2 for the end entry (and for nullptr).
int ZulIsLastCas2SymptomRemed(const Cas2Remed* entry);
// Room for n entries, each set to the end entry; an empty list when the
// memory is not there (n > 0).
Cas2RemedList ZulAllocCas2SymptomRemed(size_t n);
// Releases the record's list; the record keeps the end entry alone.
void ZulFreeCas2SymptomRemed(Cas2Record* record);

// Keys: see cases.cc. Cas1: 0 CaseNumber, unique; 1 Name, unique (byte for
// byte). Cas2: 0 (CaseNumber, Clipboard, Position), unique; mode 5 from
// (n, 0, 0) reaches case n's first entry. Key -1: stored order (above).
ZulHandle ZulOpenCas1(const char* base, int access, int indexed);
ZulHandle ZulCreateCas1(const char* base, int access, int indexed);
int16_t ZulFindFullCas1(ZulHandle table, Cas1Record* record, int key, int mode);
int16_t ZulSaveCas1(ZulHandle table, const Cas1Record* record, int mode);
int16_t ZulDeleteCas1(ZulHandle table);
void ZulClearCas1(Cas1Record* record);
// Rebuilds the index file from the data file, replacing one that is
// there: 0 done, or a code (also in KovraError).
int ZulRebuildCas1(const char* base, int access, int indexed);

ZulHandle ZulOpenCas2(const char* base, int access, int indexed);
ZulHandle ZulCreateCas2(const char* base, int access, int indexed);
int16_t ZulFindFullCas2(ZulHandle table, Cas2Record* record, int key, int mode);
int16_t ZulSaveCas2(ZulHandle table, const Cas2Record* record, int mode);
int16_t ZulDeleteCas2(ZulHandle table);
// Clears the fields; the list becomes the end entry alone.
void ZulClearCas2(Cas2Record* record);
int ZulRebuildCas2(const char* base, int access, int indexed);

// The codecs and text forms of the two kinds, on a record.
void ZulPackCas1(const Cas1Record& record, std::string& out);
bool ZulUnpackCas1(std::span<const uint8_t> bytes, Cas1Record& record);
void ZulCas1ToLine(const Cas1Record& record, std::string& line);
bool ZulCas1FromLine(std::string_view line, Cas1Record& record, std::string& error);
void ZulPackCas2(const Cas2Record& record, std::string& out);
bool ZulUnpackCas2(std::span<const uint8_t> bytes, Cas2Record& record);
void ZulCas2ToLine(const Cas2Record& record, std::string& line);
bool ZulCas2FromLine(std::string_view line, Cas2Record& record, std::string& error);

const ZulRecordKind& ZulCas1Kind();
const ZulRecordKind& ZulCas2Kind();
