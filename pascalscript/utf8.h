// UTF-8 helpers for the script language's strings, which are indexed by character (code point).
// Invalid bytes count as one character each, so every text has a well-defined length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel::pascalscript {

inline bool IsValidCodePoint(std::uint32_t code) {
  return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

inline void AppendUtf8(std::string& out, std::uint32_t code) {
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

// Length in bytes of the character that starts at `pos` (1 for an invalid byte).
inline std::size_t CharSizeAt(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t size = 1;
  if (lead >= 0xF0 && lead < 0xF8) {
    size = 4;
  } else if (lead >= 0xE0) {
    size = lead < 0xF0 ? 3 : 1;
  } else if (lead >= 0xC2) {
    size = 2;
  }
  if (pos + size > text.size()) return 1;
  for (std::size_t k = 1; k < size; ++k) {
    if ((static_cast<unsigned char>(text[pos + k]) & 0xC0) != 0x80) return 1;
  }
  return size;
}

// Code point of the character at `pos` (the byte itself for an invalid byte).
inline std::uint32_t DecodeAt(std::string_view text, std::size_t pos, std::size_t size) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[pos + k])); };
  switch (size) {
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default: return b(0);
  }
}

inline bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

inline std::int64_t CharCount(std::string_view text) {
  std::int64_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += CharSizeAt(text, pos)) ++count;
  return count;
}

// Byte offset of character `index` (from 0); text.size() when index is the length or beyond.
inline std::size_t ByteOffset(std::string_view text, std::int64_t index) {
  std::size_t pos = 0;
  for (; index > 0 && pos < text.size(); --index) pos += CharSizeAt(text, pos);
  return pos;
}

}  // namespace quarvel::pascalscript
