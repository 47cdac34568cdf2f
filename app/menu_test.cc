// The menu bar's commands: every item reaches its command, other tags do
// nothing, the List menu's log choice, the catalogue of window 109, and
// the refusal of every command while an operation runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app.h"
#include "busy.h"
#include "catalog_choice.h"
#include "localization.h"
#include "maintenance.h"
#include "menu.h"
#include "messages_test_util.h"
#include "output_lines_test_util.h"
#include "progress.h"
#include "rlog.h"
#include "update_commands.h"
#include "log_prefs_dialog.h"
#include "maintenance.h"

namespace {

bool g_closeReached = false;
bool g_quitOnUser = false;
std::function<void(WINDOW)> g_onCreate;

// The task window of the runs: commands, the close box and quits go to the
// program's own task handler; its start-up is not wanted here.
long TestTaskHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CLOSE:
      g_closeReached = true;
      TaskEventHandler(win, ev);
      break;
    case E_COMMAND:
    case E_QUIT:
      TaskEventHandler(win, ev);
      break;
    case E_CREATE:
      if (g_quitOnUser) xvt_win_post_event(win, 1, nullptr);
      if (g_onCreate) g_onCreate(win);
      break;
    case E_USER: {
      EVENT quit;
      quit.type = E_QUIT;
      quit.v.query = FALSE;
      TaskEventHandler(win, &quit);
      break;
    }
    default:
      break;
  }
  return 0;
}

class MenuTest : public MessageTableTest, protected OutputLines {
 protected:
  void SetUp() override {
    MessageTableTest::SetUp();
    std::snprintf(savedCatalog_, sizeof savedCatalog_, "%s", CatalogCatalogName);
    std::snprintf(savedLogDir_, sizeof savedLogDir_, "%s", LogFileDir);
    MenuRegisterResources();
    ProgressRegisterResources();
    CatalogChoiceRegisterResources();
    RunOptionsRegisterResources();
    UpdateCommandsRegisterResources();
    CustomLogRegisterResources();
    BackupRegisterResources();
    RepairDatabasesRegisterResources();
    FileLocalizationRegisterResources();
    UseMessages({{23, 1, "The dialog cannot be opened."},
                 {74, 1, "The catalogue cannot be opened (H-%d)."},
                 {3154, 1, "Choose a log file"},
                 {6734, 1, "Repair databases"},
                 {9801, 1, "Busy."}});
    std::snprintf(LogFileDir, sizeof LogFileDir, "%s", folder_.c_str());
    std::snprintf(savedCases_, sizeof savedCases_, "%s", CasesCatalogName);
    std::snprintf(CasesCatalogName, sizeof CasesCatalogName, "%s", (folder_ / "repert").c_str());
    std::ofstream(folder_ / "kent.Dat") << "log";
    CurrentLogFile[0] = '\0';
  }
  void TearDown() override {
    while (OperationIsRunning()) OperationEnd();
    g_quitOnUser = false;
    g_onCreate = nullptr;
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", savedCatalog_);
    std::snprintf(LogFileDir, sizeof LogFileDir, "%s", savedLogDir_);
    std::snprintf(CasesCatalogName, sizeof CasesCatalogName, "%s", savedCases_);
    MessageTableTest::TearDown();
  }

  void Run(kit::Script script) {
    lines_.clear();
    g_closeReached = false;
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
    XVT_CONFIG config;
    static char name[] = "frame_tests";
    static char* argv[] = {name, nullptr};
    xvt_app_create(1, argv, 0, TestTaskHandler, &config);
  }
  std::string LogAnswer() const { return (folder_ / "kent.Dat").string(); }
  std::string LogBase() const {
    std::string base = (folder_ / "kent").string();
    std::replace(base.begin(), base.end(), '/', '\\');
    return base;
  }
  void MakeCatalog() {
    const std::string base = (folder_ / "catalog").string();
    DbCloseFile(ZulCreateCatalog(base.c_str(), 1, 1));
    ASSERT_EQ(KovraError, 0);
    std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", base.c_str());
  }

  char savedCatalog_[sizeof CatalogCatalogName] = "";
  char savedLogDir_[sizeof LogFileDir] = "";
  char savedCases_[sizeof CasesCatalogName] = "";
};

using Answers = std::function<void(kit::Script&, const std::string& log)>;
void None(kit::Script&, const std::string&) {}
Answers Close(int id) {
  return [id](kit::Script& s, const std::string&) { s.Dialog(id, {{kit::DialogAction::Close}}); };
}
Answers ChooseLogThenClose(int id) {
  return [id](kit::Script& s, const std::string& log) {
    s.File(log);
    if (id != 0) s.Dialog(id, {{kit::DialogAction::Close}});
  };
}

struct DispatchCase {
  MENU_TAG tag;
  Answers answers;
  const char* reached;  // the line that tells the command was reached
};

const std::vector<DispatchCase>& Cases() {
  static const std::vector<DispatchCase> cases{
      {kItemOpenRepertory, Close(kSelectRepertoryDlg), "dialog 101: Select a repertory"},
      {kItemAutoLocalization, [](kit::Script& s, const std::string&) { s.PromptCancel(); },
       "prompt:  -> cancel"},
      {kItemManualLocalization, Close(kFileLocalizationWin), "dialog 109: File localisation"},
      {kItemExit, None, nullptr},
      {kItemUpdateOwnLog, Close(kLogPrefsDlg), "dialog 111: Log file preferences"},
      {kItemUpdateOtherLog, ChooseLogThenClose(kLogPrefsDlg), "dialog 111: Log file preferences"},
      {kItemUpdateTextFile, ChooseLogThenClose(kLogPrefsDlg), "dialog 111: Log file preferences"},
      {kItemTransferAdditions, Close(kTransferDlg), "dialog 110: Transfert additions"},
      // The configured catalogues: the run ends with a note either way.
      {kItemUserRemedies, None, "note: "},
      {kItemUserAuthors, None, "note: "},
      // The configured cases file chosen as the source: refused with a note
      // (without its text: the Exit above closed the message table).
      {kItemMergeCases,
       [](kit::Script& s, const std::string&) { s.File(std::string(CasesCatalogName) + ".da1"); },
       "note: "},
      {kItemRepairSelection, Close(kRepairDatabasesDlg), "dialog 113: Repair databases"},
      // No repertory is chosen: the repertory's tables are passed over with
      // a note (without its text, as above); the others open dialog 102.
      {kItemRebuildSymptoms, None, "note: "},
      {kItemRebuildWord1, None, "note: "},
      {kItemRebuildWord2, None, "note: "},
      {kItemRebuildExtractions, None, "note: "},
      {kItemRebuildViews, None, "note: "},
      {kItemRebuildLog, None, "note: "},
      {kItemRebuildNotes, None, "note: "},
      {kItemRebuildMedia, None, "note: "},
      {kItemRebuildConcepts, None, "note: "},
      {kItemRebuildPatients, None, "dialog 102: Working ..."},
      {kItemRebuildCases, None, "dialog 102: Working ..."},
      {kItemRebuildAuthors, None, "dialog 102: Working ..."},
      {kItemRebuildRemedies, None, "dialog 102: Working ..."},
      {kItemRebuildAll, None, "dialog 102: Working ..."},
      // The listings run in the progress window; the day listing asks its day.
      {kItemListComplete, ChooseLogThenClose(0), "dialog 213: Progress"},
      {kItemListForDate,
       [](kit::Script& s, const std::string& log) {
         s.File(log);
         s.PromptCancel();
       },
       "dialog 213: Progress"},
      {kItemListCustom, ChooseLogThenClose(kCustomLogDlg), "dialog 106: Create a custom log file"},
      // The statistics run in the progress window.
      {kItemLogStatistics, ChooseLogThenClose(0), "dialog 213: Progress"},
      {kItemBackup, Close(kBackupRestoreDlg), "dialog 112: "},
      {kItemRestore, Close(kBackupRestoreDlg), "dialog 112: "},
  };
  return cases;
}

TEST_F(MenuTest, EveryItemReachesItsCommand) {
  MakeCatalog();
  for (const DispatchCase& c : Cases()) {
    SCOPED_TRACE("item " + std::to_string(c.tag));
    CurrentLogFile[0] = '\0';
    kit::Script script;
    script.Menu(c.tag);
    c.answers(script, LogAnswer());
    Run(std::move(script));
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u) << Lines();
    if (c.reached != nullptr) {
      EXPECT_TRUE(Has(c.reached)) << Lines();
      EXPECT_TRUE(g_closeReached) << "the program ended by itself";
    } else {
      EXPECT_FALSE(g_closeReached) << "Exit ends the program";
    }
    const bool placeholder = c.reached != nullptr && std::string(c.reached).starts_with("placeholder");
    EXPECT_EQ(CountPrefix("placeholder:"), placeholder ? 1 : 0) << Lines();
    EXPECT_EQ(CountPrefix("error:"), 0) << Lines();
    EXPECT_EQ(CustomLogDlg, NULL_WIN);
    EXPECT_EQ(ProgressWindow, NULL_WIN);
    EXPECT_EQ(CatalogHandle, 0u);
  }
}

TEST_F(MenuTest, EveryItemOfTheMenuBarHasACase) {
  std::vector<MENU_TAG> items;
  // The tree as the toolkit built it from the resource.
  kit::UseHeadless(kit::Script(), [](const std::string&) {});
  static std::vector<MENU_ITEM>* tree = nullptr;
  std::vector<MENU_ITEM> got;
  tree = &got;
  XVT_CONFIG config;
  static char name[] = "frame_tests";
  static char* argv[] = {name, nullptr};
  xvt_app_create(1, argv, 0,
                 [](WINDOW win, EVENT* ev) -> long {
                   if (ev->type == E_CREATE) {
                     *tree = xvt_menu_get_tree(win);
                     xvt_app_destroy();
                   }
                   return 0;
                 },
                 &config);
  for (const MENU_ITEM& menu : got) {
    for (const MENU_ITEM& item : menu.children) {
      if (!item.separator) items.push_back(item.tag);
    }
  }
  EXPECT_EQ(items.size(), Cases().size());
  for (MENU_TAG tag : items) {
    EXPECT_TRUE(std::any_of(Cases().begin(), Cases().end(),
                            [tag](const DispatchCase& c) { return c.tag == tag; }))
        << tag;
  }
}

TEST_F(MenuTest, TagsThatAreNoItemsDoNothing) {
  Run(kit::Script().Menu(kMenuFile).Menu(kMenuBackup).Menu(32028).Menu(32026).Menu(32462));
  EXPECT_TRUE(lines_.empty()) << Lines();
  EXPECT_TRUE(g_closeReached);
}

TEST_F(MenuTest, LogChoice) {
  // A log chosen with its extension in any case is named without it.
  Run(kit::Script().Menu(kItemLogStatistics).File(LogAnswer()));
  EXPECT_EQ(std::string(CurrentLogFile), LogBase());
  EXPECT_TRUE(Has("dialog 213: Progress")) << Lines();
  // Cancelled: no command, the log as it was.
  Run(kit::Script().Menu(kItemListComplete).FileCancel());
  EXPECT_EQ(std::string(CurrentLogFile), LogBase());
  EXPECT_EQ(CountPrefix("placeholder:"), 0) << Lines();
  EXPECT_EQ(CountPrefix("dialog 213"), 0) << Lines();
  Run(kit::Script().Menu(kItemListCustom).FileFail());
  EXPECT_EQ(CountPrefix("placeholder:"), 0) << Lines();
}

TEST_F(MenuTest, RepertoryChoiceOpensBesideAnOpenOne) {
  Run(kit::Script().Menu(kItemOpenRepertory).Menu(kItemOpenRepertory));
  EXPECT_EQ(CountPrefix("dialog 101:"), 2) << Lines();
}

TEST_F(MenuTest, CatalogueThatCannotBeOpened) {
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s",
                (folder_ / "nosuch").c_str());
  Run(kit::Script().Menu(kItemManualLocalization));
  EXPECT_TRUE(Has("error: The catalogue cannot be opened (H-12).")) << Lines();
  EXPECT_EQ(CountPrefix("placeholder:"), 0);
  EXPECT_EQ(CatalogHandle, 0u);
}

TEST_F(MenuTest, EveryCommandIsRefusedWhileAnOperationRuns) {
  MakeCatalog();
  kit::Script script;
  for (const DispatchCase& c : Cases()) script.Menu(c.tag);
  OperationBegin();
  Run(std::move(script));
  // One note a command, and one more for the close box, which does not
  // end the program under the operation.
  EXPECT_EQ(CountPrefix("note: Busy."), static_cast<int>(Cases().size()) + 1) << Lines();
  EXPECT_EQ(CountPrefix("placeholder:"), 0) << Lines();
  EXPECT_EQ(CountPrefix("dialog"), 0) << Lines();
  EXPECT_NE(MessageTable, 0u) << "the data library was not terminated";
  OperationEnd();
  // Afterwards the close box ends the program again.
  Run(kit::Script());
  EXPECT_EQ(CountPrefix("note:"), 0) << Lines();
  EXPECT_EQ(MessageTable, 0u);
}

TEST_F(MenuTest, QuitThatIsNotAQueryEndsTheProgramUnderAnOperation) {
  OperationBegin();
  g_quitOnUser = true;
  Run(kit::Script());
  EXPECT_FALSE(g_closeReached);
  EXPECT_EQ(CountPrefix("note:"), 0) << Lines();
}

TEST_F(MenuTest, TheGuardStaysWithATaskWhoseWindowWasClosed) {
  // The user closes the progress window at step 0, asks File > Exit at step
  // 1 and the desktop asks to quit at step 2: the task still runs to its
  // end, and only the Exit after it ends the program.
  int steps = 0;
  bool refusedUnderTheTask = false;
  g_onCreate = [&](WINDOW task) {
    ProgressCreate([&](WINDOW) {
      for (int i = 0; i < 5; ++i) {
        ProgressUpdate(i, 4, "Run", nullptr);
        EVENT ev{};
        if (i == 1) {
          ev.type = E_COMMAND;
          ev.v.cmd.tag = kItemExit;
          xvt_win_dispatch_event(task, &ev);
        } else if (i == 2) {
          ev.type = E_QUIT;
          ev.v.query = TRUE;
          xvt_win_dispatch_event(task, &ev);
        }
        refusedUnderTheTask = ProgressWindow == NULL_WIN && MessageTable != 0 && xvt_vobj_is_valid(task);
        ++steps;
      }
    });
  };
  Run(kit::Script().Dialog(kProgressWindowRes, {{kit::DialogAction::Close}}).Menu(kItemExit));
  EXPECT_EQ(steps, 5);
  EXPECT_TRUE(refusedUnderTheTask);
  EXPECT_EQ(CountPrefix("note: Busy."), 1) << Lines();
  EXPECT_FALSE(OperationIsRunning());
  EXPECT_EQ(MessageTable, 0u) << "the Exit after the task ends the program";
}

}  // namespace
