// What the engine's benchmark programs share: failing loudly, the tools
// they generate and load their tables with, and a temporary folder.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// Ends the program with the reason: a benchmark that measured the wrong
// work must not print figures.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// Runs a command of the build's own tools (repgen, zultool).
inline void Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("failed: " + command);
}

// A new empty folder under the system's temporary folder.
inline std::filesystem::path TemporaryFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("no temporary folder");
  return pattern;
}

}  // namespace bench
