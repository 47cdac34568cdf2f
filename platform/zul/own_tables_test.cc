// The six kinds of our own layout: the codec, the two keys, the files of
// each kind, and zultool's round trip through every kind's name.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "own_records.h"
#include "table.h"
#include "test_kind.h"

namespace {

namespace fs = std::filesystem;

// Builds a record from zeroed memory and copies at most 255 characters, so Text ends in a NUL even
// when the given text is longer.
OwnRecord Own(uint32_t id, uint32_t owner, const char* text) {
  OwnRecord r{};
  r.Id = id;
  r.Owner = owner;
  std::strncpy(r.Text, text, sizeof r.Text - 1);
  return r;
}

std::string Packed(const OwnRecord& r) {
  std::string out;
  ZulPackOwn(r, out);
  return out;
}

// A view and not a copy: the string must live as long as the span is used. A temporary such as
// Packed(full) lasts until the end of the full expression, which covers the unpack call.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(OwnCodec, PacksFieldByFieldAndRoundTrips) {
  const OwnRecord r = Own(0x01020304, 7, "Fever");
  const std::string packed = Packed(r);
  // The numbers are stored low byte first, and 4 + 4 + 2 + 5 gives the 15 bytes. The count is
  // passed because the literal contains NULs, and the literal is split because the F of "Fever"
  // would otherwise be read as part of the hex escape before it.
  EXPECT_EQ(packed, std::string("\x04\x03\x02\x01\x07\x00\x00\x00\x05\x00" "Fever", 15));
  // The old text is longer than the new one: without the clearing in unpack the result would read
  // "Feverover from before".
  OwnRecord back = Own(9, 9, "left over from before");
  ASSERT_TRUE(ZulUnpackOwn(Bytes(packed), back));
  EXPECT_EQ(back.Id, r.Id);
  EXPECT_EQ(back.Owner, 7u);
  EXPECT_STREQ(back.Text, "Fever");

  // A full text of 255 characters, and bytes that are not a record.
  const OwnRecord full = Own(1, 2, std::string(255, 'x').c_str());
  ASSERT_TRUE(ZulUnpackOwn(Bytes(Packed(full)), back));
  EXPECT_EQ(std::string(back.Text), std::string(255, 'x'));
  // In turn: input cut in the middle of the length, one byte too many, a length of 256 (bytes 00
  // 01), and a length of 2 whose second character is a NUL.
  for (const std::string& bad : {packed.substr(0, 9), packed + "!", std::string("\1\0\0\0\0\0\0\0\0\1", 10),
                                 std::string("\1\0\0\0\0\0\0\0\2\0a\0", 12)}) {
    EXPECT_FALSE(ZulUnpackOwn(Bytes(bad), back)) << bad.size();
  }
}

TEST(OwnCodec, TextFormRoundTripsAndNamesItsFields) {
  const OwnRecord r = Own(12, 3, "Tab\there | and a line\nbreak");
  std::string line;
  ZulOwnToLine(r, line);
  // Tab and line feed are escaped because they separate fields and lines; the bar has no such role
  // and stays as it is.
  EXPECT_EQ(line, "12\t3\tTab\\x{09}here | and a line\\x{0A}break");
  OwnRecord back{};
  std::string error;
  ASSERT_TRUE(ZulOwnFromLine(line, back, error)) << error;
  // Comparing the packed forms covers all three fields at once.
  EXPECT_EQ(Packed(back), Packed(r));

  // Each line breaks one rule, and the error must name the field or count at fault: a missing
  // text, a letter in a number, a value one above the 32-bit limit, a text one character too long,
  // and a fourth field.
  struct Case {
    std::string line, error;
  } cases[] = {
      {"1\t2", "TEXT"},
      {"x\t2\tt", "ID"},
      {"1\t4294967296\tt", "OWNER"},
      {"1\t2\t" + std::string(256, 'a'), "TEXT"},
      {"1\t2\tt\textra", "4 fields"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ZulOwnFromLine(c.line, back, error)) << c.line;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
  }
}

// Ties a kind's expected name and extensions to its own calls, so a wrapper that passes the wrong
// kind shows up as a wrong file. The kind is held as a function and is therefore built only when a
// test calls it.
struct KindCase {
  const ZulRecordKind& (*kind)();
  const char* name;
  const char* dataExt;
  const char* indexExt;
  ZulHandle (*create)(const char*, int, int);
  ZulHandle (*open)(const char*, int, int);
  int (*rebuild)(const char*, int, int);
};

const KindCase kKinds[] = {
    {ZulPatientKind, "patient", ".da1", ".id3", ZulCreatePatient, ZulOpenPatient, ZulRebuildPatient},
    {ZulConsultationKind, "consultation", ".da4", ".id4", ZulCreateConsultation, ZulOpenConsultation,
     ZulRebuildConsultation},
    {ZulDiagKind, "diag", ".da5", ".id5", ZulCreateDiag, ZulOpenDiag, ZulRebuildDiag},
    {ZulPremKind, "prem", ".da6", ".id6", ZulCreatePrem, ZulOpenPrem, ZulRebuildPrem},
    {ZulDefDiagKind, "defdiag", ".dat", ".idx", ZulCreateDefDiag, ZulOpenDefDiag, ZulRebuildDefDiag},
    {ZulKeynoteKind, "keynote", ".dat", ".idx", ZulCreateKeynote, ZulOpenKeynote, ZulRebuildKeynote},
};

class OwnTableTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, and before dir_ is destroyed, so no table stays open
  // beyond its folder.
  void TearDown() override { ZulCloseAllTables(); }
  // Walks the whole table along one key and collects the Ids. Any code other than 0 ends the walk,
  // so an error appears as a list that is too short.
  static std::vector<uint32_t> Ids(ZulHandle h, int key) {
    std::vector<uint32_t> ids;
    OwnRecord r{};
    for (int rc = ZulFindFullOwn(h, &r, key, kZulFirst); rc == 0; rc = ZulFindFullOwn(h, &r, key, kZulNext)) {
      ids.push_back(r.Id);
    }
    return ids;
  }
  TempFolder dir_;
};

TEST_F(OwnTableTest, EachKindHasItsFilesKeysAndRebuild) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    const ZulRecordKind* named = ZulKindByName(k.name);
    ASSERT_NE(named, nullptr) << "registered under its name";
    EXPECT_STREQ(named->dataExt, k.dataExt);
    EXPECT_STREQ(named->indexExt, k.indexExt);
    const std::string base = dir_ / k.name;
    ZulHandle h = k.create(base.c_str(), 1, 1);
    ASSERT_NE(h, 0u) << KovraError;
    EXPECT_TRUE(fs::exists(base + k.dataExt));
    EXPECT_TRUE(fs::exists(base + k.indexExt));
    // Saved in neither key's order, so the lists below can only come from the indexes. By key 1,
    // owner 1 gives 9 first, then owner 2 gives "a" (1, 3) and "b" (5).
    for (const OwnRecord& r : {Own(5, 2, "b"), Own(1, 2, "a"), Own(9, 1, "z"), Own(3, 2, "a")}) {
      ASSERT_EQ(ZulSaveOwn(h, &r, kZulAdd), 0) << r.Id;
    }
    // Key 0 unique; key 1 (owner, text) keeps duplicates in record order.
    const OwnRecord taken = Own(5, 7, "other");
    // Owner and text are new here and only Id 5 is taken, so the refusal comes from key 0.
    EXPECT_EQ(ZulSaveOwn(h, &taken, kZulAdd), kZulDuplicateKey);
    EXPECT_EQ(Ids(h, 0), (std::vector<uint32_t>{1, 3, 5, 9}));
    EXPECT_EQ(Ids(h, 1), (std::vector<uint32_t>{9, 1, 3, 5}));
    // Key 1 does not contain Id, so 0 will do for the search; the find then fills in the real Id,
    // 5.
    OwnRecord key = Own(0, 2, "b");
    ASSERT_EQ(ZulFindFullOwn(h, &key, 1, kZulEqual), 0);
    EXPECT_EQ(key.Id, 5u);
    // Deletes the record the find has just stopped on, so 5 is absent from the list after the
    // rebuild.
    ASSERT_EQ(ZulDeleteOwn(h), 0);
    DbCloseFile(h);

    // The rebuild makes the index again from the data file alone.
    fs::remove(base + k.indexExt);
    EXPECT_EQ(k.open(base.c_str(), 0, 1), 0u);
    EXPECT_EQ(KovraError, kZulFileMissing);
    EXPECT_EQ(k.rebuild(base.c_str(), 0, 1), 0);
    EXPECT_EQ(ZulCheckTable(k.kind(), base.c_str()), 0);
    h = k.open(base.c_str(), 0, 1);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Ids(h, 1), (std::vector<uint32_t>{9, 1, 3}));
    DbCloseFile(h);

    // No data file: 12, in the answer and in KovraError.
    const std::string none = dir_ / (std::string("none_") + k.name);
    // Reset first, so that the code seen afterwards was set by this rebuild and is not left from
    // the failed open above.
    KovraError = 0;
    EXPECT_EQ(k.rebuild(none.c_str(), 0, 1), kZulFileMissing);
    EXPECT_EQ(KovraError, kZulFileMissing);
  }
}

TEST_F(OwnTableTest, ThePatientTablesShareOneBase) {
  const std::string base = dir_ / "patient";
  ZulHandle tables[] = {ZulCreatePatient(base.c_str(), 1, 1), ZulCreateConsultation(base.c_str(), 1, 1),
                        ZulCreateDiag(base.c_str(), 1, 1), ZulCreatePrem(base.c_str(), 1, 1)};
  for (size_t i = 0; i < std::size(tables); ++i) {
    ASSERT_NE(tables[i], 0u) << i;
    // Each table gets an Id of its own, 1 to 4, while all four are open; a shared file would show
    // up as a foreign Id or a missing one.
    const OwnRecord r = Own(static_cast<uint32_t>(i + 1), 0, "one");
    ASSERT_EQ(ZulSaveOwn(tables[i], &r, kZulAdd), 0);
  }
  for (size_t i = 0; i < std::size(tables); ++i) {
    EXPECT_EQ(Ids(tables[i], 0), (std::vector<uint32_t>{static_cast<uint32_t>(i + 1)})) << i;
  }
  // A handle of another kind is refused.
  ZulHandle message = ZulCreateTable(ZulMessageKind(), (dir_ / "m").c_str(), 1, 1);
  OwnRecord r{};
  EXPECT_EQ(ZulFindFullOwn(message, &r, 0, kZulFirst), kZulBadHandle);
  EXPECT_EQ(ZulSaveOwn(message, &r, kZulAdd), kZulBadHandle);
}

// zultool: load, dump, check and rebuild under every kind's name.
int Shell(const std::string& command) {
  // The value from system is a wait status and not the exit code. A command that did not exit
  // normally gives -1, which no exit code can equal.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(OwnTableTest, ZultoolRoundTripsEveryKind) {
  // The Ids 3, 1, 2 are in no key's order, so an equal dump shows that records come out as they
  // were loaded. The lines also cover an escaped line break and an empty text, which keeps its
  // tab.
  const std::string lines = "3\t0\tAnna Berg\n1\t3\tFever\\x{0D}\\x{0A}at night\n2\t3\t\n";
  const std::string in = dir_ / "in.txt", out = dir_ / "out.txt";
  std::ofstream(in, std::ios::binary) << "# a comment\n" << lines;
  const std::string tool = ZULTOOL_PATH;
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string base = dir_ / (std::string("t_") + k.name);
    ASSERT_EQ(Shell(tool + " load " + k.name + " " + base + " <" + in), 0);
    ASSERT_EQ(Shell(tool + " dump " + k.name + " " + base + " >" + out), 0);
    EXPECT_EQ(Slurp(out), lines);
    EXPECT_EQ(Shell(tool + " check " + k.name + " " + base), 0);
    fs::remove(base + k.indexExt);
    // Without its index file the table must fail the check; the expected message is kept out of
    // the test output. The rebuild then has to make the same check pass.
    EXPECT_NE(Shell(tool + " check " + k.name + " " + base + " 2>/dev/null"), 0);
    EXPECT_EQ(Shell(tool + " rebuild " + k.name + " " + base), 0);
    EXPECT_EQ(Shell(tool + " check " + k.name + " " + base), 0);
    ASSERT_EQ(Shell(tool + " help " + k.name + " >" + out), 0);
    for (const char* field : {"ID", "OWNER", "TEXT"}) EXPECT_NE(Slurp(out).find(field), std::string::npos);
  }
}

}  // namespace
