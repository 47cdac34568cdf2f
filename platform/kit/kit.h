// The GUI toolkit layer: windows, dialogs and controls made from resource
// tables, one event handler per window, modal loops, boxes, menus, lists,
// folders, help, drawing and fonts, under the names the frame calls.
//
// Two back-ends give the same behaviour: Qt 6 Widgets for people and a
// headless one that a script answers (tests and automation). The program
// picks one from the environment at the first call that needs it:
//   KALVANE_KIT=headless|qt   (default qt)
//   KALVANE_KIT_SCRIPT=FILE   the headless back-end's text script
// Tests choose and script the headless back-end directly (kit::UseHeadless
// below).
//
// Every call on a window that is gone (or was never one) does nothing and
// answers zero, false or an empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- basic types ---------------------------------------------------------

struct KitWindowTag;
using WINDOW = KitWindowTag*;  // an opaque handle, never dereferenced
inline WINDOW const NULL_WIN = nullptr;

using BOOLEAN = int;
constexpr BOOLEAN TRUE = 1;
constexpr BOOLEAN FALSE = 0;

using MENU_TAG = long;
using COLOR = uint32_t;  // top byte the colour's number, then red, green, blue

struct RCT {
  short top, left, bottom, right;
};
struct PNT {
  short v, h;  // vertical, horizontal
};

// The toolkit's standard colours.
constexpr COLOR COLOR_RED = 0x01FF0000u;
constexpr COLOR COLOR_GREEN = 0x0200FF00u;
constexpr COLOR COLOR_BLUE = 0x030000FFu;
constexpr COLOR COLOR_CYAN = 0x0400FFFFu;
constexpr COLOR COLOR_MAGENTA = 0x05FF00FFu;
constexpr COLOR COLOR_YELLOW = 0x06FFFF00u;
constexpr COLOR COLOR_BLACK = 0x07000000u;
constexpr COLOR COLOR_DKGRAY = 0x08404040u;
constexpr COLOR COLOR_GRAY = 0x09808080u;
constexpr COLOR COLOR_LTGRAY = 0x0AC0C0C0u;
constexpr COLOR COLOR_WHITE = 0x0BFFFFFFu;
constexpr COLOR XVT_MAKE_COLOR(unsigned r, unsigned g, unsigned b) {
  return ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
constexpr unsigned XVT_COLOR_GET_RED(COLOR c) { return (c >> 16) & 0xFFu; }
constexpr unsigned XVT_COLOR_GET_GREEN(COLOR c) { return (c >> 8) & 0xFFu; }
constexpr unsigned XVT_COLOR_GET_BLUE(COLOR c) { return c & 0xFFu; }

// ---- events --------------------------------------------------------------

enum EVENT_TYPE {
  E_CREATE = 1,
  E_DESTROY,
  E_CLOSE,      // the close box; the handler decides
  E_COMMAND,    // menu item or accelerator: v.cmd.tag
  E_CONTROL,    // v.ctl.id, v.ctl.dbl_click for lists
  E_QUIT,       // v.query: 1 asks leave (xvt_app_allow_quit), 0 means quit now;
                // the desktop's request to quit comes as a query
  E_USER,       // v.user.id, v.user.ptr
  E_HELP,       // v.help.tag
  E_UPDATE,     // redraw: v.update.rct
  E_CHAR,       // v.chr.ch; Escape is 27
  E_MOUSE_DOWN, // v.mouse.where, v.mouse.button
  E_MOUSE_UP,
  E_FOCUS,      // v.focus.active: the window got (1) or lost (0) the focus
  E_ACTIVATE,   // the application became active (v.activate.active 1) or not
  E_SIZE,       // v.width, v.height: the new client size after the user (or the
                // window system) resized or maximized a top-level window
};

enum CONTROL_KIND {
  WC_TEXT = 1,   // static text
  WC_EDIT,
  WC_BUTTON,
  WC_CHECKBOX,
  WC_RADIOBUTTON,
  WC_GROUPBOX,
  WC_LISTBOX,
  WC_LISTEDIT,   // combo box with an edit field
  WC_LISTBUTTON, // drop-down list without edit
  WC_ICON,
};

struct EVENT {
  EVENT_TYPE type{};
  struct {
    struct {
      MENU_TAG tag;
      BOOLEAN shift, control;
    } cmd;
    struct {
      int id;
      WINDOW win;
      CONTROL_KIND kind;
      BOOLEAN dbl_click;
    } ctl;
    struct {
      int ch;
      BOOLEAN shift, control, alt;
    } chr;
    struct {
      PNT where;
      int button;
      BOOLEAN shift, control, dbl;
    } mouse;
    struct {
      long id;
      void* ptr;
    } user;
    struct {
      MENU_TAG tag;
      WINDOW obj;
    } help;
    struct {
      RCT rct;
    } update;
    struct {
      BOOLEAN active;
    } focus, activate;
    short width, height;  // E_SIZE
    BOOLEAN query;        // E_QUIT
  } v{};
};

using EVENT_HANDLER = long (*)(WINDOW win, EVENT* ev);
using EVENT_MASK = unsigned long;
constexpr EVENT_MASK EM_ALL = ~0ul;

// ---- resources (data tables, registered by the folder that owns them) ------

// Control flags.
constexpr unsigned CTL_FLAG_DEFAULT = 0x01;   // button pressed by Enter
constexpr unsigned CTL_FLAG_CANCEL = 0x02;    // the dialog's cancel button
constexpr unsigned CTL_FLAG_SORTED = 0x04;    // lists keep their lines sorted
constexpr unsigned CTL_FLAG_MULTIPLE = 0x08;  // lists: multiple selection
constexpr unsigned CTL_FLAG_INVISIBLE = 0x10;
constexpr unsigned CTL_FLAG_DISABLED = 0x20;
constexpr unsigned CTL_FLAG_READONLY = 0x40;  // edits
constexpr unsigned CTL_FLAG_PASSWORD = 0x80;
constexpr unsigned CTL_FLAG_CENTERED = 0x100;  // texts: centred in their place

// Places are in dialog units, as the resource tables give them.
struct KIT_CONTROL_RES {
  int id;
  CONTROL_KIND kind;
  const char* text = nullptr;
  short left = 0, top = 0, width = 0, height = 0;
  unsigned flags = 0;
};

enum WIN_KIND { W_DIALOG = 1, W_DOC, W_PLAIN };

constexpr unsigned WIN_FLAG_INVISIBLE = 0x01;  // shown by its own handler
constexpr unsigned WIN_FLAG_NO_CLOSE = 0x02;

struct KIT_WINDOW_RES {
  int id;
  WIN_KIND kind;
  const char* title = nullptr;
  short left = 0, top = 0, width = 0, height = 0;  // client area, dialog units
  unsigned flags = 0;
  std::vector<KIT_CONTROL_RES> controls = {};
};

// A menu resource entry: a title (with children), an item, or a separator
// (tag 0, text null). Texts mark the mnemonic with "&"; a "\t" starts the
// accelerator column.
struct KIT_MENU_RES {
  MENU_TAG tag = 0;
  const char* text = nullptr;
  std::vector<KIT_MENU_RES> children = {};
  bool separator = false;
};

struct KIT_ACCEL_RES {
  int key = 0;         // a KEY_* code or an upper-case letter / digit
  unsigned mods = 0;   // ACC_* bits
  MENU_TAG command = 0;
};
constexpr unsigned ACC_SHIFT = 1, ACC_CONTROL = 2, ACC_ALT = 4;
constexpr int KEY_BACKSPACE = 8, KEY_ESC = 27, KEY_DEL = 0x7F, KEY_INS = 0x1001,
              KEY_F1 = 0x1011;

// Registration copies the tables but keeps their texts by pointer: give
// constant texts. A later registration of the same id replaces the earlier.
void xvt_res_register_dialog(const KIT_WINDOW_RES& res);
void xvt_res_register_window(const KIT_WINDOW_RES& res);
void xvt_res_register_menubar(int id, const std::vector<KIT_MENU_RES>& menus);
void xvt_res_register_accel(int id, const std::vector<KIT_ACCEL_RES>& keys);
// The menu bar id the task window takes and the accelerator table it uses.
constexpr int KIT_TASK_MENUBAR = 1000;
constexpr int KIT_TASK_ACCEL = 9001;
// Dialog units to pixels, from the dialog font of the back-end in use: a
// unit across is a quarter of the font's average character width (that of
// "A".."Z", "a".."z", rounded), a unit down an eighth of its height.
// Headless: a 6 by 13 pixel font.
short kit_du_to_px_h(short du);
short kit_du_to_px_v(short du);

// ---- application -----------------------------------------------------------

struct XVT_CONFIG {
  short menu_bar_ID = KIT_TASK_MENUBAR;
  short about_box_ID = 0;
  const char* base_appl_name = "";
  const char* appl_name = "";
  const char* taskwin_title = "";
};

// Creates the task window (menu bar config.menu_bar_ID, handler) and runs the
// event loop until xvt_app_destroy; then answers. The task window's creation
// event runs inside this call.
void xvt_app_create(int argc, char** argv, unsigned long flags, EVENT_HANDLER task_handler,
                    const XVT_CONFIG* config);
// Destroys every window (destroy events, once each) and makes every event
// loop, nested ones included, return.
void xvt_app_destroy();
// Grants a quit query (E_QUIT with v.query 1): the application ends.
void xvt_app_allow_quit();
// Asks the program to quit as the desktop session does: the task window
// gets E_QUIT with v.query 1. TRUE when its handler granted it (the
// application is ending); otherwise the program goes on.
BOOLEAN kit_request_quit();
// Lets the interface live during a long operation; may be re-entered from a
// handler it calls.
void xvt_app_process_pending_events();
// Sends an event to a window's handler now.
void xvt_win_dispatch_event(WINDOW win, EVENT* ev);
// Queues E_USER (id, ptr) to the window; it arrives with pending events.
void xvt_win_post_event(WINDOW win, long id, void* ptr);

// ---- windows and dialogs -------------------------------------------------

enum WIN_TYPE { WD_MODAL = 1, WD_MODELESS, W_DOC_WIN, W_PLAIN_WIN, W_NO_BORDER };

// Modal: runs a nested loop, answers when the dialog is gone. Modeless:
// answers at once. NULL_WIN when the resource is missing or creation fails.
WINDOW xvt_dlg_create_res(WIN_TYPE type, int res_id, EVENT_MASK mask, EVENT_HANDLER handler,
                          long app_data);
WINDOW xvt_win_create_res(int res_id, WINDOW parent, EVENT_MASK mask, EVENT_HANDLER handler,
                          long app_data);
// A window without resource (the splash): rect is its client area in pixels.
WINDOW xvt_win_create(WIN_TYPE type, const RCT* rect, const char* title, int menu_id,
                      WINDOW parent, long flags, EVENT_MASK mask, EVENT_HANDLER handler,
                      long app_data);
void xvt_vobj_destroy(WINDOW win);
BOOLEAN xvt_vobj_is_valid(WINDOW win);
long xvt_vobj_get_data(WINDOW win);
void xvt_vobj_set_data(WINDOW win, long app_data);
// The text of a window, dialog or control (an edit's contents). Copies at
// most size - 1 characters; answers buf, or nullptr when win is no window.
char* xvt_vobj_get_title(WINDOW win, char* buf, long size);
void xvt_vobj_set_title(WINDOW win, const char* title);
void xvt_win_set_doc_title(WINDOW win, const char* title);
void xvt_vobj_set_visible(WINDOW win, BOOLEAN visible);
BOOLEAN xvt_vobj_is_visible(WINDOW win);
void xvt_vobj_set_enabled(WINDOW win, BOOLEAN enabled);
// Client area: 0, 0 to width, height. Outer: in the parent's client
// coordinates (the screen for top-level windows).
RCT* xvt_vobj_get_client_rect(WINDOW win, RCT* rct);
RCT* xvt_vobj_get_outer_rect(WINDOW win, RCT* rct);
// Moves a top-level window so that its client area is rct (screen
// coordinates) or a control to rct in its window.
void xvt_vobj_move(WINDOW win, const RCT* rct);
WINDOW xvt_vobj_get_parent(WINDOW win);
int xvt_vobj_get_res_id(WINDOW win);  // 0 when made without resource
WINDOW xvt_win_get_ctl(WINDOW win, int ctl_id);
int xvt_ctl_get_id(WINDOW ctl);
void xvt_scr_set_focus_vobj(WINDOW win);
WINDOW xvt_scr_get_focus_vobj();
enum CURSOR { CURSOR_ARROW = 1, CURSOR_WAIT, CURSOR_IBEAM, CURSOR_CROSS };
void xvt_win_set_cursor(WINDOW win, CURSOR cursor);

// Check boxes and radio buttons. A click does not turn a box over: the
// handler does, as the dialogs expect.
BOOLEAN xvt_ctl_is_checked(WINDOW ctl);
void xvt_ctl_set_checked(WINDOW ctl, BOOLEAN checked);

// ---- lists (list boxes and combo boxes) ----------------------------------

// index -1 appends; a sorted list places the line by its text.
BOOLEAN xvt_list_add(WINDOW ctl, int index, const char* text);
BOOLEAN xvt_list_rem(WINDOW ctl, int index);
void xvt_list_clear(WINDOW ctl);
int xvt_list_count_all(WINDOW ctl);
int xvt_list_count_sel(WINDOW ctl);
// Copies line index; nullptr when there is none.
char* xvt_list_get_elt(WINDOW ctl, int index, char* buf, long size);
// The first selected line, -1 when none.
int xvt_list_get_sel_index(WINDOW ctl);
BOOLEAN xvt_list_is_sel(WINDOW ctl, int index);
// Single selection lists drop the former selection; index -1 with
// select FALSE clears every selection.
void xvt_list_set_sel(WINDOW ctl, int index, BOOLEAN select);

// ---- boxes -----------------------------------------------------------------

enum ASK_RESPONSE { RESP_DEFAULT = 1, RESP_2 = 2, RESP_3 = 3 };
void xvt_dm_post_note(const char* text);
void xvt_dm_post_error(const char* text);
void xvt_dm_post_warning(const char* text);
// Two or three buttons (btn3 null or empty for two); answers the pressed one.
ASK_RESPONSE xvt_dm_post_ask(const char* btn1, const char* btn2, const char* btn3,
                             const char* text);
// response holds the default text on entry; the answer is cut to
// response_len - 1. Answers response, or nullptr on Cancel (an empty OK
// answers response with "").
char* xvt_dm_post_string_prompt(const char* text, char* response, long response_len);
// Shows the text, unwinds the application and ends the process (status 1).
[[noreturn]] void xvt_dm_post_fatal_exit(const char* text);

struct DIRECTORY {
  char path[1024];  // native folder
};
struct FILE_SPEC {
  DIRECTORY dir;
  char type[6];    // extension without its dot, "" for any
  char name[256];
  char creator[6];
};
enum FL_STATUS { FL_OK = 1, FL_CANCEL, FL_BAD };
// File boxes start in fs->dir and fill fs; the current folder is kept.
// Folders and names are the file system's bytes, not texts. These offer
// the files of fs->type (then any file), or any file when it is empty.
FL_STATUS xvt_dm_post_file_open(FILE_SPEC* fs, const char* prompt);
FL_STATUS xvt_dm_post_file_save(FILE_SPEC* fs, const char* prompt);
// One kind of file a box offers: the text shown for it and its patterns
// ("*.dat", "*.da1"). A text that ends in its own "(...)" list has it
// replaced by the patterns.
struct KIT_FILE_FILTER {
  std::string text;
  std::vector<std::string> patterns;
};
// The boxes with a choice of kinds, the first one shown at first; fs->type
// is not used. No kinds: any file.
FL_STATUS kit_dm_post_file_open_filtered(FILE_SPEC* fs, const char* prompt,
                                         const std::vector<KIT_FILE_FILTER>& filters);
FL_STATUS kit_dm_post_file_save_filtered(FILE_SPEC* fs, const char* prompt,
                                         const std::vector<KIT_FILE_FILTER>& filters);
// How a kind shows: "Log files (*.dat *.da1)", or the patterns alone when
// the text is empty (the text alone when there are no patterns).
std::string kit_file_filter_label(const KIT_FILE_FILTER& filter);
// Folder browser: path (native or stored form) receives the chosen folder.
FL_STATUS xvt_dm_post_folder_browse(const char* title, char* path, long size);

// The system message box.
constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
                   MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;
int MessageBoxA(void* owner, const char* text, const char* title, unsigned type);

// ---- folders and files ---------------------------------------------------

// Texts of folders are in the stored form the program builds paths in:
// "\home\user\prog" (backslashes, no drive); conversions accept either form.
void xvt_fsys_get_default_dir(DIRECTORY* dir);  // the start-up folder
BOOLEAN xvt_fsys_set_dir_startup();
BOOLEAN xvt_fsys_get_dir(DIRECTORY* dir);       // the current folder
BOOLEAN xvt_fsys_set_dir(const DIRECTORY* dir);
void xvt_fsys_save_dir();
void xvt_fsys_restore_dir();
BOOLEAN xvt_fsys_convert_dir_to_str(const DIRECTORY* dir, char* out, long size);
// FALSE when the text names no existing folder.
BOOLEAN xvt_fsys_convert_str_to_dir(const char* text, DIRECTORY* dir);
enum XVT_FILE_ATTR {
  XVT_FILE_ATTR_EXIST = 1,
  XVT_FILE_ATTR_READ = 2,
  XVT_FILE_ATTR_WRITE = 3,
  XVT_FILE_ATTR_EXECUTE = 4,
  XVT_FILE_ATTR_DIRECTORY = 5,
};
BOOLEAN xvt_fsys_get_file_attr(const FILE_SPEC* fs, long attr);
// The native path of fs.
std::string kit_file_spec_path(const FILE_SPEC& fs);

// ---- menus -----------------------------------------------------------------

struct MENU_ITEM {
  MENU_TAG tag = 0;
  std::string text;   // resource texts keep "&"; "\t" starts the accelerator
  char mkey = 0;      // mnemonic given apart (then the text has no "&")
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  std::vector<MENU_ITEM> children;
};
// A copy of the window's menu bar (titles, each with its items).
std::vector<MENU_ITEM> xvt_menu_get_tree(WINDOW win);
void xvt_menu_set_tree(WINDOW win, const std::vector<MENU_ITEM>& tree);
void xvt_menu_update(WINDOW win);  // redraws the menu bar
void xvt_menu_set_item_enabled(WINDOW win, MENU_TAG tag, BOOLEAN enabled);
void xvt_menu_set_item_checked(WINDOW win, MENU_TAG tag, BOOLEAN checked);
// The text shown for an item: mkey marks its first occurrence with "&".
std::string kit_menu_display_text(const MENU_ITEM& item);

// ---- fonts -----------------------------------------------------------------

struct KitFontTag;
using XVT_FNTID = KitFontTag*;
constexpr unsigned XVT_FS_NONE = 0, XVT_FS_BOLD = 1, XVT_FS_ITALIC = 2,
                   XVT_FS_UNDERLINE = 16, XVT_FS_STRIKEOUT = 512;
XVT_FNTID xvt_font_create();
void xvt_font_destroy(XVT_FNTID font);
// Description text "01\family\style\size\"; FALSE when it cannot be read.
BOOLEAN xvt_font_deserialize(XVT_FNTID font, const char* desc);
std::string xvt_font_serialize(XVT_FNTID font);
void xvt_font_set_family(XVT_FNTID font, const char* family);
void xvt_font_set_style(XVT_FNTID font, unsigned style);
void xvt_font_set_size(XVT_FNTID font, int points);
std::string xvt_font_get_family(XVT_FNTID font);
unsigned xvt_font_get_style(XVT_FNTID font);
int xvt_font_get_size(XVT_FNTID font);
// The font of a control, of every control of a window, and of drawn text.
void xvt_ctl_set_font(WINDOW ctl, XVT_FNTID font);
void xvt_win_set_ctl_font(WINDOW win, XVT_FNTID font);
void xvt_dwin_set_font(WINDOW win, XVT_FNTID font);
// Control colours by component; XVT_COLOR_FOREGROUND is the text colour.
constexpr int XVT_COLOR_BACKGROUND = 1, XVT_COLOR_FOREGROUND = 2, XVT_COLOR_BORDER = 8,
              XVT_COLOR_HIGHLIGHT = 16, XVT_COLOR_SELECT = 128;
void xvt_ctl_set_color(WINDOW ctl, int component, COLOR color);
COLOR xvt_ctl_get_color(WINDOW ctl, int component);  // 0 when never set

// ---- drawing -----------------------------------------------------------------

enum PAT_STYLE { PAT_HOLLOW = 1, PAT_SOLID };
struct CPEN {
  short width;
  PAT_STYLE pat;
  COLOR color;
};
struct CBRUSH {
  PAT_STYLE pat;
  COLOR color;
};
inline constexpr CPEN kit_hollow_cpen{1, PAT_HOLLOW, COLOR_BLACK};
inline constexpr CPEN kit_black_cpen{1, PAT_SOLID, COLOR_BLACK};

void xvt_dwin_clear(WINDOW win, COLOR color);
void xvt_dwin_set_cpen(WINDOW win, const CPEN* pen);
void xvt_dwin_set_cbrush(WINDOW win, const CBRUSH* brush);
void xvt_dwin_set_fore_color(WINDOW win, COLOR color);
void xvt_dwin_set_back_color(WINDOW win, COLOR color);
// Filled with the brush, framed with the pen.
void xvt_dwin_draw_rect(WINDOW win, const RCT* rct);
void xvt_dwin_draw_set_pos(WINDOW win, PNT p);
void xvt_dwin_draw_line(WINDOW win, PNT to);  // from the pen position
// y is the text's baseline.
void xvt_dwin_draw_text(WINDOW win, int x, int y, const char* text, int len);
int xvt_dwin_get_text_width(WINDOW win, const char* text, int len);
// Asks for an E_UPDATE of the rectangle (nullptr: the whole client area).
void xvt_dwin_invalidate_rect(WINDOW win, const RCT* rct);

struct KitImageTag;
using XVT_IMAGE = KitImageTag*;
// Reads a BMP file (uncompressed, 1 to 32 bits); nullptr on failure.
XVT_IMAGE xvt_image_read(const char* path);
void xvt_image_destroy(XVT_IMAGE image);
void xvt_image_get_dimensions(XVT_IMAGE image, short* width, short* height);
void xvt_dwin_draw_image(WINDOW win, XVT_IMAGE image, const RCT* dest, const RCT* source);

// ---- memory ----------------------------------------------------------------

void* xvt_mem_alloc(size_t size);  // zeroed; nullptr when none is left
void xvt_mem_free(void* p);

// ---- help --------------------------------------------------------------------

struct KitHelpTag;
using XVT_HELP_INFO = KitHelpTag*;
// Opens the help file fs (a readable file); nullptr when it cannot.
XVT_HELP_INFO xvt_help_open_helpfile(const FILE_SPEC* fs, unsigned long flags);
// TRUE when the help system took the event (E_HELP, or a help command
// KIT_HELP_FIRST..KIT_HELP_LAST).
BOOLEAN xvt_help_process_event(XVT_HELP_INFO help, WINDOW win, EVENT* ev);
void xvt_help_close_helpfile(XVT_HELP_INFO help);
constexpr MENU_TAG KIT_HELP_FIRST = 32450, KIT_HELP_LAST = 32462;

// ---- attributes --------------------------------------------------------------

// Attribute hooks. The event hook sees every event before its handler
// (E_ACTIVATE and E_FOCUS included) and answers FALSE to end it there. The
// help hook sees E_HELP and E_COMMAND events before the handler and answers
// FALSE when help took them.
using XVT_EVENT_HOOK = BOOLEAN (*)(WINDOW win, EVENT* ev);
using XVT_HELP_HOOK = BOOLEAN (*)(XVT_HELP_INFO help, WINDOW win, EVENT* ev);

constexpr long ATTR_BACK_COLOR = 100;        // a window's background colour
constexpr long ATTR_KIT_VERSION = 105;
constexpr long ATTR_SCREEN_HEIGHT = 400;
constexpr long ATTR_SCREEN_WIDTH = 401;
constexpr long ATTR_SCREEN_HRES = 402;       // dots per inch, never 0: 96 unless
constexpr long ATTR_SCREEN_VRES = 403;       // set on NULL_WIN (tests)
constexpr long ATTR_EVENT_HOOK = 703;
constexpr long ATTR_HELP_HOOK = 710;
constexpr long ATTR_TASK_WINDOW = 10001;
constexpr long ATTR_SCREEN_WINDOW = 10002;
constexpr long ATTR_NATIVE_WINDOW = 10003;   // a window's native handle
constexpr long ATTR_NATIVE_INSTANCE = 10004;
constexpr long ATTR_TASKWIN_STYLE = 10012;   // WSF_* bits, set before xvt_app_create
constexpr long ATTR_CTL_CREATE_HOOK = 10019;
constexpr long WSF_DECORATED = 0x0F, WSF_ICONIZABLE = 0x80, WSF_ICONIZED = 0x100,
               WSF_MAXIMIZED = 0x1000;
// Attributes the toolkit does not act on are kept and read back.
long xvt_vobj_get_attr(WINDOW win, long attr);
void xvt_vobj_set_attr(WINDOW win, long attr, long value);
// Screen size in pixels.
RCT* xvt_scr_get_rect(RCT* rct);

// ---- hooks for the frame's own windows ---------------------------------------

// The progress window reports what it shows; the headless back-end prints
// "progress: LINE1 | LINE2 | N %" when the percentage changes.
void xvt_headless_report_progress(const char* line1, const char* line2, int percent);
// The "Working ..." note reports its two lines; the headless back-end prints
// "working: LINE1 | LINE2" when they change. Both null: the note went (the
// next lines print even when they are the same).
void xvt_headless_report_working(const char* line1, const char* line2);
// Writes a line to the run's output (headless: standard output or the test's
// sink; Qt: standard error).
void kit_trace(std::string_view line);
// Saves a window's picture as PNG (Qt back-end); FALSE headless.
BOOLEAN kit_save_window_png(WINDOW win, const char* path);
// "headless" or "qt": the back-end in use (chosen now if not yet).
const char* kit_backend_name();

// ---- scripting the headless back-end from C++ --------------------------------

namespace kit {

// What to do with one control of a dialog when it opens.
struct DialogAction {
  // Wait: the actions after it run with the next round of pending events.
  enum Kind { Set, Check, Select, Unselect, DblClick, Press, Close, Call, Wait } kind = Close;
  int ctl = 0;
  std::string text = {};  // Set
  int value = 0;          // Check: 1 on, 0 off; Select/Unselect/DblClick: line index
  std::function<void(WINDOW)> call = {};  // Call: any C++ on the dialog
};

// The answers, taken in order as the program needs them.
class Script {
 public:
  Script& Dialog(int res_id, std::vector<DialogAction> actions);
  Script& Ask(int button);                // 1 to 3
  Script& System(int button);             // button N of a system box with a choice
  Script& Prompt(std::string answer);
  Script& PromptCancel();
  Script& File(std::string path);         // file open and save boxes
  Script& FileCancel();
  Script& FileFail();
  Script& Folder(std::string path);
  Script& FolderCancel();
  Script& Menu(MENU_TAG tag);             // once the program is idle
  Script& Key(int ch);                    // to the focused window, when idle
  // What the desktop and the user do to windows, once idle. A window is
  // named by its resource id (the newest one alive), 0 for the task window.
  Script& Quit();                          // the desktop asks the program to quit
  Script& Size(int res_id, int width, int height);  // the client area resized
  Script& Focus(int res_id);               // the user activates the window

  // The text form; on error answers nothing and tells the line.
  static std::optional<Script> Parse(std::string_view text, std::string* error);

  // One answer; source is the text line it came from (for messages).
  struct Line {
    enum Kind { Dialog, Ask, System, Prompt, File, Folder, Menu, Key, Quit, Size, Focus } kind = Menu;
    int id = 0;            // Dialog, Size, Focus: resource id; Menu: tag;
                           // Key: character; Ask/System: button
    int width = 0, height = 0;  // Size
    std::string text = {};  // Prompt, File, Folder: the answer
    bool cancel = false;   // Prompt, File, Folder
    bool fail = false;     // File: the box itself fails
    std::vector<DialogAction> actions = {};
    std::string source = {};
  };
  std::vector<Line>& lines() { return lines_; }
  const std::vector<Line>& lines() const { return lines_; }

 private:
  std::vector<Line> lines_;
};

// Makes the headless back-end the one in use with this script and a fresh
// toolkit state (every window gone). Output lines go to sink when given,
// else to standard output.
void UseHeadless(Script script, std::function<void(const std::string&)> sink = {});
// Script lines not used yet.
size_t HeadlessLinesLeft();

}  // namespace kit
