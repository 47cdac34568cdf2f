// Escaping and field reading of the text form (see textform.h).
#include "textform.h"

#include <charconv>
#include <cstring>

namespace {

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ZulEscapeField(std::string_view field) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    const bool lonelyBackslash = c == '\\' && field.substr(i + 1, 2) == "x{";
    if (NeedsEscape(c) || lonelyBackslash) {
      out += "\\x{";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
      out.push_back('}');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool ZulUnescapeField(std::string_view field, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.substr(i + 1, 2) == "x{") {
      if (i + 6 > field.size() || field[i + 5] != '}' || HexValue(field[i + 3]) < 0 ||
          HexValue(field[i + 4]) < 0) {
        error = "bad escape (want \\x{HH})";
        return false;
      }
      out.push_back(static_cast<char>(HexValue(field[i + 3]) * 16 + HexValue(field[i + 4])));
      i += 5;
    } else {
      out.push_back(field[i]);
    }
  }
  return true;
}

void ZulLineWriter::Separator() {
  if (!first_) line_.push_back('\t');
  first_ = false;
}

void ZulLineWriter::Number(uint64_t v) {
  Separator();
  line_ += std::to_string(v);
}

void ZulLineWriter::SignedNumber(int64_t v) {
  Separator();
  line_ += std::to_string(v);
}

void ZulLineWriter::Text(const char* text, size_t width) {
  Separator();
  line_ += ZulEscapeField(std::string_view(text, strnlen(text, width)));
}

ZulLineReader::ZulLineReader(std::string_view line) {
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    const std::string_view raw = line.substr(start, tab == std::string_view::npos ? line.npos : tab - start);
    std::string field, message;
    if (!ZulUnescapeField(raw, field, message) && error_.empty()) {
      error_ = "field " + std::to_string(fields_.size() + 1) + ": " + message;
    }
    fields_.push_back(std::move(field));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
}

std::string_view ZulLineReader::Peek(size_t index) const {
  return index < fields_.size() ? std::string_view(fields_[index]) : std::string_view();
}

void ZulLineReader::Fail(const char* name, const std::string& message) {
  if (error_.empty()) {
    error_ = "field " + std::to_string(next_) + " (" + name + "): " + message;
  }
}

bool ZulLineReader::Next(const char* name, std::string_view& field) {
  if (!ok()) return false;
  if (next_ >= fields_.size()) {
    ++next_;
    Fail(name, "missing");
    return false;
  }
  field = fields_[next_++];
  return true;
}

uint64_t ZulLineReader::Number(const char* name, uint64_t max) {
  std::string_view field;
  if (!Next(name, field)) return 0;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (field.empty() || ec != std::errc() || end != field.data() + field.size()) {
    Fail(name, "not a number: \"" + std::string(field) + "\"");
    return 0;
  }
  if (v > max) {
    Fail(name, "number above " + std::to_string(max));
    return 0;
  }
  return v;
}

int64_t ZulLineReader::SignedNumber(const char* name, int64_t min, int64_t max) {
  std::string_view field;
  if (!Next(name, field)) return 0;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (field.empty() || ec != std::errc() || end != field.data() + field.size()) {
    Fail(name, "not a number: \"" + std::string(field) + "\"");
    return 0;
  }
  if (v < min || v > max) {
    Fail(name, "number outside " + std::to_string(min) + ".." + std::to_string(max));
    return 0;
  }
  return v;
}

void ZulLineReader::Text(const char* name, char* out, size_t width) {
  memset(out, 0, width);
  std::string_view field;
  if (!Next(name, field)) return;
  if (field.size() > width - 1) {
    Fail(name, "text longer than " + std::to_string(width - 1) + " bytes");
    return;
  }
  if (field.find('\0') != std::string_view::npos) {
    Fail(name, "text holds a NUL byte");
    return;
  }
  memcpy(out, field.data(), field.size());
}

bool ZulLineReader::Finish() {
  if (ok() && next_ != fields_.size()) {
    error_ = std::to_string(fields_.size()) + " fields, expected " + std::to_string(next_);
  }
  return ok();
}
