// The catalogue of repertories: CatalogRecord with the descriptor of its
// kind stored in the record itself.
//
// Packed form: 32 bytes (reserved u16, number u16, kind u8, abbreviation
// 11, the offsets of the keynote and of the repertory descriptor in the
// packed record, 4 bytes each, 0 when absent, 8 reserved bytes), then the
// repertory descriptor (kind 1: 787 bytes) or the keynote descriptor
// (kind 2: 173 bytes).
#include <cstring>

#include "fields.h"
#include "table.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

// Both the length of the head (2+2+1+11+4+4+8) and the offset at which a descriptor starts, since
// nothing lies between the two.
constexpr size_t kHeadSize = 32;

const CatalogRecord& AsCatalog(const void* r) { return *static_cast<const CatalogRecord*>(r); }

// A kind other than 1 or 2 packs to the bare head with both offsets 0. The order of the writes is
// the format, and UnpackCatalog must read in the same order.
void PackCatalog(const void* record, std::string& out) {
  const CatalogRecord& c = AsCatalog(record);
  ZulWriter w(out);
  w.U16(c.Reserved0);
  w.U16(c.CatalogNumber);
  w.U8(c.CatalogKind);
  w.Text(c.CatalogAbbrev, sizeof c.CatalogAbbrev);
  // Bytes 16-19 point to a keynote and bytes 20-23 to a repertory, so a kind 1 record holds 0 and
  // then 32 here.
  w.U32(c.CatalogKind == 2 ? kHeadSize : 0);
  w.U32(c.CatalogKind == 1 ? kHeadSize : 0);
  w.Bytes(c.Reserved24, sizeof c.Reserved24);
  if (c.CatalogKind == 1) {
    const RepertoryDescriptor& d = c.Repertory;
    w.Text(d.Name, sizeof d.Name);
    w.U8(d.RefStyleCode);
    w.Bytes(d.Reserved, sizeof d.Reserved);
    // Seven paths of 101 bytes follow the 80 bytes of name, style code and reserved bytes, which
    // gives 787. The arrays decay to pointers in this list, so sizeof can't supply the length.
    for (const char* path : {d.SymptomPath, d.ChapterPath, d.ExtractPath, d.Word1Path, d.Word2Path,
                             d.ViewPath, d.Folder}) {
      w.Text(path, 101);
    }
  } else if (c.CatalogKind == 2) {
    w.Text(c.Keynote.Name, sizeof c.Keynote.Name);
    w.Text(c.Keynote.Path, sizeof c.Keynote.Path);
  }
}

void ClearCatalog(void* record) { memset(record, 0, sizeof(CatalogRecord)); }

// The record is cleared first, so fields the kind doesn't fill are zero. On failure it has lost
// its former content and may be partly filled.
bool UnpackCatalog(std::span<const uint8_t> bytes, void* record) {
  ClearCatalog(record);
  CatalogRecord& c = *static_cast<CatalogRecord*>(record);
  ZulReader r(bytes);
  c.Reserved0 = r.U16();
  c.CatalogNumber = r.U16();
  c.CatalogKind = r.U8();
  r.Text(c.CatalogAbbrev, sizeof c.CatalogAbbrev);
  r.Skip(8);  // the descriptor offsets follow from the kind
  r.Bytes(c.Reserved24, sizeof c.Reserved24);
  if (c.CatalogKind == 1) {
    RepertoryDescriptor& d = c.Repertory;
    r.Text(d.Name, sizeof d.Name);
    d.RefStyleCode = r.U8();
    r.Bytes(d.Reserved, sizeof d.Reserved);
    for (char* path : {d.SymptomPath, d.ChapterPath, d.ExtractPath, d.Word1Path, d.Word2Path, d.ViewPath,
                       d.Folder}) {
      r.Text(path, 101);
    }
  } else if (c.CatalogKind == 2) {
    r.Text(c.Keynote.Name, sizeof c.Keynote.Name);
    r.Text(c.Keynote.Path, sizeof c.Keynote.Path);
  }
  // The bytes must be used up exactly: 819 for kind 1, 205 for kind 2, 32 for any other kind. A
  // cut or overlong record is refused.
  return r.ok() && r.AtEnd();
}

// Key 0. The kind leads, so all entries of a kind stand together in number order: kind 1 number 3
// comes before kind 2 number 1. A lookup needs both fields filled.
void KindAndNumber(const void* record, std::string& out) {
  ZulKeyBuilder k(out);
  k.U8(AsCatalog(record).CatalogKind);
  k.U16(AsCatalog(record).CatalogNumber);
}

// Key 1. Case is folded away, so "rep1" finds "Rep1" and "rep2" can't be added beside "REP2".
void Abbreviation(const void* record, std::string& out) {
  ZulKeyBuilder(out).TextNoCase(AsCatalog(record).CatalogAbbrev, sizeof AsCatalog(record).CatalogAbbrev);
}

// NUMBER, KIND, ABBREV, then kind 1: NAME, REFSTYLE, the seven paths;
// kind 2: NAME, PATH.
void CatalogToLine(const void* record, std::string& line) {
  const CatalogRecord& c = AsCatalog(record);
  // The reserved fields get no column, so a record that goes through text comes back with them as
  // zeros.
  ZulLineWriter w;
  w.Number(c.CatalogNumber);
  w.Number(c.CatalogKind);
  w.Text(c.CatalogAbbrev, sizeof c.CatalogAbbrev);
  if (c.CatalogKind == 1) {
    const RepertoryDescriptor& d = c.Repertory;
    w.Text(d.Name, sizeof d.Name);
    w.Number(d.RefStyleCode);
    for (const char* path : {d.SymptomPath, d.ChapterPath, d.ExtractPath, d.Word1Path, d.Word2Path,
                             d.ViewPath, d.Folder}) {
      w.Text(path, 101);
    }
  } else if (c.CatalogKind == 2) {
    w.Text(c.Keynote.Name, sizeof c.Keynote.Name);
    w.Text(c.Keynote.Path, sizeof c.Keynote.Path);
  }
  line = w.line();
}

bool CatalogFromLine(std::string_view line, void* record, std::string& error) {
  ClearCatalog(record);
  CatalogRecord& c = *static_cast<CatalogRecord*>(record);
  ZulLineReader r(line);
  // The limits passed to the reader are those of the fields, so the narrowing casts lose nothing.
  c.CatalogNumber = static_cast<uint16_t>(r.Number("NUMBER", 0xFFFF));
  c.CatalogKind = static_cast<uint8_t>(r.Selector("KIND", 0xFF, {1, 2}));
  r.Text("ABBREV", c.CatalogAbbrev, sizeof c.CatalogAbbrev);
  // The kind decides what the remaining columns mean, so they are read only once number, kind and
  // abbreviation have all been accepted.
  if (r.ok() && c.CatalogKind == 1) {
    RepertoryDescriptor& d = c.Repertory;
    r.Text("NAME", d.Name, sizeof d.Name);
    d.RefStyleCode = static_cast<uint8_t>(r.Number("REFSTYLE", 0xFF));
    // The order must match the path list in CatalogToLine, as columns are told apart by position;
    // the names only label them.
    const std::pair<const char*, char*> paths[] = {
        {"SYMPTOMPATH", d.SymptomPath}, {"CHAPTERPATH", d.ChapterPath}, {"EXTRACTPATH", d.ExtractPath},
        {"WORD1PATH", d.Word1Path},     {"WORD2PATH", d.Word2Path},     {"VIEWPATH", d.ViewPath},
        {"FOLDER", d.Folder}};
    for (const auto& [name, field] : paths) r.Text(name, field, 101);
  } else if (r.ok() && c.CatalogKind == 2) {
    r.Text("NAME", c.Keynote.Name, sizeof c.Keynote.Name);
    r.Text("PATH", c.Keynote.Path, sizeof c.Keynote.Path);
  }
  // Finish comes before the result is taken, since it closes the check of the line. The error text
  // is written only on failure.
  if (!r.Finish()) error = r.error();
  return r.ok();
}

// The pack and key functions cast an untyped pointer to CatalogRecord, so a handle of another kind
// has to be turned away before they run.
bool IsCatalogHandle(ZulHandle table) { return ZulIsHandleOf(table, ZulCatalogKind()); }

// Searches with a private copy, so a failed find leaves the caller's record as it was. Errors
// found here go both to KovraError and to the return value.
int16_t FindCatalog(ZulHandle table, CatalogRecord* record, int key, int mode, bool full) {
  if (!IsCatalogHandle(table)) return static_cast<int16_t>(KovraError = kZulBadHandle);
  if (!record) return static_cast<int16_t>(KovraError = kZulBadArgument);
  CatalogRecord found = *record;  // the key fields for modes 4 and 5
  const int16_t rc = ZulFindRecord(table, &found, key, mode);
  if (rc != kZulOk) return rc;
  if (full) {
    *record = found;
    return rc;
  }
  // A plain find hands back everything except the descriptors. Don't rewrite an entry from such a
  // record: its descriptor is still the caller's old one, and packing would store that.
  record->Reserved0 = found.Reserved0;
  record->CatalogNumber = found.CatalogNumber;
  record->CatalogKind = found.CatalogKind;
  memcpy(record->CatalogAbbrev, found.CatalogAbbrev, sizeof found.CatalogAbbrev);
  memcpy(record->Reserved24, found.Reserved24, sizeof found.Reserved24);
  return rc;
}

}  // namespace

const ZulRecordKind& ZulCatalogKind() {
  // Built on the first call and shared from then on. The position in the key list is the key
  // number callers pass: 0 for kind and number, 1 for abbreviation.
  static const ZulRecordKind kind{
      "catalog", ".dat", ".idx", sizeof(CatalogRecord), &PackCatalog, &UnpackCatalog, &ClearCatalog,
      {{true, &KindAndNumber}, {true, &Abbreviation}}, &CatalogToLine, &CatalogFromLine};
  return kind;
}

ZulHandle ZulOpenCatalog(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulCatalogKind(), base, access, indexed);
}

ZulHandle ZulCreateCatalog(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulCatalogKind(), base, access, indexed);
}

int16_t ZulFindCatalog(ZulHandle table, CatalogRecord* record, int key, int mode) {
  return FindCatalog(table, record, key, mode, false);
}

int16_t ZulFindFullCatalog(ZulHandle table, CatalogRecord* record, int key, int mode) {
  return FindCatalog(table, record, key, mode, true);
}

int16_t ZulSaveCatalog(ZulHandle table, const CatalogRecord* record, int mode) {
  if (!IsCatalogHandle(table)) return static_cast<int16_t>(KovraError = kZulBadHandle);
  return ZulSaveRecord(table, record, mode);
}

// No key is passed: the entry to delete is the one the table stands on, so a successful find must
// come first.
int16_t ZulDeleteCatalog(ZulHandle table) {
  if (!IsCatalogHandle(table)) return static_cast<int16_t>(KovraError = kZulBadHandle);
  return ZulDeleteRecord(table);
}

void ZulClearCatalog(CatalogRecord* record) {
  if (record) ClearCatalog(record);
}

// Access and indexed are accepted but have no effect on the rebuild.
int ZulRebuildCatalog(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulCatalogKind(), base);
}
