/*
 * Carries a symptom's change of key, its number and position, into the records that refer to it:
 * its children, the extraction chains of its remedies, its notes, its links and its relation
 * chains. The functions take the symptom with its old key and do not rewrite the symptom's own
 * record. They answer 0 when done and 1 when a step fails, and do not take back what they had
 * already saved. Extracts and notes pass through the shared ExtractBuffer and NoteBuffer, whose
 * contents are lost.
 */
#include "renumber.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "chain_records.h"
#include "engine_state.h"
#include "inverse_list.h"

namespace {

bool SavedOk(int rc) { return rc == kZulOk; }

// The distinct remedies of X's list.
std::vector<uint16_t> RemediesOf(const SymptomRecord& symptom) {
  std::vector<uint16_t> remedies;
  // The call answers 1 for an entry before the end, so the loop stops at the end entry; an empty
  // list gives no remedies. A remedy listed by two authors is taken once, and its chain is then
  // walked once.
  for (const SymptomRemed* e = symptom.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) {
    if (std::find(remedies.begin(), remedies.end(), e->RemedyNumber) == remedies.end()) {
      remedies.push_back(e->RemedyNumber);
    }
  }
  return remedies;
}

// The records of a relation chain, in continuation order, read by key
// range as the chain rule reads it.
std::vector<ExSpRecord> ChainRecords(ZulHandle table, uint32_t number, uint16_t position, uint8_t direction) {
  std::vector<ExSpRecord> records;
  ExSpRecord key{};
  ZulClearExSp(&key);
  key.SymptomNumber = number;
  key.SymptomPosition = position;
  key.Direction = direction;
  // The cleared continuation makes the first search land on the lowest record of the chain. A
  // search that runs past the chain is caught by SameChain.
  ExSpRecord r = key;
  for (int rc = ExSpChain::Find(table, r, kZulAtOrAfter); rc == kZulOk && ExSpChain::SameChain(r, key);
       rc = ExSpChain::Find(table, r, kZulNext)) {
    records.push_back(r);
  }
  return records;
}

// Finds the record of the chain key and continuation (the table's position
// is then on it).
int FindExSp(ZulHandle table, ExSpRecord& r, uint32_t number, uint16_t position, uint8_t direction,
             uint8_t continuation) {
  ZulClearExSp(&r);
  r.SymptomNumber = number;
  r.SymptomPosition = position;
  r.Direction = direction;
  r.Continuation = continuation;
  return ExSpChain::Find(table, r, kZulEqual);
}

// Y's reverse chain: the first entry naming X's old key takes the new key.
// A chain without it is left alone.
int RenumReverseEntry(ZulHandle table, const ExSpSymptom& y, uint8_t direction, uint32_t oldNumber,
                      uint16_t oldPosition, uint32_t newNumber, uint16_t newPosition) {
  ExSpRecord key{};
  ZulClearExSp(&key);
  key.SymptomNumber = y.SymptomNumber;
  key.SymptomPosition = y.SymptomPosition;
  key.Direction = direction;
  ExSpRecord r = key;
  for (int rc = ExSpChain::Find(table, r, kZulAtOrAfter); rc == kZulOk && ExSpChain::SameChain(r, key);
       rc = ExSpChain::Find(table, r, kZulNext)) {
    const int n = InverseListCount<ExSpChain>(r);
    for (int i = 0; i < n; ++i) {
      ExSpSymptom& e = r.Symptoms[i];
      if (e.SymptomNumber != oldNumber || e.SymptomPosition != oldPosition) continue;
      e.SymptomNumber = newNumber;
      e.SymptomPosition = newPosition;
      return SavedOk(ExSpChain::Save(table, r, kZulRewrite)) ? 0 : 1;
    }
  }
  return 0;
}

}  // namespace

uint8_t OwnRelationDirection(ZulHandle symptomTable) {
  ResourceRecord side{};
  side.Id = kPairSideResourceId;
  side.SubId = kPairSideResourceSubId;
  // The probe leaves KovraError as a missing resource set it; the caller's
  // codes are its saves'.
  const int saved = KovraError;
  const bool found = DbGetResource(symptomTable, &side, &side, kZulEqual) == kZulOk;
  KovraError = saved;
  if (!found) return 2;
  // The stored length is capped at the array size less one, so a length that is too large cannot
  // read beyond the text.
  const std::string_view text(side.Text, std::min<size_t>(side.Length, sizeof side.Text - 1));
  return text == "3" ? 1 : 2;
}

int RenumSptChildren(RlogRecord& /*record*/, std::FILE* /*errorFile*/, ZulHandle symptomTable,
                     const SymptomRecord& symptom, uint32_t newNumber, uint16_t newPosition) {
  const uint32_t number = symptom.SymptomNumber;
  const uint16_t position = symptom.SymptomPosition;
  SymptomRecord child;
  // Key 1 is (parent, first-language text): an empty text reaches the
  // parent's first child; each rewritten child leaves the range.
  for (;;) {
    ZulClearSymptom(&child);
    child.ParentNumber = number;
    child.ParentPosition = position;
    if (ZulFindFullSymptom(symptomTable, &child, 1, kZulAtOrAfter) != kZulOk) return 0;
    // The search takes the next key when none matches, so it can land on a child of another
    // parent; that means this parent has no children left.
    if (child.ParentNumber != number || child.ParentPosition != position) return 0;
    child.ParentNumber = newNumber;
    child.ParentPosition = newPosition;
    if (!SavedOk(ZulSaveSymptom(symptomTable, &child, kZulRewrite))) return 1;
  }
}

int RenumSptInExtracts(RlogRecord& /*record*/, std::FILE* /*errorFile*/, ZulHandle extractTable,
                       const SymptomRecord& symptom, uint32_t newNumber, uint16_t newPosition) {
  if (extractTable == 0) return 0;
  const uint32_t number = symptom.SymptomNumber;
  const uint16_t position = symptom.SymptomPosition;
  // The symptom's list decides which chains are visited, so it must still hold the remedies whose
  // chains are to follow.
  for (const uint16_t remedy : RemediesOf(symptom)) {
    ZulClearExtract(&ExtractBuffer);
    ExtractBuffer.RemedyNumber = remedy;
    bool past = false;
    for (int rc = ExtractChain::Find(extractTable, ExtractBuffer, kZulAtOrAfter);
         !past && rc == kZulOk && ExtractBuffer.RemedyNumber == remedy;
         rc = ExtractChain::Find(extractTable, ExtractBuffer, kZulNext)) {
      const int n = InverseListCount<ExtractChain>(ExtractBuffer);
      bool changed = false;
      for (int i = 0; i < n; ++i) {
        ExtractSymptom& e = ExtractBuffer.Symptoms[i];
        // The entries ascend by symptom number, so the first larger one ends the search in this
        // record and in the rest of the chain.
        if (e.SymptomNumber > number) {
          past = true;
          break;
        }
        // No break after a match: with two authors for one remedy the chain has two entries of the
        // same key, such as 2:0:2:12 and 2:0:2:7, and both must change.
        if (e.SymptomNumber != number || e.SymptomPosition != position) continue;
        e.SymptomNumber = newNumber;
        e.SymptomPosition = newPosition;
        changed = true;
      }
      // One save covers all the entries changed in the record. Its remedy and continuation stay,
      // so the following kZulNext goes on from the same place.
      if (changed && !SavedOk(ExtractChain::Save(extractTable, ExtractBuffer, kZulRewrite))) return 1;
    }
  }
  return 0;
}

int RenumSptNotes(RlogRecord& /*record*/, std::FILE* /*errorFile*/, ZulHandle noteTable, const SymptomRecord& symptom,
                  uint32_t newNumber, uint16_t newPosition) {
  if (noteTable == 0) return 0;
  for (;;) {
    // Cleared on each round because the last search filled the buffer. A rewritten note leaves the
    // old key, so the search from the start finds the next one; this needs a new key that differs
    // from the old.
    ZulClearNote(&NoteBuffer);
    NoteBuffer.Number = symptom.SymptomNumber;
    NoteBuffer.Position = symptom.SymptomPosition;
    if (ZulFindFullNote(noteTable, &NoteBuffer, 0, kZulAtOrAfter) != kZulOk) return 0;
    if (NoteBuffer.Number != symptom.SymptomNumber || NoteBuffer.Position != symptom.SymptomPosition) return 0;
    NoteBuffer.Number = newNumber;
    NoteBuffer.Position = newPosition;
    if (!SavedOk(ZulSaveNote(noteTable, &NoteBuffer, kZulRewrite))) return 1;
  }
}

int RenumSptLinks(RlogRecord& /*record*/, std::FILE* /*errorFile*/, ZulHandle linkTable, const SymptomRecord& symptom,
                  uint32_t newNumber, uint16_t newPosition) {
  if (linkTable == 0) return 0;
  LinkRecord link{};
  for (;;) {
    ZulClearLink(&link);
    link.Number = symptom.SymptomNumber;
    link.Position = symptom.SymptomPosition;
    if (ZulFindFullLink(linkTable, &link, 0, kZulAtOrAfter) != kZulOk) return 0;
    if (link.Number != symptom.SymptomNumber || link.Position != symptom.SymptomPosition) return 0;
    link.Number = newNumber;
    link.Position = newPosition;
    if (!SavedOk(ZulSaveLink(linkTable, &link, kZulRewrite))) return 1;
  }
}

int RenumSptInExSp(RlogRecord& /*record*/, std::FILE* /*errorFile*/, ZulHandle relationTable,
                   const SymptomRecord& symptom, uint32_t newNumber, uint16_t newPosition, ZulHandle symptomTable) {
  if (relationTable == 0) return 0;
  const uint32_t number = symptom.SymptomNumber;
  const uint16_t position = symptom.SymptomPosition;
  const uint8_t own = OwnRelationDirection(symptomTable);
  const uint8_t other = own == 1 ? 2 : 1;
  // The own chain is copied before anything is written, because it names the partners whose
  // reverse chains must change and the searches there move the table's position.
  const std::vector<ExSpRecord> owned = ChainRecords(relationTable, number, position, own);

  for (const ExSpRecord& r : owned) {
    const int n = InverseListCount<ExSpChain>(r);
    for (int i = 0; i < n; ++i) {
      if (RenumReverseEntry(relationTable, r.Symptoms[i], other, number, position, newNumber, newPosition) != 0) {
        return 1;
      }
    }
  }

  ExSpRecord r{};
  for (const ExSpRecord& record : owned) {
    // The rewrite applies to the record the table stands on, so each own record is found again
    // under its old key before its key changes.
    if (FindExSp(relationTable, r, number, position, own, record.Continuation) != kZulOk) return 1;
    r.SymptomNumber = newNumber;
    r.SymptomPosition = newPosition;
    int rc = ExSpChain::Save(relationTable, r, kZulRewrite);
    if (rc == kZulDuplicateKey) {
      // A record left at the new key by an older edit: it goes, and the
      // own record takes its key.
      if (FindExSp(relationTable, r, newNumber, newPosition, own, record.Continuation) != kZulOk) return 1;
      if (!SavedOk(ZulDeleteExSp(relationTable))) return 1;
      // The search for the leftover record overwrote r and moved the position, so the own record
      // is read again before the second try. A second duplicate answer is an error.
      if (FindExSp(relationTable, r, number, position, own, record.Continuation) != kZulOk) return 1;
      r.SymptomNumber = newNumber;
      r.SymptomPosition = newPosition;
      rc = ExSpChain::Save(relationTable, r, kZulRewrite);
    }
    if (!SavedOk(rc)) return 1;
  }
  return 0;
}
