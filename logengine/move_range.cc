/*
 * Copies a range of sibling symptoms with their subtrees to a target and, in the move modes,
 * deletes the sources. Apply has Prepare check everything and list the sources, then calls CopyOne
 * for each in table order, so a parent's copy exists before its children's. Each insertion can
 * shift symptom keys, so sources and copies are remembered by unique id and looked up again when
 * needed. The sources' Complete flags decide in DeleteSources which subtrees may go. DropMarks
 * comes last and takes the temporary mark off the copies.
 */
#include "move_range.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "new_symptom.h"
#include "record_unit.h"
#include "remedy_ops.h"
#include "renumber.h"
#include "run_lookups.h"
#include "word_index.h"

namespace {

// The deepest level a symptom may have; Prepare refuses a range whose copies would lie deeper.
constexpr int kLevels = 12;
constexpr int kOpAddRemedy = 3;
constexpr int kOpDeleteSubtree = 10;
constexpr int kOpAddRelation = 16;
// The list keeps its degrees as the source had them: the source's list is
// consistent already, so no rule may refuse or change an entry.
constexpr int kDegreeRuleKeep = 0;
// Drops the top bit of an author number before a comparison, so 0x8005 and 0x0005 count as the
// same author.
constexpr uint16_t kAuthorNumberMask = 0x7FFF;

using Key = std::pair<uint32_t, uint16_t>;

// Pairs compare by number first and then by position, which lets Prepare test the order of two
// symptoms with < and >.
Key KeyOf(const SymptomRecord& s) { return {s.SymptomNumber, s.SymptomPosition}; }

// The unique id stays with a symptom while its key may change, so this is the lookup to use across
// insertions and deletions.
bool FindById(ZulHandle table, SymptomRecord& s, uint32_t id) {
  ZulClearSymptom(&s);
  s.UniqueId = id;
  return ZulFindFullSymptom(table, &s, 8, kZulEqual) == kZulOk;
}

// Only good for a key read since the last insertion or deletion.
bool FindByKey(ZulHandle table, SymptomRecord& s, Key key) {
  ZulClearSymptom(&s);
  s.SymptomNumber = key.first;
  s.SymptomPosition = key.second;
  return ZulFindFullSymptom(table, &s, 0, kZulEqual) == kZulOk;
}

// The words a reference field is entered under: those of the plain text
// operations 5 and 6 wrap into "(= ...)"; a list (beginning with a level
// digit) is not in the index.
std::string IndexedRefText(const char* field) {
  std::string_view text = field;
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return {};
  // "(= Fear)" has 8 characters, so 4 are taken from position 3, giving "Fear". The shortest
  // match, "(= )", gives an empty text.
  if (text.starts_with("(= ") && text.ends_with(')')) text = text.substr(3, text.size() - 4);
  return std::string(text);
}

bool EndsWithMark(const char* text) {
  const size_t n = std::strlen(text);
  // The length test keeps the pointer from going before the start of a text shorter than the mark.
  return n >= 2 && std::strcmp(text + n - 2, kCopyMark) == 0;
}

void DropMark(char* text) {
  if (EndsWithMark(text)) text[std::strlen(text) - 2] = '\0';
}

// A source of the range as it was before the first copy.
struct Source {
  // The unique id, not the key, since copies inserted ahead of the source can shift its key.
  uint32_t Id = 0;
  int Level = 0;
  bool Complete = true;  // every entry, note (and link) reached its copy
};

// Carries out one record. An object is used once: sources_, stack_ and copies_ are filled during
// Apply and never reset.
class MoveRange {
 public:
  MoveRange(RlogRecord& record, std::FILE* errorFile, ZulHandle symptoms, ZulHandle extracts, ZulHandle words1,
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

  int Apply();

 private:
  // Ends the operation: it reports, then restores the separators, after which the fields can no
  // longer be read through p_. Use it only before the first copy.
  int Refuse(long message) {
    ReportRlogError(errors_, message, record_, &p_.Offsets, kRlogErrorKind);
    RestoreRlogSeparators(record_.Text, p_.Length);
    return kRlogError;
  }
  // Reports a message without ending the operation, and leaves the restoring of the separators to
  // Apply.
  void Entry(long message) { ReportRlogError(errors_, message, record_, &p_.Offsets, kRlogErrorKind); }
  std::string PathOf(ZulHandle table, Key key) const;
  // A record of operation built in the buffer: field 0, then fields.
  RlogRecord& Built(int operation, const std::vector<std::string>& fields, uint32_t symptomId = 0);
  bool Prepare();
  bool CopyOne(Source& x);
  void CopyRemedies(const SymptomRecord& x, const std::string& yPath, Source& source);
  void CopyRelations(const SymptomRecord& x, const std::string& yPath);
  void CopyFields(const SymptomRecord& x, Key y);
  bool MoveNotes(Key from, Key to);
  void DeleteSources();
  void DropMarks();

  RlogRecord& record_;
  std::FILE* errors_;
  ZulHandle symptoms_, extracts_, words1_, words2_, notes_, at_;
  int flag_;
  ZulHandle paired_, relations_, links_;
  RlogPrologue p_;
  // One buffer for all built records, also handed to the word and link functions as their record.
  std::unique_ptr<RlogRecord> built_;
  std::string field0_;
  int mode_ = 0;
  SymptomRecord target_;
  int d0_ = 0;
  std::vector<Source> sources_;
  // The entry at a level is the latest symptom there that a new copy can follow or hang under. The
  // array has two more entries than levels, so levels 0 to 12 all index it.
  std::array<uint32_t, kLevels + 2> stack_{};  // unique ids by level, 0 none
  std::vector<uint32_t> copies_;
};

// The table is a parameter because related symptoms live in the paired table. An empty result
// means that no path could be made.
std::string MoveRange::PathOf(ZulHandle table, Key key) const {
  std::string path(kRlogTextSize, '\0');
  if (GetLevelsFromSptNum(table, p_.LanguageNumber, path.data(), path.size(), key.first, key.second) != 0) {
    return {};
  }
  // The buffer was filled with NULs to full size; this cuts it to the text actually written.
  path.resize(std::strlen(path.c_str()));
  return path;
}

// Overwrites the single buffer, so a returned reference is good only until the next call. Log id,
// date, time and user come from the outer record. Fields are joined with the separator \x01: field
// 0 "0" with "A" and "B" gives "0\x01A\x01B".
RlogRecord& MoveRange::Built(int operation, const std::vector<std::string>& fields, uint32_t symptomId) {
  RlogRecord& r = *built_;
  r = RlogRecord{};
  r.RlogId = record_.RlogId;
  r.Date = record_.Date;
  r.Time = record_.Time;
  r.User = record_.User;
  r.SymptomId = static_cast<int32_t>(symptomId);
  r.Operation = static_cast<uint16_t>(operation);
  std::string text = field0_;
  for (const std::string& f : fields) text += '\x01' + f;
  std::snprintf(r.Text, sizeof r.Text, "%s", text.c_str());
  return r;
}

// Everything that can refuse the record is checked before the first copy.
bool MoveRange::Prepare() {
  // After the checks only the level and unique id of this copy are used, as its key may go stale
  // with the first insertion.
  target_ = SymptomBuffer;
  Key s1{}, s2{};
  if (GetSptNumFromExactText(symptoms_, p_.LanguageNumber, p_.Field(record_, 2), &s1.first, &s1.second) != 0 ||
      GetSptNumFromExactText(symptoms_, p_.LanguageNumber, p_.Field(record_, 3), &s2.first, &s2.second) != 0) {
    Refuse(kMsgSymptomNotFound);
    return false;
  }
  SymptomRecord first, last;
  if (!FindByKey(symptoms_, first, s1) || !FindByKey(symptoms_, last, s2)) {
    Refuse(kMsgSymptomNotFound);
    return false;
  }
  // Both ends must share a parent, and S2 may not come before S1. S1 and S2 may be the same
  // symptom, which makes a range of one subtree.
  if (first.ParentNumber != last.ParentNumber || first.ParentPosition != last.ParentPosition || s2 < s1) {
    Refuse(kMsgRangeNotCopyable);
    return false;
  }
  d0_ = first.Level;
  // The range ends with the last descendant of S2.
  int deepest = d0_;
  bool pastS2 = false;
  SymptomRecord s;
  for (int rc = FindByKey(symptoms_, s, s1) ? kZulOk : kZulEndOfTable; rc == kZulOk; rc = ZulFindFullSymptom(symptoms_, &s, 0, kZulNext)) {
    // Set at the first symptom after S2; from there on, one at S2's level or above ends the range.
    // If S2 has level 3 and the levels after it are 4, 5, 3, the 4 and the 5 still belong to it.
    if (KeyOf(s) > s2) pastS2 = true;
    if (pastS2 && s.Level <= last.Level) break;
    if (s.Level < d0_) {
      Refuse(kMsgRangeNotCopyable);
      return false;
    }
    // A target inside the range would have to receive a copy of itself.
    if (KeyOf(target_) == KeyOf(s)) {
      Refuse(kMsgTargetInRange);
      return false;
    }
    // Both texts get the two-character mark, so the longest allowed one grows from 95 to 97.
    if (std::strlen(s.Text1) > kMarkableTextChars || std::strlen(s.Text2) > kMarkableTextChars) {
      Refuse(kMsgRangeTextTooLong);
      return false;
    }
    deepest = std::max<int>(deepest, s.Level);
    sources_.push_back({s.UniqueId, s.Level, true});
  }
  const int under = mode_ == kMoveUnder || mode_ == kCopyUnder ? 1 : 0;
  // With the range's top at level 2, its deepest symptom at 4 and a target at level 10, copying
  // under the target would reach 10 + 2 + 1 = 13, which is refused; copying after it reaches 12
  // and passes.
  if (target_.Level + (deepest - d0_) + under > kLevels) {
    Refuse(kMsgRangeNotCopyable);
    return false;
  }
  return true;
}

void MoveRange::CopyRemedies(const SymptomRecord& x, const std::string& yPath, Source& source) {
  // The walk goes on as long as the call returns 1, whatever its name suggests.
  for (const SymptomRemed* e = x.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) {
    char remedy[sizeof(RemedyRecord::Abbrev)] = "";
    char author[sizeof(AuthorRecord::Abbrev)] = "";
    if (RunRmdAbbrevFromNum(RemedyTable, e->RemedyNumber, remedy, sizeof remedy) != 0 ||
        RunAutAbbrevFromNum(AuthorTable, e->AuthorNumber, author, sizeof author) != 0) {
      Entry(kMsgListAbbrevMissing);
      // An entry that can't be named can't be added to the copy. The source is marked so that it
      // won't be deleted, and the remaining entries are still tried.
      source.Complete = false;
      continue;
    }
    RlogRecord& r = Built(kOpAddRemedy, {yPath, remedy, author, std::to_string(e->Degree)});
    // The result is not used; the check below looks at what the copy really holds.
    AddSptRmd(r, errors_, symptoms_, extracts_, notes_, at_, flag_, 0, kDegreeRuleKeep, "", 0);
    // The copy holds the pair afterwards, or the source keeps it.
    bool held = false;
    SymptomRecord y;
    if (GetSptNumFromExactText(symptoms_, p_.LanguageNumber, yPath.c_str(), &y.SymptomNumber, &y.SymptomPosition) ==
            0 &&
        FindByKey(symptoms_, y, KeyOf(y))) {
      for (const SymptomRemed* f = y.Remeds.data(); ZulIsLastSymptomRemed(f) == 1; ++f) {
        held = held || (f->RemedyNumber == e->RemedyNumber &&
                        (f->AuthorNumber & kAuthorNumberMask) == (e->AuthorNumber & kAuthorNumberMask));
      }
    }
    if (!held) source.Complete = false;
  }
}

// Gives the copy the relations of its source. Without a symptom, paired or relation table there is
// nothing to do.
void MoveRange::CopyRelations(const SymptomRecord& x, const std::string& yPath) {
  if (symptoms_ == 0 || paired_ == 0 || relations_ == 0) return;
  const uint8_t own = OwnRelationDirection(symptoms_);
  const int other = own == 1 ? 2 : 1;
  // All related paths are collected before the first relation is added, because adding works on
  // the same relation table that the loop below reads.
  std::vector<std::string> related;
  ExSpRecord chain{};
  for (uint8_t continuation = 0;; ++continuation) {
    ZulClearExSp(&chain);
    chain.SymptomNumber = x.SymptomNumber;
    chain.SymptomPosition = x.SymptomPosition;
    chain.Direction = own;
    chain.Continuation = continuation;
    if (ZulFindFullExSp(relations_, &chain, 0, kZulEqual, nullptr) != kZulOk) break;
    for (int i = 0; ZulIsLastExSpSymptom(&chain.Symptoms[i]) == 1; ++i) {
      const std::string z = PathOf(paired_, {chain.Symptoms[i].SymptomNumber, chain.Symptoms[i].SymptomPosition});
      if (!z.empty()) related.push_back(z);
    }
    // The counter has 8 bits: after 255 it would wrap to 0 and the chain would be read again from
    // the start.
    if (continuation == 255) break;
  }
  for (const std::string& z : related) {
    // A relation is entered once for each direction, the symptom table's own direction first.
    for (const int pass : {static_cast<int>(own), other}) {
      // With own direction 1 the copy's path comes first in the record, otherwise the related
      // symptom's path does, and the two symptom tables change places along with it.
      if (own == 1) {
        RlogAddExSp(Built(kOpAddRelation, {yPath, z}), errors_, paired_, symptoms_, relations_, at_, pass, flag_);
      } else {
        RlogAddExSp(Built(kOpAddRelation, {z, yPath}), errors_, symptoms_, paired_, relations_, at_, pass, flag_);
      }
    }
  }
}

// The reference fields (with the words of their plain texts) and marks.
void MoveRange::CopyFields(const SymptomRecord& x, Key yKey) {
  const bool anyField = x.RefA1[0] || x.RefA2[0] || x.RefB1[0] || x.RefB2[0];
  // With nothing to carry over, the copy isn't rewritten at all.
  if (!anyField && x.Mark1 == 0 && x.Mark2 == 0) return;
  // Holds the rewrite and the word entries together, so that the fields never stand without their
  // index words.
  RecordUnit unit;
  SymptomRecord y;
  if (!FindByKey(symptoms_, y, yKey)) return;
  std::memcpy(y.RefA1, x.RefA1, sizeof y.RefA1);
  std::memcpy(y.RefA2, x.RefA2, sizeof y.RefA2);
  std::memcpy(y.RefB1, x.RefB1, sizeof y.RefB1);
  std::memcpy(y.RefB2, x.RefB2, sizeof y.RefB2);
  // When the source has no marks, the copy keeps those it was created with.
  if (x.Mark1 != 0 || x.Mark2 != 0) {
    y.Mark1 = x.Mark1;
    y.Mark2 = x.Mark2;
  }
  if (ZulSaveSymptom(symptoms_, &y, kZulRewrite) != kZulOk) return;
  // Each pair is one reference in both languages: the first text goes to the first word table, the
  // second to the other. A missing table is passed on as a null text.
  for (const auto& [a, b] : {std::pair{y.RefA1, y.RefA2}, std::pair{y.RefB1, y.RefB2}}) {
    const std::string first = IndexedRefText(a), second = IndexedRefText(b);
    if (AddSptWords(*built_, errors_, y, words1_ != 0 ? first.c_str() : nullptr,
                    words2_ != 0 ? second.c_str() : nullptr, symptoms_, words1_, words2_) != 0) {
      // Takes back the rewrite of the copy too, not just the words added so far.
      unit.Undo();
      return;
    }
  }
  unit.Keep();
}

// Every note of from gets the key to. A rewrite that fails leaves its note
// where it is, and the next one is tried; false when any stayed.
bool MoveRange::MoveNotes(Key from, Key to) {
  if (notes_ == 0) return true;
  auto note = std::make_unique<NoteRecord>();
  // Each pass searches from the old key again. Moved notes are gone from there, so only those that
  // failed must be stepped over. With three notes of which the second fails, pass 1 moves the
  // first, pass 2 counts the second, pass 3 steps over it and moves the third, and pass 4 finds no
  // more.
  int stayed = 0;
  for (;;) {
    ZulClearNote(note.get());
    note->Number = from.first;
    note->Position = from.second;
    int rc = ZulFindFullNote(notes_, note.get(), 0, kZulAtOrAfter);
    for (int i = 0; i < stayed && rc == kZulOk; ++i) rc = ZulFindFullNote(notes_, note.get(), 0, kZulNext);
    // The search also accepts a later key, so the note found may belong to another symptom.
    if (rc != kZulOk || note->Number != from.first || note->Position != from.second) break;
    note->Number = to.first;
    note->Position = to.second;
    if (ZulSaveNote(notes_, note.get(), kZulRewrite) != kZulOk) ++stayed;
  }
  return stayed == 0;
}

bool MoveRange::CopyOne(Source& source) {
  SymptomRecord x;
  if (!FindById(symptoms_, x, source.Id)) return false;
  const int under = mode_ == kMoveUnder || mode_ == kCopyUnder ? 1 : 0;
  // With the target at level 3, the range's top at 2 and a source at 4, the copy gets level 3 + 2
  // = 5, or 6 when copied under the target.
  const int level = target_.Level + (source.Level - d0_) + under;
  // An empty entry means nothing has been placed at this level below the current parent, so the
  // copy becomes that parent's child. Otherwise it follows the last one as a sibling. Copying
  // under T, the first top source becomes T's child and the next top source a sibling of that
  // copy.
  const bool child = stack_[static_cast<size_t>(level)] == 0;
  SymptomRecord reference;
  if (!FindById(symptoms_, reference, stack_[static_cast<size_t>(child ? level - 1 : level)])) return false;
  const std::string referencePath = PathOf(symptoms_, KeyOf(reference));
  if (referencePath.empty()) return false;
  RlogRecord& r = Built(child ? kRlogNewChild : kRlogNewSibling,
                        {referencePath, "0", std::string(x.Text1) + kCopyMark, "1", std::string(x.Text2) + kCopyMark});
  if (RlogNewSpt(r, errors_, symptoms_, extracts_, words1_, words2_, notes_, paired_, relations_, links_, at_, 0, "") !=
      kRlogApplied) {
    return false;
  }
  // Read at once, since the next new symptom replaces it.
  const Key yKey{LastNewSymptomKey.Number, LastNewSymptomKey.Position};
  SymptomRecord y;
  if (!FindByKey(symptoms_, y, yKey)) return false;
  copies_.push_back(y.UniqueId);
  stack_[static_cast<size_t>(level)] = y.UniqueId;
  // Forgets the deeper symptoms of the previous branch. Otherwise the first child of this copy
  // would be placed as a sibling in the old branch.
  for (size_t deeper = static_cast<size_t>(level) + 1; deeper < stack_.size(); ++deeper) stack_[deeper] = 0;

  // The source may have moved with the insertion.
  if (!FindById(symptoms_, x, source.Id)) return false;
  const std::string yPath = PathOf(symptoms_, yKey);
  CopyRemedies(x, yPath, source);
  FindById(symptoms_, x, source.Id);
  CopyRelations(x, yPath);
  CopyFields(x, yKey);
  if (!MoveNotes(KeyOf(x), yKey)) source.Complete = false;
  // Links follow the symptom only when it moves; after a plain copy they still point to the
  // source.
  if (mode_ == kMoveUnder || mode_ == kMoveAfter) {
    RecordUnit unit;
    if (RenumSptLinks(*built_, errors_, links_, x, yKey.first, yKey.second) != 0) {
      unit.Undo();
      source.Complete = false;
    } else {
      unit.Keep();
    }
  }
  return true;
}

// Each top source goes with its subtree unless a symptom of that subtree
// kept something its copy did not get.
void MoveRange::DeleteSources() {
  for (size_t i = 0; i < sources_.size(); ++i) {
    // Only top sources are deleted directly, as the subtree operation takes their descendants
    // along.
    if (sources_[i].Level != d0_) continue;
    bool complete = true;
    // Runs from a top source to just before the next one. For levels 2, 3, 3, 2 the first top
    // covers three sources and the last one only itself.
    for (size_t j = i; j < sources_.size() && (j == i || sources_[j].Level > d0_); ++j) {
      complete = complete && sources_[j].Complete;
    }
    if (!complete) continue;
    SymptomRecord x;
    if (!FindById(symptoms_, x, sources_[i].Id)) continue;
    std::string path = PathOf(symptoms_, KeyOf(x));
    if (path.empty() || path.ends_with(kSymptomLevelJoin)) path += '#';
    // The record also carries the source's unique id, besides the path that may have received a
    // '#'.
    RlogRecord& r = Built(kOpDeleteSubtree, {path}, sources_[i].Id);
    if (RlogDeleteSpt(r, errors_, symptoms_, extracts_, words1_, words2_, notes_, paired_, relations_, at_, 2,
                      links_) != kRlogApplied) {
      // The first failed deletion ends the loop and leaves the remaining sources in place; Apply
      // still goes on to drop the marks.
      return;
    }
  }
}

// A copy loses its mark unless a sibling holds its plain text already
// (keys 1 and 3 allow one symptom of a text, case ignored, under a parent).
// The rewrite comes first, so a copy that cannot lose its mark changes
// nothing.
void MoveRange::DropMarks() {
  for (const uint32_t id : copies_) {
    SymptomRecord y;
    if (!FindById(symptoms_, y, id) || !EndsWithMark(y.Text1)) continue;
    SymptomRecord plain = y;
    DropMark(plain.Text1);
    DropMark(plain.Text2);
    bool taken = false;
    // Key 1 looks up the first text and key 3 the second. The second is tested only if removing
    // the mark changes it, since otherwise the copy would find itself.
    for (const auto& [key, changed] : {std::pair{1, true}, std::pair{3, std::strcmp(plain.Text2, y.Text2) != 0}}) {
      if (!changed || taken) continue;
      SymptomRecord sibling;
      ZulClearSymptom(&sibling);
      sibling.ParentNumber = y.ParentNumber;
      sibling.ParentPosition = y.ParentPosition;
      std::memcpy(key == 1 ? sibling.Text1 : sibling.Text2, key == 1 ? plain.Text1 : plain.Text2,
                  sizeof sibling.Text1);
      taken = ZulFindFullSymptomByText(symptoms_, &sibling, key, kZulEqual) == kZulOk;
    }
    if (taken || !FindById(symptoms_, y, id)) continue;
    RecordUnit unit;
    if (ZulSaveSymptom(symptoms_, &plain, kZulRewrite) != kZulOk) continue;
    // The words of the marked texts are removed and those of the plain texts entered. If either
    // fails, the undo also brings back the marked texts, so index and symptom still agree.
    if (DeleteSptWords(*built_, errors_, y, words1_ != 0 ? y.Text1 : nullptr, words2_ != 0 ? y.Text2 : nullptr,
                       symptoms_, words1_, words2_) != 0 ||
        AddSptWords(*built_, errors_, plain, words1_ != 0 ? plain.Text1 : nullptr,
                    words2_ != 0 ? plain.Text2 : nullptr, symptoms_, words1_, words2_) != 0) {
      unit.Undo();
      continue;
    }
    unit.Keep();
  }
}

int MoveRange::Apply() {
  if (RlogApplierPrologue(record_, errors_, symptoms_, p_) != 0) return kRlogError;
  // Allocated without exceptions, so that a lack of memory is reported as a refusal.
  built_.reset(new (std::nothrow) RlogRecord);
  if (!built_) return Refuse(kMsgRangeNoBuffer);
  field0_ = p_.Field(record_, 0);
  // A field that isn't a number gives 0, which, like any mode without a constant, copies after the
  // target.
  mode_ = std::atoi(p_.Field(record_, 4));
  if (!Prepare()) return kRlogError;

  // The target is the starting point for CopyOne: copies at its level follow it, and copies one
  // level deeper hang under it.
  stack_[target_.Level] = target_.UniqueId;
  for (Source& source : sources_) {
    if (!CopyOne(source)) {
      Entry(kMsgRangeCopyFailed);
      // The copies already made lose their marks where possible. The deletion below isn't reached,
      // so no source is removed.
      DropMarks();
      RestoreRlogSeparators(record_.Text, p_.Length);
      return kRlogError;
    }
  }
  bool kept = false;
  for (const Source& source : sources_) {
    if (!source.Complete) {
      // One entry for each incomplete source. The operation still runs to its end, but the verdict
      // becomes an error.
      Entry(kMsgNotCarriedOver);
      kept = true;
    }
  }
  if (mode_ == kMoveUnder || mode_ == kMoveAfter) DeleteSources();
  // Comes after the deletion because a source under the same parent holds the plain text until it
  // is gone. When such a source stays, its copy keeps the mark.
  DropMarks();
  RestoreRlogSeparators(record_.Text, p_.Length);
  return kept ? kRlogError : kRlogApplied;
}

}  // namespace

int RlogMoveSptRange(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                     ZulHandle word1Table, ZulHandle word2Table, ZulHandle noteTable, ZulHandle atTable, int flag,
                     ZulHandle pairedSymptomTable, ZulHandle relationTable, ZulHandle linkTable) {
  MoveRange step(record, errorFile, symptomTable, extractTable, word1Table, word2Table, noteTable, atTable, flag,
                 pairedSymptomTable, relationTable, linkTable);
  return step.Apply();
}
