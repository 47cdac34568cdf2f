/*
 * Runs FillTemplate over tables of templates, typed values and expected texts. Most tests hand
 * their rows to Check, which fills each template and compares the whole result, NUL bytes
 * included. The last test needs no expected texts: it sends the same format and values through
 * vsnprintf and asks for equal output. The rows share no state, so they can be added, dropped or
 * reordered freely.
 */
#include "fill.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The template and the result are std::string, not char pointers, so a row can hold NUL bytes.
// Text values are kept as views, which is fine here because they point at literals.
struct Case {
  const char* name;
  std::string tmpl;
  std::vector<FillArg> args;
  std::string filled;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // All rows share one EXPECT_EQ, so the row's name in the trace is what tells which of them
    // failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FillTemplate(c.tmpl, c.args), c.filled);
  }
}

// The mix of int, long, short and size_t values shows that the length letter need not match the
// value, which FillArg has already widened. INT64_MIN is the edge for the sign: its digits,
// 9223372036854775808, are one more than the largest long long.
TEST(FillTemplateTest, EachConversionTakesTheNextValue) {
  Check({
      {"text", "The file %s cannot be created.", {"a.txt"}, "The file a.txt cannot be created."},
      {"signed", "%d %i %ld %li %hd %lld", {-7, 8, -9L, 10L, short{11}, 12LL}, "-7 8 -9 10 11 12"},
      {"unsigned", "%u %lu %zu", {7u, 8UL, size_t{9}}, "7 8 9"},
      {"largest and smallest", "%ld %lu", {INT64_MIN, UINT64_MAX},
       "-9223372036854775808 18446744073709551615"},
      {"character", "[%c%c]", {'o', 'k'}, "[ok]"},
      {"percent sign takes no value", "100%% of %s", {"them"}, "100% of them"},
      {"in order", "Record %ld of %s at %s, user %d", {42L, "18.12.2026", "01:02:03", 5},
       "Record 42 of 18.12.2026 at 01:02:03, user 5"},
      {"no conversions", "Choose the old repertory first.", {}, "Choose the old repertory first."},
      {"empty template", "", {"x"}, ""},
  });
}

// Precision works before width. For "%6.3d" and -7 the digits become 007, the sign makes -007, and
// two blanks fill up to six. Zeros from the flag go between sign and digits, so "%05d" and -42
// give -0042. The huge width stops at 4096: 4095 blanks and the digit.
TEST(FillTemplateTest, FlagsWidthsAndPrecisions) {
  Check({
      {"right-aligned text", "[%8s]", {"abc"}, "[     abc]"},
      {"left-aligned text", "[%-8s]", {"abc"}, "[abc     ]"},
      {"cut text", "[%.3s]", {"abcdef"}, "[abc]"},
      {"cut and padded", "[%-80.5s]", {"abcdefgh"}, "[abcde" + std::string(75, ' ') + "]"},
      {"width shorter than the text", "[%2s]", {"abcdef"}, "[abcdef]"},
      {"right-aligned number", "[%5d]", {42}, "[   42]"},
      {"left-aligned number", "[%-5d]", {42}, "[42   ]"},
      {"zeros", "[%05ld]", {42L}, "[00042]"},
      {"zeros after the sign", "[%05d]", {-42}, "[-0042]"},
      {"zeros give way to '-'", "[%-05d]", {42}, "[42   ]"},
      {"sign flags", "[%+d] [% d] [%+d]", {5, 5, -5}, "[+5] [ 5] [-5]"},
      {"no sign on unsigned", "[%+u]", {5u}, "[5]"},
      {"precision of a number", "[%.3d] [%6.3d]", {7, -7}, "[007] [  -007]"},
      {"precision 0 of 0", "[%.0d]", {0}, "[]"},
      {"padded character", "[%3c]", {'x'}, "[  x]"},
      {"'#' changes nothing", "[%#d]", {3}, "[3]"},
      {"huge width is bounded", "%99999999999999999999d", {1}, std::string(4095, ' ') + "1"},
  });
}

// "%%" takes no value, so it still gives its '%' when the values have run out: "%s (%s) %d%%" with
// none leaves " () %".
TEST(FillTemplateTest, ValuesLeftOverOrMissing) {
  Check({
      {"extra values are not shown", "Previous text: %s", {"a", "b", 3, 'c'}, "Previous text: a"},
      {"a missing text is empty", "The table %s cannot be opened (H-%d).", {"symptom"},
       "The table symptom cannot be opened (H-)."},
      {"no values at all", "%s (%s) %d%%", {}, " () %"},
      {"a missing value keeps its width", "[%4s|%-3d]", {}, "[    |   ]"},
  });
}

// '\xfc' is negative where char is signed, yet its code must show as 252, not -4. For %c, 0 and
// 300 lie outside 1 to 255 and show as digits, so a 0 puts no NUL into the result.
TEST(FillTemplateTest, ValuesOfAnotherKindShowInTheirOwnForm) {
  Check({
      {"number for text", "[%s] [%s] [%.2s]", {14, 15u, 12345}, "[14] [15] [12]"},
      {"text for number", "(H-%d) [%5d]", {"14", "ab"}, "(H-14) [   ab]"},
      {"negative for unsigned", "%u", {-3}, "-3"},
      {"character for number", "%d %u", {'A', '\xfc'}, "65 252"},
      {"character for text", "[%s]", {'z'}, "[z]"},
      {"number for character", "[%c][%c][%c]", {65, 0, 300}, "[A][0][300]"},
      {"text for character", "[%c][%c]", {"xyz", ""}, "[x][]"},
      {"null text", "[%s]", {static_cast<const char*>(nullptr)}, "[]"},
  });
}

// In "100% sure" the blank counts as a flag and the 's' as the letter, so "% s" is read as one
// conversion and copied unchanged. The value "x" must still be there for the later %s.
TEST(FillTemplateTest, AnythingElseStandsAsWritten) {
  Check({
      {"unknown letter takes no value", "%q then %s", {"x"}, "%q then x"},
      {"no writing through %n", "%n%s", {"x"}, "%nx"},
      {"other printf conversions", "%x %f %p %e %s", {"x"}, "%x %f %p %e x"},
      {"with flags and width", "[%-12.3q] %s", {"x"}, "[%-12.3q] x"},
      {"star width", "%*d", {3, 4}, "%*d"},
      {"long double letter", "%Lf", {1}, "%Lf"},
      {"lone percent at the end", "50 %", {"x"}, "50 %"},
      {"unfinished conversion at the end", "50 %-5", {"x"}, "50 %-5"},
      {"sign flag on a text", "100% sure, %s", {"x"}, "100% sure, x"},
      {"width then percent", "%5%", {"x"}, "%5%"},
      {"percent before a line end", "50%\nnext %s", {"x"}, "50%\nnext x"},
  });
}

// "Gem\xfct" is five bytes, so width 6 adds one blank. The explicit lengths keep the NULs: a
// string built from the bare literal would end at the first one.
TEST(FillTemplateTest, BytesPassThroughAsTheyAre) {
  Check({
      {"Windows-1252 in the template", "Gem\xfct: %s", {"x"}, "Gem\xfct: x"},
      {"Windows-1252 in a value, width counts bytes", "[%-6s]|[%.4s]", {"Gem\xfct", "\x80\x96\x9f\xe4\xff"},
       "[Gem\xfct ]|[\x80\x96\x9f\xe4]"},
      {"a conversion inside a value is not filled", "%s %s", {"%s%n%d", "b"}, "%s%n%d b"},
      {"embedded NUL bytes", std::string("a\0%s\0b", 6), {"x"}, std::string("a\0x\0b", 5)},
      {"percent before a NUL byte", std::string("%\0", 2), {"x"}, std::string("%\0", 2)},
  });
}

// The attribute lets the compiler check each format against its arguments, so rows given to BOTH
// must be valid for printf, down to 42L for %ld.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char text[512];
  va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  return text;
}

// Where the template and its values suit printf, the filling is printf's.
#define BOTH(format, ...) std::pair{FillTemplate(format, {__VA_ARGS__}), Printf(format, __VA_ARGS__)}

// BOTH expands its values twice, once as FillArgs and once as variadic arguments, so they must
// have no side effects.
TEST(FillTemplateTest, WellFormedTemplatesFillAsPrintfDoes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      BOTH("Log record number: %ld  date: %s  time: %s  user: %d", 42L, "18.12.2026", "01:02:03", 5),
      BOTH("%-80.80s: %6ld", "Remedy unknown", 12L),
      BOTH("%-40.40s\t%8ld", "Degree changed and a name longer than forty characters", 3L),
      BOTH("[%5d|%-5d|%05d|%+d|% d|%.3d|%8.3d|%-+6d]", 42, -42, -42, 42, 42, 7, -7, 9),
      BOTH("[%u|%5lu|%-6u|%.0u|%05u]", 0u, 123UL, 9u, 0u, 77u),
      BOTH("[%s|%10s|%-10s|%.2s|%10.2s|%.0s]", "abc", "abc", "abc", "abc", "abc", "abc"),
      BOTH("[%c|%3c|%-3c] 100%% %i%%", 'a', 'b', 'c', 50),
  };
  for (const auto& [ours, libc] : cases) EXPECT_EQ(ours, libc);
}

}  // namespace
