#include "word_index.h"

#include <cstring>

#include "chain_records.h"
#include "inverse_list.h"

WordRecord WordBuffer{};

namespace {

// A subtree end at this position covers every position of its number.
constexpr uint16_t kWholeNumber = 32000;

bool IsDelimiter(char c) { return c == '\0' || std::strchr(" .,;:(){}[]'\"", c) != nullptr; }

// Calls step(word, length) for each word of text in order, repeats
// included; stops at the first step that answers non-zero and answers it.
template <class Step>
int ForEachWord(const char* text, Step&& step) {
  if (text == nullptr) return 0;
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (!IsDelimiter(*p)) continue;
    if (p > start) {
      if (const int rc = step(start, static_cast<size_t>(p - start)); rc != 0) return rc;
    }
    if (*p == '\0') return 0;
    start = p + 1;
  }
}

// Names the chain of a word in WordBuffer, at its first record.
void AimAt(const char* word, size_t length) {
  ZulClearWord(&WordBuffer);
  ZulSetWordKey(&WordBuffer, word, length);
  WordBuffer.Continuation = 0;
}

// The steps of one call as one unit: 1 when a step failed (the unit is
// undone, KovraError keeps the failure's code) or the unit's own commit
// failed, else 0.
template <class Steps>
int AsOneUnit(Steps&& steps) {
  if (ZulUnitBegin() != kZulOk) return 1;
  if (steps() != 0) {
    const int code = KovraError;
    ZulUnitEnd(0);
    KovraError = code;
    return 1;
  }
  return ZulUnitEnd(1) == kZulOk ? 0 : 1;
}

bool SameParent(const SymptomRecord& s, uint32_t number, uint16_t position) {
  return s.ParentNumber == number && s.ParentPosition == position;
}

// The end key of S's subtree: up to the symptom before its next sibling,
// else its own number when it has children, else its own key. Leaves the
// table's position on S.
WordSymptom EntryOf(ZulHandle symptomTable, uint32_t number, uint16_t position) {
  WordSymptom entry{number, position, number, position};
  SymptomRecord s;
  ZulClearSymptom(&s);
  s.SymptomNumber = number;
  s.SymptomPosition = position;
  if (ZulFindFullSymptom(symptomTable, &s, 0, kZulEqual) != kZulOk) return entry;
  const uint32_t parentNumber = s.ParentNumber;
  const uint16_t parentPosition = s.ParentPosition;

  if (ZulFindFullSymptom(symptomTable, &s, 4, kZulNext) == kZulOk && SameParent(s, parentNumber, parentPosition)) {
    if (ZulFindFullSymptom(symptomTable, &s, 0, kZulPrevious) == kZulOk) {
      entry.EndNumber = s.SymptomNumber;
      entry.EndPosition = kWholeNumber;
    }
  } else {
    // Key 4 is (parent, then the child's key): the lowest child key
    // reaches S's first child, if any.
    ZulClearSymptom(&s);
    s.ParentNumber = number;
    s.ParentPosition = position;
    if (ZulFindFullSymptom(symptomTable, &s, 4, kZulAtOrAfter) == kZulOk && SameParent(s, number, position)) {
      entry.EndPosition = kWholeNumber;
    }
  }

  ZulClearSymptom(&s);
  s.SymptomNumber = number;
  s.SymptomPosition = position;
  ZulFindFullSymptom(symptomTable, &s, 0, kZulEqual);
  return entry;
}

int AddWords(ZulHandle table, const char* text, const WordSymptom& entry) {
  return ForEachWord(text, [&](const char* word, size_t length) {
    AimAt(word, length);
    return InverseListInsert<WordChain>(table, WordBuffer, entry);
  });
}

// A first record emptied while a later one follows stays: deleting it
// would leave the later entries where no search from the first record
// reaches them.
int DropEmptiedFirst(ZulHandle table) {
  if (WordBuffer.Continuation != 0 || InverseListCount<WordChain>(WordBuffer) != 0) return 0;
  const WordRecord key = WordBuffer;
  if (WordChain::Find(table, WordBuffer, kZulNext) == kZulOk && WordChain::SameChain(WordBuffer, key)) return 0;
  AimAt(key.Word, sizeof key.Word);
  if (const int rc = WordChain::Find(table, WordBuffer, kZulEqual); rc != kZulOk) return rc;
  const int rc = ZulDeleteWord(table);
  return rc != kZulOk ? rc : KovraError;
}

int DeleteWords(ZulHandle table, const char* text, const WordSymptom& probe) {
  return ForEachWord(text, [&](const char* word, size_t length) {
    AimAt(word, length);
    const int rc = InverseListRemove<WordChain>(table, WordBuffer, probe);
    if (rc == kZulEndOfTable) return 0;
    if (rc != kZulOk) return rc;
    return DropEmptiedFirst(table);
  });
}

int RenumWords(ZulHandle table, const char* text, uint32_t oldNumber, uint16_t oldPosition, uint32_t newNumber,
               uint16_t newPosition) {
  return ForEachWord(text, [&](const char* word, size_t length) {
    AimAt(word, length);
    const WordRecord key = WordBuffer;
    // The chain is read by key range, as the chain rule reads it.
    for (int rc = WordChain::Find(table, WordBuffer, kZulAtOrAfter);
         rc == kZulOk && WordChain::SameChain(WordBuffer, key); rc = WordChain::Find(table, WordBuffer, kZulNext)) {
      const int n = InverseListCount<WordChain>(WordBuffer);
      bool changed = false;
      bool past = false;
      for (int s = 0; s < n; ++s) {
        WordSymptom& e = WordBuffer.Symptoms[s];
        if (e.SymptomNumber > oldNumber) {
          past = true;
          break;
        }
        if (e.SymptomNumber != oldNumber || e.SymptomPosition != oldPosition) continue;
        e.SymptomNumber = newNumber;
        e.SymptomPosition = newPosition;
        if (e.EndNumber == oldNumber && e.EndPosition <= oldPosition) {
          e.EndNumber = newNumber;
          e.EndPosition = newPosition;
        }
        changed = true;
      }
      if (changed) {
        const int saved = WordChain::Save(table, WordBuffer, kZulRewrite);
        if (saved != kZulOk) return saved;
        if (KovraError != kZulOk) return KovraError;
      }
      if (past) break;
    }
    return 0;
  });
}

}  // namespace

int AddSptWords(RlogRecord& /*record*/, std::FILE* /*errorFile*/, SymptomRecord& symptom, const char* text1,
                const char* text2, ZulHandle symptomTable, ZulHandle words1, ZulHandle words2) {
  const WordSymptom entry = EntryOf(symptomTable, symptom.SymptomNumber, symptom.SymptomPosition);
  return AsOneUnit([&] {
    if (const int rc = AddWords(words1, text1, entry); rc != 0) return rc;
    return AddWords(words2, text2, entry);
  });
}

int DeleteSptWords(RlogRecord& /*record*/, std::FILE* /*errorFile*/, SymptomRecord& symptom, const char* text1,
                   const char* text2, ZulHandle /*symptomTable*/, ZulHandle words1, ZulHandle words2) {
  const WordSymptom probe{symptom.SymptomNumber, symptom.SymptomPosition, 0, 0};
  return AsOneUnit([&] {
    if (const int rc = DeleteWords(words1, text1, probe); rc != 0) return rc;
    return DeleteWords(words2, text2, probe);
  });
}

int RenumSptWords(RlogRecord& /*record*/, std::FILE* /*errorFile*/, ZulHandle words1, ZulHandle words2,
                  SymptomRecord& symptom, const char* text1, const char* text2, uint32_t newNumber,
                  uint16_t newPosition) {
  const uint32_t number = symptom.SymptomNumber;
  const uint16_t position = symptom.SymptomPosition;
  return AsOneUnit([&] {
    if (const int rc = RenumWords(words1, text1, number, position, newNumber, newPosition); rc != 0) return rc;
    return RenumWords(words2, text2, number, position, newNumber, newPosition);
  });
}
