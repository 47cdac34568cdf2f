// Inside the toolkit layer: the object model the back-ends share and the
// interface each back-end implements. Not for the program's code.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit.h"

namespace kit {

struct Font {
  std::string family = "helvetica";
  unsigned style = 0;
  int size = 8;
};

struct DrawState {
  CPEN pen = kit_black_cpen;
  CBRUSH brush{PAT_SOLID, COLOR_WHITE};
  COLOR fore = COLOR_BLACK;
  COLOR back = COLOR_WHITE;
  PNT pos{0, 0};
  std::optional<Font> font;
};

enum class ObjKind { Task, TopLevel, Control };

// A window, dialog or control. Controls are objects of their own so that
// xvt_win_get_ctl can hand out a WINDOW.
struct Obj {
  uintptr_t handle = 0;
  ObjKind kind = ObjKind::TopLevel;
  WIN_TYPE type = W_DOC_WIN;
  int res_id = 0;
  uintptr_t parent = 0;
  EVENT_HANDLER handler = nullptr;
  long app_data = 0;
  std::string title;
  RCT rect{};  // client area: screen coordinates (top level) or in the parent
  bool visible = false;
  bool shown_once = false;       // the "dialog ID: TITLE" line is printed once
  bool visibility_set = false;   // the handler chose the visibility during create
  bool enabled = true;
  bool destroying = false;
  bool modal = false;
  unsigned flags = 0;            // window or control resource flags
  std::vector<uintptr_t> controls;
  std::map<long, long> attrs;
  DrawState draw;
  CURSOR cursor = CURSOR_ARROW;

  // Controls.
  int ctl_id = 0;
  CONTROL_KIND ctl_kind = WC_TEXT;
  bool checked = false;
  std::vector<std::string> items;
  std::vector<bool> selected;
  std::optional<Font> font;
  std::map<int, COLOR> colors;

  // Task window.
  std::vector<MENU_ITEM> menu;

  void* peer = nullptr;  // the back-end's widget
};

struct ImageData {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
};

// What a back-end does; the core owns behaviour, the back-end the screen.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;

  // Application.
  virtual void AppStarting(int argc, char** argv) = 0;
  virtual void AppEnded() = 0;
  // Runs events until done() holds.
  virtual void RunLoop(const std::function<bool()>& done, Obj* modal) = 0;
  virtual void ProcessPending() = 0;
  // Something changed that a waiting loop should look at.
  virtual void Wake() = 0;
  // Runs fn with the pending events.
  virtual void Post(std::function<void()> fn) = 0;

  // Windows.
  virtual void Created(Obj& win) = 0;       // before E_CREATE; controls exist
  virtual void CreateDone(Obj& win) = 0;    // after E_CREATE, window alive
  virtual void Destroyed(Obj& win) = 0;     // peer goes
  virtual void TitleChanged(Obj& obj) = 0;
  virtual void VisibleChanged(Obj& obj) = 0;
  virtual void EnabledChanged(Obj& obj) = 0;
  virtual void Moved(Obj& obj) = 0;
  virtual void CheckChanged(Obj& ctl) = 0;
  virtual void ListChanged(Obj& ctl) = 0;
  virtual void SelectionChanged(Obj& ctl) = 0;
  virtual void FontChanged(Obj& ctl) = 0;
  virtual void MenuChanged(Obj& task) = 0;
  virtual void FocusSet(Obj& obj) = 0;
  virtual void CursorSet(Obj& obj) = 0;
  virtual void Invalidate(Obj& win) = 0;

  // Drawing, already in window pixels.
  virtual void Clear(Obj& win, COLOR color) = 0;
  virtual void Rect(Obj& win, const RCT& r) = 0;
  virtual void Line(Obj& win, PNT from, PNT to) = 0;
  virtual void Text(Obj& win, int x, int y, const std::string& text) = 0;
  virtual int TextWidth(Obj& win, const std::string& text) = 0;
  virtual void Image(Obj& win, const ImageData& image, const RCT& dest,
                     const RCT& source) = 0;

  // Boxes. Each answers for the script or the user.
  virtual void Note(const char* kind, const std::string& text) = 0;  // note, error, warning
  virtual int Ask(const std::string& text, const std::vector<std::string>& buttons) = 0;
  virtual std::optional<std::string> Prompt(const std::string& text, const std::string& def,
                                            size_t max_len) = 0;
  virtual void Fatal(const std::string& text) = 0;
  // open or save; answers FL_* and fills path (native) on FL_OK.
  virtual FL_STATUS FileBox(bool save, const std::string& prompt, const std::string& dir,
                            const std::string& name,
                            const std::vector<KIT_FILE_FILTER>& filters,
                            std::string* path) = 0;
  virtual FL_STATUS FolderBox(const std::string& title, const std::string& start,
                              std::string* path) = 0;
  // Answers the pressed button's number (1 to 3).
  virtual int SystemBox(const std::string& text, const std::string& title,
                        const std::vector<std::string>& buttons, unsigned type) = 0;
  virtual void ShowHelp(const std::string& file, long topic) = 0;

  virtual void Progress(const std::string& line1, const std::string& line2, int percent) = 0;
  // The "Working ..." note's lines; gone true when the note went.
  virtual void Working(const std::string& /*line1*/, const std::string& /*line2*/, bool /*gone*/) {}
  virtual void Trace(std::string_view line) = 0;
  virtual bool SavePng(Obj& win, const std::string& path) = 0;

  virtual RCT Screen() = 0;
  virtual long NativeHandle(Obj& obj) = 0;
  // The dialog font's average character width and height in pixels.
  struct FontBase {
    int width, height;
  };
  virtual FontBase DialogFont() = 0;
};

// ---- core services for the back-ends ----------------------------------

Obj* Find(WINDOW win);
Obj* FindHandle(uintptr_t handle);
inline WINDOW ToWin(uintptr_t handle) { return reinterpret_cast<WINDOW>(handle); }
inline WINDOW ToWin(const Obj& obj) { return ToWin(obj.handle); }
Obj* Task();
// The top-level windows alive, oldest first.
std::vector<Obj*> TopLevels();
// Delivers through the hooks to the handler; safe when the handler
// destroys the window.
void Deliver(uintptr_t handle, EVENT& ev);
void SendSimple(uintptr_t handle, EVENT_TYPE type);
void SendControl(Obj& ctl, bool dbl_click);
void SendCommand(MENU_TAG tag);
void SendChar(uintptr_t handle, int ch);
// E_SIZE with the size of the window's client rectangle (already updated).
void SendSize(uintptr_t handle);
// The user activated (or left) a top-level window. It gets E_FOCUS unless
// it already heard that it is the active one; the window it takes over
// from hears E_FOCUS 0 first. An activated window takes the focus.
void UserActivated(uintptr_t handle, bool active);
// Sends the task window a quit query and answers whether its handler
// granted it, without ending anything (the caller ends the application).
bool AskQuit();
// The newest top-level window alive with resource id res_id; the task
// window for 0.
Obj* FindByResId(int res_id);
bool AppRunning();
bool AppQuitting();
// Back-end in use; chosen from the environment on first use.
Backend& Current();
void InstallBackend(std::unique_ptr<Backend> backend);
// Drops every window and resource-independent state (tests).
void ResetState();
const KIT_WINDOW_RES* FindDialogRes(int id);
const KIT_WINDOW_RES* FindWindowRes(int id);
const std::vector<KIT_MENU_RES>* FindMenuRes(int id);
const std::vector<KIT_ACCEL_RES>* FindAccelRes(int id);
// Item tag of the accelerator that matches, or 0.
MENU_TAG MatchAccel(int key, unsigned mods);

std::unique_ptr<Backend> MakeHeadless(Script script, std::function<void(const std::string&)> sink);
std::unique_ptr<Backend> MakeHeadlessFromEnv();
#ifdef KALVANE_KIT_QT
std::unique_ptr<Backend> MakeQt();
#endif

}  // namespace kit

// Takes the current folder as the start-up folder (xvt_app_create).
void KitRecordStartupFolder();
