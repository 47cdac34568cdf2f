// A copy of the sample installation for the index rebuild tests: the
// program folder is the current folder, the catalogue paths come from the
// sample's settings file, the sample's message table is open as the
// program's, and the headless toolkit's lines are kept.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "kit.h"
#include "output_lines_test_util.h"
#include "win.h"
#include "working_dialog.h"
#include "table.h"
#include "zul.h"

class RebuildInstallation : public ::testing::Test, public OutputLines {
 public:
  void SetUp() override {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "rebuild_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const fs::path sample = KALVANE_SAMPLE;
    for (const char* folder : {"cases", "data", "log", "patient", "system"}) {
      fs::copy(sample / folder, root_ / folder, fs::copy_options::recursive);
    }
    fs::create_directories(root_ / "kalvane");
    fs::copy_file(sample / "kalvane" / "kovra.ini", root_ / "kalvane" / "kovra.ini");
    savedFolder_ = fs::current_path();
    fs::current_path(root_ / "kalvane");
    for (Setting& s : settings_) {
      s.saved = s.value;
      GetPrivateProfileStringA("System section", s.key, "", s.value, 60, "kovra.ini");
    }
    // The line names LogFileDir, the log rebuilt lies in NetLogFileDir.
    std::snprintf(LogFileDir, sizeof LogFileDir, "..\\journal");
    savedLanguage_ = Language;
    Language = 1;
    ShowMessageIds = 0;
    MessageTable = MsgOpen("..\\system\\kovramsg", 0, 1);
    ASSERT_NE(MessageTable, 0u);
    savedCatalog_ = CurrentCatalog;
    Choose(1);
    Play();
  }
  void TearDown() override {
    CloseWorkingDlg();
    onLine_ = nullptr;
    ZulCloseAllTables();
    MessageTable = 0;  // closed with every table
    CurrentCatalog = savedCatalog_;
    Language = savedLanguage_;
    for (const Setting& s : settings_) std::snprintf(s.value, 60, "%s", s.saved.c_str());
    std::filesystem::current_path(savedFolder_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Makes catalogue entry number (kind 1) the current repertory; 0 chooses none.
  static void Choose(uint16_t number) {
    std::memset(&CurrentCatalog, 0, sizeof CurrentCatalog);
    if (number == 0) return;
    const ZulHandle catalog = ZulOpenCatalog("..\\system\\catalog", 0, 1);
    ASSERT_NE(catalog, 0u);
    CurrentCatalog.CatalogKind = 1;
    CurrentCatalog.CatalogNumber = number;
    ASSERT_EQ(ZulFindFullCatalog(catalog, &CurrentCatalog, 0, kZulEqual), 0);
    DbCloseFile(catalog);
  }

  // A fresh headless toolkit; the lines it prints are kept, and onLine_
  // sees each as it comes (a note that waits).
  void Play(kit::Script script = {}) {
    lines_.clear();
    kit::UseHeadless(std::move(script), [this](const std::string& line) {
      lines_.push_back(line);
      if (onLine_) onLine_(line);
    });
  }
  // The dialog's lines, the notes and the error boxes, in their order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (const std::string& l : lines_) {
      if (l.starts_with("working: ") || l.starts_with("note: ") || l.starts_with("error: ")) shown.push_back(l);
    }
    return shown;
  }

  std::filesystem::path File(const std::string& relative) const { return root_ / relative; }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(File(relative)); }
  void Remove(const std::string& relative) const { std::filesystem::remove(File(relative)); }

  // zultool's check of a table under root_, its exit status.
  int Check(const std::string& kind, const std::string& base) const {
    const std::string command =
        std::string("'") + ZULTOOL_PATH + "' check " + kind + " '" + File(base).string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string Working(const std::string& line2, const std::string& repertory = "Velmarine 9.2 English") {
    return "working: " + repertory + " | " + line2;
  }
  static std::string Rebuilt(const std::string& path) { return "note: The table " + path + " has been rebuilt."; }
  static std::string Failed(const std::string& path, int code) {
    return "note: The table " + path + " could not be rebuilt (H-" + std::to_string(code) + ").";
  }

  std::filesystem::path root_;
  std::function<void(const std::string&)> onLine_;

 private:
  struct Setting {
    const char* key;
    char* value;  // room for 59 characters
    std::string saved;
  };
  // The catalogue paths the rebuilds read, as the sample's settings give them.
  std::vector<Setting> settings_{
      {"CasesCatalogName", CasesCatalogName, ""},     {"PatientCatalogName", PatientCatalogName, ""},
      {"DiagnoseCatalogName", DiagnoseCatalogName, ""}, {"AuthorCatalogName", AuthorCatalogName, ""},
      {"RemedyCatalogName", RemedyCatalogName, ""},   {"NetLogFileDir", NetLogFileDir, ""},
      {"LogFileDir", LogFileDir, ""},
  };
  std::filesystem::path savedFolder_;
  CatalogRecord savedCatalog_{};
  uint8_t savedLanguage_ = 1;
};
