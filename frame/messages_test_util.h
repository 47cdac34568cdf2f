// A message table made from text for the frame's tests, with the settings
// that choose the language, and a fresh temporary folder. Globals are put
// back when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config.h"
#include "frame.h"
#include "table.h"

struct TestMessage {
  long id;
  int language;
  const char* text;
};

class MessageTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "frame_msg_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    savedLanguage_ = Language;
    savedShowIds_ = ShowMessageIds;
    Language = 1;
    ShowMessageIds = 0;
  }
  void TearDown() override {
    DbCloseFile(MessageTable);
    MessageTable = 0;
    Language = savedLanguage_;
    ShowMessageIds = savedShowIds_;
    std::filesystem::remove_all(folder_);
  }

  // Makes the message table from the lines and opens it as the program's.
  void UseMessages(const std::vector<TestMessage>& messages) {
    const std::string base = (folder_ / "kovramsg").string();
    ZulHandle table = ZulCreateTable(ZulMessageKind(), base.c_str(), 1, 1);
    ASSERT_NE(table, 0u) << "KovraError " << KovraError;
    for (const TestMessage& m : messages) {
      MessageRecord record{};
      record.Id = static_cast<uint32_t>(m.id);
      record.Language = static_cast<uint8_t>(m.language);
      std::strncpy(record.Text, m.text, sizeof record.Text - 1);
      ASSERT_EQ(ZulSaveRecord(table, &record, kZulAdd), 0) << m.id;
    }
    DbCloseFile(table);
    MessageTable = MsgOpen(base.c_str(), 1, 1);
    ASSERT_EQ(KovraError, 0);
  }

  std::filesystem::path folder_;
  uint8_t savedLanguage_ = 1;
  uint8_t savedShowIds_ = 0;
};
