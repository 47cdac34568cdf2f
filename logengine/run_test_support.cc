#include "run_test_support.h"

#include <gtest/gtest.h>

#include "config.h"
#include "frame.h"

namespace {

// Every engine test runs with the program's default settings, as a fresh
// installation has them (language 1, the default date format, ...).
class DefaultSettings : public ::testing::Environment {
 public:
  void SetUp() override {
    for (int section = 1; section <= kIniSectionCount; ++section) SetIniSectionDefaults(section);
  }
};
[[maybe_unused]] ::testing::Environment* const kDefaultSettings =
    ::testing::AddGlobalTestEnvironment(new DefaultSettings);

}  // namespace

namespace run_test {

std::vector<std::string> Started(const std::vector<std::string>& lines) {
  std::vector<std::string> started;
  for (const std::string& line : lines) {
    if (line.starts_with("start: ")) started.push_back(line.substr(7));
  }
  return started;
}

bool ProgramEnded() { return MessageTable == 0; }

}  // namespace run_test
