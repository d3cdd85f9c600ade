/*
 * Holds the fixed table of built-in expression functions and finds an entry by name. Each entry
 * pairs a name and an arity with a pointer to a function over two long doubles; one-argument
 * entries ignore the second. Results go through the checked-arithmetic helpers, so a NaN or an
 * infinity from ordinary operands becomes an EssExpressionError, and integral results are
 * range-checked to 32 or 64 bits. Lookup is a linear scan of the table.
 */
#include "expreval/builtin_functions.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "tools/text_functions.h"
#include "expreval/checked_arithmetic.h"

namespace quarvel::expreval {

namespace {

// The degree constants serve DegToRad and RadToDeg and the D functions, which take degrees (CosD)
// or return them (ArcCosD).
constexpr long double kPiOver180 = 0.017453292519943295769L;
constexpr long double k180OverPi = 57.295779513082320877L;
constexpr long double kPiOver200 = 0.015707963267948966192L;
// The grad constants serve GradToRad and RadToGrad, with 200 grads making pi radians.
constexpr long double k200OverPi = 63.661977236758134305L;

// Integral results that must fit the signed integer types the functions return.
constexpr long double kInt32Low = -2147483648.0L;
constexpr long double kInt32High = 2147483647.0L;
constexpr long double kInt64Low = -9223372036854775808.0L;
constexpr long double kInt64Limit = 9223372036854775808.0L;  // first value beyond the range

long double FitInt32(long double whole) {
  // Written as a negation so that NaN, for which every comparison is false, fails too. For
  // example, Floor(-2147483648.5) is -2147483649, below kInt32Low, and raises an invalid
  // operation.
  if (!(whole >= kInt32Low && whole <= kInt32High)) RaiseInvalidOperation();
  return whole;
}

long double FitInt64(long double whole) {
  // The upper bound is exclusive; as in FitInt32, NaN and infinities fail, so Round or Trunc of
  // NaN raises an invalid operation.
  if (!(whole >= kInt64Low && whole < kInt64Limit)) RaiseInvalidOperation();
  return whole;
}

// A logarithm: its pole at 0 is a division by zero, a negative argument an invalid operation.
long double CheckedLog(long double x, long double (*log)(long double)) {
  // Zero is tested before the call because log(0) is -infinity from a finite argument, which
  // CheckResult would report as an overflow instead of a pole.
  if (x == 0) RaiseDivisionByZero();
  // A negative x makes log return NaN, which CheckResult raises as an invalid operation. Log of
  // +infinity stays infinite without a fault, since x is not finite.
  return CheckResult(log(x), x);
}

// Plain wrappers give CheckedLog a function pointer to one long double overload, which the
// overloaded std::log cannot supply without a cast.
long double LnOf(long double x) { return std::log(x); }
long double Log10Of(long double x) { return std::log10(x); }
long double Log2Of(long double x) { return std::log2(x); }

// Each computation takes (a, b); the one-argument ones ignore b.
constexpr std::array<BuiltInFunction, 40> kFunctions{{
    {"ArcCos", 1, [](long double x, long double) { return CheckResult(std::acos(x), x); }},
    {"ArcCosD", 1, [](long double x, long double) { return CheckResult(std::acos(x), x) * k180OverPi; }},
    {"ArcCosH", 1, [](long double x, long double) { return CheckResult(std::acosh(x), x); }},
    {"ArcSin", 1, [](long double x, long double) { return CheckResult(std::asin(x), x); }},
    {"ArcSinD", 1, [](long double x, long double) { return CheckResult(std::asin(x), x) * k180OverPi; }},
    {"ArcSinH", 1, [](long double x, long double) { return CheckResult(std::asinh(x), x); }},
    {"ArcTanH", 1, [](long double x, long double) {
       // atanh(±1) is infinite from a finite argument; without this test CheckResult would call it
       // an overflow rather than a pole.
       if (std::fabs(x) == 1) RaiseDivisionByZero();
       // Beyond ±1, atanh gives NaN, an invalid operation.
       return CheckResult(std::atanh(x), x);
     }},
    {"Cosecant", 1, [](long double x, long double) { return CheckedDivide(1, CheckResult(std::sin(x), x)); }},
    {"CosH", 1, [](long double x, long double) { return CheckResult(std::cosh(x), x); }},
    {"Cotan", 1, [](long double x, long double) { return CheckedDivide(1, CheckResult(std::tan(x), x)); }},
    {"Log10", 1, [](long double x, long double) { return CheckedLog(x, Log10Of); }},
    {"Log2", 1, [](long double x, long double) { return CheckedLog(x, Log2Of); }},
    {"Ln", 1, [](long double x, long double) { return CheckedLog(x, LnOf); }},
    {"Secant", 1, [](long double x, long double) { return CheckedDivide(1, CheckResult(std::cos(x), x)); }},
    {"SinH", 1, [](long double x, long double) { return CheckResult(std::sinh(x), x); }},
    {"GradToRad", 1, [](long double x, long double) { return CheckedMultiply(x, kPiOver200); }},
    {"RadToGrad", 1, [](long double x, long double) { return CheckedMultiply(x, k200OverPi); }},
    {"Ceil", 1, [](long double x, long double) { return FitInt32(std::ceil(x)); }},
    {"Floor", 1, [](long double x, long double) { return FitInt32(std::floor(x)); }},
    {"Abs", 1, [](long double x, long double) { return std::fabs(x); }},
    {"ArcTan", 1, [](long double x, long double) { return std::atan(x); }},
    {"ArcTanD", 1, [](long double x, long double) { return std::atan(x) * k180OverPi; }},
    {"Cos", 1, [](long double x, long double) { return CheckResult(std::cos(x), x); }},
    {"CosD", 1, [](long double x, long double) { return CheckResult(std::cos(x * kPiOver180), x); }},
    {"Exp", 1, [](long double x, long double) { return CheckResult(std::exp(x), x); }},
    {"Frac", 1, [](long double x, long double) { return CheckResult(x - std::trunc(x), x); }},
    {"Round", 1, [](long double x, long double) { return FitInt64(std::nearbyint(x)); }},
    {"Sin", 1, [](long double x, long double) { return CheckResult(std::sin(x), x); }},
    {"SinD", 1, [](long double x, long double) { return CheckResult(std::sin(x * kPiOver180), x); }},
    {"Sqr", 1, [](long double x, long double) { return CheckedMultiply(x, x); }},
    {"Sqrt", 1, [](long double x, long double) { return CheckResult(std::sqrt(x), x); }},
    {"Tan", 1, [](long double x, long double) { return CheckResult(std::tan(x), x); }},
    {"TanD", 1, [](long double x, long double) { return CheckResult(std::tan(x * kPiOver180), x); }},
    {"TanH", 1, [](long double x, long double) { return std::tanh(x); }},
    {"Trunc", 1, [](long double x, long double) { return FitInt64(std::trunc(x)); }},
    {"DegToRad", 1, [](long double x, long double) { return CheckedMultiply(x, kPiOver180); }},
    {"RadToDeg", 1, [](long double x, long double) { return CheckedMultiply(x, k180OverPi); }},
    {"Min", 2, [](long double a, long double b) { return b < a ? b : a; }},
    {"Max", 2, [](long double a, long double b) { return b > a ? b : a; }},
    {"Power", 2, [](long double a, long double b) { return CheckedPower(a, b); }},
}};

}  // namespace

const BuiltInFunction* FindBuiltInFunction(std::string_view name) {
  for (const BuiltInFunction& function : kFunctions) {
    // The forty names differ from one another even ignoring case, so the first match is the only
    // one.
    if (tools::AsciiEqualNoCase(function.name, name)) return &function;
  }
  return nullptr;
}

}  // namespace quarvel::expreval
