// Choosing files and folders, building paths, moving a file and starting
// programs or documents. No box here ever leaves the current folder
// changed: each one puts it back before it answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit.h"

// The toolkit's file-open box for files of type (an extension without its
// dot, at most 5 characters kept), starting in initialFolder when that names
// an existing folder, else in the start-up folder; the prompt is message
// promptId. Answers 1 when a file was chosen (spec then names it), 0 on
// Cancel or when the box fails.
int FileOpenDialogKit(const char* type, FILE_SPEC* spec, long promptId, const char* initialFolder);

// The full path of the file named by spec, in the stored form
// ("\folder\name"), cut to outSize - 1 characters.
void FileSpecToPath(const FILE_SPEC* spec, char* out, size_t outSize);

// The open and save boxes. filter holds pairs of display text and pattern,
// each ended by a NUL, the list by a second NUL ("Logs\0*.dat;*.da1\0\0"),
// a pair's patterns parted by ";". The box offers each pair with all its
// patterns, the first pair shown at first. out gets the chosen path in the
// stored form, or an empty text on Cancel or failure. Both answer 1. The
// save box adds defaultExtension (without its dot) to a name that has none.
int FileOpenDialog(WINDOW owner, const char* title, const char* initialFolder, const char* filter,
                   char* out, size_t outSize);
int FileSaveDialog(WINDOW owner, const char* title, const char* initialFolder, const char* filter,
                   char* out, size_t outSize, const char* defaultExtension);

// The folder browser. Answers the chosen folder in the stored form, or an
// empty text on Cancel or failure. The text lives until the next call.
const char* FolderBrowse(void* unused, const char* title);

// Copies source onto destination (replacing it) and then deletes source.
// Answers 0 on success, 1 when the copy failed (source stays), 2 when the
// copy was made but source could not be deleted.
int FileMoveByCopy(const char* source, const char* destination);
inline constexpr int kMoveCopyFailed = 1;
inline constexpr int kMoveDeleteFailed = 2;

// folder, a backslash and name. The text lives until the next call.
const char* PathJoin(const char* folder, const char* name);

// Opens file with the program the desktop associates with it. Answers more
// than 32 on success.
intptr_t DocumentOpen(const char* file, WINDOW owner);
// Starts the program of a command line (program and arguments, double
// quotes group) without a shell. Answers more than 31 on success.
uint32_t ProgramRun(const char* commandLine);
// Starts file with parameters in folder, without a shell. Answers more than
// 32 when the program started.
intptr_t ProgramShellRun(const char* file, const char* folder, const char* parameters);
