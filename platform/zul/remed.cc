// The remedy catalogue's kind "remedy".
//
// Keys, both unique: key 0 the number, since every lookup by number (the
// abbreviation of a remedy list entry) must name one remedy; key 1 the
// abbreviation, since the appliers and the import find a remedy by it and
// the import moves an old entry aside ("_" appended) before it adds a new
// one under the same abbreviation. The abbreviation compares
// case-insensitively in Windows-1252 with the raw bytes as tie-break, so
// case variants stand next to each other and stay distinct entries.
#include <cstring>
#include <string>

#include "catalog_records.h"
#include "fields.h"
#include "table.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

const RemedyRecord& AsRemedy(const void* r) { return *static_cast<const RemedyRecord*>(r); }

void PackRemedy(const void* record, std::string& out) {
  const RemedyRecord& r = AsRemedy(record);
  ZulWriter w(out);
  w.Zeros(2);
  w.U16(r.RemedyNumber);
  w.U8(r.Digit1);
  w.U8(r.Digit2);
  w.U16(r.Number1);
  w.U16(r.Number2);
  w.Text(r.Abbrev, sizeof r.Abbrev);
  w.Text(r.Name, sizeof r.Name);
  for (const char* text : r.Texts) w.Text(text, sizeof r.Texts[0]);
}

void ClearRemedy(void* record) { memset(record, 0, sizeof(RemedyRecord)); }

bool UnpackRemedy(std::span<const uint8_t> bytes, void* record) {
  ClearRemedy(record);
  RemedyRecord& r = *static_cast<RemedyRecord*>(record);
  ZulReader in(bytes);
  in.Skip(2);
  r.RemedyNumber = in.U16();
  r.Digit1 = in.U8();
  r.Digit2 = in.U8();
  r.Number1 = in.U16();
  r.Number2 = in.U16();
  in.Text(r.Abbrev, sizeof r.Abbrev);
  in.Text(r.Name, sizeof r.Name);
  for (char* text : r.Texts) in.Text(text, sizeof r.Texts[0]);
  // A text filling its whole field would have no end.
  r.Abbrev[sizeof r.Abbrev - 1] = '\0';
  r.Name[sizeof r.Name - 1] = '\0';
  for (char* text : r.Texts) text[sizeof r.Texts[0] - 1] = '\0';
  return in.ok() && in.AtEnd();
}

void NumberKey(const void* record, std::string& out) { ZulKeyBuilder(out).U16(AsRemedy(record).RemedyNumber); }

void AbbrevKey(const void* record, std::string& out) {
  const RemedyRecord& r = AsRemedy(record);
  ZulKeyBuilder k(out);
  k.TextNoCase(r.Abbrev, sizeof r.Abbrev);
  k.Text(r.Abbrev, sizeof r.Abbrev);
}

// NUMBER, ABBREV, NAME, DIGIT1, DIGIT2, NUMBER1, NUMBER2, TEXT1 ... TEXT7
// (the order of the "/RUN" remedy file). On load every field after NAME
// may be left off; it is then 0 or empty.
void RemedyToLine(const void* record, std::string& line) {
  const RemedyRecord& r = AsRemedy(record);
  ZulLineWriter w;
  w.Number(r.RemedyNumber);
  w.Text(r.Abbrev, sizeof r.Abbrev);
  w.Text(r.Name, sizeof r.Name);
  w.Number(r.Digit1);
  w.Number(r.Digit2);
  w.Number(r.Number1);
  w.Number(r.Number2);
  for (const char* text : r.Texts) w.Text(text, sizeof r.Texts[0]);
  line = w.line();
}

bool RemedyFromLine(std::string_view line, void* record, std::string& error) {
  ClearRemedy(record);
  RemedyRecord& r = *static_cast<RemedyRecord*>(record);
  ZulLineReader in(line);
  const size_t fields = in.FieldCount();
  r.RemedyNumber = static_cast<uint16_t>(in.Number("NUMBER", 0xFFFF));
  in.Text("ABBREV", r.Abbrev, sizeof r.Abbrev);
  in.Text("NAME", r.Name, sizeof r.Name);
  if (fields > 3) r.Digit1 = static_cast<uint8_t>(in.Number("DIGIT1", 9));
  if (fields > 4) r.Digit2 = static_cast<uint8_t>(in.Number("DIGIT2", 9));
  if (fields > 5) r.Number1 = static_cast<uint16_t>(in.Number("NUMBER1", 0xFFFF));
  if (fields > 6) r.Number2 = static_cast<uint16_t>(in.Number("NUMBER2", 0xFFFF));
  static const char* const kTextNames[7] = {"TEXT1", "TEXT2", "TEXT3", "TEXT4", "TEXT5", "TEXT6", "TEXT7"};
  for (size_t i = 0; i < 7 && fields > 7 + i; ++i) in.Text(kTextNames[i], r.Texts[i], sizeof r.Texts[i]);
  if (!in.Finish()) error = in.error();
  return in.ok();
}

}  // namespace

const ZulRecordKind& ZulRemedKind() {
  static const ZulRecordKind kind{
      "remedy", ".dat", ".idx", sizeof(RemedyRecord), &PackRemedy, &UnpackRemedy, &ClearRemedy,
      {{true, &NumberKey}, {true, &AbbrevKey}}, &RemedyToLine, &RemedyFromLine};
  return kind;
}

ZulHandle ZulOpenRemed(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulRemedKind(), base, access, indexed);
}
ZulHandle ZulCreateRemed(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulRemedKind(), base, access, indexed);
}
int16_t ZulFindFullRemed(ZulHandle table, RemedyRecord* record, int key, int mode) {
  return ZulFindTyped(ZulRemedKind(), table, record, key, mode);
}
int16_t ZulSaveRemed(ZulHandle table, const RemedyRecord* record, int mode) {
  return ZulSaveTyped(ZulRemedKind(), table, record, mode);
}
int16_t ZulDeleteRemed(ZulHandle table) { return ZulDeleteTyped(ZulRemedKind(), table); }
void ZulClearRemed(RemedyRecord* record) {
  if (record) ClearRemedy(record);
}
int ZulRebuildRemed(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulRemedKind(), base);
}
