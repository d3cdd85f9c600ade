// Number texts of the runtime library: FloatToStr's general format, fixed decimals rounded half away
// from zero, and the strict parsing behind StrToInt and StrToFloat.
#include <gtest/gtest.h>

#include "pascalscript/text_format.h"

namespace quarvel::pascalscript {
namespace {

TEST(TextFormat, GeneralFormatOfFloats) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {0.1 + 0.2, "0.3"},
      {-2.5, "-2.5"},
      {1e15 - 1, "999999999999999"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {0.0001, "0.0001"},
      {0.000012345, "0.000012345"},
      {0.0000012345, "1.2345E-6"},
      {2.0 / 3.0, "0.666666666666667"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToText(c.value, '.'), c.text);
  }
  EXPECT_EQ(FloatToText(1234.5, ','), "1234,5");
}

TEST(TextFormat, FixedDecimalsRoundHalvesAwayFromZero) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.25, 1, "2.3"}, {-2.25, 1, "-2.3"}, {0.125, 2, "0.13"}, {9.995, 2, "9.99"},  // 9.995 is just below
      {99.5, 0, "100"}, {-0.004, 2, "0.00"}, {1.5, 3, "1.500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToFixed(c.value, '.', c.decimals), c.text);
  }
}

TEST(TextFormat, IntegerTextsAreStrict) {
  EXPECT_EQ(ParseInteger("42"), 42);
  EXPECT_EQ(ParseInteger("  -7"), -7);
  EXPECT_EQ(ParseInteger("$ff"), 255);
  EXPECT_EQ(ParseInteger("0x10"), 16);
  EXPECT_EQ(ParseInteger("-9223372036854775808"), INT64_MIN);
  for (const char* bad : {"", " ", "12 ", "1.5", "abc", "9223372036854775808", "--1", "$"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseInteger(bad).has_value());
  }
}

TEST(TextFormat, FloatTextsUseTheGivenSeparator) {
  EXPECT_EQ(ParseFloat(" 1.5 ", '.'), 1.5);
  EXPECT_EQ(ParseFloat("-2,25e1", ','), -22.5);
  EXPECT_EQ(ParseFloat(".5", '.'), 0.5);
  for (const char* bad : {"", "1,5", "1.5x", "e5", "1e", "."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseFloat(bad, '.').has_value());
  }
}

}  // namespace
}  // namespace quarvel::pascalscript
