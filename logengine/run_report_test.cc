/*
 * Compares the report files line by line with expected text, for the run report and for the
 * statistics of a log. The fixture loads the program's message texts into a table in a temporary
 * folder, because headings and row names come from there. The run report tests fill RunCounters
 * and RunErrorCounts by hand and call WriteRlogReport; the statistics tests build a small log,
 * make it the current one and let RlogStatistics count it. Notes and started programs are caught
 * through the headless toolkit.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_state.h"
#include "error_report.h"
#include "frame.h"
#include "progress.h"
#include "run_report.h"
#include "run_test_support.h"
#include "table.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, a loaded message table and cleared counters, and takes them
// down again afterwards.
class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/runreport-XXXXXX";
    dir_ = mkdtemp(pattern);
    // Found from the path of this source file, two folders up and then into "common", so the
    // source tree must be there when the test runs.
    const fs::path texts = fs::path(__FILE__).parent_path().parent_path() / "common" / "messages.txt";
    const std::string base = (dir_ / "message").string();
    const std::string command = std::string(ZULTOOL_PATH) + " load message " + base + " <" + texts.string();
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit, hence WIFEXITED first. Without the table
    // no text below could match, so the test stops here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    MessageTable = MsgOpen(base.c_str(), 0, 1);
    ASSERT_NE(MessageTable, 0u);
    Language = 1;
    // The counters are globals; numbers from an earlier test would show up in this one's rows.
    RunCounters = RunCounterTable{};
    ClearRunErrorCounts();
    // At 0 the loop of RlogStatistics would end before its first record.
    ProgressContinue = 1;
  }
  void TearDown() override {
    // Closed before the folder is removed, since the message table's files lie in it.
    ZulCloseAllTables();
    MessageTable = 0;
    // With an error code remove_all reports a failure here instead of throwing out of the
    // tear-down.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Line ends are dropped, tabs and padding stay. A file that cannot be opened gives an empty
  // list, so a missing report shows up as a wrong line count.
  std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Pads and cuts like the report's first column, 40 characters wide.
  static std::string Label(const char* text) {
    char row[64];
    std::snprintf(row, sizeof row, "%-40.40s", text);
    return row;
  }
  // A log at dir_/name holding records of these operations and language
  // digits.
  void MakeLog(const std::string& name, const std::vector<std::pair<int, char>>& records) {
    // The base name without an extension, the same form that CurrentLogFile takes.
    const std::string base = (dir_ / name).string();
    const ZulHandle log = ZulCreateRlog(base.c_str(), 0, 1, 0);
    ASSERT_NE(log, 0u);
    int32_t id = 1;
    for (const auto& [operation, language] : records) {
      // Zeroed first, so the text is just the language digit followed by a zero byte.
      RlogRecord r{};
      r.RlogId = id++;
      r.Operation = static_cast<uint16_t>(operation);
      r.Text[0] = language;
      ASSERT_EQ(ZulSaveRlog(log, &r, 1), 0);
    }
    // RlogStatistics opens the log again by its name, so this handle is given back first.
    DbCloseFile(log);
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", base.c_str());
  }
  // The test's temporary folder; the message table, logs and reports go here.
  fs::path dir_;
};

// Indexed by slot, that is operation code minus 1, with "Total" at 18. The texts must equal those
// of the message file.
const char* const kOperationNames[] = {"Change remedy degree",
                                       "Delete remedy",
                                       "Add remedy",
                                       "Change note",
                                       "Change cross-reference A",
                                       "Change cross-reference B",
                                       "Rename symptom",
                                       "Insert sibling symptom",
                                       "Insert child symptom",
                                       "Delete symptom",
                                       "Copy or move symptoms",
                                       "Split symptom",
                                       "Merge first child into symptom",
                                       "Add multimedia link",
                                       "Delete multimedia link",
                                       "Add symptom relation",
                                       "Remove symptom relation",
                                       "Set symptom marks",
                                       "Total"};

// The run report in the program's own texts; RunEngine.ReportOfAMixedRun
// has the report of a real run.
TEST_F(RunReportTest, RunReportRowsAndMessageSections) {
  // Operation 3: 4 read, 2 applied, 1 error, 1 warning; operation 10: 2
  // read, 2 applied.
  RunCounters.Read[2] = 4;
  RunCounters.Applied[2] = 2;
  RunCounters.Errors[2] = 1;
  RunCounters.Warnings[2] = 1;
  RunCounters.Read[9] = 2;
  RunCounters.Applied[9] = 2;
  // The report prints slot 18 as it is and adds nothing up, so the totals are set by hand: 4 + 2
  // read, 2 + 2 applied.
  RunCounters.Read[18] = 6;
  RunCounters.Applied[18] = 4;
  RunCounters.Errors[18] = 1;
  RunCounters.Warnings[18] = 1;
  // Count, message number and kind. The error stands in the slot before the warning, yet the
  // report must show the warnings first.
  RunErrorCounts[0] = {1, 2628, kRlogErrorKind};
  RunErrorCounts[1] = {1, 3198, kRlogWarningKind};
  RunErrorCounts[2] = {0, 3199, kRlogWarningKind};  // a free slot is not shown
  const fs::path report = dir_ / "run.rpt";
  WriteRlogReport(report.c_str(), kReportRun);

  const std::vector<std::string> expected = {
      "                                        \t    Read\t Applied\t  Errors\tWarnings",
      "Change remedy degree                    \t       0\t       0\t       0\t       0",
      "Delete remedy                           \t       0\t       0\t       0\t       0",
      "Add remedy                              \t       4\t       2\t       1\t       1",
      "Change note                             \t       0\t       0\t       0\t       0",
      "Change cross-reference A                \t       0\t       0\t       0\t       0",
      "Change cross-reference B                \t       0\t       0\t       0\t       0",
      "Rename symptom                          \t       0\t       0\t       0\t       0",
      "Insert sibling symptom                  \t       0\t       0\t       0\t       0",
      "Insert child symptom                    \t       0\t       0\t       0\t       0",
      "Delete symptom                          \t       2\t       2\t       0\t       0",
      "Copy or move symptoms                   \t       0\t       0\t       0\t       0",
      "Split symptom                           \t       0\t       0\t       0\t       0",
      "Merge first child into symptom          \t       0\t       0\t       0\t       0",
      "Add multimedia link                     \t       0\t       0\t       0\t       0",
      "Delete multimedia link                  \t       0\t       0\t       0\t       0",
      "Add symptom relation                    \t       0\t       0\t       0\t       0",
      "Remove symptom relation                 \t       0\t       0\t       0\t       0",
      "Set symptom marks                       \t       0\t       0\t       0\t       0",
      "Total                                   \t       6\t       4\t       1\t       1",
      "",
      "",
      "Warning messages",
      "",
      "Read                                                                            :      1",
      "",
      "",
      "Error messages",
      "",
      "Symptom not found                                                               :      1",
  };
  // The whole file is compared, so blank lines, tabs and padding count too.
  EXPECT_EQ(Lines(report), expected);
}

TEST_F(RunReportTest, LongMessageTextIsCutAtEighty) {
  // Message 5621 is longer than 80 characters.
  RunErrorCounts[0] = {3, 5621, kRlogWarningKind};
  const fs::path report = dir_ / "long.rpt";
  WriteRlogReport(report.c_str(), kReportRun);
  const std::vector<std::string> lines = Lines(report);
  // The table takes 20 lines: the headings, 18 operations and the total. Two blank lines, the
  // section heading and another blank line follow, so the first message is at index 24.
  ASSERT_GT(lines.size(), 24u);
  const std::string text = "Yes, the &language in the log file is the same as the first language of the repertory";
  // Guards the test itself: a text of 80 characters or fewer would not be cut and would prove
  // nothing.
  ASSERT_GT(text.size(), 80u);
  // No space stands before the colon, as the cut text fills its column completely.
  EXPECT_EQ(lines[24], text.substr(0, 80) + ":      3");
}

TEST_F(RunReportTest, CleanRunHasOnlyTheHeadings) {
  const fs::path report = dir_ / "clean.rpt";
  WriteRlogReport(report.c_str(), kReportRun);
  const std::vector<std::string> lines = Lines(report);
  // The 8 extra lines are two sections of 4: two blank lines, the heading and one blank line.
  ASSERT_EQ(lines.size(), 20u + 8u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 20, lines.end()),
            (std::vector<std::string>{"", "", "Warning messages", "", "", "", "Error messages", ""}));
}

TEST_F(RunReportTest, ReportThatCannotBeCreatedSaysSo) {
  std::vector<std::string> out;
  kit::UseHeadless(kit::Script(), [&](const std::string& line) { out.push_back(line); });
  // The folder "missing" is never made, so the file cannot be opened for writing.
  WriteRlogReport((dir_ / "missing" / "x.rpt").c_str(), kReportRun);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "note: The file " + (dir_ / "missing" / "x.rpt").string() + " cannot be created.");
}

// The statistics rows: read, Lg.1 and Lg.2 per operation.
std::string StatRow(const char* name, long read, long first, long second) {
  char row[160];
  std::snprintf(row, sizeof row, "%-40.40s\t%8ld\t%8ld\t%8ld", name, read, first, second);
  return row;
}

TEST_F(RunReportTest, StatisticsOfAnEmptyLogAreAllZero) {
  kit::UseHeadless(kit::Script(), [](const std::string&) {});
  MakeLog("empty", {});
  // If RlogStatistics did not clear the counters first, these threes would appear in the rows of
  // an empty log.
  RunCounters.Read.fill(3);  // left by an earlier run
  RlogStatistics();
  const std::vector<std::string> lines = Lines(std::string(CurrentLogFile) + ".rpt");
  // Headings, 18 operations and the total; the statistics have no message sections.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], Label(" ") + "\t    Read\t    Lg.1\t    Lg.2");
  for (int i = 0; i < 19; ++i) EXPECT_EQ(lines[1 + i], StatRow(kOperationNames[i], 0, 0, 0));
}

TEST_F(RunReportTest, StatisticsCountPerLanguageAndBoundTheOperation) {
  std::vector<std::string> shown;
  kit::UseHeadless(kit::Script(), [&](const std::string& line) { shown.push_back(line); });
  // Two out-of-range codes count in the total only.
  MakeLog("mixed", {{1, '0'}, {1, '1'}, {18, '1'}, {0, '1'}, {250, '0'}, {4, '1'}});
  RlogStatistics();
  const std::vector<std::string> lines = Lines(std::string(CurrentLogFile) + ".rpt");
  ASSERT_EQ(lines.size(), 20u);
  // Operation 1 occurs twice, once with '0' and once with '1', hence 2 read and 1 in each
  // language.
  EXPECT_EQ(lines[1], StatRow("Change remedy degree", 2, 1, 1));
  EXPECT_EQ(lines[4], StatRow("Change note", 1, 0, 1));
  EXPECT_EQ(lines[18], StatRow("Set symptom marks", 1, 0, 1));
  // All six records count here, also those with codes 0 and 250. The digit '0' occurs twice, on
  // codes 1 and 250, which leaves 4 for the second language.
  EXPECT_EQ(lines[19], StatRow("Total", 6, 2, 4));
  const std::vector<std::string> started = run_test::Started(shown);
  ASSERT_FALSE(started.empty());
  // The report is shown last, and its path is passed in quotes.
  EXPECT_EQ(started.back(), "WRITE.EXE \"" + std::string(CurrentLogFile) + ".rpt\"");
  // The slots of the operations not in the log, all but 0, 3 and 17. They must stay at zero, which
  // shows that codes 0 and 250 spilled into none of them.
  for (int i : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
    EXPECT_EQ(lines[1 + i], StatRow(kOperationNames[i], 0, 0, 0)) << i;
  }
}

TEST_F(RunReportTest, StatisticsOfAMissingLogSayWhy) {
  std::vector<std::string> out;
  kit::UseHeadless(kit::Script(), [&](const std::string& line) { out.push_back(line); });
  const std::string base = (dir_ / "none").string();
  std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", base.c_str());
  RlogStatistics();
  ASSERT_FALSE(out.empty());
  // rfind with position 0 tests how the note begins; the error code after "H-" is left open.
  EXPECT_EQ(out[0].rfind("note: The log file " + base + " cannot be opened (H-", 0), 0u) << out[0];
  // The early return comes before any report is written, so no empty file may be left behind.
  EXPECT_FALSE(fs::exists(base + ".rpt"));
}

}  // namespace
