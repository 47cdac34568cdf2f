// The three inverse-list kinds: codecs, keys, text form and typed calls.
//
// Packed layouts (little-endian, offsets in bytes):
//   extract 3620: remedy u16 @2, continuation u8 @4, slots @8 of 12 bytes
//     (number u32 @0, position u16 @4, degree u8 @6, author u16 @8,
//     view word u16 @10);
//   word 4860: continuation u8 @8, word 32 bytes @12, slots @44 of 16 bytes
//     (number u32 @0, position u16 @4, end number u32 @8, end position u16
//     @12);
//   exsp 4828: number u32 @4, position u16 @8, direction u8 @10,
//     continuation u8 @11, slots @12 of 16 bytes (number u32 @0, position
//     u16 @4, value u32 @8, value u8 @12).
// Bytes not named are written as zeros and skipped on reading.
//
// Keys: each kind has key 0 only, (chain key, continuation), unique: a
// chain is gapless and each continuation names one record, so a second
// record of the same pair would make the chain rule's reads ambiguous and
// a renumbering could silently collide. Numbers compare unsigned. The word
// compares case-insensitively in Windows-1252 with the raw bytes as tie-
// break (words are stored lower case, so in practice byte order), then the
// continuation: a word's records stand together in continuation order.
#include <cstring>
#include <string>

#include "chain_records.h"
#include "fields.h"
#include "table.h"
#include "textform.h"

namespace {

// Text form of the entries: the entries before the end entry, separated by
// commas, each its numbers separated by colons. Empty for no entry.
bool ParseNumbers(std::string_view item, uint64_t* out, const uint64_t* max, size_t count) {
  // Reads exactly count numbers: a field ends at the next colon, but the last one takes the rest
  // of the item. A surplus colon thus falls into the last field and fails the digit check: with
  // five fields, 1:2:3:4:5:6 leaves 5:6 for the fifth. On false, out may already hold the earlier
  // fields.
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t stop = i + 1 < count ? item.find(':', at) : item.size();
    // No colon left means too few fields; stop == at means an empty one, as in 1::3.
    if (stop == std::string_view::npos || stop == at) return false;
    uint64_t v = 0;
    for (size_t j = at; j < stop; ++j) {
      const char c = item[j];
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<uint64_t>(c - '0');
      // The limit is tested after each digit, so v is at most 0xFFFFFFFF before the next
      // multiplication and cannot wrap in 64 bits, however long the digit run. With a limit of
      // 255, the text 256 goes 2, 25, 256 and fails on its third digit.
      if (v > max[i]) return false;
    }
    out[i] = v;
    at = stop + 1;
  }
  return true;
}

// What Chain needs to know of the extraction kind. The pack and unpack calls must stay mirror
// images, as must ToNumbers and FromNumbers, because Chain runs them in sequence and knows no
// offsets itself. A head of 8 bytes and 301 slots of 12 give the 3620.
struct ExtractTraits {
  using Record = ExtractRecord;
  using Entry = ExtractSymptom;
  static constexpr size_t kFields = 5;
  // Limits in the order of ToNumbers and FromNumbers, each as wide as its field, so the narrowing
  // casts in FromNumbers lose nothing once ParseNumbers has passed the values.
  static constexpr uint64_t kMax[kFields] = {0xFFFFFFFFu, 0xFFFF, 0xFF, 0xFFFF, 0xFFFF};
  static constexpr const char* kEntry = "number:position:degree:author:view";
  static constexpr Entry kEnd = kExtractEnd;
  static int IsLast(const Entry* e) { return ZulIsLastExtractSymptom(e); }
  static void PackHead(const Record& r, ZulWriter& w) {
    w.Zeros(2);
    w.U16(r.RemedyNumber);
    w.U8(r.Continuation);
    w.Zeros(3);
  }
  static void UnpackHead(Record& r, ZulReader& rd) {
    rd.Skip(2);
    r.RemedyNumber = rd.U16();
    r.Continuation = rd.U8();
    rd.Skip(3);
  }
  static void PackEntry(const Entry& e, ZulWriter& w) {
    w.U32(e.SymptomNumber);
    w.U16(e.SymptomPosition);
    w.U8(e.Degree);
    w.Zeros(1);
    w.U16(e.AuthorNumber);
    w.U16(e.ViewMask);
  }
  static void UnpackEntry(Entry& e, ZulReader& rd) {
    e.SymptomNumber = rd.U32();
    e.SymptomPosition = rd.U16();
    e.Degree = rd.U8();
    rd.Skip(1);
    e.AuthorNumber = rd.U16();
    e.ViewMask = rd.U16();
  }
  static void ToNumbers(const Entry& e, uint64_t* v) {
    v[0] = e.SymptomNumber, v[1] = e.SymptomPosition, v[2] = e.Degree, v[3] = e.AuthorNumber,
    v[4] = e.ViewMask;
  }
  static void FromNumbers(const uint64_t* v, Entry& e) {
    e = {static_cast<uint32_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint8_t>(v[2]),
         static_cast<uint16_t>(v[3]), static_cast<uint16_t>(v[4])};
  }
  // The remedy goes in first, so continuation 255 of remedy 5 still sorts before continuation 0 of
  // remedy 6.
  static void Key(const Record& r, std::string& out) {
    ZulKeyBuilder k(out);
    k.U16(r.RemedyNumber);
    k.U8(r.Continuation);
  }
  // REMEDY, CONTINUATION, ENTRIES.
  static void HeadToLine(const Record& r, ZulLineWriter& w) {
    w.Number(r.RemedyNumber);
    w.Number(r.Continuation);
  }
  // Must read the columns in the order HeadToLine writes them. A bad number is not tested for
  // here; FromLine learns of it from rd.Finish().
  static void HeadFromLine(Record& r, ZulLineReader& rd) {
    r.RemedyNumber = static_cast<uint16_t>(rd.Number("REMEDY", 0xFFFF));
    r.Continuation = static_cast<uint8_t>(rd.Number("CONTINUATION", 0xFF));
  }
};

// The chain key is text here, held in a fixed 32 bytes of the head: 8 + 1 + 3 + 32 = 44, and 301
// slots of 16 bytes bring the record to 4860.
struct WordTraits {
  using Record = WordRecord;
  using Entry = WordSymptom;
  static constexpr size_t kFields = 4;
  static constexpr uint64_t kMax[kFields] = {0xFFFFFFFFu, 0xFFFF, 0xFFFFFFFFu, 0xFFFF};
  static constexpr const char* kEntry = "number:position:endnumber:endposition";
  static constexpr Entry kEnd = kWordEnd;
  static int IsLast(const Entry* e) { return ZulIsLastWordSymptom(e); }
  static void PackHead(const Record& r, ZulWriter& w) {
    w.Zeros(8);
    w.U8(r.Continuation);
    w.Zeros(3);
    w.Text(r.Word, sizeof r.Word);
  }
  static void UnpackHead(Record& r, ZulReader& rd) {
    rd.Skip(8);
    r.Continuation = rd.U8();
    rd.Skip(3);
    rd.Text(r.Word, sizeof r.Word);
    // The stored bytes could fill the whole field; the forced NUL keeps Word a terminated string
    // of at most 31 characters.
    r.Word[kWordChars] = '\0';
  }
  static void PackEntry(const Entry& e, ZulWriter& w) {
    w.U32(e.SymptomNumber);
    w.U16(e.SymptomPosition);
    w.Zeros(2);
    w.U32(e.EndNumber);
    w.U16(e.EndPosition);
    w.Zeros(2);
  }
  static void UnpackEntry(Entry& e, ZulReader& rd) {
    e.SymptomNumber = rd.U32();
    e.SymptomPosition = rd.U16();
    rd.Skip(2);
    e.EndNumber = rd.U32();
    e.EndPosition = rd.U16();
    rd.Skip(2);
  }
  static void ToNumbers(const Entry& e, uint64_t* v) {
    v[0] = e.SymptomNumber, v[1] = e.SymptomPosition, v[2] = e.EndNumber, v[3] = e.EndPosition;
  }
  static void FromNumbers(const uint64_t* v, Entry& e) {
    e = {static_cast<uint32_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint32_t>(v[2]),
         static_cast<uint16_t>(v[3])};
  }
  static void Key(const Record& r, std::string& out) {
    ZulKeyBuilder k(out);
    // With the folded word first and the raw bytes second, Head and head are neighbours but
    // distinct keys, and both stand before HEAT. The continuation must come last: ahead of the
    // word it would scatter a chain's records over the table.
    k.TextNoCase(r.Word, sizeof r.Word);
    k.Text(r.Word, sizeof r.Word);
    k.U8(r.Continuation);
  }
  // WORD, CONTINUATION, ENTRIES.
  static void HeadToLine(const Record& r, ZulLineWriter& w) {
    w.Text(r.Word, sizeof r.Word);
    w.Number(r.Continuation);
  }
  static void HeadFromLine(Record& r, ZulLineReader& rd) {
    rd.Text("WORD", r.Word, sizeof r.Word);
    r.Continuation = static_cast<uint8_t>(rd.Number("CONTINUATION", 0xFF));
  }
};

// The chain key has three parts, so one symptom can head two separate chains, one per direction.
// The head takes 12 bytes, and 12 + 301 * 16 = 4828.
struct ExSpTraits {
  using Record = ExSpRecord;
  using Entry = ExSpSymptom;
  static constexpr size_t kFields = 4;
  static constexpr uint64_t kMax[kFields] = {0xFFFFFFFFu, 0xFFFF, 0xFFFFFFFFu, 0xFF};
  static constexpr const char* kEntry = "number:position:value8:value12";
  static constexpr Entry kEnd = kExSpEnd;
  static int IsLast(const Entry* e) { return ZulIsLastExSpSymptom(e); }
  static void PackHead(const Record& r, ZulWriter& w) {
    w.Zeros(4);
    w.U32(r.SymptomNumber);
    w.U16(r.SymptomPosition);
    w.U8(r.Direction);
    w.U8(r.Continuation);
  }
  static void UnpackHead(Record& r, ZulReader& rd) {
    rd.Skip(4);
    r.SymptomNumber = rd.U32();
    r.SymptomPosition = rd.U16();
    r.Direction = rd.U8();
    r.Continuation = rd.U8();
  }
  static void PackEntry(const Entry& e, ZulWriter& w) {
    w.U32(e.SymptomNumber);
    w.U16(e.SymptomPosition);
    w.Zeros(2);
    w.U32(e.Value8);
    w.U8(e.Value12);
    w.Zeros(3);
  }
  static void UnpackEntry(Entry& e, ZulReader& rd) {
    e.SymptomNumber = rd.U32();
    e.SymptomPosition = rd.U16();
    rd.Skip(2);
    e.Value8 = rd.U32();
    e.Value12 = rd.U8();
    rd.Skip(3);
  }
  static void ToNumbers(const Entry& e, uint64_t* v) {
    v[0] = e.SymptomNumber, v[1] = e.SymptomPosition, v[2] = e.Value8, v[3] = e.Value12;
  }
  static void FromNumbers(const uint64_t* v, Entry& e) {
    e = {static_cast<uint32_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint32_t>(v[2]),
         static_cast<uint8_t>(v[3])};
  }
  static void Key(const Record& r, std::string& out) {
    ZulKeyBuilder k(out);
    // Direction ranks above continuation: continuation 255 of direction 1 still precedes
    // continuation 0 of direction 2.
    k.U32(r.SymptomNumber);
    k.U16(r.SymptomPosition);
    k.U8(r.Direction);
    k.U8(r.Continuation);
  }
  // NUMBER, POSITION, DIRECTION, CONTINUATION, ENTRIES.
  static void HeadToLine(const Record& r, ZulLineWriter& w) {
    w.Number(r.SymptomNumber);
    w.Number(r.SymptomPosition);
    w.Number(r.Direction);
    w.Number(r.Continuation);
  }
  static void HeadFromLine(Record& r, ZulLineReader& rd) {
    r.SymptomNumber = static_cast<uint32_t>(rd.Number("NUMBER", 0xFFFFFFFFu));
    r.SymptomPosition = static_cast<uint16_t>(rd.Number("POSITION", 0xFFFF));
    r.Direction = static_cast<uint8_t>(rd.Number("DIRECTION", 0xFF));
    r.Continuation = static_cast<uint8_t>(rd.Number("CONTINUATION", 0xFF));
  }
};

// The codec and calls shared by the three kinds.
template <class T>
struct Chain {
  using Record = typename T::Record;
  using Entry = typename T::Entry;

  // The kind's function table passes untyped pointers. Nothing here can check them, so the caller
  // must hand in this kind's Record.
  static const Record& As(const void* r) { return *static_cast<const Record*>(r); }

  // Zeroes the head, then puts the end entry into all 301 slots. Zeroing alone would not do for
  // relations, where an all-zero slot is a real entry for symptom (0, 0). Set the chain key and
  // continuation after this call, since it wipes them.
  static void Clear(void* record) {
    Record& r = *static_cast<Record*>(record);
    r = Record{};
    for (Entry& e : r.Symptoms) e = T::kEnd;
  }
  // Every slot is written as it stands, so a record keeps what other
  // programs left behind its end entry.
  static void Pack(const void* record, std::string& out) {
    const Record& r = As(record);
    ZulWriter w(out);
    T::PackHead(r, w);
    for (const Entry& e : r.Symptoms) T::PackEntry(e, w);
  }
  // Accepts only the exact packed length: a short input and a surplus byte both give false. The
  // record is overwritten even then.
  static bool Unpack(std::span<const uint8_t> bytes, void* record) {
    Clear(record);
    Record& r = *static_cast<Record*>(record);
    ZulReader rd(bytes);
    T::UnpackHead(r, rd);
    for (Entry& e : r.Symptoms) T::UnpackEntry(e, rd);
    return rd.ok() && rd.AtEnd();
  }
  static void KeyZero(const void* record, std::string& out) { T::Key(As(record), out); }

  // Writes the head columns, then one column with the entries. Slots behind the end entry are left
  // out, so unlike Pack the text form loses whatever stands there.
  static void ToLine(const void* record, std::string& line) {
    const Record& r = As(record);
    ZulLineWriter w;
    T::HeadToLine(r, w);
    std::string entries;
    // The index is tested first, so a record with 300 entries ends the walk without a look at slot
    // 300.
    for (int i = 0; i < kChainEntries && T::IsLast(&r.Symptoms[i]) == 1; ++i) {
      uint64_t v[T::kFields];
      T::ToNumbers(r.Symptoms[i], v);
      if (i) entries += ',';
      for (size_t f = 0; f < T::kFields; ++f) {
        if (f) entries += ':';
        entries += std::to_string(v[f]);
      }
    }
    // The length counts the terminating NUL, in line with the sizeof r.Word that the word kind
    // passes to Text.
    w.Text(entries.c_str(), entries.size() + 1);
    line = w.line();
  }
  // Reverses ToLine. Head and entry list are read first and judged together by Finish; then the
  // list is cut at its commas. Messages count entries from 1. On false the record may be partly
  // filled.
  static bool FromLine(std::string_view line, void* record, std::string& error) {
    // Clearing first leaves end entries behind the last parsed one, so none has to be written
    // after the loop.
    Clear(record);
    Record& r = *static_cast<Record*>(record);
    ZulLineReader rd(line);
    T::HeadFromLine(r, rd);
    const std::string entries = rd.List(
        "ENTRIES", std::string(T::kEntry) + "; at most " + std::to_string(kChainEntries) + " entries");
    if (!rd.Finish()) {
      error = rd.error();
      return false;
    }
    std::string_view rest = entries;
    int n = 0;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      // Without a comma, substr takes the whole rest. A leading or doubled comma gives an empty
      // item, which ParseNumbers refuses.
      const std::string_view item = rest.substr(0, comma);
      uint64_t v[T::kFields];
      // The count is tested before anything is stored: a 301st entry is refused, so slot 300 keeps
      // its end entry.
      if (n == kChainEntries || !ParseNumbers(item, v, T::kMax, T::kFields)) {
        error = "ENTRIES: bad entry " + std::to_string(n + 1) + " \"" + std::string(item) + "\"";
        return false;
      }
      T::FromNumbers(v, r.Symptoms[n]);
      // Such an entry would hide the ones after it from an is-last walk. Extracts refuse
      // 0:0:0:0:5; relations take 0:0:0:0 but refuse 4294967295:65535:0:0.
      if (T::IsLast(&r.Symptoms[n]) != 1) {
        error = "ENTRIES: entry " + std::to_string(n + 1) + " is the end entry";
        return false;
      }
      ++n;
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      // The loop would end here as if the list were complete, so a comma with nothing behind it
      // needs its own test.
      if (comma != std::string_view::npos && rest.empty()) {
        error = "ENTRIES: trailing comma";
        return false;
      }
    }
    return true;
  }

  // Gives 0 to 300; slots behind the first end entry do not count.
  static int Count(const Record& r) {
    int n = 0;
    while (n < kChainEntries && T::IsLast(&r.Symptoms[n]) == 1) ++n;
    return n;
  }

  // Each Chain instantiation has its own static, built on the first call; a name passed later has
  // no effect. sizeof(Record) is the size in memory, which need not equal the packed length. The
  // true marks key 0 as unique.
  static const ZulRecordKind& Kind(const char* name) {
    static const ZulRecordKind kind{name,      ".dat",  ".idx",   sizeof(Record), &Pack,   &Unpack,
                                    &Clear,    {{true, &KeyZero}}, &ToLine,        &FromLine};
    return kind;
  }
  // Tells the kind by its Pack function, which differs for each instantiation. Without this test a
  // find on a word table could unpack 4860 bytes' worth of fields into an extract record. A handle
  // without a kind fails too.
  static bool IsMine(ZulHandle table) {
    const ZulRecordKind* kind = ZulHandleKind(table);
    return kind && kind->pack == &Pack;
  }
  // The record is both input and output: its key fields steer the search, and the record found
  // replaces them. The handle is tested before the record, so a wrong handle with a null record
  // reports kZulBadHandle. Unless the find succeeds, *entries keeps its old value.
  static int16_t Find(ZulHandle table, Record* record, int key, int mode, int* entries) {
    if (!IsMine(table)) return static_cast<int16_t>(KovraError = kZulBadHandle);
    if (!record) return static_cast<int16_t>(KovraError = kZulBadArgument);
    const int16_t rc = ZulFindRecord(table, record, key, mode);
    if (rc == kZulOk && entries) *entries = Count(*record);
    return rc;
  }
  static int16_t Save(ZulHandle table, const Record* record, int mode) {
    if (!IsMine(table)) return static_cast<int16_t>(KovraError = kZulBadHandle);
    return ZulSaveRecord(table, record, mode);
  }
  // Takes no key: it acts on the record the handle stands on, so a find has to come first.
  static int16_t Delete(ZulHandle table) {
    if (!IsMine(table)) return static_cast<int16_t>(KovraError = kZulBadHandle);
    return ZulDeleteRecord(table);
  }
};

using Extracts = Chain<ExtractTraits>;
using Words = Chain<WordTraits>;
using ExSps = Chain<ExSpTraits>;

}  // namespace

// The key fields alone tell the end entry: symptom (0, 0) for extracts and
// words, which no symptom carries, and (0xFFFFFFFF, 0xFFFF) for relations.
int ZulIsLastExtractSymptom(const ExtractSymptom* e) {
  // The condition covers the null test and the key test together. Both fields must be 0: (4, 0) is
  // an entry. Null gives 2, so a loop that runs while the result is 1 stops.
  return !e || (e->SymptomNumber == 0 && e->SymptomPosition == 0) ? 2 : 1;
}
int ZulIsLastWordSymptom(const WordSymptom* e) {
  return !e || (e->SymptomNumber == 0 && e->SymptomPosition == 0) ? 2 : 1;
}
int ZulIsLastExSpSymptom(const ExSpSymptom* e) {
  // Both fields must match here too: (0xFFFFFFFF, 3) is still an entry.
  return !e || (e->SymptomNumber == 0xFFFFFFFFu && e->SymptomPosition == 0xFFFF) ? 2 : 1;
}

// These names are also the ones by which ZulKindByName finds the kinds.
const ZulRecordKind& ZulExtractKind() { return Extracts::Kind("extract"); }
const ZulRecordKind& ZulWordKind() { return Words::Kind("word"); }
const ZulRecordKind& ZulExSpKind() { return ExSps::Kind("exsp"); }

ZulHandle ZulOpenExtract(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulExtractKind(), base, access, indexed);
}
ZulHandle ZulCreateExtract(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulExtractKind(), base, access, indexed);
}
int16_t ZulFindFullExtract(ZulHandle table, ExtractRecord* record, int key, int mode, int* entries) {
  return Extracts::Find(table, record, key, mode, entries);
}
int16_t ZulSaveExtract(ZulHandle table, const ExtractRecord* record, int mode) {
  return Extracts::Save(table, record, mode);
}
int16_t ZulDeleteExtract(ZulHandle table) { return Extracts::Delete(table); }
void ZulClearExtract(ExtractRecord* record) {
  // Chain's Clear dereferences its pointer, so null is caught here and does nothing.
  if (record) Extracts::Clear(record);
}
// Access and indexed are accepted to match the open and create calls but have no effect.
int ZulRebuildExtract(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulExtractKind(), base);
}

ZulHandle ZulOpenWord(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulWordKind(), base, access, indexed);
}
ZulHandle ZulCreateWord(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulWordKind(), base, access, indexed);
}
int16_t ZulFindFullWord(ZulHandle table, WordRecord* record, int key, int mode, char* word) {
  const int16_t rc = Words::Find(table, record, key, mode, nullptr);
  // Copies the full 32 bytes with the NUL, so the caller's buffer must hold kWordChars + 1. On
  // failure it stays untouched.
  if (rc == kZulOk && word) memcpy(word, record->Word, sizeof record->Word);
  return rc;
}
int16_t ZulSaveWord(ZulHandle table, const WordRecord* record, int mode) { return Words::Save(table, record, mode); }
int16_t ZulDeleteWord(ZulHandle table) { return Words::Delete(table); }
void ZulClearWord(WordRecord* record) {
  if (record) Words::Clear(record);
}
int ZulRebuildWord(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulWordKind(), base);
}
void ZulSetWordKey(WordRecord* record, const char* word, size_t length) {
  if (!record) return;
  // Key and Pack are given the whole array, so a shorter word must not keep the tail of a longer
  // one set before it.
  memset(record->Word, 0, sizeof record->Word);
  // Stops at length, at 31 characters or at a NUL, whichever comes first; the last byte stays 0. A
  // null word gives an empty key. The continuation is left alone.
  for (size_t i = 0; word && i < length && i < kWordChars && word[i]; ++i) {
    record->Word[i] = static_cast<char>(ToLowerWin(static_cast<unsigned char>(word[i])));
  }
}

ZulHandle ZulOpenExSp(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulExSpKind(), base, access, indexed);
}
ZulHandle ZulCreateExSp(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulExSpKind(), base, access, indexed);
}
// Here the last argument does go on to Find, unlike in the word find, and receives the entry
// count.
int16_t ZulFindFullExSp(ZulHandle table, ExSpRecord* record, int key, int mode, int* entries) {
  return ExSps::Find(table, record, key, mode, entries);
}
int16_t ZulSaveExSp(ZulHandle table, const ExSpRecord* record, int mode) { return ExSps::Save(table, record, mode); }
int16_t ZulDeleteExSp(ZulHandle table) { return ExSps::Delete(table); }
void ZulClearExSp(ExSpRecord* record) {
  // A record that is only zeroed would count as 300 relations to symptom (0, 0); the cleared one
  // counts 0.
  if (record) ExSps::Clear(record);
}
int ZulRebuildExSp(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulExSpKind(), base);
}
