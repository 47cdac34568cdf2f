#include "relation_ops.h"

#include <cstdint>
#include <cstring>

#include "dispatch.h"
#include "error_report.h"
#include "inverse_list.h"

namespace {

struct SymptomKey {
  uint32_t Number = 0;
  uint16_t Position = 0;
};

// The two symptoms of a pass: the chain's key and its entry.
struct RelationEnds {
  SymptomKey Key;
  SymptomKey Entry;
};

// The path in the record's language; operation 16 (otherLanguageToo)
// tries the other one when that fails, 17 does not.
bool Resolve(ZulHandle table, int language, bool otherLanguageToo, const char* path, SymptomKey& key) {
  if (GetSptNumFromExactText(table, language, path, &key.Number, &key.Position) == 0) return true;
  if (!otherLanguageToo || (language != 1 && language != 2)) return false;
  return GetSptNumFromExactText(table, 3 - language, path, &key.Number, &key.Position) == 0;
}

// Resolves field 2 in the symptom table and field 1 in the paired one and
// gives them their roles for the pass. false has written the entry.
bool ResolveEnds(RlogRecord& record, std::FILE* errorFile, const RlogFieldOffsets& offsets, ZulHandle symptomTable,
                 ZulHandle pairedTable, int pass, bool otherLanguageToo, RelationEnds& ends) {
  const char digit = record.Text[0];
  const int language = (digit >= '0' && digit <= '9') ? digit - '0' + 1 : 1;
  SymptomKey own, paired;
  if (!Resolve(symptomTable, language, otherLanguageToo, record.Text + offsets[2], own)) {
    ReportRlogError(errorFile, kMsgSymptomNotFound, record, &offsets, kRlogErrorKind);
    return false;
  }
  if (!Resolve(pairedTable, language, otherLanguageToo, record.Text + offsets[1], paired)) {
    ReportRlogError(errorFile, kMsgPairedSymptomNotFound, record, &offsets, kRlogErrorKind);
    return false;
  }
  ends = pass == 1 ? RelationEnds{paired, own} : RelationEnds{own, paired};
  return true;
}

// A work buffer naming the chain (key symptom, direction of the pass).
ExSpRecord ChainOf(const RelationEnds& ends, int pass) {
  ExSpRecord buffer;
  ZulClearExSp(&buffer);
  buffer.SymptomNumber = ends.Key.Number;
  buffer.SymptomPosition = ends.Key.Position;
  buffer.Direction = static_cast<uint8_t>(pass);
  return buffer;
}

// The frame both appliers share: a run without the pair or its relations
// changes nothing and applies the record.
template <class Change>
int OnePass(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle pairedTable,
            ZulHandle relationTable, int pass, bool otherLanguageToo, Change change) {
  const size_t length = std::strlen(record.Text);
  RlogFieldOffsets offsets;
  GetRlogFieldOffsets(record.Text, offsets);
  int verdict = kRlogApplied;
  if (symptomTable != 0 && pairedTable != 0 && relationTable != 0) {
    RelationEnds ends;
    verdict = ResolveEnds(record, errorFile, offsets, symptomTable, pairedTable, pass, otherLanguageToo, ends)
                  ? change(offsets, ends)
                  : kRlogError;
  }
  RestoreRlogSeparators(record.Text, length);
  return verdict;
}

}  // namespace

int RlogAddExSp(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle pairedSymptomTable,
                ZulHandle relationTable, ZulHandle /*atTable*/, int pass, int /*flag*/) {
  return OnePass(record, errorFile, symptomTable, pairedSymptomTable, relationTable, pass, true,
                 [&](const RlogFieldOffsets& offsets, const RelationEnds& ends) {
                   // An equal entry already there gets a second one before it.
                   const ExSpSymptom entry{ends.Entry.Number, ends.Entry.Position, 0, 0};
                   ExSpRecord chain = ChainOf(ends, pass);
                   if (InverseListInsert<ExSpChain>(relationTable, chain, entry) != kZulOk) {
                     ReportRlogError(errorFile, kMsgRelationNotSaved, record, &offsets, kRlogErrorKind);
                     return kRlogError;
                   }
                   return kRlogApplied;
                 });
}

int RlogDeleteExSp(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle pairedSymptomTable,
                   ZulHandle relationTable, ZulHandle /*atTable*/, int pass, int /*flag*/) {
  return OnePass(record, errorFile, symptomTable, pairedSymptomTable, relationTable, pass, false,
                 [&](const RlogFieldOffsets& offsets, const RelationEnds& ends) {
                   // A record left empty stays in the table.
                   const ExSpSymptom probe{ends.Entry.Number, ends.Entry.Position, 0, 0};
                   ExSpRecord chain = ChainOf(ends, pass);
                   const int rc = InverseListRemove<ExSpChain>(relationTable, chain, probe);
                   if (rc == kZulOk) return kRlogApplied;
                   ReportRlogError(errorFile, rc == kZulEndOfTable ? kMsgRelationMissing : kMsgRelationNotSaved,
                                   record, &offsets, kRlogErrorKind);
                   return kRlogError;
                 });
}
