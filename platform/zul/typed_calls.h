// The checks shared by the typed table calls of the repertory and log
// kinds: a handle must be of the call's kind before the engine sees it.
#pragma once

#include "table.h"

inline bool ZulIsHandleOf(ZulHandle table, const ZulRecordKind& kind) {
  const ZulRecordKind* k = ZulHandleKind(table);
  // zultool opens tables with the registry's copy of a kind: same codec.
  return k && k->pack == kind.pack;
}

template <class Record>
int16_t ZulFindTyped(const ZulRecordKind& kind, ZulHandle table, Record* record, int key, int mode) {
  if (!ZulIsHandleOf(table, kind)) return static_cast<int16_t>(KovraError = kZulBadHandle);
  if (!record) return static_cast<int16_t>(KovraError = kZulBadArgument);
  return ZulFindRecord(table, record, key, mode);
}

template <class Record>
int16_t ZulSaveTyped(const ZulRecordKind& kind, ZulHandle table, const Record* record, int mode) {
  if (!ZulIsHandleOf(table, kind)) return static_cast<int16_t>(KovraError = kZulBadHandle);
  if (!record) return static_cast<int16_t>(KovraError = kZulBadArgument);
  return ZulSaveRecord(table, record, mode);
}

inline int16_t ZulDeleteTyped(const ZulRecordKind& kind, ZulHandle table) {
  if (!ZulIsHandleOf(table, kind)) return static_cast<int16_t>(KovraError = kZulBadHandle);
  return ZulDeleteRecord(table);
}
