// A picture of the progress window on Qt's offscreen platform, saved as
// progress_window.png in the build folder for a person to look at. Runs
// only in a process of its own with the Qt back-end built (ctest runs each
// test alone); elsewhere it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "progress.h"

namespace {

std::string g_png;
bool g_saved = false;

long TaskHandler(WINDOW win, EVENT* ev) {
  if (ev->type == E_CREATE) {
    ProgressCreate([](WINDOW progress) {
      ProgressUpdate(0, 240, "Update repertory from your log file", "..\\log\\KENT.dat");
      for (int i = 1; i <= 90; ++i) ProgressUpdate(i, 240, nullptr, nullptr);
      for (int i = 0; i < 20; ++i) xvt_app_process_pending_events();
      g_saved = kit_save_window_png(progress, g_png.c_str()) == TRUE;
      ProgressClose();
    });
    xvt_app_destroy();
  } else if (ev->type == E_CLOSE) {
    xvt_vobj_destroy(win);
  }
  return 0;
}

TEST(ProgressQt, WindowPicture) {
  const char* kit = std::getenv("KALVANE_KIT");
  if (kit != nullptr && std::strcmp(kit, "headless") == 0) GTEST_SKIP() << "headless run";
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (std::strcmp(kit_backend_name(), "qt") != 0) GTEST_SKIP() << "no Qt back-end in this process";
  const char* build = std::getenv("KALVANE_BUILD_DIR");
  g_png = std::string(build != nullptr ? build : ".") + "/progress_window.png";
  std::filesystem::remove(g_png);
  ProgressRegisterResources();
  XVT_CONFIG config;
  config.taskwin_title = "Kalvane";
  xvt_app_create(0, nullptr, 0, TaskHandler, &config);
  EXPECT_TRUE(g_saved);
  EXPECT_TRUE(std::filesystem::exists(g_png));
  EXPECT_EQ(ProgressWindow, NULL_WIN);
}

}  // namespace
