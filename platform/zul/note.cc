// The note kind: NoteRecord with its two texts after the fixed head.
#include <cstring>

#include "fields.h"
#include "repertory_records.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

const NoteRecord& AsNote(const void* r) { return *static_cast<const NoteRecord*>(r); }

void PackNote(const void* record, std::string& out) {
  const NoteRecord& n = AsNote(record);
  const size_t length1 = strnlen(n.Text1, kNoteTextSize - 1);
  const size_t length2 = strnlen(n.Text2, kNoteTextSize - 1);
  ZulWriter w(out);
  w.Zeros(4);
  w.U32(n.Number);
  w.U16(n.Position);
  w.U16(n.Remedy);
  w.U8(n.Degree);
  w.Zeros(1);
  w.U16(n.Author);
  w.U8(n.Type);
  w.Zeros(3);
  w.U32(static_cast<uint32_t>(length1));
  w.U32(static_cast<uint32_t>(length2));
  w.Bytes(n.Text1, length1);
  w.Bytes(n.Text2, length2);
}

void ClearNote(void* record) { memset(record, 0, sizeof(NoteRecord)); }

bool UnpackNote(std::span<const uint8_t> bytes, void* record) {
  ClearNote(record);
  NoteRecord& n = *static_cast<NoteRecord*>(record);
  ZulReader r(bytes);
  r.Skip(4);
  n.Number = r.U32();
  n.Position = r.U16();
  n.Remedy = r.U16();
  n.Degree = r.U8();
  r.Skip(1);
  n.Author = r.U16();
  n.Type = r.U8();
  r.Skip(3);
  const uint32_t length1 = r.U32(), length2 = r.U32();
  if (!r.ok() || length1 >= kNoteTextSize || length2 >= kNoteTextSize ||
      r.Remaining() != size_t{length1} + length2) {
    return false;
  }
  r.Bytes(n.Text1, length1);
  r.Bytes(n.Text2, length2);
  return r.ok() && strnlen(n.Text1, length1) == length1 && strnlen(n.Text2, length2) == length2;
}

// Key 0: symptom (number, position), remedy, degree, author, type, with
// duplicates: two notes of the same key can exist (the double-notes check
// works on the texts, and an import may bring a second one), and a search
// from (symptom, remedy, 0, 0, 0) with mode 5 reaches a remedy's first.
// Key 1: remedy, then the symptom, degree, author and type, with
// duplicates; it holds no text, so rewriting a note's texts while walking
// key 1 never moves the note.
void SymptomKey(const void* record, std::string& out) {
  const NoteRecord& n = AsNote(record);
  ZulKeyBuilder k(out);
  k.U32(n.Number);
  k.U16(n.Position);
  k.U16(n.Remedy);
  k.U8(n.Degree);
  k.U16(n.Author);
  k.U8(n.Type);
}

void RemedyKey(const void* record, std::string& out) {
  const NoteRecord& n = AsNote(record);
  ZulKeyBuilder k(out);
  k.U16(n.Remedy);
  k.U32(n.Number);
  k.U16(n.Position);
  k.U8(n.Degree);
  k.U16(n.Author);
  k.U8(n.Type);
}

// NUMBER, POSITION, REMEDY, DEGREE, AUTHOR, TYPE, TEXT1, TEXT2.
void NoteToLine(const void* record, std::string& line) {
  const NoteRecord& n = AsNote(record);
  ZulLineWriter w;
  w.Number(n.Number);
  w.Number(n.Position);
  w.Number(n.Remedy);
  w.Number(n.Degree);
  w.Number(n.Author);
  w.Number(n.Type);
  w.Text(n.Text1, sizeof n.Text1);
  w.Text(n.Text2, sizeof n.Text2);
  line = w.line();
}

bool NoteFromLine(std::string_view line, void* record, std::string& error) {
  ClearNote(record);
  NoteRecord& n = *static_cast<NoteRecord*>(record);
  ZulLineReader r(line);
  n.Number = static_cast<uint32_t>(r.Number("NUMBER", UINT32_MAX));
  n.Position = static_cast<uint16_t>(r.Number("POSITION", 0xFFFF));
  n.Remedy = static_cast<uint16_t>(r.Number("REMEDY", 0xFFFF));
  n.Degree = static_cast<uint8_t>(r.Number("DEGREE", 0xFF));
  n.Author = static_cast<uint16_t>(r.Number("AUTHOR", 0xFFFF));
  n.Type = static_cast<uint8_t>(r.Number("TYPE", 0xFF));
  r.Text("TEXT1", n.Text1, sizeof n.Text1);
  r.Text("TEXT2", n.Text2, sizeof n.Text2);
  if (!r.Finish()) error = r.error();
  return r.ok();
}

}  // namespace

const ZulRecordKind& ZulNoteKind() {
  static const ZulRecordKind kind{"note",      ".dat",      ".idx", sizeof(NoteRecord), &PackNote, &UnpackNote,
                                  &ClearNote,  {{false, &SymptomKey}, {false, &RemedyKey}},
                                  &NoteToLine, &NoteFromLine};
  return kind;
}

ZulHandle ZulOpenNote(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulNoteKind(), base, access, indexed);
}
ZulHandle ZulCreateNote(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulNoteKind(), base, access, indexed);
}
int16_t ZulFindFullNote(ZulHandle table, NoteRecord* record, int key, int mode) {
  return ZulFindTyped(ZulNoteKind(), table, record, key, mode);
}
int16_t ZulSaveNote(ZulHandle table, const NoteRecord* record, int mode) {
  return ZulSaveTyped(ZulNoteKind(), table, record, mode);
}
int16_t ZulDeleteNote(ZulHandle table) { return ZulDeleteTyped(ZulNoteKind(), table); }
void ZulClearNote(NoteRecord* record) {
  if (record) ClearNote(record);
}
int ZulRebuildNote(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulNoteKind(), base);
}
