/*
 * Turns the raw bytes of a text file into UTF-8 text, and checks runs of UTF-8 bytes. Every
 * scanner here skips ASCII runs with AsciiPrefix and hands each non-ASCII position to NextUtf8.
 * NextUtf8 reports how many bytes form one character or one maximal ill-formed subpart. The
 * validators stop at the first invalid step, while AppendSanitizedUtf8 replaces it with U+FFFD.
 * DecodeTextFile tries strict UTF-8 first and returns a view of its input when that passes;
 * otherwise DecodeFallback chooses UTF-8, UTF-16 or an 8-bit code page from the leading byte-order
 * mark, and the code-page pair shares one table for bytes 0x80 to 0x9F in both directions.
 */
#include "importer/sources/text_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tools/text_functions.h"
#include "tools/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarvel::importer {

namespace {

// Written wherever a byte run or UTF-16 unit cannot be decoded; no table entry matches it, so
// EncodeCodePage turns it into '?'.
constexpr char32_t kReplacement = 0xFFFD;

// One step of UTF-8 reading: the length of the well-formed sequence at the cursor, or of the maximal
// ill-formed subpart there (the longest prefix that could have started a well-formed sequence).
struct Utf8Step {
  std::size_t length;  // bytes consumed, 1 to 4
  bool valid;          // whether they form one well-formed character
};

// Callers must pass n of at least 1, because the lead byte is read unchecked. Example: E2 82 41
// gives {2, false}. E2 expects two continuations, 82 is in range and 41 is not, so the two bytes
// before 41 are the ill-formed part and 41 is read afresh.
inline Utf8Step NextUtf8(const unsigned char* p, std::size_t n) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return {1, true};
  std::size_t continuations = 0;
  unsigned char low = 0x80;   // range of the second byte, which excludes overlong forms,
  unsigned char high = 0xBF;  // surrogates and code points past U+10FFFF
  // Bytes 0x80 to 0xBF are stray continuation bytes, and 0xC0 and 0xC1 could only start overlong
  // two-byte forms, so each of them is one bad byte.
  if (lead < 0xC2) {
    return {1, false};
  } else if (lead <= 0xDF) {
    continuations = 1;
  } else if (lead <= 0xEF) {
    continuations = 2;
    // E0 followed by 80 to 9F would be overlong; ED followed by A0 or more would encode the
    // surrogates D800 to DFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead <= 0xF4) {
    continuations = 3;
    // F0 followed by 80 to 8F would be overlong; F4 followed by 90 or more would go past U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Bytes F5 to FF never start a sequence.
    return {1, false};
  }
  std::size_t i = 1;
  for (; continuations > 0; --continuations, ++i) {
    // Returning i counts the lead byte plus the continuations accepted so far, which is the
    // maximal subpart; a sequence cut short by the end of the input fails the same way.
    if (i >= n || p[i] < low || p[i] > high) return {i, false};
    // Only the second byte has a narrowed range; every later byte takes the full continuation
    // range.
    low = 0x80;
    high = 0xBF;
  }
  return {i, true};
}

// Length of the run of ASCII bytes at the start of [p, p + n), read sixteen bytes at a time where
// SSE2 is available, eight otherwise.
inline std::size_t AsciiPrefix(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // movemask gathers the top bit of each of the sixteen bytes, and the lowest set bit marks the
  // first non-ASCII byte; for example, a mask of 0x0020 gives i + 5.
  for (; i + 16 <= n; i += 16) {
    const auto high =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(high));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    // A word with any high bit stops the word loop, and the byte loop below then finds the exact
    // offset inside that word.
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Windows-1252 bytes 0x80 to 0x9F; the five bytes the code page leaves undefined map to the C1
// controls of the same value, as Windows itself decodes them.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Any name not in this list selects windows-1252.
bool IsLatin1Name(std::string_view codePage) {
  for (const std::string_view name : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1"}) {
    if (tools::AsciiEqualNoCase(codePage, name)) return true;
  }
  return false;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // An odd last byte belongs to no unit; it is reported after the loop.
  const std::size_t units = bytes.size() / 2;
  auto unitAt = [&](std::size_t k) -> char32_t {
    const unsigned first = p[2 * k];
    const unsigned second = p[2 * k + 1];
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  for (std::size_t k = 0; k < units; ++k) {
    const char32_t unit = unitAt(k);
    // A lead surrogate pairs only with a trail surrogate right after it; the test k + 1 < units
    // keeps the lookahead inside the data.
    if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
      const char32_t next = unitAt(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are
        // consumed.
        tools::AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    // A lone lead or trail surrogate has no code point of its own, so it becomes U+FFFD.
    tools::AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  if (bytes.size() % 2 != 0) tools::AppendUtf8(out, kReplacement);
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Empty input is well-formed.
  while (i < n) {
    i += AsciiPrefix(p + i, n - i);
    if (i == n) break;
    // Two-byte characters (accented Latin letters) are the common case; the rest goes step by step.
    if (p[i] >= 0xC2 && p[i] <= 0xDF && i + 1 < n && tools::IsContinuationByte(p[i + 1])) {
      i += 2;
      continue;
    }
    const Utf8Step step = NextUtf8(p + i, n - i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::size_t FirstIllFormedUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // Starting at FirstNonAscii skips the leading ASCII run; when that returns npos the loop never
  // runs, and npos is the result.
  for (std::size_t i = FirstNonAscii(bytes); i < n;) {
    if (p[i] < 0x80) {
      i += AsciiPrefix(p + i, n - i);
      continue;
    }
    const Utf8Step step = NextUtf8(p + i, n - i);
    if (!step.valid) return i;
    i += step.length;
  }
  return std::string_view::npos;
}

std::size_t FirstNonAscii(std::string_view bytes) {
  const std::size_t ascii = AsciiPrefix(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Input that is all ASCII, empty included, gives npos rather than its size.
  return ascii == bytes.size() ? std::string_view::npos : ascii;
}

std::size_t ValidUtf8Prefix(std::string_view bytes, std::size_t from, std::size_t until) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // Each character is checked against the whole of bytes, not against until, so a character that
  // starts before until may end past it, and the returned offset then exceeds until; only the
  // ASCII skip stops at until.
  until = std::min(until, n);
  std::size_t i = from;
  while (i < until) {
    if (p[i] < 0x80) {
      i += AsciiPrefix(p + i, until - i);
      continue;
    }
    if (p[i] >= 0xC2 && p[i] <= 0xDF && i + 1 < n && tools::IsContinuationByte(p[i + 1])) {
      i += 2;  // an accented Latin letter, the common case
      continue;
    }
    const Utf8Step step = NextUtf8(p + i, n - i);
    if (!step.valid) return std::string_view::npos;
    i += step.length;
  }
  return i;
}

void AppendSanitizedUtf8(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t ascii = AsciiPrefix(p + i, n - i);
    out.append(bytes.substr(i, ascii));
    i += ascii;
    if (i == n) break;
    const Utf8Step step = NextUtf8(p + i, n - i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      // The whole maximal subpart, one to three bytes, becomes a single U+FFFD, so E2 82 41
      // appends U+FFFD followed by A.
      tools::AppendUtf8(out, kReplacement);
    }
    i += step.length;
  }
}

std::string DecodeCodePage(std::string_view bytes, std::string_view codePage) {
  const bool latin1 = IsLatin1Name(codePage);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // ASCII reads the same in both: runs of it go over whole.
    const std::size_t ascii = FirstNonAscii(bytes.substr(i));
    out.append(bytes.substr(i, ascii));
    if (ascii == std::string_view::npos) break;
    i += ascii;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // In Windows-1252 only 0x80 to 0x9F differ from Latin-1, so 0x93, for example, reads
    // kWindows1252High[0x13]. Bytes 0xA0 to 0xFF, and every byte under Latin-1, are their own code
    // points. The loop's ++i then steps past this byte.
    if (byte < 0xA0 && !latin1) {
      tools::AppendUtf8(out, kWindows1252High[byte - 0x80]);
    } else {
      tools::AppendUtf8(out, byte);
    }
  }
  return out;
}

std::string EncodeCodePage(std::string_view utf8, std::string_view codePage) {
  const bool latin1 = IsLatin1Name(codePage);
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  std::string out;
  out.reserve(utf8.size());
  // i advances inside the loop, by the ASCII run and then by the step length.
  for (std::size_t i = 0; i < utf8.size();) {
    // ASCII writes the same in both: runs of it go over whole.
    const std::size_t ascii = FirstNonAscii(utf8.substr(i));
    out.append(utf8.substr(i, ascii));
    if (ascii == std::string_view::npos) break;
    i += ascii;
    const Utf8Step step = NextUtf8(p + i, utf8.size() - i);
    char32_t cp = step.valid ? tools::DecodeAt(utf8, i, step.length) : kReplacement;
    i += step.length;
    // Under Latin-1, code points up to 0xFF are written as one byte; under Windows-1252 only A0 to
    // FF are, because bytes 80 to 9F hold other characters there.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) || (latin1 && cp <= 0xFF)) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    // Latin-1 has no table, so anything past 0xFF becomes '?'; otherwise the table index is the
    // byte's offset from 0x80.
    const auto high = latin1 ? kWindows1252High.end()
                             : std::find(kWindows1252High.begin(), kWindows1252High.end(), static_cast<char16_t>(cp));
    // The cp <= 0xFFFF test stops a code point such as U+120AC from matching the entry 0x20AC once
    // its cast to char16_t truncates it.
    out.push_back(cp <= 0xFFFF && high != kWindows1252High.end()
                      ? static_cast<char>(0x80 + (high - kWindows1252High.begin()))
                      : '?');
  }
  return out;
}

std::string DecodeFallback(std::string_view bytes, std::string_view codePage) {
  if (bytes.starts_with(tools::kUtf8Bom)) {
    std::string out;
    out.reserve(bytes.size() - tools::kUtf8Bom.size());
    AppendSanitizedUtf8(bytes.substr(tools::kUtf8Bom.size()), out);
    return out;
  }
  // 0xFF and 0xFE never occur in well-formed UTF-8, so a file with a UTF-16 mark always fails the
  // strict check and reaches this point.
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  return DecodeCodePage(bytes, codePage);
}

std::string_view DecodeTextFile(std::string_view bytes, std::string_view codePage, std::string& storage) {
  std::string_view body = bytes;
  if (body.starts_with(tools::kUtf8Bom)) body.remove_prefix(tools::kUtf8Bom.size());
  // A file that is empty or holds only the mark gives no line under the strict reading and goes to
  // the fallback, which yields empty text either way. When the body passes, the result views bytes
  // without a copy and stays valid only while bytes does.
  if (!body.empty() && IsValidUtf8(body)) return body;
  // The fallback receives the bytes with their mark, because it chooses the decoding from the
  // mark.
  storage = DecodeFallback(bytes, codePage);
  return storage;
}

}  // namespace quarvel::importer
