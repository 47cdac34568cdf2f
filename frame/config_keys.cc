// The settings file's keys: their variables, the table that names them with
// their types and sections, and their defaults.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config.h"

// ---- the variables -------------------------------------------------------

std::array<FontObject, kFontObjectCount> FontObjects{};
// Stays null until start-up makes the toolkit object. It has no FontObjects entry: family, style
// and size of this font live in three separate keynotes variables, so resetting section 6 to its
// defaults changes those and leaves this handle alone.
XVT_FNTID KeynotesFont = nullptr;

// System section
int16_t DbBuffers;
// Like the other plain variables below, this has static storage and no initializer, so it reads 0
// (a text reads empty) until SetIniSectionDefaults has run for its section. Code that runs earlier
// sees zeros, not the defaults written in kRows.
int16_t DbFiles;
int16_t DbSectors;
// The length of a text array is part of the key's definition: Text() takes it from the declaration
// and stores it negated as the type. Here 60 gives type -60, hence at most 59 characters and the
// terminator. Changing the length changes what the reader accepts.
char RemedyCatalogName[60];
char AuthorCatalogName[60];
char MessageCatalogName[60];
uint8_t Language;
char CatalogCatalogName[60];
char RootsCatalogName[60];
char ThesaurusCatalogName[60];
char CasesCatalogName[60];
char PatientCatalogName[60];
char DiagnoseCatalogName[60];
// Room 25 gives the type -25, so a format may have 24 characters; the default "dd.mm.yyyy" uses
// 10.
char DateFormat[25];
char TempDir[60];
char LogFileDir[60];
char LockingFile[60];
char QuontaInDir[60];
char QuontaOutDir[60];
char QueryDir[60];
char ImageDir[60];
uint8_t NationalLanguage;
uint8_t QueryInitialization;
char DefaultImage[60];
char DefaultVideo[60];
char DefaultSound[60];
uint8_t SosCase;
char UserName[40];
char NetLogFileDir[60];
uint8_t GroupSptByGroup;
uint8_t AutomaticConcept;
char PlotrixDir[60];
uint8_t WhiteBackground;
uint8_t MultiMediaExternalPlayer;
char MultiMediaPlayerName[60];
uint8_t PlotrixVersion;
uint8_t TipsAndTricks;
uint8_t PlotrixAutoImport;
uint8_t Look3D;
uint8_t Veterinary;
uint8_t Tooltips;


// General repertory section
uint32_t RepertoryColor;
// Has more room than its key admits. The table row limits the value to a width of 100, that is 99
// characters, while the array can take 499 from the second reading. The row therefore uses
// TextWithRoom instead of Text.
char Repertories[kRepertoriesRoom];

// Repertory window section
uint8_t RepertoryColumns;
uint8_t RemedyDisplayInfo;
uint8_t RemedyIndentation;
uint8_t AuthorDisplayInfo;
uint8_t AuthorDisplayScript;
uint8_t AuthorIndentation;
uint8_t SymptomLastLevel;
// The twelve prefixes share one fixed room of 9 bytes, which Quoted() demands exactly. The
// defaults of levels 3 and 4 end in a blank ("- " and ". "); the other ten are empty.
char SymptomPrefixLevel1[kIniQuotedRoom];
char SymptomPrefixLevel2[kIniQuotedRoom];
char SymptomPrefixLevel3[kIniQuotedRoom];
char SymptomPrefixLevel4[kIniQuotedRoom];
char SymptomPrefixLevel5[kIniQuotedRoom];
char SymptomPrefixLevel6[kIniQuotedRoom];
char SymptomPrefixLevel7[kIniQuotedRoom];
char SymptomPrefixLevel8[kIniQuotedRoom];
char SymptomPrefixLevel9[kIniQuotedRoom];
char SymptomPrefixLevel10[kIniQuotedRoom];
char SymptomPrefixLevel11[kIniQuotedRoom];
char SymptomPrefixLevel12[kIniQuotedRoom];
uint8_t SymptomIndentation;
uint8_t CrossReferenceDisplayInfo;
uint8_t SynonymDisplayInfo;
uint8_t MasterSynonymDisplayInfo;
uint8_t RemedyLimitedToDegree1;
uint8_t RemedyLimitedToDegree2;
uint8_t RemedyLimitedToDegree3;
uint8_t RemedyLimitedToDegree4;
uint8_t WithMultiMedia;
uint8_t ConceptInformation;
// A 16-bit variable among byte ones, because its default of 999 does not fit the 0 to 255 of a
// byte.
int16_t AuthorMax;

// Remedy window section
uint8_t RemedyDisplayType;
uint8_t RemedySort;

// Keynotes section
char Keynotes[100];
// Has the same room as FontObject::family, so a family name that fits one fits the other.
// KeynotesFamily() accepts no other array length.
char KeynotesFontName[kFontFamilyRoom];
// Takes the kFont style bits, with 0 for normal. Its key has a type of its own that is neither
// read nor written, so the settings file does not change this value through the table.
uint32_t KeynotesFontStyle;
uint8_t KeynotesFontSize;
uint8_t KeynotesDrop;

// Clipboard section
char ClipboardName1[25];
char ClipboardName2[25];
char ClipboardName3[25];
char ClipboardName4[25];
char ClipboardName5[25];
char ClipboardName6[25];
char ClipboardName7[25];
char ClipboardName8[25];
char ClipboardName9[25];
char ClipboardName10[25];

// Toolbars section
uint8_t ToolBar;
uint8_t PictureBar;
uint8_t StatusBar;

// Page setup section
int32_t MetricsType;
int32_t HeaderPageNumber;
int32_t HeaderDate;
int32_t HeaderTime;
int32_t FooterPageNumber;
int32_t FooterDate;
int32_t FooterTime;
// The margins are held as 32-bit floats but go to the file with two decimals, so a finer value set
// at run time does not survive a write and a new read.
float LeftMargin;
float RightMargin;
float TopMargin;
float BottomMargin;

// Print setup section
int32_t Copies;
uint8_t PrinterType;

// Analyses section
uint8_t AnalysesQualif;
uint8_t AnalyseSquaredDegrees;
int32_t AnalyseConsiderIntensity;
int32_t AnalyseMethod;
int32_t AnalysePolychrest;
int32_t AnalyseSmallRemed;
int32_t AnalyseExportWidth;
uint8_t AnalyseScreen;

// Patient section
uint32_t PatientBackgroundColor;
uint32_t PatientForegroundColor;
uint32_t PatientTextColor;
char PatientEditorName[100];
char PatientEditorDirectory[100];
char PatientBackup[100];
char PatientRestore[100];
uint8_t EditorServer;
char EditorOpenString[60];
char EditorOpenService[32];
char EditorOpenTopic[32];
uint8_t Program;

// Combined analyses section
uint8_t CombinedAnalysesSquaredDegrees;
int32_t CombinedAnalysesConsiderIntensity;
uint8_t CombinedAnalysesQualif;
int32_t CombinedAnalysesPolychrest;
int32_t CombinedAnalysesSmallRemed;
int32_t CombinedAnalysesSpt;
int32_t CombinedAnalysesDegrees;
int32_t CombinedAnalysesSptDegrees;
int32_t CombinedAnalysesSmllRubrics;
int32_t CombinedAnalysesSmllRemedies;
int32_t CombinedAnalysesSmallProminence;
int32_t CombinedAnalysesSmallVes;

// Families of remedies section
int32_t FirstRemediesType;
int32_t FirstRemedies;
int32_t SortType;
int32_t ShowFam;
int32_t ViewFam;
int32_t Plant;

// Vudrek section
uint8_t AutomaticStart;
uint8_t OpenView;
uint8_t Intensity;
uint8_t ShowMsg;
uint8_t MsgType;
uint8_t Mode;
char Path[60];
uint8_t Intro;
uint8_t Logo;

// Zomet section
int32_t ZometRepertory;
int32_t ShowWelcome;

// Indexed directly by the section number, which is why slot 0 is filled with an empty text:
// IniSectionNames[9] is "Page setup section". The order must stay that of IniSection. An entry's
// section may be negated while writing is under way, so its absolute value is the index.
const char* const IniSectionNames[kIniSectionCount + 2] = {
    "",
    "System section",
    "Fonts and colors section",
    "General repertory section",
    "Repertory window section",
    "Remedy window section",
    "Keynotes section",
    "Clipboard section",
    "Toolbars section",
    "Page setup section",
    "Print setup section",
    "Analyses section",
    "Patient section",
    "Combined analyses section",
    "Families of remedies section",
    "Vudrek section",
    "Zomet section",
    nullptr,
};

// Names are in lower case and each code occurs once, so a lookup by name or by code has one
// answer. The codes of white and black are repeated as plain numbers in kFontBase and have to be
// changed there too if they change here.
const std::array<IniColor, 11> IniColorTable = {{
    {"red", 33488896},
    {"green", 33619712},
    {"blue", 50331903},
    {"cyan", 67174399},
    {"magenta", 100598015},
    {"yellow", 117440256},
    {"black", 117440512},
    {"darkgray", 138428480},
    {"gray", 159416448},
    {"lightgray", 180404416},
    {"white", 201326591},
}};

// ---- the rows ------------------------------------------------------------

namespace {

// One key as written down: the table entry's data plus where its value
// lives and its default, given as the file would give it. Font keys have
// no variable here: theirs is the FontObjects entry counted out below.
struct IniKeyRow {
  // Points to a string literal, which lives as long as the program; the key table copies the
  // pointer, not the text. FontIndexOf compares it with exact case, although keys from the file
  // match in any case.
  const char* name;
  // Tells what variable points to. It has to fit a signed byte, which limits text widths, stored
  // as negative numbers, to 128 at most.
  int8_t type;
  // Positive in these rows, 1 to 16. The writer's negated mark goes into the copy in IniKeyTable,
  // so a row keeps the true number.
  int16_t section;
  // The pointer has lost its type, so reading or storing through it relies on the type code beside
  // it. The helpers below fill both together, which keeps the two in step.
  void* variable;
  // Kept as text so that most defaults can go through IniSetKeyValue, the same conversion as a
  // value from the file. The quoted texts stand here without their double quotes, and
  // SetIniSectionDefaults copies those directly.
  const char* defaultText;
};

// One helper a type, so a variable of the wrong width does not compile.
constexpr IniKeyRow Long(const char* n, int16_t s, int32_t& v, const char* d) {
  // The address of a global variable is a constant expression, which is what lets kRows be built
  // at compile time. A uint32_t colour does not bind to this int32_t reference, so it cannot be
  // entered as a Long by mistake.
  return {n, kIniLong, s, &v, d};
}
constexpr IniKeyRow Short(const char* n, int16_t s, int16_t& v, const char* d) {
  // Writing through a Long entry would store four bytes into a two-byte variable and overwrite its
  // neighbour; the int16_t reference rules that mix-up out.
  return {n, kIniShort, s, &v, d};
}
constexpr IniKeyRow Byte(const char* n, int16_t s, uint8_t& v, const char* d) {
  // The variable is one unsigned byte, so a default or a setting has to lie between 0 and 255.
  return {n, kIniByte, s, &v, d};
}
constexpr IniKeyRow Float(const char* n, int16_t s, float& v, const char* d) {
  return {n, kIniFloat, s, &v, d};
}
constexpr IniKeyRow Color(const char* n, int16_t s, uint32_t& v, const char* d) {
  // The parameter type cannot tell a colour from the keynotes style, since both are uint32_t.
  // Choosing between Color() and KeynotesStyle() is up to whoever writes the row.
  return {n, kIniColor, s, &v, d};
}
constexpr IniKeyRow Quoted(const char* n, int16_t s, char (&v)[kIniQuotedRoom], const char* d) {
  // The array is taken by reference with its length, so a buffer of any size but 9 is refused. The
  // pointer stored is that of its first character.
  return {n, kIniQuoted, s, v, d};
}
// N is deduced from the variable's declaration, so the width in the table and the real size of the
// buffer cannot drift apart.
template <std::size_t N>
constexpr IniKeyRow Text(const char* n, int16_t s, char (&v)[N], const char* d) {
  // Lists the widths in use. It also keeps arrays meant for another helper out: KeynotesFontName
  // with its 50 bytes, a prefix with 9 or Repertories with 500 stops the build here. A new width
  // has to be added to the list and must still fit a signed byte when negated.
  static_assert(N == 25 || N == 32 || N == 40 || N == 60 || N == 100);
  // N is unsigned, so it becomes an int before the minus sign is applied. For char[32] the result
  // is -32, which means 31 characters and a terminator.
  return {n, static_cast<int8_t>(-static_cast<int>(N)), s, v, d};
}
// A text whose variable has more room than the file's width.
template <std::size_t W, std::size_t N>
constexpr IniKeyRow TextWithRoom(const char* n, int16_t s, char (&v)[N], const char* d) {
  // The variable must be truly larger than the width W; one of exactly that size belongs in
  // Text(). The upper limit of 100 keeps -W within a signed byte.
  static_assert(N > W && W <= 100);
  // W, not N, goes into the table. For Repertories this is -100 although the array has 500 bytes,
  // so values stored by the key's type are held to 99 characters.
  return {n, static_cast<int8_t>(-static_cast<int>(W)), s, v, d};
}
// The null variable is filled in by BindIniKeyVariable, which finds the font by its counted index.
// A font row thus needs no pointer, but its place among the other font rows decides which
// FontObjects entry it gets.
constexpr IniKeyRow Font(const char* n, int16_t s, const char* d) {
  return {n, kIniFont, s, nullptr, d};
}
// Uses a type code that the file's reader and writer pass over, so the row gives this name a
// default and a place in the table but no line in the file.
constexpr IniKeyRow KeynotesFamily(const char* n, int16_t s, char (&v)[kFontFamilyRoom],
                                   const char* d) {
  return {n, kIniKeynotesFontName, s, v, d};
}
// The row's default text is not parsed for this type; SetIniSectionDefaults stores 0 outright.
constexpr IniKeyRow KeynotesStyle(const char* n, int16_t s, uint32_t& v, const char* d) {
  return {n, kIniKeynotesFontStyle, s, &v, d};
}

// Font defaults: foreground, background, family, style, size.
constexpr std::array<IniKeyRow, kIniKeyCount> kRows = {{
    // 1 System section
    Short("DbBuffers", 1, DbBuffers, "50"),
    Short("DbFiles", 1, DbFiles, "90"),
    Short("DbSectors", 1, DbSectors, "4"),
    Text("RemedyCatalogName", 1, RemedyCatalogName, "..\\system\\remed"),
    Text("AuthorCatalogName", 1, AuthorCatalogName, "..\\system\\author"),
    Text("MessageCatalogName", 1, MessageCatalogName, "..\\system\\kovramsg"),
    Byte("Language", 1, Language, "1"),
    Text("CatalogCatalogName", 1, CatalogCatalogName, "..\\system\\catalog"),
    Text("RootsCatalogName", 1, RootsCatalogName, "..\\system\\roots"),
    Text("ThesaurusCatalogName", 1, ThesaurusCatalogName, "..\\system\\thes"),
    Text("CasesCatalogName", 1, CasesCatalogName, "..\\cases\\repert"),
    Font("AnalyseTextObject", 1, "blue,white,helvetica,normal,9"),
    Font("AnalyseScoreObject", 1, "blue,white,helvetica,bold,9"),
    Font("AnalyseMethodObject", 1, "blue,white,helvetica,normal,9"),
    Font("IndexSentenseObject", 1, "red,white,helvetica,normal,7"),
    Text("PatientCatalogName", 1, PatientCatalogName, "..\\patient\\patient"),
    Text("DiagnoseCatalogName", 1, DiagnoseCatalogName, "..\\system\\diag"),
    Text("DateFormat", 1, DateFormat, "dd.mm.yyyy"),
    Text("TempDir", 1, TempDir, ""),
    Text("LogFileDir", 1, LogFileDir, "..\\log"),
    Text("LockingFile", 1, LockingFile, "kovlock"),
    Text("QuontaInDir", 1, QuontaInDir, "..\\plotrix.in"),
    Text("QuontaOutDir", 1, QuontaOutDir, "..\\plotrix.out"),
    Text("QueryDir", 1, QueryDir, "..\\query"),
    Text("ImageDir", 1, ImageDir, "..\\images"),
    Byte("NationalLanguage", 1, NationalLanguage, "1"),
    Byte("QueryInitialization", 1, QueryInitialization, "1"),
    Text("DefaultImage", 1, DefaultImage, "..\\photo"),
    Text("DefaultVideo", 1, DefaultVideo, "..\\video"),
    Text("DefaultSound", 1, DefaultSound, "..\\sound"),
    Byte("SosCase", 1, SosCase, "1"),
    Text("UserName", 1, UserName, ""),
    Text("NetLogFileDir", 1, NetLogFileDir, "..\\log"),
    Byte("GroupSptByGroup", 1, GroupSptByGroup, "1"),
    Byte("AutomaticConcept", 1, AutomaticConcept, "1"),
    Text("PlotrixDir", 1, PlotrixDir, "C:\\kovra\\plotrix"),
    Byte("WhiteBackground", 1, WhiteBackground, "0"),
    Byte("MultiMediaExternalPlayer", 1, MultiMediaExternalPlayer, "1"),
    Text("MultiMediaPlayerName", 1, MultiMediaPlayerName, "mplay.exe"),
    Byte("PlotrixVersion", 1, PlotrixVersion, "3"),
    Byte("TipsAndTricks", 1, TipsAndTricks, "1"),
    Byte("PlotrixAutoImport", 1, PlotrixAutoImport, "1"),
    Byte("Look3D", 1, Look3D, "1"),
    Byte("Veterinary", 1, Veterinary, "1"),
    Byte("Tooltips", 1, Tooltips, "1"),
    // 2 Fonts and colors section
    Font("RemedyNumberObject", 2, "black,white,helvetica,normal,10"),
    Font("AuthorAbbrevObject", 2, "magenta,white,helvetica,normal,8"),
    Font("SynonymLg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SynonymLg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("CrossReferenceLg1Object", 2, "red,white,helvetica,italic,9"),
    Font("CrossReferenceLg2Object", 2, "blue,white,helvetica,italic,9"),
    Font("MasterSynonymLg1Object", 2, "blue,white,helvetica,bold,10"),
    Font("MasterSynonymLg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomReminderLg1Object", 2, "red,white,helvetica,bold,10"),
    Font("SymptomReminderLg2Object", 2, "red,white,helvetica,bold,10"),
    Font("SymptomLg1Object", 2, "black,white,helvetica,normal,9"),
    Font("RemedyDegree1Object", 2, "black,white,helvetica,normal,10"),
    Font("RemedyDegree2Object", 2, "blue,white,helvetica,italic,10"),
    Font("RemedyDegree3Object", 2, "red,white,helvetica,bold,10"),
    Font("RemedyDegree4Object", 2, "red,white,helvetica,bold+underline,10"),
    Font("SymptomLevel1Lg1Object", 2, "black,white,helvetica,bold,14"),
    Font("SymptomLevel2Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel3Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel4Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel5Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel6Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel7Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel8Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel9Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel10Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel11Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel12Lg1Object", 2, "black,white,helvetica,bold,10"),
    Font("SymptomLevel1Lg2Object", 2, "blue,white,helvetica,bold,14"),
    Font("SymptomLevel2Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLevel3Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLevel4Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLevel5Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLevel6Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLevel7Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLevel8Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLevel9Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLevel10Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLevel11Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLevel12Lg2Object", 2, "blue,white,helvetica,bold,10"),
    Font("SymptomLg2Object", 2, "blue,white,helvetica,normal,9"),
    Font("IconChapter1Object", 2, "black,white,helvetica,normal,6"),
    Font("IconChapter2Object", 2, "blue,white,helvetica,normal,6"),
    Font("RemedyObject", 2, "blue,white,helvetica,bold,9"),
    Font("SymptomCausatifLg1Object", 2, "red,white,helvetica,normal,9"),
    Font("SymptomCausatifLg2Object", 2, "red,white,helvetica,normal,9"),
    Font("SymptomEliminatifLg1Object", 2, "gray,white,helvetica,normal,9"),
    Font("SymptomEliminatifLg2Object", 2, "gray,white,helvetica,normal,9"),
    Font("SymptomCausatifEliminatifLg1Object", 2, "magenta,white,helvetica,normal,9"),
    Font("SymptomCausatifEliminatifLg2Object", 2, "magenta,white,helvetica,normal,9"),
    Font("GeneralObjectObject", 2, "black,white,helvetica,bold,10"),
    Font("SymptomViewLang1Object", 2, "gray,white,helvetica,normal,10"),
    Font("SymptomViewLang2Object", 2, "gray,white,helvetica,normal,10"),
    Font("FamilyObject", 2, "red,white,helvetica,bold,10"),
    Font("MultiCbObject", 2, "black,white,helvetica,normal,8"),
    Font("AuthorWithNoteObject", 2, "magenta,white,helvetica,bold+underline,8"),
    Font("ScoreHighLight", 2, "red,white,helvetica,normal,9"),
    Font("AuthorXXXObject", 2, "gray,white,helvetica,strikeout,10"),
    // 3 General repertory section
    Color("RepertoryColor", 3, RepertoryColor, "white"),
    TextWithRoom<100>("Repertories", 3, Repertories, "1,2,3,4,5,6,7,8,9"),
    // 4 Repertory window section
    Byte("RepertoryColumns", 4, RepertoryColumns, "2"),
    Byte("RemedyDisplayInfo", 4, RemedyDisplayInfo, "2"),
    Byte("RemedyIndentation", 4, RemedyIndentation, "5"),
    Byte("AuthorDisplayInfo", 4, AuthorDisplayInfo, "0"),
    Byte("AuthorDisplayScript", 4, AuthorDisplayScript, "0"),
    Byte("AuthorIndentation", 4, AuthorIndentation, "2"),
    Byte("SymptomLastLevel", 4, SymptomLastLevel, "12"),
    Quoted("SymptomPrefixLevel1", 4, SymptomPrefixLevel1, ""),
    Quoted("SymptomPrefixLevel2", 4, SymptomPrefixLevel2, ""),
    Quoted("SymptomPrefixLevel3", 4, SymptomPrefixLevel3, "- "),
    Quoted("SymptomPrefixLevel4", 4, SymptomPrefixLevel4, ". "),
    Quoted("SymptomPrefixLevel5", 4, SymptomPrefixLevel5, ""),
    Quoted("SymptomPrefixLevel6", 4, SymptomPrefixLevel6, ""),
    Quoted("SymptomPrefixLevel7", 4, SymptomPrefixLevel7, ""),
    Quoted("SymptomPrefixLevel8", 4, SymptomPrefixLevel8, ""),
    Quoted("SymptomPrefixLevel9", 4, SymptomPrefixLevel9, ""),
    Quoted("SymptomPrefixLevel10", 4, SymptomPrefixLevel10, ""),
    Quoted("SymptomPrefixLevel11", 4, SymptomPrefixLevel11, ""),
    Quoted("SymptomPrefixLevel12", 4, SymptomPrefixLevel12, ""),
    Byte("SymptomIndentation", 4, SymptomIndentation, "10"),
    Byte("CrossReferenceDisplayInfo", 4, CrossReferenceDisplayInfo, "1"),
    Byte("SynonymDisplayInfo", 4, SynonymDisplayInfo, "1"),
    Byte("MasterSynonymDisplayInfo", 4, MasterSynonymDisplayInfo, "1"),
    Byte("RemedyLimitedToDegree1", 4, RemedyLimitedToDegree1, "1"),
    Byte("RemedyLimitedToDegree2", 4, RemedyLimitedToDegree2, "1"),
    Byte("RemedyLimitedToDegree3", 4, RemedyLimitedToDegree3, "1"),
    Byte("RemedyLimitedToDegree4", 4, RemedyLimitedToDegree4, "1"),
    Byte("WithMultiMedia", 4, WithMultiMedia, "1"),
    Byte("ConceptInformation", 4, ConceptInformation, "1"),
    Short("AuthorMax", 4, AuthorMax, "999"),
    // 5 Remedy window section
    Byte("RemedyDisplayType", 5, RemedyDisplayType, "1"),
    Byte("RemedySort", 5, RemedySort, "2"),
    // 6 Keynotes section
    Text("Keynotes", 6, Keynotes, "1,2,3,4,5,6,7,8,9,10"),
    KeynotesFamily("KeynotesFontName", 6, KeynotesFontName, "helvetica"),
    KeynotesStyle("KeynotesFontStyle", 6, KeynotesFontStyle, "0"),
    Byte("KeynotesFontSize", 6, KeynotesFontSize, "10"),
    Byte("KeynotesDrop", 6, KeynotesDrop, "1"),
    // 7 Clipboard section
    Text("ClipboardName1", 7, ClipboardName1, "Clipboard 1"),
    Text("ClipboardName2", 7, ClipboardName2, "Clipboard 2"),
    Text("ClipboardName3", 7, ClipboardName3, "Clipboard 3"),
    Text("ClipboardName4", 7, ClipboardName4, "Clipboard 4"),
    Text("ClipboardName5", 7, ClipboardName5, "Clipboard 5"),
    Text("ClipboardName6", 7, ClipboardName6, "Clipboard 6"),
    Text("ClipboardName7", 7, ClipboardName7, "Clipboard 7"),
    Text("ClipboardName8", 7, ClipboardName8, "Clipboard 8"),
    Text("ClipboardName9", 7, ClipboardName9, "Clipboard 9"),
    Text("ClipboardName10", 7, ClipboardName10, "Clipboard 10"),
    // 8 Toolbars section
    Byte("ToolBar", 8, ToolBar, "1"),
    Byte("PictureBar", 8, PictureBar, "2"),
    Byte("StatusBar", 8, StatusBar, "4"),
    Font("NumberOfSymptomsObject", 8, "black,lightgray,helvetica,normal,7"),
    // 9 Page setup section
    Long("MetricsType", 9, MetricsType, "0"),
    Long("HeaderPageNumber", 9, HeaderPageNumber, "0"),
    Long("HeaderDate", 9, HeaderDate, "0"),
    Long("HeaderTime", 9, HeaderTime, "0"),
    Long("FooterPageNumber", 9, FooterPageNumber, "2"),
    Long("FooterDate", 9, FooterDate, "3"),
    Long("FooterTime", 9, FooterTime, "3"),
    Float("LeftMargin", 9, LeftMargin, "1.00"),
    Float("RightMargin", 9, RightMargin, "1.00"),
    Float("TopMargin", 9, TopMargin, "1.00"),
    Float("BottomMargin", 9, BottomMargin, "1.00"),
    // 10 Print setup section
    Long("Copies", 10, Copies, "1"),
    Byte("PrinterType", 10, PrinterType, "1"),
    // 11 Analyses section
    Byte("AnalysesQualif", 11, AnalysesQualif, "2"),
    Byte("AnalyseSquaredDegrees", 11, AnalyseSquaredDegrees, "0"),
    Long("AnalyseConsiderIntensity", 11, AnalyseConsiderIntensity, "1"),
    Long("AnalyseMethod", 11, AnalyseMethod, "1"),
    Long("AnalysePolychrest", 11, AnalysePolychrest, "0"),
    Long("AnalyseSmallRemed", 11, AnalyseSmallRemed, "0"),
    Long("AnalyseExportWidth", 11, AnalyseExportWidth, "80"),
    Byte("AnalyseScreen", 11, AnalyseScreen, "1"),
    // 12 Patient section
    Color("PatientBackgroundColor", 12, PatientBackgroundColor, "lightgray"),
    Color("PatientForegroundColor", 12, PatientForegroundColor, "gray"),
    Color("PatientTextColor", 12, PatientTextColor, "blue"),
    Text("PatientEditorName", 12, PatientEditorName, "C:\\windows\\write.exe"),
    Text("PatientEditorDirectory", 12, PatientEditorDirectory, "C:\\windows"),
    Text("PatientBackup", 12, PatientBackup, ""),
    Text("PatientRestore", 12, PatientRestore, ""),
    Byte("EditorServer", 12, EditorServer, "0"),
    Text("EditorOpenString", 12, EditorOpenString, ""),
    Text("EditorOpenService", 12, EditorOpenService, ""),
    Text("EditorOpenTopic", 12, EditorOpenTopic, ""),
    Byte("Program", 12, Program, "0"),
    // 13 Combined analyses section
    Byte("CombinedAnalysesSquaredDegrees", 13, CombinedAnalysesSquaredDegrees, "1"),
    Long("CombinedAnalysesConsiderIntensity", 13, CombinedAnalysesConsiderIntensity, "0"),
    Byte("CombinedAnalysesQualif", 13, CombinedAnalysesQualif, "0"),
    Long("CombinedAnalysesPolychrest", 13, CombinedAnalysesPolychrest, "0"),
    Long("CombinedAnalysesSmallRemed", 13, CombinedAnalysesSmallRemed, "2"),
    Long("CombinedAnalysesSpt", 13, CombinedAnalysesSpt, "10"),
    Long("CombinedAnalysesDegrees", 13, CombinedAnalysesDegrees, "0"),
    Long("CombinedAnalysesSptDegrees", 13, CombinedAnalysesSptDegrees, "0"),
    Long("CombinedAnalysesSmllRubrics", 13, CombinedAnalysesSmllRubrics, "0"),
    Long("CombinedAnalysesSmllRemedies", 13, CombinedAnalysesSmllRemedies, "0"),
    Long("CombinedAnalysesSmallProminence", 13, CombinedAnalysesSmallProminence, "0"),
    Long("CombinedAnalysesSmallVes", 13, CombinedAnalysesSmallVes, "0"),
    // 14 Families of remedies section
    Long("FirstRemediesType", 14, FirstRemediesType, "5"),
    Long("FirstRemedies", 14, FirstRemedies, "0"),
    Long("SortType", 14, SortType, "1"),
    Long("ShowFam", 14, ShowFam, "1"),
    Long("ViewFam", 14, ViewFam, "1"),
    Long("Plant", 14, Plant, "0"),
    // 15 Vudrek section
    Byte("AutomaticStart", 15, AutomaticStart, "0"),
    Byte("OpenView", 15, OpenView, "0"),
    Byte("Intensity", 15, Intensity, "1"),
    Byte("ShowMsg", 15, ShowMsg, "1"),
    Byte("MsgType", 15, MsgType, "0"),
    Byte("Mode", 15, Mode, "1"),
    Text("Path", 15, Path, "..\\data\\vudrek"),
    Byte("Intro", 15, Intro, "1"),
    Byte("Logo", 15, Logo, "1"),
    // 16 Zomet section
    Long("ZometRepertory", 16, ZometRepertory, "22"),
    Long("ShowWelcome", 16, ShowWelcome, "1"),
}};

// Turns kRows into the public table, entry i from row i. This equal numbering is relied on later:
// BindIniKeyVariable and SetIniSectionDefaults use one index for both arrays. The variables are
// left null, to be bound at run time.
constexpr std::array<IniKeyEntry, kIniKeyCount + 1> BuildIniKeyTable() {
  std::array<IniKeyEntry, kIniKeyCount + 1> table{};
  // Counts font keys across section borders. The four of section 1 get 0 to 3, the 57 of section 2
  // get 4 to 60, and NumberOfSymptomsObject in section 8 gets 61.
  uint8_t font = 0;
  // The loop runs over the array's declared size, so kIniKeyCount has to be changed together with
  // the rows. One row too many does not compile, while one too few would leave an empty last entry
  // without a name.
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const IniKeyRow& row = kRows[i];
    // The counter moves on only for a font key, since the conditional operator evaluates just the
    // branch it takes. A row of another type gets 255, which is outside FontObjects and marks that
    // there is no font.
    table[i] = {row.name, row.type, nullptr, row.type == kIniFont ? font++ : kIniNoFont,
                row.section};
  }
  // Sits one past the last key, at index 217. Its section of -1 has the same absolute value as
  // section 1, so a walk that compares absolute values must stop before this entry or test the
  // missing name first.
  table[kIniKeyCount] = {nullptr, 0, nullptr, kIniNoFont, -1};
  return table;
}

// The FontObjects index of a font key: font keys count up in table order.
constexpr int FontIndexOf(std::string_view name) {
  // Must count exactly as BuildIniKeyTable does. If the two differed, a name such as RemedyObject
  // would refer to one font while the key of that name read and wrote another.
  int font = 0;
  for (const IniKeyRow& row : kRows) {
    if (row.type != kIniFont) continue;
    // Compares the characters, not the pointers, and is case-sensitive. The counter still holds
    // the number of font rows before this one: for "IndexSentenseObject" three have been passed,
    // so the result is 3.
    if (name == row.name) return font;
    ++font;
  }
  return -1;  // unreachable for the names below; out of range on purpose
}

// The number of named fonts is also the index of the first unnamed one, which is how
// SetIniSectionDefaults uses it for section 17.
constexpr int CountFonts() {
  int n = 0;
  // The comparison adds 1 for a font row and 0 for any other.
  for (const IniKeyRow& row : kRows) n += row.type == kIniFont;
  return n;
}
// With 66 objects this leaves four that no key names, at 62 to 65. Adding or removing a font key
// stops the build here, as a reminder that the unnamed entries then begin at another index and
// that FontObjects may need another size.
static_assert(CountFonts() == 62);

// Members follow the struct's order, in which background comes before foreground, the reverse of
// the order in the font texts. The two codes are white (201326591) and black (117440512) from
// IniColorTable.
constexpr FontObject kFontBase = {nullptr, "helvetica", kFontBold, 10, 201326591, 117440512};

// Copies a text and cuts it to the buffer, always leaving it terminated. The room counts the
// terminator and must be at least 1, because 1 is subtracted from an unsigned number. The two
// buffers must not overlap.
void CopyCut(char* out, std::size_t room, const char* text) {
  // With a room of 9, a text of 12 characters is cut to 8, while "- " keeps its 2.
  const std::size_t n = std::min(std::strlen(text), room - 1);
  std::memcpy(out, text, n);
  // Bytes behind the terminator keep what they held before, so the buffer is to be read as a text
  // and not compared as a whole.
  out[n] = '\0';
}

// Puts a font back to the base values without losing its toolkit object.
void ResetFont(FontObject& font) {
  // The assignment of kFontBase overwrites the whole struct, including the handle, with null.
  // Without this copy a reset after start-up would drop the toolkit object, and later settings
  // could no longer be handed to it.
  XVT_FNTID handle = font.handle;
  font = kFontBase;
  font.handle = handle;
}

}  // namespace

// constinit makes the compiler prove that the table is built before any code runs, so initializers
// in other source files may already use it. Unlike kRows it is not constant: variables are bound
// and sections negated in it at run time.
constinit std::array<IniKeyEntry, kIniKeyCount + 1> IniKeyTable = BuildIniKeyTable();

// Font keys' own names for the FontObjects entries they describe.
FontObject& AnalyseTextObject = FontObjects[FontIndexOf("AnalyseTextObject")];
// The reference is found by key name rather than by a written number, so it follows its row when
// font rows are inserted or moved. It is an alias, not a copy: a change through it is the change
// that the key's entry sees.
FontObject& AnalyseScoreObject = FontObjects[FontIndexOf("AnalyseScoreObject")];
FontObject& AnalyseMethodObject = FontObjects[FontIndexOf("AnalyseMethodObject")];
FontObject& IndexSentenseObject = FontObjects[FontIndexOf("IndexSentenseObject")];
// First font of section 2, at index 4, since the four analysis and index fonts of section 1 are
// counted before it.
FontObject& RemedyNumberObject = FontObjects[FontIndexOf("RemedyNumberObject")];
FontObject& AuthorAbbrevObject = FontObjects[FontIndexOf("AuthorAbbrevObject")];
FontObject& SynonymLg1Object = FontObjects[FontIndexOf("SynonymLg1Object")];
FontObject& SynonymLg2Object = FontObjects[FontIndexOf("SynonymLg2Object")];
FontObject& CrossReferenceLg1Object = FontObjects[FontIndexOf("CrossReferenceLg1Object")];
FontObject& CrossReferenceLg2Object = FontObjects[FontIndexOf("CrossReferenceLg2Object")];
FontObject& MasterSynonymLg1Object = FontObjects[FontIndexOf("MasterSynonymLg1Object")];
FontObject& MasterSynonymLg2Object = FontObjects[FontIndexOf("MasterSynonymLg2Object")];
FontObject& SymptomReminderLg1Object = FontObjects[FontIndexOf("SymptomReminderLg1Object")];
FontObject& SymptomReminderLg2Object = FontObjects[FontIndexOf("SymptomReminderLg2Object")];
FontObject& SymptomLg1Object = FontObjects[FontIndexOf("SymptomLg1Object")];
FontObject& RemedyDegree1Object = FontObjects[FontIndexOf("RemedyDegree1Object")];
FontObject& RemedyDegree2Object = FontObjects[FontIndexOf("RemedyDegree2Object")];
FontObject& RemedyDegree3Object = FontObjects[FontIndexOf("RemedyDegree3Object")];
FontObject& RemedyDegree4Object = FontObjects[FontIndexOf("RemedyDegree4Object")];
FontObject& SymptomLevel1Lg1Object = FontObjects[FontIndexOf("SymptomLevel1Lg1Object")];
FontObject& SymptomLevel2Lg1Object = FontObjects[FontIndexOf("SymptomLevel2Lg1Object")];
FontObject& SymptomLevel3Lg1Object = FontObjects[FontIndexOf("SymptomLevel3Lg1Object")];
FontObject& SymptomLevel4Lg1Object = FontObjects[FontIndexOf("SymptomLevel4Lg1Object")];
FontObject& SymptomLevel5Lg1Object = FontObjects[FontIndexOf("SymptomLevel5Lg1Object")];
FontObject& SymptomLevel6Lg1Object = FontObjects[FontIndexOf("SymptomLevel6Lg1Object")];
FontObject& SymptomLevel7Lg1Object = FontObjects[FontIndexOf("SymptomLevel7Lg1Object")];
FontObject& SymptomLevel8Lg1Object = FontObjects[FontIndexOf("SymptomLevel8Lg1Object")];
FontObject& SymptomLevel9Lg1Object = FontObjects[FontIndexOf("SymptomLevel9Lg1Object")];
FontObject& SymptomLevel10Lg1Object = FontObjects[FontIndexOf("SymptomLevel10Lg1Object")];
FontObject& SymptomLevel11Lg1Object = FontObjects[FontIndexOf("SymptomLevel11Lg1Object")];
FontObject& SymptomLevel12Lg1Object = FontObjects[FontIndexOf("SymptomLevel12Lg1Object")];
FontObject& SymptomLevel1Lg2Object = FontObjects[FontIndexOf("SymptomLevel1Lg2Object")];
FontObject& SymptomLevel2Lg2Object = FontObjects[FontIndexOf("SymptomLevel2Lg2Object")];
FontObject& SymptomLevel3Lg2Object = FontObjects[FontIndexOf("SymptomLevel3Lg2Object")];
FontObject& SymptomLevel4Lg2Object = FontObjects[FontIndexOf("SymptomLevel4Lg2Object")];
FontObject& SymptomLevel5Lg2Object = FontObjects[FontIndexOf("SymptomLevel5Lg2Object")];
FontObject& SymptomLevel6Lg2Object = FontObjects[FontIndexOf("SymptomLevel6Lg2Object")];
FontObject& SymptomLevel7Lg2Object = FontObjects[FontIndexOf("SymptomLevel7Lg2Object")];
FontObject& SymptomLevel8Lg2Object = FontObjects[FontIndexOf("SymptomLevel8Lg2Object")];
FontObject& SymptomLevel9Lg2Object = FontObjects[FontIndexOf("SymptomLevel9Lg2Object")];
FontObject& SymptomLevel10Lg2Object = FontObjects[FontIndexOf("SymptomLevel10Lg2Object")];
FontObject& SymptomLevel11Lg2Object = FontObjects[FontIndexOf("SymptomLevel11Lg2Object")];
FontObject& SymptomLevel12Lg2Object = FontObjects[FontIndexOf("SymptomLevel12Lg2Object")];
FontObject& SymptomLg2Object = FontObjects[FontIndexOf("SymptomLg2Object")];
FontObject& IconChapter1Object = FontObjects[FontIndexOf("IconChapter1Object")];
FontObject& IconChapter2Object = FontObjects[FontIndexOf("IconChapter2Object")];
FontObject& RemedyObject = FontObjects[FontIndexOf("RemedyObject")];
FontObject& SymptomCausatifLg1Object = FontObjects[FontIndexOf("SymptomCausatifLg1Object")];
FontObject& SymptomCausatifLg2Object = FontObjects[FontIndexOf("SymptomCausatifLg2Object")];
FontObject& SymptomEliminatifLg1Object = FontObjects[FontIndexOf("SymptomEliminatifLg1Object")];
FontObject& SymptomEliminatifLg2Object = FontObjects[FontIndexOf("SymptomEliminatifLg2Object")];
FontObject& SymptomCausatifEliminatifLg1Object = FontObjects[FontIndexOf("SymptomCausatifEliminatifLg1Object")];
FontObject& SymptomCausatifEliminatifLg2Object = FontObjects[FontIndexOf("SymptomCausatifEliminatifLg2Object")];
FontObject& GeneralObjectObject = FontObjects[FontIndexOf("GeneralObjectObject")];
FontObject& SymptomViewLang1Object = FontObjects[FontIndexOf("SymptomViewLang1Object")];
FontObject& SymptomViewLang2Object = FontObjects[FontIndexOf("SymptomViewLang2Object")];
FontObject& FamilyObject = FontObjects[FontIndexOf("FamilyObject")];
FontObject& MultiCbObject = FontObjects[FontIndexOf("MultiCbObject")];
FontObject& AuthorWithNoteObject = FontObjects[FontIndexOf("AuthorWithNoteObject")];
FontObject& ScoreHighLight = FontObjects[FontIndexOf("ScoreHighLight")];
FontObject& AuthorXXXObject = FontObjects[FontIndexOf("AuthorXXXObject")];
// The last font with a key, at index 61. Its row is in section 8, but the counting ignores
// sections and simply goes on from AuthorXXXObject at 60.
FontObject& NumberOfSymptomsObject = FontObjects[FontIndexOf("NumberOfSymptomsObject")];

// ---- binding and defaults ------------------------------------------------

void BindIniKeyVariable(int index) {
  // Refuses the closing entry at 217 as well as negative numbers, so its variable stays null.
  if (index < 0 || index >= kIniKeyCount) return;
  IniKeyEntry& entry = IniKeyTable[index];
  // A font row holds no pointer, so its address comes from the counted index; other types take the
  // pointer from the row with the same number. Binding twice gives the same address and does no
  // harm.
  entry.variable =
      entry.type == kIniFont ? &FontObjects[entry.fontObject] : kRows[index].variable;
}

// Overwrites the variables of one section with their defaults, in memory only, so values read
// earlier for that section are lost. It has to run before the file's values are stored. A number
// outside 1 to 17 matches no entry and changes nothing.
void SetIniSectionDefaults(int section) {
  if (section == kIniSectionCount + 1) {
    // These four, 62 to 65, have no default text and get the base values alone. The walk over
    // sections 1 to 16 does not reach them, so a caller wanting every font set must ask for
    // section 17 too.
    for (int i = CountFonts(); i < kFontObjectCount; ++i) ResetFont(FontObjects[i]);
    return;
  }
  // Ends before the closing entry, whose section of -1 would otherwise be taken for section 1 by
  // the test below.
  for (int i = 0; i < kIniKeyCount; ++i) {
    IniKeyEntry& entry = IniKeyTable[i];
    // The absolute value finds a key even while the writer has it marked as written: an entry
    // holding -9 still belongs to section 9.
    if (std::abs(entry.section) != section) continue;
    // Binding happens on first need. It must come before the switch, because the cases below write
    // through this pointer without testing it.
    if (entry.variable == nullptr) BindIniKeyVariable(i);
    const char* text = kRows[i].defaultText;
    switch (entry.type) {
      case kIniFont:
        // The reset has to come first, since the parser leaves a field unchanged when its piece is
        // missing or too long. Such a field then has the base value and not a leftover from an
        // earlier setting.
        ResetFont(*static_cast<FontObject*>(entry.variable));
        // Replaces the base values piece by piece. "black,lightgray,helvetica,normal,7" turns the
        // bold 10 point base into a normal 7 point font on light gray.
        IniParseFontObject(*static_cast<FontObject*>(entry.variable), text);
        break;
      // The default text has no surrounding double quotes, unlike a value in the file, so it is
      // copied as it stands, blanks included.
      case kIniQuoted:
        CopyCut(static_cast<char*>(entry.variable), kIniQuotedRoom, text);
        break;
      // Copied here because the file's reader does not handle this type. The room is the array's
      // own, 50 bytes, and is not derived from the type code as it is for ordinary texts.
      case kIniKeynotesFontName:
        CopyCut(static_cast<char*>(entry.variable), kFontFamilyRoom, text);
        break;
      // Ignores the row's text "0". A different default style has to be set in the assignment
      // below, as editing the row alone would have no effect.
      case kIniKeynotesFontStyle:
        *static_cast<uint32_t*>(entry.variable) = 0;  // normal
        break;
      default:
        // Numbers, colours and texts parse as the file's own values would.
        IniSetKeyValue(i, text);
        break;
    }
  }
}
