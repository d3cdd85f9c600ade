/*
 * Tests for the importer's value functions. The float, integer, boolean and date readers are
 * checked to give a typed value, or null for text they cannot read. Dates must encode as
 * spreadsheet day serials, values must format through FormatSettings, and values must compare by
 * kind. Float reading is also checked bit for bit against std::from_chars on thousands of
 * generated decimals. The last test changes the process environment variables LC_ALL, LC_NUMERIC
 * and LANG to derive the decimal separator, and unsets only LC_ALL when done.
 */
#include "importer/value.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "../error_message.h"

namespace quarvel::importer {
namespace {

const FormatSettings kFrench{};  // decimal comma, "True"/"False"
// Differs from kFrench in its point separator; the float cases that use it expect '.' in their
// output.
const FormatSettings kPoint{".", "True", "False", "windows-1252"};

// Lets case tables write dates as TypedValue; Date(2015, 1, 31) has serial 42035, as the
// EncodeDate test shows.
TypedValue Date(int y, int m, int d) { return EncodeDate(y, m, d); }

TEST(ParseFloatValue, ReadsBothSeparatorsAndRejectsOtherText) {
  struct Case {
    const char* name;
    const char* text;
    TypedValue expected;
  };
  // Text that is not a number gives TypedValue{} (null): digit groups, units, an exponent without
  // digits, or "1e400", which overflows double. Yet "1e-400" underflows to 0.0, and "." and "E5"
  // read as 0.0 rather than null.
  const Case cases[] = {
      {"comma", "1,5", 1.5},
      {"point", "1.5", 1.5},
      {"blanks around", "  1,5 \t", 1.5},
      {"no integer digits", ".5", 0.5},
      {"exponent", "1e3", 1000.0},
      {"upper exponent with sign", "2,5E-2", 0.025},
      {"signs", "-3", -3.0},
      {"plus sign", "+3", 3.0},
      {"lone point", ".", 0.0},
      {"exponent alone", "E5", 0.0},
      {"tiny number underflows to zero", "1e-400", 0.0},
      {"space thousands", "1 234,56", TypedValue{}},
      {"point thousands", "1.234,56", TypedValue{}},
      {"currency", "12 €", TypedValue{}},
      {"percent", "15%", TypedValue{}},
      {"exponent without digits", "1e", TypedValue{}},
      {"beyond double range", "1e400", TypedValue{}},
      {"empty", "", TypedValue{}},
      {"blank", "   ", TypedValue{}},
      {"word", "abc", TypedValue{}},
  };
  // One EXPECT_EQ serves every row, so the trace names the failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseFloatValue(c.text), c.expected);
  }
}

// The double that from_chars gives for a number text, its decimal comma read as a point: the
// correctly rounded value that every reading of a number must give.
double CorrectlyRounded(std::string text) {
  // from_chars reads only a point separator whatever the locale, so commas become points.
  for (char& c : text) c = c == ',' ? '.' : c;
  // from_chars takes no leading '+', so it is dropped; "+,5" then reads as ".5".
  if (text.starts_with('+')) text.erase(0, 1);
  // Texts with no digits get a "0", so "-" becomes "-0" and "-." becomes "-.0"; both read -0.0 and
  // keep the sign of zero.
  if (text.empty() || text == "." || text == "-" || text == "-.") text += "0";
  // A trailing separator gets a digit after it: "1," becomes "1." and then "1.0".
  if (text.ends_with('.')) text += "0";
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requires the whole text to be consumed, so the expected value never comes from a mere prefix.
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

// If the read is not a double, for example null, the ASSERT returns from this helper only and the
// test goes on.
void ExpectSameDouble(const TypedValue& read, double expected, const std::string& text) {
  ASSERT_TRUE(std::holds_alternative<double>(read)) << text;
  const double got = std::get<double>(read);
  // Comparing bytes tells 0.0 from -0.0, which EXPECT_EQ on doubles would count as equal.
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " reads " << got << ", not " << expected;
}

// Plain decimals are the numbers of every statement line: each must read as exactly the double of
// its text, sign of zero included, whatever its count of digits on either side of the separator.
TEST(ParseFloatValue, ReadsPlainDecimalsAsTheirCorrectlyRoundedDouble) {
  // The list includes texts that are only a sign or a separator. It also has 16 or more digits,
  // where rounding matters: 9007199254740993 is 2^53 + 1 and has no exact double, so it must round
  // like from_chars.
  const char* const texts[] = {"0",
                               "-0",
                               "-0,0",
                               "+,5",
                               "-",
                               "+",
                               ",",
                               "1,",
                               ",1",
                               "0,1",
                               "0,3",
                               "-2,675",
                               "123,4567",
                               "999999999999999",
                               "9999999999999999",
                               "99999999999999999999,5",
                               "0,000000000000001",
                               "0,0000000000000000000000001",
                               "123456789,012345",
                               "9007199254740993",
                               "1234567,89012345678"};
  for (const char* text : texts) ExpectSameDouble(ParseFloatValue(text), CorrectlyRounded(text), text);

  // A fixed seed gives the same 20000 texts on every run, so a failure repeats.
  std::mt19937_64 random(20240715);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const int intDigits = static_cast<int>(random() % 12);
    const int fracDigits = static_cast<int>(random() % 12);
    for (int k = 0; k < intDigits; ++k) text += static_cast<char>('0' + random() % 10);
    // A separator is always added before fraction digits, and otherwise half the time, which
    // yields texts like "123," or "-,". It is a comma or a point at random.
    if (fracDigits > 0 || random() % 2 == 0) text += random() % 2 == 0 ? ',' : '.';
    for (int k = 0; k < fracDigits; ++k) text += static_cast<char>('0' + random() % 10);
    // Zero digits, no sign and no separator leave an empty text; a lone "-" is still tested.
    if (text.empty()) continue;  // the empty text is no number
    ExpectSameDouble(ParseFloatValue(text), CorrectlyRounded(text), text);
  }
}

TEST(ParseFloatValue, RejectsTextsThatOnlyStartLikePlainDecimals) {
  // Each text starts with a readable number, so the parser must reject the whole text instead of
  // reading its prefix.
  for (const char* text : {"1,2,3", "1.2.3", "1,2.3", "--1", "+-1", "1-", "12a", "1 2", "0x10", "1,5%"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(IsNull(ParseFloatValue(text)));
  }
}

TEST(ParseIntegerValue, GivesIntegersOrNull) {
  // Both the '$' and the "0x" prefix read hexadecimal; 1F is 31.
  EXPECT_EQ(ParseIntegerValue("$1F"), TypedValue{std::int64_t{31}});
  EXPECT_EQ(ParseIntegerValue("0x1F"), TypedValue{std::int64_t{31}});
  EXPECT_EQ(ParseIntegerValue("-7"), TypedValue{std::int64_t{-7}});
  // Unlike ParseFloatValue, a surrounding blank makes the integer null.
  EXPECT_TRUE(IsNull(ParseIntegerValue("7 ")));
  EXPECT_TRUE(IsNull(ParseIntegerValue("12,5")));
  EXPECT_TRUE(IsNull(ParseIntegerValue("")));
}

TEST(ParseBooleanValue, KnowsTheWordsOfTruth) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Case and surrounding blanks are ignored for the words that mean true. Any other text,
  // including "1", "vrai" and the empty text, gives false rather than null.
  const Case cases[] = {{"Oui", true},  {"  YES \t", true}, {"x", true},   {"y", true},    {"O", true},
                        {"true", true}, {"1", false},       {"vrai", false}, {"non", false}, {"", false},
                        {"OUÏ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseBooleanValue(c.text), TypedValue{c.expected});
  }
}

// The three accepted layouts are yyyymmdd, yyyy-mm-dd and dd/mm/yyyy; 29/02/2016 checks a leap
// day.
TEST(ParseDateValue, ReadsTheThreeLayouts) {
  const TypedValue jan31 = Date(2015, 1, 31);
  EXPECT_EQ(ParseDateValue("20150131"), jan31);
  EXPECT_EQ(ParseDateValue("2015-01-31"), jan31);
  EXPECT_EQ(ParseDateValue("31/01/2015"), jan31);
  EXPECT_EQ(ParseDateValue("29/02/2016"), Date(2016, 2, 29));
}

TEST(ParseDateValue, OtherLayoutsGiveNull) {
  // Text whose shape fits no layout gives null without an error: a leading blank, other
  // separators, seven characters, or a one-digit month.
  for (const char* text : {" 2015-01-31", "2015/01/31", "31-01-2015", "2015131", "", "31/1/2015"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(IsNull(ParseDateValue(text)));
  }
}

TEST(ParseDateValue, ImpossibleDatesRaiseTheDateError) {
  // Text that fits a layout's shape but is no real date throws EConvertError. "abcdefgh" has eight
  // characters, so the yyyymmdd layout applies; "00000101" has year zero.
  for (const char* text : {"2015-02-30", "20151301", "abcdefgh", "29/02/2015", "00000101", "31/04/2015"}) {
    SCOPED_TRACE(text);
    try {
      ParseDateValue(text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Argument incorrect pour l'encodage de date");
    }
  }
}

TEST(ParseDateValue, CountsCharactersNotBytes) {
  // Eight characters, ten bytes: the yyyymmdd layout applies and its parts do not read.
  EXPECT_EQ(MessageOf<EConvertError>([] { ParseDateValue("2015é1é1"); }),
            "Argument incorrect pour l'encodage de date");
}

TEST(EncodeDate, UsesTheSpreadsheetDaySerial) {
  // Serial 0 is 30 Dec 1899, so 1 Jan 1900 is 2 and earlier dates are negative.
  EXPECT_EQ(EncodeDate(1899, 12, 30).serial, 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1).serial, 2.0);
  EXPECT_EQ(EncodeDate(2015, 1, 31).serial, 42035.0);
  EXPECT_EQ(EncodeDate(1, 1, 1).serial, -693593.0);
  int y = 0, m = 0, d = 0;
  // The fraction .75 is a time of day; DecodeDate gives only the date part.
  DecodeDate(DateValue{42035.75}, y, m, d);
  EXPECT_EQ((std::array{y, m, d}), (std::array{2015, 1, 31}));
}

TEST(StandardText, FormatsEachKind) {
  struct Case {
    const char* name;
    TypedValue value;
    const FormatSettings* settings;
    const char* expected;
  };
  // Floats show at most 15 significant digits, so 0.1 + 0.2 shows as "0.3". Fixed notation holds
  // from 1e-5 up to just below 1e15; outside that range an 'E' exponent is used with no plus sign
  // or leading zeros. A serial fraction adds the time, so .5 gives 12:00:00.
  const Case cases[] = {
      {"string", std::string("abc"), &kFrench, "abc"},
      {"negative integer", std::int64_t{-12}, &kFrench, "-12"},
      {"float with comma", 1234.5, &kFrench, "1234,5"},
      {"float with point", 1234.5, &kPoint, "1234.5"},
      {"whole float", 3.0, &kFrench, "3"},
      {"negative float", -0.25, &kFrench, "-0,25"},
      {"15 significant digits", 0.1 + 0.2, &kPoint, "0.3"},
      {"one third", 1.0 / 3.0, &kPoint, "0.333333333333333"},
      {"largest fixed exponent", 123456789012345.0, &kPoint, "123456789012345"},
      {"scientific above", 1e15, &kPoint, "1E15"},
      {"scientific with fraction", 1.5e20, &kFrench, "1,5E20"},
      {"smallest fixed exponent", 0.00001, &kPoint, "0.00001"},
      {"scientific below", 0.000001, &kPoint, "1E-6"},
      {"negative scientific", -2.5e-7, &kPoint, "-2.5E-7"},
      {"zero", 0.0, &kPoint, "0"},
      {"boolean", true, &kFrench, "True"},
      {"date at midnight", Date(2015, 3, 7), &kFrench, "07/03/2015"},
      {"date with time", TypedValue{DateValue{42070.5}}, &kFrench, "07/03/2015 12:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StandardText(c.value, *c.settings), c.expected);
  }
}

TEST(StandardText, NullCannotBecomeText) {
  // Null has no standard text and throws, whereas ValueToText gives "" for it.
  EXPECT_EQ(MessageOf<EConvertError>([] { StandardText(TypedValue{}, kFrench); }),
            "Impossible de convertir une valeur nulle en texte");
}

TEST(ValueToText, UsesTheEngineForms) {
  // Booleans come out in lowercase and dates in yyyy-mm-dd without their time, so 42070.8 is still
  // 2015-03-07. Floats keep the settings' decimal comma.
  EXPECT_EQ(ValueToText(true, kFrench), "true");
  EXPECT_EQ(ValueToText(false, kFrench), "false");
  EXPECT_EQ(ValueToText(TypedValue{DateValue{42070.8}}, kFrench), "2015-03-07");
  EXPECT_EQ(ValueToText(std::int64_t{-12}, kFrench), "-12");
  EXPECT_EQ(ValueToText(2.5, kFrench), "2,5");
  EXPECT_EQ(ValueToText(TypedValue{}, kFrench), "");
}

TEST(TypeOfValue, MapsKindsToFieldTypes) {
  EXPECT_EQ(TypeOfValue(TypedValue{}), iftNull);
  EXPECT_EQ(TypeOfValue(std::string()), iftString);
  EXPECT_EQ(TypeOfValue(std::int64_t{1}), iftInteger);
  EXPECT_EQ(TypeOfValue(1.0), iftFloat);
  EXPECT_EQ(TypeOfValue(false), iftBoolean);
  EXPECT_EQ(TypeOfValue(DateValue{}), iftDate);
}

TEST(ValuesEqual, ComparesByKindAndValue) {
  EXPECT_TRUE(ValuesEqual(TypedValue{}, TypedValue{}));
  EXPECT_FALSE(ValuesEqual(TypedValue{}, std::string()));
  EXPECT_TRUE(ValuesEqual(std::string("Abc"), std::string("Abc")));
  EXPECT_FALSE(ValuesEqual(std::string("Abc"), std::string("abc")));
  // Integers and floats compare by numeric value across kinds, strings compare case-sensitively,
  // and true does not equal the integer 1.
  EXPECT_TRUE(ValuesEqual(std::int64_t{2}, 2.0));
  EXPECT_FALSE(ValuesEqual(std::int64_t{2}, 2.5));
  EXPECT_FALSE(ValuesEqual(std::string("2"), std::int64_t{2}));
  EXPECT_TRUE(ValuesEqual(Date(2015, 1, 31), Date(2015, 1, 31)));
  EXPECT_FALSE(ValuesEqual(true, std::int64_t{1}));
}

TEST(FormatSettings, DecimalSeparatorFollowsTheLocale) {
  struct Case {
    const char* name;
    const char* lcAll;
    const char* expected;
  };
  // With every variable empty the separator falls back to a comma.
  const Case cases[] = {
      {"nothing set", "", ","},
      {"C locale", "C", "."},
      {"C.UTF-8", "C.UTF-8", "."},
      {"French", "fr_FR.UTF-8", ","},
      {"English", "en_US.UTF-8", "."},
      {"German", "de_DE.UTF-8", ","},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("LC_ALL", c.lcAll, 1);
    // LC_NUMERIC and LANG are emptied so that only LC_ALL decides the result.
    setenv("LC_NUMERIC", "", 1);
    setenv("LANG", "", 1);
    EXPECT_EQ(FormatSettings::FromEnvironment().decimalSeparator, c.expected);
  }
  // Only LC_ALL is unset, so LC_NUMERIC and LANG stay set to empty for the rest of the process.
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace quarvel::importer
