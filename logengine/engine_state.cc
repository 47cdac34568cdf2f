/*
 * Gives the shared table handles and record buffers their one definition; handles start closed.
 */
#include "engine_state.h"

ZulHandle SymptomTable = 0;
ZulHandle RemedyTable = 0;
ZulHandle AuthorTable = 0;

RlogRecord RlogRecordBuffer{};
SymptomRecord SymptomBuffer;
RemedyRecord RemedyBuffer{};
AuthorRecord AuthorBuffer{};
NoteRecord NoteBuffer{};
ExtractRecord ExtractBuffer{};
ViewRecord ViewBuffer{};
