// The window helpers on the headless back-end, whose text metric is six
// pixels a character and whose screen is 1024 by 768 at 96 dots per inch.
#include "window_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

constexpr int kProbeRes = 9701;  // 100 by 40 units: 150 by 65 pixels

long Ignore(WINDOW, EVENT*) { return 0; }

class WindowHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    xvt_res_register_window({kProbeRes, W_DOC, "Probe", 0, 0, 100, 40, WIN_FLAG_INVISIBLE, {}});
    kit::UseHeadless(kit::Script(), [this](const std::string& line) { lines_.push_back(line); });
    probe_ = xvt_win_create_res(kProbeRes, NULL_WIN, EM_ALL, Ignore, 0);
    ASSERT_NE(probe_, NULL_WIN);
  }
  void TearDown() override { xvt_vobj_destroy(probe_); }
  RCT Outer() const {
    RCT r{};
    xvt_vobj_get_outer_rect(probe_, &r);
    return r;
  }
  WINDOW probe_ = NULL_WIN;
  std::vector<std::string> lines_;
};

std::string Show(const RCT& r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) +
         "," + std::to_string(r.right);
}

TEST_F(WindowHelpers, CentreInARectangle) {
  ASSERT_EQ(kit_du_to_px_h(100), 150);
  ASSERT_EQ(kit_du_to_px_v(40), 65);
  struct Case {
    RCT rect;
    const char* moved;
  };
  const Case cases[] = {
      {{0, 0, 100, 300}, "17,75,83,225"},        // odd height margin: cut toward zero
      {{10, 20, 75, 170}, "10,20,75,170"},      // exactly as large
      {{0, 0, 45, 100}, "-10,-25,55,125"},       // larger: overlaps evenly
  };
  for (const Case& c : cases) {
    WinCenterInRect(probe_, c.rect);
    EXPECT_EQ(Show(Outer()), c.moved) << Show(c.rect);
  }
  WinCenterOnScreen(probe_);
  EXPECT_EQ(Show(Outer()), "351,437,417,587");
  WinCenterInRect(NULL_WIN, RCT{0, 0, 10, 10});  // no window: nothing happens
}

TEST_F(WindowHelpers, FitTextToWidth) {
  struct Case {
    const char* text;
    size_t capacity;
    int16_t width;
    const char* fitted;
    int answer;
  };
  const Case cases[] = {
      {"", 20, 30, "     ", 30},             // empty: padded to the width
      {"abcdef", 20, 36, "abcdef", 36},        // exactly as wide: unchanged
      {"abcdefgh", 20, 30, "abcde", 30},       // cut to what fits
      {"abcdefgh", 20, 31, "abcde", 30},       // cut: no padding after
      {"ab", 20, 31, "ab    ", 36},            // fewest blanks that reach it
      {"ab", 4, 100, "ab ", 18},               // the buffer is full
      {"abc", 20, 0, "", 0},                   // nothing fits
  };
  for (const Case& c : cases) {
    char text[32];
    std::snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(StrFitToWidth(probe_, text, c.capacity, c.width), c.answer) << c.text << " " << c.width;
    EXPECT_STREQ(text, c.fitted);
  }
  // A buffer without its end is ended inside its capacity.
  char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(StrFitToWidth(probe_, full, sizeof full, 100), 18);
  EXPECT_EQ(std::string(full, 3), "abc");
  // Where a blank adds no width (no window to measure in) padding stops.
  char none[16] = "";
  EXPECT_EQ(StrFitToWidth(NULL_WIN, none, sizeof none, 40), 0);
  EXPECT_STREQ(none, "");
}

TEST_F(WindowHelpers, ScaleAt96DotsPerInchKeepsCoordinates) {
  for (int direction : {kDpiToScreen, kDpiFromScreen}) {
    for (int axis : {0, 1}) {
      short c = 96;
      DpiScale(c, axis, direction);
      EXPECT_EQ(c, 96);
    }
    RCT r{-5, 7, 120, 300};
    DpiScaleRect(r, direction);
    EXPECT_EQ(Show(r), "-5,7,120,300");
  }
}

TEST_F(WindowHelpers, ScaleAwayFrom96DotsPerInch) {
  // Two resolutions, so that a swapped axis shows.
  xvt_vobj_set_attr(NULL_WIN, ATTR_SCREEN_HRES, 120);
  xvt_vobj_set_attr(NULL_WIN, ATTR_SCREEN_VRES, 144);
  struct Case {
    short in;
    int axis;  // odd: vertical
    int direction;
    short out;
  };
  const Case cases[] = {
      {96, 0, kDpiToScreen, 120},   {120, 0, kDpiFromScreen, 96},  {96, 1, kDpiToScreen, 144},
      {144, 1, kDpiFromScreen, 96}, {96, 3, kDpiToScreen, 144},    {96, 2, kDpiToScreen, 120},
      {7, 0, kDpiToScreen, 8},      // 8.75, cut toward zero
      {7, 0, kDpiFromScreen, 5},    // 5.6
      {-7, 0, kDpiToScreen, -8},    // -8.75
      {-7, 1, kDpiFromScreen, -4},  // -4.67
      {0, 1, kDpiToScreen, 0},      {100, 0, 0, 125},  // any direction but 2 is towards the screen
  };
  for (const Case& c : cases) {
    short v = c.in;
    DpiScale(v, c.axis, c.direction);
    EXPECT_EQ(v, c.out) << c.in << " axis " << c.axis << " direction " << c.direction;
  }
  RCT r{-5, 8, 120, 300};
  DpiScaleRect(r, kDpiToScreen);
  EXPECT_EQ(Show(r), "-7,10,180,375");
  DpiScaleRect(r, kDpiFromScreen);
  EXPECT_EQ(Show(r), "-4,8,120,300");  // each way truncates
}

TEST_F(WindowHelpers, NormalizeRectangles) {
  struct Case {
    RCT in;
    const char* out;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, "1,2,3,4"},
      {{3, 4, 1, 2}, "1,2,3,4"},
      {{3, 2, 1, 4}, "1,2,3,4"},
      {{-1, 5, -9, 5}, "-9,5,-1,5"},
  };
  for (const Case& c : cases) {
    RCT out{};
    RectNormalize(out, c.in);
    EXPECT_EQ(Show(out), c.out);
  }
}

TEST_F(WindowHelpers, AbbreviationsOfAuthorsAndRemedies) {
  struct Case {
    uint16_t author;
    int answer;
    const char* out;
  };
  const Case cases[] = {
      {32000, 0, "*lumo"},
      {static_cast<uint16_t>(32000 | 0x8000), 0, "*lumo"},
      {886, 1, "kept"},  // no author catalogue yet: not found
      {static_cast<uint16_t>(886 | 0x8000), 1, "kept"},
  };
  for (const Case& c : cases) {
    char out[16] = "kept";
    EXPECT_EQ(GetAutAbbrevFromNum(0, c.author, out, sizeof out), c.answer) << c.author;
    EXPECT_STREQ(out, c.out);
  }
  char out[16] = "kept";
  EXPECT_EQ(GetRmdAbbrevFromNum(0, 3161, out, sizeof out), 1);
  EXPECT_STREQ(out, "kept");
}

TEST_F(WindowHelpers, InformationBoxIsFormatted) {
  EXPECT_EQ(MsgBoxInfo("Not enough memory for cross-references (%d)", 3), IDOK);
  EXPECT_THAT(lines_, ElementsAre("system: Not enough memory for cross-references (3)"));
}

}  // namespace
