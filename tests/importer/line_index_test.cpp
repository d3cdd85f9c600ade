// The line index: the UTF-8 check of its one pass, wherever an ill-formed or a multi-byte sequence
// falls against the blocks the pass reads, and the first line that holds a NUL.
#include "importer/sources/line_index.h"

#include <gtest/gtest.h>

#include <string>

namespace quarvel::importer {
namespace {

bool IndexedAsUtf8(const std::string& text) { return LineIndex(text, LineIndex::Utf8Check::Check).IsUtf8(); }

TEST(LineIndex, ChecksUtf8AcrossTheBlocksOfItsPass) {
  // Every offset around the first two 64-byte blocks and the tail, so that sequences start, end and
  // straddle at each boundary.
  for (std::size_t at = 0; at < 140; ++at) {
    SCOPED_TRACE(at);
    const std::string before(at, 'a');
    const std::string after(150 - at, 'b');
    EXPECT_TRUE(IndexedAsUtf8(before + "é" + after));
    EXPECT_TRUE(IndexedAsUtf8(before + "\xF0\x9F\x98\x80" + after));  // four bytes
    EXPECT_FALSE(IndexedAsUtf8(before + "\xE9" + after));            // windows-1252 é
    EXPECT_FALSE(IndexedAsUtf8(before + "\xE2\x82" + after));        // a sequence cut short
    EXPECT_FALSE(IndexedAsUtf8(before + "\xC0\xAF" + after));        // an overlong form
  }
  EXPECT_FALSE(IndexedAsUtf8(std::string(200, 'a') + "\xE2\x82"));  // cut by the end of the text
  EXPECT_TRUE(IndexedAsUtf8(""));
  EXPECT_TRUE(LineIndex(std::string(100, 'a') + "\xE9").IsUtf8());  // not checked unless asked
}

TEST(LineIndex, NulIsACharacterAndItsFirstLineIsKnown) {
  const std::string text("a\nb\0c\r\nd\0\n", 10);
  const LineIndex index(text);
  ASSERT_EQ(index.Count(), 3u);
  EXPECT_EQ(index.Line(text, 1), std::string_view("b\0c", 3));
  EXPECT_EQ(index.Line(text, 2), std::string_view("d\0", 2));
  EXPECT_EQ(index.FirstLineWithNul(), 1);
  EXPECT_EQ(LineIndex("a\nb\n").FirstLineWithNul(), -1);
}

}  // namespace
}  // namespace quarvel::importer
