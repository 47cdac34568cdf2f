// New symptoms end to end: the sample log NEWSPT run through "Update
// repertory from another log file" with "create the symptoms that are not
// found" ticked, on a copy of the sample installation, and the tables it
// changed read back with zultool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace fs = std::filesystem;

namespace {

using program_run::ProgramRun;
using program_run::Slurp;
using program_run::T;
using program_run::Changes;
using program_run::Diff;
using program_run::Sorted;

class NewSymptomsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kalvane_newspt_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::copy(fs::path(KALVANE_SAMPLE), root_, fs::copy_options::recursive);
    fs::remove(root_ / "kalvane" / "kalvane");  // the program runs from the build tree
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Table(const char* name) const { return root_ / "data" / "vel92" / name; }
  fs::path Log(const char* name) const { return root_ / "log" / name; }

  fs::path root_;
};

// The log: two first children of "Mind - Anxiety - night" (the second
// takes position 1 and moves the first to 2), a next sibling of "Mind -
// Anger - trifles, about", and Sulph. added to "Head - Vertex - burning",
// which the repertory lacks: the holding level, Vertex and burning are made
// under Head, and the remedy goes there.
TEST_F(NewSymptomsRun, UpdateFromAnotherLogMakesTheNewSymptomsAndTheMissingPath) {
  struct Dumped {
    const char* kind;
    const char* name;
    std::vector<std::string> before;
  };
  std::vector<Dumped> tables = {{"symptom", "symptom", {}}, {"word", "word1", {}}, {"word", "word2", {}},
                                {"extract", "extract", {}}, {"note", "note", {}}};
  for (Dumped& t : tables) t.before = program_run::Dump(t.kind, Table(t.name));

  const ProgramRun run = program_run::Start(root_ / "kalvane",
                                            "dialog 101: select 5 0; press 1\n"
                                            "menu 1033\n"
                                            "file: " + Log("NEWSPT.dat").string() + "\n"
                                            "dialog 111: check 10 on; press 1\n"
                                            "prompt: new symptoms\n"
                                            "prompt: \n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  // A clean run: the note, and the report shown; no question, no errors.
  EXPECT_TRUE(run.Has("note: The log was applied without errors or warnings.")) << run.Lines();
  EXPECT_FALSE(run.HasPrefix("ask: ")) << run.Lines();
  EXPECT_TRUE(run.HasPrefix("start: WRITE.EXE ") && run.Lines().find("NEWSPT.rpt\"") != std::string::npos)
      << run.Lines();

  // Every record applied, each once, and none left for the text log.
  const std::string applied = Slurp(Log("NEWSPT.edt"));
  std::vector<int> ids;
  static const std::regex record("Log record number: (\\d+)");
  for (auto it = std::sregex_iterator(applied.begin(), applied.end(), record); it != std::sregex_iterator(); ++it)
    ids.push_back(std::stoi((*it)[1]));
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Slurp(Log("NEWSPT.err")), "");
  EXPECT_EQ(Slurp(Log("NEWSPT.txt")), "");
  const std::string report = Slurp(Log("NEWSPT.rpt"));
  for (const char* row : {"Add remedy", "Insert sibling symptom", "Insert child symptom", "Total"}) {
    EXPECT_NE(report.find(row), std::string::npos) << row;
  }
  EXPECT_TRUE(std::regex_search(report, std::regex("Insert child symptom +\t +2\t +2\t +0\t +0")));
  EXPECT_TRUE(std::regex_search(report, std::regex("Total +\t +4\t +4\t +0\t +0")));

  // The symptoms: night (6) has three children now, Anger (10) four, Head
  // (45) a fifth, the holding level; the new ones take the ids after the
  // sample's 242.
  const std::vector<Changes> expected = {
      {{T("6|0|0|0|2|0|1|3|2|1|1|6|0|0|night|nachts|||||1:3:1:1,4:4:3:1"),
        T("10|0|0|0|1|0|1|2|3|2|1|10|0|0|Anger|Zorn|||||6:2:1:1,10:4:1:1,12:1:1:1"),
        T("45|0|0|0|0|0|3|1|0|4|0|45|0|0|Head|Kopf|||||")},
       {T("6|0|0|0|2|0|1|3|2|3|1|6|0|0|night|nachts|||||1:3:1:1,4:4:3:1"),
        T("10|0|0|0|1|0|1|2|3|3|1|10|0|0|Anger|Zorn|||||6:2:1:1,10:4:1:1,12:1:1:1"),
        T("45|0|0|0|0|0|3|1|0|5|0|45|0|0|Head|Kopf|||||"),
        T("6|2|0|1|6|0|1|4|0|0|0|243|0|0|waking from dreams|beim Erwachen aus Tr\xe4" "umen|||||"),
        T("6|1|0|1|6|0|1|4|0|0|0|244|0|0|alone, when|allein|||||"),
        T("12|1|0|1|10|0|1|3|0|0|0|245|0|0|waiting, when|beim Warten|||||"),
        T("45|1|0|1|45|0|3|2|0|1|0|246|0|0|Added symptoms||||||"),
        T("45|2|0|2|45|1|3|3|0|1|0|247|0|0|Vertex||||||"),
        T("45|3|0|3|45|2|3|4|1|0|1|248|0|0|burning||||||12:2:32769:1")}},
      // The words of the first child moved with it to 6/2.
      {{T("alone|0|22:0:22:32000"), T("burning|0|78:0:78:32000,101:0:101:0,155:0:155:32000,212:0:212:32000"),
        T("dreams|0|207:0:207:32000"),
        T("from|0|11:0:11:32000,15:0:15:0,40:0:40:32000,41:0:41:0,57:0:57:32000,153:0:153:0,201:0:201:0"),
        T("symptoms|0|36:0:36:0"), T("waking|0|14:0:14:32000,50:0:50:0,200:0:200:0"), T("when|0|36:0:36:0")},
       {T("alone|0|6:1:6:32000,22:0:22:32000"),
        T("burning|0|45:3:45:3,78:0:78:32000,101:0:101:0,155:0:155:32000,212:0:212:32000"),
        T("dreams|0|6:2:6:32000,207:0:207:32000"),
        T("from|0|6:2:6:32000,11:0:11:32000,15:0:15:0,40:0:40:32000,41:0:41:0,57:0:57:32000,153:0:153:0,201:0:201:0"),
        T("symptoms|0|36:0:36:0,45:1:45:32000"), T("waking|0|6:2:6:32000,14:0:14:32000,50:0:50:0,200:0:200:0"),
        T("when|0|6:1:6:32000,12:1:12:1,36:0:36:0"), T("waiting|0|12:1:12:1"), T("added|0|45:1:45:32000"),
        T("vertex|0|45:2:45:2")}},
      {{T("aus|0|40:0:40:32000"),
        T("beim|0|14:0:14:32000,36:0:36:0,39:0:41:32000,42:0:42:32000,43:0:43:32000,44:0:44:0,50:0:50:0,"
          "56:0:56:32000,105:0:105:0,133:0:134:32000,148:0:148:0,217:0:217:0"),
        T("erwachen|0|14:0:14:32000,50:0:50:0")},
       {T("aus|0|6:2:6:32000,40:0:40:32000"),
        T("beim|0|6:2:6:32000,12:1:12:1,14:0:14:32000,36:0:36:0,39:0:41:32000,42:0:42:32000,43:0:43:32000,"
          "44:0:44:0,50:0:50:0,56:0:56:32000,105:0:105:0,133:0:134:32000,148:0:148:0,217:0:217:0"),
        T("erwachen|0|6:2:6:32000,14:0:14:32000,50:0:50:0"), T("tr\xe4" "umen|0|6:2:6:32000"),
        T("allein|0|6:1:6:32000"), T("warten|0|12:1:12:1")}},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(tables[i].name);
    EXPECT_EQ(Diff(tables[i].before, program_run::Dump(tables[i].kind, Table(tables[i].name))),
              Sorted(expected[i]));
  }

  // Sulph. (remedy 12) gains burning in its chain, after 44/0.
  {
    SCOPED_TRACE("extract");
    const auto gone = std::find_if(tables[3].before.begin(), tables[3].before.end(),
                                   [](const std::string& l) { return l.starts_with(T("12|0|")); });
    ASSERT_NE(gone, tables[3].before.end());
    std::string added = *gone;
    const std::string after44 = ",44:0:1:1:1,";
    ASSERT_NE(added.find(after44), std::string::npos);
    added.insert(added.find(after44) + after44.size(), "45:3:2:1:0,");
    EXPECT_EQ(Diff(tables[3].before, program_run::Dump("extract", Table("extract"))),
              (Changes{{*gone}, {added}}));
  }
  // The marker of the run's comment on each new symptom, and on burning's
  // remedy; the first child's moved with it.
  {
    SCOPED_TRACE("note");
    EXPECT_EQ(Diff(tables[4].before, program_run::Dump("note", Table("note"))),
              Sorted({{},
                      {T("6|2|0|0|0|3|<<new symptoms>>|"), T("6|1|0|0|0|3|<<new symptoms>>|"),
                       T("12|1|0|0|0|3|<<new symptoms>>|"), T("45|3|12|2|1|3|<<new symptoms>>|")}}));
  }
}

}  // namespace
