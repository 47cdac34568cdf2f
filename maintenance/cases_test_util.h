// An installation for the cases tests: the program folder (the current
// folder while a test runs), the sample's cases files and system tables
// beside it, the sample's message table open as the program's, and the
// headless toolkit's lines kept.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config.h"
#include "frame.h"
#include "kit.h"
#include "output_lines_test_util.h"
#include "progress.h"
#include "zul.h"

// Gives a test its own copy of the sample's folders under a temporary root and points the
// program's globals at it. SetUp saves the current folder, the two path globals and the language
// before it changes them, and TearDown puts them back, so tests in one process do not see each
// other's settings. A test then calls Play with its script, runs the code, and reads the toolkit's
// lines from lines_ or the tables through the dump helpers.
class CasesInstallation : public ::testing::Test, public OutputLines {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cases_XXXXXX").string();
    // mkdtemp writes the folder's real name over the six X in place, so the string must be
    // writable and root_ is taken from it afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    namespace fs = std::filesystem;
    fs::create_directories(root_ / "kalvane");
    for (const char* folder : {"cases", "system"}) {
      fs::copy(fs::path(KALVANE_SAMPLE) / folder, root_ / folder, fs::copy_options::recursive);
    }
    savedFolder_ = fs::current_path();
    // The ini file, the cases catalog and the message table are named relative to this folder, so
    // the change comes before any of them is opened.
    fs::current_path(root_ / "kalvane");
    std::snprintf(savedIni_, sizeof savedIni_, "%s", IniFilePath);
    std::snprintf(savedCases_, sizeof savedCases_, "%s", CasesCatalogName);
    std::snprintf(IniFilePath, sizeof IniFilePath, "kovra.ini");
    std::snprintf(CasesCatalogName, sizeof CasesCatalogName, "..\\cases\\repert");
    WriteSettings("");
    savedLanguage_ = Language;
    Language = 1;
    ShowMessageIds = 0;
    MessageTable = MsgOpen("..\\system\\kovramsg", 0, 1);
    ASSERT_NE(MessageTable, 0u);
    ProgressRegisterResources();
  }
  void TearDown() override {
    ProgressClose();
    DbCloseFile(MessageTable);
    MessageTable = 0;
    Language = savedLanguage_;
    std::snprintf(IniFilePath, sizeof IniFilePath, "%s", savedIni_);
    std::snprintf(CasesCatalogName, sizeof CasesCatalogName, "%s", savedCases_);
    // The process leaves the temporary tree before it is deleted, or its current folder would no
    // longer exist.
    std::filesystem::current_path(savedFolder_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  void WriteSettings(const std::string& systemKeys) const {
    // The stream truncates, so a second call replaces the settings of the first instead of adding
    // to them.
    std::ofstream(root_ / "kalvane" / "kovra.ini") << "[System section]\n" << systemKeys;
  }
  void Play(kit::Script script) {
    lines_.clear();
    // The callback holds this fixture's address, so the headless toolkit may use it only while the
    // fixture lives.
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
  }
  // The lines that begin with prefix, in their order.
  std::vector<std::string> LinesStarting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& l : lines_) {
      if (l.starts_with(prefix)) found.push_back(l);
    }
    return found;
  }

  // A table's records in key 0 order, in the library's text form.
  static std::vector<std::string> DumpCas1(const std::string& base) {
    std::vector<std::string> lines;
    const ZulHandle t = ZulOpenCas1(base.c_str(), 0, 1);
    // A failed open comes back as a single line with the error number, which a comparison of dumps
    // shows, where an empty list would look like an empty table.
    if (t == 0) return {"cannot open (" + std::to_string(KovraError) + ")"};
    Cas1Record r;
    ZulClearCas1(&r);
    for (int mode = kZulFirst; ZulFindFullCas1(t, &r, 0, mode) == 0; mode = kZulNext) {
      lines.emplace_back();
      ZulCas1ToLine(r, lines.back());
    }
    DbCloseFile(t);
    return lines;
  }
  static std::vector<std::string> DumpCas2(const std::string& base) {
    std::vector<std::string> lines;
    const ZulHandle t = ZulOpenCas2(base.c_str(), 0, 1);
    if (t == 0) return {"cannot open (" + std::to_string(KovraError) + ")"};
    Cas2Record r;
    ZulClearCas2(&r);
    for (int mode = kZulFirst; ZulFindFullCas2(t, &r, 0, mode) == 0; mode = kZulNext) {
      lines.emplace_back();
      ZulCas2ToLine(r, lines.back());
    }
    DbCloseFile(t);
    return lines;
  }

  static std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // A final line end adds no empty line: "a\nb\n" and "a\nb" both give two lines, while "a\n\n"
    // gives "a" and "". A CR before the LF stays in the line.
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      if (end == std::string::npos) {
        lines.push_back(text.substr(at));
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  std::filesystem::path Cases() const { return root_ / "cases"; }
  std::filesystem::path Program() const { return root_ / "kalvane"; }

  std::filesystem::path root_;

 private:
  std::filesystem::path savedFolder_;
  char savedIni_[kIniFilePathRoom] = "";
  // Sized from the global itself, so the saved name comes back uncut.
  char savedCases_[sizeof CasesCatalogName] = "";
  uint8_t savedLanguage_ = 1;
};
