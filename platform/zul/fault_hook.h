// The data library's fault hook, for tests only: it lives in the library
// zul_fault_hook, which test programs link beside zul; the program and
// zultool never contain it. Each call arms one fault for this process (a
// forked child inherits what is armed); counts start at the call, and a
// fault fires once. k is 1 for the next event.
#pragma once

#include "table.h"

// The k-th write (save, rewrite, delete or resource put, in a group or
// not) of the table at base answers kZulIoError and changes nothing.
void ZulFaultFailSave(const ZulRecordKind& kind, const char* base, int k);
// Ends the process with _exit(status) right after the k-th write made
// inside a group (a unit's own group counts) has answered 0.
void ZulFaultExitAfterGroupSave(int k, int status);
// The k-th file commit of the group commits to come (data and index files
// alike, in their commit order) fails as an I/O error would: the commit
// answers kZulIoError and the group ends.
void ZulFaultFailFileCommit(int k);
// Ends the process with _exit(status) right after the k-th file commit of
// the group commits to come.
void ZulFaultExitAfterFileCommit(int k, int status);
// Disarms every fault.
void ZulFaultDisarm();
