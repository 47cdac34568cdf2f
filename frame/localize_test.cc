// Dialog and menu texts from the message table: the message ids shown in
// front, "&" turned into the toolkit's "~", menu mnemonics given apart, the
// accelerator column, titles kept by the 60000 rule, missing controls
// passed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localize.h"
#include "menu.h"
#include "messages_test_util.h"

namespace {

constexpr int kTestDlg = 900;
const LocalizationEntry kEntries[] = {
    {1, 4002}, {7, 4003} /* no such control */, {2, 4004}, {3, 60000}, {4, 4099} /* no text */,
    {0, 0},    {5, 4005} /* after the end */};
const LocalizationTable* g_table = nullptr;
const char* g_handlerTitle = nullptr;

long LocalizedDlgHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_CREATE) {
    if (g_handlerTitle != nullptr) xvt_vobj_set_title(win, g_handlerTitle);
    DlgLocalize(win, *g_table);
  }
  return 0;
}

std::string Title(WINDOW win) {
  char text[200] = "";
  xvt_vobj_get_title(win, text, sizeof text);
  return text;
}

class LocalizeTest : public MessageTableTest {
 protected:
  void SetUp() override {
    MessageTableTest::SetUp();
    xvt_res_register_dialog({kTestDlg, W_DIALOG, "Resource title", 10, 10, 100, 60, 0,
                             {{1, WC_BUTTON, "&Go", 5, 5, 40, 12},
                              {2, WC_BUTTON, "Cancel", 5, 20, 40, 12},
                              {3, WC_TEXT, "Kept", 5, 35, 40, 12},
                              {4, WC_TEXT, "Also kept", 5, 45, 40, 12},
                              {5, WC_TEXT, "Not listed", 5, 55, 40, 12}}});
    UseMessages({{4001, 1, "Choice & more"},  {4001, 2, "Wahl & mehr"},
                 {4002, 1, "&Go on && on"},   {4002, 2, "&Weiter && so"},
                 {4003, 2, "Never"},          {4004, 2, "Ab&bruch"},
                 {4005, 2, "Never either"},   {3124, 1, "~File"},
                 {3124, 2, "~Datei"},         {3127, 2, "Repertorium ~oeffnen..."},
                 {3128, 2, "~Beenden\\tAlt+F4"}, {3149, 2, "A~b~cd"},
                 {3153, 2, "Kein Zeichen"},   {3148, 2, "~Neu"}});
    kit::UseHeadless(kit::Script(), [](const std::string&) {});
  }
  void TearDown() override {
    g_handlerTitle = nullptr;
    MessageTableTest::TearDown();
  }

  struct Texts {
    std::string title, ctl1, ctl2, ctl3, ctl4, ctl5;
  };
  Texts Open(uint16_t titleMessage) {
    const LocalizationTable table{kTestDlg, titleMessage, kEntries};
    g_table = &table;
    WINDOW win = xvt_dlg_create_res(WD_MODELESS, kTestDlg, EM_ALL, LocalizedDlgHandler, 0);
    EXPECT_NE(win, NULL_WIN);
    Texts t{Title(win),
            Title(xvt_win_get_ctl(win, 1)),
            Title(xvt_win_get_ctl(win, 2)),
            Title(xvt_win_get_ctl(win, 3)),
            Title(xvt_win_get_ctl(win, 4)),
            Title(xvt_win_get_ctl(win, 5))};
    xvt_vobj_destroy(win);
    g_table = nullptr;
    return t;
  }
};

TEST_F(LocalizeTest, DialogTexts) {
  struct Case {
    int language;
    int showIds;
    Texts expected;
  };
  const Case cases[] = {
      // Language 1 still takes the dialog's texts from the table.
      {1, 0, {"Choice & more", "~Go on && on", "Cancel", "Kept", "Also kept", "Not listed"}},
      {2, 0, {"Wahl & mehr", "~Weiter && so", "Ab~bruch", "Kept", "Also kept", "Not listed"}},
      {2, 1,
       {"4001 Wahl & mehr", "4002 ~Weiter && so", "4004 Ab~bruch", "Kept", "Also kept",
        "Not listed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("language " + std::to_string(c.language) + " ids " + std::to_string(c.showIds));
    Language = static_cast<uint8_t>(c.language);
    ShowMessageIds = static_cast<uint8_t>(c.showIds);
    const Texts t = Open(4001);
    EXPECT_EQ(t.title, c.expected.title);
    EXPECT_EQ(t.ctl1, c.expected.ctl1);
    EXPECT_EQ(t.ctl2, c.expected.ctl2);
    EXPECT_EQ(t.ctl3, c.expected.ctl3);
    EXPECT_EQ(t.ctl4, c.expected.ctl4);
    EXPECT_EQ(t.ctl5, c.expected.ctl5);
  }
}

TEST_F(LocalizeTest, TitlesThatStay) {
  Language = 2;
  EXPECT_EQ(Open(kNoMessage).title, "Resource title");
  g_handlerTitle = "From the handler";
  EXPECT_EQ(Open(kTitleSetByHandler).title, "From the handler");
  // A title id without text in the table keeps the resource title.
  g_handlerTitle = nullptr;
  EXPECT_EQ(Open(4099).title, "Resource title");
}

// The menu bar in a task window of its own, localized in its creation.
struct MenuRun {
  const long* titles = MenuMsgIdTable.titles;
  const long* items = &MenuMsgIdTable.items[0][0];
  int perMenu = 20;
  std::vector<MENU_ITEM> tree;
};
MenuRun* g_run = nullptr;

long MenuTaskHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_CREATE) {
    MenuLocalize(win, g_run->titles, g_run->items, 5, g_run->perMenu);
    g_run->tree = xvt_menu_get_tree(win);
    xvt_app_destroy();
  }
  return 0;
}

std::vector<MENU_ITEM> LocalizedMenu(MenuRun run) {
  MenuRegisterResources();
  kit::UseHeadless(kit::Script(), [](const std::string&) {});
  g_run = &run;
  XVT_CONFIG config;
  static char name[] = "frame_tests";
  static char* argv[] = {name, nullptr};
  xvt_app_create(1, argv, 0, MenuTaskHandler, &config);
  g_run = nullptr;
  return run.tree;
}

const MENU_ITEM* Item(const std::vector<MENU_ITEM>& tree, MENU_TAG tag) {
  for (const MENU_ITEM& menu : tree) {
    for (const MENU_ITEM& item : menu.children) {
      if (!item.separator && item.tag == tag) return &item;
    }
  }
  return nullptr;
}

TEST_F(LocalizeTest, MenuBarTexts) {
  struct Case {
    int language;
    int showIds;
    int perMenu;
    MENU_TAG tag;  // 0: the File menu's title
    std::string text;
    char mnemonic;
    std::string shown;
  };
  const Case cases[] = {
      // Language 1 keeps the resource texts, ids or not.
      {1, 1, 20, 0, "&File", 0, "&File"},
      {1, 0, 20, kItemExit, "E&xit", 0, "E&xit"},
      // Forced: language 1 from the table.
      {1, 0, -20, 0, "File", 'F', "&File"},
      {2, 0, 20, 0, "Datei", 'D', "&Datei"},
      {2, 1, 20, 0, "3124 Datei", 'D', "3124 &Datei"},
      // The toolkit marks the first occurrence of the mnemonic.
      {2, 0, 20, kItemOpenRepertory, "Repertorium oeffnen...", 'o', "Repert&orium oeffnen..."},
      // The two characters "\t" start the accelerator column.
      {2, 0, 20, kItemExit, "Beenden \tAlt+F4", 'B', "&Beenden \tAlt+F4"},
      {2, 1, 20, kItemExit, "3128 Beenden \tAlt+F4", 'B', "3128 &Beenden \tAlt+F4"},
      // Two marks: both go, the second names the mnemonic.
      {2, 0, 20, kItemUpdateOwnLog, "Abcd", 'c', "Ab&cd"},
      {2, 0, 20, kItemUpdateOtherLog, "Kein Zeichen", 0, "Kein Zeichen"},
      // No text in the table: the resource text stays.
      {2, 0, 20, kItemUpdateTextFile, "Upda&te from a text file...", 0,
       "Upda&te from a text file..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("language " + std::to_string(c.language) + " tag " + std::to_string(c.tag));
    Language = static_cast<uint8_t>(c.language);
    ShowMessageIds = static_cast<uint8_t>(c.showIds);
    MenuRun run;
    run.perMenu = c.perMenu;
    const std::vector<MENU_ITEM> tree = LocalizedMenu(run);
    ASSERT_EQ(tree.size(), 5u);
    const MENU_ITEM* item = c.tag == 0 ? &tree[0] : Item(tree, c.tag);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text, c.text);
    EXPECT_EQ(item->mkey, c.mnemonic);
    EXPECT_EQ(kit_menu_display_text(*item), c.shown);
  }
}

TEST_F(LocalizeTest, MenuItemIdZeroLeavesTheItem) {
  Language = 2;
  long items[5][20] = {{0, 0, 0, 0, 0, 3128}};
  MenuRun run;
  run.items = &items[0][0];
  const std::vector<MENU_ITEM> tree = LocalizedMenu(run);
  EXPECT_EQ(Item(tree, kItemOpenRepertory)->text, "Open &repertory...");
  EXPECT_EQ(Item(tree, kItemExit)->text, "Beenden \tAlt+F4");
  EXPECT_EQ(tree[1].text, "Neu");
}

// The id table follows the menu bar position by position: separators have
// no message, every item has one.
TEST_F(LocalizeTest, MessageTableMatchesTheMenuBar) {
  Language = 1;
  const std::vector<MENU_ITEM> tree = LocalizedMenu(MenuRun{});
  ASSERT_EQ(tree.size(), 5u);
  for (size_t t = 0; t < tree.size(); ++t) {
    const auto& items = tree[t].children;
    ASSERT_LE(items.size(), 20u) << t;
    for (size_t k = 0; k < 20; ++k) {
      const long id = MenuMsgIdTable.items[t][k];
      if (k >= items.size()) {
        EXPECT_EQ(id, 0) << t << "/" << k;
      } else {
        EXPECT_EQ(id == 0, items[k].separator) << t << "/" << k;
      }
    }
  }
}

}  // namespace
