/*
 * Settings go out through WriteIniSection into an ini file in the fixture's folder, and the tests
 * then check the file's text or read it back with ReadIniFile. The settings are global variables
 * reached through IniKeyTable, so a WriterTest first calls Defaults, then changes some variables,
 * and only then writes. Several tests change a variable again between writing and reading, so that
 * only the file can bring the expected value back. CommaLocale switches the process to a decimal
 * comma for one test. The IniLineTest cases need no file: they cover splitting a line into its key
 * and looking a key up in the table.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config.h"
#include "config_test_util.h"

// Takes the first installed locale that setlocale accepts, or else builds one with localedef in a
// temporary folder. A failed step just returns, and the test that uses the object skips itself
// when active() is false. LC_NUMERIC belongs to the whole process, so the destructor has to set it
// back.
CommaLocale::CommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      active_ = true;
      return;
    }
  // Most build machines have none installed: make one for this run.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "frame_cfg_loc_XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the writable buffer, and pattern holds the
  // real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return;
  // Kept before localedef runs, so that the destructor removes the folder even when the build
  // fails.
  made_ = pattern;
  const std::string command =
      "localedef -i de_DE -f UTF-8 " + made_ + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return;
  // Must come before setlocale, which searches the folder in LOCPATH for the compiled locale.
  setenv("LOCPATH", made_.c_str(), 1);
  active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

CommaLocale::~CommaLocale() {
  std::setlocale(LC_NUMERIC, "C");
  if (!made_.empty()) {
    unsetenv("LOCPATH");
    std::filesystem::remove_all(made_);
  }
}

namespace {

using WriterTest = SettingsFolder;

void Defaults() {
  // Settings keep what an earlier test left in them, so this runs first in each WriterTest.
  // Sections are numbered from 1, and the loop includes the number one past kIniSectionCount.
  for (int i = 0; i < kIniKeyCount; ++i) BindIniKeyVariable(i);
  for (int s = 1; s <= kIniSectionCount + 1; ++s) SetIniSectionDefaults(s);
}

// Lines from another program's sections and foreign keys, some of them
// spelling our keys, that a rewrite of the System section must keep.
const std::string kForeignHead =
    "# shared with other programs\r\n"
    "[Other program]\n"
    "DbBuffers=999\n"
    "LogFileDir=..\\theirs\n"
    "Foo = bar\n"
    "\n"
    "[System section]\n";
// The last line has no line end and two lines end in CR LF. TempDir stands under the Zomet header
// here, so a System rewrite has to leave this line alone and write its own.
const std::string kForeignTail =
    "Unknown=1\n"
    "weird line without equals\n"
    "  # not a comment=1\n"
    "AnalyseMethod=4\n"
    "[Zomet section]\r\n"
    "TempDir=..\\misplaced\r\n"
    "ZometRepertory=5";

TEST_F(WriterTest, RewriteKeepsEveryOtherLineByteForByte) {
  Defaults();
  // A leading blank, other capitals and blanks around the equals sign still make this the
  // DbBuffers line, which comes back as "DbBuffers=77".
  WriteFile("kovra.ini", kForeignHead + " dbBUFFERS = 12\n" + kForeignTail);
  DbBuffers = 77;
  std::strcpy(TempDir, "..\\newtemp");
  WriteIniSection(kIniSystemSection);

  const std::string file = ReadFile("kovra.ini");
  // The old DbBuffers line is replaced where it stood. The only other change to the old text is
  // the line end added after ZometRepertory=5, without which the appended header would run on from
  // it.
  const std::string kept = kForeignHead + "DbBuffers=77\n" + kForeignTail + "\n";
  ASSERT_TRUE(file.starts_with(kept)) << file;
  const std::string added = file.substr(kept.size());
  // System keys with no line under their own header follow at the end under a second System
  // header. The block starts at DbFiles because DbBuffers was already written in place.
  EXPECT_TRUE(added.starts_with("\n[System section]\nDbFiles=90\n")) << added;
  EXPECT_NE(added.find("\nTempDir=..\\newtemp\n"), std::string::npos)
      << "a key under a wrong header gets its value under its own";
  EXPECT_EQ(added.find("DbBuffers="), std::string::npos) << "written once";
  EXPECT_EQ(added.find("ZometRepertory"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("temp.ini"));

  // The reader finds the new values where the writer put them.
  ReadIniFile();
  EXPECT_EQ(DbBuffers, 77);
  EXPECT_STREQ(TempDir, "..\\newtemp");
  // The ..\theirs under the other program's header must not reach LogFileDir.
  EXPECT_STREQ(LogFileDir, "..\\log");
  EXPECT_EQ(ZometRepertory, 5);
}

// The reader takes a key's last line, so every line of the key under its own
// header gets the new value, or the old one would come back at the next start.
TEST_F(WriterTest, EveryLineOfAKeyGetsTheValueAndTheRestAppended) {
  Defaults();
  const std::string before = "[Remedy window section]\nRemedySort=9\nremedysort=8\n";
  WriteFile("kovra.ini", before);
  RemedySort = 3;
  WriteIniSection(kIniRemedyWindowSection);
  const std::string file = ReadFile("kovra.ini");
  EXPECT_TRUE(file.starts_with("[Remedy window section]\nRemedySort=3\nRemedySort=3\n"
                               "\n[Remedy window section]\nRemedyDisplayType=1\n"))
      << file;
  // An entry without a name ends the used part of the table. A section number of 0 or less after
  // the write would be a mark left behind in it.
  for (const IniKeyEntry& entry : IniKeyTable) {
    if (entry.name == nullptr) break;
    EXPECT_GT(entry.section, 0) << "marks cleared: " << entry.name;
  }
  // With 0 in the variable, only the file can bring the 3 back.
  RemedySort = 0;
  ReadIniFile();
  EXPECT_EQ(RemedySort, 3);
}

// Only the Zomet section is asked for, but with no file to rewrite the System section is written
// as well.
TEST_F(WriterTest, MissingFileGetsEverySection) {
  Defaults();
  WriteIniSection(kIniZometSection);
  const std::string file = ReadFile("kovra.ini");
  EXPECT_TRUE(file.starts_with("\n[System section]\nDbBuffers=50\n"));
  EXPECT_NE(file.find("\n[Zomet section]\nZometRepertory=22\nShowWelcome=1\n"), std::string::npos);
}

TEST_F(WriterTest, FailedRewriteLeavesTheFileAsItWas) {
  Defaults();
  const std::string before = "[System section]\nDbBuffers=12\n";
  WriteFile("kovra.ini", before);
  std::filesystem::create_directory("temp.ini");  // the work file cannot be made
  DbBuffers = 77;
  WriteIniSection(kIniSystemSection);
  EXPECT_EQ(ReadFile("kovra.ini"), before);
  // Clears the first obstacle, so that the second write fails only because of kovra.ini and the
  // last check speaks for the writer's own work file.
  std::filesystem::remove("temp.ini");

  std::filesystem::remove("kovra.ini");
  std::filesystem::create_directory("kovra.ini");  // there but unreadable
  WriteIniSection(kIniSystemSection);
  EXPECT_TRUE(std::filesystem::is_directory("kovra.ini"));
  EXPECT_FALSE(std::filesystem::exists("temp.ini"));
}

TEST_F(WriterTest, WorkFileLiesBesideTheSettingsFile) {
  Defaults();
  std::filesystem::create_directory("sub");
  WriteFile("sub/my.ini", "[System section]\nDbBuffers=12\n");
  // This file has the work file's name but lies in the current folder. A writer that ignored the
  // folder of the settings file would overwrite or remove it.
  WriteFile("temp.ini", "not ours");
  IniPathSet("sub\\my.ini");
  DbBuffers = 33;
  WriteIniSection(kIniSystemSection);
  EXPECT_TRUE(ReadFile("sub/my.ini").starts_with("[System section]\nDbBuffers=33\n"));
  EXPECT_FALSE(std::filesystem::exists("sub/temp.ini"));
  EXPECT_EQ(ReadFile("temp.ini"), "not ours");
}

TEST_F(WriterTest, ProfileKeysAreWrittenAfterARewrite) {
  Defaults();
  WriteFile("kovra.ini", "[System section]\n");
  ShowNote = 0;
  ShowMark = 3;
  AuthorXXXObject.size = 13;
  WriteIniSection(kIniSystemSection);
  // Both get a value that was not written, so 0 and 3 can only come from the file.
  ShowNote = 9;
  ShowMark = 9;
  ReadIniFile();
  EXPECT_EQ(ShowNote, 0);
  EXPECT_EQ(ShowMark, 3);
  EXPECT_EQ(AuthorXXXObject.size, 13);
}

TEST_F(WriterTest, NonDefaultValuesRoundTrip) {
  Defaults();
  // Give every key a value of its own, then write a new file and read it.
  for (int i = 0; i < kIniKeyCount; ++i) {
    IniKeyEntry& entry = IniKeyTable[i];
    void* v = entry.variable;
    const std::string tag = std::to_string(i);
    switch (entry.type) {
      // Odd keys go negative and even ones near the top of the range: 3 gives -100003, and 4 gives
      // 2000000004, still below the 2147483647 limit.
      case kIniLong: *static_cast<int32_t*>(v) = i % 2 ? -100000 - i : 2000000000 + i; break;
      // Values from -300 down do not fit in a byte, so a short handled as a byte would show.
      case kIniShort: *static_cast<int16_t*>(v) = static_cast<int16_t>(-300 - i); break;
      case kIniByte: *static_cast<uint8_t*>(v) = static_cast<uint8_t>(2 + i % 150); break;
      // A quarter is exact in binary and needs just two decimals, so 7.25 survives being written
      // as text.
      case kIniFloat: *static_cast<float*>(v) = static_cast<float>(i) + 0.25f; break;
      case kIniColor: *static_cast<uint32_t*>(v) = IniColorTable[i % 11].code; break;
      // The trailing blank shows whether the quotes protect it.
      case kIniQuoted: std::strcpy(static_cast<char*>(v), ("q" + tag + " ").c_str()); break;
      case kIniFont: {
        FontObject& font = *static_cast<FontObject*>(v);
        font.foreground = IniColorTable[i % 11].code;
        font.background = 12345 + i;
        std::strcpy(font.family, ("family " + tag).c_str());
        // The different divisors mix the styles: key 6 gets underline and strikeout only, key 1
        // all four and key 0 none.
        font.style = (i % 2 ? kFontBold : 0) | (i % 3 ? kFontItalic : 0) |
                     (i % 5 ? kFontUnderline : 0) | (i % 7 ? kFontStrikeout : 0);
        font.size = static_cast<int8_t>(8 + i % 30);
        break;
      }
      case kIniKeynotesFontName:
      case kIniKeynotesFontStyle: break;
      default:
        // Repertories is read again through the profile function, which
        // trims blanks; the other texts keep a leading blank.
        std::strcpy(static_cast<char*>(v),
                    (v == Repertories ? "1,2," + tag : " text " + tag).c_str());
        break;
    }
  }
  std::string set[kIniKeyCount];
  // Takes the expected lines before writing, so all types can be compared as text after the read.
  for (int i = 0; i < kIniKeyCount; ++i) set[i] = KeyLine(IniKeyTable[i].name);
  WriteIniSection(-1);
  ReadIniFile();
  EXPECT_EQ(ReadFile("kovraerror.txt"), "");
  for (int i = 0; i < kIniKeyCount; ++i) {
    const std::string name = IniKeyTable[i].name;
    if (name == "IndexSentenseObject" || name.starts_with("IconChapter")) continue;  // resized
    EXPECT_EQ(KeyLine(name.c_str()), set[i]) << name;
  }
}

TEST_F(WriterTest, DecimalsIgnoreTheUserLocale) {
  Defaults();
  CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
  // snprintf follows LC_NUMERIC, so "1,50" proves the comma is in force. Without this check the
  // test could pass without testing anything.
  char local[16];
  std::snprintf(local, sizeof local, "%.2f", 1.5);
  ASSERT_STREQ(local, "1,50") << "the comma locale is in effect";
  LeftMargin = 1.5f;
  WriteIniSection(kIniPageSetupSection);
  EXPECT_NE(ReadFile("kovra.ini").find("\nLeftMargin=1.50\n"), std::string::npos);
  ReadIniFile();
  EXPECT_FLOAT_EQ(LeftMargin, 1.5f);
}

// set runs just before the line of key is compared with line. It changes the real global, so a
// value stays in place for the cases after it.
struct KeyLineCase {
  const char* key;
  std::function<void()> set;
  const char* line;
};

TEST_F(WriterTest, KeyLinesByType) {
  Defaults();
  // 0.125 lies exactly halfway between two decimals and is expected as 0.12. A colour with a name
  // in the table is written by name, 159416448 as gray, while 42 has none and stays a number. An
  // empty line means that the key is not written.
  const KeyLineCase cases[] = {
      {"DbBuffers", [] { DbBuffers = -5; }, "DbBuffers=-5\n"},
      {"Language", [] { Language = 254; }, "Language=254\n"},
      {"MetricsType", [] { MetricsType = INT32_MIN; }, "MetricsType=-2147483648\n"},
      {"LeftMargin", [] { LeftMargin = 0.125f; }, "LeftMargin=0.12\n"},
      {"RepertoryColor", [] { RepertoryColor = 159416448; }, "RepertoryColor=gray\n"},
      {"RepertoryColor", [] { RepertoryColor = 42; }, "RepertoryColor=42\n"},
      {"SymptomPrefixLevel4", [] {}, "SymptomPrefixLevel4=\". \"\n"},
      {"UserName", [] { std::strcpy(UserName, " x "); }, "UserName= x \n"},
      {"KeynotesFontName", [] {}, ""},
      {"RemedyDegree4Object", [] {},
       "RemedyDegree4Object=33488896,201326591,helvetica,normal+bold+underline,10\n"},
      {"AuthorXXXObject", [] { AuthorXXXObject.style = 531; },
       "AuthorXXXObject=159416448,201326591,helvetica,normal+bold+italic+underline+strikeout,10\n"},
  };
  for (const KeyLineCase& c : cases) {
    c.set();
    EXPECT_EQ(KeyLine(c.key), c.line) << c.key;
  }
  char text[kFontTextRoom];
  FormatFontObject(text, IniFindKeyIndex("remedynumberobject"));
  EXPECT_STREQ(text, "117440512,201326591,helvetica,normal,10");
  // Room for nine characters and the NUL, so the text is cut right after the nine digits of
  // 117440512.
  char small[10];
  FormatFontObject(small, IniFindKeyIndex("remedynumberobject"));
  EXPECT_STREQ(small, "117440512");
  // DbBuffers is no font, so the text comes back empty.
  FormatFontObject(text, IniFindKeyIndex("dbbuffers"));
  EXPECT_STREQ(text, "");
}

TEST(IniLineTest, KeyOfLine) {
  struct Case {
    const char* line;
    bool isKey;
    const char* key;
  };
  // Comments and headers are no keys. Blanks go even from inside a name and letters become small,
  // so " Db Buffers =3" gives "dbbuffers". The first equals sign ends the key, which may be empty,
  // as in "=x".
  const Case cases[] = {
      {"#DbBuffers=1", false, ""},     {"[System section]", false, ""},
      {" Db Buffers =3", true, "dbbuffers"}, {"AnalyseMethod=1", true, "analysemethod"},
      {"=x", true, ""},                {"a=b=c", true, "a"},
  };
  for (const Case& c : cases) {
    std::string key;
    EXPECT_EQ(IniParseKeyOfLine(c.line, key), c.isKey) << c.line;
    if (c.isKey) {
      EXPECT_EQ(key, c.key) << c.line;
    }
  }
}

TEST(IniLineTest, FindKeyIndexFromAnyStart) {
  // Backwards, so that every search wraps around from the last one found.
  for (int i = kIniKeyCount - 1; i >= 0; --i) {
    std::string name = IniKeyTable[i].name;
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(IniFindKeyIndex(name), i) << name;
  }
  // One name is the start of the other, so the search has to compare whole names.
  EXPECT_STREQ(IniKeyTable[IniFindKeyIndex("analysemethod")].name, "AnalyseMethod");
  EXPECT_STREQ(IniKeyTable[IniFindKeyIndex("analysemethodobject")].name, "AnalyseMethodObject");
  EXPECT_EQ(IniFindKeyIndex("nosuchkey"), -1);
  EXPECT_EQ(IniFindKeyIndex("DbBuffers"), -1) << "keys come lower-cased";
}

}  // namespace
