// "Update user defined remedies" and "... authors" through the built
// program on the headless back-end, on a copy of the sample installation:
// the first run writes the lists, a second applies the edited lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config.h"
#include "engine_state.h"
#include "kit.h"
#include "program_run_test_util.h"
#include "table.h"
#include "update_commands.h"
#include "zul.h"

namespace fs = std::filesystem;

namespace {

using program_run::ProgramRun;
using program_run::Slurp;

// The start asks for a repertory: the sample SVEL92.
constexpr char kChooseRepertory[] = "dialog 101: select 5 0; press 1\n";

// Builds one list line of three fixed columns, 20, 20 and 60 characters, and a line feed. resize
// pads a short value with blanks and cuts a long one. A key of exactly 20 characters, such as
// "aut-twenty-character", leaves no blank before the next column, so the columns can be told apart
// by position only.
std::string ListLine(std::string key, std::string abbrev, std::string name) {
  key.resize(20, ' ');
  abbrev.resize(20, ' ');
  name.resize(60, ' ');
  return key + abbrev + name + "\n";
}

// Runs the program on a private copy of the sample and reads the catalogues back directly through
// the table library. The lookups therefore tell what reached the files, independently of what the
// program reported.
class UserUdefProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kalvane_udef_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::copy(fs::path(KALVANE_SAMPLE), root_, fs::copy_options::recursive);
    fs::remove(root_ / "kalvane" / "kalvane");
  }
  void TearDown() override { fs::remove_all(root_); }

  ProgramRun Start(const std::string& script) const { return program_run::Start(root_ / "kalvane", script); }

  // "abbrev|name" of a catalogue entry, read after the program ended.
  std::string Remedy(uint16_t number) const {
    // The table is opened and closed within each call, so the test holds no handle on the
    // catalogue while the program runs.
    const ZulHandle t = ZulOpenRemed((root_ / "system" / "remed").c_str(), 0, 1);
    RemedyRecord r;
    // The record is declared without initial values, so it is cleared first and the key set
    // afterwards; the other order would lose the key.
    ZulClearRemed(&r);
    r.RemedyNumber = number;
    const bool found = ZulFindFullRemed(t, &r, 0, kZulEqual) == 0;
    DbCloseFile(t);
    // A found entry's text contains a "|", so "-" cannot be mistaken for one, not even for an
    // entry with empty fields.
    return found ? std::string(r.Abbrev) + "|" + r.Name : "-";
  }
  // Works like Remedy, with the author catalogue and its own record type.
  std::string Author(uint16_t number) const {
    const ZulHandle t = ZulOpenAuthor((root_ / "system" / "author").c_str(), 0, 1);
    AuthorRecord r;
    ZulClearAuthor(&r);
    r.AuthorNumber = number;
    const bool found = ZulFindFullAuthor(t, &r, 0, kZulEqual) == 0;
    DbCloseFile(t);
    return found ? std::string(r.Abbrev) + "|" + r.Name : "-";
  }

  fs::path root_;
};

TEST_F(UserUdefProgram, MenuItemsWriteTheListsThenApplyTheEditedOnes) {
  const fs::path remList = root_ / "system" / "rem_udef.lst";
  const fs::path autList = root_ / "system" / "aut_udef.lst";
  // The lists must not come with the sample: a list that is already there would be applied by the
  // first run instead of being written by it.
  ASSERT_FALSE(fs::exists(remList));
  ASSERT_FALSE(fs::exists(autList));
  const std::string upToDate = "note: The user defined entries are up to date.";

  ProgramRun run = Start(kChooseRepertory + std::string("menu 1030\nmenu 1032\n"));
  EXPECT_EQ(run.status, 0) << run.Lines();
  // Both menu items run in one program start, and each has to give the note once.
  EXPECT_EQ(run.CountPrefix(upToDate), 2) << run.Lines();
  // The lines follow the remedy numbers, 3161, 3162 and 3170, and an untouched entry has its
  // abbreviation in both the key and the abbreviation column.
  EXPECT_EQ(Slurp(remList), ListLine("rmd3161", "rmd3161", "User defined remedy 3161") +
                                ListLine("rmd-fifteen-chr", "rmd-fifteen-chr",
                                         "User defined remedy with a full abbreviation") +
                                ListLine("rmd3170", "rmd3170", "User defined remedy 3170"));
  EXPECT_EQ(Slurp(autList), ListLine("aut886", "aut886", "User defined author 886") +
                                ListLine("aut-twenty-character", "aut-twenty-character",
                                         "User defined author with a full abbreviation") +
                                ListLine("aut890", "aut890", "User defined author 890"));
  EXPECT_EQ(Remedy(3162), "rmd-fifteen-chr|User defined remedy with a full abbreviation");

  // The key column keeps the old abbreviation, by which the entry is found, and the second column
  // gives the new one. The line of remedy 3162 is left out on purpose. The temporary stream closes
  // the file at the end of the statement, before the program starts.
  std::ofstream(remList, std::ios::binary) << ListLine("rmd3161", "mine", "My own remedy")
                                           << ListLine("rmd3170", "rmd3170", "Renamed 3170");
  std::ofstream(autList, std::ios::binary) << ListLine("aut886", "me", "Myself");
  run = Start(kChooseRepertory + std::string("menu 1030\nmenu 1032\n"));
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_EQ(run.CountPrefix(upToDate), 2) << run.Lines();
  EXPECT_EQ(Remedy(3161), "mine|My own remedy");
  EXPECT_EQ(Remedy(3170), "rmd3170|Renamed 3170");
  // An entry without a line in the edited list stays as it was; it is neither deleted nor emptied.
  // The same holds for author 887 below.
  EXPECT_EQ(Remedy(3162), "rmd-fifteen-chr|User defined remedy with a full abbreviation");
  EXPECT_EQ(Author(886), "me|Myself");
  EXPECT_EQ(Author(887), "aut-twenty-character|User defined author with a full abbreviation");
}

// The sample's pipe files, as "/RUN" imports them before its run: new,
// changed and re-imported lines, silently.
TEST_F(UserUdefProgram, SamplePipeFilesImport) {
  // The imports run inside the test process, so the globals that tell them where the catalogues
  // and pipe files are have to be filled here, before the calls.
  std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", (root_ / "system" / "remed").c_str());
  std::snprintf(AuthorCatalogName, sizeof AuthorCatalogName, "%s", (root_ / "system" / "author").c_str());
  std::snprintf(UserRemediesLog, sizeof UserRemediesLog, "%s", (root_ / "log" / "udef_rem.txt").c_str());
  std::snprintf(UserAuthorsLog, sizeof UserAuthorsLog, "%s", (root_ / "log" / "udef_aut.txt").c_str());
  MessageTable = MsgOpen((root_ / "system" / "kovramsg").c_str(), 0, 1);
  ASSERT_NE(MessageTable, 0u);
  std::vector<std::string> notes;
  // The script is empty, as no dialog is expected. Only lines starting with "note: " are kept,
  // which is what the check for a silent import needs.
  kit::UseHeadless({}, [&](const std::string& line) {
    if (line.starts_with("note: ")) notes.push_back(line);
  });
  ImportUserRemedies();
  ImportUserAuthors();
  DbCloseFile(MessageTable);
  MessageTable = 0;
  // The tables used by the import are closed before Remedy and Author open the catalogues afresh.
  ZulCloseAllTables();
  UserRemediesLog[0] = UserAuthorsLog[0] = '\0';
  // The message is evaluated only when the check fails, so front() is not reached on an empty
  // vector.
  EXPECT_TRUE(notes.empty()) << notes.front();
  EXPECT_EQ(Remedy(3180), "rmd3180|User defined remedy 3180");
  EXPECT_EQ(Remedy(3170), "rmd3170|User defined remedy 3170, renamed");
  // Remedy 3175 is imported with the abbreviation 3162 already had. The new entry gets it, and the
  // old one keeps its number and name but has its last character replaced by "_", which holds the
  // length at 15. Authors 887 and 895 show the same at 20 characters.
  EXPECT_EQ(Remedy(3162), "rmd-fifteen-ch_|User defined remedy with a full abbreviation");
  EXPECT_EQ(Remedy(3175), "rmd-fifteen-chr|User defined remedy imported again");
  EXPECT_EQ(Author(900), "aut900|User defined author 900");
  EXPECT_EQ(Author(890), "aut890|User defined author 890, renamed");
  EXPECT_EQ(Author(887), "aut-twenty-characte_|User defined author with a full abbreviation");
  EXPECT_EQ(Author(895), "aut-twenty-character|User defined author imported again");
}

}  // namespace
