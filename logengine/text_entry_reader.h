// The reader of the text listing: turns one entry of a listing (the form
// PrintRlogRecord writes, text_listing.h) back into a log record, so that a
// listing, edited by hand or not, can be applied to a repertory.
//
// The reader finds an entry's values by the same message texts the listing
// was written with (names, labels, templates), in whichever of the twelve
// languages names its operation. Lines end with CR LF or a bare LF; the line
// breaks inside the texts of operations 4, 5 and 6 come back as LF. Open
// the input in binary mode, so byte offsets are positions.
#pragma once

#include <cstdio>

#include "rlog_records.h"
#include "text_listing.h"

// Where an entry lies in its input, as byte offsets: its start (blank lines
// before its first line included) and the position after the separator
// line that follows its trailer.
struct TextEntryPlace {
  long start = 0;
  long end = 0;
};

// Reads the next entry of input into record: operation, text (fields as
// rlog_text.h lays them out), record id, date, user number and
// unique id; the time becomes the time of reading. The record's comment and
// first word are left as they are.
// - 1: the entry was parsed; KovraError is 0.
// - 1 with KovraError 101: the input holds no further entry.
// - 0: the entry was rejected; its error entry went to errorFile, the entry
//   itself, byte for byte, to textFile (either may be nullptr).
// When it does not answer a parsed entry, record's operation is 0 and its
// text empty, so no value of an earlier entry stays. The input is left at
// the entry's end; place, when given, says where the entry lay.
// settings gives the message table, the language of the error entries and
// the date format (EngineListingSettings() in the program).
int ReadRlogEntryFromText(std::FILE* input, std::FILE* errorFile, std::FILE* textFile, RlogRecord& record,
                          const TextListingSettings& settings, TextEntryPlace* place = nullptr);

// Copies the bytes of the entry at place from input to output unchanged and
// flushes output; the input is left at the entry's end. Answers 0, or -1
// when input could not be positioned or read, or output written.
int CopyTextEntryToFile(std::FILE* input, std::FILE* output, const TextEntryPlace& place);
