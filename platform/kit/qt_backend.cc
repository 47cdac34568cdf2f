// The Qt 6 Widgets back-end: a real task window with its menu bar, dialogs
// laid out from the resources, Qt's message, file and folder boxes.
//
// Each window paints from a picture of its own that the drawing calls fill,
// so a handler may draw at any time, not only inside a paint event.
// Widgets of a destroyed window are hidden at once and deleted later: a
// handler may destroy the window whose button it is answering.
//
// The program's texts are Windows-1252 both ways; paths are the file
// system's bytes, handed to Qt as its file names.
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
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
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QSignalBlocker>
#include <QUrl>
#include <cstdio>
#include <map>
#include <set>

#include "core.h"
#include "cp1252.h"
#include "win.h"

namespace kit {
namespace {

QColor ToQColor(COLOR c) {
  return QColor(static_cast<int>(XVT_COLOR_GET_RED(c)), static_cast<int>(XVT_COLOR_GET_GREEN(c)),
                static_cast<int>(XVT_COLOR_GET_BLUE(c)));
}

// Texts: the program's Windows-1252 to Qt and back.
QString Q(std::string_view s) { return QString::fromStdU16String(Cp1252ToUtf16(s)); }
std::string S(const QString& s) { return Cp1252FromUtf16(s.toStdU16String()); }

// Paths: the file system's bytes, as Qt names files.
QString QPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string SPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What the user typed, as the program keeps it. A character Windows-1252
// lacks becomes '?' in the field too, so the user sees what is kept.
std::string Typed(QLineEdit* edit, const QString& text) {
  std::string kept = S(text);
  const QString shown = Q(kept);
  if (shown != text) {
    // The cursor is counted in the converted text before it, so it stays at the same place even
    // where the conversion changes the length.
    const int cursor = static_cast<int>(S(text.left(edit->cursorPosition())).size());
    // Without the block, setText would emit textChanged, and a combo box's editTextChanged would
    // lead back into this function.
    const QSignalBlocker block(edit);
    edit->setText(shown);
    edit->setCursorPosition(cursor);
  }
  return kept;
}

// Builds Qt's filter syntax, with ";;" between the filters: the text "Logs" with "*.log" and
// "*.txt" becomes "Logs (*.log *.txt)". Without a text the patterns stand alone, and empty
// patterns are dropped.
QString NameFilters(const std::vector<KIT_FILE_FILTER>& filters) {
  QStringList out;
  for (const KIT_FILE_FILTER& filter : filters) {
    QStringList patterns;
    for (const std::string& pattern : filter.patterns) {
      if (!pattern.empty()) patterns << QPath(pattern);
    }
    const QString text = Q(kit_file_filter_label({filter.text, {}}));
    out << (text.isEmpty() ? patterns.join(' ') : text + " (" + patterns.join(' ') + ")");
  }
  return out.join(";;");
}

// Resource texts mark mnemonics with "&", localized ones with "~".
QString ButtonText(const std::string& text) {
  QString out = Q(text);
  // Qt's buttons know only "&" as the mnemonic mark, so "~Save" becomes "&Save".
  out.replace('~', '&');
  return out;
}
// Labels show no mnemonics, so single marks are dropped and a doubled "&" gives one: "&Name"
// becomes "Name" and "R&&D" becomes "R&D". A mark at the very end has nothing to underline and
// stays as text.
QString LabelText(const std::string& text) {
  QString out;
  const QString in = Q(text);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if ((in[i] == '&' || in[i] == '~') && i + 1 < in.size() && in[i + 1] != in[i]) continue;
    out += in[i];
    if ((in[i] == '&') && i + 1 < in.size() && in[i + 1] == '&') ++i;
  }
  return out;
}

QFont ToQFont(const Font& f) {
  QFont font(Q(f.family), f.size);
  font.setBold(f.style & XVT_FS_BOLD);
  font.setItalic(f.style & XVT_FS_ITALIC);
  font.setUnderline(f.style & XVT_FS_UNDERLINE);
  font.setStrikeOut(f.style & XVT_FS_STRIKEOUT);
  return font;
}

// Gives the character code the handler gets. The named keys are mapped by hand, as their text from
// Qt can be empty or differ; other keys give the first UTF-16 unit of their text. A key without
// text, such as Shift alone, gives 0, and KeyToHandler drops it.
int KeyOf(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    default: break;
  }
  const QString text = e->text();
  return text.isEmpty() ? 0 : text[0].unicode();
}

// The client area: paints the window's picture; mouse clicks reach the
// handler.
class Canvas : public QWidget {
 public:
  Canvas(uintptr_t handle, QWidget* parent) : QWidget(parent), handle_(handle) {}
  // Null until the first resize event makes it; from then on resizeEvent keeps it at the widget's
  // size.
  QImage image;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!image.isNull()) p.drawImage(0, 0, image);
  }
  void resizeEvent(QResizeEvent*) override {
    // The old picture is copied to the top left corner of a new one, so what was drawn survives a
    // resize until the program draws again. New area is light gray, and the picture is at least 1
    // by 1, since a QImage of no size is null and cannot be painted on.
    QImage grown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    grown.fill(Qt::lightGray);
    if (!image.isNull()) {
      QPainter p(&grown);
      p.drawImage(0, 0, image);
    }
    image = grown;
    const uintptr_t handle = handle_;
    // A size the program did not ask for is the user's or the window
    // system's (a maximize): the window hears of it.
    bool resized = false;
    if (Obj* obj = FindHandle(handle)) {
      const QPoint corner = mapToGlobal(QPoint(0, 0));
      // Sizes are compared, not positions. A size the program set is already in rect, so that
      // resize sends only E_UPDATE and no size event.
      if (width() != obj->rect.right - obj->rect.left || height() != obj->rect.bottom - obj->rect.top) {
        obj->rect = RCT{static_cast<short>(corner.y()), static_cast<short>(corner.x()),
                        static_cast<short>(corner.y() + height()), static_cast<short>(corner.x() + width())};
        resized = true;
      }
    }
    // Queued, as a resize can arrive in the middle of a back-end call and the handler must not run
    // inside it. The lambda holds the handle and not the widget, which may be gone by then. The
    // size goes out first, so the handler draws for the new one.
    QMetaObject::invokeMethod(
        qApp,
        [handle, resized] {
          if (resized) SendSize(handle);
          SendSimple(handle, E_UPDATE);
        },
        Qt::QueuedConnection);
  }
  void mousePressEvent(QMouseEvent* e) override {
    EVENT ev;
    ev.type = E_MOUSE_DOWN;
    // PNT takes the vertical value first. The position is relative to the canvas, which is the
    // client area.
    ev.v.mouse.where = PNT{static_cast<short>(e->position().y()), static_cast<short>(e->position().x())};
    ev.v.mouse.button = e->button() == Qt::RightButton ? 1 : 0;
    Deliver(handle_, ev);
  }

 private:
  uintptr_t handle_;
};

// Both window classes send their keys here. Qt passes a key up to the window when the focused
// control has not used it, so ordinary typing in an edit field does not arrive.
void KeyToHandler(uintptr_t handle, QKeyEvent* e) {
  const int ch = KeyOf(e);
  Obj* win = FindHandle(handle);
  if (win == nullptr || ch == 0) return;
  if (ch == 13) {
    // Enter presses the default button, as in the system's dialogs.
    for (uintptr_t h : win->controls) {
      Obj* ctl = FindHandle(h);
      // A disabled default button is passed over; if no other is found, Enter goes on to the
      // handler as character 13.
      if (ctl != nullptr && (ctl->flags & CTL_FLAG_DEFAULT) && ctl->enabled) {
        SendControl(*ctl, false);
        // Return at once: the handler may have destroyed the window, and with it the list this
        // loop walks.
        return;
      }
    }
  }
  EVENT ev;
  ev.type = E_CHAR;
  ev.v.chr.ch = ch;
  ev.v.chr.shift = (e->modifiers() & Qt::ShiftModifier) ? TRUE : FALSE;
  ev.v.chr.control = (e->modifiers() & Qt::ControlModifier) ? TRUE : FALSE;
  ev.v.chr.alt = (e->modifiers() & Qt::AltModifier) ? TRUE : FALSE;
  Deliver(handle, ev);
}

// Windows the program asked Qt to activate that Qt has not yet reported
// active: their activation is the program's own (it told its handlers
// already), not the user's.
std::set<uintptr_t>& Requested() {
  // FocusSet adds handles; ActivationToHandler and Destroyed take them out. While the set is not
  // empty, deactivations are not reported.
  static std::set<uintptr_t> requested;
  return requested;
}

// When the program moves from window A to B, FocusSet has put B in the set: A's deactivation is
// then silent, and B's activation removes B and is silent too. When the user clicks B, the set is
// empty and both changes go to UserActivated.
void ActivationToHandler(uintptr_t handle, bool active) {
  if (active) {
    if (Requested().erase(handle) != 0) return;
    // The user's choice: whatever the program asked before is over.
    Requested().clear();
    UserActivated(handle, true);
  } else if (Requested().empty()) {
    UserActivated(handle, false);
  }
}

// The top-level widget of windows other than the task window. It turns Qt's close, key, resize and
// activation events into the toolkit's calls, by handle.
class TopWindow : public QWidget {
 public:
  explicit TopWindow(uintptr_t handle) : QWidget(nullptr, Qt::Window), handle_(handle) {}
  // Set by Created after construction, hence the null test in resizeEvent.
  Canvas* canvas = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The handler decides whether the window goes.
    e->ignore();
    SendSimple(handle_, E_CLOSE);
  }
  void keyPressEvent(QKeyEvent* e) override { KeyToHandler(handle_, e); }
  void resizeEvent(QResizeEvent*) override {
    // The client area is the whole window.
    if (canvas != nullptr) canvas->setGeometry(rect());
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange) ActivationToHandler(handle_, isActiveWindow());
    QWidget::changeEvent(e);
  }

 private:
  uintptr_t handle_;
};

// The task window's widget. Its canvas is the central widget, so QMainWindow lays it out below the
// menu bar and no resizeEvent is needed here.
class TaskWindow : public QMainWindow {
 public:
  explicit TaskWindow(uintptr_t handle) : handle_(handle) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    SendSimple(handle_, E_CLOSE);
  }
  void keyPressEvent(QKeyEvent* e) override { KeyToHandler(handle_, e); }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange) ActivationToHandler(handle_, isActiveWindow());
    QMainWindow::changeEvent(e);
  }

 private:
  uintptr_t handle_;
};

// The desktop's request to quit (the platform's termination request, a
// session's end) reaches the application as QEvent::Quit: it becomes the
// program's quit query instead of closing every window.
class QuitFilter : public QObject {
 protected:
  bool eventFilter(QObject* target, QEvent* e) override {
    // A filter on the application object sees the events of other objects too, so both the type
    // and the target are tested.
    if (e->type() != QEvent::Quit || target != qApp) return false;
    // The accepted flag carries the program's answer back to Qt: a refusal leaves the event
    // ignored. Returning true keeps Qt from handling the event itself.
    e->setAccepted(kit_request_quit() != FALSE);
    return true;
  }
};

// The Qt side of one window. The canvas is a child of top and the controls are children of the
// canvas, so deleting top deletes them as well; the pointers here own nothing by themselves.
struct Peer {
  QWidget* top = nullptr;
  Canvas* canvas = nullptr;
  std::map<uintptr_t, QWidget*> controls;
};

// Mirrors the toolkit's objects in Qt widgets. The toolkit changes an Obj and then calls a method
// here, which copies the new state to the widget with its signals blocked where they would echo
// back. User actions go the other way: a widget's signal looks up the Obj by its handle, updates
// it and sends the event.
class QtBackend final : public Backend {
 public:
  QtBackend() {
    if (QApplication::instance() == nullptr) {
      // QApplication keeps references to argc and argv for its whole life, so they must outlive
      // this constructor.
      static int argc = 1;
      static char name[] = "kalvane";
      static char* argv[] = {name, nullptr};
      app_ = std::make_unique<QApplication>(argc, argv);
    }
    // The program decides when it ends; Qt must not start a quit because no window is left open.
    QApplication::setQuitOnLastWindowClosed(false);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // QRect's right and bottom are the last pixels inside, RECT's are one past: an area 1920
      // wide from 0 has right() 1919 and is stored as 1920.
      WinSetWorkArea(RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1});
    }
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
      // Only the change to active is passed on, and only once there is a task window to receive
      // it.
      if (s != Qt::ApplicationActive || Task() == nullptr) return;
      EVENT ev;
      ev.type = E_ACTIVATE;
      ev.v.activate.active = TRUE;
      Deliver(Task()->handle, ev);
    });
    quit_filter_ = std::make_unique<QuitFilter>();
    qApp->installEventFilter(quit_filter_.get());
    // A session manager asks before it ends the session: a refusal cancels
    // the logout. A grant ends nothing yet; the session's end follows as
    // QEvent::Quit and asks again, as the program may have started a task
    // meanwhile.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, quit_filter_.get(),
                     [](QSessionManager& manager) {
                       // Without leave to interact the program cannot ask the user, so nothing is
                       // asked and nothing is cancelled.
                       if (!manager.allowsInteraction()) return;
                       if (!AskQuit()) manager.cancel();
                       // Given back after either answer, so that other programs in the session get
                       // their turn to interact.
                       manager.release();
                     });
  }
  ~QtBackend() override {
    // The application may have ended before this object; qApp is then null.
    if (QCoreApplication::instance() != nullptr) qApp->removeEventFilter(quit_filter_.get());
    // The widgets go here, in the body, while app_ still lives: Qt needs its application object
    // for as long as widgets exist.
    for (auto& [h, peer] : peers_) delete peer.top;
    peers_.clear();
  }

  const char* name() const override { return "qt"; }

  void AppStarting(int, char**) override {}
  // Windows closed near the end still wait in deleteLater, and no event loop will run to delete
  // them. This carries out the pending deletions.
  void AppEnded() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  void RunLoop(const std::function<bool()>& done, Obj*) override {
    // A loop of its own, so calls can nest. The condition is tested before each wait, and the wait
    // sleeps until an event comes; a condition that changes without an event needs Wake to be
    // noticed.
    QEventLoop loop;
    while (!done()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
  void ProcessPending() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  void Wake() override {
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
  }
  void Post(std::function<void()> fn) override {
    // Queued even when called from the same thread: fn runs from the event loop, after the current
    // handler has returned.
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
  }

  // Builds the widget tree for a window whose controls are already in win.controls. Nothing is
  // shown here; VisibleChanged does that.
  void Created(Obj& win) override {
    Peer& peer = peers_[win.handle];
    if (win.kind == ObjKind::Task) {
      auto* main = new TaskWindow(win.handle);
      peer.top = main;
      peer.canvas = new Canvas(win.handle, main);
      main->setCentralWidget(peer.canvas);
      BuildMenu(win, main);
      BuildAccelerators(main);
    } else {
      auto* top = new TopWindow(win.handle);
      peer.top = top;
      peer.canvas = new Canvas(win.handle, peer.top);
      top->canvas = peer.canvas;
      // Set before the window is first shown, as Qt does not apply a change of modality to a
      // visible window until it is shown again.
      if (win.modal) peer.top->setWindowModality(Qt::ApplicationModal);
    }
    peer.top->setWindowTitle(Q(win.title));
    Place(win, peer);
    for (uintptr_t h : win.controls) {
      if (Obj* ctl = FindHandle(h)) MakeControl(*ctl, peer);
    }
  }

  void CreateDone(Obj& win) override { Invalidate(win); }

  void Destroyed(Obj& win) override {
    auto it = peers_.find(win.handle);
    if (it == peers_.end()) return;
    it->second.top->hide();
    it->second.top->deleteLater();
    // With the peer gone, later calls for this handle find no widget and do nothing, even while
    // the widgets still wait for their deletion.
    peers_.erase(it);
    // A handle left behind would keep the set from being empty, and ActivationToHandler would then
    // hold back the deactivations of other windows.
    Requested().erase(win.handle);
  }

  void TitleChanged(Obj& obj) override {
    if (obj.kind != ObjKind::Control) {
      if (Peer* peer = PeerOf(obj)) peer->top->setWindowTitle(Q(obj.title));
      return;
    }
    QWidget* w = Widget(obj);
    if (w == nullptr) return;
    // The text comes from the program, so the widget must not report it as the user's typing.
    const QSignalBlocker block(w);
    // The widget's class picks the setter. Lists and combo boxes without an edit field have no
    // text of their own and are left alone.
    if (auto* label = dynamic_cast<QLabel*>(w)) label->setText(LabelText(obj.title));
    else if (auto* edit = dynamic_cast<QLineEdit*>(w)) edit->setText(Q(obj.title));
    else if (auto* button = dynamic_cast<QAbstractButton*>(w)) button->setText(ButtonText(obj.title));
    else if (auto* group = dynamic_cast<QGroupBox*>(w)) group->setTitle(LabelText(obj.title));
    else if (auto* combo = dynamic_cast<QComboBox*>(w); combo != nullptr && combo->isEditable()) {
      combo->setEditText(Q(obj.title));
    }
  }

  void VisibleChanged(Obj& obj) override {
    if (obj.kind == ObjKind::Control) {
      if (QWidget* w = Widget(obj)) w->setVisible(obj.visible);
      return;
    }
    Peer* peer = PeerOf(obj);
    if (peer == nullptr) return;
    if (!obj.visible) {
      peer->top->hide();
      return;
    }
    if (obj.kind == ObjKind::Task) {
      // count comes first because operator[] would add an entry for a missing attribute. If both
      // style bits are set, iconized wins.
      const long style = obj.attrs.count(ATTR_TASKWIN_STYLE) ? obj.attrs[ATTR_TASKWIN_STYLE] : 0;
      if (style & WSF_ICONIZED) peer->top->showMinimized();
      else if (style & WSF_MAXIMIZED) peer->top->showMaximized();
      else peer->top->show();
    } else {
      peer->top->show();
    }
  }

  void EnabledChanged(Obj& obj) override {
    if (QWidget* w = obj.kind == ObjKind::Control ? Widget(obj) : TopOf(obj)) w->setEnabled(obj.enabled);
  }

  void Moved(Obj& obj) override {
    if (obj.kind == ObjKind::Control) {
      if (QWidget* w = Widget(obj)) w->setGeometry(Geometry(obj.rect));
    } else if (Peer* peer = PeerOf(obj)) {
      Place(obj, *peer);
    }
  }

  void CheckChanged(Obj& ctl) override {
    if (auto* box = dynamic_cast<QAbstractButton*>(Widget(ctl))) {
      const QSignalBlocker block(box);
      box->setChecked(ctl.checked);
    }
  }

  // Rebuilds the widget's lines from ctl.items, whatever the change was. clear() also loses the
  // selection and the edit text, so the text is put back from the title and the marks by
  // SelectionChanged at the end.
  void ListChanged(Obj& ctl) override {
    QWidget* w = Widget(ctl);
    if (w == nullptr) return;
    const QSignalBlocker block(w);
    QStringList items;
    for (const auto& item : ctl.items) items << Q(item);
    if (auto* list = dynamic_cast<QListWidget*>(w)) {
      list->clear();
      list->addItems(items);
    } else if (auto* combo = dynamic_cast<QComboBox*>(w)) {
      const QString text = combo->currentText();
      combo->clear();
      combo->addItems(items);
      if (combo->isEditable()) combo->setEditText(Q(ctl.title));
      else combo->setCurrentIndex(-1);
      (void)text;
    }
    SelectionChanged(ctl);
  }

  void SelectionChanged(Obj& ctl) override {
    QWidget* w = Widget(ctl);
    if (w == nullptr) return;
    const QSignalBlocker block(w);
    if (auto* list = dynamic_cast<QListWidget*>(w)) {
      // Bounded by both counts, so a widget and a selection vector of different lengths cause no
      // access past either end.
      for (int i = 0; i < list->count() && static_cast<size_t>(i) < ctl.selected.size(); ++i) {
        list->item(i)->setSelected(ctl.selected[static_cast<size_t>(i)]);
      }
    } else if (auto* combo = dynamic_cast<QComboBox*>(w)) {
      // A combo box shows one line: the last marked one, or none with -1.
      int index = -1;
      for (size_t i = 0; i < ctl.selected.size(); ++i) {
        if (ctl.selected[i]) index = static_cast<int>(i);
      }
      combo->setCurrentIndex(index);
      // setCurrentIndex has replaced the edit text by the line's text, or emptied it for -1. The
      // title is what the program knows as the text, so it goes back in last.
      if (combo->isEditable()) combo->setEditText(Q(ctl.title));
    }
  }

  void FontChanged(Obj& ctl) override {
    QWidget* w = Widget(ctl);
    if (w == nullptr) return;
    if (ctl.font) w->setFont(ToQFont(*ctl.font));
    if (auto it = ctl.colors.find(XVT_COLOR_FOREGROUND); it != ctl.colors.end()) {
      // Qt's widgets take their text color from different palette roles: labels from WindowText,
      // buttons from ButtonText, edit fields and lists from Text. Setting the three covers them
      // without asking for the class.
      QPalette palette = w->palette();
      palette.setColor(QPalette::WindowText, ToQColor(it->second));
      palette.setColor(QPalette::ButtonText, ToQColor(it->second));
      palette.setColor(QPalette::Text, ToQColor(it->second));
      w->setPalette(palette);
    }
  }

  void MenuChanged(Obj& task) override {
    Peer* peer = PeerOf(task);
    if (peer == nullptr) return;
    if (auto* main = dynamic_cast<QMainWindow*>(peer->top)) BuildMenu(task, main);
  }

  void FocusSet(Obj& obj) override {
    QWidget* w = obj.kind == ObjKind::Control ? Widget(obj) : TopOf(obj);
    if (w == nullptr) return;
    // The request is noted only when Qt will have a change to report. For a hidden or already
    // active window the handle could stay in the set and silence the user's own activations. A
    // control notes its parent, since activation is reported by window.
    if (QWidget* top = TopOf(obj); top != nullptr && top->isVisible() && !top->isActiveWindow()) {
      Requested().insert(obj.kind == ObjKind::Control ? obj.parent : obj.handle);
    }
    // Called on a control, this activates the window that holds it.
    w->activateWindow();
    w->setFocus();
  }

  void CursorSet(Obj& obj) override {
    QWidget* w = obj.kind == ObjKind::Control ? Widget(obj) : TopOf(obj);
    if (w == nullptr) return;
    w->setCursor(obj.cursor == CURSOR_WAIT    ? Qt::WaitCursor
                 : obj.cursor == CURSOR_IBEAM ? Qt::IBeamCursor
                 : obj.cursor == CURSOR_CROSS ? Qt::CrossCursor
                                              : Qt::ArrowCursor);
  }

  void Invalidate(Obj& win) override {
    const uintptr_t handle = win.handle;
    // Asks the program to draw again, which the canvas's update() does not: that only shows the
    // existing picture once more. It is posted, so the handler does not run inside the call that
    // invalidated.
    Post([handle] { SendSimple(handle, E_UPDATE); });
  }

  void Clear(Obj& win, COLOR color) override {
    if (Canvas* c = CanvasOf(win)) {
      c->image.fill(ToQColor(color));
      c->update();
    }
  }

  void Rect(Obj& win, const RCT& r) override {
    Canvas* c = CanvasOf(win);
    if (c == nullptr) return;
    QPainter p(&c->image);
    SetPen(p, win.draw.pen);
    if (win.draw.brush.pat == PAT_SOLID) p.setBrush(ToQColor(win.draw.brush.color));
    else p.setBrush(Qt::NoBrush);
    // RCT's right and bottom lie one past the area: left 10 and right 20 cover the pixels 10 to
    // 19.
    const QRect rect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    // Without an outline the fill covers the rectangle exactly. drawRect with a one-pixel pen
    // reaches one pixel further than the width it is given, so the rectangle is made one smaller:
    // in the example above the outline still ends at 19.
    if (win.draw.pen.pat == PAT_HOLLOW) p.fillRect(rect, p.brush());
    else p.drawRect(rect.adjusted(0, 0, -1, -1));
    c->update();
  }

  void Line(Obj& win, PNT from, PNT to) override {
    Canvas* c = CanvasOf(win);
    if (c == nullptr) return;
    QPainter p(&c->image);
    SetPen(p, win.draw.pen);
    p.drawLine(from.h, from.v, to.h, to.v);
    c->update();
  }

  void Text(Obj& win, int x, int y, const std::string& text) override {
    Canvas* c = CanvasOf(win);
    if (c == nullptr) return;
    QPainter p(&c->image);
    if (win.draw.font) p.setFont(ToQFont(*win.draw.font));
    p.setPen(ToQColor(win.draw.fore));
    // Qt takes y as the text's baseline, not its top.
    p.drawText(x, y, Q(text));
    c->update();
  }

  int TextWidth(Obj& win, const std::string& text) override {
    const std::optional<Font>& f = win.font ? win.font : win.draw.font;
    const QFontMetrics metrics(f ? ToQFont(*f) : QApplication::font());
    return metrics.horizontalAdvance(Q(text));
  }

  void Image(Obj& win, const ImageData& image, const RCT& dest, const RCT& source) override {
    Canvas* c = CanvasOf(win);
    if (c == nullptr) return;
    // This QImage does not copy: it reads image.pixels in place, in rows of width * 4 bytes
    // without padding, so the pixels must stay unchanged until drawImage is done.
    const QImage picture(reinterpret_cast<const uchar*>(image.pixels.data()), image.width,
                         image.height, image.width * 4, QImage::Format_ARGB32);
    QPainter p(&c->image);
    // Both rectangles lose one at the right and bottom, as in Rect. If their sizes differ, Qt
    // scales the picture to the destination.
    p.drawImage(QRect(QPoint(dest.left, dest.top), QPoint(dest.right - 1, dest.bottom - 1)), picture,
                QRect(QPoint(source.left, source.top), QPoint(source.right - 1, source.bottom - 1)));
    c->update();
  }

  void Note(const char* kind, const std::string& text) override {
    const std::string k = kind;
    if (k == "error") QMessageBox::critical(ActiveTop(), QString(), Q(text));
    else if (k == "warning") QMessageBox::warning(ActiveTop(), QString(), Q(text));
    else QMessageBox::information(ActiveTop(), QString(), Q(text));
  }

  int Ask(const std::string& text, const std::vector<std::string>& buttons) override {
    return Choice(text, "", buttons, QMessageBox::Question);
  }

  std::optional<std::string> Prompt(const std::string& text, const std::string& def,
                                    size_t max_len) override {
    QInputDialog dialog(ActiveTop());
    dialog.setLabelText(Q(text));
    dialog.setTextValue(Q(def));
    // QInputDialog has no limit of its own, so the limit is set on the edit field inside it. A
    // default text longer than max_len is cut to fit.
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(static_cast<int>(max_len));
    // Cancelling gives no value, which callers can tell from an empty text that was accepted.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return S(dialog.textValue());
  }

  void Fatal(const std::string& text) override {
    QMessageBox::critical(ActiveTop(), QString(), Q(text));
  }

  FL_STATUS FileBox(bool save, const std::string& prompt, const std::string& dir,
                    const std::string& name, const std::vector<KIT_FILE_FILTER>& filters,
                    std::string* path) override {
    // The name is proposed inside the folder: "/tmp" and "a.txt" start at "/tmp/a.txt". Without a
    // folder the name stands alone.
    const QString start = QPath(dir.empty() ? name : dir + "/" + name);
    const QString filter = NameFilters(filters);
    const QString chosen = save ? QFileDialog::getSaveFileName(ActiveTop(), Q(prompt), start, filter)
                                : QFileDialog::getOpenFileName(ActiveTop(), Q(prompt), start, filter);
    // Qt reports a cancelled box as an empty name; *path then keeps its old value.
    if (chosen.isEmpty()) return FL_CANCEL;
    *path = SPath(chosen);
    return FL_OK;
  }

  FL_STATUS FolderBox(const std::string& title, const std::string& start,
                      std::string* path) override {
    const QString chosen = QFileDialog::getExistingDirectory(ActiveTop(), Q(title), QPath(start));
    if (chosen.isEmpty()) return FL_CANCEL;
    *path = SPath(chosen);
    return FL_OK;
  }

  int SystemBox(const std::string& text, const std::string& title,
                const std::vector<std::string>& buttons, unsigned type) override {
    // Only the icon bits of type are used here; the buttons come from the list. A type with none
    // of the three tested icons shows the information icon.
    const unsigned icon = type & 0xF0;
    return Choice(text, title, buttons,
                  icon == MB_ICONERROR      ? QMessageBox::Critical
                  : icon == MB_ICONWARNING  ? QMessageBox::Warning
                  : icon == MB_ICONQUESTION ? QMessageBox::Question
                                            : QMessageBox::Information);
  }

  void ShowHelp(const std::string& file, long) override {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QPath(file)));
  }

  void Progress(const std::string&, const std::string&, int) override {}
  void Trace(std::string_view line) override {
    // A string_view need not end in a zero byte, so its length is passed along.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }

  bool SavePng(Obj& win, const std::string& path) override {
    QWidget* w = TopOf(win);
    // grab renders the window with its controls, not just the canvas's picture.
    return w != nullptr && w->grab().save(QPath(path), "PNG");
  }

  RCT Screen() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    // The whole screen, unlike the work area set in the constructor, with a fixed size for when
    // there is no screen.
    const QRect r = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    return RCT{static_cast<short>(r.top()), static_cast<short>(r.left()),
               static_cast<short>(r.bottom() + 1), static_cast<short>(r.right() + 1)};
  }

  long NativeHandle(Obj& obj) override {
    QWidget* w = obj.kind == ObjKind::Control ? Widget(obj) : TopOf(obj);
    // The value is the address of the QWidget, not a window system's id; it is 0 when there is no
    // widget.
    return reinterpret_cast<long>(w);
  }

  FontBase DialogFont() override {
    if (!font_base_) {
      // The dialogs show their texts in the application's font.
      const QFontMetrics metrics(QApplication::font());
      // The width is the average over the 52 letters, rounded to nearest by adding half of 52: 390
      // pixels give (390 + 26) / 52 = 8. Both values are at least 1. The result is kept, so a
      // later change of the application's font has no effect on it.
      const int letters = metrics.horizontalAdvance(
          QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
      font_base_ = FontBase{std::max(1, (letters + 26) / 52), std::max(1, metrics.height())};
    }
    return *font_base_;
  }

 private:
  static QRect Geometry(const RCT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

  static void SetPen(QPainter& p, const CPEN& pen) {
    if (pen.pat == PAT_HOLLOW) p.setPen(Qt::NoPen);
    else p.setPen(QPen(ToQColor(pen.color), pen.width));
  }

  Peer* PeerOf(const Obj& obj) {
    // A control has no peer of its own; it is found through its parent's. Null means the window
    // was not created here or is already destroyed, and callers then do nothing.
    auto it = peers_.find(obj.kind == ObjKind::Control ? obj.parent : obj.handle);
    return it == peers_.end() ? nullptr : &it->second;
  }
  QWidget* TopOf(const Obj& obj) {
    Peer* peer = PeerOf(obj);
    return peer != nullptr ? peer->top : nullptr;
  }
  Canvas* CanvasOf(const Obj& obj) {
    Peer* peer = PeerOf(obj);
    return peer != nullptr ? peer->canvas : nullptr;
  }
  QWidget* Widget(const Obj& ctl) {
    Peer* peer = PeerOf(ctl);
    if (peer == nullptr) return nullptr;
    auto it = peer->controls.find(ctl.handle);
    return it == peer->controls.end() ? nullptr : it->second;
  }
  // May be null when no window of the program is active; the boxes then open without a parent.
  QWidget* ActiveTop() { return QApplication::activeWindow(); }

  void Place(const Obj& win, Peer& peer) {
    const QRect g = Geometry(win.rect);
    if (win.kind == ObjKind::Task) {
      // The task window takes only its size from rect, at least 320 by 200, and its position is
      // left to the window system. Other windows are placed exactly, and their fixed size keeps
      // the user from resizing them.
      peer.top->resize(g.size().expandedTo(QSize(320, 200)));
    } else {
      peer.top->move(g.topLeft());
      peer.top->setFixedSize(g.size().expandedTo(QSize(1, 1)));
      peer.canvas->setGeometry(0, 0, g.width(), g.height());
    }
  }

  // Makes the widget for one control and connects its signals. The lambdas keep the handle and
  // look the object up at each signal, because a control may be destroyed while its widget still
  // waits for deletion.
  void MakeControl(Obj& ctl, Peer& peer) {
    const uintptr_t handle = ctl.handle;
    QWidget* w = nullptr;
    switch (ctl.ctl_kind) {
      case WC_TEXT:
      case WC_ICON: {
        auto* label = new QLabel(LabelText(ctl.title), peer.canvas);
        if (ctl.flags & CTL_FLAG_CENTERED) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        w = label;
        break;
      }
      case WC_EDIT: {
        auto* edit = new QLineEdit(Q(ctl.title), peer.canvas);
        if (ctl.flags & CTL_FLAG_READONLY) edit->setReadOnly(true);
        if (ctl.flags & CTL_FLAG_PASSWORD) edit->setEchoMode(QLineEdit::Password);
        // textEdited comes from the user's typing but not from setText, so titles set by the
        // program do not come back through here.
        QObject::connect(edit, &QLineEdit::textEdited, [handle, edit](const QString& text) {
          if (Obj* o = FindHandle(handle)) o->title = Typed(edit, text);
        });
        w = edit;
        break;
      }
      case WC_BUTTON: {
        auto* button = new QPushButton(ButtonText(ctl.title), peer.canvas);
        // Enter is handled by KeyToHandler through CTL_FLAG_DEFAULT, not by Qt's own rule for
        // default buttons.
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, [handle] {
          if (Obj* o = FindHandle(handle)) SendControl(*o, false);
        });
        w = button;
        break;
      }
      case WC_CHECKBOX:
      case WC_RADIOBUTTON: {
        QAbstractButton* box = ctl.ctl_kind == WC_CHECKBOX
                                   ? static_cast<QAbstractButton*>(new QCheckBox(ButtonText(ctl.title), peer.canvas))
                                   : new QRadioButton(ButtonText(ctl.title), peer.canvas);
        // Qt would otherwise uncheck the other radio buttons on the canvas by itself, and they
        // would no longer match the checked state in their objects.
        box->setAutoExclusive(false);
        // The handler turns the box over: a click only tells it.
        QObject::connect(box, &QAbstractButton::clicked, [handle, box] {
          Obj* o = FindHandle(handle);
          if (o == nullptr) return;
          {
            const QSignalBlocker block(box);
            // Qt has already turned the box over when clicked arrives, so it is set back to the
            // stored state until the handler changes that.
            box->setChecked(o->checked);
          }
          SendControl(*o, false);
        });
        w = box;
        break;
      }
      case WC_GROUPBOX:
        w = new QGroupBox(LabelText(ctl.title), peer.canvas);
        break;
      case WC_LISTBOX: {
        auto* list = new QListWidget(peer.canvas);
        list->setSelectionMode((ctl.flags & CTL_FLAG_MULTIPLE) ? QAbstractItemView::MultiSelection
                                                               : QAbstractItemView::SingleSelection);
        // The marks are copied to the object before the event goes out, so a handler that asks for
        // the selection gets the new one.
        QObject::connect(list, &QListWidget::itemSelectionChanged, [handle, list] {
          Obj* o = FindHandle(handle);
          if (o == nullptr) return;
          for (int i = 0; i < list->count() && static_cast<size_t>(i) < o->selected.size(); ++i) {
            o->selected[static_cast<size_t>(i)] = list->item(i)->isSelected();
          }
          SendControl(*o, false);
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, [handle](QListWidgetItem*) {
          if (Obj* o = FindHandle(handle)) SendControl(*o, true);
        });
        w = list;
        break;
      }
      case WC_LISTEDIT:
      case WC_LISTBUTTON: {
        auto* combo = new QComboBox(peer.canvas);
        combo->setEditable(ctl.ctl_kind == WC_LISTEDIT);
        // activated comes from the user's choice, also when the same line is chosen again, and not
        // from setCurrentIndex.
        QObject::connect(combo, &QComboBox::activated, [handle](int index) {
          if (FindHandle(handle) == nullptr) return;
          // Goes through the program's own call, which updates the marks and the title and sets
          // the widget through SelectionChanged before the handler hears of it.
          xvt_list_set_sel(ToWin(handle), index, TRUE);
          if (Obj* o = FindHandle(handle)) SendControl(*o, false);
        });
        QObject::connect(combo, &QComboBox::editTextChanged, [handle, combo](const QString& text) {
          Obj* o = FindHandle(handle);
          // Keeps the title equal to the edit field as the user types. A box that is not editable
          // has no line edit.
          if (o != nullptr && combo->lineEdit() != nullptr) o->title = Typed(combo->lineEdit(), text);
        });
        w = combo;
        break;
      }
    }
    // A combo box's height in the resources includes its drop-down list.
    QRect g = Geometry(ctl.rect);
    if (ctl.ctl_kind == WC_LISTEDIT || ctl.ctl_kind == WC_LISTBUTTON) {
      // With 80 in the resources and a preferred height of 24, the box gets 24; a smaller resource
      // height is kept.
      g.setHeight(std::min(g.height(), w->sizeHint().height()));
    }
    w->setGeometry(g);
    w->setVisible(ctl.visible);
    w->setEnabled(ctl.enabled);
    // The group box is a sibling of the controls inside its frame. It goes to the bottom so that
    // it neither covers them nor takes their clicks.
    if (ctl.ctl_kind == WC_GROUPBOX) w->lower();
    peer.controls[handle] = w;
  }

  void BuildMenu(Obj& task, QMainWindow* main) {
    QMenuBar* bar = main->menuBar();
    bar->clear();
    for (const MENU_ITEM& title : task.menu) {
      QMenu* menu = bar->addMenu(Q(kit_menu_display_text(title)));
      AddItems(menu, title.children);
    }
  }

  // Adds the items in order and calls itself for submenus. An item without children is a command,
  // and choosing it sends its tag.
  void AddItems(QMenu* menu, const std::vector<MENU_ITEM>& items) {
    for (const MENU_ITEM& item : items) {
      if (item.separator) {
        menu->addSeparator();
      } else if (!item.children.empty()) {
        AddItems(menu->addMenu(Q(kit_menu_display_text(item))), item.children);
      } else {
        QAction* action = menu->addAction(Q(kit_menu_display_text(item)));
        action->setEnabled(item.enabled);
        if (item.checked) {
          action->setCheckable(true);
          action->setChecked(true);
        }
        // Copied, because the action outlives the reference to the item and the program may
        // replace its menu.
        const MENU_TAG tag = item.tag;
        QObject::connect(action, &QAction::triggered, [tag] { SendCommand(tag); });
      }
    }
  }

  void BuildAccelerators(QWidget* main) {
    const auto* table = FindAccelRes(KIT_TASK_ACCEL);
    if (table == nullptr) return;
    for (const KIT_ACCEL_RES& entry : *table) {
      // Keys not named below are used as they are: Qt's codes for capital letters and digits equal
      // their ASCII codes.
      int key = entry.key;
      switch (entry.key) {
        case KEY_BACKSPACE: key = Qt::Key_Backspace; break;
        case KEY_DEL: key = Qt::Key_Delete; break;
        case KEY_INS: key = Qt::Key_Insert; break;
        case KEY_F1: key = Qt::Key_F1; break;
        case KEY_ESC: key = Qt::Key_Escape; break;
        default: break;
      }
      int mods = 0;
      if (entry.mods & ACC_SHIFT) mods |= Qt::SHIFT;
      if (entry.mods & ACC_CONTROL) mods |= Qt::CTRL;
      if (entry.mods & ACC_ALT) mods |= Qt::ALT;
      const QKeySequence sequence(key | mods);
      // Two shortcuts with the same keys would be ambiguous to Qt, and then neither sends
      // activated. Comparing Qt's own text of the sequence finds entries that come out the same
      // after the mapping.
      if (seen_.count(sequence.toString().toStdString())) continue;  // the first entry wins
      seen_.insert({sequence.toString().toStdString(), entry.command});
      auto* shortcut = new QShortcut(sequence, main);
      // The keys work while another window of the program is active, not just the task window.
      shortcut->setContext(Qt::ApplicationShortcut);
      const MENU_TAG command = entry.command;
      QObject::connect(shortcut, &QShortcut::activated, [command] { SendCommand(command); });
    }
  }

  // Shows the box with the first button as default and gives the chosen button's number from 1:
  // with "Yes", "No" and "Cancel", "No" gives 2. An empty list gives 0.
  int Choice(const std::string& text, const std::string& title,
             const std::vector<std::string>& buttons, QMessageBox::Icon icon) {
    QMessageBox box(icon, Q(title), Q(text), QMessageBox::NoButton, ActiveTop());
    std::vector<QAbstractButton*> added;
    for (const auto& b : buttons) added.push_back(box.addButton(ButtonText(b), QMessageBox::ActionRole));
    if (!added.empty()) box.setDefaultButton(static_cast<QPushButton*>(added.front()));
    box.exec();
    for (size_t i = 0; i < added.size(); ++i) {
      if (box.clickedButton() == added[i]) return static_cast<int>(i) + 1;
    }
    return static_cast<int>(added.size());  // closed: the last button, the cancel one
  }

  // Declared first so that it is destroyed last, after the filter. It stays null if an application
  // object already existed, which is then not owned here.
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<QuitFilter> quit_filter_;
  std::optional<FontBase> font_base_;
  // By window handle; controls are found inside their window's entry.
  std::map<uintptr_t, Peer> peers_;
  std::map<std::string, MENU_TAG> seen_;
};

}  // namespace

std::unique_ptr<Backend> MakeQt() { return std::make_unique<QtBackend>(); }

}  // namespace kit
