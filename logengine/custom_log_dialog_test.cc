/*
 * Runs the custom log dialog through scripted actions and checks the listing, the message boxes
 * and the programs started. A test passes its actions to Open, which plays them against the modal
 * dialog and comes back once the window is gone; results are compared after that. Choose builds
 * the usual script of dates, selections and OK, and FilterLog supplies records whose ids tell
 * which of them were listed.
 */
#include "custom_log_dialog.h"

#include <gtest/gtest.h>

#include "rlog_listing_test_util.h"

namespace {

using kit::DialogAction;
using listing_test::DateText;
using listing_test::kDay1;
using listing_test::kDay2;
using listing_test::kDay3;
using listing_test::kDay4;
using listing_test::On;
namespace fs = std::filesystem;

class CustomLogDialog : public listing_test::Listing {
 protected:
  // Opens dialog 106 modally with these actions; answers when it is gone.
  void Open(std::vector<DialogAction> actions) {
    // The script has to be in place before the dialog is created, because the modal call does not
    // come back until the dialog has ended.
    Play(kit::Script().Dialog(kCustomLogDlgRes, std::move(actions)));
    // A failed ASSERT_NE leaves only Open; the calling test goes on with its own checks.
    ASSERT_NE(xvt_dlg_create_res(WD_MODAL, kCustomLogDlgRes, EM_ALL, CustomLogListDlgHandler, 0), NULL_WIN);
    // A line left over would mean that the dialog ended before its script did.
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
    EXPECT_EQ(CustomLogDlg, NULL_WIN);
    EXPECT_EQ(ProgressWindow, NULL_WIN);
  }
};

std::string Text(WINDOW ctl) {
  char text[256] = "";
  xvt_vobj_get_title(ctl, text, sizeof text);
  return text;
}

// The controls exist only while the dialog is open, so a Call action copies their texts into seen
// and the comparison waits until Open is back.
TEST_F(CustomLogDialog, OpensWithTodayEveryOperationAndEveryUser) {
  std::vector<std::string> seen;
  Open({{DialogAction::Call, 0, "", 0,
         [&seen](WINDOW dlg) {
           EXPECT_EQ(CustomLogDlg, dlg);
           auto ctl = [dlg](int id) { return xvt_win_get_ctl(dlg, id); };
           char item[64] = "";
           // The list is evaluated from left to right and each element becomes a string of its
           // own, so the one item buffer can serve every xvt_list_get_elt call.
           seen = {Text(dlg),
                   Text(ctl(kCustomLogFromLabel)),
                   Text(ctl(kCustomLogFirstDate)),
                   Text(ctl(kCustomLogLastDate)),
                   Text(ctl(kCustomLogDateForm)),
                   std::to_string(xvt_list_count_all(ctl(kCustomLogOperations))),
                   xvt_list_get_elt(ctl(kCustomLogOperations), 0, item, sizeof item),
                   xvt_list_get_elt(ctl(kCustomLogOperations), 18, item, sizeof item),
                   std::to_string(xvt_list_count_sel(ctl(kCustomLogOperations))),
                   std::to_string(xvt_list_get_sel_index(ctl(kCustomLogOperations))),
                   std::to_string(xvt_list_count_all(ctl(kCustomLogUsers))),
                   xvt_list_get_elt(ctl(kCustomLogUsers), 0, item, sizeof item),
                   xvt_list_get_elt(ctl(kCustomLogUsers), 1, item, sizeof item),
                   xvt_list_get_elt(ctl(kCustomLogUsers), 100, item, sizeof item),
                   std::to_string(xvt_list_get_sel_index(ctl(kCustomLogUsers)))};
         }},
        {DialogAction::Press, kCustomLogCancel}});
  long today = 0;
  DateToday(&today);
  // 19 is item 0 plus 18 operations, and 101 is item 0 plus users 0 to 99. The "1" and "0" after
  // "Kind 18" are the number of selected operations and the index of the selected one.
  const std::vector<std::string> expected = {
      "Custom listing", "From:",     DateText(today), DateText(today), "Form: dd.mm.yyyy", "19",
      "Every operation", "Kind 18", "1",             "0",             "101",              "Every user",
      "0",               "99",      "0"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(Started().empty());
}

// The log of the filter cases: ids 1 to 7 over four days, users 0, 4 and 9,
// and a code outside 1 to 18.
std::vector<RlogRecord> FilterLog() {
  // The arguments are id, operation code, day and user: On(4, 7, kDay2, 9) is record 4, operation
  // 7 on the second day by user 9.
  return {On(1, 3, kDay1, 0), On(2, 1, kDay1, 4), On(3, 25, kDay2, 0), On(4, 7, kDay2, 9),
          On(5, 18, kDay3, 0), On(6, 3, kDay3, 4), On(7, 3, kDay4, 0)};
}

// The date fields, then the selections, then OK.
std::vector<DialogAction> Choose(long first, long last, std::vector<DialogAction> selections) {
  std::vector<DialogAction> actions = {{DialogAction::Set, kCustomLogFirstDate, DateText(first)},
                                       {DialogAction::Set, kCustomLogLastDate, DateText(last)}};
  // The selections must come before the OK press, since OK starts the listing with what the
  // controls show at that moment.
  actions.insert(actions.end(), selections.begin(), selections.end());
  actions.push_back({DialogAction::Press, kCustomLogOk});
  return actions;
}
// Item 0 is selected when the dialog opens, so a case that narrows the operations also has to pass
// Operation(0, false).
DialogAction Operation(int item, bool on = true) {
  return {on ? DialogAction::Select : DialogAction::Unselect, kCustomLogOperations, "", item};
}
// The argument is the list item, not the user number: User(5) chooses user 4.
DialogAction User(int item) { return {DialogAction::Select, kCustomLogUsers, "", item}; }

TEST_F(CustomLogDialog, FiltersOfTheCustomListing) {
  WriteLog(FilterLog());
  // Selects items 1 to 18 and then drops item 0. Record 3 has code 25, which no item stands for,
  // so it is the one missing from the result.
  std::vector<DialogAction> everyCode;
  for (int item = 1; item <= 18; ++item) everyCode.push_back(Operation(item));
  everyCode.push_back(Operation(0, false));
  struct Case {
    const char* what;
    std::vector<DialogAction> actions;
    std::vector<int> listed;
  };
  // In the case of user and operation, user 4 has records 2 and 6; only record 6 has operation 3,
  // so it alone remains. Operations 3 and 18 without a user give 1, 6 and 7 for the first and 5
  // for the second.
  const std::vector<Case> cases = {
      {"everything of the range", Choose(kDay1, kDay3, {}), {1, 2, 3, 4, 5, 6}},
      {"item 0 lists every operation whatever else is chosen",
       Choose(kDay1, kDay3, {Operation(3), Operation(7)}), {1, 2, 3, 4, 5, 6}},
      {"operations chosen", Choose(kDay1, kDay4, {Operation(0, false), Operation(3), Operation(18)}),
       {1, 5, 6, 7}},
      {"every item but 0 leaves out a code outside 1 to 18", Choose(kDay1, kDay4, everyCode),
       {1, 2, 4, 5, 6, 7}},
      {"user item 1 is user 0", Choose(kDay1, kDay4, {User(1)}), {1, 3, 5, 7}},
      {"user item 10 is user 9", Choose(kDay1, kDay4, {User(10)}), {4}},
      {"user and operation", Choose(kDay1, kDay4, {User(5), Operation(0, false), Operation(3)}), {6}},
      {"a first date equal to the last lists that day", Choose(kDay2, kDay2, {}), {3, 4}},
      {"a range without records", Choose(kDay4 + 1, kDay4 + 9, {}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the text file of the case before, so that an old listing cannot pass for the new
    // one.
    fs::remove(std::string(CurrentLogFile) + ".txt");
    Open(c.actions);
    EXPECT_EQ(Listed(), c.listed) << Lines();
    // The viewer is expected exactly once per case, even for the range that lists nothing.
    EXPECT_EQ(Started(), std::vector<std::string>{Viewer()});
    // Only the complete listing exports.
    EXPECT_FALSE(fs::exists(std::string(CurrentLogFile) + "_2.txt"));
  }
}

// A date error shows its box and keeps the dialog open for other dates;
// here the user then cancels.
TEST_F(CustomLogDialog, DateErrorsKeepTheDialogOpen) {
  WriteLog(FilterLog());
  struct Case {
    const char* what;
    std::string first, last;
    const char* error;
  };
  // The first three rows fail while a single date is read; in the last both dates are valid, so
  // the check gets as far as comparing them.
  const Case cases[] = {
      {"first date not valid", "31.02.2026", DateText(kDay1), "error: Bad date."},
      {"last date not valid", DateText(kDay1), "", "error: Bad date."},
      {"first date before day 29000", "01.01.0070", DateText(kDay1), "error: Bad date."},
      {"last date before the first", DateText(kDay2), DateText(kDay1), "error: Dates reversed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts false and is set only by the Call after OK, so the test also fails if the script
    // never gets there.
    bool openAfterOk = false;
    Open({{DialogAction::Set, kCustomLogFirstDate, c.first},
          {DialogAction::Set, kCustomLogLastDate, c.last},
          {DialogAction::Press, kCustomLogOk},
          {DialogAction::Call, 0, "", 0,
           [&openAfterOk](WINDOW dlg) { openAfterOk = CustomLogDlg == dlg && xvt_vobj_is_valid(dlg); }},
          {DialogAction::Press, kCustomLogCancel}});
    EXPECT_TRUE(Shown(c.error)) << Lines();
    EXPECT_TRUE(openAfterOk);
    EXPECT_TRUE(Started().empty());
    // A refused date must leave no listing file behind.
    EXPECT_FALSE(fs::exists(std::string(CurrentLogFile) + ".txt"));
  }
}

// With valid dates the listing closes the dialog before it reads the log,
// even when the log then does not open.
TEST_F(CustomLogDialog, ValidDatesCloseTheDialogWhateverTheLog) {
  // No log is written in this test, and the script has no Cancel. The checks in Open that the
  // dialog is gone therefore show that the listing closed it.
  Open(Choose(kDay1, kDay2, {}));
  EXPECT_TRUE(Shown("note: Log " + std::string(CurrentLogFile) + " not opened (H-12).")) << Lines();
  EXPECT_TRUE(Started().empty());
}

}  // namespace
