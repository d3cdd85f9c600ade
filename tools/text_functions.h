#pragma once
// Small text functions shared by the engine: integer reading, ASCII case, trimming, part splitting.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::tools {

// The integer that the whole text denotes: leading spaces, an optional sign, then decimal digits
// (32-bit signed range) or up to 8 hexadecimal digits after "$", "x", "X", "0x" or "0X" (a 32-bit
// pattern). Anything else, a trailing space included, denotes none.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// TryStrToInt, with 0 when the text denotes no integer.
std::int32_t StrToIntOrZero(std::string_view text);

// Only the ASCII letters change case; every other character, accented letters included, stays.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

// Equal under ASCII case folding (A-Z = a-z, nothing else folds).
bool AsciiEqualNoCase(std::string_view a, std::string_view b);

// The text without the characters of code 32 or less at both ends.
inline std::string_view TrimControl(std::string_view text) {
  const auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && isControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && isControl(text.back())) text.remove_suffix(1);
  return text;
}

// into := text, in the buffer `into` already has when it is large enough. Cheaper for short texts
// than std::string::assign, whose general replacement costs more than the copy itself.
inline void AssignText(std::string& into, std::string_view text) {
  const std::less<const char*> before;
  if (!before(text.data(), into.data()) && before(text.data(), into.data() + into.size() + 1)) {
    into.assign(text);  // a part of `into` itself
    return;
  }
  into.clear();
  into.append(text.data(), text.size());
}

// The first `count` characters of a UTF-8 text (all of it when it is shorter).
std::string_view FirstCharacters(std::string_view text, int count);

// Part `count` (from 1) of `text` cut at any of `splitChars`; a backslash makes a separator ordinary.
std::string SplitPart(std::string_view text, int count, std::string_view splitChars);

}  // namespace quarvel::tools
