// Number texts of the runtime library: FloatToStr's general format, fixed decimals and significant
// digits rounded half away from zero, FloatToStrF's formats, and the strict parsing behind StrToInt and
// StrToFloat.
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

TEST(TextFormat, FixedDecimalsRoundTheShortestFormHalfAwayFromZero) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      // The shortest decimal form of the double, not its binary expansion, decides: 1.005 is stored as
      // 1.00499999999999989… but reads "1.005", so it rounds up.
      {1.005, 2, "1.01"}, {0.35, 1, "0.4"}, {2.675, 2, "2.68"}, {9.995, 2, "10.00"}, {-1.005, 2, "-1.01"},
      {2.25, 1, "2.3"}, {-2.25, 1, "-2.3"}, {0.125, 2, "0.13"}, {99.5, 0, "100"}, {0.5, 0, "1"},
      {0.006, 2, "0.01"}, {0.0006, 2, "0.00"}, {-0.004, 2, "0.00"}, {1.5, 3, "1.500"}, {0.0, 2, "0.00"},
      // Every magnitude in full; at most 18 decimals.
      {1e20, 2, "100000000000000000000.00"}, {123456789012345678.0, 0, "123456789012345680"},
      {0.1, 20, "0.100000000000000000"}, {5e-324, 3, "0.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToFixed(c.value, '.', c.decimals), c.text);
  }
  EXPECT_EQ(FloatToFixed(-1.005, ',', 2), "-1,01");
}

TEST(TextFormat, SignificantDigitsBelowFifteenRoundTheShortestForm) {
  const struct {
    double value;
    int precision;
    const char* general;
    const char* scientific;
  } cases[] = {
      {1.005, 3, "1.01", "1.01E+000"},
      {0.125, 2, "0.13", "1.3E-001"},
      {2.5, 1, "2.5", "2.5E+000"},  // at least two digits
      {1234567.125, 3, "1.23E6", "1.23E+006"},
      // From 15 digits the binary value is rounded: 0.816085225812040459… to 15 digits ends in 0.
      {8.160852258120405e-1, 15, "0.81608522581204", "8.16085225812040E-001"},
      {0.30000000000000004, 17, "0.30000000000000004", "3.0000000000000004E-001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.general);
    EXPECT_EQ(FloatToText(c.value, '.', c.precision), c.general);
    EXPECT_EQ(FloatToScientific(c.value, '.', c.precision, 3), c.scientific);
  }
}

TEST(TextFormat, FloatToStrFFormats) {
  const struct {
    FloatFormat format;
    int precision;
    int digits;
    char separator;
    double value;
    const char* text;
  } cases[] = {
      {FloatFormat::General, 15, 4, '.', 1e20, "1E20"},
      {FloatFormat::Exponent, 3, 2, '.', 1.005, "1.01E+00"},
      {FloatFormat::Exponent, 3, 5, '.', 1e18, "1.00E+0018"},  // at most four exponent digits
      {FloatFormat::Exponent, 3, 0, '.', 1.5, "1.50"},         // no digits asked: an exponent of 0 is left out
      {FloatFormat::Exponent, 3, 0, '.', -1.5e-300, "-1.50E-300"},
      {FloatFormat::Fixed, 2, 2, '.', 1234567.125, "1234567.13"},  // the precision does not cut fixed digits
      {FloatFormat::Number, 15, 2, '.', -1234567.125, "-1,234,567.13"},
      {FloatFormat::Number, 15, 0, '.', 999.5, "1,000"},
      {FloatFormat::Number, 15, 2, ',', 1234567.125, "1 234 567,13"},
      {FloatFormat::Currency, 15, 2, '.', -1234.5, "-1,234.50$"},
      {FloatFormat::Currency, 15, 2, ',', 1234.5, "1 234,50 €"},
      {FloatFormat::Currency, 15, 0, '.', 2.5, "3$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToFormat(c.value, c.format, c.precision, c.digits, c.separator), c.text);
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
