// What a log run looks up again and again, kept for the run: the message
// texts and the remedy and author catalogues. None of them changes while a
// run lasts (the user's own remedies and authors are imported before it
// starts), so each answer is read once, on first use, and dropped when the
// run ends. Outside a run every call reads the table as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog_records.h"
#include "zul.h"

// The run's cache lives as long as this scope (one at a time: a scope
// opened inside another keeps the outer one's cache).
class RunLookupScope {
 public:
  RunLookupScope();
  ~RunLookupScope();
  RunLookupScope(const RunLookupScope&) = delete;
  RunLookupScope& operator=(const RunLookupScope&) = delete;

 private:
  bool owner_;
};

// The text of a message in the configured language (frame's MessageInto).
std::string RunMessageText(long id);

// As ZulFindFullRemed / ZulFindFullAuthor by abbreviation (key 1, equal):
// record.Abbrev in, the whole record out when found; the answer and
// KovraError are the find's.
int16_t RunFindRemedByAbbrev(ZulHandle table, RemedyRecord& record);
int16_t RunFindAuthorByAbbrev(ZulHandle table, AuthorRecord& record);

// As GetRmdAbbrevFromNum / GetAutAbbrevFromNum (abbrev.h).
int RunRmdAbbrevFromNum(ZulHandle table, uint16_t number, char* out, size_t outSize);
int RunAutAbbrevFromNum(ZulHandle table, uint16_t number, char* out, size_t outSize);
