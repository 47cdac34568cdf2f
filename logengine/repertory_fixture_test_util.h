// A small repertory built from the text fixtures of testdata/ with
// zultool: remedies, authors, symptoms with remedy lists, their
// extraction chains, notes, views and a message table; and helpers to
// build log records and read the tables back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_state.h"
#include "error_report.h"
#include "table.h"
#include "zul.h"

namespace fixture {

namespace fs = std::filesystem;

// Runs zultool through the shell with the fixture text as its input and returns the base path that
// the open call needs. A failed load is recorded by EXPECT without stopping the test, and the path
// comes back all the same; the ASSERT on the handle in SetUp is what ends it.
inline std::string Load(const fs::path& dir, const char* kind, const char* file) {
  const fs::path source = fs::path(__FILE__).parent_path() / "testdata" / file;
  const std::string base = (dir / kind).string();
  const std::string command = std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + source.string();
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return base;
}

// A log record of operation with its fields joined by 0x01.
inline RlogRecord Record(int operation, std::vector<std::string> fields, int32_t symptomId = 0, uint8_t user = 5,
                         int32_t id = 1) {
  RlogRecord r{};
  r.RlogId = id;
  r.Operation = static_cast<uint16_t>(operation);
  r.SymptomId = symptomId;
  r.User = user;
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The separator goes in before every field but the first, so an empty field keeps its place:
    // "0", "" and "x" give 0, two 0x01 in a row, then x.
    if (i) text += '\x01';
    text += fields[i];
  }
  // Text longer than the record's buffer is cut here, its end zero kept.
  std::snprintf(r.Text, sizeof r.Text, "%s", text.c_str());
  return r;
}

// A path in the stored form.
inline std::string Path(const std::string& a, const std::string& b = "") {
  // Path("Mind", "Fear") gives Mind, blank, 0x02, blank, Fear; with b empty the path has one level
  // and no mark.
  return b.empty() ? a : a + " \x02 " + b;
}

// Each test gets tables of its own in a fresh temporary directory, so it may change them without
// touching the next test. SetUp also points global handles at them, which is why TearDown has to
// clear those globals.
class Repertory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/logengine-XXXXXX";
    dir_ = mkdtemp(pattern);
    RemedyTable = ZulOpenRemed(Load(dir_, "remedy", "remed.txt").c_str(), 0, 1);
    AuthorTable = ZulOpenAuthor(Load(dir_, "author", "author.txt").c_str(), 0, 1);
    symptoms_ = ZulOpenSymptom(Load(dir_, "symptom", "symptom.txt").c_str(), 0, 1);
    extracts_ = ZulOpenExtract(Load(dir_, "extract", "extract.txt").c_str(), 0, 1);
    notes_ = ZulOpenNote(Load(dir_, "note", "note.txt").c_str(), 0, 1);
    views_ = ZulOpenView(Load(dir_, "view", "view.txt").c_str(), 0, 1);
    MessageTable = MsgOpen(Load(dir_, "message", "messages.txt").c_str(), 0, 1);
    ASSERT_NE(RemedyTable, 0u);
    ASSERT_NE(AuthorTable, 0u);
    ASSERT_NE(symptoms_, 0u);
    ASSERT_NE(extracts_, 0u);
    ASSERT_NE(notes_, 0u);
    ASSERT_NE(views_, 0u);
    ASSERT_NE(MessageTable, 0u);
    // The global and symptoms_ are one handle, so ListOf and Symptom read the same table that code
    // using the global works on.
    SymptomTable = symptoms_;
    errors_ = std::tmpfile();
    ASSERT_NE(errors_, nullptr);
    ClearRunErrorCounts();
  }
  void TearDown() override {
    // TearDown runs even when an ASSERT in SetUp failed, so errors_ may still be null.
    if (errors_ != nullptr) std::fclose(errors_);
    ZulCloseAllTables();
    RemedyTable = AuthorTable = SymptomTable = MessageTable = 0;
    // The error_code form keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // What the error file holds so far.
  std::string ErrorText() {
    std::fflush(errors_);
    std::rewind(errors_);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors_)) > 0;) text.append(buffer, n);
    // Back to the end, so later reports are appended; C also asks for a seek between reading and
    // writing one stream.
    std::fseek(errors_, 0, SEEK_END);
    return text;
  }

  // The symptom's list as "remedy:degree:author:mask" entries.
  std::string ListOf(uint32_t number) {
    SymptomRecord s;
    ZulClearSymptom(&s);
    s.SymptomNumber = number;
    s.SymptomPosition = 0;
    if (ZulFindFullSymptom(symptoms_, &s, 0, kZulEqual) != 0) return "<none>";
    std::string list;
    // The call answers 1 while the entry is a real one, so the loop stops at the end entry. Remedy
    // 12, degree 3, author 4, mask 1 reads 12:3:4:1.
    for (const SymptomRemed* e = s.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) {
      if (!list.empty()) list += ',';
      list += std::to_string(e->RemedyNumber) + ':' + std::to_string(e->Degree) + ':' +
              std::to_string(e->AuthorNumber) + ':' + std::to_string(e->ViewMask);
    }
    return list;
  }
  SymptomRecord Symptom(uint32_t number) {
    SymptomRecord s;
    ZulClearSymptom(&s);
    s.SymptomNumber = number;
    // A number not found is not signalled here; ListOf is the one that tells.
    ZulFindFullSymptom(symptoms_, &s, 0, kZulEqual);
    return s;
  }

  // The remedy's extraction chain as "number:position:degree:author".
  std::string ChainOf(uint16_t remedy) {
    std::string chain;
    ExtractRecord r{};
    ZulClearExtract(&r);
    r.RemedyNumber = remedy;
    // A chain may span several records. The search can land on a later remedy, so the number is
    // checked after every step.
    for (int rc = ZulFindFullExtract(extracts_, &r, 0, kZulAtOrAfter, nullptr); rc == 0 && r.RemedyNumber == remedy;
         rc = ZulFindFullExtract(extracts_, &r, 0, kZulNext, nullptr)) {
      for (int i = 0; ZulIsLastExtractSymptom(&r.Symptoms[i]) == 1; ++i) {
        const ExtractSymptom& e = r.Symptoms[i];
        if (!chain.empty()) chain += ',';
        chain += std::to_string(e.SymptomNumber) + ':' + std::to_string(e.SymptomPosition) + ':' +
                 std::to_string(e.Degree) + ':' + std::to_string(e.AuthorNumber);
      }
    }
    return chain;
  }

  // The notes of a symptom as "remedy:degree:author:type:text1".
  std::vector<std::string> NotesOf(uint32_t number) {
    std::vector<std::string> notes;
    NoteRecord n{};
    ZulClearNote(&n);
    n.Number = number;
    // Starts at the symptom's first note and ends at the first note of another number; no notes
    // give an empty vector.
    for (int rc = ZulFindFullNote(notes_, &n, 0, kZulAtOrAfter); rc == 0 && n.Number == number;
         rc = ZulFindFullNote(notes_, &n, 0, kZulNext)) {
      notes.push_back(std::to_string(n.Remedy) + ':' + std::to_string(n.Degree) + ':' + std::to_string(n.Author) +
                      ':' + std::to_string(n.Type) + ':' + n.Text1);
    }
    return notes;
  }

  fs::path dir_;
  ZulHandle symptoms_ = 0, extracts_ = 0, notes_ = 0, views_ = 0;
  std::FILE* errors_ = nullptr;
};

}  // namespace fixture
