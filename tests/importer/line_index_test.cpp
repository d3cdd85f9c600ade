// The line index: the UTF-8 check of its one pass, wherever an ill-formed or a multi-byte sequence
// falls against the blocks the pass reads, and the first line that holds a NUL.
#include "importer/sources/line_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "importer/sources/text_decoder.h"
#include "importer/sources/utf8_block_check.h"
#include "tools/csv_field.h"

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

// A long text found ill-formed early is no longer checked, but its lines are all still found, and a
// fault far on, around the places where the pass looks back at its verdict, is still seen.
TEST(LineIndex, LongTextsKeepTheirLinesAndVerdictWhereverTheFaultLies) {
  std::string wellFormed;
  for (int line = 0; wellFormed.size() < 20000; ++line) wellFormed += "ligne " + std::to_string(line) + " é à ç\r\n";
  const std::size_t lines = LineIndex(wellFormed).Count();
  ASSERT_TRUE(IndexedAsUtf8(wellFormed));
  for (const std::size_t at : {std::size_t{5}, std::size_t{4030}, std::size_t{4095}, std::size_t{4096},
                               std::size_t{8191}, std::size_t{12000}, wellFormed.size() - 3}) {
    SCOPED_TRACE(at);
    std::string text = wellFormed;
    std::size_t over = at;
    while (text[over] == '\r' || text[over] == '\n') --over;
    text[over] = '\xE9';  // a windows-1252 é put over one byte that is no line break
    const LineIndex index(text, LineIndex::Utf8Check::Check, LineIndex::QuoteScan::Scan);
    EXPECT_FALSE(index.IsUtf8());
    EXPECT_FALSE(index.IsAscii());
    EXPECT_EQ(index.Count(), lines);
    EXPECT_EQ(index.Line(text, lines - 1), LineIndex(text).Line(text, lines - 1));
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

// The lines of an index built with the quote scan and joined, as texts.
std::vector<std::string> JoinedLinesOf(const std::string& text, std::string_view delimiter = ";") {
  LineIndex index(text, LineIndex::Utf8Check::Skip, LineIndex::QuoteScan::Scan);
  index.JoinQuotedLines(text, delimiter, true);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < index.Count(); ++i) lines.emplace_back(index.Line(text, i));
  return lines;
}

TEST(LineIndex, JoinsAQuotedFieldAcrossLinesWhereverItFallsAgainstTheBlocks) {
  for (std::size_t at = 0; at < 140; ++at) {
    for (const std::size_t inside : {0, 1, 30, 63, 64, 70}) {
      SCOPED_TRACE(std::to_string(at) + " then " + std::to_string(inside));
      const std::string first = std::string(at, 'a') + ";\"x";
      const std::string second = std::string(inside, 'y') + "\";z";
      for (const char* lineBreak : {"\n", "\r\n", "\r"}) {
        const std::string text = first + lineBreak + second + lineBreak + "b;\"c\"\"\"" + lineBreak + "d";
        EXPECT_EQ(JoinedLinesOf(text), (std::vector<std::string>{first + lineBreak + second, "b;\"c\"\"\"", "d"}));
      }
    }
  }
}

// The lines as a plain reading gives them: physical lines, and from each one that holds an odd number
// of quotes and ends inside a quoted part, the lines up to the one that closes it, when one does.
std::vector<std::string> ReferenceJoin(const std::string& text) {
  std::vector<std::string> physical;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      line += text[i];
      continue;
    }
    const std::size_t breakLength = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    physical.push_back(line + text.substr(i, breakLength));
    line.clear();
    i += breakLength - 1;
  }
  if (!line.empty()) physical.push_back(line);
  const auto body = [](const std::string& withBreak) {
    return std::string(withBreak.substr(0, withBreak.find_first_of("\r\n")));
  };
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < physical.size(); ++p) {
    std::string joined = physical[p];
    const bool odd = std::count(joined.begin(), joined.end(), '"') % 2 == 1;
    if (odd && tools::EndsInsideQuotes(body(joined), ";", false)) {
      std::size_t q = p + 1;
      while (q < physical.size() && tools::EndsInsideQuotes(body(physical[q]), ";", true)) ++q;
      if (q < physical.size()) {
        for (std::size_t k = p + 1; k <= q; ++k) joined += physical[k];
        p = q;
      }
    }
    lines.push_back(std::string(WithoutBreak(joined)));
  }
  return lines;
}

TEST(LineIndex, JoinedLinesAgreeWithAPlainReadingOnRandomTexts) {
  std::mt19937 random(20250118);
  const std::vector<std::string> pieces = {"a", "b", "é", ";", ";", "\"", "\"", "\n", "\r\n", "\r", "xyzxyzxyzxyz"};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 120);
    for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
    ASSERT_EQ(JoinedLinesOf(text), ReferenceJoin(text)) << "round " << round << ": " << text;
  }
}

TEST(LineIndex, JoinedLinesKnowTheirPhysicalLines) {
  const std::string text =
      "h;m\n"         // 0
      "a;\"x\n"       // 1: opens
      "y\";1\n"       // 2: closes
      "b;2\n"         // 3
      "c;\"p\r\n"     // 4: opens
      "\r\n"          // 5: a blank line inside the quoted part
      "r\";3\n"       // 6: closes
      "d;\"jamais\n"  // 7: opens, never closed
      "e;4\n";        // 8
  LineIndex index(text, LineIndex::Utf8Check::Skip, LineIndex::QuoteScan::Scan);
  index.JoinQuotedLines(text, ";", true);
  ASSERT_EQ(index.Count(), 6u);
  EXPECT_EQ(index.Line(text, 1), "a;\"x\ny\";1");
  EXPECT_EQ(index.Line(text, 3), "c;\"p\r\n\r\nr\";3");
  EXPECT_EQ(index.Line(text, 4), "d;\"jamais");
  std::vector<std::size_t> physical;
  for (std::size_t i = 0; i < index.Count(); ++i) physical.push_back(index.FirstPhysicalLine(i));
  EXPECT_EQ(physical, (std::vector<std::size_t>{0, 1, 3, 4, 7, 8}));
  ASSERT_EQ(index.JoinedLines().size(), 2u);
  EXPECT_EQ(index.JoinedLines()[1].line, 3u);
  EXPECT_EQ(index.JoinedLines()[1].physicalFirst, 4u);
  EXPECT_EQ(index.JoinedLines()[1].physicalCount, 3u);
  EXPECT_EQ(index.UnclosedQuoteLines(), (std::vector<std::size_t>{4}));
}

TEST(LineIndex, AQuoteLeftOpenToTheEndJoinsNothing) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
    std::vector<std::size_t> unclosed;
  };
  const Case cases[] = {
      {"last line without break", "a;1\nb;\"2", {"a;1", "b;\"2"}, {1}},
      {"the lines after it stay lines", "\"a;1\nb;2\nc;3\n", {"\"a;1", "b;2", "c;3"}, {0}},
      {"every later opening runs to the end too", "\"a\nb\n\"c\nd", {"\"a", "b", "\"c", "d"}, {0, 2}},
      {"a join before it stays", "a;\"x\ny\";1\n\"z\n", {"a;\"x\ny\";1", "\"z"}, {1}},
      {"a mark before the opening quote", "a\n\xEF\xBB\xBF\"b\nc\";d", {"a", "\xEF\xBB\xBF\"b\nc\";d"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineIndex index(c.text, LineIndex::Utf8Check::Skip, LineIndex::QuoteScan::Scan);
    index.JoinQuotedLines(c.text, ";", true);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < index.Count(); ++i) lines.emplace_back(index.Line(c.text, i));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(index.UnclosedQuoteLines(), c.unclosed);
  }
}

TEST(LineIndex, KnowsWhetherTheCheckedTextIsAscii) {
  const auto ascii = [](const std::string& text) { return LineIndex(text, LineIndex::Utf8Check::Check).IsAscii(); };
  for (std::size_t at = 0; at < 140; ++at) {
    SCOPED_TRACE(at);
    EXPECT_TRUE(ascii(std::string(at, 'a') + "\n" + std::string(150 - at, 'b')));
    EXPECT_FALSE(ascii(std::string(at, 'a') + "é" + std::string(150 - at, 'b')));
    EXPECT_FALSE(ascii(std::string(at, 'a') + "\xE9" + std::string(150 - at, 'b')));
    EXPECT_FALSE(ascii(std::string(at, 'a') + "\xE9"));
  }
  EXPECT_TRUE(ascii(""));
  EXPECT_FALSE(LineIndex("abc").IsAscii());  // not checked unless asked
}

TEST(LineIndex, PhysicalLineOfAnOffset) {
  const std::string text = "a\r\nb\rc\nd";
  EXPECT_EQ(PhysicalLineAt(text, 0), 0u);
  EXPECT_EQ(PhysicalLineAt(text, 2), 0u);  // the LF of the CR LF
  EXPECT_EQ(PhysicalLineAt(text, 3), 1u);
  EXPECT_EQ(PhysicalLineAt(text, 5), 2u);
  EXPECT_EQ(PhysicalLineAt(text, 7), 3u);
}

}  // namespace
}  // namespace quarvel::importer
