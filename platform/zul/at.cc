// The At kind: AtRecord, its new path after the fixed head.
#include <cstring>

#include "fields.h"
#include "repertory_records.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

constexpr size_t kHeadSize = 127;

const AtRecord& AsAt(const void* r) { return *static_cast<const AtRecord*>(r); }

void PackAt(const void* record, std::string& out) {
  const AtRecord& a = AsAt(record);
  ZulWriter w(out);
  w.Zeros(4);
  w.U32(a.Number);
  w.U16(a.Position);
  w.Zeros(2);
  w.U32(a.ParentNumber);
  w.U16(a.ParentPosition);
  w.Zeros(8);
  w.Text(a.Text, sizeof a.Text - 1);
  w.Zeros(1);
  // The new path with its NUL, as long as it is.
  const size_t length = strnlen(a.NewPath, sizeof a.NewPath - 1);
  w.Bytes(a.NewPath, length);
  w.Zeros(1);
}

void ClearAt(void* record) { memset(record, 0, sizeof(AtRecord)); }

bool UnpackAt(std::span<const uint8_t> bytes, void* record) {
  ClearAt(record);
  AtRecord& a = *static_cast<AtRecord*>(record);
  if (bytes.size() <= kHeadSize || bytes.size() - kHeadSize > sizeof a.NewPath || bytes.back() != 0) return false;
  ZulReader r(bytes);
  r.Skip(4);
  a.Number = r.U32();
  a.Position = r.U16();
  r.Skip(2);
  a.ParentNumber = r.U32();
  a.ParentPosition = r.U16();
  r.Skip(8);
  r.Text(a.Text, sizeof a.Text);
  a.Text[sizeof a.Text - 1] = '\0';
  r.Bytes(a.NewPath, r.Remaining());
  return r.ok() && r.AtEnd();
}

// Key 0: (number, position), unique: a node stands for one symptom of
// the old edition. Key 1: (parent, level text), with duplicates, since
// siblings of an old edition may share a text; the text compares
// ignoring case (Windows-1252), then by its raw bytes, so case variants
// stand next to each other in a fixed order.
void NodeKey(const void* record, std::string& out) {
  ZulKeyBuilder k(out);
  k.U32(AsAt(record).Number);
  k.U16(AsAt(record).Position);
}

void TextKey(const void* record, std::string& out) {
  const AtRecord& a = AsAt(record);
  ZulKeyBuilder k(out);
  k.U32(a.ParentNumber);
  k.U16(a.ParentPosition);
  k.TextNoCase(a.Text, sizeof a.Text - 1);
  k.Text(a.Text, sizeof a.Text - 1);
}

// NUMBER, POSITION, PARENTNUMBER, PARENTPOSITION, TEXT, NEWPATH.
void AtToLine(const void* record, std::string& line) {
  const AtRecord& a = AsAt(record);
  ZulLineWriter w;
  w.Number(a.Number);
  w.Number(a.Position);
  w.Number(a.ParentNumber);
  w.Number(a.ParentPosition);
  w.Text(a.Text, sizeof a.Text);
  w.Text(a.NewPath, sizeof a.NewPath);
  line = w.line();
}

bool AtFromLine(std::string_view line, void* record, std::string& error) {
  ClearAt(record);
  AtRecord& a = *static_cast<AtRecord*>(record);
  ZulLineReader r(line);
  a.Number = static_cast<uint32_t>(r.Number("NUMBER", UINT32_MAX));
  a.Position = static_cast<uint16_t>(r.Number("POSITION", 0xFFFF));
  a.ParentNumber = static_cast<uint32_t>(r.Number("PARENTNUMBER", UINT32_MAX));
  a.ParentPosition = static_cast<uint16_t>(r.Number("PARENTPOSITION", 0xFFFF));
  r.Text("TEXT", a.Text, sizeof a.Text);
  r.Text("NEWPATH", a.NewPath, sizeof a.NewPath);
  if (!r.Finish()) error = r.error();
  return r.ok();
}

}  // namespace

const ZulRecordKind& ZulAtKind() {
  static const ZulRecordKind kind{"at",      ".dat",     ".idx", sizeof(AtRecord), &PackAt, &UnpackAt,
                                  &ClearAt,  {{true, &NodeKey}, {false, &TextKey}},
                                  &AtToLine, &AtFromLine};
  return kind;
}

ZulHandle ZulOpenAt(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulAtKind(), base, access, indexed);
}
ZulHandle ZulCreateAt(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulAtKind(), base, access, indexed);
}
int16_t ZulFindFullAt(ZulHandle table, AtRecord* record, int key, int mode) {
  return ZulFindTyped(ZulAtKind(), table, record, key, mode);
}
int16_t ZulFindFullAtByText(ZulHandle table, AtRecord* record, int mode) {
  return ZulFindTyped(ZulAtKind(), table, record, 1, mode);
}
int16_t ZulSaveAt(ZulHandle table, const AtRecord* record, int mode) {
  return ZulSaveTyped(ZulAtKind(), table, record, mode);
}
int16_t ZulDeleteAt(ZulHandle table) { return ZulDeleteTyped(ZulAtKind(), table); }
void ZulClearAt(AtRecord* record) {
  if (record) ClearAt(record);
}
int ZulRebuildAt(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulAtKind(), base);
}
