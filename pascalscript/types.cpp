/*
 * Derives layout and range facts from script types. CellCount sizes a variable by recursing
 * through static-array elements and record fields. The ordinal bounds map each integer kind,
 * Boolean and Char to the values a variable of it can take.
 */
#include "pascalscript/types.h"

#include <algorithm>
#include <limits>

namespace quarvel::pascalscript {

std::int64_t CellCount(const Type& type) {
  // Each step is clamped to 2^40 cells. For example, array[1..10] of Integer gives 10 × 1 = 10;
  // with high < low, Count is 0, and so is the cell count.
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  std::int64_t cells = 1;
  if (type.kind == TypeKind::StaticArray) {
    cells = std::min(kCap, type.Count() * CellCount(*type.element));
  } else if (type.kind == TypeKind::Record) {
    for (const Field& field : type.fields) cells = std::min(kCap, cells + CellCount(*field.type));
  }
  return cells;
}

std::int64_t OrdinalLow(const Type& type) {
  switch (type.kind) {
    case TypeKind::Integer: return std::numeric_limits<std::int32_t>::min();
    case TypeKind::Int64: return std::numeric_limits<std::int64_t>::min();
    case TypeKind::ShortInt: return -128;
    case TypeKind::SmallInt: return -32768;
    // Unsigned kinds, Boolean and Char start at 0. Non-ordinal kinds also give 0 here and in
    // OrdinalHigh.
    default: return 0;
  }
}

std::int64_t OrdinalHigh(const Type& type) {
  switch (type.kind) {
    case TypeKind::Integer: return std::numeric_limits<std::int32_t>::max();
    case TypeKind::Int64: return std::numeric_limits<std::int64_t>::max();
    case TypeKind::Cardinal: return std::numeric_limits<std::uint32_t>::max();
    case TypeKind::Byte: return 255;
    case TypeKind::Word: return 65535;
    case TypeKind::ShortInt: return 127;
    case TypeKind::SmallInt: return 32767;
    case TypeKind::Boolean: return 1;
    case TypeKind::Char: return 0x10FFFF;
    default: return 0;
  }
}

}  // namespace quarvel::pascalscript
