// The types of the script language, as the compiler checks them and the virtual machine lays out
// variables of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::pascalscript {

enum class TypeKind : std::uint8_t {
  Void,         // no value: the "result" of a procedure
  Integer,      // signed 32 bits, arithmetic wraps
  Int64,        // signed 64 bits
  Cardinal,     // unsigned 32 bits
  Byte,         // unsigned 8 bits
  Word,         // unsigned 16 bits
  ShortInt,     // signed 8 bits
  SmallInt,     // signed 16 bits
  Boolean,
  Char,         // one Unicode code point
  Double,       // also Extended, Real and Currency
  Single,       // rounded to single precision when stored
  String,       // UTF-8 text, indexed by character
  DynArray,     // `array of T`: a shared reference, from index 0
  StaticArray,  // `array[low..high] of T`: a value, copied on assignment
  OpenArray,    // a parameter `array of T`: any array of T or a constructor [a, b], indexed from 0
  Record,       // a value, copied on assignment
  Nil,          // the constant nil (an empty dynamic array)
  Exception,    // the object named by `on E: Exception do`
};

struct Type;

// One field of a record type.
struct Field {
  std::string name;        // as declared
  std::string key;         // lower case
  const Type* type = nullptr;
};

struct Type {
  TypeKind kind = TypeKind::Void;
  std::string name;                 // shown in messages, e.g. "Integer" or "array of String"
  const Type* element = nullptr;    // DynArray, StaticArray: element type
  std::int64_t low = 0;             // StaticArray: bounds
  std::int64_t high = -1;
  std::vector<Field> fields;        // Record: fields in order

  bool IsInteger() const { return kind >= TypeKind::Integer && kind <= TypeKind::SmallInt; }
  bool IsOrdinal() const { return IsInteger() || kind == TypeKind::Boolean || kind == TypeKind::Char; }
  bool IsFloat() const { return kind == TypeKind::Double || kind == TypeKind::Single; }
  bool IsNumeric() const { return IsInteger() || IsFloat(); }
  bool IsAggregate() const { return kind == TypeKind::StaticArray || kind == TypeKind::Record; }
  bool IsArray() const {
    return kind == TypeKind::DynArray || kind == TypeKind::StaticArray || kind == TypeKind::OpenArray;
  }
  std::int64_t Count() const { return high - low + 1; }  // StaticArray: number of elements
};

// Number of values a variable of `type` holds: 1, or the values inside a record or a static array
// (capped, so that it cannot overflow).
std::int64_t CellCount(const Type& type);

// Smallest and largest value of an ordinal type.
std::int64_t OrdinalLow(const Type& type);
std::int64_t OrdinalHigh(const Type& type);

}  // namespace quarvel::pascalscript
