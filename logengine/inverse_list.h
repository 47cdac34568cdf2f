// The one rule that keeps an inverse-list chain ordered, for the three
// chained tables (extraction, word index, symptom relations).
//
// Across a chain's records, in continuation order, the entries ascend by
// symptom number, then position, both unsigned; equal keys may repeat (a
// new equal entry goes before the old ones). A record of 249 or more
// entries is split at the insertion point, and the records that follow it
// without a gap are renumbered, so no gap opens. A chain is read by key
// range, so one with a gap (from an older file) is still read whole.
//
// Each call takes the table and a work buffer whose chain-key fields name
// the chain (the continuation is ignored); on return the buffer holds the
// record last read or written and the table's position is on it.
//
// An insertion or a removal is one unit of change (ZulUnitBegin): a kill
// leaves the chain as it was or as it became, never between. Inside a
// caller's unit it joins that unit, so a failed insertion or removal
// undoes every save of the caller's unit too.
#pragma once

#include <cstdint>

#include "zul.h"

// Answered (and set in KovraError) when a split would need a 257th record
// in a chain: the continuation number has 8 bits, so it is never wrapped.
constexpr int kChainTooLong = 40;

// A record splits once it holds this many entries.
constexpr int kChainSplitAt = 249;

// How the rule reaches one kind of chained record.
struct ExtractChain {
  using Record = ExtractRecord;
  using Entry = ExtractSymptom;
  static int16_t Find(ZulHandle table, Record& r, int mode) {
    int entries = 0;
    return ZulFindFullExtract(table, &r, 0, mode, &entries);
  }
  static int16_t Save(ZulHandle table, const Record& r, int mode) { return ZulSaveExtract(table, &r, mode); }
  static void Clear(Record& r) { ZulClearExtract(&r); }
  static bool IsEnd(const Entry& e) { return ZulIsLastExtractSymptom(&e) == 2; }
  static constexpr Entry kEnd = kExtractEnd;
  static bool SameChain(const Record& a, const Record& b) { return a.RemedyNumber == b.RemedyNumber; }
  static void CopyChainKey(const Record& from, Record& to) { to.RemedyNumber = from.RemedyNumber; }
  // An entry of a remedy is one symptom after one author.
  static bool Matches(const Entry& e, const Entry& probe) {
    return e.SymptomNumber == probe.SymptomNumber && e.SymptomPosition == probe.SymptomPosition &&
           (e.AuthorNumber & 0x7FFF) == (probe.AuthorNumber & 0x7FFF);
  }
};

struct WordChain {
  using Record = WordRecord;
  using Entry = WordSymptom;
  static int16_t Find(ZulHandle table, Record& r, int mode) { return ZulFindFullWord(table, &r, 0, mode, nullptr); }
  static int16_t Save(ZulHandle table, const Record& r, int mode) { return ZulSaveWord(table, &r, mode); }
  static void Clear(Record& r) { ZulClearWord(&r); }
  static bool IsEnd(const Entry& e) { return ZulIsLastWordSymptom(&e) == 2; }
  static constexpr Entry kEnd = kWordEnd;
  static bool SameChain(const Record& a, const Record& b);
  static void CopyChainKey(const Record& from, Record& to);
  static bool Matches(const Entry& e, const Entry& probe) {
    return e.SymptomNumber == probe.SymptomNumber && e.SymptomPosition == probe.SymptomPosition;
  }
};

struct ExSpChain {
  using Record = ExSpRecord;
  using Entry = ExSpSymptom;
  static int16_t Find(ZulHandle table, Record& r, int mode) {
    int entries = 0;
    return ZulFindFullExSp(table, &r, 0, mode, &entries);
  }
  static int16_t Save(ZulHandle table, const Record& r, int mode) { return ZulSaveExSp(table, &r, mode); }
  static void Clear(Record& r) { ZulClearExSp(&r); }
  static bool IsEnd(const Entry& e) { return ZulIsLastExSpSymptom(&e) == 2; }
  static constexpr Entry kEnd = kExSpEnd;
  static bool SameChain(const Record& a, const Record& b) {
    return a.SymptomNumber == b.SymptomNumber && a.SymptomPosition == b.SymptomPosition &&
           a.Direction == b.Direction;
  }
  static void CopyChainKey(const Record& from, Record& to) {
    to.SymptomNumber = from.SymptomNumber;
    to.SymptomPosition = from.SymptomPosition;
    to.Direction = from.Direction;
  }
  static bool Matches(const Entry& e, const Entry& probe) {
    return e.SymptomNumber == probe.SymptomNumber && e.SymptomPosition == probe.SymptomPosition;
  }
};

// The entries of a record: the slots before its end entry, at most 300.
template <class Chain>
int InverseListCount(const typename Chain::Record& record);

// Inserts entry into the chain named by buffer. 0 on success, else the
// code of the first failed save or of the unit's commit, or kChainTooLong;
// on a failure the chain is as it was.
template <class Chain>
int InverseListInsert(ZulHandle table, typename Chain::Record& buffer, const typename Chain::Entry& entry);

// Finds the first entry of the chain that matches probe (the symptom key,
// and for extracts the author without bit 15). 0 with buffer holding its
// record (a rewrite changes that record) and *slot its index; kZulEndOfTable
// when the chain holds none.
template <class Chain>
int InverseListFind(ZulHandle table, typename Chain::Record& buffer, const typename Chain::Entry& probe, int* slot);

// Removes the first matching entry: 0 removed (buffer holds the rewritten
// record, which stays in the table even when emptied), kZulEndOfTable when
// the chain holds none (nothing changed, and a caller's unit goes on), or
// the code of the failed save.
template <class Chain>
int InverseListRemove(ZulHandle table, typename Chain::Record& buffer, const typename Chain::Entry& probe);
