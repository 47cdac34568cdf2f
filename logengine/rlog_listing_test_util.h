// A log, a repertory's symptom table and a message table in a folder of
// their own, for the listings' tests, which run the listings in the
// progress window on the headless toolkit.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_choice.h"
#include "custom_log_dialog.h"
#include "engine_state.h"
#include "frame.h"
#include "kit.h"
#include "progress.h"
#include "repertory_fixture_test_util.h"
#include "rlog_listing.h"
#include "run_test_support.h"

namespace listing_test {

namespace fs = std::filesystem;

// The texts the listings show; the record line gives the id to find.
inline std::string MessageSource() {
  // A line holds a message number, a tab, 1, a tab and the text; SetUp feeds the lines to the load
  // command. Listed() searches for "Record", a number and "of", so message 2729 and that pattern
  // have to change together.
  std::string text =
      "9\t1\tNo numbers (H-%d).\n"
      "2729\t1\tRecord %ld of %s at %s, user %d\n"
      "3004\t1\tLog %s not opened (H-%d).\n"
      "3005\t1\tListing\n"
      "3006\t1\tFile %s not created.\n"
      "3106\t1\tForm: \n"
      "3107\t1\tFrom:\n"
      "3112\t1\tCustom listing\n"
      "3113\t1\tEvery operation\n"
      "3121\t1\tDay\n"
      "3122\t1\tBad date.\n"
      "3123\t1\tDates reversed.\n"
      "3191\t1\tEvery user\n"
      "9830\t1\tRefused %s.\n";
  // Operation codes 1 to 18 get messages 2629 to 2646; code 3, for example, is message 2631 and
  // reads "Kind 3".
  for (int code = 1; code <= 18; ++code) {
    text += std::to_string(2628 + code) + "\t1\tKind " + std::to_string(code) + "\n";
  }
  return text;
}

// Binary mode keeps CR LF as written, which the line-end checks need. A file that cannot be opened
// reads as empty text, so a test that must tell the two apart also has to check that the file
// exists.
inline std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Days of the tests' logs.
inline constexpr long kDay1 = 739950, kDay2 = 739951, kDay3 = 739953, kDay4 = 739960;

// A record on "Mind - Anxiety" (number 2 of the symptom fixture).
inline RlogRecord On(int32_t id, int operation, long day, uint8_t user) {
  // The text stays the same whatever the operation, so tests can vary code, day and user while the
  // symptom and remedy remain known.
  RlogRecord r = fixture::Record(operation, {"0", fixture::Path("Mind", "Anxiety"), "sulph", "bog", "2"}, 0, user, id);
  r.Date = static_cast<uint32_t>(day);
  // The id is part of the time, so records with different ids differ in time as well; id 3 gives
  // 36003.
  r.Time = static_cast<uint32_t>(36000 + id);
  return r;
}

// Uses the globals Language and DateFormat instead of a fixed pattern, so a prompt's answer
// follows the settings in force during the test.
inline std::string DateText(long day) {
  char text[64] = "";
  DateLongToChar(Language, day, DateFormat, text);
  return text;
}

// Fixture whose state lies mostly in the program's globals: SetUp points them into a new folder, a
// test calls WriteLog and then Run, and the readers below look at the recorded lines and the files
// left behind.
class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/rlog-listing-XXXXXX";
    dir_ = mkdtemp(pattern);
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the command reads it.
    std::ofstream(dir_ / "messages.txt") << MessageSource();
    const std::string command = std::string(ZULTOOL_PATH) + " load message " + (dir_ / "message").string() + " <" +
                                (dir_ / "messages.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    MessageTable = MsgOpen((dir_ / "message").c_str(), 0, 1);
    ASSERT_NE(MessageTable, 0u);
    // Clears what an earlier test left in the global; it has to come before UseSymptomPath, which
    // writes into the same record.
    CurrentCatalog = CatalogRecord{};
    symptoms_ = fixture::Load(dir_, "symptom", "symptom.txt");
    UseSymptomPath(symptoms_);
    // A base path without extension; the log's and the listing's files add .dat, .idx, .txt and
    // _2.txt to it.
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", (dir_ / "log").c_str());
    ProgressRegisterResources();
    CustomLogRegisterResources();
    onProgress_ = {};
  }
  void TearDown() override {
    // Tables are closed before their folder is removed; the error_code overload keeps a failed
    // removal from throwing.
    DbCloseFile(MessageTable);
    MessageTable = 0;
    ZulCloseAllTables();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static void UseSymptomPath(const std::string& path) {
    std::snprintf(CurrentCatalog.Repertory.SymptomPath, sizeof CurrentCatalog.Repertory.SymptomPath, "%s",
                  path.c_str());
  }

  void WriteLog(const std::vector<RlogRecord>& records) {
    const ZulHandle log = ZulCreateRlog(CurrentLogFile, 0, 1, 3);
    ASSERT_NE(log, 0u);
    // A failed ASSERT leaves this helper, not the calling test, which then goes on with a shorter
    // log.
    for (const RlogRecord& r : records) ASSERT_EQ(ZulSaveRlog(log, &r, kZulAdd), 0);
    DbCloseFile(log);
  }

  // Plays the script on the headless toolkit; onProgress_ sees each report.
  void Play(kit::Script script) {
    // Shown() and Started() therefore see the latest run alone, even when a test runs several
    // listings.
    lines_.clear();
    kit::UseHeadless(std::move(script), [this](const std::string& line) {
      lines_.push_back(line);
      // The line is stored before the hook runs, so a hook that clears ProgressContinue still
      // leaves the report that triggered it in lines_.
      if (line.starts_with("progress:") && onProgress_) onProgress_(line);
    });
  }
  // Runs a listing task in the progress window with these answers.
  void Run(ProgressTask task, kit::Script script = {}) {
    // The headless toolkit and its answers must be in place before the window is created, because
    // the task runs within ProgressCreate.
    Play(std::move(script));
    ProgressCreate(std::move(task));
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
    EXPECT_EQ(ProgressWindow, NULL_WIN);
    EXPECT_EQ(SymptomTable, 0u);
  }

  // Compares whole lines, so a note with further text after it does not count.
  bool Shown(const std::string& line) const {
    for (const std::string& l : lines_) {
      if (l == line) return true;
    }
    return false;
  }
  std::string Lines() const {
    std::string all;
    for (const std::string& l : lines_) all += l + "\n";
    return all;
  }
  std::vector<std::string> Started() const { return run_test::Started(lines_); }
  std::string Viewer() const { return "WRITE.EXE \"" + std::string(CurrentLogFile) + ".txt\""; }

  std::string ListingText() const { return Slurp(std::string(CurrentLogFile) + ".txt"); }
  std::string ExportText() const { return Slurp(std::string(CurrentLogFile) + "_2.txt"); }
  // The record ids of the listing's entries, in their order.
  std::vector<int> Listed() const {
    std::vector<int> ids;
    const std::string text = ListingText();
    // Static, so the pattern is compiled once for all calls.
    static const std::regex record("Record (\\d+) of");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it) {
      ids.push_back(std::stoi((*it)[1]));
    }
    return ids;
  }

  fs::path dir_;
  std::string symptoms_;
  std::vector<std::string> lines_;
  std::function<void(const std::string&)> onProgress_;
};

}  // namespace listing_test
