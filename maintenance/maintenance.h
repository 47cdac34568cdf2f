// Database maintenance: rebuilding and repairing the index files of every
// table, the repair selection, cases repair and merge, notes upload, backup
// and restore. It stands on the frame and may use the log engine's run
// options.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kit.h"

// Rebuilds the table or tables of a code: 0 all tables, 1 symptoms, 2 and
// 3 the word indexes of language 1 and 2, 4 extractions, 5 views, 6 the
// log, 7 notes, 8 cases, 9 the patient file, 10 multimedia links,
// 11 concepts-symptoms, 12 authors, 13 remedies. Holds the busy guard.
void RebuildTablesByCode(int code);
// Rebuilds the table of each line of the list file ("KEYWORD|base path");
// nothing when the file cannot be opened. Holds the busy guard.
void RebuildTablesFromListFile(const char* listFile);
// Appends the cases of another cases file, chosen in the file box, to the
// configured one (CasesCatalogName) under new numbers after its last case.
void MergeCaseCatalog();

// ---- cases repair ---------------------------------------------------------
// A cases file is named by its base path (stored form, taken from the
// program folder); the dump base names the text dump, base + "1.txt" and
// "2.txt", and, after the cases file's folder, its temporary tables. Both
// write what they did into "..\cases\caserep.txt".
//
// Backup, rebuild (the library's, or "caserep8.bat" when the setting
// RebuildVersion8 is not 0) and the dump. Answers the number of records
// read, case headers and entries together.
int32_t RepairCasesDownload(const char* base, const char* dump);
// Reloads the dump into new tables and puts them in place of the live ones
// when the download of the same base and dump wrote both dumps whole and
// backed up both data files, and both dumps came back whole; then
// recounts each case's clipboards. total is the progress total only.
void RepairCasesUpload(const char* base, const char* dump, int32_t total);

// ---- text files -------------------------------------------------------------
// Writes text to stream as it is (never as a format) and flushes; nothing
// happens on a null stream or text.
void LogPrint(std::FILE* stream, const char* text);
// Reads one line of at most size - 2 characters, its line feed counted
// (a longer line comes in pieces, one a call), and removes its line end,
// a line feed or CR LF, and nothing else. Answers buffer, or nullptr at
// the end of the file (and for a size below 3).
char* FileGetLineTrim(std::FILE* stream, char* buffer, int size);
// ---- notes upload (maintenance/notes_upload.cc) ----------------------------
// "/NOTES": loads the notes of NotesTextFile into the repertory of
// NotesRepFolder (command_line.h), then ends the program.
void UploadNotesFromText();

// Dialog 113 "Repair databases".
long RepairDatabasesDlgHandler(WINDOW win, EVENT* ev);
// Registers dialog 113.
void RepairDatabasesRegisterResources();
// Dialog 112 "Backup / Restore"; application data 1 backs up, any other
// value restores.
long BackupRestoreDlgHandler(WINDOW win, EVENT* ev);
// Registers dialog 112 with the toolkit (once, at start-up).
void BackupRegisterResources();
// The backup of a repertory's folder before an update run; does nothing
// while both backup options are off. Answers whether the run may go on: not
// after a cancelled wait, nor after a failed backup the user would not run
// without.
bool BackupBeforeUpdate(const char* folder, const char* abbrev);
