#include "run_lookups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "abbrev.h"
#include "repertory_fixture_test_util.h"

namespace {

class RunLookupsTest : public fixture::Repertory {
 protected:
  std::string RemedyByAbbrev(const char* abbrev, int16_t* rc = nullptr) {
    RemedyRecord r;
    ZulClearRemed(&r);
    std::snprintf(r.Abbrev, sizeof r.Abbrev, "%s", abbrev);
    r.RemedyNumber = 999;  // a failed find leaves the record alone
    const int16_t code = RunFindRemedByAbbrev(RemedyTable, r);
    if (rc != nullptr) *rc = code;
    return std::to_string(r.RemedyNumber) + ' ' + r.Name;
  }
  // Renames remedy number's abbreviation, as an import between runs would.
  void Rename(uint16_t number, const char* abbrev) {
    RemedyRecord r;
    ZulClearRemed(&r);
    r.RemedyNumber = number;
    ASSERT_EQ(ZulFindFullRemed(RemedyTable, &r, 0, kZulEqual), 0);
    std::snprintf(r.Abbrev, sizeof r.Abbrev, "%s", abbrev);
    ASSERT_EQ(ZulSaveRemed(RemedyTable, &r, kZulRewrite), 0);
  }
  std::string RemedyAbbrev(uint16_t number) {
    char out[16] = "-";
    return RunRmdAbbrevFromNum(RemedyTable, number, out, sizeof out) == 0 ? out : "<none>";
  }
};

TEST_F(RunLookupsTest, ARunReadsTheCataloguesOnceAndTheNextRunAfresh) {
  {
    const RunLookupScope run;
    EXPECT_EQ(RemedyByAbbrev("calc"), "3 Calcarea carbonica");
    EXPECT_EQ(RemedyAbbrev(3), "calc");
    // Nothing changes a catalogue while a run lasts; this does, to show
    // the answers come from the run's cache.
    Rename(3, "calx");
    EXPECT_EQ(RemedyByAbbrev("calc"), "3 Calcarea carbonica");
    EXPECT_EQ(RemedyAbbrev(3), "calc");
  }
  // The next run, and every call outside a run, reads the catalogue.
  EXPECT_EQ(RemedyByAbbrev("calx"), "3 Calcarea carbonica");
  EXPECT_EQ(RemedyAbbrev(3), "calx");
  const RunLookupScope next;
  EXPECT_EQ(RemedyByAbbrev("calx"), "3 Calcarea carbonica");
  EXPECT_EQ(RemedyAbbrev(3), "calx");
}

// An entry reports the code of the failed find, so a cached failure
// answers it again, and leaves the caller's record alone as the find does.
TEST_F(RunLookupsTest, AFailureIsAnsweredAsTheFindAnswersIt) {
  int16_t direct = 0;
  EXPECT_EQ(RemedyByAbbrev("xyz", &direct), "999 ");
  const int directError = KovraError;
  ASSERT_NE(direct, 0);
  const RunLookupScope run;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    KovraError = 0;
    int16_t rc = 0;
    EXPECT_EQ(RemedyByAbbrev("xyz", &rc), "999 ");
    EXPECT_EQ(rc, direct);
    EXPECT_EQ(KovraError, directError);
    EXPECT_EQ(RemedyByAbbrev("calc", &rc), "3 Calcarea carbonica");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(KovraError, 0);
    EXPECT_EQ(RemedyAbbrev(77), "<none>");
  }
}

TEST_F(RunLookupsTest, AuthorsByNumberIgnoreThePersonalBit) {
  const RunLookupScope run;
  struct Case {
    uint16_t number;
    const char* abbrev;
  };
  const Case cases[] = {{12, "kent"}, {12 | 0x8000, "kent"}, {kLumoAuthor, "*lumo"}, {kLumoAuthor | 0x8000, "*lumo"},
                        {7, "bog"},   {500, "<none>"}};
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.number);
      char out[21] = "";
      const int rc = RunAutAbbrevFromNum(AuthorTable, c.number, out, sizeof out);
      EXPECT_EQ(rc == 0 ? std::string(out) : "<none>", c.abbrev);
      char direct[21] = "";
      EXPECT_EQ(GetAutAbbrevFromNum(AuthorTable, c.number, direct, sizeof direct), rc);
    }
  }
  AuthorRecord a;
  ZulClearAuthor(&a);
  std::strcpy(a.Abbrev, "allen");
  ASSERT_EQ(RunFindAuthorByAbbrev(AuthorTable, a), 0);
  EXPECT_EQ(a.AuthorNumber, 9);
}

// The frame may reopen its message table or switch the language between
// runs; a text kept for the run follows the table it came from.
TEST_F(RunLookupsTest, MessageTextsFollowTheMessageTable) {
  const std::string text = RunMessageText(2628);
  ASSERT_FALSE(text.empty());
  const RunLookupScope run;
  EXPECT_EQ(RunMessageText(2628), text);
  const ZulHandle table = MessageTable;
  MessageTable = 0;
  EXPECT_EQ(RunMessageText(2628), "");
  MessageTable = table;
  EXPECT_EQ(RunMessageText(2628), text);
}

}  // namespace
