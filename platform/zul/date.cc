// Day numbers and times of day, and their texts.
//
// Day 1 is 1 January of the year 1 in the proleptic Gregorian calendar;
// texts exist for 29000 (25.05.0080) to 31.12.9999. Texts follow a pattern
// of fields (dd, mm, yyyy or yy; hh, mm, ss for times; a single d or m
// writes no leading zero; letters in either case) and separator characters
// copied as they stand.
//
// Reading is lenient the way typed dates need: a field may have fewer
// digits than its pattern (but fields written without separators between
// them need their full width), any separator character matches any other,
// surrounding blanks are ignored, and a year of one or two digits is
// 1950-2049 (yy >= 50: 19yy, else 20yy). A year has at most four digits.
#include <time.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "zul.h"

namespace {

constexpr long kFirstDate = 29000;   // below it a day number is no date
constexpr long kLastDate = 3652059;  // 31.12.9999; above it neither
constexpr const char* kDefaultDateFormat = "dd.mm.yyyy";

struct Civil {
  int64_t year;
  int month, day;
};

// Days since 1 January 1970, for any Gregorian date (after H. Hinnant's
// civil-date algorithms).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

// Day 1 is 1 January of the year 1: DaysFromCivil(1, 1, 1) is -719162.
constexpr int64_t kDayOfEpoch = 719163;

long DayNumber(int64_t y, int m, int d) {
  return static_cast<long>(DaysFromCivil(y, m, d) + kDayOfEpoch);
}
Civil CivilOf(long day) { return CivilFromDays(static_cast<int64_t>(day) - kDayOfEpoch); }

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of c (either case) at the start of s.
size_t RunOf(std::string_view s, char c) {
  size_t n = 0;
  while (n < s.size() && Lower(s[n]) == c) ++n;
  return n;
}

bool IsField(char c) {
  const char l = Lower(c);
  return l == 'd' || l == 'm' || l == 'y';
}

tm LocalNow() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

void DateToday(long* day) {
  if (day == nullptr) return;
  const tm now = LocalNow();
  *day = DayNumber(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

char* DateLongToChar(int /*language*/, long day, const char* format, char* out) {
  if (out == nullptr) return out;
  std::string text;
  if (day >= kFirstDate && day <= kLastDate) {
    const Civil date = CivilOf(day);
    std::string_view pattern = format ? format : kDefaultDateFormat;
    char digits[32];
    while (!pattern.empty()) {
      const char c = Lower(pattern.front());
      const size_t run = IsField(c) ? RunOf(pattern, c) : 1;
      if (c == 'd' || c == 'm') {
        // "dd" pads to two digits, a single "d" does not.
        std::snprintf(digits, sizeof digits, run >= 2 ? "%02d" : "%d",
                      c == 'd' ? date.day : date.month);
        text += digits;
      } else if (c == 'y') {
        if (run >= 3) {
          std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(date.year));
        } else {
          std::snprintf(digits, sizeof digits, "%02lld", static_cast<long long>(date.year % 100));
        }
        text += digits;
      } else {
        text += pattern.front();
      }
      pattern.remove_prefix(run);
    }
  }
  text.copy(out, text.size());
  out[text.size()] = '\0';
  return out;
}

int DateCharToLong(int /*language*/, long* day, const char* format, const char* text) {
  if (day == nullptr || text == nullptr) return 0;
  std::string_view pattern = format ? format : kDefaultDateFormat;
  std::string_view input = text;
  while (!input.empty() && input.front() == ' ') input.remove_prefix(1);
  while (!input.empty() && input.back() == ' ') input.remove_suffix(1);

  int64_t year = -1;
  int month = -1, dayOfMonth = -1;
  while (!pattern.empty()) {
    const char c = Lower(pattern.front());
    if (!IsField(c)) {
      // A separator of the pattern matches any one separator of the text,
      // so "01/02/2024" reads with "dd.mm.yyyy".
      if (input.empty() || std::isalnum(static_cast<unsigned char>(input.front()))) return 0;
      input.remove_prefix(1);
      pattern.remove_prefix(1);
      continue;
    }
    const size_t run = RunOf(pattern, c);
    pattern.remove_prefix(run);
    // Fields written without separators between them have their full width.
    const bool adjacent = !pattern.empty() && IsField(pattern.front());
    const size_t width = c == 'y' && (run >= 3 || !adjacent) ? 4 : 2;
    size_t n = 0;
    int64_t value = 0;
    while (n < width && n < input.size() && IsDigit(input[n]))
      value = value * 10 + (input[n++] - '0');
    if (n == 0) return 0;
    input.remove_prefix(n);
    if (c == 'd') {
      dayOfMonth = static_cast<int>(value);
    } else if (c == 'm') {
      month = static_cast<int>(value);
    } else {
      // Two digits name a year of 1950 to 2049.
      if (n == 3) return 0;
      if (n <= 2) value += value >= 50 ? 1900 : 2000;
      year = value;
    }
  }
  if (!input.empty()) return 0;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || dayOfMonth < 1) return 0;
  if (dayOfMonth > DaysInMonth(year, month)) return 0;
  *day = DayNumber(year, month, dayOfMonth);
  return 1;
}

void DateLongToYMD(long day, int* century, int* year, int* month, int* dayOfMonth) {
  Civil date{0, 0, 0};
  if (day >= 1 && day <= kLastDate) date = CivilOf(day);
  if (century) *century = static_cast<int>(date.year / 100);
  if (year) *year = static_cast<int>(date.year % 100);
  if (month) *month = date.month;
  if (dayOfMonth) *dayOfMonth = date.day;
}

void TimeNow(long* seconds) {
  if (seconds == nullptr) return;
  const tm now = LocalNow();
  *seconds = now.tm_hour * 3600L + now.tm_min * 60L + now.tm_sec;
}

char* TimeLongToChar(int /*language*/, long seconds, const char* format, char* out) {
  if (out == nullptr) return out;
  long s = seconds % 86400;
  if (s < 0) s += 86400;
  const int parts[] = {static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                       static_cast<int>(s % 60)};
  std::string_view pattern = format ? format : "hh:mm:ss";
  std::string text;
  char digits[8];
  while (!pattern.empty()) {
    const char c = Lower(pattern.front());
    const int field = c == 'h' ? 0 : c == 'm' ? 1 : c == 's' ? 2 : -1;
    const size_t run = field >= 0 ? RunOf(pattern, c) : 1;
    if (field >= 0) {
      std::snprintf(digits, sizeof digits, run >= 2 ? "%02d" : "%d", parts[field]);
      text += digits;
    } else {
      text += pattern.front();
    }
    pattern.remove_prefix(run);
  }
  text.copy(out, text.size());
  out[text.size()] = '\0';
  return out;
}
