/*
 * Fills the dialog that picks a date range, operations and a user, and turns its controls back
 * into an RlogListFilter. Creation localizes and fills the controls while the window is still
 * hidden, then shows it. OK reads nothing here: it passes ListRlogCustom to ProgressCreate, and
 * ReadCustomLogFilter does the reading for a caller that has the window. List positions carry the
 * meaning, so the filling and the reading must keep the same item order.
 */
#include "custom_log_dialog.h"

#include <array>
#include <string>

#include "engine_state.h"
#include "error_report.h"
#include "progress.h"

WINDOW CustomLogDlg = NULL_WIN;

namespace {

constexpr long kMsgDateForm = 3106;
constexpr long kMsgEveryOperation = 3113;
constexpr long kMsgEveryUser = 3191;
constexpr long kMsgFirstOperationName = 2629;  // 2629 to 2646: operations 1 to 18
// Bounds both the filling and the reading loop, so item i and operations[i] stay in step; the
// message numbers must run without a gap for as many codes.
constexpr int kOperationItems = 18;
// Users 0 to 99; with the item for every user in front the list has 101 items.
constexpr int kUserNumbers = 100;
// What is read of each date field.
constexpr long kDateFieldRoom = 51;

// The size counts the closing {0, 0} pair, so a further label needs a larger size as well as its
// row.
constexpr std::array<LocalizationEntry, 7> kEntries{{{kCustomLogFromLabel, 3107},
                                                     {kCustomLogUntilLabel, 3108},
                                                     {kCustomLogOperationsLabel, 3109},
                                                     {kCustomLogUserLabel, 3190},
                                                     {kCustomLogOk, 3110},
                                                     {kCustomLogCancel, 3111},
                                                     {0, 0}}};

WINDOW Control(WINDOW win, int id) { return xvt_win_get_ctl(win, id); }

void FillControls(WINDOW win) {
  xvt_vobj_set_title(Control(win, kCustomLogDateForm), (RlogMessageText(kMsgDateForm) + DateFormat).c_str());

  const WINDOW users = Control(win, kCustomLogUsers);
  xvt_list_clear(users);
  xvt_list_add(users, -1, RlogMessageText(kMsgEveryUser).c_str());
  for (int user = 0; user < kUserNumbers; ++user) xvt_list_add(users, -1, std::to_string(user).c_str());
  xvt_list_set_sel(users, 0, TRUE);

  const WINDOW operations = Control(win, kCustomLogOperations);
  xvt_list_clear(operations);
  xvt_list_add(operations, -1, RlogMessageText(kMsgEveryOperation).c_str());
  // Code 1 takes message 2629 and lands on item 1, code 18 takes 2646 and lands on item 18,
  // because item 0 is already there.
  for (int code = 1; code <= kOperationItems; ++code) {
    xvt_list_add(operations, -1, RlogMessageText(kMsgFirstOperationName + code - 1).c_str());
  }
  xvt_list_set_sel(operations, 0, TRUE);

  // Both fields get the same day, so a dialog left as it opens covers today alone.
  long today = 0;
  DateToday(&today);
  char text[64] = "";
  DateLongToChar(Language, today, DateFormat, text);
  xvt_vobj_set_title(Control(win, kCustomLogFirstDate), text);
  xvt_vobj_set_title(Control(win, kCustomLogLastDate), text);
}

// The day of a date field; false when it holds no valid date.
bool ReadDay(WINDOW win, int id, long* day) {
  char text[kDateFieldRoom] = "";
  if (xvt_vobj_get_title(Control(win, id), text, sizeof text) == nullptr) text[0] = '\0';
  // The day is compared only after the text has parsed. A date that parses but lies before
  // kListingFirstDay is refused like an unreadable one.
  return DateCharToLong(Language, day, DateFormat, text) != 0 && *day >= kListingFirstDay;
}

}  // namespace

const LocalizationTable CustomLogLocalization{kCustomLogDlgRes, 3112, kEntries};

// The filter is complete only when the answer is 0: operations and user are stored before the
// dates are checked, so a date error leaves it partly filled.
long ReadCustomLogFilter(WINDOW dialog, RlogListFilter* filter) {
  const WINDOW operations = Control(dialog, kCustomLogOperations);
  // Item 0 and the single operations are stored independently; with items 0, 3 and 7 selected,
  // everyOperation and both flags are true.
  filter->everyOperation = xvt_list_is_sel(operations, 0) != FALSE;
  // The loop below starts at 1, so this is what sets operations[0].
  filter->operations.fill(false);
  for (int code = 1; code <= kOperationItems; ++code) {
    filter->operations[static_cast<size_t>(code)] = xvt_list_is_sel(operations, code) != FALSE;
  }
  const int user = xvt_list_get_sel_index(Control(dialog, kCustomLogUsers));
  // No selection counts as item 0, every user. Otherwise the item index is kept as it is, so 10
  // stands for user 9.
  filter->userChoice = user < 0 ? 0 : user;
  if (!ReadDay(dialog, kCustomLogFirstDate, &filter->firstDay) ||
      !ReadDay(dialog, kCustomLogLastDate, &filter->lastDay)) {
    return kMsgListingBadDate;
  }
  // Equal dates pass and give a range of one day.
  if (filter->lastDay < filter->firstDay) return kMsgListingDatesReversed;
  return 0;
}

long CustomLogListDlgHandler(WINDOW win, EVENT* ev) {
  switch (ev->type) {
    case E_CREATE:
      CustomLogDlg = win;
      DlgLocalize(win, CustomLogLocalization);
      FillControls(win);
      xvt_vobj_set_visible(win, TRUE);
      break;
    case E_CONTROL:
      if (ev->v.ctl.id == kCustomLogOk) {
        // ProgressCreate is handed the function but no window, so CustomLogDlg has to name this
        // dialog before the call.
        CustomLogDlg = win;
        // The listing closes the dialog once the dates are valid; after
        // that win is gone.
        ProgressCreate(ListRlogCustom);
      } else if (ev->v.ctl.id == kCustomLogCancel) {
        xvt_vobj_destroy(win);
      }
      break;
    case E_CLOSE: xvt_vobj_destroy(win); break;
    case E_DESTROY:
      // The handle is cleared only if it still names this window, so the end of one dialog cannot
      // wipe the handle of another.
      if (CustomLogDlg == win) CustomLogDlg = NULL_WIN;
      break;
    default: break;
  }
  return 0;
}

void CustomLogRegisterResources() {
  // The window is registered invisible and relies on E_CREATE to show it. CTL_FLAG_MULTIPLE on the
  // operations list is what lets ReadCustomLogFilter find several items selected.
  xvt_res_register_dialog({kCustomLogDlgRes, W_DIALOG, "Create a custom log file", 40, 40, 250, 176,
                           WIN_FLAG_INVISIBLE,
                           {
                               {kCustomLogFromLabel, WC_TEXT, "List from:", 8, 8, 50, 10},
                               {kCustomLogFirstDate, WC_EDIT, "", 60, 6, 70, 13},
                               {kCustomLogUntilLabel, WC_TEXT, "Until:", 8, 24, 50, 10},
                               {kCustomLogLastDate, WC_EDIT, "", 60, 22, 70, 13},
                               {kCustomLogDateForm, WC_TEXT, "", 136, 15, 108, 10},
                               {kCustomLogOperationsLabel, WC_TEXT, "Operations:", 8, 42, 110, 10},
                               {kCustomLogOperations, WC_LISTBOX, "", 8, 54, 150, 114, CTL_FLAG_MULTIPLE},
                               {kCustomLogUserLabel, WC_TEXT, "User:", 166, 42, 76, 10},
                               {kCustomLogUsers, WC_LISTBUTTON, "", 166, 54, 76, 80},
                               {kCustomLogOk, WC_BUTTON, "OK", 182, 134, 60, 14, CTL_FLAG_DEFAULT},
                               {kCustomLogCancel, WC_BUTTON, "Cancel", 182, 154, 60, 14, CTL_FLAG_CANCEL},
                           }});
}
