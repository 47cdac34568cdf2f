/*
 * Checks how message texts are looked up by id and language, and which codes opening, rebuilding
 * and initializing leave in KovraError. The fixture writes four messages through the general table
 * calls, closes that handle and reopens the files with MsgOpen, so the lookups read what was
 * stored. The life-cycle test needs no table and works on a folder of its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "table.h"
#include "test_kind.h"

namespace {

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_ / "messages";
    ZulHandle h = ZulCreateTable(ZulMessageKind(), base_.c_str(), 1, 1);
    ASSERT_NE(h, 0u);
    const std::string longText(100, 'L');
    const struct {
      uint32_t id;
      uint8_t language;
      std::string text;
    } texts[] = {{74, 1, "Cannot open the catalogue (error %d)"}, {74, 2, "Katalog nicht lesbar (%d)"},
                 {75, 1, "Select a repertory"}, {900, 1, longText}};
    for (const auto& t : texts) {
      // The record starts zeroed because memcpy brings no NUL along with the text.
      MessageRecord m{};
      m.Id = t.id;
      m.Language = t.language;
      memcpy(m.Text, t.text.data(), t.text.size());
      ASSERT_EQ(ZulSaveRecord(h, &m, kZulAdd), 0);
    }
    DbCloseFile(h);
    table_ = MsgOpen(base_.c_str(), 1, 1);
    ASSERT_NE(table_, 0u);
  }
  void TearDown() override { ZulCloseAllTables(); }
  TempFolder dir_;
  std::string base_;
  ZulHandle table_ = 0;
};

TEST_F(MessageTest, TextsByIdAndLanguage) {
  struct Case {
    long id;
    int language;
    std::string text;
  } cases[] = {
      {74, 1, "Cannot open the catalogue (error %d)"},
      {74, 2, "Katalog nicht lesbar (%d)"},
      {75, 1, "Select a repertory"},
      {75, 2, ""},  // no such language
      {76, 1, ""},  // no such id
      {900, 1, std::string(100, 'L')},
      {-1, 1, ""},
  };
  for (const Case& c : cases) {
    char buffer[106];
    // The filler leaves no zero byte behind, so the end of the returned text must come from the
    // call itself.
    memset(buffer, 0x7E, sizeof buffer);
    KovraError = 12;  // the code the caller is about to show
    char* text = KovraMessage(table_, c.id, c.language, buffer);
    EXPECT_EQ(text, buffer + 5);
    EXPECT_EQ(std::string(text), c.text) << c.id;
    // A lookup that finds nothing, such as id 76, must leave the caller's 12 alone too.
    EXPECT_EQ(KovraError, 12) << c.id;
  }
  char buffer[106];
  EXPECT_STREQ(KovraMessage(0, 74, 1, buffer), "");
}

TEST_F(MessageTest, OpenAndRebuildSetTheCode) {
  EXPECT_EQ(MsgOpen((dir_ / "none").c_str(), 1, 1), 0u);
  EXPECT_EQ(KovraError, kZulFileMissing);
  DbCloseFile(table_);
  // With only the index gone, the open fails until the rebuild has made it again from the data
  // file.
  std::remove((base_ + ".idx").c_str());
  EXPECT_EQ(MsgOpen(base_.c_str(), 1, 1), 0u);
  EXPECT_EQ(ZulRebuildMessage(base_.c_str(), 0, 1), 0);
  table_ = MsgOpen(base_.c_str(), 1, 1);
  char buffer[106];
  EXPECT_STREQ(KovraMessage(table_, 75, 1, buffer), "Select a repertory");
}

}  // namespace

namespace {

TEST(LibraryLifeCycle, InitializeChecksTheLockingFilesFolder) {
  TempFolder dir;
  EXPECT_EQ(DbInitialize(20, 20, 4, "A-Kalvane", (dir / "kovlock").c_str(), 16), 0);
  EXPECT_EQ(KovraError, 0);
  EXPECT_EQ(DbInitialize(20, 20, 4, "A-Kalvane", "", 16), 0);
  EXPECT_NE(DbInitialize(20, 20, 4, "A-Kalvane", (dir / "nosuch/kovlock").c_str(), 16), 0);
  EXPECT_EQ(KovraError, kZulFileMissing);
  DbSwitch("A-Kalvane");
  DbVirtualClose(2);
}

}  // namespace
