// Dialogs and the menu bar in the configured language: the resources hold
// the texts of language 1, and each dialog or window replaces its title and
// control texts by messages of the message table listed in its table.
#pragma once

#include <cstdint>
#include <span>

#include "kit.h"

// A message id of 60000 or more means no message: the resource text stays.
// 65535 marks a title the dialog's handler sets itself.
constexpr uint16_t kNoMessage = 60000;
constexpr uint16_t kTitleSetByHandler = 65535;

struct LocalizationEntry {
  uint16_t control;  // 0 ends the table
  uint16_t message;
};

// The table of one dialog or window.
struct LocalizationTable {
  uint16_t resourceId;  // names the table; not read
  uint16_t titleMessage;
  std::span<const LocalizationEntry> entries;
};

// Sets the window's title and the listed controls' texts; called in the
// creation event, before the window is shown.
void DlgLocalize(WINDOW win, const LocalizationTable& table);
void DlgSetLocalizedTitles(WINDOW win, const LocalizationTable& table);

// The message ids of menu bar 1000 by position: a title id per menu and a
// row of item ids per menu (separators count as positions; 0 leaves an item
// as it is).
struct MenuMsgIds {
  long titles[5];
  long items[5][20];
};
extern const MenuMsgIds MenuMsgIdTable;

void MenuLocalize(WINDOW win, const long* titleIds, const long* itemIds, int titleCount,
                  int itemsPerMenu);
