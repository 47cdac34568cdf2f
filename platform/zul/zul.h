// The repertory data library: tables of records with ordered keys, the
// message table, and the date, time and text helpers the program relies on.
//
// A table is a data file (base + ".dat") holding the records by record
// number and a derived index file (base + ".idx") holding one ordered key
// database per key number. Both are LMDB files. The index can always be
// recreated from the data file (the rebuild calls).
//
// Every table, rebuild and create call sets KovraError (0 on success).
// KovraMessage and the date, time and text helpers leave it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records.h"

using ZulHandle = uint32_t;  // 0 = no table

// The code of the last table, rebuild, create or MsgOpen call.
extern int KovraError;

// Codes of KovraError and of the find, save and delete calls.
enum ZulCode : int {
  kZulOk = 0,
  kZulDuplicateKey = 2,    // an add or rewrite would duplicate a unique key
  kZulEndOfTable = 9,      // find: no such record, or the end of the table
  kZulFileMissing = 12,    // the data or the index file of the table is missing
  kZulIndexStale = 14,     // the index does not match its data file
  kZulInUse = 20,          // another process has the table open
  kZulBadHandle = 21,      // no open table has this handle
  kZulNoCurrent = 22,      // rewrite or delete with no record found before
  kZulBadArgument = 23,    // unknown mode, key number or record
  kZulIoError = 24,        // the file could not be read or written
  kZulCorrupt = 25,        // a record in the data file cannot be decoded
  kZulNotOpen = 26,        // the library was not initialized
  kZulRedo = 27,           // inside a unit: a map is full; end the unit undone,
                           // commit the group (the maps grow), do the unit again
};

// Find modes.
enum ZulMode : int {
  kZulFirst = 0,
  kZulPrevious = 1,
  kZulNext = 2,
  kZulLast = 3,
  kZulEqual = 4,
  kZulAtOrAfter = 5,
};

// The key number of the stored (record-number) order, on every handle, with
// or without its index: modes 0 to 3 only (4 and 5 answer kZulBadArgument).
// A next or previous under it goes on from the position, wherever found.
inline constexpr int kZulStoredOrder = -1;

// A handle's position is the record it found last, at the key it had when
// found. A rewrite or a delete leaves the position there, so previous and
// next go on from that old key even when the rewrite moved the record
// under the key walked. A walk that moves each record against its own
// direction (keys raised while walking down from the last record with
// previous, as a renumbering that makes room does; keys lowered while
// walking up with next) meets every record once. One that moves records
// the way it walks meets them again further on.
//
// The position is one record with all its keys, not an entry of the key
// it was found by: a find under one key leaves the same position under
// every key, so a find by key 0 and then next (or previous) under key 1
// goes on from that record's own key-1 entry, in (key, record number)
// order among duplicates. Finds that fail leave the position as it was.
// A handle opened without its index walks record numbers under every key.
// A next or previous with nothing written to the table since the handle's
// last find is one step of a cursor kept for the handle; any write to the
// table through any handle, and any unit or commit or abort of a group
// holding it, drops that cursor, and the step is then searched from the
// stored key as above, with the same result.

// Save modes.
enum ZulSaveMode : int { kZulAdd = 1, kZulRewrite = 2 };

// ---- write groups --------------------------------------------------------
// A group gathers many changes into one write transaction on each file it
// touches, data and index, so that a long job commits at checkpoints
// rather than at every save. While a group is open:
// - every save, rewrite and delete through any handle goes into the
//   group's transaction of that file, and every find through any handle of
//   such a table goes through it too and sees those writes; no read
//   transaction is opened on such a file;
// - the group keeps every table it touched open until it ends, even when
//   their handles are closed;
// - changes are made in units (ZulUnitBegin / ZulUnitEnd): one unit is
//   one change (a log record), a nested transaction on each file it
//   touches, kept or undone whole.
// ZulGroupCommit commits every data file touched, each synced and each
// recording the checkpoint number (when not 0) in the same commit, the
// chained and other tables before the symptom tables (whose contents the
// others are derived from), then the index files; the group stays open
// for more units. With a checkpoint number, every table the group has
// touched since it began records it, changed since the last commit or
// not, so that the tables of one job agree. A map that fills inside a
// unit answers kZulRedo from the save, which changes nothing: the caller
// ends the unit undone, commits, and does the unit again (the maps are
// grown at that commit). A save answers kZulRedo already when it could
// leave too little room for the commit (a group's transaction that fills
// its map cannot commit at all), and a save in a group outside a unit
// can answer it too. A save that fails inside a group changes nothing.
// A table whose file holds uncommitted changes of the group is not
// rebuilt (kZulBadArgument). ZulCloseAllTables and DbTerminate drop an
// open group as ZulGroupAbort does. Outside a group every call behaves as
// it always did: each save is its own synced commit.
//
// What a crash can lose. A process killed inside a group loses every
// change since the last commit, and nothing committed. A kill inside a
// commit, between the commits of its files, can leave the data files of
// one checkpoint at two consecutive checkpoints: those committed before
// the kill at the new one, the others (the symptom tables last) at the
// one before; each data file's checkpoint number (ZulTableCheckpoint)
// says which, and an index whose data file committed without it is
// behind and rebuilt at the next open. A power loss can lose in addition
// the index files' last commits, which are not synced (see the dirty mark
// below); the data files hold every commit that ZulGroupCommit answered 0
// for.
//
// Answers 0 or a code; ZulGroupBegin answers kZulBadArgument when a group
// is open already.
int ZulGroupBegin();
bool ZulGroupOpen();
// Commits what the group holds (its open unit, if any, is refused with
// kZulBadArgument, as is a commit with no group open). end 1 ends the
// group after the commit (its tables are released). A failed commit
// (kZulIoError and the like) drops every transaction not yet committed
// and ends the group: the files it had not reached are as at the last
// commit, the data files committed before the failure are at the new
// checkpoint, and their indexes, if left behind, answer 14 until rebuilt
// (an open heals them).
int ZulGroupCommit(uint32_t checkpoint, int end);
// Drops every change since the last commit and ends the group.
void ZulGroupAbort();
// A unit of change. Outside a group, ZulUnitBegin opens a group of its
// own, which ZulUnitEnd commits (keep 1) or drops (keep 0) and ends, so a
// change of several saves is whole or not at all even when nobody grouped
// it. Units do not nest: a unit begun inside a unit joins it, and its
// ZulUnitEnd(0) undoes the whole unit at the outer end, whose keep 1 then
// answers kZulBadArgument. ZulUnitEnd with no unit open answers
// kZulBadArgument. A unit's own group commits as ZulGroupCommit(0, 1).
int ZulUnitBegin();
int ZulUnitEnd(int keep);
// Whether a write of the open unit answered kZulRedo: its caller may have
// taken that for a failure, so the unit is to be undone and done again
// after a commit, whatever the caller made of it.
bool ZulUnitRedoAsked();
// The checkpoint number the table's data file recorded last (0: none);
// inside a group, the last committed one. Sets KovraError.
uint32_t ZulTableCheckpoint(ZulHandle table);
// Makes an open table one of the group's before it is written to, so that
// each commit of the group records its checkpoint in that table too, and
// the tables of one job always agree unless a commit was cut short.
int ZulGroupJoin(ZulHandle table);
// Test programs can make saves and commits fail, or end the process at a
// counted save or file commit: fault_hook.h (library zul_fault_hook).

// ---- healing and damaged files -------------------------------------------
// An open heals its table's index, under the table's lock, before it
// answers, and tells the report hook one line naming the data file:
// - an index behind its data file (same table, older generation: the
//   process ended between the data commit and the index commit);
// - a damaged index (not an LMDB file, or shorter than its header states);
// - an index the data file's dirty mark distrusts. Index commits are not
//   synced, so a power loss can take index writes whose data commits
//   survived, with a stamp that still matches. The data file therefore
//   carries a mark: dirty, with the machine's boot id, from the data
//   commit that first changes the table after its index was synced; clean
//   once the index has been synced (when the table's last handle closes,
//   at ZulSyncIndexes, after a rebuild). An open that finds the mark dirty
//   with another boot id rebuilds the index.
// The mark does not cover files that lose writes while this machine keeps
// running: a network share whose server restarts, or a removable disk
// pulled out, can drop index writes under the same boot id, and such an
// index is trusted while its stamp matches (zultool check finds it, and
// rebuild repairs it). Nor does it cover the data file itself.
// An index ahead of its data file (an older data file put back) or of
// another table is not rebuilt: the open answers 14. A missing index
// answers 12 to an indexed open as before.
//
// A data file that is not an LMDB file, or shorter than its header states,
// answers 25 to every call that opens it; it is never mapped. Its records
// come back only from the backup (the index can always be rebuilt).
using ZulReportHook = void (*)(std::string_view line);
// nullptr: reports are dropped.
void ZulSetReportHook(ZulReportHook hook);
// Syncs the index of every table this process has open and marks their
// data files clean, for the end of a run. Not inside a group.
void ZulSyncIndexes();

// Library life cycle. DbInitialize answers 0 on success.
int16_t DbInitialize(uint16_t buffers, uint16_t files, uint16_t sectors, const char* application,
                     const char* lockingFile, long extendSize);
void DbSwitch(const char* application);
void DbTerminate(const char* application);
// Releases up to n of the library's open files; every handle stays valid.
void DbVirtualClose(int n);

// Any handle, the message table's too. 0 or a closed handle is harmless.
void DbCloseFile(ZulHandle handle);
long DbCountEntries(ZulHandle handle);

// The catalogue of repertories. The plain find fills the catalogue fields
// only; the full find fills the descriptors too.
ZulHandle ZulOpenCatalog(const char* base, int access, int indexed);
ZulHandle ZulCreateCatalog(const char* base, int access, int indexed);
int16_t ZulFindCatalog(ZulHandle table, CatalogRecord* record, int key, int mode);
int16_t ZulFindFullCatalog(ZulHandle table, CatalogRecord* record, int key, int mode);
int16_t ZulSaveCatalog(ZulHandle table, const CatalogRecord* record, int mode);
int16_t ZulDeleteCatalog(ZulHandle table);
void ZulClearCatalog(CatalogRecord* record);
int ZulRebuildCatalog(const char* base, int access, int indexed);

// The message table: texts by (id, language).
ZulHandle MsgOpen(const char* base, int access, int indexed);
// Fills buffer (106 bytes) with the text at offset 5, at most 100
// characters, and answers buffer + 5. A missing id gives an empty text.
char* KovraMessage(ZulHandle table, long id, int language, char* buffer);
int ZulRebuildMessage(const char* base, int access, int indexed);

// Dates are day numbers: day 1 is 1 January of the year 1 (proleptic
// Gregorian), so every real date lies far above 29000; below that a day
// number counts as no date. Times are seconds since midnight.
void DateToday(long* day);
// Formats with a pattern of dd, mm and yyyy (or yy) and any separators,
// for example "dd.mm.yyyy". The language is accepted for the family's
// calls and does not change the digits.
char* DateLongToChar(int language, long day, const char* format, char* out);
// Nonzero when text is a valid date in the format; then *day is set.
int DateCharToLong(int language, long* day, const char* format, const char* text);
// The four numbers of an eight-digit stamp that sorts by date: century,
// year within the century, month, day.
void DateLongToYMD(long day, int* century, int* year, int* month, int* dayOfMonth);
void TimeNow(long* seconds);
// Formats "hh:mm:ss" (the only format the program uses).
char* TimeLongToChar(int language, long seconds, const char* format, char* out);

// Texts are 8-bit, in the Windows-1252 code page: accented letters change
// case too.
char* DbToUpper(char* text);
char* DbToLower(char* text);
int ToLowerWin(int character);
int ToUpperWin(int character);
// Removes every trailing occurrence of character.
char* StrRemoveTrailer(char* text, int character);
// Removes count characters at position (0-based).
char* StrCut(char* text, int position, int count);
// Inserts insertion before position (0-based).
char* StrInsert(char* text, const char* insertion, int position);

// Whether a text output (a listing, a report, an error file) may be written
// at path, a stored path: false when it names the data or index file of a
// table open in this process, or one of the paths in taken (the other
// outputs of the same job, the files of a log or table about to be read).
// Paths compare as the file layer opens them: case ignored where the exact
// name is missing, "." and ".." resolved, links followed, and an existing
// file by its identity. Nothing is opened and KovraError is left alone.
// Every writer of text output asks before it opens anything for writing,
// so an output can never truncate a table under the program.
bool ZulOutputPathAllowed(std::string_view path, std::span<const std::string> taken = {});
#include "chain_records.h"
#include "catalog_records.h"
#include "symptom_records.h"
#include "rlog_records.h"
#include "repertory_records.h"
#include "cases_records.h"
#include "own_records.h"
