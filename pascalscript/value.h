// Run-time values of the virtual machine: a 16-byte tagged slot holding a scalar or a counted
// reference to a heap object (a string, or the items of an array or record).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::pascalscript {

struct Type;

// The longest string a script may build, in bytes.
inline constexpr std::int64_t kMaxStringBytes = std::int64_t{1} << 28;

enum class ValueKind : std::uint8_t {
  Int,     // i: any ordinal except Boolean and Char
  Float,   // f
  Bool,    // i: 0 or 1
  Char,    // i: code point
  String,  // obj: StringObject, or nullptr for ''
  Object,  // obj: ArrayObject (dynamic array, static array or record), or nullptr for an empty dynamic array
  Ref,     // a `var` parameter: obj is the ArrayObject holding the target (nullptr: the value stack),
           // aux the index of the target in it
};

struct HeapObject {
  std::int32_t refs = 1;  // number of Values pointing here
  bool isString = false;
  bool isConstant = false;  // a string constant of a compiled program: it lives and keeps its text as
                            // long as the program does
};

struct Value {
  union {
    std::int64_t i;
    double f;
    HeapObject* obj;
  };
  std::uint32_t aux = 0;  // Ref: index of the target
  ValueKind kind = ValueKind::Int;

  Value() : i(0) {}
  Value(const Value& other) : i(other.i), aux(other.aux), kind(other.kind) {
    if (HoldsObject()) ++obj->refs;
  }
  Value(Value&& other) noexcept : i(other.i), aux(other.aux), kind(other.kind) {
    other.kind = ValueKind::Int;
    other.i = 0;
  }
  Value& operator=(const Value& other) {
    if (other.HoldsObject()) ++other.obj->refs;
    Drop();
    i = other.i;
    aux = other.aux;
    kind = other.kind;
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Drop();
      i = other.i;
      aux = other.aux;
      kind = other.kind;
      other.kind = ValueKind::Int;
      other.i = 0;
    }
    return *this;
  }
  ~Value() { Drop(); }

  bool IsManaged() const { return kind >= ValueKind::String; }
  bool HoldsObject() const { return kind >= ValueKind::String && obj != nullptr; }

  void SetInt(std::int64_t v) { Reset(ValueKind::Int); i = v; }
  void SetFloat(double v) { Reset(ValueKind::Float); f = v; }
  void SetBool(bool v) { Reset(ValueKind::Bool); i = v ? 1 : 0; }
  void SetChar(std::int64_t v) { Reset(ValueKind::Char); i = v; }
  // Takes over one reference to `object` (which may be nullptr).
  void SetObject(ValueKind k, HeapObject* object) { Reset(k); obj = object; }

 private:
  void Reset(ValueKind k) {
    Drop();
    kind = k;
  }
  void Drop() {
    if (HoldsObject() && --obj->refs == 0) Destroy(obj);
  }
  static void Destroy(HeapObject* object);
};

struct StringObject : HeapObject {
  std::string text;
  std::int64_t length = -1;  // in characters; -1 until counted
};

struct ArrayObject : HeapObject {
  std::vector<Value> items;
  std::int64_t low = 0;        // index of items[0] (static arrays may start anywhere; an open array
                               // parameter indexes from 0 whatever the array's own low bound)
  const Type* type = nullptr;  // the array or record type
};

// Strings.
inline std::string_view TextOf(const Value& v) {  // '' for a null string
  if (v.kind != ValueKind::String || v.obj == nullptr) return {};
  return static_cast<const StringObject*>(v.obj)->text;
}
std::int64_t LengthOf(const Value& v);        // in characters, cached
Value MakeString(std::string text);           // '' gives a null string
Value CopyString(std::string_view text);      // the same from a copy of `text`
StringObject* UniqueString(Value& v);         // copy-on-write: a string only `v` holds (nullptr for '')
void AssignString(Value& target, std::string_view text);  // target := text, in the string target holds
                                                          // when nothing else holds it
std::string CharToText(std::int64_t code);

// Arrays and records.
Value DefaultValue(const Type& type);         // 0, 0.0, False, #0, '', empty array, or a fresh aggregate
ArrayObject* NewArray(const Type& type, std::int64_t count);  // items set to the element's default
void CopyAggregate(ArrayObject& target, const ArrayObject& source);  // value copy, nested aggregates too
Value CloneAggregate(const Value& aggregate);

}  // namespace quarvel::pascalscript
