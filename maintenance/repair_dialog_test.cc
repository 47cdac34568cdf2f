// Dialog 113 on the headless toolkit over a copy of the sample
// installation: its labels and boxes, the three Browse buttons, the rows
// of its Repair with their deletes and notes, the cases rows with a
// scripted cases repair, and the dialog's life while a Repair runs.
#include "repair_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "busy.h"
#include "catalog_choice.h"
#include "config.h"
#include "fill.h"
#include "frame.h"
#include "kit.h"
#include "maintenance.h"
#include "output_lines_test_util.h"
#include "progress.h"
#include "table.h"
#include "working_dialog.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;
using Action = kit::DialogAction;

// How the task window opens its dialogs 113: each one's handler counts its
// destroy events.
int g_instances = 1;
// Destroy events counted by window. Tests expect exactly 1, so both a dialog left open and one
// destroyed twice are caught.
std::map<WINDOW, int> g_destroyed;
// Windows in order of creation; the scripted cases repair looks at the last one.
std::vector<WINDOW> g_opened;
// Visibility at the moment of the destroy event, which shows whether a dialog hidden during a
// repair was shown again before it went.
std::map<WINDOW, bool> g_visibleAtDestroy;

// Counts before forwarding, so a destroy event is seen even while the real handler ignores
// everything because its Repair is running.
long CountingHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_DESTROY) {
    ++g_destroyed[win];
    g_visibleAtDestroy[win] = xvt_vobj_is_visible(win) != FALSE;
  }
  return RepairDatabasesDlgHandler(win, ev);
}

// Opens g_instances dialogs modeless, so that creation does not wait for the first to close and
// two can be open together.
long TestTaskHandler(WINDOW, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      for (int i = 0; i < g_instances; ++i) {
        g_opened.push_back(xvt_dlg_create_res(WD_MODELESS, kRepairDlgRes, EM_ALL, CountingHandler, 0));
      }
      break;
    case E_CLOSE:
      xvt_app_destroy();
      break;
    default:
      break;
  }
  return 0;
}

std::string Title(WINDOW dialog, int id) {
  char text[300] = "";
  xvt_vobj_get_title(xvt_win_get_ctl(dialog, id), text, sizeof text);
  return text;
}
bool Checked(WINDOW dialog, int id) { return xvt_ctl_is_checked(xvt_win_get_ctl(dialog, id)) != FALSE; }

// Every box of the dialog, in control order.
constexpr int kBoxes[] = {kRepairSymptoms, kRepairWord1,   kRepairWord2,     kRepairExtractions, kRepairViews,
                          kRepairNotes,    kRepairLinks,   kRepairRelations, kRepairOwnLog,      kRepairRemedies,
                          kRepairAuthors,  kRepairPatient, kRepairOneCases,  kRepairAllCases,    kRepairKeynotes};

// Compares well against an expected set because boxes that should be empty are checked along with
// the ticked ones.
std::set<int> TickedBoxes(WINDOW dialog) {
  std::set<int> ticked;
  for (int id : kBoxes) {
    if (Checked(dialog, id)) ticked.insert(id);
  }
  return ticked;
}

Action Press(int id) { return {Action::Press, id}; }
// The function runs inside the scripted dialog, while its controls still exist. Callers capture
// locals by reference, so those locals must outlive the Run.
Action Call(std::function<void(WINDOW)> fn) { return {Action::Call, 0, "", 0, std::move(fn)}; }

// The settings the dialog reads and changes, kept around each test.
struct SavedSettings {
  // Each array takes its size from the setting it keeps, so the copies stay in step if a setting
  // grows.
  char patient[sizeof PatientCatalogName], cases[sizeof CasesCatalogName], diag[sizeof DiagnoseCatalogName],
      logDir[sizeof LogFileDir], remedy[sizeof RemedyCatalogName], author[sizeof AuthorCatalogName],
      catalog[sizeof CatalogCatalogName];
  void Save() {
    std::memcpy(patient, PatientCatalogName, sizeof patient);
    std::memcpy(cases, CasesCatalogName, sizeof cases);
    std::memcpy(diag, DiagnoseCatalogName, sizeof diag);
    std::memcpy(logDir, LogFileDir, sizeof logDir);
    std::memcpy(remedy, RemedyCatalogName, sizeof remedy);
    std::memcpy(author, AuthorCatalogName, sizeof author);
    std::memcpy(catalog, CatalogCatalogName, sizeof catalog);
  }
  // Must follow a Save: the struct starts zeroed, and restoring it unsaved would blank every
  // setting.
  void Restore() const {
    std::memcpy(PatientCatalogName, patient, sizeof patient);
    std::memcpy(CasesCatalogName, cases, sizeof cases);
    std::memcpy(DiagnoseCatalogName, diag, sizeof diag);
    std::memcpy(LogFileDir, logDir, sizeof logDir);
    std::memcpy(RemedyCatalogName, remedy, sizeof remedy);
    std::memcpy(AuthorCatalogName, author, sizeof author);
    std::memcpy(CatalogCatalogName, catalog, sizeof catalog);
  }
};

// The array's size is deduced, so a pointer does not compile here. A value longer than N - 1
// characters is cut and still terminated.
template <size_t N>
void Put(char (&to)[N], const char* value) {
  std::snprintf(to, N, "%s", value);
}

// Gives each test its own copy of the installation on disk and puts the program's global state
// back afterwards, so tests may delete tables and change settings freely.
class RepairDialogTest : public ::testing::Test, protected OutputLines {
 protected:
  // Settings, folder and language are saved before Install, which overwrites the settings and
  // moves to another folder.
  void SetUp() override {
    saved_.Save();
    savedFolder_ = fs::current_path();
    savedLanguage_ = Language;
    Install();
    Language = 1;
    ShowMessageIds = 0;
    // Repair, its repertory choice and its progress display are opened by resource number, so all
    // three sets are registered before any script runs.
    RepairDatabasesRegisterResources();
    CatalogChoiceRegisterResources();
    ProgressRegisterResources();
    savedRunner_ = RepairCasesRunner;
    g_instances = 1;
  }
  // Works on the installation first and restores the settings last. Operations still open, for
  // example after a failed test, are ended so that the next test does not find the program busy.
  void TearDown() override {
    // A scripted runner captures an object local to the test body, which is already gone here, so
    // the saved pair goes back before anything else happens.
    RepairCasesRunner = savedRunner_;
    while (OperationIsRunning()) OperationEnd();
    Uninstall();
    Language = savedLanguage_;
    CurrentCatalog = {};
    saved_.Restore();
    fs::current_path(savedFolder_);
  }

  // A fresh copy of the sample installation, its program folder current,
  // its message table open and its first repertory chosen.
  void Install() {
    // Lets a test call Install again for a clean copy in mid-run; the previous folder is removed
    // first.
    if (!root_.empty()) Uninstall();
    std::string pattern = (fs::temp_directory_path() / "repair_XXXXXX").string();
    // mkdtemp writes the final name over the six X characters in place, so pattern holds the real
    // folder only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::copy(fs::path(KALVANE_SAMPLE), root_, fs::copy_options::recursive);
    // The settings below are relative and begin with ..\, so they resolve only while the program
    // folder is current. The message table is opened after this for the same reason.
    fs::current_path(root_ / "kalvane");
    Put(PatientCatalogName, "..\\patient\\patient");
    Put(CasesCatalogName, "..\\cases\\repert");
    Put(DiagnoseCatalogName, "..\\system\\diag");
    Put(LogFileDir, "..\\log");
    Put(RemedyCatalogName, "..\\system\\remed");
    Put(AuthorCatalogName, "..\\system\\author");
    Put(CatalogCatalogName, "..\\system\\catalog");
    MessageTable = MsgOpen("..\\system\\kovramsg", 0, 1);
    ASSERT_NE(MessageTable, 0u);
    ChooseSampleRepertory();
  }
  // Tables are closed before their files are deleted, and the current folder is left before it is
  // removed itself. The cleared root_ tells Install that there is nothing to take down.
  void Uninstall() {
    ZulCloseAllTables();
    MessageTable = 0;
    fs::current_path(savedFolder_);
    std::error_code ec;
    // With an error code, a failed removal does not throw out of the teardown.
    fs::remove_all(root_, ec);
    root_.clear();
  }
  // Sets CatalogKind to 1, without which the dialog shows no repertory name. The abbreviation also
  // supplies the log's base, ..\log\SVEL92, and the folder is the start of the Note and Link
  // bases.
  static void ChooseSampleRepertory() {
    CurrentCatalog = {};
    CurrentCatalog.CatalogNumber = 1;
    CurrentCatalog.CatalogKind = 1;
    Put(CurrentCatalog.CatalogAbbrev, "SVEL92");
    RepertoryDescriptor& rep = CurrentCatalog.Repertory;
    Put(rep.Name, "Velmarine 9.2 English");
    Put(rep.SymptomPath, "..\\data\\vel92\\symptom");
    Put(rep.ChapterPath, "..\\data\\vel92\\chapter");
    Put(rep.ExtractPath, "..\\data\\vel92\\extract");
    Put(rep.Word1Path, "..\\data\\vel92\\word1");
    Put(rep.Word2Path, "..\\data\\vel92\\word2");
    Put(rep.ViewPath, "..\\data\\vel92\\view");
    Put(rep.Folder, "..\\data\\vel92\\");
  }

  // Opens the dialogs from the task window's creation and plays the
  // script until the program would wait for its user.
  void Run(kit::Script script) {
    // Everything recorded belongs to one run, so a test that runs twice sees no notes or windows
    // of the first run.
    lines_.clear();
    g_destroyed.clear();
    g_opened.clear();
    g_visibleAtDestroy.clear();
    // The script and the line recorder are in place before the application starts, since the
    // dialogs open during its creation event.
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
    XVT_CONFIG config;
    static char name[] = "maintenance_tests";
    static char* argv[] = {name, nullptr};
    xvt_app_create(1, argv, 0, TestTaskHandler, &config);
    // A script line left over means that the program never reached that step, so a test cannot
    // pass on a run that stopped early.
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u) << Lines();
  }
  void RunDialog(std::vector<Action> actions) { Run(kit::Script().Dialog(kRepairDlgRes, std::move(actions))); }

  std::string Note(long id) const { return "note: " + std::string(Message(id)); }
  // Builds the expected failure note from message 3001. The tests below pass code 12 for a missing
  // data file.
  std::string Failed(const std::string& path, int code) const {
    return "note: " + FillTemplate(Message(3001), {path, code});
  }
  // Leaves out lines with other prefixes, such as those of the Working dialog, so tests can
  // compare the exact notes and their order.
  std::vector<std::string> Notes() const {
    std::vector<std::string> notes;
    for (const std::string& l : lines_) {
      if (l.starts_with("note: ")) notes.push_back(l);
    }
    return notes;
  }
  // A stored path of the installation as a native one.
  fs::path Native(std::string stored) const {
    // Turns ..\patient\patient into ../patient/patient below the program folder, so the tests
    // reach the same file as the program does by its stored path.
    for (char& c : stored) {
      if (c == '\\') c = '/';
    }
    return root_ / "kalvane" / stored;
  }
  // A file that cannot be opened reads as an empty string.
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Empty while no copy is installed.
  fs::path root_;

 private:
  SavedSettings saved_{};
  fs::path savedFolder_;
  uint8_t savedLanguage_ = 1;
  RepairCasesCalls savedRunner_;
};

// ---- the dialog's face ---------------------------------------------------------

TEST_F(RepairDialogTest, LabelsNameTheRepertoryAndBothFiles) {
  std::string repertory, patient, cases;
  // The titles are read before Cancel, because the controls are gone once the run is over.
  auto read = Call([&](WINDOW d) {
    repertory = Title(d, kRepairRepertoryName);
    patient = Title(d, kRepairPatient);
    cases = Title(d, kRepairOneCases);
  });
  RunDialog({read, Press(kRepairCancel)});
  EXPECT_TRUE(Has("dialog 113: " + std::string(Message(6734)))) << Lines();
  EXPECT_EQ(repertory, "Velmarine 9.2 English");
  EXPECT_EQ(patient, std::string(Message(6750)) + " ..\\patient\\patient");
  EXPECT_EQ(cases, std::string(Message(6751)) + " ..\\cases\\repert");

  // No repertory chosen: the repertory's label stays empty.
  CurrentCatalog = {};
  // The same reader overwrites the name left by the first run, so an empty result really comes
  // from this dialog.
  RunDialog({read, Press(kRepairCancel)});
  EXPECT_EQ(repertory, "");
}

// Each case plays presses in a fresh dialog and compares the whole set of ticked boxes, so a box
// that changed by mistake fails the case as well.
TEST_F(RepairDialogTest, BoxesTurnOverAndTheCasesBoxesExcludeEachOther) {
  // The expected outcome of Select all: every box but the one-cases box.
  const std::set<int> allButOne = {kRepairSymptoms, kRepairWord1,    kRepairWord2,   kRepairExtractions,
                                   kRepairViews,    kRepairNotes,    kRepairLinks,   kRepairRelations,
                                   kRepairOwnLog,   kRepairRemedies, kRepairAuthors, kRepairPatient,
                                   kRepairAllCases, kRepairKeynotes};
  struct Case {
    const char* what;
    std::vector<int> presses;
    std::set<int> ticked;
  };
  // The bare numbers are control numbers: 5 to 13 the repertory boxes, 15 and 16 the system boxes,
  // 18 the patient box and 22 the keynotes, while 2, 3, 14 and 17 are groups and the name label.
  const std::vector<Case> cases{
      {"nothing", {}, {}},
      {"each table box once",
       {5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 18, 22},
       {5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 18, 22}},
      {"each table box twice", {5, 5, 9, 9, 13, 13, 18, 18, 22, 22}, {}},
      {"one cases file", {kRepairOneCases}, {kRepairOneCases}},
      {"all cases after one", {kRepairOneCases, kRepairAllCases}, {kRepairAllCases}},
      {"one after all", {kRepairAllCases, kRepairOneCases}, {kRepairOneCases}},
      {"one clicked twice", {kRepairOneCases, kRepairOneCases}, {}},
      {"all clicked twice after one", {kRepairOneCases, kRepairAllCases, kRepairAllCases}, {}},
      {"select all", {kRepairOneCases, kRepairSelectAll}, allButOne},
      {"deselect all", {kRepairSelectAll, kRepairDeselectAll}, {}},
      {"deselect all after one cases file", {kRepairOneCases, 5, kRepairDeselectAll}, {}},
      {"groups and the label take nothing", {2, 3, 14, 17}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No box is numbered -1, so a reader that never ran fails even the cases that expect an empty
    // set.
    std::set<int> ticked{-1};
    std::vector<Action> actions;
    for (int id : c.presses) actions.push_back(Press(id));
    actions.push_back(Call([&](WINDOW d) { ticked = TickedBoxes(d); }));
    actions.push_back(Press(kRepairCancel));
    RunDialog(actions);
    EXPECT_EQ(ticked, c.ticked);
  }
}

TEST_F(RepairDialogTest, CancelAndTheCloseBoxDestroyTheDialogOnce) {
  // Both ways out are tried in separate runs. Neither may post a note, since nothing was repaired.
  for (const Action& end : {Press(kRepairCancel), Action{Action::Close}}) {
    RunDialog({end});
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_destroyed[g_opened[0]], 1);
    EXPECT_TRUE(Notes().empty()) << Lines();
  }
}

// ---- Browse --------------------------------------------------------------------

TEST_F(RepairDialogTest, RepertoryBrowseChoosesInDialog101AndRenamesTheLabel) {
  CatalogOrderBuild(1);
  std::string label;
  // Set only by the step after the Browse press. Dialog 101 finds it still false, which shows that
  // the press had not returned while 101 was open.
  bool browseReturned = false;
  // The choice of the second repertory, then the label read once Browse
  // has answered: dialog 101 was modal.
  Run(kit::Script()
          .Dialog(kRepairDlgRes, {Press(kRepairBrowseRepertoryButton), Call([&](WINDOW d) {
                                    browseReturned = true;
                                    label = Title(d, kRepairRepertoryName);
                                  }),
                                  Press(kRepairCancel)})
          .Dialog(kSelectRepertoryDlg,
                  {Call([&](WINDOW) { EXPECT_FALSE(browseReturned); }), {Action::Select, 5, "", 1}, Press(1)}));
  EXPECT_TRUE(HasPrefix("dialog 101: ")) << Lines();
  EXPECT_STREQ(CurrentCatalog.CatalogAbbrev, "CVEL92");
  // The label follows CurrentCatalog after the choice, without the dialog being opened anew.
  EXPECT_EQ(label, "Corvale Clinical Companion 9.2");

  // Cancel keeps the repertory, and the label names it still.
  Run(kit::Script()
          .Dialog(kRepairDlgRes,
                  {Call([](WINDOW d) { xvt_vobj_set_title(xvt_win_get_ctl(d, 3), "x"); }),
                   Press(kRepairBrowseRepertoryButton), Call([&](WINDOW d) { label = Title(d, kRepairRepertoryName); }),
                   Press(kRepairCancel)})
          .Dialog(kSelectRepertoryDlg, {Press(2)}));
  EXPECT_STREQ(CurrentCatalog.CatalogAbbrev, "CVEL92");
  // The script had set the label to x beforehand, so finding the name here proves that Browse
  // rewrites the label even after Cancel.
  EXPECT_EQ(label, "Corvale Clinical Companion 9.2");
}

// Needs no fixture, because the function depends on nothing but its argument.
TEST(RepairBrowseStartFolder, TheValueUpToItsLastBackslash) {
  EXPECT_EQ(RepairBrowseStartFolder("..\\patient\\patient"), "..\\patient");
  EXPECT_EQ(RepairBrowseStartFolder("\\top"), "");
  EXPECT_EQ(RepairBrowseStartFolder("patient"), "");
  EXPECT_EQ(RepairBrowseStartFolder(""), "");
}

// Runs each Browse answer against both the setting and the label, and checks at the end that the
// settings file on disk was not touched.
TEST_F(RepairDialogTest, FileBrowseStoresTheChosenBaseInMemoryOnly) {
  // Read before any Browse, for comparison after the last case.
  const std::string ini = Slurp("kovra.ini");
  // Stored form of a folder of the installation.
  auto stored = [&](const fs::path& p) {
    // The toolkit is given native paths, but the settings hold backslashes, so expected values are
    // converted.
    std::string s = p.string();
    for (char& c : s) {
      if (c == '/') c = '\\';
    }
    return s;
  };
  // The folder's name has a dot of its own; with new.da1 inside, only the extension after the last
  // dot goes and other.dir stays whole.
  fs::create_directories(root_ / "other.dir");
  std::ofstream(root_ / "other.dir" / "new.da1") << "";
  fs::create_directories(root_ / "other");
  std::ofstream(root_ / "other" / "plain") << "";
  // A base of 59 characters fits the setting, one of 60 does not.
  ASSERT_LT(stored(root_).size(), 50u) << "a shorter TMPDIR is needed";
  // What is left for the name after the root and one backslash. A root of 24 characters leaves 34,
  // and 24 + 1 + 34 = 59. The assertion above keeps this from wrapping below zero.
  const size_t room = kRepairBaseRoom - stored(root_).size() - 1;
  // Different letters keep the two names apart, so searching an answer for the long one cannot
  // match the one that fits.
  const std::string fits(room, 'f'), tooLong(room + 1, 'g');
  std::ofstream(root_ / (fits + ".da1")) << "";
  std::ofstream(root_ / (tooLong + ".da1")) << "";

  struct Case {
    const char* what;
    int button, label;
    // Points at the live setting, so it is read after the run and shows what Browse stored.
    char* setting;
    long labelMessage;
    std::string answer;    // empty: Cancel
    std::string expected;  // the setting afterwards
  };
  // Copies of the initial values, needed because the cases change the arrays themselves.
  const std::string patient = PatientCatalogName, cases = CasesCatalogName;
  const std::vector<Case> table{
      {"patient file", kRepairBrowsePatient, kRepairPatient, PatientCatalogName, 6750,
       (root_ / "other.dir" / "new.da1").string(), stored(root_ / "other.dir" / "new")},
      {"cases file", kRepairBrowseCases, kRepairOneCases, CasesCatalogName, 6751,
       (root_ / "other.dir" / "new.da1").string(), stored(root_ / "other.dir" / "new")},
      {"a name without a dot stays whole", kRepairBrowseCases, kRepairOneCases, CasesCatalogName, 6751,
       (root_ / "other" / "plain").string(), stored(root_ / "other" / "plain")},
      {"59 characters", kRepairBrowsePatient, kRepairPatient, PatientCatalogName, 6750,
       (root_ / (fits + ".da1")).string(), stored(root_ / fits)},
      {"60 characters", kRepairBrowsePatient, kRepairPatient, PatientCatalogName, 6750,
       (root_ / (tooLong + ".da1")).string(), patient},
      {"60 characters, cases", kRepairBrowseCases, kRepairOneCases, CasesCatalogName, 6751,
       (root_ / (tooLong + ".da1")).string(), cases},
      {"cancel", kRepairBrowseCases, kRepairOneCases, CasesCatalogName, 6751, "", cases},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    // Every case starts from the original settings; otherwise the refused and cancelled ones would
    // be compared with what an earlier case stored.
    Put(PatientCatalogName, patient.c_str());
    Put(CasesCatalogName, cases.c_str());
    std::string label;
    kit::Script script;
    script.Dialog(kRepairDlgRes,
                  {Press(c.button), Call([&](WINDOW d) { label = Title(d, c.label); }), Press(kRepairCancel)});
    // An empty answer stands for closing the file box with Cancel.
    if (c.answer.empty()) {
      script.FileCancel();
    } else {
      script.File(c.answer);
    }
    Run(std::move(script));
    EXPECT_EQ(std::string(c.setting), c.expected);
    // Checked for refused and cancelled answers too, where the label must go on showing the old
    // path.
    EXPECT_EQ(label, std::string(Message(c.labelMessage)) + " " + c.expected);
    const bool refused = c.expected.size() > 0 && c.answer.find(tooLong) != std::string::npos;
    if (refused) {
      const std::string base = stored(root_ / tooLong);
      // The refusal note names the full base that was too long, not a shortened one.
      EXPECT_EQ(Notes(), std::vector<std::string>{"note: " + FillTemplate(Message(9871), {base})});
    } else {
      EXPECT_TRUE(Notes().empty()) << Lines();
    }
  }
  // The chosen files live in memory only, so the file is unchanged byte for byte after all cases.
  EXPECT_EQ(Slurp("kovra.ini"), ini);
}

TEST_F(RepairDialogTest, BrowseAndRepairAreRefusedUnderAnotherOperation) {
  const std::string busy = Note(9801);
  // The test itself holds the busy state, so the dialog meets an operation that is not its own.
  OperationBegin();
  std::set<int> ticked;
  RunDialog({Press(kRepairBrowseRepertoryButton), Press(kRepairBrowsePatient), Press(kRepairBrowseCases),
             Press(kRepairDo), Call([&](WINDOW d) { ticked = TickedBoxes(d); }), Press(kRepairCancel)});
  OperationEnd();
  // One refusal for each of the four buttons.
  EXPECT_EQ(Notes(), std::vector<std::string>(4, busy));
  EXPECT_FALSE(HasPrefix("dialog 101")) << Lines();
  ASSERT_EQ(g_opened.size(), 1u);
  // The single destroy comes from Cancel: a refused Repair leaves the dialog open, and the rest of
  // the script still has a window to work on.
  EXPECT_EQ(g_destroyed[g_opened[0]], 1);
}

// ---- Repair -------------------------------------------------------------------

TEST_F(RepairDialogTest, NothingTickedEndsWithTheSummaryAndDestroysTheDialog) {
  RunDialog({Press(kRepairDo)});
  // Message 6763 is the summary of a run without failures; runs with failures expect 6764 instead.
  EXPECT_EQ(Notes(), std::vector<std::string>{Note(6763)});
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_destroyed[g_opened[0]], 1);
  // The busy state has to be released when Repair ends, or every later operation would be refused.
  EXPECT_FALSE(OperationIsRunning());
}

// One table row: its box, the kind of its table and the base that the
// row rebuilds, and whether a missing data file is reported.
struct TableRowCase {
  int box;
  const char* kind;
  const char* base;
  bool reportsMissing;
};
// The relations and patient boxes have no row here; the patient file's several tables are listed
// by PatientParts.
const std::vector<TableRowCase>& TableRowCases() {
  static const std::vector<TableRowCase> rows{
      {kRepairSymptoms, "symptom", "..\\data\\vel92\\symptom", true},
      {kRepairWord1, "word", "..\\data\\vel92\\word1", true},
      {kRepairWord2, "word", "..\\data\\vel92\\word2", true},
      {kRepairExtractions, "extract", "..\\data\\vel92\\extract", true},
      {kRepairViews, "view", "..\\data\\vel92\\view", false},
      {kRepairOwnLog, "rlog", "..\\log\\SVEL92", false},
      {kRepairNotes, "note", "..\\data\\vel92\\Note", false},
      {kRepairLinks, "link", "..\\data\\vel92\\Link", false},
      {kRepairRemedies, "remedy", "..\\system\\remed", false},
      {kRepairAuthors, "author", "..\\system\\author", false},
      {kRepairKeynotes, "keynote", "..\\data\\keynotes\\personal", false},
  };
  return rows;
}
// The patient file's tables, in the order of its calls.
struct PatientPart {
  const char* kind;
  const char* base;
};
// Four tables share the base ..\patient\patient and differ only in the extensions of their kind.
// Seven diagnosis definitions with bases of their own follow, which makes eleven.
std::vector<PatientPart> PatientParts() {
  std::vector<PatientPart> parts{{"patient", "..\\patient\\patient"},
                                 {"consultation", "..\\patient\\patient"},
                                 {"diag", "..\\patient\\patient"},
                                 {"prem", "..\\patient\\patient"}};
  static const char* kDiag[] = {"..\\system\\diag1", "..\\system\\diag2", "..\\system\\diag3", "..\\system\\diag4",
                                "..\\system\\diag5", "..\\system\\diag6", "..\\system\\diag7"};
  for (const char* d : kDiag) parts.push_back({"defdiag", d});
  return parts;
}

// Removes the index of 22 tables, eleven from each list, repairs everything but the cases files,
// and then checks the notes, the order of the steps and each table.
TEST_F(RepairDialogTest, EveryTickedTableIsRebuiltWithNoNoteButTheSummary) {
  std::vector<std::pair<const ZulRecordKind*, std::string>> tables;
  for (const TableRowCase& row : TableRowCases()) tables.emplace_back(ZulKindByName(row.kind), row.base);
  for (const PatientPart& p : PatientParts()) tables.emplace_back(ZulKindByName(p.kind), p.base);
  for (const auto& [kind, base] : tables) {
    // An unknown kind name would give a null pointer, which the next line would follow.
    ASSERT_NE(kind, nullptr) << base;
    // A stale index in place: the rebuild makes it whole again.
    fs::remove(Native(base + kind->indexExt));
  }
  // Select all ticks the all-cases box and the second press unticks it again, so no cases repair
  // runs in this test.
  RunDialog({Press(kRepairSelectAll), Press(kRepairAllCases), Press(kRepairDo)});
  EXPECT_EQ(Notes(), std::vector<std::string>{Note(6763)}) << Lines();
  // The Working dialog's second lines, row after row in the map's order.
  std::vector<std::string> steps;
  for (const std::string& l : lines_) {
    // Only steps under the repertory's name are taken. The 3 skips the separator of space, bar and
    // space.
    if (l.starts_with("working: Velmarine 9.2 English | ")) steps.push_back(l.substr(l.find(" | ") + 3));
  }
  auto rebuilding = [](const std::string& what) { return FillTemplate(Message(3003), {what}); };
  const std::string patient = rebuilding("..\\patient\\patient");
  // The log comes before the notes here, though its box has the higher control number: the order
  // is that of the repair, not of the dialog. The patient file shows five numbered steps for its
  // eleven tables, as the seven definitions share one.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       rebuilding("..\\data\\vel92\\symptom"), rebuilding("..\\data\\vel92\\word1"),
                       rebuilding("..\\data\\vel92\\word2"), rebuilding("..\\data\\vel92\\extract"),
                       rebuilding("..\\data\\vel92\\view"), rebuilding("..\\log\\SVEL92"),
                       rebuilding("..\\data\\vel92\\") + "note", rebuilding("..\\data\\vel92\\") + "link",
                       rebuilding("..\\data\\vel92\\") + "extrspt", rebuilding("..\\system\\remed"),
                       rebuilding("..\\system\\author"), patient + " 1", patient + " 2", patient + " 3", patient + " 4",
                       patient + " 5", rebuilding("..\\data\\keynotes\\personal")}))
      << Lines();
  for (const auto& [kind, base] : tables) {
    // Zero means that the table passed its check, which the removed index would have prevented.
    EXPECT_EQ(ZulCheckTable(*kind, base.c_str()), 0) << base;
  }
}

// Takes the data file away and leaves a false index, so each row shows what it deletes and whether
// it reports the loss.
TEST_F(RepairDialogTest, EachRowDeletesItsIndexAndReportsAMissingTableAsItsRowSays) {
  for (const TableRowCase& row : TableRowCases()) {
    SCOPED_TRACE(row.base);
    // A fresh copy for each row, since the previous one lost a data file and its index.
    Install();
    const ZulRecordKind* kind = ZulKindByName(row.kind);
    ASSERT_NE(kind, nullptr);
    fs::remove(Native(std::string(row.base) + kind->dataExt));
    const fs::path index = Native(std::string(row.base) + kind->indexExt);
    std::ofstream(index) << "stale";
    RunDialog({Press(row.box), Press(kRepairDo)});
    // The old index goes even though there is no data to build a new one from.
    EXPECT_FALSE(fs::exists(index));
    // Symptoms, words and extractions report code 12 and end with summary 6764. For the other rows
    // a missing file counts as nothing to do, and the run ends with 6763.
    if (row.reportsMissing) {
      EXPECT_EQ(Notes(), (std::vector<std::string>{Failed(row.base, 12), Note(6764)}));
    } else {
      EXPECT_EQ(Notes(), std::vector<std::string>{Note(6763)});
    }
  }
}

// Breaks two of the patient row's tables and expects the remaining ones to be rebuilt all the
// same.
TEST_F(RepairDialogTest, EveryPatientCallRunsAndEachFailureCounts) {
  // The consultations and the third diagnosis definition are missing.
  fs::remove(Native("..\\patient\\patient.da4"));
  fs::remove(Native("..\\system\\diag3.dat"));
  // Appending to a path with += adds no separator, so the names become patient.id3 and so on
  // beside the data files.
  for (const char* ext : {".id3", ".id4", ".id5", ".id6"})
    std::ofstream(Native("..\\patient\\patient") += ext) << "stale";
  RunDialog({Press(kRepairPatient), Press(kRepairDo)});
  // The missing third definition is reported under the shared base ..\system\diag, not as diag3.
  EXPECT_EQ(Notes(),
            (std::vector<std::string>{Failed("..\\patient\\patient", 12), Failed("..\\system\\diag", 12), Note(6764)}))
      << Lines();
  EXPECT_FALSE(fs::exists(Native("..\\patient\\patient.id4")));
  for (const PatientPart& p : PatientParts()) {
    // The two missing tables are passed over. Definitions 4 to 7 come after the missing third, so
    // their success shows that a failure does not stop the later ones.
    if (std::string(p.kind) == "consultation" || std::string(p.base) == "..\\system\\diag3") continue;
    EXPECT_EQ(ZulCheckTable(*ZulKindByName(p.kind), p.base), 0) << p.kind << " " << p.base;
  }
}

TEST_F(RepairDialogTest, FailuresComeInTheMapsOrder) {
  // Every table that reports a missing file, in the dialog's rows.
  for (const char* stored : {"..\\data\\vel92\\symptom.dat", "..\\data\\vel92\\word1.dat", "..\\data\\vel92\\word2.dat",
                             "..\\data\\vel92\\extract.dat", "..\\patient\\patient.da1", "..\\patient\\patient.da6"}) {
    fs::remove(Native(stored));
  }
  RunDialog({Press(kRepairSelectAll), Press(kRepairAllCases), Press(kRepairDo)});
  // The patient base appears twice because two of its tables are missing, .da1 and .da6, and the
  // note names only the base.
  EXPECT_EQ(Notes(), (std::vector<std::string>{
                         Failed("..\\data\\vel92\\symptom", 12), Failed("..\\data\\vel92\\word1", 12),
                         Failed("..\\data\\vel92\\word2", 12), Failed("..\\data\\vel92\\extract", 12),
                         Failed("..\\patient\\patient", 12), Failed("..\\patient\\patient", 12), Note(6764)}))
      << Lines();
}

// All repertory boxes are ticked with no repertory chosen: they share a single note, and the rows
// after them still run.
TEST_F(RepairDialogTest, WithoutARepertoryItsRowsArePassedOverWithOneNote) {
  CurrentCatalog = {};
  fs::remove(Native("..\\system\\remed.idx"));
  RunDialog({Press(kRepairSelectAll), Press(kRepairAllCases), Press(kRepairDo)});
  EXPECT_EQ(Notes(), (std::vector<std::string>{Note(9870), Note(6764)})) << Lines();
  // The remedy index was removed before the run, so a passed check means that the system tables
  // were rebuilt in spite of the note.
  EXPECT_EQ(ZulCheckTable(*ZulKindByName("remedy"), "..\\system\\remed"), 0);

  // Only the system tables ticked: no note but the summary.
  RunDialog({Press(kRepairRemedies), Press(kRepairDo)});
  // The missing repertory matters only when one of its rows is ticked.
  EXPECT_EQ(Notes(), std::vector<std::string>{Note(6763)});
}

// ---- the cases rows ---------------------------------------------------------------

// A cases repair that records its calls, each with the dialog's state and
// the current folder, and may do more while it runs.
struct ScriptedCases {
  // One recorded call. The total stays 0 for a download, which is not given one.
  struct Call {
    std::string what, base, dump;
    int32_t total = 0;
    bool dialogVisible = false;
    fs::path folder;
  };
  std::vector<Call> calls;
  int downloads = 0;
  std::function<void()> during;  // run inside each download

  // Both functions capture this object, so it has to live until the run is over; the fixture puts
  // the real pair back.
  void Install() {
    RepairCasesRunner.download = [this](const char* base, const char* dump) {
      // Repair holds the busy guard for its whole length.
      EXPECT_TRUE(OperationIsRunning());
      // Recorded before the extra step runs, so the folder is the one in which the repair was
      // started.
      calls.push_back({"download", base, dump, 0, Visible(), fs::current_path()});
      if (during) during();
      // Gives 10, 20, 30 for successive files, so an upload that received another file's total
      // would be noticed.
      return static_cast<int32_t>(++downloads * 10);
    };
    RepairCasesRunner.upload = [this](const char* base, const char* dump, int32_t total) {
      calls.push_back({"upload", base, dump, total, Visible(), fs::current_path()});
    };
  }
  // False also while no dialog has been opened.
  static bool Visible() { return !g_opened.empty() && xvt_vobj_is_visible(g_opened.back()) != FALSE; }
};

// A single file is repaired with the dialog out of sight, unlike the run over all files, where it
// stays visible.
TEST_F(RepairDialogTest, OneCasesFileHidesTheDialogAndPassesTheBareDump) {
  ScriptedCases cases;
  cases.Install();
  RunDialog({Press(kRepairOneCases), Press(kRepairDo)});
  ASSERT_EQ(cases.calls.size(), 2u);
  EXPECT_EQ(cases.calls[0].what, "download");
  EXPECT_EQ(cases.calls[1].what, "upload");
  for (const auto& c : cases.calls) {
    EXPECT_EQ(c.base, "..\\cases\\repert");
    EXPECT_EQ(c.dump, "casetmp");
    EXPECT_FALSE(c.dialogVisible);
  }
  // The upload receives what the download returned.
  EXPECT_EQ(cases.calls[1].total, 10);
  ASSERT_EQ(g_opened.size(), 1u);
  // The dialog was hidden during both calls, so it must have been shown again before it was
  // destroyed.
  EXPECT_TRUE(g_visibleAtDestroy[g_opened[0]]);
  EXPECT_EQ(Notes(), std::vector<std::string>{Note(6763)});
}

TEST_F(RepairDialogTest, AllCasesFilesRepairsEveryMatchButTheTemporaryOnes) {
  const fs::path folder = root_ / "cases";
  // Other.DA1 tests that the extension matches in capitals, and the last two names have other
  // extensions. Both names ending in casetmp are to be skipped, but only the exact one is a
  // leftover to delete.
  for (const char* name : {"Other.DA1", "casetmp.da1", "oldcasetmp.da1", "notes.txt", "third.da2"}) {
    std::ofstream(folder / name) << "";
  }
  for (const char* ext : {".da2", ".id1", ".id2"}) std::ofstream(folder / (std::string("casetmp") + ext)) << "";
  fs::create_directories(root_ / "elsewhere");
  ScriptedCases cases;
  // Each repair leaves the program folder; the next must start from it.
  cases.during = [&] { fs::current_path(root_ / "elsewhere"); };
  cases.Install();
  RunDialog({Press(kRepairAllCases), Press(kRepairDo)});

  std::vector<std::string> repaired;
  for (const auto& c : cases.calls) {
    EXPECT_EQ(c.dump, "casetmp");
    EXPECT_TRUE(c.dialogVisible);
    if (c.what == "download") {
      repaired.push_back(c.base);
      // The scripted step moves to another folder during each download, so this holds for the
      // second and third file only if Repair goes back in between.
      EXPECT_EQ(c.folder, root_ / "kalvane");
    }
  }
  // Two of these come from the sample; of the added files only Other qualifies.
  EXPECT_EQ(repaired, (std::vector<std::string>{"..\\cases\\Other", "..\\cases\\repert", "..\\cases\\second"}));
  ASSERT_EQ(cases.calls.size(), 6u);
  // Calls alternate between download and upload, so index 3 is the second file's upload, with the
  // second total.
  EXPECT_EQ(cases.calls[3].total, 20);
  for (const char* ext : {".da1", ".da2", ".id1", ".id2"}) {
    EXPECT_FALSE(fs::exists(folder / (std::string("casetmp") + ext))) << ext;
  }
  // Skipped by the repair, yet kept: it is a file of the user's whose name merely ends the same
  // way.
  EXPECT_TRUE(fs::exists(folder / "oldcasetmp.da1"));
  EXPECT_EQ(fs::current_path(), root_ / "kalvane");
  EXPECT_EQ(Notes(), std::vector<std::string>{Note(6763)});
}

TEST_F(RepairDialogTest, AllCasesFilesWithNoMatchStillDeletesTheLeftovers) {
  const fs::path folder = root_ / "cases";
  for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
  // A single leftover index without its data file, in a folder that has no cases file at all.
  std::ofstream(folder / "casetmp.id1") << "";
  ScriptedCases cases;
  cases.Install();
  RunDialog({Press(kRepairAllCases), Press(kRepairDo)});
  EXPECT_TRUE(cases.calls.empty());
  // The leftovers are deleted even though no repair ran.
  EXPECT_FALSE(fs::exists(folder / "casetmp.id1"));
}

TEST_F(RepairDialogTest, TheDialogTakesNothingWhileItsRepairRunsAndGoesOnce) {
  // Both cases rows are tried, as one hides the dialog during its repair and the other does not.
  for (int row : {kRepairOneCases, kRepairAllCases}) {
    SCOPED_TRACE(row);
    ScriptedCases cases;
    std::vector<std::set<int>> ticked;
    // The cases repair's progress window lets events through: the user
    // presses Cancel, Select all and Repair and the close box meanwhile.
    cases.during = [&] {
      const WINDOW dialog = g_opened.back();
      for (int id : {kRepairCancel, kRepairSelectAll, kRepairDo}) {
        // The events are built by hand and sent straight to the dialog's window, one for each
        // button.
        EVENT ev{};
        ev.type = E_CONTROL;
        ev.v.ctl.id = id;
        xvt_win_dispatch_event(dialog, &ev);
      }
      EVENT close{};
      close.type = E_CLOSE;
      xvt_win_dispatch_event(dialog, &close);
      // Pending events are handled now, so a destroy that had merely been queued would show in the
      // next check.
      xvt_app_process_pending_events();
      EXPECT_TRUE(xvt_vobj_is_valid(dialog));
      // Select all would have ticked more boxes, so an unchanged set shows that the press was
      // ignored.
      ticked.push_back(TickedBoxes(dialog));
    };
    cases.Install();
    RunDialog({Press(row), Press(kRepairDo)});
    ASSERT_EQ(g_opened.size(), 1u);
    // Neither Cancel nor the close box added a destroy of its own; the one counted comes from the
    // end of the run.
    EXPECT_EQ(g_destroyed[g_opened[0]], 1);
    EXPECT_EQ(Notes(), std::vector<std::string>{Note(6763)}) << Lines();
    for (const auto& t : ticked) EXPECT_EQ(t, std::set<int>{row});
    // Only the first Repair ran: one repair of each cases file.
    EXPECT_EQ(cases.calls.size(), row == kRepairOneCases ? 2u : 4u);
    EXPECT_FALSE(OperationIsRunning());
  }
}

TEST_F(RepairDialogTest, TwoDialogsLiveApart) {
  // SetUp puts this back to 1 for the tests that follow.
  g_instances = 2;
  std::set<int> second;
  // Both open; the second gets a tick, the first repairs nothing and goes,
  // then the second is read and cancelled.
  Run(kit::Script()
          .Dialog(kRepairDlgRes, {Press(kRepairDo)})
          .Dialog(kRepairDlgRes, {Press(kRepairViews),
                                  {Action::Wait},
                                  {Action::Wait},
                                  Call([&](WINDOW d) { second = TickedBoxes(d); }),
                                  Press(kRepairCancel)}));
  ASSERT_EQ(g_opened.size(), 2u);
  EXPECT_NE(g_opened[0], g_opened[1]);
  EXPECT_EQ(g_destroyed[g_opened[0]], 1);
  EXPECT_EQ(g_destroyed[g_opened[1]], 1);
  // The tick survived the first dialog's Repair and end, so the dialogs share no tick state.
  EXPECT_EQ(second, std::set<int>{kRepairViews});
  // The one summary belongs to the first dialog; the second was only cancelled.
  EXPECT_EQ(Notes(), std::vector<std::string>{Note(6763)});
  EXPECT_EQ(CountPrefix("dialog 113: "), 2);
}

}  // namespace
