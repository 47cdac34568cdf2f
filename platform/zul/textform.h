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
#include <string>
#include <string_view>
#include <vector>

std::string ZulEscapeField(std::string_view field);
// False (with a message in error) on a malformed \x{..} sequence.
bool ZulUnescapeField(std::string_view field, std::string& out, std::string& error);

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

// Reads the fields of one line; the first failure is kept in error() and
// later reads answer zeros, so a kind's reader checks ok() once.
class ZulLineReader {
 public:
  // Splits and unescapes; a malformed escape shows in error().
  explicit ZulLineReader(std::string_view line);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t FieldCount() const { return fields_.size(); }
  // The raw text of field index (unescaped), "" when missing.
  std::string_view Peek(size_t index) const;
  // An unsigned decimal number at most max.
  uint64_t Number(const char* name, uint64_t max);
  int64_t SignedNumber(const char* name, int64_t min, int64_t max);
  // A text of at most width - 1 bytes, stored zero-padded into out.
  void Text(const char* name, char* out, size_t width);
  // Fails unless every field was read.
  bool Finish();

 private:
  bool Next(const char* name, std::string_view& field);
  void Fail(const char* name, const std::string& message);
  std::vector<std::string> fields_;
  size_t next_ = 0;
  std::string error_;
};
