// The switch handling with stand-in jobs: for each command line the globals
// it fills, the jobs it calls in order, and whether it ends the program.
#include "switches.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "batch_jobs.h"
#include "command_line.h"
#include "frame.h"
#include "run_engine.h"
#include "update_commands.h"

namespace {

using Globals = std::map<std::string, std::string>;

// The command-line globals that are not empty or 0.
Globals SetGlobals() {
  // Leaving out unset globals lets a case list just what it expects, while any global filled by
  // mistake still appears as an extra entry and fails the comparison.
  Globals set;
  const auto text = [&](const char* name, const char* value) {
    if (value[0] != '\0') set[name] = value;
  };
  text("CurrentLogFile", CurrentLogFile);
  text("UserRemediesLog", UserRemediesLog);
  text("UserAuthorsLog", UserAuthorsLog);
  text("OldRepAbbrev", OldRepAbbrev);
  text("NewRepAbbrev", NewRepAbbrev);
  text("NotesRepFolder", NotesRepFolder);
  text("NotesTextFile", NotesTextFile);
  // A language of 0 looks the same as one never set, so the case that runs with "0" expects no
  // RunLanguage entry and relies on the recorded call "RunLogFileBatch log 0" instead.
  if (RunLanguage != 0) set["RunLanguage"] = std::to_string(RunLanguage);
  if (DoExtract != 0) set["DoExtract"] = std::to_string(DoExtract);
  return set;
}

void ClearGlobals() {
  // Emptying the first character is enough, because the globals are read as zero-terminated text.
  // This list and SetGlobals must name the same globals: one missing here would carry its value
  // into the next case.
  for (char* text :
       {CurrentLogFile, UserRemediesLog, UserAuthorsLog, OldRepAbbrev, NewRepAbbrev, NotesRepFolder, NotesTextFile}) {
    text[0] = '\0';
  }
  RunLanguage = 0;
  DoExtract = 0;
}

// The jobs as a list of what was called.
SwitchJobs Recording(std::vector<std::string>& calls) {
  SwitchJobs jobs;
  // Builds a job that only records its name. The inner lambda refers to the caller's vector, not
  // to anything local to Recording, so the jobs stay usable after Recording returns, as long as
  // that vector lives. The name is copied as a pointer, which suits the string literals passed
  // here.
  const auto named = [&calls](const char* name) { return [&calls, name] { calls.push_back(name); }; };
  jobs.showHelp = named("help");
  jobs.backup = named("backup");
  jobs.injectUserRmdAut = named("InjectUserRmdAut");
  jobs.rebuildFromList = [&calls](const char* list) { calls.push_back(std::string("rebuild ") + list); };
  jobs.initRunOptions = [&calls](int mode) {
    calls.push_back("InitRunOptions " + std::to_string(mode));
    // The job type demands an int, but the /RUN handling ignores it, so no case depends on this
    // value.
    return 1;
  };
  jobs.runLogFileBatch = [&calls](const char* log, int language) {
    calls.push_back(std::string("RunLogFileBatch ") + log + " " + std::to_string(language));
  };
  jobs.uploadNotes = named("UploadNotesFromText");
  jobs.upgradeReset = named("UpgradeResetBatch");
  jobs.upgrade = named("UpgradeBatch");
  jobs.upgradeAssoc = named("UpgradeAssocBatch");
  jobs.localize = [&calls](const char* folder) { calls.push_back(std::string("localize ") + folder); };
  jobs.exitApplication = named("exit");
  // Turns a refusal into one line of text: the id, then each value after a blank. Values are
  // rendered one at a time through FillTemplate, so text and numbers take the same path. An
  // abbreviation of eleven letters gives "note 9922 ABCDEFGHIJK 10", and an empty language gives
  // "note 9921 " with the blank kept at the end.
  jobs.refuse = [&calls](long id, std::span<const FillArg> values) {
    std::string call = "note " + std::to_string(id);
    for (const FillArg& v : values) call += " " + FillTemplate("%s", std::span<const FillArg>(&v, 1));
    calls.push_back(call);
  };
  return jobs;
}

// The two sides of the limit for the path globals: 259 characters and the terminating zero just
// fill 260 bytes, while one character more is refused. kCases copies both strings while it is
// being initialized, so they must stay defined above it.
const std::string kPath259(259, 'p');
const std::string kPath260(260, 'p');

struct Case {
  // Also becomes the test's name, with every character other than a letter or digit turned into an
  // underscore, so two texts must not differ in punctuation alone.
  const char* what;
  std::vector<std::string> args;  // after the program
  // In the order of the calls, with "exit" written out where RunSwitch itself ends the program. A
  // case without "exit" therefore also checks that RunSwitch leaves the ending alone.
  std::vector<std::string> calls;
  // Only those expected to be non-empty or non-zero, in the form SetGlobals returns.
  Globals globals;
};

// The case's name alone in the test's output.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// Refused lines expect a note, then "exit", and no globals, which shows that every check runs
// before the first write. Limits are tried from both sides: 999999 and 1000000 for the language,
// 259 and 260 characters for paths, ten and eleven for abbreviations. Lines that name no job
// expect no calls at all, not even "exit". A new switch needs at least its accepted form, a form
// with too few arguments and one with an argument too long.
const std::vector<Case> kCases = {
    {"no argument", {}, {}, {}},
    {"help", {"/?"}, {"help", "exit"}, {}},
    {"backup stays open", {"/BACKUP"}, {"backup"}, {}},
    {"backup with arguments", {"/BACKUP", "x"}, {"backup"}, {}},
    {"small letters with arguments", {"/run", "log", "1"}, {}, {}},
    {"a switch compared whole", {"/RUNX", "log", "1"}, {}, {}},
    {"unknown switch", {"/FOO"}, {}, {}},
    {"no switch among several", {"folder", "x"}, {}, {}},
    {"an empty single argument", {""}, {}, {}},
    {"run with log and language only",
     {"/RUN", "log", "1"},
     {"InitRunOptions 1", "RunLogFileBatch log 1"},
     {{"CurrentLogFile", "log"}, {"RunLanguage", "1"}}},
    {"run with every argument",
     {"/RUN", "log", "2", "rem", "aut", "abbr", "yes"},
     {"InitRunOptions 1", "RunLogFileBatch log 2"},
     {{"CurrentLogFile", "log"},
      {"RunLanguage", "2"},
      {"UserRemediesLog", "rem"},
      {"UserAuthorsLog", "aut"},
      {"DoExtract", "1"}}},
    {"run with null remedies",
     {"/RUN", "log", "2", "null", "aut"},
     {"InitRunOptions 1", "RunLogFileBatch log 2"},
     {{"CurrentLogFile", "log"}, {"RunLanguage", "2"}, {"UserAuthorsLog", "aut"}}},
    {"run with null authors and YES",
     {"/RUN", "log", "2", "rem", "null", "abbr", "YES"},
     {"InitRunOptions 1", "RunLogFileBatch log 2"},
     {{"CurrentLogFile", "log"}, {"RunLanguage", "2"}, {"UserRemediesLog", "rem"}, {"DoExtract", "1"}}},
    {"run with Yes asks no extraction",
     {"/RUN", "log", "2", "rem", "aut", "abbr", "Yes"},
     {"InitRunOptions 1", "RunLogFileBatch log 2"},
     {{"CurrentLogFile", "log"}, {"RunLanguage", "2"}, {"UserRemediesLog", "rem"}, {"UserAuthorsLog", "aut"}}},
    {"run with NULL taken as a file",
     {"/RUN", "log", "0", "NULL"},
     {"InitRunOptions 1", "RunLogFileBatch log 0"},
     {{"CurrentLogFile", "log"}, {"UserRemediesLog", "NULL"}}},
    {"run languages up to 999999",
     {"/RUN", "log", "999999"},
     {"InitRunOptions 1", "RunLogFileBatch log 999999"},
     {{"CurrentLogFile", "log"}, {"RunLanguage", "999999"}}},
    {"run without language", {"/RUN", "log"}, {"note 9920 /RUN", "exit"}, {}},
    {"run alone", {"/RUN"}, {"note 9920 /RUN", "exit"}, {}},
    {"run language -1", {"/RUN", "log", "-1"}, {"note 9921 -1", "exit"}, {}},
    {"run language x", {"/RUN", "log", "x"}, {"note 9921 x", "exit"}, {}},
    {"run language 1000000", {"/RUN", "log", "1000000"}, {"note 9921 1000000", "exit"}, {}},
    {"run language empty", {"/RUN", "log", ""}, {"note 9921 ", "exit"}, {}},
    {"run language with a blank", {"/RUN", "log", "1 "}, {"note 9921 1 ", "exit"}, {}},
    {"run log of the longest length",
     {"/RUN", kPath259, "1"},
     {"InitRunOptions 1", "RunLogFileBatch " + kPath259 + " 1"},
     {{"CurrentLogFile", kPath259}, {"RunLanguage", "1"}}},
    {"run log too long", {"/RUN", kPath260, "1"}, {"note 9922 " + kPath260 + " 259", "exit"}, {}},
    {"run authors too long", {"/RUN", "log", "1", "rem", kPath260}, {"note 9922 " + kPath260 + " 259", "exit"}, {}},
    {"autrem with both files",
     {"/AUTREM", "rem", "aut"},
     {"InjectUserRmdAut", "exit"},
     {{"UserRemediesLog", "rem"}, {"UserAuthorsLog", "aut"}}},
    {"autrem with empty remedies", {"/AUTREM", "", "aut"}, {"InjectUserRmdAut", "exit"}, {{"UserAuthorsLog", "aut"}}},
    {"autrem without authors", {"/AUTREM", "rem"}, {"note 9920 /AUTREM", "exit"}, {}},
    {"autrem remedies too long", {"/AUTREM", kPath260, "aut"}, {"note 9922 " + kPath260 + " 259", "exit"}, {}},
    {"build", {"/BUILD", "list.txt"}, {"rebuild list.txt", "exit"}, {{"CurrentLogFile", "list.txt"}}},
    {"build without list", {"/BUILD"}, {"note 9920 /BUILD", "exit"}, {}},
    {"notes end themselves",
     {"/NOTES", "folder", "notes.txt"},
     {"UploadNotesFromText"},
     {{"NotesRepFolder", "folder"}, {"NotesTextFile", "notes.txt"}}},
    {"notes without text file", {"/NOTES", "folder"}, {"note 9920 /NOTES", "exit"}, {}},
    {"notes folder too long", {"/NOTES", kPath260, "t"}, {"note 9922 " + kPath260 + " 259", "exit"}, {}},
    {"upgrade reset", {"/UPGRADERESET", "log", "SVEL92"}, {"UpgradeResetBatch"}, {{"NewRepAbbrev", "SVEL92"}}},
    {"upgrade reset of the longest abbreviation",
     {"/UPGRADERESET", "log", "ABCDEFGHIJ"},
     {"UpgradeResetBatch"},
     {{"NewRepAbbrev", "ABCDEFGHIJ"}}},
    {"upgrade reset abbreviation too long",
     {"/UPGRADERESET", "log", "ABCDEFGHIJK"},
     {"note 9922 ABCDEFGHIJK 10", "exit"},
     {}},
    {"upgrade reset without abbreviation", {"/UPGRADERESET", "log"}, {"note 9920 /UPGRADERESET", "exit"}, {}},
    {"upgrade",
     {"/UPGRADE", "log", "VEL90", "SVEL92"},
     {"UpgradeBatch"},
     {{"OldRepAbbrev", "VEL90"}, {"NewRepAbbrev", "SVEL92"}}},
    {"upgrade without new abbreviation", {"/UPGRADE", "log", "VEL90"}, {"note 9920 /UPGRADE", "exit"}, {}},
    {"upgrade old abbreviation too long",
     {"/UPGRADE", "log", "ABCDEFGHIJK", "SVEL92"},
     {"note 9922 ABCDEFGHIJK 10", "exit"},
     {}},
    {"upgrade with association table",
     {"/UPGRADEASSOC", "log", "VEL90", "SVEL92", "assoc"},
     {"UpgradeAssocBatch"},
     {{"OldRepAbbrev", "VEL90"}, {"NewRepAbbrev", "SVEL92"}}},
    {"upgrade with association table missing",
     {"/UPGRADEASSOC", "log", "VEL90", "SVEL92"},
     {"UpgradeAssocBatch"},
     {{"OldRepAbbrev", "VEL90"}, {"NewRepAbbrev", "SVEL92"}}},
    {"upgrade assoc without abbreviations", {"/UPGRADEASSOC", "log"}, {"note 9920 /UPGRADEASSOC", "exit"}, {}},
    {"a folder", {"\\NEW\\BASE"}, {"localize \\NEW\\BASE", "exit"}, {}},
    {"null alone is a folder", {"NULL"}, {"localize NULL", "exit"}, {}},
};

// The globals belong to the whole test program, so they are cleared on both sides of a case:
// before it, against values left by other tests, and after it, so that nothing is passed on.
class Switches : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ClearGlobals(); }
  void TearDown() override { ClearGlobals(); }
};

TEST_P(Switches, FillTheGlobalsAndCallTheJob) {
  const Case& c = GetParam();
  // Entry 0 stands for the program, as in ArgList, so the arguments of a case begin at index 1
  // with the switch.
  std::vector<std::string> storage = {"kalvane"};
  storage.insert(storage.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  // The pointers are taken only once storage is complete. Adding a string later could move the
  // others and leave argv pointing at freed text. data() is used because the span needs writable
  // char pointers, and its text is zero-terminated.
  for (std::string& a : storage) argv.push_back(a.data());
  std::vector<std::string> calls;
  // The recording table is a temporary that lasts for this call, while calls is declared outside
  // it and keeps the record for the checks below.
  RunSwitch(argv, Recording(calls));
  // Compares the whole list, so a job called twice, in the wrong order or in addition fails the
  // case as surely as a missing one.
  EXPECT_EQ(calls, c.calls);
  EXPECT_EQ(SetGlobals(), c.globals);
}

// Makes one separate test of each entry in kCases, so a failing command line is reported by its
// own name and the others still run.
INSTANTIATE_TEST_SUITE_P(CommandLines, Switches, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs each to be unique: "run language -1" becomes
                             // "run_language__1". The cast is needed because isalnum is undefined
                             // for negative char values.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

}  // namespace
