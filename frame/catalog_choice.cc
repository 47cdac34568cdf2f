// The repertory choice. Every dialog 101 keeps its mode, its kind and its
// own catalogue handle in its window data, so that a File-menu choice
// opened beside the automatic one of "/RUN" neither turns the automatic OK
// into a plain open nor closes the catalogue the other still lists from.
#include "catalog_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "busy.h"
#include "config.h"
#include "file_services.h"
#include "fill.h"
#include "frame.h"
#include "help.h"
#include "localize.h"
#include "repertory_records.h"
#include "symptom_records.h"
#include "window_helpers.h"

CatalogRecord CurrentCatalog{};
// CatalogOrderBuild holds it for the length of its scan and sets it back to 0 on both ways out.
ZulHandle CatalogHandle = 0;
int RunChoiceMode = 0;
CatalogOrderList RepertoryOrderList;
CatalogOrderList KeynoteOrderList;

namespace {

constexpr long kMsgCannotOpenCatalog = 74;
constexpr long kMsgChoiceTitle = 75;
constexpr long kMsgChoicePrompt = 77;
constexpr long kMsgWindowTitle = 3000;
constexpr long kMsgClose = 501;
constexpr long kMsgUpgradeTitle = 7072;
constexpr long kMsgUpgradeButton1 = 7070;
constexpr long kMsgUpgradeButton2 = 7071;
// The ids must stay consecutive, because dialog 114 adds 0 to 5 to the first one: 7064 to 7069
// here, 7073 to 7078 for the other set.
constexpr long kMsgOldEditionTexts = 7064;  // six texts
constexpr long kMsgNoEditionTexts = 7073;   // six texts
constexpr long kMsgDocument2 = 7079;
constexpr long kMsgDocument1 = 7080;
constexpr int kChoiceHelpContext = 49;
constexpr int kListCtl = 5;
constexpr int kPromptCtl = 4;

AutomaticRunStarter StartAutomaticRun = nullptr;
RepertoryChosenListener ChosenListener = nullptr;

constexpr LocalizationEntry kChoiceEntries[] = {{1, 837}, {2, 838}, {3, 841}, {0, 0}};
// The title is left to FillChoiceList, which runs after the catalogue has opened; a failed open
// therefore keeps the resource title.
const LocalizationTable kChoiceTable{kSelectRepertoryDlg, kTitleSetByHandler, kChoiceEntries};

// Returns a reference, so CatalogOrderBuild can replace the list through it. Kinds other than 1
// share the keynote list.
CatalogOrderList& OrderList(int kind) { return kind == 1 ? RepertoryOrderList : KeynoteOrderList; }

// A message as the new text of a window or control; an id the table does
// not hold leaves the resource text, as the localization does.
void SetMessageText(WINDOW win, long id) {
  const char* text = Message(id);
  if (win != NULL_WIN && text != nullptr && *text != '\0') xvt_vobj_set_title(win, text);
}

// The pointer leads into the entry itself and is good only as long as that record lives.
const char* EntryName(const CatalogRecord& entry) {
  return entry.CatalogKind == 1 ? entry.Repertory.Name : entry.Keynote.Name;
}

// Kind and number together make the key: number 1 may exist both as a repertory and as a keynote
// database. The probe is a local record, so the caller's own record is not overwritten.
bool HasEntry(ZulHandle catalog, int kind, uint16_t number) {
  CatalogRecord probe{};
  probe.CatalogKind = static_cast<uint8_t>(kind);
  probe.CatalogNumber = number;
  return ZulFindCatalog(catalog, &probe, 0, kZulEqual) == 0;
}

// Closes the dialog's catalogue unless the run took it over.
void CloseChoiceCatalog(RepertoryChoice& choice) {
  // Setting the handle to 0 lets this run more than once for a dialog: Cancel, E_CLOSE and the
  // opening call it, and E_DESTROY calls it again. The later call then does not pass on a handle
  // that was already closed.
  DbCloseFile(choice.catalog);
  choice.catalog = 0;
}

// Reads the order list that CatalogOrderBuild made earlier, not the settings, so a list not yet
// built gives an empty box.
void FillChoiceList(WINDOW win, RepertoryChoice& choice) {
  SetMessageText(win, kMsgChoiceTitle);
  SetMessageText(xvt_win_get_ctl(win, kPromptCtl), kMsgChoicePrompt);
  WINDOW list = xvt_win_get_ctl(win, kListCtl);
  xvt_list_clear(list);
  const CatalogOrderList& order = OrderList(choice.kind);
  for (uint16_t number : order.numbers) {
    CatalogRecord entry{};
    entry.CatalogKind = static_cast<uint8_t>(choice.kind);
    entry.CatalogNumber = number;
    // The order list may be older than the catalogue; a number whose entry has gone gets no line.
    if (ZulFindFullCatalog(choice.catalog, &entry, 0, kZulEqual) != 0) continue;
    const char* name = EntryName(entry);
    if (choice.automatic) {
      // This must come before the filter below. An old edition such as "VEL90" does not qualify
      // and would be skipped unseen, and CreateChoice needs the flag to pick the form of dialog
      // 114.
      if (IsOldEdition(name, entry.CatalogAbbrev)) choice.oldEdition = true;
      if (!QualifiesForAutomaticRun(name, entry.CatalogAbbrev)) continue;
    }
    // A long name is cut at 99 characters without harm to the choice, since the number is taken
    // from lineNumbers and not read back from the line.
    char line[100];
    std::snprintf(line, sizeof line, "%s (%s-%d)", name, entry.CatalogAbbrev, entry.CatalogNumber);
    // -1 adds at the end, and the number is pushed in the same step, so line n of the box belongs
    // to lineNumbers[n]. Sorting the box or adding a line elsewhere would open the wrong
    // repertory.
    xvt_list_add(list, -1, line);
    choice.lineNumbers.push_back(entry.CatalogNumber);
  }
  if (!choice.lineNumbers.empty()) xvt_list_set_sel(list, 0, TRUE);
  xvt_scr_set_focus_vobj(list);
}

// Decodes the application data, loads the list and shows the dialog last. A value of 1 means
// normal mode, kind 1; -201 means automatic mode, where 201 % 100 gives kind 1 and the language
// part is dropped.
void CreateChoice(WINDOW win) {
  // The state replaces the application data first, before any other
  // event can reach the handler.
  const long data = xvt_vobj_get_data(win);
  // The window owns this object through its data; E_DESTROY deletes it.
  auto* choice = new RepertoryChoice;
  choice->automatic = data < 0;
  choice->kind = choice->automatic ? static_cast<int>(std::labs(data) % 100) : static_cast<int>(data);
  xvt_vobj_set_data(win, reinterpret_cast<long>(choice));
  RunChoiceMode = choice->automatic ? 1 : 0;
  WinCenterInRect(win, ScreenRefRect);
  DlgLocalize(win, kChoiceTable);

  choice->catalog = ZulOpenCatalog(CatalogCatalogName, 1, 1);
  // Success is read from KovraError, not from the handle. After a failure the dialog goes on with
  // an empty list, which in automatic mode leads to dialog 114 in its form for no old edition.
  if (KovraError != 0) {
    choice->catalog = 0;
    xvt_dm_post_error(FillTemplate(Message(kMsgCannotOpenCatalog), {KovraError}).c_str());
  } else {
    FillChoiceList(win, *choice);
  }

  if (choice->automatic && choice->lineNumbers.empty()) {
    // The choice stays hidden and open; the program goes on with its task
    // window.
    if (xvt_dlg_create_res(WD_MODAL, kUpgradeNeededDlg, EM_ALL, UpgradeNeededDlgHandler,
                           choice->oldEdition ? 1 : 2) == NULL_WIN) {
      xvt_dm_post_error(Message(23));
    }
    return;
  }
  // Normal mode gets here even with an empty list, so the user can still cancel.
  xvt_vobj_set_visible(win, TRUE);
}

// Shared by the OK button and the double click. OpenSelectedRepertory may destroy the dialog and
// with it the choice, so the caller must not use the choice afterwards.
void ChoiceAccepted(WINDOW win, const RepertoryChoice& choice) {
  if (RefuseIfOperationRunning()) return;
  if (choice.automatic) {
    if (StartAutomaticRun != nullptr) StartAutomaticRun(win);
  } else {
    OpenSelectedRepertory(win);
  }
}

// Finds the part anywhere in the text and minds upper and lower case. The text must not be null.
bool Contains(const char* text, std::string_view part) {
  return std::string_view(text).find(part) != std::string_view::npos;
}

}  // namespace

// ---- order lists -----------------------------------------------------------

void CatalogOrderBuild(int kind) {
  CatalogHandle = ZulOpenCatalog(CatalogCatalogName, 1, 1);
  if (KovraError != 0) {
    CatalogHandle = 0;
    return;
  }
  // Folds the kind as OrderList does, so a call with 7 scans kind 2 and fills the keynote list.
  const int entryKind = kind == 1 ? 1 : 2;
  // Numbers gather in a local vector and replace the old list in one move at the end, so a failed
  // open above leaves that list untouched.
  std::vector<uint16_t> numbers;
  auto listed = [&](uint16_t n) {
    for (uint16_t m : numbers) {
      if (m == n) return true;
    }
    return false;
  };
  const std::string setting = kind == 1 ? Repertories : Keynotes;
  size_t start = 0;
  // With "3,1" the pieces are "3" and "1", and start ends at 4, past the size of 3. An empty
  // setting or a comma at the end leaves an empty last piece, which ends the loop.
  while (start <= setting.size()) {
    size_t comma = setting.find(',', start);
    if (comma == std::string::npos) comma = setting.size();
    const std::string piece = setting.substr(start, comma - start);
    start = comma + 1;
    if (piece.empty() && comma == setting.size()) break;
    // atol skips leading blanks, so " 3" gives 3, and makes 0 of a piece such as "x", which
    // HasEntry then drops unless an entry has that number.
    const auto number = static_cast<uint16_t>(std::atol(piece.c_str()));
    if (!listed(number) && HasEntry(CatalogHandle, entryKind, number)) numbers.push_back(number);
  }
  // Then the kind's other entries in number order.
  CatalogRecord entry{};
  // Starts at the first entry of the kind and steps on. The next record may belong to another
  // kind, so the loop has to test the kind as well as the return code.
  entry.CatalogKind = static_cast<uint8_t>(entryKind);
  entry.CatalogNumber = 0;
  for (int16_t rc = ZulFindCatalog(CatalogHandle, &entry, 0, kZulAtOrAfter);
       rc == 0 && entry.CatalogKind == entryKind;
       rc = ZulFindCatalog(CatalogHandle, &entry, 0, kZulNext)) {
    if (!listed(entry.CatalogNumber)) numbers.push_back(entry.CatalogNumber);
  }
  OrderList(kind).numbers = std::move(numbers);
  DbCloseFile(CatalogHandle);
  CatalogHandle = 0;
}

// The same 0 means "none" in RepertoryChoiceSelected and OpenSelectedRepertory, so an entry
// numbered 0 could not be told from no entry.
uint16_t CatalogOrderGet(int kind, size_t index) {
  const CatalogOrderList& order = OrderList(kind);
  return index < order.count() ? order.numbers[index] : 0;
}

// ---- dialog 101 --------------------------------------------------------------

bool QualifiesForAutomaticRun(const char* name, const char* abbrev) {
  // "Velmarine 9.2" with "SVEL92" qualifies. "CVEL92" is barred by its capital C, "VEL90" has
  // neither 92 nor 2009, and "OTH92" fails if the name lacks "Velmarine".
  return Contains(name, "Velmarine") && (Contains(abbrev, "92") || Contains(abbrev, "2009")) &&
         !Contains(abbrev, "C");
}

bool IsOldEdition(const char* name, const char* abbrev) {
  // "Velmarine 9.0" with "VEL90" is an old edition; with "VELC90" it is not.
  return Contains(name, "Velmarine 9.0") && !Contains(abbrev, "C");
}

RepertoryChoice* RepertoryChoiceOf(WINDOW dialog) {
  // The resource id stays readable while the dialog is being destroyed.
  if (xvt_vobj_get_res_id(dialog) != kSelectRepertoryDlg) return nullptr;
  // The data is a pointer only once CreateChoice has stored it. Before that it is the plain number
  // given at creation, so this must not be called earlier; after E_DESTROY it is 0 and gives
  // nullptr.
  return reinterpret_cast<RepertoryChoice*>(xvt_vobj_get_data(dialog));
}

uint16_t RepertoryChoiceSelected(WINDOW dialog) {
  const RepertoryChoice* choice = RepertoryChoiceOf(dialog);
  if (choice == nullptr) return 0;
  const int line = xvt_list_get_sel_index(xvt_win_get_ctl(dialog, kListCtl));
  if (line < 0 || static_cast<size_t>(line) >= choice->lineNumbers.size()) return 0;
  return choice->lineNumbers[static_cast<size_t>(line)];
}

ZulHandle RepertoryChoiceTakeCatalog(WINDOW dialog) {
  RepertoryChoice* choice = RepertoryChoiceOf(dialog);
  if (choice == nullptr) return 0;
  const ZulHandle catalog = choice->catalog;
  // Clearing the handle is what hands it over: the closing at the dialog's end then finds 0. A
  // second call, or one after a failed open, returns 0.
  choice->catalog = 0;
  return catalog;
}

long SelectRepertoryDlgHandler(WINDOW win, EVENT* ev) {
  // E_CREATE comes before the lookup below because the window data is not yet a RepertoryChoice.
  if (ev->type == E_CREATE) {
    CreateChoice(win);
    return 0;
  }
  RepertoryChoice* choice = RepertoryChoiceOf(win);
  if (choice == nullptr) return 0;
  switch (ev->type) {
    case E_CONTROL:
      switch (ev->v.ctl.id) {
        case 1:
          ChoiceAccepted(win, *choice);
          break;
        case kListCtl:
          // A single click just moves the selection.
          if (ev->v.ctl.dbl_click) ChoiceAccepted(win, *choice);
          break;
        case 2: {
          // Copied first, because destroying the window deletes the choice. Cancelling the
          // automatic choice ends the program, whereas E_CLOSE just closes the dialog.
          const bool automatic = choice->automatic;
          CloseChoiceCatalog(*choice);
          xvt_vobj_destroy(win);
          if (automatic) ExitApplication();
          break;
        }
        case 3:
          HelpShow(win, kChoiceHelpContext);
          break;
        default:
          break;
      }
      break;
    case E_CLOSE:
      CloseChoiceCatalog(*choice);
      xvt_vobj_destroy(win);
      break;
    case E_DESTROY:
      // Covers a window destroyed without Cancel or E_CLOSE. The data is cleared before the
      // delete, so a later RepertoryChoiceOf gives nullptr and not a dangling pointer.
      CloseChoiceCatalog(*choice);
      xvt_vobj_set_data(win, 0);
      delete choice;
      break;
    default:
      break;
  }
  return 0;
}

void OpenSelectedRepertory(WINDOW dialog) {
  RepertoryChoice* choice = RepertoryChoiceOf(dialog);
  if (choice == nullptr) return;
  // Selection and full record must both be read before the dialog goes: the list box and the
  // catalogue end with it, and the choice must not be used after the destroy.
  const uint16_t number = RepertoryChoiceSelected(dialog);
  // Nothing selected (an empty list): no answer, the current one stays.
  if (number == 0) return;
  CatalogRecord entry{};
  entry.CatalogKind = static_cast<uint8_t>(choice->kind);
  entry.CatalogNumber = number;
  const bool found = ZulFindFullCatalog(choice->catalog, &entry, 0, kZulEqual) == 0;
  CloseChoiceCatalog(*choice);
  xvt_vobj_destroy(dialog);
  // An entry gone from the catalogue since the listing changes nothing.
  if (!found) return;
  CurrentCatalog = entry;
  const RepertoryDescriptor& rep = CurrentCatalog.Repertory;

  // Test opens: a repertory whose tables are missing is still accepted.
  const ZulHandle symptoms = ZulOpenSymptom(rep.SymptomPath, 0, 1);
  const WINDOW task = reinterpret_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
  constexpr size_t kTitleRoom = 250;
  if (char* title = static_cast<char*>(xvt_mem_alloc(kTitleRoom))) {
    // The answer is the full length even if the text was cut. "Kalvane 10.5 (Windows)" gives 22,
    // so the name is added from byte 22 with 228 bytes of room. At 250 or more nothing may be
    // added, as the remaining room would be zero or wrap around.
    const size_t used = FillTemplateInto({title, kTitleRoom}, Message(kMsgWindowTitle), {"10.5", "Windows"});
    if (used < kTitleRoom) FillTemplateInto({title + used, kTitleRoom - used}, " - %s", {rep.Name});
    xvt_win_set_doc_title(task, title);
    xvt_mem_free(title);
  }
  DbCloseFile(symptoms);
  DbCloseFile(ZulOpenView(rep.ViewPath, 0, 1));

  // Comes last, when CurrentCatalog is set, the dialog is gone and the test opens are closed
  // again.
  if (ChosenListener != nullptr) ChosenListener(CurrentCatalog);
}

void CatalogChoiceSetAutomaticRun(AutomaticRunStarter start) { StartAutomaticRun = start; }
void CatalogChoiceSetChosenListener(RepertoryChosenListener listener) { ChosenListener = listener; }

// ---- dialog 114 --------------------------------------------------------------

long UpgradeNeededDlgHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE: {
      // The fonts live as long as the program: controls keep using them.
      static XVT_FNTID plain = nullptr, marked = nullptr;
      // Both fonts are made together on the first creation, so testing one of them is enough.
      if (plain == nullptr) {
        plain = xvt_font_create();
        xvt_font_deserialize(plain, "01\\helvetica\\0\\10\\");
        marked = xvt_font_create();
        xvt_font_deserialize(marked, "01\\helvetica\\16\\10\\");
      }
      xvt_win_set_ctl_font(win, plain);
      WINDOW first = xvt_win_get_ctl(win, 1);
      WINDOW second = xvt_win_get_ctl(win, 2);
      xvt_ctl_set_font(first, marked);
      xvt_ctl_set_font(second, marked);
      xvt_ctl_set_font(xvt_win_get_ctl(win, 3), plain);
      xvt_ctl_set_color(first, XVT_COLOR_FOREGROUND, COLOR_BLUE);
      for (int component : {XVT_COLOR_BORDER, XVT_COLOR_HIGHLIGHT, XVT_COLOR_SELECT}) {
        xvt_ctl_set_color(first, component, XVT_MAKE_COLOR(0, 0, 255));
      }
      xvt_ctl_set_color(second, XVT_COLOR_FOREGROUND, XVT_MAKE_COLOR(0, 0, 255));
      SetMessageText(win, kMsgUpgradeTitle);
      SetMessageText(xvt_win_get_ctl(win, 3), kMsgClose);
      SetMessageText(first, kMsgUpgradeButton1);
      SetMessageText(second, kMsgUpgradeButton2);
      WinCenterInRect(win, ScreenRefRect);
      // CreateChoice passes 1 or 2.
      const bool oldEdition = xvt_vobj_get_data(win) == 1;
      const long firstText = oldEdition ? kMsgOldEditionTexts : kMsgNoEditionTexts;
      // Controls 4 to 9 take the six texts in order; control 9 gets 7069 or 7078.
      for (int i = 0; i < 6; ++i) SetMessageText(xvt_win_get_ctl(win, 4 + i), firstText + i);
      if (!oldEdition) xvt_vobj_set_visible(first, FALSE);
      break;
    }
    case E_CONTROL:
      // The message ids run against the button order: button 1 opens the document named by 7080,
      // button 2 the one named by 7079.
      if (ev->v.ctl.id == 1 || ev->v.ctl.id == 2) {
        const std::string document = Message(ev->v.ctl.id == 1 ? kMsgDocument1 : kMsgDocument2);
        DocumentOpen(document.c_str(), win);
      } else if (ev->v.ctl.id == 3) {
        // Ends dialog 114 alone; the hidden dialog 101 behind it keeps its state.
        xvt_vobj_destroy(win);
      }
      break;
    case E_CLOSE:
      xvt_vobj_destroy(win);
      break;
    default:
      break;
  }
  return 0;
}

// The control ids must match those the handlers use: 4 and 5 are kPromptCtl and kListCtl, and 1 to
// 3 the buttons. Dialog 101 starts invisible because CreateChoice shows it after filling it, or
// leaves it hidden.
void CatalogChoiceRegisterResources() {
  xvt_res_register_dialog({kSelectRepertoryDlg, W_DIALOG, "Select a repertory", 28, 50, 300, 170,
                           WIN_FLAG_INVISIBLE,
                           {
                               {1, WC_BUTTON, "OK", 253, 17, 40, 12, CTL_FLAG_DEFAULT},
                               {2, WC_BUTTON, "Cancel", 253, 33, 40, 12, CTL_FLAG_CANCEL},
                               {3, WC_BUTTON, "&Help", 253, 49, 40, 12, 0},
                               {4, WC_TEXT, "", 8, 4, 136, 12, 0},
                               {5, WC_LISTBOX, "", 8, 16, 240, 144, 0},
                           }});
  // Texts 4 to 9 must keep consecutive ids, since the handler counts through them. They start
  // empty and stay so when their message is missing.
  xvt_res_register_dialog({kUpgradeNeededDlg, W_DIALOG, "Velmarine upgrade needed", 115, 82, 267, 151, 0,
                           {
                               {1, WC_BUTTON, "", 7, 105, 251, 11, 0},
                               {2, WC_BUTTON, "", 7, 119, 251, 11, 0},
                               {3, WC_BUTTON, "Close", 216, 135, 42, 11, CTL_FLAG_CANCEL},
                               {4, WC_TEXT, "", 10, 12, 246, 9, 0},
                               {5, WC_TEXT, "", 10, 24, 246, 9, 0},
                               {6, WC_TEXT, "", 10, 41, 246, 9, 0},
                               {7, WC_TEXT, "", 10, 55, 246, 9, 0},
                               {8, WC_TEXT, "", 10, 71, 246, 9, 0},
                               {9, WC_TEXT, "", 10, 83, 246, 9, 0},
                               {10, WC_GROUPBOX, "", 4, 2, 258, 95, 0},
                           }});
}
