/*
 * Checks that asking to show the analysis window leaves it invisible, and that the upper-left
 * query overwrites both outputs yet accepts null pointers.
 */
#include "companion.h"

#include <gtest/gtest.h>

namespace {

TEST(Companion, NothingVisibleAndTheOriginAsUpperLeft) {
  EXPECT_EQ(DllIsAnalysisVisible(), 0);
  DllShowAnalysis(0, 0);
  DllShowAnalysis(1, 0);
  EXPECT_EQ(DllIsAnalysisVisible(), 0);
  int y = 7, x = 9;
  EXPECT_EQ(DllGetUpperLeftPoint(&y, &x), 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(DllGetUpperLeftPoint(nullptr, nullptr), 0);
  DllPwtReceiveLumoResult();
}

}  // namespace
