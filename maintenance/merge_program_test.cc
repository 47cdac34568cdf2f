// The merge through the built program on the headless toolkit, on a copy
// of the sample installation: the Update menu's item 1045, the file box
// answered by the sample's second cases file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output_lines_test_util.h"

namespace fs = std::filesystem;

namespace {

// Runs the command through the shell and returns its standard output line by line, without the
// line feeds. When the pipe can't be opened, status stays as the caller set it, which is why
// callers start it at -1. A line over 4095 characters comes back as several entries.
std::vector<std::string> RunCommand(const std::string& command, int* status) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  // pclose waits for the command to end; one killed by a signal has no exit code and gives -1, so
  // a crash can't pass for status 0.
  const int s = pclose(pipe);
  *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return lines;
}

std::vector<std::string> Dump(const char* kind, const fs::path& base) {
  int status = -1;
  std::vector<std::string> lines =
      RunCommand(std::string("'") + ZULTOOL_PATH + "' dump " + kind + " '" + base.string() + "'", &status);
  EXPECT_EQ(status, 0) << kind << " " << base;
  return lines;
}

// Empty fields are kept, a trailing one too: "a", tab, tab, "b" gives three fields. Join therefore
// restores an unchanged line exactly.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) fields.push_back(line.substr(at, tab - at));
  fields.push_back(line.substr(at));
  return fields;
}
std::string Join(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  return line;
}

TEST(MergeThroughTheProgram, Item1045MergesTheSecondSampleFile) {
  // The process number keeps runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("kalvane_merge_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  for (const char* folder : {"kalvane", "system", "cases", "data"}) {
    fs::copy(fs::path(KALVANE_SAMPLE) / folder, root / folder, fs::copy_options::recursive);
  }
  // All four dumps are taken before the program runs, since the merge changes the first file and
  // the expectation is built from its earlier content.
  const std::vector<std::string> headers = Dump("cas1", root / "cases" / "repert");
  const std::vector<std::string> entries = Dump("cas2", root / "cases" / "repert");
  const std::vector<std::string> sourceHeaders = Dump("cas1", root / "cases" / "second");
  const std::vector<std::string> sourceEntries = Dump("cas2", root / "cases" / "second");
  ASSERT_EQ(headers.size(), 5u);

  const fs::path script = root / "script.txt";
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before the program reads it.
  std::ofstream(script) << "dialog 101: press 2\n"
                           "menu 1045\n"
                           "file: " << (root / "cases" / "second.da1").string() << "\n";
  int status = -1;
  OutputLines run;
  run.lines_ = RunCommand("cd '" + (root / "kalvane").string() + "' && KALVANE_KIT=headless KALVANE_KIT_SCRIPT='" +
                       script.string() + "' '" + KALVANE_PROGRAM + "' 2>&1",
                   &status);
  EXPECT_EQ(status, 0) << run.Lines();
  EXPECT_TRUE(run.Has("dialog 213: Progress")) << run.Lines();
  EXPECT_TRUE(run.Has("progress: Merging the cases ... |  | 0 %")) << run.Lines();
  EXPECT_TRUE(run.Has("progress: Merging the cases ... |  | 100 %")) << run.Lines();
  EXPECT_TRUE(run.Has("note: 3 cases and 5 symptoms were added.")) << run.Lines();

  // The second file's cases 3, 7 and 12 after the first file's last case 6;
  // 8 (not in use) and 9 (no name) stay out; "Anna Berg" is there already.
  struct Taken {
    // An empty name means the header keeps its own.
    std::string old, number, name;
  };
  const Taken taken[] = {{"3", "7", ""}, {"7", "8", "Anna Berg+"}, {"12", "9", ""}};
  std::vector<std::string> expectedHeaders = headers, expectedEntries = entries;
  for (const Taken& t : taken) {
    for (const std::string& line : sourceHeaders) {
      std::vector<std::string> f = Fields(line);
      // The case number is field 1 in a header but field 0 in an entry. Header 7 gets "8" in field
      // 1 and "Anna Berg+" in field 14.
      if (f.at(1) != t.old) continue;
      f[1] = t.number;
      if (!t.name.empty()) f.at(14) = t.name;
      expectedHeaders.push_back(Join(f));
    }
    for (const std::string& line : sourceEntries) {
      std::vector<std::string> f = Fields(line);
      if (f.at(0) != t.old) continue;
      f[0] = t.number;
      expectedEntries.push_back(Join(f));
    }
  }
  // Vectors compare by position, so the old records must come first and unchanged, with the added
  // ones after them in the order of taken.
  EXPECT_EQ(Dump("cas1", root / "cases" / "repert"), expectedHeaders);
  EXPECT_EQ(Dump("cas2", root / "cases" / "repert"), expectedEntries);
  // Checks the expectation itself: source entries that matched no taken case would otherwise go
  // unnoticed.
  EXPECT_EQ(expectedEntries.size(), entries.size() + 5);
  // The merge must leave its source as it was.
  EXPECT_EQ(Dump("cas1", root / "cases" / "second"), sourceHeaders);
  fs::remove_all(root);
}

}  // namespace
