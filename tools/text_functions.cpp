/*
 * Reads integers from text, changes and compares the case of ASCII letters only, and walks UTF-8
 * text by whole characters to cut or split it. TryStrToInt strips leading spaces, the sign and a
 * hexadecimal prefix, then ReadHex or ReadDecimal rejects any non-digit and bounds the value after
 * each digit, so the accumulator never overflows. NextCodePoint reads a one-byte step over a byte
 * of 0x80 or more as U+FFFD.
 */
#include "tools/text_functions.h"

#include <cstdint>

#include "tools/utf8.h"

namespace quarvel::tools {

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads hexadecimal digits to the end of the text as a 32-bit pattern.
std::optional<std::uint32_t> ReadHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(d);
    // Leading zeros add nothing, so "$000000001" reads as 1 although it has nine digits.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Reads decimal digits to the end of the text; the magnitude may reach 2^31 for a negative number.
std::optional<std::uint64_t> ReadDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (!IsDecimalDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The bound is 2^31 so that "-2147483648" passes; TryStrToInt rejects that magnitude when
    // there is no minus sign.
    if (value > 0x80000000u) return std::nullopt;
  }
  return value;
}

// Decodes one UTF-8 character at `pos`, advancing it; malformed bytes count as one character each.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const std::size_t size = CharSizeAt(text, pos);
  const bool malformed = size == 1 && static_cast<unsigned char>(text[pos]) >= 0x80;
  const char32_t code = malformed ? 0xFFFD : DecodeAt(text, pos, size);
  pos += size;
  return code;
}

bool ContainsCodePoint(std::string_view set, char32_t wanted) {
  for (std::size_t pos = 0; pos < set.size();) {
    if (NextCodePoint(set, pos) == wanted) return true;
  }
  return false;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::string_view rest = text.substr(pos);
  std::size_t hexPrefix = 0;
  // The sign comes before the prefix: "-$10" reads as -16, while "$-10" fails in ReadHex.
  if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
    hexPrefix = 1;
  } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
    hexPrefix = 2;
  }
  if (hexPrefix > 0) {
    const auto pattern = ReadHex(rest.substr(hexPrefix));
    if (!pattern) return std::nullopt;
    const auto value = static_cast<std::int32_t>(*pattern);
    // The negation wraps in unsigned arithmetic: "-$1" gives 0u - 1 = 0xFFFFFFFF, read as -1, and
    // "$FFFFFFFF" alone is -1 too.
    return negative ? static_cast<std::int32_t>(0u - *pattern) : value;
  }
  const auto magnitude = ReadDecimal(rest);
  if (!magnitude) return std::nullopt;
  // The magnitude is at most 2^31 here, so its negation fits: "-2147483648" gives the smallest
  // int32.
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude));
  if (*magnitude > 0x7FFFFFFFu) return std::nullopt;
  return static_cast<std::int32_t>(*magnitude);
}

std::int32_t StrToIntOrZero(std::string_view text) { return TryStrToInt(text).value_or(0); }

std::string AsciiLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view FirstCharacters(std::string_view text, int count) {
  // A text holds at most as many characters as bytes: a short one needs no counting.
  if (count >= 0 && text.size() <= static_cast<std::size_t>(count)) return text;
  int seen = 0;
  // The cut falls before the start byte of character count + 1: for "héllo" and 2 that is the 'l'
  // at byte 3, giving "hé". A negative count never matches, so the whole text comes back.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuationByte(text[i])) continue;
    if (seen++ == count) return text.substr(0, i);
  }
  return text;
}

std::string SplitPart(std::string_view text, int count, std::string_view splitChars) {
  std::string result;
  int part = 1;
  bool escaped = false;
  // A part ends at each unescaped separator, so adjacent separators enclose an empty part: part 2
  // of "a,,b" cut at "," is empty.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = NextCodePoint(text, pos);
    const std::string_view character = text.substr(start, pos - start);
    if (escaped) {
      if (part == count) {
        // An escaped separator loses its backslash and any other escaped character keeps it: part
        // 1 of "a\,b\nc" at "," is "a,b\nc". A lone backslash at the end is dropped.
        if (!ContainsCodePoint(splitChars, c)) result += '\\';
        result += character;
      }
      escaped = false;
    } else if (c == U'\\') {
      escaped = true;
    } else if (ContainsCodePoint(splitChars, c)) {
      ++part;
    } else if (part == count) {
      result += character;
    }
  }
  return result;
}

}  // namespace quarvel::tools
