// The six kinds of our own layout (own_records.h): one codec, one pair of
// keys and one text form, registered under six names with their files.
#include <cstring>

#include "fields.h"
#include "own_records.h"
#include "table.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

const OwnRecord& AsOwn(const void* r) { return *static_cast<const OwnRecord*>(r); }

// Writes the fields one after another, so struct padding and the unused tail of Text never reach
// the file. Id 1, Owner 2 and text "ab" take 4 + 4 + 2 + 2 = 12 bytes.
void Pack(const void* record, std::string& out) {
  const OwnRecord& o = AsOwn(record);
  ZulWriter w(out);
  w.U32(o.Id);
  w.U32(o.Owner);
  // The bound of 255 keeps a Text without a NUL from being read past its end, and keeps the length
  // within what Unpack accepts.
  const size_t n = strnlen(o.Text, sizeof o.Text - 1);
  w.U16(static_cast<uint16_t>(n));
  w.Bytes(o.Text, n);
}

void Clear(void* record) { memset(record, 0, sizeof(OwnRecord)); }

// The reverse of Pack. It refuses input that is too short, has bytes left over or holds a length
// of 256 or more. After a false return the record may be partly filled, so its contents must not
// be used.
bool Unpack(std::span<const uint8_t> bytes, void* record) {
  // Clearing comes first because the stored text has no NUL: the zeros behind the copied bytes end
  // it.
  Clear(record);
  OwnRecord& o = *static_cast<OwnRecord*>(record);
  ZulReader r(bytes);
  o.Id = r.U32();
  o.Owner = r.U32();
  const size_t n = r.U16();
  // This test must stand before the copy, since n comes from the file and Text has room for 255
  // bytes and the NUL.
  if (!r.ok() || n >= sizeof o.Text) return false;
  r.Bytes(o.Text, n);
  // A NUL inside the text would make the key and the record disagree.
  return r.ok() && r.AtEnd() && strnlen(o.Text, n) == n;
}

void IdKey(const void* record, std::string& out) { ZulKeyBuilder(out).U32(AsOwn(record).Id); }

// Owner comes first, so the records of one owner lie together, ordered by text. Id is no part of
// the key: two records with owner 2 and text "a" have equal keys, which is why this key is
// registered as not unique.
void OwnerKey(const void* record, std::string& out) {
  const OwnRecord& o = AsOwn(record);
  ZulKeyBuilder k(out);
  k.U32(o.Owner);
  // The same limit of 255 as in Pack, so key and stored text cover the same characters.
  k.Text(o.Text, sizeof o.Text - 1);
}

// ID, OWNER, TEXT.
void ToLine(const void* record, std::string& line) {
  const OwnRecord& o = AsOwn(record);
  ZulLineWriter w;
  w.Number(o.Id);
  w.Number(o.Owner);
  w.Text(o.Text, sizeof o.Text);
  line = w.line();
}

// Reads the fields in the order ToLine writes them. The record is cleared first and may be partly
// filled when the result is false; error is written only when Finish fails.
bool FromLine(std::string_view line, void* record, std::string& error) {
  Clear(record);
  OwnRecord& o = *static_cast<OwnRecord*>(record);
  ZulLineReader r(line);
  // The limit given to Number makes the cast lossless: 4294967295 is accepted, 4294967296 is an
  // error that names the field.
  o.Id = static_cast<uint32_t>(r.Number("ID", UINT32_MAX));
  o.Owner = static_cast<uint32_t>(r.Number("OWNER", UINT32_MAX));
  r.Text("TEXT", o.Text, sizeof o.Text);
  if (!r.Finish()) error = r.error();
  return r.ok();
}

ZulRecordKind MakeKind(const char* name, const char* dataExt, const char* indexExt) {
  // The position in the key list is the key number callers pass to find: 0 is the unique Id key, 1
  // the owner key with duplicates.
  return ZulRecordKind{name,  dataExt, indexExt, sizeof(OwnRecord), &Pack, &Unpack, &Clear,
                       {{true, &IdKey}, {false, &OwnerKey}}, &ToLine, &FromLine};
}

// Any of the six kinds: they share the codec.
bool IsOwnHandle(ZulHandle table) { return ZulIsHandleOf(table, ZulPatientKind()); }

}  // namespace

// The kind is built on the first call and then stays at one address for the rest of the run, so
// callers may keep the reference. The same holds for the other five.
const ZulRecordKind& ZulPatientKind() {
  // The numbers of the two extensions differ here, .da1 with .id3, while the other patient tables
  // use matching ones.
  static const ZulRecordKind kind = MakeKind("patient", ".da1", ".id3");
  return kind;
}
const ZulRecordKind& ZulConsultationKind() {
  static const ZulRecordKind kind = MakeKind("consultation", ".da4", ".id4");
  return kind;
}
const ZulRecordKind& ZulDiagKind() {
  static const ZulRecordKind kind = MakeKind("diag", ".da5", ".id5");
  return kind;
}
const ZulRecordKind& ZulPremKind() {
  static const ZulRecordKind kind = MakeKind("prem", ".da6", ".id6");
  return kind;
}
const ZulRecordKind& ZulDefDiagKind() {
  // These are the same extensions as the keynote kind has, so a defdiag table and a keynote table
  // must not be given the same base.
  static const ZulRecordKind kind = MakeKind("defdiag", ".dat", ".idx");
  return kind;
}
const ZulRecordKind& ZulKeynoteKind() {
  static const ZulRecordKind kind = MakeKind("keynote", ".dat", ".idx");
  return kind;
}

ZulHandle ZulOpenPatient(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulPatientKind(), base, access, indexed);
}
ZulHandle ZulCreatePatient(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulPatientKind(), base, access, indexed);
}
int ZulRebuildPatient(const char* base, int /*access*/, int /*indexed*/) { return ZulRebuildTable(ZulPatientKind(), base); }

ZulHandle ZulOpenConsultation(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulConsultationKind(), base, access, indexed);
}
ZulHandle ZulCreateConsultation(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulConsultationKind(), base, access, indexed);
}
int ZulRebuildConsultation(const char* base, int /*access*/, int /*indexed*/) { return ZulRebuildTable(ZulConsultationKind(), base); }

ZulHandle ZulOpenDiag(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulDiagKind(), base, access, indexed);
}
ZulHandle ZulCreateDiag(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulDiagKind(), base, access, indexed);
}
int ZulRebuildDiag(const char* base, int /*access*/, int /*indexed*/) { return ZulRebuildTable(ZulDiagKind(), base); }

ZulHandle ZulOpenPrem(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulPremKind(), base, access, indexed);
}
ZulHandle ZulCreatePrem(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulPremKind(), base, access, indexed);
}
int ZulRebuildPrem(const char* base, int /*access*/, int /*indexed*/) { return ZulRebuildTable(ZulPremKind(), base); }

ZulHandle ZulOpenDefDiag(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulDefDiagKind(), base, access, indexed);
}
ZulHandle ZulCreateDefDiag(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulDefDiagKind(), base, access, indexed);
}
int ZulRebuildDefDiag(const char* base, int /*access*/, int /*indexed*/) { return ZulRebuildTable(ZulDefDiagKind(), base); }

ZulHandle ZulOpenKeynote(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulKeynoteKind(), base, access, indexed);
}
ZulHandle ZulCreateKeynote(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulKeynoteKind(), base, access, indexed);
}
int ZulRebuildKeynote(const char* base, int /*access*/, int /*indexed*/) { return ZulRebuildTable(ZulKeynoteKind(), base); }

// The record serves both ways: for a search by key it brings the key fields in, and it receives
// the record found. The handle is tested before the pointer, so a call with both wrong reports
// kZulBadHandle.
int16_t ZulFindFullOwn(ZulHandle table, OwnRecord* record, int key, int mode) {
  if (!IsOwnHandle(table)) return static_cast<int16_t>(KovraError = kZulBadHandle);
  if (!record) return static_cast<int16_t>(KovraError = kZulBadArgument);
  return ZulFindRecord(table, record, key, mode);
}

int16_t ZulSaveOwn(ZulHandle table, const OwnRecord* record, int mode) {
  // The call below takes the record without its type, so this test keeps an OwnRecord from being
  // read with the layout of another kind.
  if (!IsOwnHandle(table)) return static_cast<int16_t>(KovraError = kZulBadHandle);
  if (!record) return static_cast<int16_t>(KovraError = kZulBadArgument);
  return ZulSaveRecord(table, record, mode);
}

// Takes no record: what is deleted depends on where the handle stands, for instance after a
// successful find.
int16_t ZulDeleteOwn(ZulHandle table) {
  if (!IsOwnHandle(table)) return static_cast<int16_t>(KovraError = kZulBadHandle);
  return ZulDeleteRecord(table);
}

void ZulClearOwn(OwnRecord* record) {
  if (record) Clear(record);
}

// These four give the codec typed parameters; the functions behind them take void pointers because
// the kind's function table needs one signature for every record type.
void ZulPackOwn(const OwnRecord& record, std::string& out) { Pack(&record, out); }
bool ZulUnpackOwn(std::span<const uint8_t> bytes, OwnRecord& record) { return Unpack(bytes, &record); }
void ZulOwnToLine(const OwnRecord& record, std::string& line) { ToLine(&record, line); }
bool ZulOwnFromLine(std::string_view line, OwnRecord& record, std::string& error) {
  return FromLine(line, &record, error);
}
