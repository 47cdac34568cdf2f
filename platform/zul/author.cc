// The author catalogue's kind "author".
//
// Keys, both unique, for the reasons the remedy catalogue gives (remed.cc):
// key 0 the number, key 1 the abbreviation, compared case-insensitively in
// Windows-1252 with the raw bytes as tie-break.
#include <cstring>
#include <string>

#include "catalog_records.h"
#include "fields.h"
#include "table.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

const AuthorRecord& AsAuthor(const void* r) { return *static_cast<const AuthorRecord*>(r); }

// The order here is the stored layout and must match UnpackAuthor step for step: two zero bytes,
// AuthorNumber at byte 2, Number1 at byte 4, Digit1 at byte 6, and the texts from byte 7.
void PackAuthor(const void* record, std::string& out) {
  const AuthorRecord& a = AsAuthor(record);
  ZulWriter w(out);
  w.Zeros(2);
  w.U16(a.AuthorNumber);
  w.U16(a.Number1);
  w.U8(a.Digit1);
  w.Text(a.Abbrev, sizeof a.Abbrev);
  w.Text(a.Name, sizeof a.Name);
  w.Text(a.Text1, sizeof a.Text1);
  w.Text(a.Text2, sizeof a.Text2);
  w.Text(a.Text3, sizeof a.Text3);
}

// Zeroes the whole record, so numbers start at 0 and texts empty; both loaders rely on this for
// what they do not fill.
void ClearAuthor(void* record) { memset(record, 0, sizeof(AuthorRecord)); }

bool UnpackAuthor(std::span<const uint8_t> bytes, void* record) {
  ClearAuthor(record);
  AuthorRecord& a = *static_cast<AuthorRecord*>(record);
  ZulReader in(bytes);
  in.Skip(2);
  a.AuthorNumber = in.U16();
  a.Number1 = in.U16();
  a.Digit1 = in.U8();
  in.Text(a.Abbrev, sizeof a.Abbrev);
  in.Text(a.Name, sizeof a.Name);
  in.Text(a.Text1, sizeof a.Text1);
  in.Text(a.Text2, sizeof a.Text2);
  in.Text(a.Text3, sizeof a.Text3);
  // A text filling its whole field would have no end.
  for (auto [text, size] : {std::pair{a.Abbrev, sizeof a.Abbrev}, {a.Name, sizeof a.Name},
                            {a.Text1, sizeof a.Text1}, {a.Text2, sizeof a.Text2}, {a.Text3, sizeof a.Text3}}) {
    text[size - 1] = '\0';
  }
  // Bytes left over fail as well as bytes missing, so a record of another length is refused. The
  // caller's record has been overwritten by then, even when the answer is false.
  return in.ok() && in.AtEnd();
}

void NumberKey(const void* record, std::string& out) { ZulKeyBuilder(out).U16(AsAuthor(record).AuthorNumber); }

// The case-blind text comes first and decides the order; the raw bytes only part equals. So "ab"
// and "AB" stand side by side yet are different keys, and the unique index can hold both.
void AbbrevKey(const void* record, std::string& out) {
  const AuthorRecord& a = AsAuthor(record);
  ZulKeyBuilder k(out);
  k.TextNoCase(a.Abbrev, sizeof a.Abbrev);
  k.Text(a.Abbrev, sizeof a.Abbrev);
}

// NUMBER, ABBREV, NAME, TEXT1, TEXT2, TEXT3, NUMBER1, DIGIT1 (the order of
// the "/RUN" author file). On load every field after NAME may be left off;
// it is then 0 or empty.
void AuthorToLine(const void* record, std::string& line) {
  const AuthorRecord& a = AsAuthor(record);
  ZulLineWriter w;
  w.Number(a.AuthorNumber);
  w.Text(a.Abbrev, sizeof a.Abbrev);
  w.Text(a.Name, sizeof a.Name);
  w.Text(a.Text1, sizeof a.Text1);
  w.Text(a.Text2, sizeof a.Text2);
  w.Text(a.Text3, sizeof a.Text3);
  w.Number(a.Number1);
  w.Number(a.Digit1);
  line = w.line();
}

// Fields are read strictly in line order, so a new one must be placed at the same position here
// and in AuthorToLine. A line of four fields fills TEXT1 and leaves TEXT2, TEXT3, NUMBER1 and
// DIGIT1 as ClearAuthor set them.
bool AuthorFromLine(std::string_view line, void* record, std::string& error) {
  ClearAuthor(record);
  AuthorRecord& a = *static_cast<AuthorRecord*>(record);
  ZulLineReader in(line);
  const size_t fields = in.FieldCount();
  a.AuthorNumber = static_cast<uint16_t>(in.Number("NUMBER", 0xFFFF));
  in.Text("ABBREV", a.Abbrev, sizeof a.Abbrev);
  in.Text("NAME", a.Name, sizeof a.Name);
  if (fields > 3) in.Text("TEXT1", a.Text1, sizeof a.Text1);
  if (fields > 4) in.Text("TEXT2", a.Text2, sizeof a.Text2);
  if (fields > 5) in.Text("TEXT3", a.Text3, sizeof a.Text3);
  if (fields > 6) a.Number1 = static_cast<uint16_t>(in.Number("NUMBER1", 0xFFFF));
  if (fields > 7) a.Digit1 = static_cast<uint8_t>(in.Number("DIGIT1", 9));
  // error is written only on failure; on success the caller's string keeps what it held.
  if (!in.Finish()) error = in.error();
  return in.ok();
}

}  // namespace

// Built on the first call and shared by every later one. The place in the key list is the key
// number callers pass: 0 finds by number, 1 by abbreviation.
const ZulRecordKind& ZulAuthorKind() {
  static const ZulRecordKind kind{
      "author", ".dat", ".idx", sizeof(AuthorRecord), &PackAuthor, &UnpackAuthor, &ClearAuthor,
      {{true, &NumberKey}, {true, &AbbrevKey}}, &AuthorToLine, &AuthorFromLine};
  return kind;
}

ZulHandle ZulOpenAuthor(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulAuthorKind(), base, access, indexed);
}
ZulHandle ZulCreateAuthor(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulAuthorKind(), base, access, indexed);
}
// The record carries the search value in and the found author out: GetAutAbbrevFromNum clears it,
// sets AuthorNumber, searches key 0 with kZulEqual and, on 0, reads Abbrev from the same record.
int16_t ZulFindFullAuthor(ZulHandle table, AuthorRecord* record, int key, int mode) {
  return ZulFindTyped(ZulAuthorKind(), table, record, key, mode);
}
int16_t ZulSaveAuthor(ZulHandle table, const AuthorRecord* record, int mode) {
  return ZulSaveTyped(ZulAuthorKind(), table, record, mode);
}
int16_t ZulDeleteAuthor(ZulHandle table) { return ZulDeleteTyped(ZulAuthorKind(), table); }
// A null record is ignored here, since ClearAuthor itself writes without checking.
void ZulClearAuthor(AuthorRecord* record) {
  if (record) ClearAuthor(record);
}
// Only base matters; access and indexed are accepted but have no effect.
int ZulRebuildAuthor(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulAuthorKind(), base);
}
