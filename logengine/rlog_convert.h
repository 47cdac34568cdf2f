// The conversion of a log record made on an older edition of a repertory
// into one for the new edition: its symptom path through the old
// edition's At table (a redirecting symptom of the new edition followed),
// its remedy and author codes through the association lists, the
// references of operations 5 and 6, the second path of 16 and 17, and an
// operation 8 that changes depth turned into a 9.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "repertory_records.h"
#include "rlog_records.h"
#include "zul.h"

// Messages of the conversion.
inline constexpr long kMsgAtPathNotFound = 5544;      // the path has no node in the At table
inline constexpr long kMsgAtSeveralRedirects = 5546;  // the new symptom redirects to several references
inline constexpr long kMsgAtRedirectMissing = 5547;   // the redirect's target is not in the new edition
inline constexpr long kMsgAtTextTooLong = 9880;       // the converted text passes 10000 characters

// One line of an association list: an old code and its new code, each at
// most 24 characters. A list ends with an entry whose two codes are empty.
inline constexpr size_t kAssocCodeSize = 25;
struct AssocEntry {
  char OldCode[kAssocCodeSize];
  char NewCode[kAssocCodeSize];
};
using AssocList = std::vector<AssocEntry>;

// Reads "old|new" lines (LF or CR LF, at most 254 characters each); a line
// without '|', or whose old or new code is empty or longer than 24
// characters, is skipped. The list ends with its end entry. None when the
// file cannot be opened.
std::optional<AssocList> LoadAssocTable(std::string_view path);

// The new full path of the old path's last node (path levels separated by
// 0x02 or " - "): 0 and newPath filled (newPathSize bytes with the NUL),
// or the number, from 1, of the first level that no node matches; an
// empty path answers 1. A level matches a node of its parent whose text
// equals it in any case. language and unused are accepted for the
// program's calls.
int FindAtNewText(ZulHandle atTable, int language, const char* path, char* newPath, size_t newPathSize,
                  int unused = 0);

// As FindAtNewText, but a level matches a node whose text begins with it;
// on 0 the last node's parent, level text (101 bytes), number and position
// are handed back (any address may be null).
int FindAtEntry(ZulHandle atTable, const char* path, uint32_t* parentNumber, uint16_t* parentPosition,
                char* levelText, uint32_t* nodeNumber, uint16_t* nodePosition);

// Rewrites record for the new edition. symptomTable is the new edition's
// (0: no redirects, reference lines kept as written); remedies and authors
// are looked up in RemedyTable and AuthorTable (engine_state.h). With
// report 0 no entry is written and no partial path is tried; with report
// set, entries go to errorFile when it is open. rmdAssoc and autAssoc may
// be null.
//
// 0: the record may be applied (converted, or left as it was because its
// symptom is deleted in the new edition); 1: the conversion failed. The
// converted text is written into record.Text (the operation code too,
// 8 becoming 9); on 1, and whenever the text is left in place, the record
// is byte for byte what it was. A converted text that would pass 10000
// characters fails with 9880.
int ConvertRlogToNewRepertory(ZulHandle symptomTable, ZulHandle atTable, RlogRecord& record,
                              std::FILE* errorFile, int unused, int report, const AssocList* rmdAssoc,
                              const AssocList* autAssoc);
