// What a program run or a headless toolkit run printed, a line each, and
// the questions the tests ask of it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

class OutputLines {
 public:
  bool Has(const std::string& line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  bool HasPrefix(const std::string& prefix) const { return CountPrefix(prefix) > 0; }
  int CountPrefix(const std::string& prefix) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const std::string& l) { return l.starts_with(prefix); }));
  }
  std::string Lines() const {
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }

  std::vector<std::string> lines_;
};
