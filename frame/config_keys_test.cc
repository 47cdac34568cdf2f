/*
 * Checks the table of INI keys against fixed expectations: how many keys each section has, how
 * names and font numbers run, which variable a key is tied to and what default that variable gets.
 * Tests that look only at the table's layout read IniKeyTable directly, while those that follow
 * entry.variable first call BindAndDefault. From there a sample's key goes through IndexOf to a
 * table entry, and the value behind the entry's pointer is compared with the sample. The bound
 * variables are globals shared by the tests, so a test that needs defaults sets them again itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "config.h"

namespace {

// Ties the keys to their variables and puts the defaults in place, overwriting what an earlier
// test left behind. The section loop starts at 1 and includes kIniSectionCount + 1.
void BindAndDefault() {
  for (int i = 0; i < kIniKeyCount; ++i) BindIniKeyVariable(i);
  for (int s = 1; s <= kIniSectionCount + 1; ++s) SetIniSectionDefaults(s);
}

// Linear search that is sensitive to case, so a sample must spell the key just as the table does.
// Gives -1 when no entry matches; the sample tests assert on that before they index the table.
int IndexOf(const char* name) {
  for (int i = 0; i < kIniKeyCount; ++i)
    if (std::strcmp(IniKeyTable[i].name, name) == 0) return i;
  return -1;
}

// The variable's value as text: numbers in decimal, floats with two
// decimals, texts as they are.
std::string ValueText(const IniKeyEntry& entry) {
  // The pointer carries no type, so entry.type alone decides how the bytes are read. A wrong type
  // in the table would read the variable at the wrong width.
  const void* v = entry.variable;
  char text[64];
  switch (entry.type) {
    case kIniLong: return std::to_string(*static_cast<const int32_t*>(v));
    case kIniShort: return std::to_string(*static_cast<const int16_t*>(v));
    // The byte is promoted to int here, so a value of 4 gives "4" and not the character with code
    // 4.
    case kIniByte: return std::to_string(*static_cast<const uint8_t*>(v));
    case kIniColor:
    case kIniKeynotesFontStyle: return std::to_string(*static_cast<const uint32_t*>(v));
    case kIniFloat:
      // A float of 1 becomes "1.00", the form the BottomMargin sample uses. Even the largest float
      // needs fewer than 64 characters in this format.
      std::snprintf(text, sizeof text, "%.2f", *static_cast<const float*>(v));
      return text;
    // Takes the text kinds: negative types such as -60, quoted texts and the keynotes font name. A
    // font entry must not come here, since its variable is a FontObject and not a string.
    default: return static_cast<const char*>(v);
  }
}

TEST(IniKeyTableTest, HoldsTheKeysOfEachSectionAndACloser) {
  // Section number to number of keys, 217 in all. Adding or removing a key means changing its
  // section's count here.
  const std::map<int, int> expected = {{1, 45}, {2, 57}, {3, 2},  {4, 30},  {5, 2},  {6, 5},
                                       {7, 10}, {8, 4},  {9, 11}, {10, 2},  {11, 8}, {12, 12},
                                       {13, 12}, {14, 6}, {15, 9}, {16, 2}};
  std::map<int, int> counted;
  // Starting at 1 makes a first section of 0 or below fail as well.
  int previous = 1;
  for (int i = 0; i < kIniKeyCount; ++i) {
    ASSERT_NE(IniKeyTable[i].name, nullptr) << i;
    ++counted[IniKeyTable[i].section];
    EXPECT_GE(IniKeyTable[i].section, previous) << "sections run in order: " << IniKeyTable[i].name;
    previous = IniKeyTable[i].section;
  }
  // Comparing whole maps also catches a section that is missing or one that is not expected.
  EXPECT_EQ(counted, expected);
  // The closer sits one past the last counted key, so the table holds at least kIniKeyCount + 1
  // entries.
  const IniKeyEntry& closer = IniKeyTable[kIniKeyCount];
  EXPECT_EQ(closer.name, nullptr);
  EXPECT_EQ(closer.type, 0);
  EXPECT_EQ(closer.section, -1);
}

TEST(IniKeyTableTest, NamesAreUniqueWhateverTheCase) {
  std::set<std::string> names;
  std::set<std::pair<int, std::string>> pairs;
  for (int i = 0; i < kIniKeyCount; ++i) {
    std::string lower = IniKeyTable[i].name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // insert reports false in second when the name is already there, so two keys that differ only
    // in case fail, even in different sections.
    EXPECT_TRUE(names.insert(lower).second) << lower;
    EXPECT_TRUE(pairs.insert({IniKeyTable[i].section, lower}).second) << lower;
  }
}

TEST(IniKeyTableTest, FontKeysNumberTheirObjectsInTableOrder) {
  // The number the next font key must carry. It advances only on font entries, so other keys may
  // stand between fonts without leaving a gap.
  int next = 0;
  for (int i = 0; i < kIniKeyCount; ++i) {
    const IniKeyEntry& entry = IniKeyTable[i];
    if (entry.type == kIniFont)
      EXPECT_EQ(entry.fontObject, next++) << entry.name;
    else
      EXPECT_EQ(entry.fontObject, kIniNoFont) << entry.name;
  }
  // 62 font keys use the numbers 0 to 61, which is why the font defaults test starts its last loop
  // at 62.
  EXPECT_EQ(next, 62);
}

TEST(IniKeyTableTest, EveryKeyHasAVariableOfItsOwn) {
  BindAndDefault();
  std::set<const void*> seen;
  for (int i = 0; i < kIniKeyCount; ++i) {
    ASSERT_NE(IniKeyTable[i].variable, nullptr) << IniKeyTable[i].name;
    // Compares start addresses, so two keys bound to one variable fail here.
    EXPECT_TRUE(seen.insert(IniKeyTable[i].variable).second) << IniKeyTable[i].name;
  }
  const IniKeyEntry& font = IniKeyTable[IndexOf("RemedyNumberObject")];
  // A font key's variable is the slot of FontObjects that its fontObject selects, and the next
  // check shows that RemedyNumberObject names that same slot.
  EXPECT_EQ(font.variable, &FontObjects[font.fontObject]);
  EXPECT_EQ(font.variable, &RemedyNumberObject);
  EXPECT_EQ(IniKeyTable[IndexOf("AuthorXXXObject")].variable, &AuthorXXXObject);
  EXPECT_EQ(IniKeyTable[IndexOf("DbBuffers")].variable, &DbBuffers);
  EXPECT_EQ(IniKeyTable[IndexOf("Path")].variable, Path);
}

TEST(IniKeyTableTest, SectionNamesAndColours) {
  EXPECT_STREQ(IniSectionNames[0], "");
  EXPECT_STREQ(IniSectionNames[1], "System section");
  EXPECT_STREQ(IniSectionNames[2], "Fonts and colors section");
  EXPECT_STREQ(IniSectionNames[14], "Families of remedies section");
  EXPECT_STREQ(IniSectionNames[16], "Zomet section");
  // A null pointer follows the name of section 16 and ends the list.
  EXPECT_EQ(IniSectionNames[17], nullptr);
  EXPECT_STREQ(IniColorTable[0].name, "red");
  EXPECT_EQ(IniColorTable[1].code, 33619712u);
  EXPECT_STREQ(IniColorTable[6].name, "black");
  EXPECT_EQ(IniColorTable[6].code, 117440512u);
  EXPECT_STREQ(IniColorTable[10].name, "white");
  EXPECT_EQ(IniColorTable[10].code, 201326591u);
  // The top byte of a colour code is never zero: 33619712 >> 24 is 2 and 117440512 >> 24 is 7. A
  // bare 24-bit colour value would fail.
  for (const IniColor& color : IniColorTable) EXPECT_GE(color.code >> 24, 1u);
}

// One expected row, with the default written as text so that numbers, floats and strings fit the
// same table.
struct KeySample {
  int section;
  const char* key;
  int type;  // -n for a text of width n
  const char* value;
};

// A few keys of each kind, misspellings included, as the settings list them.
const KeySample kKeySamples[] = {
    {1, "DbBuffers", kIniShort, "50"},
    {1, "DbSectors", kIniShort, "4"},
    {1, "Language", kIniByte, "1"},
    {1, "MessageCatalogName", -60, "..\\system\\kovramsg"},
    {1, "DateFormat", -25, "dd.mm.yyyy"},
    {1, "LockingFile", -60, "kovlock"},
    {1, "UserName", -40, ""},
    {1, "TempDir", -60, ""},
    {1, "PlotrixDir", -60, "C:\\kovra\\plotrix"},
    {1, "WhiteBackground", kIniByte, "0"},
    {1, "PlotrixVersion", kIniByte, "3"},
    {1, "Tooltips", kIniByte, "1"},
    {3, "RepertoryColor", kIniColor, "201326591"},
    {3, "Repertories", -100, "1,2,3,4,5,6,7,8,9"},
    {4, "SymptomLastLevel", kIniByte, "12"},
    {4, "SymptomPrefixLevel1", kIniQuoted, ""},
    {4, "SymptomPrefixLevel3", kIniQuoted, "- "},
    {4, "SymptomPrefixLevel4", kIniQuoted, ". "},
    {4, "SymptomPrefixLevel12", kIniQuoted, ""},
    {4, "AuthorMax", kIniShort, "999"},
    {5, "RemedySort", kIniByte, "2"},
    {6, "Keynotes", -100, "1,2,3,4,5,6,7,8,9,10"},
    {6, "KeynotesFontName", kIniKeynotesFontName, "helvetica"},
    {6, "KeynotesFontStyle", kIniKeynotesFontStyle, "0"},
    {7, "ClipboardName1", -25, "Clipboard 1"},
    {7, "ClipboardName10", -25, "Clipboard 10"},
    {8, "StatusBar", kIniByte, "4"},
    {9, "FooterTime", kIniLong, "3"},
    {9, "BottomMargin", kIniFloat, "1.00"},
    {10, "Copies", kIniLong, "1"},
    {11, "AnalysesQualif", kIniByte, "2"},
    {11, "AnalyseExportWidth", kIniLong, "80"},
    {12, "PatientBackgroundColor", kIniColor, "180404416"},
    {12, "PatientForegroundColor", kIniColor, "159416448"},
    {12, "PatientEditorName", -100, "C:\\windows\\write.exe"},
    {12, "EditorOpenService", -32, ""},
    {12, "Program", kIniByte, "0"},
    {13, "CombinedAnalysesSmallRemed", kIniLong, "2"},
    {13, "CombinedAnalysesSpt", kIniLong, "10"},
    {13, "CombinedAnalysesSmllRubrics", kIniLong, "0"},
    {13, "CombinedAnalysesSmllRemedies", kIniLong, "0"},
    {14, "FirstRemediesType", kIniLong, "5"},
    {15, "Mode", kIniByte, "1"},
    {15, "Path", -60, "..\\data\\vudrek"},
    {16, "ZometRepertory", kIniLong, "22"},
};

TEST(IniKeyTableTest, SampleKeysHaveTheirSectionTypeAndDefault) {
  BindAndDefault();
  for (const KeySample& sample : kKeySamples) {
    const int i = IndexOf(sample.key);
    ASSERT_GE(i, 0) << sample.key;
    const IniKeyEntry& entry = IniKeyTable[i];
    EXPECT_EQ(entry.section, sample.section) << sample.key;
    EXPECT_EQ(entry.type, sample.type) << sample.key;
    EXPECT_EQ(ValueText(entry), sample.value) << sample.key;
  }
  // The key's type gives a width of 100, yet the array behind it is larger, so the width in the
  // table is not the size of the variable.
  EXPECT_EQ(sizeof Repertories, 500u) << "room for the second, longer read";
}

// Expected look of one font key. Type and family have no field because the test requires kIniFont
// and "helvetica" for every row.
struct FontSample {
  int section;
  const char* key;
  uint32_t foreground, background;
  uint32_t style;
  int size;
};

constexpr uint32_t kBlack = 117440512, kWhite = 201326591, kBlue = 50331903, kRed = 33488896,
                   kGray = 159416448, kMagenta = 100598015, kLightgray = 180404416;

const FontSample kFontSamples[] = {
    {1, "AnalyseScoreObject", kBlue, kWhite, kFontBold, 9},
    {1, "IndexSentenseObject", kRed, kWhite, 0, 7},
    {2, "RemedyNumberObject", kBlack, kWhite, 0, 10},
    {2, "CrossReferenceLg1Object", kRed, kWhite, kFontItalic, 9},
    {2, "RemedyDegree4Object", kRed, kWhite, kFontBold | kFontUnderline, 10},
    {2, "SymptomLevel1Lg1Object", kBlack, kWhite, kFontBold, 14},
    {2, "SymptomLevel12Lg1Object", kBlack, kWhite, kFontBold, 10},
    {2, "SymptomLevel1Lg2Object", kBlue, kWhite, kFontBold, 14},
    {2, "SymptomLevel7Lg2Object", kBlue, kWhite, kFontBold, 10},
    {2, "IconChapter2Object", kBlue, kWhite, 0, 6},
    {2, "SymptomCausatifEliminatifLg2Object", kMagenta, kWhite, 0, 9},
    {2, "GeneralObjectObject", kBlack, kWhite, kFontBold, 10},
    {2, "AuthorWithNoteObject", kMagenta, kWhite, kFontBold | kFontUnderline, 8},
    {2, "ScoreHighLight", kRed, kWhite, 0, 9},
    {2, "AuthorXXXObject", kGray, kWhite, kFontStrikeout, 10},
    {8, "NumberOfSymptomsObject", kBlack, kLightgray, 0, 7},
};

TEST(IniKeyTableTest, SampleFontsHaveTheirDefaults) {
  BindAndDefault();
  for (const FontSample& sample : kFontSamples) {
    const int i = IndexOf(sample.key);
    ASSERT_GE(i, 0) << sample.key;
    EXPECT_EQ(IniKeyTable[i].section, sample.section) << sample.key;
    // Stops the test on a wrong type, because the cast below would otherwise treat some other
    // variable as a FontObject.
    ASSERT_EQ(IniKeyTable[i].type, kIniFont) << sample.key;
    const FontObject& font = *static_cast<const FontObject*>(IniKeyTable[i].variable);
    EXPECT_EQ(font.foreground, sample.foreground) << sample.key;
    EXPECT_EQ(font.background, sample.background) << sample.key;
    EXPECT_STREQ(font.family, "helvetica") << sample.key;
    EXPECT_EQ(font.style, sample.style) << sample.key;
    EXPECT_EQ(font.size, sample.size) << sample.key;
  }
  // Font objects from 62 on belong to no key, but they must still hold usable values: bold black
  // on white, size 10.
  for (int i = 62; i < kFontObjectCount; ++i) {
    EXPECT_EQ(FontObjects[i].foreground, kBlack);
    EXPECT_EQ(FontObjects[i].background, kWhite);
    EXPECT_STREQ(FontObjects[i].family, "helvetica");
    EXPECT_EQ(FontObjects[i].style, static_cast<uint32_t>(kFontBold));
    EXPECT_EQ(FontObjects[i].size, 10);
  }
}

TEST(IniKeyTableTest, DefaultsOfOneSectionLeaveTheOthersAlone) {
  BindAndDefault();
  // Both values differ from the defaults, 50 and 22, so a reset shows. After defaulting the Zomet
  // section alone, DbBuffers from section 1 must still be 1 while ZometRepertory goes from 2 back
  // to 22.
  DbBuffers = 1;
  ZometRepertory = 2;
  SetIniSectionDefaults(kIniZometSection);
  EXPECT_EQ(DbBuffers, 1);
  EXPECT_EQ(ZometRepertory, 22);
}

}  // namespace
