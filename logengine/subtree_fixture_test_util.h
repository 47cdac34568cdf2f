// The pair of the new-symptom fixtures (logengine/testdata/new_spt_*),
// the catalogues and the word index of its C side, and what the tables
// hold once symptoms are gone: for the tests of operations 10, 12 and 13.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "fault_hook.h"
#include "table.h"
#include "word_index.h"

namespace subtree {

namespace fs = std::filesystem;

using Key = std::pair<uint32_t, uint16_t>;
using Keys = std::set<Key>;

inline std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : s) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

inline std::string Join(const std::vector<std::string>& parts, char separator) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? std::string(1, separator) : "") + parts[i];
  return s;
}

inline Key KeyAt(const std::vector<std::string>& f, size_t i) {
  return {static_cast<uint32_t>(std::stoul(f[i])), static_cast<uint16_t>(std::stoul(f[i + 1]))};
}

// A table's records in the zultool text form, in key-0 order.
inline std::vector<std::string> Lines(ZulHandle table) {
  const ZulRecordKind* kind = ZulHandleKind(table);
  std::vector<std::string> lines;
  if (kind == nullptr) return lines;
  std::vector<std::max_align_t> buffer(kind->recordSize / sizeof(std::max_align_t) + 1);
  kind->clear(buffer.data());
  std::string line;
  for (int rc = ZulFindRecord(table, buffer.data(), 0, kZulFirst); rc == kZulOk;
       rc = ZulFindRecord(table, buffer.data(), 0, kZulNext)) {
    line.clear();
    kind->toLine(buffer.data(), line);
    lines.push_back(line);
  }
  return lines;
}

// The word index as sorted "word n:p:en:ep" entries (an emptied first
// record may go or stay, which is no difference to a reader).
inline std::vector<std::string> WordEntries(const std::vector<std::string>& lines) {
  std::vector<std::string> entries;
  for (const std::string& line : lines) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() < 3 || f[2].empty()) continue;
    for (const std::string& e : Split(f[2], ',')) entries.push_back(f[0] + " " + e);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

using Snapshot = std::map<std::string, std::vector<std::string>>;

// What the tables hold once the symptoms gone are removed with everything
// that names them: their rows, notes and links, their entries in the
// extraction, word and reverse relation chains, and their own relation
// records. rowsToo false keeps the symptom rows (a failed deletion).
inline Snapshot Without(Snapshot s, const Keys& gone, bool relationsToo, bool rowsToo = true) {
  auto dropRows = [&](std::vector<std::string>& lines) {
    std::erase_if(lines, [&](const std::string& line) { return gone.count(KeyAt(Split(line, '\t'), 0)) != 0; });
  };
  auto dropEntries = [&](std::vector<std::string>& lines, size_t field) {
    for (std::string& line : lines) {
      std::vector<std::string> f = Split(line, '\t');
      if (f[field].empty()) continue;
      std::vector<std::string> entries = Split(f[field], ',');
      std::erase_if(entries, [&](const std::string& e) { return gone.count(KeyAt(Split(e, ':'), 0)) != 0; });
      f[field] = Join(entries, ',');
      line = Join(f, '\t');
    }
  };
  if (rowsToo) dropRows(s["csymptom"]);
  dropRows(s["note"]);
  dropRows(s["link"]);
  dropEntries(s["extract"], 2);
  if (relationsToo) {
    std::erase_if(s["relation"], [&](const std::string& line) {
      const std::vector<std::string> f = Split(line, '\t');
      return f[2] == "1" && gone.count(KeyAt(f, 0)) != 0;
    });
    dropEntries(s["relation"], 4);
  }
  for (const char* words : {"word1", "word2"}) {
    std::vector<std::string>& entries = s[words];
    std::erase_if(entries, [&](const std::string& e) {
      return gone.count(KeyAt(Split(Split(e, ' ').back(), ':'), 0)) != 0;
    });
  }
  return s;
}

inline std::string PathOf(std::initializer_list<const char*> levels) {
  std::string path;
  for (const char* level : levels) path += (path.empty() ? "" : " \x02 ") + std::string(level);
  return path;
}

// A record of operation with its fields joined by 0x01.
inline RlogRecord Record(int operation, const std::vector<std::string>& fields) {
  RlogRecord r{};
  r.RlogId = 1;
  r.Operation = static_cast<uint16_t>(operation);
  r.User = 5;
  const std::string text = Join(fields, '\x01');
  std::snprintf(r.Text, sizeof r.Text, "%s", text.c_str());
  return r;
}

// The pair of the new-symptom fixtures with the catalogues, whose C side (the one edited
// here) has remedies, notes, links, relations and plain reference fields.
class SubtreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/delspt-XXXXXX";
    dir_ = mkdtemp(pattern);
    MessageTable = MsgOpen(Load("message", "message", "messages.txt").c_str(), 0, 1);
    RemedyTable = ZulOpenRemed(Load("remedy", "remedy", "remed.txt").c_str(), 0, 1);
    AuthorTable = ZulOpenAuthor(Load("author", "author", "author.txt").c_str(), 0, 1);
    const std::string c = Load("symptom", "csymptom", "new_spt_csymptom.txt");
    const std::string command = std::string(ZULTOOL_PATH) + " resource symptom " + c + " 65537 2 3";
    ASSERT_EQ(std::system(command.c_str()), 0);
    csym_ = ZulOpenSymptom(c.c_str(), 0, 1);
    ssym_ = ZulOpenSymptom(Load("symptom", "ssymptom", "new_spt_ssymptom.txt").c_str(), 0, 1);
    relations_ = ZulOpenExSp(Load("exsp", "relation", "new_spt_relation.txt").c_str(), 0, 1);
    notes_ = ZulOpenNote(Load("note", "note", "new_spt_note.txt").c_str(), 0, 1);
    links_ = ZulOpenLink(Load("link", "link", "new_spt_link.txt").c_str(), 0, 1);
    extracts_ = ZulOpenExtract(Load("extract", "extract", "new_spt_extract.txt").c_str(), 0, 1);
    words1_ = ZulCreateWord((dir_ / "word1").c_str(), 0, 1);
    words2_ = ZulCreateWord((dir_ / "word2").c_str(), 0, 1);
    for (const ZulHandle h : {MessageTable, RemedyTable, AuthorTable, csym_, ssym_, relations_, notes_, links_, extracts_, words1_, words2_}) {
      ASSERT_NE(h, 0u);
    }
    SymptomTable = csym_;
    errors_ = std::tmpfile();
    ASSERT_NE(errors_, nullptr);
    IndexWords();
  }
  void TearDown() override {
    ZulFaultDisarm();
    if (errors_ != nullptr) std::fclose(errors_);
    errors_ = nullptr;
    ZulCloseAllTables();
    SymptomTable = MessageTable = RemedyTable = AuthorTable = 0;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Load(const char* kind, const char* name, const char* file) {
    const fs::path source = fs::path(__FILE__).parent_path() / "testdata" / file;
    const std::string base = (dir_ / name).string();
    const std::string command = std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + source.string();
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return base;
  }

  // The word index as the program keeps it: the texts and the plain
  // reference fields, each under its language.
  void IndexWords() {
    std::vector<SymptomRecord> all;
    SymptomRecord s;
    ZulClearSymptom(&s);
    for (int rc = ZulFindFullSymptom(csym_, &s, 0, kZulFirst); rc == kZulOk;
         rc = ZulFindFullSymptom(csym_, &s, 0, kZulNext)) {
      all.push_back(s);
    }
    // A field's own text is entered without its "(= ...)".
    auto plain = [](const char* field) {
      std::string text = field;
      if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return std::string();
      if (text.rfind("(= ", 0) == 0 && text.back() == ')') text = text.substr(3, text.size() - 4);
      return text;
    };
    RlogRecord unused{};
    for (SymptomRecord& x : all) {
      ASSERT_EQ(AddSptWords(unused, nullptr, x, x.Text1, x.Text2, csym_, words1_, words2_), 0);
      ASSERT_EQ(AddSptWords(unused, nullptr, x, plain(x.RefA1).c_str(), plain(x.RefA2).c_str(), csym_, words1_,
                            words2_),
                0);
      ASSERT_EQ(AddSptWords(unused, nullptr, x, plain(x.RefB1).c_str(), plain(x.RefB2).c_str(), csym_, words1_,
                            words2_),
                0);
    }
  }


  Snapshot Take() {
    Snapshot s;
    s["csymptom"] = Lines(csym_);
    s["ssymptom"] = Lines(ssym_);
    s["relation"] = Lines(relations_);
    s["note"] = Lines(notes_);
    s["link"] = Lines(links_);
    s["extract"] = Lines(extracts_);
    s["word1"] = WordEntries(Lines(words1_));
    s["word2"] = WordEntries(Lines(words2_));
    return s;
  }

  // What the error file holds so far.
  std::string ErrorText() {
    std::fflush(errors_);
    std::rewind(errors_);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors_)) > 0;) text.append(buffer, n);
    std::fseek(errors_, 0, SEEK_END);
    return text;
  }

  void ExpectSame(const Snapshot& after, const Snapshot& expected) {
    for (const auto& [table, lines] : expected) EXPECT_EQ(after.at(table), lines) << table;
  }

  fs::path dir_;
  ZulHandle csym_ = 0, ssym_ = 0, relations_ = 0, notes_ = 0, links_ = 0, extracts_ = 0, words1_ = 0, words2_ = 0;
  std::FILE* errors_ = nullptr;
};

}  // namespace subtree
