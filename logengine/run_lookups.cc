/*
 * Answers repeated message, remedy and author lookups from memory while a RunLookupScope is open.
 * The outermost scope creates the shared cache and destroys it; the lookup functions pass a map
 * from it, or null when there is none, to two templates that then go straight to the table. On a
 * first request the templates store the answer together with its return code and KovraError, and
 * later requests replay all three, so callers can't tell a stored answer from a fresh one.
 */
#include "run_lookups.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "abbrev.h"
#include "engine_state.h"
#include "frame.h"

namespace {

// One catalogue find: its answer, the code it left and the record.
template <class Record>
struct Found {
  int16_t rc;
  int error;
  Record record;
};

// An abbreviation of a number, or the lookup's failure.
struct Abbrev {
  int rc;
  int error;
  std::string text;
};

// Holds entries for one table handle at a time; asking with a different handle empties them first.
template <class Value>
struct TableCache {
  ZulHandle table = 0;
  Value entries;
  // The entries of table: a run that reopens a catalogue starts afresh.
  Value& Of(ZulHandle t) {
    if (t != table) {
      entries.clear();
      table = t;
    }
    return entries;
  }
};

struct Cache {
  ZulHandle messageTable = 0;
  uint8_t language = 0;
  std::unordered_map<long, std::string> messages;
  TableCache<std::unordered_map<std::string, Found<RemedyRecord>>> remedies;
  TableCache<std::unordered_map<std::string, Found<AuthorRecord>>> authors;
  TableCache<std::unordered_map<uint16_t, Abbrev>> remedyAbbrevs;
  TableCache<std::unordered_map<uint16_t, Abbrev>> authorAbbrevs;
};

std::optional<Cache> cache;

// Failed finds are stored too, so an unknown abbreviation costs one table read per run.
template <class Record, class Map>
int16_t FindByAbbrev(Map* map, ZulHandle table, Record& record, int16_t (*find)(ZulHandle, Record*, int, int)) {
  if (map == nullptr) return find(table, &record, 1, kZulEqual);
  // The length is bounded by the field, so an abbreviation that fills it without a terminator
  // still gives a valid key.
  const std::string key(record.Abbrev, strnlen(record.Abbrev, sizeof record.Abbrev));
  auto it = map->find(key);
  if (it == map->end()) {
    Found<Record> found{0, 0, record};
    found.rc = find(table, &found.record, 1, kZulEqual);
    found.error = KovraError;
    it = map->emplace(key, found).first;
  }
  const Found<Record>& found = it->second;
  // A failed find leaves the record as it was.
  if (found.rc == 0) record = found.record;
  // Set on hits as well, because an unrelated call may have changed KovraError since the find.
  KovraError = found.error;
  return found.rc;
}

int AbbrevFromNum(std::unordered_map<uint16_t, Abbrev>* map, ZulHandle table, uint16_t number, char* out,
                  size_t outSize, int (*lookup)(ZulHandle, uint16_t, char*, size_t)) {
  if (map == nullptr) return lookup(table, number, out, outSize);
  auto it = map->find(number);
  if (it == map->end()) {
    // Looked up into a local buffer, not out, so a caller with a small or null out doesn't shorten
    // the text kept for later callers.
    char text[32] = "";
    Abbrev a{0, 0, {}};
    a.rc = lookup(table, number, text, sizeof text);
    a.error = KovraError;
    a.text = text;
    it = map->emplace(number, std::move(a)).first;
  }
  const Abbrev& a = it->second;
  // On failure out keeps what the caller had in it.
  if (a.rc == 0 && out != nullptr && outSize > 0) std::snprintf(out, outSize, "%s", a.text.c_str());
  KovraError = a.error;
  return a.rc;
}

}  // namespace

RunLookupScope::RunLookupScope() : owner_(!cache.has_value()) {
  if (owner_) cache.emplace();
}

RunLookupScope::~RunLookupScope() {
  if (owner_) cache.reset();
}

std::string RunMessageText(long id) {
  char buffer[106];
  if (!cache) return MessageInto(id, buffer);
  // Messages are keyed by id alone, so texts from another table or language must go before the
  // search.
  if (cache->messageTable != MessageTable || cache->language != Language) {
    cache->messages.clear();
    cache->messageTable = MessageTable;
    cache->language = Language;
  }
  auto it = cache->messages.find(id);
  if (it == cache->messages.end()) it = cache->messages.emplace(id, MessageInto(id, buffer)).first;
  return it->second;
}

int16_t RunFindRemedByAbbrev(ZulHandle table, RemedyRecord& record) {
  return FindByAbbrev(cache ? &cache->remedies.Of(table) : nullptr, table, record, ZulFindFullRemed);
}

int16_t RunFindAuthorByAbbrev(ZulHandle table, AuthorRecord& record) {
  return FindByAbbrev(cache ? &cache->authors.Of(table) : nullptr, table, record, ZulFindFullAuthor);
}

int RunRmdAbbrevFromNum(ZulHandle table, uint16_t number, char* out, size_t outSize) {
  return AbbrevFromNum(cache ? &cache->remedyAbbrevs.Of(table) : nullptr, table, number, out, outSize,
                       GetRmdAbbrevFromNum);
}

int RunAutAbbrevFromNum(ZulHandle table, uint16_t number, char* out, size_t outSize) {
  // Bit 15 marks a personal addition and names the same author; the
  // lumo author is no lookup.
  number &= 0x7FFF;
  // With the bit masked off, 0x800C and 12 share the entry for 12.
  const bool cached = cache && number != kLumoAuthor;
  return AbbrevFromNum(cached ? &cache->authorAbbrevs.Of(table) : nullptr, table, number, out, outSize,
                       GetAutAbbrevFromNum);
}
