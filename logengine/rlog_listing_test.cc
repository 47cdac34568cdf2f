#include "rlog_listing.h"

#include <gtest/gtest.h>

#include "rlog_listing_test_util.h"

namespace {

using listing_test::kDay1;
using listing_test::kDay2;
using listing_test::kDay3;
using listing_test::On;
namespace fs = std::filesystem;

class RlogListing : public listing_test::Listing {};

// Every byte of a line end is CR LF.
bool OnlyCrlf(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

TEST_F(RlogListing, CompleteListsEveryRecordByIdAndExportsTheAdditions) {
  // Stored out of id order, with a code outside 1 to 18 and a note of two
  // lines.
  RlogRecord note = fixture::Record(4, {"0", fixture::Path("Mind", "Anxiety"), "1", "0", "0", "0", "0", "",
                                        "first line\nsecond line"},
                                    0, 3, 2);
  note.Date = kDay2;
  WriteLog({On(3, 3, kDay3, 1), note, On(1, 3, kDay1, 0), On(4, 25, kDay1, 2), On(5, 1, kDay2, 0)});
  Run(ListRlogComplete);
  EXPECT_EQ(Listed(), (std::vector<int>{1, 2, 3, 4, 5})) << ListingText();
  EXPECT_EQ(Started(), std::vector<std::string>{Viewer()});
  // Numbers and positions from the repertory's table.
  EXPECT_NE(ListingText().find("Kind 3: sulph  2 [bog] (2/0)"), std::string::npos) << ListingText();
  EXPECT_NE(ListingText().find("\r\n25 (2/0)"), std::string::npos) << ListingText();
  EXPECT_TRUE(OnlyCrlf(ListingText()));
  // One export line for each operation-3 record, in the listing's order.
  EXPECT_EQ(ExportText(), "0|2|0|Mind - Anxiety|sulph|bog|2\r\n0|2|0|Mind - Anxiety|sulph|bog|2\r\n");
  EXPECT_TRUE(Shown("progress: Listing |  | 0 %")) << Lines();
  EXPECT_TRUE(Shown("progress: Listing |  | 100 %")) << Lines();
}

TEST_F(RlogListing, CompleteListingOfALogWithoutAdditionsLeavesAnEmptyExport) {
  WriteLog({On(1, 1, kDay1, 0), On(2, 2, kDay1, 0)});
  Run(ListRlogComplete);
  EXPECT_EQ(Listed(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(fs::exists(std::string(CurrentLogFile) + "_2.txt"));
  EXPECT_EQ(ExportText(), "");
}

// Without the symptom table, or before any repertory was chosen, each
// listing lists every record without numbers and says so at the end.
TEST_F(RlogListing, WithoutTheSymptomTableEveryListingListsWithoutNumbers) {
  struct Case {
    const char* what;
    std::string symptomPath;
    std::string note;
  };
  const Case cases[] = {
      {"missing table", (dir_ / "nosuch").string(), "note: No numbers (H-12)."},
      {"no repertory", "", "note: No numbers (H-12)."},
  };
  struct Listing {
    const char* what;
    ProgressTask task;
    kit::Script script;
  };
  for (const Case& c : cases) {
    const std::vector<Listing> listings = {
        {"complete", ListRlogComplete, {}},
        {"day", ListRlogForDate, kit::Script().Prompt(listing_test::DateText(kDay1))},
    };
    for (const Listing& l : listings) {
      SCOPED_TRACE(std::string(c.what) + ", " + l.what);
      fs::remove(std::string(CurrentLogFile) + ".dat");
      fs::remove(std::string(CurrentLogFile) + ".idx");
      WriteLog({On(1, 3, kDay1, 0), On(2, 1, kDay1, 0)});
      UseSymptomPath(c.symptomPath);
      Run(l.task, l.script);
      EXPECT_EQ(Listed(), (std::vector<int>{1, 2}));
      EXPECT_NE(ListingText().find("(0/0)"), std::string::npos);
      EXPECT_EQ(ListingText().find("(2/0)"), std::string::npos);
      EXPECT_TRUE(Shown(c.note)) << Lines();
      EXPECT_EQ(Started(), std::vector<std::string>{Viewer()});
    }
  }
}

TEST_F(RlogListing, DayListingTakesTheDayOfThePrompt) {
  WriteLog({On(1, 3, kDay1, 0), On(2, 3, kDay2, 0), On(3, 7, kDay2, 4), On(4, 3, kDay3, 0)});
  struct Case {
    const char* what;
    kit::Script script;
    std::vector<int> listed;  // when the listing is shown
    const char* line;         // a line of the run, or nullptr
  };
  const std::vector<Case> cases = {
      {"the day's records", kit::Script().Prompt(listing_test::DateText(kDay2)), {2, 3}, nullptr},
      {"a day without records", kit::Script().Prompt(listing_test::DateText(kDay2 + 1)), {}, nullptr},
      {"cancel", kit::Script().PromptCancel(), {}, nullptr},
      {"not a date", kit::Script().Prompt("31.02.2026"), {}, "error: Bad date."},
      {"before day 29000", kit::Script().Prompt("01.01.0070"), {}, "error: Bad date."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(std::string(CurrentLogFile) + ".txt");
    Run(ListRlogForDate, c.script);
    const bool shown = c.line == nullptr && std::string(c.what) != "cancel";
    EXPECT_EQ(Started(), shown ? std::vector<std::string>{Viewer()} : std::vector<std::string>{}) << Lines();
    EXPECT_EQ(fs::exists(std::string(CurrentLogFile) + ".txt"), shown);
    if (shown) {
      EXPECT_EQ(Listed(), c.listed);
    }
    if (c.line != nullptr) {
      EXPECT_TRUE(Shown(c.line)) << Lines();
    }
    // A day listing writes no export.
    EXPECT_FALSE(fs::exists(std::string(CurrentLogFile) + "_2.txt"));
  }
}

TEST_F(RlogListing, CancelInTheProgressWindowShowsWhatWasListed) {
  WriteLog({On(1, 3, kDay1, 0), On(2, 3, kDay1, 0), On(3, 3, kDay1, 0), On(4, 3, kDay1, 0)});
  // Cancel as the second record is reported.
  onProgress_ = [](const std::string& line) {
    if (line.ends_with("| 50 %")) ProgressContinue = 0;
  };
  Run(ListRlogComplete);
  EXPECT_EQ(Listed(), (std::vector<int>{1, 2}));
  const std::string exported = ExportText();
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 2);
  EXPECT_EQ(Started(), std::vector<std::string>{Viewer()});
}

TEST_F(RlogListing, ALogWithoutItsIndexIsListedByTheCompleteListingOnly) {
  WriteLog({On(1, 3, kDay1, 0), On(2, 3, kDay1, 0)});
  fs::remove(std::string(CurrentLogFile) + ".idx");
  // The day listing opens the log with its index, and no second time.
  Run(ListRlogForDate, kit::Script().Prompt(listing_test::DateText(kDay1)));
  EXPECT_TRUE(Shown("note: Log " + std::string(CurrentLogFile) + " not opened (H-12).")) << Lines();
  EXPECT_TRUE(Started().empty());
  Run(ListRlogComplete);
  EXPECT_EQ(Listed(), (std::vector<int>{1, 2}));
}

TEST_F(RlogListing, FailuresEndTheListingWithTheirNote) {
  struct Case {
    const char* what;
    std::function<void(const std::string& log)> spoil;
    ProgressTask task;
    std::string note;  // what it shows; the listing is not shown
    bool listingWritten = true;  // false: not even created
  };
  const std::string log = CurrentLogFile;
  const std::vector<Case> cases = {
      {"no log", [](const std::string& l) { fs::remove(l + ".dat"); }, ListRlogComplete,
       "note: Log " + log + " not opened (H-12)."},
      {"no listing file", [](const std::string& l) { fs::create_directory(l + ".txt"); }, ListRlogComplete,
       "note: File " + log + ".txt not created."},
      {"no export file", [](const std::string& l) { fs::create_directory(l + "_2.txt"); }, ListRlogComplete,
       "note: File " + log + "_2.txt not created.", false},
      // A listing that is a link to the symptom table would overwrite it.
      {"listing names a table",
       [this](const std::string& l) { fs::create_symlink(symptoms_ + ".dat", l + ".txt"); }, ListRlogComplete,
       "note: Refused " + log + ".txt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* extension : {".dat", ".idx", ".txt", "_2.txt"}) fs::remove_all(log + extension);
    WriteLog({On(1, 3, kDay1, 0)});
    const auto tableSize = fs::file_size(symptoms_ + ".dat");
    c.spoil(log);
    Run(c.task);
    EXPECT_TRUE(Shown(c.note)) << Lines();
    EXPECT_TRUE(Started().empty());
    EXPECT_EQ(fs::file_size(symptoms_ + ".dat"), tableSize);
    // The export is made first: without it no listing is written.
    if (!c.listingWritten) {
      EXPECT_FALSE(fs::exists(log + ".txt"));
    }
  }
}

}  // namespace
