// The log kind: RlogRecord with its text after the fixed head.
#include <cstring>

#include "fields.h"
#include "rlog_records.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

constexpr size_t kHeadSize = 288;

const RlogRecord& AsRlog(const void* r) { return *static_cast<const RlogRecord*>(r); }

// The offsets come from the order of the writes alone, with Zeros filling the gaps, so UnpackRlog
// must read and skip in the same steps.
void PackRlog(const void* record, std::string& out) {
  const RlogRecord& r = AsRlog(record);
  // Stops at 10000 characters even if Text has no NUL, the longest text UnpackRlog accepts.
  const size_t textLength = strnlen(r.Text, kRlogTextSize - 1);
  ZulWriter w(out);
  w.U16(r.Word0);
  w.Zeros(2);
  w.I32(r.RlogId);
  w.U16(r.Operation);
  w.Zeros(2);
  w.U32(r.Date);
  w.U32(r.Time);
  w.I32(r.SymptomId);
  // Moves from offset 24 to 27, the user's byte.
  w.Zeros(3);
  w.U8(r.User);
  w.U32(static_cast<uint32_t>(textLength));
  // 255 bytes here and the zero below make up the 256 of the comment field.
  w.Text(r.Comment, sizeof r.Comment - 1);  // always NUL-terminated
  w.Zeros(1);
  w.Bytes(r.Text, textLength);
}

void ClearRlog(void* record) { memset(record, 0, sizeof(RlogRecord)); }

bool UnpackRlog(std::span<const uint8_t> bytes, void* record) {
  // The zeros also end the text: at most 10000 bytes are copied into its 10001.
  ClearRlog(record);
  RlogRecord& r = *static_cast<RlogRecord*>(record);
  ZulReader rd(bytes);
  r.Word0 = rd.U16();
  rd.Skip(2);
  r.RlogId = rd.I32();
  r.Operation = rd.U16();
  rd.Skip(2);
  r.Date = rd.U32();
  r.Time = rd.U32();
  r.SymptomId = rd.I32();
  rd.Skip(3);
  r.User = rd.U8();
  const uint32_t textLength = rd.U32();
  rd.Text(r.Comment, sizeof r.Comment);
  // A stored comment that fills all 256 bytes loses its last one to the NUL.
  r.Comment[sizeof r.Comment - 1] = '\0';
  // Has to come before the copy, since textLength is read from the file and is the number of bytes
  // written into Text.
  if (!rd.ok() || textLength >= kRlogTextSize || rd.Remaining() != textLength) return false;
  rd.Bytes(r.Text, textLength);
  // Refuses a text with a NUL inside it; packing such a record again would cut it short there.
  return rd.ok() && rd.AtEnd() && strnlen(r.Text, textLength) == textLength;
}

// The fields before the comment take 32 bytes, so the text starts at 288. Resizing Comment would
// shift the text in existing files, and this stops the build instead.
static_assert(kHeadSize == 32 + sizeof(RlogRecord::Comment));

// Keys. 0: the record id, unique (the runs read the next id from the last
// record). 1: the symptom's unique id, with duplicates; the program reads
// the log by keys 0 and 2 only, this one keeps the key numbers in place.
// 2: date, time, operation, with duplicates: several additions share a
// second.
void IdKey(const void* record, std::string& out) { ZulKeyBuilder(out).I32(AsRlog(record).RlogId); }

void SymptomKey(const void* record, std::string& out) { ZulKeyBuilder(out).I32(AsRlog(record).SymptomId); }

// The parts go in from most to least significant, so the later record sorts higher and the
// operation only decides within one second.
void DateKey(const void* record, std::string& out) {
  const RlogRecord& r = AsRlog(record);
  ZulKeyBuilder k(out);
  k.U32(r.Date);
  k.U32(r.Time);
  k.U16(r.Operation);
}

// ID, OPERATION, DATE, TIME, SYMPTOMID, USER, WORD0, COMMENT, TEXT (its
// 0x01 separators written \x{01}).
void RlogToLine(const void* record, std::string& line) {
  // RlogFromLine reads by position, so both must keep the same field order. The text's length is
  // not written, since PackRlog works it out from the text.
  const RlogRecord& r = AsRlog(record);
  ZulLineWriter w;
  w.SignedNumber(r.RlogId);
  w.Number(r.Operation);
  w.Number(r.Date);
  w.Number(r.Time);
  w.SignedNumber(r.SymptomId);
  w.Number(r.User);
  w.Number(r.Word0);
  w.Text(r.Comment, sizeof r.Comment);
  w.Text(r.Text, sizeof r.Text);
  line = w.line();
}

bool RlogFromLine(std::string_view line, void* record, std::string& error) {
  ClearRlog(record);
  RlogRecord& r = *static_cast<RlogRecord*>(record);
  ZulLineReader rd(line);
  // Each limit given to the reader is that of the field's type, so the casts lose nothing. Errors
  // are looked at only after Finish, which means a rejected line can leave the record partly
  // filled.
  r.RlogId = static_cast<int32_t>(rd.SignedNumber("ID", INT32_MIN, INT32_MAX));
  r.Operation = static_cast<uint16_t>(rd.Number("OPERATION", 0xFFFF));
  r.Date = static_cast<uint32_t>(rd.Number("DATE", UINT32_MAX));
  r.Time = static_cast<uint32_t>(rd.Number("TIME", UINT32_MAX));
  r.SymptomId = static_cast<int32_t>(rd.SignedNumber("SYMPTOMID", INT32_MIN, INT32_MAX));
  r.User = static_cast<uint8_t>(rd.Number("USER", 0xFF));
  r.Word0 = static_cast<uint16_t>(rd.Number("WORD0", 0xFFFF));
  rd.Text("COMMENT", r.Comment, sizeof r.Comment);
  rd.Text("TEXT", r.Text, sizeof r.Text);
  if (!rd.Finish()) error = rd.error();
  return rd.ok();
}

}  // namespace

const ZulRecordKind& ZulRlogKind() {
  // Built at the first call and shared from then on. A key's place in the list is the number
  // callers pass to ZulFindFullRlog, so the order must not change.
  static const ZulRecordKind kind{"rlog",
                                  ".dat",
                                  ".idx",
                                  sizeof(RlogRecord),
                                  &PackRlog,
                                  &UnpackRlog,
                                  &ClearRlog,
                                  {{true, &IdKey}, {false, &SymptomKey}, {false, &DateKey}},
                                  &RlogToLine,
                                  &RlogFromLine};
  return kind;
}

ZulHandle ZulOpenRlog(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulRlogKind(), base, access, indexed);
}

ZulHandle ZulCreateRlog(const char* base, int access, int indexed, int /*options*/) {
  return ZulCreateTable(ZulRlogKind(), base, access, indexed);
}

// The record supplies the key fields and receives the record found. A table of another kind is
// refused with kZulBadHandle.
int16_t ZulFindFullRlog(ZulHandle table, RlogRecord* record, int key, int mode) {
  return ZulFindTyped(ZulRlogKind(), table, record, key, mode);
}

int16_t ZulSaveRlog(ZulHandle table, const RlogRecord* record, int mode) {
  return ZulSaveTyped(ZulRlogKind(), table, record, mode);
}

// Deletes the record the last find on this handle stopped at, so a successful find has to come
// first.
int16_t ZulDeleteRlog(ZulHandle table) { return ZulDeleteTyped(ZulRlogKind(), table); }

void ZulClearRlog(RlogRecord* record) {
  if (record) ClearRlog(record);
}

int ZulRebuildRlog(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulRlogKind(), base);
}
