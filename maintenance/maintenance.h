// Database maintenance: rebuilding and repairing the index files of every
// table, the repair selection, cases repair and merge, notes upload, backup
// and restore. It stands on the frame and may use the log engine's run
// options.
#pragma once

#include "kit.h"

// Rebuilds the table or tables of a code: 0 all tables, 1 symptoms, 2 and
// 3 the word indexes of language 1 and 2, 4 extractions, 5 views, 6 the
// log, 7 notes, 8 cases, 9 the patient file, 10 multimedia links,
// 11 concepts-symptoms, 12 authors, 13 remedies.
void RebuildTablesByCode(int code);
// Appends the cases of another cases file to the configured one.
void MergeCaseCatalog();
// Dialog 113 "Repair databases".
long RepairDatabasesDlgHandler(WINDOW win, EVENT* ev);
// Dialog 112 "Backup / Restore"; application data 1 backs up, any other
// value restores.
long BackupRestoreDlgHandler(WINDOW win, EVENT* ev);
// The backup of a repertory's folder before an update run; does nothing
// while both backup options are off.
void BackupBeforeUpdate(const char* folder, const char* abbrev);
