/*
 * Checks the symptom path calls against a real table that the zultool program builds from a text
 * file for each test. Setup loads and opens the table, the tests share only that handle, and
 * teardown closes it. Paths are resolved to places with and without regard to case, places are
 * turned back into paths, and refused or cut-off requests are checked for both their code and what
 * they leave in the output. The last test reads one record directly to show that the load kept its
 * fields and remedy list.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "table.h"
#include "test_kind.h"

namespace {

namespace fs = std::filesystem;

// The stored form of a path from its levels.
std::string Stored(std::initializer_list<const char*> levels) {
  // An empty path means no join yet, so the first level gets none: "Mind", "Anxiety" gives Mind,
  // one kSymptomLevelJoin, Anxiety.
  std::string path;
  for (const char* level : levels) {
    if (!path.empty()) path += kSymptomLevelJoin;
    path += level;
  }
  return path;
}

// The fixture table, loaded by zultool from its text form.
class SymptomPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = dir_ / "symptom";
    // Found next to this source file, so the test does not depend on the folder it is started
    // from.
    const fs::path fixture = fs::path(__FILE__).parent_path() / "testdata" / "symptoms.txt";
    const std::string command = std::string(ZULTOOL_PATH) + " load symptom " + base + " <" + fixture.string();
    const int status = std::system(command.c_str());
    // The exit status has meaning only after a normal exit, hence the order. A fatal failure here
    // keeps the test body from running on a missing table.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    table_ = ZulOpenSymptom(base.c_str(), 1, 1);
    ASSERT_NE(table_, 0u);
  }
  // Runs before dir_ is destroyed, so the tables are closed while their folder still exists.
  void TearDown() override { ZulCloseAllTables(); }
  TempFolder dir_;
  ZulHandle table_ = 0;
};

TEST_F(SymptomPathTest, ResolvesPathsToNumbers) {
  struct Case {
    const char* name;
    int language;
    bool exact;
    std::string path;
    int rc;
    uint32_t number;
    uint16_t position;
  } cases[] = {
      {"chapter", 1, true, Stored({"Mind"}), 0, 1, 0},
      {"level 4", 1, true, Stored({"Mind", "Anxiety", "night", "midnight - before"}), 0, 4, 0},
      {"case variant, exact", 1, true, Stored({"Mind", "Anxiety", "Night"}), 0, 3, 1},
      {"exact is exact", 1, true, Stored({"mind", "Anxiety"}), 9, 0, 0},
      {"ignoring case", 1, false, Stored({"MIND", "anxiety"}), 0, 2, 0},
      // "Night" comes first among the variants but has no such child.
      {"ignoring case, second variant", 1, false, Stored({"mind", "ANXIETY", "NIGHT", "Midnight - Before"}), 0, 4,
       0},
      {"ignoring case, first variant", 1, false, Stored({"mind", "anxiety", "night", "WAKING, ON"}), 0, 5, 0},
      {"missing level", 1, true, Stored({"Mind", "Anxiety", "evening"}), 9, 0, 0},
      {"missing chapter", 1, false, Stored({"Heart", "Pain"}), 9, 0, 0},
      {"level past a leaf", 1, true, Stored({"Head", "Pain", "dull"}), 9, 0, 0},
      {"levels joined by dashes", 1, true, "Mind - Anxiety", 9, 0, 0},
      {"a dash inside a level", 1, true, Stored({"Mind", "Anxiety", "night", "midnight", "before"}), 9, 0, 0},
      {"second language", 2, true, Stored({"Gem\xFCt", "Angst", "nachts", "Mitternacht - vor"}), 0, 4, 0},
      // Both "nachts" and "Nachts" match; the first in key order answers.
      {"second language, Windows-1252 case", 2, false, Stored({"GEM\xDCT", "angst", "NACHTS"}), 0, 3, 1},
      {"second language, not the first", 2, true, Stored({"Mind", "Anxiety"}), 9, 0, 0},
      {"empty path", 1, false, "", 9, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t number = 77;
    // Neither start value is an expected answer, so a missing path passes only if the call itself
    // sets both outputs to 0.
    uint16_t position = 77;
    const int rc = c.exact ? GetSptNumFromExactText(table_, c.language, c.path.c_str(), &number, &position)
                           : GetSptNumFromText(table_, c.language, c.path.c_str(), &number, &position);
    EXPECT_EQ(rc, c.rc) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
    EXPECT_EQ(position, c.position) << c.name;
  }
}

TEST_F(SymptomPathTest, GivesThePathsOfASymptom) {
  struct Case {
    int language;
    uint32_t number;
    uint16_t position;
    std::string stored;
    std::string display;
  } cases[] = {
      {1, 1, 0, "Mind", "Mind"},
      {1, 4, 0, Stored({"Mind", "Anxiety", "night", "midnight - before"}), "Mind - Anxiety - night - midnight - before"},
      {1, 5, 0, Stored({"Mind", "Anxiety", "Night", "waking, on"}), "Mind - Anxiety - Night - waking, on"},
      {2, 8, 0, Stored({"Kopf", "Schmerz"}), "Kopf - Schmerz"},
  };
  for (const Case& c : cases) {
    char out[512];
    EXPECT_EQ(GetLevelsFromSptNum(table_, c.language, out, sizeof out, c.number, c.position), 0);
    EXPECT_EQ(out, c.stored);
    // Reuses the buffer, which the call empties before it builds the new path.
    EXPECT_EQ(GetTextFromSptNum(table_, c.language, out, sizeof out, c.number, c.position), 0);
    // This form cannot be split again: " - " also stands inside the level "midnight - before", so
    // only the stored form is resolved below.
    EXPECT_EQ(out, c.display);
    // The stored form resolves back to the symptom.
    uint32_t number = 0;
    uint16_t position = 0;
    ASSERT_EQ(GetSptNumFromExactText(table_, c.language, c.stored.c_str(), &number, &position), 0);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(position, c.position);
  }
}

TEST_F(SymptomPathTest, RefusesWhatItCannotAnswer) {
  char out[8];
  EXPECT_EQ(GetTextFromSptNum(table_, 1, out, sizeof out, 2, 0), kZulBadArgument);  // "Mind - Anxiety"
  // Eight bytes hold seven characters and the NUL, so the 14-character path is cut after "Mind - "
  // and still terminated.
  EXPECT_STREQ(out, "Mind - ");
  EXPECT_EQ(GetTextFromSptNum(table_, 1, out, sizeof out, 1, 0), 0);
  EXPECT_EQ(GetLevelsFromSptNum(table_, 1, out, sizeof out, 99, 0), kZulEndOfTable);
  // The output is emptied before the lookup, so the "Mind" of the previous call does not remain.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetLevelsFromSptNum(table_, 3, out, sizeof out, 1, 0), kZulBadArgument);
  EXPECT_EQ(GetLevelsFromSptNum(table_, 1, nullptr, 0, 1, 0), kZulBadArgument);
  uint32_t number;
  uint16_t position;
  EXPECT_EQ(GetSptNumFromText(table_, 0, "Mind", &number, &position), kZulBadArgument);
  EXPECT_EQ(GetSptNumFromText(0, 1, "Mind", &number, &position), kZulBadHandle);
  EXPECT_EQ(GetSptNumFromText(table_, 1, nullptr, &number, &position), kZulBadArgument);
  // A level longer than kSymptomTextChars gives no candidates before any lookup, so it counts as
  // missing and not as a bad argument.
  EXPECT_EQ(GetSptNumFromText(table_, 1, std::string(101, 'x').c_str(), &number, &position), kZulEndOfTable);
}

TEST_F(SymptomPathTest, FixtureLoadsEveryField) {
  SymptomRecord r;
  // Key 8 is built from the unique id alone, so the other fields can stay unset for the search.
  r.UniqueId = 102;
  ASSERT_EQ(ZulFindFullSymptom(table_, &r, 8, kZulEqual), 0);
  EXPECT_STREQ(r.Text1, "Anxiety");
  EXPECT_STREQ(r.RefB1, "Fear");
  // Two remedy entries and the end entry; the check is fatal because the lines below index the
  // list.
  ASSERT_EQ(r.Remeds.size(), 3u);
  EXPECT_EQ(r.Remeds[1].AuthorNumber, 0x8003);
  EXPECT_EQ(r.Remeds[1].ViewMask, 0xFFFF);  // a real entry, and the list goes on
  // Despite the name, 1 means a real entry and 2 the end. The view mask plays no part in that
  // test.
  EXPECT_EQ(ZulIsLastSymptomRemed(&r.Remeds[1]), 1);
  EXPECT_EQ(ZulIsLastSymptomRemed(&r.Remeds[2]), 2);
  EXPECT_EQ(DbCountEntries(table_), 9);
}

}  // namespace
