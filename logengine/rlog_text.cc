/*
 * Splits a record's text in place by turning its 0x01 separators into NUL, and joins it by the
 * reverse swap, so length and offsets stay valid. RlogText does this on its own copy, and a flag
 * keeps either step from running twice.
 */
#include "rlog_text.h"

#include <algorithm>
#include <cstring>

void GetRlogFieldOffsets(char* text, RlogFieldOffsets& offsets) {
  offsets.fill(0);
  const size_t length = strlen(text);
  size_t found = 0;
  for (size_t i = 0; i < length && found < offsets.size() - 1; ++i) {
    if (text[i] == '\x01') {
      text[i] = '\0';
      offsets[++found] = static_cast<int>(i + 1);
    }
  }
}

void RestoreRlogSeparators(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\0') text[i] = '\x01';
  }
}

RlogText::RlogText(std::string_view text)
    : text_(text.substr(0, std::min(text.find('\0'), kMaxLength))) {}

const RlogFieldOffsets& RlogText::Split() {
  if (!split_) {
    GetRlogFieldOffsets(text_.data(), offsets_);
    split_ = true;
  }
  return offsets_;
}

void RlogText::Join() {
  if (!split_) return;
  // size() still counts the bytes behind the embedded NULs, so the whole text is restored.
  RestoreRlogSeparators(text_.data(), text_.size());
  split_ = false;
}

std::string_view RlogText::Field(int i) {
  Split();
  // An index outside 0 to 9 gives an empty view, unlike an absent field within that range.
  if (i < 0 || i >= static_cast<int>(offsets_.size())) return {};
  const char* start = text_.c_str() + offsets_[static_cast<size_t>(i)];
  return std::string_view(start, strlen(start));
}
