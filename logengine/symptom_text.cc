#include "symptom_text.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cross_refs.h"
#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "record_unit.h"
#include "remedy_ops.h"
#include "run_engine.h"
#include "window_helpers.h"
#include "word_index.h"

namespace {

constexpr std::string_view kItemJoin = " / ";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Field i, or empty when the record has no such field (an absent field
// would otherwise read as field 0).
const char* FieldOrEmpty(const RlogRecord& record, const RlogPrologue& p, int i) {
  return p.Offsets[i] == 0 ? "" : p.Field(record, i);
}

int Refuse(RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p, long message) {
  ReportRlogError(errorFile, message, record, &p.Offsets, kRlogErrorKind);
  return kRlogError;
}

// The field's content and the new text as one list; false when it would
// pass the work copy.
bool MergeText(std::string_view present, std::string_view next, std::string& merge) {
  merge = present;
  if (!merge.empty()) merge += kItemJoin;
  for (size_t i = 0; i < next.size(); ++i) {
    const char c = next[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < next.size() && next[i + 1] == '\n') ++i;
      merge += kItemJoin;
    } else {
      merge += c;
    }
    if (merge.size() > kRefWorkChars) return false;
  }
  return true;
}

// Steps 6 to 8: the list in the run's style, without duplicates, sorted
// and joined. false when a limit of the item buffers or the work copy is
// passed.
bool FormList(ZulHandle symptoms, const RlogPrologue& p, int fieldLanguage, std::string merge, std::string& result) {
  std::vector<std::string> items;
  if (CrossRefStyle == 1) {
    if (NormalizeRefText(symptoms, p.Number, p.Position, merge, kItemJoin, fieldLanguage, 1) != 0) return false;
    items = SplitRefList(merge);
  } else {
    items = SplitRefList(merge);
    if (items.size() <= kRefMaxItems) CanonicalizeRefList(symptoms, p.Number, p.Position, items, fieldLanguage);
  }
  if (items.size() > kRefMaxItems) return false;
  for (const std::string& item : items) {
    if (item.size() > kRefItemChars) return false;
  }
  // Of equal items the last one stays.
  for (size_t i = 0; i < items.size(); ++i) {
    for (size_t j = i + 1; j < items.size(); ++j) {
      if (items[j] == items[i]) {
        items[i].clear();
        break;
      }
    }
  }
  SortRefList(items);
  result.clear();
  for (const std::string& item : items) {
    if (item.empty()) continue;
    if (!result.empty()) result += kItemJoin;
    result += item;
  }
  return true;
}

// Rewrites S from the buffer and brings the words up to date, all one
// unit; words(...) answers 0 or 1 as the word calls do.
int SaveWithWords(RlogRecord& record, std::FILE* errorFile, ZulHandle symptoms, const RlogPrologue& p, auto words) {
  RecordUnit unit;
  if (ZulSaveSymptom(symptoms, &SymptomBuffer, kZulRewrite) != kZulOk) {
    unit.Undo();
    return Refuse(record, errorFile, p, kMsgSymptomNotSaved);
  }
  if (words() != 0) {
    unit.Undo();
    return Refuse(record, errorFile, p, kMsgSptWordsNotSaved);
  }
  if (unit.Keep() != kZulOk) return Refuse(record, errorFile, p, kMsgSymptomNotSaved);
  return kRlogApplied;
}

int SaveCrossRef(RlogRecord& record, std::FILE* errorFile, ZulHandle symptoms, ZulHandle words1, ZulHandle words2,
                 const RlogPrologue& p) {
  const bool fieldA = record.Operation == 5;
  const int fieldLanguage = FieldOrEmpty(record, p, 2)[0] == '0' ? 0 : 1;
  const char* old = FieldOrEmpty(record, p, 3);
  const char* next = FieldOrEmpty(record, p, 4);
  if (std::strlen(old) > kRefLogTextChars || std::strlen(next) > kRefLogTextChars) {
    return Refuse(record, errorFile, p, kMsgSymptomNotSaved);
  }
  auto field = [&]() -> char* {
    if (fieldA) return fieldLanguage == 0 ? SymptomBuffer.RefA1 : SymptomBuffer.RefA2;
    return fieldLanguage == 0 ? SymptomBuffer.RefB1 : SymptomBuffer.RefB2;
  };
  const size_t capacity = fieldA ? kSymptomRefAChars : kSymptomRefBChars;

  std::string result;
  if (next[0] == '\0') {
    // emptied
  } else if (!IsDigit(next[0])) {
    result = std::string("(= ") + next + ")";
  } else {
    std::string merge;
    if (!MergeText(field(), next, merge)) return Refuse(record, errorFile, p, kMsgRefListTooLong);
    try {
      if (!FormList(symptoms, p, fieldLanguage, merge, result)) {
        return Refuse(record, errorFile, p, kMsgRefListTooLong);
      }
    } catch (const std::bad_alloc&) {
      MsgBoxInfo("%s", kRefNoMemoryText);
      result = std::move(merge);
    }
  }
  if (result.size() > capacity) return Refuse(record, errorFile, p, kMsgRefListTooLong);

  // The reference searches moved the table; S again by its key.
  ZulClearSymptom(&SymptomBuffer);
  SymptomBuffer.SymptomNumber = p.Number;
  SymptomBuffer.SymptomPosition = p.Position;
  if (ZulFindFullSymptom(symptoms, &SymptomBuffer, 0, kZulEqual) != 0) {
    return Refuse(record, errorFile, p, kMsgSymptomNotSaved);
  }
  std::memcpy(field(), result.c_str(), result.size() + 1);

  return SaveWithWords(record, errorFile, symptoms, p, [&] {
    // Only plain texts are in the index; a list never was.
    if (IsDigit(next[0])) return 0;
    auto as = [&](const char* text, int language) { return fieldLanguage == language ? text : nullptr; };
    if (old[0] != '\0' && !IsDigit(old[0]) &&
        DeleteSptWords(record, errorFile, SymptomBuffer, as(old, 0), as(old, 1), symptoms, words1, words2) != 0) {
      return 1;
    }
    if (next[0] != '\0' &&
        AddSptWords(record, errorFile, SymptomBuffer, as(next, 0), as(next, 1), symptoms, words1, words2) != 0) {
      return 1;
    }
    return 0;
  });
}

// One language of operation 7: S's text before the record and whether the
// record changed it.
struct TextChange {
  bool Named = false;
  std::string Before;
};

int ChangeSptText(RlogRecord& record, std::FILE* errorFile, ZulHandle symptoms, ZulHandle words1, ZulHandle words2,
                  const RlogPrologue& p) {
  constexpr int kTriples[] = {2, 5};
  for (const int t : kTriples) {
    if (p.Offsets[t] != 0 && std::strlen(FieldOrEmpty(record, p, t + 2)) > kSymptomTextChars) {
      return Refuse(record, errorFile, p, kMsgSptTextTooLong);
    }
  }
  char* texts[2] = {SymptomBuffer.Text1, SymptomBuffer.Text2};
  TextChange change[2];
  for (const int t : kTriples) {
    if (p.Offsets[t] == 0) continue;
    const int language = p.Field(record, t)[0] == '0' ? 0 : 1;
    if (!change[language].Named) change[language] = {true, texts[language]};
    const char* next = FieldOrEmpty(record, p, t + 2);
    if (next[0] != '\0') std::memcpy(texts[language], next, std::strlen(next) + 1);
  }
  // The index holds S's present words, whatever the log saw; a text the
  // record leaves as it was keeps them.
  const char* removed[2] = {nullptr, nullptr};
  const char* entered[2] = {nullptr, nullptr};
  for (int language = 0; language < 2; ++language) {
    if (!change[language].Named || change[language].Before == texts[language]) continue;
    removed[language] = change[language].Before.c_str();
    entered[language] = texts[language];
  }
  return SaveWithWords(record, errorFile, symptoms, p, [&] {
    if (DeleteSptWords(record, errorFile, SymptomBuffer, removed[0], removed[1], symptoms, words1, words2) != 0) {
      return 1;
    }
    return AddSptWords(record, errorFile, SymptomBuffer, entered[0], entered[1], symptoms, words1, words2);
  });
}

}  // namespace

int RlogSaveCrossRef(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle word1Table,
                     ZulHandle word2Table, ZulHandle /*atTable*/, int /*flag*/) {
  RlogPrologue p;
  const int verdict = RlogApplierPrologue(record, errorFile, symptomTable, p) == 0
                          ? SaveCrossRef(record, errorFile, symptomTable, word1Table, word2Table, p)
                          : kRlogError;
  RestoreRlogSeparators(record.Text, p.Length);
  return verdict;
}

int RlogChangeSptText(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle word1Table,
                      ZulHandle word2Table, ZulHandle /*atTable*/, ZulHandle /*extractTable*/, ZulHandle /*noteTable*/,
                      ZulHandle /*pairedSymptomTable*/, ZulHandle /*relationTable*/, ZulHandle /*linkTable*/,
                      int /*flag*/) {
  RlogPrologue p;
  const int verdict = RlogApplierPrologue(record, errorFile, symptomTable, p) == 0
                          ? ChangeSptText(record, errorFile, symptomTable, word1Table, word2Table, p)
                          : kRlogError;
  RestoreRlogSeparators(record.Text, p.Length);
  return verdict;
}
