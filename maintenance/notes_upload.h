// The notes upload ("/NOTES") without the program's end, for its tests.
#pragma once

// Uploads NotesTextFile into the repertory of NotesRepFolder
// (command_line.h) and writes "noteerr.txt" and "noteerr2.txt" into the
// current folder. A start failure shows its box and returns; every way
// out closes what was opened, the progress window included.
// UploadNotesFromText is this, then ExitApplication.
void RunNotesUpload();
