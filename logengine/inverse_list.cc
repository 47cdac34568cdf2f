// The chain rule, once for the three kinds (instantiated at the end).
#include "inverse_list.h"

#include <cstring>

namespace {

template <class Entry>
bool Below(const Entry& e, uint32_t number, uint16_t position) {
  return e.SymptomNumber < number || (e.SymptomNumber == number && e.SymptomPosition < position);
}

// Reads record (K, continuation) of buffer's chain into buffer.
template <class Chain>
int16_t ReadAt(ZulHandle table, typename Chain::Record& buffer, const typename Chain::Record& key, int continuation) {
  Chain::Clear(buffer);
  Chain::CopyChainKey(key, buffer);
  buffer.Continuation = static_cast<uint8_t>(continuation);
  return Chain::Find(table, buffer, kZulEqual);
}

// Reads the first record of key's chain, whatever its continuation: a
// chain is read by key range, so one with a gap (from an older file) is
// still read whole. kZulEndOfTable when the chain has no record.
template <class Chain>
int16_t ReadFirst(ZulHandle table, typename Chain::Record& buffer, const typename Chain::Record& key) {
  Chain::Clear(buffer);
  Chain::CopyChainKey(key, buffer);
  buffer.Continuation = 0;
  if (const int16_t rc = Chain::Find(table, buffer, kZulAtOrAfter); rc != kZulOk) return rc;
  return Chain::SameChain(buffer, key) ? kZulOk : kZulEndOfTable;
}

template <class Chain>
int Saved(ZulHandle table, const typename Chain::Record& record, int mode) {
  const int rc = Chain::Save(table, record, mode);
  return rc != 0 ? rc : KovraError;
}

// The saves of one change as a unit, whole or not at all; inside a
// record's unit it joins that one, so a failure undoes the whole record.
// A failed change answers its own code, also in KovraError.
template <class Steps>
int AsOneUnit(Steps&& steps) {
  if (const int rc = ZulUnitBegin(); rc != kZulOk) return rc;
  const int rc = steps();
  const int end = ZulUnitEnd(rc == kZulOk ? 1 : 0);
  if (rc != kZulOk) return KovraError = rc;
  return end;
}

// Slots from `from` on become end entries, so nothing stale follows.
template <class Chain>
void EndFrom(typename Chain::Record& r, int from) {
  for (int s = from; s < kChainSlots; ++s) r.Symptoms[s] = Chain::kEnd;
}

}  // namespace

template <class Chain>
int InverseListCount(const typename Chain::Record& record) {
  int n = 0;
  while (n < kChainEntries && !Chain::IsEnd(record.Symptoms[n])) ++n;
  return n;
}

template <class Chain>
int InsertSteps(ZulHandle table, typename Chain::Record& buffer, const typename Chain::Entry& entry) {
  using Record = typename Chain::Record;
  const Record key = buffer;
  const uint32_t number = entry.SymptomNumber;
  const uint16_t position = entry.SymptomPosition;

  if (ReadFirst<Chain>(table, buffer, key) != kZulOk) {
    Chain::Clear(buffer);
    Chain::CopyChainKey(key, buffer);
    buffer.Continuation = 0;
    buffer.Symptoms[0] = entry;
    return Saved<Chain>(table, buffer, kZulAdd);
  }

  // The insertion point: the first entry not below (number, position). A
  // record searched to its end passes the search on to the next record of
  // the chain unless that one starts above the number (or does not follow),
  // in which case the point is the end of the record searched.
  int at = 0;
  for (;;) {
    const int n = InverseListCount<Chain>(buffer);
    at = 0;
    while (at < n && Below(buffer.Symptoms[at], number, position)) ++at;
    if (at < n) break;
    if (Chain::Find(table, buffer, kZulNext) != kZulOk) break;  // buffer and position unchanged
    const bool empty = Chain::IsEnd(buffer.Symptoms[0]);
    if (!Chain::SameChain(buffer, key) || (!empty && buffer.Symptoms[0].SymptomNumber > number)) {
      if (const int rc = Chain::Find(table, buffer, kZulPrevious); rc != kZulOk) return rc;
      at = InverseListCount<Chain>(buffer);
      break;
    }
  }

  const int n = InverseListCount<Chain>(buffer);
  if (n < kChainSplitAt) {
    for (int s = n; s >= at; --s) buffer.Symptoms[s + 1] = buffer.Symptoms[s];
    buffer.Symptoms[at] = entry;
    return Saved<Chain>(table, buffer, kZulRewrite);
  }

  // Split record c at the insertion point: the records that follow c
  // without a gap move up by one (a gap takes the move), then c parts in
  // two. The move walks down from the last of them with previous, so each
  // record is read and rewritten once.
  const int c = buffer.Continuation;
  int last = c;
  for (Record probe = buffer; Chain::Find(table, probe, kZulNext) == kZulOk && Chain::SameChain(probe, key) &&
                              probe.Continuation == last + 1;) {
    last = probe.Continuation;
  }
  if (last >= 255) return KovraError = kChainTooLong;
  if (last > c) {
    if (const int rc = ReadAt<Chain>(table, buffer, key, last); rc != kZulOk) return rc;
    for (int k = last;; --k) {
      buffer.Continuation = static_cast<uint8_t>(k + 1);
      if (const int rc = Saved<Chain>(table, buffer, kZulRewrite); rc != kZulOk) return rc;
      if (k == c + 1) break;
      // The position stays at the old key, so previous meets record k - 1.
      if (const int rc = Chain::Find(table, buffer, kZulPrevious); rc != kZulOk) return rc;
      if (!Chain::SameChain(buffer, key) || buffer.Continuation != k - 1) return KovraError = kZulIndexStale;
    }
  }

  if (const int rc = ReadAt<Chain>(table, buffer, key, c); rc != kZulOk) return rc;
  Record tail = buffer;
  tail.Continuation = static_cast<uint8_t>(c + 1);
  if (at == kChainEntries) {
    // A full record of 300 entries has no slot for one more: the new entry
    // opens the new record instead and record c stays as it is.
    tail.Symptoms[0] = entry;
    EndFrom<Chain>(tail, 1);
    return Saved<Chain>(table, tail, kZulAdd);
  }
  memmove(&tail.Symptoms[0], &tail.Symptoms[at], sizeof tail.Symptoms[0] * (n - at));
  EndFrom<Chain>(tail, n - at);
  if (const int rc = Saved<Chain>(table, tail, kZulAdd); rc != kZulOk) return rc;

  if (const int rc = ReadAt<Chain>(table, buffer, key, c); rc != kZulOk) return rc;
  buffer.Symptoms[at] = entry;
  EndFrom<Chain>(buffer, at + 1);
  return Saved<Chain>(table, buffer, kZulRewrite);
}

template <class Chain>
int InverseListInsert(ZulHandle table, typename Chain::Record& buffer, const typename Chain::Entry& entry) {
  return AsOneUnit([&] { return InsertSteps<Chain>(table, buffer, entry); });
}

template <class Chain>
int InverseListFind(ZulHandle table, typename Chain::Record& buffer, const typename Chain::Entry& probe, int* slot) {
  const typename Chain::Record key = buffer;
  for (int rc = ReadFirst<Chain>(table, buffer, key); rc == kZulOk && Chain::SameChain(buffer, key);
       rc = Chain::Find(table, buffer, kZulNext)) {
    const int n = InverseListCount<Chain>(buffer);
    for (int s = 0; s < n; ++s) {
      if (Chain::Matches(buffer.Symptoms[s], probe)) {
        if (slot) *slot = s;
        return kZulOk;
      }
    }
  }
  return kZulEndOfTable;
}

template <class Chain>
int InverseListRemove(ZulHandle table, typename Chain::Record& buffer, const typename Chain::Entry& probe) {
  int at = 0;
  if (InverseListFind<Chain>(table, buffer, probe, &at) != kZulOk) return kZulEndOfTable;
  const int n = InverseListCount<Chain>(buffer);
  for (int s = at; s < n; ++s) buffer.Symptoms[s] = buffer.Symptoms[s + 1];
  buffer.Symptoms[n] = Chain::kEnd;
  return AsOneUnit([&] { return Saved<Chain>(table, buffer, kZulRewrite); });
}

bool WordChain::SameChain(const Record& a, const Record& b) {
  return strncmp(a.Word, b.Word, sizeof a.Word) == 0;
}

void WordChain::CopyChainKey(const Record& from, Record& to) { memcpy(to.Word, from.Word, sizeof to.Word); }

#define KALVANE_INVERSE_LIST(Chain)                                                                      \
  template int InverseListCount<Chain>(const Chain::Record&);                                            \
  template int InverseListInsert<Chain>(ZulHandle, Chain::Record&, const Chain::Entry&);                 \
  template int InverseListFind<Chain>(ZulHandle, Chain::Record&, const Chain::Entry&, int*);             \
  template int InverseListRemove<Chain>(ZulHandle, Chain::Record&, const Chain::Entry&);
KALVANE_INVERSE_LIST(ExtractChain)
KALVANE_INVERSE_LIST(WordChain)
KALVANE_INVERSE_LIST(ExSpChain)
#undef KALVANE_INVERSE_LIST
