/*
 * Deletes a symptom with all its descendants and what the word, extract, note, link and relation
 * tables hold about them. Apply takes one symptom at a time, clears the other tables first and
 * deletes the symptom record last, then searches again from the starting key for the next. A
 * single RecordUnit spans the whole walk; Apply keeps it at the end, while Stop keeps or undoes it
 * on a failure. SymptomBuffer, ExtractBuffer and NoteBuffer are overwritten on the way, and the
 * table positions move.
 */
#include "delete_subtree.h"

#include <vector>

#include "chain_records.h"
#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "inverse_list.h"
#include "link_ops.h"
#include "record_unit.h"
#include "relation_ops.h"
#include "remedy_ops.h"
#include "renumber.h"
#include "word_index.h"

namespace {

// A reference field's words are in the index when it holds a plain text,
// not a list of references (which begins with a level digit).
const char* PlainField(const char* field) {
  // "2Fear - dark" and an empty field give nullptr, whereas "(= sorrow) / 2fear" counts as plain
  // text because only the first character is tested.
  return field[0] != '\0' && (field[0] < '0' || field[0] > '9') ? field : nullptr;
}

// Serves one deletion: it refers to the caller's record, which must outlive it, and its unit and
// prologue data belong to that one run.
class SubtreeDeletion {
 public:
  // A handle of 0 switches off the step for its table. The paired handle is only tested, not
  // stored: without it relations_ becomes 0 and the relations stay untouched.
  SubtreeDeletion(RlogRecord& record, std::FILE* errorFile, ZulHandle symptoms, ZulHandle extracts,
                  ZulHandle words1, ZulHandle words2, ZulHandle notes, ZulHandle paired, ZulHandle relations,
                  ZulHandle links)
      : record_(record),
        errors_(errorFile),
        symptoms_(symptoms),
        extracts_(extracts),
        words1_(words1),
        words2_(words2),
        notes_(notes),
        relations_(paired != 0 ? relations : 0),
        links_(links) {}

  int Apply();
  // The record's text joined again, whatever the verdict.
  void Restore() {
    if (p_.Length != 0) RestoreRlogSeparators(record_.Text, p_.Length);
  }

 private:
  // The walk stops at a failure; what it removed before stays unless the
  // chain rule undid the record.
  int Stop(long message, bool undo) {
    if (undo) unit_.Undo();
    else unit_.Keep();
    ReportRlogError(errors_, message, record_, &p_.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  // Each of these answers 0 or the number of a message. Those with an undo parameter set it when
  // the unit has to be undone; for RemoveWords Apply does so on any failure, and for notes and
  // links what was removed stays.
  long RemoveWords(SymptomRecord& x);
  long RemoveExtracts(const SymptomRecord& x, bool& undo);
  long RemoveNotes(const SymptomRecord& x);
  long RemoveLinks(const SymptomRecord& x);
  long RemoveRelations(const SymptomRecord& x, bool& undo);

  RlogRecord& record_;
  std::FILE* errors_;
  ZulHandle symptoms_, extracts_, words1_, words2_, notes_, relations_, links_;
  // Not renewed from symptom to symptom, so Keep and Undo concern the whole walk so far.
  RecordUnit unit_;
  RlogPrologue p_;
};

long SubtreeDeletion::RemoveWords(SymptomRecord& x) {
  const bool w1 = words1_ != 0, w2 = words2_ != 0;
  // One row per field, first language then second. The two texts are passed unfiltered, the four
  // reference fields only when PlainField lets them through.
  const char* const texts[3][2] = {{x.Text1, x.Text2},
                                   {PlainField(x.RefA1), PlainField(x.RefA2)},
                                   {PlainField(x.RefB1), PlainField(x.RefB2)}};
  for (const auto& pair : texts) {
    // A language without a word table gets nullptr in place of its text, so the other language is
    // still handled.
    if (DeleteSptWords(record_, errors_, x, w1 ? pair[0] : nullptr, w2 ? pair[1] : nullptr, symptoms_, words1_,
                       words2_) != 0) {
      return kMsgDeletedWordsNotRemoved;
    }
  }
  return 0;
}

// One removal per list entry: a remedy entered twice with two authors
// has two entries in its chain.
long SubtreeDeletion::RemoveExtracts(const SymptomRecord& x, bool& undo) {
  if (extracts_ == 0) return 0;
  // Whatever the name suggests, an answer of 1 means that e is an entry to handle; any other
  // answer ends the list.
  for (const SymptomRemed* e = x.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) {
    ZulClearExtract(&ExtractBuffer);
    ExtractBuffer.RemedyNumber = e->RemedyNumber;
    ExtractSymptom probe{};
    probe.SymptomNumber = x.SymptomNumber;
    probe.SymptomPosition = x.SymptomPosition;
    // The top bit is not part of the author number searched for: 0x8005 becomes 5.
    probe.AuthorNumber = static_cast<uint16_t>(e->AuthorNumber & 0x7FFF);
    const int rc = InverseListRemove<ExtractChain>(extracts_, ExtractBuffer, probe);
    // kZulEndOfTable is accepted like kZulOk, so an entry that is not found does not stop the
    // deletion.
    if (rc != kZulOk && rc != kZulEndOfTable) {
      undo = true;
      return kMsgExtractNotSaved;
    }
  }
  return 0;
}

long SubtreeDeletion::RemoveNotes(const SymptomRecord& x) {
  if (notes_ == 0) return 0;
  // Each pass clears the buffer and looks for the first note at or after the symptom's key.
  // Deleting that note makes the next pass find the following one, which also ends the loop.
  for (;;) {
    ZulClearNote(&NoteBuffer);
    NoteBuffer.Number = x.SymptomNumber;
    NoteBuffer.Position = x.SymptomPosition;
    if (ZulFindFullNote(notes_, &NoteBuffer, 0, kZulAtOrAfter) != kZulOk) return 0;
    // The search may land on a note of a later symptom, so the key must be compared before
    // anything is deleted.
    if (NoteBuffer.Number != x.SymptomNumber || NoteBuffer.Position != x.SymptomPosition) return 0;
    // The call takes only the table and deletes at its current position, so no other access to
    // notes_ may come between the search and this line.
    if (ZulDeleteNote(notes_) != kZulOk) return kMsgDeletedNoteNotDeleted;
  }
}

// A later symptom that takes the freed key would otherwise show them.
long SubtreeDeletion::RemoveLinks(const SymptomRecord& x) {
  if (links_ == 0) return 0;
  // Works like RemoveNotes, but with a local record instead of a shared buffer.
  LinkRecord link{};
  for (;;) {
    ZulClearLink(&link);
    link.Number = x.SymptomNumber;
    link.Position = x.SymptomPosition;
    if (ZulFindFullLink(links_, &link, 0, kZulAtOrAfter) != kZulOk) return 0;
    if (link.Number != x.SymptomNumber || link.Position != x.SymptomPosition) return 0;
    if (ZulDeleteLink(links_) != kZulOk) return kMsgLinkNotDeleted;
  }
}

// Relations are stored from both ends. The symptom's own records are collected first, then the
// symptom is taken out of the list of each partner they name, and the own records are deleted
// last.
long SubtreeDeletion::RemoveRelations(const SymptomRecord& x, bool& undo) {
  if (relations_ == 0) return 0;
  const uint8_t own = OwnRelationDirection(symptoms_);
  // The partner's list has the opposite direction: 2 when the own one is 1, otherwise 1.
  const uint8_t other = own == 1 ? 2 : 1;
  ExSpRecord key{};
  ZulClearExSp(&key);
  key.SymptomNumber = x.SymptomNumber;
  key.SymptomPosition = x.SymptomPosition;
  key.Direction = own;
  // Copies are needed because the removals below work on the same table and would move the
  // position that kZulNext continues from.
  std::vector<ExSpRecord> owned;
  ExSpRecord r = key;
  for (int rc = ExSpChain::Find(relations_, r, kZulAtOrAfter); rc == kZulOk && ExSpChain::SameChain(r, key);
       rc = ExSpChain::Find(relations_, r, kZulNext)) {
    owned.push_back(r);
  }
  ExSpSymptom probe{};
  probe.SymptomNumber = x.SymptomNumber;
  probe.SymptomPosition = x.SymptomPosition;
  for (const ExSpRecord& record : owned) {
    // A record holding three partners leads to three removals, each from the chain kept under that
    // partner's key.
    const int n = InverseListCount<ExSpChain>(record);
    for (int i = 0; i < n; ++i) {
      ExSpRecord reverse{};
      ZulClearExSp(&reverse);
      reverse.SymptomNumber = record.Symptoms[i].SymptomNumber;
      reverse.SymptomPosition = record.Symptoms[i].SymptomPosition;
      reverse.Direction = other;
      const int rc = InverseListRemove<ExSpChain>(relations_, reverse, probe);
      if (rc != kZulOk && rc != kZulEndOfTable) {
        undo = true;
        return kMsgRelationNotSaved;
      }
    }
  }
  for (const ExSpRecord& record : owned) {
    r = record;
    // The removals have moved the position, so each own record is found again by its exact key
    // before it is deleted. The search works on r, which leaves the collected copy alone.
    if (ExSpChain::Find(relations_, r, kZulEqual) != kZulOk || ZulDeleteExSp(relations_) != kZulOk) {
      return kMsgRelationNotSaved;
    }
  }
  return 0;
}

int SubtreeDeletion::Apply() {
  if (RlogApplierPrologue(record_, errors_, symptoms_, p_) != 0) return kRlogError;
  // Key and level are saved now because the loop reuses SymptomBuffer, and both are needed after
  // the symptom itself is gone.
  const uint32_t number = SymptomBuffer.SymptomNumber;
  const uint16_t position = SymptomBuffer.SymptomPosition;
  const uint8_t level = SymptomBuffer.Level;
  // Chapters are refused before anything has been removed.
  if (level <= 1) return Stop(kMsgChapterNotDeleted, false);

  SymptomRecord x = SymptomBuffer;
  for (;;) {
    bool undo = false;
    long message = RemoveWords(x);
    if (message != 0) undo = true;
    // The first message skips all later steps, including the deletion of the symptom record.
    if (message == 0) message = RemoveExtracts(x, undo);
    if (message == 0) message = RemoveNotes(x);
    if (message == 0) message = RemoveLinks(x);
    if (message == 0) message = RemoveRelations(x, undo);
    if (message == 0) {
      // The steps above may have moved the symptom table, so the record is found again by its
      // exact key right before it is deleted.
      ZulClearSymptom(&SymptomBuffer);
      SymptomBuffer.SymptomNumber = x.SymptomNumber;
      SymptomBuffer.SymptomPosition = x.SymptomPosition;
      if (ZulFindFullSymptom(symptoms_, &SymptomBuffer, 0, kZulEqual) != kZulOk ||
          ZulDeleteSymptom(symptoms_) != kZulOk) {
        message = kMsgDeletedSymptomNotDeleted;
      }
    }
    if (message != 0) return Stop(message, undo);

    // Keys are not renumbered: what now follows D's key is D's next
    // descendant, or the first symptom not below D.
    ZulClearSymptom(&x);
    x.SymptomNumber = number;
    x.SymptomPosition = position;
    // For a symptom of level 2 with two children of level 3, the search finds each child in turn,
    // since 3 is greater than 2, and stops at the next symptom of level 2 or 1. A search that
    // finds nothing ends the walk too.
    if (ZulFindFullSymptom(symptoms_, &x, 0, kZulAtOrAfter) != kZulOk || x.Level <= level) break;
  }
  if (unit_.Keep() != kZulOk) {
    // Reported directly rather than through Stop, which would call Keep or Undo on the unit a
    // second time.
    ReportRlogError(errors_, kMsgDeletedSymptomNotDeleted, record_, &p_.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  return kRlogApplied;
}

}  // namespace

int RlogDeleteSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                  ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle pairedSymptomTable,
                  ZulHandle relationTable, ZulHandle /*atTable*/, int /*flag*/, ZulHandle linkTable) {
  SubtreeDeletion deletion(record, errorFile, symptomTable, extractTable, word1Table, word2Table, noteTable,
                           pairedSymptomTable, relationTable, linkTable);
  const int verdict = deletion.Apply();
  // Must follow Apply, whose reports still use the offsets into the split text, and runs on
  // failure as well.
  deletion.Restore();
  return verdict;
}
