// The text of a log record, split into its fields and joined again.
//
// Fields are separated by the byte 0x01, field 0 first; a text holds at
// most ten fields, a tenth separator and what follows belong to field 9.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "rlog_records.h"

// Entry 0 is 0; entry i the position of field i in the split text (one
// past its separator), or 0 when the text has no field i, so an absent
// field reads as field 0.
using RlogFieldOffsets = std::array<int, 10>;

// Splits text in place: up to nine separators within its length (up to
// its first NUL) become NUL, and offsets gets their positions plus one.
void GetRlogFieldOffsets(char* text, RlogFieldOffsets& offsets);
// Turns every NUL among the first length bytes back into 0x01; length is
// the text's length before the split, so its terminating NUL stays.
void RestoreRlogSeparators(char* text, size_t length);

// A log record's text as the program reads it: owns a copy of the text,
// splits it once and hands out its fields.
class RlogText {
 public:
  static constexpr size_t kMaxLength = kRlogTextSize - 1;

  RlogText() = default;
  // Longer texts are cut at kMaxLength, as the record keeps them.
  explicit RlogText(std::string_view text);

  // Splits (once; a second call changes nothing) and answers the offsets.
  const RlogFieldOffsets& Split();
  // Back to the joined text.
  void Join();
  bool IsSplit() const { return split_; }
  const RlogFieldOffsets& Offsets() const { return offsets_; }
  // Field i of the split text, as its readers take it: from its offset to
  // the next NUL (an absent field is field 0). Splits first when needed.
  std::string_view Field(int i);
  // The text's bytes, split or joined, without its terminating NUL.
  std::string_view Bytes() const { return text_; }

 private:
  std::string text_;
  RlogFieldOffsets offsets_{};
  bool split_ = false;
};
