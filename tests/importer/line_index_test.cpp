// The line index: the UTF-8 check of its one pass, wherever an ill-formed or a multi-byte sequence
// falls against the blocks the pass reads, and the first line that holds a NUL.
#include "importer/sources/line_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "importer/sources/text_decoder.h"
#include "importer/sources/utf8_block_check.h"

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

// The pass's verdict against the character-by-character reader, on sequences placed at every offset
// around a block boundary and at the very end of the text.
TEST(LineIndex, Utf8VerdictIsThatOfTheCharacterReader) {
  struct Case {
    const char* name;
    std::string bytes;
    bool wellFormed;
  };
  const Case cases[] = {
      {"two bytes, lowest", "\xC2\x80", true},
      {"two bytes, highest", "\xDF\xBF", true},
      {"two bytes, overlong C0", "\xC0\x80", false},
      {"two bytes, overlong C1", "\xC1\xBF", false},
      {"three bytes, lowest", "\xE0\xA0\x80", true},
      {"three bytes, overlong", "\xE0\x9F\xBF", false},
      {"three bytes, before the surrogates", "\xED\x9F\xBF", true},
      {"surrogate, first", "\xED\xA0\x80", false},
      {"surrogate, last", "\xED\xBF\xBF", false},
      {"three bytes, after the surrogates", "\xEE\x80\x80", true},
      {"three bytes, highest", "\xEF\xBF\xBF", true},
      {"four bytes, lowest", "\xF0\x90\x80\x80", true},
      {"four bytes, overlong", "\xF0\x8F\xBF\xBF", false},
      {"four bytes, U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"four bytes, past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"lead F8", "\xF8\x88\x80\x80\x80", false},
      {"byte FF", "\xFF", false},
      {"lone continuation", "\x80", false},
      {"continuation after a whole character", "\xC3\xA9\xA9", false},
      {"continuation after a whole three-byte character", "\xE2\x82\xAC\xAC", false},
      {"two bytes cut short", "\xC3", false},
      {"three bytes cut after two", "\xE2\x82", false},
      {"four bytes cut after three", "\xF0\x9F\x98", false},
      {"lead then lead", "\xC3\xC3\xA9", false},
      {"three-byte lead then ASCII", "\xE2\x41\x82", false},
      {"characters side by side", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\xAB", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(IsValidUtf8(c.bytes), c.wellFormed);
    for (std::size_t at = 0; at < 140; ++at) {
      SCOPED_TRACE(at);
      const std::string text = std::string(at, 'a') + c.bytes + std::string(150 - at, 'b');
      EXPECT_EQ(IndexedAsUtf8(text), c.wellFormed);
      EXPECT_EQ(IndexedAsUtf8(std::string(at, 'a') + c.bytes), c.wellFormed);  // at the very end
    }
  }
}

TEST(LineIndex, Utf8VerdictMatchesTheCharacterReaderOnEveryBytePair) {
  // Each pair of bytes, followed by a few third and fourth bytes, inside a block and across a boundary.
  for (int lead = 0; lead < 256; ++lead) {
    for (int second = 0; second < 256; ++second) {
      for (const char* tail : {"\x80\x80", "\xBF\x41", "A\x80", "\xA0\xC3"}) {
        for (std::size_t at : {10, 62}) {
          std::string text(at, 'x');
          text += static_cast<char>(lead);
          text += static_cast<char>(second);
          text += tail;
          text += "yz";
          if (IndexedAsUtf8(text) != IsValidUtf8(text)) {
            ADD_FAILURE() << "bytes " << lead << " " << second << " then " << tail << " at " << at;
            return;
          }
        }
      }
    }
  }
}

TEST(LineIndex, Utf8VerdictMatchesTheCharacterReaderOnRandomTexts) {
  // Mostly well-formed characters of every length, with now and then a random byte.
  // Half the texts hold only ASCII and two-byte characters (accented Latin letters), as most
  // statements do.
  std::mt19937 random(20241213);
  const std::vector<std::string> allLengths = {"a", "\n", ";", "\xC3\xA9", "\xC2\xAB", "\xE2\x82\xAC", "\xED\x9F\xBF",
                                               "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBB\xBF"};
  const std::vector<std::string> twoBytes = {"a", "b", ";", "\n", "\xC3\xA9", "\xC2\xAB", "\xC2\x80", "\xDF\xBF", "\xC5\x93"};
  int illFormed = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::vector<std::string>& pieces = round % 4 < 2 ? allLengths : twoBytes;
    std::string text;
    const int length = static_cast<int>(random() % 200);
    const bool withNoise = round % 2 == 0;
    for (int k = 0; k < length; ++k) {
      if (withNoise && random() % 40 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    const bool expected = IsValidUtf8(text);
    illFormed += expected ? 0 : 1;
    ASSERT_EQ(IndexedAsUtf8(text), expected) << "round " << round;
  }
  EXPECT_GT(illFormed, 1000);  // the noise did make ill-formed texts
}

TEST(LineIndex, ChecksByBlocksWhereTheProcessorAllows) {
#if defined(__x86_64__)
  EXPECT_TRUE(Utf8BlockCheck::Available());  // every x86-64 processor still in use has SSSE3
#else
  EXPECT_FALSE(Utf8BlockCheck::Available());
#endif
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
