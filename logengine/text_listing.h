// The text listing of log records: the one readable form of a log, which
// the listings write, a run writes for the records it did not apply, and
// the text listing reader parses back into records.
//
// Every line, blank and label of an entry is part of the format, since the
// reader finds fields by position, labels, brackets, quotes and colons.
// Lines end with CR LF whatever the platform, and so do the line breaks
// inside a value (a note's text); open the files in binary mode.
#pragma once

#include <cstdio>

#include "rlog_records.h"
#include "rlog_text.h"
#include "zul.h"

// The settings an entry is written with. They belong to the frame (the
// message table, the configured language and date format), which the log
// engine does not link; whoever starts a listing or a run hands them over.
struct TextListingSettings {
  ZulHandle messages = 0;  // 0: every label is empty
  int language = 1;        // of the labels and of the date
  const char* dateFormat = nullptr;  // nullptr: the library's default
};

// The frame's message table, language and date format, as the engine
// reads them (engine_state.h); what the log runs and listings pass below.
TextListingSettings EngineListingSettings();

// Writes record as one entry of listing, and for an operation-3 record one
// line of the remedy-additions export when exportFile is given; flushes
// listing. With offsets the record's text is taken as split already by the
// caller; without, it is split here. Either way it is left split.
// Numbers and positions are looked up in SymptomTable (engine_state.h) when open.
void PrintRlogRecord(std::FILE* listing, std::FILE* exportFile, RlogRecord& record,
                     const RlogFieldOffsets* offsets, const TextListingSettings& settings);

// 1 when the character at position separates two levels of a path in the
// listing ('-' or 0x02 with a blank on either side, unless it stands
// between two digits two places away), else 0. levelStart is where the
// current level begins, last the text's last character, first its first:
// a separator may stand at the very start of a level but not of the text.
int IsLevelSeparator(const char* position, const char* levelStart, const char* last, const char* first);
