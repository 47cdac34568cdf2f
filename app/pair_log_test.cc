// The sample log PAIR92 through "Update repertory from another log file"
// (menu 1033), on each repertory of the sample pair: links, marks,
// cross-references and texts change the repertory the run is on, the
// relations change the pair's relation table from either side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace fs = std::filesystem;

namespace {

using program_run::ProgramRun;
using program_run::Slurp;
using program_run::RecordNumbers;

// What a run changed in a table: the lines of its dump that went and
// those that came, each sorted (zultool lists in file order, where a
// rewritten record may move).
struct Change {
  std::vector<std::string> removed, added;
  bool operator==(const Change&) const = default;
};
void PrintTo(const Change& c, std::ostream* os) {
  for (const std::string& line : c.removed) *os << "\n- " << line;
  for (const std::string& line : c.added) *os << "\n+ " << line;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The relation table changes alike from either side: Low spirits (C 8)
// trades Sadness (S 31) for Weeping (S 34), Giddiness (C 15) gains
// Vertigo - morning (S 38), found by its second-language path; the
// emptied record of Sadness stays.
const Change kRelations{{"15\t0\t1\t0\t37:0:0:0", "31\t0\t2\t0\t8:0:0:0", "8\t0\t1\t0\t31:0:0:0"},
                        {"15\t0\t1\t0\t37:0:0:0,38:0:0:0", "31\t0\t2\t0\t", "34\t0\t2\t0\t8:0:0:0",
                         "38\t0\t2\t0\t15:0:0:0", "8\t0\t1\t0\t34:0:0:0"}};

class PairLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kalvane_pair_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "kalvane");
    for (const char* folder : {"system", "data", "log"}) {
      fs::copy(fs::path(KALVANE_SAMPLE) / folder, root_ / folder, fs::copy_options::recursive);
    }
    // The tables as they were, read from a copy of their own: a dump of the
    // sample's own tables would meet the other tests that have them open.
    fs::copy(fs::path(KALVANE_SAMPLE) / "data", root_ / "before", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The whole log on the repertory of line `line` of dialog 101.
  ProgramRun RunPairLog(int line) const {
    return program_run::Start(root_ / "kalvane", "dialog 101: select 5 " + std::to_string(line) +
                                                     "; press 1\n"
                                                     "menu 1033\n"
                                                     "file: " + (root_ / "log" / "PAIR92.dat").string() + "\n"
                                                     "dialog 111: press 1\n"
                                                     "prompt: \n"
                                                     "prompt: \n"
                                                     "ask: 1\n");
  }
  // The table of the sample against the installation's after the run.
  Change ChangeOf(const char* kind, const std::string& table) const {
    const std::vector<std::string> before = Sorted(program_run::Dump(kind, root_ / "before" / table));
    const std::vector<std::string> after = Sorted(program_run::Dump(kind, root_ / "data" / table));
    Change c;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(c.removed));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(c.added));
    return c;
  }
  std::string Output(const char* extension) const { return Slurp(root_ / "log" / ("PAIR92" + std::string(extension))); }

  // The outputs of a run with ten records applied and nine refused.
  void ExpectOutputs(const ProgramRun& run, const std::vector<int>& applied, const std::vector<int>& refused) const {
    EXPECT_EQ(run.status, 0) << run.Lines();
    EXPECT_TRUE(run.HasPrefix("ask: The update ended with 9 errors.")) << run.Lines();
    for (const char* shown : {".err", ".rpt"}) {
      // The viewer is given the path in the program's own (Windows) form.
      std::string path = (root_ / "log" / ("PAIR92" + std::string(shown))).string();
      std::replace(path.begin(), path.end(), '/', '\\');
      EXPECT_TRUE(run.Has("start: WRITE.EXE \"" + path + "\"")) << run.Lines();
    }
    EXPECT_EQ(RecordNumbers(Output(".edt")), applied);
    EXPECT_EQ(Count(Output(".edt"), "Record applied"), applied.size());
    EXPECT_EQ(RecordNumbers(Output(".err")), refused);
    EXPECT_EQ(RecordNumbers(Output(".txt")), refused);
  }
  // The report's rows of the operations of the log: read, applied,
  // errors, warnings.
  void ExpectReportRows(const std::vector<std::string>& rows) const {
    const std::string report = Output(".rpt");
    for (const std::string& row : rows) EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
  }

  fs::path root_;
};

std::string Row(const char* name, int read, int applied, int errors) {
  char line[128];
  std::snprintf(line, sizeof line, "%-40s\t%8d\t%8d\t%8d\t%8d", name, read, applied, errors, 0);
  return line;
}

TEST_F(PairLogTest, OnSvel92) {
  const ProgramRun run = RunPairLog(0);
  ExpectOutputs(run, {1, 2, 3, 4, 5, 6, 7, 16, 17, 18}, {8, 9, 10, 11, 12, 13, 14, 15, 19});
  ExpectReportRows({Row("Change cross-reference A", 2, 1, 1), Row("Change cross-reference B", 2, 1, 1),
                    Row("Rename symptom", 2, 1, 1), Row("Add multimedia link", 4, 2, 2),
                    Row("Delete multimedia link", 2, 1, 1), Row("Add symptom relation", 2, 2, 0),
                    Row("Remove symptom relation", 2, 1, 1), Row("Set symptom marks", 3, 1, 2),
                    Row("Total", 19, 10, 9)});
  const std::string errors = Output(".err");
  EXPECT_EQ(Count(errors, "Error: Symptom not found (H-9)"), 8u) << errors;
  EXPECT_EQ(Count(errors, "Error: The symptoms are not related"), 1u) << errors;

  // Sadness gets the marks 2 and 1; Weeping the text of field B and
  // Vertigo a reference in field A (style 1: the chapter upper-cased);
  // "easily" becomes "readily".
  EXPECT_EQ(ChangeOf("symptom", "vel92/symptom"),
            (Change{{"31\t0\t0\t0\t1\t0\t1\t2\t3\t2\t1\t31\t0\t0\tSadness\tTraurigkeit\t\t\t\t\t"
                     "7:2:1:1,9:2:1:1,11:3:1:1",
                     "34\t0\t0\t0\t1\t0\t1\t2\t2\t2\t1\t34\t0\t0\tWeeping\tWeinen\t\t\t\t\t2:1:1:1,11:4:1:1",
                     "35\t0\t0\t0\t34\t0\t1\t3\t1\t0\t1\t35\t0\t0\teasily\tleicht\t\t\t\t\t11:3:1:1",
                     "37\t0\t0\t0\t0\t0\t2\t1\t4\t5\t1\t37\t0\t0\tVertigo\tSchwindel\t\t\t\t\t"
                     "6:2:1:1,7:2:1:1,10:2:1:1,11:2:1:1"},
                    {"31\t0\t0\t0\t1\t0\t1\t2\t3\t2\t1\t31\t2\t1\tSadness\tTraurigkeit\t\t\t\t\t"
                     "7:2:1:1,9:2:1:1,11:3:1:1",
                     "34\t0\t0\t0\t1\t0\t1\t2\t2\t2\t1\t34\t0\t0\tWeeping\tWeinen\t(= easily moved to tears)\t\t\t\t"
                     "2:1:1:1,11:4:1:1",
                     "35\t0\t0\t0\t34\t0\t1\t3\t1\t0\t1\t35\t0\t0\treadily\tleicht\t\t\t\t\t11:3:1:1",
                     "37\t0\t0\t0\t0\t0\t2\t1\t4\t5\t1\t37\t0\t0\tVertigo\tSchwindel\t\t\t1HEAD - Pain\t\t"
                     "6:2:1:1,7:2:1:1,10:2:1:1,11:2:1:1"}}));
  // The words of field B come under Weeping; "easily" leaves the renamed
  // symptom for it, "readily" comes.
  EXPECT_EQ(ChangeOf("word", "vel92/word1"),
            (Change{{"easily\t0\t35:0:35:32000", "to\t0\t52:0:52:0,57:0:57:32000,62:0:62:0,136:0:136:0,138:0:138:0,"
                                                 "143:0:143:32000,175:0:175:0,228:0:228:32000,229:0:229:0"},
                    {"easily\t0\t34:0:34:32000", "moved\t0\t34:0:34:32000", "readily\t0\t35:0:35:32000",
                     "tears\t0\t34:0:34:32000",
                     "to\t0\t34:0:34:32000,52:0:52:0,57:0:57:32000,62:0:62:0,136:0:136:0,138:0:138:0,"
                     "143:0:143:32000,175:0:175:0,228:0:228:32000,229:0:229:0"}}));
  EXPECT_EQ(ChangeOf("word", "vel92/word2"), Change{});
  // A video out of its default folder loses the folder, one in
  // "..\videos" keeps it; the drawing of Head - Pain - throbbing goes.
  EXPECT_EQ(ChangeOf("link", "vel92/link"),
            (Change{{"67\t0\t0\t0\t0\t3\tDrawing of the throbbing headache\theadache.bmp"},
                    {"19\t0\t0\t0\t0\t1\tFear of the dark, filmed\tfear-dark.avi",
                     "67\t0\t5\t3\t2\t1\tThrobbing, as filmed\t..\\videos\\throbbing.avi"}}));
  EXPECT_EQ(ChangeOf("exsp", "cvel92/extrspt"), kRelations);
  EXPECT_EQ(ChangeOf("symptom", "cvel92/symptom"), Change{});
}

TEST_F(PairLogTest, OnCvel92) {
  const ProgramRun run = RunPairLog(1);
  ExpectOutputs(run, {8, 9, 11, 12, 13, 14, 15, 16, 17, 18}, {1, 2, 3, 4, 5, 6, 7, 10, 19});
  ExpectReportRows({Row("Change cross-reference A", 2, 1, 1), Row("Change cross-reference B", 2, 1, 1),
                    Row("Rename symptom", 2, 1, 1), Row("Add multimedia link", 4, 2, 2),
                    Row("Delete multimedia link", 2, 1, 1), Row("Add symptom relation", 2, 2, 0),
                    Row("Remove symptom relation", 2, 1, 1), Row("Set symptom marks", 3, 1, 2),
                    Row("Total", 19, 10, 9)});
  const std::string errors = Output(".err");
  EXPECT_EQ(Count(errors, "Error: Symptom not found (H-9)"), 7u) << errors;
  EXPECT_EQ(Count(errors, "Error: The marks are not two digits"), 1u) << errors;
  EXPECT_EQ(Count(errors, "Error: The symptoms are not related"), 1u) << errors;

  // Low spirits gets the marks 0 and 5 (record 10's "5" is refused); Giddiness the text
  // of field B and a reference in field A (style 2: digit 2 and the path
  // below its own chapter); "on rising" becomes "on getting up".
  EXPECT_EQ(ChangeOf("symptom", "cvel92/symptom"),
            (Change{{"15\t0\t0\t0\t10\t0\t2\t2\t2\t1\t1\t15\t0\t0\tGiddiness\tSchwindligkeit\t\t\t\t\t6:2:2:1,7:2:2:1",
                     "16\t0\t0\t0\t15\t0\t2\t3\t1\t0\t1\t16\t0\t0\ton rising\tbeim Aufstehen\t\t\t\t\t6:3:2:1",
                     "8\t0\t0\t0\t1\t0\t1\t2\t2\t1\t1\t8\t0\t0\tLow spirits\tNiedergeschlagenheit\t\t\t\t\t"
                     "7:2:2:1,11:3:2:1"},
                    {"15\t0\t0\t0\t10\t0\t2\t2\t2\t1\t1\t15\t0\t0\tGiddiness\tSchwindligkeit\t"
                     "(= spinning sensation)\t\t2Headache, congestive\t\t6:2:2:1,7:2:2:1",
                     "16\t0\t0\t0\t15\t0\t2\t3\t1\t0\t1\t16\t0\t0\ton getting up\tbeim Aufstehen\t\t\t\t\t6:3:2:1",
                     "8\t0\t0\t0\t1\t0\t1\t2\t2\t1\t1\t8\t0\t5\tLow spirits\tNiedergeschlagenheit\t\t\t\t\t"
                     "7:2:2:1,11:3:2:1"}}));
  EXPECT_EQ(ChangeOf("word", "cvel92/word1"),
            (Change{{"rising\t0\t16:0:16:0"},
                    {"getting\t0\t16:0:16:0", "sensation\t0\t15:0:15:32000", "spinning\t0\t15:0:15:32000",
                     "up\t0\t16:0:16:0"}}));
  EXPECT_EQ(ChangeOf("word", "cvel92/word2"), Change{});
  // The sound loses its default folder; the image added for Puls. by
  // hald at degree 3 goes again with record 15, which names degree 2.
  EXPECT_EQ(ChangeOf("link", "cvel92/link"), (Change{{}, {"15\t0\t0\t0\t0\t2\tThe room turning\tgiddy.wav"}}));
  // Operations 16 and 17 resolve field 1 here and field 2 in SVEL92.
  EXPECT_EQ(ChangeOf("exsp", "cvel92/extrspt"), kRelations);
  EXPECT_EQ(ChangeOf("symptom", "vel92/symptom"), Change{});
}

}  // namespace
