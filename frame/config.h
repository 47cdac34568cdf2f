// The settings of the program: the variables of the settings file that the
// program shares with the family's other programs, the table that drives
// their reading and writing, the reader and the writer.
//
// Every key has a global variable named after it. The variables hold their
// defaults after SetIniSectionDefaults and the file's values after
// ReadIniFile; a change reaches the file only through WriteIniSection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "kit.h"

// ---- the key table -------------------------------------------------------

// Type codes of the values; part of the table's data. A text key of width
// n has the type -n and room for n - 1 characters.
enum IniValueType : int8_t {
  kIniLong = 1,               // signed 32-bit
  kIniColor = 3,              // toolkit colour code, written by name
  kIniKeynotesFontName = 4,   // never read nor written
  kIniKeynotesFontStyle = 5,  // never read nor written
  kIniQuoted = 6,             // up to 8 characters between double quotes
  kIniByte = 7,               // unsigned 8-bit
  kIniFont = 8,               // one FontObjects entry
  kIniFloat = 9,              // 32-bit, two decimals in the file
  kIniShort = 10,             // signed 16-bit
};

enum IniSection : int16_t {
  kIniSystemSection = 1,
  kIniFontsAndColorsSection = 2,
  kIniGeneralRepertorySection = 3,
  kIniRepertoryWindowSection = 4,
  kIniRemedyWindowSection = 5,
  kIniKeynotesSection = 6,
  kIniClipboardSection = 7,
  kIniToolbarsSection = 8,
  kIniPageSetupSection = 9,
  kIniPrintSetupSection = 10,
  kIniAnalysesSection = 11,
  kIniPatientSection = 12,
  kIniCombinedAnalysesSection = 13,
  kIniFamiliesOfRemediesSection = 14,
  kIniVudrekSection = 15,
  kIniZometSection = 16,
};

inline constexpr int kIniKeyCount = 217;
inline constexpr int kIniSectionCount = 16;
inline constexpr uint8_t kIniNoFont = 255;

struct IniKeyEntry {
  const char* name;    // as written in the file; matched case-insensitively
  int8_t type;         // IniValueType, or -n for a text of width n
  void* variable;      // empty until BindIniKeyVariable
  uint8_t fontObject;  // index into FontObjects for a font key, else kIniNoFont
  int16_t section;     // 1 to 16; negated while the writer has written the key
};

// The 217 keys in section order, then a closing entry without a name
// (type 0, section -1) at which every walk stops.
extern std::array<IniKeyEntry, kIniKeyCount + 1> IniKeyTable;

// Entry 0 is empty, 1 to 16 name the sections, 17 is null.
extern const char* const IniSectionNames[kIniSectionCount + 2];

struct IniColor {
  const char* name;
  uint32_t code;
};
// The eleven colours in lookup order.
extern const std::array<IniColor, 11> IniColorTable;

// ---- fonts ---------------------------------------------------------------

inline constexpr int kFontObjectCount = 66;
inline constexpr std::size_t kFontFamilyRoom = 50;  // at most 49 characters

// Style bits of a font; 0 is normal.
inline constexpr uint32_t kFontBold = 1;
inline constexpr uint32_t kFontItalic = 2;
inline constexpr uint32_t kFontUnderline = 16;
inline constexpr uint32_t kFontStrikeout = 512;

struct FontObject {
  XVT_FNTID handle;  // the toolkit's font object, made at start-up
  char family[kFontFamilyRoom];
  uint32_t style;
  int8_t size;  // points
  uint32_t background;
  uint32_t foreground;
};

// 62 of them are named by font keys (in table order), the last four by none.
extern std::array<FontObject, kFontObjectCount> FontObjects;
// The keynotes font's toolkit object, made at start-up beside FontObjects.
extern XVT_FNTID KeynotesFont;

// ---- the variables -------------------------------------------------------

inline constexpr std::size_t kIniQuotedRoom = 9;      // at most 8 characters
inline constexpr std::size_t kRepertoriesRoom = 500;  // read again with up to 499

// 1 "System section"
extern int16_t DbBuffers;
extern int16_t DbFiles;
extern int16_t DbSectors;
extern char RemedyCatalogName[60];
extern char AuthorCatalogName[60];
extern char MessageCatalogName[60];
extern uint8_t Language;
extern char CatalogCatalogName[60];
extern char RootsCatalogName[60];
extern char ThesaurusCatalogName[60];
extern char CasesCatalogName[60];
extern FontObject& AnalyseTextObject;
extern FontObject& AnalyseScoreObject;
extern FontObject& AnalyseMethodObject;
extern FontObject& IndexSentenseObject;
extern char PatientCatalogName[60];
extern char DiagnoseCatalogName[60];
extern char DateFormat[25];
extern char TempDir[60];
extern char LogFileDir[60];
extern char LockingFile[60];
extern char QuontaInDir[60];
extern char QuontaOutDir[60];
extern char QueryDir[60];
extern char ImageDir[60];
extern uint8_t NationalLanguage;
extern uint8_t QueryInitialization;
extern char DefaultImage[60];
extern char DefaultVideo[60];
extern char DefaultSound[60];
extern uint8_t SosCase;
extern char UserName[40];
extern char NetLogFileDir[60];
extern uint8_t GroupSptByGroup;
extern uint8_t AutomaticConcept;
extern char PlotrixDir[60];
extern uint8_t WhiteBackground;
extern uint8_t MultiMediaExternalPlayer;
extern char MultiMediaPlayerName[60];
extern uint8_t PlotrixVersion;
extern uint8_t TipsAndTricks;
extern uint8_t PlotrixAutoImport;
extern uint8_t Look3D;
extern uint8_t Veterinary;
extern uint8_t Tooltips;

// 2 "Fonts and colors section"
extern FontObject& RemedyNumberObject;
extern FontObject& AuthorAbbrevObject;
extern FontObject& SynonymLg1Object;
extern FontObject& SynonymLg2Object;
extern FontObject& CrossReferenceLg1Object;
extern FontObject& CrossReferenceLg2Object;
extern FontObject& MasterSynonymLg1Object;
extern FontObject& MasterSynonymLg2Object;
extern FontObject& SymptomReminderLg1Object;
extern FontObject& SymptomReminderLg2Object;
extern FontObject& SymptomLg1Object;
extern FontObject& RemedyDegree1Object;
extern FontObject& RemedyDegree2Object;
extern FontObject& RemedyDegree3Object;
extern FontObject& RemedyDegree4Object;
extern FontObject& SymptomLevel1Lg1Object;
extern FontObject& SymptomLevel2Lg1Object;
extern FontObject& SymptomLevel3Lg1Object;
extern FontObject& SymptomLevel4Lg1Object;
extern FontObject& SymptomLevel5Lg1Object;
extern FontObject& SymptomLevel6Lg1Object;
extern FontObject& SymptomLevel7Lg1Object;
extern FontObject& SymptomLevel8Lg1Object;
extern FontObject& SymptomLevel9Lg1Object;
extern FontObject& SymptomLevel10Lg1Object;
extern FontObject& SymptomLevel11Lg1Object;
extern FontObject& SymptomLevel12Lg1Object;
extern FontObject& SymptomLevel1Lg2Object;
extern FontObject& SymptomLevel2Lg2Object;
extern FontObject& SymptomLevel3Lg2Object;
extern FontObject& SymptomLevel4Lg2Object;
extern FontObject& SymptomLevel5Lg2Object;
extern FontObject& SymptomLevel6Lg2Object;
extern FontObject& SymptomLevel7Lg2Object;
extern FontObject& SymptomLevel8Lg2Object;
extern FontObject& SymptomLevel9Lg2Object;
extern FontObject& SymptomLevel10Lg2Object;
extern FontObject& SymptomLevel11Lg2Object;
extern FontObject& SymptomLevel12Lg2Object;
extern FontObject& SymptomLg2Object;
extern FontObject& IconChapter1Object;
extern FontObject& IconChapter2Object;
extern FontObject& RemedyObject;
extern FontObject& SymptomCausatifLg1Object;
extern FontObject& SymptomCausatifLg2Object;
extern FontObject& SymptomEliminatifLg1Object;
extern FontObject& SymptomEliminatifLg2Object;
extern FontObject& SymptomCausatifEliminatifLg1Object;
extern FontObject& SymptomCausatifEliminatifLg2Object;
extern FontObject& GeneralObjectObject;
extern FontObject& SymptomViewLang1Object;
extern FontObject& SymptomViewLang2Object;
extern FontObject& FamilyObject;
extern FontObject& MultiCbObject;
extern FontObject& AuthorWithNoteObject;
extern FontObject& ScoreHighLight;
extern FontObject& AuthorXXXObject;

// 3 "General repertory section"
extern uint32_t RepertoryColor;
extern char Repertories[kRepertoriesRoom];

// 4 "Repertory window section"
extern uint8_t RepertoryColumns;
extern uint8_t RemedyDisplayInfo;
extern uint8_t RemedyIndentation;
extern uint8_t AuthorDisplayInfo;
extern uint8_t AuthorDisplayScript;
extern uint8_t AuthorIndentation;
extern uint8_t SymptomLastLevel;
extern char SymptomPrefixLevel1[kIniQuotedRoom];
extern char SymptomPrefixLevel2[kIniQuotedRoom];
extern char SymptomPrefixLevel3[kIniQuotedRoom];
extern char SymptomPrefixLevel4[kIniQuotedRoom];
extern char SymptomPrefixLevel5[kIniQuotedRoom];
extern char SymptomPrefixLevel6[kIniQuotedRoom];
extern char SymptomPrefixLevel7[kIniQuotedRoom];
extern char SymptomPrefixLevel8[kIniQuotedRoom];
extern char SymptomPrefixLevel9[kIniQuotedRoom];
extern char SymptomPrefixLevel10[kIniQuotedRoom];
extern char SymptomPrefixLevel11[kIniQuotedRoom];
extern char SymptomPrefixLevel12[kIniQuotedRoom];
extern uint8_t SymptomIndentation;
extern uint8_t CrossReferenceDisplayInfo;
extern uint8_t SynonymDisplayInfo;
extern uint8_t MasterSynonymDisplayInfo;
extern uint8_t RemedyLimitedToDegree1;
extern uint8_t RemedyLimitedToDegree2;
extern uint8_t RemedyLimitedToDegree3;
extern uint8_t RemedyLimitedToDegree4;
extern uint8_t WithMultiMedia;
extern uint8_t ConceptInformation;
extern int16_t AuthorMax;

// 5 "Remedy window section"
extern uint8_t RemedyDisplayType;
extern uint8_t RemedySort;

// 6 "Keynotes section"
extern char Keynotes[100];
extern char KeynotesFontName[kFontFamilyRoom];
extern uint32_t KeynotesFontStyle;
extern uint8_t KeynotesFontSize;
extern uint8_t KeynotesDrop;

// 7 "Clipboard section"
extern char ClipboardName1[25];
extern char ClipboardName2[25];
extern char ClipboardName3[25];
extern char ClipboardName4[25];
extern char ClipboardName5[25];
extern char ClipboardName6[25];
extern char ClipboardName7[25];
extern char ClipboardName8[25];
extern char ClipboardName9[25];
extern char ClipboardName10[25];

// 8 "Toolbars section"
extern uint8_t ToolBar;
extern uint8_t PictureBar;
extern uint8_t StatusBar;
extern FontObject& NumberOfSymptomsObject;

// 9 "Page setup section"
extern int32_t MetricsType;
extern int32_t HeaderPageNumber;
extern int32_t HeaderDate;
extern int32_t HeaderTime;
extern int32_t FooterPageNumber;
extern int32_t FooterDate;
extern int32_t FooterTime;
extern float LeftMargin;
extern float RightMargin;
extern float TopMargin;
extern float BottomMargin;

// 10 "Print setup section"
extern int32_t Copies;
extern uint8_t PrinterType;

// 11 "Analyses section"
extern uint8_t AnalysesQualif;
extern uint8_t AnalyseSquaredDegrees;
extern int32_t AnalyseConsiderIntensity;
extern int32_t AnalyseMethod;
extern int32_t AnalysePolychrest;
extern int32_t AnalyseSmallRemed;
extern int32_t AnalyseExportWidth;
extern uint8_t AnalyseScreen;

// 12 "Patient section"
extern uint32_t PatientBackgroundColor;
extern uint32_t PatientForegroundColor;
extern uint32_t PatientTextColor;
extern char PatientEditorName[100];
extern char PatientEditorDirectory[100];
extern char PatientBackup[100];
extern char PatientRestore[100];
extern uint8_t EditorServer;
extern char EditorOpenString[60];
extern char EditorOpenService[32];
extern char EditorOpenTopic[32];
extern uint8_t Program;

// 13 "Combined analyses section"
extern uint8_t CombinedAnalysesSquaredDegrees;
extern int32_t CombinedAnalysesConsiderIntensity;
extern uint8_t CombinedAnalysesQualif;
extern int32_t CombinedAnalysesPolychrest;
extern int32_t CombinedAnalysesSmallRemed;
extern int32_t CombinedAnalysesSpt;
extern int32_t CombinedAnalysesDegrees;
extern int32_t CombinedAnalysesSptDegrees;
extern int32_t CombinedAnalysesSmllRubrics;
extern int32_t CombinedAnalysesSmllRemedies;
extern int32_t CombinedAnalysesSmallProminence;
extern int32_t CombinedAnalysesSmallVes;

// 14 "Families of remedies section"
extern int32_t FirstRemediesType;
extern int32_t FirstRemedies;
extern int32_t SortType;
extern int32_t ShowFam;
extern int32_t ViewFam;
extern int32_t Plant;

// 15 "Vudrek section"
extern uint8_t AutomaticStart;
extern uint8_t OpenView;
extern uint8_t Intensity;
extern uint8_t ShowMsg;
extern uint8_t MsgType;
extern uint8_t Mode;
extern char Path[60];
extern uint8_t Intro;
extern uint8_t Logo;

// 16 "Zomet section"
extern int32_t ZometRepertory;
extern int32_t ShowWelcome;

// Not in the table: read through the profile functions.
extern uint8_t ShowNote;
extern uint8_t ShowMark;
// Replaces the family of every configured font when not empty.
extern char ExoticFontName[255];
// Set when Language asked for message ids in front of the texts.
extern uint8_t ShowMessageIds;

// ---- settings file -------------------------------------------------------

inline constexpr std::size_t kIniFilePathRoom = 256;  // at most 255 characters
// The settings file as a stored path; every reader and writer uses it as is.
extern char IniFilePath[kIniFilePathRoom];

// A name without a folder part is taken in the current folder.
void IniPathSet(const char* name);

// ---- defaults and reading ------------------------------------------------

void BindIniKeyVariable(int index);
// Sections 1 to 16; 17 gives the font objects that no key names their
// black on white, "helvetica", bold, 10.
void SetIniSectionDefaults(int section);

// Fills every variable: the defaults, then the settings file (written
// complete when missing), then the keys read one at a time, and applies
// the fonts. Keys under the wrong section are listed in "kovraerror.txt".
void ReadIniFile();

// Stores a value text from the file into the key's variable by its type.
void IniSetKeyValue(int index, const char* value);
// Foreground, background, family, style, size separated by commas; a
// missing or over-long piece leaves its field unchanged.
void IniParseFontObject(FontObject& font, const char* value);
// A colour name of IniColorTable, or else a decimal code.
uint32_t IniParseColor(const char* value);

// The family a font object is given: ExoticFontName when set.
const char* ConfiguredFontFamily(const FontObject& font);
// Size corrections, then every font object and the keynotes font handed
// to the toolkit.
void ApplyConfiguredFonts();
// Hands one font's family, style bits and size to its toolkit object.
void SetToolkitFont(XVT_FNTID handle, const char* family, uint32_t style, int size);

// ---- writing -------------------------------------------------------------

// Rewrites one section (1 to 16) of the settings file in place, or writes
// the whole file when it is missing (-1 says so). Lines that are not the
// section's keys under its header stay byte for byte.
void WriteIniSection(int section);
void IniWriteKeyLine(std::FILE* stream, int index);
// Writes the section's keys that are not marked written, with its header
// first when asked and there is any; then clears every mark.
void IniWriteSectionKeys(std::FILE* stream, int section, bool withHeader);
// False for a comment or a line without "="; else the text before the
// first "=" without any blank, lower-cased.
bool IniParseKeyOfLine(std::string_view line, std::string& key);
// The entry whose lower-cased name is key, or -1.
int IniFindKeyIndex(std::string_view key);
inline constexpr std::size_t kFontTextRoom = 160;
// The key's font text without a line end, cut to the buffer.
void FormatFontObject(std::span<char> buffer, int index);
