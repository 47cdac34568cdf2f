/*
 * Runs the settings reader against real files and checks the global variables it leaves behind.
 * The fixture tests work in a temporary folder: they put a "kovra.ini" there or leave it out, call
 * ReadIniFile, then look at the variables, at "kovraerror.txt" and at the settings file itself.
 * Since the variables are global and outlive a test, the checks lean on ReadIniFile setting
 * defaults before it reads. The last test calls IniPathSet alone and opens no file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config.h"
#include "config_test_util.h"

namespace {

using ReaderTest = SettingsFolder;

// One settings file and what must hold after reading it. check takes no arguments because the
// results are in globals; errors is compared with the whole error file, so a case that leaves it
// out also demands that nothing was reported.
struct ReadCase {
  const char* name;
  std::string file;
  std::function<void()> check;
  std::string errors = "";  // expected "kovraerror.txt"
};

// Codes as the reader must store them. The file may give the same code in decimal: 50331903 in the
// font case has to come out as kBlue.
constexpr uint32_t kRed = 33488896, kGray = 159416448, kGreen = 33619712, kWhite = 201326591,
                   kBlue = 50331903;

// The cases share one folder and one set of globals, so each rewrites the file and reads it anew.
// A new case needs just a table entry, plus a reset in the loop if it changes a variable that the
// reader does not set back.
TEST_F(ReaderTest, ReadsTheFileIntoTheVariables) {
  const std::string longValue(300, 'y');
  // The tail of this line lies beyond the line width and would open a
  // section if it were read as a line of its own.
  const std::string longLine = "TempDir=" + std::string(246, 'z') + "[Zomet section]";
  const ReadCase cases[] = {
      {"key under the wrong section keeps its default",
       "[Zomet section]\nDbBuffers=7\n", [] { EXPECT_EQ(DbBuffers, 50); },
       "Keyword found in bad section: dbbuffers in ZOMET SECTION\n"},
      {"key before any header", "DbFiles=3\n[System section]\n", [] { EXPECT_EQ(DbFiles, 90); },
       "Keyword found in bad section: dbfiles in \n"},
      {"header in any case, blanks around key and number",
       "[system SECTION]\n  DbBuffers = 60\n", [] { EXPECT_EQ(DbBuffers, 60); }},
      {"text keeps its leading blank, loses trailing ones",
       "[System section]\nUserName= Anna  \n", [] { EXPECT_STREQ(UserName, " Anna"); }},
      {"CRLF lines and a last line without line end",
       "[System section]\r\nDbSectors=9\r\nLogFileDir=..\\x  \r\nLockingFile=lk",
       [] {
         // The carriage return has to be stripped before the blanks, or it would shield the two
         // blanks after "..\x". The last line counts although no line end follows, as ReadLine
         // reports a line once it has read a character.
         EXPECT_EQ(DbSectors, 9);
         EXPECT_STREQ(LogFileDir, "..\\x");
         EXPECT_STREQ(LockingFile, "lk");
       }},
      {"later line of a key wins", "[System section]\nDbFiles=1\nDbFiles=2\n",
       [] { EXPECT_EQ(DbFiles, 2); }},
      {"comments, unknown keys and stray lines are skipped",
       "# DbBuffers=1\n[System section]\n#DbBuffers=2\nNoSuchKey=3\njunk\nDbBuffers\n",
       [] { EXPECT_EQ(DbBuffers, 50); }},
      {"key matched whole, not by its beginning",
       "[Analyses section]\nAnalyseMethod=4\n[System section]\nAnalyseMethodObject=red,white,a,normal,5\n",
       [] {
         // IniFindKeyIndex compares lengths before letters, so "analysemethod" cannot stop at
         // AnalyseMethodObject, nor the other way round.
         EXPECT_EQ(AnalyseMethod, 4);
         EXPECT_EQ(AnalyseMethodObject.foreground, kRed);
       }},
      {"numbers: sign, junk after digits, bytes keep their low bits",
       "[Page setup section]\nMetricsType=-12abc\nHeaderDate=x\nFooterDate=99999999999\n"
       "[Toolbars section]\nToolBar=-1\nStatusBar=257\n",
       [] {
         // Parsing stops at the first non-digit, and no digits give 0 rather than the default.
         // Long values saturate, but bytes are cut from the 32-bit result: -1 becomes 255 and 257
         // becomes 1.
         EXPECT_EQ(MetricsType, -12);
         EXPECT_EQ(HeaderDate, 0);
         EXPECT_EQ(FooterDate, INT32_MAX);
         EXPECT_EQ(ToolBar, 255);
         EXPECT_EQ(StatusBar, 1);
       }},
      {"decimals", "[Page setup section]\nLeftMargin= 2.5\nTopMargin=0,75\n",
       [] {
         // The decimal sign is a point in any locale, so "0,75" ends at the comma and gives 0.
         EXPECT_FLOAT_EQ(LeftMargin, 2.5f);
         EXPECT_FLOAT_EQ(TopMargin, 0.0f);
       }},
      {"colours by name and by number",
       "[Patient section]\nPatientTextColor=  RED\nPatientBackgroundColor=159416448\n"
       "PatientForegroundColor=bogus\n",
       [] {
         // An unknown colour name falls through to the number parser, so "bogus" overwrites the
         // default with 0.
         EXPECT_EQ(PatientTextColor, kRed);
         EXPECT_EQ(PatientBackgroundColor, kGray);
         EXPECT_EQ(PatientForegroundColor, 0u);
       }},
      {"fonts: all fields, or only those before the last comma",
       "[Fonts and colors section]\nRemedyNumberObject=red,50331903,times,bold+italic,12\n"
       "SynonymLg1Object=green,yellow\n"
       "SynonymLg2Object=red,red," + std::string(50, 'f') + ",strikeout,20\n",
       [] {
         EXPECT_EQ(RemedyNumberObject.foreground, kRed);
         EXPECT_EQ(RemedyNumberObject.background, kBlue);
         EXPECT_STREQ(RemedyNumberObject.family, "times");
         EXPECT_EQ(RemedyNumberObject.style, static_cast<uint32_t>(kFontBold | kFontItalic));
         EXPECT_EQ(RemedyNumberObject.size, 12);
         // "green,yellow" has one comma, which closes "green" alone; "yellow" is ignored, and
         // background and size keep their defaults.
         EXPECT_EQ(SynonymLg1Object.foreground, kGreen);
         EXPECT_EQ(SynonymLg1Object.background, kWhite);
         EXPECT_EQ(SynonymLg1Object.size, 10);
         EXPECT_STREQ(SynonymLg2Object.family, "helvetica") << "an over-long piece is dropped";
         // The 50-character family fails the limit of under 50, yet the pieces after it still
         // count.
         EXPECT_EQ(SynonymLg2Object.style, static_cast<uint32_t>(kFontStrikeout));
         EXPECT_EQ(SynonymLg2Object.size, 20);
       }},
      {"fixed font corrections", "[System section]\nIndexSentenseObject=red,white,a,normal,12\n",
       [] {
         // ApplyConfiguredFonts runs after the file is read, so its 7 beats the 12 given here. The
         // icon fonts are merely raised to 8 when smaller.
         EXPECT_EQ(IndexSentenseObject.size, 7);
         EXPECT_EQ(IconChapter1Object.size, 8);
         EXPECT_EQ(IconChapter2Object.size, 8);
       }},
      {"quoted values cut to eight characters",
       "[Repertory window section]\nSymptomPrefixLevel1=\"abcdefghijk\"\n"
       "SymptomPrefixLevel2=  \"xy\nSymptomPrefixLevel3=no quote\n",
       [] {
         // A missing closing quote takes the rest of the line; a missing opening quote leaves the
         // default alone.
         EXPECT_STREQ(SymptomPrefixLevel1, "abcdefgh");
         EXPECT_STREQ(SymptomPrefixLevel2, "xy");
         EXPECT_STREQ(SymptomPrefixLevel3, "- ");
       }},
      {"texts cut to their widths",
       "[System section]\nDateFormat=" + std::string(30, 'd') + "\nUserName=" + longValue + "\n",
       [] {
         // The 300 characters are cut twice: "UserName=" leaves room for 245 of them in the line,
         // and the variable then holds 39 and the terminator.
         EXPECT_EQ(std::string(DateFormat), std::string(24, 'd'));
         EXPECT_EQ(std::string(UserName), std::string(39, 'y'));
       }},
      {"an over-long line is one line", "[System section]\n" + longLine + "\nDbFiles=5\n",
       [] {
         // "TempDir=" and 246 letters make 254 characters, just what ReadLine keeps, so the
         // dropped part starts exactly at the bracket.
         EXPECT_EQ(std::string(TempDir), std::string(59, 'z'));
         EXPECT_EQ(DbFiles, 5) << "the line's tail opened no section";
       }},
      {"keynotes family and style never change",
       "[Keynotes section]\nKeynotesFontName=times\nKeynotesFontStyle=bold\nKeynotesFontSize=12\n",
       [] {
         // Both keys are known and stand in their own section, so they are passed over without an
         // error line.
         EXPECT_STREQ(KeynotesFontName, "helvetica");
         EXPECT_EQ(KeynotesFontStyle, 0u);
         EXPECT_EQ(KeynotesFontSize, 12);
       }},
      {"language above 190 asks for message ids", "[System section]\nLanguage=-2\n",
       [] {
         // The byte holds -2 as 254, and 256 - 254 gives language 2.
         EXPECT_EQ(Language, 2);
         EXPECT_EQ(ShowMessageIds, 1);
       }},
      {"language 190 stays", "[System section]\nLanguage=190\n",
       [] {
         EXPECT_EQ(Language, 190);
         EXPECT_EQ(ShowMessageIds, 0);
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader sets this flag to 1 for a high language number; without the reset, the case for
    // 190 would see the 1 left by the case before it.
    ShowMessageIds = 0;
    WriteFile("kovra.ini", c.file);
    ReadIniFile();
    c.check();
    EXPECT_EQ(ReadFile("kovraerror.txt"), c.errors);
    EXPECT_EQ(ReadFile("kovra.ini"), c.file) << "reading leaves the file alone";
  }
}

// Covers the values that ReadProfileKeys fetches by name after the line-by-line pass. Three reads
// in a row show that nothing from an earlier file lingers.
TEST_F(ReaderTest, KeysReadOneAtATime) {
  // 450 characters, more than the 254 that the line-by-line pass keeps, so the full text can only
  // come from the later read.
  const std::string repertories = std::string("1").append(448, ',').append("9");  // g++ 12 -O3: no false -Wrestrict
  WriteFile("kovra.ini",
            "[System section]\nLanguage=3\nExoticFont3=Courier\n"
            "[Repertory window section]\nShowNote=0\nShowMark=7\n"
            "[General repertory section]\nRepertories=" + repertories + "\n"
            "[Fonts and colors section]\nAuthorXXXObject=red,white,arial,italic,11\n");
  ReadIniFile();
  EXPECT_EQ(ShowNote, 0);
  EXPECT_EQ(ShowMark, 7);
  EXPECT_EQ(std::string(Repertories), repertories) << "the second read takes 499 characters";
  EXPECT_STREQ(AuthorXXXObject.family, "arial");
  EXPECT_EQ(AuthorXXXObject.size, 11);
  // The key's name is built from Language, so 3 selects "ExoticFont3"; the font found there then
  // replaces the family of other fonts.
  EXPECT_STREQ(ExoticFontName, "Courier");
  EXPECT_STREQ(ConfiguredFontFamily(RemedyNumberObject), "Courier");

  WriteFile("kovra.ini", "[System section]\nLanguage=12\n");
  ReadIniFile();
  EXPECT_EQ(ShowNote, 1);
  EXPECT_EQ(ShowMark, 0);
  EXPECT_STREQ(Repertories, "1,2,3,4,5,6,7,8,9");
  // Language 12 has a fallback font of its own when the file names none.
  EXPECT_STREQ(ExoticFontName, "MS UI Gothic");

  WriteFile("kovra.ini", "[System section]\nLanguage=1\n");
  ReadIniFile();
  // The read for language 1 must overwrite the Gothic name, or ConfiguredFontFamily would go on
  // preferring it to the font's own family.
  EXPECT_STREQ(ExoticFontName, "");
  EXPECT_STREQ(ConfiguredFontFamily(RemedyNumberObject), "helvetica");
}

TEST_F(ReaderTest, MissingFileIsWrittenWithEveryDefault) {
  ReadIniFile();
  const std::string file = ReadFile("kovra.ini");
  // A missing file is the normal first start, not an error, so nothing is reported.
  EXPECT_EQ(ReadFile("kovraerror.txt"), "");
  EXPECT_TRUE(file.starts_with("\n[System section]\nDbBuffers=50\nDbFiles=90\n")) << file;
  EXPECT_NE(file.find("\nRemedyNumberObject=117440512,201326591,helvetica,normal,10\n"),
            std::string::npos);
  EXPECT_NE(file.find("\nLeftMargin=1.00\n"), std::string::npos);
  EXPECT_NE(file.find("\nSymptomPrefixLevel3=\"- \"\n"), std::string::npos);
  EXPECT_NE(file.find("\nPatientTextColor=blue\n"), std::string::npos);
  // The writer leaves out the two keynotes keys whose values the reader ignores.
  EXPECT_EQ(file.find("KeynotesFontName"), std::string::npos);
  EXPECT_EQ(file.find("KeynotesFontStyle"), std::string::npos);
  EXPECT_NE(file.find("ShowNote=1"), std::string::npos);
  EXPECT_NE(file.find("ShowMark=0"), std::string::npos);
  std::size_t headers = 0, zomet = file.find("[Zomet section]");
  // The writer puts an empty line before a header, so even the first one, at the very start of the
  // file, matches "\n[".
  for (std::size_t at = file.find("\n["); at != std::string::npos; at = file.find("\n[", at + 1))
    ++headers;
  EXPECT_GE(headers, 16u);
  EXPECT_NE(zomet, std::string::npos);
  // The work file has been renamed to the settings file.
  EXPECT_FALSE(std::filesystem::exists("temp.ini"));
}

// Compares the variables as the text the writer would give them, before and after a round trip.
// Both snapshots follow ApplyConfiguredFonts, so its size corrections appear on both sides.
TEST_F(ReaderTest, DefaultWriteReadsBackEveryDefault) {
  ReadIniFile();  // writes the defaults
  std::string defaults[kIniKeyCount];
  for (int i = 0; i < kIniKeyCount; ++i) defaults[i] = KeyLine(IniKeyTable[i].name);
  ReadIniFile();  // reads them
  for (int i = 0; i < kIniKeyCount; ++i)
    EXPECT_EQ(KeyLine(IniKeyTable[i].name), defaults[i]) << IniKeyTable[i].name;
  // A key written under the wrong section would keep its default and pass the comparison above;
  // the error file is what reveals it.
  EXPECT_EQ(ReadFile("kovraerror.txt"), "");
}

// A directory in the file's place gives an error other than "not there". Whether opening or
// reading fails, the reader must report it, use defaults and not create a new file.
TEST_F(ReaderTest, UnreadableFileIsLeftAloneAndDefaultsUsed) {
  std::filesystem::create_directory("kovra.ini");  // there, but no file to read
  ReadIniFile();
  EXPECT_TRUE(std::filesystem::is_directory("kovra.ini"));
  EXPECT_FALSE(std::filesystem::exists("temp.ini"));
  EXPECT_EQ(DbBuffers, 50);
  EXPECT_STREQ(MessageCatalogName, "..\\system\\kovramsg");
  const std::string errors = ReadFile("kovraerror.txt");
  // Only the fixed beginning is compared, as the path and the system's error text follow it.
  EXPECT_TRUE(errors.starts_with("Settings file cannot be read, defaults used: ")) << errors;
}

TEST(IniPathSetTest, NameWithoutFolderIsTakenInTheCurrentFolder) {
  IniPathSet("kovra.ini");
  const std::string here = std::filesystem::current_path().string();
  // The joint is a backslash even though the current folder is a native path.
  EXPECT_EQ(std::string(IniFilePath), here + "\\kovra.ini");
  IniPathSet("..\\other\\my.ini");
  EXPECT_STREQ(IniFilePath, "..\\other\\my.ini");
  // No folder part here, so the current folder goes in front before the whole is cut to 255
  // characters.
  IniPathSet(std::string(300, 'n').c_str());
  EXPECT_EQ(std::strlen(IniFilePath), 255u);
}

}  // namespace
