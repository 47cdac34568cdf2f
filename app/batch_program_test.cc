// The batch jobs through the built program on the headless toolkit, with
// the command line of each switch, on a sample installation laid out for
// the test from the repository's sources. A script ends with "quit": a
// program that is still open answers it, one that ended never reads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace {

namespace fs = std::filesystem;
using program_run::Dump;
using program_run::ProgramRun;

// The path is relative to the kalvane folder, where the program is started, and has no extension
// because a log is a pair of files, sample.dat and sample.idx.
const char kSampleLog[] = "..\\log\\sample";
const char kAppliedClean[] = "note: The log was applied without errors or warnings.";

// A run that stopped early for some other reason would also count as ended, so the tests pair this
// with a check of the exit status or of an expected line.
bool Ended(const ProgramRun& run) { return !run.HasPrefix("quit: "); }

// Every test gets its own installation, in a folder named after the process id and the test, so
// tests running side by side do not share files. Start runs the program there, while Symptoms,
// InLog and Backups read from disk what the run left behind.
class BatchProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kalvane_batch_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    Layout();
  }
  void TearDown() override { fs::remove_all(root_); }

  // What every build does to its sample installation.
  void Layout() const {
    const std::string command =
        std::string("'") + KALVANE_LAYOUT + "' '" + KALVANE_BUILD + "' '" + root_.string() + "'";
    // A fatal failure here leaves only Layout itself. When it happens during SetUp, the framework
    // then skips the test body.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  ProgramRun Start(const std::vector<std::string>& args, const std::string& script) const {
    // The closing quit is what Ended relies on, so every script of this fixture has to pass
    // through here.
    return program_run::Start(root_ / "kalvane", script + "quit\n", args);
  }
  std::vector<std::string> Symptoms() const { return Dump("symptom", root_ / "data" / "vel92" / "symptom"); }
  bool InLog(const std::string& name) const { return fs::exists(root_ / "log" / name); }
  // The backups made under the installation's backup folder.
  size_t Backups() const {
    size_t n = 0;
    // The folder need not exist yet, and iterating over a missing one would throw.
    if (!fs::exists(root_ / "backup")) return 0;
    for (const auto& entry : fs::directory_iterator(root_ / "backup")) n += entry.is_directory() ? 1 : 0;
    return n;
  }

  fs::path root_;
};

// The same job runs twice in one folder. The second round shows that laying out again brings a
// used installation back to its first state: the old symptom table, the log in its place and no
// done folder.
TEST_F(BatchProgram, RunAppliesTheSampleLogAndMovesItIntoDoneEachLayoutAgain) {
  const std::vector<std::string> shipped = Symptoms();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // SetUp has already laid out the files for the first round.
    if (round == 2) Layout();
    // These three checks are fatal because the results below mean something only from a fresh
    // state. With the log already moved away, for example, the run would have nothing to apply.
    ASSERT_EQ(Symptoms(), shipped);
    ASSERT_TRUE(InLog("sample.dat"));
    ASSERT_FALSE(fs::exists(root_ / "log" / "done"));
    // A backup folder is named by the second it was made in: two rounds in
    // one second would share it, so each round starts without backups.
    for (const auto& entry : fs::directory_iterator(root_ / "backup")) fs::remove_all(entry.path());
    // The folder was just emptied, so this is 0 and the run has to bring the count to 1.
    const size_t backups = Backups();

    const ProgramRun run = Start({"/RUN", kSampleLog, "1"}, "dialog 101: select 5 0; press 1\n");
    EXPECT_EQ(run.status, 0) << run.Lines();
    EXPECT_TRUE(run.Has("dialog 101: Select a repertory")) << run.Lines();
    EXPECT_TRUE(run.HasPrefix("start: backup\\setup.exe ")) << run.Lines();
    EXPECT_EQ(Backups(), backups + 1);
    EXPECT_TRUE(run.Has(kAppliedClean)) << run.Lines();
    // The report takes its name from the log, so ..\log\sample gives sample.rpt.
    EXPECT_TRUE(run.Has("start: WRITE.EXE \"..\\log\\sample.rpt\"")) << run.Lines();
    // Only a seventh argument asks for the rebuild, and this command line stops after three.
    // RunRebuildsTheExtractionsOnlyForYes covers the other case.
    EXPECT_FALSE(run.HasPrefix("progress: Rebuilding")) << run.Lines();
    EXPECT_NE(Symptoms(), shipped);
    // Both files of the log have to move together, as neither is of use alone.
    for (const char* file : {"sample.dat", "sample.idx"}) {
      EXPECT_TRUE(fs::exists(root_ / "log" / "done" / file)) << file;
      EXPECT_FALSE(InLog(file)) << file;
    }
    EXPECT_TRUE(Ended(run)) << run.Lines();
  }
}

// Of the sample's five repertories only SVEL92 and VEL2009 qualify: a third
// line is not there, and the second runs on VEL2009, whose tables the sample
// does not have, so its log stays.
TEST_F(BatchProgram, RunListsOnlyTheQualifyingRepertories) {
  const ProgramRun third = Start({"/RUN", kSampleLog, "1"}, "dialog 101: select 5 2; press 1\n");
  EXPECT_EQ(third.status, 2) << third.Lines();
  EXPECT_TRUE(third.Has("dialog 101: control 5 has no line 2")) << third.Lines();

  const ProgramRun second = Start({"/RUN", kSampleLog, "1"}, "dialog 101: select 5 1; press 1\n");
  EXPECT_TRUE(second.Has("note: The table ..\\data\\vel2009\\symptom cannot be opened (H-12).")) << second.Lines();
  EXPECT_TRUE(Ended(second)) << second.Lines();
  // A log that could not be applied must stay where it is, so that it can be run again.
  EXPECT_TRUE(InLog("sample.dat") && InLog("sample.idx"));
}

// The word is accepted wholly in lower case or wholly in upper case. "Yes" is not taken as a
// request, but the log must still be applied without errors, so only the rebuild is left out.
TEST_F(BatchProgram, RunRebuildsTheExtractionsOnlyForYes) {
  const struct {
    const char* request;
    bool rebuilt;
  } cases[] = {{"yes", true}, {"YES", true}, {"Yes", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // Each successful run moves the log into done and changes the table, so every case needs a new
    // layout.
    Layout();
    // The request is read by its position as the seventh argument, so the places before it have to
    // be filled.
    const ProgramRun run = Start({"/RUN", kSampleLog, "1", "null", "null", "abbrev.txt", c.request},
                                 "dialog 101: select 5 0; press 1\n");
    EXPECT_TRUE(run.Has(kAppliedClean)) << run.Lines();
    EXPECT_EQ(run.HasPrefix("progress: Rebuilding ..\\data\\vel92\\extract"), c.rebuilt) << run.Lines();
    EXPECT_TRUE(Ended(run)) << run.Lines();
  }
}

// Button 2 leaves the choice of a repertory. That is a normal end with status 0, and it must come
// before anything is touched.
TEST_F(BatchProgram, RunCancelledEndsAndLeavesTheLog) {
  const std::vector<std::string> shipped = Symptoms();
  const ProgramRun run = Start({"/RUN", kSampleLog, "1"}, "dialog 101: press 2\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(Ended(run)) << run.Lines();
  // No start line means that neither the backup program nor the report viewer was launched.
  EXPECT_FALSE(run.HasPrefix("start: ")) << run.Lines();
  EXPECT_TRUE(InLog("sample.dat") && InLog("sample.idx"));
  EXPECT_FALSE(fs::exists(root_ / "log" / "done"));
  EXPECT_EQ(Symptoms(), shipped);
}

// The catalogue is replaced by one that holds a single entry, CVEL92, which does not qualify for a
// log run. Unlike a missing catalogue, this leaves the program open after the dialog.
TEST_F(BatchProgram, RunWithNoQualifyingRepertoryShowsDialog114AndStaysOpen) {
  const fs::path text = root_ / "catalog.txt";
  // One line is one entry, with twelve fields separated by tabs; the last is the repertory's
  // folder, with its closing backslash.
  std::ofstream(text) << "2\t1\tCVEL92\tCorvale Clinical Companion 9.2\t5\t..\\data\\cvel92\\symptom\t"
                         "..\\data\\cvel92\\chapter\t..\\data\\cvel92\\extract\t..\\data\\cvel92\\word1\t"
                         "..\\data\\cvel92\\word2\t..\\data\\cvel92\\view\t..\\data\\cvel92\\\n";
  const std::string base = (root_ / "system" / "catalog").string();
  // Both files go, so the load builds a new table and none of the sample's entries remain beside
  // the new one.
  fs::remove(base + ".dat");
  fs::remove(base + ".idx");
  const std::string load = std::string("'") + ZULTOOL_PATH + "' load catalog '" + base + "' < '" + text.string() + "'";
  ASSERT_EQ(std::system(load.c_str()), 0);

  const ProgramRun run = Start({"/RUN", kSampleLog, "1"}, "dialog 114: press 3\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("dialog 114: ")) << run.Lines();
  // The quit line was answered, so the program was still open after dialog 114 closed.
  EXPECT_FALSE(Ended(run)) << run.Lines();
  EXPECT_TRUE(InLog("sample.dat"));
}

// Only the data file is removed. The job has to stop with an error before dialog 101 and end by
// itself, leaving the log in place.
TEST_F(BatchProgram, RunWithoutItsCatalogueEnds) {
  fs::remove(root_ / "system" / "catalog.dat");
  const ProgramRun run = Start({"/RUN", kSampleLog, "1"}, "");
  EXPECT_TRUE(run.HasPrefix("error: The catalogue of repertories cannot be opened")) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("dialog 101")) << run.Lines();
  EXPECT_TRUE(Ended(run)) << run.Lines();
  EXPECT_TRUE(InLog("sample.dat"));
}

// ---- "/AUTREM" -------------------------------------------------------------------

TEST_F(BatchProgram, AutremUpdatesWhatItIsGivenAndEnds) {
  const struct {
    std::string remedies;
    bool remediesUpdated;
  } cases[] = {{"remedies.txt", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remedies);
    // The presence of a list file is the evidence of an update, so both are deleted before each
    // case. Otherwise the second case would find the rem_udef.lst written by the first.
    for (const char* list : {"rem_udef.lst", "aut_udef.lst"}) fs::remove(root_ / "system" / list);
    const ProgramRun run = Start({"/AUTREM", c.remedies, "authors.txt"}, "");
    EXPECT_EQ(run.status, 0) << run.Lines();
    // An update writes the catalogue's list file when it is missing.
    EXPECT_EQ(fs::exists(root_ / "system" / "rem_udef.lst"), c.remediesUpdated);
    EXPECT_TRUE(fs::exists(root_ / "system" / "aut_udef.lst"));
    EXPECT_FALSE(run.HasPrefix("note: ")) << run.Lines();
    EXPECT_TRUE(Ended(run)) << run.Lines();
  }
}

// ---- the upgrade jobs ----------------------------------------------------------

TEST_F(BatchProgram, UpgradeResetRunsTheOwnLogOnceConfirmed) {
  // The cancelled run comes first and must leave everything as it was, so the confirmed run after
  // it starts from the same shipped table without a new layout.
  const std::vector<std::string> shipped = Symptoms();
  const ProgramRun cancelled = Start({"/UPGRADERESET", "log.dat", "SVEL92"}, "system: 2\n");
  // The number after the arrow is the answer the script gave, so this line checks both the wording
  // of the question and the reply.
  EXPECT_TRUE(cancelled.Has("system: Run your own log again in the repertory Velmarine 9.2 English? -> 2"))
      << cancelled.Lines();
  EXPECT_TRUE(Ended(cancelled)) << cancelled.Lines();
  EXPECT_FALSE(cancelled.HasPrefix("start: ")) << cancelled.Lines();
  EXPECT_EQ(Symptoms(), shipped);
  EXPECT_FALSE(InLog("running.log"));

  // The own log has one remedy the repertory does not know: the end
  // question comes, and No skips the error file.
  const ProgramRun run = Start({"/UPGRADERESET", "log.dat", "SVEL92"}, "system: 1\nask: 2\n");
  EXPECT_TRUE(run.Has("system: Run your own log again in the repertory Velmarine 9.2 English? -> 1")) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("start: backup\\setup.exe ")) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("ask: The update ended with 1 errors.")) << run.Lines();
  EXPECT_TRUE(Ended(run)) << run.Lines();
  // The one error does not undo the rest: the other records of the own log still change the table.
  EXPECT_NE(Symptoms(), shipped);
  // Named after the target; the report only when the error file is seen.
  for (const char* output : {"SVEL92.txt", "SVEL92.err", "SVEL92.edt"}) {
    EXPECT_TRUE(InLog(output)) << output;
  }
  // A run in place leaves the own log as it was.
  EXPECT_TRUE(InLog("SVEL92.dat"));
  // No running.log may be left behind, and unlike /RUN this job does not move its log into done.
  EXPECT_FALSE(InLog("running.log"));
  EXPECT_FALSE(fs::exists(root_ / "log" / "done"));
}

// Each name on the command line is checked. The first case has a valid source and an unknown
// target, the second an unknown source and a valid target. The lower-case keyn comes back as KEYN,
// so names are put in upper case before they are shown.
TEST_F(BatchProgram, UpgradeJobsRefuseWhatIsNoRepertory) {
  const struct {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"/UPGRADE", "log.dat", "VEL90", "NOPE"}, "note: The repertory NOPE is not in the catalogue of repertories."},
      {{"/UPGRADE", "log.dat", "keyn", "SVEL92"}, "note: The repertory KEYN is not in the catalogue of repertories."},
      {{"/UPGRADEASSOC", "log.dat", "VEL90", "KEYN", "assoc"},
       "note: The repertory KEYN is not in the catalogue of repertories."},
      {{"/UPGRADERESET", "log.dat", "KEYN"}, "note: The repertory KEYN is not in the catalogue of repertories."},
  };
  for (const auto& c : cases) {
    // The second argument is log.dat in every case, so the label takes the third, which gives for
    // example "/UPGRADE keyn".
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    const ProgramRun run = Start(c.args, "");
    EXPECT_TRUE(run.Has(c.shown)) << run.Lines();
    // The refusal comes before the confirming question, so the script needs no answer for one.
    EXPECT_FALSE(run.HasPrefix("system: ")) << run.Lines();
    EXPECT_TRUE(Ended(run)) << run.Lines();
    EXPECT_FALSE(InLog("running.log"));
  }
}

// The codes given on the command line appear in the question as the repertories' titles, VEL90 as
// Velmarine 9.0 English, with the source first and the target second. The job with the association
// table has its own wording.
TEST_F(BatchProgram, UpgradeJobsAskWithBothNames) {
  const struct {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"/UPGRADE", "log.dat", "VEL90", "SVEL92"},
       "system: Carry your additions from Velmarine 9.0 English over to Velmarine 9.2 English? -> 2"},
      {{"/UPGRADEASSOC", "log.dat", "VEL90", "SVEL92", "assoc"},
       "system: Carry your additions from Velmarine 9.0 English over to Velmarine 9.2 English through the "
       "association table? -> 2"},
  };
  // One dump serves both cases because each is answered with 2 and so must not change the table.
  const std::vector<std::string> shipped = Symptoms();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProgramRun run = Start(c.args, "system: 2\n");
    EXPECT_TRUE(run.Has(c.shown)) << run.Lines();
    EXPECT_TRUE(Ended(run)) << run.Lines();
    // Even the backup has to wait for the confirmation.
    EXPECT_FALSE(run.HasPrefix("start: ")) << run.Lines();
    EXPECT_FALSE(InLog("running.log"));
    EXPECT_EQ(Symptoms(), shipped);
  }
}

}  // namespace
