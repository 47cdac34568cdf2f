// The command-line globals that the switch handling fills for the jobs it
// calls (each empty or 0 until then). CurrentLogFile (frame.h),
// OldRepAbbrev, UserRemediesLog and UserAuthorsLog (update_commands.h),
// NewRepAbbrev (batch_jobs.h) and DoExtract (run_engine.h) are the others.
#pragma once

#include <cstddef>

// The language of "/RUN", from 0 to 999999.
extern int RunLanguage;

// The repertory folder and the note text file of "/NOTES".
inline constexpr size_t kNotesPathSize = 260;
extern char NotesRepFolder[kNotesPathSize];
extern char NotesTextFile[kNotesPathSize];
