// LogPrint and FileGetLineTrim on real streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "maintenance.h"

namespace {

// tmpfile gives an unnamed file that vanishes when closed, so a test leaves nothing behind. f can
// be null when no file could be made, hence the check in the destructor and the assertions in the
// tests.
struct TempStream {
  std::FILE* f = std::tmpfile();
  ~TempStream() {
    if (f) std::fclose(f);
  }
  // Reads from the start wherever the position was, and leaves it at the end. c is an int so that
  // a byte 0xFF is told apart from EOF.
  std::string Text() {
    std::rewind(f);
    std::string all;
    for (int c; (c = std::fgetc(f)) != EOF;) all += static_cast<char>(c);
    return all;
  }
};

TEST(LogPrint, WritesTheTextAsItIsAndNothingOnANullStream) {
  TempStream s;
  ASSERT_NE(s.f, nullptr);
  // The percent signs would be eaten or read stray arguments if the text were used as a format
  // string.
  LogPrint(s.f, "100% done %s %d\n");
  LogPrint(s.f, nullptr);
  LogPrint(nullptr, "nowhere");
  EXPECT_EQ(s.Text(), "100% done %s %d\n");
}

TEST(FileGetLineTrim, RemovesOnlyTheLineEnd) {
  struct Case {
    const char* what;
    std::string input;
    int size;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"line feeds", "one\ntwo\n", 100, {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", 100, {"one", "two"}},
      {"trailing blanks stay", "a  \t\nb \r\n", 100, {"a  \t", "b "}},
      {"a lone CR stays", "a\rb\nc\r", 100, {"a\rb", "c\r"}},
      {"no end on the last line", "last", 100, {"last"}},
      {"empty lines", "\n\r\n\n", 100, {"", "", ""}},
      // size - 2 characters a call, the line feed counted among them.
      {"pieces", "abcdefg\n", 5, {"abc", "def", "g"}},
      {"a piece ending between CR and LF", "ab\r\ncd\n", 5, {"ab", "cd"}},
      // The line feed counts: a line of size - 2 characters ends in a piece
      // of its own.
      {"the line feed alone in its piece", "abc\nd\n", 5, {"abc", "", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempStream s;
    ASSERT_NE(s.f, nullptr);
    std::fputs(c.input.c_str(), s.f);
    // A stream open for update needs a reposition between writing and reading, besides having to
    // start at the first byte.
    std::rewind(s.f);
    std::vector<char> buffer(static_cast<size_t>(c.size));
    std::vector<std::string> got;
    // Runs until end of file gives nullptr. With size 5 fgets gets a limit of 4 and reads 3
    // characters, so "abcdefg\n" comes as "abc", "def" and "g\n", the last one trimmed.
    while (char* line = FileGetLineTrim(s.f, buffer.data(), c.size)) {
      EXPECT_EQ(line, buffer.data());
      got.emplace_back(line);
    }
    EXPECT_EQ(got, c.lines);
  }
}

TEST(FileGetLineTrim, NullStreamOrTooSmallBuffer) {
  char buffer[8];
  EXPECT_EQ(FileGetLineTrim(nullptr, buffer, sizeof buffer), nullptr);
  TempStream s;
  std::fputs("x\n", s.f);
  std::rewind(s.f);
  EXPECT_EQ(FileGetLineTrim(s.f, buffer, 2), nullptr);
  // The smallest size accepted: fgets gets a limit of 2 and reads just the "x", leaving the line
  // feed in the stream.
  EXPECT_NE(FileGetLineTrim(s.f, buffer, 3), nullptr);
}

}  // namespace
