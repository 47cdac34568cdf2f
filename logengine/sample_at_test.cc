// The sample installation's upgrade road: every record of the VEL90 log
// through the sample's At tables into SVEL92, as the At mode converts it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_state.h"
#include "repertory_records.h"
#include "rlog_convert.h"
#include "symptom_records.h"
#include "table.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(__FILE__).parent_path().parent_path();

// Display form of a converted text: 0x01 as '|', 0x02 as '^', a line
// feed as "\n".
std::string Shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\x01') out += '|';
    else if (c == '\x02') out += '^';
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

class SampleAt : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sample-at-XXXXXX";
    dir_ = mkdtemp(pattern);
    const fs::path at = kSource / "sample" / "data" / "at";
    step_[0] = ZulOpenAt(Load("at", "at9092e", at / "at9092e.txt").c_str(), 0, 1);
    step_[1] = ZulOpenAt(Load("at", "at9092d", at / "at9092d.txt").c_str(), 0, 1);
    before_[0] = ZulOpenAt(Load("at", "at8890e", at / "at8890e.txt").c_str(), 0, 1);
    before_[1] = ZulOpenAt(Load("at", "at8890d", at / "at8890d.txt").c_str(), 0, 1);
    symptoms_ =
        ZulOpenSymptom(Load("symptom", "symptom", kSource / "sample" / "data" / "vel92" / "symptom.txt").c_str(), 0, 1);
    RemedyTable = ZulOpenRemed(Load("remedy", "remed", kSource / "sample" / "system" / "remed.txt").c_str(), 0, 1);
    AuthorTable = ZulOpenAuthor(Load("author", "author", kSource / "sample" / "system" / "author.txt").c_str(), 0, 1);
    MessageTable = MsgOpen(Load("message", "messages", kSource / "common" / "messages.txt").c_str(), 0, 1);
    for (ZulHandle h : {step_[0], step_[1], before_[0], before_[1], symptoms_, RemedyTable, AuthorTable, MessageTable})
      ASSERT_NE(h, 0u);
    remedies_ = LoadAssocTable((at / "remed.txt").string());
    authors_ = LoadAssocTable((at / "author.txt").string());
    ASSERT_TRUE(remedies_ && authors_);
    errors_ = std::tmpfile();
    ASSERT_NE(errors_, nullptr);
  }
  void TearDown() override {
    if (errors_ != nullptr) std::fclose(errors_);
    ZulCloseAllTables();
    RemedyTable = AuthorTable = MessageTable = 0;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Load(const char* kind, const char* name, const fs::path& source) {
    const std::string base = (dir_ / name).string();
    const std::string command = std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + source.string();
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return base;
  }

  // The At mode's protocol: silently through the step, then with reports
  // through the step before and the step again.
  int Convert(RlogRecord& r) {
    const int language = r.Text[0] == '1' ? 1 : 0;
    if (ConvertRlogToNewRepertory(symptoms_, step_[language], r, errors_, 1, 0, &*remedies_, &*authors_) == 0)
      return 0;
    ConvertRlogToNewRepertory(0, before_[language], r, errors_, 1, 1, &*remedies_, &*authors_);
    return ConvertRlogToNewRepertory(symptoms_, step_[language], r, errors_, 1, 1, &*remedies_, &*authors_);
  }

  fs::path dir_;
  ZulHandle step_[2] = {}, before_[2] = {}, symptoms_ = 0;
  std::optional<AssocList> remedies_, authors_;
  std::FILE* errors_ = nullptr;
};

// What each record of the sample's VEL90 log becomes, and why (see
// sample/data/at/README.txt). Shown with '|' for 0x01 and '^' for 0x02.
TEST_F(SampleAt, TheVel90LogConvertsForSvel92) {
  const std::map<int, std::string> expected = {
      // merged into its neighbour
      {1, "1 0|Head ^ Pain ^ sun, from exposure to|Bell.|morv|3|2"},
      // renamed symptom and author
      {2, "2 0|Mind ^ Anxiety ^ night|Acon.|morv|3"},
      // a user's own remedy and author by number
      {3, "3 0|Mind ^ Anxiety|rmd3161|aut886|2"},
      {4, "4 0|Mind ^ Anxiety ^ before an exam|1|Lyc.|morv|3|0|Fear of failure rather than of the exam "
          "itself.|Fear of failure, not of the exam."},
      // reference lines: one moved, one the new edition knows as written
      {5, "5 0|Mind ^ Anxiety ^ evening|0||1Mind - Fear - of the dark\\n2Restlessness - night"},
      {6, "6 0|Mind ^ Sadness|0||1Mind - Fear - of the dark"},
      // a reference text, not lines: kept
      {7, "6 0|Mind ^ Delirium|0|Compare: Fever - heat|Compare: Head - Heat"},
      // the symptom went a level down: 8 becomes 9 under the kept level
      {8, "9 0|Mind|0|alone, when|1|allein"},
      // deleted in 9.2: left as it was
      {9, "3 0|Mind ^ Clairvoyance ^ of dreams|Puls.|hald|1"},
      // field B of the 9.2 symptom redirects
      {10, "3 0|Mind ^ Delirium ^ with fever|Lach.|quin|2"},
      // a section that became a chapter; the remedy renamed
      {11, "3 0|Vertigo ^ rising, on ^ from bed|Nux-v.|morv|2"},
      // a level VEL90 never had, kept behind the translated ones
      {12, "3 0|Stomach ^ Nausea ^ morning ^ on waking|Nux-v.|morv|3"},
      // made on VEL88: through the step before first
      {13, "3 0|Mind ^ Anxiety ^ night|Acon.|morv|2"},
      // the second language through its own table
      {14, "3 1|Gem\xfct ^ Angst ^ nachts|Puls.|hald|2"},
      {15, "14 0|Vertigo|Bry.|morv|3|3|Giddiness on turning|..\\images\\vertigo.bmp"},
      {16, "15 0|Vertigo|Bry.|morv|3|3||"},
      // 16 and 17: the second path is this repertory's
      {17, "16 0|Complaints of the mind ^ Low spirits|Mind ^ Anxiety"},
      {18, "17 0|Head complaints ^ Giddiness|Vertigo"},
  };
  std::ifstream file(kSource / "sample" / "log" / "VEL90.txt", std::ios::binary);
  std::string line, error;
  auto record = std::make_unique<RlogRecord>();
  std::map<int, std::string> converted;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    ASSERT_TRUE(ZulRlogKind().fromLine(line, record.get(), error)) << error;
    EXPECT_EQ(Convert(*record), 0) << "record " << record->RlogId;
    converted[record->RlogId] = std::to_string(record->Operation) + " " + Shown(record->Text);
  }
  EXPECT_EQ(converted, expected);

  // One entry: record 12 before the step took it, from the step before,
  // which has no such chapter.
  std::fflush(errors_);
  std::rewind(errors_);
  std::string errors;
  for (int c; (c = std::fgetc(errors_)) != EOF;) errors += static_cast<char>(c);
  EXPECT_NE(errors.find("Log record number: 12 "), std::string::npos) << errors;
  EXPECT_EQ(errors.find("Log record number:"), errors.rfind("Log record number:")) << errors;
}

}  // namespace
