/*
 * Storage for the switch globals; DoExtract is declared in run_engine.h.
 */
#include "command_line.h"

#include "run_engine.h"

int RunLanguage = 0;
int DoExtract = 0;
char NotesRepFolder[kNotesPathSize] = "";
char NotesTextFile[kNotesPathSize] = "";
