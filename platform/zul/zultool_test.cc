/*
 * Runs zultool as a separate process on tables in a temporary folder and compares its exit code,
 * standard output and standard error with what is expected. Tables are mostly made by the tool
 * itself and then read back both by the tool and through library calls in the test process, so the
 * two have to agree about the files. The tool refuses a table that another process has open, so a
 * test closes its own handles before it runs the tool on that table again.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "table.h"
#include "textform.h"
#include "test_kind.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  // The tool's exit code, or -1 when std::system reports no normal exit.
  int exit;
  std::string out, err;
};

class ZultoolTest : public ::testing::Test {
 protected:
  // Runs zultool with input on its standard input.
  ToolRun Zultool(const std::string& args, const std::string& input = "") {
    const std::string in = dir_ / "in.txt", out = dir_ / "out.txt", err = dir_ / "err.txt";
    // The unnamed stream is closed at the end of this statement, so the input is on disk before
    // the command starts.
    std::ofstream(in, std::ios::binary) << input;
    const std::string command = std::string(ZULTOOL_PATH) + " " + args + " <" + in + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out), Read(err)};
    // The three helper files lie in the same folder as the tables; they are removed so that
    // FileCount sees only what the tool left.
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return run;
  }
  // Binary mode keeps CR and other bytes as the tool wrote them. An empty file gives an empty
  // string.
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Counts the entries directly in the folder, which shows temporary files a failed load would
  // leave.
  size_t FileCount() const { return std::distance(fs::directory_iterator(dir_.root()), fs::directory_iterator()); }

  TempFolder dir_;
};

// Covers the text rules: a byte above 0x7F stands as it is, a TAB inside a field is \x{09}, and
// "\x" without a brace needs no escape. The literal is split after \xE9 because the "d" that
// follows would be read as another hex digit. The last line is of kind 2, which has fewer fields.
const std::string kCatalogLines =
    "1\t1\tVEL92\tVelmarine 9.2 \xE9" "dition\t5\t..\\data\\vel\\symptom\t..\\data\\vel\\chapter\t"
    "..\\data\\vel\\extract\t..\\data\\vel\\word1\t..\\data\\vel\\word2\t..\\data\\vel\\view\t..\\data\\vel\\\n"
    "4\t1\tTAB\tname\\x{09}with tab\t0\t\t\t\t\t\t\t\n"
    "1\t2\tKN\tKeynotes\t..\\keynote\\x\\x{5C}x{41}\n";

TEST_F(ZultoolTest, DumpAndLoadRoundTrip) {
  const std::string base = dir_ / "catalog";
  // The comment and the blank line in front must be skipped, so the dump below equals
  // kCatalogLines alone.
  ToolRun load = Zultool("load catalog " + base, "# the catalogue\n\n" + kCatalogLines);
  ASSERT_EQ(load.exit, 0) << load.err;
  ToolRun dump = Zultool("dump catalog " + base);
  EXPECT_EQ(dump.exit, 0);
  // Dumped in key-independent stored order, which is the order loaded.
  EXPECT_EQ(dump.out, kCatalogLines);
  EXPECT_EQ(Zultool("check catalog " + base).exit, 0);

  // Reads the table through the library to see the values unescaped; comparing dumps alone would
  // miss an error that load and dump make alike.
  ZulHandle h = ZulOpenCatalog(base.c_str(), 1, 1);
  ASSERT_NE(h, 0u);
  CatalogRecord c{};
  c.CatalogKind = 1;
  c.CatalogNumber = 4;
  ASSERT_EQ(ZulFindFullCatalog(h, &c, 0, kZulEqual), 0);
  EXPECT_STREQ(c.Repertory.Name, "name\twith tab");
  c.CatalogKind = 2;
  c.CatalogNumber = 1;
  ASSERT_EQ(ZulFindFullCatalog(h, &c, 0, kZulEqual), 0);
  // \x{5C} has become a backslash, and the "x{41}" behind it stayed text: the result of one escape
  // is not read as the start of another.
  EXPECT_STREQ(c.Keynote.Path, "..\\keynote\\x\\x{41}");
  DbCloseFile(h);

  // Loading again replaces the table as a whole, and only when asked for.
  const std::string m = dir_ / "m";
  // The first line ends in CR LF and the second has an empty text; the dump shows the CR gone and
  // the empty field kept.
  ASSERT_EQ(Zultool("load message " + m, "7\t1\tseven\r\n8\t1\t\n").exit, 0);
  EXPECT_EQ(Zultool("dump message " + m).out, "7\t1\tseven\n8\t1\t\n");
  ToolRun refused = Zultool("load message " + m, "9\t2\tnine\n");
  EXPECT_NE(refused.exit, 0);
  EXPECT_NE(refused.err.find(m + ": the table exists"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--replace"), std::string::npos) << refused.err;
  EXPECT_EQ(Zultool("dump message " + m).out, "7\t1\tseven\n8\t1\t\n");
  fs::remove(m + ".idx");  // a data file alone is a table too
  EXPECT_NE(Zultool("load message " + m, "9\t2\tnine\n").exit, 0);
  // Works although the index is missing, since just a table in use stops the load. Both files are
  // made anew, so the check below passes.
  ASSERT_EQ(Zultool("load --replace message " + m, "9\t2\tnine\n").exit, 0);
  EXPECT_EQ(Zultool("dump message " + m).out, "9\t2\tnine\n");
  EXPECT_EQ(Zultool("check message " + m).exit, 0);
}

TEST_F(ZultoolTest, BadInputLeavesNoTableBehind) {
  const std::string base = dir_ / "m";
  ASSERT_EQ(Zultool("load message " + base, "1\t1\tkept\n").exit, 0);
  // Taken with the good table in place; each refused load has to leave exactly this number of
  // files.
  const size_t files = FileCount();
  struct Case {
    // The first case puts a good line before the bad one, so a load that wrote records as it read
    // them would show. Its blank line is counted, which makes the bad line number 3. The text of
    // 101 bytes and the number 256 are each one above their limit.
    std::string input, message;
  } cases[] = {
      {"1\t1\tok\n\n2\tx\tbad\n", "line 3: field 2 (LANGUAGE): not a number"},
      {"1\t1\t" + std::string(101, 'a') + "\n", "line 1: field 3 (TEXT): text longer than 100 bytes"},
      {"1\t1\ta\n# c\n1\t1\tb\n", "line 3: key 0 already used by line 1"},
      {"1\t1\ta\\x{4}\n", "line 1: field 3: bad escape"},
      {"1\t1\n", "line 1: field 3 (TEXT): missing"},
      {"1\t1\ta\textra\n", "line 1: 4 fields, expected 3"},
      {"1\t256\ta\n", "line 1: field 2 (LANGUAGE): number above 255"},
  };
  // --replace takes the load past the test for an existing table, so it is the input that gets
  // refused. The old record must survive every case.
  for (const Case& c : cases) {
    ToolRun run = Zultool("load --replace message " + base, c.input);
    EXPECT_NE(run.exit, 0) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(FileCount(), files) << c.message;
    EXPECT_EQ(Zultool("dump message " + base).out, "1\t1\tkept\n");
  }
  // The same for a base without a table: nothing may be created.
  ASSERT_NE(Zultool("load catalog " + (dir_ / "c"), "1\t1\tA\tname\n").exit, 0);
  EXPECT_EQ(FileCount(), files);
}

TEST_F(ZultoolTest, CommandsReportMissingFilesAndStaleIndexes) {
  const std::string base = dir_ / "m", missing = dir_ / "none";
  ASSERT_EQ(Zultool("load message " + base, "1\t1\tone\n").exit, 0);
  struct Case {
    // "frobnicate" comes with a known kind and a base, so it is refused as a command; "dump
    // message" is refused for its number of arguments. Both end in the usage text.
    std::string args, message;
  } cases[] = {
      {"dump nosuch " + base, "unknown kind \"nosuch\""},
      {"dump message " + missing, missing + ": a file of the table is missing (code 12)"},
      {"rebuild message " + missing, "(code 12)"},
      {"check message " + missing, "(code 12)"},
      {"frobnicate message " + base, "usage:"},
      {"dump message", "usage:"},
  };
  for (const Case& c : cases) {
    ToolRun run = Zultool(c.args);
    EXPECT_NE(run.exit, 0) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }

  // Makes a stale index: the copy is taken while the table holds one record, a second record is
  // added through the library, and the copy is put back over the newer index.
  const std::string idx = base + ".idx", old = dir_ / "old.idx";
  fs::copy_file(idx, old);
  {
    ZulHandle h = MsgOpen(base.c_str(), 1, 1);
    MessageRecord m{2, 1, "two"};
    ASSERT_EQ(ZulSaveRecord(h, &m, kZulAdd), 0);
    // The table must be closed before its index file is overwritten and before the tool opens it.
    ZulCloseAllTables();
  }
  fs::copy_file(old, idx, fs::copy_options::overwrite_existing);
  ToolRun check = Zultool("check message " + base);
  EXPECT_NE(check.exit, 0);
  // Only the code stands on standard output; the explanation goes to standard error.
  EXPECT_EQ(check.out, "14\n");
  EXPECT_EQ(Zultool("rebuild message " + base).exit, 0);
  EXPECT_EQ(Zultool("check message " + base).exit, 0);
  // The second record was absent from the old index, so its presence shows that rebuild took it
  // from the data file.
  EXPECT_EQ(Zultool("dump message " + base).out, "1\t1\tone\n2\t1\ttwo\n");
}

// A resource set by the tool is the one the program reads, added or
// replaced, and a load of the records leaves no resource set before.
TEST_F(ZultoolTest, ResourceSetAndRead) {
  const std::string base = dir_ / "m";
  ASSERT_EQ(Zultool("load message " + base, "1\t1\tone\n").exit, 0);
  // A resource that is not there answers 1; 2 would mean wrong arguments.
  EXPECT_EQ(Zultool("resource message " + base + " 65537 2").exit, 1);
  ASSERT_EQ(Zultool("resource message " + base + " 65537 2 3").exit, 0);
  // A second sub-id under the same id, to show below that replacing one leaves the other alone.
  ASSERT_EQ(Zultool("resource message " + base + " 65537 3 other").exit, 0);
  EXPECT_EQ(Zultool("resource message " + base + " 65537 2").out, "3\n");
  // The pair exists by now, so this goes through the add that reports a duplicate and then the
  // update, with a text longer than the old one. The single quotes are for the shell.
  ASSERT_EQ(Zultool("resource message " + base + " 65537 2 'a longer text'").exit, 0);
  EXPECT_EQ(Zultool("resource message " + base + " 65537 3").out, "other\n");

  ZulHandle h = MsgOpen(base.c_str(), 1, 1);
  ASSERT_NE(h, 0u);
  ResourceRecord r{};
  r.Id = 65537;
  r.SubId = 2;
  ASSERT_EQ(DbGetResource(h, &r, &r, kZulEqual), 0);
  EXPECT_EQ(std::string(r.Text, r.Length), "a longer text");
  ZulCloseAllTables();
  // Resources must not appear among the records, nor make the check fail.
  EXPECT_EQ(Zultool("dump message " + base).out, "1\t1\tone\n");
  EXPECT_EQ(Zultool("check message " + base).exit, 0);

  struct Case {
    // 4294967296 is the first number beyond 32 bits and 256 bytes is one more than a text may
    // have. These and the "x" are refused before a table is opened; the last case has good
    // arguments and fails on the missing table.
    std::string args, message;
  } cases[] = {
      {"resource message " + base + " x 2 3", "resource ids are numbers"},
      {"resource message " + base + " 4294967296 2 3", "resource ids are numbers"},
      {"resource message " + base + " 1 2 " + std::string(256, 'a'), "at most 255 bytes"},
      {"resource nosuch " + base + " 1 2 3", "unknown kind"},
      {"resource message " + (dir_ / "none") + " 1 2 3", "(code 12)"},
  };
  for (const Case& c : cases) {
    ToolRun run = Zultool(c.args);
    EXPECT_NE(run.exit, 0) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
}

// A load killed before its rename leaves its temporary files, named after
// its process; the next load removes those of processes gone, and only
// those.
TEST_F(ZultoolTest, LoadRemovesTheLeftoversOfDeadLoads) {
  // Gets the number of a process that is certain to have ended. The child leaves by _exit, so it
  // neither runs the parent's exit handlers nor writes out copied buffers.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  int status = 0;
  // Without the wait the child would remain as a zombie, for which kill still succeeds, and its
  // files would count as those of a running load.
  ASSERT_EQ(waitpid(gone, &status, 0), gone);
  const std::string base = dir_ / "m", dead = base + "~load" + std::to_string(gone),
                    alive = base + "~load" + std::to_string(getpid());
  const std::vector<std::string> removed = {dead + ".dat", dead + ".idx", dead + ".dat.tmp", dead + ".idx.tmp"};
  // Each name misses one condition: the first belongs to this test's own running process, the
  // second to another table, the third has an extension the kind does not use, and the last has no
  // process number.
  const std::vector<std::string> kept = {alive + ".dat", dir_ / ("other~load" + std::to_string(gone) + ".dat"),
                                         dead + ".txt", base + "~loadx.dat"};
  for (const auto& list : {removed, kept}) {
    // The content is of no account, as leftovers are judged by their names.
    for (const std::string& path : list) std::ofstream(path) << "left";
  }
  ASSERT_EQ(Zultool("load message " + base, "1\t1\tone\n").exit, 0);
  for (const std::string& path : removed) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(Zultool("dump message " + base).out, "1\t1\tone\n");
}

// Check lists the continuations missing from the chains of a chained
// table, and answers 1 for them; a whole chained table passes.
TEST_F(ZultoolTest, CheckReportsChainGaps) {
  struct Case {
    // gaps is the exact standard output expected; empty means a whole table and exit code 0. In
    // the second case remedy 1 has 0 and 2, remedy 2 starts at 1, and remedy 3 jumps from 1 to 4,
    // which gives a range.
    std::string kind, lines, gaps;
  } cases[] = {
      {"extract", "1\t0\t\n1\t1\t\n1\t2\t\n2\t0\t\n", ""},
      {"extract", "1\t0\t\n1\t2\t\n2\t1\t\n3\t0\t\n3\t1\t\n3\t4\t\n",
       "gap: remedy 1: continuation 1 missing before 2\n"
       "gap: remedy 2: continuation 0 missing before 1\n"
       "gap: remedy 3: continuation 2 to 3 missing before 4\n"},
  };
  for (const Case& c : cases) {
    const std::string base = dir_ / "chain";
    // Both cases use the same base, so the second needs --replace; for the first, with no table
    // there yet, the option changes nothing.
    ASSERT_EQ(Zultool("load --replace " + c.kind + " " + base, c.lines).exit, 0) << c.lines;
    const ToolRun check = Zultool("check " + c.kind + " " + base);
    EXPECT_EQ(check.out, c.gaps);
    EXPECT_EQ(check.exit, c.gaps.empty() ? 0 : 1) << check.err;
  }
  // Words and relations name their chains their own way.
  ASSERT_EQ(Zultool("load word " + (dir_ / "w"), "abc\t0\t\nabc\t2\t\n").exit, 0);
  EXPECT_EQ(Zultool("check word " + (dir_ / "w")).out, "gap: word \"abc\": continuation 1 missing before 2\n");
  // The fields are symptom, position, direction and continuation, so this chain begins at 1 and
  // lacks 0.
  ASSERT_EQ(Zultool("load exsp " + (dir_ / "x"), "7\t3\t1\t1\t\n").exit, 0);
  EXPECT_EQ(Zultool("check exsp " + (dir_ / "x")).out,
            "gap: symptom 7/3 direction 1: continuation 0 missing before 1\n");
}

// Every kind's help lists the fields its reader asks for: a line of each
// kind as dump writes it has the field count of one of its forms.
TEST_F(ZultoolTest, HelpOfEveryKind) {
  for (const ZulRecordKind* kind : ZulBuiltinKinds()) {
    SCOPED_TRACE(kind->name);
    const ToolRun help = Zultool(std::string("help ") + kind->name);
    EXPECT_EQ(help.exit, 0) << help.err;
    // rfind with position 0 tests whether the output starts with this text.
    EXPECT_EQ(help.out.rfind(std::string(kind->name) + ": one record a line", 0), 0u) << help.out;

    std::vector<std::max_align_t> buffer(kind->recordSize / sizeof(std::max_align_t) + 1);
    // Collects the forms in the test process the way the tool's help does, to compare them with
    // what the tool printed.
    const std::vector<ZulTextForm> forms = ZulDescribeTextForm([&] {
      std::string error;
      kind->fromLine("", buffer.data(), error);
    });
    ASSERT_FALSE(forms.empty());
    kind->clear(buffer.data());
    std::string line;
    kind->toLine(buffer.data(), line);
    // A TAB inside a field is written as an escape, so each TAB in the line separates two fields
    // and the count is one more than the TABs.
    const size_t written = static_cast<size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
    bool matched = false;
    for (const ZulTextForm& form : forms) {
      ASSERT_FALSE(form.fields.empty());
      if (!form.when.empty()) {
        EXPECT_NE(help.out.find("with " + form.when + ":\n"), std::string::npos);
      }
      for (const ZulTextField& f : form.fields)
        EXPECT_NE(help.out.find("  " + f.name + " "), std::string::npos) << f.name;
      // A cleared record is written in one form, so for a kind with several forms it is enough
      // that one of them has this number of fields.
      matched = matched || form.fields.size() == written;
    }
    EXPECT_TRUE(matched) << line;
  }
  const ToolRun message = Zultool("help message");
  EXPECT_NE(message.out.find("  ID        number 0..4294967295\n"
                             "  LANGUAGE  number 0..255\n"
                             "  TEXT      text of at most 100 bytes\n"),
            std::string::npos)
      << message.out;
  // The field that selects the form is listed with its fixed value instead of a range.
  EXPECT_NE(Zultool("help catalog").out.find("with KIND 2:\n  NUMBER  number 0..65535\n  KIND    2\n"),
            std::string::npos);

  const ToolRun list = Zultool("help");
  EXPECT_EQ(list.exit, 0);
  for (const ZulRecordKind* kind : ZulBuiltinKinds())
    EXPECT_NE(list.out.find(kind->name), std::string::npos) << kind->name;
  const ToolRun unknown = Zultool("help nosuch");
  EXPECT_NE(unknown.exit, 0);
  EXPECT_NE(unknown.err.find("unknown kind \"nosuch\""), std::string::npos) << unknown.err;
}

// The two tables of a cases file load and dump alike: a text with a line
// break and a '|', full clipboard names, a remedy list and none.
TEST_F(ZultoolTest, CasesKindsDumpAndLoad) {
  // Both tables share this base and differ in their extensions, so neither load may disturb the
  // other.
  const std::string base = dir_ / "repert";
  // Ten names: two short ones, seven empty ones and a tenth of 25 characters, which shows that
  // empty fields keep their places.
  const std::string clips = "Head\tSleep\t\t\t\t\t\t\t\t" + std::string(25, 'z');
  // The case number is the second field here and the first one in the lines of cas2. The numbers
  // include -1 and 2147483647, the largest signed 32-bit value, and the second record has all its
  // texts empty.
  const std::string cas1 = "0\t7\t-1\t2147483647\t2\t1\t0\t0\t0\t0\t0\t0\t0\t0\tHeadache\tWorse\\x{0D}\\x{0A}at|night\t" +
                           clips + "\n" + "1\t3\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t\t\t\t\t\t\t\t\t\t\t\t\n";
  const std::string cas2 = "7\t0\t1\t-1\t0\t3\t0\t0\t0\t0\t113\tThrobbing|left\t\t-5\t20\t0\t12:20001:1,40:3:0\n"
                           "7\t1\t0\t1\t0\t0\t0\t0\t0\t0\t0\tSleepless\\x{0A}\t\t0\t0\t0\t\n";
  ASSERT_EQ(Zultool("load cas1 " + base, cas1).exit, 0);
  ToolRun load2 = Zultool("load cas2 " + base, cas2);
  ASSERT_EQ(load2.exit, 0) << load2.err;
  for (const char* ext : {".da1", ".id1", ".da2", ".id2"}) EXPECT_TRUE(fs::exists(base + ext)) << ext;
  EXPECT_EQ(Zultool("dump cas1 " + base).out, cas1);
  EXPECT_EQ(Zultool("dump cas2 " + base).out, cas2);
  EXPECT_EQ(Zultool("check cas1 " + base).exit, 0);
  EXPECT_EQ(Zultool("check cas2 " + base).exit, 0);

  const ZulHandle h1 = ZulOpenCas1(base.c_str(), 1, 1);
  const ZulHandle h2 = ZulOpenCas2(base.c_str(), 1, 1);
  ASSERT_NE(h1, 0u);
  ASSERT_NE(h2, 0u);
  Cas1Record c{};
  c.CaseNumber = 7;
  ASSERT_EQ(ZulFindFullCas1(h1, &c, 0, kZulEqual), 0);
  EXPECT_STREQ(c.Text, "Worse\r\nat|night");
  EXPECT_EQ(c.Long1, -1);
  EXPECT_EQ(std::string(c.ClipboardNames[9]), std::string(25, 'z'));
  Cas2Record e;
  e.CaseNumber = 7;
  // Case 7 has two records; the search gives the first of them.
  ASSERT_EQ(ZulFindFullCas2(h2, &e, 0, kZulAtOrAfter), 0);
  EXPECT_STREQ(e.Text1, "Throbbing|left");
  EXPECT_EQ(e.Attr1, -1);
  // This field stands as the number 113 in the line, the character code of 'q'.
  EXPECT_EQ(e.Attr8, 'q');
  ASSERT_EQ(e.RemedyList.size(), 3u);
  EXPECT_EQ(e.RemedyList[0].Value16, 20001);
  // With these handles open the load below would fail for a table in use and not for the name.
  DbCloseFile(h1);
  DbCloseFile(h2);

  // A name over its 30 characters is refused with the field named.
  const ToolRun wide = Zultool("load --replace cas1 " + base,
                               "0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t" + std::string(31, 'n') + "\t" +
                                   std::string(11, '\t') + "\n");
  EXPECT_NE(wide.exit, 0);
  EXPECT_NE(wide.err.find("NAME"), std::string::npos) << wide.err;
  // The refused load leaves the earlier records in place, even with --replace.
  EXPECT_EQ(Zultool("dump cas1 " + base).out, cas1);
}

}  // namespace
