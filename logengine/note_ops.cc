#include "note_ops.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "record_unit.h"
#include "remedy_ops.h"
#include "run_lookups.h"

namespace {

constexpr uint16_t kAuthorMask = 0x7FFF;

// What the record names once its symptom is loaded.
struct NoteTarget {
  uint16_t Remedy = 0;
  uint16_t Author = 0;
  uint8_t Degree = 0;
  uint8_t Type = 0;
  bool SecondText = false;
};

// Remedy and author by abbreviation, "0" for none; then, with a remedy,
// the symptom's entry of the pair at the record's degree. A verdict other
// than 0 has written its entry.
int ResolveTarget(RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p, NoteTarget& t) {
  if (!RlogByteField(p.Field(record, 2), t.Type) || !RlogByteField(p.Field(record, 5), t.Degree)) {
    ReportRlogError(errorFile, kMsgDegreeOutOfRange, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  t.SecondText = std::strtol(p.Field(record, 6), nullptr, 10) != 0;

  if (FindRlogRemedyAndAuthor(record, errorFile, p, 3, 4, true, kRlogErrorKind, &t.Remedy, &t.Author) != 0) {
    return kRlogError;
  }
  if (t.Remedy == 0) return kRlogApplied;

  // The first entry of the pair decides.
  for (const SymptomRemed& e : SymptomBuffer.Remeds) {
    if (ZulIsLastSymptomRemed(&e) != 1) break;
    if (e.RemedyNumber != t.Remedy || (e.AuthorNumber & kAuthorMask) != t.Author) continue;
    if (e.Degree == t.Degree) return kRlogApplied;
    ReportRlogError(errorFile, kMsgDegreeDisagrees, record, &p.Offsets, kRlogWarningKind);
    return kRlogWarning;
  }
  ReportRlogError(errorFile, kMsgEntryMissing, record, &p.Offsets, kRlogWarningKind);
  return kRlogError;
}

// Loads into NoteBuffer the note of the symptom and remedy by the author
// with the type, of any degree. Not found: KovraError is 101.
bool FindNote(ZulHandle noteTable, const RlogPrologue& p, const NoteTarget& t) {
  ZulClearNote(&NoteBuffer);
  NoteBuffer.Number = p.Number;
  NoteBuffer.Position = p.Position;
  NoteBuffer.Remedy = t.Remedy;
  for (int rc = ZulFindFullNote(noteTable, &NoteBuffer, 0, kZulAtOrAfter);
       rc == 0 && NoteBuffer.Number == p.Number && NoteBuffer.Position == p.Position && NoteBuffer.Remedy == t.Remedy;
       rc = ZulFindFullNote(noteTable, &NoteBuffer, 0, kZulNext)) {
    if (NoteBuffer.Author == t.Author && NoteBuffer.Type == t.Type) return true;
  }
  KovraError = kNoteSearchEnded;
  return false;
}

// The slot's new text: field 8 when the slot still holds what the user
// saw (field 7), when the run replaces notes, or when both would not fit;
// else the repertory's text, the separator line and field 8.
void ChangeText(char* slot, const char* previous, const char* next, size_t nextLength, int flag) {
  const size_t used = std::strlen(slot);
  if (flag != 0 || std::strcmp(slot, previous) == 0 || used + nextLength + kNoteMergeReserve > kNoteTextLimit) {
    std::memcpy(slot, next, nextLength + 1);
    return;
  }
  std::memcpy(slot + used, kNoteSeparator.data(), kNoteSeparator.size());
  std::memcpy(slot + used + kNoteSeparator.size(), next, nextLength + 1);
}

// One save of the note as the record's unit; a save or a commit that fails
// writes the entry of message.
int SaveOnce(RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p, long message, auto save) {
  RecordUnit unit;
  if (save() != kZulOk || unit.Keep() != kZulOk) {
    ReportRlogError(errorFile, message, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  return kRlogApplied;
}

int SaveNote(RlogRecord& record, std::FILE* errorFile, ZulHandle noteTable, int flag, const RlogPrologue& p) {
  const char* next = p.Field(record, 8);
  const size_t nextLength = std::strlen(next);
  // A text listing can carry a longer text than a note holds.
  if (nextLength > kNoteTextLimit) {
    ReportRlogError(errorFile, kMsgNoteTextTooLong, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  NoteTarget t;
  if (const int verdict = ResolveTarget(record, errorFile, p, t); verdict != kRlogApplied) return verdict;

  if (FindNote(noteTable, p, t)) {
    ChangeText(t.SecondText ? NoteBuffer.Text2 : NoteBuffer.Text1, p.Field(record, 7), next, nextLength, flag);
    if (NoteBuffer.Text1[0] == '\0' && NoteBuffer.Text2[0] == '\0') {
      return SaveOnce(record, errorFile, p, kMsgNoteNotDeleted, [&] { return ZulDeleteNote(noteTable); });
    }
    return SaveOnce(record, errorFile, p, kMsgNoteNotSaved,
                    [&] { return ZulSaveNote(noteTable, &NoteBuffer, kZulRewrite); });
  }

  ZulClearNote(&NoteBuffer);
  NoteBuffer.Number = p.Number;
  NoteBuffer.Position = p.Position;
  NoteBuffer.Remedy = t.Remedy;
  NoteBuffer.Degree = t.Degree;
  NoteBuffer.Author = t.Author;
  NoteBuffer.Type = t.Type;
  std::memcpy(t.SecondText ? NoteBuffer.Text2 : NoteBuffer.Text1, next, nextLength + 1);
  return SaveOnce(record, errorFile, p, kMsgNoteNotAdded,
                  [&] { return ZulSaveNote(noteTable, &NoteBuffer, kZulAdd); });
}

}  // namespace

int RlogSaveNote(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle noteTable,
                 ZulHandle /*atTable*/, int flag) {
  RlogPrologue p;
  const int verdict = RlogApplierPrologue(record, errorFile, symptomTable, p) == 0
                          ? SaveNote(record, errorFile, noteTable, flag, p)
                          : kRlogError;
  RestoreRlogSeparators(record.Text, p.Length);
  return verdict;
}
