// A small record kind for the engine's tests and benchmark: a unique key
// (Id) and a key with duplicates (Group, then Name ignoring case).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fields.h"
#include "table.h"
#include "textform.h"

struct TestRecord {
  uint32_t Id;
  uint16_t Group;
  char Name[21];
  char Payload[270];  // makes a packed record of about 300 bytes
};

// Built on the first call and shared by reference from then on. Pack and unpack must handle the
// fields in the same order, and so must the two functions for the text line.
inline const ZulRecordKind& TestKind() {
  static const ZulRecordKind kind{
      "testrecord",
      ".dat",
      ".idx",
      sizeof(TestRecord),
      [](const void* r, std::string& out) {
        const auto& t = *static_cast<const TestRecord*>(r);
        ZulWriter w(out);
        w.U32(t.Id);
        w.U16(t.Group);
        w.Text(t.Name, sizeof t.Name);
        w.Text(t.Payload, sizeof t.Payload);
      },
      [](std::span<const uint8_t> bytes, void* r) {
        auto& t = *static_cast<TestRecord*>(r);
        // Clears the whole record first, so nothing from an earlier use of the buffer stays behind
        // the end of a shorter text.
        memset(&t, 0, sizeof t);
        ZulReader rd(bytes);
        t.Id = rd.U32();
        t.Group = rd.U16();
        rd.Text(t.Name, sizeof t.Name);
        rd.Text(t.Payload, sizeof t.Payload);
        // Accepts only bytes that fit exactly: too few fail the reader, and any left over fail the
        // end check.
        return rd.ok() && rd.AtEnd();
      },
      [](void* r) { memset(r, 0, sizeof(TestRecord)); },
      {{true,
        [](const void* r, std::string& out) { ZulKeyBuilder(out).U32(static_cast<const TestRecord*>(r)->Id); }},
       {false,
        [](const void* r, std::string& out) {
          const auto& t = *static_cast<const TestRecord*>(r);
          ZulKeyBuilder k(out);
          // Group goes in first, so records sort by group and then by name, and a probe with an
          // empty name lands at the start of its group.
          k.U16(t.Group);
          k.TextNoCase(t.Name, sizeof t.Name);
        }}},
      [](const void* r, std::string& line) {
        const auto& t = *static_cast<const TestRecord*>(r);
        ZulLineWriter w;
        w.Number(t.Id);
        w.Number(t.Group);
        w.Text(t.Name, sizeof t.Name);
        w.Text(t.Payload, sizeof t.Payload);
        line = w.line();
      },
      [](std::string_view line, void* r, std::string& error) {
        auto& t = *static_cast<TestRecord*>(r);
        ZulLineReader rd(line);
        t.Id = static_cast<uint32_t>(rd.Number("ID", 0xFFFFFFFFu));
        // The limit 0xFFFF is the largest value a 16-bit Group holds, so the cast loses nothing
        // from a number within it.
        t.Group = static_cast<uint16_t>(rd.Number("GROUP", 0xFFFF));
        rd.Text("NAME", t.Name, sizeof t.Name);
        rd.Text("PAYLOAD", t.Payload, sizeof t.Payload);
        if (!rd.Finish()) error = rd.error();
        return rd.ok();
      }};
  return kind;
}

// The same kind under the symptom table's name, which a group commits
// after every other table.
inline const ZulRecordKind& SymptomLikeKind() {
  static const ZulRecordKind kind = [] {
    ZulRecordKind k = TestKind();
    // Only the name differs; fields, keys and file endings stay those of the test kind.
    k.name = "symptom";
    return k;
  }();
  return kind;
}

inline TestRecord MakeRecord(uint32_t id, uint16_t group, const char* name, const char* payload = "") {
  TestRecord r{};
  r.Id = id;
  r.Group = group;
  // Copies at most 20 bytes into the 21 of Name. The record starts zeroed, so the text always ends
  // in a null: a name of 25 letters keeps its first 20.
  memcpy(r.Name, name, strnlen(name, sizeof r.Name - 1));
  memcpy(r.Payload, payload, strnlen(payload, sizeof r.Payload - 1));
  return r;
}

// Collects the library's report lines while alive.
class ReportCapture {
 public:
  ReportCapture() {
    // The list is static and outlives the object, so lines from an earlier capture are dropped
    // here.
    Lines().clear();
    ZulSetReportHook([](std::string_view line) { Lines().emplace_back(line); });
  }
  // Lines collected so far remain readable after this, until the next capture clears them.
  ~ReportCapture() { ZulSetReportHook(nullptr); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

// A folder of its own for each test, removed after.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zultest.XXXXXX").string();
    // mkdtemp fills in the X letters within the string itself, so it needs a writable buffer, and
    // creates the folder under that name.
    root_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // With an error code given, a failed removal is ignored instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return root_ + "/" + name; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};
