/*
 * Checks the conversions between day numbers, times of day and their texts in both directions. A
 * table of fixed dates anchors the count, because a round trip alone would miss a shift shared by
 * reading and writing. Day-by-day round trips then cover the stretches between those anchors, and
 * the remaining tests take patterns, refused texts and range limits. The tests share no fixture
 * and can run in any order; the last one leaves KovraError at 14.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "zul.h"

namespace {

// The text is copied out of the local buffer on return. A day outside the text range gives an
// empty string.
std::string Format(long day, const char* format = "dd.mm.yyyy") {
  char out[64];
  return DateLongToChar(1, day, format, out);
}

struct Known {
  const char* text;  // dd.mm.yyyy
  long day;
};

// Day numbers worked out by hand from day 1 = 01.01.0001.
const Known kKnown[] = {
    {"01.01.0001", 1},      {"31.12.0001", 365},
    {"01.01.0002", 366},    {"01.03.0004", 1156},    // after the first leap day
    {"01.01.1900", 693596}, {"01.03.1900", 693655},  // 1900 has no 29 February
    {"01.01.1970", 719163}, {"29.02.2000", 730179},  // 2000 has one
    {"01.01.2001", 730486}, {"31.12.9999", 3652059},
};

TEST(Dates, KnownDayNumbers) {
  for (const Known& k : kKnown) {
    long day = -1;
    ASSERT_NE(DateCharToLong(1, &day, "dd.mm.yyyy", k.text), 0) << k.text;
    EXPECT_EQ(day, k.day) << k.text;
    // Reading accepts days from 1 on but writing starts at 29000, so the entries of the years 1 to
    // 4 are checked in one direction only.
    if (k.day >= 29000) {
      EXPECT_EQ(Format(k.day), k.text);
    }
  }
}

TEST(Dates, RoundTripsDayByDayAcrossLeapYearsAndCenturies) {
  long from = 0, to = 0;
  ASSERT_TRUE(DateCharToLong(1, &from, "dd.mm.yyyy", "25.12.1899"));
  ASSERT_TRUE(DateCharToLong(1, &to, "dd.mm.yyyy", "05.01.2101"));
  long previousDay = 0;
  for (long day = from; day <= to; ++day) {
    const std::string text = Format(day);
    long back = 0;
    ASSERT_NE(DateCharToLong(1, &back, "dd.mm.yyyy", text.c_str()), 0) << text;
    ASSERT_EQ(back, day) << text;
    // Consecutive days: the day of the month steps by one or starts again.
    const int dayOfMonth = std::stoi(text.substr(0, 2));
    // The first day has no predecessor to compare with. The step check catches a repeated or
    // skipped day within a month, which matching conversions could hide.
    if (day > from) {
      ASSERT_TRUE(dayOfMonth == previousDay + 1 || dayOfMonth == 1) << text;
    }
    previousDay = dayOfMonth;
  }
}

TEST(Dates, InvalidTexts) {
  const char* invalid[] = {
      "",           "31.04.2024",   "29.02.2023",  "29.02.1900", "30.02.2000",  "00.01.2024",
      "01.00.2024", "01.13.2024",   "32.01.2024",  "1.1.202",    "01.01",       "01.01.2024x",
      "aa.01.2024", "01-01-2024 7", "01..01.2024", "01.01.0000", "01 01 2024x",
  };
  // The texts fail at different steps: "1.1.202" has a three-digit year, "01.01" ends before the
  // second separator, "01..01.2024" has no digits for the month, and "01-01-2024 7" leaves " 7"
  // over.
  for (const char* text : invalid) {
    long day = 12345;
    EXPECT_EQ(DateCharToLong(1, &day, "dd.mm.yyyy", text), 0) << text;
    EXPECT_EQ(day, 12345) << text;  // untouched
  }
}

TEST(Dates, FormatVariants) {
  long day = 0;
  ASSERT_TRUE(DateCharToLong(1, &day, "dd.mm.yyyy", "05.03.2024"));
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"dd.mm.yyyy", "05.03.2024"}, {"mm/dd/yyyy", "03/05/2024"}, {"yyyy-mm-dd", "2024-03-05"},
      {"dd/mm/yy", "05/03/24"},     {"DD.MM.YYYY", "05.03.2024"}, {"ddmmyyyy", "05032024"},
      {"yymmdd", "240305"},         {"d.m.yyyy", "5.3.2024"},
  };
  // "yymmdd" has no separators, so each field takes exactly two digits: "240305" splits into 24,
  // 03 and 05, and 24 becomes 2024.
  for (const Case& c : cases) {
    EXPECT_EQ(Format(day, c.format), c.text) << c.format;
    long back = 0;
    EXPECT_NE(DateCharToLong(1, &back, c.format, c.text), 0) << c.format;
    EXPECT_EQ(back, day) << c.format;
  }
  // Typed texts: one-digit fields, other separators, surrounding blanks.
  const char* typed[] = {"5.3.2024", "05/03/2024", " 05-03-2024 ", "5.3.24"};
  for (const char* text : typed) {
    long back = 0;
    EXPECT_NE(DateCharToLong(1, &back, "dd.mm.yyyy", text), 0) << text;
    EXPECT_EQ(back, day) << text;
  }
}

TEST(Dates, TwoDigitYearsPivotAtFifty) {
  struct Case {
    const char* text;
    const char* full;
  } cases[] = {{"01.01.49", "01.01.2049"},
               {"01.01.50", "01.01.1950"},
               {"31.12.99", "31.12.1999"},
               {"01.01.00", "01.01.2000"}};
  for (const Case& c : cases) {
    long day = 0;
    ASSERT_NE(DateCharToLong(1, &day, "dd.mm.yy", c.text), 0) << c.text;
    EXPECT_EQ(Format(day), c.full) << c.text;
  }
}

TEST(Dates, OutsideTheDateRangeGivesNoText) {
  // The starting text shows that a refused day still writes an empty string instead of leaving the
  // buffer as it was.
  char out[32] = "unchanged";
  EXPECT_STREQ(DateLongToChar(1, 28999, "dd.mm.yyyy", out), "");
  EXPECT_STREQ(DateLongToChar(1, 0, "dd.mm.yyyy", out), "");
  EXPECT_STREQ(DateLongToChar(1, -5, "dd.mm.yyyy", out), "");
  EXPECT_STREQ(DateLongToChar(1, 3652060, "dd.mm.yyyy", out), "");  // after 31.12.9999
  EXPECT_STREQ(DateLongToChar(1, 0x7FFFFFFFL, "dd.mm.yyyy", out), "");
  EXPECT_EQ(Format(29000), "25.05.0080");
}

TEST(Dates, StampsSortByDate) {
  const char* texts[] = {"31.12.1999", "01.01.2000", "10.09.2000", "09.10.2000",
                         "28.02.2004", "29.02.2004", "01.03.2004", "01.01.2100"};
  std::vector<std::string> stamps;
  for (const char* text : texts) {
    long day = 0;
    ASSERT_TRUE(DateCharToLong(1, &day, "dd.mm.yyyy", text));
    int c, y, m, d;
    // The century is the year divided by 100, so 1999 gives 19 and 99, and 2000 gives 20 and 00.
    // With two digits for each part, text order equals date order.
    DateLongToYMD(day, &c, &y, &m, &d);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d", c, y, m, d);
    stamps.push_back(stamp);
  }
  EXPECT_EQ(stamps.front(), "19991231");
  EXPECT_EQ(stamps[5], "20040229");
  EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
  // The sort check accepts equal neighbours; this one rules them out.
  EXPECT_EQ(std::adjacent_find(stamps.begin(), stamps.end()), stamps.end());
}

TEST(Dates, TodayIsARealDate) {
  long today = 0;
  DateToday(&today);
  long from = 0;
  ASSERT_TRUE(DateCharToLong(1, &from, "dd.mm.yyyy", "01.01.2020"));
  EXPECT_GT(today, from);
  EXPECT_EQ(Format(today).size(), 10u);
}

TEST(Times, Texts) {
  struct Case {
    long seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"},     {59, "00:00:59"},    {3600 + 120 + 3, "01:02:03"},
               {86399, "23:59:59"}, {86400, "00:00:00"}, {-1, "23:59:59"}};
  // Seconds wrap at a day: 86400 becomes 0, and -1 becomes 86399, which is 23:59:59.
  for (const Case& c : cases) {
    char out[16];
    EXPECT_STREQ(TimeLongToChar(1, c.seconds, "hh:mm:ss", out), c.text) << c.seconds;
  }
  long now = -1;
  TimeNow(&now);
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 86400);
}

TEST(DatesAndTimes, LeaveKovraErrorAlone) {
  // A value other than 0 is set first, so that a call clearing the code would show as well as one
  // setting it. The unreadable date covers the failing path.
  KovraError = 14;
  long day = 0;
  char out[32];
  DateCharToLong(1, &day, "dd.mm.yyyy", "bad");
  DateLongToChar(1, 740000, "dd.mm.yyyy", out);
  TimeLongToChar(1, 5, "hh:mm:ss", out);
  EXPECT_EQ(KovraError, 14);
}

}  // namespace
