// The text form of records, as zultool dumps and loads them.
//
// One line a record, fields separated by TAB. Inside a field every byte
// below 0x20 and the byte 0x7F is written \x{HH} (two hex digits), and a
// backslash followed by "x{" is written \x{5C}; every other byte stands as
// it is, so Windows paths keep their backslashes and Windows-1252 letters
// their single bytes. On load, blank lines and lines starting with '#' are
// skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

std::string ZulEscapeField(std::string_view field);
// False (with a message in error) on a malformed \x{..} sequence.
bool ZulUnescapeField(std::string_view field, std::string& out, std::string& error);

// Reads a REMEDS-style list: entries separated by commas, each read by
// parse (false for a bad one), none when the list is empty. False with
// a message naming form in error.
template <class Entry, class Parse>
bool ZulParseEntryList(std::string_view list, const char* form, Parse parse, std::vector<Entry>& out,
                       std::string& error) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    Entry e{};
    if (!parse(list.substr(0, comma), e)) {
      error = "REMEDS: bad entry \"" + std::string(list.substr(0, comma)) + "\" (" + form + ")";
      return false;
    }
    out.push_back(e);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
    if (list.empty()) {
      error = "REMEDS: empty entry at the end";
      return false;
    }
  }
  return true;
}

// Builds one line of fields.
class ZulLineWriter {
 public:
  void Number(uint64_t v);
  void SignedNumber(int64_t v);
  // The text up to its first NUL, at most width bytes.
  void Text(const char* text, size_t width);
  const std::string& line() const { return line_; }

 private:
  void Separator();
  std::string line_;
  bool first_ = true;
};

struct ZulTextField {
  std::string name;
  std::string form;       // "number 0..255", "text of at most 30 bytes", ...
  bool optional = false;  // may be left off, with the fields after it
};

// The fields of a line as a kind reads them; when a selector's value
// brings fields of its own, one form for each such value.
struct ZulTextForm {
  std::string when;  // "" or the selector's value, as "KIND 1"
  std::vector<ZulTextField> fields;
};

// Reads the fields of one line; the first failure is kept in error() and
// later reads answer zeros, so a kind's reader checks ok() once.
//
// Under ZulDescribeTextForm a reader describes instead: it reads no line,
// notes each field asked for and answers zeros (or a selector's value).
// So the help of a kind's text form is the reader's own calls.
class ZulLineReader {
 public:
  // Splits and unescapes; a malformed escape shows in error().
  explicit ZulLineReader(std::string_view line);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // A reader of optional trailing fields asks this first.
  size_t FieldCount() const;
  // An unsigned decimal number at most max.
  uint64_t Number(const char* name, uint64_t max);
  // A number whose values in shaping (none of them 0, the describing
  // reader's answer for "any other") bring fields of their own.
  uint64_t Selector(const char* name, uint64_t max, std::initializer_list<uint64_t> shaping);
  int64_t SignedNumber(const char* name, int64_t min, int64_t max);
  // A text of at most width - 1 bytes, stored zero-padded into out.
  void Text(const char* name, char* out, size_t width);
  // A list of entries separated by commas (empty for none), each in the
  // form entry names; the caller parses it.
  std::string List(const char* name, std::string_view entry);
  // Fails unless every field was read.
  bool Finish();

  struct Description;

 private:
  bool Next(const char* name, std::string_view& field);
  void Fail(const char* name, const std::string& message);
  // In a description: notes the field, answers its forced value or 0.
  uint64_t Describe(const char* name, std::string form);
  std::vector<std::string> fields_;
  size_t next_ = 0;
  std::string error_;
  Description* describing_ = nullptr;
};

// Runs read, a call of one kind's fromLine on any line, with every reader
// of this thread describing, and answers the forms of that kind's lines.
std::vector<ZulTextForm> ZulDescribeTextForm(const std::function<void()>& read);
