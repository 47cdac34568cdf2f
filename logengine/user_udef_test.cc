// The list files and the pipe files of user-defined remedies and authors,
// on catalogues made here, with the notes each run ends with.
#include "user_udef.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "engine_state.h"
#include "fault_hook.h"
#include "kit.h"
#include "rlog.h"
#include "run_engine.h"
#include "table.h"
#include "update_commands.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary, so line ends compare byte for byte. A file that cannot be opened gives an empty
// string, which then fails the comparison in the test.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces any earlier content and writes in binary, so a "\r\n" in a test line reaches the disk
// as it stands.
void Spit(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A list line: key, new abbreviation and name in their columns.
std::string ListLine(const std::string& key, const std::string& abbrev, const std::string& name) {
  // Pads with blanks to the column width, and cuts a text that is longer. A line is therefore 20 +
  // 20 + 60 = 100 characters before its newline.
  auto col = [](std::string t, size_t w) {
    t.resize(w, ' ');
    return t;
  };
  return col(key, 20) + col(abbrev, 20) + col(name, 60) + "\n";
}

// Gives each test its own directory with two small catalogues and a message table. The updates and
// imports take no paths: they work from globals, which SetUp points into that directory. The
// helpers below open the catalogues anew for each look, so they see what was stored and not a
// buffer.
class UserUdef : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // literal.
    char pattern[] = "/tmp/user-udef-XXXXXX";
    dir_ = mkdtemp(pattern);
    remedies_ = (dir_ / "remedy").string();
    authors_ = (dir_ / "author").string();
    std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", remedies_.c_str());
    std::snprintf(AuthorCatalogName, sizeof AuthorCatalogName, "%s", authors_.c_str());
    const ZulHandle r = ZulCreateRemed(remedies_.c_str(), 0, 1);
    const ZulHandle a = ZulCreateAuthor(authors_.c_str(), 0, 1);
    ASSERT_NE(r, 0u);
    ASSERT_NE(a, 0u);
    // 120 lies outside the user range 3161-3259, the other three inside it. "fifteen-charsxx"
    // fills the 15 characters a remedy abbreviation may have, so there is no room to append to it.
    for (auto [n, abbrev, name] : {std::tuple{120, "sulph", "Sulphur"}, {3161, "abc", "Remedy abc"},
                                   {3165, "fifteen-charsxx", "Fifteen"}, {3170, "taken", "Taken"}}) {
      RemedyRecord rec;
      ZulClearRemed(&rec);
      rec.RemedyNumber = static_cast<uint16_t>(n);
      std::strcpy(rec.Abbrev, abbrev);
      std::strcpy(rec.Name, name);
      ASSERT_EQ(ZulSaveRemed(r, &rec, kZulAdd), 0);
    }
    // 12 lies outside the user range 886-984. "twenty-characters-ab" fills the 20 characters of an
    // author abbreviation, five more than a remedy's.
    for (auto [n, abbrev, name] : {std::tuple{12, "kent", "Kent"}, {886, "me", "Myself"},
                                   {890, "twenty-characters-ab", "Twenty"}}) {
      AuthorRecord rec;
      ZulClearAuthor(&rec);
      rec.AuthorNumber = static_cast<uint16_t>(n);
      std::strcpy(rec.Abbrev, abbrev);
      std::strcpy(rec.Name, name);
      ASSERT_EQ(ZulSaveAuthor(a, &rec, kZulAdd), 0);
    }
    DbCloseFile(r);
    DbCloseFile(a);
    const std::string messages = (dir_ / "message").string();
    // The message text is found from this source file's own path, so the source tree must be
    // present when the test runs.
    const fs::path source = fs::path(__FILE__).parent_path().parent_path() / "common" / "messages.txt";
    const std::string command = std::string(ZULTOOL_PATH) + " load message " + messages + " <" + source.string();
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit, hence WIFEXITED first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    MessageTable = MsgOpen(messages.c_str(), 0, 1);
    ASSERT_NE(MessageTable, 0u);
    // These globals outlive a test, so each one starts from the same values. Text() asks for its
    // messages in language 1 too.
    Language = 1;
    AtMode = 0;
    UserRemediesLog[0] = UserAuthorsLog[0] = '\0';
  }
  void TearDown() override {
    // Disarmed first, so that a test which stopped at a failed ASSERT leaves no fault armed for
    // the next one.
    ZulFaultDisarm();
    DbCloseFile(MessageTable);
    MessageTable = 0;
    ZulCloseAllTables();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs f headless; answers the notes it showed.
  template <class F>
  std::vector<std::string> Notes(F f) {
    std::vector<std::string> notes;
    // Lines of other kinds are dropped, and "note: " is 6 characters, so what is kept is the bare
    // text of each note in the order shown.
    kit::UseHeadless({}, [&](const std::string& line) {
      if (line.starts_with("note: ")) notes.push_back(line.substr(6));
    });
    f();
    return notes;
  }

  // "abbrev|name" of the remedy of that number, "-" when there is none.
  std::string Remedy(uint16_t number) {
    const ZulHandle t = ZulOpenRemed(remedies_.c_str(), 0, 1);
    RemedyRecord r;
    ZulClearRemed(&r);
    r.RemedyNumber = number;
    const bool found = ZulFindFullRemed(t, &r, 0, kZulEqual) == 0;
    DbCloseFile(t);
    return found ? std::string(r.Abbrev) + "|" + r.Name : "-";
  }
  // A miss is not reported here, so the tests also check the number with Remedy before they trust
  // the fields.
  RemedyRecord RemedyRec(uint16_t number) {
    const ZulHandle t = ZulOpenRemed(remedies_.c_str(), 0, 1);
    RemedyRecord r;
    ZulClearRemed(&r);
    r.RemedyNumber = number;
    ZulFindFullRemed(t, &r, 0, kZulEqual);
    DbCloseFile(t);
    return r;
  }
  // As Remedy, with Digit1 as a third part; in the pipe file that is the last field of an author's
  // line.
  std::string Author(uint16_t number) {
    const ZulHandle t = ZulOpenAuthor(authors_.c_str(), 0, 1);
    AuthorRecord r;
    ZulClearAuthor(&r);
    r.AuthorNumber = number;
    const bool found = ZulFindFullAuthor(t, &r, 0, kZulEqual) == 0;
    DbCloseFile(t);
    return found ? std::string(r.Abbrev) + "|" + r.Name + "|" + std::to_string(r.Digit1) : "-";
  }
  std::string Text(long id) {
    char buffer[106];
    // The answer becomes a string of its own before buffer goes out of scope.
    return KovraMessage(MessageTable, id, 1, buffer);
  }

  fs::path dir_;
  std::string remedies_, authors_;
};

// Both kinds of separator count, and the separator itself stays in the result.
TEST_F(UserUdef, ListPathIsBesideTheCatalogue) {
  EXPECT_EQ(UdefListPath("C:\\kov\\remed", "rem_udef.lst"), "C:\\kov\\rem_udef.lst");
  EXPECT_EQ(UdefListPath("remed", "rem_udef.lst"), "rem_udef.lst");
  EXPECT_EQ(UdefListPath("/data/author", "aut_udef.lst"), "/data/aut_udef.lst");
}

// With no list file yet, each update writes one. Key and new abbreviation start out equal, so
// running an unedited list again renames nothing. Remedy 120 and author 12 are outside the user
// ranges and do not appear.
TEST_F(UserUdef, FirstUpdateWritesTheListOfUserEntriesAndChangesNothing) {
  const auto notes = Notes([] {
    UpdateUserRemedies(1);
    UpdateUserAuthors(1);
  });
  EXPECT_EQ(notes, std::vector<std::string>(2, Text(kMsgUdefUpToDate)));
  EXPECT_EQ(Slurp(dir_ / "rem_udef.lst"), ListLine("abc", "abc", "Remedy abc") +
                                              ListLine("fifteen-charsxx", "fifteen-charsxx", "Fifteen") +
                                              ListLine("taken", "taken", "Taken"));
  EXPECT_EQ(Slurp(dir_ / "aut_udef.lst"),
            ListLine("me", "me", "Myself") + ListLine("twenty-characters-ab", "twenty-characters-ab", "Twenty"));
  EXPECT_EQ(Remedy(3161), "abc|Remedy abc");
  EXPECT_EQ(Remedy(3165), "fifteen-charsxx|Fifteen");
  EXPECT_EQ(Author(890), "twenty-characters-ab|Twenty|0");
}

TEST_F(UserUdef, EditedListsRenameTheirEntries) {
  // Fills the name column to its last character, so a name cut one short would show.
  const std::string sixty(60, 'n');
  // "eighteen-character" has 18 characters and a remedy keeps the first 15, "eighteen-charac". The
  // same text in the author list below is kept whole, since 20 fit there. In the last line substr
  // drops ListLine's own newline, so that CR LF follows the 100 columns directly.
  Spit(dir_ / "rem_udef.lst",
       ListLine("abc", "eighteen-character", "New name") +   // cut to 15
       std::string("taken               tk") + "\n" +          // short: the name is blank
       ListLine("nosuch", "x", "y") +                        // no such key
       ListLine("sulph", "sul", "Sulphur lotum").substr(0, 100) + "\r\n");  // CR LF, a standard one
  Spit(dir_ / "aut_udef.lst", ListLine("me", "eighteen-character", sixty) + ListLine("kent", "kent", "J. T. Kent"));
  const auto notes = Notes([] {
    UpdateUserRemedies(1);
    UpdateUserAuthors(1);
  });
  // A key that matches no entry counts as nothing to do, not as a failure: "nosuch" adds no note.
  EXPECT_EQ(notes, std::vector<std::string>(2, Text(kMsgUdefUpToDate)));
  EXPECT_EQ(Remedy(3161), "eighteen-charac|New name");
  EXPECT_EQ(Remedy(3170), "tk|");
  // Keys are looked up in the whole catalogue. A hand-written line can rename a standard entry,
  // though the list written by the program holds none.
  EXPECT_EQ(Remedy(120), "sul|Sulphur lotum");
  EXPECT_EQ(Remedy(3165), "fifteen-charsxx|Fifteen");
  EXPECT_EQ(Author(886), "eighteen-character|" + sixty + "|0");
  EXPECT_EQ(Author(12), "kent|J. T. Kent|0");
  // A second time the renamed keys are gone; equal abbreviations apply again.
  EXPECT_EQ(Notes([] { UpdateUserRemedies(1); }), std::vector<std::string>{Text(kMsgUdefUpToDate)});
  EXPECT_EQ(Remedy(3161), "eighteen-charac|New name");
}

// The up-to-date note needs a set note flag, AtMode 0 and no failed line. The note of lines not
// applied comes whatever the flag and mode are.
TEST_F(UserUdef, NotesOfTheListUpdate) {
  struct Case {
    int noteFlag;
    uint8_t atMode;
    int failSave;  // the save that fails, 0 none
    bool upToDate, notApplied;
  };
  const Case cases[] = {{1, 0, 0, true, false}, {0, 0, 0, false, false}, {1, 1, 0, false, false},
                        {0, 1, 2, false, true}, {1, 0, 2, false, true}};
  // The last name that was really saved for 3170. It runs T1, T2, T3 and then stays at T3, because
  // the saves of the last two cases fail.
  std::string taken = "Taken";
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.noteFlag) + " " + std::to_string(c.atMode) + " " + std::to_string(c.failSave));
    const std::string name = "T" + std::to_string(++i);
    Spit(dir_ / "rem_udef.lst", ListLine("abc", "abc", "A") + ListLine("taken", "taken", name));
    if (!c.failSave) taken = name;
    if (c.failSave) ZulFaultFailSave(ZulRemedKind(), remedies_.c_str(), c.failSave);
    AtMode = c.atMode;
    const auto notes = Notes([&] { UpdateUserRemedies(c.noteFlag); });
    ZulFaultDisarm();
    std::vector<std::string> expected;
    if (c.upToDate) expected.push_back(Text(kMsgUdefUpToDate));
    if (c.notApplied) {
      expected.push_back("These lines of " + (dir_ / "rem_udef.lst").string() + " were not applied: 2");
    }
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(Remedy(3161), "abc|A");
    EXPECT_EQ(Remedy(3170), "taken|" + taken);
  }
  AtMode = 0;
}

TEST_F(UserUdef, MissingCatalogueAndUnwritableListStopWithTheirNotes) {
  // A directory under the list's name stops both the opening and the creating.
  fs::create_directory(dir_ / "aut_udef.lst");  // neither opened nor created
  EXPECT_EQ(Notes([] { UpdateUserAuthors(1); }),
            std::vector<std::string>{"The list file " + (dir_ / "aut_udef.lst").string() +
                                     " can be neither opened nor created."});
  std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", (dir_ / "nosuch").string().c_str());
  const auto notes = Notes([] {
    UpdateUserRemedies(1);
    ImportUserRemedies();
  });
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "The table " + (dir_ / "nosuch").string() + " cannot be opened (H-12).");
  // The import needs the same catalogue and stops with the same note as the list update.
  EXPECT_EQ(notes[1], notes[0]);
  // The author catalogue does exist, so here the import gets as far as the pipe file.
  std::snprintf(UserAuthorsLog, sizeof UserAuthorsLog, "%s", (dir_ / "none.txt").string().c_str());
  EXPECT_EQ(Notes([] { ImportUserAuthors(); }),
            std::vector<std::string>{"The file " + (dir_ / "none.txt").string() +
                                     " of user defined entries cannot be opened."});
}

// A remedy line has 14 fields: number, abbreviation, name, two digits, two numbers and seven
// texts. An abbreviation already held by a user entry goes to the line's number, and the old
// holder is renamed; one held by a standard entry updates that entry under its own number.
TEST_F(UserUdef, RemedyPipeFileAddsUpdatesAndRefuses) {
  const std::string texts = "|t1|t2|t3|t4|t5|t6|t7";
  const std::string lines[] = {
      "3180|newr|New remedy|1|2|10|20" + texts,              // 1 new
      "3170|taken|Taken again|3|4|0|0" + texts,              // 2 re-imported: in place
      "3175|fifteen-charsxx|Takes over|0|0|0|0" + texts,     // 3 from 3165, which is renamed
      "9|sulph|Sulphur|5|5|1|1" + texts,                     // 4 standard 120 keeps its number
      "3181|sixteen-chars-xx|Too long|0|0|0|0" + texts,      // 5 refused
      "3182|dig|Digits|12|0|0|0" + texts,                    // 6 refused
      "ab",                                                  // 7 passed over
      "3183|few|Fields|1|1",                                 // 8 refused
      "3180|newr|Changed name|1|2|10|20" + texts + "\r",     // 9 changed, CR LF
  };
  std::string file;
  for (const std::string& l : lines) file += l + "\n";
  Spit(dir_ / "rem.txt", file);
  std::snprintf(UserRemediesLog, sizeof UserRemediesLog, "%s", (dir_ / "rem.txt").string().c_str());
  EXPECT_EQ(Notes([] { ImportUserRemedies(); }),
            std::vector<std::string>{"These lines of " + (dir_ / "rem.txt").string() + " were not applied: 5, 6, 8"});
  EXPECT_EQ(Remedy(3180), "newr|Changed name");
  EXPECT_EQ(RemedyRec(3180).Digit2, 2);
  EXPECT_EQ(RemedyRec(3180).Number2, 20);
  EXPECT_STREQ(RemedyRec(3180).Texts[6], "t7");
  EXPECT_EQ(Remedy(3170), "taken|Taken again");
  // With all 15 characters used, the underscore replaces the last one. A shorter abbreviation gets
  // it appended, as "abc_" in the next test.
  EXPECT_EQ(Remedy(3165), "fifteen-charsx_|Fifteen");
  EXPECT_EQ(Remedy(3175), "fifteen-charsxx|Takes over");
  EXPECT_EQ(Remedy(120), "sulph|Sulphur");
  EXPECT_EQ(RemedyRec(120).Digit1, 5);
  EXPECT_EQ(Remedy(9), "-");
  EXPECT_EQ(Remedy(3181), "-");
  EXPECT_EQ(Remedy(3182), "-");
}

TEST_F(UserUdef, FailedAddGivesTheAbbreviationBack) {
  Spit(dir_ / "rem.txt", "3190|abc|Wants abc|0|0|0|0|||||||\n");
  std::snprintf(UserRemediesLog, sizeof UserRemediesLog, "%s", (dir_ / "rem.txt").string().c_str());
  // Save 1 renames 3161 to "abc_", save 2 adds 3190. The rename has to be undone with the failed
  // add, or "abc" would belong to nobody.
  ZulFaultFailSave(ZulRemedKind(), remedies_.c_str(), 2);  // the add, after the rename
  EXPECT_EQ(Notes([] { ImportUserRemedies(); }),
            std::vector<std::string>{"These lines of " + (dir_ / "rem.txt").string() + " were not applied: 1"});
  EXPECT_EQ(Remedy(3161), "abc|Remedy abc");
  EXPECT_EQ(Remedy(3190), "-");
  // Without the fault the same line applies, silently.
  EXPECT_TRUE(Notes([] { ImportUserRemedies(); }).empty());
  EXPECT_EQ(Remedy(3161), "abc_|Remedy abc");
  EXPECT_EQ(Remedy(3190), "abc|Wants abc");
}

TEST_F(UserUdef, AuthorPipeFileLowerCasesAndCutsFullAbbreviations) {
  Spit(dir_ / "aut.txt",
       "900|NEWAUTH|New author|a|b|c|5|7\n"
       "895|twenty-characters-ab|Takes over|||||3\n"
       "12|KENT|James Tyler Kent||||0|1\n"
       "901|x|Digit|||||77\n");
  std::snprintf(UserAuthorsLog, sizeof UserAuthorsLog, "%s", (dir_ / "aut.txt").string().c_str());
  EXPECT_EQ(Notes([] { ImportUserAuthors(); }),
            std::vector<std::string>{"These lines of " + (dir_ / "aut.txt").string() + " were not applied: 4"});
  EXPECT_EQ(Author(900), "newauth|New author|7");
  // The 20-character abbreviation passes to 895, and 890 keeps its first 19 characters with an
  // underscore.
  EXPECT_EQ(Author(890), "twenty-characters-a_|Twenty|0");
  EXPECT_EQ(Author(895), "twenty-characters-ab|Takes over|3");
  EXPECT_EQ(Author(12), "kent|James Tyler Kent|1");
  EXPECT_EQ(Author(901), "-");
}

}  // namespace
