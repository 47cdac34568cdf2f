// The switch handling of the task window's creation: the first argument,
// compared exactly, names the job; its arguments go into the command-line
// globals, each whole or refused, and never beyond the arguments given.
#include "switches.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "app.h"
#include "batch_jobs.h"
#include "catalog_choice.h"
#include "command_line.h"
#include "frame.h"
#include "maintenance.h"
#include "menu.h"
#include "run_engine.h"
#include "run_options.h"
#include "update_commands.h"

namespace {

// One array serves both the "/?" message box and kSwitchHelpText, so the two cannot drift apart.
constexpr char kHelp[] =
    "Kalvane arguments\n\n"
    "localization \t\t\t\t\t\t: Make the automatic localization (only one argument)\n"
    "/RUN logfile lang logremed logauthor abbrevfile doextract\t\t\t\t: Run a log file automatically\n"
    "/BACKUP \t\t\t\t\t\t\t: Display directly the backup window\n"
    "/BUILD listfile\t\t\t\t\t\t: Rebuild a list of table; listfile contains the list to rebuild\n"
    "/AUTREM logremed logauthor\t\t\t\t\t: Inject user defined authors and remedies\n"
    "/UPGRADEASSOC logfile oldreptabbrev newrepabbrev assoctable\t: Upgrade an old repertory with the "
    "association table\n"
    "/UPGRADE logfile oldrepabbrev newrepabbrev\t\t\t: Upgrade an old repertory without the association "
    "table\n"
    "/UPGRADERESET logfile repabbrev\t\t\t\t: Run a log file in a repertory\n"
    "/NOTES velmfolder notetextfile\t\t\t\t: Upload notes in a repertory\n"
    "\t\t\t\t\t\t\t: (type of file|table name)\n"
    "/ifilename \t\t\t\t\t\t: Use another ini file\n"
    "/? \t\t\t\t\t\t\t: See this help";
// sizeof counts the terminating zero, hence the minus one. An edit that changes the length stops
// the build here until the number is changed too.
static_assert(sizeof kHelp - 1 == 843);

constexpr long kMsgCannotOpenDialog = 23;
constexpr const char* kCannotOpenDialogText = "Can't open dialog";
constexpr int kRunLanguageMax = 999999;

// An argument and the size of the global it fills.
struct Filled {
  // Counted as in args: 0 is the program and 1 the switch, so a switch's first own argument is 2.
  size_t index;
  size_t size;
};

class CommandLine {
 public:
  CommandLine(std::span<char* const> args, const SwitchJobs& jobs) : args_(args), jobs_(jobs) {}

  // Needs at least two entries in args; RunSwitch returns before building a CommandLine from
  // fewer.
  std::string_view Switch() const { return args_[1]; }
  bool Has(size_t index) const { return index < args_.size(); }
  // Does no bounds check, so an index must first have passed Accepts or Has.
  const char* operator[](size_t index) const { return args_[index]; }

  // The switch has its arguments up to last, and each given one of filled
  // fits its global; otherwise the note, and the program ends.
  bool Accepts(size_t last, std::initializer_list<Filled> filled) const {
    // last is an index, not a count: /RUN passes 3, so "/RUN log", whose highest index is 2, is
    // refused.
    if (!Has(last)) return Refuse(kMsgSwitchNeedsArguments, {Switch()});
    for (const Filled& f : filled) {
      // An index beyond the arguments given is skipped, which lets /RUN list its optional
      // arguments 4 and 5 here. The comparison is >= because the terminating zero needs a place
      // too: a global of 260 bytes takes 259 characters, and 259 is the limit the note reports.
      if (Has(f.index) && std::strlen(args_[f.index]) >= f.size) {
        return Refuse(kMsgArgumentTooLong, {args_[f.index], f.size - 1});
      }
    }
    return true;
  }

  // Returns false so that Accepts can hand the result straight on. Callers must still return
  // themselves, since exitApplication is an ordinary call that may come back. The span is valid
  // only during the refuse call, as it points into the caller's temporary list.
  bool Refuse(long id, std::initializer_list<FillArg> values) const {
    jobs_.refuse(id, std::span<const FillArg>(values.begin(), values.size()));
    jobs_.exitApplication();
    return false;
  }

 private:
  std::span<char* const> args_;
  // Held by reference, so the table must outlive this object.
  const SwitchJobs& jobs_;
};

// N is deduced from the array, so a plain pointer does not compile as a target. snprintf would cut
// a long argument silently, which is why Accepts has to come first. The "%s" keeps percent signs
// in an argument from being read as a format.
template <size_t N>
void Take(char (&global)[N], const char* argument) {
  std::snprintf(global, N, "%s", argument);
}

// Digits only, at most kRunLanguageMax; false for anything else.
bool ReadLanguage(std::string_view text, int& language) {
  if (text.empty()) return false;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Checked after each digit, so value never exceeds 9999999 before the return and cannot
    // overflow however long the text is. For "1000000" the last zero turns 100000 into 1000000,
    // which is refused.
    if (value > kRunLanguageMax) return false;
  }
  // Written only on success; a refused text leaves language as it was.
  language = static_cast<int>(value);
  return true;
}

void Run(const CommandLine& line, const SwitchJobs& jobs) {
  int language = 0;
  if (!line.Accepts(3, {{2, sizeof CurrentLogFile}, {4, sizeof UserRemediesLog}, {5, sizeof UserAuthorsLog}})) {
    return;
  }
  // Still ahead of the first write to a global, so a refused /RUN leaves them all unchanged.
  if (!ReadLanguage(line[3], language)) {
    line.Refuse(kMsgBadRunLanguage, {line[3]});
    return;
  }
  Take(CurrentLogFile, line[2]);
  RunLanguage = language;
  // Both files are optional, so they are emptied first; otherwise an omitted or "null" argument
  // would leave an earlier value in force.
  UserRemediesLog[0] = '\0';
  UserAuthorsLog[0] = '\0';
  // The placeholder "null" lets authors be given without remedies. It is matched in small letters
  // only: "NULL" is taken as a file name.
  if (line.Has(4) && std::strcmp(line[4], "null") != 0) Take(UserRemediesLog, line[4]);
  if (line.Has(5) && std::strcmp(line[5], "null") != 0) Take(UserAuthorsLog, line[5]);
  DoExtract = 0;
  // Only these two spellings switch extraction on; "Yes" or a missing argument leaves it at 0.
  if (line.Has(7) && (std::strcmp(line[7], "yes") == 0 || std::strcmp(line[7], "YES") == 0)) DoExtract = 1;
  // Comes after the globals are filled and before the batch starts; its result is not used.
  jobs.initRunOptions(1);
  // The automatic repertory choice is open now: its run or Cancel ends
  // the program.
  jobs.runLogFileBatch(CurrentLogFile, RunLanguage);
}

void Backup() {
  // A dialog that cannot be created is reported, and the backup dialog is still tried.
  if (xvt_dlg_create_res(WD_MODAL, kSelectRepertoryDlg, EM_ALL, SelectRepertoryDlgHandler, 1) == NULL_WIN) {
    xvt_dm_post_error(Message(kMsgCannotOpenDialog));
  }
  // Whatever was chosen or cancelled there.
  if (xvt_dlg_create_res(WD_MODAL, kBackupRestoreDlg, EM_ALL, BackupRestoreDlgHandler, 1) == NULL_WIN) {
    xvt_dm_post_error(kCannotOpenDialogText);
  }
}

}  // namespace

const std::string_view kSwitchHelpText = kHelp;

// Binds each entry to the program's real function. RunSwitch calls entries without testing them,
// and calling an empty std::function throws, so a new job needs its binding here.
SwitchJobs ProgramSwitchJobs() {
  SwitchJobs jobs;
  jobs.showHelp = [] { MessageBoxA(nullptr, kHelp, "Kalvane", MB_OK); };
  jobs.backup = Backup;
  jobs.injectUserRmdAut = InjectUserRmdAut;
  jobs.rebuildFromList = RebuildTablesFromListFile;
  jobs.initRunOptions = InitRunOptions;
  jobs.runLogFileBatch = RunLogFileBatch;
  jobs.uploadNotes = UploadNotesFromText;
  jobs.upgradeReset = UpgradeResetBatch;
  jobs.upgrade = UpgradeBatch;
  jobs.upgradeAssoc = UpgradeAssocBatch;
  jobs.localize = LocalizeCatalogPaths;
  jobs.exitApplication = ExitApplication;
  // The id selects the message text, and the values fill its places before the note is shown.
  jobs.refuse = [](long id, std::span<const FillArg> values) {
    xvt_dm_post_note(FillTemplate(Message(id), values).c_str());
  };
  return jobs;
}

// Branches that take arguments go in a fixed order: Accepts, then Take, then the job. Jobs without
// parameters are handed their arguments through the globals alone, so filling must precede the
// call.
void RunSwitch(std::span<char* const> args, const SwitchJobs& jobs) {
  if (args.size() < 2) return;
  const CommandLine line(args, jobs);
  const std::string_view name = line.Switch();
  // Names are compared whole, so "/RUNX" does not match "/RUN" and "/UPGRADERESET" is not caught
  // by "/UPGRADE".
  if (name == "/?") {
    jobs.showHelp();
    jobs.exitApplication();
  } else if (name == "/BACKUP") {
    // The program stays open with its task window.
    jobs.backup();
  } else if (name == "/AUTREM") {
    // Both must be present, but either may be empty: /AUTREM "" aut passes and leaves
    // UserRemediesLog empty.
    if (!line.Accepts(3, {{2, sizeof UserRemediesLog}, {3, sizeof UserAuthorsLog}})) return;
    Take(UserRemediesLog, line[2]);
    Take(UserAuthorsLog, line[3]);
    jobs.injectUserRmdAut();
    jobs.exitApplication();
  } else if (name == "/BUILD") {
    // The list file travels in CurrentLogFile, the same global /RUN uses for its log.
    if (!line.Accepts(2, {{2, sizeof CurrentLogFile}})) return;
    Take(CurrentLogFile, line[2]);
    jobs.rebuildFromList(CurrentLogFile);
    jobs.exitApplication();
  } else if (name == "/RUN") {
    Run(line, jobs);
  } else if (name == "/NOTES") {
    if (!line.Accepts(3, {{2, sizeof NotesRepFolder}, {3, sizeof NotesTextFile}})) return;
    Take(NotesRepFolder, line[2]);
    Take(NotesTextFile, line[3]);
    // The upload ends the program itself.
    jobs.uploadNotes();
  } else if (name == "/UPGRADERESET") {
    if (!line.Accepts(3, {{3, sizeof NewRepAbbrev}})) return;
    Take(NewRepAbbrev, line[3]);
    jobs.upgradeReset();
  } else if (name == "/UPGRADE" || name == "/UPGRADEASSOC") {
    if (!line.Accepts(4, {{3, sizeof OldRepAbbrev}, {4, sizeof NewRepAbbrev}})) return;
    Take(OldRepAbbrev, line[3]);
    Take(NewRepAbbrev, line[4]);
    if (name == "/UPGRADE") {
      jobs.upgrade();
    } else {
      jobs.upgradeAssoc();
    }
  } else if (args.size() == 2 && !name.empty() && name.front() != '/') {
    // Reached only by a single, non-empty argument without a leading slash, so "/FOO" and "folder
    // x" both run nothing. The empty test comes before front(), which is undefined on an empty
    // view.
    jobs.localize(line[1]);
    jobs.exitApplication();
  }
}

void RunCommandLineSwitch() {
  // The temporary job table lives until RunSwitch returns, long enough for the reference
  // CommandLine keeps.
  RunSwitch(std::span<char* const>(ArgList, static_cast<size_t>(ArgCount)), ProgramSwitchJobs());
}
