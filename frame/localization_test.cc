// The relocation of data paths: the path rules as a table, the automatic
// relocation and window 109 on the headless toolkit, both on a copy of the
// sample installation.
#include "localization.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "busy.h"
#include "catalog_choice.h"
#include "config.h"
#include "fault_hook.h"
#include "menu.h"
#include "messages_test_util.h"
#include "output_lines_test_util.h"

namespace {

namespace fs = std::filesystem;

// Each row gives the input, the room and both results, the answer and the text left in path. The
// two long bases bracket the limit of 60: the first has 36 characters and gives 36 + 22 = 58,
// which fits, while the second has 44 and gives 66, which is refused.
TEST(RelocatePathTest, KeepsTheLastTwoPartsUnderTheBase) {
  struct Case {
    const char* base;
    const char* path;
    bool isData;
    size_t room;
    bool stored;
    const char* expected;
  } const cases[] = {
      {"E:\\family", "..\\system\\remed", false, 60, true, "E:\\family\\system\\remed"},
      {"E:\\family", "..\\data\\rep1\\symptom", true, 101, true, "E:\\family\\data\\rep1\\symptom"},
      {"E:\\family", "..\\data\\rep1\\", true, 101, true, "E:\\family\\data\\rep1\\"},
      {"E:\\family", "c:\\a\\b\\c\\d", false, 60, true, "E:\\family\\c\\d"},
      // Trailing blanks and backslashes on the base change nothing.
      {"E:\\family  ", "..\\system\\remed", false, 60, true, "E:\\family\\system\\remed"},
      {"E:\\family\\\\", "..\\system\\remed", false, 60, true, "E:\\family\\system\\remed"},
      // An empty base roots the paths in the current drive.
      {"", "..\\system\\remed", false, 60, true, "\\system\\remed"},
      {"", "..\\data\\rep1\\symptom", true, 101, true, "\\data\\rep1\\symptom"},
      // One backslash: the whole path, never its first character lost.
      {"E:\\family", "system\\remed", false, 60, true, "E:\\family\\system\\remed"},
      {"E:\\family", "\\remed", false, 60, true, "E:\\family\\remed"},
      {"E:\\family", "C:\\remed", false, 60, true, "E:\\family\\remed"},
      {"E:\\family", "C:system\\remed", false, 60, true, "E:\\family\\system\\remed"},
      // None: the whole path, less a drive prefix.
      {"E:\\family", "remed", false, 60, true, "E:\\family\\remed"},
      {"E:\\family", "C:remed", false, 60, true, "E:\\family\\remed"},
      {"E:\\family", "", false, 60, true, "E:\\family\\"},
      // A result that does not fit its field, or that would climb out of
      // the base, leaves the path as it was.
      {"E:\\a-folder-name-that-is-long-enough", "..\\system\\remedies-table", false, 60, true,
       "E:\\a-folder-name-that-is-long-enough\\system\\remedies-table"},
      {"E:\\a-folder-name-that-is-long-enough-to-fill", "..\\system\\remedies-table", false, 60, false,
       "..\\system\\remedies-table"},
      {"E:\\family", "x\\..\\..", false, 60, false, "x\\..\\.."},
      {"E:\\family", "..\\remed", false, 60, false, "..\\remed"},
  };
  for (const Case& c : cases) {
    // The buffer has the size of the larger field and c.room is passed separately, so a row with
    // room 60 checks that the given room is obeyed and not the buffer's real size.
    char path[101];
    std::snprintf(path, sizeof path, "%s", c.path);
    EXPECT_EQ(RelocatePath(c.base, path, c.room, c.isData), c.stored) << c.base << " | " << c.path;
    // Checked for refused rows as well, where expected repeats the input: a refusal must leave the
    // text as it was.
    EXPECT_STREQ(path, c.expected) << c.base << " | " << c.path;
  }
}

// Probes the edge of the room. The kept part "x\y" has 3 characters and the joining backslash adds
// 1, so a base of 58 gives 62 and is refused, while 55 gives 59, the longest text that leaves
// space for the NUL in 60 bytes.
TEST(RelocatePathTest, NoResultPassesItsRoom) {
  const std::string base(58, 'b');
  char path[60] = "..\\x\\y";
  EXPECT_FALSE(RelocatePath(base.c_str(), path, sizeof path, false));
  // The unchanged path is also the input of the second call, so both calls start from the same
  // text.
  EXPECT_STREQ(path, "..\\x\\y");
  const std::string fits(55, 'b');
  EXPECT_TRUE(RelocatePath(fits.c_str(), path, sizeof path, false));
  EXPECT_EQ(std::strlen(path), 59u);
}

// The catalogue and the settings hold backslashes, so a path from the file system is brought to
// that form before it is compared.
std::string Stored(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

std::string ReadText(const fs::path& path) {
  // Binary mode keeps the line ends as they are in the file; IniValue takes off the carriage
  // return itself. A file that cannot be read gives an empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of key in the section of the settings file, as written.
std::string IniValue(const fs::path& file, const std::string& section, const std::string& key) {
  std::istringstream in(ReadText(file));
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) {
      inSection = line == "[" + section + "]";
    } else if (inSection && line.starts_with(key + "=")) {
      return line.substr(key.size() + 1);
    }
  }
  return "<missing>";
}

// Reads the whole catalogue through a handle of its own and closes it again. The map key joins
// kind and number: repertory 2 is 1002 and keynote database 1 is 2001.
std::map<int, CatalogRecord> CatalogEntries(const char* base) {
  std::map<int, CatalogRecord> entries;
  const ZulHandle h = ZulOpenCatalog(base, 1, 1);
  // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
  // function that returns a map.
  EXPECT_EQ(KovraError, 0);
  CatalogRecord r{};
  for (int16_t rc = ZulFindFullCatalog(h, &r, 0, kZulFirst); rc == 0; rc = ZulFindFullCatalog(h, &r, 0, kZulNext)) {
    entries[r.CatalogKind * 1000 + r.CatalogNumber] = r;
  }
  DbCloseFile(h);
  return entries;
}

// TestTaskHandler is a plain function without room for captured state, so the work for the task
// window's creation is handed over in this global. TearDown empties it.
std::function<void(WINDOW)> g_onCreate;

// Runs the prepared callback once the task window exists, which is the earliest moment at which
// window 109 can get a parent. Closing the task window ends the application and lets RunWindow
// return.
long TestTaskHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_CREATE && g_onCreate) g_onCreate(win);
  if (ev->type == E_CLOSE) xvt_app_destroy();
  return 0;
}

// Every settings path the relocation may change, put back after each test.
std::vector<char*> SettingsPaths() {
  // CatalogCatalogName is listed here and again through the system table. Saving and restoring it
  // twice does no harm, because both copies hold the same value.
  std::vector<char*> out = {CatalogCatalogName, Repertories, Keynotes};
  for (const RelocationRow& row : PersonalFileRelocationTable) out.push_back(row.variable);
  for (const RelocationRow& row : SystemFileRelocationTable) out.push_back(row.variable);
  return out;
}

// Gives each test a private copy of the sample installation with the current folder set inside it,
// so relative paths such as "..\system\catalog" lead to the copy. The settings are global
// variables, so SetUp notes their values first and TearDown puts them back.
class SampleInstallation : public MessageTableTest, protected OutputLines {
 protected:
  void SetUp() override {
    MessageTableTest::SetUp();
    // Taken before ReadIniFile replaces the values. SettingsPaths answers in the same order each
    // time, so TearDown can pair the entries by index.
    for (char* v : SettingsPaths()) saved_.emplace_back(v);
    savedIni_ = IniFilePath;
    previous_ = fs::current_path();
    root_ = folder_ / "family";
    fs::create_directories(root_);
    for (const char* f : {"kalvane", "system", "data", "cases", "patient", "log"}) {
      fs::copy(fs::path(KALVANE_SAMPLE) / f, root_ / f, fs::copy_options::recursive);
    }
    // The current folder must be "kalvane" before the settings are read and the catalogue is
    // opened, because the stored paths begin with "..\" and are resolved from here.
    fs::current_path(root_ / "kalvane");
    IniPathSet("kovra.ini");
    // The sample's settings, so that a rewritten section keeps its keys.
    ReadIniFile();
    Language = 1;
    UseMessages({{74, 1, "The catalogue cannot be opened (H-%d)."},
                 {3300, 1, "File localisation"},
                 {3305, 1, "Repertories"},
                 {3306, 1, "Keynotes"},
                 {3307, 1, "Patients"},
                 {3308, 1, "System"},
                 {3316, 1, "Patients file"},
                 {3317, 1, "Cases file"},
                 {3322, 1, "Roots"},
                 {3325, 1, "Logs"},
                 {3342, 1, "Symptoms of"},
                 {3345, 1, "No symptom table."},
                 {3346, 1, "Not saved (H-%d)."},
                 {3347, 1, "No keynotes."},
                 {9801, 1, "Busy."},
                 {9930, 1, "%d paths kept"},
                 {9931, 1, "Too long: %s"}});
    // The window lists its repertories and keynote databases through these order lists, so they
    // are built after the settings have named the copied catalogue.
    CatalogOrderBuild(1);
    CatalogOrderBuild(2);
    CurrentCatalog = {};
  }
  void TearDown() override {
    // Disarmed first, so a fault that a test left armed cannot strike during the clean-up or in
    // the next test.
    ZulFaultDisarm();
    while (OperationIsRunning()) OperationEnd();
    g_onCreate = nullptr;
    // A test may leave the shared handle open; it is closed while the current folder is still the
    // one it was opened from.
    if (CatalogHandle != 0) DbCloseFile(CatalogHandle);
    CatalogHandle = 0;
    fs::current_path(previous_);
    IniPathSet(savedIni_.c_str());
    std::vector<char*> paths = SettingsPaths();
    // All these settings are text fields of 60 bytes, hence the one size for every entry.
    for (size_t i = 0; i < paths.size(); ++i) std::snprintf(paths[i], 60, "%s", saved_[i].c_str());
    RepertoryOrderList = {};
    KeynoteOrderList = {};
    CurrentCatalog = {};
    MessageTableTest::TearDown();
  }

  fs::path Ini() const { return root_ / "kalvane" / "kovra.ini"; }

  // Window 109 opened over a catalogue handle of its own, as the menu
  // command opens it, played by the script.
  void RunWindow(kit::Script script) {
    lines_.clear();
    g_onCreate = [](WINDOW task) {
      // The handle goes to the window as its data and is closed by its E_DESTROY, so this function
      // does not close it.
      const ZulHandle catalog = ZulOpenCatalog(CatalogCatalogName, 1, 1);
      // A failed ASSERT returns from the lambda alone; the task window still exists and the run
      // goes on without window 109.
      ASSERT_EQ(KovraError, 0);
      ASSERT_NE(xvt_win_create_res(kFileLocalizationWin, task, EM_ALL, FileLocalizationWinHandler,
                                   static_cast<long>(catalog)),
                NULL_WIN);
    };
    // The resource has to be registered before the task window is created, because the callback
    // creates window 109 from it by number.
    FileLocalizationRegisterResources();
    // The script must be in place before the application starts. Everything the headless toolkit
    // reports, such as notes and dialog titles, is collected in lines_ for the checks afterwards.
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
    XVT_CONFIG config;
    static char name[] = "frame_tests";
    static char* argv[] = {name, nullptr};
    // Returns when the application has ended, so the tests examine the files and settings after
    // the window has closed its catalogue.
    xvt_app_create(1, argv, 0, TestTaskHandler, &config);
  }

  // Shortens the common actions that need no text. The value is the line index for Select and
  // DblClick and is left at 0 for buttons.
  static kit::DialogAction Act(kit::DialogAction::Kind kind, int ctl, int value = 0) {
    return {kind, ctl, "", value};
  }
  // The list can be read only while the window lives, so this action copies its lines in the
  // middle of the script. The vector is held by reference and must outlive the run; it is cleared
  // first, so it holds the list as it stood at this one step.
  static kit::DialogAction Capture(std::vector<std::string>& into) {
    return {kit::DialogAction::Call, 0, "", 0, [&into](WINDOW w) {
              into.clear();
              const WINDOW list = xvt_win_get_ctl(w, kLocalizationEntriesCtl);
              char buf[300];
              for (int i = 0; i < xvt_list_count_all(list); ++i) into.push_back(xvt_list_get_elt(list, i, buf, sizeof buf));
            }};
  }

  std::vector<std::string> saved_;
  std::string savedIni_;
  fs::path previous_;
  fs::path root_;
};

// Relocates three times with different spellings of one base and compares each result with the
// entries read before the first move. The first pass moves the paths; the other two prove that
// blanks and backslashes at the end do not matter and that a second relocation is harmless.
TEST_F(SampleInstallation, EveryPathMovesUnderTheNewBase) {
  const fs::path moved = folder_ / "moved";
  const std::string base = Stored(moved);
  const auto before = CatalogEntries(CatalogCatalogName);
  // Relocating again under the same base changes nothing.
  for (const std::string& given : {base, base + "\\\\  ", base + "  "}) {
    EXPECT_EQ(RelocateAllPaths(given.c_str()), 0) << given;
    const auto after = CatalogEntries(CatalogCatalogName);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [key, entry] : after) {
      if (entry.CatalogKind == 1) {
        // The 8 characters cut off are "..\data\", so "..\data\vel92\" leaves "vel92\". The rest
        // keeps its closing backslash, which is why the table names can be appended to folder
        // without a separator.
        const std::string folder = base + "\\data\\" + std::string(before.at(key).Repertory.Folder).substr(8);
        const RepertoryDescriptor& d = entry.Repertory;
        const std::string rep = std::string(before.at(key).Repertory.Folder).substr(8);  // after "..\data\"
        EXPECT_EQ(d.Folder, folder);
        for (const auto& [field, name] : {std::pair{d.SymptomPath, "symptom"}, {d.ChapterPath, "chapter"},
                                          {d.ExtractPath, "extract"}, {d.Word1Path, "word1"},
                                          {d.Word2Path, "word2"}, {d.ViewPath, "view"}}) {
          EXPECT_EQ(std::string(field), folder + name) << rep;
        }
        EXPECT_STREQ(d.Name, before.at(key).Repertory.Name);
      } else {
        // The last two parts are kept, so the "keynotes" folder survives beneath the new "\data\".
        EXPECT_EQ(std::string(entry.Keynote.Path), base + "\\data\\keynotes\\keyn");
      }
    }
    EXPECT_EQ(std::string(RemedyCatalogName), base + "\\system\\remed");
    EXPECT_EQ(std::string(AuthorCatalogName), base + "\\system\\author");
    EXPECT_EQ(std::string(PatientCatalogName), base + "\\patient\\patient");
    EXPECT_EQ(std::string(CasesCatalogName), base + "\\cases\\repert");
    // The variable and the settings file are checked separately, since a missing write of the
    // section would show up in the file alone.
    EXPECT_EQ(IniValue(Ini(), "System section", "RemedyCatalogName"), base + "\\system\\remed");
    EXPECT_EQ(IniValue(Ini(), "System section", "CasesCatalogName"), base + "\\cases\\repert");
    // The catalogue itself stays where the settings name it.
    EXPECT_STREQ(CatalogCatalogName, "..\\system\\catalog");
  }
}

TEST_F(SampleInstallation, TheCurrentRepertoryFollowsOnlyWhenItMoved) {
  const auto before = CatalogEntries(CatalogCatalogName);
  // Key 1002 is kind 1, number 2. FollowCurrent compares exactly these two fields, so this choice
  // has to take the new paths.
  CurrentCatalog = before.at(1002);
  EXPECT_EQ(RelocateAllPaths("\\new"), 0);
  EXPECT_STREQ(CurrentCatalog.Repertory.SymptomPath, "\\new\\data\\cvel92\\symptom");
  // The whole record is copied from the catalogue, so the abbreviation shows that the entry is
  // still the same one.
  EXPECT_STREQ(CurrentCatalog.CatalogAbbrev, "CVEL92");
  // With nothing chosen, a relocation must not make one of the visited entries the current one.
  CurrentCatalog = {};
  EXPECT_EQ(RelocateAllPaths("\\other"), 0);
  EXPECT_EQ(CurrentCatalog.CatalogKind, 0);
}

TEST_F(SampleInstallation, AFailedRewriteIsCountedAndTheWalkGoesOn) {
  const auto before = CatalogEntries(CatalogCatalogName);
  ZulFaultFailSave(ZulCatalogKind(), CatalogCatalogName, 2);
  // The entry whose save fails is a repertory, so its 7 paths are counted. No path is too long for
  // a base this short, so nothing else adds to the number.
  EXPECT_EQ(RelocateAllPaths("\\new"), 7);
  const auto after = CatalogEntries(CatalogCatalogName);
  int untouched = 0;
  for (const auto& [key, entry] : after) {
    // An entry counts as moved when either of its paths begins with the 5 characters "\new\".
    // Exactly one entry must be left over, which proves that the walk went on after the failure.
    if (std::strncmp(entry.Repertory.SymptomPath, "\\new\\", 5) == 0 ||
        std::strncmp(entry.Keynote.Path, "\\new\\", 5) == 0) {
      continue;
    }
    ++untouched;
    EXPECT_STREQ(entry.Repertory.SymptomPath, before.at(key).Repertory.SymptomPath);
  }
  EXPECT_EQ(untouched, 1);
  // The settings are relocated after the entries, and a failed entry does not stop them.
  EXPECT_STREQ(RemedyCatalogName, "\\new\\system\\remed");

  // The note tells the count.
  ZulFaultFailSave(ZulCatalogKind(), CatalogCatalogName, 1);
  // LocalizeCatalogPaths posts a note, which needs the headless toolkit; the earlier calls to
  // RelocateAllPaths report nothing here.
  kit::UseHeadless(kit::Script(), [this](const std::string& line) { lines_.push_back(line); });
  LocalizeCatalogPaths("\\again");
  EXPECT_TRUE(Has("note: 7 paths kept")) << Lines();
}

TEST_F(SampleInstallation, TooLongPathsKeepTheirValueAndACatalogueThatDoesNotOpenIsTold) {
  kit::UseHeadless(kit::Script(), [this](const std::string& line) { lines_.push_back(line); });
  // The base has 45 characters with its backslash. The setting for the remedies comes to 45 + 13 =
  // 58 and the one for the authors to 59, both within the 59 allowed, while "\patient\patient"
  // makes 61 and is refused. The cases setting also comes to 58, so the count is 1.
  const std::string base = "\\" + std::string(44, 'x');
  // 44 + "\system\remed" fits a setting; "\patient\patient" and
  // "\cases\repert" do not; every catalogue path fits its 100.
  EXPECT_EQ(RelocateAllPaths(base.c_str()), 1);
  EXPECT_EQ(std::string(RemedyCatalogName), base + "\\system\\remed");
  EXPECT_STREQ(PatientCatalogName, "..\\patient\\patient");
  EXPECT_EQ(std::string(CasesCatalogName), base + "\\cases\\repert");

  // Naming a catalogue that does not exist makes the opening fail. The error is told once, and the
  // settings must move all the same.
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", "..\\system\\nosuch");
  lines_.clear();
  LocalizeCatalogPaths("\\b");
  EXPECT_EQ(CountPrefix("error: The catalogue cannot be opened (H-"), 1) << Lines();
  EXPECT_STREQ(RemedyCatalogName, "\\b\\system\\remed");
  // The author setting is read back from the file, so it shows that the section is written on this
  // path too.
  EXPECT_EQ(IniValue(Ini(), "System section", "AuthorCatalogName"), "\\b\\system\\author") << ReadText(Ini());
}

TEST_F(SampleInstallation, AnsweredPromptRelocatesAndCancelDoesNothing) {
  // The first prompt is cancelled and the second answered with an empty text. The two differ:
  // Cancel leaves everything alone, while the empty base puts the paths at the root of the current
  // drive.
  kit::UseHeadless(kit::Script().PromptCancel().Prompt(""), [this](const std::string& l) { lines_.push_back(l); });
  AskLocalizationFolder();
  EXPECT_STREQ(RemedyCatalogName, "..\\system\\remed");
  AskLocalizationFolder();
  EXPECT_STREQ(RemedyCatalogName, "\\system\\remed");
  EXPECT_EQ(CatalogEntries(CatalogCatalogName).at(1001).Repertory.Folder, std::string("\\data\\vel92\\"));
}

using Act_ = kit::DialogAction;

TEST_F(SampleInstallation, WindowListsEveryKind) {
  std::vector<std::string> repertories, keynotes, personal, system;
  // The window opens on the repertories, so the first capture needs no selection. Each later one
  // follows a Select in list 3, which refills list 2.
  RunWindow(kit::Script().Dialog(kFileLocalizationWin,
                                 {Capture(repertories), Act(Act_::Select, kLocalizationKindsCtl, 1), Capture(keynotes),
                                  Act(Act_::Select, kLocalizationKindsCtl, 2), Capture(personal),
                                  Act(Act_::Select, kLocalizationKindsCtl, 3), Capture(system),
                                  Act(Act_::Press, kLocalizationCloseCtl)}));
  EXPECT_TRUE(Has("dialog 109: File localisation")) << Lines();
  ASSERT_EQ(repertories.size(), 5u);
  EXPECT_TRUE(repertories[0].starts_with("Velmarine 9.2 English")) << repertories[0];
  EXPECT_TRUE(repertories[0].ends_with(" ..\\data\\vel92\\symptom")) << repertories[0];
  EXPECT_TRUE(repertories[1].ends_with("..\\data\\cvel92\\symptom")) << repertories[1];
  // The first column is as wide on every line.
  EXPECT_EQ(repertories[0].find(".."), repertories[1].find(".."));
  ASSERT_EQ(keynotes.size(), 1u);
  EXPECT_TRUE(keynotes[0].starts_with("Ostrand Keynotes") && keynotes[0].ends_with("..\\data\\keynotes\\keyn"));
  ASSERT_EQ(personal.size(), 2u);
  EXPECT_TRUE(personal[0].starts_with("Patients file") && personal[0].ends_with("..\\patient\\patient"));
  EXPECT_TRUE(personal[1].starts_with("Cases file") && personal[1].ends_with("..\\cases\\repert"));
  // All the rows of SystemFileRelocationTable are shown in table order, so indexes 4, 7 and 15
  // below are the rows of RootsCatalogName, LogFileDir and Path.
  ASSERT_EQ(system.size(), 16u);
  EXPECT_TRUE(system[4].starts_with("Roots") && system[4].ends_with("..\\system\\roots"));
  EXPECT_TRUE(system[7].starts_with("Logs") && system[7].ends_with("..\\log"));
  EXPECT_TRUE(system[15].ends_with("..\\data\\vudrek"));
}

TEST_F(SampleInstallation, ARepertoryAndAKeynoteDatabaseMoveByTheFileShown) {
  // The capital in the folder's name shows in the checks below that a chosen path is stored in
  // lower case.
  fs::copy(root_ / "data" / "vel92", root_ / "data" / "Moved92", fs::copy_options::recursive);
  auto entries = CatalogEntries(CatalogCatalogName);
  CurrentCatalog = entries.at(1001);
  // Dialog 101's catalogue, open beside the window.
  CatalogHandle = ZulOpenCatalog(CatalogCatalogName, 1, 1);
  ASSERT_EQ(KovraError, 0);
  std::vector<std::string> after;
  RunWindow(kit::Script()
                .Dialog(kFileLocalizationWin,
                        {Act(Act_::Press, kLocalizationBrowseCtl), Capture(after),
                         // A file that is no symptom table changes nothing.
                         Act(Act_::DblClick, kLocalizationEntriesCtl, 1),
                         Act(Act_::Select, kLocalizationKindsCtl, 1), Act(Act_::Press, kLocalizationBrowseCtl),
                         Act(Act_::Press, kLocalizationBrowseCtl), Act(Act_::Close, 0)})
                .File((root_ / "data" / "Moved92" / "symptom.dat").string())
                .File((root_ / "data" / "nowhere" / "symptom.dat").string())
                .File((root_ / "data" / "keynotes" / "none.dat").string())
                .File((root_ / "data" / "keynotes" / "personal.dat").string()));
  EXPECT_TRUE(Has("note: No symptom table.")) << Lines();
  EXPECT_TRUE(Has("note: No keynotes.")) << Lines();
  entries = CatalogEntries(CatalogCatalogName);
  // One chosen file moved all seven paths, because the others are derived from the folder of the
  // symptom table.
  const RepertoryDescriptor& d = entries.at(1001).Repertory;
  EXPECT_STREQ(d.SymptomPath, "..\\data\\moved92\\symptom");
  EXPECT_STREQ(d.ChapterPath, "..\\data\\moved92\\chapter");
  EXPECT_STREQ(d.ExtractPath, "..\\data\\moved92\\extract");
  EXPECT_STREQ(d.Word1Path, "..\\data\\moved92\\word1");
  EXPECT_STREQ(d.Word2Path, "..\\data\\moved92\\word2");
  EXPECT_STREQ(d.ViewPath, "..\\data\\moved92\\view");
  EXPECT_STREQ(d.Folder, "..\\data\\moved92\\");
  EXPECT_STREQ(entries.at(1002).Repertory.SymptomPath, "..\\data\\cvel92\\symptom");
  EXPECT_STREQ(entries.at(2001).Keynote.Path, "..\\data\\keynotes\\personal");
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(after[0].ends_with("..\\data\\moved92\\symptom"));
  // The current repertory took its new paths; dialog 101's catalogue is
  // still open.
  EXPECT_STREQ(CurrentCatalog.CatalogAbbrev, "SVEL92");
  EXPECT_STREQ(CurrentCatalog.Repertory.SymptomPath, "..\\data\\moved92\\symptom");
  // A search through the other handle succeeds only if closing the window left it usable.
  CatalogRecord probe{};
  probe.CatalogKind = 1;
  probe.CatalogNumber = 2;
  EXPECT_EQ(ZulFindFullCatalog(CatalogHandle, &probe, 0, kZulEqual), 0);

  // A rewrite that fails is told and changes nothing, the current choice
  // included.
  CurrentCatalog = entries.at(1002);
  ZulFaultFailSave(ZulCatalogKind(), CatalogCatalogName, 1);
  RunWindow(kit::Script()
                .Dialog(kFileLocalizationWin,
                        {Act(Act_::Press, kLocalizationBrowseCtl), Act(Act_::Press, kLocalizationCloseCtl)})
                .File((root_ / "data" / "vel92" / "symptom.dat").string()));
  EXPECT_EQ(CountPrefix("note: Not saved (H-"), 1) << Lines();
  // The catalogue still holds the paths of the first run, as the failed save wrote nothing.
  EXPECT_STREQ(CatalogEntries(CatalogCatalogName).at(1001).Repertory.SymptomPath, "..\\data\\moved92\\symptom");
  EXPECT_STREQ(CurrentCatalog.CatalogAbbrev, "CVEL92");
  EXPECT_STREQ(CurrentCatalog.Repertory.SymptomPath, "..\\data\\cvel92\\symptom");
}

TEST_F(SampleInstallation, SettingsRowsRewriteTheirSections) {
  // A value only in memory shows whether the "Vudrek section" was written.
  std::snprintf(Path, sizeof Path, "%s", "..\\data\\vudrek2");
  // With this folder the path becomes "..\" + 60 characters + "\remed", 69 in all, which does not
  // fit a settings field of 60 bytes.
  const std::string longFolder(60, 'd');
  fs::create_directories(root_ / "images" / "x");
  // The steps and the file answers run in parallel: each Browse or double click that opens a box
  // takes the next answer. The clicks without a selected line and during the operation must take
  // none, or the later count of unanswered boxes would not be 0.
  RunWindow(kit::Script()
                .Dialog(kFileLocalizationWin,
                        {Act(Act_::Select, kLocalizationKindsCtl, 2), Act(Act_::Select, kLocalizationEntriesCtl, 1),
                         Act(Act_::Press, kLocalizationBrowseCtl),
                         Act(Act_::Select, kLocalizationKindsCtl, 3), Act(Act_::Select, kLocalizationEntriesCtl, 4),
                         Act(Act_::Press, kLocalizationBrowseCtl), Act(Act_::DblClick, kLocalizationEntriesCtl, 7),
                         Act(Act_::DblClick, kLocalizationEntriesCtl, 11),
                         // Too long for its field; then Cancel.
                         Act(Act_::DblClick, kLocalizationEntriesCtl, 0), Act(Act_::Press, kLocalizationBrowseCtl),
                         // No line selected, or an operation running: no box.
                         Act(Act_::Unselect, kLocalizationEntriesCtl, 0), Act(Act_::Press, kLocalizationBrowseCtl),
                         {Act_::Call, 0, "", 0, [](WINDOW) { OperationBegin(); }},
                         Act(Act_::DblClick, kLocalizationEntriesCtl, 2), Act(Act_::Press, kLocalizationBrowseCtl),
                         {Act_::Call, 0, "", 0, [](WINDOW) { OperationEnd(); }},
                         Act(Act_::Press, kLocalizationCloseCtl)})
                .File((root_ / "cases" / "Other.DA1").string())
                .File((root_ / "system" / "roots1.dat").string())
                .File((root_ / "log" / "ab").string())
                .File((root_ / "images" / "x" / "a.b.dat").string())
                .File((root_ / longFolder / "remed.dat").string())
                .FileCancel());
  // "Other.DA1" loses its extension and its capitals.
  EXPECT_STREQ(CasesCatalogName, "..\\cases\\other");
  EXPECT_EQ(IniValue(Ini(), "System section", "CasesCatalogName"), "..\\cases\\other");
  // The box showed "roots1.dat"; the digit is dropped because row 4 names a group of numbered
  // files.
  EXPECT_STREQ(RootsCatalogName, "..\\system\\roots");
  // Row 7 is a folder row, so "ab" goes although it has no extension.
  EXPECT_STREQ(LogFileDir, "..\\log");
  // The folder is cut from the full file name at its last backslash, so the two dots in "a.b.dat"
  // play no part.
  EXPECT_STREQ(ImageDir, "..\\images\\x");
  EXPECT_EQ(IniValue(Ini(), "System section", "RootsCatalogName"), "..\\system\\roots");
  EXPECT_EQ(IniValue(Ini(), "System section", "ImageDir"), "..\\images\\x");
  // A system row wrote the "Vudrek section" too.
  EXPECT_EQ(IniValue(Ini(), "Vudrek section", "Path"), "..\\data\\vudrek2");
  // Neither the path that was too long nor the cancelled box changed the setting.
  EXPECT_STREQ(RemedyCatalogName, "..\\system\\remed");
  EXPECT_EQ(CountPrefix("note: Too long: "), 1) << Lines();
  EXPECT_TRUE(Has("note: Busy.")) << Lines();
  // No box lacked an answer and no answer was left over, so exactly the intended clicks opened a
  // box.
  EXPECT_EQ(CountPrefix("unanswered"), 0) << Lines();
  EXPECT_EQ(CountPrefix("unused"), 0) << Lines();
}

// The counterpart of the previous test: Path is changed in memory alone, and since a personal row
// rewrites just the system section, the file must still hold the old value afterwards.
TEST_F(SampleInstallation, APersonalRowLeavesTheVudrekSectionAlone) {
  std::snprintf(Path, sizeof Path, "%s", "..\\data\\vudrek2");
  RunWindow(kit::Script()
                .Dialog(kFileLocalizationWin,
                        {Act(Act_::Select, kLocalizationKindsCtl, 2), Act(Act_::Press, kLocalizationBrowseCtl),
                         Act(Act_::Press, kLocalizationCloseCtl)})
                .File((root_ / "patient" / "patient.da1").string()));
  EXPECT_EQ(IniValue(Ini(), "System section", "PatientCatalogName"), "..\\patient\\patient");
  EXPECT_EQ(IniValue(Ini(), "Vudrek section", "Path"), "..\\data\\vudrek");
}

// The expected paths are built from the toolkit's own default folder, so the test works in
// whichever folder it is started. A path elsewhere is merely put into lower case, and so is the
// parent folder itself without its closing backslash, because it does not begin with the parent's
// full text.
TEST(PathMakeParentRelativeTest, UnderTheParentOfTheDefaultFolderBecomesRelative) {
  DIRECTORY dir{};
  xvt_fsys_get_default_dir(&dir);
  char folder[256] = "";
  xvt_fsys_convert_dir_to_str(&dir, folder, sizeof folder);
  std::string parent = folder;
  parent = parent.substr(0, parent.rfind('\\') + 1);
  struct Case {
    std::string path;
    std::string expected;
  } const cases[] = {
      {parent + "Data\\Rep1\\Symptom.DAT", "..\\data\\rep1\\symptom.dat"},
      {"\\Elsewhere\\Data\\X.dat", "\\elsewhere\\data\\x.dat"},
      {parent.substr(0, parent.size() - 1), [&] {
         // The parent's own letters may be capitals on this machine, so the expected text is
         // lowered in the same way as the function does it.
         std::string p = parent.substr(0, parent.size() - 1);
         for (char& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         return p;
       }()},
  };
  for (const Case& c : cases) {
    // Larger than the 256 bytes of the folder's text, so the parent and the short rest fit without
    // being cut.
    char path[300];
    std::snprintf(path, sizeof path, "%s", c.path.c_str());
    EXPECT_EQ(PathMakeParentRelative(path, sizeof path), std::string(c.expected)) << c.path;
  }
}

}  // namespace
