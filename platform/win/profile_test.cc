/*
 * Runs the private-profile calls against real INI files and holds them to exact bytes and exact
 * answers. Reads go through a table of requests on one shared text, which is possible because
 * reading leaves the file as it was; integer reads and file lookup have tests of their own. Writes
 * go through a table of before and after texts, with a new folder for each case so that no result
 * leaks into the next. The last tests join both halves by reading written values back, and check
 * that a refused write creates no file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "test_util.h"
#include "win.h"

using namespace std::string_view_literals;

namespace {

// The text mixes CRLF and bare LF line ends, and its last line has no line end at all, so a reader
// that splits on only one form fails some case. Language stands in two sections with different
// values (1 and 2), which shows whether a lookup stays inside its section.
constexpr const char* kIni =
    "; settings of the family\r\n"
    "[System section]\r\n"
    "Language=1\r\n"
    "  DateFormat =  dd.mm.yyyy  \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    ";Hidden=1\r\n"
    "NoEquals\r\n"
    "Number= -42xyz\r\n"
    "\r\n"
    "[fonts]\n"
    "Face=ms sans serif\n"
    "Language=2\n"
    "[ Spaced ]\r\n"
    "k=v";

// A null key asks for the section's key names and a null section for the section names; a null
// section wins even when a key is given. A null default counts as an empty one.
struct ReadCase {
  const char* section;
  const char* key;
  const char* defaultValue;
  uint32_t size;
  // A string_view made with the sv suffix keeps embedded NULs, which a plain C string would cut at
  // the first one; the name lists could not be written otherwise.
  std::string_view expected;  // the buffer's first bytes; the rest stays untouched
  // The closing NUL is not counted. In a list the NUL after each name is counted but the final one
  // is not: System section, fonts and Spaced give 15 + 6 + 7 = 28.
  uint32_t answer;
};

// Names match in any case and without their outer blanks. A value loses its outer blanks and then
// one matching pair of quotes, so blanks inside quotes survive and a lone quote stays. A key that
// is present but empty answers empty, not the default. The default loses only trailing blanks:
// "abc   " gives 3 characters, "  abc" gives 5.
const ReadCase kReadCases[] = {
    {"System section", "Language", "9", 64, "1\0"sv, 1},
    {"SYSTEM SECTION", "language", "9", 64, "1\0"sv, 1},
    {" System section ", " DateFormat ", "", 64, "dd.mm.yyyy\0"sv, 10},
    {"System section", "Quoted", "", 64, "  padded  \0"sv, 10},
    {"System section", "Single", "", 64, "x\0"sv, 1},
    {"System section", "Half", "", 64, "\"open\0"sv, 5},
    {"System section", "Empty", "def", 64, "\0"sv, 0},
    {"System section", ";Hidden", "d", 64, "d\0"sv, 1},
    {"System section", "Hidden", "d", 64, "d\0"sv, 1},
    {"System section", "NoEquals", "z", 64, "z\0"sv, 1},
    {"System section", "Missing", "abc   ", 64, "abc\0"sv, 3},
    {"System section", "Missing", "  abc", 64, "  abc\0"sv, 5},
    {"System section", "Missing", nullptr, 64, "\0"sv, 0},
    {"No section", "Language", "dflt", 64, "dflt\0"sv, 4},
    {"fonts", "Face", "", 64, "ms sans serif\0"sv, 13},
    {"Fonts", "Language", "", 64, "2\0"sv, 1},
    {"spaced", "K", "", 64, "v\0"sv, 1},
    // Truncation: size - 1 characters, answer size - 1.
    {"System section", "DateFormat", "", 5, "dd.m\0"sv, 4},
    {"System section", "DateFormat", "", 11, "dd.mm.yyyy\0"sv, 10},
    {"System section", "DateFormat", "", 1, "\0"sv, 0},
    {"System section", "Missing", "long default", 5, "long\0"sv, 4},
    // Key lists: each key NUL-ended, a final NUL; cut: two NULs, size - 2.
    {"System section", nullptr, "", 128,
     "Language\0DateFormat\0Quoted\0Single\0Half\0Empty\0Number\0\0"sv, 52},
    {"system section", nullptr, "", 10, "Language\0\0"sv, 8},
    {"system section", nullptr, "", 12, "Language\0D\0\0"sv, 10},
    {"No section", nullptr, "", 8, "\0\0"sv, 0},
    // Section lists.
    {nullptr, nullptr, "", 64, "System section\0fonts\0Spaced\0\0"sv, 28},
    {nullptr, "Language", "", 64, "System section\0fonts\0Spaced\0\0"sv, 28},
    {nullptr, nullptr, "", 8, "System\0\0"sv, 6},
    {nullptr, nullptr, "", 2, "\0\0"sv, 0},
};

TEST(ProfileRead, AnswersAsWindows) {
  TempTree tree;
  const std::string file = tree.Write("kovra.ini", kIni);
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(testing::Message() << (c.section ? c.section : "(null)") << " / "
                                    << (c.key ? c.key : "(null)") << " size " << c.size);
    // Four bytes beyond the size passed in are filled too, so a write past the end shows up as a
    // changed '#'.
    std::string buffer(c.size + 4, '#');
    EXPECT_EQ(GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer.data(), c.size,
                                       file.c_str()),
              c.answer);
    std::string expected(c.expected);
    // Padding to the buffer's length makes one comparison cover text, NULs and untouched bytes.
    // With size 5 the buffer has 9 bytes and must hold dd.m, a NUL and four '#'.
    expected.resize(buffer.size(), '#');
    EXPECT_EQ(buffer, expected);
  }
}

TEST(ProfileRead, FindsTheFileInAnyCaseAndDefaultsWhenMissing) {
  TempTree tree;
  tree.Write("Prog/KOVRA.INI", kIni);
  char out[32];
  EXPECT_EQ(GetPrivateProfileStringA("fonts", "face", "", out, sizeof out,
                                     (tree.root() + "\\prog\\kovra.ini").c_str()),
            13u);
  EXPECT_STREQ(out, "ms sans serif");
  // A missing file reads like a missing key: the default is copied and its length, 4, is the
  // answer.
  EXPECT_EQ(GetPrivateProfileStringA("fonts", "face", "none", out, sizeof out,
                                     (tree.root() + "\\prog\\other.ini").c_str()),
            4u);
  EXPECT_STREQ(out, "none");
  // Size 0 leaves no room even for a NUL, so the answer is 0 although the default has four
  // characters.
  EXPECT_EQ(GetPrivateProfileStringA("fonts", "face", "none", out, 0, "x.ini"), 0u);
}

// The default 7 differs from what the text can yield, so a result of 0 means the key was found
// without a number, and 7 means it was empty or absent. Negative numbers come back as their
// unsigned 32-bit pattern: -42 is 4294967254.
TEST(ProfileRead, IntegersAsWindowsReadsThem) {
  TempTree tree;
  const std::string file = tree.Write("kovra.ini", kIni);
  struct Case {
    const char* key;
    uint32_t expected;
  } cases[] = {
      {"Language", 1},
      {"Number", static_cast<uint32_t>(-42)},  // leading blanks, sign, digits up to the first other
      {"DateFormat", 0},                       // there, but no number
      {"Empty", 7},                            // empty: the default
      {"Missing", 7},
      {"Quoted", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrivateProfileIntA("System section", c.key, 7, file.c_str()), c.expected) << c.key;
  }
  EXPECT_EQ(GetPrivateProfileIntA("System section", "Language", -3, (tree / "none.ini").c_str()),
            static_cast<uint32_t>(-3));
}

// A null value deletes the key, and a null key deletes the whole section. In the last field,
// nothing means that the file must still not exist after the call.
struct WriteCase {
  const char* name;
  std::optional<std::string_view> before;  // nothing: the file does not exist
  const char* section;
  const char* key;
  const char* value;
  std::optional<std::string_view> after;
};

// Texts are compared byte for byte, so lines not concerned must keep their spacing and line ends.
// A file with only line feeds gets a line feed on the added line, while a new file gets CRLF.
// Writing an equal value leaves even "x =  1" as it stands, and deleting a section also takes the
// blank line before the next header.
const WriteCase kWriteCases[] = {
    {"replaces in place", "; c\r\n[A]\r\nx = 1\r\ny=2\r\n\r\n[B]\nz=3\n", "a", "X", "9",
     "; c\r\n[A]\r\nx=9\r\ny=2\r\n\r\n[B]\nz=3\n"},
    {"appends after the section's last line", "; c\r\n[A]\r\nx = 1\r\ny=2\r\n\r\n[B]\nz=3\n", "A",
     "w", "5", "; c\r\n[A]\r\nx = 1\r\ny=2\r\nw=5\r\n\r\n[B]\nz=3\n"},
    {"creates the section at the end", "[A]\r\nx=1\r\n\r\n", "C", "k", "v",
     "[A]\r\nx=1\r\n\r\n[C]\r\nk=v\r\n"},
    {"keeps line feeds", "[A]\nx=1\n", "a", "y", "2", "[A]\nx=1\ny=2\n"},
    {"ends an unended last line", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
    {"ends an unended line before a new section", "[A]\r\nx=1", "B", "y", "2",
     "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
    {"into an empty section", "[A]\r\n[B]\r\n", "A", "x", "1", "[A]\r\nx=1\r\n[B]\r\n"},
    {"before trailing blank lines", "[A]\r\nx=1\r\n\r\n\r\n", "A", "y", "2",
     "[A]\r\nx=1\r\ny=2\r\n\r\n\r\n"},
    {"a comment is no key", "[A]\r\n;x=1\r\n", "A", "x", "2", "[A]\r\n;x=1\r\nx=2\r\n"},
    {"the same key in another section", "[A]\r\nx=1\r\n[B]\r\nx=1\r\n", "B", "x", "3",
     "[A]\r\nx=1\r\n[B]\r\nx=3\r\n"},
    {"leading blanks of the value dropped", "[A]\r\nx=1\r\n", "A", "x", "  v ", "[A]\r\nx=v \r\n"},
    {"an empty value", "[A]\r\nx=1\r\n", "A", "x", "", "[A]\r\nx=\r\n"},
    {"the same value changes nothing", "[A]\r\nx =  1\r\n", "A", "x", "1", "[A]\r\nx =  1\r\n"},
    {"null value deletes the key", "[A]\r\nx=1\r\ny=2\r\n", "A", "X", nullptr, "[A]\r\ny=2\r\n"},
    {"deleting a missing key", "[A]\r\nx=1\r\n", "A", "q", nullptr, "[A]\r\nx=1\r\n"},
    {"null key deletes the section", "; top\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "a", nullptr,
     nullptr, "; top\r\n[B]\r\ny=2\r\n"},
    {"deleting a missing section", "[A]\r\nx=1\r\n", "C", nullptr, nullptr, "[A]\r\nx=1\r\n"},
    {"a missing file is created", std::nullopt, "System section", "Language", "1",
     "[System section]\r\nLanguage=1\r\n"},
    {"deleting in a missing file creates none", std::nullopt, "A", "x", nullptr, std::nullopt},
};

TEST(ProfileWrite, ChangesOnlyTheLineConcerned) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string file = tree / "kovra.ini";
    if (c.before) tree.Write("kovra.ini", std::string(*c.before));
    // The answer is 1 for deletions that find nothing to delete as well, even when the file is
    // missing.
    EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, file.c_str()), 1);
    if (c.after) {
      EXPECT_EQ(ReadFile(file), *c.after);
    } else {
      EXPECT_FALSE(FileExists(file));
    }
    // The write's temporary file is gone.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tree.root())) {
      ++entries;
    }
    // Only the profile itself may remain, so a leftover beside it would raise the count to 2, or
    // to 1 where no file is expected.
    EXPECT_EQ(entries, c.after ? 1u : 0u);
  }
}

TEST(ProfileWrite, WrittenValuesReadBack) {
  TempTree tree;
  tree.Folder("Prog");
  // The folder exists as Prog but is named prog here: the write has to find it in another case,
  // while the new file keeps the case it was given.
  const std::string file = tree.root() + "\\prog\\Kovra.ini";
  ASSERT_EQ(WritePrivateProfileStringA("System section", "BackupDate", "1700000000", file.c_str()),
            1);
  ASSERT_EQ(WritePrivateProfileStringA("System section", "BackupApp", "setup.exe", file.c_str()),
            1);
  EXPECT_TRUE(FileExists(tree / "Prog/Kovra.ini"));
  char out[32];
  GetPrivateProfileStringA("system section", "backupapp", "", out, sizeof out, file.c_str());
  EXPECT_STREQ(out, "setup.exe");
  // Reading the first key after the second write shows that the later write kept the earlier line.
  EXPECT_EQ(GetPrivateProfileIntA("System section", "BackupDate", 0, file.c_str()), 1700000000u);
}

TEST(ProfileWrite, FailsWithoutLeavingAnything) {
  TempTree tree;
  // The parent folder does not exist, and the write answers 0 rather than creating it.
  EXPECT_EQ(WritePrivateProfileStringA("A", "x", "1", (tree / "missing/kovra.ini").c_str()), 0);
  // Without a section there is no place for the key, so the call is refused before a file appears.
  EXPECT_EQ(WritePrivateProfileStringA(nullptr, "x", "1", (tree / "kovra.ini").c_str()), 0);
  EXPECT_FALSE(FileExists(tree / "kovra.ini"));
}

}  // namespace
