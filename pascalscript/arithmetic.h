// Arithmetic with Pascal's results, shared by the virtual machine, the runtime library and the
// compiler's constant folding: 32-bit Integer operations wrap, `div` and `mod` truncate toward zero,
// shifts take their count modulo the operand's width and `shr` is unsigned. Floating-point results
// stay finite: an operation that would give an infinity or a NaN is an error, as Delphi raises one.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "pascalscript/types.h"

namespace quarvel::pascalscript {

inline std::int64_t WrapI32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
inline std::int64_t AddWrap(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t SubWrap(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t MulWrap(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
// Callers check b <> 0. The smallest Int64 divided by -1 wraps to itself.
inline std::int64_t DivTrunc(std::int64_t a, std::int64_t b) {
  if (b == -1) return SubWrap(0, a);
  return a / b;
}
inline std::int64_t ModTrunc(std::int64_t a, std::int64_t b) {
  if (b == -1) return 0;
  return a % b;
}
inline std::int64_t Shl32(std::int64_t a, std::int64_t n) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (n & 31));
}
inline std::int64_t Shr32(std::int64_t a, std::int64_t n) {
  return static_cast<std::int64_t>(static_cast<std::uint32_t>(a) >> (n & 31));
}
inline std::int64_t Shl64(std::int64_t a, std::int64_t n) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << (n & 63));
}
inline std::int64_t Shr64(std::int64_t a, std::int64_t n) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) >> (n & 63));
}

// The run-time errors of arithmetic, as a script's handler reads them in E.Message.
inline constexpr const char* kDivisionByZero = "Division par zéro";
inline constexpr const char* kFloatDivisionByZero = "Division par zéro en virgule flottante";
inline constexpr const char* kFloatOverflow = "Dépassement de capacité en virgule flottante";
inline constexpr const char* kFloatInvalid = "Opération en virgule flottante invalide";

// The error for a floating-point result that is not finite: an infinity is an overflow, a NaN an
// invalid operation.
inline const char* FloatFault(double result) { return std::isnan(result) ? kFloatInvalid : kFloatOverflow; }

// v wrapped into the range of the integer type `kind`.
inline std::int64_t NarrowTo(TypeKind kind, std::int64_t v) {
  switch (kind) {
    case TypeKind::Integer: return WrapI32(v);
    case TypeKind::Cardinal: return static_cast<std::uint32_t>(v);
    case TypeKind::Byte: return static_cast<std::uint8_t>(v);
    case TypeKind::Word: return static_cast<std::uint16_t>(v);
    case TypeKind::ShortInt: return static_cast<std::int8_t>(static_cast<std::uint8_t>(v));
    case TypeKind::SmallInt: return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    case TypeKind::Boolean: return v != 0 ? 1 : 0;
    default: return v;
  }
}

}  // namespace quarvel::pascalscript
