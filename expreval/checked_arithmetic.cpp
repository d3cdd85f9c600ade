#include "expreval/checked_arithmetic.h"

namespace quarvel::expreval {

void RaiseDivisionByZero() { throw EssExpressionError(kDivisionByZeroMessage); }
void RaiseInvalidOperation() { throw EssExpressionError(kInvalidOperationMessage); }
void RaiseOverflow() { throw EssExpressionError(kOverflowMessage); }

long double CheckedDivide(long double a, long double b) {
  if (b == 0 && std::isfinite(a)) {
    if (a == 0) RaiseInvalidOperation();
    RaiseDivisionByZero();
  }
  return CheckResult(a / b, a, b);
}

namespace {

// base raised to n >= 1 by repeated squaring and multiplication.
long double IntegerPower(long double base, unsigned long n) {
  long double power = 1;
  for (;;) {
    if (n & 1) power *= base;
    n >>= 1;
    if (n == 0) return power;
    base *= base;  // squared only while a higher bit still needs it
  }
}

}  // namespace

long double CheckedPower(long double a, long double b) {
  constexpr long double kMaxWholeExponent = 2147483647.0L;
  if (b == std::trunc(b) && std::fabs(b) <= kMaxWholeExponent) {
    if (b == 0) return 1;
    // a is raised to |b| first: a power beyond the range is an overflow even when its reciprocal
    // would be in range, and a power that underflows to 0 makes the reciprocal a division by zero.
    const long double power = CheckResult(IntegerPower(a, static_cast<unsigned long>(std::fabs(b))), a);
    return b > 0 ? power : CheckedDivide(1, power);
  }
  if (a == 0) return 0;
  return CheckResult(std::exp(b * std::log(a)), a, b);
}

}  // namespace quarvel::expreval
