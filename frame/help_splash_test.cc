// Help (the family's help topics and the toolkit's help file) and the
// splash window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config.h"
#include "help.h"
#include "output_lines_test_util.h"
#include "splash.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh temporary folder and records in lines_ what the headless toolkit
// reports, so a test can compare error boxes and program starts as text. A derived fixture that
// overrides SetUp or TearDown must call these versions too.
class FolderTest : public ::testing::Test, protected OutputLines {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "frame_help_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // Help and splash are global state and would leak into the next test. The old current folder
    // comes back before the deletion, since a test may have made folder_ current.
    HelpClose();
    SplashShow(0);
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  void Use(kit::Script script) {
    // Earlier output is dropped, so expectations cover only what happened since the latest Use.
    lines_.clear();
    kit::UseHeadless(std::move(script), [this](const std::string& l) { lines_.push_back(l); });
  }
  fs::path previous_, folder_;
};

using HelpTest = FolderTest;

TEST_F(HelpTest, TopicWithThePrivateViewer) {
  fs::current_path(folder_);
  // A program that reads nothing once started, so the folder may go at once.
  fs::copy_file("/bin/true", folder_ / "winhlp32.exe");
  Use(kit::Script());
  HelpShow(NULL_WIN, 49);
  EXPECT_EQ(lines_, std::vector<std::string>{"start: winhlp32.exe -N49 kovra.hlp"});
}

TEST_F(HelpTest, TopicWithoutTheViewer) {
  fs::current_path(folder_);
  Use(kit::Script());
  HelpShow(NULL_WIN, 49);
  EXPECT_EQ(lines_, std::vector<std::string>{"error: Help is not available: KOVRA.HLP was not found."});
  // The same call now finds the topic file in the current folder, and silence shows that no error
  // box came up.
  std::ofstream(folder_ / "KOVRA.HLP") << "topics";
  Use(kit::Script());
  HelpShow(NULL_WIN, 49);
  EXPECT_TRUE(lines_.empty());
}

EVENT HelpContents() {
  EVENT ev;
  ev.type = E_COMMAND;
  ev.v.cmd.tag = 32462;  // Alt+F1
  return ev;
}

TEST_F(HelpTest, CancelledFileBoxGivesNoHelpAndAsksAgainNextTime) {
  // Two cancels are scripted and each hook call should use one: 2 entries, then 1, then 0. A
  // search that asked again after a Cancel would use both in the first call.
  Use(kit::Script().FileCancel().FileCancel());
  EVENT ev = HelpContents();
  EXPECT_EQ(HelpHook(nullptr, NULL_WIN, &ev), TRUE);
  EXPECT_EQ(HelpFile, nullptr);
  EXPECT_EQ(kit::HeadlessLinesLeft(), 1u);
  EXPECT_EQ(HelpHook(nullptr, NULL_WIN, &ev), TRUE);
  EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(HelpTest, FailedFileBoxEndsTheSearch) {
  Use(kit::Script().FileFail());
  EVENT ev = HelpContents();
  EXPECT_EQ(HelpHook(nullptr, NULL_WIN, &ev), TRUE);
  EXPECT_EQ(HelpFile, nullptr);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(HelpTest, UnusableChoicesAreRefusedUntilAFileOpens) {
  std::ofstream(folder_ / "x_kalvan.hlp") << "help";
  // The three picks meet the checks in order: the missing file fails the read test, the folder
  // passes it but fails the directory test, and the last one opens.
  Use(kit::Script()
          .File((folder_ / "missing.hlp").string())
          .File(folder_.string())
          .File((folder_ / "x_kalvan.hlp").string()));
  EVENT ev = HelpContents();
  EXPECT_EQ(HelpHook(nullptr, NULL_WIN, &ev), FALSE) << "the help took the command";
  EXPECT_NE(HelpFile, nullptr);
  EXPECT_EQ(lines_, (std::vector<std::string>{"error: Help file is unreadable, please choose another.",
                                              "error: Invalid help file, please choose another."}));
  // Open now: no further box, and other commands go on as usual.
  EXPECT_EQ(HelpHook(nullptr, NULL_WIN, &ev), FALSE);
  EVENT other;
  other.type = E_COMMAND;
  // With HelpFile set, this command is passed to the help system, which declines it, so TRUE comes
  // back through Process.
  other.v.cmd.tag = 1009;
  EXPECT_EQ(HelpHook(nullptr, NULL_WIN, &other), TRUE);
  HelpClose();
  EXPECT_EQ(HelpFile, nullptr);
}

TEST_F(HelpTest, OtherEventsNeedNoHelpFile) {
  Use(kit::Script());
  EVENT ev;
  ev.type = E_COMMAND;
  // 1017 lies outside the help command range, and the empty script holds no answer for a file box.
  ev.v.cmd.tag = 1017;
  EXPECT_EQ(HelpHook(nullptr, NULL_WIN, &ev), TRUE);
  ev.type = E_CHAR;
  EXPECT_EQ(HelpHook(nullptr, NULL_WIN, &ev), TRUE);
  EXPECT_EQ(HelpFile, nullptr);
}

// A 24-bit BMP of one colour.
void WriteBmp(const fs::path& path, int width, int height) {
  // BMP rows are padded to a multiple of 4 bytes: width 10 gives 30 bytes of pixels, and (30 + 3)
  // & ~3 = 32.
  const int row = (width * 3 + 3) & ~3;
  const uint32_t size = 54 + static_cast<uint32_t>(row * height);
  std::vector<uint8_t> b(size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  // Pixels start at 54, after a 14-byte file header and a 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < height; ++y) {
    // Only the first byte of each pixel, blue in this format, is set; the other two and the
    // padding stay 0.
    for (int x = 0; x < width; ++x) b[54 + y * row + x * 3] = 0xC0;
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), size);
}

class SplashTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    // ImageDir is a global of the program, so its value is saved before it points at the test
    // folder, and TearDown puts it back.
    std::snprintf(savedImageDir_, sizeof savedImageDir_, "%s", ImageDir);
    std::snprintf(ImageDir, sizeof ImageDir, "%s", folder_.c_str());
    Use(kit::Script());
  }
  void TearDown() override {
    FolderTest::TearDown();
    std::snprintf(ImageDir, sizeof ImageDir, "%s", savedImageDir_);
  }
  char savedImageDir_[sizeof ImageDir] = "";
};

TEST_F(SplashTest, ShownCentredAtThePicturesSize) {
  WriteBmp(folder_ / "kovra9.bmp", 200, 100);
  SplashShow(1);
  ASSERT_NE(SplashWindow, NULL_WIN);
  RCT client{}, outer{};
  xvt_vobj_get_client_rect(SplashWindow, &client);
  xvt_vobj_get_outer_rect(SplashWindow, &outer);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);
  RCT screen{};
  xvt_scr_get_rect(&screen);
  EXPECT_EQ(outer.left, (screen.right - 200) / 2);
  EXPECT_EQ(outer.top, (screen.bottom - 100) / 2);
  EXPECT_NE(xvt_vobj_get_data(SplashWindow), 0);
  // A redraw with an empty user name draws without trouble.
  UserName[0] = '\0';
  xvt_dwin_invalidate_rect(SplashWindow, nullptr);
  xvt_app_process_pending_events();
  WINDOW win = SplashWindow;
  SplashShow(0);
  EXPECT_EQ(SplashWindow, NULL_WIN);
  EXPECT_FALSE(xvt_vobj_is_valid(win));
}

TEST_F(SplashTest, ClickOrEscapeRemovesItEarly) {
  WriteBmp(folder_ / "kovra9.bmp", 20, 10);
  struct Case {
    EVENT_TYPE type;
    int ch;
    bool removed;
  };
  // The third case shows that an ordinary key leaves the splash up, so removal is tied to the
  // click and Escape.
  for (const Case c : {Case{E_MOUSE_DOWN, 0, true}, Case{E_CHAR, KEY_ESC, true},
                       Case{E_CHAR, 'x', false}}) {
    SplashShow(1);
    ASSERT_NE(SplashWindow, NULL_WIN);
    WINDOW win = SplashWindow;
    EVENT ev;
    ev.type = c.type;
    ev.v.chr.ch = c.ch;
    xvt_win_dispatch_event(win, &ev);
    EXPECT_EQ(SplashWindow == NULL_WIN, c.removed) << c.type;
    EXPECT_EQ(xvt_vobj_is_valid(win) == FALSE, c.removed) << c.type;
    SplashShow(0);  // finds nothing after an early removal
    EXPECT_EQ(SplashWindow, NULL_WIN);
  }
}

TEST_F(SplashTest, NoPictureNoSplash) {
  SplashShow(1);
  EXPECT_EQ(SplashWindow, NULL_WIN);
  // A file that exists but holds no bitmap must behave like a missing one: no window and no error
  // box.
  std::ofstream(folder_ / "kovra9.bmp") << "not a picture";
  SplashShow(1);
  EXPECT_EQ(SplashWindow, NULL_WIN);
  SplashShow(0);
  EXPECT_TRUE(lines_.empty());
}

}  // namespace
