// The symptom kind: codec, keys, text form and the typed table calls.
//
// Packed form: a 45-byte head at the offsets of the in-memory layout the
// family uses (reserved u32, number u32 at 4, position u16 at 8, second
// ordering u32/u16 at 12/16, parent u32/u16 at 20/24, chapter code u8 at
// 26, level u8 at 27, remedy count u16 at 28, child count u16 at 30, view
// mask u16 at 32, unique id u32 at 36, first and second mark u8 at 40/41,
// zeros elsewhere), then the six texts (first- and second-language text,
// cross-reference fields B1, B2, A1, A2), each as a u16 length and its
// bytes, then a u32 entry count and the remedy entries, 8 bytes each
// (remedy u16, degree u8, unused u8, author u16, view mask u16), without
// the end entry. The texts take their length rather than their width on
// disk: most cross-reference fields are empty, and full widths would make
// every record 6408 bytes.
//
// The engine copies records as plain bytes, so the kind's in-memory record
// is SymptomImage: the fields and a pointer to the remedy list. Packing
// reads the list the pointer names (the caller's, for the duration of the
// call); unpacking and fromLine leave the list in storage of this thread,
// valid until the next unpack or fromLine, and the typed calls copy it
// into the caller's record at once.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <new>

#include "fields.h"
#include "symptom_records.h"
#include "table.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

struct SymptomImage : SymptomFields {
  const SymptomRemedList* Remeds;  // nullptr: no entry
};

thread_local SymptomRemedList tUnpacked;
thread_local SymptomRemedList tFromLine;

bool IsEnd(const SymptomRemed& e) { return e.RemedyNumber == 0 && e.Degree == 0 && e.AuthorNumber == 0; }

// The entries before the end entry.
std::span<const SymptomRemed> Entries(const SymptomRemedList* list) {
  if (!list) return {};
  const auto end = std::find_if(list->begin(), list->end(), IsEnd);
  return {list->data(), static_cast<size_t>(end - list->begin())};
}

struct TextField {
  char* text;
  size_t width;  // with the NUL
};

std::array<TextField, 6> Texts(SymptomFields& f) {
  return {{{f.Text1, sizeof f.Text1},
           {f.Text2, sizeof f.Text2},
           {f.RefB1, sizeof f.RefB1},
           {f.RefB2, sizeof f.RefB2},
           {f.RefA1, sizeof f.RefA1},
           {f.RefA2, sizeof f.RefA2}}};
}

std::array<TextField, 6> Texts(const SymptomFields& f) { return Texts(const_cast<SymptomFields&>(f)); }

void Pack(const SymptomFields& f, std::span<const SymptomRemed> entries, std::string& out) {
  ZulWriter w(out);
  w.Zeros(4);
  w.U32(f.SymptomNumber);
  w.U16(f.SymptomPosition);
  w.Zeros(2);
  w.U32(f.OrderNumber);
  w.U16(f.OrderPosition);
  w.Zeros(2);
  w.U32(f.ParentNumber);
  w.U16(f.ParentPosition);
  w.U8(f.ChapterCode);
  w.U8(f.Level);
  w.U16(f.RemedyCount);
  w.U16(f.ChildCount);
  w.U16(f.ViewMask);
  w.Zeros(2);
  w.U32(f.UniqueId);
  w.U8(f.Mark1);
  w.U8(f.Mark2);
  w.Zeros(3);
  for (const TextField& t : Texts(f)) {
    const size_t n = strnlen(t.text, t.width - 1);
    w.U16(static_cast<uint16_t>(n));
    w.Bytes(t.text, n);
  }
  w.U32(static_cast<uint32_t>(entries.size()));
  for (const SymptomRemed& e : entries) {
    w.U16(e.RemedyNumber);
    w.U8(e.Degree);
    w.U8(e.Unused);
    w.U16(e.AuthorNumber);
    w.U16(e.ViewMask);
  }
}

bool Unpack(std::span<const uint8_t> bytes, SymptomFields& f, SymptomRemedList& list) {
  f = SymptomFields{};
  list.clear();
  ZulReader r(bytes);
  r.Skip(4);
  f.SymptomNumber = r.U32();
  f.SymptomPosition = r.U16();
  r.Skip(2);
  f.OrderNumber = r.U32();
  f.OrderPosition = r.U16();
  r.Skip(2);
  f.ParentNumber = r.U32();
  f.ParentPosition = r.U16();
  f.ChapterCode = r.U8();
  f.Level = r.U8();
  f.RemedyCount = r.U16();
  f.ChildCount = r.U16();
  f.ViewMask = r.U16();
  r.Skip(2);
  f.UniqueId = r.U32();
  f.Mark1 = r.U8();
  f.Mark2 = r.U8();
  r.Skip(3);
  for (const TextField& t : Texts(f)) {
    const size_t n = r.U16();
    if (n >= t.width) return false;
    r.Bytes(t.text, n);
  }
  const uint32_t count = r.U32();
  if (!r.ok() || r.Remaining() != size_t{count} * 8) return false;
  list.reserve(count + 1);
  for (uint32_t i = 0; i < count; ++i) {
    SymptomRemed e{};
    e.RemedyNumber = r.U16();
    e.Degree = r.U8();
    e.Unused = r.U8();
    e.AuthorNumber = r.U16();
    e.ViewMask = r.U16();
    list.push_back(e);
  }
  list.push_back(kSymptomRemedEnd);
  return r.ok() && r.AtEnd();
}

// NUMBER, POSITION, ORDERNUMBER, ORDERPOSITION, PARENTNUMBER,
// PARENTPOSITION, CHAPTER, LEVEL, REMEDYCOUNT, CHILDCOUNT, VIEWMASK,
// UNIQUEID, MARK1, MARK2, TEXT1, TEXT2, REFB1, REFB2, REFA1, REFA2, REMEDS,
// all numbers decimal. REMEDS lists the entries before the end entry as
// "remedy:degree:author:mask" joined by ",", empty for none (the author
// with its personal bit, e.g. 32771 for a personal addition of author 3).
// The unused byte of an entry is not written and loads as 0.
//
// A chapter and a child with one remedy entry (tabs shown as blanks):
// 1 0 0 0 0 0 1 1 0 1 0 101 0 0 Mind Geist ...
// 2 0 0 0 1 0 1 2 1 0 1 102 0 0 Anxiety Angst ... 7:3:12:1
void ToLine(const SymptomFields& f, std::span<const SymptomRemed> entries, std::string& line) {
  ZulLineWriter w;
  for (uint64_t v : {uint64_t{f.SymptomNumber}, uint64_t{f.SymptomPosition}, uint64_t{f.OrderNumber},
                     uint64_t{f.OrderPosition}, uint64_t{f.ParentNumber}, uint64_t{f.ParentPosition},
                     uint64_t{f.ChapterCode}, uint64_t{f.Level}, uint64_t{f.RemedyCount},
                     uint64_t{f.ChildCount}, uint64_t{f.ViewMask}, uint64_t{f.UniqueId}, uint64_t{f.Mark1},
                     uint64_t{f.Mark2}}) {
    w.Number(v);
  }
  for (const TextField& t : Texts(f)) w.Text(t.text, t.width);
  std::string remeds;
  for (const SymptomRemed& e : entries) {
    if (!remeds.empty()) remeds.push_back(',');
    remeds += std::to_string(e.RemedyNumber) + ':' + std::to_string(e.Degree) + ':' +
              std::to_string(e.AuthorNumber) + ':' + std::to_string(e.ViewMask);
  }
  w.Text(remeds.c_str(), remeds.size() + 1);
  line = w.line();
}

// One "remedy:degree:author:mask" entry.
bool ParseEntry(std::string_view text, SymptomRemed& e) {
  uint32_t parts[4];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    const auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc{} || next == p) return false;
    p = next;
    if (i < 3) {
      if (p == end || *p != ':') return false;
      ++p;
    }
  }
  if (p != end || parts[0] > 0xFFFF || parts[1] > 0xFF || parts[2] > 0xFFFF || parts[3] > 0xFFFF) return false;
  e = SymptomRemed{static_cast<uint16_t>(parts[0]), static_cast<uint8_t>(parts[1]), 0,
                   static_cast<uint16_t>(parts[2]), static_cast<uint16_t>(parts[3])};
  return !IsEnd(e);
}

constexpr const char* kEntryForm = "remedy:degree:author:mask, not all of the first three 0";

bool FromLine(std::string_view line, SymptomFields& f, SymptomRemedList& list, std::string& error) {
  f = SymptomFields{};
  list.clear();
  ZulLineReader r(line);
  f.SymptomNumber = static_cast<uint32_t>(r.Number("NUMBER", 0xFFFFFFFFu));
  f.SymptomPosition = static_cast<uint16_t>(r.Number("POSITION", 0xFFFF));
  f.OrderNumber = static_cast<uint32_t>(r.Number("ORDERNUMBER", 0xFFFFFFFFu));
  f.OrderPosition = static_cast<uint16_t>(r.Number("ORDERPOSITION", 0xFFFF));
  f.ParentNumber = static_cast<uint32_t>(r.Number("PARENTNUMBER", 0xFFFFFFFFu));
  f.ParentPosition = static_cast<uint16_t>(r.Number("PARENTPOSITION", 0xFFFF));
  f.ChapterCode = static_cast<uint8_t>(r.Number("CHAPTER", 0xFF));
  f.Level = static_cast<uint8_t>(r.Number("LEVEL", 0xFF));
  f.RemedyCount = static_cast<uint16_t>(r.Number("REMEDYCOUNT", 0xFFFF));
  f.ChildCount = static_cast<uint16_t>(r.Number("CHILDCOUNT", 0xFFFF));
  f.ViewMask = static_cast<uint16_t>(r.Number("VIEWMASK", 0xFFFF));
  f.UniqueId = static_cast<uint32_t>(r.Number("UNIQUEID", 0xFFFFFFFFu));
  f.Mark1 = static_cast<uint8_t>(r.Number("MARK1", 9));
  f.Mark2 = static_cast<uint8_t>(r.Number("MARK2", 9));
  const char* names[] = {"TEXT1", "TEXT2", "REFB1", "REFB2", "REFA1", "REFA2"};
  int i = 0;
  for (const TextField& t : Texts(f)) r.Text(names[i++], t.text, t.width);
  const std::string remeds = r.List("REMEDS", kEntryForm);
  if (r.ok() && !ZulParseEntryList(remeds, kEntryForm, ParseEntry, list, error)) return false;
  list.push_back(kSymptomRemedEnd);
  if (!r.Finish()) error = r.error();
  return r.ok();
}

const SymptomImage& AsImage(const void* r) { return *static_cast<const SymptomImage*>(r); }

void PackImage(const void* record, std::string& out) {
  Pack(AsImage(record), Entries(AsImage(record).Remeds), out);
}

bool UnpackImage(std::span<const uint8_t> bytes, void* record) {
  auto* image = new (record) SymptomImage{};
  image->Remeds = &tUnpacked;
  return Unpack(bytes, *image, tUnpacked);
}

void ClearImage(void* record) { new (record) SymptomImage{}; }

void ImageToLine(const void* record, std::string& line) {
  ToLine(AsImage(record), Entries(AsImage(record).Remeds), line);
}

bool ImageFromLine(std::string_view line, void* record, std::string& error) {
  auto* image = new (record) SymptomImage{};
  image->Remeds = &tFromLine;
  return FromLine(line, *image, tFromLine, error);
}

// Key 0 and its repeats: (number, position), unique as the symptom's place.
void NumberKey(const void* record, std::string& out) {
  ZulKeyBuilder k(out);
  k.U32(AsImage(record).SymptomNumber);
  k.U16(AsImage(record).SymptomPosition);
}

// Texts ignoring case, case variants side by side in raw byte order.
void ParentText(const SymptomFields& f, const char* text, size_t width, std::string& out) {
  ZulKeyBuilder k(out);
  k.U32(f.ParentNumber);
  k.U16(f.ParentPosition);
  k.TextNoCase(text, width);
  k.Text(text, width);
}

// Key 1: siblings may share a text (and do in case variants): duplicates.
void ParentText1Key(const void* record, std::string& out) {
  ParentText(AsImage(record), AsImage(record).Text1, sizeof AsImage(record).Text1, out);
}

void ParentText2Key(const void* record, std::string& out) {
  ParentText(AsImage(record), AsImage(record).Text2, sizeof AsImage(record).Text2, out);
}

// Key 2: many symptoms have no second ordering (0): duplicates.
void OrderKey(const void* record, std::string& out) {
  ZulKeyBuilder k(out);
  k.U32(AsImage(record).OrderNumber);
  k.U16(AsImage(record).OrderPosition);
}

// Key 4: (parent, number, position). Children of one parent stand in the
// order of their places; unique because key 0 is.
void ChildrenKey(const void* record, std::string& out) {
  ZulKeyBuilder k(out);
  k.U32(AsImage(record).ParentNumber);
  k.U16(AsImage(record).ParentPosition);
  k.U32(AsImage(record).SymptomNumber);
  k.U16(AsImage(record).SymptomPosition);
}

// Key 8: the unique id names one symptom for its whole life: unique.
void UniqueIdKey(const void* record, std::string& out) { ZulKeyBuilder(out).U32(AsImage(record).UniqueId); }

bool IsSymptomHandle(ZulHandle table) { return ZulIsHandleOf(table, ZulSymptomKind()); }

SymptomImage ImageOf(const SymptomRecord& record) {
  SymptomImage image{};
  static_cast<SymptomFields&>(image) = record;
  image.Remeds = &record.Remeds;
  return image;
}

int16_t Fail(int code) { return static_cast<int16_t>(KovraError = code); }

// Finds into image, then copies the found record into record.
int16_t FindInto(ZulHandle table, SymptomImage& image, SymptomRecord* record, int key, int mode) {
  const int16_t rc = ZulFindRecord(table, &image, key, mode);
  if (rc != kZulOk) return rc;
  try {
    static_cast<SymptomFields&>(*record) = image;
    if (image.Remeds && !image.Remeds->empty()) {
      record->Remeds = *image.Remeds;
    } else {
      record->Remeds.assign(1, kSymptomRemedEnd);
    }
  } catch (const std::bad_alloc&) {
    return Fail(kZulIoError);
  }
  return rc;
}

}  // namespace

int ZulIsLastSymptomRemed(const SymptomRemed* entry) { return entry && !IsEnd(*entry) ? 1 : 2; }

SymptomRemedList ZulAllocSymptomRemed(size_t n) {
  try {
    return SymptomRemedList(n, kSymptomRemedEnd);
  } catch (const std::exception&) {
    return {};
  }
}

void ZulFreeSymptomRemed(SymptomRecord* record) {
  if (!record) return;
  SymptomRemedList end{kSymptomRemedEnd};
  record->Remeds.swap(end);
}

const ZulRecordKind& ZulSymptomKind() {
  static const ZulRecordKind kind{"symptom",
                                  ".dat",
                                  ".idx",
                                  sizeof(SymptomImage),
                                  &PackImage,
                                  &UnpackImage,
                                  &ClearImage,
                                  // Keys 5 to 7 are not the program's; they repeat key 0 so
                                  // that the key numbers stay those of the family.
                                  {{true, &NumberKey},
                                   {false, &ParentText1Key},
                                   {false, &OrderKey},
                                   {false, &ParentText2Key},
                                   {true, &ChildrenKey},
                                   {true, &NumberKey},
                                   {true, &NumberKey},
                                   {true, &NumberKey},
                                   {true, &UniqueIdKey}},
                                  &ImageToLine,
                                  &ImageFromLine};
  return kind;
}

void ZulPackSymptom(const SymptomRecord& record, std::string& out) { Pack(record, Entries(&record.Remeds), out); }

bool ZulUnpackSymptom(std::span<const uint8_t> bytes, SymptomRecord& record) {
  return Unpack(bytes, record, record.Remeds);
}

void ZulSymptomToLine(const SymptomRecord& record, std::string& line) {
  ToLine(record, Entries(&record.Remeds), line);
}

bool ZulSymptomFromLine(std::string_view line, SymptomRecord& record, std::string& error) {
  return FromLine(line, record, record.Remeds, error);
}

ZulHandle ZulOpenSymptom(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulSymptomKind(), base, access, indexed);
}

ZulHandle ZulCreateSymptom(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulSymptomKind(), base, access, indexed);
}

int16_t ZulFindFullSymptom(ZulHandle table, SymptomRecord* record, int key, int mode) {
  if (!IsSymptomHandle(table)) return Fail(kZulBadHandle);
  if (!record) return Fail(kZulBadArgument);
  SymptomImage image = ImageOf(*record);
  return FindInto(table, image, record, key, mode);
}

int16_t ZulFindFullSymptomByText(ZulHandle table, SymptomRecord* record, int key, int mode) {
  if ((key != 1 && key != 3) || (mode != kZulEqual && mode != kZulAtOrAfter)) {
    return ZulFindFullSymptom(table, record, key, mode);
  }
  if (!IsSymptomHandle(table)) return Fail(kZulBadHandle);
  if (!record) return Fail(kZulBadArgument);
  SymptomImage image = ImageOf(*record);
  char* text = key == 1 ? image.Text1 : image.Text2;
  // Upper-casing never raises a Windows-1252 byte, so the upper-cased text
  // sorts at or before every case variant of itself.
  DbToUpper(text);
  const std::string wanted = text;
  if (mode == kZulAtOrAfter) return FindInto(table, image, record, key, mode);
  SymptomRecord found;
  const int16_t rc = FindInto(table, image, &found, key, kZulAtOrAfter);
  if (rc != kZulOk) return rc;
  std::string got = key == 1 ? found.Text1 : found.Text2;
  DbToUpper(got.data());
  if (found.ParentNumber != record->ParentNumber || found.ParentPosition != record->ParentPosition ||
      got != wanted) {
    return Fail(kZulEndOfTable);
  }
  *record = std::move(found);
  return rc;
}

int16_t ZulSaveSymptom(ZulHandle table, const SymptomRecord* record, int mode) {
  if (!IsSymptomHandle(table)) return Fail(kZulBadHandle);
  if (!record) return Fail(kZulBadArgument);
  const SymptomImage image = ImageOf(*record);
  try {
    return ZulSaveRecord(table, &image, mode);
  } catch (const std::bad_alloc&) {
    return Fail(kZulIoError);
  }
}

int16_t ZulDeleteSymptom(ZulHandle table) {
  if (!IsSymptomHandle(table)) return Fail(kZulBadHandle);
  return ZulDeleteRecord(table);
}

void ZulClearSymptom(SymptomRecord* record) {
  if (!record) return;
  static_cast<SymptomFields&>(*record) = SymptomFields{};
  ZulFreeSymptomRemed(record);
}

int ZulRebuildSymptom(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulSymptomKind(), base);
}

uint32_t ZulGetNewSptId(ZulHandle table, int /*flags*/) {
  if (!IsSymptomHandle(table)) {
    Fail(kZulBadHandle);
    return 0;
  }
  SymptomRecord r;
  int16_t rc = ZulFindFullSymptom(table, &r, 8, kZulLast);
  while (rc == kZulOk && r.UniqueId > kSymptomMaxUniqueId) rc = ZulFindFullSymptom(table, &r, 8, kZulPrevious);
  if (rc == kZulEndOfTable) {
    KovraError = kZulOk;
    return 1;
  }
  if (rc != kZulOk) return 0;
  if (r.UniqueId < kSymptomMaxUniqueId) {
    KovraError = kZulOk;
    return r.UniqueId + 1;
  }
  // The top id is taken: the lowest gap, walking the ids upwards.
  uint32_t expected = 1;
  for (rc = ZulFindFullSymptom(table, &r, 8, kZulFirst); rc == kZulOk;
       rc = ZulFindFullSymptom(table, &r, 8, kZulNext)) {
    if (r.UniqueId < expected) continue;  // 0, or a shared id
    if (r.UniqueId > expected) break;
    ++expected;
  }
  if (rc != kZulOk && rc != kZulEndOfTable) return 0;
  if (expected > kSymptomMaxUniqueId) {
    KovraError = kZulEndOfTable;
    return 0;
  }
  KovraError = kZulOk;
  return expected;
}
