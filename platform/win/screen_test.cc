/*
 * Checks the work area's default, its change through WinSetWorkArea, and the refusal of another
 * action.
 */
#include <gtest/gtest.h>

#include "win.h"

namespace {

TEST(WorkArea, DefaultsThenFollowsTheToolkit) {
  RECT area{};
  ASSERT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0), 1);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 1024);
  EXPECT_EQ(area.bottom, 738);

  WinSetWorkArea(RECT{0, 24, 1920, 1050});
  ASSERT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0), 1);
  EXPECT_EQ(area.top, 24);
  EXPECT_EQ(area.bottom, 1050);
  EXPECT_EQ(SystemParametersInfoA(0x1234, 0, &area, 0), 0);
  // The work area is shared by the whole process, so later tests need the default back.
  WinSetWorkArea(RECT{0, 0, 1024, 738});
}

}  // namespace
