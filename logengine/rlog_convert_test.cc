/*
 * Checks the path lookups, the association list reader and the whole record conversion against
 * small tables built from text sources. Before each test the fixture loads those sources into a
 * temporary directory, opens the tables and sets the global handles that the conversion reads its
 * remedies, authors and messages from. The conversion tests build a record from a list of fields,
 * convert it in place, split its text again and compare. What was reported is judged by two shared
 * things, LastRlogErrorMsgId and the growth of the temporary error stream, so both have to be
 * sampled or reset before a call.
 */
#include "rlog_convert.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_state.h"
#include "error_report.h"
#include "repertory_records.h"
#include "symptom_records.h"
#include "table.h"

namespace {

namespace fs = std::filesystem;

// Shared by two siblings of Kopf, one ending " A" and one " B".
const std::string kAlike = "Throbbing pain in the forehead on waking after a long sleep";

// Joins path levels in the stored form, with 0x02 between two spaces: S({"Mind", "Anxiety"}) gives
// "Mind \x02 Anxiety". A lone level comes back without a separator.
std::string S(std::initializer_list<std::string> levels) {
  std::string path;
  for (const std::string& level : levels) {
    if (!path.empty()) path += " \x02 ";
    path += level;
  }
  return path;
}

// Undoes the joining in Record: each 0x01 opens a new field, so n separators give n + 1 fields.
// Empty fields are kept, which matters for the reference rows whose field 3 is empty, and an empty
// text still gives one empty field.
std::vector<std::string> FieldsOf(const char* text) {
  std::vector<std::string> fields(1);
  for (const char* p = text; *p; ++p) {
    if (*p == '\x01') {
      fields.emplace_back();
    } else {
      fields.back() += *p;
    }
  }
  return fields;
}

// Builds a record whose text is the fields joined by 0x01. The record starts zeroed, so the copied
// text is followed by NULs up to the end of the buffer and whole-buffer comparisons are
// meaningful.
RlogRecord Record(int operation, const std::vector<std::string>& fields) {
  RlogRecord r{};
  r.RlogId = 42;
  r.Operation = static_cast<uint16_t>(operation);
  r.SymptomId = 0;
  r.User = 3;
  std::snprintf(r.Comment, sizeof r.Comment, "comment");
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) text += '\x01';
    text += fields[i];
  }
  // A failed EXPECT does not stop the function, so the copy below is bounded on its own and leaves
  // the last byte as the NUL.
  EXPECT_LT(text.size(), sizeof r.Text);
  std::memcpy(r.Text, text.data(), std::min(text.size(), sizeof r.Text - 1));
  return r;
}

// Compares the two buffers over their full size, not just up to the NUL, so bytes left behind the
// terminator by a conversion that was given up would count as a change. Going member by member
// keeps struct padding out of the result.
bool SameRecord(const RlogRecord& a, const RlogRecord& b) {
  return a.RlogId == b.RlogId && a.Operation == b.Operation && a.SymptomId == b.SymptomId && a.User == b.User &&
         std::memcmp(a.Text, b.Text, sizeof a.Text) == 0 && std::memcmp(a.Comment, b.Comment, sizeof a.Comment) == 0;
}

class Convert : public ::testing::Test {
 protected:
  // The tables must be loaded before they are opened, which the nested Load calls ensure. A failed
  // ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/rlog-convert-XXXXXX";
    dir_ = mkdtemp(pattern);
    const fs::path data = fs::path(__FILE__).parent_path() / "testdata";
    at_ = ZulOpenAt(Load("at", data / "convert_at.txt").c_str(), 0, 1);
    symptoms_ = ZulOpenSymptom(Load("symptom", data / "convert_symptom.txt").c_str(), 0, 1);
    RemedyTable = ZulOpenRemed(Load("remedy", data / "convert_remed.txt").c_str(), 0, 1);
    AuthorTable = ZulOpenAuthor(Load("author", data / "convert_author.txt").c_str(), 0, 1);
    // The engine's own message source is loaded here, not test data, so the table test can check
    // that each message number it expects has a text.
    MessageTable = MsgOpen(Load("message", fs::path(__FILE__).parent_path().parent_path() / "common" / "messages.txt").c_str(), 0, 1);
    ASSERT_NE(at_, 0u);
    ASSERT_NE(symptoms_, 0u);
    ASSERT_NE(RemedyTable, 0u);
    ASSERT_NE(AuthorTable, 0u);
    ASSERT_NE(MessageTable, 0u);
    errors_ = std::tmpfile();
    ASSERT_NE(errors_, nullptr);
  }
  void TearDown() override {
    // The stream is still null when SetUp stopped at an earlier ASSERT, and fclose must not be
    // given null.
    if (errors_ != nullptr) std::fclose(errors_);
    // Tables are closed before their directory is removed, and the global handles are then zeroed
    // so that nothing later uses a closed one.
    ZulCloseAllTables();
    RemedyTable = AuthorTable = MessageTable = 0;
    // With an error code remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the table tool to turn a text source into a table and answers the table's base path,
  // which the open calls take. The tool's failure is recorded without stopping, with the command
  // line in the message.
  std::string Load(const char* kind, const fs::path& source) {
    const std::string base = (dir_ / kind).string();
    const std::string command = std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + source.string();
    const int status = std::system(command.c_str());
    // std::system answers a wait status, not the exit code, so it has to be taken apart: the tool
    // must have exited normally and with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return base;
  }
  // Binary mode keeps the LF and CR LF line ends exactly as the test wrote them. The temporary
  // stream is closed at the end of its statement, so the content is on disk before the path is
  // returned.
  fs::path Write(const char* name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // The stream is only written to, so after the flush its position equals the number of bytes
  // reported so far. Callers compare two readings.
  long ErrorSize() {
    std::fflush(errors_);
    return std::ftell(errors_);
  }

  fs::path dir_;
  ZulHandle at_ = 0;
  ZulHandle symptoms_ = 0;
  std::FILE* errors_ = nullptr;
};

// Failing rows give the number of the first level without a match: "Psyche - Angst - Morgens"
// answers 3 although Morgens exists below Kopf - Schmerz, because the parent counts too. "10 - 20
// h" contains the separator itself and must still be found as one level. The new path comes back
// with " - " whichever separator the old one used.
TEST_F(Convert, FindAtNewTextWalksByParentAndTextInAnyCase) {
  struct Case {
    std::string path;
    int answer;
    std::string newPath;
  } cases[] = {
      {"Psyche - Angst", 0, "Mind - Anxiety"},
      {"psyche - ANGST", 0, "Mind - Anxiety"},
      {"Kopf - Angst", 0, "Head - Anxiety"},  // the same text under another parent
      {"Kopf \x02 Schmerz \x02 Morgens \x02 10 - 20 h", 0, "Head - Pain - Morning - 10 - 20 h"},
      {"Kopf - Schmerz - Morgens - 10 - 20 h", 0, "Head - Pain - Morning - 10 - 20 h"},
      {"Kopf - " + kAlike + " B", 0, "Head - Throbbing B"},
      {"Kopf - " + kAlike + " A", 0, "Head - Throbbing A"},
      {"Kopf - " + kAlike + " C", 2, ""},
      {"Kopf - " + kAlike, 2, ""},  // the common part alone is neither
      {"Psyche - Angst - Morgens", 3, ""},
      {"Nowhere - Angst", 1, ""},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    char buffer[kAtPathSize] = "unchanged";
    EXPECT_EQ(FindAtNewText(at_, 1, c.path.c_str(), buffer, sizeof buffer), c.answer) << c.path;
    if (c.answer == 0) {
      EXPECT_EQ(std::string(buffer), c.newPath) << c.path;
    }
  }
  // Five bytes hold four characters and the NUL, so "Mind - Anxiety" is cut to "Mind" while the
  // answer stays 0: a short buffer is no error.
  char small[5];
  ASSERT_EQ(FindAtNewText(at_, 1, "Psyche - Angst", small, sizeof small), 0);
  EXPECT_STREQ(small, "Mind");
}

// A level may be shortened here, so "Kopf - Schm" reaches node 21. The shared text of the two long
// siblings, which FindAtNewText refuses with 2, is accepted and gives the first of them, node 27.
TEST_F(Convert, FindAtEntryMatchesLevelsByTheirBeginning) {
  struct Case {
    std::string path;
    int answer;
    uint32_t node, parent;
    std::string text;
  } cases[] = {
      {"Kopf - Schm", 0, 21, 20, "Schmerz"},
      {"kopf - schmerz - MORG", 0, 22, 21, "Morgens"},
      {"Kopf", 0, 20, 0, "Kopf"},
      {"Kopf - " + kAlike + " B", 0, 28, 20, kAlike + " B"},
      {"Kopf - " + kAlike, 0, 27, 20, kAlike + " A"},  // the first that begins so
      {"Kopf - Xyz", 2, 0, 0, ""},
      {"Psyche - Angst - Abends", 3, 0, 0, ""},
      {"", 1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // Starting at 99 makes an expected 0, such as the parent of the top-level Kopf, proof that the
    // value was really written.
    uint32_t parent = 99, node = 99;
    uint16_t parentPosition = 99, position = 99;
    char text[101] = "";
    EXPECT_EQ(FindAtEntry(at_, c.path.c_str(), &parent, &parentPosition, text, &node, &position), c.answer) << c.path;
    if (c.answer != 0) continue;
    EXPECT_EQ(node, c.node) << c.path;
    EXPECT_EQ(position, 0) << c.path;
    EXPECT_EQ(parent, c.parent) << c.path;
    EXPECT_EQ(parentPosition, 0) << c.path;
    EXPECT_EQ(std::string(text), c.text) << c.path;
  }
  // With every address null the call serves as a plain test for existence.
  EXPECT_EQ(FindAtEntry(at_, "Kopf - Weh", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(Convert, LoadAssocTableReadsCodesOfEitherLineEnd) {
  // 24 characters is the longest code an entry can hold beside its NUL; 25 is the first length
  // that makes the line be skipped, tried on either side of the bar.
  const std::string code24(24, 'c');
  const std::string code25(25, 'c');
  // The first bar alone divides a line, so "a|b|c" maps a to "b|c". The 300-character line passes
  // the 254 limit and must not spill into the next one, and the last line counts without a line
  // end.
  const fs::path file = Write("remed.txt", "nux-v|nux.v\r\n"
                                           "calc|sulph\n"
                                           "no bar here\r\n"
                                           "|empty\n"
                                           "empty|\r\n"
                                           "\r\n" +
                                               code25 + "|long\n"
                                               "long|" +
                                               code25 + "\n"
                                               "ok|" +
                                               code24 + "\r\n" + std::string(300, 'x') + "|y\n"
                                               "a|b|c\n"
                                               "last|x");
  const std::optional<AssocList> list = LoadAssocTable(file.string());
  ASSERT_TRUE(list.has_value());
  std::vector<std::pair<std::string, std::string>> read;
  for (const AssocEntry& e : *list) read.emplace_back(e.OldCode, e.NewCode);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"nux-v", "nux.v"}, {"calc", "sulph"}, {"ok", code24}, {"a", "b|c"}, {"last", "x"}, {"", ""}};
  EXPECT_EQ(read, expected);

  // An empty file is a valid list holding just its end entry, which keeps it apart from a missing
  // file, where there is no list at all.
  const std::optional<AssocList> empty = LoadAssocTable(Write("empty.txt", "").string());
  ASSERT_TRUE(empty.has_value());
  ASSERT_EQ(empty->size(), 1u);
  EXPECT_STREQ((*empty)[0].OldCode, "");

  EXPECT_FALSE(LoadAssocTable((dir_ / "missing.txt").string()).has_value());
}

TEST_F(Convert, RewritesEachKindOfRecord) {
  // calc is listed twice: "gone" is not in the remedy table, so the search has to go on to sulph.
  // The author list does the same with nobody and kent, using CR LF.
  const std::optional<AssocList> remedies =
      LoadAssocTable(Write("remed.txt", "nux-v|nux.v\ncalc|gone\ncalc|sulph\n").string());
  const std::optional<AssocList> authors = LoadAssocTable(Write("author.txt", "bog|nobody\r\nbog|kent\r\n").string());
  ASSERT_TRUE(remedies && authors);

  // When field 3 is empty, lines starting with 2 or more name a level by its beginning and come
  // out as full paths marked 1: "2Weh" becomes "1Head - Ache" and "2Schm" becomes "1Head - Pain".
  // The 0 line passes unchanged, while "2Nothing", "1Psyche - Gone" and "4Deep" leave no line in
  // the result.
  const std::string lines = "2Weh\n1Psyche - Angst\n2Nothing\n0Head - Ache\n2Schm\n1Psyche - Gone\n3Morgens\n4Deep";
  // The other fields and the four separators take 14 characters, which leaves room for six more
  // below the limit of 10000. The new path must outgrow "Lang" by more than that to fail.
  const std::string tooLong(9980, 'n');  // the record's text at 9994
  using F = std::vector<std::string>;
  const F same;  // the record as it was
  // Rows name only what departs from the usual run with both lists, a symptom table and reports
  // on.
  struct Case {
    const char* name;
    int op;
    F fields;
    int answer;
    // Differs from op just where an operation 8 changes depth and becomes 9.
    int newOp;
    F expected;        // same: the record left as it was
    // Stays 0 in failing rows with reports off: the answer is still 1, but neither the message
    // number nor the error stream may change.
    long msg = 0;      // the entry written with reports on
    bool symptoms = true;
    bool lists = true;
    int report = 1;
  } cases[] = {
      {"op 1", 1, {"0", "Psyche - Angst", "acon", "kent"}, 0, 1, {"0", S({"Mind", "Anxiety"}), "acon", "kent"}},
      {"stored form, any case, user codes", 2, {"0", "PSYCHE \x02 angst", "rmd5", "aut5"}, 0, 2,
       {"0", S({"Mind", "Anxiety"}), "myrem", "myaut"}},
      {"catalogue codes mapped", 3, {"0", "Psyche - Angst", "nux-v", "bog", "x"}, 0, 3,
       {"0", S({"Mind", "Anxiety"}), "nux.v", "kent", "x"}},
      {"a mapping to a missing code is passed over", 3, {"0", "Psyche - Angst", "calc", "kent"}, 0, 3,
       {"0", S({"Mind", "Anxiety"}), "sulph", "kent"}},
      {"no lists", 3, {"0", "Psyche - Angst", "nux-v", "bog"}, 0, 3, {"0", S({"Mind", "Anxiety"}), "nux-v", "bog"},
       0, true, false},
      {"op 4 fields 3 and 4", 4, {"0", "Psyche - Angst", "rmd5", "rmd5", "aut5"}, 0, 4,
       {"0", S({"Mind", "Anxiety"}), "rmd5", "myrem", "myaut"}},
      {"op 14", 14, {"0", "Psyche - Angst", "rmd5", "aut5"}, 0, 14, {"0", S({"Mind", "Anxiety"}), "myrem", "myaut"}},
      {"op 15", 15, {"0", "Psyche - Angst", "rmd5", "aut5"}, 0, 15, {"0", S({"Mind", "Anxiety"}), "myrem", "myaut"}},
      {"op 7 keeps its codes", 7, {"0", "Psyche - Angst", "rmd5", "aut5"}, 0, 7,
       {"0", S({"Mind", "Anxiety"}), "rmd5", "aut5"}},
      {"rmd aut", 1, {"0", "Psyche - Angst", "rmd", "aut"}, 0, 1, {"0", S({"Mind", "Anxiety"}), "rmd", "aut"}},
      {"rmd0 aut0", 1, {"0", "Psyche - Angst", "rmd0", "aut0"}, 0, 1, {"0", S({"Mind", "Anxiety"}), "rmd0", "aut0"}},
      {"rmd100 aut100", 1, {"0", "Psyche - Angst", "rmd100", "aut100"}, 0, 1,
       {"0", S({"Mind", "Anxiety"}), "rmd100", "aut100"}},
      {"rmd5x aut5x", 1, {"0", "Psyche - Angst", "rmd5x", "aut5x"}, 0, 1,
       {"0", S({"Mind", "Anxiety"}), "rmd5x", "aut5x"}},
      {"rmd6: remedy 3166 does not exist", 1, {"0", "Psyche - Angst", "rmd6", "aut6"}, 0, 1,
       {"0", S({"Mind", "Anxiety"}), "rmd6", "aut6"}},

      {"references, field 3 empty", 5, {"0", "Kopf - Schmerz", "acon", "", lines}, 0, 5,
       {"0", S({"Head", "Pain"}), "acon", "",
        "1Head - Ache\n1Mind - Anxiety\n0Head - Ache\n1Head - Pain\n1Head - Pain - Morning"}},
      {"references of op 6", 6, {"0", "Kopf \x02 Schmerz", "acon", "", "2Weh"}, 0, 6,
       {"0", S({"Head", "Pain"}), "acon", "", "1Head - Ache"}},
      {"references, field 3 set", 6, {"0", "Kopf - Schmerz", "acon", "text", lines}, 0, 6,
       {"0", S({"Head", "Pain"}), "acon", "text", lines}},
      {"references without a symptom table", 5, {"0", "Kopf - Schmerz", "acon", "", lines}, 0, 5,
       {"0", S({"Head", "Pain"}), "acon", "", lines}, 0, false},

      {"redirect", 1, {"0", "Psyche - Fright", "acon", "kent"}, 0, 1, {"0", S({"Mind", "Anxiety"}), "acon", "kent"}},
      {"redirect, reports off", 1, {"0", "Psyche - Fright", "acon", "kent"}, 0, 1,
       {"0", S({"Mind", "Anxiety"}), "acon", "kent"}, 0, true, true, 0},
      {"no redirect without a symptom table", 1, {"0", "Psyche - Fright", "acon", "kent"}, 0, 1,
       {"0", S({"Mind", "Fear"}), "acon", "kent"}, 0, false},
      {"no redirect for op 8", 8, {"0", "Psyche - Fright", "x"}, 0, 8, {"0", S({"Mind", "Fear"}), "x"}},
      {"several references", 1, {"0", "Psyche - Worry", "acon", "kent"}, 1, 1, same, kMsgAtSeveralRedirects},
      {"several references, reports off", 1, {"0", "Psyche - Worry", "acon", "kent"}, 1, 1, same, 0, true, true, 0},
      {"missing target", 1, {"0", "Psyche - Grief", "acon", "kent"}, 1, 1, same, kMsgAtRedirectMissing},
      {"plain-text field B", 1, {"0", "Psyche - Sorrow", "acon", "kent"}, 0, 1,
       {"0", S({"Mind", "Sorrow"}), "acon", "kent"}},
      {"digit above the level", 1, {"0", "Psyche - Dread", "acon", "kent"}, 0, 1,
       {"0", S({"Mind", "Dread"}), "acon", "kent"}},

      {"deleted", 1, {"0", "Psyche - Gone", "rmd5", "aut5"}, 0, 1, same},
      {"empty new path", 1, {"0", "Psyche - Blank", "rmd5", "aut5"}, 0, 1, same},
      {"no node", 1, {"0", "Nowhere - Angst", "acon", "kent"}, 1, 1, same, kMsgAtPathNotFound},
      {"chapter without a node", 1, {"0", "Nowhere", "acon", "kent"}, 1, 1, same, kMsgAtPathNotFound},
      {"no node, reports off", 1, {"0", "Nowhere - Angst", "acon", "kent"}, 1, 1, same, 0, true, true, 0},

      {"partial path", 1, {"0", "Kopf - Schmerz - Morgens - Abends - spät", "acon", "kent"}, 0, 1,
       {"0", S({"Head", "Pain", "Morning", "Abends", "spät"}), "acon", "kent"}},
      {"partial path, reports off", 1, {"0", "Kopf - Schmerz - Morgens - Abends - spät", "acon", "kent"}, 1, 1,
       same, 0, true, true, 0},
      {"partial path, stored form", 1, {"0", "Kopf \x02 Schmerz \x02 Abends", "acon", "kent"}, 0, 1,
       {"0", S({"Head", "Pain", "Abends"}), "acon", "kent"}},
      {"partial path after a range", 1, {"0", "Kopf - Schmerz - Morgens - 10 - 20 h - links", "acon", "kent"}, 0, 1,
       {"0", S({"Head", "Pain", "Morning", "10 - 20 h", "links"}), "acon", "kent"}},
      {"partial path after a hyphenated word", 1, {"0", "Kopf - Schmerz - Stirn-seite - links", "acon", "kent"}, 0, 1,
       {"0", S({"Head", "Pain", "Stirn-seite", "links"}), "acon", "kent"}},

      {"op 8 deeper", 8, {"0", "Psyche - Tief", "x"}, 0, 9, {"0", "Mind", "x"}},
      {"op 8 shallower", 8, {"0", "Kopf - Schmerz - Flach", "x"}, 0, 9, {"0", "Kopf", "x"}},
      {"op 8 shallower, stored form", 8, {"0", "Kopf \x02 Schmerz \x02 Flach", "x"}, 0, 9, {"0", "Kopf", "x"}},
      {"op 8 on a chapter", 8, {"0", "Alt", "x"}, 1, 8, same, kMsgAtPathNotFound},
      {"op 8 on a chapter, reports off", 8, {"0", "Alt", "x"}, 1, 8, same, 0, true, true, 0},

      {"op 16", 16, {"0", "Psyche - Angst", "Kopf - Schmerz"}, 0, 16, {"0", "Psyche - Angst", "Head \x02 Pain"}},
      {"op 17, stored form", 17, {"0", "Psyche - Angst", "Kopf \x02 Weh"}, 0, 17, {"0", "Psyche - Angst", "Head \x02 Ache"}},
      {"op 17 without a node", 17, {"0", "Psyche - Angst", "Kopf - Nichts"}, 0, 17, same},

      {"too long", 6, {"0", "Lang", "acon", "x", tooLong}, 1, 6, same, kMsgAtTextTooLong},
      {"too long, reports off", 6, {"0", "Lang", "acon", "x", tooLong}, 1, 6, same, 0, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RlogRecord record = Record(c.op, c.fields);
    // The conversion rewrites its argument, so the comparison needs a copy taken beforehand.
    const RlogRecord stored = record;
    const long before = ErrorSize();
    // The number is global and would otherwise carry over from the preceding row.
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(ConvertRlogToNewRepertory(c.symptoms ? symptoms_ : 0, at_, record, errors_, 0, c.report,
                                        c.lists ? &*remedies : nullptr, c.lists ? &*authors : nullptr),
              c.answer);
    EXPECT_EQ(record.Operation, c.newOp);
    // An empty list can stand for "unchanged" without being mistaken for a result, since FieldsOf
    // gives at least one field even for an empty text.
    if (c.expected.empty()) {
      EXPECT_TRUE(SameRecord(record, stored));
    } else {
      EXPECT_EQ(FieldsOf(record.Text), c.expected);
      EXPECT_EQ(record.RlogId, stored.RlogId);
      EXPECT_STREQ(record.Comment, stored.Comment);
    }
    EXPECT_EQ(LastRlogErrorMsgId, c.msg);
    if (c.msg != 0) {
      EXPECT_GT(ErrorSize(), before);
      EXPECT_FALSE(RlogMessageText(c.msg).empty());
    } else {
      EXPECT_EQ(ErrorSize(), before);
    }
  }
}

// A null error file stops the entry from being written, not the report itself: the message number
// is still set, and the failed conversion leaves the record alone. Null association lists are
// accepted in the same call.
TEST_F(Convert, ReportsWithoutAnErrorFileAndKeepsTheRecord) {
  RlogRecord record = Record(1, {"0", "Psyche - Worry", "acon", "kent"});
  const RlogRecord stored = record;
  LastRlogErrorMsgId = 0;
  EXPECT_EQ(ConvertRlogToNewRepertory(symptoms_, at_, record, nullptr, 0, 1, nullptr, nullptr), 1);
  EXPECT_EQ(LastRlogErrorMsgId, kMsgAtSeveralRedirects);
  EXPECT_TRUE(SameRecord(record, stored));
}

// An entry with an empty code ends neither search; only the end entry does.
TEST_F(Convert, AssociationSearchesEndAtTheEndEntryAlone) {
  // Built by hand because LoadAssocTable skips lines with an empty code. For calc the search
  // passes the empty new code and the empty old code and takes sulph; acon, placed behind the end
  // entry, would give away a search that ran on and took a later match. The authors follow the
  // same pattern with kent and myaut.
  const AssocList remedies = {{"calc", ""}, {"", "acon"}, {"calc", "sulph"}, {"", ""}, {"calc", "acon"}};
  const AssocList authors = {{"bog", ""}, {"", "kent"}, {"bog", "kent"}, {"", ""}, {"bog", "myaut"}};
  RlogRecord record = Record(1, {"0", "Psyche - Angst", "calc", "bog"});
  ASSERT_EQ(ConvertRlogToNewRepertory(symptoms_, at_, record, errors_, 0, 1, &remedies, &authors), 0);
  EXPECT_EQ(FieldsOf(record.Text), (std::vector<std::string>{"0", S({"Mind", "Anxiety"}), "sulph", "kent"}));
}

}  // namespace
