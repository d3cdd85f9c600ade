/*
 * Checks RoundTo2 and RoundTo8, which round a double to 2 or 8 decimals, with ties going to the
 * even last digit. They are judged on the double actually stored, not on the decimal written. A
 * value whose scaled form would leave the signed 64-bit range raises EInvalidOp, and so do
 * infinity and NaN.
 */
#include "tools/rounding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quarvel::tools {
namespace {

using testing::ThrowsMessage;

struct RoundCase {
  const char* name;
  double input;
  double expected;
};

// 1.005 and 2.675 are stored just below their decimal value and round down, 1.135 is stored just
// above and rounds up, while 0.125 and 0.375 are exact and so are true ties.
TEST(RoundTo2, RoundsToTheNearestCentTiesToEven) {
  const std::vector<RoundCase> cases = {
      {"tie goes down to even", 0.125, 0.12},
      {"tie goes up to even", 0.375, 0.38},
      {"already two decimals", 2.5, 2.5},
      {"already two decimals, odd", 3.5, 3.5},
      {"stored below the decimal tie", 1.005, 1.0},
      {"stored below, 2.675", 2.675, 2.67},
      {"stored above the decimal tie", 1.135, 1.14},
      {"ordinary rounding up", 1.236, 1.24},
      {"negative tie to even", -0.125, -0.12},
      {"negative tie away to even", -0.375, -0.38},
      {"negative stored below", -2.675, -2.67},
      {"zero", 0.0, 0.0},
      {"largest magnitude that fits", 92233720368547744.0, 92233720368547744.0},
      {"largest negative magnitude that fits", -92233720368547744.0, -92233720368547744.0},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoundTo2(c.input), c.expected);
  }
}

// -0.001 rounds to zero, and the sign bit must be clear: +0, not -0.
TEST(RoundTo2, GivesPositiveZeroForSmallNegatives) {
  const double rounded = RoundTo2(-0.001);
  EXPECT_EQ(rounded, 0.0);
  EXPECT_FALSE(std::signbit(rounded));
}

// 0.001953125 is 2^-9, exact in binary; times 10^8 it is exactly 195312.5, a true tie that goes to
// the even 195312.
TEST(RoundTo8, RoundsToEightDecimalsTiesToEven) {
  const std::vector<RoundCase> cases = {
      {"ordinary rounding down", 1.234567891, 1.23456789},
      {"tie goes down to even (2^-9)", 0.001953125, 0.00195312},
      {"tie goes up to even (3 * 2^-9)", 0.005859375, 0.00585938},
      {"stored below the decimal tie", 1.5e-8, 1e-8},
      {"stored below, 3.000000005", 3.000000005, 3.0},
      {"negative tie", -0.001953125, -0.00195312},
      {"largest magnitude that fits", 92233720368.54774, 92233720368.54774},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoundTo8(c.input), c.expected);
  }
}

struct OverflowCase {
  const char* name;
  double (*round)(double);
  double input;
};

// 92233720368547744 times 100 is 9223372036854774400, below 2^63 = 9223372036854775808; the next
// double, 92233720368547760, times 100 passes it, so the two rows sit on either side of the limit.
TEST(Rounding, FailsWhenTheScaledValueLeavesTheInt64Range) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<OverflowCase> cases = {
      {"RoundTo2 just past the top", RoundTo2, 92233720368547760.0},
      {"RoundTo2 just past the bottom", RoundTo2, -92233720368547760.0},
      {"RoundTo2 huge", RoundTo2, 1e300},
      {"RoundTo2 infinity", RoundTo2, inf},
      {"RoundTo2 NaN", RoundTo2, std::nan("")},
      {"RoundTo8 just past the top", RoundTo8, 92233720368.54776},
      {"RoundTo8 just past the bottom", RoundTo8, -92233720368.54776},
      {"RoundTo8 negative infinity", RoundTo8, -inf},
  };
  for (const OverflowCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT([&] { c.round(c.input); },
                ThrowsMessage<EInvalidOp>("Invalid floating point operation"));
  }
}

}  // namespace
}  // namespace quarvel::tools
