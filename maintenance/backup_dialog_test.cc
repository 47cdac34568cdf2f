// Dialog 112 on the headless toolkit: its boxes and folder in each mode,
// the folder button, an OK with nothing ticked, and a dialog that stays
// as it is while its OK waits for the backup program.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup.h"
#include "backup_test_util.h"
#include "busy.h"
#include "catalog_choice.h"
#include "maintenance.h"
#include "progress.h"

namespace {

namespace fs = std::filesystem;
using kit::DialogAction;

// Scripted actions drive the modal dialog 112 and the tests check what it showed or started. Open
// queues the dialog's actions first and lines for whatever opens from inside it after them, then
// creates the dialog. Readings are taken in Call actions while the window exists, kept in the
// test's locals, and compared once Open has returned. CurrentCatalog is shared global state, so
// the fixture empties it before a test and puts it back afterwards; a test that wants a repertory
// calls OpenRepertory before Open.
constexpr int kBoxes[] = {kBackupLogBox,      kBackupKeynotesBox, kBackupCasesBox,
                          kBackupPatientBox,  kBackupRepertoryBox, kBackupPlotrixBox,
                          kBackupSystemBox,   kBackupBinBox,       kBackupFreenotesBox};

// A null answer from the toolkit becomes an empty string, since building a std::string from null
// is undefined.
std::string TextOf(WINDOW win) {
  char buf[300] = "";
  return xvt_vobj_get_title(win, buf, sizeof buf) != nullptr ? buf : "";
}

class BackupDialogTest : public BackupInstallation {
 protected:
  // The catalog is copied before it is cleared, so TearDown can put it back. Clearing it makes "no
  // repertory open" the starting state of each test here. The resources are registered before a
  // test asks for dialog 112 by its number.
  void SetUp() override {
    BackupInstallation::SetUp();
    saved_ = CurrentCatalog;
    ZulClearCatalog(&CurrentCatalog);
    BackupRegisterResources();
  }
  void TearDown() override {
    CurrentCatalog = saved_;
    BackupInstallation::TearDown();
  }
  // RepertoryOpen in the protocol code needs both values set here: kind 1 and a folder that is not
  // empty. The name is what the repertory box shows in brackets, and the leading ".." of the
  // folder is later replaced by the top folder.
  void OpenRepertory() {
    CurrentCatalog.CatalogKind = 1;
    std::snprintf(CurrentCatalog.Repertory.Name, sizeof CurrentCatalog.Repertory.Name, "Velmarine 9.2");
    std::snprintf(CurrentCatalog.Repertory.Folder, sizeof CurrentCatalog.Repertory.Folder, "..\\data\\vel92\\");
  }
  // Opens dialog 112 in a mode with the dialog's actions; answers whether
  // it was created.
  bool Open(long mode, std::vector<DialogAction> actions, kit::Script more = kit::Script()) {
    // The dialog's own entry goes in ahead of the further lines because it is the first window to
    // open; a folder choice or the progress window comes up while it is already running.
    kit::Script script;
    script.Dialog(kBackupRestoreDlgRes, std::move(actions));
    for (auto& line : more.lines()) script.lines().push_back(line);
    Play(std::move(script));
    return xvt_dlg_create_res(WD_MODAL, kBackupRestoreDlgRes, EM_ALL, BackupRestoreDlgHandler, mode) != NULL_WIN;
  }
  // A Call action needs just its function, so the id, text and value are left blank.
  static DialogAction Call(std::function<void(WINDOW)> f) { return {DialogAction::Call, 0, "", 0, std::move(f)}; }

  CatalogRecord saved_{};
};

TEST_F(BackupDialogTest, TheBoxesAndFolderOfEachMode) {
  OpenRepertory();
  fs::create_directories(root_ / "BACKUP" / "20251218_090000");
  struct Seen {
    std::string title, group, repertory, edit, combo;
    bool editShown = false, comboShown = false;
    std::vector<bool> ticked;
  };
  // Mode 1 is the backup and mode 2 the restore. A fresh Seen in each pass keeps a dialog that
  // failed to open from passing on the readings of the pass before.
  for (long mode : {1L, 2L}) {
    SCOPED_TRACE(mode);
    Seen seen;
    Open(mode, {Call([&](WINDOW win) {
                  seen.title = TextOf(win);
                  seen.group = TextOf(xvt_win_get_ctl(win, kBackupGroup));
                  seen.repertory = TextOf(xvt_win_get_ctl(win, kBackupRepertoryBox));
                  seen.edit = TextOf(xvt_win_get_ctl(win, kBackupFolderEdit));
                  seen.combo = TextOf(xvt_win_get_ctl(win, kBackupFolderCombo));
                  seen.editShown = xvt_vobj_is_visible(xvt_win_get_ctl(win, kBackupFolderEdit)) != FALSE;
                  seen.comboShown = xvt_vobj_is_visible(xvt_win_get_ctl(win, kBackupFolderCombo)) != FALSE;
                  // The ticks are gathered in the order of kBoxes, so an index into the vector is
                  // an index into that table.
                  for (int box : kBoxes) seen.ticked.push_back(xvt_ctl_is_checked(xvt_win_get_ctl(win, box)) != FALSE);
                }),
                {DialogAction::Press, kBackupCancel}});
    const bool backup = mode == 1;
    EXPECT_EQ(seen.title, backup ? "Backup" : "Restore");
    EXPECT_EQ(seen.group, backup ? "Select what you want to back up" : "Select what you want to restore");
    EXPECT_EQ(seen.repertory, "Velmarine (Velmarine 9.2)");
    // A backup opens with all nine boxes ticked, a restore with none, so putting files back takes
    // a deliberate choice.
    EXPECT_EQ(seen.ticked, std::vector<bool>(9, backup));
    EXPECT_EQ(seen.editShown, backup);
    EXPECT_EQ(seen.comboShown, !backup);
    if (backup) {
      // A new time-stamped folder under the base.
      EXPECT_TRUE(seen.edit.starts_with(std::string(BackupBaseFolder) + "\\")) << seen.edit;
      // The 16 characters are the backslash, eight date digits, an underscore and six time digits,
      // as in "\20251219_135509".
      EXPECT_EQ(seen.edit.size(), std::strlen(BackupBaseFolder) + 16);
      // The field and the option must agree, because the copy code reads its folder from
      // OptBackupFolder and not from the control.
      EXPECT_EQ(seen.edit, OptBackupFolder);
    } else {
      EXPECT_EQ(seen.combo, std::string(BackupBaseFolder) + "\\20251218_090000");
    }
    EXPECT_TRUE(Has(std::string("dialog 112: ") + (backup ? "Backup" : "Restore"))) << Lines();
  }
}

TEST_F(BackupDialogTest, TheBoxesTurnOverAndTheLocalizedTexts) {
  std::vector<bool> after;
  std::string bin, system, freenotes, plotrix, repertory;
  // Mode 2 starts with nothing ticked, so a tick seen afterwards comes from these actions. The bin
  // box is turned on and off again to show that both directions work.
  Open(2, {{DialogAction::Check, kBackupLogBox, "", 1},
           {DialogAction::Check, kBackupBinBox, "", 1},
           {DialogAction::Check, kBackupBinBox, "", 0},
           Call([&](WINDOW win) {
             for (int box : kBoxes) after.push_back(xvt_ctl_is_checked(xvt_win_get_ctl(win, box)) != FALSE);
             bin = TextOf(xvt_win_get_ctl(win, kBackupBinBox));
             system = TextOf(xvt_win_get_ctl(win, kBackupSystemBox));
             freenotes = TextOf(xvt_win_get_ctl(win, kBackupFreenotesBox));
             plotrix = TextOf(xvt_win_get_ctl(win, kBackupPlotrixBox));
             repertory = TextOf(xvt_win_get_ctl(win, kBackupRepertoryBox));
           }),
           {DialogAction::Close}});
  // Index 0 is the log box, the first in kBoxes. The bin box, index 7, is back to unticked and
  // needs no exception.
  std::vector<bool> expected(9, false);
  expected[0] = true;
  EXPECT_EQ(after, expected);
  EXPECT_EQ(bin, "The current version of the program (bin folder)");
  EXPECT_EQ(system, "The system files");
  EXPECT_EQ(freenotes, "Freenotes");
  EXPECT_EQ(plotrix, "The Plotrix files");
  // No repertory open: the box keeps its message alone.
  EXPECT_EQ(repertory, "Velmarine");
}

TEST_F(BackupDialogTest, TheFolderButtonFillsBothFields) {
  const fs::path chosen = root_ / "elsewhere";
  fs::create_directories(chosen);
  std::string edit, combo;
  kit::Script more;
  more.Folder(chosen.string());
  // The folder answer is passed as a further line, since it is asked for while dialog 112 is open.
  Open(1,
       {{DialogAction::Press, kBackupFolderButton}, Call([&](WINDOW win) {
          edit = TextOf(xvt_win_get_ctl(win, kBackupFolderEdit));
          combo = TextOf(xvt_win_get_ctl(win, kBackupFolderCombo));
        }),
        {DialogAction::Press, kBackupCancel}},
       std::move(more));
  // Both fields take the folder although a backup shows the edit field and hides the combo.
  EXPECT_EQ(edit, Stored(chosen));
  EXPECT_EQ(combo, Stored(chosen));
  // No line left over shows that the button really asked for a folder and used the scripted
  // answer.
  EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
}

TEST_F(BackupDialogTest, OkWithNothingTickedWritesAndStartsNothing) {
  std::vector<DialogAction> actions;
  // A backup opens with its boxes ticked, so each has to be unticked before OK.
  for (int box : kBoxes) actions.push_back({DialogAction::Check, box, "", 0});
  actions.push_back({DialogAction::Press, kBackupOk});
  Open(1, actions);
  // BackupSelectedFiles returns at once when no flag is set, ahead of the marker, the copy list
  // and the program start. The checks down to the base folder look for traces of those steps.
  EXPECT_FALSE(fs::exists(List()));
  EXPECT_FALSE(HasPrefix("start: ")) << Lines();
  EXPECT_FALSE(fs::exists(root_ / "BACKUP"));
  EXPECT_EQ(OptBackupLog, 0);
  EXPECT_FALSE(BackupDialogWaiting());
}

// While OK waits, neither a second OK, nor Cancel, nor a close request
// reaches the dialog; it goes once the wait is over.
TEST_F(BackupDialogTest, TheDialogStaysAsItIsDuringTheWait) {
  std::vector<DialogAction> actions;
  // Leaving the log ticked gives the program one category to copy, and gives the test a tick whose
  // survival can be checked during the wait.
  for (int box : kBoxes) actions.push_back({DialogAction::Check, box, "", box == kBackupLogBox ? 1 : 0});
  WINDOW dialog = NULL_WIN;
  // The handle is kept because the later action runs for the progress window and is handed that
  // window instead of this one.
  actions.push_back(Call([&](WINDOW win) { dialog = win; }));
  actions.push_back({DialogAction::Press, kBackupOk});
  bool waiting = false, aliveAfterPresses = false;
  kit::Script more;
  // The progress window is created inside Wait, after the program has started, so its action runs
  // while the OK of dialog 112 has not yet returned.
  more.Dialog(kProgressWindowRes, {Call([&](WINDOW) {
                waiting = BackupDialogWaiting();
                // The events are sent straight to the dialog's handle. They stand for a second OK,
                // a Cancel and a click on the log box.
                for (int id : {kBackupOk, kBackupCancel, kBackupLogBox}) {
                  EVENT ev;
                  ev.type = E_CONTROL;
                  ev.v.ctl.id = id;
                  xvt_win_dispatch_event(dialog, &ev);
                }
                EVENT close;
                close.type = E_CLOSE;
                xvt_win_dispatch_event(dialog, &close);
                // This has to be read inside the wait, because the dialog is gone by the time Open
                // returns. The tick is read after the validity check, so a destroyed dialog is not
                // asked for its control.
                aliveAfterPresses = xvt_vobj_is_valid(dialog) != FALSE &&
                                    xvt_ctl_is_checked(xvt_win_get_ctl(dialog, kBackupLogBox)) != FALSE;
              })});
  Open(1, actions, std::move(more));
  // Without this check the test could pass with events that arrived outside the wait.
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(aliveAfterPresses);
  // A second OK that got through would start the program again and make this count 2.
  EXPECT_EQ(CountPrefix("start: "), 1) << Lines();
  EXPECT_EQ(CountPrefix("system: "), 1) << Lines();
  // The refused presses leave nothing behind that keeps the dialog open: it closes through the
  // first OK when the wait ends.
  EXPECT_FALSE(xvt_vobj_is_valid(dialog));
  EXPECT_FALSE(BackupDialogWaiting());
  EXPECT_TRUE(fs::exists(root_ / "BACKUP"));
  EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
}

}  // namespace
