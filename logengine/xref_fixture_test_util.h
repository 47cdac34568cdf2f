// The tree of testdata/xref_symptom.txt (numbers, position 0 throughout),
// with its two word tables:
//
//   1 Mind            2 Anxiety (3 morning, 4 night), 5 Anger,
//                     6 Fear (7 dark, 8 death, of, 9 death, of relatives,
//                             10 narrow places),
//                     11 Fear (cats - dogs), 12 Sadness
//   13 Head           14 Pain, 15 Pain, burning (16 morning)
//   17 Heart          18 Palpitation, 19 palpitation (20 night)
//
// Chapters have codes 1, 2 and 3.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "chain_records.h"
#include "repertory_fixture_test_util.h"
#include "table.h"
#include "zul.h"

namespace fixture {

class XrefTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xref-XXXXXX";
    dir_ = mkdtemp(pattern);
    symptoms_ = ZulOpenSymptom(Load(dir_, "symptom", "xref_symptom.txt").c_str(), 0, 1);
    words1_ = ZulCreateWord((dir_ / "word1").string().c_str(), 1, 1);
    words2_ = ZulCreateWord((dir_ / "word2").string().c_str(), 1, 1);
    ASSERT_NE(symptoms_, 0u);
    ASSERT_NE(words1_, 0u);
    ASSERT_NE(words2_, 0u);
  }
  void TearDown() override {
    ZulCloseAllTables();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  SymptomRecord Symptom(uint32_t number) {
    SymptomRecord s;
    ZulClearSymptom(&s);
    s.SymptomNumber = number;
    EXPECT_EQ(ZulFindFullSymptom(symptoms_, &s, 0, kZulEqual), 0) << number;
    return s;
  }
  void Rewrite(const SymptomRecord& s) {
    Symptom(s.SymptomNumber);  // the rewrite's position
    ASSERT_EQ(ZulSaveSymptom(symptoms_, &s, kZulRewrite), 0);
  }

  // The symptom numbers entered under a word, in chain order.
  std::vector<uint32_t> Under(ZulHandle words, const char* word) {
    std::vector<uint32_t> numbers;
    WordRecord r{};
    ZulClearWord(&r);
    ZulSetWordKey(&r, word, std::strlen(word));
    const std::string key = r.Word;
    for (int rc = ZulFindFullWord(words, &r, 0, kZulAtOrAfter, nullptr); rc == 0 && key == r.Word;
         rc = ZulFindFullWord(words, &r, 0, kZulNext, nullptr)) {
      for (int i = 0; ZulIsLastWordSymptom(&r.Symptoms[i]) == 1; ++i) numbers.push_back(r.Symptoms[i].SymptomNumber);
    }
    return numbers;
  }

  std::filesystem::path dir_;
  ZulHandle symptoms_ = 0, words1_ = 0, words2_ = 0;
};

}  // namespace fixture
