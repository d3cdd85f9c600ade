#pragma once
// UTF-8, the encoding of every text inside the engine: which bytes start a character, how long a
// character is, its code point, and the bytes of a code point. These helpers do not validate: a byte
// that starts no complete character counts as a character of its own, so that any bytes have a
// well-defined length in characters (importer/sources/text_decoder.h holds the strict checks).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel::tools {

// The byte-order mark of UTF-8 text.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Whether `code` is a Unicode scalar value: at most U+10FFFF and not a surrogate.
constexpr bool IsValidCodePoint(char32_t code) { return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

// Whether `byte` continues a character (10xxxxxx) rather than starting one.
constexpr bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }
constexpr bool IsContinuationByte(char byte) { return IsContinuationByte(static_cast<unsigned char>(byte)); }

// The length in bytes of the character that `lead` starts, as its high bits announce it: 2 for
// C2-DF, 3 for E0-EF, 4 for F0-F7; 1 for ASCII and for a byte that starts no character of its own
// (a continuation byte, C0 and C1, which could only start overlong forms, F8-FF).
constexpr std::size_t LeadByteLength(unsigned char lead) {
  if (lead >= 0xF0) return lead < 0xF8 ? 4 : 1;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Length in bytes of the character that starts at `pos` of `text`: what its lead byte announces when
// the continuation bytes are all there, 1 otherwise.
constexpr std::size_t CharSizeAt(std::string_view text, std::size_t pos) {
  const std::size_t size = LeadByteLength(static_cast<unsigned char>(text[pos]));
  if (pos + size > text.size()) return 1;
  for (std::size_t k = 1; k < size; ++k) {
    if (!IsContinuationByte(text[pos + k])) return 1;
  }
  return size;
}

// The code point of the `size` bytes at `pos` of `text`, `size` being CharSizeAt's (for 1, the byte
// itself).
constexpr char32_t DecodeAt(std::string_view text, std::size_t pos, std::size_t size) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (size == 1) return lead;
  char32_t code = lead & (0x7Fu >> size);
  for (std::size_t k = 1; k < size; ++k) code = (code << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3Fu);
  return code;
}

// Appends the one to four bytes of `code`.
inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Whether every byte of `text` is ASCII.
constexpr bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The number of characters of `text`, as CharSizeAt cuts them.
constexpr std::int64_t CharCount(std::string_view text) {
  std::int64_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += CharSizeAt(text, pos)) ++count;
  return count;
}

// Byte offset of character `index` (from 0) of `text`; text.size() when index is the length or beyond.
constexpr std::size_t ByteOffset(std::string_view text, std::int64_t index) {
  std::size_t pos = 0;
  for (; index > 0 && pos < text.size(); --index) pos += CharSizeAt(text, pos);
  return pos;
}

}  // namespace quarvel::tools
