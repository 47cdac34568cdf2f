// The cases kinds "cas1" (case headers) and "cas2" (case entries): codecs,
// keys, text forms and the typed table calls.
//
// Cas1 packed: a 32-byte head at the family's offsets (state u16 at 0,
// case number u16 at 2, Long1 i32 at 4, Long2 i32 at 8, the ten counts
// u16 from 12), then the name, the text and the ten clipboard names, each
// as a u16 length and its bytes.
//
// Cas2 packed: a 24-byte head at the family's offsets (zeros at 0, case
// number u16 at 2, position u16 at 4, Attr7 u16 at 6, Attr9 i32 at 8,
// Attr6 u16 at 12, clipboard u8 at 14, Attr2 to Attr5 u8 at 15 to 18,
// Attr8 u8 at 19, Attr1 i8 at 20, Attr10 and Attr11 u8 at 21 and 22, a
// zero at 23), then Text1 and Text2 each as a u16 length and its bytes,
// then a u32 entry count and the remedy entries, 6 bytes each (remedy
// u16, Value16 u16, Value8 u8, a zero), without the end entry. Most texts
// are short: full widths would make every entry over 2 KB.
//
// The engine copies records as plain bytes, so the cas2 kind's in-memory
// record is Cas2Image, the fields and a pointer to the list, as the
// symptom kind does: packing reads the caller's list, unpacking and
// fromLine leave the list in storage of this thread, which the typed calls
// copy into the caller's record at once.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <new>

#include "cases_records.h"
#include "fields.h"
#include "table.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

int16_t Fail(int code) { return static_cast<int16_t>(KovraError = code); }

struct TextField {
  char* text;
  size_t width;  // with the NUL
};

void PackText(ZulWriter& w, const TextField& t) {
  const size_t n = strnlen(t.text, t.width - 1);
  w.U16(static_cast<uint16_t>(n));
  w.Bytes(t.text, n);
}

bool UnpackText(ZulReader& r, const TextField& t) {
  const size_t n = r.U16();
  if (n >= t.width) return false;
  r.Bytes(t.text, n);
  return r.ok() && strnlen(t.text, n) == n;
}

// ---- cas1 ------------------------------------------------------------------

const Cas1Record& AsCas1(const void* r) { return *static_cast<const Cas1Record*>(r); }

std::array<TextField, 2 + kCasClipboards> Cas1Texts(Cas1Record& c) {
  std::array<TextField, 2 + kCasClipboards> texts{{{c.Name, sizeof c.Name}, {c.Text, sizeof c.Text}}};
  for (size_t i = 0; i < kCasClipboards; ++i) texts[2 + i] = {c.ClipboardNames[i], sizeof c.ClipboardNames[i]};
  return texts;
}

std::array<TextField, 2 + kCasClipboards> Cas1Texts(const Cas1Record& c) {
  return Cas1Texts(const_cast<Cas1Record&>(c));
}

void PackCas1(const Cas1Record& c, std::string& out) {
  ZulWriter w(out);
  w.U16(c.State);
  w.U16(c.CaseNumber);
  w.I32(c.Long1);
  w.I32(c.Long2);
  for (uint16_t count : c.ClipboardCounts) w.U16(count);
  for (const TextField& t : Cas1Texts(c)) PackText(w, t);
}

bool UnpackCas1(std::span<const uint8_t> bytes, Cas1Record& c) {
  c = Cas1Record{};
  ZulReader r(bytes);
  c.State = r.U16();
  c.CaseNumber = r.U16();
  c.Long1 = r.I32();
  c.Long2 = r.I32();
  for (uint16_t& count : c.ClipboardCounts) count = r.U16();
  for (const TextField& t : Cas1Texts(c)) {
    if (!UnpackText(r, t)) return false;
  }
  return r.ok() && r.AtEnd();
}

// STATE, CASENUMBER, LONG1, LONG2, COUNT1 to COUNT10, NAME, TEXT,
// CLIPNAME1 to CLIPNAME10: numbers decimal (LONG1 and LONG2 signed), texts
// escaped as every text of the form is, so line breaks and '|' in a name
// or a text come back as they were. A case with two named clipboards
// (tabs shown as blanks, the empty names as ""):
// 0 7 0 0 2 1 0 0 0 0 0 0 0 0 Headache Worse\x{0A}at|night Head Sleep "" ...
void Cas1ToLine(const Cas1Record& c, std::string& line) {
  ZulLineWriter w;
  w.Number(c.State);
  w.Number(c.CaseNumber);
  w.SignedNumber(c.Long1);
  w.SignedNumber(c.Long2);
  for (uint16_t count : c.ClipboardCounts) w.Number(count);
  for (const TextField& t : Cas1Texts(c)) w.Text(t.text, t.width);
  line = w.line();
}

bool Cas1FromLine(std::string_view line, Cas1Record& c, std::string& error) {
  c = Cas1Record{};
  ZulLineReader r(line);
  c.State = static_cast<uint16_t>(r.Number("STATE", 0xFFFF));
  c.CaseNumber = static_cast<uint16_t>(r.Number("CASENUMBER", 0xFFFF));
  c.Long1 = static_cast<int32_t>(r.SignedNumber("LONG1", INT32_MIN, INT32_MAX));
  c.Long2 = static_cast<int32_t>(r.SignedNumber("LONG2", INT32_MIN, INT32_MAX));
  static constexpr const char* kCounts[kCasClipboards] = {"COUNT1", "COUNT2", "COUNT3", "COUNT4", "COUNT5",
                                                          "COUNT6", "COUNT7", "COUNT8", "COUNT9", "COUNT10"};
  for (size_t i = 0; i < kCasClipboards; ++i) {
    c.ClipboardCounts[i] = static_cast<uint16_t>(r.Number(kCounts[i], 0xFFFF));
  }
  static constexpr const char* kTexts[2 + kCasClipboards] = {
      "NAME",      "TEXT",      "CLIPNAME1", "CLIPNAME2", "CLIPNAME3", "CLIPNAME4",
      "CLIPNAME5", "CLIPNAME6", "CLIPNAME7", "CLIPNAME8", "CLIPNAME9", "CLIPNAME10"};
  size_t i = 0;
  for (const TextField& t : Cas1Texts(c)) r.Text(kTexts[i++], t.text, t.width);
  if (!r.Finish()) error = r.error();
  return r.ok();
}

void PackCas1Image(const void* record, std::string& out) { PackCas1(AsCas1(record), out); }
bool UnpackCas1Image(std::span<const uint8_t> bytes, void* record) {
  return UnpackCas1(bytes, *static_cast<Cas1Record*>(record));
}
void ClearCas1Image(void* record) { *static_cast<Cas1Record*>(record) = Cas1Record{}; }
void Cas1ImageToLine(const void* record, std::string& line) { Cas1ToLine(AsCas1(record), line); }
bool Cas1ImageFromLine(std::string_view line, void* record, std::string& error) {
  return Cas1FromLine(line, *static_cast<Cas1Record*>(record), error);
}

// Key 0: the case number, unique: it names the case to its entries.
void CaseNumberKey(const void* record, std::string& out) { ZulKeyBuilder(out).U16(AsCas1(record).CaseNumber); }

// Key 1: the name, unique and byte for byte. A merge that adds a case
// whose name the destination holds is refused (2) and retries the name
// with a "+", so two cases of one file never share a name. Every header
// takes part, an empty name too: a file holds at most one such header.
void NameKey(const void* record, std::string& out) {
  ZulKeyBuilder(out).Text(AsCas1(record).Name, kCas1NameSize);
}

// ---- cas2 ------------------------------------------------------------------

struct Cas2Image : Cas2Fields {
  const Cas2RemedList* List;  // nullptr: no entry
};

thread_local Cas2RemedList tUnpacked;
thread_local Cas2RemedList tFromLine;

bool IsEnd(const Cas2Remed& e) { return e.Remedy == 0 && e.Value16 == 0 && e.Value8 == 0; }

// The entries before the end entry.
std::span<const Cas2Remed> Entries(const Cas2RemedList* list) {
  if (!list) return {};
  const auto end = std::find_if(list->begin(), list->end(), IsEnd);
  return {list->data(), static_cast<size_t>(end - list->begin())};
}

std::array<TextField, 2> Cas2Texts(Cas2Fields& f) {
  return {{{f.Text1, sizeof f.Text1}, {f.Text2, sizeof f.Text2}}};
}
std::array<TextField, 2> Cas2Texts(const Cas2Fields& f) { return Cas2Texts(const_cast<Cas2Fields&>(f)); }

void PackCas2(const Cas2Fields& f, std::span<const Cas2Remed> entries, std::string& out) {
  ZulWriter w(out);
  w.Zeros(2);
  w.U16(f.CaseNumber);
  w.U16(f.Position);
  w.U16(f.Attr7);
  w.I32(f.Attr9);
  w.U16(f.Attr6);
  w.U8(f.Clipboard);
  w.U8(f.Attr2);
  w.U8(f.Attr3);
  w.U8(f.Attr4);
  w.U8(f.Attr5);
  w.U8(f.Attr8);
  w.U8(static_cast<uint8_t>(f.Attr1));
  w.U8(f.Attr10);
  w.U8(f.Attr11);
  w.Zeros(1);
  for (const TextField& t : Cas2Texts(f)) PackText(w, t);
  w.U32(static_cast<uint32_t>(entries.size()));
  for (const Cas2Remed& e : entries) {
    w.U16(e.Remedy);
    w.U16(e.Value16);
    w.U8(e.Value8);
    w.Zeros(1);
  }
}

bool UnpackCas2(std::span<const uint8_t> bytes, Cas2Fields& f, Cas2RemedList& list) {
  f = Cas2Fields{};
  list.clear();
  ZulReader r(bytes);
  r.Skip(2);
  f.CaseNumber = r.U16();
  f.Position = r.U16();
  f.Attr7 = r.U16();
  f.Attr9 = r.I32();
  f.Attr6 = r.U16();
  f.Clipboard = r.U8();
  f.Attr2 = r.U8();
  f.Attr3 = r.U8();
  f.Attr4 = r.U8();
  f.Attr5 = r.U8();
  f.Attr8 = r.U8();
  f.Attr1 = static_cast<int8_t>(r.U8());
  f.Attr10 = r.U8();
  f.Attr11 = r.U8();
  r.Skip(1);
  for (const TextField& t : Cas2Texts(f)) {
    if (!UnpackText(r, t)) return false;
  }
  const uint32_t count = r.U32();
  if (!r.ok() || r.Remaining() != size_t{count} * 6) return false;
  list.reserve(size_t{count} + 1);
  for (uint32_t i = 0; i < count; ++i) {
    Cas2Remed e{};
    e.Remedy = r.U16();
    e.Value16 = r.U16();
    e.Value8 = r.U8();
    r.Skip(1);
    list.push_back(e);
  }
  list.push_back(kCas2RemedEnd);
  return r.ok() && r.AtEnd();
}

// CASENUMBER, CLIPBOARD, POSITION, ATTR1 to ATTR8, TEXT1, TEXT2, ATTR9,
// ATTR10, ATTR11, REMEDS: the order of the repair's dump line, numbers
// decimal (ATTR1 and ATTR9 signed), texts escaped as every text of the
// form is. REMEDS lists the entries before the end entry as
// "remedy:value16:value8" joined by ",", empty for none. An entry of case
// 7, clipboard 1 (stored 0), with two remedies (tabs shown as blanks, the
// empty TEXT2 as ""):
// 7 0 1 1 0 0 0 0 0 0 0 Throbbing "" 0 0 0 12:3:1,40:1:0
void Cas2ToLine(const Cas2Fields& f, std::span<const Cas2Remed> entries, std::string& line) {
  ZulLineWriter w;
  w.Number(f.CaseNumber);
  w.Number(f.Clipboard);
  w.Number(f.Position);
  w.SignedNumber(f.Attr1);
  for (uint64_t v : {uint64_t{f.Attr2}, uint64_t{f.Attr3}, uint64_t{f.Attr4}, uint64_t{f.Attr5},
                     uint64_t{f.Attr6}, uint64_t{f.Attr7}, uint64_t{f.Attr8}}) {
    w.Number(v);
  }
  for (const TextField& t : Cas2Texts(f)) w.Text(t.text, t.width);
  w.SignedNumber(f.Attr9);
  w.Number(f.Attr10);
  w.Number(f.Attr11);
  std::string remeds;
  for (const Cas2Remed& e : entries) {
    if (!remeds.empty()) remeds.push_back(',');
    remeds += std::to_string(e.Remedy) + ':' + std::to_string(e.Value16) + ':' + std::to_string(e.Value8);
  }
  w.Text(remeds.c_str(), remeds.size() + 1);
  line = w.line();
}

constexpr const char* kEntryForm = "remedy:value16:value8, not all three 0";

// One "remedy:value16:value8" entry.
bool ParseEntry(std::string_view text, Cas2Remed& e) {
  uint32_t parts[3];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    const auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc{} || next == p) return false;
    p = next;
    if (i < 2) {
      if (p == end || *p != ':') return false;
      ++p;
    }
  }
  if (p != end || parts[0] > 0xFFFF || parts[1] > 0xFFFF || parts[2] > 0xFF) return false;
  e = Cas2Remed{static_cast<uint16_t>(parts[0]), static_cast<uint16_t>(parts[1]), static_cast<uint8_t>(parts[2])};
  return !IsEnd(e);
}

bool Cas2FromLine(std::string_view line, Cas2Fields& f, Cas2RemedList& list, std::string& error) {
  f = Cas2Fields{};
  list.clear();
  ZulLineReader r(line);
  f.CaseNumber = static_cast<uint16_t>(r.Number("CASENUMBER", 0xFFFF));
  f.Clipboard = static_cast<uint8_t>(r.Number("CLIPBOARD", 0xFF));
  f.Position = static_cast<uint16_t>(r.Number("POSITION", 0xFFFF));
  f.Attr1 = static_cast<int8_t>(r.SignedNumber("ATTR1", INT8_MIN, INT8_MAX));
  f.Attr2 = static_cast<uint8_t>(r.Number("ATTR2", 0xFF));
  f.Attr3 = static_cast<uint8_t>(r.Number("ATTR3", 0xFF));
  f.Attr4 = static_cast<uint8_t>(r.Number("ATTR4", 0xFF));
  f.Attr5 = static_cast<uint8_t>(r.Number("ATTR5", 0xFF));
  f.Attr6 = static_cast<uint16_t>(r.Number("ATTR6", 0xFFFF));
  f.Attr7 = static_cast<uint16_t>(r.Number("ATTR7", 0xFFFF));
  f.Attr8 = static_cast<uint8_t>(r.Number("ATTR8", 0xFF));
  r.Text("TEXT1", f.Text1, sizeof f.Text1);
  r.Text("TEXT2", f.Text2, sizeof f.Text2);
  f.Attr9 = static_cast<int32_t>(r.SignedNumber("ATTR9", INT32_MIN, INT32_MAX));
  f.Attr10 = static_cast<uint8_t>(r.Number("ATTR10", 0xFF));
  f.Attr11 = static_cast<uint8_t>(r.Number("ATTR11", 0xFF));
  const std::string remeds = r.List("REMEDS", kEntryForm);
  if (r.ok() && !ZulParseEntryList(remeds, kEntryForm, ParseEntry, list, error)) return false;
  list.push_back(kCas2RemedEnd);
  if (!r.Finish()) error = r.error();
  return r.ok();
}

const Cas2Image& AsCas2(const void* r) { return *static_cast<const Cas2Image*>(r); }

void PackCas2Image(const void* record, std::string& out) {
  PackCas2(AsCas2(record), Entries(AsCas2(record).List), out);
}

bool UnpackCas2Image(std::span<const uint8_t> bytes, void* record) {
  auto* image = new (record) Cas2Image{};
  image->List = &tUnpacked;
  return UnpackCas2(bytes, *image, tUnpacked);
}

void ClearCas2Image(void* record) { new (record) Cas2Image{}; }

void Cas2ImageToLine(const void* record, std::string& line) {
  Cas2ToLine(AsCas2(record), Entries(AsCas2(record).List), line);
}

bool Cas2ImageFromLine(std::string_view line, void* record, std::string& error) {
  auto* image = new (record) Cas2Image{};
  image->List = &tFromLine;
  return Cas2FromLine(line, *image, tFromLine, error);
}

// Key 0: (case number, clipboard, position), unique: an entry's place. A
// case's entries stand together, clipboard by clipboard, so mode 5 from
// (n, 0, 0) reaches case n's first entry.
void EntryKey(const void* record, std::string& out) {
  ZulKeyBuilder k(out);
  k.U16(AsCas2(record).CaseNumber);
  k.U8(AsCas2(record).Clipboard);
  k.U16(AsCas2(record).Position);
}

Cas2Image ImageOf(const Cas2Record& record) {
  Cas2Image image{};
  static_cast<Cas2Fields&>(image) = record;
  image.List = &record.RemedyList;
  return image;
}

}  // namespace

const ZulRecordKind& ZulCas1Kind() {
  static const ZulRecordKind kind{"cas1",         ".da1",           ".id1",
                                  sizeof(Cas1Record), &PackCas1Image, &UnpackCas1Image,
                                  &ClearCas1Image, {{true, &CaseNumberKey}, {true, &NameKey}},
                                  &Cas1ImageToLine, &Cas1ImageFromLine};
  return kind;
}

const ZulRecordKind& ZulCas2Kind() {
  static const ZulRecordKind kind{"cas2",          ".da2",           ".id2",           sizeof(Cas2Image),
                                  &PackCas2Image,  &UnpackCas2Image, &ClearCas2Image,  {{true, &EntryKey}},
                                  &Cas2ImageToLine, &Cas2ImageFromLine};
  return kind;
}

void ZulPackCas1(const Cas1Record& record, std::string& out) { PackCas1(record, out); }
bool ZulUnpackCas1(std::span<const uint8_t> bytes, Cas1Record& record) { return UnpackCas1(bytes, record); }
void ZulCas1ToLine(const Cas1Record& record, std::string& line) { Cas1ToLine(record, line); }
bool ZulCas1FromLine(std::string_view line, Cas1Record& record, std::string& error) {
  return Cas1FromLine(line, record, error);
}

void ZulPackCas2(const Cas2Record& record, std::string& out) {
  PackCas2(record, Entries(&record.RemedyList), out);
}
bool ZulUnpackCas2(std::span<const uint8_t> bytes, Cas2Record& record) {
  return UnpackCas2(bytes, record, record.RemedyList);
}
void ZulCas2ToLine(const Cas2Record& record, std::string& line) {
  Cas2ToLine(record, Entries(&record.RemedyList), line);
}
bool ZulCas2FromLine(std::string_view line, Cas2Record& record, std::string& error) {
  return Cas2FromLine(line, record, record.RemedyList, error);
}

int ZulIsLastCas2SymptomRemed(const Cas2Remed* entry) { return entry && !IsEnd(*entry) ? 1 : 2; }

Cas2RemedList ZulAllocCas2SymptomRemed(size_t n) {
  try {
    return Cas2RemedList(n, kCas2RemedEnd);
  } catch (const std::exception&) {
    return {};
  }
}

void ZulFreeCas2SymptomRemed(Cas2Record* record) {
  if (!record) return;
  Cas2RemedList end{kCas2RemedEnd};
  record->RemedyList.swap(end);
}

ZulHandle ZulOpenCas1(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulCas1Kind(), base, access, indexed);
}
ZulHandle ZulCreateCas1(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulCas1Kind(), base, access, indexed);
}
int16_t ZulFindFullCas1(ZulHandle table, Cas1Record* record, int key, int mode) {
  return ZulFindTyped(ZulCas1Kind(), table, record, key, mode);
}
int16_t ZulSaveCas1(ZulHandle table, const Cas1Record* record, int mode) {
  return ZulSaveTyped(ZulCas1Kind(), table, record, mode);
}
int16_t ZulDeleteCas1(ZulHandle table) { return ZulDeleteTyped(ZulCas1Kind(), table); }
void ZulClearCas1(Cas1Record* record) {
  if (record) *record = Cas1Record{};
}
int ZulRebuildCas1(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulCas1Kind(), base);
}

ZulHandle ZulOpenCas2(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulCas2Kind(), base, access, indexed);
}
ZulHandle ZulCreateCas2(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulCas2Kind(), base, access, indexed);
}

int16_t ZulFindFullCas2(ZulHandle table, Cas2Record* record, int key, int mode) {
  if (!ZulIsHandleOf(table, ZulCas2Kind())) return Fail(kZulBadHandle);
  if (!record) return Fail(kZulBadArgument);
  Cas2Image image = ImageOf(*record);
  const int16_t rc = ZulFindRecord(table, &image, key, mode);
  if (rc != kZulOk) return rc;
  try {
    static_cast<Cas2Fields&>(*record) = image;
    if (image.List && !image.List->empty()) {
      record->RemedyList = *image.List;
    } else {
      record->RemedyList.assign(1, kCas2RemedEnd);
    }
  } catch (const std::bad_alloc&) {
    return Fail(kZulIoError);
  }
  return rc;
}

int16_t ZulSaveCas2(ZulHandle table, const Cas2Record* record, int mode) {
  if (!ZulIsHandleOf(table, ZulCas2Kind())) return Fail(kZulBadHandle);
  if (!record) return Fail(kZulBadArgument);
  const Cas2Image image = ImageOf(*record);
  try {
    return ZulSaveRecord(table, &image, mode);
  } catch (const std::bad_alloc&) {
    return Fail(kZulIoError);
  }
}

int16_t ZulDeleteCas2(ZulHandle table) { return ZulDeleteTyped(ZulCas2Kind(), table); }

void ZulClearCas2(Cas2Record* record) {
  if (!record) return;
  static_cast<Cas2Fields&>(*record) = Cas2Fields{};
  ZulFreeCas2SymptomRemed(record);
}

int ZulRebuildCas2(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulCas2Kind(), base);
}
