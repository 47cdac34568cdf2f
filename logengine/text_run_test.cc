/*
 * Runs the text-listing command from end to end against small repertories built in a temporary
 * folder, and compares its tables, counters and output files with what is expected. Each test
 * prepares a log or listing, points the engine's global names at it and starts the run through a
 * headless kit that feeds scripted answers and records the lines shown. The engine takes its input
 * from globals such as CurrentCatalog, CurrentLogFile and the Opt options, so these must be set
 * before a run starts. The log run over a table serves as the yardstick: the listing run must
 * leave the same result on a fresh repertory.
 */
#include "text_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "kit.h"
#include "progress.h"
#include "repertory_fixture_test_util.h"
#include "run_engine.h"
#include "run_options.h"
#include "run_test_support.h"
#include "text_listing.h"
#include "update_commands.h"

namespace {

namespace fs = std::filesystem;

// Found from the location of this source, two levels up, so the path holds only where the sources
// still lie as they did at build time.
const fs::path kMessageSource = fs::path(__FILE__).parent_path().parent_path() / "common" / "messages.txt";
const std::string kAnxiety = fixture::Path("Mind", "Anxiety");
const std::string kSadness = fixture::Path("Mind", "Sadness");

// Gives a record its id and one fixed date, so that the same record written to a table and to a
// listing does not differ by day.
RlogRecord Numbered(RlogRecord r, int32_t id) {
  r.RlogId = id;
  r.Date = 739950;
  return r;
}

// A log with additions that apply, a remedy the catalogue lacks (an
// error), a note on a degree the list does not hold (a warning) and
// cross-references, which the style of the repertory shapes.
std::vector<RlogRecord> MixedLog() {
  // Ids run from 1 to 8 in list order, since the counter is raised before each use.
  int32_t id = 0;
  std::vector<RlogRecord> log;
  for (const RlogRecord& r : {
           fixture::Record(3, {"0", kAnxiety, "sulph", "bog", "2"}),
           fixture::Record(3, {"0", kSadness, "nux-v", "kent", "2"}),
           fixture::Record(3, {"0", kAnxiety, "xyz", "kent", "2"}),
           fixture::Record(4, {"0", kAnxiety, "1", "bell", "bog", "3", "0", "", "note"}),
           fixture::Record(4, {"0", kAnxiety, "1", "sulph", "bog", "2", "0", "", "a note"}),
           fixture::Record(5, {"0", kSadness, "0", "", "woe"}),
           fixture::Record(6, {"0", kSadness, "0", "", "grief, deep"}),
           fixture::Record(2, {"0", kAnxiety, "sulph", "bog", "2"}),
       }) {
    log.push_back(Numbered(r, ++id));
  }
  return log;
}

// Read in binary so that carriage returns stay in the text. A file that does not open gives an
// empty string, which is why the tests ask fs::exists when absence itself matters.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The records of a table as zultool lists them.
std::string Dump(const char* kind, const std::string& base) {
  // The base path stands in single quotes so that the shell passes it to the tool as one word.
  const std::string command = std::string(ZULTOOL_PATH) + " dump " + kind + " '" + base + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    // Reads until fread returns 0, appending just the n bytes of each block, as the last one is
    // usually shorter than the buffer.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The lines of an applied-records file without their time (the reader
// takes the time of reading).
std::vector<std::string> EntriesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline splits at the line feed alone, so the carriage return of a CRLF line is still at its
    // end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Removes 14 characters: the six of "time: " and the eight that follow. A line that ends
    // sooner is cut at its end, as erase takes no more than there is.
    if (const size_t at = line.find("time: "); at != std::string::npos) line.erase(at, 14);
    lines.push_back(line);
  }
  return lines;
}

// Holds the temporary folder and the lines of the latest run. The rest of the state is the
// engine's own globals, which SetUp and UseRepertory fill again for each test.
class TextRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/text-run-XXXXXX";
    // mkdtemp writes the final name into the array it is given, so the pattern has to be a
    // writable array and not a literal.
    root_ = mkdtemp(pattern);
    // The message table is built from its text source by the tool before it is opened, since the
    // tests compare the wording of notes and questions.
    const std::string command = std::string(ZULTOOL_PATH) + " load message " + (root_ / "message").string() +
                                " <" + kMessageSource.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    MessageTable = MsgOpen((root_ / "message").c_str(), 0, 1);
    ASSERT_NE(MessageTable, 0u);
    fs::create_directory(root_ / "logs");
    // Both log folders are the same directory here, so the own log and the run's default outputs
    // land side by side under root_.
    std::snprintf(LogFileDir, sizeof LogFileDir, "%s", (root_ / "logs").c_str());
    std::snprintf(NetLogFileDir, sizeof NetLogFileDir, "%s", (root_ / "logs").c_str());
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (root_ / "nocatalog").c_str());
    run_test::UsePlainRunOptions();
    OptReplaceNotes = 1;
    ProgressRegisterResources();
    // Gives each test a current repertory from the start; tests that need a second one or another
    // style call UseRepertory again.
    UseRepertory("text");
  }
  void TearDown() override {
    // Tables are closed before their folder is removed. The error_code form of remove_all reports
    // a failure without throwing, so cleaning up cannot end the test program.
    DbCloseFile(MessageTable);
    MessageTable = 0;
    ZulCloseAllTables();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A repertory of its own in root_/name, made current.
  void UseRepertory(const std::string& name, uint8_t style = 0) {
    // Points the global catalogue names and CurrentCatalog at freshly loaded tables. A later call
    // moves all of them together, so tables of an earlier repertory stay on disk but are no longer
    // the ones a run writes to.
    const fs::path dir = root_ / name;
    fs::create_directories(dir);
    std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", fixture::Load(dir, "remedy", "remed.txt").c_str());
    std::snprintf(AuthorCatalogName, sizeof AuthorCatalogName, "%s",
                  fixture::Load(dir, "author", "author.txt").c_str());
    CatalogRecord& c = CurrentCatalog;
    // Cleared first, so that no field of the repertory used before carries over into the new one.
    c = CatalogRecord{};
    c.CatalogNumber = 1;
    c.CatalogKind = 1;
    std::strcpy(c.CatalogAbbrev, "SREP");
    c.Repertory.RefStyleCode = style;
    // Writes at most 100 characters and the terminator; a longer path would be cut.
    auto put = [](char* field, const std::string& value) { std::snprintf(field, 101, "%s", value.c_str()); };
    put(c.Repertory.SymptomPath, fixture::Load(dir, "symptom", "symptom.txt"));
    put(c.Repertory.ExtractPath, fixture::Load(dir, "extract", "extract.txt"));
    const std::string notes = std::string(ZULTOOL_PATH) + " load note " + (dir / "Note").string() + " <" +
                              (fs::path(__FILE__).parent_path() / "testdata" / "note.txt").string();
    // A failed assertion in a helper returns from the helper alone; the test that called it goes
    // on, marked as failed.
    ASSERT_EQ(std::system(notes.c_str()), 0);
    put(c.Repertory.Word1Path, (dir / "word1").string());
    put(c.Repertory.Word2Path, (dir / "word2").string());
    // The folder keeps its trailing slash because Table appends a bare name to it.
    put(c.Repertory.Folder, dir.string() + "/");
    // The word tables start empty, unlike the symptom and extract tables loaded from text. The
    // handles are closed at once, leaving the files for the run to open.
    DbCloseFile(ZulCreateWord(c.Repertory.Word1Path, 0, 1));
    DbCloseFile(ZulCreateWord(c.Repertory.Word2Path, 0, 1));
  }
  std::string Table(const char* name) const { return std::string(CurrentCatalog.Repertory.Folder) + name; }
  // Joins the dumps of seven tables into one string, so that a single comparison of two
  // repertories fails if any of them differs. The order is fixed and the paths come from
  // CurrentCatalog, so call it before switching repertory.
  std::string Tables() const {
    const RepertoryDescriptor& d = CurrentCatalog.Repertory;
    return Dump("symptom", d.SymptomPath) + Dump("extract", d.ExtractPath) + Dump("word", d.Word1Path) +
           Dump("word", d.Word2Path) + Dump("note", Table("Note")) + Dump("link", Table("Link")) +
           Dump("view", Table("View"));
  }

  // The listing of records as the listings write it.
  void WriteListing(const fs::path& path, std::vector<RlogRecord> records, bool separators = true) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Takes the engine's own listing settings, so that the layout written here is the one the
    // reader expects.
    const TextListingSettings settings = EngineListingSettings();
    for (RlogRecord& r : records) PrintRlogRecord(out, nullptr, r, nullptr, settings);
    std::fclose(out);
    // Writes the file again without the lines that begin with ten dashes. Carriage returns
    // survive, as getline drops just the line feed and it is added back.
    if (!separators) {
      std::string text = Slurp(path);
      std::string kept;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("----------", 0) != 0) kept += line + "\n";
      }
      std::ofstream(path, std::ios::binary) << kept;
    }
  }
  void UseListing(const fs::path& path) {
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", path.c_str());
  }

  // Runs a command inside the progress window as the program does, with the script answering its
  // questions. The recorded lines are cleared first, so Shown and Lines speak of the latest run. A
  // scripted answer left over at the end means that an expected question never came, and fails the
  // test.
  void Run(void (*task)(), kit::Script script = {}) {
    lines_.clear();
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
    ProgressCreate([task](WINDOW) { task(); });
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
  }
  // Compares the start of a line only, so a test can leave out a tail such as the answer given.
  bool Shown(const std::string& prefix) const {
    for (const std::string& line : lines_) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  std::string Lines() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }
  // Joins with a forward slash, while the engine joins its default names with a backslash; the
  // tests rely on both spellings leading to the same file.
  std::string InLogs(const char* name) const { return (root_ / "logs" / name).string(); }

  fs::path root_;
  std::vector<std::string> lines_;
};

// The same log as a log table and as a listing, each on a repertory of its
// own, in either cross-reference style: the same tables, counts and
// applied entries.
TEST_F(TextRun, AppliesAListingAsTheLogRunAppliesItsLog) {
  // The reference style is the one thing that differs between the two passes; the suffix keeps
  // their folders and logs apart.
  for (const uint8_t style : {uint8_t{0}, uint8_t{5}}) {
    SCOPED_TRACE(static_cast<int>(style));
    const std::string suffix = std::to_string(style);
    UseRepertory("log" + suffix, style);
    const std::string log = (root_ / ("mixed" + suffix)).string();
    const ZulHandle table = ZulCreateRlog(log.c_str(), 0, 1, 3);
    ASSERT_NE(table, 0u);
    for (const RlogRecord& r : MixedLog()) ASSERT_EQ(ZulSaveRlog(table, &r, kZulAdd), 0);
    DbCloseFile(table);
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", log.c_str());
    // Answer 2 closes the final question without showing the files; answer 1 would show them.
    Run(&ApplyRlogFile, kit::Script().Ask(2));
    // The counters, tables and applied entries are taken now, because the next run writes the same
    // counters and UseRepertory moves CurrentCatalog to other tables.
    const RunCounterTable logCounts = RunCounters;
    const std::string logTables = Tables();
    const std::string logApplied = Slurp(log + ".edt");

    // A fresh repertory, since applying the log a second time to the tables it has already changed
    // would give other results.
    UseRepertory("text" + suffix, style);
    const fs::path listing = root_ / ("mixed" + suffix + ".lst");
    WriteListing(listing, MixedLog());
    UseListing(listing);
    Run(&ApplyTextLogFile, kit::Script().Ask(2));
    EXPECT_EQ(Tables(), logTables);
    EXPECT_EQ(RunCounters.Read, logCounts.Read);
    EXPECT_EQ(RunCounters.Applied, logCounts.Applied);
    EXPECT_EQ(RunCounters.Errors, logCounts.Errors);
    EXPECT_EQ(RunCounters.Warnings, logCounts.Warnings);
    // Equal counts would also come from two runs that did nothing; at least five of the eight
    // entries must have been applied.
    EXPECT_GE(RunCounters.Applied[kRunTotalSlot], 5);
    EXPECT_EQ(EntriesOf(Slurp(InLogs("logtext.ok"))), EntriesOf(logApplied));
    // The entries not applied, as the listing holds them.
    const std::string left = Slurp(InLogs("logtext.txt"));
    // The unknown remedy stays in the file of entries left over, while the applied "nux-v" entry
    // must not appear there.
    EXPECT_NE(left.find("xyz"), std::string::npos);
    EXPECT_EQ(left.find("nux-v"), std::string::npos);
    EXPECT_NE(Slurp(InLogs("logtext.err")).find("xyz"), std::string::npos);
  }
}

// The question comes after every run, with the run's errors; OK shows the
// error file and the report.
TEST_F(TextRun, EndsWithTheQuestionAndItsFiles) {
  const fs::path listing = root_ / "clean.lst";
  WriteListing(listing, {Numbered(fixture::Record(3, {"0", kAnxiety, "sulph", "bog", "2"}), 1)});
  UseListing(listing);
  // Answer 1 is OK, which starts the viewer once for the error file and once for the report.
  Run(&ApplyTextLogFile, kit::Script().Ask(1));
  EXPECT_TRUE(Shown("ask: The update ended with 0 errors.")) << Lines();
  EXPECT_TRUE(Shown("start: WRITE.EXE \"" + std::string(LogFileDir) + "\\logtext.err\"")) << Lines();
  EXPECT_TRUE(Shown("start: WRITE.EXE \"" + listing.string() + ".rpt\"")) << Lines();
  EXPECT_TRUE(fs::exists(listing.string() + ".rpt"));
  EXPECT_EQ(RunCounters.Applied[kRunTotalSlot], 1);
  // The work text for notes must be released by the time the run has ended.
  EXPECT_EQ(NoteWorkText1, nullptr);
}

// Entries the reader rejects are errors of the run, in no operation's
// count; entries without an operation or below the range are read and
// skipped; a pre-check warning is an error here.
TEST_F(TextRun, CountsRejectedAndSkippedEntries) {
  const fs::path listing = root_ / "odd.lst";
  WriteListing(listing, {Numbered(fixture::Record(3, {"0", kAnxiety, "sulph", "bog", "2"}), 1),
                         Numbered(fixture::Record(3, {"0", kAnxiety, "nux-v", "kent", "2"}), 2),
                         Numbered(fixture::Record(3, {"0", fixture::Path("Mind", "Nothing"), "acon", "kent", "1"}), 3)});
  // An entry that names no operation.
  std::ofstream(listing, std::ios::binary | std::ios::app)
      << "Nothing that a listing writes\r\n" << std::string(105, '-') << "\r\n";
  UseListing(listing);
  // With the range starting at 2, entry 1 is skipped, entry 2 is applied and entry 3 fails on its
  // missing symptom: two read, one applied. The entry without an operation adds an error to the
  // question but to no counter, hence 2 errors asked about and 1 in the total.
  RunFirstRecord = 2;
  Run(&ApplyTextLogFile, kit::Script().Ask(2));
  EXPECT_TRUE(Shown("ask: The update ended with 2 errors.")) << Lines();
  EXPECT_EQ(RunCounters.Read[kRunTotalSlot], 2);
  EXPECT_EQ(RunCounters.Applied[kRunTotalSlot], 1);
  // The missing symptom, and not the rejected entry.
  EXPECT_EQ(RunCounters.Errors[2], 1);
  EXPECT_EQ(RunCounters.Errors[kRunTotalSlot], 1);
  const std::string left = Slurp(InLogs("logtext.txt"));
  EXPECT_NE(left.find("Nothing that a listing writes"), std::string::npos);
  EXPECT_NE(left.find("acon"), std::string::npos);
  // The entry skipped for its number is not among those left over: it was outside the range, not
  // refused.
  EXPECT_EQ(left.find("sulph"), std::string::npos);
}

// A file without a separator line: the question first; No ends the
// command before anything is written, Yes reads the file as it is.
TEST_F(TextRun, AsksAboutAFileWithoutSeparators) {
  const fs::path listing = root_ / "bare.lst";
  WriteListing(listing, {Numbered(fixture::Record(3, {"0", kAnxiety, "sulph", "bog", "2"}), 1)}, false);
  UseListing(listing);
  // The single answer goes to the question about separators, where 2 means No; with no further
  // question, the script is used up.
  Run(&ApplyTextLogFile, kit::Script().Ask(2));
  EXPECT_TRUE(Shown("ask: This file holds no separator line of ten dashes, so it may not be a text listing. "
                    "Read it all the same? -> 2"))
      << Lines();
  EXPECT_FALSE(fs::exists(InLogs("logtext.ok")));
  EXPECT_FALSE(Shown("start: "));

  // Here 1 says Yes to reading the file, and 2 then answers the question that ends the run.
  Run(&ApplyTextLogFile, kit::Script().Ask(1).Ask(2));
  EXPECT_TRUE(fs::exists(InLogs("logtext.ok")));
  EXPECT_TRUE(Shown("ask: The update ended with")) << Lines();
}

// A copy into the own log keeps the unique id the listing gives, where the
// log run would take the one the applier found.
TEST_F(TextRun, CopiesIntoTheOwnLogWithTheListedUniqueId) {
  const fs::path listing = root_ / "own.lst";
  // Ids 7 and 9 and the comment are chosen to show what the copy does not keep: the own log is
  // expected to hold ids 1 and 2 with empty comments.
  RlogRecord first = Numbered(fixture::Record(3, {"0", kAnxiety, "sulph", "bog", "2"}), 7);
  std::strcpy(first.Comment, "mine");
  WriteListing(listing, {first, Numbered(fixture::Record(3, {"0", kAnxiety, "nux-v", "kent", "2"}), 9)});
  UseListing(listing);
  OptKeepOwnLog = 1;
  Run(&ApplyTextLogFile, kit::Script().Ask(2));
  // The own log is named after the repertory's abbreviation, SREP as UseRepertory sets it, in the
  // net log folder.
  const ZulHandle log = ZulOpenRlog((std::string(NetLogFileDir) + "\\SREP").c_str(), 0, 1);
  ASSERT_NE(log, 0u);
  EXPECT_EQ(DbCountEntries(log), 2);
  for (const int32_t id : {1, 2}) {
    RlogRecord r{};
    r.RlogId = id;
    ASSERT_EQ(ZulFindFullRlog(log, &r, 0, kZulEqual), 0);
    // The listing gives no symptom id, so 0 is what the copy keeps.
    EXPECT_EQ(r.SymptomId, 0);
    EXPECT_STREQ(r.Comment, "");
    EXPECT_EQ(r.Operation, 3);
  }
  DbCloseFile(log);
  EXPECT_EQ(OwnLogCopies, 2);
}

// No answers are scripted, because the run stops with a note before it reaches its closing
// question or creates the applied-entries file.
TEST_F(TextRun, AListingThatDoesNotOpenStops) {
  UseListing(root_ / "none.lst");
  Run(&ApplyTextLogFile);
  EXPECT_TRUE(Shown("note: The file " + (root_ / "none.lst").string() + " cannot be created.")) << Lines();
  EXPECT_FALSE(fs::exists(InLogs("logtext.ok")));
}

// Outputs as they will be opened, emptied names by their defaults; each
// that would overwrite the listing or another output is refused.
TEST_F(TextRun, RefusesOutputsThatClash) {
  const fs::path listing = root_ / "list.edt";
  WriteListing(listing, {Numbered(fixture::Record(3, {"0", kAnxiety, "sulph", "bog", "2"}), 1)});
  const std::string before = Slurp(listing);
  UseListing(listing);
  // The listing's path without its extension, so that the .txt, .err and .rpt names built from it
  // differ from the listing itself.
  const std::string base = (root_ / "list").string();
  const std::string logs = LogFileDir;
  struct Case {
    const char* name;
    std::string textLog, errors, report, refused;
  };
  // The last column is the path expected back, spelled as the run would open it. With the text log
  // emptied, its default logs\logtext.txt meets the error file given as logs/logtext.txt, so the
  // two spellings must count as one file. An empty result means no clash.
  const Case cases[] = {
      {"text log is the listing", listing.string(), base + ".err", base + ".rpt", listing.string()},
      {"error file is the listing", base + ".txt", listing.string(), base + ".rpt", listing.string()},
      {"report is the listing", base + ".txt", base + ".err", listing.string(), listing.string()},
      {"emptied text log is the error file", "", InLogs("logtext.txt"), base + ".rpt", logs + "\\logtext.txt"},
      {"error file is logtext.ok", base + ".txt", InLogs("logtext.ok"), base + ".rpt", logs + "\\logtext.ok"},
      {"all apart", base + ".txt", base + ".err", base + ".rpt", ""},
      {"all emptied", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::snprintf(OptTextLogFile, sizeof OptTextLogFile, "%s", c.textLog.c_str());
    std::snprintf(OptErrorFile, sizeof OptErrorFile, "%s", c.errors.c_str());
    std::snprintf(OptStatisticsFile, sizeof OptStatisticsFile, "%s", c.report.c_str());
    EXPECT_EQ(RefusedTextRunOutput(), c.refused);
  }
  // A run started all the same opens nothing.
  std::snprintf(OptTextLogFile, sizeof OptTextLogFile, "%s", listing.c_str());
  Run(&ApplyTextLogFile);
  EXPECT_TRUE(Shown("note: The file " + listing.string() + " cannot be written")) << Lines();
  // The listing must be unchanged byte for byte: opening it for writing as the text log would
  // already have emptied it.
  EXPECT_EQ(Slurp(listing), before);
  EXPECT_FALSE(fs::exists(InLogs("logtext.ok")));
}

// The report takes its name from the listing, while the other three defaults lie in LogFileDir. A
// name set in an option is returned as it stands, with no folder added, and leaves the other
// outputs on their defaults.
TEST_F(TextRun, DefaultOutputsLieInTheLogFolder) {
  UseListing(root_ / "a.lst");
  EXPECT_EQ(TextRunOutput(TextRunFile::kTextLog), std::string(LogFileDir) + "\\logtext.txt");
  EXPECT_EQ(TextRunOutput(TextRunFile::kApplied), std::string(LogFileDir) + "\\logtext.ok");
  EXPECT_EQ(TextRunOutput(TextRunFile::kErrors), std::string(LogFileDir) + "\\logtext.err");
  EXPECT_EQ(TextRunOutput(TextRunFile::kReport), (root_ / "a.lst.rpt").string());
  std::strcpy(OptErrorFile, "x.err");
  EXPECT_EQ(TextRunOutput(TextRunFile::kErrors), "x.err");
  EXPECT_EQ(TextRunOutput(TextRunFile::kApplied), std::string(LogFileDir) + "\\logtext.ok");
}

}  // namespace
