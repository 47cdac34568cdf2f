// The repertory choice on the headless toolkit: the order lists, dialog 101
// in both modes, dialog 114, two choices open at once, and the busy guard.
#include "catalog_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "busy.h"
#include "config.h"
#include "messages_test_util.h"
#include "output_lines_test_util.h"
#include "window_helpers.h"

namespace {

// What a test wants done inside the running program. The hooks often capture the test's locals by
// reference, so TearDown clears them.
std::function<void(WINDOW)> g_onCreate;
std::function<void(WINDOW)> g_onCommand;
// Sent by a script's Menu step to run g_onCommand once the dialogs scripted before it are done.
constexpr MENU_TAG kTestCommand = 4242;

// Handler of the task window. It opens no dialog of its own but calls the hooks, and it ends the
// program on E_CLOSE.
long TestTaskHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      if (g_onCreate) g_onCreate(win);
      break;
    case E_COMMAND:
      if (ev->v.cmd.tag == kTestCommand && g_onCommand) g_onCommand(win);
      break;
    case E_CLOSE:
      xvt_app_destroy();
      break;
    default:
      break;
  }
  return 0;
}

// One catalogue row. MakeCatalog copies both texts with strcpy, so they must fit the record's
// fields.
struct Entry {
  uint16_t number;
  uint8_t kind;
  const char* abbrev;
  const char* name;
};

// Builds a real catalogue in the test's folder and runs the dialogs from a script. The catalogue
// name, the two order settings, the order lists and CurrentCatalog are globals shared by the whole
// test program, so each test must put them back.
class CatalogChoiceTest : public MessageTableTest, protected OutputLines {
 protected:
  void SetUp() override {
    MessageTableTest::SetUp();
    std::snprintf(savedCatalog_, sizeof savedCatalog_, "%s", CatalogCatalogName);
    std::snprintf(savedOrder_, sizeof savedOrder_, "%s", Repertories);
    std::snprintf(savedKeynotes_, sizeof savedKeynotes_, "%s", Keynotes);
    CatalogChoiceRegisterResources();
    // Just the messages the tests look at. An id left out keeps the resource text, which is why
    // dialog 114 still shows its resource title. Of the two sets of six texts the first and last
    // are given, enough to see that the right range was used.
    UseMessages({{74, 1, "The catalogue cannot be opened (H-%d)."},
                 {75, 1, "Choose"},
                 {3000, 1, "Kalvane %s (%s)"},
                 {7064, 1, "old 1"},
                 {7069, 1, "old 6"},
                 {7073, 1, "none 1"},
                 {7078, 1, "none 6"},
                 {9801, 1, "Busy."}});
    // Kind 0 afterwards is how a test proves that no repertory was opened.
    CurrentCatalog = {};
    // The automatic run lies above the frame: here it only says it started.
    CatalogChoiceSetAutomaticRun([](WINDOW) { kit_trace("automatic run"); });
  }
  // Also ends operations that a test left running after an early return; otherwise the OK would be
  // refused in the tests after it. The hooks and listeners go because they may refer to locals
  // that no longer exist.
  void TearDown() override {
    CatalogChoiceSetAutomaticRun(nullptr);
    CatalogChoiceSetChosenListener(nullptr);
    while (OperationIsRunning()) OperationEnd();
    g_onCreate = nullptr;
    g_onCommand = nullptr;
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", savedCatalog_);
    std::snprintf(Repertories, sizeof Repertories, "%s", savedOrder_);
    std::snprintf(Keynotes, sizeof Keynotes, "%s", savedKeynotes_);
    RepertoryOrderList = {};
    KeynoteOrderList = {};
    CurrentCatalog = {};
    MessageTableTest::TearDown();
  }

  // Makes the catalogue and builds both order lists from it.
  void MakeCatalog(const std::vector<Entry>& entries, const char* order = "") {
    const std::string base = (folder_ / "catalog").string();
    ZulHandle h = ZulCreateCatalog(base.c_str(), 1, 1);
    // A failed ASSERT returns from this helper but not from the test that called it.
    ASSERT_NE(h, 0u);
    for (const Entry& e : entries) {
      CatalogRecord c{};
      c.CatalogNumber = e.number;
      c.CatalogKind = e.kind;
      std::strcpy(c.CatalogAbbrev, e.abbrev);
      if (e.kind == 1) {
        std::strcpy(c.Repertory.Name, e.name);
        // Tables that do not exist: the choice accepts them silently.
        std::snprintf(c.Repertory.SymptomPath, 101, "%s/none%d/symptom", folder_.c_str(), e.number);
        std::snprintf(c.Repertory.ViewPath, 101, "%s/none%d/view", folder_.c_str(), e.number);
      } else {
        std::strcpy(c.Keynote.Name, e.name);
      }
      ASSERT_EQ(ZulSaveCatalog(h, &c, kZulAdd), 0);
    }
    DbCloseFile(h);
    // Name and setting must be in place before the lists are built, because CatalogOrderBuild
    // reads both. Keynotes is not touched here: a test that wants a keynote order sets it before
    // the call.
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", base.c_str());
    std::snprintf(Repertories, sizeof Repertories, "%s", order);
    CatalogOrderBuild(1);
    CatalogOrderBuild(2);
  }

  void Run(kit::Script script) {
    // Has and CountPrefix therefore see the lines of the latest run and nothing from earlier ones.
    lines_.clear();
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
    XVT_CONFIG config;
    static char name[] = "frame_tests";
    static char* argv[] = {name, nullptr};
    xvt_app_create(1, argv, 0, TestTaskHandler, &config);
  }
  // Opens dialog 101 in the task window's creation.
  void RunChoice(long data, WIN_TYPE type, kit::Script script) {
    // Captures by value, since the hook is called later, inside Run. It replaces a creation hook
    // set before.
    g_onCreate = [data, type](WINDOW) {
      xvt_dlg_create_res(type, kSelectRepertoryDlg, EM_ALL, SelectRepertoryDlgHandler, data);
    };
    Run(std::move(script));
  }

  static std::vector<std::string> ListLines(WINDOW dialog) {
    std::vector<std::string> out;
    WINDOW list = xvt_win_get_ctl(dialog, 5);
    // Larger than the 100 bytes in which the dialog builds a line, so nothing is cut here.
    char buf[120];
    for (int i = 0; i < xvt_list_count_all(list); ++i) out.push_back(xvt_list_get_elt(list, i, buf, sizeof buf));
    return out;
  }
  // A dialog action that copies the list's lines.
  static kit::DialogAction Capture(std::vector<std::string>& into) {
    // Keeps a reference to the vector, which must outlive the run.
    return {kit::DialogAction::Call, 0, "", 0, [&into](WINDOW d) { into = ListLines(d); }};
  }

  char savedCatalog_[sizeof CatalogCatalogName] = "";
  char savedOrder_[sizeof Repertories] = "";
  char savedKeynotes_[sizeof Keynotes] = "";
};

// Number 1 appears under both kinds, so a lookup that ignored the kind would be noticed.
const std::vector<Entry> kThree = {
    {1, 1, "ONE", "First"}, {2, 1, "TWO", "Second"}, {3, 1, "THR", "Third"}, {1, 2, "KEY", "Keys"},
    {4, 2, "KEY4", "More keys"}};

using ::testing::ElementsAre;

// For "3,1" the setting gives 3 and 1 and the scan adds the remaining 2. In "x,2, 3" the "x" reads
// as 0, which has no entry, and the blank before 3 is skipped. The second half checks the keynote
// list, the reading by index and a catalogue that cannot be opened.
TEST_F(CatalogChoiceTest, OrderListsFollowTheSettings) {
  struct Case {
    const char* repertories;
    std::vector<uint16_t> expected;
  } cases[] = {
      {"3,1", {3, 1, 2}},
      {"3,1,3,99", {3, 1, 2}},  // the repeat and the missing entry passed over
      {"", {1, 2, 3}},
      {"4,2", {2, 1, 3}},  // 4 is a keynote database
      {"x,2, 3", {2, 3, 1}},
      {"1,2,3,4,5,6,7,8,9", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    MakeCatalog(kThree, c.repertories);
    EXPECT_EQ(RepertoryOrderList.numbers, c.expected) << c.repertories;
    // Each row creates the catalogue anew, so the files of the row before must go first.
    std::filesystem::remove(folder_ / "catalog.dat");
    std::filesystem::remove(folder_ / "catalog.idx");
  }
  // Set ahead of MakeCatalog, which builds the keynote list too: 4 comes from the setting, then 1
  // from the scan.
  std::snprintf(Keynotes, sizeof Keynotes, "%s", "4");
  MakeCatalog(kThree, "3");
  EXPECT_EQ(KeynoteOrderList.numbers, (std::vector<uint16_t>{4, 1}));
  EXPECT_EQ(CatalogOrderGet(2, 0), 4);
  EXPECT_EQ(CatalogOrderGet(7, 1), 1);  // any kind but 1 is the keynote list
  EXPECT_EQ(CatalogOrderGet(1, 3), 0);  // past the end
  // A catalogue that cannot be opened leaves the list as it was.
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (folder_ / "nosuch").c_str());
  // Still holds 3, 1, 2 from the MakeCatalog call above with "3".
  CatalogOrderBuild(1);
  EXPECT_EQ(RepertoryOrderList.numbers, (std::vector<uint16_t>{3, 1, 2}));
  EXPECT_EQ(CatalogHandle, 0u);
}

TEST_F(CatalogChoiceTest, ChoiceListsTheOrderAndOpensTheChosenRepertory) {
  MakeCatalog(kThree, "3,1,3,99");
  std::vector<std::string> listed;
  RunChoice(1, WD_MODAL,
            kit::Script().Dialog(kSelectRepertoryDlg, {Capture(listed), {kit::DialogAction::Select, 5, "", 1},
                                                       {kit::DialogAction::Press, 1}}));
  EXPECT_THAT(listed, ElementsAre("Third (THR-3)", "First (ONE-1)", "Second (TWO-2)"));
  EXPECT_TRUE(Has("dialog 101: Choose")) << Lines();
  EXPECT_EQ(CurrentCatalog.CatalogNumber, 1);
  EXPECT_EQ(CurrentCatalog.CatalogKind, 1);
  EXPECT_STREQ(CurrentCatalog.CatalogAbbrev, "ONE");
  EXPECT_STREQ(CurrentCatalog.Repertory.Name, "First");
  EXPECT_TRUE(std::string(CurrentCatalog.Repertory.SymptomPath).ends_with("none1/symptom"));
  // Its tables are missing: accepted without a word.
  EXPECT_TRUE(Has("title: Kalvane 10.5 (Windows) - First")) << Lines();
  EXPECT_EQ(CountPrefix("error:"), 0) << Lines();
  EXPECT_EQ(CountPrefix("note:"), 0) << Lines();

  // A double click chooses too; Cancel afterwards keeps the earlier choice.
  RunChoice(1, WD_MODAL, kit::Script().Dialog(kSelectRepertoryDlg, {{kit::DialogAction::DblClick, 5, "", 2}}));
  EXPECT_EQ(CurrentCatalog.CatalogNumber, 2);
  RunChoice(1, WD_MODAL,
            kit::Script().Dialog(kSelectRepertoryDlg,
                                 {{kit::DialogAction::Select, 5, "", 0}, {kit::DialogAction::Press, 2}}));
  EXPECT_EQ(CurrentCatalog.CatalogNumber, 2);
  EXPECT_EQ(CountPrefix("title:"), 0) << Lines();
}

TEST_F(CatalogChoiceTest, CatalogueThatCannotBeOpenedGivesAnEmptyList) {
  MakeCatalog(kThree);
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (folder_ / "nosuch").c_str());
  // The dummy line tells an empty list apart from a capture that did not run.
  std::vector<std::string> listed{"unset"};
  RunChoice(1, WD_MODAL,
            kit::Script().Dialog(kSelectRepertoryDlg, {Capture(listed), {kit::DialogAction::Press, 1},
                                                       {kit::DialogAction::Press, 2}}));
  EXPECT_TRUE(Has("error: The catalogue cannot be opened (H-12).")) << Lines();
  EXPECT_TRUE(listed.empty());
  // The resource title stays; OK on the empty list does nothing.
  EXPECT_TRUE(Has("dialog 101: Select a repertory")) << Lines();
  // With no line to select, OpenSelectedRepertory gets 0 and returns before it destroys the
  // dialog. The script can therefore still press Cancel, which ends it.
  EXPECT_EQ(CurrentCatalog.CatalogKind, 0);
}

// A translator's text may ask for more, fewer or other values than the
// code gives: the box and the title still show it, filled as far as it goes.
TEST_F(CatalogChoiceTest, MessagesWithOtherConversionsShowAsFarAsTheyFill) {
  // Second row: the first %s takes 12 and the other four conversions show as nothing, which leaves
  // "Catalogue 12 of :" and the blanks between them. Last row: "%.2s" cuts "10.5" to "10", and
  // "Windows" is longer than width 5, so it stands whole.
  struct Case {
    const char* name;
    const char* cannotOpen;  // message 74, given the library's code 12
    const char* title;       // message 3000, given "10.5" and "Windows"
    std::string error, shownTitle;
  } cases[] = {
      {"as the code fills them", "No catalogue (H-%d).", "Kalvane %s (%s)", "No catalogue (H-12).",
       "Kalvane 10.5 (Windows)"},
      {"more conversions than values", "Catalogue %s of %s: %d %ld %c", "Kalvane %s (%s) %s %d",
       "Catalogue 12 of :   ", "Kalvane 10.5 (Windows)  "},
      {"fewer conversions than values", "No catalogue.", "Kalvane", "No catalogue.", "Kalvane"},
      {"unknown conversions stand", "No catalogue %n%q%x%*d (H-%05d) 100%", "Kalvane %n %s %p %",
       "No catalogue %n%q%x%*d (H-00012) 100%", "Kalvane %n 10.5 %p %"},
      {"widths and cuts", "[%-4d]", "%.2s%5s", "[12  ]", "10Windows"},
  };
  MakeCatalog(kThree, "1");
  // Each row points the global name at a missing file and then back, so the real name is kept
  // here.
  const std::string catalogue = CatalogCatalogName;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old message table is closed and its files are removed before UseMessages makes a new one
    // with this row's texts.
    DbCloseFile(MessageTable);
    MessageTable = 0;
    for (const char* ext : {".dat", ".idx"}) std::filesystem::remove(folder_ / ("kovramsg" + std::string(ext)));
    UseMessages({{74, 1, c.cannotOpen}, {3000, 1, c.title}});

    // The first run fails to open the catalogue and so shows message 74; the second run uses the
    // real catalogue and opens a repertory, which shows message 3000.
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", (folder_ / "nosuch").c_str());
    RunChoice(1, WD_MODAL, kit::Script().Dialog(kSelectRepertoryDlg, {{kit::DialogAction::Press, 2}}));
    EXPECT_TRUE(Has("error: " + c.error)) << Lines();

    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", catalogue.c_str());
    RunChoice(1, WD_MODAL,
              kit::Script().Dialog(kSelectRepertoryDlg,
                                   {{kit::DialogAction::Select, 5, "", 0}, {kit::DialogAction::Press, 1}}));
    // The name comes from a second filling behind the title, so it appears however many values the
    // template of message 3000 takes.
    EXPECT_TRUE(Has("title: " + c.shownTitle + " - First")) << Lines();
  }
}

// Covers the parts of QualifiesForAutomaticRun: 1 and 4 pass, 2 and 5 have a C in the
// abbreviation, 3 has neither 92 nor 2009, and 6 has another name.
const std::vector<Entry> kEditions = {
    {1, 1, "SVEL92", "Velmarine 9.2"},      {2, 1, "CVEL92", "Velmarine 9.2 Companion"},
    {3, 1, "VEL90", "Velmarine 9.0"},       {4, 1, "VEL2009", "Velmarine 2009"},
    {5, 1, "VELC2009", "Velmarine 2009 C"}, {6, 1, "OTH92", "Other 9.2"}};

TEST_F(CatalogChoiceTest, AutomaticModeListsOnlyWhatQualifies) {
  MakeCatalog(kEditions);
  std::vector<std::string> listed;
  RunChoice(-(Language * 100 + 1), WD_MODELESS,
            kit::Script().Dialog(kSelectRepertoryDlg, {Capture(listed), {kit::DialogAction::Select, 5, "", 1},
                                                       {kit::DialogAction::Press, 1}}));
  EXPECT_THAT(listed, ElementsAre("Velmarine 9.2 (SVEL92-1)", "Velmarine 2009 (VEL2009-4)"));
  EXPECT_EQ(RunChoiceMode, 1);
  // The OK hands the choice to the run, not to a plain open.
  EXPECT_TRUE(Has("automatic run")) << Lines();
  // Kind 0 and no title line show that OpenSelectedRepertory did not run.
  EXPECT_EQ(CurrentCatalog.CatalogKind, 0);
  EXPECT_EQ(CountPrefix("title:"), 0) << Lines();
}

// In the first row "VEL90" counts as an old edition, so dialog 114 opens with data 1 and both
// buttons. In the second both abbreviations contain a C, so neither entry qualifies or counts as
// old, and button 1 is hidden.
TEST_F(CatalogChoiceTest, AutomaticModeWithoutAQualifyingRepertoryShowsDialog114) {
  struct Case {
    std::vector<Entry> entries;
    const char* first;
    const char* last;
    bool firstButton;
  } cases[] = {
      {{{3, 1, "VEL90", "Velmarine 9.0"}, {5, 1, "VELC2009", "Velmarine 2009"}}, "old 1", "old 6", true},
      {{{5, 1, "VELC2009", "Velmarine 2009"}, {7, 1, "VELC90", "Velmarine 9.0"}}, "none 1", "none 6", false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder_ / "catalog.dat");
    std::filesystem::remove(folder_ / "catalog.idx");
    MakeCatalog(c.entries);
    std::string first, last;
    bool firstVisible = false, secondVisible = false;
    WINDOW choice = NULL_WIN;
    g_onCreate = [&](WINDOW) {
      // Returns after dialog 114 has closed, since that modal dialog runs inside the creation of
      // dialog 101.
      choice = xvt_dlg_create_res(WD_MODELESS, kSelectRepertoryDlg, EM_ALL, SelectRepertoryDlgHandler,
                                  -(Language * 100 + 1));
      // The choice is still there, hidden, once dialog 114 has closed.
      EXPECT_TRUE(xvt_vobj_is_valid(choice));
      EXPECT_FALSE(xvt_vobj_is_visible(choice));
    };
    Run(kit::Script().Dialog(kUpgradeNeededDlg,
                             {{kit::DialogAction::Call, 0, "", 0,
                               [&](WINDOW d) {
                                 char buf[100];
                                 // Controls 4 and 9 hold the first and the last of the six texts.
                                 first = xvt_vobj_get_title(xvt_win_get_ctl(d, 4), buf, sizeof buf);
                                 last = xvt_vobj_get_title(xvt_win_get_ctl(d, 9), buf, sizeof buf);
                                 firstVisible = xvt_vobj_is_visible(xvt_win_get_ctl(d, 1));
                                 secondVisible = xvt_vobj_is_visible(xvt_win_get_ctl(d, 2));
                               }},
                              {kit::DialogAction::Press, 3}}));
    EXPECT_TRUE(Has("dialog 114: Velmarine upgrade needed")) << Lines();
    // A dialog that stays hidden leaves no such line in the output.
    EXPECT_EQ(CountPrefix("dialog 101"), 0) << Lines();
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(firstVisible, c.firstButton);
    EXPECT_TRUE(secondVisible);
  }
}

// The second dialog sets RunChoiceMode back to 0 and closes its catalogue when it opens entry 3.
// If the dialogs went by that global or shared a handle, the automatic OK would become a plain
// open or its catalogue would be closed.
TEST_F(CatalogChoiceTest, ASecondChoiceBesideTheAutomaticOneKeepsItsModeAndCatalogue) {
  MakeCatalog(kEditions);
  WINDOW automatic = NULL_WIN;
  bool catalogueStillOpen = false;
  g_onCreate = [&](WINDOW) {
    automatic = xvt_dlg_create_res(WD_MODELESS, kSelectRepertoryDlg, EM_ALL, SelectRepertoryDlgHandler,
                                   -(Language * 100 + 1));
    xvt_dlg_create_res(WD_MODELESS, kSelectRepertoryDlg, EM_ALL, SelectRepertoryDlgHandler, 1);
  };
  g_onCommand = [&](WINDOW) {
    // The File-menu choice has opened its repertory and closed its own
    // catalogue; the automatic one still lists from its own.
    ASSERT_NE(RepertoryChoiceOf(automatic), nullptr);
    CatalogRecord probe{};
    probe.CatalogKind = 1;
    probe.CatalogNumber = 4;
    // Finding entry 4 through the automatic dialog's own handle proves that the handle is still
    // open.
    catalogueStillOpen = ZulFindCatalog(RepertoryChoiceOf(automatic)->catalog, &probe, 0, kZulEqual) == 0;
    // The OK is sent straight to the automatic dialog, since it has to come after the second
    // dialog has finished.
    EVENT ok;
    ok.type = E_CONTROL;
    ok.v.ctl.id = 1;
    xvt_win_dispatch_event(automatic, &ok);
  };
  Run(kit::Script()
          .Dialog(kSelectRepertoryDlg, {{kit::DialogAction::Select, 5, "", 1}})
          .Dialog(kSelectRepertoryDlg, {{kit::DialogAction::Select, 5, "", 2}, {kit::DialogAction::Press, 1}})
          .Menu(kTestCommand));
  EXPECT_EQ(CurrentCatalog.CatalogNumber, 3) << Lines();
  EXPECT_TRUE(catalogueStillOpen);
  EXPECT_EQ(CountPrefix("automatic run"), 1) << Lines();
  EXPECT_EQ(CountPrefix("title:"), 1) << Lines();
}

// The OK and the double click are each refused with a note, hence two. Cancel is not guarded and
// ends the dialog while the operation still runs.
TEST_F(CatalogChoiceTest, OkIsRefusedWhileAnOperationRuns) {
  MakeCatalog(kThree);
  OperationBegin();
  RunChoice(1, WD_MODAL,
            kit::Script().Dialog(kSelectRepertoryDlg, {{kit::DialogAction::Select, 5, "", 0},
                                                       {kit::DialogAction::Press, 1},
                                                       {kit::DialogAction::DblClick, 5, "", 0},
                                                       {kit::DialogAction::Press, 2}}));
  EXPECT_EQ(CountPrefix("note: Busy."), 2) << Lines();
  EXPECT_EQ(CurrentCatalog.CatalogKind, 0);
  OperationEnd();
}

TEST_F(CatalogChoiceTest, ListenerHearsEveryRepertoryMadeCurrent) {
  MakeCatalog(kThree);
  // The listener is a plain function pointer, so its lambda cannot capture; a static is how it
  // reaches the vector. It is cleared because it would survive a repeated run of the test.
  static std::vector<std::string> heard;
  heard.clear();
  CatalogChoiceSetChosenListener([](const CatalogRecord& chosen) {
    heard.push_back(std::string(chosen.CatalogAbbrev) + " " + std::to_string(chosen.CatalogNumber));
  });
  RunChoice(1, WD_MODAL,
            kit::Script().Dialog(kSelectRepertoryDlg, {{kit::DialogAction::Select, 5, "", 1},
                                                       {kit::DialogAction::Press, 1}}));
  EXPECT_THAT(heard, ElementsAre("TWO 2")) << Lines();
}

// Looks up abbreviations in a remedy and an author table of one record each. A room of 5 leaves
// four letters and the NUL, so "morvane-long" becomes "morv". Author 32000 with the high bit set
// has no record in the table and still answers "*lumo".
TEST_F(CatalogChoiceTest, AbbreviationsByNumber) {
  const std::string remedBase = (folder_ / "remed").string(), authorBase = (folder_ / "author").string();
  ZulHandle remedies = ZulCreateRemed(remedBase.c_str(), 1, 1);
  ZulHandle authors = ZulCreateAuthor(authorBase.c_str(), 1, 1);
  RemedyRecord r{};
  r.RemedyNumber = 12;
  std::strcpy(r.Abbrev, "Sulph.");
  ASSERT_EQ(ZulSaveRemed(remedies, &r, kZulAdd), 0);
  AuthorRecord a{};
  a.AuthorNumber = 886;
  std::strcpy(a.Abbrev, "morvane-long");
  ASSERT_EQ(ZulSaveAuthor(authors, &a, kZulAdd), 0);
  struct Case {
    bool author;
    uint16_t number;
    size_t room;
    int answer;
    const char* out;
  } cases[] = {
      {false, 12, 16, 0, "Sulph."},
      {false, 13, 16, 1, "kept"},
      {true, 886, 16, 0, "morvane-long"},
      {true, 886 | 0x8000, 16, 0, "morvane-long"},  // the personal-addition mark
      {true, 886, 5, 0, "morv"},                    // cut to the caller's room
      {true, 887, 16, 1, "kept"},
      {true, 32000 | 0x8000, 16, 0, "*lumo"},
  };
  for (const Case& c : cases) {
    // Starts as "kept" so that a number not found, answered with 1, can be seen to leave the
    // caller's text alone.
    char out[16] = "kept";
    const int answer = c.author ? GetAutAbbrevFromNum(authors, c.number, out, c.room)
                                : GetRmdAbbrevFromNum(remedies, c.number, out, c.room);
    EXPECT_EQ(answer, c.answer) << c.number;
    EXPECT_STREQ(out, c.out) << c.number;
  }
  DbCloseFile(remedies);
  DbCloseFile(authors);
}

}  // namespace
