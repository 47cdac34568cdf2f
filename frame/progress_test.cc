// The progress window on the headless back-end: the percentage arithmetic,
// the bar's blocks, the two ways of use, Cancel and Escape, windows that go
// away under a running task, and creation failures.
#include "progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busy.h"

using ::testing::ElementsAre;
using kit::DialogAction;

namespace {

TEST(ProgressPercent, Table) {
  struct Case {
    int32_t current, total, percent;
  };
  const Case cases[] = {
      {0, 100, 0},      {1, 100, 1},      {50, 200, 25},     {7, 9, 78},
      {100, 100, 100},  {150, 100, 100},  {20000, 100, 100},  // t rounds to 0
      {0, 0, 0},        {50, 0, 100},     {1, 0, 100},
      // Totals whose hundredfold does not fit in 32 bits.
      {1000000000, 2000000000, 50},       {21474837, 21474837, 100},
      {1, 2147483647, 0},                 {2147483647, 2147483647, 100},
      {536870912, 2147483647, 25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercentOf(c.current, c.total), c.percent)
        << c.current << " of " << c.total;
  }
}

TEST(ProgressBar, BlocksFromTheLeftEndToTheFill) {
  // Inner bar: top 13, left 23, bottom 28, right 223 (200 wide, 15 high);
  // blocks 11 wide every 13.
  const RCT bar{10, 20, 30, 226};
  const std::vector<RCT> none = ProgressBlocks(bar, 0);
  ASSERT_EQ(none.size(), 1u);  // one block at the left end
  EXPECT_EQ(none[0].left, 23);
  EXPECT_EQ(none[0].right, 34);
  EXPECT_EQ(none[0].top, 13);
  EXPECT_EQ(none[0].bottom, 28);

  EXPECT_EQ(ProgressBlocks(bar, 50).size(), 8u);  // fill 100: blocks 0 to 7

  const std::vector<RCT> full = ProgressBlocks(bar, 100);
  ASSERT_EQ(full.size(), 16u);  // fill 200: blocks 0 to 15, the last cut
  EXPECT_EQ(full.back().left, 23 + 15 * 13);
  EXPECT_EQ(full.back().right, 223);
  for (size_t i = 1; i < full.size(); ++i) EXPECT_EQ(full[i].left - full[i - 1].left, 13);

  EXPECT_TRUE(ProgressBlocks(RCT{10, 20, 14, 26}, 100).empty());  // no inside
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ProgressRegisterResources(); }
  void TearDown() override {
    ProgressClose();
    EXPECT_FALSE(OperationIsRunning());
  }
  void Use(kit::Script script) {
    lines_.clear();
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
  }
  static std::string Text(WINDOW win, int ctl) {
    char text[100] = "";
    xvt_vobj_get_title(xvt_win_get_ctl(win, ctl), text, sizeof text);
    return text;
  }
  std::vector<std::string> lines_;
};

TEST_F(ProgressWindowTest, TaskRunsInsideTheCreationAndReports) {
  Use(kit::Script());
  bool running_inside = false;
  WINDOW seen = NULL_WIN;
  EXPECT_EQ(ProgressCreate([&](WINDOW win) {
              seen = win;
              running_inside = OperationIsRunning() && ProgressWindow == win &&
                               ProgressContinue == 1 && xvt_vobj_is_visible(win);
              ProgressUpdate(0, 4, "Reading log", "kent.dat");
              for (int i = 1; i <= 4; ++i) ProgressUpdate(i, 4, nullptr, nullptr);
              EXPECT_EQ(Text(win, kProgressPercentCtl), "100 %");
              EXPECT_EQ(Text(win, kProgressLine1Ctl), "Reading log");
              ProgressUpdate(100, 100, nullptr, nullptr);
              ProgressClose();
            }),
            0);
  EXPECT_TRUE(running_inside);
  EXPECT_NE(seen, NULL_WIN);
  EXPECT_EQ(ProgressWindow, NULL_WIN);
  EXPECT_FALSE(OperationIsRunning());
  EXPECT_THAT(lines_, ElementsAre("dialog 213: Progress", "progress: Reading log | kent.dat | 0 %",
                                  "progress: Reading log | kent.dat | 25 %",
                                  "progress: Reading log | kent.dat | 50 %",
                                  "progress: Reading log | kent.dat | 75 %",
                                  "progress: Reading log | kent.dat | 100 %"));
}

TEST_F(ProgressWindowTest, WithoutATaskTheCallerWorks) {
  Use(kit::Script());
  ProgressUpdate(0, 10, "nothing", "open");  // no window: nothing happens
  ASSERT_EQ(ProgressCreate(), 0);
  ASSERT_NE(ProgressWindow, NULL_WIN);
  EXPECT_TRUE(xvt_vobj_is_valid(ProgressWindow));
  EXPECT_EQ(ProgressContinue, 1);
  // The caller holds the guard for its own work; the window takes none.
  EXPECT_FALSE(OperationIsRunning());
  // The bar lies between the second line and the Cancel button, 20 pixels
  // in from each side.
  EXPECT_EQ(ProgressBarRect.top, kit_du_to_px_v(11) + kit_du_to_px_v(9) + 3);
  EXPECT_EQ(ProgressBarRect.bottom, kit_du_to_px_v(30) - 3);
  EXPECT_EQ(ProgressBarRect.left, 20);
  EXPECT_EQ(ProgressBarRect.right, kit_du_to_px_h(204) - 20);
  ProgressUpdate(0, 3, "Notes", nullptr);
  ProgressUpdate(3, 3, nullptr, "done");
  ProgressClose();
  EXPECT_EQ(ProgressWindow, NULL_WIN);
  EXPECT_FALSE(OperationIsRunning());
  ProgressUpdate(1, 3, "after", "close");
  ProgressClose();  // a second close does nothing
  EXPECT_THAT(lines_, ElementsAre("dialog 213: Progress", "progress: Notes |  | 0 %",
                                  "progress: Notes | done | 100 %"));
}

int g_user_events = 0;
BOOLEAN CountUserEvents(WINDOW, EVENT* ev) {
  if (ev->type == E_USER) ++g_user_events;
  return TRUE;
}

TEST_F(ProgressWindowTest, SamePercentageTwiceChangesNothingAndProcessesNoEvents) {
  Use(kit::Script());
  g_user_events = 0;
  xvt_vobj_set_attr(NULL_WIN, ATTR_EVENT_HOOK, reinterpret_cast<long>(&CountUserEvents));
  ASSERT_EQ(ProgressCreate(), 0);
  ProgressUpdate(0, 400, "first", "line");
  xvt_win_post_event(ProgressWindow, 1, nullptr);
  ProgressUpdate(2, 400, "second", "text");  // still 0 %
  EXPECT_EQ(g_user_events, 0);
  EXPECT_EQ(Text(ProgressWindow, kProgressLine1Ctl), "first");
  EXPECT_EQ(Text(ProgressWindow, kProgressLine2Ctl), "line");
  ProgressUpdate(4, 400, nullptr, nullptr);  // 1 %: redrawn, events run
  EXPECT_EQ(g_user_events, 1);
  ProgressUpdate(3, 400, "lower", nullptr);  // a smaller share is not shown
  EXPECT_EQ(Text(ProgressWindow, kProgressLine1Ctl), "first");
  EXPECT_THAT(lines_, ElementsAre("dialog 213: Progress", "progress: first | line | 0 %",
                                  "progress: first | line | 1 %"));
}

void SendChar(WINDOW win, int ch) {
  EVENT ev;
  ev.type = E_CHAR;
  ev.v.chr.ch = ch;
  xvt_win_dispatch_event(win, &ev);
}

TEST_F(ProgressWindowTest, EscapeAndCancelStopTheTaskAtItsNextTest) {
  struct Case {
    const char* name;
    std::vector<DialogAction> actions;
    int stopped_at;  // -1: ran to its end
  };
  const std::vector<Case> cases = {
      {"cancel", {{DialogAction::Press, kProgressCancelCtl}}, 0},
      {"escape", {{DialogAction::Call, 0, "", 0, [](WINDOW w) { SendChar(w, 27); }}}, 0},
      {"other key", {{DialogAction::Call, 0, "", 0, [](WINDOW w) { SendChar(w, 'q'); }}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(kit::Script().Dialog(kProgressWindowRes, c.actions));
    int stopped_at = -1;
    bool open_after_cancel = false;
    ASSERT_EQ(ProgressCreate([&](WINDOW win) {
                for (int i = 0; i < 10; ++i) {
                  ProgressUpdate(i, 10, "Run", nullptr);
                  if (ProgressContinue == 0) {
                    stopped_at = i;
                    // Cancelled, the window stays until the task closes it.
                    open_after_cancel = xvt_vobj_is_valid(win) && ProgressWindow == win;
                    break;
                  }
                }
                ProgressClose();
              }),
              0);
    EXPECT_EQ(stopped_at, c.stopped_at);
    EXPECT_EQ(open_after_cancel, c.stopped_at >= 0);
    EXPECT_EQ(ProgressWindow, NULL_WIN);
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
  }
}

TEST_F(ProgressWindowTest, WindowGoneUnderARunningTask) {
  // However the window goes (its close box, a destroy from elsewhere while
  // events run, the task itself), ProgressWindow is none at once and later
  // updates do nothing; the busy guard stays with the task until it returns.
  struct Case {
    const char* name;
    std::vector<DialogAction> actions;
    bool task_destroys;
  };
  const std::vector<Case> cases = {
      {"close box", {{DialogAction::Close}}, false},
      {"destroyed while events run", {{DialogAction::Call, 0, "", 0, [](WINDOW w) { xvt_vobj_destroy(w); }}}, false},
      {"task destroys it", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Script script;
    if (!c.actions.empty()) script.Dialog(kProgressWindowRes, c.actions);
    Use(std::move(script));
    bool gone_at_once = false;
    ASSERT_EQ(ProgressCreate([&](WINDOW win) {
                for (int i = 0; i <= 10; ++i) {
                  if (c.task_destroys && i == 5) {
                    xvt_vobj_destroy(win);
                    gone_at_once = ProgressWindow == NULL_WIN && OperationIsRunning();
                  }
                  ProgressUpdate(i, 10, "Run", nullptr);
                  if (!c.task_destroys && i == 0) {
                    gone_at_once = ProgressWindow == NULL_WIN && OperationIsRunning();
                  }
                }
                ProgressClose();
              }),
              0);
    EXPECT_TRUE(gone_at_once);
    EXPECT_EQ(ProgressWindow, NULL_WIN);
    EXPECT_FALSE(OperationIsRunning());
    const size_t reported = c.task_destroys ? 5u : 1u;  // 0 to 40 %, or the first
    EXPECT_EQ(lines_.size(), 1 + reported) << ::testing::PrintToString(lines_);
  }
}

TEST_F(ProgressWindowTest, CreationFailuresAreToldAndRunNoTask) {
  // A second window while one is open is refused.
  Use(kit::Script());
  ASSERT_EQ(ProgressCreate(), 0);
  const WINDOW first = ProgressWindow;
  bool ran = false;
  EXPECT_EQ(ProgressCreate([&](WINDOW) { ran = true; }), kProgressNotCreated);
  EXPECT_EQ(ProgressWindow, first);
  ProgressClose();

  // The toolkit makes no window once the application is ending.
  Use(kit::Script());
  xvt_app_destroy();
  EXPECT_EQ(ProgressCreate([&](WINDOW) { ran = true; }), kProgressNotCreated);
  EXPECT_EQ(ProgressCreate(), kProgressNotCreated);
  EXPECT_FALSE(ran);
  EXPECT_EQ(ProgressWindow, NULL_WIN);
  EXPECT_FALSE(OperationIsRunning());
  EXPECT_THAT(lines_, ElementsAre("error: Cannot create progression bar",
                                  "error: Cannot create progression bar"));
}

TEST_F(ProgressWindowTest, AWindowTheToolkitDroppedNoLongerCounts) {
  Use(kit::Script());
  ASSERT_EQ(ProgressCreate(), 0);
  const WINDOW first = ProgressWindow;
  Use(kit::Script());  // a fresh toolkit: every window gone without events
  EXPECT_EQ(ProgressCreate(), 0);
  EXPECT_NE(ProgressWindow, NULL_WIN);
  EXPECT_NE(ProgressWindow, first);
  ProgressClose();
  EXPECT_EQ(ProgressWindow, NULL_WIN);
}

}  // namespace
