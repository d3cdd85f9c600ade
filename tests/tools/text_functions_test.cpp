/*
 * Checks the text helpers. It covers integer parsing with decimal and hexadecimal prefixes, case
 * changes limited to ASCII letters, trimming of control codes, counting in characters rather than
 * bytes, and cutting text into parts with backslash escapes.
 */
#include "tools/text_functions.h"

#include <gtest/gtest.h>

#include <optional>

namespace quarvel::tools {
namespace {

// Hex is read as a 32-bit pattern, so $FFFFFFFF is -1, while $100000000, needing 33 bits, fails.
// Decimals beyond int32 fail rather than wrap. Leading spaces are skipped, but any trailing
// character, even a space, rejects the text.
TEST(TryStrToInt, ReadsDecimalAndHexadecimalForms) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::int32_t> expected;
  };
  const Case cases[] = {
      {"decimal", "30", 30},
      {"negative", "-7", -7},
      {"plus sign", "+12", 12},
      {"leading spaces", "   42", 42},
      {"dollar hex", "$1F", 31},
      {"x hex", "x1F", 31},
      {"upper X hex", "X1f", 31},
      {"0x hex", "0x1F", 31},
      {"0X hex", "0X1F", 31},
      {"negative hex", "-$10", -16},
      {"hex 32-bit pattern", "$FFFFFFFF", -1},
      {"hex too wide", "$100000000", std::nullopt},
      {"int32 max", "2147483647", 2147483647},
      {"int32 min", "-2147483648", INT32_MIN},
      {"above int32", "2147483648", std::nullopt},
      {"trailing space", "7 ", std::nullopt},
      {"decimal comma", "12,5", std::nullopt},
      {"decimal point", "2.5", std::nullopt},
      {"letters", "abc", std::nullopt},
      {"empty", "", std::nullopt},
      {"sign alone", "-", std::nullopt},
      {"prefix alone", "0x", std::nullopt},
      {"space after sign", "- 5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TryStrToInt(c.text), c.expected);
    // StrToIntOrZero must give 0 exactly where TryStrToInt gives nothing.
    EXPECT_EQ(StrToIntOrZero(c.text), c.expected.value_or(0));
  }
}

// É is bytes above 0x7F, so it stays as it is while the ASCII letters around it change, and État
// and état compare as different.
TEST(AsciiCase, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower("ÉTÉ Music"), "ÉtÉ music");
  EXPECT_EQ(AsciiUpper("été"), "éTé");
  EXPECT_TRUE(AsciiEqualNoCase("Montant", "MONTANT"));
  EXPECT_FALSE(AsciiEqualNoCase("État", "état"));
  EXPECT_FALSE(AsciiEqualNoCase("abc", "abcd"));
}

// Every byte up to and including the space is cut from both ends, 0x01 as well as tab, CR and LF;
// text of nothing else becomes empty.
TEST(TrimControl, RemovesCodesUpToSpaceAtBothEnds) {
  EXPECT_EQ(TrimControl("\t\r\n a b \x01"), "a b");
  EXPECT_EQ(TrimControl(" \t "), "");
  EXPECT_EQ(TrimControl("\xC2\xA0x"), "\xC2\xA0x");  // a no-break space is not a control character
}

// été is five bytes, yet asking for 3 returns it whole; asking for more characters than exist
// returns the text unchanged.
TEST(FirstCharacters, CountsCharactersNotBytes) {
  EXPECT_EQ(FirstCharacters("Éditions", 3), "Édi");
  EXPECT_EQ(FirstCharacters("abc", 5), "abc");
  EXPECT_EQ(FirstCharacters("abc", 0), "");
  EXPECT_EQ(FirstCharacters("été", 2), "ét");
  EXPECT_EQ(FirstCharacters("été", 3), "été");  // more bytes than the count, not more characters
  EXPECT_EQ(FirstCharacters("abcd", 3), "abc");
  EXPECT_EQ(FirstCharacters("abc", 3), "abc");
}

// Any character of splitChars separates, and parts are counted from 1. A backslash makes a
// following separator literal but is kept before any other character, and one at the very end is
// dropped.
TEST(SplitPart, CutsAtAnySeparatorWithBackslashEscapes) {
  struct Case {
    const char* name;
    const char* text;
    int count;
    const char* splitChars;
    const char* expected;
  };
  const Case cases[] = {
      {"second part", "a;b;c", 2, ";", "b"},
      {"blanks kept", "a; b ;c", 2, ";", " b "},
      {"empty middle part", "a;;c", 2, ";", ""},
      {"beyond the last part", "a;b;c", 4, ";", ""},
      {"count zero", "a;b;c", 0, ";", ""},
      {"negative count", "a;b", -1, ";", ""},
      {"escaped separator", "a\\;b;c", 1, ";", "a;b"},
      {"backslash before other character", "a\\xb", 1, ";", "a\\xb"},
      {"trailing backslash dropped", "ab\\", 1, ";", "ab"},
      {"several separators", "a,b;c", 3, ";,", "c"},
      {"non-ASCII separator", "été§hiver", 2, "§", "hiver"},
      {"accented text copied", "é;à", 2, ";", "à"},
      {"empty text", "", 1, ";", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitPart(c.text, c.count, c.splitChars), c.expected);
  }
}

}  // namespace
}  // namespace quarvel::tools
