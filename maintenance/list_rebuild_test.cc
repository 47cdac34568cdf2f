// The rebuild from a list file on a copy of the sample installation, as a
// table of list files: keywords in any case and as prefixes, the '|' rules,
// CR LF line ends, a line longer than the reader's buffer, every failure
// told, and a list file that is not there.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "busy.h"
#include "maintenance.h"
#include "rebuild_test_util.h"

namespace {

using Texts = std::vector<std::string>;

// Runs the list-file rebuild on a copy of the installation and compares what the user would see
// with a table of expectations. Each row gives the text of a list file, the files to delete
// beforehand, the lines shown, and the tables and files to check afterwards. The fixture adds an
// At table to the installation, and one loop plays the rows in order on the same files, so what a
// row leaves behind is what the next one finds. Two further tests cover a missing list file and
// the busy guard.
struct ListCase {
  const char* what;
  std::string text;                    // the list file
  // Mostly index files: with the index gone beforehand, a good check afterwards shows that the
  // rebuild made it anew.
  std::vector<const char*> removeFirst;  // files under the root
  // An entry that starts with "note: " is compared as it stands; any other is the second line of
  // the working window and is wrapped by Working first.
  Texts shown;                         // second lines (working), notes
  std::vector<std::pair<const char*, const char*>> whole;  // kind, base: checked afterwards
  std::vector<const char*> goneAfter;  // files under the root
};

// 502 characters of missing folders: with "LOGFILE|" the reader's 510.
std::string Repeat(const std::string& piece, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += piece;
  return all;
}
// 167 pieces of 3 characters and the "c" make 502. The keyword and its bar fill the reader's line
// exactly, so the "AUTHOR|" that follows without a line end is read as a line of its own.
const std::string kLong = Repeat("ab\\", 167) + "c";
// The path is shown upper-cased, so the expected texts need this form.
const std::string kLongUpper = Repeat("AB\\", 167) + "C";

// The row order matters. The last row deletes view.dat, which earlier rows need for their rebuild
// of the same table, so a new row that rebuilds it must come before that one.
const std::vector<ListCase>& ListCases() {
  static const std::vector<ListCase> cases{
      {"a keyword in lower case, its path upper-cased",
       "symptom|..\\data\\vel92\\symptom\n",
       {"data/vel92/symptom.idx"},
       {"Rebuilding ..\\DATA\\VEL92\\SYMPTOM"},
       {{"symptom", "data/vel92/symptom"}},
       {}},
      {"keywords as prefixes, in any case",
       "Word1|..\\data\\vel92\\word1\nwORDS|..\\data\\vel92\\word2\nExtRact ignored|..\\data\\vel92\\extract\n"
       "extrspt|..\\data\\cvel92\\extrspt\nNOTES|..\\data\\vel92\\note\nVIEW|..\\data\\vel92\\view\n"
       "LogFile|..\\log\\svel92\nlink|..\\data\\vel92\\link\nAuthor|..\\system\\author\nremedies|..\\system\\remed\n",
       {"data/vel92/word1.idx", "data/vel92/word2.idx", "data/cvel92/extrspt.idx", "log/SVEL92.idx"},
       {"Rebuilding ..\\DATA\\VEL92\\WORD1", "Rebuilding ..\\DATA\\VEL92\\WORD2", "Rebuilding ..\\DATA\\VEL92\\EXTRACT",
        "Rebuilding ..\\DATA\\CVEL92\\EXTRSPT", "Rebuilding ..\\DATA\\VEL92\\NOTE", "Rebuilding ..\\DATA\\VEL92\\VIEW",
        "Rebuilding ..\\LOG\\SVEL92", "Rebuilding ..\\DATA\\VEL92\\LINK", "Rebuilding ..\\SYSTEM\\AUTHOR",
        "Rebuilding ..\\SYSTEM\\REMED"},
       {{"word", "data/vel92/word1"}, {"word", "data/vel92/word2"}, {"exsp", "data/cvel92/extrspt"},
        {"rlog", "log/SVEL92"}},
       {}},
      {"AT and any letters rebuild an At table",
       "ATxyz|..\\data\\at\\old\n",
       {"data/at/old.idx"},
       {"Rebuilding ..\\DATA\\AT\\OLD"},
       {{"at", "data/at/old"}},
       {}},
      {"lines that start nothing",
       "symptom ..\\data\\vel92\\symptom\nVIEW\n|..\\data\\vel92\\view\nTABLE|..\\data\\vel92\\view\n\n",
       {},
       {},
       {},
       {}},
      {"an empty path: what the library answers is told",
       "NOTE|\n",
       {},
       {"Rebuilding ", "note: The table  could not be rebuilt (H-12)."},
       {},
       {}},
      {"only the first '|' separates",
       "LINK|..\\data\\vel92\\link|2\n",
       {},
       {"Rebuilding ..\\DATA\\VEL92\\LINK|2", "note: The table ..\\DATA\\VEL92\\LINK|2 could not be rebuilt (H-12)."},
       {},
       {}},
      {"a CR LF file",
       "VIEW|..\\data\\vel92\\view\r\nlink|..\\data\\vel92\\link\r\n",
       {"data/vel92/view.idx", "data/vel92/link.idx"},
       {"Rebuilding ..\\DATA\\VEL92\\VIEW", "Rebuilding ..\\DATA\\VEL92\\LINK"},
       {{"view", "data/vel92/view"}, {"link", "data/vel92/link"}},
       {}},
      {"a line over 510 characters is read as two",
       "LOGFILE|" + kLong + "AUTHOR|..\\system\\author\n",
       {"system/author.idx"},
       {"Rebuilding " + kLongUpper, "note: The table " + kLongUpper + " could not be rebuilt (H-12).",
        "Rebuilding ..\\SYSTEM\\AUTHOR"},
       {{"author", "system/author"}},
       {}},
      {"every failure is told, a missing table's too, its index deleted first",
       "view|..\\data\\vel92\\view\nremed|..\\system\\nosuch\n",
       {"data/vel92/view.dat"},
       {"Rebuilding ..\\DATA\\VEL92\\VIEW", "note: The table ..\\DATA\\VEL92\\VIEW could not be rebuilt (H-12).",
        "Rebuilding ..\\SYSTEM\\NOSUCH", "note: The table ..\\SYSTEM\\NOSUCH could not be rebuilt (H-12)."},
       {},
       {"data/vel92/view.idx"}},
  };
  return cases;
}

class ListRebuildTest : public RebuildInstallation {
 public:
  void SetUp() override {
    // The base class comes first: it makes the folders that File and the relative table path below
    // refer to.
    RebuildInstallation::SetUp();
    // An At table of an old edition, which only a list file rebuilds.
    std::filesystem::create_directories(File("data/at"));
    const ZulHandle at = ZulCreateAt("..\\data\\at\\old", 1, 1);
    ASSERT_NE(at, 0u);
    AtRecord node{};
    node.Number = 1;
    std::snprintf(node.Text, sizeof node.Text, "Mind");
    std::snprintf(node.NewPath, sizeof node.NewPath, "Mind");
    // One record is enough to give the later rebuild of this table something to index.
    ASSERT_EQ(ZulSaveAt(at, &node, kZulAdd), 0);
    DbCloseFile(at);
    // The list files run before any repertory is chosen.
    Choose(0);
  }
};

TEST_F(ListRebuildTest, EachListFile) {
  for (const ListCase& c : ListCases()) {
    SCOPED_TRACE(c.what);
    // Binary mode keeps the line ends as the row gives them, CR LF included. The stream is a
    // temporary, so the file is closed before the rebuild reads it.
    std::ofstream(File("kalvane/build.lst"), std::ios::binary) << c.text;
    for (const char* file : c.removeFirst) Remove(file);
    // Starts a fresh list of lines, or the output of the row before would be compared too.
    Play();
    RebuildTablesFromListFile("build.lst");
    Texts expected;
    for (const std::string& line : c.shown) expected.push_back(line.starts_with("note: ") ? line : Working(line, ""));
    EXPECT_EQ(Shown(), expected) << Lines();
    for (const auto& [kind, base] : c.whole) EXPECT_EQ(Check(kind, base), 0) << base;
    for (const char* file : c.goneAfter) EXPECT_FALSE(Exists(file)) << file;
    // Checked after each row, the failing ones included: the working window is gone and the busy
    // guard released.
    EXPECT_EQ(WorkingDlgWin, NULL_WIN);
    EXPECT_FALSE(OperationIsRunning());
  }
}

TEST_F(ListRebuildTest, AMissingListFileShowsNothing) {
  Play();
  RebuildTablesFromListFile("nosuch.lst");
  // The function returns at the failed open, before any window or note.
  EXPECT_TRUE(lines_.empty()) << Lines();
}

TEST_F(ListRebuildTest, TheRunHoldsTheBusyGuard) {
  std::ofstream(File("kalvane/build.lst")) << "REMED|..\\system\\nosuch\n";
  bool held = false;
  // The guard can be seen only while the rebuild runs, so it is sampled from inside, when the note
  // about the missing table appears. If no note came, held would stay false and the test would
  // fail.
  onLine_ = [&](const std::string& line) {
    if (line.starts_with("note: ")) held = OperationIsRunning();
  };
  RebuildTablesFromListFile("build.lst");
  EXPECT_TRUE(held);
  EXPECT_FALSE(OperationIsRunning());
}

}  // namespace
