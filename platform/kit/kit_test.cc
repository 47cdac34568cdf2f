// The core on the headless back-end: loops, creation and destruction,
// controls, lists, menus, hooks.
#include <gmock/gmock.h>

#include <algorithm>

#include "test_util.h"

using ::testing::ElementsAre;
using kit::DialogAction;
using kit_test::Headless;

namespace {

// Handlers are plain functions: tests talk to them through these.
std::vector<std::string> g_log;
// Set by a test to make its windows act. Handler calls it after writing the log line, and an empty
// function means that events are only logged. It also sees events that Handler does not log, such
// as focus and size.
std::function<void(WINDOW, EVENT*)> g_on_event;

std::string Name(WINDOW win) {
  char buf[80];
  xvt_vobj_get_title(win, buf, sizeof buf);
  return buf;
}

// The log line is written before the hook runs, so an event's entry stands ahead of everything its
// hook causes: "control Outer 1" comes before the "create Inner" that it triggers. The tests that
// compare the whole log rely on this order.
long Handler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE: g_log.push_back("create " + Name(win)); break;
    case E_DESTROY: g_log.push_back("destroy " + Name(win)); break;
    case E_CLOSE: g_log.push_back("close " + Name(win)); break;
    case E_CONTROL:
      g_log.push_back("control " + Name(win) + " " + std::to_string(ev->v.ctl.id) +
                      (ev->v.ctl.dbl_click ? " dbl" : ""));
      break;
    case E_COMMAND: g_log.push_back("command " + std::to_string(ev->v.cmd.tag)); break;
    case E_CHAR: g_log.push_back("char " + Name(win) + " " + std::to_string(ev->v.chr.ch)); break;
    case E_USER: g_log.push_back("user " + std::to_string(ev->v.user.id)); break;
    default: break;
  }
  // The hook may destroy win, so nothing after this call may use the handle.
  if (g_on_event) g_on_event(win, ev);
  return 0;
}

// The log and the hook are globals that outlive a test, so the fixture resets both before each
// one. A test sets its hook before it creates any window, because E_CREATE already arrives inside
// the creating call.
class Core : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    g_log.clear();
    g_on_event = nullptr;
  }
  // Some hooks capture locals of the test body by reference. Dropping the hook here keeps a later
  // event from reaching variables that have gone.
  void TearDown() override { g_on_event = nullptr; }
};

TEST_F(Core, MissingResourceGivesNoWindow) {
  Use(kit::Script());
  // A missing resource is reported by the return value alone: no E_CREATE is sent, so the handler
  // has nothing to clean up.
  EXPECT_EQ(xvt_dlg_create_res(WD_MODAL, 999, EM_ALL, Handler, 0), NULL_WIN);
  EXPECT_EQ(xvt_win_create_res(999, NULL_WIN, EM_ALL, Handler, 0), NULL_WIN);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(Core, ModalDialogsNestAndReturnWhenGone) {
  // OK of the outer dialog opens the inner one modally; each OK destroys
  // its own dialog, the outer only after the inner call returned.
  g_on_event = [](WINDOW win, EVENT* ev) {
    if (ev->type != E_CONTROL || ev->v.ctl.id != 1) return;
    if (Name(win) == "Outer") {
      // This call runs its own loop and comes back once Inner is destroyed. The last argument, 7,
      // is the data value that the script reads back from the new window.
      xvt_dlg_create_res(WD_MODAL, 501, EM_ALL, Handler, 7);
      g_log.push_back("inner returned");
    }
    // Both dialogs end here. For Inner this runs inside the nested call above; for Outer it runs
    // after that call returned, which puts "destroy Inner" ahead of "destroy Outer".
    xvt_vobj_destroy(win);
  };
  // Script lines are matched to dialogs by resource number. The Call action runs test code between
  // Inner's creation and its press, while the dialog is still alive.
  Use(kit::Script()
          .Dialog(500, {{DialogAction::Press, 1}})
          .Dialog(501, {{DialogAction::Call, 0, "", 0,
                         [](WINDOW w) { g_log.push_back("data " + std::to_string(xvt_vobj_get_data(w))); }},
                        {DialogAction::Press, 1}}));
  const WINDOW outer = xvt_dlg_create_res(WD_MODAL, 500, EM_ALL, Handler, 0);
  EXPECT_NE(outer, NULL_WIN);
  // A modal creation returns the handle of a window that has already gone. Non-null means that the
  // dialog was created, not that it can still be used.
  EXPECT_FALSE(xvt_vobj_is_valid(outer));
  EXPECT_THAT(g_log, ElementsAre("create Outer", "control Outer 1", "create Inner", "data 7",
                                 "control Inner 1", "destroy Inner", "inner returned",
                                 "destroy Outer"));
  EXPECT_THAT(lines_, ElementsAre("dialog 500: Outer", "dialog 501: Inner"));
}

TEST_F(Core, ModelessReturnsAtOnce) {
  Use(kit::Script());
  const WINDOW dlg = xvt_dlg_create_res(WD_MODELESS, 501, EM_ALL, Handler, 3);
  ASSERT_NE(dlg, NULL_WIN);
  EXPECT_TRUE(xvt_vobj_is_valid(dlg));
  EXPECT_EQ(xvt_vobj_get_data(dlg), 3);
  xvt_vobj_destroy(dlg);
  xvt_vobj_destroy(dlg);  // a second destroy does nothing
  EXPECT_THAT(g_log, ElementsAre("create Inner", "destroy Inner"));
}

TEST_F(Core, DestroyInsideCreateEvent) {
  // Modal or not, a window that destroys itself in its creation comes back
  // as a handle that no longer answers; destroy arrives once.
  for (const WIN_TYPE type : {WD_MODAL, WD_MODELESS}) {
    SCOPED_TRACE(type);
    g_log.clear();
    // The hook fires while the creating call is still running, before the caller has received the
    // handle.
    g_on_event = [](WINDOW win, EVENT* ev) {
      if (ev->type == E_CREATE) xvt_vobj_destroy(win);
    };
    Use(kit::Script());
    const WINDOW dlg = xvt_dlg_create_res(type, 501, EM_ALL, Handler, 5);
    EXPECT_NE(dlg, NULL_WIN);
    EXPECT_FALSE(xvt_vobj_is_valid(dlg));
    // Calls on a dead handle must do nothing or give a neutral answer: the data reads 0 although 5
    // was passed in, and looking up a control gives NULL_WIN.
    xvt_vobj_set_title(dlg, "ignored");
    EXPECT_EQ(xvt_vobj_get_data(dlg), 0);
    EXPECT_EQ(xvt_win_get_ctl(dlg, 1), NULL_WIN);
    EXPECT_THAT(g_log, ElementsAre("create Inner", "destroy Inner"));
    EXPECT_TRUE(lines_.empty());  // never shown
  }
}

TEST_F(Core, AppDestroyDeepInsideNestedLoopsUnwindsEverything) {
  // Task create -> modal Outer -> its create opens modal Inner -> Inner's
  // OK destroys the application.
  g_on_event = [](WINDOW win, EVENT* ev) {
    // The task window is recognised by its attribute, which must therefore be set before its
    // E_CREATE is sent. The dialogs created further in fail this test and fall to the branches
    // below.
    if (ev->type == E_CREATE && win == reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW))) {
      xvt_dlg_create_res(WD_MODAL, 500, EM_ALL, Handler, 0);
      g_log.push_back("outer returned");
      // The application has ended by now, so creation is refused with NULL_WIN, and no second
      // "create Inner" appears in the log.
      EXPECT_EQ(xvt_dlg_create_res(WD_MODAL, 501, EM_ALL, Handler, 0), NULL_WIN);
    } else if (ev->type == E_CREATE && Name(win) == "Outer") {
      xvt_dlg_create_res(WD_MODAL, 501, EM_ALL, Handler, 0);
      g_log.push_back("inner returned");
      xvt_vobj_set_title(win, "gone");  // does nothing now
    } else if (ev->type == E_CONTROL) {
      // This call destroys the windows, innermost first, and then returns to its caller. The
      // handlers still on the stack carry on with dead handles, which is why "after destroy",
      // "inner returned" and "outer returned" follow all three destroy entries.
      xvt_app_destroy();
      g_log.push_back("after destroy");
    }
  };
  // Outer needs no script line: its creation event is still running when the application ends, so
  // it never gets to wait for an answer.
  Use(kit::Script().Dialog(501, {{DialogAction::Press, 1}}));
  XVT_CONFIG config;
  config.taskwin_title = "Task";
  xvt_app_create(0, nullptr, 0, Handler, &config);
  EXPECT_THAT(g_log, ElementsAre("create Task", "create Outer", "create Inner", "control Inner 1",
                                 "destroy Inner", "destroy Outer", "destroy Task", "after destroy",
                                 "inner returned", "outer returned"));
  EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
}

TEST_F(Core, PendingEventsReachALongLoopAndReenter) {
  // A long task inside the window's creation polls pending events; the
  // script's Cancel press arrives there, and its handler processes
  // pending events itself (re-entry) to receive a posted user event.
  static bool cancelled;
  static int steps;
  cancelled = false;
  steps = 0;
  g_on_event = [](WINDOW win, EVENT* ev) {
    if (ev->type == E_CREATE) {
      xvt_vobj_set_visible(win, TRUE);
      // The limit of 1000 turns a press that never arrives into a failed check of steps instead of
      // an endless loop.
      while (!cancelled && steps < 1000) {
        ++steps;
        xvt_app_process_pending_events();
      }
      xvt_vobj_destroy(win);
    } else if (ev->type == E_CONTROL && ev->v.ctl.id == 4) {
      // Posting only queues the event. The nested poll on the next line delivers it, so "user 42"
      // is logged before this handler returns and before the window is destroyed.
      xvt_win_post_event(win, 42, nullptr);
      xvt_app_process_pending_events();
      cancelled = true;
    }
  };
  Use(kit::Script().Dialog(600, {{DialogAction::Press, 4}}));
  const WINDOW win = xvt_win_create_res(600, NULL_WIN, EM_ALL, Handler, 0);
  EXPECT_NE(win, NULL_WIN);
  // One poll is enough: the press, the nested poll and the posted event are all handled inside it,
  // and the loop sees the flag set as soon as it returns.
  EXPECT_EQ(steps, 1);
  EXPECT_THAT(g_log, ElementsAre("create Worker", "control Worker 4", "user 42", "destroy Worker"));
  EXPECT_THAT(lines_, ElementsAre("dialog 600: Worker"));
}

// Each wait of the text script leaves the actions after it to the next
// time the task lets pending events run: the press comes at its third poll.
TEST_F(Core, WaitDefersTheActionsToTheNextPoll) {
  static int steps;
  static int cancelledAt;
  steps = 0;
  cancelledAt = 0;
  g_on_event = [](WINDOW win, EVENT* ev) {
    if (ev->type == E_CREATE) {
      // Zero can stand for "not pressed yet" because steps is at least 1 by the time a poll can
      // deliver the press.
      while (cancelledAt == 0 && steps < 100) {
        ++steps;
        xvt_app_process_pending_events();
      }
      xvt_vobj_destroy(win);
    } else if (ev->type == E_CONTROL && ev->v.ctl.id == 4) {
      cancelledAt = steps;
    }
  };
  std::string error;
  auto script = kit::Script::Parse("dialog 600: wait; wait; press 4\n", &error);
  ASSERT_TRUE(script) << error;
  Use(std::move(*script));
  xvt_win_create_res(600, NULL_WIN, EM_ALL, Handler, 0);
  // Poll 1 stops at the first wait, poll 2 at the second, and poll 3 delivers the press while
  // steps is 3.
  EXPECT_EQ(cancelledAt, 3);
  EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
}

TEST_F(Core, ScriptActionsDriveControls) {
  // Check boxes are turned over by their handler; "check on" clicks only
  // when the box is off.
  g_on_event = [](WINDOW win, EVENT* ev) {
    if (ev->type == E_CREATE) {
      for (const char* line : {"pear", "Apple", "fig"}) xvt_list_add(xvt_win_get_ctl(win, 3), -1, line);
      xvt_list_add(xvt_win_get_ctl(win, 6), -1, "a");
      xvt_list_add(xvt_win_get_ctl(win, 6), -1, "b");
    } else if (ev->type == E_CONTROL && ev->v.ctl.id == 5) {
      // The box does not change by itself when clicked. Without this line it would stay off, and
      // the script's second check would click it again.
      xvt_ctl_set_checked(ev->v.ctl.win, !xvt_ctl_is_checked(ev->v.ctl.win));
    } else if (ev->type == E_CONTROL && ev->v.ctl.id == 1) {
      char text[40], line[40];
      const WINDOW list = xvt_win_get_ctl(win, 3);
      xvt_list_get_elt(list, xvt_list_get_sel_index(list), line, sizeof line);
      g_log.push_back(std::string("edit ") + xvt_vobj_get_title(xvt_win_get_ctl(win, 4), text, sizeof text) +
                      " check " + std::to_string(xvt_ctl_is_checked(xvt_win_get_ctl(win, 5))) +
                      " line " + line + " multi " +
                      std::to_string(xvt_list_count_sel(xvt_win_get_ctl(win, 6))));
      xvt_vobj_destroy(win);
    }
  };
  Use(kit::Script().Dialog(500, {{DialogAction::Set, 4, "typed text"},
                                 {DialogAction::Check, 5, "", 1},
                                 {DialogAction::Check, 5, "", 1},
                                 {DialogAction::Select, 3, "", 2},
                                 {DialogAction::DblClick, 3, "", 1},
                                 {DialogAction::Select, 6, "", 0},
                                 {DialogAction::Select, 6, "", 1},
                                 {DialogAction::Press, 1}}));
  xvt_dlg_create_res(WD_MODAL, 500, EM_ALL, Handler, 0);
  EXPECT_THAT(g_log, ElementsAre("create Outer", "control Outer 5", "control Outer 3",
                                 "control Outer 3 dbl", "control Outer 6", "control Outer 6",
                                 "control Outer 1", "edit typed text check 1 line fig multi 2",
                                 "destroy Outer"));
}

// A multiple-selection list that starts with lines selected: the text
// script's unselect and select leave exactly the lines it names, and a
// single-selection list's select replaces its line.
TEST_F(Core, ScriptSetsAMultipleSelectionExactly) {
  std::string selection;
  // The hook writes into a local of the test body, so it must not be called once the body has
  // ended; the fixture's TearDown sees to that.
  g_on_event = [&selection](WINDOW win, EVENT* ev) {
    const WINDOW multi = xvt_win_get_ctl(win, 6);
    if (ev->type == E_CREATE) {
      for (const char* line : {"all", "b", "c", "d"}) xvt_list_add(multi, -1, line);
      for (const char* line : {"x", "y"}) xvt_list_add(xvt_win_get_ctl(win, 3), -1, line);
      // Selecting from code sends no control event. The count of 5 at the end of the test depends
      // on this, since it covers just the script's clicks.
      xvt_list_set_sel(multi, 0, TRUE);
      xvt_list_set_sel(multi, 3, TRUE);
      xvt_list_set_sel(xvt_win_get_ctl(win, 3), 0, TRUE);
    } else if (ev->type == E_CONTROL && ev->v.ctl.id == 1) {
      // One digit for each line, in list order, so that a line left selected by mistake shows up
      // as well as a missing one.
      for (int i = 0; i < xvt_list_count_all(multi); ++i) selection += xvt_list_is_sel(multi, i) ? '1' : '0';
      selection += ' ';
      selection += std::to_string(xvt_list_get_sel_index(xvt_win_get_ctl(win, 3)));
      xvt_vobj_destroy(win);
    }
  };
  std::string error;
  auto script = kit::Script::Parse("dialog 500: unselect 6 0; unselect 6 3; select 6 2; select 6 1; "
                                   "unselect 6 2; select 3 1; press 1\n",
                                   &error);
  ASSERT_TRUE(script) << error;
  Use(std::move(*script));
  xvt_dlg_create_res(WD_MODAL, 500, EM_ALL, Handler, 0);
  EXPECT_EQ(selection, "0100 1");
  // Every click reaches the handler, as a user's would.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "control Outer 6"), 5);
}

TEST_F(Core, ListsKeepOrderOrSortAndSelect) {
  Use(kit::Script());
  // A modeless dialog stays open after the call, so the test body can work on its lists directly
  // without a script line.
  const WINDOW dlg = xvt_dlg_create_res(WD_MODELESS, 500, EM_ALL, Handler, 0);
  const WINDOW sorted = xvt_win_get_ctl(dlg, 3), multi = xvt_win_get_ctl(dlg, 6);
  // Both lists get the same lines at position -1. List 3 sorts them by its own rule, while list 6
  // appends and keeps "pear" first.
  for (const char* line : {"pear", "Apple", "fig"}) {
    xvt_list_add(sorted, -1, line);
    xvt_list_add(multi, -1, line);
  }
  char buf[16];
  std::vector<std::string> got;
  for (int i = 0; i < xvt_list_count_all(sorted); ++i) got.push_back(xvt_list_get_elt(sorted, i, buf, sizeof buf));
  EXPECT_THAT(got, ElementsAre("Apple", "fig", "pear"));
  EXPECT_STREQ(xvt_list_get_elt(multi, 0, buf, sizeof buf), "pear");
  // Three lines have indexes 0 to 2. Asking for index 3 gives a null pointer, so a caller must
  // check the result before using it as text.
  EXPECT_EQ(xvt_list_get_elt(multi, 3, buf, sizeof buf), nullptr);
  EXPECT_EQ(xvt_list_get_sel_index(sorted), -1);

  xvt_list_set_sel(sorted, 0, TRUE);
  xvt_list_set_sel(sorted, 2, TRUE);  // single selection moves
  EXPECT_FALSE(xvt_list_is_sel(sorted, 0));
  EXPECT_EQ(xvt_list_get_sel_index(sorted), 2);
  xvt_list_set_sel(multi, 0, TRUE);
  xvt_list_set_sel(multi, 2, TRUE);  // multiple selection adds
  EXPECT_TRUE(xvt_list_is_sel(multi, 0));
  EXPECT_TRUE(xvt_list_is_sel(multi, 2));
  EXPECT_EQ(xvt_list_count_sel(multi), 2);
  // Index -1 stands for all lines, so this one call clears both selections.
  xvt_list_set_sel(multi, -1, FALSE);
  EXPECT_EQ(xvt_list_count_sel(multi), 0);
  xvt_list_clear(sorted);
  EXPECT_EQ(xvt_list_count_all(sorted), 0);
  xvt_vobj_destroy(dlg);
  EXPECT_EQ(xvt_list_count_all(multi), 0);  // gone with its dialog
}

// The task window's handler for the application tests.
long TaskHandler(WINDOW win, EVENT* ev) {
  // Logging comes first so that "close Task" is recorded before xvt_app_destroy sends the destroy
  // events.
  Handler(win, ev);
  // A close event is a request and destroys nothing by itself. Without this call the task window
  // would stay open.
  if (ev->type == E_CLOSE) xvt_app_destroy();
  if (ev->type == E_COMMAND && ev->v.cmd.tag == 1009) {
    xvt_dlg_create_res(WD_MODELESS, 501, EM_ALL, Handler, 0);
  }
  return 0;
}

TEST_F(Core, IdleRunsMenusAndKeysThenClosesTheTaskWindow) {
  g_on_event = [](WINDOW win, EVENT* ev) {
    if (ev->type == E_CHAR && Name(win) == "Inner") xvt_vobj_destroy(win);
  };
  // The order matters: command 1009 opens Inner, which then receives key 27 and destroys itself.
  // Once the script is used up, the idle loop closes the task window, so "close Task" needs no
  // line of its own.
  Use(kit::Script().Menu(1009).Key(27).Menu(32028));
  XVT_CONFIG config;
  config.taskwin_title = "Task";
  xvt_app_create(0, nullptr, 0, TaskHandler, &config);
  EXPECT_THAT(g_log, ElementsAre("create Task", "command 1009", "create Inner", "char Inner 27",
                                 "destroy Inner", "command 32028", "close Task", "destroy Task"));
}

TEST_F(Core, DesktopAndUserEventsFromTheScript) {
  // Two modeless dialogs from the task's creation; the task window takes
  // the focus once created. The user activates Outer (twice: the second
  // changes nothing) and resizes Inner; the desktop asks to quit twice:
  // the handler refuses the first, grants the second.
  static int queries;
  queries = 0;
  g_on_event = [](WINDOW win, EVENT* ev) {
    switch (ev->type) {
      case E_CREATE:
        if (Name(win) == "Task") {
          xvt_dlg_create_res(WD_MODELESS, 500, EM_ALL, Handler, 0);
          xvt_dlg_create_res(WD_MODELESS, 501, EM_ALL, Handler, 0);
          // Drops the three creation entries so that the expected log starts with the first focus
          // event.
          g_log.clear();
        }
        break;
      case E_FOCUS:
        g_log.push_back("focus " + Name(win) + " " + std::to_string(ev->v.focus.active));
        break;
      case E_SIZE: {
        RCT client{};
        xvt_vobj_get_client_rect(win, &client);
        g_log.push_back("size " + Name(win) + " " + std::to_string(ev->v.width) + "x" +
                        std::to_string(ev->v.height) + " client " + std::to_string(client.right) + "x" +
                        std::to_string(client.bottom));
        break;
      }
      case E_QUIT:
        g_log.push_back("quit query " + std::to_string(ev->v.query));
        // Refusing takes no call: a handler that returns without xvt_app_allow_quit has said no.
        // The first query leaves the counter at 1, the second reaches 2 and grants.
        if (++queries == 2) xvt_app_allow_quit();
        break;
      default:
        break;
    }
  };
  // Focus(0) names the task window. The first Focus(500) gives two events, Task losing and Outer
  // gaining; the second gives none.
  Use(kit::Script().Focus(500).Focus(500).Size(501, 640, 480).Quit().Focus(0).Quit().Menu(1009));
  XVT_CONFIG config;
  config.taskwin_title = "Task";
  xvt_app_create(0, nullptr, 0, TaskHandler, &config);
  // A granted quit destroys the windows without a close event, the dialog created last going
  // first.
  EXPECT_THAT(g_log, ElementsAre("focus Task 1", "focus Task 0", "focus Outer 1", "size Inner 640x480 client 640x480",
                                 "quit query 1", "focus Outer 0", "focus Task 1", "quit query 1",
                                 "destroy Inner", "destroy Outer", "destroy Task"));
  EXPECT_THAT(lines_, ElementsAre("dialog 500: Outer", "dialog 501: Inner", "quit: refused", "quit: granted"));
  // The program ended on the grant: the menu line was never reached.
  EXPECT_EQ(kit::HeadlessLinesLeft(), 1u);
  EXPECT_FALSE(kit_request_quit());  // no program runs
}

TEST_F(Core, ScriptNamingAMissingWindowFailsTheRun) {
  Use(kit::Script().Size(777, 10, 10));
  XVT_CONFIG config;
  // The exit check runs the call in a child process, so the exit with status 2 does not end the
  // test program.
  EXPECT_EXIT(xvt_app_create(0, nullptr, 0, TaskHandler, &config), ::testing::ExitedWithCode(2),
              "no window 777: size 777 10 10");
}

// Worked cases: 5 units across are 7.5 and give 8, 5 down are 8.125 and also give 8, 100 down are
// 162.5 and give 163, and -5 across is -7.5 and gives -8.
TEST_F(Core, DialogUnitsRoundOnTheFontOfSixByThirteen) {
  Use(kit::Script());
  struct Case {
    short du, h, v;
  };
  // A unit is 1.5 pixels across and 1.625 down; halves round away from 0.
  const Case cases[] = {{0, 0, 0}, {1, 2, 2}, {4, 6, 7}, {5, 8, 8}, {9, 14, 15}, {100, 150, 163}, {-5, -8, -8}};
  for (const Case& c : cases) {
    EXPECT_EQ(kit_du_to_px_h(c.du), c.h) << c.du;
    EXPECT_EQ(kit_du_to_px_v(c.du), c.v) << c.du;
  }
}

TEST_F(Core, TaskTitleAndDialogTitlesArePrinted) {
  g_on_event = [](WINDOW win, EVENT* ev) {
    if (ev->type == E_CREATE && Name(win) == "Task") {
      xvt_win_set_doc_title(win, "Kalvane 10.5");
      xvt_dlg_create_res(WD_MODAL, 501, EM_ALL, Handler, 0);
    } else if (ev->type == E_CREATE) {
      xvt_vobj_set_title(win, "Renamed");  // before it is shown
    }
  };
  Use(kit::Script().Dialog(501, {{DialogAction::Close}}).Dialog(501, {}));
  // The capture copies the earlier hook before the assignment replaces it, so old is the first
  // function and not this one calling itself. The added part destroys the dialog on close, without
  // which the modal loop would not end.
  g_on_event = [old = g_on_event](WINDOW win, EVENT* ev) {
    old(win, ev);
    if (ev->type == E_CLOSE && Name(win) == "Renamed") xvt_vobj_destroy(win);
  };
  XVT_CONFIG config;
  config.taskwin_title = "Task";
  // The second dialog line is never used: the run fails on it at idle.
  EXPECT_EXIT(xvt_app_create(0, nullptr, 0, TaskHandler, &config), ::testing::ExitedWithCode(2),
              "unused script line: dialog 501:");
  // The exit check above ran in a child process, so its output and its used script lines did not
  // reach this one. The run here starts again with a script that is fully used.
  kit::UseHeadless(kit::Script().Dialog(501, {{DialogAction::Close}}),
                   [this](const std::string& line) { lines_.push_back(line); });
  xvt_app_create(0, nullptr, 0, TaskHandler, &config);
  EXPECT_THAT(lines_, ElementsAre("title: Kalvane 10.5", "dialog 501: Renamed"));
}

TEST_F(Core, UnansweredModalDialogFailsTheRun) {
  Use(kit::Script());
  // With no script line for it, a modal dialog could wait forever. The headless run ends with
  // status 2 and names the dialog instead.
  EXPECT_EXIT(xvt_dlg_create_res(WD_MODAL, 501, EM_ALL, Handler, 0), ::testing::ExitedWithCode(2),
              "unanswered: dialog 501: Inner");
  Use(kit::Script().Dialog(500, {{DialogAction::Press, 9}}));
  EXPECT_EXIT(xvt_dlg_create_res(WD_MODAL, 500, EM_ALL, Handler, 0), ::testing::ExitedWithCode(2),
              "dialog 500: no control 9");
}

TEST_F(Core, MenuTreeFromResourceAndReplaced) {
  static std::vector<MENU_ITEM> tree;
  g_on_event = [](WINDOW win, EVENT* ev) {
    if (ev->type != E_CREATE) return;
    // The tree is read, changed as a copy, set and read again, so the checks below see what the
    // window really holds and not the local copy.
    tree = xvt_menu_get_tree(win);
    auto changed = tree;
    changed[0].children[0].text = "Ouvrir un r\xe9pertoire...";
    changed[0].children[0].mkey = 'u';
    xvt_menu_set_tree(win, changed);
    xvt_menu_update(win);
    tree = xvt_menu_get_tree(win);
  };
  Use(kit::Script());
  XVT_CONFIG config;
  xvt_app_create(0, nullptr, 0, TaskHandler, &config);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].text, "&File");
  ASSERT_EQ(tree[0].children.size(), 3u);
  EXPECT_TRUE(tree[0].children[1].separator);
  EXPECT_EQ(tree[0].children[2].text, "E&xit\tAlt+F4");
  // The new text has no ampersand. The display text gets one before the letter that matches mkey,
  // here the u after the O. The Exit item already carries its own and comes out unchanged.
  EXPECT_EQ(kit_menu_display_text(tree[0].children[0]), "O&uvrir un r\xe9pertoire...");
  EXPECT_EQ(kit_menu_display_text(tree[0].children[2]), "E&xit\tAlt+F4");
}

// TRUE lets the event go on to the window's handler.
BOOLEAN g_hook_result = TRUE;
BOOLEAN EventHook(WINDOW, EVENT* ev) {
  if (ev->type == E_ACTIVATE) g_log.push_back("hook activate");
  if (ev->type == E_FOCUS) g_log.push_back("hook focus");
  return g_hook_result;
}
// FALSE keeps the event from the handler: the script picks both menu items, but only command 1031
// is logged.
BOOLEAN HelpHook(XVT_HELP_INFO, WINDOW, EVENT* ev) {
  return ev->type == E_COMMAND && ev->v.cmd.tag == KIT_HELP_LAST ? FALSE : TRUE;
}

TEST_F(Core, HooksSeeEventsFirst) {
  Use(kit::Script().Menu(KIT_HELP_LAST).Menu(1031));
  // Attribute values are longs, so the hooks are passed as cast function pointers. Both are set
  // before the application starts in order to see its first events.
  xvt_vobj_set_attr(NULL_WIN, ATTR_EVENT_HOOK, reinterpret_cast<long>(&EventHook));
  xvt_vobj_set_attr(NULL_WIN, ATTR_HELP_HOOK, reinterpret_cast<long>(&HelpHook));
  XVT_CONFIG config;
  config.taskwin_title = "Task";
  xvt_app_create(0, nullptr, 0, TaskHandler, &config);
  EXPECT_THAT(g_log, ElementsAre("create Task", "hook focus", "hook activate", "command 1031",
                                 "close Task", "destroy Task"));
}

TEST_F(Core, AttributesAndRectangles) {
  Use(kit::Script());
  EXPECT_GT(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_HRES), 0);
  EXPECT_GT(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_VRES), 0);
  EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WIDTH), 1024);
  EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_HEIGHT), 768);
  // An attribute number without a name of its own is stored and read back like the others.
  xvt_vobj_set_attr(NULL_WIN, 713, 1);
  EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, 713), 1);

  const WINDOW win = xvt_win_create_res(600, NULL_WIN, EM_ALL, Handler, 0);
  RCT client, outer;
  xvt_vobj_get_client_rect(win, &client);
  EXPECT_EQ(client.left, 0);
  // The resource gives sizes in dialog units: 204 across are 306 pixels, and 44 down are 71.5,
  // rounded to 72.
  EXPECT_EQ(client.right, kit_du_to_px_h(204));
  EXPECT_EQ(client.bottom, kit_du_to_px_v(44));
  xvt_vobj_get_outer_rect(xvt_win_get_ctl(win, 4), &outer);
  EXPECT_EQ(outer.left, kit_du_to_px_h(80));
  EXPECT_EQ(outer.top, kit_du_to_px_v(30));
  EXPECT_FALSE(xvt_vobj_is_visible(win));  // its resource leaves showing to it
  EXPECT_EQ(xvt_vobj_get_attr(win, ATTR_BACK_COLOR), static_cast<long>(COLOR_LTGRAY));
  // The members of RCT run top, left, bottom, right, so the left edge is the second number, 200.
  const RCT moved{100, 200, 171, 506};
  xvt_vobj_move(win, &moved);
  xvt_vobj_get_outer_rect(win, &outer);
  EXPECT_EQ(outer.left, 200);
  xvt_vobj_destroy(win);
}

TEST_F(Core, FontsFromDescriptions) {
  struct Case {
    const char* desc;
    BOOLEAN ok;
    const char* family;
    unsigned style;
    int size;
  };
  // A description holds a leading "01", the family, the style as a number and the size, each
  // closed by a backslash. A bad one is rejected as a whole: the third case names size 10, yet the
  // font keeps its default size of 8.
  const Case cases[] = {
      {"01\\ms sans serif\\0\\9\\", TRUE, "ms sans serif", 0, 9},
      {"01\\helvetica\\16\\10\\", TRUE, "helvetica", XVT_FS_UNDERLINE, 10},
      {"02\\helvetica\\0\\10\\", FALSE, "helvetica", 0, 8},
      {"01\\helvetica\\x\\10\\", FALSE, "helvetica", 0, 8},
      {"01\\helvetica\\0\\", FALSE, "helvetica", 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc);
    const XVT_FNTID font = xvt_font_create();
    EXPECT_EQ(xvt_font_deserialize(font, c.desc), c.ok);
    EXPECT_EQ(xvt_font_get_family(font), c.family);
    EXPECT_EQ(xvt_font_get_style(font), c.style);
    EXPECT_EQ(xvt_font_get_size(font), c.size);
    // An accepted description must come back unchanged, character for character. A rejected one
    // cannot, since the font still holds its defaults.
    if (c.ok) {
      EXPECT_EQ(xvt_font_serialize(font), c.desc);
    }
    xvt_font_destroy(font);
    EXPECT_EQ(xvt_font_get_size(font), 0);
  }
}

TEST_F(Core, ProgressLinesWhenTheShownPercentChanges) {
  Use(kit::Script());
  // The first report prints even at 0 percent, the repeat prints nothing, and 25 prints again.
  // Trace text goes to the same output without a prefix.
  xvt_headless_report_progress("Reading", "log.dat", 0);
  xvt_headless_report_progress("Reading", "log.dat", 0);
  xvt_headless_report_progress("Reading", "log.dat", 25);
  kit_trace("free line");
  EXPECT_THAT(lines_, ElementsAre("progress: Reading | log.dat | 0 %",
                                  "progress: Reading | log.dat | 25 %", "free line"));
}

TEST_F(Core, WorkingLinesWhenTheyChangeAndAfterTheNoteWent) {
  Use(kit::Script());
  xvt_headless_report_working("Velmarine", "Rebuilding a");
  xvt_headless_report_working("Velmarine", "Rebuilding a");
  xvt_headless_report_working("Velmarine", "Rebuilding b");
  // Two null pointers take the note away. Nothing is printed for that, but the last text is
  // forgotten, so the same "Rebuilding b" prints a second time afterwards.
  xvt_headless_report_working(nullptr, nullptr);
  xvt_headless_report_working(nullptr, nullptr);
  xvt_headless_report_working("Velmarine", "Rebuilding b");
  // An empty title is not the same as a null one: it counts as a note and prints a line, with the
  // null second text shown as empty.
  xvt_headless_report_working("", nullptr);
  EXPECT_THAT(lines_, ElementsAre("working: Velmarine | Rebuilding a", "working: Velmarine | Rebuilding b",
                                  "working: Velmarine | Rebuilding b", "working:  | "));
}

}  // namespace
