/*
 * Applies two compound log operations: splitting a symptom S so that part of it goes to a child K,
 * and merging S's first child K back into S. Much of the work is done by building smaller records
 * that carry the compound's own id, date and user, and passing them to the ordinary appliers;
 * fields, levels and note keys are rewritten directly. One Compound object serves one record: the
 * prologue fills its parsed fields, Split or Merge runs, and Restore then rejoins the record's
 * text. Between steps the symptoms are read again by key, because the appliers change the table
 * and a rewrite acts on the record the table stands on.
 */
#include "split_merge.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "record_unit.h"
#include "remedy_ops.h"
#include "renumber.h"
#include "run_engine.h"
#include "run_lookups.h"
#include "symptom_text.h"
#include "word_index.h"

namespace {

// Clears the top bit of an author number, the personal-addition mark, so 0x8005 and 0x0005 compare
// as the same author 5.
constexpr uint16_t kAuthorMask = 0x7FFF;

// Reads one symptom by its exact key and leaves the table standing on it, which a following
// kZulNext or kZulRewrite depends on. The key is taken by value, so callers may pass s's own
// number and position although s is cleared first.
bool FindByKey(ZulHandle table, SymptomRecord& s, uint32_t number, uint16_t position) {
  ZulClearSymptom(&s);
  s.SymptomNumber = number;
  s.SymptomPosition = position;
  return ZulFindFullSymptom(table, &s, 0, kZulEqual) == kZulOk;
}

// The words a reference field holds in the index: a plain text's own,
// without the "(= ...)" it is stored in; a list (a level digit first) none.
std::string FieldWords(const char* field) {
  std::string text = field;
  // A leading digit marks a list of references, whose text is not indexed here; an empty field has
  // no words either. The test also keeps text.back() below from meeting an empty string.
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return {};
  // "(= see also)" has 12 characters: 3 are dropped in front and 1 behind, so substr(3, 8) gives
  // "see also". A text without this wrapping is returned whole.
  if (text.rfind("(= ", 0) == 0 && text.back() == ')') text = text.substr(3, text.size() - 4);
  return text;
}

// One line of a symptom's remedy list, detached from the record it was read from.
struct Entry {
  uint16_t Remedy;
  uint8_t Degree;
  uint16_t Author;  // with the personal-addition bit
};

// Walks the list as long as ZulIsLastSymptomRemed gives 1, so that value means an entry is
// present. The result is a copy, which lets callers add or delete entries in the table while they
// loop over it.
std::vector<Entry> EntriesOf(const SymptomRecord& s) {
  std::vector<Entry> entries;
  for (const SymptomRemed* e = s.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) {
    entries.push_back({e->RemedyNumber, e->Degree, e->AuthorNumber});
  }
  return entries;
}

// Compares remedy and author only. A different degree or personal-addition bit still counts as the
// same entry.
bool Holds(const SymptomRecord& s, uint16_t remedy, uint16_t author) {
  for (const Entry& e : EntriesOf(s)) {
    if (e.Remedy == remedy && (e.Author & kAuthorMask) == (author & kAuthorMask)) return true;
  }
  return false;
}

// The state of one compound record while it is applied. It refers to the caller's record rather
// than copying it, so that record must outlive the object.
class Compound {
 public:
  Compound(RlogRecord& record, std::FILE* errorFile, ZulHandle symptoms, ZulHandle extracts, ZulHandle words1,
           ZulHandle words2, ZulHandle notes, ZulHandle at, int flag, ZulHandle paired, ZulHandle relations,
           ZulHandle links)
      : record_(record),
        errors_(errorFile),
        symptoms_(symptoms),
        extracts_(extracts),
        words1_(words1),
        words2_(words2),
        notes_(notes),
        at_(at),
        flag_(flag),
        paired_(paired),
        relations_(relations),
        links_(links) {}

  int Split();
  int Merge();
  // The record's text joined again, whatever the verdict.
  void Restore() {
    // Length stays 0 until the prologue has parsed the text, and then there is nothing to rejoin.
    if (p_.Length != 0) RestoreRlogSeparators(record_.Text, p_.Length);
  }

 private:
  // Only writes the error entry and gives the verdict. It neither keeps nor undoes the changes
  // made so far, so a caller that has already written something settles unit_ first.
  int Refuse(long message) {
    ReportRlogError(errors_, message, record_, &p_.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  // The end of the record: kept, with entry 9902 when something stayed.
  int Done(bool allCarried) {
    if (unit_.Keep() != kZulOk) return kRlogError;  // a sub-record's chain step undid it
    if (!allCarried) return Refuse(kMsgNotAllCarried);
    return kRlogApplied;
  }
  const char* Field(int i) const { return p_.Field(record_, i); }
  // Looks the path up in the table by s's key, in the record's language, so it shows the texts as
  // stored now and not those in the copy s.
  std::string PathOf(const SymptomRecord& s) const {
    std::vector<char> path(kRlogTextSize);
    GetLevelsFromSptNum(symptoms_, p_.LanguageNumber, path.data(), path.size(), s.SymptomNumber, s.SymptomPosition);
    return path.data();
  }
  // A record of operation with the compound's id, date, time and user; 0
  // when its text does not fit (entry 3218 written).
  std::unique_ptr<RlogRecord> Built(int operation, const std::vector<std::string>& fields, uint32_t id);
  // The next symptom in key order when it is S's child (its first).
  bool FirstChild(const SymptomRecord& s, SymptomRecord& k) const;
  // Adds each entry of from's list to to; false when one is not there
  // afterwards.
  bool CopyEntries(const SymptomRecord& from, const SymptomRecord& to, int rule);
  // Every note of from gets to's key; a failed rewrite goes on with the
  // next. The notes left behind.
  std::vector<NoteRecord> MoveNotes(const SymptomRecord& from, const SymptomRecord& to);
  int NewText(const SymptomRecord& s);

  RlogRecord& record_;
  std::FILE* errors_;
  ZulHandle symptoms_, extracts_, words1_, words2_, notes_, at_;
  int flag_;
  ZulHandle paired_, relations_, links_;
  RecordUnit unit_;
  RlogPrologue p_;
};

// Joins the fields with 0x01, the separator of log texts: {"0", "Mind", "Acon.", "morv", "3"}
// becomes 0|Mind|Acon.|morv|3, with | for 0x01. The id goes into SymptomId, so the record names
// its symptom by id as well as by path.
std::unique_ptr<RlogRecord> Compound::Built(int operation, const std::vector<std::string>& fields, uint32_t id) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) text += '\x01';
    text += fields[i];
  }
  // A text of exactly kRlogTextSize characters is refused too, since the terminating zero needs a
  // place.
  if (text.size() >= kRlogTextSize) {
    ReportRlogError(errors_, kMsgNoTextBuffer, record_, &p_.Offsets, kRlogErrorKind);
    return nullptr;
  }
  auto r = std::make_unique<RlogRecord>();
  ZulClearRlog(r.get());
  r->Word0 = record_.Word0;
  r->RlogId = record_.RlogId;
  r->Date = record_.Date;
  r->Time = record_.Time;
  r->User = record_.User;
  r->SymptomId = static_cast<int32_t>(id);
  r->Operation = static_cast<uint16_t>(operation);
  std::memcpy(r->Text, text.c_str(), text.size() + 1);
  return r;
}

// Steps once from S in key order, where a first child directly follows its parent. For a leaf the
// step lands on some other symptom, which the parent and level tests reject; k is overwritten even
// then, so it must not be used after false.
bool Compound::FirstChild(const SymptomRecord& s, SymptomRecord& k) const {
  if (!FindByKey(symptoms_, k, s.SymptomNumber, s.SymptomPosition)) return false;
  return ZulFindFullSymptom(symptoms_, &k, 0, kZulNext) == kZulOk && k.ParentNumber == s.SymptomNumber &&
         k.ParentPosition == s.SymptomPosition && k.Level == s.Level + 1;
}

// Adds the entries one by one as operation 3 records, so the extracts and the other tables handed
// to AddSptRmd are served as for an ordinary addition. A failing entry does not stop the rest.
bool Compound::CopyEntries(const SymptomRecord& from, const SymptomRecord& to, int rule) {
  const std::string path = PathOf(to);
  bool all = true;
  for (const Entry& e : EntriesOf(from)) {
    char remedy[sizeof(RemedyRecord::Abbrev)] = "";
    char author[sizeof(AuthorRecord::Abbrev)] = "";
    if (RunRmdAbbrevFromNum(RemedyTable, e.Remedy, remedy, sizeof remedy) != 0 ||
        RunAutAbbrevFromNum(AuthorTable, e.Author, author, sizeof author) != 0) {
      ReportRlogError(errors_, kMsgListAbbrevMissing, record_, &p_.Offsets, kRlogErrorKind);
      all = false;
      continue;
    }
    const auto r = Built(3, {Field(0), path, remedy, author, std::to_string(e.Degree)}, to.UniqueId);
    if (r == nullptr) {
      all = false;
      continue;
    }
    AddSptRmd(*r, errors_, symptoms_, extracts_, notes_, at_, flag_, 2, rule, "", 0);
    SymptomRecord now;
    // Success is judged by reading the target again, not by AddSptRmd's result. An entry the
    // target held beforehand therefore counts as carried.
    if (!FindByKey(symptoms_, now, to.SymptomNumber, to.SymptomPosition) || !Holds(now, e.Remedy, e.Author)) {
      all = false;
    }
  }
  return all;
}

// Works in two passes through the global NoteBuffer: first it collects all notes under from's key,
// then it rewrites them. Changing keys during the walk would disturb the kZulNext steps that
// follow. Without a note table nothing is left behind.
std::vector<NoteRecord> Compound::MoveNotes(const SymptomRecord& from, const SymptomRecord& to) {
  std::vector<NoteRecord> left;
  if (notes_ == 0) return left;
  std::vector<NoteRecord> all;
  ZulClearNote(&NoteBuffer);
  NoteBuffer.Number = from.SymptomNumber;
  NoteBuffer.Position = from.SymptomPosition;
  for (int rc = ZulFindFullNote(notes_, &NoteBuffer, 0, kZulAtOrAfter);
       rc == kZulOk && NoteBuffer.Number == from.SymptomNumber && NoteBuffer.Position == from.SymptomPosition;
       rc = ZulFindFullNote(notes_, &NoteBuffer, 0, kZulNext)) {
    all.push_back(NoteBuffer);
  }
  // One note of each key at a time: equal keys may repeat, and a moved one
  // leaves the key to the next.
  for (const NoteRecord& note : all) {
    NoteBuffer = note;
    // The old key must be found first, as the rewrite replaces the note the table stands on. Only
    // number and position change; the rest of the note stays as found.
    if (ZulFindFullNote(notes_, &NoteBuffer, 0, kZulEqual) == kZulOk) {
      NoteBuffer.Number = to.SymptomNumber;
      NoteBuffer.Position = to.SymptomPosition;
      if (ZulSaveNote(notes_, &NoteBuffer, kZulRewrite) == kZulOk) continue;
    }
    left.push_back(note);
  }
  return left;
}

// Gives S the text in field 2 through an operation 7 record. In language 0, with "Pain" as the
// present text and "Ache" as the new one, it reads 0|PATH|0|Pain|Ache|1||, the other language's
// pair being empty.
int Compound::NewText(const SymptomRecord& s) {
  const bool first = Field(0)[0] == '0';
  const auto r = Built(7, {Field(0), PathOf(s), Field(0), first ? s.Text1 : s.Text2, Field(2), first ? "1" : "0", "", ""},
                       s.UniqueId);
  if (r == nullptr) return kRlogError;
  return RlogChangeSptText(*r, errors_, symptoms_, words1_, words2_, at_, extracts_, notes_, paired_, relations_,
                           links_, 2);
}

// Field 2 is S's new text, field 3 the child's text and field 4 the mode. Mode 1 creates the child
// and renames S, nothing more. Mode 2 moves entries, notes and reference fields down to K. Other
// values, among them 0 from an empty field, copy the entries and move the notes, while S keeps its
// own list.
int Compound::Split() {
  if (RlogApplierPrologue(record_, errors_, symptoms_, p_) != 0) return kRlogError;
  // Copied out of the shared SymptomBuffer, so S's key and id stay at hand while other routines
  // run.
  const SymptomRecord s = SymptomBuffer;
  const int mode = std::atoi(Field(4));

  // The child; the pre-check answers 0 when S has one of that text
  // already (2762), and the operation goes on with S's first child.
  const auto child = Built(9, {Field(0), PathOf(s), Field(0), Field(3), "1", ""}, s.UniqueId);
  if (child == nullptr) return kRlogError;
  long nextId = record_.RlogId;
  if (CheckRlogSymptom(*child, errors_, symptoms_, extracts_, words1_, words2_, notes_, links_, relations_, paired_,
                       1, 0, 0, &nextId, 0, 0) == 1 &&
      RlogNewSpt(*child, errors_, symptoms_, extracts_, words1_, words2_, notes_, paired_, relations_, links_, at_,
                 flag_, "") != kRlogApplied) {
    unit_.Keep();
    return kRlogError;
  }
  // Without a child nothing may move: what follows S belongs elsewhere.
  SymptomRecord k;
  if (!FirstChild(s, k)) {
    unit_.Keep();
    return Refuse(kMsgNoChild);
  }

  bool allCarried = true;
  SymptomRecord now;
  FindByKey(symptoms_, now, s.SymptomNumber, s.SymptomPosition);
  if (mode != 1) {
    // The list of S is consistent already: the copies keep its degrees.
    const bool copied = CopyEntries(now, k, 0);
    const std::vector<NoteRecord> left = MoveNotes(now, k);
    if (!left.empty()) allCarried = false;
    if (mode == 2) {
      // Only in mode 2 does a failed copy count against the verdict; otherwise S still has the
      // entry.
      allCarried = allCarried && copied;
      FindByKey(symptoms_, now, s.SymptomNumber, s.SymptomPosition);
      SymptomRecord taker;
      FindByKey(symptoms_, taker, k.SymptomNumber, k.SymptomPosition);
      const std::string path = PathOf(now);
      for (const Entry& e : EntriesOf(now)) {
        bool notesLeft = false;
        // An entry with a note still on S must stay there too, or the note would be left without
        // its entry. Notes are compared with the bare author number, hence the mask on the entry's
        // side.
        for (const NoteRecord& n : left) {
          notesLeft = notesLeft || (n.Remedy == e.Remedy && n.Author == (e.Author & kAuthorMask));
        }
        char remedy[sizeof(RemedyRecord::Abbrev)] = "";
        char author[sizeof(AuthorRecord::Abbrev)] = "";
        // An entry leaves S only when K, read again after the copying, really holds it, so a
        // failed copy cannot lose it.
        if (notesLeft || !Holds(taker, e.Remedy, e.Author) ||
            RunRmdAbbrevFromNum(RemedyTable, e.Remedy, remedy, sizeof remedy) != 0 ||
            RunAutAbbrevFromNum(AuthorTable, e.Author, author, sizeof author) != 0) {
          allCarried = false;
          continue;
        }
        const auto r = Built(2, {Field(0), path, remedy, author, std::to_string(e.Degree)}, now.UniqueId);
        if (r == nullptr ||
            RlogDeleteSptRmd(*r, errors_, symptoms_, extracts_, notes_, at_, flag_) != kRlogApplied) {
          allCarried = false;
          // After a failed deletion the remaining entries are not tried; they stay on both
          // symptoms.
          break;
        }
      }
    }
  }

  FindByKey(symptoms_, now, s.SymptomNumber, s.SymptomPosition);
  if (NewText(now) != kRlogApplied) {
    unit_.Keep();
    return kRlogError;
  }

  if (mode == 2) {
    // The fields go down with their words.
    FindByKey(symptoms_, k, k.SymptomNumber, k.SymptomPosition);
    // K as it was before taking S's fields. Its former texts are needed below to remove their
    // words from the index.
    const SymptomRecord old = k;
    FindByKey(symptoms_, now, s.SymptomNumber, s.SymptomPosition);
    const SymptomRecord from = now;
    RlogRecord& r = record_;
    // K first: a failed save leaves the fields on both rather than on
    // neither. A rewrite saves the record the table stands on.
    FindByKey(symptoms_, k, k.SymptomNumber, k.SymptomPosition);
    std::memcpy(k.RefA1, from.RefA1, sizeof k.RefA1);
    std::memcpy(k.RefA2, from.RefA2, sizeof k.RefA2);
    std::memcpy(k.RefB1, from.RefB1, sizeof k.RefB1);
    std::memcpy(k.RefB2, from.RefB2, sizeof k.RefB2);
    bool saved = ZulSaveSymptom(symptoms_, &k, kZulRewrite) == kZulOk;
    if (saved) {
      FindByKey(symptoms_, now, s.SymptomNumber, s.SymptomPosition);
      for (char* field : {now.RefA1, now.RefA2, now.RefB1, now.RefB2}) field[0] = '\0';
      saved = ZulSaveSymptom(symptoms_, &now, kZulRewrite) == kZulOk;
    }
    if (!saved) {
      unit_.Keep();
      return Refuse(kMsgSymptomNotSaved);
    }
    // Each language's words only where its word table is open.
    auto words = [](ZulHandle table, const std::string& text) { return table != 0 ? text.c_str() : nullptr; };
    // One row for field A and one for field B: the two texts moved from S, then the two that K had
    // and loses.
    const char* const fields[2][4] = {{from.RefA1, from.RefA2, old.RefA1, old.RefA2},
                                      {from.RefB1, from.RefB2, old.RefB1, old.RefB2}};
    for (const auto& f : fields) {
      SymptomRecord x = from, y = old;
      const std::string moved1 = FieldWords(f[0]), moved2 = FieldWords(f[1]);
      const std::string old1 = FieldWords(f[2]), old2 = FieldWords(f[3]);
      // S loses the moved words, K loses those of its replaced texts, and then K gains the moved
      // ones. The addition must come last: a word found in both K's old text and the moved one
      // would otherwise be taken out again.
      if (DeleteSptWords(r, errors_, x, words(words1_, moved1), words(words2_, moved2), symptoms_, words1_,
                         words2_) != 0 ||
          DeleteSptWords(r, errors_, y, words(words1_, old1), words(words2_, old2), symptoms_, words1_, words2_) !=
              0 ||
          AddSptWords(r, errors_, y, words(words1_, moved1), words(words2_, moved2), symptoms_, words1_, words2_) !=
              0) {
        // The fields are already saved, so keeping them here would leave the index at odds with
        // them. The whole record is undone instead.
        unit_.Undo();
        return Refuse(kMsgSptWordsNotSaved);
      }
    }
  }
  return Done(allCarried);
}

// Field 2 is S's new text and field 3 the rule for adding K's entries to S's list. The order
// guards K's data: K is deleted at the very end, and only if its entries, notes and links have all
// reached S.
int Compound::Merge() {
  if (RlogApplierPrologue(record_, errors_, symptoms_, p_) != 0) return kRlogError;
  SymptomRecord s = SymptomBuffer;
  SymptomRecord k;
  // A leaf, or a replayed record whose child is gone: K would be a symptom
  // of another branch.
  if (!FirstChild(s, k)) return Refuse(kMsgNoChild);
  // "a" and "b" give "a / b"; when one side is empty the other is returned alone, without the
  // slash.
  auto joined = [](const char* to, const char* from) {
    std::string field = to;
    if (from[0] == '\0') return field;
    if (!field.empty()) field += " / ";
    return field + from;
  };
  const std::string refA = joined(s.RefA1, k.RefA1), refB = joined(s.RefB1, k.RefB1);
  // Checked before the first write, so a refusal for length leaves both symptoms as they were.
  if (refA.size() > kSymptomRefAChars || refB.size() > kSymptomRefBChars) return Refuse(kMsgJoinedFieldTooLong);

  if (NewText(s) != kRlogApplied) {
    unit_.Keep();
    return kRlogError;
  }
  // Fetches S with its new text and puts the table back on it for the rewrite below. Saving the
  // older copy would bring the former text back.
  FindByKey(symptoms_, s, s.SymptomNumber, s.SymptomPosition);
  if (k.RefA1[0] != '\0' || k.RefB1[0] != '\0') {
    std::snprintf(s.RefA1, sizeof s.RefA1, "%s", refA.c_str());
    std::snprintf(s.RefB1, sizeof s.RefB1, "%s", refB.c_str());
    if (ZulSaveSymptom(symptoms_, &s, kZulRewrite) != kZulOk) {
      unit_.Keep();
      return Refuse(kMsgSymptomNotSaved);
    }
    // K's plain texts are now S's to be found by, while S's field stays a
    // plain text.
    if (words1_ != 0) {
      const char* const fields[2][2] = {{s.RefA1, k.RefA1}, {s.RefB1, k.RefB1}};
      for (const auto& [field, from] : fields) {
        const std::string words = FieldWords(from);
        // Words are added only when K's field and S's joined field are both plain texts; a list on
        // either side adds none.
        if (words.empty() || FieldWords(field).empty()) continue;
        if (AddSptWords(record_, errors_, s, words.c_str(), nullptr, symptoms_, words1_, words2_) != 0) {
          unit_.Undo();
          return Refuse(kMsgSptWordsNotSaved);
        }
      }
    }
  }

  // Lifting: K's descendants one level up, its children S's.
  {
    SymptomRecord x;
    FindByKey(symptoms_, x, k.SymptomNumber, k.SymptomPosition);
    // The keys are gathered before anything is rewritten, because the walk ends by level and
    // lifting changes levels. With K on level 2 and the following symptoms on 3, 4, 3 and 2, the
    // first three are collected.
    std::vector<std::pair<uint32_t, uint16_t>> below;
    while (ZulFindFullSymptom(symptoms_, &x, 0, kZulNext) == kZulOk && x.Level > k.Level) {
      below.emplace_back(x.SymptomNumber, x.SymptomPosition);
    }
    for (const auto& [number, position] : below) {
      if (!FindByKey(symptoms_, x, number, position)) continue;
      // Only K's direct children change parent; deeper symptoms keep theirs, whose key is
      // unchanged. Levels 3, 4, 3 become 2, 3, 2.
      if (x.Level == k.Level + 1) {
        x.ParentNumber = s.SymptomNumber;
        x.ParentPosition = s.SymptomPosition;
      }
      --x.Level;
      if (ZulSaveSymptom(symptoms_, &x, kZulRewrite) != kZulOk) {
        unit_.Keep();
        return Refuse(kMsgSymptomNotSaved);
      }
    }
  }

  // Both are read again, since CopyEntries takes the list from the record it is given and the
  // table has been rewritten since.
  FindByKey(symptoms_, k, k.SymptomNumber, k.SymptomPosition);
  FindByKey(symptoms_, s, s.SymptomNumber, s.SymptomPosition);
  bool allCarried = CopyEntries(k, s, std::atoi(Field(3)));
  if (!MoveNotes(k, s).empty()) allCarried = false;
  if (allCarried) {
    RlogRecord unused{};
    // K's links are turned to S only once entries and notes have arrived. If this fails K is kept
    // as well, so no link points to a deleted symptom.
    if (RenumSptLinks(unused, errors_, links_, k, s.SymptomNumber, s.SymptomPosition) != 0) allCarried = false;
  }
  if (allCarried) {
    // By K's id: after the lifting a former child may carry K's path.
    const auto r = Built(10, {Field(0), PathOf(k)}, k.UniqueId);
    if (r != nullptr) {
      RlogDeleteSpt(*r, errors_, symptoms_, extracts_, words1_, words2_, notes_, paired_, relations_, at_, 2, links_);
    }
  }
  return Done(allCarried);
}

}  // namespace

// Applies one split record and returns kRlogApplied or kRlogError. An error does not mean that
// nothing changed, as parts already carried out may have been kept.
int RlogSplitSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                 ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle atTable, int flag,
                 ZulHandle pairedSymptomTable, ZulHandle relationTable, ZulHandle linkTable) {
  Compound step(record, errorFile, symptomTable, extractTable, word1Table, word2Table, noteTable, atTable, flag,
                pairedSymptomTable, relationTable, linkTable);
  const int verdict = step.Split();
  step.Restore();
  return verdict;
}

// The merge counterpart, with the same verdicts. Restore runs after a refusal too, so the caller
// gets its record text back with the separators in place.
int RlogMergeSpt(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                 ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle atTable, int flag,
                 ZulHandle pairedSymptomTable, ZulHandle relationTable, ZulHandle linkTable) {
  Compound step(record, errorFile, symptomTable, extractTable, word1Table, word2Table, noteTable, atTable, flag,
                pairedSymptomTable, relationTable, linkTable);
  const int verdict = step.Merge();
  step.Restore();
  return verdict;
}
