#include "localize.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "config.h"
#include "frame.h"

// Item rows follow menu bar 1000 position by position, separators included.
const MenuMsgIds MenuMsgIdTable = {
    {3124, 3148, 3125, 3126, 5633},
    {
        // File
        {3127, 0, 5526, 5525, 0, 3128},
        // Update
        {3149, 3153, 5341, 0, 5536, 0, 5098, 5099, 0, 7003},
        // Repair
        {6734, 0, 3138, 3139, 3140, 3141, 3142, 3143, 3144, 3426, 4173, 0, 3145, 0, 3146, 0, 5168,
         5169, 0, 3147},
        // List
        {3131, 3132, 3133, 3196},
        // Backup
        {5634, 5635},
    }};

namespace {

// The message's text, with its number in front when the settings ask for
// message ids to be shown. Nothing when the table has no text for the id:
// the resource text then stays rather than an empty title or button.
std::optional<std::string> LocalizedText(long id) {
  const char* message = Message(id);
  if (message == nullptr || *message == '\0') return std::nullopt;
  std::string text;
  if (ShowMessageIds == 1) text = std::to_string(id) + " ";
  text += message;
  return text;
}

// Menus mark the mnemonic with "~": every mark goes from the text, and the
// character after the last one becomes the item's mnemonic. The toolkit
// takes the mnemonic apart from the text.
void SetMenuText(MENU_ITEM& item, const std::string& marked) {
  std::string text;
  char mnemonic = 0;
  for (size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] == '~') {
      if (i + 1 < marked.size()) mnemonic = marked[i + 1];
      continue;
    }
    text += marked[i];
  }
  item.text = text;
  item.mkey = mnemonic;
}

}  // namespace

void DlgLocalize(WINDOW win, const LocalizationTable& table) { DlgSetLocalizedTitles(win, table); }

void DlgSetLocalizedTitles(WINDOW win, const LocalizationTable& table) {
  if (table.titleMessage < kNoMessage) {
    if (auto title = LocalizedText(table.titleMessage)) xvt_vobj_set_title(win, title->c_str());
  }
  for (const LocalizationEntry& entry : table.entries) {
    if (entry.control == 0) break;
    if (entry.message >= kNoMessage) continue;
    WINDOW ctl = xvt_win_get_ctl(win, entry.control);
    if (ctl == NULL_WIN) continue;
    auto localized = LocalizedText(entry.message);
    if (!localized) continue;
    std::string text = *localized;
    // Messages mark a dialog mnemonic with "&"; the toolkit's mark is "~".
    if (size_t at = text.find('&'); at != std::string::npos) text[at] = '~';
    xvt_vobj_set_title(ctl, text.c_str());
  }
}

void MenuLocalize(WINDOW win, const long* titleIds, const long* itemIds, int titleCount,
                  int itemsPerMenu) {
  // A negative count forces the change even in language 1 (and counts by
  // its absolute value).
  const bool forced = itemsPerMenu < 0;
  const int perMenu = std::abs(itemsPerMenu);
  if (!forced && Language == 1) return;

  std::vector<MENU_ITEM> tree = xvt_menu_get_tree(win);
  for (int t = 0; t < titleCount && t < static_cast<int>(tree.size()); ++t) {
    MENU_ITEM& menu = tree[static_cast<size_t>(t)];
    if (auto title = LocalizedText(titleIds[t])) SetMenuText(menu, *title);
    for (int k = 0; k < perMenu && k < static_cast<int>(menu.children.size()); ++k) {
      const long id = itemIds[t * perMenu + k];
      if (id == 0) continue;
      auto localized = LocalizedText(id);
      if (!localized) continue;
      std::string text = *localized;
      // The two characters "\t" start the accelerator column.
      if (size_t at = text.find("\\t"); at != std::string::npos) text.replace(at, 2, " \t");
      SetMenuText(menu.children[static_cast<size_t>(k)], text);
    }
  }
  xvt_menu_set_tree(win, tree);
  xvt_menu_update(win);
}
