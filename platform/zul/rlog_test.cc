/*
 * Checks the log kind first as a codec, then as a table. The RlogCodec tests take records made by
 * Log through the packed form, the text line and the date key without touching a file. The
 * RlogTable tests save records in a temporary folder, rebuild and reopen the table, and then find
 * and delete through the typed calls; there the handle remembers the current record between a find
 * and the next step or delete.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rlog_records.h"
#include "table.h"
#include "test_kind.h"

namespace {

// The record starts zeroed and the text is copied without a NUL, so text may have at most 10000
// characters for a zero to remain behind it.
RlogRecord Log(int32_t id, uint32_t date, uint32_t time, uint16_t op, const std::string& text) {
  RlogRecord r{};
  r.RlogId = id;
  r.Date = date;
  r.Time = time;
  r.Operation = op;
  r.SymptomId = 4711;
  r.User = 7;
  r.Word0 = 0xBEEF;
  strcpy(r.Comment, "comment");
  memcpy(r.Text, text.data(), text.size());
  return r;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Compares texts up to their NUL and leaves out padding, unlike a memcmp of whole records.
void ExpectSame(const RlogRecord& a, const RlogRecord& b) {
  EXPECT_EQ(a.RlogId, b.RlogId);
  EXPECT_EQ(a.Operation, b.Operation);
  EXPECT_EQ(a.Date, b.Date);
  EXPECT_EQ(a.Time, b.Time);
  EXPECT_EQ(a.SymptomId, b.SymptomId);
  EXPECT_EQ(a.User, b.User);
  EXPECT_EQ(a.Word0, b.Word0);
  EXPECT_STREQ(a.Comment, b.Comment);
  EXPECT_STREQ(a.Text, b.Text);
}

TEST(RlogCodec, PacksTheHeadAtItsOffsetsAndTheTextAfterIt) {
  // The literals are split because a hex escape takes in every hex digit that follows: "\x01Acon"
  // would read the A and c as part of the number.
  const RlogRecord r = Log(0x01020304, 738000, 3600, 3, "0\x01" "Head\x02 Pain\x01" "Acon\x01" "Hahn\x01" "2");
  std::string bytes;
  ZulRlogKind().pack(&r, bytes);
  const size_t textLength = strlen(r.Text);
  ASSERT_EQ(bytes.size(), 288 + textLength);
  // Word0 is 0xBEEF, stored low byte first.
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xEF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 0x04);
  EXPECT_EQ(static_cast<uint8_t>(bytes[7]), 0x01);
  EXPECT_EQ(bytes[8], 3);
  // 4711 is 0x1267, so the byte at 20 is 0x67.
  EXPECT_EQ(static_cast<uint8_t>(bytes[20]), 4711 & 0xFF);
  EXPECT_EQ(bytes[27], 7);
  EXPECT_EQ(static_cast<uint8_t>(bytes[28]), textLength);
  EXPECT_EQ(bytes.substr(32, 8), std::string("comment\0", 8));
  EXPECT_EQ(bytes.substr(288), std::string(r.Text));

  RlogRecord back;
  ASSERT_TRUE(ZulRlogKind().unpack(Bytes(bytes), &back));
  ExpectSame(r, back);
  // One byte short, the rest no longer matches the stored length; at 100 bytes the record ends
  // inside the comment.
  EXPECT_FALSE(ZulRlogKind().unpack(Bytes(bytes.substr(0, bytes.size() - 1)), &back));
  EXPECT_FALSE(ZulRlogKind().unpack(Bytes(bytes.substr(0, 100)), &back));
}

TEST(RlogCodec, TextAndCommentAtTheirFullLengths) {
  // Text and comment are filled up to their last byte, which stays zero, so 10000 and 255
  // characters must come back whole.
  RlogRecord r = Log(1, 1, 1, 7, std::string(kRlogTextSize - 1, 'x'));
  memset(r.Comment, 'c', sizeof r.Comment - 1);
  std::string bytes;
  ZulRlogKind().pack(&r, bytes);
  RlogRecord back;
  ASSERT_TRUE(ZulRlogKind().unpack(Bytes(bytes), &back));
  EXPECT_EQ(strlen(back.Text), kRlogTextSize - 1);
  EXPECT_EQ(strlen(back.Comment), 255u);

  std::string line, error;
  ZulRlogKind().toLine(&r, line);
  ASSERT_TRUE(ZulRlogKind().fromLine(line, &back, error)) << error;
  ExpectSame(r, back);
}

TEST(RlogCodec, LineRoundTripKeepsSeparatorsAndRejectsBadFields) {
  // A negative id and the last second of a day, 86399, test the signed and the plain number
  // fields.
  const RlogRecord r = Log(-5, 738001, 86399, 18, "1\x01" "A\x02 B\x01" "12\x01" "34");
  std::string line, error;
  ZulRlogKind().toLine(&r, line);
  // The separators are written as escapes, so no raw 0x01 may appear in the line.
  EXPECT_EQ(line.find('\x01'), std::string::npos);
  RlogRecord back;
  ASSERT_TRUE(ZulRlogKind().fromLine(line, &back, error)) << error;
  ExpectSame(r, back);
  // Three of the nine fields are not enough; the next line has all nine but a letter for the
  // operation, and the error must name that field.
  EXPECT_FALSE(ZulRlogKind().fromLine("1\t2\t3", &back, error));
  EXPECT_FALSE(ZulRlogKind().fromLine("1\tx\t3\t4\t5\t6\t7\tc\tt", &back, error));
  EXPECT_NE(error.find("OPERATION"), std::string::npos);
}

TEST(RlogCodec, DateKeyOrdersByDateTimeThenOperation) {
  struct Case {
    uint32_t date, time;
    uint16_t op;
  };
  // The first pair shows that the date outweighs even the highest time. The last date, 0x01000000,
  // would sort before 6 if the key held its low byte first.
  const Case ordered[] = {{5, 0xFFFFFFFF, 18}, {6, 0, 1}, {6, 0, 2}, {6, 1, 1}, {0x01000000, 0, 0}};
  std::string previous;
  for (const Case& c : ordered) {
    const RlogRecord r = Log(1, c.date, c.time, c.op, "");
    std::string key;
    ZulRlogKind().keys[2].build(&r, key);
    EXPECT_LT(previous, key) << c.date << " " << c.time << " " << c.op;
    previous = key;
  }
  EXPECT_TRUE(ZulRlogKind().keys[0].unique);
  EXPECT_FALSE(ZulRlogKind().keys[2].unique);
}

class RlogTable : public ::testing::Test {
 protected:
  // Closes the tables before dir_ is destroyed.
  void TearDown() override { ZulCloseAllTables(); }
  TempFolder dir_;
};

TEST_F(RlogTable, SavesFindsByBothKeysAndSurvivesReopenAndRebuild) {
  const std::string base = dir_ / "own";
  ZulHandle h = ZulCreateRlog(base.c_str(), 0, 1, 3);
  ASSERT_NE(h, 0u);
  // Two records of the same second and operation: key 2 holds both.
  for (const RlogRecord& r : {Log(3, 700, 10, 3, "0\x01" "c"), Log(1, 700, 10, 3, "0\x01" "a"),
                              Log(2, 699, 50, 1, "0\x01" "b")}) {
    ASSERT_EQ(ZulSaveRlog(h, &r, kZulAdd), 0);
  }
  // Id 2 is taken, and key 0 is unique, so the add fails although date and time differ.
  const RlogRecord clash = Log(2, 1, 1, 1, "");
  EXPECT_EQ(ZulSaveRlog(h, &clash, kZulAdd), kZulDuplicateKey);
  DbCloseFile(h);
  ASSERT_EQ(ZulRebuildRlog(base.c_str(), 0, 1), 0);

  h = ZulOpenRlog(base.c_str(), 0, 1);
  ASSERT_NE(h, 0u);
  RlogRecord r;
  ZulClearRlog(&r);
  // The last record by key 0 is the one with the highest id, though it was saved first.
  ASSERT_EQ(ZulFindFullRlog(h, &r, 0, kZulLast), 0);
  EXPECT_EQ(r.RlogId, 3);
  EXPECT_STREQ(r.Text, "0\x01" "c");

  std::vector<int> ids;
  ZulClearRlog(&r);
  // Time and operation stay 0, so the search starts at the beginning of day 700 and passes over
  // the record of day 699.
  r.Date = 700;
  for (int rc = ZulFindFullRlog(h, &r, 2, kZulAtOrAfter); rc == 0; rc = ZulFindFullRlog(h, &r, 2, kZulNext)) {
    ids.push_back(r.RlogId);
  }
  EXPECT_EQ(ids, (std::vector<int>{3, 1}));  // same key: in the order saved

  ZulClearRlog(&r);
  r.RlogId = 1;
  ASSERT_EQ(ZulFindFullRlog(h, &r, 0, kZulEqual), 0);
  // Removes the record just found, id 1, so the same search then fails and two records remain.
  ASSERT_EQ(ZulDeleteRlog(h), 0);
  EXPECT_EQ(ZulFindFullRlog(h, &r, 0, kZulEqual), kZulEndOfTable);
  EXPECT_EQ(DbCountEntries(h), 2);
}

TEST_F(RlogTable, TypedCallsCheckTheirHandleAndMissingFiles) {
  // A valid handle of a different kind, which find, save and delete must each refuse.
  ZulHandle other = ZulCreateTable(TestKind(), (dir_ / "other").c_str(), 1, 1);
  RlogRecord r{};
  EXPECT_EQ(ZulFindFullRlog(other, &r, 0, kZulFirst), kZulBadHandle);
  EXPECT_EQ(ZulSaveRlog(other, &r, kZulAdd), kZulBadHandle);
  EXPECT_EQ(ZulDeleteRlog(other), kZulBadHandle);
  // A failed open answers 0, and KovraError holds the reason.
  EXPECT_EQ(ZulOpenRlog((dir_ / "none").c_str(), 0, 1), 0u);
  EXPECT_EQ(KovraError, kZulFileMissing);
  EXPECT_EQ(ZulRebuildRlog((dir_ / "none").c_str(), 0, 1), kZulFileMissing);
}

}  // namespace
