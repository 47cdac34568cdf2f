// The headless back-end: no display; a script answers every dialog and
// box, and what the program shows is printed a line each.
//
// A box or modal dialog that the script does not answer ends the run at
// once (status 2) with a line naming it: a test run must never hang.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "win.h"
#include "core.h"

namespace kit {
namespace {

constexpr int kFailStatus = 2;

// Plays the user from a list of script lines used strictly in order. Head looks at the next line;
// Take, Created and RunLoop move past it. Work that must not run inside the current call goes into
// queue_, which RunLoop and ProcessPending empty.
class Headless final : public Backend {
 public:
  Headless(Script script, std::function<void(const std::string&)> sink)
      : lines_(std::move(script.lines())), sink_(std::move(sink)) {
    WinSetProgramStartObserver([this](const std::string& command) { Print("start: " + command); });
  }
  // The observer holds this object's address, so it must go before the object does.
  ~Headless() override { WinSetProgramStartObserver({}); }

  const char* name() const override { return "headless"; }
  size_t LinesLeft() const { return lines_.size() - next_; }

  void AppStarting(int, char**) override {}
  void AppEnded() override {}

  // Works in a fixed order: posted work first, then one script line that acts on its own, and only
  // when neither is left does it judge the wait. A dialog's posted actions thus get their chance
  // before it counts as unanswered.
  void RunLoop(const std::function<bool()>& done, Obj* modal) override {
    // Kept as a handle, since the dialog may be destroyed by the work this loop runs.
    const uintptr_t modal_handle = modal != nullptr ? modal->handle : 0;
    while (!done()) {
      if (!queue_.empty()) {
        // Taken off the queue before it runs, because fn may post more or enter a nested loop on
        // the same queue.
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        fn();
        continue;
      }
      const Script::Line* line = Head();
      if (line != nullptr && IsIdleLine(line->kind)) {
        // Moved on before the line runs: a menu command may open a dialog, and that dialog must
        // find the line after this one at the head.
        ++next_;
        RunIdleLine(*line);
        continue;
      }
      if (Obj* dialog = FindHandle(modal_handle)) {
        Fail("unanswered: dialog " + std::to_string(dialog->res_id) + ": " + dialog->title);
      }
      // What is left at the head is an answer to something the program did not ask for, such as an
      // ask line without its box.
      if (line != nullptr) Fail("unused script line: " + line->source);
      // The script is done and the program waits for its user: the user
      // closes the task window. A program that ignores that is ended.
      if (closes_++ == 0 && Task() != nullptr) {
        SendSimple(Task()->handle, E_CLOSE);
      } else {
        xvt_app_destroy();
      }
    }
  }

  // The queue is tested as well as the count, because fn may itself empty it through a nested
  // call.
  void ProcessPending() override {
    // Only what is pending now: work posted meanwhile waits for the next call.
    for (size_t n = queue_.size(); n > 0 && !queue_.empty(); --n) {
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      fn();
    }
  }
  // Nothing to do: RunLoop never sleeps.
  void Wake() override {}
  void Post(std::function<void()> fn) override { queue_.push_back(std::move(fn)); }

  // Uses up a dialog line only when it is next and names this window's resource. Otherwise the
  // script stays where it is, and a modal dialog then ends the run in RunLoop.
  void Created(Obj& win) override {
    const Script::Line* line = Head();
    if (win.res_id == 0 || line == nullptr || line->kind != Script::Line::Dialog ||
        line->id != win.res_id) {
      return;
    }
    ++next_;
    const uintptr_t handle = win.handle;
    const int res_id = win.res_id;
    // The actions are copied into the posted call and run later from the queue, not from within
    // the creation. An empty list uses up the line but leaves the dialog open.
    std::vector<DialogAction> actions = line->actions;
    if (actions.empty()) return;
    Post([this, handle, res_id, actions] { RunActions(handle, res_id, actions, 0); });
  }

  // The actions from the one at from on, until the window goes; a wait
  // leaves the rest to the next round of pending events.
  void RunActions(uintptr_t handle, int res_id, const std::vector<DialogAction>& actions, size_t from) {
    for (size_t i = from; i < actions.size(); ++i) {
      // Looked up before each action, since the one before, a Press or Close for instance, may
      // have destroyed the window.
      if (FindHandle(handle) == nullptr) return;
      if (actions[i].kind == DialogAction::Wait) {
        // Goes behind the work already queued and resumes after the Wait itself: with the Wait at
        // index 1, the next round starts at 2.
        Post([this, handle, res_id, actions, i] { RunActions(handle, res_id, actions, i + 1); });
        return;
      }
      Apply(handle, res_id, actions[i]);
    }
  }
  void CreateDone(Obj&) override {}
  void Destroyed(Obj&) override {}

  void TitleChanged(Obj& obj) override {
    if (obj.kind == ObjKind::Task) Print("title: " + obj.title);
  }
  // Prints a window once, when it is first visible; one created hidden is reported when its
  // handler shows it. Windows made without a resource are left out.
  void VisibleChanged(Obj& obj) override {
    if (obj.kind != ObjKind::TopLevel || !obj.visible || obj.shown_once || obj.res_id == 0) return;
    obj.shown_once = true;
    Print("dialog " + std::to_string(obj.res_id) + ": " + obj.title);
  }
  void EnabledChanged(Obj&) override {}
  void Moved(Obj&) override {}
  void CheckChanged(Obj&) override {}
  void ListChanged(Obj&) override {}
  void SelectionChanged(Obj&) override {}
  void FontChanged(Obj&) override {}
  void MenuChanged(Obj&) override {}
  void FocusSet(Obj&) override {}
  void CursorSet(Obj&) override {}
  // Posted, so a handler is not re-entered for its redraw. Calls are not merged, and a handler
  // that invalidates on each E_UPDATE would keep the queue full and the script waiting.
  void Invalidate(Obj& win) override {
    const uintptr_t handle = win.handle;
    Post([handle] { SendSimple(handle, E_UPDATE); });
  }

  void Clear(Obj&, COLOR) override {}
  void Rect(Obj&, const RCT&) override {}
  void Line(Obj&, PNT, PNT) override {}
  void Text(Obj&, int, int, const std::string&) override {}
  int TextWidth(Obj& win, const std::string& text) override {
    // A fixed metric: six pixels a character at 8 points, in proportion.
    const Obj* source = &win;
    // A control's own font goes first, then the window's drawing font, then the size of 8.
    const Font* font = source->font ? &*source->font : source->draw.font ? &*source->draw.font : nullptr;
    const int size = font != nullptr ? font->size : 8;
    // Adding 4 rounds to the nearest pixel: size 10 gives (60 + 4) / 8 = 8 pixels, so "Hello" is
    // 40 wide. Bytes are counted, not characters.
    return static_cast<int>(text.size()) * std::max(1, (size * 6 + 4) / 8);
  }
  void Image(Obj&, const ImageData&, const RCT&, const RCT&) override {}

  void Note(const char* kind, const std::string& text) override {
    Print(std::string(kind) + ": " + text);
  }

  // Buttons count from 1. Fail does not return, so line is not null after the first test.
  int Ask(const std::string& text, const std::vector<std::string>& buttons) override {
    const Script::Line* line = Take(Script::Line::Ask);
    if (line == nullptr) Fail("unanswered: ask: " + text);
    if (static_cast<size_t>(line->id) > buttons.size()) {
      Fail("ask: " + text + ": no button " + std::to_string(line->id));
    }
    Print("ask: " + text + " -> " + std::to_string(line->id));
    return line->id;
  }

  // The default text is not used; the script must give the answer. It is cut to max_len before it
  // is printed, so the output shows what the program receives.
  std::optional<std::string> Prompt(const std::string& text, const std::string&,
                                    size_t max_len) override {
    const Script::Line* line = Take(Script::Line::Prompt);
    if (line == nullptr) Fail("unanswered: prompt: " + text);
    if (line->cancel) {
      Print("prompt: " + text + " -> cancel");
      return std::nullopt;
    }
    const std::string answer = line->text.substr(0, max_len);
    Print("prompt: " + text + " -> " + answer);
    return answer;
  }

  void Fatal(const std::string& text) override { Print("fatal: " + text); }

  FL_STATUS FileBox(bool save, const std::string& prompt, const std::string&, const std::string&,
                    const std::vector<KIT_FILE_FILTER>& filters, std::string* path) override {
    const Script::Line* line = Take(Script::Line::File);
    if (line == nullptr) {
      std::string offered;
      for (const KIT_FILE_FILTER& filter : filters) {
        // Builds the list of kinds for the message: two of them read " [first; second]", and none
        // adds nothing.
        offered += offered.empty() ? " [" : "; ";
        offered += kit_file_filter_label(filter);
      }
      if (!offered.empty()) offered += ']';
      Fail(std::string("unanswered: file") + (save ? " save" : "") + ": " + prompt + offered);
    }
    // On failure or cancel *path is left alone.
    if (line->fail) return FL_BAD;
    if (line->cancel) return FL_CANCEL;
    *path = Absolute(line->text);
    return FL_OK;
  }

  FL_STATUS FolderBox(const std::string& title, const std::string&, std::string* path) override {
    const Script::Line* line = Take(Script::Line::Folder);
    if (line == nullptr) Fail("unanswered: folder: " + title);
    // Unlike a file answer, the folder is passed on just as the script wrote it.
    if (line->cancel) return FL_CANCEL;
    *path = line->text;
    return FL_OK;
  }

  int SystemBox(const std::string& text, const std::string&,
                const std::vector<std::string>& buttons, unsigned) override {
    // With one button there is nothing to choose, so the box is printed and no script line is
    // used.
    if (buttons.size() == 1) {
      Print("system: " + text);
      return 1;
    }
    const Script::Line* line = Take(Script::Line::System);
    if (line == nullptr) Fail("unanswered: system: " + text);
    if (static_cast<size_t>(line->id) > buttons.size()) {
      Fail("system: " + text + ": no button " + std::to_string(line->id));
    }
    Print("system: " + text + " -> " + std::to_string(line->id));
    return line->id;
  }

  void ShowHelp(const std::string&, long) override {}

  void Progress(const std::string& line1, const std::string& line2, int percent) override {
    // The percentage starts at -1, so a first report of 0 % still prints.
    if (percent == last_percent_ && line1 == last_line1_ && line2 == last_line2_) return;
    last_percent_ = percent;
    last_line1_ = line1;
    last_line2_ = line2;
    Print("progress: " + line1 + " | " + line2 + " | " + std::to_string(percent) + " %");
  }

  void Working(const std::string& line1, const std::string& line2, bool gone) override {
    // A note that went forgets its lines, so the next one prints even
    // when it shows the same.
    if (gone) {
      working_shown_ = false;
      return;
    }
    if (working_shown_ && line1 == working_line1_ && line2 == working_line2_) return;
    working_shown_ = true;
    working_line1_ = line1;
    working_line2_ = line2;
    Print("working: " + line1 + " | " + line2);
  }

  void Trace(std::string_view line) override { Print(std::string(line)); }
  bool SavePng(Obj&, const std::string&) override { return false; }
  // Top, left, bottom, right: a screen 1024 wide and 768 high.
  RCT Screen() override { return RCT{0, 0, 768, 1024}; }
  FontBase DialogFont() override { return {6, 13}; }
  long NativeHandle(Obj& obj) override { return static_cast<long>(obj.handle); }

 private:
  // The pointer stays valid after next_ moves on, because lines_ is not changed once the object is
  // built.
  const Script::Line* Head() const { return next_ < lines_.size() ? &lines_[next_] : nullptr; }

  // Lines that act on their own once the program waits.
  static bool IsIdleLine(Script::Line::Kind kind) {
    // The other kinds are answers and wait to be asked for. A new kind that acts by itself needs a
    // case both here and in RunIdleLine, or RunLoop ends the run with it as unused.
    switch (kind) {
      case Script::Line::Menu:
      case Script::Line::Key:
      case Script::Line::Quit:
      case Script::Line::Size:
      case Script::Line::Focus:
        return true;
      default:
        return false;
    }
  }

  void RunIdleLine(const Script::Line& line) {
    switch (line.kind) {
      case Script::Line::Menu:
        SendCommand(line.id);
        break;
      case Script::Line::Key:
        SendChar(reinterpret_cast<uintptr_t>(xvt_scr_get_focus_vobj()), line.id);
        break;
      case Script::Line::Quit:
        Print(kit_request_quit() ? "quit: granted" : "quit: refused");
        break;
      case Script::Line::Size: {
        Obj* win = Named(line);
        // The top left corner stays put. The rectangle is changed first, so the handler of the
        // size event finds the new one.
        win->rect.right = static_cast<short>(win->rect.left + line.width);
        win->rect.bottom = static_cast<short>(win->rect.top + line.height);
        SendSize(win->handle);
        break;
      }
      case Script::Line::Focus:
        UserActivated(Named(line)->handle, true);
        break;
      default:
        break;
    }
  }

  // Never answers null: a script that names a missing window ends the run.
  Obj* Named(const Script::Line& line) {
    Obj* win = FindByResId(line.id);
    if (win == nullptr) Fail("no window " + std::to_string(line.id) + ": " + line.source);
    return win;
  }

  // A line of another kind is not skipped. If a prompt line is next when the program asks a
  // question, the question counts as unanswered.
  const Script::Line* Take(Script::Line::Kind kind) {
    const Script::Line* line = Head();
    if (line == nullptr || line->kind != kind) return nullptr;
    ++next_;
    return line;
  }

  void Print(const std::string& line) {
    if (sink_) {
      sink_(line);
    } else {
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
      // Flushed line by line, so the output up to the last line survives an abrupt end of the
      // process.
      std::fflush(stdout);
    }
  }

  // The reason goes both to the normal output and to standard error, which also gets the next
  // unused line to show where the script stood.
  [[noreturn]] void Fail(const std::string& why) {
    const Script::Line* head = Head();
    Print(why);
    std::fprintf(stderr, "%s\n", why.c_str());
    if (head != nullptr) std::fprintf(stderr, "next script line: %s\n", head->source.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    // Leaves without destructors or exit handlers, so no window handler runs again. It need not
    // flush the streams either, hence the calls above.
    std::_Exit(kFailStatus);
  }

  // A relative path is completed from the folder that is current when the box is answered: "a.dat"
  // in /home/user becomes /home/user/a.dat. Whether the file exists is not checked.
  static std::string Absolute(const std::string& path) {
    std::string native = WinNativePath(path);
    if (!native.empty() && native[0] != '/') {
      char buf[4096];
      if (getcwd(buf, sizeof buf) != nullptr) native = std::string(buf) + "/" + native;
    }
    return native;
  }

  void Apply(uintptr_t handle, int res_id, const DialogAction& action) {
    const std::string where = "dialog " + std::to_string(res_id);
    // Close and Call act on the dialog itself, so they come before the control lookup, which would
    // fail for them.
    if (action.kind == DialogAction::Close) {
      SendSimple(handle, E_CLOSE);
      return;
    }
    if (action.kind == DialogAction::Call) {
      if (action.call) action.call(ToWin(handle));
      return;
    }
    WINDOW ctl_win = xvt_win_get_ctl(ToWin(handle), action.ctl);
    Obj* ctl = Find(ctl_win);
    if (ctl == nullptr) Fail(where + ": no control " + std::to_string(action.ctl));
    switch (action.kind) {
      case DialogAction::Set:
        // The text is put in place directly and no control event is sent, so the handler sees it
        // only when it reads the control.
        ctl->title = action.text;
        TitleChanged(*ctl);
        break;
      case DialogAction::Check:
        // Sends a click only when the state differs, and leaves the turning over to the dialog's
        // handler. Asking for 1 on a box already on does nothing.
        if (ctl->checked != (action.value != 0)) SendControl(*ctl, false);
        break;
      case DialogAction::Select:
      case DialogAction::Unselect:
      case DialogAction::DblClick:
        // Lines count from 0: a list of three refuses 3.
        if (action.value >= xvt_list_count_all(ctl_win)) {
          Fail(where + ": control " + std::to_string(action.ctl) + " has no line " +
               std::to_string(action.value));
        }
        // A click on a line of a multiple-selection list turns it over:
        // select adds it, unselect takes it out.
        xvt_list_set_sel(ctl_win, action.value, action.kind == DialogAction::Unselect ? FALSE : TRUE);
        // The selection is set before the handler hears of it, so it reads the new one. The
        // control is looked up again in case the call removed it.
        if ((ctl = Find(ctl_win)) != nullptr) SendControl(*ctl, action.kind == DialogAction::DblClick);
        break;
      case DialogAction::Press:
        SendControl(*ctl, false);
        break;
      default:
        break;
    }
  }

  std::vector<Script::Line> lines_;
  // The first line not used yet; it only moves forward.
  size_t next_ = 0;
  std::function<void(const std::string&)> sink_;
  std::deque<std::function<void()>> queue_;
  int closes_ = 0;
  int last_percent_ = -1;
  std::string last_line1_, last_line2_;
  bool working_shown_ = false;
  std::string working_line1_, working_line2_;
};

Headless* Active() { return dynamic_cast<Headless*>(&Current()); }

}  // namespace

std::unique_ptr<Backend> MakeHeadless(Script script, std::function<void(const std::string&)> sink) {
  return std::make_unique<Headless>(std::move(script), std::move(sink));
}

// Without a script file the script is empty: the first box that needs an answer ends the run, and
// an idle program is asked to close. A script that cannot be read or parsed ends the process here,
// with the message written directly because no back-end exists yet to print it.
std::unique_ptr<Backend> MakeHeadlessFromEnv() {
  const char* file = std::getenv("KALVANE_KIT_SCRIPT");
  if (file == nullptr || *file == '\0') return MakeHeadless(Script(), {});
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::printf("script: cannot read %s\n", file);
    std::fprintf(stderr, "script: cannot read %s\n", file);
    std::fflush(stdout);
    std::_Exit(kFailStatus);
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto script = Script::Parse(text, &error);
  if (!script) {
    std::printf("%s\n", error.c_str());
    std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(stdout);
    std::_Exit(kFailStatus);
  }
  return MakeHeadless(std::move(*script), {});
}

// Also 0 when another back-end is in use, so 0 alone does not prove that a script ran to its end.
size_t HeadlessLinesLeft() {
  Headless* headless = Active();
  return headless != nullptr ? headless->LinesLeft() : 0;
}

}  // namespace kit
