// The built program run on the headless back-end with a script, for the
// tests that drive it from start to end on an installation of their own.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "output_lines_test_util.h"

namespace program_run {

namespace fs = std::filesystem;

struct ProgramRun : OutputLines {
  int status = -1;
};

inline std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lines a command prints on its standard output (and error, when the
// command says 2>&1), and its exit status.
inline ProgramRun Lines(const std::string& command) {
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[4096];
  std::string line;
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
    line += buf;
    if (line.back() != '\n') continue;  // a line longer than the buffer
    line.pop_back();
    run.lines_.push_back(line);
    line.clear();
  }
  if (!line.empty()) run.lines_.push_back(line);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs the program (KALVANE_PROGRAM, from the build tree) in programFolder
// with the script, written beside that folder, and the arguments.
inline ProgramRun Start(const fs::path& programFolder, const std::string& script,
                        const std::vector<std::string>& args = {}) {
  const fs::path scriptFile = programFolder.parent_path() / "script.txt";
  std::ofstream(scriptFile) << script;
  std::string command = "cd '" + programFolder.string() + "' && KALVANE_KIT=headless KALVANE_KIT_SCRIPT='" +
                        scriptFile.string() + "' '" + KALVANE_PROGRAM + "'";
  for (const auto& a : args) command += " '" + a + "'";
  return Lines(command + " 2>&1");
}

// The records of a table as zultool lists them, a line each.
inline std::vector<std::string> Dump(const char* kind, const fs::path& base) {
  return Lines(std::string("'") + ZULTOOL_PATH + "' dump " + kind + " '" + base.string() + "'").lines_;
}

// A dump line written with '|' for its tabs.
inline std::string T(std::string line) {
  std::replace(line.begin(), line.end(), '|', '\t');
  return line;
}

// What a run did to a table: the lines gone and the lines new, each sorted
// (zultool lists in file order, where new records stand last).
struct Changes {
  std::vector<std::string> gone, added;
  bool operator==(const Changes&) const = default;
};
inline void PrintTo(const Changes& c, std::ostream* os) {
  *os << "gone:\n";
  for (const std::string& l : c.gone) *os << "  " << l << "\n";
  *os << "added:\n";
  for (const std::string& l : c.added) *os << "  " << l << "\n";
}
inline Changes Diff(std::vector<std::string> before, std::vector<std::string> after) {
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  Changes c;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(c.gone));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(c.added));
  return c;
}
inline Changes Sorted(Changes c) {
  std::sort(c.gone.begin(), c.gone.end());
  std::sort(c.added.begin(), c.added.end());
  return c;
}

// The record ids of a listing, an error file or an applied-records file
// ("Log record number: N"), in their order.
inline std::vector<int> RecordNumbers(const std::string& text) {
  static const std::regex kNumber("Log record number: ([0-9]+)");
  std::vector<int> numbers;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kNumber); it != std::sregex_iterator(); ++it) {
    numbers.push_back(std::stoi((*it)[1]));
  }
  return numbers;
}

}  // namespace program_run
