// Dialog 102 "Working ...": its place and controls, its lines as the
// headless back-end prints them, one at a time, and the calls that find
// no dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rebuild_test_util.h"

namespace {

using Texts = std::vector<std::string>;

class WorkingDialogTest : public RebuildInstallation {};

std::string Title(WINDOW win) {
  char text[256] = "";
  xvt_vobj_get_title(win, text, sizeof text);
  return text;
}

TEST_F(WorkingDialogTest, PlacesAndLines) {
  OpenWorkingDlg("Rebuilding x");
  const WINDOW win = WorkingDlgWin;
  ASSERT_NE(win, NULL_WIN);
  EXPECT_EQ(xvt_vobj_get_res_id(win), kWorkingDlgRes);
  EXPECT_EQ(Title(win), "Working ...");  // message 3103
  // At 8, 63 and 302 by 62 dialog units: not moved to the centre.
  RCT outer{};
  xvt_vobj_get_outer_rect(win, &outer);
  EXPECT_EQ(outer.left, kit_du_to_px_h(8));
  EXPECT_EQ(outer.top, kit_du_to_px_v(63));
  EXPECT_EQ(outer.right - outer.left, kit_du_to_px_h(302));
  EXPECT_EQ(outer.bottom - outer.top, kit_du_to_px_v(62));
  // Two lines of 282 by 12 units and no buttons.
  for (auto [ctl, top] : {std::pair{kWorkingRepertoryCtl, 9}, std::pair{kWorkingStepCtl, 32}}) {
    RCT r{};
    xvt_vobj_get_outer_rect(xvt_win_get_ctl(win, ctl), &r);
    EXPECT_EQ(r.left, kit_du_to_px_h(12)) << ctl;
    EXPECT_EQ(r.top, kit_du_to_px_v(static_cast<short>(top))) << ctl;
    EXPECT_EQ(r.right - r.left, kit_du_to_px_h(282)) << ctl;
    EXPECT_EQ(r.bottom - r.top, kit_du_to_px_v(12)) << ctl;
  }
  EXPECT_EQ(xvt_win_get_ctl(win, 3), NULL_WIN);
  EXPECT_EQ(Title(xvt_win_get_ctl(win, kWorkingRepertoryCtl)), "Velmarine 9.2 English");
  EXPECT_EQ(Title(xvt_win_get_ctl(win, kWorkingStepCtl)), "Rebuilding x");

  WorkingDlgSetText("Rebuilding x");  // unchanged: not printed again
  WorkingDlgSetText("Rebuilding y");
  // A second dialog takes the place of the first.
  OpenWorkingDlg("Rebuilding y");
  EXPECT_FALSE(xvt_vobj_is_valid(win));
  EXPECT_NE(WorkingDlgWin, NULL_WIN);
  CloseWorkingDlg();
  EXPECT_EQ(WorkingDlgWin, NULL_WIN);
  EXPECT_EQ(Shown(), (Texts{Working("Rebuilding x"), Working("Rebuilding y"), Working("Rebuilding y")}))
      << Lines();
  EXPECT_EQ(CountPrefix("dialog 102: Working ..."), 2) << Lines();
}

TEST_F(WorkingDialogTest, NoDialogNoHarm) {
  // Never opened, destroyed from outside, or closed by its close box.
  WorkingDlgSetText("x");
  CloseWorkingDlg();
  OpenWorkingDlg("a");
  xvt_vobj_destroy(WorkingDlgWin);
  EXPECT_EQ(WorkingDlgWin, NULL_WIN);
  WorkingDlgSetText("b");
  CloseWorkingDlg();
  OpenWorkingDlg("c");
  EVENT close{};
  close.type = E_CLOSE;
  xvt_win_dispatch_event(WorkingDlgWin, &close);
  EXPECT_EQ(WorkingDlgWin, NULL_WIN);
  WorkingDlgSetText("d");
  CloseWorkingDlg();
  // A toolkit that dropped every window without their destroy events.
  OpenWorkingDlg("e");
  Play();
  WorkingDlgSetText("f");
  CloseWorkingDlg();
  EXPECT_EQ(WorkingDlgWin, NULL_WIN);
  EXPECT_TRUE(lines_.empty()) << Lines();
}

TEST_F(WorkingDialogTest, NoRepertoryLeavesTheFirstLineEmpty) {
  Choose(0);
  OpenWorkingDlg("Rebuilding z");
  EXPECT_EQ(Title(xvt_win_get_ctl(WorkingDlgWin, kWorkingRepertoryCtl)), "");
  EXPECT_EQ(Shown(), Texts{Working("Rebuilding z", "")});
}

}  // namespace
