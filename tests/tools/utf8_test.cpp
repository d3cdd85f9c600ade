// The UTF-8 helpers: the bytes written for a code point, and how bytes, well-formed or not, are cut
// into characters.

#include "tools/utf8.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quarvel::tools {
namespace {

// Each row sits at an encoded-length boundary, and the same bytes are cut back with CharSizeAt and
// decoded with DecodeAt, so encoding and decoding must agree.
TEST(AppendUtf8, WritesTheShortestFormAtEachLengthBoundary) {
  struct Case {
    char32_t code;
    std::string bytes;
  };
  const Case cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.code));
    // Starting from "<" shows that AppendUtf8 appends rather than overwrites.
    std::string out = "<";
    AppendUtf8(out, c.code);
    EXPECT_EQ(out, "<" + c.bytes);
    EXPECT_EQ(CharSizeAt(c.bytes, 0), c.bytes.size());
    EXPECT_EQ(DecodeAt(c.bytes, 0, c.bytes.size()), c.code);
  }
}

// A byte that cannot start a complete, well-formed sequence is a one-byte character, and DecodeAt
// of size 1 returns the byte's own value, 0xC0 for a lone C0.
TEST(CharSizeAt, AByteThatStartsNoCompleteCharacterIsOneCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t size;
    char32_t code;  // DecodeAt of that size
  };
  const Case cases[] = {
      {"stray continuation byte", "\x80" "a", 1, 0x80},
      {"C0 would start an overlong form", "\xC0\x80", 1, 0xC0},
      {"C1 would start an overlong form", "\xC1\xBF", 1, 0xC1},
      {"F8 and above start nothing", "\xF8\x80\x80\x80", 1, 0xF8},
      {"sequence cut by the end of the text", "\xE2\x82", 1, 0xE2},
      {"sequence cut by an ASCII byte", "\xF0\x9F\x98z", 1, 0xF0},
      {"F5 to F7 are cut as four bytes", "\xF5\x80\x80\x80", 4, 0x140000},
  };
  // Lead bytes F5 to F7 are still cut as four bytes: F5 keeps its low three bits, 5, which shifted
  // by 18 gives 0x140000, since the three continuation bytes carry zeros.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t size = CharSizeAt(c.bytes, 0);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(DecodeAt(c.bytes, 0, size), c.code);
  }
}

// In the mixed row, characters of 1, 2, 3 and 4 bytes start at 0, 1, 3 and 6, so index 4 starts at
// 10. In the ill-formed row, FF, the cut E2, the stray continuation byte and b each count once, so
// index 3 is at byte 3.
TEST(CharCount, CountsCharactersAndFindsTheirOffsets) {
  struct Case {
    const char* name;
    std::string text;
    std::int64_t count;
    std::int64_t index;  // a character, for ByteOffset
    std::size_t offset;  // where it starts
  };
  const Case cases[] = {
      {"empty", "", 0, 0, 0},
      {"ASCII", "abc", 3, 2, 2},
      {"mixed lengths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", 5, 4, 10},
      {"an index past the end gives the length in bytes", "\xC3\xA9t\xC3\xA9", 3, 7, 5},
      {"each ill-formed byte counts once", "\xFF\xE2\x82" "b", 4, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CharCount(c.text), c.count);
    EXPECT_EQ(ByteOffset(c.text, c.index), c.offset);
  }
}

TEST(Utf8Bytes, ClassifiesBytesAndCodePoints) {
  EXPECT_TRUE(IsContinuationByte('\x80'));
  EXPECT_TRUE(IsContinuationByte('\xBF'));
  EXPECT_FALSE(IsContinuationByte('\x7F'));
  EXPECT_FALSE(IsContinuationByte('\xC0'));
  EXPECT_TRUE(IsAscii("plain\x7F"));
  EXPECT_FALSE(IsAscii("caf\xC3\xA9"));
  // The edges of the surrogate range and the top of the code space are each checked from both
  // sides.
  EXPECT_TRUE(IsValidCodePoint(0xD7FF));
  EXPECT_FALSE(IsValidCodePoint(0xD800));
  EXPECT_FALSE(IsValidCodePoint(0xDFFF));
  EXPECT_TRUE(IsValidCodePoint(0xE000));
  EXPECT_TRUE(IsValidCodePoint(0x10FFFF));
  EXPECT_FALSE(IsValidCodePoint(0x110000));
}

}  // namespace
}  // namespace quarvel::tools
