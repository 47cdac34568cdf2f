// The remedy and author catalogues: one RemedyRecord a remedy, one
// AuthorRecord an author, each keyed by number (key 0) and abbreviation
// (key 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "zul.h"

struct ZulRecordKind;

// The numbers the catalogues keep for the user's own entries.
inline constexpr uint16_t kFirstUserRemedy = 3161;
inline constexpr uint16_t kLastUserRemedy = 3259;
inline constexpr uint16_t kFirstUserAuthor = 886;
inline constexpr uint16_t kLastUserAuthor = 984;

// Packed form, 434 bytes: number u16 at 2, digit 1 u8 at 4, digit 2 u8 at
// 5, number 1 u16 at 6, number 2 u16 at 8, abbreviation at 10 (16 bytes),
// name at 26 (51), texts 1 to 7 at 77, 128, ... 383 (51 each). Bytes 0-1
// are written as zeros and not read.
struct RemedyRecord {
  uint16_t RemedyNumber;  // key 0
  uint8_t Digit1;         // 0 to 9
  uint8_t Digit2;         // 0 to 9
  uint16_t Number1;
  uint16_t Number2;
  char Abbrev[16];        // key 1, at most 15 characters
  char Name[51];
  char Texts[7][51];
};
static_assert(std::is_trivially_copyable_v<RemedyRecord>);
inline constexpr size_t kRemedyPackedSize = 434;

// Packed form, 705 bytes: number u16 at 2, number 1 u16 at 4, digit 1 u8
// at 6, abbreviation at 7 (21 bytes), name at 28 (71), text 1 at 99 (201),
// text 2 at 300 (150), text 3 at 450 (255). Bytes 0-1 are zeros, unread.
struct AuthorRecord {
  uint16_t AuthorNumber;  // key 0
  uint16_t Number1;
  uint8_t Digit1;         // 0 to 9
  char Abbrev[21];        // key 1, at most 20 characters
  char Name[71];
  char Text1[201];
  char Text2[150];
  char Text3[255];
};
static_assert(std::is_trivially_copyable_v<AuthorRecord>);
inline constexpr size_t kAuthorPackedSize = 705;

const ZulRecordKind& ZulRemedKind();
const ZulRecordKind& ZulAuthorKind();

// Finds fill the whole record (key fields in, the entry out); 0 found, 9
// not there (record untouched). Saves: 1 add, 2 rewrite the entry found
// last; 2 answered when a number or abbreviation is taken.
ZulHandle ZulOpenRemed(const char* base, int access, int indexed);
ZulHandle ZulCreateRemed(const char* base, int access, int indexed);
int16_t ZulFindFullRemed(ZulHandle table, RemedyRecord* record, int key, int mode);
int16_t ZulSaveRemed(ZulHandle table, const RemedyRecord* record, int mode);
int16_t ZulDeleteRemed(ZulHandle table);
void ZulClearRemed(RemedyRecord* record);
int ZulRebuildRemed(const char* base, int access, int indexed);

ZulHandle ZulOpenAuthor(const char* base, int access, int indexed);
ZulHandle ZulCreateAuthor(const char* base, int access, int indexed);
int16_t ZulFindFullAuthor(ZulHandle table, AuthorRecord* record, int key, int mode);
int16_t ZulSaveAuthor(ZulHandle table, const AuthorRecord* record, int mode);
int16_t ZulDeleteAuthor(ZulHandle table);
void ZulClearAuthor(AuthorRecord* record);
int ZulRebuildAuthor(const char* base, int access, int indexed);
