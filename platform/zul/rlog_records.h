// The log of personal additions: one RlogRecord a change to a repertory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "zul.h"

struct ZulRecordKind;

// Room of a log record's text: 10000 characters and the terminating NUL.
inline constexpr size_t kRlogTextSize = 10001;

// Packed form (288 bytes, then the text): the copied word at 0, record id
// at 4, operation at 8, date at 12, time at 16, symptom id at 20, user at
// 27, the text's length at 28 (where the program kept its pointer), the
// comment at 32 (256 bytes), then the text's bytes.
struct RlogRecord {
  uint16_t Word0;       // copied into records built from this one, else unread
  int32_t RlogId;       // key 0
  uint16_t Operation;   // 1 to 18
  uint32_t Date;        // day number
  uint32_t Time;        // seconds since midnight
  int32_t SymptomId;    // the symptom's unique id; 0: found by its path
  uint8_t User;         // 0 to 99
  char Text[kRlogTextSize];  // fields separated by 0x01, NUL-terminated
  char Comment[256];
};
// The engine copies records as bytes; the text lives inside the record so
// a copy is a deep copy.
static_assert(std::is_trivially_copyable_v<RlogRecord>);

const ZulRecordKind& ZulRlogKind();

ZulHandle ZulOpenRlog(const char* base, int access, int indexed);
// The fourth argument is accepted for the program's calls and does not
// change the table made.
ZulHandle ZulCreateRlog(const char* base, int access, int indexed, int options);
int16_t ZulFindFullRlog(ZulHandle table, RlogRecord* record, int key, int mode);
int16_t ZulSaveRlog(ZulHandle table, const RlogRecord* record, int mode);
int16_t ZulDeleteRlog(ZulHandle table);
void ZulClearRlog(RlogRecord* record);
int ZulRebuildRlog(const char* base, int access, int indexed);
