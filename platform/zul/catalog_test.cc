/*
 * Checks the catalogue kind on its packed bytes and through real tables in a temporary folder. The
 * fixture creates a table with three repertories and one keynote and closes it, so a test that
 * needs the entries opens the files itself. Searches fill the key fields of a record first, then
 * read the answer from that same record. Full finds are checked for the descriptors they bring,
 * plain finds for leaving them alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "table.h"
#include "test_kind.h"

namespace {

// Chapter, extract and word paths stay empty. The strings are copied unbounded, so they must fit
// their fields.
CatalogRecord Repertory(uint16_t number, const char* abbrev, const char* name) {
  CatalogRecord c{};
  c.CatalogNumber = number;
  c.CatalogKind = 1;
  strcpy(c.CatalogAbbrev, abbrev);
  strcpy(c.Repertory.Name, name);
  c.Repertory.RefStyleCode = 5;
  strcpy(c.Repertory.SymptomPath, "..\\data\\rep\\symptom");
  strcpy(c.Repertory.ViewPath, "..\\data\\rep\\view");
  strcpy(c.Repertory.Folder, "..\\data\\rep\\");
  return c;
}

CatalogRecord Keynote(uint16_t number, const char* abbrev) {
  CatalogRecord c{};
  c.CatalogNumber = number;
  c.CatalogKind = 2;
  strcpy(c.CatalogAbbrev, abbrev);
  strcpy(c.Keynote.Name, "Keynotes");
  strcpy(c.Keynote.Path, "..\\keynote\\db");
  return c;
}

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_ / "catalog";
    ZulHandle h = ZulCreateCatalog(base_.c_str(), 1, 1);
    ASSERT_NE(h, 0u);
    // The entries go in unsorted, and number 1 is used by both a keynote and a repertory, which is
    // allowed because key 0 includes the kind.
    for (const CatalogRecord& c : {Repertory(3, "REP3", "Third"), Keynote(1, "KEY"), Repertory(1, "Rep1", "First"),
                                   Repertory(2, "REP2", "Second")}) {
      ASSERT_EQ(ZulSaveCatalog(h, &c, kZulAdd), 0);
    }
    DbCloseFile(h);
  }
  void TearDown() override { ZulCloseAllTables(); }
  TempFolder dir_;
  std::string base_;
};

TEST_F(CatalogTest, PacksTheRecordHeadAsStored) {
  CatalogRecord c = Repertory(0x1234, "ABC", "Name");
  c.Reserved0 = 0xBEEF;
  std::string bytes;
  ZulCatalogKind().pack(&c, bytes);
  ASSERT_EQ(bytes.size(), 32u + 787u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[2]), 0x34);  // number, little-endian
  EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 0x12);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes.substr(5, 4), std::string("ABC\0", 4));
  EXPECT_EQ(bytes.substr(32, 5), std::string("Name\0", 5));
  // In the descriptor the style code follows the 65 bytes of the name, and the first path starts
  // at 80, after the reserved bytes.
  EXPECT_EQ(static_cast<uint8_t>(bytes[32 + 65]), 5);
  EXPECT_EQ(bytes.substr(32 + 80, 5), "..\\da");
  std::string keynote;
  CatalogRecord k = Keynote(1, "K");
  ZulCatalogKind().pack(&k, keynote);
  EXPECT_EQ(keynote.size(), 32u + 173u);
  CatalogRecord back{};
  ASSERT_TRUE(ZulCatalogKind().unpack({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &back));
  EXPECT_EQ(back.Reserved0, 0xBEEF);
  EXPECT_STREQ(back.Repertory.Folder, "..\\data\\rep\\");
  // Offers only 100 of the 819 bytes. The head still says kind 1, so the descriptor is cut short
  // and unpack must refuse it.
  EXPECT_FALSE(ZulCatalogKind().unpack({reinterpret_cast<const uint8_t*>(bytes.data()), 100}, &back));
}

TEST_F(CatalogTest, DescriptorsSurviveCloseAndReopen) {
  ZulHandle h = ZulOpenCatalog(base_.c_str(), 1, 1);
  ASSERT_NE(h, 0u);
  CatalogRecord c{};
  c.CatalogKind = 1;
  c.CatalogNumber = 2;
  ASSERT_EQ(ZulFindFullCatalog(h, &c, 0, kZulEqual), 0);
  EXPECT_STREQ(c.CatalogAbbrev, "REP2");
  EXPECT_STREQ(c.Repertory.Name, "Second");
  EXPECT_EQ(c.Repertory.RefStyleCode, 5);
  EXPECT_STREQ(c.Repertory.SymptomPath, "..\\data\\rep\\symptom");

  // A relocation rewrites the paths; they stay rewritten.
  strcpy(c.Repertory.SymptomPath, "..\\moved\\symptom");
  ASSERT_EQ(ZulSaveCatalog(h, &c, kZulRewrite), 0);
  DbCloseFile(h);
  h = ZulOpenCatalog(base_.c_str(), 1, 1);
  CatalogRecord again{};
  again.CatalogKind = 1;
  again.CatalogNumber = 2;
  ASSERT_EQ(ZulFindFullCatalog(h, &again, 0, kZulEqual), 0);
  EXPECT_STREQ(again.Repertory.SymptomPath, "..\\moved\\symptom");

  // A repertory also has number 1, so only the kind in the key leads to the keynote.
  CatalogRecord key{};
  key.CatalogKind = 2;
  key.CatalogNumber = 1;
  ASSERT_EQ(ZulFindFullCatalog(h, &key, 0, kZulEqual), 0);
  EXPECT_STREQ(key.Keynote.Path, "..\\keynote\\db");
}

TEST_F(CatalogTest, PlainFindLeavesTheDescriptorsAlone) {
  ZulHandle h = ZulOpenCatalog(base_.c_str(), 1, 1);
  CatalogRecord c{};
  // Marks the descriptor so that any write to it by the plain find would show.
  memset(&c.Repertory, 'x', sizeof c.Repertory);
  c.CatalogKind = 1;
  c.CatalogNumber = 3;
  ASSERT_EQ(ZulFindCatalog(h, &c, 0, kZulEqual), 0);
  EXPECT_STREQ(c.CatalogAbbrev, "REP3");
  EXPECT_EQ(c.Repertory.Name[0], 'x');
}

TEST_F(CatalogTest, ScansAKindAndFindsAbbreviationsIgnoringCase) {
  ZulHandle h = ZulOpenCatalog(base_.c_str(), 1, 1);
  CatalogRecord c{};
  ZulClearCatalog(&c);
  c.CatalogKind = 1;  // kind 1 from number 0
  std::vector<int> numbers;
  // No entry has number 0, so the search lands on kind 1 number 1. The scan goes on past the last
  // repertory to the keynote, and the test of the kind ends it there.
  for (int rc = ZulFindCatalog(h, &c, 0, kZulAtOrAfter); rc == 0 && c.CatalogKind == 1;
       rc = ZulFindCatalog(h, &c, 0, kZulNext)) {
    numbers.push_back(c.CatalogNumber);
  }
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));

  CatalogRecord probe{};
  strcpy(probe.CatalogAbbrev, "rep1");
  ASSERT_EQ(ZulFindCatalog(h, &probe, 1, kZulEqual), 0);
  EXPECT_EQ(probe.CatalogNumber, 1);
  // Number 9 is free, so the refusal can only come from the abbreviation, which differs from
  // "REP2" in case alone. The count of 4 confirms that nothing was added.
  CatalogRecord clash = Repertory(9, "rep2", "Clash");
  EXPECT_EQ(ZulSaveCatalog(h, &clash, kZulAdd), kZulDuplicateKey);
  EXPECT_EQ(DbCountEntries(h), 4);
}

TEST_F(CatalogTest, RebuildAndTypedCallsCheckTheirHandle) {
  EXPECT_EQ(ZulRebuildCatalog(base_.c_str(), 0, 1), 0);
  // A valid, open table of another kind, so the refusals below come from the kind and not from a
  // dead handle.
  ZulHandle messages = ZulCreateTable(ZulMessageKind(), (dir_ / "msg").c_str(), 1, 1);
  CatalogRecord c{};
  EXPECT_EQ(ZulFindCatalog(messages, &c, 0, kZulFirst), kZulBadHandle);
  EXPECT_EQ(ZulSaveCatalog(messages, &c, kZulAdd), kZulBadHandle);
  EXPECT_EQ(ZulOpenCatalog((dir_ / "none").c_str(), 1, 1), 0u);
  EXPECT_EQ(KovraError, kZulFileMissing);
}

}  // namespace
