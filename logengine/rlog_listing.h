// The List menu's listings of the log CurrentLogFile: the complete listing
// with the remedy-additions export, the listing of one day and the custom
// listing of dialog 106. Each is a task of the progress window, writes the
// text listing into CurrentLogFile + ".txt" and shows it in the viewer.
#pragma once

#include <array>

#include "kit.h"
#include "rlog_records.h"

// Messages of the listings.
inline constexpr long kMsgListingNoNumbers = 9;  // library code
inline constexpr long kMsgListingProgress = 3005;
inline constexpr long kMsgListingFileNotCreated = 3006;  // path
inline constexpr long kMsgListingDatePrompt = 3121;
inline constexpr long kMsgListingBadDate = 3122;
inline constexpr long kMsgListingDatesReversed = 3123;

// Day numbers below this one are no date.
inline constexpr long kListingFirstDay = 29000;

// Which records of the date range the custom listing writes. The log may
// hold any 16-bit code; only item 0 of the operation list ("every
// operation") lets codes outside 1 to 18 through.
struct RlogListFilter {
  long firstDay = 0;
  long lastDay = 0;
  bool everyOperation = true;            // item 0 of the operation list
  std::array<bool, 19> operations = {};  // operations[code] for codes 1 to 18
  int userChoice = 0;                    // item of the user list: 0 every user, k user k - 1

  bool Takes(const RlogRecord& record) const;
};

// The complete listing (menu item 1017), with the export CurrentLogFile +
// "_2.txt" of every operation-3 record.
void ListRlogComplete(WINDOW progress);
// The listing of one day, asked in a prompt (menu item 1025).
void ListRlogForDate(WINDOW progress);
// The custom listing: reads the filter from dialog 106 (CustomLogDlg),
// closes the dialog once its dates are valid and lists.
void ListRlogCustom(WINDOW progress);
// Starts the text viewer on CurrentLogFile + ".txt".
void ShowRlogListing();
