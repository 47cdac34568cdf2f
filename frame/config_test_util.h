// A temporary program folder for the settings tests: the tests run with it
// as the current folder and the settings file "kovra.ini" in it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config.h"

class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "frame_cfg_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
    IniPathSet("kovra.ini");
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  static void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The line that the writer gives the key now.
  static std::string KeyLine(const char* key) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    std::string name(key);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    IniWriteKeyLine(stream, IniFindKeyIndex(name));
    std::fclose(stream);
    std::string line(text, size);
    std::free(text);
    return line;
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

// Switches the numeric locale to one with a decimal comma for one scope;
// empty when none can be had on this machine.
class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();
  bool active() const { return active_; }

 private:
  bool active_ = false;
  std::string made_;  // a locale folder made for the test
};
