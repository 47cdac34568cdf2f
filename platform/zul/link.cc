// The link kind: LinkRecord at its 786 bytes.
#include <cstring>

#include "fields.h"
#include "repertory_records.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

// Every packed link has exactly this length; UnpackLink turns away anything shorter or longer.
constexpr size_t kLinkSize = 786;

const LinkRecord& AsLink(const void* r) { return *static_cast<const LinkRecord*>(r); }

// Writes the fields in the order UnpackLink reads them back, so the two must change together or
// stored links are misread. Filler goes out as zeros at offsets 0 to 3 and at offset 13.
void PackLink(const void* record, std::string& out) {
  const LinkRecord& l = AsLink(record);
  ZulWriter w(out);
  w.Zeros(4);
  w.U32(l.Number);
  w.U16(l.Position);
  w.U16(l.Remedy);
  w.U8(l.Degree);
  w.Zeros(1);
  w.U16(l.Author);
  w.U8(l.Type);
  // Each text keeps its NUL within its field.
  w.Text(l.Description, sizeof l.Description - 1);
  w.Zeros(1);
  w.Text(l.FileName, sizeof l.FileName - 1);
  w.Zeros(1);
}
// The numbers and filler ahead of the texts take 4 + 4 + 2 + 2 + 1 + 1 + 2 + 1 = 17 bytes. A
// change in the combined size of the two texts stops the build instead of changing the file
// format.
static_assert(17 + sizeof(LinkRecord::Description) + sizeof(LinkRecord::FileName) == kLinkSize);

void ClearLink(void* record) { memset(record, 0, sizeof(LinkRecord)); }

// The record is cleared before the length check, so bytes of the wrong length leave it all zeros.
// Filler is skipped and not kept: whatever stood there becomes zeros when the link is packed
// again.
bool UnpackLink(std::span<const uint8_t> bytes, void* record) {
  ClearLink(record);
  LinkRecord& l = *static_cast<LinkRecord*>(record);
  if (bytes.size() != kLinkSize) return false;
  ZulReader r(bytes);
  r.Skip(4);
  l.Number = r.U32();
  l.Position = r.U16();
  l.Remedy = r.U16();
  l.Degree = r.U8();
  r.Skip(1);
  l.Author = r.U16();
  l.Type = r.U8();
  r.Text(l.Description, sizeof l.Description);
  r.Text(l.FileName, sizeof l.FileName);
  // The texts are read at full width, so their last byte comes from the file; forcing it to NUL
  // ends each text within its array whatever was stored.
  l.Description[sizeof l.Description - 1] = '\0';
  l.FileName[sizeof l.FileName - 1] = '\0';
  return r.ok() && r.AtEnd();
}

// Key 0: symptom (number, position), remedy, degree, author, type, with
// duplicates: adding a link (operation 14) does not look for one of the
// same key, so a second link of the same symptom, remedy, degree, author
// and type must be accepted.
void SymptomKey(const void* record, std::string& out) {
  // Appends 12 bytes, high byte first, so links sort by symptom number, then by position. Number
  // 1, position 2, remedy 3, degree 1, author 5, type 0 gives 00 00 00 01 00 02 00 03 01 00 05 00.
  const LinkRecord& l = AsLink(record);
  ZulKeyBuilder k(out);
  k.U32(l.Number);
  k.U16(l.Position);
  k.U16(l.Remedy);
  k.U8(l.Degree);
  k.U16(l.Author);
  k.U8(l.Type);
}

// NUMBER, POSITION, REMEDY, DEGREE, AUTHOR, TYPE, DESCRIPTION, FILENAME.
void LinkToLine(const void* record, std::string& line) {
  const LinkRecord& l = AsLink(record);
  ZulLineWriter w;
  w.Number(l.Number);
  w.Number(l.Position);
  w.Number(l.Remedy);
  w.Number(l.Degree);
  w.Number(l.Author);
  w.Number(l.Type);
  w.Text(l.Description, sizeof l.Description);
  w.Text(l.FileName, sizeof l.FileName);
  line = w.line();
}

// Takes the columns in the order LinkToLine writes them. Each limit is the largest value of its
// field's type, such as 255 for DEGREE, to match the narrowing cast. The error text is assigned
// only when Finish fails.
bool LinkFromLine(std::string_view line, void* record, std::string& error) {
  ClearLink(record);
  LinkRecord& l = *static_cast<LinkRecord*>(record);
  ZulLineReader r(line);
  l.Number = static_cast<uint32_t>(r.Number("NUMBER", UINT32_MAX));
  l.Position = static_cast<uint16_t>(r.Number("POSITION", 0xFFFF));
  l.Remedy = static_cast<uint16_t>(r.Number("REMEDY", 0xFFFF));
  l.Degree = static_cast<uint8_t>(r.Number("DEGREE", 0xFF));
  l.Author = static_cast<uint16_t>(r.Number("AUTHOR", 0xFFFF));
  l.Type = static_cast<uint8_t>(r.Number("TYPE", 0xFF));
  r.Text("DESCRIPTION", l.Description, sizeof l.Description);
  r.Text("FILENAME", l.FileName, sizeof l.FileName);
  if (!r.Finish()) error = r.error();
  return r.ok();
}

}  // namespace

// A function-local static outlives the call, so its address can be handed out, as ZulBuiltinKinds
// does. The false beside SymptomKey is what admits equal keys.
const ZulRecordKind& ZulLinkKind() {
  static const ZulRecordKind kind{"link",      ".dat", ".idx", sizeof(LinkRecord), &PackLink, &UnpackLink,
                                  &ClearLink,  {{false, &SymptomKey}},
                                  &LinkToLine, &LinkFromLine};
  return kind;
}

ZulHandle ZulOpenLink(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulLinkKind(), base, access, indexed);
}
ZulHandle ZulCreateLink(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulLinkKind(), base, access, indexed);
}
int16_t ZulFindFullLink(ZulHandle table, LinkRecord* record, int key, int mode) {
  return ZulFindTyped(ZulLinkKind(), table, record, key, mode);
}
int16_t ZulSaveLink(ZulHandle table, const LinkRecord* record, int mode) {
  return ZulSaveTyped(ZulLinkKind(), table, record, mode);
}
int16_t ZulDeleteLink(ZulHandle table) { return ZulDeleteTyped(ZulLinkKind(), table); }
// A null record is left alone; ClearLink itself would write through it.
void ZulClearLink(LinkRecord* record) {
  if (record) ClearLink(record);
}
int ZulRebuildLink(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulLinkKind(), base);
}
