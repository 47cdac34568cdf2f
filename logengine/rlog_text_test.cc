/*
 * Checks the splitting and joining of record texts, both through the two free functions on a raw
 * buffer and through RlogText on its own copy. A shared table of texts gives the expected offsets
 * and fields, and each text must come back unchanged after the join. Further tests cover a partial
 * restore, the length limit and a repeated split.
 */
#include "rlog_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// One text with what its split must give; offsets not listed are 0, as for absent fields.
struct SplitCase {
  const char* name;
  std::string text;
  RlogFieldOffsets offsets;
  std::vector<std::string> fields;  // fields 0.. as read after the split
};

// Puts a separator between parts and none after the last, so an empty last part yields a trailing
// separator: {"0", "P", ""} becomes five bytes less one, with the separators at 1 and 3.
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\x01" : "") + parts[i];
  return out;
}

const std::vector<SplitCase>& Cases() {
  static const std::vector<SplitCase> cases = {
      // Operation 3: digit, a five-character path, remedy, author, degree.
      {"AddRemedy", Join({"0", "Ab\x02 c", "Acon", "Hahn", "3"}), {0, 2, 8, 13, 18}, {"0", "Ab\x02 c", "Acon", "Hahn", "3"}},
      {"NoSeparator", "1", {}, {"1"}},
      {"Empty", "", {}, {""}},
      {"EmptyFields", Join({"0", "", "", "x"}), {0, 2, 3, 4}, {"0", "", "", "x"}},
      {"TrailingSeparatorIsAnEmptyLastField", Join({"0", "P", ""}), {0, 2, 4}, {"0", "P", ""}},
      {"TenFields", Join({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}),
       {0, 2, 4, 6, 8, 10, 12, 14, 16, 18},
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      // The tenth separator stays inside field 9.
      {"ElevenFields", Join({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}),
       {0, 2, 4, 6, 8, 10, 12, 14, 16, 18},
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9\x01" "10"}},
  };
  return cases;
}

TEST(RlogText, SplitsAndRejoinsEveryText) {
  for (const SplitCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string buffer = c.text;
    RlogFieldOffsets offsets;
    // Starts from a value no case expects, so an entry that the split fails to reset shows up.
    offsets.fill(77);
    GetRlogFieldOffsets(buffer.data(), offsets);
    EXPECT_EQ(offsets, c.offsets);
    for (size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(std::string(buffer.c_str() + offsets[i]), c.fields[i]) << "field " << i;
    }
    // The length leaves out the closing NUL, which would otherwise become a separator too.
    RestoreRlogSeparators(buffer.data(), c.text.size());
    EXPECT_EQ(buffer, c.text);

    RlogText text(c.text);
    for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(text.Field(static_cast<int>(i)), c.fields[i]);
    // An absent field reads as field 0.
    if (c.fields.size() < 10) {
      EXPECT_EQ(text.Field(9), c.fields[0]);
    }
    text.Join();
    EXPECT_EQ(text.Bytes(), c.text);
  }
}

TEST(RlogText, RestoringAShorterLengthLeavesLaterFieldsSplit) {
  std::string buffer = Join({"0", "path", "Acon", "Hahn"});
  const std::string original = buffer;
  RlogFieldOffsets offsets;
  GetRlogFieldOffsets(buffer.data(), offsets);
  // The separators stand at 1, 6 and 11. Seven bytes cover positions 0 to 6, so the first two come
  // back and the one at 11 stays NUL.
  RestoreRlogSeparators(buffer.data(), 7);  // through the separator after the path
  EXPECT_EQ(buffer.substr(0, 11), original.substr(0, 11));
  EXPECT_EQ(buffer[11], '\0');
  // The literal is cut before "Acon" because a hex escape would take the A as one more digit.
  EXPECT_EQ(std::string(buffer.c_str()), "0\x01" "path\x01" "Acon");
}

TEST(RlogText, TextAtItsFullLength) {
  // Nine one-byte fields, then field 9 filling the rest of the record's room.
  std::string full = Join({"0", "1", "2", "3", "4", "5", "6", "7", "8", ""});
  // The nine fields and their separators take 18 bytes, so the filling begins at offset 18.
  full += std::string(RlogText::kMaxLength - full.size(), 'z');
  ASSERT_EQ(full.size(), kRlogTextSize - 1);
  RlogText text(full);
  EXPECT_EQ(text.Split()[9], 18);
  EXPECT_EQ(text.Field(9).size(), RlogText::kMaxLength - 18);
  text.Join();
  EXPECT_EQ(text.Bytes(), full);

  // A longer text is cut where the record cuts it.
  RlogText longer(full + "overflow");
  EXPECT_EQ(longer.Bytes(), full);
}

TEST(RlogText, ReadsARecordsTextAndSplitsOnlyOnce) {
  RlogRecord record{};
  const std::string text = Join({"1", "Mind\x02 Fear", "Ars", "0"});
  // The record was zeroed, so a NUL follows the copied bytes and ends the text.
  memcpy(record.Text, text.data(), text.size());
  RlogText fields(record.Text);
  fields.Split();
  const RlogFieldOffsets first = fields.Offsets();
  fields.Split();
  EXPECT_EQ(fields.Offsets(), first);
  EXPECT_EQ(fields.Field(1), "Mind\x02 Fear");
  EXPECT_EQ(fields.Field(3), "0");
  // Index 10 lies past the offsets, hence empty text and not field 0.
  EXPECT_EQ(fields.Field(10), "");
}

}  // namespace
