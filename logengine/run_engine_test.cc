/*
 * Drives whole runs of ApplyRlogFile in the progress window over small tables in a temporary
 * folder, and checks what a run leaves behind: counters, output files, tables, messages and viewer
 * starts. A test writes a log from record builders whose outcome is known, calls Run with scripted
 * answers to the boxes, then examines the captured lines and the files. Through onProgress_ a test
 * can act inside a run, to cancel it, close a table or make a commit fail at a chosen record. The
 * program's state is global, so SetUp fills it again, and a test that writes a second log removes
 * the first one's files beforehand. Two tests check range answers without a run.
 */
#include "run_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "progress.h"
#include "fault_hook.h"
#include "kit.h"
#include "repertory_fixture_test_util.h"
#include "run_options.h"
#include "run_test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kAnxiety = fixture::Path("Mind", "Anxiety");

// A remedy addition that applies once: each id adds another pair of remedy
// and author.
RlogRecord Applies(int32_t id) {
  // The remedy changes with the id and the author with every third id, so ids 0 to 8 give nine
  // different pairs: 1 is nux-v by bog, 3 is sulph by kent, 4 is nux-v by kent. Id 9 would repeat
  // the pair of id 0 and no longer count as a new addition.
  static const char* const kRemedies[] = {"sulph", "nux-v", "nux.v"};
  static const char* const kAuthors[] = {"bog", "kent", "allen"};
  return fixture::Record(3, {"0", kAnxiety, kRemedies[id % 3], kAuthors[(id / 3) % 3], "2"}, 0, 5, id);
}
// A record with an empty symptom path: read and nothing else.
RlogRecord Skipped(int32_t id) { return fixture::Record(3, {"0", "", "sulph", "bog", "2"}, 0, 5, id); }
// The remedy xyz is not in the loaded remedy catalogue, so the record is refused with "Remedy
// unknown" and counts as an error of operation 3.
RlogRecord Fails(int32_t id) { return fixture::Record(3, {"0", kAnxiety, "xyz", "kent", "2"}, 0, 5, id); }
// A note on bell by bog at degree 3, where the list has it at 2: a warning.
RlogRecord Warns(int32_t id) {
  return fixture::Record(4, {"0", kAnxiety, "1", "bell", "bog", "3", "0", "", "note"}, 0, 5, id);
}

// A file that cannot be opened gives an empty string, the same as an empty file. A comparison with
// "" therefore does not show that the output exists; tests that care about that ask fs::exists.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Holds the folder of one test, the lines captured from its latest run and the hook called during
// it. Tests share the process, so what they change in global state must be set again in SetUp or
// undone by the test itself.
class RunEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/run-engine-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", fixture::Load(dir_, "remedy", "remed.txt").c_str());
    std::snprintf(AuthorCatalogName, sizeof AuthorCatalogName, "%s",
                  fixture::Load(dir_, "author", "author.txt").c_str());
    CatalogRecord& c = CurrentCatalog;
    // Clears what an earlier test left in the global record before the fields needed here are
    // filled.
    c = CatalogRecord{};
    c.CatalogNumber = 1;
    c.CatalogKind = 1;
    std::strcpy(c.CatalogAbbrev, "SREP");
    // The path fields take 101 bytes with the terminator; snprintf cuts a longer path short
    // instead of writing past the field.
    auto put = [](char* field, const std::string& value) { std::snprintf(field, 101, "%s", value.c_str()); };
    put(c.Repertory.SymptomPath, fixture::Load(dir_, "symptom", "symptom.txt"));
    put(c.Repertory.ExtractPath, fixture::Load(dir_, "extract", "extract.txt"));
    put(c.Repertory.Word1Path, (dir_ / "word1").string());
    put(c.Repertory.Word2Path, (dir_ / "word2").string());
    put(c.Repertory.Folder, dir_.string() + "/");
    // The word tables start empty. Their handles are closed at once because the run opens the
    // tables itself from the paths in CurrentCatalog.
    DbCloseFile(ZulCreateWord(c.Repertory.Word1Path, 0, 1));
    DbCloseFile(ZulCreateWord(c.Repertory.Word2Path, 0, 1));
    messages_ = fixture::Load(dir_, "message", "run_messages.txt");
    MessageTable = MsgOpen(messages_.c_str(), 0, 1);
    ASSERT_NE(MessageTable, 0u);
    // No catalogue is created under this name. A test that needs a paired repertory writes a
    // catalogue of its own and points the name at it.
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (dir_ / "nocatalog").string().c_str());
    std::snprintf(NetLogFileDir, sizeof NetLogFileDir, "%s", (dir_ / "own").string().c_str());
    fs::create_directory(dir_ / "own");
    // A base name without extension: the log's table lives in run.dat and run.idx, and the default
    // outputs are run.txt, run.edt, run.err and run.rpt beside them.
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", (dir_ / "run").string().c_str());
    run_test::UsePlainRunOptions();
    onProgress_ = {};
    ProgressRegisterResources();
  }
  void TearDown() override {
    DbCloseFile(MessageTable);
    // A handle of 0 means that no message table is open; the batch tests rely on that to decide
    // whether to open it again.
    MessageTable = 0;
    ZulCloseAllTables();
    std::error_code ec;
    // The error_code form does not throw, so a file that cannot be removed does not fail the test.
    fs::remove_all(dir_, ec);
  }

  // Builds a log table and closes it, so that the run opens the files afresh. An ASSERT in here
  // leaves this helper but not the test that called it, which goes on with the failure recorded.
  void WriteLog(const std::string& base, const std::vector<RlogRecord>& records) {
    const ZulHandle log = ZulCreateRlog(base.c_str(), 0, 1, 3);
    ASSERT_NE(log, 0u);
    for (const RlogRecord& r : records) ASSERT_EQ(ZulSaveRlog(log, &r, kZulAdd), 0);
    DbCloseFile(log);
  }
  void WriteLog(const std::vector<RlogRecord>& records) { WriteLog(CurrentLogFile, records); }

  // Runs in the progress window with these answers to the boxes. The run
  // reports every record of a short log, and onProgress_ sees each report.
  void Run(kit::Script script = {}) {
    // Shown and Started look at the latest run alone, so a test with several passes cannot be
    // satisfied by a message of an earlier one.
    lines_.clear();
    kit::UseHeadless(std::move(script), [this](const std::string& line) {
      lines_.push_back(line);
      // The hook runs on the progress line itself, while ApplyRlogFile is between records, so what
      // it changes takes effect before the next record.
      if (line.starts_with("progress:") && onProgress_) onProgress_();
    });
    ProgressCreate([](WINDOW) { ApplyRlogFile(); });
    // A scripted answer left over means that a box did not appear. Passing Ask(...) therefore also
    // checks that the run put its question.
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
  }
  std::vector<std::string> Started() const { return run_test::Started(lines_); }
  // Compares the start of a captured line, so a test may leave out the variable tail of a message,
  // such as an error code.
  bool Shown(const std::string& prefix) const {
    for (const std::string& line : lines_) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  // Reads an output under its default name, the log's base name plus the extension. This holds as
  // long as the option that names the file is empty.
  std::string Output(const char* extension) const { return Slurp(std::string(CurrentLogFile) + extension); }
  // The command line the run is expected to start for an output, with the path in quotes.
  std::string Viewer(const char* extension) const {
    return "WRITE.EXE \"" + std::string(CurrentLogFile) + extension + "\"";
  }

  fs::path dir_;
  std::vector<std::string> lines_;
  std::function<void()> onProgress_;
  // The base name of the message table, kept so that a test can open the table again after a batch
  // run has closed it.
  std::string messages_;
};

TEST_F(RunEngine, CleanRunNotesAndShowsTheReport) {
  WriteLog({Applies(1), Applies(2)});
  Run();
  EXPECT_TRUE(Shown("note: The log was applied without errors."));
  EXPECT_EQ(Started(), std::vector<std::string>{Viewer(".rpt")});
  // Slots are the operation number less one, so additions, operation 3, are in slot 2.
  EXPECT_EQ(RunCounters.Read[2], 2);
  EXPECT_EQ(RunCounters.Applied[kRunTotalSlot], 2);
  EXPECT_EQ(Count(Output(".edt"), "APPLIED"), 2u);
  EXPECT_EQ(Output(".txt"), "");
  EXPECT_EQ(Output(".err"), "");
  // The note buffers and the log handle exist during a run alone; nullptr and 0 show that the run
  // gave them back at its end.
  EXPECT_EQ(NoteWorkText1, nullptr);
  EXPECT_EQ(RunLogTable, 0u);
}

TEST_F(RunEngine, ErrorsAndWarningsAskAndTheAnswerChoosesTheFiles) {
  struct Case {
    int button;
    std::vector<std::string> shown;
  };
  // Answer 1 opens the error file and then the report, in that order; answer 2 opens neither. The
  // counters and the files must be the same for both answers.
  for (const Case& c : {Case{1, {Viewer(".err"), Viewer(".rpt")}}, Case{2, {}}}) {
    SCOPED_TRACE(c.button);
    fs::remove(std::string(CurrentLogFile) + ".dat");
    fs::remove(std::string(CurrentLogFile) + ".idx");
    // Each pass adds a pair of its own to the same symptom.
    WriteLog({Applies(c.button == 1 ? 1 : 4), Fails(2), Warns(3)});
    Run(kit::Script().Ask(c.button));
    // Warnings are not in the question's figure.
    EXPECT_TRUE(Shown("ask: The run found 1 errors. Show the error file? -> " + std::to_string(c.button)));
    EXPECT_EQ(Started(), c.shown);
    EXPECT_EQ(RunCounters.Applied[kRunTotalSlot], 1);
    // The refused addition is in slot 2 (operation 3) and the warned note in slot 3 (operation 4).
    // The question names 1 error, not 2, because the warning is counted apart.
    EXPECT_EQ(RunCounters.Errors[2], 1);
    EXPECT_EQ(RunCounters.Warnings[3], 1);
    EXPECT_EQ(Count(Output(".edt"), "APPLIED"), 1u);
    EXPECT_NE(Output(".txt").find("xyz"), std::string::npos);
    EXPECT_EQ(Output(".txt").find("sulph"), std::string::npos);
    EXPECT_NE(Output(".err").find("Remedy unknown"), std::string::npos);
  }
}

TEST_F(RunEngine, CancelKeepsWhatWasApplied) {
  WriteLog({Applies(1), Applies(2), Applies(3), Applies(4)});
  // Cancel as the second record is reported.
  onProgress_ = [] {
    // Clearing ProgressContinue is what the cancel button amounts to. The record being reported is
    // still completed, so two of the four are read and both stay applied, and the run ends with
    // its ordinary note.
    if (RunCounters.Read[kRunTotalSlot] == 2) ProgressContinue = 0;
  };
  Run();
  EXPECT_EQ(RunCounters.Read[kRunTotalSlot], 2);
  EXPECT_EQ(Count(Output(".edt"), "APPLIED"), 2u);
  EXPECT_TRUE(Shown("note: The log was applied without errors."));
}

TEST_F(RunEngine, MissingIndexIsRebuilt) {
  WriteLog({Applies(1), Applies(2)});
  // With the index gone just the data file is left; both additions must still be found and
  // applied.
  fs::remove(std::string(CurrentLogFile) + ".idx");
  Run();
  EXPECT_EQ(RunCounters.Applied[kRunTotalSlot], 2);
}

TEST_F(RunEngine, MissingLogStopsWithANote) {
  // No log was written, so nothing exists under CurrentLogFile. The run has to stop with the note
  // and start no viewer.
  Run();
  EXPECT_TRUE(Shown("note: The log " + std::string(CurrentLogFile) + " cannot be opened"));
  EXPECT_TRUE(Started().empty());
}

TEST_F(RunEngine, RangeCountsRecordsRead) {
  struct Case {
    long first, last, read;
  };
  // The ids have gaps on purpose, to tell a range of ids from a number of records. The run starts
  // at the first id not below RunFirstRecord and reads at most last - first + 1 records: 3 to 4
  // reads two records although no id lies between 3 and 4, 5 to 4 reads none, and 8 without an end
  // reads the one with id 9.
  WriteLog({Skipped(1), Skipped(2), Skipped(5), Skipped(7), Skipped(9)});
  for (const Case& c : {Case{0, 99999999, 5}, Case{3, 4, 2}, Case{5, 4, 0}, Case{8, 99999999, 1}}) {
    SCOPED_TRACE(c.first);
    RunFirstRecord = c.first;
    RunLastRecord = c.last;
    Run();
    EXPECT_EQ(RunCounters.Read[kRunTotalSlot], c.read);
    EXPECT_TRUE(Shown("note: The log was applied without errors."));
  }
}

TEST(RunRange, Answers) {
  struct Case {
    const char* answer;
    int ok;
    long first, last;
  };
  // A missing number before the '-' gives 0 and a missing one after it gives 99999999, so "-300"
  // is 0 to 300 and "250-" runs to the end. Blanks around the numbers are skipped; a second '-' or
  // a letter refuses the whole answer.
  for (const Case& c : {Case{"", 1, 0, 99999999}, Case{"250", 1, 250, 99999999}, Case{"250-300", 1, 250, 300},
                        Case{"250-", 1, 250, 99999999}, Case{" 7 - 9 ", 1, 7, 9}, Case{"abc", 0, -1, -1},
                        Case{"1-2-3", 0, -1, -1}, Case{"5x", 0, -1, -1}, Case{"-300", 1, 0, 300}}) {
    SCOPED_TRACE(c.answer);
    // No accepted answer yields -1, so finding it afterwards proves that a refused answer left
    // both numbers alone.
    long first = -1, last = -1;
    EXPECT_EQ(ParseRunRange(c.answer, &first, &last), c.ok);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

TEST_F(RunEngine, RefusedRangeNotesAndKeepsTheRange) {
  // No run takes place here, so the capture of the messages is set up directly instead of through
  // Run.
  kit::UseHeadless({}, [this](const std::string& line) { lines_.push_back(line); });
  RunFirstRecord = 3;
  EXPECT_EQ(SetRunRange("x1"), 0);
  EXPECT_EQ(RunFirstRecord, 3);
  EXPECT_TRUE(Shown("note: The range x1 is not a range of record numbers."));
}

TEST_F(RunEngine, CopiesIntoTheOwnLogFromOne) {
  RlogRecord first = Applies(1);
  std::strcpy(first.Comment, "mine");
  // The first record arrives with a comment and a negative symptom id. Its copy must hold neither:
  // the comment is emptied and the id becomes 0.
  first.SymptomId = -2000001;
  WriteLog({first, Applies(2)});
  OptKeepOwnLog = 1;
  Run();
  // The own log is named after the repertory's abbreviation, in the folder NetLogFileDir, joined
  // with a backslash.
  const std::string own = std::string(NetLogFileDir) + "\\SREP";
  const ZulHandle log = ZulOpenRlog(own.c_str(), 0, 1);
  ASSERT_NE(log, 0u);
  EXPECT_EQ(DbCountEntries(log), 2);
  RlogRecord r{};
  r.RlogId = 1;
  ASSERT_EQ(ZulFindFullRlog(log, &r, 0, kZulEqual), 0);
  EXPECT_STREQ(r.Comment, "");
  EXPECT_EQ(r.SymptomId, 0);
  r.RlogId = 2;
  EXPECT_EQ(ZulFindFullRlog(log, &r, 0, kZulEqual), 0);
  // The applier found the symptom's id.
  EXPECT_EQ(r.SymptomId, 102);
  DbCloseFile(log);
}

TEST_F(RunEngine, KeepsTheCountOfTheCopiesOfEachRun) {
  struct Case {
    const char* name;
    std::vector<RlogRecord> records;
    int keep;
    long copies;      // of this run
    long ownRecords;  // in the own log after it
    bool asks;        // the run ends with the question
  };
  // The passes share one own log, so ownRecords adds up while copies starts again: 2 copies, then
  // 1 more for 3 records, then twice none. In the third pass Applies(1) is refused because the
  // first pass already added that pair, and Fails(5) brings up the question.
  const std::vector<Case> cases = {
      {"only applied records are copied", {Applies(1), Fails(2), Applies(3), Skipped(4)}, 1, 2, 2, true},
      {"a later run counts its own", {Applies(4)}, 1, 1, 3, false},
      {"nothing applied", {Applies(1), Fails(5)}, 1, 0, 3, true},
      {"no own log asked for", {Applies(5)}, 0, 0, 3, false},
  };
  const std::string own = std::string(NetLogFileDir) + "\\SREP";
  // A run that added to the old figure instead of setting its own would show 101 after the first
  // pass.
  OwnLogCopies = 99;  // left by an earlier run
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(std::string(CurrentLogFile) + ".dat");
    fs::remove(std::string(CurrentLogFile) + ".idx");
    WriteLog(c.records);
    OptKeepOwnLog = c.keep;
    Run(c.asks ? kit::Script().Ask(2) : kit::Script());
    EXPECT_EQ(OwnLogCopies, c.copies);
    const ZulHandle log = ZulOpenRlog(own.c_str(), 0, 1);
    ASSERT_NE(log, 0u);
    EXPECT_EQ(DbCountEntries(log), c.ownRecords);
    DbCloseFile(log);
  }
}

TEST_F(RunEngine, AnOutputNamedLikeATableOrAnotherOutputStopsTheSetUp) {
  struct Case {
    const char* name;
    char* option;
    std::string path;
  };
  const std::string log = CurrentLogFile;
  const std::string symptoms = CurrentCatalog.Repertory.SymptomPath;
  // The whole path is put in upper case, folders included, so the comparison of file names has to
  // ignore case.
  std::string upper = log;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // Each pass sets one option and leaves the others at their default names. The last case shows
  // why the defaults matter: the text log is given the name that the error file takes when its own
  // option is empty.
  const Case cases[] = {
      {"text log on the log's data file", OptTextLogFile, log + ".dat"},
      {"error file on the log's index, in other case", OptErrorFile, upper + ".IDX"},
      {"error file on a table of the repertory", OptErrorFile, symptoms + ".dat"},
      {"report on the applied-records file", OptStatisticsFile, log + ".edt"},
      {"text log through \"..\"", OptTextLogFile, (dir_ / "own" / ".." / "symptom.idx").string()},
      {"two outputs with one name", OptTextLogFile, log + ".err"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The outputs are removed along with the log, so that finding none after the run proves that
    // this pass created none.
    for (const char* ext : {".dat", ".idx", ".txt", ".edt", ".err", ".rpt"}) fs::remove(log + ext);
    WriteLog({Applies(1), Applies(2)});
    // The sizes taken before the run show afterwards that neither the log nor the symptom table
    // was emptied or written over by an output.
    const auto logSize = fs::file_size(log + ".dat");
    const auto symptomSize = fs::file_size(symptoms + ".dat");
    OptTextLogFile[0] = OptErrorFile[0] = OptStatisticsFile[0] = '\0';
    std::snprintf(c.option, kRunPathRoom, "%s", c.path.c_str());
    Run();
    // The note repeats the path as it was given in the option, with its case and its ".."
    // unchanged.
    EXPECT_TRUE(Shown("note: The file " + c.path + " cannot be written.")) << ::testing::PrintToString(lines_);
    EXPECT_EQ(fs::file_size(log + ".dat"), logSize);
    EXPECT_EQ(fs::file_size(symptoms + ".dat"), symptomSize);
    for (const char* ext : {".txt", ".edt", ".err", ".rpt"}) EXPECT_FALSE(fs::exists(log + ext)) << ext;
    EXPECT_EQ(RunCounters.Read[kRunTotalSlot], 0);
    // The log must still open and hold both records, which an unchanged file size alone would not
    // show.
    const ZulHandle table = ZulOpenRlog(CurrentLogFile, 0, 1);
    EXPECT_EQ(DbCountEntries(table), 2);
    DbCloseFile(table);
  }
  // The last pass leaves its path in a global buffer that outlives the fixture.
  OptTextLogFile[0] = OptErrorFile[0] = OptStatisticsFile[0] = '\0';
}

TEST_F(RunEngine, NeverCopiesIntoTheLogBeingRead) {
  // The own log's name differs in case only: the same files.
  fs::path runLog = dir_ / "own" / "srep";
  std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", runLog.string().c_str());
  WriteLog({Applies(1), Applies(2)});
  OptKeepOwnLog = 1;
  Run();
  // The refusal concerns the copying alone: the records are still applied and the run ends as
  // usual.
  EXPECT_TRUE(Shown("note: No record was copied into your own log"));
  EXPECT_TRUE(Shown("note: The log was applied without errors."));
  const ZulHandle log = ZulOpenRlog(CurrentLogFile, 0, 1);
  // A copy into the same files would have raised the count above 2, and the run could have met its
  // own copies as further records.
  EXPECT_EQ(DbCountEntries(log), 2);
  DbCloseFile(log);
}

TEST_F(RunEngine, ReadErrorIsAnErrorOfTheRun) {
  WriteLog({Applies(1), Applies(2), Applies(3), Applies(4)});
  // The log goes as the second record is reported (the first report after
  // the start shows the same 0 % and is not printed).
  onProgress_ = [] {
    // Closing the handle behind the run's back makes its next read fail. The handle is 0 outside a
    // run, so it is tested first.
    if (RunLogTable != 0 && RunCounters.Read[kRunTotalSlot] == 2) DbCloseFile(RunLogTable);
  };
  Run(kit::Script().Ask(2));
  EXPECT_EQ(RunCounters.Read[kRunTotalSlot], 2);
  // Both records read before the failure were applied, so the one error counted is the failed read
  // itself.
  EXPECT_TRUE(Shown("ask: The run found 1 errors."));
  EXPECT_NE(Output(".err").find("could not be read further"), std::string::npos);
}

TEST_F(RunEngine, PairedRepertoryAndRelationsOnlyAfterAFoundPair) {
  // The pair's own folder, with a symptom table and a relations table.
  fs::create_directory(dir_ / "pair");
  const std::string pairSymptoms = (dir_ / "pair" / "symptom").string();
  // A table consists of a data file and an index, and both have to be copied for the pair's table
  // to open.
  fs::copy_file(std::string(CurrentCatalog.Repertory.SymptomPath) + ".dat", pairSymptoms + ".dat");
  fs::copy_file(std::string(CurrentCatalog.Repertory.SymptomPath) + ".idx", pairSymptoms + ".idx");
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (dir_ / "catalog").string().c_str());
  struct Case {
    const char* current;
    const char* pair;  // the other entry of the catalogue
    bool paired;
    std::string relations;  // folder of the relations table, empty for none
  };
  const std::string own = dir_.string() + "/", pair = (dir_ / "pair").string() + "/";
  // SREP pairs with CREP, and CREP and XREP pair with SREP, but CXYZ is no partner of SREP. The
  // relations table comes from the folder of the side that is not SREP: the pair's folder in the
  // first case, the current repertory's own in the next two.
  for (const Case& c : {Case{"SREP", "CREP", true, pair}, Case{"CREP", "SREP", true, own},
                        Case{"XREP", "SREP", true, own}, Case{"SREP", "CXYZ", false, ""}}) {
    SCOPED_TRACE(std::string(c.current) + " " + c.pair);
    fs::remove(dir_ / "catalog.dat");
    fs::remove(dir_ / "catalog.idx");
    // Only the expected relations table exists: a wrong folder opens none.
    for (const std::string& folder : {own, pair}) {
      fs::remove(folder + "extrspt.dat");
      fs::remove(folder + "extrspt.idx");
    }
    if (!c.relations.empty()) DbCloseFile(ZulCreateExSp((c.relations + "extrspt").c_str(), 0, 1));
    std::strcpy(CurrentCatalog.CatalogAbbrev, c.current);
    CatalogRecord other = CurrentCatalog;
    other.CatalogNumber = 2;
    std::strcpy(other.CatalogAbbrev, c.pair);
    std::snprintf(other.Repertory.SymptomPath, 101, "%s", pairSymptoms.c_str());
    std::snprintf(other.Repertory.Folder, 101, "%s", pair.c_str());
    const ZulHandle catalog = ZulCreateCatalog(CatalogCatalogName, 0, 1);
    ASSERT_EQ(ZulSaveCatalog(catalog, &CurrentCatalog, kZulAdd), 0);
    ASSERT_EQ(ZulSaveCatalog(catalog, &other, kZulAdd), 0);
    DbCloseFile(catalog);
    // Taken to show that looking up the pair leaves the current repertory as it was.
    const CatalogRecord before = CurrentCatalog;
    fs::remove(std::string(CurrentLogFile) + ".dat");
    fs::remove(std::string(CurrentLogFile) + ".idx");
    // Two records: the report of the second is the first one printed
    // after the start.
    WriteLog({Skipped(1), Skipped(2)});
    bool sawPair = false, sawRelations = false;
    // Both handles are 0 again once the run is over, so they have to be watched while it works.
    // One sighting is enough, hence the or with the earlier result.
    onProgress_ = [&] {
      sawPair = sawPair || PairedSymptomTable != 0;
      sawRelations = sawRelations || RelationTable != 0;
    };
    Run();
    EXPECT_EQ(sawPair, c.paired);
    EXPECT_EQ(sawRelations, !c.relations.empty());
    EXPECT_EQ(PairedSymptomTable, 0u);
    EXPECT_EQ(RelationTable, 0u);
    EXPECT_STREQ(CurrentCatalog.CatalogAbbrev, before.CatalogAbbrev);
    EXPECT_STREQ(CurrentCatalog.Repertory.Folder, before.Repertory.Folder);
  }
}

// On a run of the 'C' repertory, operations 16 and 17 still take the 'S'
// table as their symptom table and this repertory's as the paired one:
// field 1 names a 'C' symptom, field 2 an 'S' one, whichever side runs.
TEST_F(RunEngine, RelationsOfACRunResolveFieldOneInTheCRepertory) {
  fs::create_directories(dir_ / "pair");
  fs::create_directories(dir_ / "c");
  fs::create_directories(dir_ / "rel");
  const std::string relations = fixture::Load(dir_ / "rel", "exsp", "relation.txt");
  // This has to come before SymptomPath is changed below: up to then it names the fixture's
  // symptom table, which becomes the 'S' table in the pair folder. The relations go to dir_, which
  // stays the folder of the 'C' repertory.
  for (const char* extension : {".dat", ".idx"}) {
    fs::copy_file(std::string(CurrentCatalog.Repertory.SymptomPath) + extension,
                  (dir_ / "pair" / "symptom").string() + extension);
    fs::copy_file(relations + extension, (dir_ / "extrspt").string() + extension);
  }
  // Loaded into a folder of its own, because a table of the same name already lies in dir_.
  std::snprintf(CurrentCatalog.Repertory.SymptomPath, 101, "%s",
                fixture::Load(dir_ / "c", "symptom", "relation_symptom.txt").c_str());
  std::strcpy(CurrentCatalog.CatalogAbbrev, "CREP");
  CatalogRecord other = CurrentCatalog;
  other.CatalogNumber = 2;
  std::strcpy(other.CatalogAbbrev, "SREP");
  std::snprintf(other.Repertory.SymptomPath, 101, "%s", (dir_ / "pair" / "symptom").string().c_str());
  std::snprintf(other.Repertory.Folder, 101, "%s", (dir_ / "pair").string().c_str());
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (dir_ / "catalog").string().c_str());
  const ZulHandle catalog = ZulCreateCatalog(CatalogCatalogName, 0, 1);
  ASSERT_EQ(ZulSaveCatalog(catalog, &CurrentCatalog, kZulAdd), 0);
  ASSERT_EQ(ZulSaveCatalog(catalog, &other, kZulAdd), 0);
  DbCloseFile(catalog);

  // Operation 16 adds the relation between Worry and Sadness, and operation 17 removes the one
  // between Dread and Fear. Worry and Dread are in the 'C' table and Sadness and Fear in the 'S'
  // table, so resolving a field in the wrong table would leave an entry in the error file.
  WriteLog({fixture::Record(16, {"0", fixture::Path("Spirit", "Worry"), fixture::Path("Mind", "Sadness")}, 0, 5, 1),
            fixture::Record(17, {"0", fixture::Path("Spirit", "Dread"), fixture::Path("Mind", "Fear")}, 0, 5, 2)});
  Run();
  EXPECT_EQ(Output(".err"), "");
  EXPECT_EQ(RunCounters.Applied[15], 1);
  EXPECT_EQ(RunCounters.Applied[16], 1);

  // Worry (C 3) now holds Sadness (S 4) and the reverse; Dread (C 2) and
  // Fear (S 3) no longer hold each other.
  const ZulHandle table = ZulOpenExSp((dir_ / "extrspt").c_str(), 0, 1);
  ASSERT_NE(table, 0u);
  std::vector<std::string> chains;
  ExSpRecord r;
  ZulClearExSp(&r);
  for (int rc = ZulFindFullExSp(table, &r, 0, kZulFirst, nullptr); rc == 0;
       rc = ZulFindFullExSp(table, &r, 0, kZulNext, nullptr)) {
    std::string chain = std::to_string(r.SymptomNumber) + ':' + std::to_string(r.Direction);
    // Despite its name, ZulIsLastExSpSymptom answers 1 for an entry in use, and the first other
    // answer ends the list.
    for (int i = 0; ZulIsLastExSpSymptom(&r.Symptoms[i]) == 1; ++i) {
      chain += ' ' + std::to_string(r.Symptoms[i].SymptomNumber);
    }
    chains.push_back(chain);
  }
  // Written as number:direction and then the symptoms held. Direction 1 leads from 'C' to 'S' and
  // 2 back, so "3:1 4" and "4:2 3" are the two halves of the added relation. "2:1" and "3:2"
  // remain as records with empty lists after the deletion, and "2:2 3" is touched by neither
  // record.
  EXPECT_EQ(chains, (std::vector<std::string>{"2:1", "2:2 3", "3:1 4", "3:2", "4:2 3"}));
}

TEST_F(RunEngine, BatchRunMovesOnlyALogThatEnded) {
  struct Case {
    bool cancel;
    bool moved;
  };
  fs::create_directory(dir_ / "done");
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.cancel);
    for (const char* file : {"run.dat", "run.idx", "done/run.dat", "done/run.idx"}) fs::remove(dir_ / file);
    // The end of the previous batch closed the message table with the program.
    if (MessageTable == 0) MessageTable = MsgOpen(messages_.c_str(), 0, 1);
    WriteLog({Skipped(1), Skipped(2), Skipped(3)});
    const bool cancel = c.cancel;
    // The hook stays in onProgress_ after this pass, so it holds its own copy of the flag rather
    // than a reference to the case.
    onProgress_ = [cancel] {
      if (cancel && RunCounters.Read[kRunTotalSlot] == 2) ProgressContinue = 0;
    };
    // Set around the run alone, so that later runs in the same process do not count as unattended.
    BatchRun = 1;
    Run();
    BatchRun = 0;
    for (const char* file : {"run.dat", "run.idx"}) {
      // A log file must be in exactly one of the two places: in "done" after a complete run, where
      // it was after a cancelled one.
      EXPECT_EQ(fs::exists(dir_ / "done" / file), c.moved) << file;
      EXPECT_EQ(fs::exists(dir_ / file), !c.moved) << file;
    }
    // A cancelled batch ends the program as well; just the moving of the log depends on its having
    // been read to the end.
    EXPECT_TRUE(run_test::ProgramEnded());
  }
}

TEST_F(RunEngine, BatchRunThatStopsLeavesItsLogAndEndsTheProgram) {
  fs::create_directory(dir_ / "done");
  const std::string extracts = CurrentCatalog.Repertory.ExtractPath;
  const std::string ownFolder = NetLogFileDir;
  const std::string missingTable = (dir_ / "noextract").string();
  // This folder is not created, so the own log can be neither opened nor made in it.
  const std::string nowhere = (dir_ / "nowhere").string();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string shown;
    bool asks;
  };
  const std::vector<Case> cases = {
      {"a table of the repertory cannot be opened",
       [&] { std::snprintf(CurrentCatalog.Repertory.ExtractPath, 101, "%s", missingTable.c_str()); },
       "note: The table " + missingTable + " cannot be opened", false},
      {"the own log can be neither opened nor created",
       [&] {
         OptKeepOwnLog = 1;
         std::snprintf(NetLogFileDir, sizeof NetLogFileDir, "%s", nowhere.c_str());
       },
       "note: The log " + nowhere + "\\SREP cannot be opened", false},
      {"the log cannot be read to its end",
       [this] {
         onProgress_ = [] {
           if (RunLogTable != 0 && RunCounters.Read[kRunTotalSlot] == 2) DbCloseFile(RunLogTable);
         };
       },
       "ask: The run found 1 errors.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous case arranged before the next one is set up, so that one thing at a
    // time is wrong.
    std::snprintf(CurrentCatalog.Repertory.ExtractPath, 101, "%s", extracts.c_str());
    std::snprintf(NetLogFileDir, sizeof NetLogFileDir, "%s", ownFolder.c_str());
    OptKeepOwnLog = 0;
    onProgress_ = {};
    for (const char* file : {"run.dat", "run.idx", "run.rpt"}) fs::remove(dir_ / file);
    // The end of the previous batch closed the message table with the program.
    if (MessageTable == 0) MessageTable = MsgOpen(messages_.c_str(), 0, 1);
    WriteLog({Skipped(1), Skipped(2), Skipped(3)});
    // Runs after the reset and after the log is written, since its changes would otherwise be
    // overwritten by the lines above.
    c.arrange();
    BatchRun = 1;
    Run(c.asks ? kit::Script().Ask(2) : kit::Script());
    BatchRun = 0;
    EXPECT_TRUE(Shown(c.shown)) << ::testing::PrintToString(lines_);
    EXPECT_FALSE(Shown("note: The log was applied without errors."));
    EXPECT_EQ(Shown("ask:"), c.asks);
    for (const char* file : {"run.dat", "run.idx"}) {
      EXPECT_TRUE(fs::exists(dir_ / file)) << file;
      EXPECT_FALSE(fs::exists(dir_ / "done" / file)) << file;
    }
    // A stopped run writes no report, not even in the third case, where records were read before
    // the failure.
    EXPECT_FALSE(fs::exists(dir_ / "run.rpt"));
    EXPECT_TRUE(Started().empty());
    EXPECT_TRUE(run_test::ProgramEnded());
  }
  std::snprintf(CurrentCatalog.Repertory.ExtractPath, 101, "%s", extracts.c_str());
  std::snprintf(NetLogFileDir, sizeof NetLogFileDir, "%s", ownFolder.c_str());
}

// The report of a real run of a log that mixes applied, refused, warned,
// skipped and unknown records, line by line.
TEST_F(RunEngine, ReportOfAMixedRun) {
  // Operation 25 has no row of its own, so it enters the totals alone: the rows add up to 10 read
  // and 4 errors, the total line says 11 and 5.
  WriteLog({
      Applies(1),                                                          // 3 applied
      Fails(2),                                                            // 3 error 2736
      Applies(3),                                                          // 3 applied
      fixture::Record(3, {"0", kAnxiety, "calc", "bog", "300"}, 0, 5, 4),  // 3 error 2654
      Warns(5),                                                            // 4 warning 5364
      // A missing entry writes a kind-2 entry but refuses the record:
      // an error of the run, listed among the warning messages.
      fixture::Record(2, {"0", kAnxiety, "bell", "kent", "2"}, 0, 5, 6),  // 2 error 2738
      fixture::Record(2, {"0", kAnxiety, "acon", "kent", "3"}, 0, 5, 7),  // 2 applied
      Skipped(8),                                                          // 3 read only
      // A failed deletion counts as applied.
      fixture::Record(10, {"0", fixture::Path("Mind")}, 0, 5, 9),  // 10 error 5612
      fixture::Record(25, {"0", kAnxiety}, 0, 5, 10),                      // total only, error 2651
      fixture::Record(1, {"0", kAnxiety, "calc", "kent", "1", "-3"}, 0, 5, 11),  // 1 error 2654
  });
  Run(kit::Script().Ask(1));
  EXPECT_TRUE(Shown("ask: The run found 5 errors. Show the error file? -> 1"));
  EXPECT_EQ(Started(), (std::vector<std::string>{Viewer(".err"), Viewer(".rpt")}));
  // One fewer than the 4 in the Applied column, because the failed deletion of record 9 is counted
  // as applied but leaves no APPLIED entry.
  EXPECT_EQ(Count(Output(".edt"), "APPLIED"), 3u);

  std::vector<std::string> lines;
  std::istringstream report(Output(".rpt"));
  for (std::string line; std::getline(report, line);) lines.push_back(line);
  // The message lists count entries, not records by outcome. "No such entry" stands among the
  // warnings although its record is one of the 5 errors, so two warnings are listed against a
  // Warnings total of 1. The degrees 300 and -3 make up the two of "Degree out of range".
  const std::vector<std::string> expected = {
      "                                        \t    Read\t Applied\t  Errors\tWarnings",
      "Degree changed                          \t       1\t       0\t       1\t       0",
      "Remedy deleted                          \t       2\t       1\t       1\t       0",
      "Remedy added                            \t       5\t       2\t       2\t       0",
      "Note                                    \t       1\t       0\t       0\t       1",
      "Cross-reference A                       \t       0\t       0\t       0\t       0",
      "Cross-reference B                       \t       0\t       0\t       0\t       0",
      "Renamed                                 \t       0\t       0\t       0\t       0",
      "Sibling                                 \t       0\t       0\t       0\t       0",
      "Child                                   \t       0\t       0\t       0\t       0",
      "Symptom deleted                         \t       1\t       1\t       0\t       0",
      "Moved                                   \t       0\t       0\t       0\t       0",
      "Split                                   \t       0\t       0\t       0\t       0",
      "Merged                                  \t       0\t       0\t       0\t       0",
      "Link added                              \t       0\t       0\t       0\t       0",
      "Link deleted                            \t       0\t       0\t       0\t       0",
      "Relation added                          \t       0\t       0\t       0\t       0",
      "Relation deleted                        \t       0\t       0\t       0\t       0",
      "Marks                                   \t       0\t       0\t       0\t       0",
      "Total                                   \t      11\t       4\t       5\t       1",
      "",
      "",
      "Warning messages",
      "",
      "Degree disagrees                                                                :      1",
      "No such entry                                                                   :      1",
      "",
      "",
      "Error messages",
      "",
      "Remedy unknown                                                                  :      1",
      "Degree out of range                                                             :      2",
      "Unknown operation                                                               :      1",
  };
  EXPECT_EQ(lines, expected);
}

// Degree changes that flip one entry between 2 and 3: every record applies,
// and the entry's degree tells how many of them reached the table.
std::vector<RlogRecord> Flips(int count) {
  // Returns count + 1 records, the addition with id 0 first. Odd flips go from 2 to 3 and even
  // ones back, so the degree ends at 3 after an odd count and at 2 after an even one.
  std::vector<RlogRecord> records = {Applies(0)};  // sulph by bog, degree 2
  for (int i = 1; i <= count; ++i) {
    const bool up = i % 2 == 1;
    records.push_back(
        fixture::Record(1, {"0", kAnxiety, "sulph", "bog", up ? "2" : "3", up ? "3" : "2"}, 0, 5, i));
  }
  return records;
}

// The degree of sulph (remedy 6) in Mind - Anxiety (symptom 2), -1 without.
int SulphDegree() {
  const ZulHandle symptoms = ZulOpenSymptom(CurrentCatalog.Repertory.SymptomPath, 0, 1);
  SymptomRecord s;
  ZulClearSymptom(&s);
  s.SymptomNumber = 2;
  s.SymptomPosition = 0;
  // Stays -1 both when the symptom is not found and when its list has no sulph.
  int degree = -1;
  if (ZulFindFullSymptom(symptoms, &s, 0, kZulEqual) == 0) {
    // ZulIsLastSymptomRemed answers 1 for an entry in use, so the loop stops at the mark that ends
    // the list.
    for (const SymptomRemed* e = s.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) {
      if (e->RemedyNumber == 6) degree = e->Degree;
    }
  }
  DbCloseFile(symptoms);
  return degree;
}

TEST_F(RunEngine, ALongRunCommitsAtCheckpointsAndItsOutputsFollowThem) {
  WriteLog(Flips(2500));
  Run();
  EXPECT_EQ(RunCounters.Applied[kRunTotalSlot], 2501);
  EXPECT_EQ(Count(Output(".edt"), "APPLIED"), 2501u);
  EXPECT_EQ(SulphDegree(), 2);  // an even number of flips
  // At least one checkpoint every 1,000 records, the last before the end.
  const ZulHandle symptoms = ZulOpenSymptom(CurrentCatalog.Repertory.SymptomPath, 0, 1);
  // 2,501 records with at most 1,000 to a checkpoint need at least three. More are allowed, since
  // a checkpoint may come earlier.
  EXPECT_GE(ZulTableCheckpoint(symptoms), 3u);
  DbCloseFile(symptoms);
}

TEST_F(RunEngine, AFailedCheckpointStopsTheRunAtTheLastOneCommitted) {
  WriteLog(Flips(2500));
  // The next commit after the 1,500th record fails, wherever the
  // checkpoints fall.
  bool armed = false;
  onProgress_ = [&] {
    // Progress is not necessarily reported at record 1,500 itself, so the first report from there
    // on arms the fault, and the flag keeps later reports from arming it again.
    if (!armed && RunCounters.Read[kRunTotalSlot] >= 1500) {
      ZulFaultFailFileCommit(1);
      armed = true;
    }
  };
  Run(kit::Script().Ask(2));
  // Takes the fault away in case no commit met it, so that it cannot strike in a later test.
  ZulFaultDisarm();
  const long applied = RunCounters.Applied[kRunTotalSlot];
  // A checkpoint falls at least every 1,000 records, so one was committed before the fault was
  // armed; the failed one keeps the figure below the full 2,501.
  EXPECT_GE(applied, 1000);
  EXPECT_LT(applied, 2501);
  // The outputs, the counts and the table agree on what was committed.
  EXPECT_EQ(Count(Output(".edt"), "APPLIED"), static_cast<size_t>(applied));
  // Applied counts the addition too, so an even figure means an odd number of flips: 2,000 applied
  // are 1,999 flips, which leave degree 3.
  EXPECT_EQ(SulphDegree(), applied % 2 == 0 ? 3 : 2);  // record 0 adds, each flip turns
  const std::string errors = Output(".err");
  EXPECT_NE(errors.find("were not saved"), std::string::npos) << errors.substr(0, 400);
  // The lost checkpoint is a single error, however many records it held.
  EXPECT_TRUE(Shown("ask: The run found 1 errors.")) << ::testing::PrintToString(lines_);
  // The records of the lost checkpoint are listed, and none was counted.
  EXPECT_GE(Count(errors, "Record"), 1u);
  // Records read since the last commit are taken out of the count again, so the figures describe
  // what the tables hold.
  EXPECT_EQ(RunCounters.Read[kRunTotalSlot], applied);
}

TEST_F(RunEngine, TheNextRunNamesTheTablesAnInterruptedCommitLeftBehind) {
  WriteLog(Flips(3));
  Run();
  EXPECT_FALSE(Shown("note: Tables behind")) << ::testing::PrintToString(lines_);
  // As a kill between the commits of one checkpoint leaves them: the
  // symptom table a checkpoint ahead of the others.
  const ZulHandle symptoms = ZulOpenSymptom(CurrentCatalog.Repertory.SymptomPath, 0, 1);
  const uint32_t last = ZulTableCheckpoint(symptoms);
  ASSERT_GT(last, 0u);
  ASSERT_EQ(ZulGroupBegin(), 0);
  ASSERT_EQ(ZulGroupJoin(symptoms), 0);
  // The symptom table is the one member of this group, so it alone moves to last + 1 while the
  // other tables stay at last.
  ASSERT_EQ(ZulGroupCommit(last + 1, 1), 0);
  DbCloseFile(symptoms);

  fs::remove(std::string(CurrentLogFile) + ".dat");
  fs::remove(std::string(CurrentLogFile) + ".idx");
  WriteLog(Flips(1));  // its addition is there already: a warning
  Run(kit::Script().Ask(2));
  const std::string extract = CurrentCatalog.Repertory.ExtractPath;
  // The extraction table is named because it stayed at the older checkpoint; the symptom table,
  // being ahead, is not the one reported.
  EXPECT_TRUE(Shown("note: Tables behind: " + extract)) << ::testing::PrintToString(lines_);
  EXPECT_NE(Output(".err").find("Tables behind: " + extract), std::string::npos);
  // That run brought them level again.
  Run(kit::Script().Ask(2));
  // The same log ran again and still brought up the question, but the note about the tables is
  // gone.
  EXPECT_FALSE(Shown("note: Tables behind")) << ::testing::PrintToString(lines_);
}

TEST_F(RunEngine, AMapThatFillsUnderARecordIsGrownAndTheRecordDoneAgain) {
  WriteLog(Flips(1500));
  // Maps far too small for a checkpoint: the run's saves meet full maps
  // and the records are done again after commits that grow them.
  ZulSetInitialMapSize(16 * 1024);
  Run();
  // SetUp does not touch this setting, so the test puts it back itself before its checks.
  ZulSetInitialMapSize(0);
  EXPECT_TRUE(Shown("note: The log was applied without errors.")) << ::testing::PrintToString(lines_);
  // The addition and 1,500 flips, counted once each. A record done again after its map was grown
  // must not be counted, listed or applied a second time.
  EXPECT_EQ(RunCounters.Read[kRunTotalSlot], 1501);
  EXPECT_EQ(RunCounters.Applied[kRunTotalSlot], 1501);
  EXPECT_EQ(Count(Output(".edt"), "APPLIED"), 1501u);
  EXPECT_EQ(SulphDegree(), 2);  // every flip once: an even number
}

}  // namespace
