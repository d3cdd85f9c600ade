#pragma once
// Extended-precision arithmetic that reports floating-point faults as EssExpressionError, found by
// testing operands and results (the FPU's exception traps are never enabled):
// - a NaN produced from operands that are not NaN is an invalid operation (a NaN operand flows
//   through quietly);
// - an infinity produced from finite operands is an overflow, unless the operation has a pole
//   there, which is a division by zero;
// - underflow and loss of precision are not faults.

#include <cmath>

#include "expreval/errors.h"

namespace quarvel::expreval {

inline constexpr const char* kDivisionByZeroMessage = "Floating point division by zero";
inline constexpr const char* kInvalidOperationMessage = "Invalid floating point operation";
inline constexpr const char* kOverflowMessage = "Floating point overflow";

[[noreturn]] void RaiseDivisionByZero();
[[noreturn]] void RaiseInvalidOperation();
[[noreturn]] void RaiseOverflow();

// The result of a computation on x, checked as above.
inline long double CheckResult(long double result, long double x) {
  if (std::isnan(result) && !std::isnan(x)) RaiseInvalidOperation();
  if (std::isinf(result) && std::isfinite(x)) RaiseOverflow();
  return result;
}

// The result of a computation on a and b, checked as above.
inline long double CheckResult(long double result, long double a, long double b) {
  if (std::isnan(result) && !std::isnan(a) && !std::isnan(b)) RaiseInvalidOperation();
  if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) RaiseOverflow();
  return result;
}

inline long double CheckedAdd(long double a, long double b) { return CheckResult(a + b, a, b); }
inline long double CheckedSubtract(long double a, long double b) { return CheckResult(a - b, a, b); }
inline long double CheckedMultiply(long double a, long double b) { return CheckResult(a * b, a, b); }

// a / b: 0/0 is an invalid operation, any other finite a over 0 a division by zero.
long double CheckedDivide(long double a, long double b);

// a raised to b: by repeated squaring when b is whole and within the 32-bit range (b = 0 gives 1,
// a negative b gives 1 over a raised to |b|, each step checked), otherwise 0 for a = 0 and
// exp(b * ln a) for any other a.
long double CheckedPower(long double a, long double b);

}  // namespace quarvel::expreval
