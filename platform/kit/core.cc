// Windows, dialogs, controls, events and the application's loops.
//
// Handles are serial numbers that are never reused, so a call on a window
// that is gone finds nothing and does nothing, whatever was created since.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"

namespace kit {
namespace {

// Everything the kit knows about its windows. objs owns the objects; the other members refer to
// them by handle, with 0 for none, so a window's end leaves no dangling pointer here. The map is
// sorted by handle and handles only grow, so walking it forwards goes from oldest to newest.
struct State {
  std::map<uintptr_t, std::unique_ptr<Obj>> objs;
  uintptr_t next = 16;
  uintptr_t task = 0;
  uintptr_t focus = 0;
  uintptr_t active = 0;    // the top-level window last told E_FOCUS 1
  bool running = false;
  bool quitting = false;
  bool asking_quit = false;  // a quit query that only asks runs
  bool quit_granted = false;
  uintptr_t creating = 0;  // the window whose E_CREATE runs (innermost)
  std::map<long, long> app_attrs;
};

// A function-local static is built on first use, so calls made while other statics are being
// initialized find it ready.
State& S() {
  static State state;
  return state;
}

// Never destroyed: a back-end must not outlive the statics it talks to
// (Qt's, the program-start observer) at exit.
std::unique_ptr<Backend>& BackendSlot() {
  static auto* backend = new std::unique_ptr<Backend>();
  return *backend;
}

bool Alive(uintptr_t handle) { return S().objs.count(handle) != 0; }

// The map holds pointers to the objects, so the returned reference stays valid while further
// objects are added, until this one is erased.
Obj& NewObj(ObjKind kind) {
  auto obj = std::make_unique<Obj>();
  obj->handle = S().next++;
  obj->kind = kind;
  Obj& ref = *obj;
  S().objs.emplace(ref.handle, std::move(obj));
  return ref;
}

// size includes the terminator: with size 4, "Working" becomes "Wor". A null buffer or a size of 0
// or less writes nothing.
void CopyOut(const std::string& text, char* buf, long size) {
  if (buf == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
}

// Copies a menu resource with its submenus. An entry without text and with tag 0 counts as a
// separator even if it is not flagged as one.
MENU_ITEM FromRes(const KIT_MENU_RES& res) {
  MENU_ITEM item;
  item.tag = res.tag;
  item.separator = res.separator || (res.text == nullptr && res.tag == 0);
  if (res.text != nullptr) item.text = res.text;
  for (const auto& child : res.children) item.children.push_back(FromRes(child));
  return item;
}

// Searches depth first and returns the first match, an item before its own children. The pointer
// leads into the given vectors and ends with the next change of the tree.
MENU_ITEM* FindItem(std::vector<MENU_ITEM>& items, MENU_TAG tag) {
  for (auto& item : items) {
    if (!item.separator && item.tag == tag) return &item;
    if (MENU_ITEM* found = FindItem(item.children, tag)) return found;
  }
  return nullptr;
}

Obj* TopOf(Obj* obj) {
  if (obj != nullptr && obj->kind == ObjKind::Control) return FindHandle(obj->parent);
  return obj;
}

void Destroy(uintptr_t handle);

void DestroyAll() {
  // Newest first, the task window last: children go before their parents.
  for (;;) {
    // The search starts afresh after each window, because Destroy erases from the map and handlers
    // may destroy further windows, which would spoil a running iterator. Skipping windows already
    // being destroyed makes the loop end when it is entered again from a handler. New ones cannot
    // appear while quitting is set, since creation is refused then.
    uintptr_t victim = 0;
    for (auto it = S().objs.rbegin(); it != S().objs.rend(); ++it) {
      if (it->second->kind == ObjKind::TopLevel && !it->second->destroying) {
        victim = it->first;
        break;
      }
    }
    if (victim == 0) break;
    Destroy(victim);
  }
  if (S().task != 0) Destroy(S().task);
}

// Takes down a window or the whole program: mark it, destroy its children, send E_DESTROY, tell
// the back-end, then drop the controls, references and the object. The handler can therefore still
// read titles and controls in E_DESTROY. A control passed here is left alone.
void Destroy(uintptr_t handle) {
  Obj* obj = FindHandle(handle);
  if (obj == nullptr || obj->destroying) return;
  if (obj->kind == ObjKind::Control) return;  // controls go with their window
  // Set before any handler runs: a second Destroy of the same window returns at once, and Deliver
  // holds back events other than E_DESTROY from here on.
  obj->destroying = true;
  if (obj->kind == ObjKind::Task) {
    // Must precede DestroyAll so that handlers run by it cannot create new windows. The nested
    // call reaches the task window again and returns on its destroying flag.
    S().quitting = true;
    DestroyAll();
  } else {
    // Handles are collected first because destroying a child erases map entries. A child that went
    // with an earlier one is simply not found later.
    std::vector<uintptr_t> children;
    for (auto& [h, o] : S().objs) {
      if (o->kind == ObjKind::TopLevel && o->parent == handle) children.push_back(h);
    }
    for (uintptr_t child : children) Destroy(child);
  }
  SendSimple(handle, E_DESTROY);
  // The handler may have run arbitrary code, including a reset of the state, so the old pointer is
  // not trusted.
  obj = FindHandle(handle);
  if (obj == nullptr) return;
  Current().Destroyed(*obj);
  for (uintptr_t ctl : obj->controls) S().objs.erase(ctl);
  if (S().focus == handle) S().focus = 0;
  if (S().active == handle) S().active = 0;
  for (uintptr_t ctl : obj->controls) {
    if (S().focus == ctl) S().focus = 0;
  }
  if (S().task == handle) S().task = 0;
  if (S().creating == handle) S().creating = 0;
  S().objs.erase(handle);
  // Comes after the erase, since the waiting modal loop ends on a condition that tests whether the
  // handle is still in the map.
  Current().Wake();
}

Obj& MakeControl(Obj& win, const KIT_CONTROL_RES& res) {
  Obj& ctl = NewObj(ObjKind::Control);
  ctl.parent = win.handle;
  ctl.ctl_id = res.id;
  ctl.ctl_kind = res.kind;
  ctl.title = res.text != nullptr ? res.text : "";
  ctl.flags = res.flags;
  ctl.rect.left = kit_du_to_px_h(res.left);
  ctl.rect.top = kit_du_to_px_v(res.top);
  // Width and height are converted by themselves and then added, so equal sizes in dialog units
  // give equal pixel sizes wherever the control lies; converting left + width in one go could
  // round differently.
  ctl.rect.right = static_cast<short>(ctl.rect.left + kit_du_to_px_h(res.width));
  ctl.rect.bottom = static_cast<short>(ctl.rect.top + kit_du_to_px_v(res.height));
  ctl.visible = (res.flags & CTL_FLAG_INVISIBLE) == 0;
  ctl.enabled = (res.flags & CTL_FLAG_DISABLED) == 0;
  win.controls.push_back(ctl.handle);
  return ctl;
}

void SetVisible(Obj& obj, bool visible) {
  // Remembers that the window's own E_CREATE handler chose its visibility, so that Run does not
  // show a window the handler has just hidden.
  if (S().creating == obj.handle) obj.visibility_set = true;
  obj.visible = visible;
  Current().VisibleChanged(obj);
}

// Runs creation for a new top-level window whose controls exist.
WINDOW Run(Obj& win, bool show_after, bool modal) {
  const uintptr_t handle = win.handle;
  win.modal = modal;
  Current().Created(win);
  // An E_CREATE handler may create another window, which runs through here too; the outer handle
  // is kept so that its creation continues as the current one afterwards.
  const uintptr_t outer = S().creating;
  S().creating = handle;
  SendSimple(handle, E_CREATE);
  if (S().creating == handle) S().creating = outer;
  // The handler may have destroyed its window or ended the program; then nothing is shown or
  // focused. The handle is looked up again after each step below for the same reason.
  if (Obj* obj = FindHandle(handle); obj != nullptr && !obj->destroying && !S().quitting) {
    if (show_after && !obj->visibility_set) SetVisible(*obj, true);
    if ((obj = FindHandle(handle)) != nullptr) Current().CreateDone(*obj);
    if ((obj = FindHandle(handle)) != nullptr && obj->visible) {
      xvt_scr_set_focus_vobj(ToWin(handle));
    }
  }
  // A modal window keeps its creator waiting here until it is destroyed or the program quits. The
  // handle returned then usually names a window that is already gone, so results have to travel
  // another way, such as through app_data.
  if (modal) {
    Obj* obj = FindHandle(handle);
    if (obj != nullptr && !S().quitting) {
      Current().RunLoop([handle] { return !Alive(handle) || S().quitting; }, obj);
    }
  }
  return ToWin(handle);
}

WINDOW CreateFromRes(const KIT_WINDOW_RES* res, WIN_TYPE type, WINDOW parent,
                     EVENT_HANDLER handler, long app_data) {
  if (res == nullptr || S().quitting) return NULL_WIN;
  // Called for its effect: the first use chooses the back-end, before an object exists.
  Current();
  Obj& win = NewObj(ObjKind::TopLevel);
  win.type = type;
  win.res_id = res->id;
  // A window without a parent belongs to the task window. Destroy follows this field, so it
  // decides which windows go together.
  win.parent = parent != NULL_WIN ? reinterpret_cast<uintptr_t>(parent) : S().task;
  win.handler = handler;
  win.app_data = app_data;
  win.title = res->title != nullptr ? res->title : "";
  win.flags = res->flags;
  win.rect.left = kit_du_to_px_h(res->left);
  win.rect.top = kit_du_to_px_v(res->top);
  win.rect.right = static_cast<short>(win.rect.left + kit_du_to_px_h(res->width));
  win.rect.bottom = static_cast<short>(win.rect.top + kit_du_to_px_v(res->height));
  // The controls exist before Run sends E_CREATE, so the handler can already find them with
  // xvt_win_get_ctl.
  for (const auto& ctl : res->controls) MakeControl(win, ctl);
  return Run(win, (res->flags & WIN_FLAG_INVISIBLE) == 0, type == WD_MODAL);
}

}  // namespace

// ---- core services -----------------------------------------------------

Obj* FindHandle(uintptr_t handle) {
  // Handle 0 finds nothing, as numbering starts above it; so do handles of windows that are gone.
  auto it = S().objs.find(handle);
  return it == S().objs.end() ? nullptr : it->second.get();
}
// A WINDOW is the handle number in the form of a pointer; it is converted back and not
// dereferenced.
Obj* Find(WINDOW win) { return FindHandle(reinterpret_cast<uintptr_t>(win)); }
Obj* Task() { return FindHandle(S().task); }

// Oldest first, windows in the middle of their destruction included.
std::vector<Obj*> TopLevels() {
  std::vector<Obj*> out;
  for (auto& [h, o] : S().objs) {
    if (o->kind == ObjKind::TopLevel) out.push_back(o.get());
  }
  return out;
}

bool AppRunning() { return S().running; }
bool AppQuitting() { return S().quitting; }

// Events sent by this code reach handlers through here: first the event hook, then for E_HELP and
// E_COMMAND the help hook, then the window's handler. A hook that returns false swallows the
// event. Controls have no handler of their own, so an event addressed to one is dropped.
void Deliver(uintptr_t handle, EVENT& ev) {
  Obj* obj = FindHandle(handle);
  if (obj == nullptr || obj->handler == nullptr) return;
  if (obj->destroying && ev.type != E_DESTROY) return;
  // Copied now because a hook may destroy the window, after which obj must not be touched.
  const EVENT_HANDLER handler = obj->handler;
  if (auto it = S().app_attrs.find(ATTR_EVENT_HOOK); it != S().app_attrs.end() && it->second) {
    auto hook = reinterpret_cast<XVT_EVENT_HOOK>(it->second);
    if (!hook(ToWin(handle), &ev)) return;
  }
  if (ev.type == E_HELP || ev.type == E_COMMAND) {
    if (auto it = S().app_attrs.find(ATTR_HELP_HOOK); it != S().app_attrs.end() && it->second) {
      auto hook = reinterpret_cast<XVT_HELP_HOOK>(it->second);
      if (!hook(nullptr, ToWin(handle), &ev)) return;
    }
  }
  // A hook can let the event pass and still have destroyed the window; its handler is not called
  // then.
  if (!Alive(handle)) return;
  handler(ToWin(handle), &ev);
}

void SendSimple(uintptr_t handle, EVENT_TYPE type) {
  EVENT ev;
  ev.type = type;
  Deliver(handle, ev);
}

// The parent window receives the event, with the control's id and handle to say which one it was.
void SendControl(Obj& ctl, bool dbl_click) {
  EVENT ev;
  ev.type = E_CONTROL;
  ev.v.ctl.id = ctl.ctl_id;
  ev.v.ctl.win = ToWin(ctl);
  ev.v.ctl.kind = ctl.ctl_kind;
  ev.v.ctl.dbl_click = dbl_click ? TRUE : FALSE;
  Deliver(ctl.parent, ev);
}

// Menu commands go to the task window, whichever window is active; without one Deliver finds
// nothing.
void SendCommand(MENU_TAG tag) {
  EVENT ev;
  ev.type = E_COMMAND;
  ev.v.cmd.tag = tag;
  Deliver(S().task, ev);
}

void SendSize(uintptr_t handle) {
  Obj* obj = FindHandle(handle);
  if (obj == nullptr || obj->kind == ObjKind::Control) return;
  EVENT ev;
  ev.type = E_SIZE;
  ev.v.width = static_cast<short>(obj->rect.right - obj->rect.left);
  ev.v.height = static_cast<short>(obj->rect.bottom - obj->rect.top);
  Deliver(handle, ev);
}

// Handles an activation that came from the user. Repeats are dropped: a window already active gets
// no second E_FOCUS, and one that is not active cannot be deactivated.
void UserActivated(uintptr_t handle, bool active) {
  Obj* obj = FindHandle(handle);
  if (obj == nullptr || obj->kind == ObjKind::Control || obj->destroying) return;
  EVENT ev;
  ev.type = E_FOCUS;
  if (!active) {
    if (S().active != handle) return;
    S().active = 0;
    ev.v.focus.active = FALSE;
    Deliver(handle, ev);
    return;
  }
  if (S().active == handle) return;
  const uintptr_t former = S().active;
  // Changed before the events go out, so a nested activation of the same window from a handler
  // returns at once.
  S().active = handle;
  // If a control of this window already has the focus it keeps it; otherwise the focus moves to
  // the window itself.
  if (TopOf(FindHandle(S().focus)) != obj) S().focus = handle;
  // The former window hears first that it lost the focus. Its handler may destroy windows, so only
  // the handle is used from here on, not obj.
  if (former != 0) {
    ev.v.focus.active = FALSE;
    Deliver(former, ev);
  }
  ev.v.focus.active = TRUE;
  Deliver(handle, ev);
}

// Sends E_QUIT as a question and tells whether the handler agreed by calling xvt_app_allow_quit.
// Nothing is closed here. A query within a query is refused, as is one without a running
// application.
bool AskQuit() {
  if (!S().running || S().quitting || S().task == 0 || S().asking_quit) return false;
  S().asking_quit = true;
  S().quit_granted = false;
  EVENT ev;
  ev.type = E_QUIT;
  ev.v.query = TRUE;
  Deliver(S().task, ev);
  S().asking_quit = false;
  // A handler that ended the program itself yields false, because there is nothing left for the
  // caller to end.
  return S().quit_granted && !S().quitting;
}

// Resource id 0 stands for the task window. If several windows share a resource the newest one
// counts, since the map is walked backwards.
Obj* FindByResId(int res_id) {
  if (res_id == 0) return Task();
  for (auto it = S().objs.rbegin(); it != S().objs.rend(); ++it) {
    Obj& obj = *it->second;
    if (obj.kind == ObjKind::TopLevel && obj.res_id == res_id && !obj.destroying) return &obj;
  }
  return nullptr;
}

void SendChar(uintptr_t handle, int ch) {
  // Controls have no handler, so a character typed in one goes to the window that holds it.
  Obj* top = TopOf(FindHandle(handle));
  if (top == nullptr) return;
  EVENT ev;
  ev.type = E_CHAR;
  ev.v.chr.ch = ch;
  Deliver(top->handle, ev);
}

Backend& Current() {
  auto& slot = BackendSlot();
  if (!slot) {
    // The environment is read only while no back-end is installed; afterwards the choice stands
    // until another one is installed. A value other than "headless" asks for Qt where it is built
    // in.
    const char* choice = std::getenv("KALVANE_KIT");
    const bool headless = choice != nullptr && std::strcmp(choice, "headless") == 0;
#ifdef KALVANE_KIT_QT
    if (!headless) slot = MakeQt();
#else
    if (!headless) std::fputs("kit: built without Qt, running headless\n", stderr);
#endif
    // Also catches the case that MakeQt gave nothing.
    if (!slot) slot = MakeHeadlessFromEnv();
  }
  return *slot;
}

void InstallBackend(std::unique_ptr<Backend> backend) {
  // The windows of the former back-end go before it does, without E_DESTROY, so code holding their
  // handles must check them with xvt_vobj_is_valid.
  ResetState();
  BackendSlot() = std::move(backend);
}

// Leaves next as it is: handles from before the reset then stay invalid instead of naming new
// windows.
void ResetState() {
  State& s = S();
  s.objs.clear();
  s.task = s.focus = s.active = s.creating = 0;
  s.running = s.quitting = s.asking_quit = s.quit_granted = false;
  s.app_attrs.clear();
}

void UseHeadless(Script script, std::function<void(const std::string&)> sink) {
  // The old back-end goes first: it may hold its own observers.
  BackendSlot().reset();
  InstallBackend(MakeHeadless(std::move(script), std::move(sink)));
}

}  // namespace kit

using namespace kit;

// ---- application ---------------------------------------------------------

void xvt_app_create(int argc, char** argv, unsigned long, EVENT_HANDLER task_handler,
                    const XVT_CONFIG* config) {
  // A second call while the application runs is ignored.
  if (S().running) return;
  KitRecordStartupFolder();
  Backend& backend = Current();
  S().running = true;
  // Still set from an earlier run in the same process; windows could not be created while it is.
  S().quitting = false;
  Obj& task = NewObj(ObjKind::Task);
  S().task = task.handle;
  task.type = W_DOC_WIN;
  task.handler = task_handler;
  task.title = config != nullptr && config->taskwin_title ? config->taskwin_title : "";
  const int menu_id = config != nullptr ? config->menu_bar_ID : KIT_TASK_MENUBAR;
  if (const auto* menus = FindMenuRes(menu_id)) {
    for (const auto& m : *menus) task.menu.push_back(FromRes(m));
  }
  const RCT screen = backend.Screen();
  // RCT lists top, left, bottom, right, so the task window takes the full width of the screen and
  // 30 pixels less than its height.
  task.rect = RCT{0, 0, static_cast<short>(screen.bottom - 30), screen.right};
  // The style can be set before the task window exists; it waits among the application attributes
  // and is copied to the window here.
  if (auto it = S().app_attrs.find(ATTR_TASKWIN_STYLE); it != S().app_attrs.end()) {
    task.attrs[ATTR_TASKWIN_STYLE] = it->second;
  }
  backend.AppStarting(argc, argv);
  // Kept apart because E_CREATE may end the program and with it the object behind task. The checks
  // below use the handle alone.
  const uintptr_t handle = task.handle;
  Run(task, true, false);
  if (Alive(handle) && !S().quitting) {
    EVENT ev;
    ev.type = E_ACTIVATE;
    ev.v.activate.active = TRUE;
    Deliver(handle, ev);
  }
  if (Alive(handle) && !S().quitting) {
    // Blocks here for the life of the application, until it quits or the task window is gone.
    backend.RunLoop([handle] { return S().quitting || !Alive(handle); }, nullptr);
  }
  // The loop may have ended by either condition. DestroyAll does nothing for windows that are
  // already gone, and running stays true until the last E_DESTROY has been handled.
  S().quitting = true;
  DestroyAll();
  S().running = false;
  backend.AppEnded();
}

void xvt_app_destroy() {
  // Already finished: a repeated call does nothing.
  if (S().quitting && S().task == 0) return;
  S().quitting = true;
  DestroyAll();
  // Asks the slot rather than Current(), which would create a back-end just to end the program.
  if (BackendSlot()) BackendSlot()->Wake();
}

// During a query from AskQuit this merely records the consent; at other times it ends the
// application directly.
void xvt_app_allow_quit() {
  if (S().asking_quit) {
    S().quit_granted = true;
    return;
  }
  xvt_app_destroy();
}

// TRUE means that the program is ending, FALSE that the query was refused or that no application
// runs.
BOOLEAN kit_request_quit() {
  // A handler may end the program itself rather than grant the query.
  if (!AskQuit()) return S().running && S().quitting ? TRUE : FALSE;
  xvt_app_destroy();
  return TRUE;
}

void xvt_app_process_pending_events() {
  if (BackendSlot()) BackendSlot()->ProcessPending();
}

// Runs the hooks and the handler before it returns, unlike xvt_win_post_event.
void xvt_win_dispatch_event(WINDOW win, EVENT* ev) {
  if (ev != nullptr && Find(win) != nullptr) Deliver(reinterpret_cast<uintptr_t>(win), *ev);
}

void xvt_win_post_event(WINDOW win, long id, void* ptr) {
  Obj* obj = Find(win);
  if (obj == nullptr) return;
  // The queued function keeps the handle, not the object: if the window is gone by then, Deliver
  // finds nothing. ptr is passed on as it is, so what it points to must last until the event is
  // delivered.
  const uintptr_t handle = obj->handle;
  Current().Post([handle, id, ptr] {
    EVENT ev;
    ev.type = E_USER;
    ev.v.user.id = id;
    ev.v.user.ptr = ptr;
    Deliver(handle, ev);
  });
}

// ---- windows and dialogs -------------------------------------------------

WINDOW xvt_dlg_create_res(WIN_TYPE type, int res_id, EVENT_MASK, EVENT_HANDLER handler,
                          long app_data) {
  // A type other than WD_MODAL is treated as modeless, and the dialog belongs to the task window.
  return CreateFromRes(FindDialogRes(res_id), type == WD_MODAL ? WD_MODAL : WD_MODELESS,
                       NULL_WIN, handler, app_data);
}

WINDOW xvt_win_create_res(int res_id, WINDOW parent, EVENT_MASK, EVENT_HANDLER handler,
                          long app_data) {
  return CreateFromRes(FindWindowRes(res_id), W_DOC_WIN, parent, handler, app_data);
}

// The rectangle is taken in pixels as given, without conversion from dialog units, and the window
// starts without controls. With WD_MODAL the call returns after the window has closed.
WINDOW xvt_win_create(WIN_TYPE type, const RCT* rect, const char* title, int, WINDOW parent,
                      long, EVENT_MASK, EVENT_HANDLER handler, long app_data) {
  if (rect == nullptr || S().quitting) return NULL_WIN;
  Current();
  Obj& win = NewObj(ObjKind::TopLevel);
  win.type = type;
  win.parent = parent != NULL_WIN ? reinterpret_cast<uintptr_t>(parent) : S().task;
  win.handler = handler;
  win.app_data = app_data;
  win.title = title != nullptr ? title : "";
  win.rect = *rect;
  return Run(win, true, type == WD_MODAL);
}

void xvt_vobj_destroy(WINDOW win) {
  Obj* obj = Find(win);
  if (obj == nullptr) return;
  // Ending the task window means ending the application, which sets quitting before the first
  // window is destroyed.
  if (obj->kind == ObjKind::Task) {
    xvt_app_destroy();
    return;
  }
  Destroy(obj->handle);
}

// False already while E_DESTROY is being handled, although the title and data can still be read
// then; the calls that change title, visibility or place do nothing at that stage.
BOOLEAN xvt_vobj_is_valid(WINDOW win) {
  Obj* obj = Find(win);
  return obj != nullptr && !obj->destroying;
}

long xvt_vobj_get_data(WINDOW win) {
  Obj* obj = Find(win);
  return obj != nullptr ? obj->app_data : 0;
}

void xvt_vobj_set_data(WINDOW win, long app_data) {
  if (Obj* obj = Find(win)) obj->app_data = app_data;
}

// For a window that is gone the buffer is emptied and null returned, so callers may use the buffer
// without looking at the result.
char* xvt_vobj_get_title(WINDOW win, char* buf, long size) {
  Obj* obj = Find(win);
  if (obj == nullptr) {
    CopyOut("", buf, size);
    return nullptr;
  }
  CopyOut(obj->title, buf, size);
  return buf;
}

void xvt_vobj_set_title(WINDOW win, const char* title) {
  Obj* obj = Find(win);
  if (obj == nullptr || obj->destroying) return;
  obj->title = title != nullptr ? title : "";
  Current().TitleChanged(*obj);
}

void xvt_win_set_doc_title(WINDOW win, const char* title) { xvt_vobj_set_title(win, title); }

void xvt_vobj_set_visible(WINDOW win, BOOLEAN visible) {
  Obj* obj = Find(win);
  if (obj == nullptr || obj->destroying) return;
  // Goes through SetVisible so that a choice made during E_CREATE is remembered.
  SetVisible(*obj, visible != FALSE);
}

BOOLEAN xvt_vobj_is_visible(WINDOW win) {
  Obj* obj = Find(win);
  return obj != nullptr && obj->visible ? TRUE : FALSE;
}

void xvt_vobj_set_enabled(WINDOW win, BOOLEAN enabled) {
  Obj* obj = Find(win);
  if (obj == nullptr || obj->destroying) return;
  obj->enabled = enabled != FALSE;
  Current().EnabledChanged(*obj);
}

// The same size as the outer rectangle, moved to the origin. An unknown window gives null and a
// rectangle of zeros.
RCT* xvt_vobj_get_client_rect(WINDOW win, RCT* rct) {
  if (rct == nullptr) return nullptr;
  *rct = RCT{0, 0, 0, 0};
  Obj* obj = Find(win);
  if (obj == nullptr) return nullptr;
  rct->bottom = static_cast<short>(obj->rect.bottom - obj->rect.top);
  rct->right = static_cast<short>(obj->rect.right - obj->rect.left);
  return rct;
}

RCT* xvt_vobj_get_outer_rect(WINDOW win, RCT* rct) {
  if (rct == nullptr) return nullptr;
  *rct = RCT{0, 0, 0, 0};
  Obj* obj = Find(win);
  if (obj == nullptr) return nullptr;
  *rct = obj->rect;
  return rct;
}

void xvt_vobj_move(WINDOW win, const RCT* rct) {
  Obj* obj = Find(win);
  if (obj == nullptr || rct == nullptr || obj->destroying) return;
  obj->rect = *rct;
  Current().Moved(*obj);
}

WINDOW xvt_vobj_get_parent(WINDOW win) {
  Obj* obj = Find(win);
  return obj != nullptr ? ToWin(obj->parent) : NULL_WIN;
}

int xvt_vobj_get_res_id(WINDOW win) {
  Obj* obj = Find(win);
  return obj != nullptr ? obj->res_id : 0;
}

WINDOW xvt_win_get_ctl(WINDOW win, int ctl_id) {
  Obj* obj = Find(win);
  if (obj == nullptr) return NULL_WIN;
  // The first control with the id wins if several share it.
  for (uintptr_t h : obj->controls) {
    if (Obj* ctl = FindHandle(h); ctl != nullptr && ctl->ctl_id == ctl_id) return ToWin(h);
  }
  return NULL_WIN;
}

int xvt_ctl_get_id(WINDOW ctl) {
  Obj* obj = Find(ctl);
  return obj != nullptr && obj->kind == ObjKind::Control ? obj->ctl_id : 0;
}

// Moves the focus and sends E_FOCUS if the top-level window changes by it: going from one control
// to another of the same dialog sends none. The newly focused window alone is told, in contrast to
// UserActivated, which also informs the former one.
void xvt_scr_set_focus_vobj(WINDOW win) {
  Obj* obj = Find(win);
  if (obj == nullptr || obj->destroying) return;
  const uintptr_t handle = obj->handle;
  Obj* old_top = TopOf(FindHandle(S().focus));
  Obj* new_top = TopOf(obj);
  const bool changed = old_top != new_top;
  S().focus = handle;
  Current().FocusSet(*obj);
  if (changed && new_top != nullptr) {
    S().active = new_top->handle;
    EVENT ev;
    ev.type = E_FOCUS;
    ev.v.focus.active = TRUE;
    Deliver(new_top->handle, ev);
  }
}

WINDOW xvt_scr_get_focus_vobj() {
  // A focus on something that is gone falls back to the task window.
  if (Alive(S().focus)) return ToWin(S().focus);
  return S().task != 0 ? ToWin(S().task) : NULL_WIN;
}

void xvt_win_set_cursor(WINDOW win, CURSOR cursor) {
  Obj* obj = Find(win);
  if (obj == nullptr) return;
  obj->cursor = cursor;
  Current().CursorSet(*obj);
}

BOOLEAN xvt_ctl_is_checked(WINDOW ctl) {
  Obj* obj = Find(ctl);
  return obj != nullptr && obj->checked ? TRUE : FALSE;
}

void xvt_ctl_set_checked(WINDOW ctl, BOOLEAN checked) {
  Obj* obj = Find(ctl);
  if (obj == nullptr || obj->kind != ObjKind::Control) return;
  obj->checked = checked != FALSE;
  Current().CheckChanged(*obj);
}

// ---- menus -------------------------------------------------------------------

std::vector<MENU_ITEM> xvt_menu_get_tree(WINDOW win) {
  // The caller gets a copy; changes to it take effect through xvt_menu_set_tree.
  Obj* obj = Find(win);
  return obj != nullptr ? obj->menu : std::vector<MENU_ITEM>{};
}

void xvt_menu_set_tree(WINDOW win, const std::vector<MENU_ITEM>& tree) {
  Obj* obj = Find(win);
  if (obj == nullptr || obj->kind == ObjKind::Control) return;
  obj->menu = tree;
  Current().MenuChanged(*obj);
}

void xvt_menu_update(WINDOW win) {
  if (Obj* obj = Find(win); obj != nullptr && obj->kind != ObjKind::Control) {
    Current().MenuChanged(*obj);
  }
}

// Changes the stored item without telling the back-end; xvt_menu_update passes the new state on,
// so several items can be changed before one update. An unknown tag is ignored.
void xvt_menu_set_item_enabled(WINDOW win, MENU_TAG tag, BOOLEAN enabled) {
  Obj* obj = Find(win);
  if (obj == nullptr) return;
  if (MENU_ITEM* item = FindItem(obj->menu, tag)) item->enabled = enabled != FALSE;
}

void xvt_menu_set_item_checked(WINDOW win, MENU_TAG tag, BOOLEAN checked) {
  Obj* obj = Find(win);
  if (obj == nullptr) return;
  if (MENU_ITEM* item = FindItem(obj->menu, tag)) item->checked = checked != FALSE;
}

// Puts '&' before the shortcut letter. The exact case is tried first, then the other: 'A' turns
// "Save As" into "Save &As" and "Save as" into "S&ave as". Without a match the text stays as it
// is.
std::string kit_menu_display_text(const MENU_ITEM& item) {
  if (item.mkey == 0) return item.text;
  std::string text = item.text;
  size_t at = text.find(item.mkey);
  if (at == std::string::npos) {
    const char other = static_cast<char>(std::isupper(static_cast<unsigned char>(item.mkey))
                                             ? std::tolower(item.mkey)
                                             : std::toupper(item.mkey));
    at = text.find(other);
  }
  if (at != std::string::npos) text.insert(at, 1, '&');
  return text;
}

// ---- attributes ----------------------------------------------------------------

long xvt_vobj_get_attr(WINDOW win, long attr) {
  switch (attr) {
    case ATTR_SCREEN_WIDTH:
    case ATTR_SCREEN_HEIGHT: {
      const RCT screen = Current().Screen();
      return attr == ATTR_SCREEN_WIDTH ? screen.right - screen.left : screen.bottom - screen.top;
    }
    case ATTR_SCREEN_HRES:
    case ATTR_SCREEN_VRES: {
      // 96 unless another was set (a test of the scaling); never 0.
      const auto it = S().app_attrs.find(attr);
      return it != S().app_attrs.end() && it->second > 0 ? it->second : 96;
    }
    case ATTR_KIT_VERSION:
      return 4;
    case ATTR_TASK_WINDOW:
    case ATTR_SCREEN_WINDOW:
      return static_cast<long>(S().task);
    case ATTR_NATIVE_WINDOW: {
      Obj* obj = Find(win);
      return obj != nullptr ? Current().NativeHandle(*obj) : 0;
    }
    case ATTR_NATIVE_INSTANCE:
      return 1;
    default:
      break;
  }
  Obj* obj = Find(win);
  if (obj != nullptr && attr != ATTR_EVENT_HOOK && attr != ATTR_HELP_HOOK) {
    if (auto it = obj->attrs.find(attr); it != obj->attrs.end()) return it->second;
    if (attr == ATTR_BACK_COLOR) return static_cast<long>(COLOR_LTGRAY);
    // Only the task window goes on to the application attributes; other windows answer 0 for what
    // was not set on them.
    if (obj->kind != ObjKind::Task) return 0;
  }
  auto it = S().app_attrs.find(attr);
  if (it != S().app_attrs.end()) return it->second;
  return attr == ATTR_BACK_COLOR ? static_cast<long>(COLOR_LTGRAY) : 0;
}

// Hooks, the task window style and the control creation hook belong to the application whichever
// window is named, and so does an attribute set on NULL_WIN.
void xvt_vobj_set_attr(WINDOW win, long attr, long value) {
  Obj* obj = Find(win);
  const bool app_level = attr == ATTR_EVENT_HOOK || attr == ATTR_HELP_HOOK ||
                         attr == ATTR_TASKWIN_STYLE || attr == ATTR_CTL_CREATE_HOOK;
  if (obj != nullptr && !app_level) {
    obj->attrs[attr] = value;
    if (attr == ATTR_BACK_COLOR) Current().Invalidate(*obj);
    return;
  }
  // A handle that is no longer known must not turn a window's attribute into one of the
  // application.
  if (obj == nullptr && win != NULL_WIN && !app_level) return;
  S().app_attrs[attr] = value;
  // The task window's own copy is read before the application's, so without this line a style
  // copied at the start would hide the new one.
  if (obj != nullptr && obj->kind == ObjKind::Task) obj->attrs[attr] = value;
}

RCT* xvt_scr_get_rect(RCT* rct) {
  if (rct != nullptr) *rct = Current().Screen();
  return rct;
}

// ---- hooks -------------------------------------------------------------------

void xvt_headless_report_progress(const char* line1, const char* line2, int percent) {
  Current().Progress(line1 != nullptr ? line1 : "", line2 != nullptr ? line2 : "", percent);
}

void xvt_headless_report_working(const char* line1, const char* line2) {
  // Both lines null mean that the dialog is gone; a single null is just an empty line of an open
  // one.
  const bool gone = line1 == nullptr && line2 == nullptr;
  Current().Working(line1 != nullptr ? line1 : "", line2 != nullptr ? line2 : "", gone);
}

void kit_trace(std::string_view line) { Current().Trace(line); }

BOOLEAN kit_save_window_png(WINDOW win, const char* path) {
  Obj* obj = Find(win);
  if (obj == nullptr || path == nullptr) return FALSE;
  return Current().SavePng(*obj, path) ? TRUE : FALSE;
}

const char* kit_backend_name() { return Current().name(); }

// calloc hands out zeroed memory, and a size of 0 is raised to 1 so that null means failure alone.
// Release it with xvt_mem_free.
void* xvt_mem_alloc(size_t size) { return std::calloc(size == 0 ? 1 : size, 1); }
void xvt_mem_free(void* p) { std::free(p); }
