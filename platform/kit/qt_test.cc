// The Qt back-end on Qt's offscreen platform: the task window with its
// menu bar, a dialog from resources opened and closed, a window that draws
// a bar and is cancelled through its Cancel button; Windows-1252 texts and
// the file system's paths through the widgets and boxes; the desktop's and
// the user's events; dialog texts that fit their controls.
//
// Pictures of the dialogs are kept in KIT_PICTURES.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit.h"

namespace {

// The last argument of setenv decides who wins: 1 forces the Qt back-end over whatever the
// environment holds, 0 keeps a platform the caller has already chosen. Call it before anything
// asks the kit for its back-end.
void UseQt() {
  setenv("KALVANE_KIT", "qt", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

std::string Picture(const std::string& name) {
  std::filesystem::create_directories(KIT_PICTURES);
  return std::string(KIT_PICTURES) + "/" + name;
}

// Acts on the next modal box once it shows: each try is one turn of the
// box's own event loop, never a wait on the clock.
void WhenModal(std::function<void(QWidget*)> act, int tries = 1000) {
  // Queue this before the call that opens the box, since that call blocks in its own event loop
  // and the timer fires inside it. The callback is copied into the lambda, so it outlives this
  // function; qApp must already exist as the timer's context.
  QTimer::singleShot(0, qApp, [act, tries] {
    QWidget* box = QApplication::activeModalWidget();
    if (box != nullptr && box->isVisible()) {
      act(box);
    } else if (tries > 0) {
      // Posting a new timer, rather than looping here, returns control to the event loop, which
      // needs it to build and show the box. Starting from 1000, the count reaches 0 on the 1001st
      // check, and that one reports the failure.
      WhenModal(act, tries - 1);
    } else {
      ADD_FAILURE() << "no modal box showed";
    }
  });
}

// What the user types, as the input method hands it over.
void Type(QWidget* target, const QString& text) {
  // The key code is 0, so the widget has only the text to go by, and a whole string goes in as one
  // key press. sendEvent is synchronous: the field holds the text when this returns.
  QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QApplication::sendEvent(target, &key);
}

// DialogHandler and TaskHandler both append here, so the order of the entries shows which calls
// returned at once and which blocked.
std::vector<std::string> g_log;
// Set by the Cancel button's E_CONTROL while ProgressHandler's drawing loop is still running
// further up the stack; the loop reads it on each round.
bool g_cancelled = false;
int g_updates = 0;
std::string g_png;

// The attribute comes back as a plain integer holding the QWidget pointer. Callers cast on to the
// class they expect with dynamic_cast, which yields null when the widget is of another kind.
QWidget* Native(WINDOW win) { return reinterpret_cast<QWidget*>(xvt_vobj_get_attr(win, ATTR_NATIVE_WINDOW)); }

void Register() {
  xvt_res_register_menubar(1000, {{1001, "&File", {{1009, "&Open..."}, {0, nullptr, {}, true},
                                                   {1012, "E&xit"}}}});
  // DialogHandler relies on these ids: 1 closes the dialog, 3 is the list filled on creation, 4 is
  // the check box. In window 213 below, id 4 is the Cancel button instead.
  xvt_res_register_dialog({501, W_DIALOG, "Inner", 30, 30, 120, 60, 0,
                           {{1, WC_BUTTON, "OK", 70, 10, 40, 12, CTL_FLAG_DEFAULT},
                            {3, WC_LISTBOX, nullptr, 8, 8, 50, 40, 0},
                            {4, WC_CHECKBOX, "&Flag", 8, 48, 50, 10, 0}}});
  // Registered invisible, so ProgressHandler has to show the window itself before it draws.
  xvt_res_register_window({213, W_DOC, "Progress", 54, 54, 204, 44, WIN_FLAG_INVISIBLE,
                           {{1, WC_TEXT, "", 10, 2, 195, 9},
                            {2, WC_TEXT, "", 10, 11, 195, 9},
                            {4, WC_BUTTON, "Cancel", 80, 30, 46, 12}}});
}

// Serves both the modeless and the modal dialog 501. The modeless one is destroyed at once and
// logs just "destroy"; the modal one also gets E_USER, which drives its controls.
long DialogHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      xvt_list_add(xvt_win_get_ctl(win, 3), -1, "one");
      break;
    case E_CONTROL:
      g_log.push_back("control " + std::to_string(ev->v.ctl.id));
      // The handler flips the mark itself. The box starts unchecked, one click arrives here once
      // and makes it checked, and E_USER later logs "checked 1"; a second flip elsewhere would
      // show up as 0.
      if (ev->v.ctl.id == 4) xvt_ctl_set_checked(ev->v.ctl.win, !xvt_ctl_is_checked(ev->v.ctl.win));
      // Destroying the dialog is what ends the modal call in TaskHandler. E_DESTROY arrives during
      // this, which puts "destroy" right after "control 1" in the log.
      if (ev->v.ctl.id == 1) xvt_vobj_destroy(win);
      break;
    case E_CHAR: g_log.push_back("char " + std::to_string(ev->v.chr.ch)); break;
    case E_CLOSE: g_log.push_back("close"); break;
    case E_USER: {
      // The user's clicks, through the real widgets.
      if (auto* box = dynamic_cast<QAbstractButton*>(Native(xvt_win_get_ctl(win, 4)))) box->click();
      // A plain QDialog would close on Escape. Here the key has to arrive as E_CHAR 27 and leave
      // the dialog standing, because the steps below still use its controls.
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(Native(win), &escape);
      // Closing sends E_CLOSE, and the handler merely logs it. The window must survive that:
      // destroying it is left to the program.
      Native(win)->close();
      // Read the mark before OK is clicked, because that click destroys the dialog together with
      // its check box.
      g_log.push_back(std::string("checked ") + (xvt_ctl_is_checked(xvt_win_get_ctl(win, 4)) ? "1" : "0"));
      if (auto* ok = dynamic_cast<QAbstractButton*>(Native(xvt_win_get_ctl(win, 1)))) ok->click();
      break;
    }
    case E_DESTROY: g_log.push_back("destroy"); break;
    default: break;
  }
  return 0;
}

// The whole run happens inside E_CREATE: the loop there pumps events, so E_USER and E_CONTROL
// re-enter this handler while the creation call is still on the stack.
long ProgressHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE: {
      xvt_vobj_set_visible(win, TRUE);
      xvt_dwin_clear(win, static_cast<COLOR>(xvt_vobj_get_attr(win, ATTR_BACK_COLOR)));
      const CBRUSH brush{PAT_SOLID, XVT_MAKE_COLOR(0, 0x40, 0x80)};
      xvt_dwin_set_cbrush(win, &brush);
      xvt_dwin_set_cpen(win, &kit_hollow_cpen);
      // The full bar ends at 230 in the last field. The loop below redraws it with that field
      // running from 30 to 229, starting over every 200 steps: step 0 gives an empty bar, step 450
      // gives 80.
      const RCT whole{40, 30, 56, 230};
      xvt_dwin_draw_rect(win, &whole);
      // Queued before the loop and delivered by the loop's own event pumping. It clicks Cancel,
      // whose E_CONTROL sets g_cancelled and stops the drawing.
      xvt_win_post_event(win, 1, nullptr);
      // The upper bound keeps a lost click from hanging the test: the loop runs out, and the check
      // of g_cancelled in the test fails instead.
      for (int step = 0; step < 100000 && !g_cancelled; ++step) {
        const RCT bar{40, 30, 56, static_cast<short>(30 + step % 200)};
        xvt_dwin_draw_rect(win, &bar);
        xvt_app_process_pending_events();
      }
      // The picture needs a living window, so it is saved before the destroy. That destroy happens
      // inside the window's own E_CREATE, yet TaskHandler still expects a handle other than
      // NULL_WIN from the creation call.
      EXPECT_TRUE(kit_save_window_png(win, g_png.c_str()));
      xvt_vobj_destroy(win);
      break;
    }
    case E_USER:
      if (auto* cancel = dynamic_cast<QAbstractButton*>(Native(xvt_win_get_ctl(win, 4)))) cancel->click();
      break;
    case E_CONTROL:
      if (ev->v.ctl.id == 4) g_cancelled = true;
      break;
    case E_UPDATE: ++g_updates; break;
    default: break;
  }
  return 0;
}

// Runs the scenario from start to end within the task window's E_CREATE. The checks are EXPECT and
// not ASSERT because a fatal googletest assertion can only stand in a function returning void.
long TaskHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_CREATE) {
    EXPECT_STREQ(kit_backend_name(), "qt");
    auto* main = dynamic_cast<QMainWindow*>(Native(win));
    EXPECT_NE(main, nullptr);
    if (main != nullptr) {
      EXPECT_EQ(main->menuBar()->actions().size(), 1);
    }
    // A modal dialog: the posted event clicks its controls, OK ends it.
    const WINDOW dlg = xvt_dlg_create_res(WD_MODELESS, 501, EM_ALL, DialogHandler, 0);
    EXPECT_NE(dlg, NULL_WIN);
    xvt_vobj_destroy(dlg);
    g_log.push_back("modeless closed");
    // The wrapper posts the event on creation and passes everything on, so the list is still
    // filled. The post waits in the queue until the modal loop runs; the modeless dialog above has
    // no such post and so sees no clicks.
    xvt_dlg_create_res(WD_MODAL, 501, EM_ALL, [](WINDOW w, EVENT* e) -> long {
      if (e->type == E_CREATE) xvt_win_post_event(w, 1, nullptr);
      return DialogHandler(w, e);
    }, 0);
    g_log.push_back("modal returned");
    EXPECT_NE(xvt_win_create_res(213, win, EM_ALL, ProgressHandler, 0), NULL_WIN);
    g_log.push_back("progress returned");
    // Ends the application, which lets xvt_app_create return in the test and its final checks run.
    xvt_app_destroy();
  }
  return 0;
}

TEST(QtBackend, TaskWindowDialogAndCancelledProgress) {
  setenv("KALVANE_KIT", "qt", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  g_png = Picture("kit_progress.png");  // the build's own: another build's run may remove a shared one
  // Removing an older picture first makes the later existence check prove that this run wrote it.
  std::filesystem::remove(g_png);
  Register();
  XVT_CONFIG config;
  config.taskwin_title = "Task Window";
  xvt_app_create(0, nullptr, 0, TaskHandler, &config);
  // The first "destroy" belongs to the modeless dialog. The entries from "control 4" to the second
  // "destroy" come from the modal one, and "modal returned" after them shows that its creation
  // call blocked until OK.
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy", "modeless closed", "control 4", "char 27",
                                             "close", "checked 1", "control 1", "destroy",
                                             "modal returned", "progress returned"}));
  EXPECT_TRUE(g_cancelled);
  EXPECT_TRUE(std::filesystem::exists(g_png));
  EXPECT_GT(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_HRES), 0);
}

}  // namespace

namespace {

// "Gemüt – Fuß € 5" in Windows-1252, and as Qt shows it.
constexpr char kGerman[] = "Gem\xfct \x96 Fu\xdf \x80 5";
// The two bytes 0x80 and 0x96 tell Windows-1252 from Latin-1: they must become the euro sign
// U+20AC and the dash U+2013, where Latin-1 would give control characters. The bytes 0xfc and 0xdf
// mean the same letters in both.
const QString kGermanShown = QString::fromUtf8("Gem\u00fct \u2013 Fu\u00df \u20ac 5");

struct TextRun {
  // The texts read back through the kit, in this order: the edit field, the combo box, the
  // selected list item.
  std::vector<std::string> read;
};
TextRun g_text;

long TextsDialog(WINDOW, EVENT*) { return 0; }

// Checks both directions in E_CREATE: first texts set through the kit and read from the Qt
// widgets, then texts typed into the widgets and read through the kit.
long TextsTask(WINDOW task, EVENT* ev) {
  if (ev->type != E_CREATE) return 0;
  auto* main = dynamic_cast<QMainWindow*>(Native(task));
  EXPECT_EQ(main->windowTitle(), QString::fromUtf8("Repertorium \u2013 \u00dcbersicht"));
  EXPECT_EQ(main->menuBar()->actions().size(), 1);
  if (!main->menuBar()->actions().empty()) {
    EXPECT_EQ(main->menuBar()->actions()[0]->text(), QString::fromUtf8("&Datei"));
    EXPECT_EQ(main->menuBar()->actions()[0]->menu()->actions()[0]->text(),
              QString::fromUtf8("\u00d6&ffnen\u2026"));
  }

  const WINDOW dlg = xvt_dlg_create_res(WD_MODELESS, 520, EM_ALL, TextsDialog, 0);
  const WINDOW edit = xvt_win_get_ctl(dlg, 2), list = xvt_win_get_ctl(dlg, 3),
               combo = xvt_win_get_ctl(dlg, 4);
  xvt_vobj_set_title(dlg, kGerman);
  // The same call that names a window sets the content of an edit field, as the check of the
  // line's text below shows.
  xvt_vobj_set_title(edit, kGerman);
  xvt_list_add(list, -1, kGerman);
  // The literal is split because "e" is a hex digit: written together, the escape would swallow it
  // and no longer fit a char.
  xvt_list_add(list, -1, "Stra\xdf" "e");
  xvt_list_add(combo, -1, kGerman);
  EXPECT_EQ(Native(dlg)->windowTitle(), kGermanShown);
  auto* line = dynamic_cast<QLineEdit*>(Native(edit));
  auto* items = dynamic_cast<QListWidget*>(Native(list));
  auto* box = dynamic_cast<QComboBox*>(Native(combo));
  auto* check = dynamic_cast<QCheckBox*>(Native(xvt_win_get_ctl(dlg, 5)));
  // Everything below dereferences these pointers. When one is missing the application has to be
  // ended here, or xvt_app_create would not return to the test.
  if (line == nullptr || items == nullptr || box == nullptr || check == nullptr) {
    ADD_FAILURE() << "the dialog's widgets are missing";
    xvt_app_destroy();
    return 0;
  }
  EXPECT_EQ(line->text(), kGermanShown);
  EXPECT_EQ(items->item(0)->text(), kGermanShown);
  EXPECT_EQ(box->itemText(0), kGermanShown);
  EXPECT_EQ(check->text(), QString::fromUtf8("&Gro\u00df \u2026"));

  // The user's own typing comes back as Windows-1252, the same bytes; a
  // letter it lacks comes back as '?', and the field shows the '?'.
  char buf[80];
  // With all of the text selected, the typed text replaces the title set earlier instead of being
  // added to it.
  line->selectAll();
  Type(line, kGermanShown);
  // push_back makes a std::string of its own, so the one buffer can serve all three reads.
  g_text.read.push_back(xvt_vobj_get_title(edit, buf, sizeof buf));
  box->lineEdit()->selectAll();
  // U+0416, a Cyrillic letter, has no byte in Windows-1252, so the kit returns the German text
  // followed by " ?".
  Type(box->lineEdit(), kGermanShown + QString::fromUtf8(" \u0416"));
  g_text.read.push_back(xvt_vobj_get_title(combo, buf, sizeof buf));
  EXPECT_EQ(box->currentText(), kGermanShown + " ?");
  items->item(0)->setSelected(true);
  g_text.read.push_back(xvt_list_get_elt(list, xvt_list_get_sel_index(list), buf, sizeof buf));

  // Boxes show the program's texts and hand back the user's.
  WhenModal([](QWidget* w) {
    auto* note = qobject_cast<QMessageBox*>(w);
    // ASSERT is allowed here, unlike in the handler around it, because the lambda returns void.
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), kGermanShown);
    // Accepting ends the box's event loop, and that is what lets the blocked call below return.
    note->accept();
  });
  xvt_dm_post_note(kGerman);
  WhenModal([](QWidget* w) {
    auto* prompt = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->labelText(), kGermanShown);
    EXPECT_EQ(prompt->textValue(), QString::fromUtf8("Fu\u00df"));
    prompt->setTextValue(QString::fromUtf8("\u00c4rger \u2013 \u20ac"));
    prompt->accept();
  });
  // The buffer works both ways: it brings the prompt's first text and receives the answer. The
  // reply takes 9 bytes in Windows-1252 plus the terminator, well within 32.
  char answer[32] = "Fu\xdf";
  EXPECT_STREQ(xvt_dm_post_string_prompt(kGerman, answer, sizeof answer), "\xc4rger \x96 \x80");

  EXPECT_TRUE(kit_save_window_png(dlg, Picture("kit_windows1252_dialog.png").c_str()));
  xvt_app_destroy();
  return 0;
}

TEST(QtBackend, Windows1252TextsBothWays) {
  UseQt();
  xvt_res_register_menubar(1100, {{1101, "&Datei", {{1109, "\xd6&ffnen\x85"}}}});
  xvt_res_register_dialog({520, W_DIALOG, "", 30, 30, 200, 120, 0,
                           {{1, WC_TEXT, "Eintr\xe4ge:", 8, 6, 100, 10},
                            {2, WC_EDIT, "", 8, 18, 184, 12},
                            {3, WC_LISTBOX, nullptr, 8, 34, 184, 36},
                            {4, WC_LISTEDIT, nullptr, 8, 74, 184, 40},
                            {5, WC_CHECKBOX, "&Gro\xdf \x85", 8, 104, 100, 10}}});
  g_text = {};
  XVT_CONFIG config;
  config.menu_bar_ID = 1100;
  // Split for the same reason as the street name above: "b" is a hex digit and would be read as
  // part of the escape.
  config.taskwin_title = "Repertorium \x96 \xdc" "bersicht";
  xvt_app_create(0, nullptr, 0, TextsTask, &config);
  EXPECT_EQ(g_text.read, (std::vector<std::string>{kGerman, std::string(kGerman) + " ?", kGerman}));
}

// A folder and a file whose names are UTF-8 Cyrillic: not Windows-1252,
// yet the boxes open them by their bytes.
TEST(QtBackend, FileBoxesKeepTheFileSystemsBytes) {
  UseQt();
  // This test never calls xvt_app_create, yet WhenModal below needs qApp, so the kit is called
  // here first. The returned name does not matter.
  kit_backend_name();
  // The process id keeps runs that go on at the same time out of each other's folders.
  const std::string root = ::testing::TempDir() + "kit_qt_paths_" + std::to_string(getpid());
  const std::string folder = root + "/\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0";       // Папка
  const std::string name = "\xd0\x96\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb.dat";  // Журнал.dat
  std::filesystem::create_directories(folder);
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the box looks for it.
  std::ofstream(folder + "/" + name) << "log\n";

  FILE_SPEC fs{};
  // The folder goes in as the box's starting directory, while the name stays empty from the zeroed
  // structure; the box has to fill it in.
  std::snprintf(fs.dir.path, sizeof fs.dir.path, "%s", folder.c_str());
  // Capturing by reference is sound because the call that opens the box blocks until this has run,
  // so the locals are still alive.
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(box, nullptr);
    // Qt separates patterns by spaces, so the semicolon list in the caller's label turns into
    // "*.dat *.da1", and the bare label "All" gains its pattern in brackets.
    EXPECT_EQ(box->nameFilters(), (QStringList{"Log files (*.dat *.da1)", "All (*.*)"}));
    EXPECT_EQ(box->directory().absolutePath(), QFile::decodeName(folder.c_str()));
    box->selectFile(QFile::decodeName(name.c_str()));
    // QFileDialog declares accept as protected, while in QDialog it is public. The call through
    // the base class is virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(box)->accept();
  });
  ASSERT_EQ(kit_dm_post_file_open_filtered(&fs, "Choose",
                                           {{"Log files (*.dat;*.da1)", {"*.dat", "*.da1"}}, {"All", {"*.*"}}}),
            FL_OK);
  EXPECT_EQ(std::string(fs.dir.path), folder);
  EXPECT_EQ(std::string(fs.name), name);
  EXPECT_TRUE(std::filesystem::exists(kit_file_spec_path(fs)));

  char path[1024];
  // Passed in as the starting folder and overwritten with the choice: it goes in as root and must
  // come back as the Cyrillic folder inside it.
  std::snprintf(path, sizeof path, "%s", root.c_str());
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(box, nullptr);
    box->setDirectory(QFile::decodeName(folder.c_str()));
    static_cast<QDialog*>(box)->accept();
  });
  ASSERT_EQ(xvt_dm_post_folder_browse("Where?", path, sizeof path), FL_OK);
  EXPECT_EQ(std::string(path), folder);
  std::filesystem::remove_all(root);
}

}  // namespace

namespace {

// The user maximizes and resizes the task window, activates a dialog;
// the desktop asks the program to quit, refused once, then granted. Each
// step starts when the event of the one before arrived.
struct EventsRun {
  // 0 before the start, 1 maximizing, 2 resizing, 3 activating Alpha, 4 once Alpha has the focus.
  // A handler branch acts only in its own step, so stray events in between change nothing.
  int step = 0;
  // The answer to the desktop's quit request: while false, E_QUIT is just logged, which refuses
  // it; once true, the handler allows it.
  bool grant = false;
  WINDOW task = NULL_WIN, alpha = NULL_WIN, beta = NULL_WIN;
  std::vector<std::string> log;
  std::vector<std::string> focus_log;  // E_FOCUS once the user's step began
  // Starts at the value the test rejects, as do the two flags below, so a run that never reaches
  // the quit step fails instead of passing by default.
  BOOLEAN first_quit = TRUE;
  bool still_running = false;
  bool quit_accepted = false;
};
EventsRun g_events;

// Alpha and beta are stored only after their creation calls return, so an event sent during
// creation is named "other".
std::string NameOf(WINDOW win) {
  if (win == g_events.task) return "task";
  if (win == g_events.alpha) return "alpha";
  if (win == g_events.beta) return "beta";
  return "other";
}

long EventsHandler(WINDOW win, EVENT* ev) {
  EventsRun& run = g_events;
  switch (ev->type) {
    case E_FOCUS:
      // Focus changes while the windows are first being opened are left out; only those caused by
      // activating Alpha count.
      if (run.step == 3) run.focus_log.push_back(NameOf(win) + " " + std::to_string(ev->v.focus.active));
      if (run.step == 3 && win == run.alpha && ev->v.focus.active) {
        // Moving on before the quit requests closes the focus log and keeps this branch from
        // running twice.
        run.step = 4;
        EXPECT_EQ(xvt_scr_get_focus_vobj(), run.alpha);
        // The request comes back into this handler as E_QUIT before it returns. As grant is still
        // false, it logs "quit query 1" and the result is FALSE.
        run.first_quit = kit_request_quit();
        run.still_running = xvt_vobj_is_valid(run.task) != FALSE;
        run.grant = true;
        // The platform's request to end the application.
        QEvent quit(QEvent::Quit);
        // Sent synchronously, so E_QUIT has been answered, this time with grant set, when the next
        // line looks at whether the event was accepted.
        QCoreApplication::sendEvent(qApp, &quit);
        run.quit_accepted = quit.isAccepted();
      }
      break;
    case E_SIZE: {
      if (win != run.task) break;
      RCT client{};
      // Whatever size the event reports, the client rectangle must already agree with it when the
      // handler runs.
      xvt_vobj_get_client_rect(win, &client);
      EXPECT_EQ(client.right, ev->v.width);
      EXPECT_EQ(client.bottom, ev->v.height);
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      const QWidget* top = Native(win);
      // A size event can arrive before the window has reached its final size, so the step waits
      // until the frame covers the available screen.
      if (run.step == 1 && top->isMaximized() && top->frameGeometry().size() == screen.size()) {
        run.log.push_back("maximized");
        // Set before the two calls below, because they may send E_SIZE into this handler again
        // before they return. A size from showNormal that is not 600 wide matches neither branch
        // and is passed over.
        run.step = 2;
        Native(win)->showNormal();
        Native(win)->resize(600, 400);
      } else if (run.step == 2 && ev->v.width == 600) {
        run.log.push_back("resized " + std::to_string(ev->v.width) + "x" + std::to_string(ev->v.height));
        run.step = 3;
        Native(run.alpha)->activateWindow();
      }
      break;
    }
    case E_QUIT:
      run.log.push_back(std::string("quit query ") + (ev->v.query ? "1" : "0"));
      if (run.grant) xvt_app_allow_quit();
      break;
    default:
      break;
  }
  return 0;
}

long EventsTask(WINDOW win, EVENT* ev) {
  if (ev->type == E_CREATE) {
    g_events.task = win;
    g_events.alpha = xvt_dlg_create_res(WD_MODELESS, 521, EM_ALL, EventsHandler, 0);
    g_events.beta = xvt_dlg_create_res(WD_MODELESS, 522, EM_ALL, EventsHandler, 0);
    // The user's steps begin from a posted event, after both dialogs exist and their handles are
    // stored.
    xvt_win_post_event(win, 1, nullptr);
  } else if (ev->type == E_USER && ev->v.user.id == 1) {
    g_events.step = 1;
    Native(win)->showMaximized();
  } else {
    // The task window shares the dialogs' handler for the rest, which is how its E_SIZE and E_QUIT
    // get there.
    EventsHandler(win, ev);
  }
  return 0;
}

TEST(QtBackend, DesktopAndUserEvents) {
  UseQt();
  xvt_res_register_dialog({521, W_DIALOG, "Alpha", 10, 10, 80, 40, 0, {}});
  xvt_res_register_dialog({522, W_DIALOG, "Beta", 100, 10, 80, 40, 0, {}});
  g_events = {};
  XVT_CONFIG config;
  config.menu_bar_ID = 1199;  // none
  xvt_app_create(0, nullptr, 0, EventsTask, &config);
  // Both quit requests arrive as queries, the refused one and the granted one, so the same entry
  // appears twice.
  EXPECT_EQ(g_events.log, (std::vector<std::string>{"maximized", "resized 600x400", "quit query 1",
                                                    "quit query 1"}));
  EXPECT_FALSE(g_events.first_quit);
  EXPECT_TRUE(g_events.still_running);
  EXPECT_TRUE(g_events.quit_accepted);
  // The window that was active hears it lost the focus, then Alpha that
  // it got it.
  ASSERT_EQ(g_events.focus_log.size(), 2u);
  // Which window was active before is left open; the entry only has to end in 0, the flag for
  // losing the focus.
  EXPECT_EQ(g_events.focus_log[0].back(), '0');
  EXPECT_EQ(g_events.focus_log[1], "alpha 1");
}

}  // namespace

namespace {

// The log preferences dialog's controls, sizes and texts (dialog units).
const KIT_WINDOW_RES kPrefsLike{
    611, W_DIALOG, "Log file preferences", 0, 0, 330, 290, 0,
    {
        {22, WC_TEXT, "", 8, 4, 314, 18},
        {8, WC_GROUPBOX, "Backup", 6, 24, 318, 58},
        {4, WC_CHECKBOX, "&Make a backup of your log file before", 12, 34, 300, 10},
        {5, WC_CHECKBOX, "Make a &backup of your Velmarine before", 12, 46, 300, 10},
        {6, WC_BUTTON, "&Directory for the backup", 12, 62, 100, 14},
        {7, WC_EDIT, "", 118, 62, 200, 14},
        {13, WC_GROUPBOX, "Additions", 6, 86, 318, 66},
        {9, WC_CHECKBOX, "Yes, the &language in the log file is the same as the first language of the repertory",
         12, 96, 306, 10},
        {10, WC_CHECKBOX, "Yes, I want to automatically add the symptoms not &found", 12, 108, 306, 10},
        {11, WC_CHECKBOX, "Yes, I want to append &notes to existing notes", 12, 120, 306, 10},
        {12, WC_CHECKBOX, "Yes, I want to &keep the operations in my own log file", 12, 132, 306, 10},
        {20, WC_GROUPBOX, "Files", 6, 156, 318, 72},
        {14, WC_BUTTON, "File name for &statistics", 12, 166, 100, 14},
        {17, WC_EDIT, "", 118, 166, 200, 14},
        {15, WC_BUTTON, "File name for &errors", 12, 186, 100, 14},
        {18, WC_EDIT, "", 118, 186, 200, 14},
        {16, WC_BUTTON, "File name for &text log file", 12, 206, 100, 14},
        {19, WC_EDIT, "", 118, 206, 200, 14},
        {21, WC_CHECKBOX, "Yes, I want to &check if my Velmarine contains some double notes", 12, 236, 306, 10},
        {1, WC_BUTTON, "OK", 60, 262, 60, 16, CTL_FLAG_DEFAULT},
        {2, WC_BUTTON, "Cancel", 135, 262, 60, 16, CTL_FLAG_CANCEL},
        {3, WC_BUTTON, "&Help", 210, 262, 60, 16},
    }};

// The text as drawn: a single "&" marks the mnemonic and takes no room.
QString Drawn(QString text) {
  // Doubled ampersands are parked as a control character first, or the removal would take them
  // too. "A && &B" becomes "A", the mark, "&B", then loses its single "&", and ends as "A & B".
  text.replace("&&", QString(QChar(0x1)));
  text.remove('&');
  text.replace(QChar(0x1), '&');
  return text;
}

// The room a control leaves its text, by the style's own measures.
int TextRoom(QWidget* w) {
  QStyle* style = w->style();
  if (auto* check = qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton option;
    option.initFrom(check);
    // The label gets what the indicator and the gap beside it leave over: with a width of 300, an
    // indicator of 16 and a gap of 6, that is 278.
    return check->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, &option, check) -
           style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, check);
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(button);
    // Margin and frame count on both sides, hence twice: a button 100 wide with a margin of 6 and
    // a frame of 2 leaves 84.
    return button->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) -
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
  }
  return w->width();
}

// Kept apart from the window handler because it uses ASSERT, which needs a function returning
// void.
void CheckTextsFit() {
  const WINDOW dlg = xvt_dlg_create_res(WD_MODELESS, 611, EM_ALL, [](WINDOW, EVENT*) -> long { return 0; }, 0);
  ASSERT_NE(dlg, NULL_WIN);
  // Control 22 has an empty text in the resource and would fit trivially; this sentence gives it
  // something to measure.
  xvt_vobj_set_title(xvt_win_get_ctl(dlg, 22),
                     "Choose how the log file is read and what is kept of it before the update starts.");
  int checked = 0;
  for (const KIT_CONTROL_RES& res : kPrefsLike.controls) {
    QWidget* w = Native(xvt_win_get_ctl(dlg, res.id));
    ASSERT_NE(w, nullptr) << res.id;
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    else if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    else continue;  // edits and group boxes
    // Measured with the widget's own font, in pixels, the same unit as TextRoom.
    const int needed = w->fontMetrics().horizontalAdvance(Drawn(text));
    EXPECT_LE(needed, TextRoom(w)) << res.id << " \"" << res.text << "\" is cut";
    ++checked;
  }
  // One text, seven check boxes and seven buttons out of 22 controls. The count catches a widget
  // of an unexpected class, which the loop would otherwise skip in silence. Adjust it when the
  // table changes.
  EXPECT_EQ(checked, 15);
  EXPECT_TRUE(kit_save_window_png(dlg, Picture("kit_log_prefs_dialog.png").c_str()));
}

TEST(QtBackend, DialogTextsFitTheirControls) {
  UseQt();
  xvt_res_register_dialog(kPrefsLike);
  XVT_CONFIG config;
  config.menu_bar_ID = 1199;  // none
  xvt_app_create(0, nullptr, 0, [](WINDOW, EVENT* ev) -> long {
    if (ev->type == E_CREATE) {
      CheckTextsFit();
      // Reached even when an ASSERT in CheckTextsFit gives up early, as that leaves only that
      // function, so the application still ends.
      xvt_app_destroy();
    }
    return 0;
  }, &config);
}

}  // namespace
