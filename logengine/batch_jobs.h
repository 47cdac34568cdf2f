// The command-line forms of an update run: the switch handling fills the
// command-line globals and calls one of these; each prepares the run
// options, picks the repertory, runs the log and ends the program as its
// switch says.
#pragma once

#include <string_view>

#include "kit.h"

// The target repertory of the upgrade jobs, upper-cased by the job.
// Defined with the jobs (batch_jobs.cc); OldRepAbbrev (update_commands.h)
// is the old one, of the same size.
inline constexpr size_t kRepAbbrevSize = 11;
extern char NewRepAbbrev[kRepAbbrevSize];

// "/RUN": rebuilds the log's index (note 3001 when that fails; the job
// goes on), makes the log CurrentLogFile, tests that the catalogue opens
// (else error 74 and the program ends) and opens dialog 101 modeless in
// its automatic mode for that language (error 23 when it cannot: the
// program stays open). The switch handling has called InitRunOptions (1)
// and filled UserRemediesLog, UserAuthorsLog and DoExtract before.
void RunLogFileBatch(const char* log, int language);

// Dialog 101's automatic OK (reached through CatalogChoiceSetAutomaticRun):
// destroys the dialog and runs CurrentLogFile on the chosen entry as a
// batch run, which ends the program. Declared in rlog.h as well.
void RunChosenRepertory(WINDOW dialog);

// The catalogue number at the end of a line of dialog 101's list, made as
// "name (abbrev-number)": the digits before the closing ')' that follow the
// line's last other character. 0 when the line ends with none.
long ChosenLineNumber(std::string_view line);

// "/AUTREM": brings the user-defined remedies (UserRemediesLog not empty)
// and authors (UserAuthorsLog not empty) up to date with silent notes. The
// switch handling ends the program afterwards.
void InjectUserRmdAut();

// "/UPGRADERESET", "/UPGRADE", "/UPGRADEASSOC": re-apply a user's own log
// (from the LogFileDir folder) to NewRepAbbrev after the "Kalvane"
// confirmation; "running.log" in LogFileDir marks the work. Each ends the
// program itself.
void UpgradeResetBatch();
void UpgradeBatch();
void UpgradeAssocBatch();

// The end of a "/RUN" run that reached the log's end: the log's two files
// (".dat", ".idx") go into the folder "done" beside it, created when
// missing; when they cannot be moved they stay and note 9923 says so.
void MoveLogToDone();
