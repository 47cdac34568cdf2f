// The state the engine's appliers share: the table handles of the open
// repertory and one record buffer per record type, and what they read of
// the frame's settings.
#pragma once

#include <cstdint>

#include "rlog_records.h"
#include "zul.h"

// Handles of the current repertory's tables as a run or a listing opens
// them, 0 when none is open.
extern ZulHandle SymptomTable;
extern ZulHandle RemedyTable;  // the remedy catalogue
extern ZulHandle AuthorTable;  // the author catalogue

// One buffer per record type; every find moves it, so an applier reloads
// the record it works on.
extern RlogRecord RlogRecordBuffer;
extern SymptomRecord SymptomBuffer;
extern RemedyRecord RemedyBuffer;
extern AuthorRecord AuthorBuffer;
extern NoteRecord NoteBuffer;
extern ExtractRecord ExtractBuffer;
extern ViewRecord ViewBuffer;

// Owned by the frame (frame.h, config.h): the open message table, the
// configured language and the user's date format.
extern ZulHandle MessageTable;
extern uint8_t Language;
extern char DateFormat[25];
