/*
 * Applies log records that change, delete or add a remedy in a symptom's list, and keeps the
 * remedy's chain in the extract table and the symptom's notes in step with that list. An applier
 * lets the prologue split the record and bring the symptom into SymptomBuffer, looks up remedy and
 * author, and then saves its changes within a RecordUnit. The record, symptom, extract, note and
 * catalogue buffers are shared state, so a later lookup overwrites what an earlier one left there.
 * The list is ordered by abbreviation, and adding and deleting both depend on that order. Once a
 * record is applied, its separators are put back.
 */
#include "remedy_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "inverse_list.h"
#include "record_unit.h"
#include "run_lookups.h"

namespace {

// Bit 15 of an entry's author number is a mark on the entry, not part of the author, so it is
// masked off before numbers are compared or stored in a chain.
constexpr uint16_t kAuthorMask = 0x7FFF;

// For example, 0x8005 and 0x0005 are the same author, 5.
bool SameAuthor(uint16_t a, uint16_t b) { return (a & kAuthorMask) == (b & kAuthorMask); }

// Finds the remedy of field 2 and the author of field 3 in their
// catalogues (RemedyBuffer, AuthorBuffer); a failure writes its entry.
int FindRemedyAndAuthor(RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p, int kind) {
  // Both numbers are dropped here because the callers read them from the catalogue buffers. With
  // noneAllowed false, the text "0" is looked up like any other abbreviation.
  uint16_t remedy = 0, author = 0;
  return FindRlogRemedyAndAuthor(record, errorFile, p, 2, 3, false, kind, &remedy, &author);
}

// The entries of the shared symptom, before its end entry.
size_t EntryCount(const SymptomRecord& s) {
  // Counts entries, not remedies: one remedy given by two authors makes two here but one in
  // RemedyCount. The size test ends the walk even if the list has no end entry.
  size_t n = 0;
  while (n < s.Remeds.size() && ZulIsLastSymptomRemed(&s.Remeds[n]) == 1) ++n;
  return n;
}

// Index of the first entry of remedy by author (bit 15 ignored), or n.
size_t FindEntry(const SymptomRecord& s, size_t n, uint16_t remedy, uint16_t author) {
  // A result of n means not found, so callers compare with n before they use the index.
  for (size_t i = 0; i < n; ++i) {
    if (s.Remeds[i].RemedyNumber == remedy && SameAuthor(s.Remeds[i].AuthorNumber, author)) return i;
  }
  return n;
}

// A failed step of the chain rule: the record is undone, so the symptom
// keeps its list and the chain its entries, and the record is an error.
int ChainStepFailed(RecordUnit& unit, RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p) {
  // The undo comes first and leaves KovraError at the code of the step that failed, so that code
  // is still there when the entry is written.
  unit.Undo();
  ReportRlogError(errorFile, kMsgChainNotChanged, record, &p.Offsets, kRlogErrorKind);
  return kRlogError;
}

// Ends the record's unit kept; a commit that fails leaves nothing of the
// record in the tables, which makes it an error.
int Kept(RecordUnit& unit, RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p) {
  // Keep also returns kZulOk when the unit could not be opened, so such a record counts as
  // applied.
  if (unit.Keep() == kZulOk) return kRlogApplied;
  ReportRlogError(errorFile, kMsgSymptomNotSaved, record, &p.Offsets, kRlogErrorKind);
  return kRlogError;
}

// Makes a hyphen sort as a slash, which moves it behind the full stop: "a-b" comes before "a.b"
// byte by byte, but its key "a/b" comes after. Only the key is altered, not the abbreviation.
std::string RemedyOrderKey(std::string_view abbrev) {
  std::string key(abbrev);
  std::replace(key.begin(), key.end(), '-', '/');
  return key;
}

}  // namespace

// Reads the leading number of the field: "3" gives 3, a text without digits gives 0, and "256" or
// "-1" is refused. On refusal value keeps what it held.
bool RlogByteField(const char* text, uint8_t& value) {
  const long v = std::strtol(text, nullptr, 10);
  if (v < 0 || v > 255) return false;
  value = static_cast<uint8_t>(v);
  return true;
}

// Returns 0 with both numbers set, or kRlogError after writing an entry of the given kind. With
// noneAllowed, the text "0" stands for no remedy or no author: its number stays 0 and its
// catalogue buffer is not touched, so such a caller must use the returned numbers and not the
// buffers.
int FindRlogRemedyAndAuthor(RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p, int remedyField,
                            int authorField, bool noneAllowed, int kind, uint16_t* remedy, uint16_t* author) {
  const char* remedyText = p.Field(record, remedyField);
  const char* authorText = p.Field(record, authorField);
  *remedy = *author = 0;
  if (!noneAllowed || std::strcmp(remedyText, "0") != 0) {
    ZulClearRemed(&RemedyBuffer);
    // A longer text is cut to the size of the field and is always terminated.
    std::snprintf(RemedyBuffer.Abbrev, sizeof RemedyBuffer.Abbrev, "%s", remedyText);
    if (RunFindRemedByAbbrev(RemedyTable, RemedyBuffer) != 0) {
      ReportRlogError(errorFile, kMsgRemedyUnknown, record, &p.Offsets, kind);
      return kRlogError;
    }
    *remedy = RemedyBuffer.RemedyNumber;
  }
  // Tested separately from the remedy, so either one may be none while the other is looked up.
  if (!noneAllowed || std::strcmp(authorText, "0") != 0) {
    ZulClearAuthor(&AuthorBuffer);
    std::snprintf(AuthorBuffer.Abbrev, sizeof AuthorBuffer.Abbrev, "%s", authorText);
    if (RunFindAuthorByAbbrev(AuthorTable, AuthorBuffer) != 0) {
      ReportRlogError(errorFile, kMsgAuthorUnknown, record, &p.Offsets, kind);
      return kRlogError;
    }
    *author = AuthorBuffer.AuthorNumber & kAuthorMask;
  }
  return 0;
}

// Gives -1, 0 or 1 for the order of a symptom's list. The author decides only between equal remedy
// keys.
int CompareRmdAutOrder(std::string_view remedyA, std::string_view authorA, std::string_view remedyB,
                       std::string_view authorB) {
  // std::string compares bytes as unsigned characters, a prefix first.
  const int byRemedy = RemedyOrderKey(remedyA).compare(RemedyOrderKey(remedyB));
  const int order = byRemedy != 0 ? byRemedy : std::string(authorA).compare(authorB);
  // compare may return any positive or negative number; this reduces it to its sign, so -7 becomes
  // 0 - 1 = -1.
  return (order > 0) - (order < 0);
}

// Sets the degree of field 5 on an existing entry, first in the symptom's list and then in the
// remedy's chain. The checks up to the degree come before the first save, so a record refused
// there changes no table.
int RlogChangeRmdDegree(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                        ZulHandle /*atTable*/, int /*flag*/) {
  RlogPrologue p;
  if (RlogApplierPrologue(record, errorFile, symptomTable, p) != 0) return kRlogError;
  if (FindRemedyAndAuthor(record, errorFile, p, kRlogWarningKind) != 0) return kRlogError;
  const uint16_t remedy = RemedyBuffer.RemedyNumber;
  const uint16_t author = AuthorBuffer.AuthorNumber;

  const size_t n = EntryCount(SymptomBuffer);
  const size_t i = FindEntry(SymptomBuffer, n, remedy, author);
  // The entry is written as a warning, but the verdict is still an error.
  if (i == n) {
    ReportRlogError(errorFile, kMsgEntryMissing, record, &p.Offsets, kRlogWarningKind);
    return kRlogError;
  }
  uint8_t degree = 0;
  if (!RlogByteField(p.Field(record, 5), degree)) {
    ReportRlogError(errorFile, kMsgDegreeOutOfRange, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  SymptomRemed& entry = SymptomBuffer.Remeds[i];
  entry.Degree = degree;
  // Marks the entry as personal in the list. The chain's copy of the author goes without this bit.
  entry.AuthorNumber |= kPersonalAuthorBit;
  // One commit for both saves; a failed extraction step keeps the symptom's
  // change (entries 2740 and 2741).
  RecordUnit unit;
  if (ZulSaveSymptom(symptomTable, &SymptomBuffer, kZulRewrite) != 0) {
    ReportRlogError(errorFile, kMsgSymptomNotSaved, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }

  ZulClearExtract(&ExtractBuffer);
  ExtractBuffer.RemedyNumber = remedy;
  // The chain entry is found by symptom and author; the zero degree is only a filler, since the
  // old degree need not be known.
  const ExtractSymptom probe{p.Number, p.Position, 0, static_cast<uint16_t>(author & kAuthorMask), 0};
  int slot = 0;
  // On success ExtractBuffer holds the chain record with the entry and slot its index there, which
  // is what the rewrite below relies on.
  if (InverseListFind<ExtractChain>(extractTable, ExtractBuffer, probe, &slot) != 0) {
    ReportRlogError(errorFile, kMsgExtractEntryMissing, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  ExtractBuffer.Symptoms[slot].Degree = degree;
  if (ZulSaveExtract(extractTable, &ExtractBuffer, kZulRewrite) != 0) {
    ReportRlogError(errorFile, kMsgExtractNotSaved, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  const int verdict = Kept(unit, record, errorFile, p);
  // The fields were cut apart in place, so strlen would now stop after the first one; the restore
  // needs the full length taken by the prologue.
  RestoreRlogSeparators(record.Text, p.Length);
  return verdict;
}

// Removes one author's entry for a remedy: its notes, its place in the symptom's list and its
// entry in the remedy's chain. The pair is looked for before anything is deleted, so a record
// naming a missing entry leaves the tables alone.
int RlogDeleteSptRmd(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                     ZulHandle noteTable, ZulHandle /*atTable*/, int /*flag*/) {
  RlogPrologue p;
  if (RlogApplierPrologue(record, errorFile, symptomTable, p) != 0) return kRlogError;
  if (FindRemedyAndAuthor(record, errorFile, p, kRlogErrorKind) != 0) return kRlogError;
  const uint16_t remedy = RemedyBuffer.RemedyNumber;
  const uint16_t author = AuthorBuffer.AuthorNumber & kAuthorMask;

  const size_t n = EntryCount(SymptomBuffer);
  const size_t i = FindEntry(SymptomBuffer, n, remedy, author);
  if (i == n) {
    ReportRlogError(errorFile, kMsgEntryMissing, record, &p.Offsets, kRlogWarningKind);
    return kRlogError;
  }

  // Every note of the pair goes, of any degree and type; the notes of the
  // remedy by other authors stay.
  RecordUnit unit;
  ZulClearNote(&NoteBuffer);
  NoteBuffer.Number = p.Number;
  NoteBuffer.Position = p.Position;
  NoteBuffer.Remedy = remedy;
  NoteBuffer.Author = author;
  // Starts at the first note at or after the key and goes on while symptom and remedy match. Notes
  // by other authors can lie in between, so they are skipped rather than ending the walk.
  for (int rc = ZulFindFullNote(noteTable, &NoteBuffer, 0, kZulAtOrAfter);
       rc == 0 && NoteBuffer.Number == p.Number && NoteBuffer.Position == p.Position && NoteBuffer.Remedy == remedy;
       rc = ZulFindFullNote(noteTable, &NoteBuffer, 0, kZulNext)) {
    if (NoteBuffer.Author == author) ZulDeleteNote(noteTable);
  }

  SymptomBuffer.Remeds.erase(SymptomBuffer.Remeds.begin() + static_cast<std::ptrdiff_t>(i));
  uint16_t distinct = 0;
  uint16_t previous = 0;
  // Counts a remedy where its number differs from the one before, which works because the list's
  // order keeps a remedy's entries together: 5, 5, 9 gives 2. n was taken before the erase, so n -
  // 1 entries are left; with n = 1 the loop does not run and the count is 0.
  for (size_t k = 0; k + 1 < n; ++k) {
    if (SymptomBuffer.Remeds[k].RemedyNumber != previous) ++distinct;
    previous = SymptomBuffer.Remeds[k].RemedyNumber;
  }
  SymptomBuffer.RemedyCount = distinct;
  if (ZulSaveSymptom(symptomTable, &SymptomBuffer, kZulRewrite) != 0) {
    ReportRlogError(errorFile, kMsgSymptomNotSaved, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }

  // A chain without the symptom is left as it is.
  ZulClearExtract(&ExtractBuffer);
  ExtractBuffer.RemedyNumber = remedy;
  // The end-of-table code means that the chain had no such entry and is accepted. Any other
  // failure undoes the notes and the list as well.
  if (const int rc = InverseListRemove<ExtractChain>(extractTable, ExtractBuffer,
                                                     ExtractSymptom{p.Number, p.Position, 0, author, 0});
      rc != kZulOk && rc != kZulEndOfTable) {
    return ChainStepFailed(unit, record, errorFile, p);
  }
  const int verdict = Kept(unit, record, errorFile, p);
  RestoreRlogSeparators(record.Text, p.Length);
  return verdict;
}

// Adds an entry to the symptom's list in three stages: the walk checks the record against the
// entries already there, a new list is built beside the old one, and then list, chain and marker
// note are saved in one unit. A pair already present, or a degree refused by the strict rule,
// gives kRlogWarning before anything is saved. personal equal to 1 marks the new entry, and an
// empty or null marker writes no note.
int AddSptRmd(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
              ZulHandle noteTable, ZulHandle /*atTable*/, int /*flag*/, int personal, int rule, const char* marker,
              ZulHandle viewTable) {
  RlogPrologue p;
  if (RlogApplierPrologue(record, errorFile, symptomTable, p) != 0) return kRlogError;
  if (FindRemedyAndAuthor(record, errorFile, p, kRlogErrorKind) != 0) return kRlogError;
  const uint16_t remedy = RemedyBuffer.RemedyNumber;
  const uint16_t author = AuthorBuffer.AuthorNumber & kAuthorMask;
  const std::string remedyAbbrev = RemedyBuffer.Abbrev;
  const std::string authorAbbrev = AuthorBuffer.Abbrev;
  uint8_t degree = 0;
  if (!RlogByteField(p.Field(record, 4), degree)) {
    ReportRlogError(errorFile, kMsgDegreeOutOfRange, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }

  // The walk decides; the entries it changes are changed in the new copy
  // only, so a rejected record leaves the list as it was.
  const size_t n = EntryCount(SymptomBuffer);
  std::vector<std::pair<size_t, uint8_t>> changed;
  bool remedyNew = true;
  for (size_t i = 0; i < n; ++i) {
    const SymptomRemed& e = SymptomBuffer.Remeds[i];
    const bool sameRemedy = e.RemedyNumber == remedy;
    if (sameRemedy && SameAuthor(e.AuthorNumber, author)) {
      ReportRlogError(errorFile, kMsgEntryPresent, record, &p.Offsets, kRlogWarningKind);
      return kRlogWarning;
    }
    // A degree of 0 is filled from the list, by whichever remedy's entry comes first with a degree
    // other than 0: with degrees 2 and 3 in the list it becomes 2. In an empty list it stays 0.
    if (degree == 0) degree = e.Degree;
    if (!sameRemedy) continue;
    remedyNew = false;
    // The lower and raise rules bring the remedy's other entries to the new degree, in one
    // direction each. Adding degree 1 under the lower rule turns an existing 3 into 1, while the
    // raise rule would leave that 3 alone.
    if (rule == kDegreeRuleLower && e.Degree > degree) {
      changed.emplace_back(i, degree);
    } else if (rule == kDegreeRuleRaise && e.Degree < degree) {
      changed.emplace_back(i, degree);
    } else if (rule == kDegreeRuleStrict && e.Degree != degree) {
      // Under the strict rule a remedy must have the same degree for all its authors. For
      // kAdoptingUser the new entry gives way and takes the degree found, and later entries are
      // compared with that one.
      if (record.User != kAdoptingUser) {
        ReportRlogError(errorFile, kMsgDegreeDisagrees, record, &p.Offsets, kRlogWarningKind);
        return kRlogWarning;
      }
      degree = e.Degree;
    }
  }

  // The place: before the first entry whose pair sorts after the new one.
  // An entry whose abbreviations cannot be read leaves the order unknown.
  size_t place = n;
  for (size_t i = 0; i < n; ++i) {
    char entryRemedy[sizeof(RemedyRecord::Abbrev)] = "";
    char entryAuthor[sizeof(AuthorRecord::Abbrev)] = "";
    const SymptomRemed& e = SymptomBuffer.Remeds[i];
    if (RunRmdAbbrevFromNum(RemedyTable, e.RemedyNumber, entryRemedy, sizeof entryRemedy) != 0 ||
        RunAutAbbrevFromNum(AuthorTable, e.AuthorNumber, entryAuthor, sizeof entryAuthor) != 0) {
      ReportRlogError(errorFile, kMsgListAbbrevMissing, record, &p.Offsets, kRlogErrorKind);
      return kRlogError;
    }
    // With no such entry place stays n and the new one goes last. The walk stops here, so
    // abbreviations of later entries are not read.
    if (CompareRmdAutOrder(entryRemedy, entryAuthor, remedyAbbrev, authorAbbrev) > 0) {
      place = i;
      break;
    }
  }

  // Room for the old entries, the new one and the end entry. SymptomBuffer is still unchanged, so
  // a failed allocation can simply return.
  SymptomRemedList grown = ZulAllocSymptomRemed(n + 2);
  if (grown.size() != n + 2) {
    ReportRlogError(errorFile, kMsgNoListMemory, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  std::copy_n(SymptomBuffer.Remeds.begin(), place, grown.begin());
  std::copy_n(SymptomBuffer.Remeds.begin() + static_cast<std::ptrdiff_t>(place), n - place,
              grown.begin() + static_cast<std::ptrdiff_t>(place + 1));
  // Indexes in changed refer to the old list, and those from place on have moved up by one. With n
  // = 3 and place = 1, old entries 0, 1, 2 sit at 0, 2, 3, the new one is at 1 and the end entry
  // at 4.
  for (const auto& [index, newDegree] : changed) grown[index < place ? index : index + 1].Degree = newDegree;
  const uint16_t mask = viewTable != 0 ? GetAutViewMask(viewTable, author) : 0;
  grown[place] = SymptomRemed{remedy, degree, 0, static_cast<uint16_t>(personal == 1 ? author | kPersonalAuthorBit : author),
                              mask};
  grown[n + 1] = kSymptomRemedEnd;
  ZulFreeSymptomRemed(&SymptomBuffer);
  SymptomBuffer.Remeds = std::move(grown);
  // RemedyCount counts different remedies, so a further author for a listed remedy does not raise
  // it.
  if (remedyNew) ++SymptomBuffer.RemedyCount;
  // The symptom's mask gathers the view bits of its entries, so the new entry's bits are added to
  // those already set.
  SymptomBuffer.ViewMask |= mask;
  RecordUnit unit;
  if (ZulSaveSymptom(symptomTable, &SymptomBuffer, kZulRewrite) != 0) {
    ReportRlogError(errorFile, kMsgSymptomNotSaved, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }

  ZulClearExtract(&ExtractBuffer);
  ExtractBuffer.RemedyNumber = remedy;
  const ExtractSymptom entry{p.Number, p.Position, degree, author, 0};
  // The chain may hold the entry already: a run cut short between the
  // commits of one checkpoint leaves the chains ahead of the symptoms, and
  // the log is run again. The entry then takes the list's degree; a second
  // one would stay in the chain for good.
  int slot = 0;
  if (InverseListFind<ExtractChain>(extractTable, ExtractBuffer, entry, &slot) == kZulOk) {
    // A chain entry that already has the right degree needs no write.
    if (ExtractBuffer.Symptoms[slot].Degree != degree) {
      ExtractBuffer.Symptoms[slot].Degree = degree;
      if (ZulSaveExtract(extractTable, &ExtractBuffer, kZulRewrite) != kZulOk) {
        return ChainStepFailed(unit, record, errorFile, p);
      }
    }
  } else {
    // The search has used ExtractBuffer for its reads, so it is cleared and given the chain's key
    // again before the insert.
    ZulClearExtract(&ExtractBuffer);
    ExtractBuffer.RemedyNumber = remedy;
    if (InverseListInsert<ExtractChain>(extractTable, ExtractBuffer, entry) != kZulOk) {
      return ChainStepFailed(unit, record, errorFile, p);
    }
  }

  // An entry a rule re-graded keeps its chain entry in step with the list.
  for (const auto& [index, newDegree] : changed) {
    // SymptomBuffer now holds the new list, so the old index is shifted in the same way as when
    // the list was built.
    const SymptomRemed& e = SymptomBuffer.Remeds[index < place ? index : index + 1];
    ZulClearExtract(&ExtractBuffer);
    ExtractBuffer.RemedyNumber = remedy;
    const ExtractSymptom probe{p.Number, p.Position, newDegree, static_cast<uint16_t>(e.AuthorNumber & kAuthorMask),
                               0};
    // An entry missing from its chain is passed over and not treated as a failure.
    if (InverseListFind<ExtractChain>(extractTable, ExtractBuffer, probe, &slot) != kZulOk ||
        ExtractBuffer.Symptoms[slot].Degree == newDegree) {
      continue;
    }
    ExtractBuffer.Symptoms[slot].Degree = newDegree;
    if (ZulSaveExtract(extractTable, &ExtractBuffer, kZulRewrite) != kZulOk) {
      return ChainStepFailed(unit, record, errorFile, p);
    }
  }

  if (marker != nullptr && marker[0] != '\0') {
    ZulClearNote(&NoteBuffer);
    NoteBuffer.Number = p.Number;
    NoteBuffer.Position = p.Position;
    NoteBuffer.Remedy = remedy;
    NoteBuffer.Degree = degree;
    NoteBuffer.Author = author;
    NoteBuffer.Type = 3;
    // A note with exactly this key, degree included, gets the marker as a further line; otherwise
    // a new note is added.
    if (ZulFindFullNote(noteTable, &NoteBuffer, 0, kZulEqual) == 0) {
      const size_t used = std::strlen(NoteBuffer.Text1);
      // The room left is the field's size less the text already there, so a long marker is cut.
      // When the text fills the field, one byte is left and just the terminator is written again.
      std::snprintf(NoteBuffer.Text1 + used, sizeof NoteBuffer.Text1 - used, "\n%s", marker);
      if (ZulSaveNote(noteTable, &NoteBuffer, kZulRewrite) != 0) {
        // Refused whole: the record goes to the text log, so the addition
        // must not stay in the list without its marker.
        unit.Undo();
        ReportRlogError(errorFile, kMsgMarkerNoteNotSaved, record, &p.Offsets, kRlogErrorKind);
        return kRlogError;
      }
    } else {
      // The failed search may have changed the buffer, so the whole key is set again.
      ZulClearNote(&NoteBuffer);
      NoteBuffer.Number = p.Number;
      NoteBuffer.Position = p.Position;
      NoteBuffer.Remedy = remedy;
      NoteBuffer.Degree = degree;
      NoteBuffer.Author = author;
      NoteBuffer.Type = 3;
      std::snprintf(NoteBuffer.Text1, sizeof NoteBuffer.Text1, "%s", marker);
      NoteBuffer.Text2[0] = '\0';
      if (ZulSaveNote(noteTable, &NoteBuffer, kZulAdd) != 0) {
        unit.Undo();
        ReportRlogError(errorFile, kMsgMarkerNoteNotAdded, record, &p.Offsets, kRlogErrorKind);
        return kRlogError;
      }
    }
  }
  const int verdict = Kept(unit, record, errorFile, p);
  RestoreRlogSeparators(record.Text, p.Length);
  return verdict;
}

// Adds a personal entry under the strict rule and raises the additions counter if the record was
// applied. The unit opened in AddSptRmd joins this one, so the last word on the commit falls to
// Keep here.
int RlogAddSptRmd(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle extractTable,
                  ZulHandle noteTable, ZulHandle atTable, int flag, const char* marker, ZulHandle viewTable) {
  // The counter goes into the record's unit, so it commits with the record.
  RecordUnit unit;
  const int verdict = AddSptRmd(record, errorFile, symptomTable, extractTable, noteTable, atTable, flag, 1,
                                kDegreeRuleStrict, marker, viewTable);
  if (verdict != kRlogApplied) return verdict;
  IncrementResourceCounter(symptomTable);
  if (unit.Keep() != kZulOk) {
    // AddSptRmd has already put the separators back, so strlen gives the full length; it must be
    // taken before the entry splits the text again.
    const size_t length = std::strlen(record.Text);
    ReportRlogError(errorFile, kMsgSymptomNotSaved, record, nullptr, kRlogErrorKind);
    RestoreRlogSeparators(record.Text, length);
    return kRlogError;
  }
  return kRlogApplied;
}

// Collects the views that include the author into one bit mask. A view stores its authors as a bit
// field with the highest bit first: author 10 is byte 1, bit 0x80 >> 2 = 0x20. An author beyond
// the field belongs to no view and gives 0. ViewBuffer is overwritten by the walk.
uint16_t GetAutViewMask(ZulHandle viewTable, uint16_t author) {
  author &= kAuthorMask;
  const size_t byte = author / 8;
  if (byte >= sizeof(ViewBuffer.Authors)) return 0;
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (author % 8));
  uint16_t mask = 0;
  for (int rc = ZulFindFullView(viewTable, &ViewBuffer, 1, kZulFirst); rc == 0;
       rc = ZulFindFullView(viewTable, &ViewBuffer, 1, kZulNext)) {
    if ((ViewBuffer.Authors[byte] & bit) == 0) continue;
    const unsigned number = ViewBuffer.Number;
    // Views 0 and 1 share the lowest bit, view 5 sets 1 << 4 = 0x0010 and view 16 the top bit.
    // Higher numbers have no bit in the 16-bit mask and are left out.
    if (number <= 1) {
      mask |= 1;
    } else if (number <= 16) {
      mask |= static_cast<uint16_t>(1u << (number - 1));
    }
  }
  return mask;
}

// Raises a counter kept as decimal text in the table's resources, so "41" with length 2 becomes
// "42". If the resource cannot be read, it is added with the value 1.
void IncrementResourceCounter(ZulHandle table) {
  ResourceRecord counter{};
  counter.Id = kAdditionsCounterId;
  counter.SubId = kAdditionsCounterSubId;
  if (DbGetResource(table, &counter, &counter, 2) == 0) {
    // The stored text is bounded by Length, so it is terminated before strtol reads it; the cap
    // keeps the terminator inside the field.
    counter.Text[std::min<size_t>(counter.Length, sizeof counter.Text - 1)] = '\0';
    const long value = std::strtol(counter.Text, nullptr, 10) + 1;
    std::snprintf(counter.Text, sizeof counter.Text, "%ld", value);
    counter.Length = static_cast<uint32_t>(std::strlen(counter.Text));
    DbUpdateResource(table, &counter);
  } else {
    std::snprintf(counter.Text, sizeof counter.Text, "%ld", 1L);
    counter.Length = 1;
    DbAddResource(table, &counter);
  }
}
