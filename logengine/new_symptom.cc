#include "new_symptom.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine_state.h"
#include "error_report.h"
#include "record_unit.h"
#include "remedy_ops.h"
#include "renumber.h"
#include "word_index.h"

NewSymptomKey LastNewSymptomKey;

namespace {

constexpr uint32_t kLastPosition = 0xFFFF;

bool FindByKey(ZulHandle table, SymptomRecord& s, uint32_t number, uint16_t position) {
  ZulClearSymptom(&s);
  s.SymptomNumber = number;
  s.SymptomPosition = position;
  return ZulFindFullSymptom(table, &s, 0, kZulEqual) == kZulOk;
}

// A reference field's words are in the index when it holds a plain text,
// not a list of references (which begins with a level digit).
const char* PlainField(const char* field) {
  return field[0] != '\0' && (field[0] < '0' || field[0] > '9') ? field : nullptr;
}

// The symptom after which the new one goes, in key order (the record's
// symptom r, read into the buffer): for a first child r itself; for a next
// sibling the last symptom of r's subtree.
SymptomRecord Predecessor(ZulHandle table, const SymptomRecord& r, int operation) {
  SymptomRecord p = r;
  if (operation == kRlogNewChild) return p;
  SymptomRecord s;
  FindByKey(table, s, r.SymptomNumber, r.SymptomPosition);
  // Key 4 is (parent, number, position): next is r's next sibling, if any.
  if (ZulFindFullSymptom(table, &s, 4, kZulNext) == kZulOk && s.ParentNumber == r.ParentNumber &&
      s.ParentPosition == r.ParentPosition) {
    if (ZulFindFullSymptom(table, &s, 0, kZulPrevious) == kZulOk) p = s;
    return p;
  }
  // The last sibling (also the last key-4 entry): its subtree is what
  // follows it in key order down to the first symptom not below it.
  FindByKey(table, s, r.SymptomNumber, r.SymptomPosition);
  while (ZulFindFullSymptom(table, &s, 0, kZulNext) == kZulOk && s.Level > r.Level) p = s;
  return p;
}

// Positions of number above position, in key order.
std::vector<uint16_t> LaterPositions(ZulHandle table, uint32_t number, uint16_t position) {
  std::vector<uint16_t> positions;
  if (position == kLastPosition) return positions;
  SymptomRecord s;
  ZulClearSymptom(&s);
  s.SymptomNumber = number;
  s.SymptomPosition = static_cast<uint16_t>(position + 1);
  for (int rc = ZulFindFullSymptom(table, &s, 0, kZulAtOrAfter); rc == kZulOk && s.SymptomNumber == number;
       rc = ZulFindFullSymptom(table, &s, 0, kZulNext)) {
    positions.push_back(s.SymptomPosition);
  }
  return positions;
}

struct OrderShift {
  std::vector<uint32_t> Ids;  // unique ids: their key 0 moves meanwhile
  bool Overflows = false;
};

// The symptoms of key-2 number g above position h.
OrderShift LaterOrderPositions(ZulHandle table, uint32_t g, uint16_t h) {
  OrderShift shift;
  if (g == 0 || h == kLastPosition) return shift;
  SymptomRecord s;
  ZulClearSymptom(&s);
  s.OrderNumber = g;
  s.OrderPosition = static_cast<uint16_t>(h + 1);
  for (int rc = ZulFindFullSymptom(table, &s, 2, kZulAtOrAfter); rc == kZulOk && s.OrderNumber == g;
       rc = ZulFindFullSymptom(table, &s, 2, kZulNext)) {
    shift.Ids.push_back(s.UniqueId);
    if (s.OrderPosition == kLastPosition) shift.Overflows = true;
  }
  return shift;
}

class NewSymptom {
 public:
  NewSymptom(RlogRecord& record, std::FILE* errorFile, ZulHandle symptoms, ZulHandle extracts, ZulHandle words1,
             ZulHandle words2, ZulHandle notes, ZulHandle relations, ZulHandle links)
      : record_(record),
        errors_(errorFile),
        symptoms_(symptoms),
        extracts_(extracts),
        words1_(words1),
        words2_(words2),
        notes_(notes),
        relations_(relations),
        links_(links) {}

  int Apply(const char* marker);

 private:
  int Refuse(long message) {
    ReportRlogError(errors_, message, record_, &p_.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  int Fail(long message) {
    unit_.Undo();
    return Refuse(message);
  }
  const char* TextOf(int field) const { return p_.Offsets[field] != 0 ? p_.Field(record_, field) : nullptr; }
  bool FirstLanguage(int digitField) const { return p_.Field(record_, digitField)[0] == '0'; }
  long MoveUp(uint32_t number, uint16_t position);
  void SetTexts(SymptomRecord& s) const;
  long WriteMarker(const SymptomRecord& s, const char* marker, bool& noRoom);

  RlogRecord& record_;
  std::FILE* errors_;
  ZulHandle symptoms_, extracts_, words1_, words2_, notes_, relations_, links_;
  RecordUnit unit_;
  RlogPrologue p_;
};

// X at (number, position) moves one position up with everything that
// refers to it; 0 or the message of the failed step.
long NewSymptom::MoveUp(uint32_t number, uint16_t position) {
  SymptomRecord x;
  if (!FindByKey(symptoms_, x, number, position)) return kMsgSymptomNotSaved;
  const uint16_t to = static_cast<uint16_t>(position + 1);
  if (RenumSptChildren(record_, errors_, symptoms_, x, number, to) != 0) return kMsgChildrenNotRenumbered;
  if (RenumSptInExtracts(record_, errors_, extracts_, x, number, to) != 0) return kMsgChainsNotRenumbered;
  if (RenumSptNotes(record_, errors_, notes_, x, number, to) != 0) return kMsgReferencesNotRenumbered;
  if (RenumSptLinks(record_, errors_, links_, x, number, to) != 0) return kMsgReferencesNotRenumbered;
  // The texts' words, and those of the reference fields that hold a plain
  // text (field A and B of each language, entered as that language's).
  const bool w1 = words1_ != 0, w2 = words2_ != 0;
  const char* const texts[3][2] = {{x.Text1, x.Text2},
                                   {PlainField(x.RefA1), PlainField(x.RefA2)},
                                   {PlainField(x.RefB1), PlainField(x.RefB2)}};
  for (const auto& pair : texts) {
    if (RenumSptWords(record_, errors_, words1_, words2_, x, w1 ? pair[0] : nullptr, w2 ? pair[1] : nullptr, number,
                      to) != 0) {
      return kMsgReferencesNotRenumbered;
    }
  }
  if (RenumSptInExSp(record_, errors_, relations_, x, number, to, symptoms_) != 0) return kMsgChainsNotRenumbered;
  SymptomRecord moved;
  if (!FindByKey(symptoms_, moved, number, position)) return kMsgSymptomNotSaved;
  moved.SymptomPosition = to;
  if (ZulSaveSymptom(symptoms_, &moved, kZulRewrite) != kZulOk) return kMsgSymptomNotSaved;
  return 0;
}

// Field 3 is the text of the language field 2 names; field 5 that of the
// language field 4 names unless field 3 gave that text already.
void NewSymptom::SetTexts(SymptomRecord& s) const {
  if (const char* text = TextOf(3)) {
    std::snprintf(FirstLanguage(2) ? s.Text1 : s.Text2, kSymptomTextChars + 1, "%s", text);
  }
  if (const char* text = TextOf(5)) {
    char* target = FirstLanguage(4) ? s.Text1 : s.Text2;
    if (target[0] == '\0') std::snprintf(target, kSymptomTextChars + 1, "%s", text);
  }
}

// The marker goes into the new symptom's type-3 note: appended after a
// line break to one that is there, else a note of its own. A marker that
// does not fit the note's room is left out (noRoom).
long NewSymptom::WriteMarker(const SymptomRecord& s, const char* marker, bool& noRoom) {
  auto aim = [&] {
    ZulClearNote(&NoteBuffer);
    NoteBuffer.Number = s.SymptomNumber;
    NoteBuffer.Position = s.SymptomPosition;
    NoteBuffer.Type = 3;
  };
  aim();
  if (ZulFindFullNote(notes_, &NoteBuffer, 0, kZulEqual) == kZulOk) {
    const size_t used = std::strlen(NoteBuffer.Text1);
    if (used + 1 + std::strlen(marker) > kMarkerNoteRoom) {
      noRoom = true;
      return kMsgMarkerNoteNotSaved;
    }
    std::snprintf(NoteBuffer.Text1 + used, sizeof NoteBuffer.Text1 - used, "\n%s", marker);
    return ZulSaveNote(notes_, &NoteBuffer, kZulRewrite) == kZulOk ? 0 : kMsgMarkerNoteNotSaved;
  }
  aim();
  std::snprintf(NoteBuffer.Text1, sizeof NoteBuffer.Text1, "%s", marker);
  NoteBuffer.Text2[0] = '\0';
  return ZulSaveNote(notes_, &NoteBuffer, kZulAdd) == kZulOk ? 0 : kMsgMarkerNoteNotAdded;
}

int NewSymptom::Apply(const char* marker) {
  // Read only: the id is taken when the symptom is added, so an undone
  // record leaves it free.
  const uint32_t id = ZulGetNewSptId(symptoms_, 0);
  if (RlogApplierPrologue(record_, errors_, symptoms_, p_) != 0) return kRlogError;
  const SymptomRecord r = SymptomBuffer;
  if (id == 0) return Refuse(kMsgNewSymptomNotAdded);
  for (const int field : {3, 5}) {
    if (const char* text = TextOf(field); text != nullptr && std::strlen(text) > kSymptomTextChars) {
      return Refuse(kMsgNewSymptomTextTooLong);
    }
  }

  const int operation = record_.Operation;
  const uint8_t level = operation == kRlogNewChild ? static_cast<uint8_t>(r.Level + 1) : r.Level;
  const uint32_t parentNumber = operation == kRlogNewChild ? r.SymptomNumber : r.ParentNumber;
  const uint16_t parentPosition = operation == kRlogNewChild ? r.SymptomPosition : r.ParentPosition;
  const SymptomRecord p = Predecessor(symptoms_, r, operation);
  const uint32_t n = p.SymptomNumber;
  const uint32_t g = p.OrderNumber;

  // Every limit is checked before anything moves.
  const std::vector<uint16_t> later = LaterPositions(symptoms_, n, p.SymptomPosition);
  const OrderShift orderShift = LaterOrderPositions(symptoms_, g, p.OrderPosition);
  if (p.SymptomPosition == kLastPosition || p.OrderPosition == kLastPosition || orderShift.Overflows ||
      (!later.empty() && later.back() == kLastPosition)) {
    return Refuse(kMsgPositionOverflow);
  }

  // From the last position down, so each target key is free when written.
  for (auto it = later.rbegin(); it != later.rend(); ++it) {
    if (const long message = MoveUp(n, *it); message != 0) return Fail(message);
  }
  for (const uint32_t shifted : orderShift.Ids) {
    SymptomRecord s;
    ZulClearSymptom(&s);
    s.UniqueId = shifted;
    if (ZulFindFullSymptom(symptoms_, &s, 8, kZulEqual) != kZulOk) return Fail(kMsgSymptomNotSaved);
    ++s.OrderPosition;
    if (ZulSaveSymptom(symptoms_, &s, kZulRewrite) != kZulOk) return Fail(kMsgSymptomNotSaved);
  }

  SymptomRecord s;
  ZulClearSymptom(&s);
  s.Remeds = {kSymptomRemedEnd};
  s.UniqueId = id;
  s.SymptomNumber = n;
  s.SymptomPosition = static_cast<uint16_t>(p.SymptomPosition + 1);
  s.OrderNumber = g;
  s.OrderPosition = static_cast<uint16_t>(p.OrderPosition + 1);
  s.ChapterCode = p.ChapterCode;
  s.Level = level;
  s.ParentNumber = parentNumber;
  s.ParentPosition = parentPosition;
  SetTexts(s);
  if (ZulSaveSymptom(symptoms_, &s, kZulAdd) != kZulOk) return Fail(kMsgNewSymptomNotAdded);

  if (!FindByKey(symptoms_, s, n, static_cast<uint16_t>(p.SymptomPosition + 1))) {
    return Fail(kMsgNewSymptomNotAdded);
  }
  if (AddSptWords(record_, errors_, s, words1_ != 0 ? s.Text1 : nullptr, words2_ != 0 ? s.Text2 : nullptr,
                  symptoms_, words1_, words2_) != 0) {
    return Fail(kMsgNewSymptomWordsNotAdded);
  }

  // The parent's count is kept where it can be; it is not worth the record.
  if (SymptomRecord parent; FindByKey(symptoms_, parent, parentNumber, parentPosition)) {
    ++parent.ChildCount;
    ZulSaveSymptom(symptoms_, &parent, kZulRewrite);
  }

  if (marker != nullptr && marker[0] != '\0' && notes_ != 0) {
    bool noRoom = false;
    if (const long message = WriteMarker(s, marker, noRoom); message != 0) {
      if (!noRoom) return Fail(message);
      // The symptom stands without its marker.
      if (unit_.Keep() != kZulOk) return Refuse(kMsgNewSymptomNotAdded);
      return Refuse(message);
    }
  }

  if (unit_.Keep() != kZulOk) return Refuse(kMsgNewSymptomNotAdded);
  LastNewSymptomKey = {s.SymptomNumber, s.SymptomPosition};
  RestoreRlogSeparators(record_.Text, p_.Length);
  return kRlogApplied;
}

}  // namespace

int RlogNewSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
               ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle /*pairedSymptomTable*/,
               ZulHandle relationTable, ZulHandle linkTable, ZulHandle /*atTable*/, int /*flag*/,
               const char* marker) {
  NewSymptom step(record, errorFile, symptomTable, extractTable, word1Table, word2Table, noteTable, relationTable,
                  linkTable);
  return step.Apply(marker);
}
