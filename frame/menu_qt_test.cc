// On the Qt back-end (offscreen platform), the task window shows the menu
// bar localized from the message table. The Qt back-end is chosen once per
// process, so the test runs itself again in a child process for it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "localize.h"
#include "menu.h"
#include "messages_test_util.h"

namespace {

constexpr const char* kChildVariable = "KALVANE_FRAME_QT_CHILD";

std::vector<MENU_ITEM> g_tree;
std::string g_png;
bool g_saved = false;

long QtTaskHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_CREATE) {
    MenuLocalize(win, MenuMsgIdTable.titles, &MenuMsgIdTable.items[0][0], 5, 20);
    // The picture once the window is shown.
    xvt_win_post_event(win, 1, nullptr);
  } else if (ev->type == E_USER) {
    g_tree = xvt_menu_get_tree(win);
    g_saved = kit_save_window_png(win, g_png.c_str()) == TRUE;
    xvt_app_destroy();
  }
  return 0;
}

using QtMenuBar = MessageTableTest;

TEST_F(QtMenuBar, TaskWindowShowsTheLocalizedMenuBar) {
  const char* child = std::getenv(kChildVariable);
  if (child == nullptr) {
    const char* build = std::getenv("KALVANE_BUILD_DIR");
    const std::string png = (folder_ / "menubar.png").string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv(kChildVariable, png.c_str(), 1);
      setenv("KALVANE_KIT", "qt", 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      execl("/proc/self/exe", "frame_tests", "--gtest_filter=QtMenuBar.*", nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Kept in the build folder (when ctest names it) for a look at it.
    if (build != nullptr && std::filesystem::exists(png)) {
      std::filesystem::copy_file(png, std::filesystem::path(build) / "frame_menubar_qt.png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    return;
  }

  if (std::string(kit_backend_name()) != "qt") GTEST_SKIP() << "built without Qt";
  g_png = child;
  UseMessages({{3124, 2, "~Datei"}, {3148, 2, "~Aktualisieren"}, {3125, 2, "~Reparieren"},
               {3126, 2, "~Liste"}, {5633, 2, "~Sicherung"}, {3127, 2, "~Repertorium waehlen..."},
               {3128, 2, "~Beenden\\tAlt+F4"}});
  Language = 2;
  ShowMessageIds = 1;
  MenuRegisterResources();
  XVT_CONFIG config;
  static char name[] = "frame_tests";
  static char* argv[] = {name, nullptr};
  xvt_app_create(1, argv, 0, QtTaskHandler, &config);

  ASSERT_EQ(g_tree.size(), 5u);
  const std::vector<std::string> titles{"3124 &Datei", "3148 &Aktualisieren", "3125 &Reparieren",
                                        "3126 &Liste", "5633 &Sicherung"};
  for (size_t t = 0; t < titles.size(); ++t) EXPECT_EQ(kit_menu_display_text(g_tree[t]), titles[t]);
  EXPECT_EQ(kit_menu_display_text(g_tree[0].children[0]), "3127 &Repertorium waehlen...");
  EXPECT_EQ(kit_menu_display_text(g_tree[0].children[5]), "3128 &Beenden \tAlt+F4");
  EXPECT_TRUE(g_saved);
}

}  // namespace
