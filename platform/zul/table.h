// The generic table engine behind every Zul table call.
//
// A record kind is described once (ZulRecordKind: file extensions, codec,
// keys, text form) and registered; the typed calls of each table
// (ZulOpenCatalog, ZulFindFullSymptom, ...) are thin wrappers over the
// calls below. Every call here sets KovraError to the code it answers.
//
// Files: the data file (base + dataExt) holds the records by record number
// and a meta entry (table id, generation, next record number); the index
// file (base + indexExt) holds one ordered database per key (duplicates
// sorted by record number where the key is not unique) and the same table
// id and generation. A save commits the data file first, synced, then the
// index; an index whose stamp differs from its data file is rebuilt by the
// next open when it is behind, and otherwise answers 14 until
// ZulRebuildTable recreates it.
//
// Positions: a handle remembers the record it found last, its record
// number and the bytes of each of its keys. Next and previous under key k
// continue strictly after / before that (key bytes, record number) in key
// k's order, whatever happened to the buffer or the record since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zul.h"

struct ZulKeyDef {
  bool unique;
  // Appends the key bytes of record (see ZulKeyBuilder). Byte order of the
  // results must be the key order; at most 500 bytes.
  void (*build)(const void* record, std::string& out);
};

struct ZulRecordKind {
  const char* name;       // zultool's KIND, e.g. "catalog"
  const char* dataExt;    // ".dat"
  const char* indexExt;   // ".idx"
  size_t recordSize;      // sizeof the in-memory record
  // Appends the packed record (see ZulWriter).
  void (*pack)(const void* record, std::string& out);
  // Fills record from packed bytes; false when they do not decode.
  bool (*unpack)(std::span<const uint8_t> bytes, void* record);
  void (*clear)(void* record);
  std::vector<ZulKeyDef> keys;
  // Text form (see textform.h): the fields of one line, and back. fromLine
  // answers false with a message naming the field in error. It reads every
  // field through one ZulLineReader: zultool's help is that reader's calls.
  void (*toLine)(const void* record, std::string& line);
  bool (*fromLine)(std::string_view line, void* record, std::string& error);
};

// Registers a kind under its name; the kinds of this library are
// registered before any lookup. A second kind of the same name replaces
// the first.
void ZulRegisterKind(const ZulRecordKind& kind);
// The registered kind of that name, or nullptr.
const ZulRecordKind* ZulKindByName(std::string_view name);
std::vector<const ZulRecordKind*> ZulKinds();

// Opens a table; 0 on failure (KovraError: 12 a file missing, 14 an index
// ahead of its data file or of another table, 20 open in another process,
// 24/25 file errors). An index behind its data file, a damaged one, or
// one the data file's dirty mark of another boot distrusts is rebuilt
// first, and the report hook told (see zul.h).
// indexed = 0 needs only the data file and walks records in record-number
// order. The access flag is accepted and does not restrict the handle.
ZulHandle ZulOpenTable(const ZulRecordKind& kind, const char* base, int access, int indexed);
// Makes an empty table, or keeps the records of an existing data file and
// rebuilds its index when missing or stale; then opens it like
// ZulOpenTable.
ZulHandle ZulCreateTable(const ZulRecordKind& kind, const char* base, int access, int indexed);
// 0 found (record filled, position moved), 9 nothing there (record and
// position untouched), or an error code. Key kZulStoredOrder (-1) walks
// record numbers on any handle, indexed or not (modes 0 to 3).
int16_t ZulFindRecord(ZulHandle table, void* record, int key, int mode);
// mode 1 adds, mode 2 rewrites the record found last. 2 when a unique key
// would be duplicated (nothing written).
int16_t ZulSaveRecord(ZulHandle table, const void* record, int mode);
// Deletes the record found last; 22 when there is none.
int16_t ZulDeleteRecord(ZulHandle table);
// Recreates the index file from the data file alone; 0 on success. The
// records are read in a child process: a data file whose pages do not
// decode answers 25.
int ZulRebuildTable(const ZulRecordKind& kind, const char* base);
// 0 when the pair is whole: every record of the data file decodes, the
// index opens, matches its data file and holds one entry per record under
// every key, each under the key its record holds. Files are read in a
// child process: 25 (data) or 14 (index) for pages that do not decode,
// whatever they would do to a reader. Nothing is repaired.
int ZulCheckTable(const ZulRecordKind& kind, const char* base);
// The same for the data file alone (0, 12, 20, 24, 25): zultool reads a
// table whole this way before it dumps it.
int ZulCheckTableData(const ZulRecordKind& kind, const char* base);
// Passes a line to the report hook (zul.h), if one is set.
void ZulReport(std::string_view line);
// The boot id the dirty mark records and compares (empty: the machine's).
void ZulSetBootIdForTests(std::string_view id);
// Writes a new table from packed records (numbered 1, 2, ... in order) in
// one transaction and indexes it: the fast road of zultool's load. Fails
// (nothing written) when the data file exists.
int ZulWriteNewTable(const ZulRecordKind& kind, const char* base,
                     std::span<const std::string> packedRecords);
// A table's resources: byte strings by (id, sub-id), kept in its data file
// beside the records; index rebuilds leave them alone. Get answers 0
// found, 9 none; put adds or replaces, synced like a save.
int ZulGetTableResource(ZulHandle table, uint32_t id, uint32_t subId, std::string& bytes);
int ZulPutTableResource(ZulHandle table, uint32_t id, uint32_t subId, std::string_view bytes);
// The kind of an open handle, or nullptr.
const ZulRecordKind* ZulHandleKind(ZulHandle table);

// Closes every handle and table of the process (DbTerminate).
void ZulCloseAllTables();
// The native paths of the data and index files of every table this
// process has open now.
std::vector<std::string> ZulOpenTableFiles();

// The size of the first memory map of a file (0: the default of 64 MiB);
// maps grow when full. A file that joins a write group first gets a map of
// twice its size plus four times this. For tests of that growth.
void ZulSetInitialMapSize(size_t bytes);

// The library's own kinds, registered by the library itself.
const ZulRecordKind& ZulCatalogKind();
const ZulRecordKind& ZulMessageKind();
// Every kind of the library, in kinds.cc.
std::vector<const ZulRecordKind*> ZulBuiltinKinds();
