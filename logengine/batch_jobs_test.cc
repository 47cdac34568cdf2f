// The batch jobs on the headless toolkit, inside a task window as the
// switch handling calls them: "/RUN" up to the start of its run, "/AUTREM",
// the three upgrade jobs and the end of a "/RUN" run.
#include "batch_jobs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "messages_test_util.h"
#include "output_lines_test_util.h"
#include "progress.h"
#include "rlog_records.h"
#include "run_engine.h"
#include "run_options.h"
#include "run_test_support.h"
#include "update_commands.h"

namespace {

namespace fs = std::filesystem;

// ---- the catalogue number of a line of the choice ---------------------------

// The lines are made "name (abbrev-number)"; the abbreviation's own digits
// must not be taken for the number.
TEST(ChosenLineNumber, TheDigitsAfterTheLastOtherCharacter) {
  // Only digits directly before the closing parenthesis count: "(VEL2009-12)" gives 12 and not
  // 2009, and "(X-)" gives 0 because nothing stands between the hyphen and the parenthesis. 65535
  // is the largest number an Entry can carry.
  const struct {
    const char* line;
    long number;
  } cases[] = {
      {"Velmarine 9.2 English (SVEL92-1)", 1},
      {"Velmarine 2009 (VEL2009-12)", 12},
      {"Name (AB12-12)", 12},
      {"Name (X-65535)", 65535},
      {"Name (X-)", 0},
      {"", 0},
      {"12)", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ChosenLineNumber(c.line), c.number);
  }
}

// ---- the jobs ---------------------------------------------------------------------

// What a run was started with, and whether the upgrade marker was there.
struct RunSeen {
  // Copies, because the job goes on changing the globals after the run. SeeRun fills the members
  // by position, so their order here and in its braces must stay the same.
  std::string log, textLog, errorFile, statistics;
  int keepOwnLog, atMode, batch;
  std::string repertory;
  bool marker;
};
// The hooks below are free functions without access to the fixture, so what they record, and the
// job they start, sits in globals that SetUp and TearDown reset.
std::vector<RunSeen> g_runs;
std::vector<std::string> g_backups;
std::string g_marker;
std::function<void()> g_job;

// Takes the place of ApplyRlogFile through RlogRunTask and applies nothing. It must look for the
// marker now: the upgrade jobs have removed it by the time Run returns.
void SeeRun() {
  g_runs.push_back({CurrentLogFile, OptTextLogFile, OptErrorFile, OptStatisticsFile, OptKeepOwnLog, AtMode,
                    BatchRun, CurrentCatalog.CatalogAbbrev, fs::exists(g_marker)});
}

// Keeps one entry per call, so a comparison with a one-element vector also catches a second backup
// of the same repertory.
bool SeeBackup(const char*, const char* abbrev) {
  g_backups.push_back(abbrev);
  return true;
}

// The job runs within E_CREATE, when the task window already exists for its boxes to belong to.
long JobTaskHandler(WINDOW, EVENT* ev) {
  if (ev->type == E_CREATE && g_job) g_job();
  // The script ran out with the program still open.
  if (ev->type == E_CLOSE) xvt_app_destroy();
  return 0;
}

// Kind 1 is stored as a repertory and any other kind as a keynote, see MakeCatalog.
struct Entry {
  uint16_t number;
  uint8_t kind;
  const char* abbrev;
  const char* name;
};
// Numbers are unique within a kind only: SVEL92 and KEYN are both 1, so a lookup that ignored the
// kind would mix them up. The "/RUN" choice lists just 1 and 4 of these, while the upgrade jobs
// also accept VEL90.
const Entry kEntries[] = {
    {1, 1, "SVEL92", "Velmarine 9.2 English"},  {2, 1, "CVEL92", "Corvale 9.2"},
    {3, 1, "VEL90", "Velmarine 9.0 English"},   {4, 1, "VEL2009", "Velmarine 2009 Bilingual"},
    {1, 2, "KEYN", "Ostrand Keynotes"},
};

class BatchJobs : public MessageTableTest, protected OutputLines {
 protected:
  void SetUp() override {
    MessageTableTest::SetUp();
    // The user-defined entries' catalogues are not there: each update
    // that runs says so, naming its catalogue.
    UseMessages({{23, 1, "No window."},
                 {2626, 1, "No table %s"},
                 {74, 1, "No catalogue (H-%d)."},
                 {3001, 1, "Not rebuilt: %s (H-%d)."},
                 {7461, 1, "Not in the catalogue: %s."},
                 {7462, 1, "Again in %s?"},
                 {7463, 1, "From %s to %s?"},
                 {7464, 1, "From %s to %s by association?"},
                 {9923, 1, "%s stays, not in %s"}});
    messages_ = folder_ / "kovramsg";
    // The three copies must be taken before MakeCatalog, which overwrites the catalogue name and
    // the order. TearDown writes them back.
    std::snprintf(savedCatalog_, sizeof savedCatalog_, "%s", CatalogCatalogName);
    std::snprintf(savedLogDir_, sizeof savedLogDir_, "%s", LogFileDir);
    std::snprintf(savedOrder_, sizeof savedOrder_, "%s", Repertories);
    MakeCatalog();
    std::snprintf(LogFileDir, sizeof LogFileDir, "%s", folder_.c_str());
    // The jobs put the marker into LogFileDir, which now is the test's folder, so its presence can
    // be checked there.
    g_marker = (folder_ / "running.log").string();
    CatalogChoiceRegisterResources();
    ProgressRegisterResources();
    CatalogChoiceSetAutomaticRun(RunChosenRepertory);
    UpdateCommandsSetBackup(SeeBackup);
    RlogRunTask = &SeeRun;
    g_runs.clear();
    g_backups.clear();
    // These globals outlive a test; emptying them keeps the switches of one test from reaching the
    // next.
    CurrentLogFile[0] = OldRepAbbrev[0] = NewRepAbbrev[0] = '\0';
    UserRemediesLog[0] = UserAuthorsLog[0] = '\0';
    AtMode = 0;
    BatchRun = 0;
  }
  // Puts the hooks and globals back before the base class cleans up. g_job is dropped because its
  // lambda may refer to locals of the test body that no longer exist.
  void TearDown() override {
    CatalogChoiceSetAutomaticRun(nullptr);
    UpdateCommandsSetBackup(nullptr);
    RlogRunTask = &ApplyRlogFile;
    g_job = nullptr;
    AtMode = 0;
    BatchRun = 0;
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", savedCatalog_);
    std::snprintf(LogFileDir, sizeof LogFileDir, "%s", savedLogDir_);
    std::snprintf(Repertories, sizeof Repertories, "%s", savedOrder_);
    RepertoryOrderList = {};
    MessageTableTest::TearDown();
  }

  // Writes kEntries into a new catalogue and closes it again, so that each job has to open it by
  // CatalogCatalogName. The name is set only after the records are in.
  void MakeCatalog() {
    const std::string base = (folder_ / "catalog").string();
    const ZulHandle h = ZulCreateCatalog(base.c_str(), 1, 1);
    ASSERT_NE(h, 0u);
    for (const Entry& e : kEntries) {
      CatalogRecord c{};
      c.CatalogNumber = e.number;
      c.CatalogKind = e.kind;
      std::strcpy(c.CatalogAbbrev, e.abbrev);
      if (e.kind == 1) {
        std::strcpy(c.Repertory.Name, e.name);
        // Entry 4, for example, gets "rep4/" below the test's folder. Only the name is stored; the
        // folder itself is not made.
        std::snprintf(c.Repertory.Folder, 101, "%s/rep%d/", folder_.c_str(), e.number);
      } else {
        std::strcpy(c.Keynote.Name, e.name);
      }
      ASSERT_EQ(ZulSaveCatalog(h, &c, kZulAdd), 0);
    }
    DbCloseFile(h);
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", base.c_str());
    Repertories[0] = '\0';
    CatalogOrderBuild(1);
  }

  // The job in the task window's creation, the script answering its boxes.
  void Run(std::function<void()> job, kit::Script script) {
    // Each Run starts with no recorded lines, so a test with several runs checks the output of the
    // last one alone.
    lines_.clear();
    // An earlier job of the test ended the program with its message table.
    if (MessageTable == 0) MessageTable = MsgOpen(messages_.c_str(), 1, 1);
    g_job = std::move(job);
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
    XVT_CONFIG config;
    // argv takes writable strings, hence an array in place of a literal; static keeps both valid
    // beyond this call.
    static char name[] = "logengine_tests";
    static char* argv[] = {name, nullptr};
    xvt_app_create(1, argv, 0, JobTaskHandler, &config);
    // An answer left over means that a box the script expected never came up, which the recorded
    // lines alone might not show.
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u) << Lines();
  }

  // An empty log of the run's kind.
  static void MakeLog(const std::string& base) {
    // The log is closed at once, since the job opens and rebuilds it itself.
    const ZulHandle h = ZulCreateRlog(base.c_str(), 1, 1, 0);
    ASSERT_NE(h, 0u) << KovraError;
    DbCloseFile(h);
  }

  // The jobs join folder and name with a backslash, so the expected name is built as text; the "/"
  // of fs::path would put a forward slash there and never match.
  std::string InLogDir(const std::string& name) const { return folder_.string() + "\\" + name; }

  fs::path messages_;
  // Sized after the globals themselves, so that saving and restoring cannot cut a value short.
  char savedCatalog_[sizeof CatalogCatalogName] = "";
  char savedLogDir_[sizeof LogFileDir] = "";
  char savedOrder_[sizeof Repertories] = "";
};

// In the choice dialog 1 accepts and 2 cancels, as the tests below use them.
kit::DialogAction Press(int ctl) { return {kit::DialogAction::Press, ctl, "", 0}; }
kit::DialogAction Select(int line) { return {kit::DialogAction::Select, 5, "", line}; }

// ---- "/RUN" -----------------------------------------------------------------------

TEST_F(BatchJobs, RunChoosesFromTheQualifyingEntriesAndStartsABatchRun) {
  const fs::path log = folder_ / "sample";
  MakeLog(log.string());
  // A stale index from elsewhere: the job builds it afresh.
  std::ofstream(log.string() + ".idx") << "not an index";
  struct Case {
    int line;
    const char* repertory;
  };
  // The stale index is written once, before the loop: the first pass replaces it, and the second
  // starts from the index the first one built.
  for (const Case& c : {Case{0, "SVEL92"}, Case{1, "VEL2009"}}) {
    SCOPED_TRACE(c.repertory);
    g_runs.clear();
    std::vector<std::string> listed;
    // Runs as the first action of the dialog, reading the list while the window still exists and
    // before a line is selected.
    kit::DialogAction capture{kit::DialogAction::Call, 0, "", 0, [&listed](WINDOW d) {
                                WINDOW list = xvt_win_get_ctl(d, 5);
                                char buf[120];
                                for (int i = 0; i < xvt_list_count_all(list); ++i) {
                                  listed.push_back(xvt_list_get_elt(list, i, buf, sizeof buf));
                                }
                              }};
    Run([&] { RunLogFileBatch(log.c_str(), 2); },
        kit::Script().Dialog(kSelectRepertoryDlg, {capture, Select(c.line), Press(1)}));
    EXPECT_EQ(listed, (std::vector<std::string>{"Velmarine 9.2 English (SVEL92-1)",
                                                "Velmarine 2009 Bilingual (VEL2009-4)"}));
    EXPECT_FALSE(HasPrefix("note: ")) << Lines();
    ASSERT_EQ(g_runs.size(), 1u) << Lines();
    EXPECT_EQ(g_runs[0].log, log.string());
    EXPECT_EQ(g_runs[0].batch, 1);
    EXPECT_EQ(g_runs[0].repertory, c.repertory);
    // The backup names the chosen repertory, not the first one listed.
    EXPECT_EQ(g_backups, std::vector<std::string>{c.repertory});
    g_backups.clear();
    // The run took the choice's catalogue and closed it.
    EXPECT_EQ(CatalogHandle, 0u);
    // Opening the log shows that the text planted as its index has been replaced by a real one.
    const ZulHandle rebuilt = ZulOpenRlog(log.c_str(), 0, 1);
    EXPECT_NE(rebuilt, 0u) << KovraError;
    DbCloseFile(rebuilt);
  }
}

TEST_F(BatchJobs, RunWhoseIndexCannotBeRebuiltGoesOn) {
  const std::string log = (folder_ / "missing").string();
  // No line is selected, so accepting takes the one the dialog opens with. The failed rebuild
  // costs a note but neither the choice nor the run.
  Run([&] { RunLogFileBatch(log.c_str(), 1); }, kit::Script().Dialog(kSelectRepertoryDlg, {Press(1)}));
  EXPECT_TRUE(HasPrefix("note: Not rebuilt: " + log + " (H-")) << Lines();
  EXPECT_EQ(CurrentLogFile, log);
  ASSERT_EQ(g_runs.size(), 1u) << Lines();
}

TEST_F(BatchJobs, RunEndsOnCancelAndWithoutItsCatalogue) {
  const std::string log = (folder_ / "sample").string();
  MakeLog(log);
  Run([&] { RunLogFileBatch(log.c_str(), 1); }, kit::Script().Dialog(kSelectRepertoryDlg, {Press(2)}));
  EXPECT_TRUE(g_runs.empty());
  EXPECT_TRUE(run_test::ProgramEnded());

  // From here the catalogue name leads nowhere. The script is empty because the job must end
  // before it opens the choice, which the missing "dialog 101" line confirms.
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (folder_ / "nocatalog").c_str());
  Run([&] { RunLogFileBatch(log.c_str(), 1); }, kit::Script());
  EXPECT_TRUE(HasPrefix("error: No catalogue (H-")) << Lines();
  EXPECT_FALSE(HasPrefix("dialog 101")) << Lines();
  EXPECT_TRUE(g_runs.empty());
  EXPECT_TRUE(run_test::ProgramEnded());
}

// ---- "/AUTREM" -------------------------------------------------------------------

// What an update of the user-defined entries of a catalogue shows here.
std::string Updated(const char* catalogue) { return std::string("note: No table ") + catalogue; }

TEST_F(BatchJobs, AutremUpdatesWhatItWasGivenWithSilentNotes) {
  struct Case {
    const char* remedies;
    const char* authors;
    std::vector<std::string> updates;
  };
  const Case cases[] = {
      {"rem.txt", "aut.txt", {Updated(RemedyCatalogName), Updated(AuthorCatalogName)}},
      {"", "aut.txt", {Updated(AuthorCatalogName)}},
      {"rem.txt", "", {Updated(RemedyCatalogName)}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.remedies) + "|" + c.authors);
    std::snprintf(UserRemediesLog, sizeof UserRemediesLog, "%s", c.remedies);
    std::snprintf(UserAuthorsLog, sizeof UserAuthorsLog, "%s", c.authors);
    // Set back for every case, so the 1 expected afterwards comes from this job, even when it was
    // given nothing to update.
    AtMode = 0;
    Run(InjectUserRmdAut, kit::Script());
    // Compares the whole list: remedies come before authors, and an empty file name skips its
    // update without a word.
    EXPECT_EQ(lines_, c.updates);
    EXPECT_EQ(AtMode, 1);
  }
}

// ---- the upgrade jobs ------------------------------------------------------------

struct UpgradeCase {
  // The cases that never reach a run leave out the last three members, which then keep their
  // defaults and are not looked at.
  const char* name;
  void (*job)();
  const char* oldAbbrev;
  const char* newAbbrev;
  int answer;  // system box button, 0: no box
  std::string shown;
  bool runs;
  // The name of the log in LogFileDir: the new abbreviation for a reset, the old one for both
  // kinds of upgrade.
  std::string log = {};
  int keepOwnLog = 0, atMode = 0;
};

TEST_F(BatchJobs, UpgradeJobsConfirmRunAndEnd) {
  // Abbreviations are found in any case: "svel92" reaches SVEL92 and "keyn" is reported as KEYN.
  // File names keep the typed form, so the first reset reads "svel92" and writes "svel92.txt".
  const UpgradeCase cases[] = {
      {"reset", UpgradeResetBatch, "", "svel92", 1, "system: Again in Velmarine 9.2 English? -> 1", true, "svel92",
       0, 0},
      {"upgrade", UpgradeBatch, "vel90", "SVEL92", 1,
       "system: From Velmarine 9.0 English to Velmarine 9.2 English? -> 1", true, "vel90", 1, 0},
      {"association", UpgradeAssocBatch, "VEL90", "VEL2009", 1,
       "system: From Velmarine 9.0 English to Velmarine 2009 Bilingual by association? -> 1", true, "VEL90", 1, 1},
      {"reset cancelled", UpgradeResetBatch, "", "SVEL92", 2, "system: Again in Velmarine 9.2 English? -> 2",
       false},
      {"association cancelled", UpgradeAssocBatch, "VEL90", "SVEL92", 2,
       "system: From Velmarine 9.0 English to Velmarine 9.2 English by association? -> 2", false},
      {"unknown new", UpgradeBatch, "VEL90", "NOPE", 0, "note: Not in the catalogue: NOPE.", false},
      {"keynote as new", UpgradeResetBatch, "", "keyn", 0, "note: Not in the catalogue: KEYN.", false},
      {"keynote as old", UpgradeBatch, "KEYN", "SVEL92", 0, "note: Not in the catalogue: KEYN.", false},
      {"unknown old", UpgradeAssocBatch, "VEL80", "SVEL92", 0, "note: Not in the catalogue: VEL80.", false},
  };
  for (const UpgradeCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_runs.clear();
    g_backups.clear();
    std::snprintf(OldRepAbbrev, sizeof OldRepAbbrev, "%s", c.oldAbbrev);
    std::snprintf(NewRepAbbrev, sizeof NewRepAbbrev, "%s", c.newAbbrev);
    // Starts at 1 so that the 0 seen during the run proves the job cleared it.
    BatchRun = 1;
    AtMode = 0;
    Run(c.job, c.answer != 0 ? kit::Script().System(c.answer) : kit::Script());
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.front(), c.shown);
    EXPECT_TRUE(run_test::ProgramEnded());
    EXPECT_FALSE(fs::exists(g_marker));
    EXPECT_EQ(CatalogHandle, 0u);
    // A cancelled or refused job shows its one box or note and stops before the updates, the
    // backup and the run.
    if (!c.runs) {
      EXPECT_EQ(lines_.size(), 1u) << Lines();
      EXPECT_TRUE(g_runs.empty());
      EXPECT_TRUE(g_backups.empty());
      continue;
    }
    ASSERT_EQ(g_runs.size(), 1u);
    // The user's remedies and authors are brought up to date first.
    EXPECT_TRUE(Has(Updated(RemedyCatalogName)) && Has(Updated(AuthorCatalogName))) << Lines();
    const RunSeen& run = g_runs[0];
    EXPECT_EQ(run.log, InLogDir(c.log));
    // The outputs are named after the target as it was typed.
    EXPECT_EQ(run.textLog, InLogDir(std::string(c.newAbbrev) + ".txt"));
    EXPECT_EQ(run.errorFile, InLogDir(std::string(c.newAbbrev) + ".err"));
    EXPECT_EQ(run.statistics, InLogDir(std::string(c.newAbbrev) + ".rpt"));
    EXPECT_EQ(run.keepOwnLog, c.keepOwnLog);
    EXPECT_EQ(run.atMode, c.atMode);
    EXPECT_EQ(run.batch, 0);
    EXPECT_TRUE(run.marker);
    // The job has upper-cased NewRepAbbrev in place by now: typed as "svel92", it must equal the
    // catalogue's "SVEL92" here.
    EXPECT_EQ(run.repertory, NewRepAbbrev);
    EXPECT_EQ(g_backups, std::vector<std::string>{NewRepAbbrev});
  }
}

TEST_F(BatchJobs, UpgradeWithoutItsCatalogueEnds) {
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (folder_ / "nocatalog").c_str());
  std::snprintf(NewRepAbbrev, sizeof NewRepAbbrev, "SVEL92");
  Run(UpgradeResetBatch, kit::Script());
  ASSERT_EQ(lines_.size(), 1u) << Lines();
  // Here the missing catalogue is a note, whereas "/RUN" reports it as an error.
  EXPECT_TRUE(lines_[0].starts_with("note: No catalogue (H-")) << Lines();
  EXPECT_TRUE(g_runs.empty());
  EXPECT_FALSE(fs::exists(g_marker));
  EXPECT_TRUE(run_test::ProgramEnded());
}

// ---- the end of a "/RUN" run ------------------------------------------------------

class BatchEnd : public MessageTableTest, protected OutputLines {
 protected:
  void SetUp() override {
    MessageTableTest::SetUp();
    UseMessages({{9923, 1, "%s stays, not in %s"}});
    log_ = folder_ / "sample";
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", log_.c_str());
    // MoveLogToDone is called directly, without a task window, so the toolkit is set up only to
    // record its notes.
    kit::UseHeadless(kit::Script(), [this](const std::string& line) { lines_.push_back(line); });
  }
  void WriteLog(bool withIndex) {
    std::ofstream(log_.string() + ".dat") << "data";
    if (withIndex) std::ofstream(log_.string() + ".idx") << "index";
  }
  bool At(const fs::path& folder, const char* extension) const {
    return fs::exists(folder / ("sample" + std::string(extension)));
  }
  fs::path log_;
};

TEST_F(BatchEnd, TheLogGoesIntoDoneMadeWhenMissing) {
  WriteLog(true);
  MoveLogToDone();
  EXPECT_TRUE(fs::is_directory(folder_ / "done"));
  EXPECT_TRUE(At(folder_ / "done", ".dat") && At(folder_ / "done", ".idx"));
  EXPECT_FALSE(At(folder_, ".dat") || At(folder_, ".idx"));
  EXPECT_TRUE(lines_.empty()) << Lines();

  // The next log finds the folder there.
  WriteLog(true);
  // Different content from the first log, so that the check below can tell a replaced "sample.dat"
  // from the one moved before.
  std::ofstream(log_.string() + ".dat") << "second";
  MoveLogToDone();
  EXPECT_FALSE(At(folder_, ".dat"));
  std::ifstream moved(folder_ / "done" / "sample.dat");
  std::string text;
  moved >> text;
  EXPECT_EQ(text, "second");
}

TEST_F(BatchEnd, ALogThatCannotMoveStaysWholeAndANoteSaysSo) {
  struct Case {
    const char* name;
    bool doneIsAFile;
    bool withIndex;
  };
  for (const Case& c : {Case{"done is a file", true, true}, Case{"no index", false, false}}) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    // Clears what the previous case left, be it a file or a folder named "done". The index must go
    // too, or the second case would still have one.
    fs::remove_all(folder_ / "done");
    fs::remove(log_.string() + ".idx");
    if (c.doneIsAFile) std::ofstream(folder_ / "done") << "in the way";
    WriteLog(c.withIndex);
    MoveLogToDone();
    EXPECT_EQ(lines_, std::vector<std::string>{"note: " + log_.string() + " stays, not in " + folder_.string() +
                                               "\\done"});
    EXPECT_TRUE(At(folder_, ".dat"));
    EXPECT_EQ(At(folder_, ".idx"), c.withIndex);
    if (!c.doneIsAFile) {
      // A move that took the data before missing the index would leave it here, splitting the log.
      EXPECT_FALSE(At(folder_ / "done", ".dat"));
    }
  }
}

}  // namespace
