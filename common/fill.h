// The one filler of message templates. A template comes from the message
// table (a translator may add, drop or mistype a conversion) or is a fixed
// text of the code; the values are typed, so no template can make the
// filling read past its values or take a number for a text.
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// One value of a template: a text, a signed or unsigned number, or one
// character. A text is held as a view: build the values in the call.
class FillArg {
 public:
  using Value = std::variant<std::string_view, long long, unsigned long long, char>;

  FillArg(std::string_view text) : value_(text) {}
  FillArg(const std::string& text) : value_(std::string_view(text)) {}
  FillArg(const char* text) : value_(text != nullptr ? std::string_view(text) : std::string_view()) {}
  FillArg(char c) : value_(c) {}
  template <std::signed_integral T>
    requires(!std::same_as<T, char>)
  FillArg(T n) : value_(static_cast<long long>(n)) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  FillArg(T n) : value_(static_cast<unsigned long long>(n)) {}
  FillArg(bool) = delete;

  const Value& value() const { return value_; }

 private:
  Value value_;
};

// The template with its conversions filled in order by args, printf-like:
// %s %d %i %u %c and %%, with the flags - 0 + blank #, a width and a
// precision (".3s" cuts a text, ".3d" gives at least three digits) and the
// length letters h l ll j z t, which change nothing. Widths and precisions
// stop at 4096. Bytes are copied as they are, so a width counts bytes.
// - A conversion with no value left shows as empty (padded to its width);
//   values left over are not shown.
// - Each value shows in its own form whatever conversion takes it: a text
//   for %d shows as the text, a number for %s as its digits, a negative
//   number for %u with its sign; a character for %d shows its code, a
//   number from 1 to 255 for %c that byte.
// - Anything else after a '%' (%q, %n, %x, %*d, "% s", a '%' at the end)
//   stands in the result as written and takes no value.
std::string FillTemplate(std::string_view tmpl, std::span<const FillArg> args);

inline std::string FillTemplate(std::string_view tmpl, std::initializer_list<FillArg> args = {}) {
  return FillTemplate(tmpl, std::span<const FillArg>(args.begin(), args.size()));
}

// The same into a fixed buffer (a record field, toolkit memory), cut to its
// room and always ended by a NUL. Answers the length of the whole filling,
// as snprintf does, so a caller can tell it was cut.
size_t FillTemplateInto(std::span<char> buffer, std::string_view tmpl, std::initializer_list<FillArg> args = {});
