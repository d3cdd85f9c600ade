#pragma once
// Bytes of a text file to UTF-8 text.
//
// The file-read engine decodes the whole file: strict UTF-8 first (a leading byte-order mark
// skipped, any ill-formed sequence failing the whole decoding), and when that gives no line, a
// second decoding chosen by the byte-order mark (UTF-8, UTF-16 LE or BE) or, without one, by the
// 8-bit code page of the format settings. A NUL is a character of the text like any other.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel::importer {

// Whether `bytes` is well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate,
// nothing past U+10FFFF, no truncated sequence.
bool IsValidUtf8(std::string_view bytes);

// Checks `bytes` from offset `from` (the start of a character) one character at a time until the
// offset reached is at least `until` (or the end); returns that offset, or npos at the first
// ill-formed sequence (a sequence cut by the end of `bytes` is ill-formed).
std::size_t ValidUtf8Prefix(std::string_view bytes, std::size_t from, std::size_t until);

// Offset of the first byte of the first ill-formed sequence of `bytes`; npos when they are well-formed.
std::size_t FirstIllFormedUtf8(std::string_view bytes);

// Offset of the first byte of `bytes` above 0x7F; npos when they are all ASCII.
std::size_t FirstNonAscii(std::string_view bytes);

// Appends `bytes` to `out` as well-formed UTF-8: each maximal ill-formed subpart becomes U+FFFD.
void AppendSanitizedUtf8(std::string_view bytes, std::string& out);

// The 8-bit decoding of `bytes` in `codePage` ("windows-1252" or "iso-8859-1", with their usual
// aliases, letter case ignored; any other name reads as windows-1252), as UTF-8.
std::string DecodeCodePage(std::string_view bytes, std::string_view codePage);

// UTF-8 text in the 8-bit `codePage` (as DecodeCodePage names them); a character the code page lacks,
// or an ill-formed sequence, becomes "?".
std::string EncodeCodePage(std::string_view utf8, std::string_view codePage);

// The second decoding of a file: its byte-order mark selects UTF-8 (ill-formed sequences become
// U+FFFD), UTF-16 LE or UTF-16 BE (an unpaired surrogate or a lone last byte becomes U+FFFD); without
// one, `codePage` decodes it. The mark itself is not part of the text.
std::string DecodeFallback(std::string_view bytes, std::string_view codePage);

// The text of a whole file as the file-read engine reads it. The result views `bytes` when they are
// strict UTF-8 giving at least one line; otherwise it views `storage`, which receives the fallback
// decoding.
std::string_view DecodeTextFile(std::string_view bytes, std::string_view codePage, std::string& storage);

}  // namespace quarvel::importer
