#include "tools/rounding.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace quarvel::tools {

namespace {

// The scaling is done with a 64-bit significand (x86 extended precision): x * 100 is exact there,
// x * 10^8 is rounded to 64 bits, and the ties are those of that product.
static_assert(std::numeric_limits<long double>::digits >= 64, "an extended long double is needed");

constexpr long double kTwoPow63 = 9223372036854775808.0L;

// `value` rounded to the nearest integer, ties to the even one, without touching the process's
// rounding mode. Done on the magnitude, whose fractional part is exactly representable.
long double RoundHalfEven(long double value) {
  if (value < 0.0L) return -RoundHalfEven(-value);
  const long double lower = std::floor(value);
  const long double fraction = value - lower;
  if (fraction > 0.5L) return lower + 1.0L;
  if (fraction < 0.5L) return lower;
  return std::fmod(lower, 2.0L) == 0.0L ? lower : lower + 1.0L;
}

// x scaled by `scale`, rounded to a signed 64-bit integer, scaled back, as a double.
double RoundScaled(double x, long double scale) {
  const long double scaled = static_cast<long double>(x) * scale;
  if (!(std::fabs(scaled) < 2.0L * kTwoPow63)) throw EInvalidOp();  // also NaN and infinities
  const long double rounded = RoundHalfEven(scaled);
  if (rounded < -kTwoPow63 || rounded >= kTwoPow63) throw EInvalidOp();
  // Through an integer, so that a value rounded to zero comes back as +0, never -0.
  const auto integer = static_cast<std::int64_t>(rounded);
  return static_cast<double>(static_cast<long double>(integer) / scale);
}

}  // namespace

double RoundTo2(double x) { return RoundScaled(x, 100.0L); }

double RoundTo8(double x) { return RoundScaled(x, 100000000.0L); }

}  // namespace quarvel::tools
