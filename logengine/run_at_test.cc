/*
 * Tests the choice of conversion tables and whole log runs in the At mode. The index tests feed
 * text straight to the line reader and FindAtStep. The run tests build a program folder with small
 * tables beside it, write an index and a log, apply the log on the headless toolkit, and then
 * check counters, output files and the own log. The last fixture adds an own log with records in
 * it and can make one of the run's writes to it fail.
 */
#include "run_at.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_choice.h"
#include "config.h"
#include "fault_hook.h"
#include "frame.h"
#include "kit.h"
#include "own_log_add.h"
#include "progress.h"
#include "repertory_fixture_test_util.h"
#include "run_engine.h"
#include "run_options.h"
#include "run_test_support.h"

namespace {

namespace fs = std::filesystem;

// A missing file reads as empty text, so a count of 0 in an error file also holds when no such
// file was written.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search goes on one character after each hit, so overlapping matches would count
  // separately.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  // Going back to the start is needed between writing and reading the same stream.
  std::rewind(f);
  std::vector<std::string> lines = ReadAtIndexLines(f);
  std::fclose(f);
  return lines;
}

TEST(AtIndex, ChoosesTheStepAndTheStepBefore) {
  struct Case {
    const char* name;
    std::string index;
    const char* current;
    const char* old;
    bool found;
    AtStepNames names;
  };
  // In the first case the step's second field is VEL90, and the line beginning with it names a88e
  // and a88g, although it stands before the step's own line. The other cases change one rule at a
  // time.
  const std::vector<Case> cases = {
      {"the step and the one before", "VEL90|VEL88|VEL88|a88e|a88g\nSVEL92|VEL90|VEL90|a92e|a92g\n", "SVEL92",
       "VEL90", true, {"a92e", "a92g", true, "a88e", "a88g"}},
      {"another case on each side", "svel92|vel90|Vel90|a92e|a92g\n", "SVEL92", "VEL90", true,
       {"a92e", "a92g", false, "", ""}},
      {"no second-language table", "SVEL92|NONE|VEL90|a92e|\n", "SVEL92", "VEL90", true,
       {"a92e", "", false, "", ""}},
      // Without the rule the empty field would begin the first line.
      {"an empty second field names no step", "VEL90|VEL88|VEL88|a88e|a88g\nSVEL92||VEL90|a92e|a92g\n", "SVEL92",
       "VEL90", true, {"a92e", "a92g", false, "", ""}},
      {"CR LF lines, trailing blanks", "SVEL92|VEL90|VEL90|a92e|a92g  \r\nVEL90|VEL88|VEL88|a88e|\r\n", "SVEL92",
       "VEL90", true, {"a92e", "a92g", true, "a88e", ""}},
      {"the old edition must stand in the line", "SVEL92|VEL91|VEL91|a92e|a92g\n", "SVEL92", "VEL90", false, {}},
      {"the line must begin with the current one", "XSVEL92|VEL90|VEL90|a92e|a92g\n", "SVEL92", "VEL90", false,
       {}},
      {"the first matching line", "SVEL92|X|VEL90|one|\nSVEL92|X|VEL90|two|\n", "SVEL92", "VEL90", true,
       {"one", "", false, "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AtStepNames> names = FindAtStep(LinesOf(c.index), c.current, c.old);
    ASSERT_EQ(names.has_value(), c.found);
    // Where no step is expected there are no names to compare.
    if (!names) continue;
    EXPECT_EQ(names->first, c.names.first);
    EXPECT_EQ(names->second, c.names.second);
    EXPECT_EQ(names->hasBefore, c.names.hasBefore);
    EXPECT_EQ(names->beforeFirst, c.names.beforeFirst);
    EXPECT_EQ(names->beforeSecond, c.names.beforeSecond);
  }
}

TEST(AtIndex, LinesAreReadInPiecesOf99Characters) {
  // The 120 characters come as pieces of 99 and 21; the line feed ends the second piece, so "b" is
  // the third line.
  const std::vector<std::string> lines = LinesOf(std::string(120, 'a') + "\nb\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 99u);
  EXPECT_EQ(lines[1], std::string(21, 'a'));
  EXPECT_EQ(lines[2], "b");
}

// An At node: old level text under its parent, and the new full path.
struct Node {
  // Parent 0 marks a top level; other nodes name the number of the node above them.
  uint32_t number, parent;
  const char* text;
  std::string newPath;
};

// The new path of the old "Mind - Worry" in the first-language table.
const std::string kAnxiety = fixture::Path("Mind", "Anxiety");

// A run in the At mode from the program folder prog/, with ../data/at/
// beside it, against the small fixture repertory.
class AtRunTest : public ::testing::Test {
 protected:
  // Builds the folders, fixture tables and globals that a run reads. The index is left to each
  // test, since its content decides which of the tables made here are used.
  void SetUp() override {
    char pattern[] = "/tmp/run-at-XXXXXX";
    dir_ = mkdtemp(pattern);
    fs::create_directories(dir_ / "prog");
    fs::create_directories(dir_ / "data" / "at");
    fs::create_directories(dir_ / "own");
    saved_ = fs::current_path();
    // The folder of the index and tables is given relative to the program folder, so the process
    // has to stand in prog/ during a run.
    fs::current_path(dir_ / "prog");
    std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s",
                  fixture::Load(dir_, "remedy", "remed.txt").c_str());
    std::snprintf(AuthorCatalogName, sizeof AuthorCatalogName, "%s",
                  fixture::Load(dir_, "author", "author.txt").c_str());
    CatalogRecord& c = CurrentCatalog;
    // Emptied before its fields are set, so nothing from an earlier test remains.
    c = CatalogRecord{};
    c.CatalogNumber = 1;
    c.CatalogKind = 1;
    std::strcpy(c.CatalogAbbrev, "SREP");
    // The lambda sees a bare pointer and cannot take the field's size, so the size is written out;
    // use it for fields of at least 101 bytes.
    auto put = [](char* field, const std::string& value) { std::snprintf(field, 101, "%s", value.c_str()); };
    put(c.Repertory.SymptomPath, fixture::Load(dir_, "symptom", "symptom.txt"));
    put(c.Repertory.ExtractPath, fixture::Load(dir_, "extract", "extract.txt"));
    put(c.Repertory.Word1Path, (dir_ / "word1").string());
    put(c.Repertory.Word2Path, (dir_ / "word2").string());
    put(c.Repertory.Folder, dir_.string() + "/");
    // Creates the word tables empty and closes them at once, leaving them for the run to open.
    DbCloseFile(ZulCreateWord(c.Repertory.Word1Path, 0, 1));
    DbCloseFile(ZulCreateWord(c.Repertory.Word2Path, 0, 1));
    MessageTable = MsgOpen(fixture::Load(dir_, "message", "run_messages.txt").c_str(), 0, 1);
    ASSERT_NE(MessageTable, 0u);
    // No file of this name is made here.
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (dir_ / "nocatalog").string().c_str());
    // The own log goes into a folder apart from the run's log, whose base path is set next.
    std::snprintf(NetLogFileDir, sizeof NetLogFileDir, "%s", (dir_ / "own").string().c_str());
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", (dir_ / "run").string().c_str());
    run_test::UsePlainRunOptions();
    ProgressRegisterResources();
    AtMode = 1;
    std::strcpy(OldRepAbbrev, "VEL0");

    // The step's tables: e for the first language, g for the second; the
    // step before converts from an older edition through p.
    MakeAt("e", {{1, 0, "Mind", "Mind"},
                 {2, 1, "Worry", kAnxiety},
                 {3, 1, "Heads", "Head"},
                 {4, 1, "Calmness", fixture::Path("Mind", "Calm") + " \x02 Deep"},
                 {5, 0, "Head", "Head"},
                 {6, 5, "Pain", fixture::Path("Head", "Ache")},
                 {7, 0, "Nichts", "Gemuet"},
                 {8, 7, "Sorge", fixture::Path("Gemuet", "Angst")}});
    // This table knows "Gemuet - Kummer" but not "Nichts - Sorge", and table e the other way
    // round. Which of the two records is applied therefore shows which table was used.
    MakeAt("g", {{1, 0, "Gemuet", "Gemuet"}, {2, 1, "Kummer", fixture::Path("Gemuet", "Angst")}});
    // Leads "Nowhere - Older" to "Mind - Worry", which is an old path in table e; the record needs
    // both steps to reach the repertory.
    MakeAt("p", {{1, 0, "Nowhere", "Mind"}, {2, 1, "Older", fixture::Path("Mind", "Worry")}});
  }
  void TearDown() override {
    // A fault that was armed but not reached must not strike in the next test.
    ZulFaultDisarm();
    AtMode = 0;
    OldRepAbbrev[0] = '\0';
    DbCloseFile(MessageTable);
    MessageTable = 0;
    ZulCloseAllTables();
    // Leaves the test folder before it is removed; the saved path is where SetUp started.
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The fixture's symptoms and extractions as they were before any run.
  void FreshRepertory() {
    // Runs add levels and remedies, so the data and index files are both removed and loaded again;
    // otherwise one case's additions would change the next one's counts.
    for (const char* kind : {"symptom", "extract"}) {
      fs::remove(dir_ / (std::string(kind) + ".dat"));
      fs::remove(dir_ / (std::string(kind) + ".idx"));
      fixture::Load(dir_, kind, (std::string(kind) + ".txt").c_str());
    }
  }
  // The base name lies in data/at, where an index line finds the table by its bare name.
  void MakeAt(const std::string& name, const std::vector<Node>& nodes) {
    const std::string base = (dir_ / "data" / "at" / name).string();
    const ZulHandle table = ZulCreateAt(base.c_str(), 0, 1);
    ASSERT_NE(table, 0u);
    for (const Node& n : nodes) {
      AtRecord a{};
      ZulClearAt(&a);
      a.Number = n.number;
      a.ParentNumber = n.parent;
      std::snprintf(a.Text, sizeof a.Text, "%s", n.text);
      std::snprintf(a.NewPath, sizeof a.NewPath, "%s", n.newPath.c_str());
      ASSERT_EQ(ZulSaveAt(table, &a, kZulAdd), 0);
    }
    DbCloseFile(table);
  }
  void WriteIndex(const std::string& text) {
    // Binary mode lets the cases decide between LF and CR LF themselves.
    std::ofstream(dir_ / "data" / "at" / "index.txt", std::ios::binary) << text;
  }
  void WriteLog(const std::vector<RlogRecord>& records) {
    // Cases of one test share the log's name, so the former log goes first.
    fs::remove(std::string(CurrentLogFile) + ".dat");
    fs::remove(std::string(CurrentLogFile) + ".idx");
    const ZulHandle log = ZulCreateRlog(CurrentLogFile, 0, 1, 3);
    ASSERT_NE(log, 0u);
    for (const RlogRecord& r : records) ASSERT_EQ(ZulSaveRlog(log, &r, kZulAdd), 0);
    DbCloseFile(log);
  }
  void Run(kit::Script script = {}) {
    lines_.clear();
    // Replaces the recorded lines and answers before the window starts the run.
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
    ProgressCreate([](WINDOW) { ApplyRlogFile(); });
    // An answer nobody asked for fails the test, so a script must hold exactly the questions
    // expected.
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
  }
  bool Shown(const std::string& prefix) const {
    for (const std::string& line : lines_) {
      // Matches the beginning of a line, so a test can also rule out a whole group of notes by
      // their first words.
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  std::string Output(const char* extension) const { return Slurp(std::string(CurrentLogFile) + extension); }
  // Ends in the upper-case abbreviation, the form SetUp of the At run gives it even when the
  // catalogue holds "srep".
  std::string OwnPath() const { return std::string(NetLogFileDir) + "\\SREP"; }
  std::vector<RlogRecord> OwnLog() const {
    std::vector<RlogRecord> out;
    const ZulHandle log = ZulOpenRlog(OwnPath().c_str(), 0, 1);
    // An own log that cannot be opened gives no records, the same as an empty one.
    if (log == 0) return out;
    RlogRecord r{};
    // Walks key 0 from the first record until a call answers other than 0, so the order is that of
    // the key.
    for (int rc = ZulFindFullRlog(log, &r, 0, kZulFirst); rc == 0; rc = ZulFindFullRlog(log, &r, 0, kZulNext)) {
      out.push_back(r);
    }
    DbCloseFile(log);
    return out;
  }

  fs::path dir_, saved_;
  std::vector<std::string> lines_;
};

// A remedy addition made on the old edition.
RlogRecord Addition(const std::string& path, const char* remedy, int32_t id, char language = '0',
                    int32_t symptomId = 0, const char* author = "bog") {
  // The language digit comes first in the text, where the run looks to choose the table. With
  // symptomId 0 the symptom has to be found by its path.
  return fixture::Record(3, {std::string(1, language), path, remedy, author, "2"}, symptomId, 5, id);
}

TEST_F(AtRunTest, TheIndexChoosesTheTables) {
  // Only the step before knows this chapter.
  const std::string older = "Nowhere - Older";
  struct Case {
    const char* name;
    const char* catalog;  // the current abbreviation as the catalogue holds it
    std::string index;
    std::vector<RlogRecord> records;
    long applied, errors;
    size_t notInTable;  // 5544 entries in the error file
  };
  // The first case has one path that table e knows and one that needs p first; both are applied
  // and no error entry remains. The next three take the earlier step away in different ways, and
  // the same old path then fails with a single entry.
  const std::vector<Case> cases = {
      {"an earlier step converts first, one set of entries", "SREP", "SREP|PREV|VEL0|e|g\nPREV|x|VELOLD|p|\n",
       {Addition("Mind - Worry", "sulph", 1), Addition(older, "nux-v", 2)}, 2, 0, 0},
      {"no earlier step: the second pass reports", "SREP", "SREP|NONE|VEL0|e|g\nPREV|x|VELOLD|p|\n",
       {Addition(older, "sulph", 1)}, 0, 1, 1},
      {"an earlier table that cannot be opened is absent", "SREP", "SREP|PREV|VEL0|e|g\nPREV|x|VELOLD|none|\n",
       {Addition(older, "sulph", 1)}, 0, 1, 1},
      {"an empty second field is no earlier step", "SREP", "PREV|x|VELOLD|p|\nSREP||VEL0|e|g\n",
       {Addition(older, "sulph", 1)}, 0, 1, 1},
      {"CR LF lines", "SREP", "SREP|PREV|VEL0|e|g\r\nPREV|x|VELOLD|p|\r\n", {Addition(older, "sulph", 1)}, 1, 0, 0},
      {"abbreviations in another case", "srep", "SREP|prev|vel0|e|g\nPREV|x|VELOLD|p|\n",
       {Addition(older, "sulph", 1)}, 1, 0, 0},
      {"the second language's own table", "SREP", "SREP|NONE|VEL0|e|g\n",
       {Addition("Gemuet - Kummer", "sulph", 1, '1'), Addition("Nichts - Sorge", "sulph", 2, '1')}, 1, 1, 1},
      {"no second-language table: the first one's", "SREP", "SREP|NONE|VEL0|e|\n",
       {Addition("Gemuet - Kummer", "sulph", 1, '1'), Addition("Nichts - Sorge", "sulph", 2, '1')}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both abbreviations are set again for every case because the run upper-cases them in place.
    std::strcpy(CurrentCatalog.CatalogAbbrev, c.catalog);
    std::strcpy(OldRepAbbrev, "vel0");
    WriteIndex(c.index);
    WriteLog(c.records);
    FreshRepertory();
    // The cases with errors bring up a question, which gets answer 2; the others must not ask.
    Run(c.errors != 0 ? kit::Script().Ask(2) : kit::Script());
    EXPECT_EQ(RunCounters.Applied[kRunTotalSlot], c.applied);
    EXPECT_EQ(RunCounters.Errors[kRunTotalSlot], c.errors);
    // One rejected record counts as one error, and its missing path is entered once although the
    // conversion was tried more than once.
    EXPECT_EQ(Count(Output(".err"), "Path not in the conversion table"), c.notInTable);
    // Checked in all cases, so that "srep" and "vel0" must have been changed in the globals
    // themselves.
    EXPECT_STREQ(CurrentCatalog.CatalogAbbrev, "SREP");
    EXPECT_STREQ(OldRepAbbrev, "VEL0");
  }
}

TEST_F(AtRunTest, SetUpStopsCloseEverythingAndWriteNoReport) {
  const std::string e = "..\\data\\at\\e";
  struct Case {
    const char* name;
    std::string index;  // empty: no index file
    std::string note;
  };
  // The cases follow the order of the set-up: index, step, first table, second table. Each gets
  // past the checks before its own.
  const std::vector<Case> cases = {
      {"no index", "", "note: No index of the conversion tables."},
      {"no line for the step", "SREP|X|VEL9|e|g\n", "note: No conversion step for these repertories."},
      {"the first table is missing", "SREP|X|VEL0|nothere|g\n",
       "note: Error 12: the conversion table ..\\data\\at\\nothere cannot be opened."},
      {"the second table is missing", "SREP|X|VEL0|e|nothere\n",
       "note: Error 12: the conversion table ..\\data\\at\\nothere cannot be opened."},
  };
  // With the own log wanted, the check of OwnLogTable below also covers a stop in a run that keeps
  // one.
  OptKeepOwnLog = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index of the case before would otherwise serve the case that must have none.
    fs::remove(dir_ / "data" / "at" / "index.txt");
    if (!c.index.empty()) WriteIndex(c.index);
    WriteLog({Addition("Mind - Worry", "sulph", 1)});
    Run();
    EXPECT_TRUE(Shown(c.note));
    // No viewer is started for a run that stopped before its first record.
    EXPECT_TRUE(run_test::Started(lines_).empty());
    EXPECT_FALSE(fs::exists(std::string(CurrentLogFile) + ".rpt"));
    EXPECT_FALSE(fs::exists(std::string(CurrentLogFile) + ".edt"));
    EXPECT_EQ(RunLogTable, 0u);
    EXPECT_EQ(OwnLogTable, 0u);
    // The work text is expected to be gone as well, not just the tables.
    EXPECT_EQ(NoteWorkText1, nullptr);
    // The tables were closed: the log may be removed and made again.
    EXPECT_TRUE(fs::remove(std::string(CurrentLogFile) + ".dat"));
  }
}

TEST_F(AtRunTest, RecordsAreAppliedByTheirConversion) {
  // No line begins with NONE, so there is no earlier step and a failing path stays unconverted.
  WriteIndex("SREP|NONE|VEL0|e|g\n");
  // Operation 8 adds a sibling. The old level "Mind - Heads" is now the chapter "Head", so the new
  // level "Calm" has to go under Mind, and the conversion changes the code to 9.
  RlogRecord sibling = fixture::Record(8, {"0", "Mind - Heads", "0", "Calm", "1"}, 0, 5, 3);
  WriteLog({// Found by its unique id: applied though its path is not in the table.
            Addition("Nowhere - Thing", "sulph", 1, '0', 102),
            // Without one it is rejected, as an error of its entry's kind.
            Addition("Nowhere - Thing", "nux-v", 2),
            // A sibling of a level that became a chapter: a child of Mind.
            sibling});
  OptKeepOwnLog = 1;
  Run(kit::Script().Ask(2));
  // The slot is the operation code less one: additions count in slot 2, and the sibling in slot 7
  // by its code in the log, not by the converted 9.
  EXPECT_EQ(RunCounters.Applied[2], 1);
  EXPECT_EQ(RunCounters.Errors[2], 1);
  EXPECT_EQ(RunCounters.Applied[7], 1);
  // The rejected record is written to the .txt file, and the applied one must not be there.
  EXPECT_NE(Output(".txt").find("nux-v"), std::string::npos);
  EXPECT_EQ(Output(".txt").find("sulph"), std::string::npos);
  // The applied-records file shows the record as the log holds it.
  const std::string applied = Output(".edt");
  EXPECT_NE(applied.find("Sibling"), std::string::npos);
  EXPECT_EQ(applied.find("Child"), std::string::npos);
  uint32_t number = 0;
  uint16_t position = 0;
  const ZulHandle symptoms = ZulOpenSymptom(CurrentCatalog.Repertory.SymptomPath, 0, 1);
  // Answer 0 means the path was found, so the level really stands under Mind in the symptom table.
  EXPECT_EQ(GetSptNumFromExactText(symptoms, 1, fixture::Path("Mind", "Calm").c_str(), &number, &position), 0);
  DbCloseFile(symptoms);

  const std::vector<RlogRecord> own = OwnLog();
  // The rejected record gets no copy. The copies are numbered by the own log, so the sibling, id 3
  // in the run's log, is 2 here.
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].RlogId, 1);
  EXPECT_EQ(own[0].Operation, 3);
  EXPECT_EQ(own[1].RlogId, 2);
  EXPECT_EQ(own[1].Operation, 9);
  // The copy holds the converted text, with the parent "Mind" in place of "Mind - Heads". The
  // literal is split before "Calm" because the C would be read as part of the hex escape.
  EXPECT_EQ(std::string(own[1].Text), "0\x01Mind\x01" "0\x01" "Calm\x01" "1");
}

// An own log that holds three records, and a run of two records that
// both create levels; the k-th own-log write fails when k is not 0.
class AtOwnLogTest : public AtRunTest {
 protected:
  void RunCreatingLevels(int failingWrite) {
    WriteIndex("SREP|NONE|VEL0|e|g\n");
    OptKeepOwnLog = 1;
    const ZulHandle own = ZulCreateRlog(OwnPath().c_str(), 0, 1, 3);
    ASSERT_NE(own, 0u);
    // Gives the own log a last id of 3, so the run's first new record must be 4.
    for (int32_t id = 1; id <= 3; ++id) {
      const RlogRecord r = Addition(kAnxiety, "acon", id);
      ASSERT_EQ(ZulSaveRlog(own, &r, kZulAdd), 0);
    }
    DbCloseFile(own);
    // The first path leads to "Calm" with "Deep" below it, two new levels; the second to "Head -
    // Ache", one new level. With the two copies the run makes five writes to the own log.
    WriteLog({Addition("Mind - Calmness", "sulph", 1), Addition("Head - Pain", "calc", 2)});
    // Armed after the three records above are saved, so that the count starts with the run's own
    // writes.
    if (failingWrite != 0) ZulFaultFailSave(ZulRlogKind(), OwnPath().c_str(), failingWrite);
    Run();
    // Holds with a failing write too: a lost own-log entry does not undo the change to the
    // repertory.
    EXPECT_EQ(RunCounters.Applied[kRunTotalSlot], 2);
    for (const RlogRecord& r : OwnLog()) {
      ids_.push_back(r.RlogId);
      operations_.push_back(r.Operation);
    }
  }
  // Filled by appending, so a test that runs twice on one object has to clear both lists first.
  std::vector<int32_t> ids_;
  std::vector<uint16_t> operations_;
};

// The levels' records number on from the own log's last id, each added
// after it was applied, and the run's copies follow them.
TEST_F(AtOwnLogTest, IdsStayUniqueAndInOrder) {
  RunCreatingLevels(0);
  EXPECT_EQ(ids_, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // After the three old additions come two created levels (9, 9) and the first record's copy (3),
  // then one level and the second copy.
  EXPECT_EQ(operations_, (std::vector<uint16_t>{3, 3, 3, 9, 9, 3, 9, 3}));
  EXPECT_EQ(Count(Output(".err"), "Not added to the own log"), 0u);
  // Counts the copies of the run's records; the three level records are not included.
  EXPECT_EQ(OwnLogCopies, 2);
  // Without failures the note about missing records must stay away altogether.
  EXPECT_FALSE(Shown("note: 0 records"));
}

TEST_F(AtOwnLogTest, AFailedAddIsNamedAndCounted) {
  struct Case {
    const char* name;
    // Counts from 1 over the run's writes: 1 is the first level's record, 3 the first copy, after
    // two levels.
    int write;
    std::vector<int32_t> ids;
    std::vector<uint16_t> operations;
    const char* named;  // the id its entry shows
    long copies;
  };
  // The first level's record, and the first record's copy (named by its
  // id in the log run).
  for (const Case& c : {Case{"a created level", 1, {1, 2, 3, 5, 6, 7, 8}, {3, 3, 3, 9, 3, 9, 3}, "Record 4 ", 2},
                        Case{"a copy", 3, {1, 2, 3, 4, 5, 7, 8}, {3, 3, 3, 9, 9, 9, 3}, "Record 1 ", 1}}) {
    // The failed write leaves a gap, id 4 in the first case and 6 in the second; later records
    // keep the ids they would have had.
    SCOPED_TRACE(c.name);
    ids_.clear();
    operations_.clear();
    // Takes the fixture down and sets it up by hand, so the second case starts with a new folder
    // and an own log that holds just its three records.
    TearDown();
    SetUp();
    RunCreatingLevels(c.write);
    EXPECT_EQ(ids_, c.ids);
    EXPECT_EQ(operations_, c.operations);
    const std::string errors = Output(".err");
    EXPECT_EQ(Count(errors, "Not added to the own log"), 1u);
    // The blank that ends the expected text keeps "Record 1 " from matching a longer number such
    // as 10.
    EXPECT_NE(errors.find(c.named), std::string::npos) << errors;
    EXPECT_EQ(OwnLogAddFailures, 1);
    // A lost level record leaves both copies counted, while a lost copy brings the count down to
    // 1.
    EXPECT_EQ(OwnLogCopies, c.copies);
    EXPECT_TRUE(Shown("note: 1 records did not reach your own log."));
  }
}

}  // namespace
