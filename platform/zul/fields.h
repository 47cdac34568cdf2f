// Field-by-field packing of records and building of key bytes.
//
// Records go to disk little-endian, each field at the width its record
// format gives, so the file format never depends on a compiler's struct
// layout. Key bytes are built so that plain byte order is the key order:
// unsigned numbers big-endian, signed numbers offset-binary big-endian,
// texts zero-padded to their width (case-insensitive texts upper-cased in
// the Windows-1252 code page first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

int ToUpperWin(int character);

// Appends fields to a packed record.
class ZulWriter {
 public:
  explicit ZulWriter(std::string& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // Exactly width bytes: the text up to its first NUL, then zeros, so bytes
  // left behind the NUL in a caller's buffer never reach the file.
  void Text(const char* text, size_t width) {
    const size_t n = strnlen(text, width);
    out_.append(text, n);
    out_.append(width - n, '\0');
  }
  // Raw bytes kept as they are (reserved areas).
  void Bytes(const void* data, size_t width) {
    out_.append(static_cast<const char*>(data), width);
  }
  void Zeros(size_t width) { out_.append(width, '\0'); }

 private:
  std::string& out_;
};

// Reads fields of a packed record. Reading past the end sets !ok() and
// answers zeros, so an unpack function checks ok() once at its end.
class ZulReader {
 public:
  explicit ZulReader(std::span<const uint8_t> in) : in_(in) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ == in_.size(); }
  size_t Remaining() const { return in_.size() - pos_; }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return in_[pos_++];
  }
  uint16_t U16() {
    const uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  void Text(char* out, size_t width) { Bytes(out, width); }
  void Bytes(void* out, size_t width) {
    if (!Need(width)) {
      memset(out, 0, width);
      return;
    }
    memcpy(out, in_.data() + pos_, width);
    pos_ += width;
  }
  void Skip(size_t width) {
    if (Need(width)) pos_ += width;
  }

 private:
  bool Need(size_t n) {
    if (!ok_ || in_.size() - pos_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Appends the fields of one key.
class ZulKeyBuilder {
 public:
  explicit ZulKeyBuilder(std::string& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v >> 8));
    U8(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v >> 16));
    U16(static_cast<uint16_t>(v));
  }
  // Offset-binary: flipping the sign bit makes negative numbers sort first.
  void I16(int16_t v) { U16(static_cast<uint16_t>(static_cast<uint16_t>(v) ^ 0x8000u)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v) ^ 0x80000000u); }
  // The text up to its first NUL, zero-padded to width.
  void Text(const char* text, size_t width) {
    const size_t n = strnlen(text, width);
    out_.append(text, n);
    out_.append(width - n, '\0');
  }
  // As Text, upper-cased in Windows-1252, for keys that ignore case.
  void TextNoCase(const char* text, size_t width) {
    const size_t n = strnlen(text, width);
    for (size_t i = 0; i < n; ++i) {
      out_.push_back(static_cast<char>(ToUpperWin(static_cast<unsigned char>(text[i]))));
    }
    out_.append(width - n, '\0');
  }

 private:
  std::string& out_;
};
